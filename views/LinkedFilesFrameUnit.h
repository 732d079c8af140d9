#pragma once

#include "views/GridContentFrameUnit.h"

#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class TTable;

// The documents linked to one record, in a table grid: open them, show their folder, copy them into the data
// folder, delete links.
class TLinkedFilesFrame : public TGridContentFrame
{
    Q_OBJECT
public:
    explicit TLinkedFilesFrame(QWidget* parent = nullptr);

    void setRecord(int64_t recordId);
    int64_t recordId() const { return m_recordId; }
    void fillGrid();
    // The grid row (of the table) whose entry carries the tag; -1 when none.
    int rowOfTag(const QString& tag) const;
    // The attachment and entry of a grid row; 0 when the row has none.
    int64_t attachmentOfRow(int row) const;
    int64_t entryOfRow(int row) const;
    int currentRow() const;
    void selectRow(int row);

    void openRow(int row);
    void updateMenu(int row);
    void openFolder(int row);
    void deleteEntry(int row);
    void copyToDataFolder(int row);

    QMenu* GridPopup = nullptr;
    QAction* OpenFolder1 = nullptr;
    QAction* CopyToDatafolder1 = nullptr;
    QAction* DeleteEntry1 = nullptr;

private:
    int64_t m_recordId = 0;
};

namespace LinkedFilesFrameUnit {

// The table of a record's links: a header row, then one row per active attachment (attachment id in sortId1,
// entry id in sortId2). The caller owns it.
TTable* makeLinksTable(int64_t recordId);
// A stored folder as the grid shows it: the documents folder below the data folder as "intern Morvek ...".
QString displayFolder(const QString& storedPath);
// The name a copy gets in the target folder: the file's own unless taken, else "name [nnn].ext"; random gives
// a number below 100.
QString copyName(const QString& name, const QString& targetFolder, const QString& sourceFolder,
                 const std::function<int()>& random);

int64_t linkFileToRecord(int64_t recordId, const QString& date, const QString& remark, bool linkDirect);
int64_t linkFileToRecordOnce(int64_t recordId, const QString& date, const QString& tag, const QString& remark);
// The links of a chosen path, as the link routines make them once the file is chosen.
int64_t linkPathToRecord(const QString& path, int64_t recordId, const QString& date, const QString& tag,
                         const QString& remark, bool linkDirect);
QString directAttachmentPath(int64_t recordId);
void showLinkedFiles(QWidget* parentForm, int64_t recordId, const QString& tag);

} // namespace LinkedFilesFrameUnit
