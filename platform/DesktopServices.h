#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Hands addresses, documents and folders to the desktop. The core libraries call it; the shell installs
// the implementation on the desktop's own services, windowless runs keep the default that opens nothing.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;
    // A web address or any URL the desktop knows how to open; true when it was handed over.
    virtual bool openUrl(const QString& url)
    {
        Q_UNUSED(url);
        return false;
    }
    // A document in the program the desktop associates with it, as handOverDocument hands it over once it has
    // judged it; nothing else calls it.
    virtual bool openDocument(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
    enum class TFileAnswer
    {
        Opened,
        NotOpened,     // the desktop took the file and has no program for it
        CannotTakeFile // this desktop takes documents only by their names
    };
    // The same for a document already open: the desktop reaches the file through the descriptor, not through a
    // name somebody could put something else under meanwhile. name is the name it stands at, for the program's
    // choice; writable asks that the program may save into it.
    virtual TFileAnswer openDocumentFile(int fd, const QString& name, bool writable)
    {
        Q_UNUSED(fd);
        Q_UNUSED(name);
        Q_UNUSED(writable);
        return TFileAnswer::CannotTakeFile;
    }
    virtual bool openFolder(const QString& folder)
    {
        Q_UNUSED(folder);
        return false;
    }
    // Shows the file selected in the file manager where it can, else opens its folder.
    virtual bool showFile(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
    // Renames a file; an existing target is never overwritten. Below a kept folder both names are reached beneath
    // it, through no link.
    virtual bool renameFile(const QString& from, const QString& to);
    // Marks a launcher on the desktop as one the user trusts, where the desktop asks for that before it starts
    // one; true when it was marked.
    virtual bool trustLauncher(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
};

// Records every request and answers with a fixed result; for tests.
class RecordingDesktopServices : public DesktopServices
{
public:
    explicit RecordingDesktopServices(bool answer = true) : m_answer(answer) {}
    bool openUrl(const QString& url) override { return record("url", url); }
    bool openDocument(const QString& path) override { return record("document", path); }
    // Takes open documents only when given a reader, which gets each descriptor before it is recorded as
    // "documentfile:name" (with " writable" when asked for).
    std::function<void(int fd)> fileReader;
    TFileAnswer openDocumentFile(int fd, const QString& name, bool writable) override
    {
        if (!fileReader)
            return TFileAnswer::CannotTakeFile;
        fileReader(fd);
        return record("documentfile", name + (writable ? QStringLiteral(" writable") : QString()))
                   ? TFileAnswer::Opened
                   : TFileAnswer::NotOpened;
    }
    bool openFolder(const QString& folder) override { return record("folder", folder); }
    bool showFile(const QString& path) override { return record("show", path); }
    bool trustLauncher(const QString& path) override { return record("trust", path); }
    // Recorded as "rename:from -> to"; renames for real when answering true.
    bool renameFile(const QString& from, const QString& to) override
    {
        return record("rename", from + QStringLiteral(" -> ") + to) && DesktopServices::renameFile(from, to);
    }
    // Each request as "kind:target", in order.
    const QStringList& requests() const { return m_requests; }

private:
    bool record(const QString& kind, const QString& target)
    {
        m_requests << kind + ':' + target;
        return m_answer;
    }
    bool m_answer;
    QStringList m_requests;
};

// What makes a file one the desktop would run rather than show.
enum class TProgramKind
{
    None,
    Executable,      // machine code (ELF, DOS/Windows)
    Script,          // "#!" or a type the desktop hands to an interpreter
    Launcher,        // a desktop entry in any group or encoding, or another type that starts a program
    RunnableArchive, // an archive run as a program (a Java archive with its manifest)
    Installer,       // an installation package (Windows installer, distribution packages, browser extensions)
    DiskImage,       // a disk image the desktop mounts, offering to start what it holds
};
struct TProgramFile
{
    TProgramKind kind = TProgramKind::None;
    // The media type that told it, or the name pattern ("*.bat") where the name alone did; empty when a check of the
    // content the media database has no type for did.
    QString type;
};

// Tells a file the desktop would run, install or mount rather than show, by what it is: the type the desktop's media
// database gives its content whatever its name, then what that database knows no magic for (a desktop entry's first
// group in a text in UTF-8 or UTF-16, a registry file's heading, an archive's manifest or main module, an installer's
// class, a disk image's volume descriptors in 2 KB or raw CD sectors, header or trailer), and the media type of its
// name, since the desktop picks the program by that, and the names of Windows programs, scripts and shortcuts, which
// a desktop with a Windows emulator runs.
// The name is judged as Windows reads it too, without trailing blanks and dots and without a stream suffix
// ("::$DATA"), since that is the file such a desktop opens.
// Not by its mode: on a Windows share or a memory stick every file carries the run bit. Only the file's start is
// read (and an archive's or installer's directory, a disk image's trailer), however large the file. A document
// someone linked into the data can be anything; a missing file is none.
// The file is open for reading at its start; name is its name, by which the desktop would pick the program.
TProgramFile programFileOf(QFile& file, const QString& name);
TProgramFile programFileOf(const QString& path);
bool isProgramFile(const QString& path);

// How handing a document to the desktop went.
enum class THandOver
{
    Opened,       // handed over, and the desktop took it
    NotOpened,    // handed over; the desktop has no program for it
    Program,      // refused: the desktop would run it
    Missing,      // no file of that name
    NotPlainFile, // refused: a folder, a pipe or a device
    Unreadable,   // it could not be opened or read
    CopyFailed,   // it changed while it was judged, and no copy of it could be made
};
struct TDocumentHandOver
{
    THandOver result = THandOver::Missing;
    TProgramFile program; // what it was taken for, when refused as a program
    QString handed;       // what the desktop was given
    bool copy = false;    // that was a private read-only copy, since the file changed while it was judged
};
// Who stands behind a document decides how it is handed over.
enum class TDocumentOrigin
{
    Linked, // a file the user keeps and edits: handed over as itself
    Made    // a document the program made and keeps (a receipt, a history print): nobody edits it
};
// The one way a document reaches the desktop, whoever made it: a file someone else may change or swap is judged as
// it was opened (through any link to it: a link to a document is that document), by its content and by the name it
// stands at, which the desktop picks the program by. The file itself is handed over under that name, so what the
// user changes in it is kept, when it is still the file judged right before: the same device, inode, size and times.
// A file that changed or moved meanwhile is handed over as a private read-only copy of what the opening reads, made
// in copyFolder (made private when missing) and judged as copied; an unchanged file shown again is then handed over
// as the copy made before. A linked document goes to a desktop that takes open files through the descriptor judged,
// writable where the user may write it. A document the program made is always handed over as such a copy (copy
// stays false: nothing changed), so that nothing put under its name meanwhile reaches the desktop.
TDocumentHandOver handOverDocument(const QString& path, const QString& copyFolder,
                                   TDocumentOrigin origin = TDocumentOrigin::Linked);

DesktopServices& desktopServices();
// Installs an implementation (not owned); nullptr restores the default that opens nothing.
void setDesktopServices(DesktopServices* services);

} // namespace platform
