#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <memory>

namespace platform {

// A folder opened once and kept open. While a pin lives, every file routine of the program that names a file at
// any depth below that folder (the file utilities, the lock files, the log files, the photo store, the documents)
// reaches it through the kept descriptor and never through the folder's name again, and follows no link on the
// way nor at the file's own name: another user who swaps the folder's name, or the name of any folder below it,
// for another folder or a link, however often, cannot divert a read, a write or a rename there.
class PinnedFolder
{
public:
    // How a folder not kept yet is opened.
    enum class Place
    {
        // The folder the user chose (the data folder): a link at its own name is followed, as the user chose it.
        Chosen,
        // A folder the program makes and fills itself: below a kept folder it is reached beneath it like any file
        // there, and a link in its place or on the way is refused.
        Own
    };
    // The pin of folder: one already kept for that name, else the folder opened now: beneath the pin of a
    // folder above it when there is one, else by its name (links on the way followed, as the user chose them).
    // nullptr when it cannot be opened.
    static std::shared_ptr<PinnedFolder> pin(const QString& folder, Place place = Place::Chosen);
    ~PinnedFolder();
    PinnedFolder(const PinnedFolder&) = delete;
    PinnedFolder& operator=(const PinnedFolder&) = delete;

    int fd() const { return m_fd; }
    quint64 device() const { return m_device; }
    quint64 inode() const { return m_inode; }

private:
    PinnedFolder(int fd, const QString& folder, quint64 device, quint64 inode);
    int m_fd;
    QString m_folder;
    quint64 m_device;
    quint64 m_inode;
};

// The one way into a kept folder: path (relative, levels separated by '/') opened beneath the folder dir, no
// link followed on the way nor at its end, never above dir (openat2 where the system has it, else a walk that
// opens each level relative to the last). -1 with errno (ELOOP for a link, EXDEV for a way out) on failure.
int openBeneath(int dir, const QByteArray& path, int flags, unsigned mode = 0);

// A file name ready for the *at system calls: when it lies below a pinned folder, its last part relative to its
// folder opened beneath the pin (a folder on the way that is missing answers every use with ENOENT, one that is a
// link or no folder fails every use), else the name as it is, relative to the working folder (AT_FDCWD).
struct AtName
{
    int dir = AT_FDCWD;
    QByteArray name;
    std::shared_ptr<const void> hold; // keeps dir open for as long as the name is used
    // Why the folder on the way could not be opened beneath the pin (ENOENT, ELOOP for a link, ENOTDIR); 0 when
    // it was.
    int error = 0;

    const char* c() const { return name.constData(); }
    bool pinned() const { return hold != nullptr; }
    // Added to open flags and to fstatat flags: a link at a pinned folder's file is never followed.
    int noFollow() const { return pinned() ? O_NOFOLLOW : 0; }
    int statFlags() const { return pinned() ? AT_SYMLINK_NOFOLLOW : 0; }
};

AtName atName(const QString& path);
// The one way a file is opened by its name (a folder, asked for with O_DIRECTORY, is opened as it is). The open
// never waits: another user who puts a named pipe, a socket or a device in the place of a file of a shared folder
// cannot stop the program at the open nor at a read or write after it. Only a plain file is taken; the answer is
// then a descriptor that blocks as usual (unless O_NONBLOCK was asked for). -1 with errno on failure: ELOOP when a
// link (at a pinned folder's file) or anything but a plain file stands at the name.
int openAt(const AtName& at, int flags, unsigned mode = 0);
// openAt of atName(path).
int openAt(const QString& path, int flags, unsigned mode = 0);
// A descriptor of the folder itself (for reading its entries or flushing it): the pinned folder opened anew
// through its pin, else the folder opened by its name. -1 on failure; the caller closes it.
int openFolder(const QString& folder);
// Makes the folder and the levels above it that are missing, below a pinned folder through its descriptor (no
// link followed), elsewhere by name. True when it stands as a folder afterwards.
bool makeFolders(const QString& folder);

} // namespace platform
