/*
 * Keeps an XML data file as a tree of nodes under a root named "_Root", loads and saves it, and
 * reaches its tables, records and settings by id. Loading has the bytes judged first and parses
 * only the accepted text; saving writes the tree out and commits only when all of it was written.
 * Table lookups, listings and datasets hold bare pointers into the tree, so they last no longer
 * than the tree, which clear() and every load with a file name replace. A dataset looks for its
 * record on first use, and setValue creates it when there is none. A file and its list entry point
 * at each other, and whichever goes first unhooks itself from the other.
 */
#include "exchange/XmlDataFile.h"

#include "foundation/BasicsUnit.h"
#include "foundation/WideSLUnit.h"
#include "foundation/XmlPrescan.h"
#include "store/MiniDBUnit.h"

#include <QFileInfo>

namespace {

const QString SettingsTable = QStringLiteral("taSettings");
const QString IdAttr = QStringLiteral("id");

} // namespace

TVelmoXmlFile::TVelmoXmlFile(TXmlFilelist* fileList)
    : m_root(std::make_unique<TVelmoXmlNode>(this)), m_fileList(fileList)
{
    m_root->parse(QString(), 0, QStringLiteral("_Root"), 0);
    if (m_fileList) {
        auto* item = new TXmlFilelistItem;
        item->file = this;
        if (m_fileList->add(item) < 0) {
            // Cleared before the delete because the item's destructor calls back into its file,
            // and this file is still being constructed.
            item->file = nullptr;
            delete item;
            // Without an entry the file behaves as one without a list: the destructor and
            // setFileName skip the list.
            m_fileList = nullptr;
        }
    }
}

TVelmoXmlFile::~TVelmoXmlFile()
{
    // The entry stays in the list without a file, so its destructor will not reach for this object
    // later.
    if (m_fileList)
        if (TXmlFilelistItem* item = m_fileList->findItemOfFile(this))
            item->file = nullptr;
    // The known tables point into the tree, so they go before it.
    m_knownTables.clear();
    m_root.reset();
}

void TVelmoXmlFile::clear()
{
    m_path.clear();
    m_stamp = {};
    cachedId.clear();
    cachedNode = nullptr;
    m_knownTables.clear();
    m_root.reset();
    m_names.clear();
    m_nameIndex.clear();
    m_highestValid = false;
    m_root = std::make_unique<TVelmoXmlNode>(this);
    m_root->parse(QString(), 0, QStringLiteral("_Root"), 0);
    error = false;
    tooDeep = false;
    modified = false;
}

// ---------------------------------------------------------------- files

namespace {

// What a save killed mid-write left beside the data file goes when it is next loaded, as the record store's
// folder is cleaned when it opens; temporary files a save still writes are left alone.
void removeLeftoverTemps(const QString& fileName)
{
    FileCtrl2::removeLeftoverTempFiles(QFileInfo(fileName).absolutePath(), TMiniDB::LeftoverTempAgeSeconds);
}

} // namespace

TStandardResult TVelmoXmlFile::loadFromFile(const QString& fileName)
{
    // Checked before clear(), so an empty name leaves the loaded document as it was; from clear()
    // on, the old content is gone whatever the outcome.
    if (fileName.isEmpty())
        return rNoFilename;
    clear();
    // Taken before the bytes are read: if the file is rewritten in between, the stamp is older
    // than the content, never newer.
    if (!FileCtrl2::getFileStamp(fileName, m_stamp))
        return rCannotOpenFile;
    QByteArray bytes;
    const TStandardResult r = FileCtrl2::readFileBytes(fileName, bytes);
    if (r != rOk) {
        // The stamp was already filled in; a size of -1 fits no real file, so it cannot pass for
        // that of a loaded one.
        m_stamp.size = -1;
        return r;
    }
    XmlPrescan::TRules rules;
    rules.tolerant = true;
    XmlPrescan::TVerdict verdict = XmlPrescan::judge(bytes, rules);
    // Only the judged text is used from here on, so the raw bytes need not be held while the tree
    // is built.
    bytes.clear();
    if (!verdict.ok) {
        clear();
        return rDataError;
    }
    parseText(verdict.text);
    if (tooDeep) {
        // A tree cut off where the nesting went too deep is not the file: it is neither shown nor saved over it.
        clear();
        // Set again because clear() resets it; it tells the caller this rDataError from the one
        // for refused bytes.
        tooDeep = true;
        return rDataError;
    }
    // The path is set only after a good load. After a failed one it stays empty from clear(), so
    // save() returns false instead of writing an empty tree over the file.
    setFileName(fileName);
    // Only beside the program's own data file: a foreign export's folder holds nothing the program left.
    if (getTopElement(QStringLiteral("DatabaseFile")))
        removeLeftoverTemps(fileName);
    return rOk;
}

