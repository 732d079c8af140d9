#pragma once

#include "exchange/XmlUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/FileListUnit.h"
#include "store/DatabasesUnit.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class TXmlFilelist;
class TXmlFilelistItem;

// A table found by id or guid, with the field names its records were seen to use.
class TKnownTable
{
public:
    QString id;
    QString guid;
    TVelmoXmlNode* node = nullptr;
    std::unique_ptr<QStringList> fieldNames;
    bool cacheComplete = false;
};

// A whole XML file in memory as a tree of tables of records ("DatabaseFile" > "TABLES" > "Table" > "Ds"),
// whose fields are attributes or child elements. It is at the same time the document of its node tree: it owns
// the root, the element-name table and the document flags.
class TVelmoXmlFile : public TVelmoDatabaseBasis
{
public:
    explicit TVelmoXmlFile(TXmlFilelist* fileList = nullptr);
    ~TVelmoXmlFile() override;

    // ------------------------------------------------------------- the data-access interface
    void getDatabaseId(QString& id) override;
    bool isDatabase(const QString& id) override;
    void getTitle(QString& title) override;
    std::unique_ptr<TDatasetBasis> newDataset(int64_t number) override;
    void listTables() override;
    void listRecords(const QString& tableId, bool activeOnly, std::unique_ptr<TWStringList>& list,
                     uint8_t& kind) override;
    void listFieldNames(const QString& tableId, const QString& recordId, bool sampled,
                        std::unique_ptr<TWStringList>& list) override;
    void readSetting(QByteArray& value, const QByteArray& name) override;
    void writeSetting(const QByteArray& name, const QByteArray& value) override;
    int64_t getHighestNumber() override;
    bool save() override;
    void clear();

    // ------------------------------------------------------------- files
    // 9 ok, 33 no name, 38 file missing, 19 refused before parsing (a document type declaration, an encoding
    // not kept) or nested too deep (tooDeep set), the tree left empty, or the reading error.
    TStandardResult loadFromFile(const QString& fileName);
    // Written beside the target and renamed over it: any failure answers false and leaves the old file.
    bool saveToFile(const QString& fileName = {});
    // Byte-order mark, declaration and tree; false at the first write that fails.
    bool writeDocument(QIODevice& out);
    void setFileName(const QString& fileName);
    const QString& fileName() const { return m_path; }
    const FileCtrl2::TFileStamp& fileStamp() const { return m_stamp; }
    TXmlFilelist* fileList() const { return m_fileList; }
    void detachFromList() { m_fileList = nullptr; }
    void attachToList(TXmlFilelist* list) { m_fileList = list; }
    bool ownedByFileList = false;

    // ------------------------------------------------------------- the document
    void parseText(const QString& text);
    // 8-bit text in a code page (0 the system ANSI code page).
    void parseBytes(const QByteArray& bytes, int codePage);
    // The text as written to a file (declaration and tree), without byte-order mark.
    QString toText();
    int nameIndex(const QString& name);
    // -1 when the name was never used.
    int findNameIndex(const QString& name) const;
    QString nameAt(int index) const;
    TVelmoXmlNode* root() const { return m_root.get(); }
    TVelmoXmlNode* getTopElement() const;
    TVelmoXmlNode* getTopElement(const QString& name) const;
    TVelmoXmlNode* getSection(const QString& name) const;
    TVelmoXmlNode* ensureTopElement(const QString& rootName, const QString& childName);
    TVelmoXmlNode* findTable(const QString& key);
    TVelmoXmlNode* findById(const QString& id);
    std::unique_ptr<TVelmoXmlFile> readSettingAsXml(const QByteArray& name);

    bool modified = false;
    bool utf16Output = false;
    bool writeBom = true;
    bool htmlMode = false;
    // The parse met an end tag it did not expect, or the text ended inside an element (a file cut short); what
    // was read up to there stays.
    bool error = false;
    // The parse stopped at an element nested beyond XmlUnit::MaxDepth; what was read up to it stays.
    bool tooDeep = false;
    bool useCData = true;
    // Of the text being parsed by parseBytes; 0 the system ANSI code page.
    int codePage = 0;
    QString cachedId;
    TVelmoXmlNode* cachedNode = nullptr;
    QByteArray activeField = "v";
    QByteArray inactiveValue = "0";
    QString recordIdPrefix = QStringLiteral("ds");
    QString recordElement = QStringLiteral("Ds");

    // The document's highest id number, kept while ids are set so that new records do not walk the tree.
    int64_t cachedHighestId() const;
    void noteIdSet(int64_t oldNumber, int64_t newNumber);
    void forgetHighestId() { m_highestValid = false; }
    // A node leaves the tree: caches that may point into it are dropped.
    void nodeRemoved(TVelmoXmlNode* node);

private:
    TKnownTable* knownTable(const QString& key);
    TVelmoXmlNode* databaseElement() const { return getTopElement(); }

    FileCtrl2::TFileStamp m_stamp;
    std::unique_ptr<TVelmoXmlNode> m_root;
    QStringList m_names;
    QHash<QString, int> m_nameIndex;
    std::vector<std::unique_ptr<TKnownTable>> m_knownTables;
    TXmlFilelist* m_fileList = nullptr;
    mutable int64_t m_highestId = -1;
    mutable bool m_highestValid = false;
};

// One record of an XML data file, found by id (or number) within a table or the whole file.
class TXMLDataset : public TDatasetBasis
{
public:
    TXMLDataset(TVelmoXmlFile* file, int64_t number) : TDatasetBasis(file, number) {}
    void getValue(QByteArray& value, const QByteArray& field) override;
    void setValue(const QByteArray& field, const QByteArray& value) override;
    bool locate() override;
    TVelmoXmlNode* node() const { return m_node; }

private:
    TVelmoXmlFile* file() const { return static_cast<TVelmoXmlFile*>(m_database); }
    TVelmoXmlNode* m_node = nullptr;
};

class TXmlFilelistItem : public TFileItem
{
public:
    ~TXmlFilelistItem() override;
    TVelmoXmlFile* file = nullptr;
    bool valid = true;
};

// A list of XML files from several folders, each loaded once.
class TXmlFilelist : public TFileList_MultiFolders
{
public:
    TXmlFilelist() : TFileList_MultiFolders(&newFileItemOf<TXmlFilelistItem>) {}
    // Loads every valid item without a file; one that does not load is marked invalid.
    void loadAll();
    TXmlFilelistItem* findItemOfFile(const TVelmoXmlFile* file) const;
    TXmlFilelistItem* xmlItem(int index) const { return static_cast<TXmlFilelistItem*>(item(index)); }
};

namespace XmlDataFile {
// The list the program keeps for the run.
TXmlFilelist& globalFileList();
} // namespace XmlDataFile
