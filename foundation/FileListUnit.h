#pragma once

#include "foundation/RefCountedUnit.h"

#include <QSet>
#include <QString>
#include <cstdint>

class QFileInfo;
class TFileList_MultiFolders;

// Windows attribute bits as the stored formats carry them.
constexpr int32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr int32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr int32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// One file of a multi-folder list.
class TFileItem : public TReferenceCountedObject_rca
{
public:
    uint64_t mark = 0;
    bool marked = false;
    QString fileName; // within the folder, as the file system spells it
    QString folder;   // with trailing separator; items of one folder share one string
    int64_t size = 0;
    int32_t attributes = 0;
    int64_t lastWrite = 0; // 100-ns units since 1601-01-01 UTC
    bool exists = false;

    // Empty unless both folder and name are set.
    void fullName(QString& path) const;
    QString fullName() const;
    // Looks up an ordinary file (never a folder); exists tells whether it was found.
    bool refresh(const QString& folder, const QString& name);
    void setFile(const QString& folder, const QString& name, const TFileList_MultiFolders* list, bool refreshNow);

    // Takes what a folder listing found.
    void takeInfo(const QString& folder, const QFileInfo& info);
};

using TFileItemClass = TFileItem* (*)();

template <typename T> TFileItem* newFileItemOf()
{
    return new T;
}

// A reference-counted list of files gathered from several folders.
class TFileList_MultiFolders : public TListOfRCObjects
{
public:
    explicit TFileList_MultiFolders(TFileItemClass itemClass = &newFileItemOf<TFileItem>) : itemClass(itemClass) {}

    // The existing item of exactly this folder and name, else a new one (not yet looked up). Null, after a
    // diagnostic message, for a folder that is not a full path.
    TFileItem* addFile(const QString& folder, const QString& name);
    // Adds the non-empty files of the folder that match the mask; answers how many are new.
    int32_t addFolder(const QString& folder, const QString& mask);
    // The same for the folder and all its sub-folders; each real folder is visited once, so links that lead
    // back up the tree end the descent.
    int32_t addFolderTree(const QString& folder, const QString& mask);
    TFileItem* findFile(const QString& folder, const QString& name) const;
    // Names compare without regard to case, folders exactly or without regard to case.
    bool removeFile(const QString& folder, const QString& name);

    TFileItem* item(int32_t index) const { return static_cast<TFileItem*>(get(index)); }
    // The string already held for an equal folder, so items of one folder share it.
    QString sharedFolder(const QString& folder) const;

    TFileItemClass itemClass;

private:
    int32_t addFolderTree(const QString& folder, const QString& mask, QSet<QString>& visited);
};

namespace FileListUnit {
// A drive letter and colon, two equal slashes, or a "/" root.
bool hasFullPathPrefix(const QString& folder);
} // namespace FileListUnit
