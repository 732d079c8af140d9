#pragma once

#include "platform/DesktopServices.h"

namespace platform {

// The desktop's own handlers for addresses and documents; a file is shown selected through the file
// manager's D-Bus interface where one answers, else its folder is opened.
class QtDesktopServices : public DesktopServices
{
public:
    // busName names a connection made with QDBusConnection::connectToBus; empty is the session bus.
    explicit QtDesktopServices(const QString& busName = {}) : m_busName(busName) {}
    bool openUrl(const QString& url) override;
    bool openDocument(const QString& path) override;
    // Through the desktop portal's OpenFile, which takes the descriptor; a session without the portal takes names.
    TFileAnswer openDocumentFile(int fd, const QString& name, bool writable) override;
    bool openFolder(const QString& folder) override;
    bool showFile(const QString& path) override;
    // Through the desktop's metadata store (gio): the mark GNOME reads, and the checksum of the file Xfce reads.
    bool trustLauncher(const QString& path) override;

private:
    QString m_busName;
};

} // namespace platform
