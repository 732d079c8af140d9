#pragma once

#include "platform/DesktopServices.h"

namespace platform {

// The desktop's own handlers for addresses and documents; a file is shown selected through the file
// manager's D-Bus interface where one answers, else its folder is opened.
class QtDesktopServices : public DesktopServices
{
public:
    bool openUrl(const QString& url) override;
    bool openDocument(const QString& path) override;
    bool openFolder(const QString& folder) override;
    bool showFile(const QString& path) override;
    // Through the desktop's metadata store (gio): the mark GNOME reads, and the checksum of the file Xfce reads.
    bool trustLauncher(const QString& path) override;
};

} // namespace platform
