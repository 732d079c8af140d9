/*
 * Gathers files from several folders into one list of reference-counted items, and removes them
 * again. addFolderTree walks the sub-folders and hands each to addFolder, whose items get their
 * details from the folder listing through takeInfo; an item made by addFile carries only folder
 * and name until refresh looks it up. Folders are kept with the separators they were given and
 * become local paths only when the file system is asked. New items come from itemClass, so a list
 * can hold a type derived from TFileItem.
 */
#include "foundation/FileListUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/SystemInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Longest folder and longest folder + name that an installation set may carry.
constexpr qsizetype MaxFolderLength = 256;
constexpr qsizetype MaxPathLength = 260;

// Milliseconds since 1970 to 100-ns units since 1601.
constexpr int64_t FileTimeOf1970 = 116444736000000000LL;

bool endsWithSeparator(const QString& folder)
{
    return folder.endsWith(u'/') || folder.endsWith(u'\\');
}

// Stored folders may use "\"; a folder keeps the separator it was given in.
QChar separatorOf(const QString& folder)
{
    // Only a folder with "\" and no "/" gets "\"; "C:\data" gives "\", while "C:" or a mix of both
    // gives "/".
    return folder.contains(u'\\') && !folder.contains(u'/') ? u'\\' : u'/';
}

QString withSeparator(const QString& folder)
{
    return endsWithSeparator(folder) ? folder : folder + separatorOf(folder);
}

// Where a folder as the list keeps it lies on this system.
QString localPath(const QString& folder, const QString& name = {})
{
    return platform::toNativePath(withSeparator(folder) + name);
}

int32_t attributesOf(const QFileInfo& info)
{
    int32_t a = 0;
    if (!info.permission(QFile::WriteOwner))
        a |= FILE_ATTRIBUTE_READONLY;
    if (info.fileName().startsWith(u'.'))
        a |= FILE_ATTRIBUTE_HIDDEN;
    // The normal bit stands alone: a read-only dot file gives 0x01 | 0x02 = 0x03, a plain file
    // 0x80.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

QStringList nameFilters(const QString& mask)
{
    // "*.*" names every file, also those without a dot.
    if (mask.isEmpty() || mask == QLatin1String("*.*"))
        return {QStringLiteral("*")};
    return {mask};
}

} // namespace

namespace FileListUnit {

bool hasFullPathPrefix(const QString& folder)
{
    // Only the first characters are tested; the folder need not exist.
    if (folder.startsWith(u'/'))
        return true;
    if (folder.size() >= 2 && folder.at(0) == u'\\' && folder.at(1) == u'\\')
        return true;
    if (folder.size() >= 2 && folder.at(1) == u':') {
        const char16_t c = folder.at(0).unicode();
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    }
    return false;
}

} // namespace FileListUnit

// ---------------------------------------------------------------------------------------------------------
// TFileItem

void TFileItem::fullName(QString& path) const
{
    path = folder.isEmpty() || fileName.isEmpty() ? QString() : folder + fileName;
}

QString TFileItem::fullName() const
{
    QString path;
    fullName(path);
    return path;
}

void TFileItem::takeInfo(const QString& itemFolder, const QFileInfo& info)
{
    fileName = info.fileName();
    folder = itemFolder;
    size = info.size();
    attributes = attributesOf(info);
    // A millisecond holds 10,000 units of 100 ns, so one second after the start of 1970 becomes
    // 116444736000000000 + 10000000.
    lastWrite = info.lastModified().toMSecsSinceEpoch() * 10000 + FileTimeOf1970;
    // The marks belong to the previous state, so an item that addFolder meets again loses them
    // here.
    mark = 0;
    marked = false;
    exists = true;
}

bool TFileItem::refresh(const QString& itemFolder, const QString& name)
{
    const QFileInfo info(localPath(itemFolder, name));
    if (name.isEmpty() || !info.isFile()) {
        // Only the flag changes when the file is gone; size, attributes and time keep the values
        // last found.
        exists = false;
        return false;
    }
    takeInfo(itemFolder, info);
    return true;
}

void TFileItem::setFile(const QString& itemFolder, const QString& name, const TFileList_MultiFolders* list,
                        bool refreshNow)
{
    // Without a refresh, exists, size and time stay as they were, so a new item counts as not
    // found.
    folder = list ? list->sharedFolder(itemFolder) : itemFolder;
    fileName = name;
    if (refreshNow)
        refresh(folder, name);
}

// ---------------------------------------------------------------------------------------------------------
// TFileList_MultiFolders