bool TVelmoXmlFile::writeDocument(QIODevice& out)
{
    // Mark, declaration and tree go out in that order, and a short write at any point gives false.
    if (!m_root)
        return false;
    if (writeBom) {
        const QByteArray mark = utf16Output ? QByteArray("\xFF\xFE", 2) : QByteArray("\xEF\xBB\xBF", 3);
        if (out.write(mark) != mark.size())
            return false;
    }
    TLongUnicodeString buffer;
    buffer.add(utf16Output ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")
                           : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    if (!m_root->writeTo(buffer, QString(), &out))
        return false;
    // Whatever text is still in the buffer after the tree was written goes out here.
    const QString rest = buffer.getText();
    // size() counts 16-bit units, so the UTF-16 form takes twice as many bytes: 10 units give 20.
    const QByteArray bytes =
        utf16Output ? QByteArray(reinterpret_cast<const char*>(rest.utf16()), rest.size() * 2) : rest.toUtf8();
    return out.write(bytes) == bytes.size();
}

bool TVelmoXmlFile::saveToFile(const QString& fileName)
{
    // An empty name means the path the file already has.
    const QString target = fileName.isEmpty() ? m_path : fileName;
    if (!m_root || target.isEmpty())
        return false;
    // Through the safe save: a link planted under the name in a shared folder is refused, never followed.
    FileCtrl2::TSafeSave save(target);
    if (save.open() != rOk)
        return false;
    const bool written = writeDocument(save.file());
    setFileName(target);
    // commit is reached only when the whole document was written. If either step fails, modified
    // keeps its state, so the changes still count as unsaved.
    if (!written || save.commit(false, &m_stamp) != rOk)
        return false;
    modified = false;
    return true;
}

void TVelmoXmlFile::setFileName(const QString& fileName)
{
    // Changes only the remembered path and the list entry; nothing is moved or renamed on disk.
    m_path = fileName;
    if (!m_fileList)
        return;
    if (TXmlFilelistItem* item = m_fileList->findItemOfFile(this)) {
        const QFileInfo info(fileName);
        item->folder = m_fileList->sharedFolder(info.absolutePath() + QLatin1Char('/'));
        item->fileName = info.fileName();
    }
}

bool TVelmoXmlFile::save()
{
    return !m_path.isEmpty() && saveToFile(m_path);
}

// ---------------------------------------------------------------- tables and records

TKnownTable* TVelmoXmlFile::knownTable(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    // An entry answers to its id or its guid. A key that finds no table is not remembered, so a
    // table added later is found by the next call.
    for (const auto& known : m_knownTables)
        if (known->id == key || (!known->guid.isEmpty() && known->guid == key))
            return known.get();
    TVelmoXmlNode* tables = getSection(QStringLiteral("TABLES"));
    if (!tables)
        return nullptr;
    // A matching id in any table wins; the guid is tried only when no table has the key as its id.
    TVelmoXmlNode* node = tables->findChildByAttribute(QStringLiteral("Table"), IdAttr, key);
    if (!node)
        node = tables->findChildByAttribute(QStringLiteral("Table"), QStringLiteral("guid"), key);
    if (!node)
        return nullptr;
    auto known = std::make_unique<TKnownTable>();
    known->node = node;
    known->id = node->getAttribute(IdAttr);
    known->guid = node->getAttribute(QStringLiteral("guid"));
    m_knownTables.push_back(std::move(known));
    // The vector holds owning pointers, so the returned entry stays where it is when later tables
    // make the vector grow.
    return m_knownTables.back().get();
}

TVelmoXmlNode* TVelmoXmlFile::findTable(const QString& key)
{
    TKnownTable* known = knownTable(key);
    return known ? known->node : nullptr;
}

TVelmoXmlNode* TVelmoXmlFile::findById(const QString& id)
{
    if (cachedNode && cachedId == id)
        return cachedNode;
    return m_root ? m_root->findById(id) : nullptr;
}

void TVelmoXmlFile::listTables()
{
    if (!m_tables)
        m_tables = std::make_unique<std::vector<std::unique_ptr<TEnumDB>>>();
    m_tables->clear();
    TVelmoXmlNode* tables = getSection(QStringLiteral("TABLES"));
    if (!tables)
        return;
    // Giving a table an id changes the tree, but listing is no edit by the user, so the flag gets
    // its old state back at the end.
    const bool wasModified = modified;
    for (TVelmoXmlNode* t : tables->getChildren(QStringLiteral("Table"))) {
        auto entry = std::make_unique<TEnumDB>();
        entry->name = t->getAttribute(QStringLiteral("name"));
        entry->id = t->getAttribute(IdAttr);
        entry->guid = t->getAttribute(QStringLiteral("guid"));
        // A table with only the guid "G1" is listed with "G1" as both id and name; one with
        // neither gets a new id written into its node.
        if (entry->id.isEmpty())
            entry->id = entry->guid.isEmpty() ? t->ensureId(QStringLiteral("ta")) : entry->guid;
        if (entry->name.isEmpty())
            entry->name = entry->id;
        entry->table = t;
        m_tables->push_back(std::move(entry));
    }
    modified = wasModified;
}

void TVelmoXmlFile::listRecords(const QString& tableId, bool activeOnly, std::unique_ptr<TWStringList>& list,
                                uint8_t& kind)
{
    // An existing list is added to, not emptied, unlike in listFieldNames.
    if (!list)
        list = std::make_unique<TWStringList>();
    kind = 2;
    TVelmoXmlNode* table = findTable(tableId);
    if (!table)
        return;
    const bool wasModified = modified;
    // Without an activeField, activeOnly has no effect. With one, only records whose value equals
    // inactiveValue are left out.
    const bool filter = activeOnly && !activeField.isEmpty();
    const QString active = QString::fromUtf8(activeField);
    const QString inactive = QString::fromUtf8(inactiveValue);
    int64_t next = 0;
    for (TVelmoXmlNode* record : table->getChildren(recordElement)) {
        if (filter && record->getAttribute(active) == inactive)
            continue;
        QString id = record->getAttribute(IdAttr);
        if (id.isEmpty()) {
            // The highest number is looked up at the first record without an id and then counted
            // on: with 41 the highest, the new ids end in 42, 43 and so on.
            next = next < 1 ? getHighestNumber() + 1 : next + 1;
            id = recordIdPrefix + QString::number(next);
            record->setAttribute(IdAttr, id);
        }
        QString line = record->getValue(QStringLiteral("f1"));
        // The line shows field f1, or the id when f1 is empty, and carries the record's node,
        // which the tree still owns.
        list->addStringObject(line.isEmpty() ? id : line, record);
    }
    modified = wasModified;
}

void TVelmoXmlFile::listFieldNames(const QString& tableId, const QString& recordId, bool sampled,
                                   std::unique_ptr<TWStringList>& list)
{
    if (list) {
        list->clear();
    } else {
        list = std::make_unique<TWStringList>();
        list->setCaseSensitive(false);
    }
    TKnownTable* known = knownTable(tableId);
    if (!known)
        return;
    QStringList names;
    if (!recordId.isEmpty()) {
        // For a single record the cache is neither used nor filled; an unknown id gives an empty
        // list.
        if (TVelmoXmlNode* record = known->node->findById(recordId))
            record->collectFieldNames(names);
    } else if (known->fieldNames && (sampled || known->cacheComplete)) {
        // A sampled request takes any cached names, a full one only those gathered from every
        // record.
        names = *known->fieldNames;
    } else {
        const std::vector<TVelmoXmlNode*> records = known->node->getChildren(recordElement);
        const auto count = static_cast<int>(records.size());
        int step = 1;
        // Larger tables are read in steps: 50 records are all read, 51 to 500 by twos, 501 to 5000
        // by tens, more by hundreds.
        if (sampled)
            step = count > 5000 ? 100 : count > 500 ? 10 : count > 50 ? 2 : 1;
        for (int i = 0; i < count; i += step)
            records[static_cast<size_t>(i)]->collectFieldNames(names);
        // The last record is read too when the steps miss it. With 6000 records and step 100 the
        // loop ends at index 5900, so index 5999 is added; with 501 and step 10 it ends at 500,
        // the last one.
        if (step > 1 && count > 1 && (count - 1) % step != 0)
            records.back()->collectFieldNames(names);
        known->fieldNames = std::make_unique<QStringList>(names);
        // A sampled request that read every record also serves later full requests.
        known->cacheComplete = step == 1;
    }
    // names may share its data with the cached list; iterating it as const keeps Qt from making a
    // copy.
    for (const QString& name : std::as_const(names))
        list->addString(name);
}

void TVelmoXmlFile::readSetting(QByteArray& value, const QByteArray& name)
{
    // A missing table, a missing record and an empty setting all give an empty value, so callers
    // cannot tell them apart.
    value.clear();
    TVelmoXmlNode* table = findTable(SettingsTable);
    if (!table)
        return;
    if (const TVelmoXmlNode* record =
            table->findChildByAttribute(recordElement, QStringLiteral("n"), QString::fromUtf8(name)))
        value = record->getValue(QStringLiteral("xml")).toUtf8();
}

void TVelmoXmlFile::writeSetting(const QByteArray& name, const QByteArray& value)
{
    if (name.isEmpty())
        return;
    TVelmoXmlNode* table = findTable(SettingsTable);
    if (!table) {
        table = ensureTopElement(QStringLiteral("DatabaseFile"), QStringLiteral("TABLES"))
                    ->addNamedChild(QStringLiteral("Table"));
        table->setAttribute(IdAttr, SettingsTable);
    }
    const QString settingName = QString::fromUtf8(name);
    TVelmoXmlNode* record = table->findChildByAttribute(recordElement, QStringLiteral("n"), settingName);
    if (!record) {
        // Counted from the root, not within this table, so the new number is above those of the
        // other tables too.
        const int64_t number = getHighestNumber() + 1;
        // The name goes in as an attribute value, escaped on writing, never into tag text.
        record = table->addNamedChild(recordElement);
        record->setAttribute(IdAttr, recordIdPrefix + QString::number(number));
        record->setAttribute(QStringLiteral("n"), settingName);
    }
    // An existing record keeps its id and name; only its value is replaced.
    record->setValue(QStringLiteral("xml"), QString::fromUtf8(value));
}

int64_t TVelmoXmlFile::getHighestNumber()
{
    return m_root ? m_root->highestNumericId() : -1;
}

std::unique_ptr<TVelmoXmlFile> TVelmoXmlFile::readSettingAsXml(const QByteArray& name)
{
    QByteArray value;
    readSetting(value, name);
    // A document of its own: changes to it do not reach this file unless written back with
    // writeSetting, and its nodes live only as long as the returned object.
    auto file = std::make_unique<TVelmoXmlFile>();
    file->parseText(QString::fromUtf8(value));
    return file;
}

void TVelmoXmlFile::getDatabaseId(QString& id)
{
    const auto settings = readSettingAsXml("FileSettings");
    const TVelmoXmlNode* top = settings->getTopElement();
    id.clear();
    if (!top)
        return;
    // The guid is preferred; the id stands in only when there is none.
    id = top->getAttribute(QStringLiteral("guid"));
    if (id.isEmpty())
        id = top->getAttribute(IdAttr);
}

bool TVelmoXmlFile::isDatabase(const QString& id)
{
    // A missing attribute reads as empty, so an empty id would otherwise match a file that has
    // none.
    if (id.isEmpty())
        return false;
    const auto settings = readSettingAsXml("FileSettings");
    const TVelmoXmlNode* top = settings->getTopElement();
    return top && (top->getAttribute(IdAttr) == id || top->getAttribute(QStringLiteral("guid")) == id);
}

void TVelmoXmlFile::getTitle(QString& title)
{
    const auto settings = readSettingAsXml("FileSettings");
    const TVelmoXmlNode* top = settings->getTopElement();
    title = top ? top->getAttribute(QStringLiteral("title")) : QString();
}

std::unique_ptr<TDatasetBasis> TVelmoXmlFile::newDataset(int64_t number)
{
    auto dataset = std::make_unique<TXMLDataset>(this, number);
    // With 0 or less the dataset has no id, and its first setValue makes a new record, provided a
    // table is set.
    if (number > 0)
        dataset->setIdText(recordIdPrefix + QString::number(number));
    return dataset;
}

// ---------------------------------------------------------------- one record

bool TXMLDataset::locate()
{
    // Once found, the node is kept, and later calls do not search again.
    if (m_node)
        return true;
    TVelmoXmlFile* f = file();
    if (!f)
        return false;
    if (m_idText.isEmpty() && m_number >= 1)
        m_idText = f->recordIdPrefix + QString::number(m_number);
    // A dataset without an id is a record still to be made, not the first element lacking one.
    if (m_idText.isEmpty())
        return false;
    if (f->cachedNode && f->cachedId == m_idText) {
        m_node = f->cachedNode;
        return true;
    }
    if (!m_tableId.isEmpty())
        if (TVelmoXmlNode* table = f->findTable(m_tableId))
            m_node = table->findById(m_idText);
    // Not in its own table, the record is sought in the whole file. If found there, the table id
    // no longer holds and is dropped; if not, it stays, since setValue needs it to create the
    // record.
    if (!m_node) {
        m_node = f->findById(m_idText);
        if (m_node)
            m_tableId.clear();
    }
    return m_node != nullptr;
}

void TXMLDataset::getValue(QByteArray& value, const QByteArray& field)
{
    value = locate() ? m_node->getValue(QString::fromUtf8(field)).toUtf8() : QByteArray();
}

void TXMLDataset::setValue(const QByteArray& field, const QByteArray& value)
{
    if (locate()) {
        m_node->setValue(QString::fromUtf8(field), QString::fromUtf8(value));
        return;
    }
    TVelmoXmlFile* f = file();
    // A new record needs a table to go into; without one the value is not stored.
    if (!f || m_tableId.isEmpty())
        return;
    TVelmoXmlNode* table = f->findTable(m_tableId);
    if (!table) {
        table = f->ensureTopElement(QStringLiteral("DatabaseFile"), QStringLiteral("TABLES"))
                    ->findOrAddChildByAttribute(QStringLiteral("Table"), IdAttr, m_tableId);
        table->ensureId(QStringLiteral("ta"));
    }
    // Without an id or number the record gets the next free number, 42 when 41 is the highest.
    if (m_idText.isEmpty())
        m_idText = f->recordIdPrefix + QString::number(m_number >= 1 ? m_number : f->getHighestNumber() + 1);
    // The node is kept, so further setValue calls fill this same record instead of adding others.
    m_node = table->addNamedChild(f->recordElement);
    m_node->setAttribute(IdAttr, m_idText);
    m_node->setValue(QString::fromUtf8(field), QString::fromUtf8(value));
}

// ---------------------------------------------------------------- the file list

TXmlFilelistItem::~TXmlFilelistItem()
{
    TVelmoXmlFile* f = file;
    // Cleared first, so that when the file is deleted below, its destructor cannot find this item
    // by its pointer.
    file = nullptr;
    if (!f)
        return;
    f->detachFromList();
    // A file the list does not own is only detached and stays with its owner.
    if (f->ownedByFileList)
        delete f;
}

void TXmlFilelist::loadAll()
{
    for (int32_t i = 0; i < count(); ++i) {
        TXmlFilelistItem* item = xmlItem(i);
        // Loaded files are left alone, and entries that failed before are not tried again.
        if (!item || item->file || !item->valid)
            continue;
        // Made without a list, as the constructor would otherwise add a second entry for it; it is
        // attached to the existing one after loading.
        auto file = std::make_unique<TVelmoXmlFile>();
        if (file->loadFromFile(item->fullName()) == rOk) {
            file->attachToList(this);
            // From here the item's destructor deletes the file, which is why the pointer is
            // released to it.
            file->ownedByFileList = true;
            item->file = file.release();
        } else {
            item->valid = false;
        }
    }
}

TXmlFilelistItem* TXmlFilelist::findItemOfFile(const TVelmoXmlFile* file) const
{
    // Entries not yet loaded hold a null file, so a null argument would match the first of them.
    if (!file)
        return nullptr;
    for (int32_t i = 0; i < count(); ++i)
        if (TXmlFilelistItem* item = xmlItem(i); item && item->file == file)
            return item;
    return nullptr;
}

namespace XmlDataFile {

TXmlFilelist& globalFileList()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are initialized.
    static TXmlFilelist list;
    return list;
}

} // namespace XmlDataFile
