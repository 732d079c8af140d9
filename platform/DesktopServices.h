#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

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
    // A document in the program the desktop associates with it.
    virtual bool openDocument(const QString& path)
    {
        Q_UNUSED(path);
        return false;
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
    // Renames a file; an existing target is never overwritten.
    virtual bool renameFile(const QString& from, const QString& to) { return QFile::rename(from, to); }
};

// Records every request and answers with a fixed result; for tests.
class RecordingDesktopServices : public DesktopServices
{
public:
    explicit RecordingDesktopServices(bool answer = true) : m_answer(answer) {}
    bool openUrl(const QString& url) override { return record("url", url); }
    bool openDocument(const QString& path) override { return record("document", path); }
    bool openFolder(const QString& folder) override { return record("folder", folder); }
    bool showFile(const QString& path) override { return record("show", path); }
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

// True for a file the desktop would run rather than show: one with a run bit, a script ("#!"), an executable
// (ELF or DOS/Windows) or a desktop entry, told by its content and mode, never by its name. The desktop opener
// refuses these; a document someone linked into the data can be anything.
bool isProgramFile(const QString& path);

DesktopServices& desktopServices();
// Installs an implementation (not owned); nullptr restores the default that opens nothing.
void setDesktopServices(DesktopServices* services);

} // namespace platform