QString TFileList_MultiFolders::sharedFolder(const QString& folder) const
{
    // Searching from the end finds the folder at the first step while files of one folder are
    // added in a row. The returned QString shares its text with the item's until one of them is
    // changed.
    for (int32_t i = count() - 1; i >= 0; --i)
        if (const TFileItem* f = item(i); f && f->folder == folder)
            return f->folder;
    return folder;
}

TFileItem* TFileList_MultiFolders::findFile(const QString& folder, const QString& name) const
{
    // Case matters here, unlike in removeFile. Each call scans the list, so adding many files
    // costs a scan per file.
    for (int32_t i = 0; i < count(); ++i)
        if (TFileItem* f = item(i); f && f->fileName == name && f->folder == folder)
            return f;
    return nullptr;
}

TFileItem* TFileList_MultiFolders::addFile(const QString& folder, const QString& name)
{
    if (!FileListUnit::hasFullPathPrefix(folder)) {
        DebugUnit::debugMessage(ErrorUnit::getResultText(rInvalidPath) + QLatin1String(": ") + folder);
        return nullptr;
    }
    // The folder is used as given, so it must already end in a separator: fullName simply joins
    // folder and name, and addFolder stores its items under the separated form.
    if (TFileItem* existing = findFile(folder, name))
        return existing;
    TFileItem* f = itemClass();
    f->setFile(folder, name, this, false);
    // A negative index means the list did not take the item, so it must be freed here.
    if (add(f) < 0) {
        delete f;
        return nullptr;
    }
    return f;
}

int32_t TFileList_MultiFolders::addFolder(const QString& folder, const QString& mask)
{
    if (!FileListUnit::hasFullPathPrefix(folder) || folder.size() > MaxFolderLength)
        return 0;
    const QString itemFolder = sharedFolder(withSeparator(folder));
    const QDir dir(localPath(itemFolder));
    const QFileInfoList files = dir.entryInfoList(nameFilters(mask), QDir::Files | QDir::Hidden, QDir::Name);
    int32_t added = 0;
    for (const QFileInfo& info : files) {
        // Folder and name together may reach 259 characters: with a folder of 200, a name of 59 is
        // taken and one of 60 is skipped.
        if (info.size() <= 0 || itemFolder.size() + info.fileName().size() >= MaxPathLength)
            continue;
        // A file already listed gets fresh details but is not counted as added.
        if (TFileItem* existing = findFile(itemFolder, info.fileName())) {
            existing->takeInfo(itemFolder, info);
            continue;
        }
        TFileItem* f = itemClass();
        f->takeInfo(itemFolder, info);
        if (add(f) < 0) {
            delete f;
            // Once the list refuses an item the remaining files are dropped, and the answer counts
            // those added so far.
            break;
        }
        ++added;
    }
    return added;
}

int32_t TFileList_MultiFolders::addFolderTree(const QString& folder, const QString& mask)
{
    QSet<QString> visited;
    return addFolderTree(folder, mask, visited);
}

int32_t TFileList_MultiFolders::addFolderTree(const QString& folder, const QString& mask, QSet<QString>& visited)
{
    if (!FileListUnit::hasFullPathPrefix(folder) || folder.size() > MaxFolderLength)
        return 0;
    const QDir dir(localPath(folder));
    // Links are resolved here, and a folder that does not exist gives an empty path.
    const QString real = dir.canonicalPath();
    if (real.isEmpty() || visited.contains(real))
        return 0;
    // The folder must be noted before the descent: if "/a/b/up" links to "/a", it resolves to
    // "/a", is found in the set and adds nothing.
    visited.insert(real);
    int32_t added = addFolder(folder, mask);
    // The mask is not applied to sub-folders, so "*.txt" still reaches text files below a folder
    // of any name.
    const QStringList subFolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& sub : subFolders)
        added += addFolderTree(withSeparator(folder) + sub + separatorOf(folder), mask, visited);
    return added;
}

bool TFileList_MultiFolders::removeFile(const QString& folder, const QString& name)
{
    bool removed = false;
    // Going backwards keeps the indexes still to be visited valid after a deletion. The loop does
    // not stop at the first match, since "A.txt" and "a.txt" can both be listed and both match.
    for (int32_t i = count() - 1; i >= 0; --i) {
        const TFileItem* f = item(i);
        if (f && f->fileName.compare(name, Qt::CaseInsensitive) == 0 &&
            f->folder.compare(folder, Qt::CaseInsensitive) == 0) {
            deleteAt(i);
            removed = true;
        }
    }
    return removed;
}
