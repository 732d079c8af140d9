#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <memory>

namespace platform {

// A folder opened once and kept open. While a pin lives, every file routine of the program that names a file
// directly in that folder (the file utilities, the lock files, the log files) reaches it through the kept
// descriptor and never through the folder's name again, and follows no link at the file's own name: another user
// who swaps the folder's name for another folder, however often, cannot divert a read, a write or a rename there.
// A pin of a whole subtree (a folder the program makes and fills itself) reaches files at any depth below it,
// level by level, following no link on the way.
class PinnedFolder
{
public:
    // The pin of folder: one already kept for that name, else the folder opened now: through the pin of a
    // folder above it when there is one, else by its name (links on the way followed, as the user chose them).
    // nullptr when it cannot be opened.
    static std::shared_ptr<PinnedFolder> pin(const QString& folder, bool subtree = false);
    ~PinnedFolder();
    PinnedFolder(const PinnedFolder&) = delete;
    PinnedFolder& operator=(const PinnedFolder&) = delete;

    int fd() const { return m_fd; }
    quint64 device() const { return m_device; }
    quint64 inode() const { return m_inode; }
    bool subtree() const { return m_subtree; }

private:
    PinnedFolder(int fd, const QString& folder, quint64 device, quint64 inode, bool subtree);
    int m_fd;
    QString m_folder;
    quint64 m_device;
    quint64 m_inode;
    bool m_subtree;
};

// A file name ready for the *at system calls: relative to a pinned folder's descriptor (or a level below a pinned
// subtree) when the name lies in one, else the name as it is, relative to the working folder (AT_FDCWD).
struct AtName
{
    int dir = AT_FDCWD;
    QByteArray name;
    std::shared_ptr<const void> hold; // keeps dir open for as long as the name is used

    const char* c() const { return name.constData(); }
    bool pinned() const { return hold != nullptr; }
    // Added to open flags and to fstatat flags: a link at a pinned folder's file is never followed.
    int noFollow() const { return pinned() ? O_NOFOLLOW : 0; }
    int statFlags() const { return pinned() ? AT_SYMLINK_NOFOLLOW : 0; }
};

AtName atName(const QString& path);
// open(2) of path through atName; -1 with errno on failure.
int openAt(const QString& path, int flags, unsigned mode = 0);
// A descriptor of the folder itself (for reading its entries or flushing it): the pinned folder opened anew
// through its pin, else the folder opened by its name. -1 on failure; the caller closes it.
int openFolder(const QString& folder);
// Makes the folder and the levels above it that are missing, below a pinned folder through its descriptor (no
// link followed), elsewhere by name. True when it stands as a folder afterwards.
bool makeFolders(const QString& folder);

} // namespace platform
