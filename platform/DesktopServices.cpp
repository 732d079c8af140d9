#include "platform/DesktopServices.h"

#include <QFileInfo>

namespace platform {

bool isProgramFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    if (head.startsWith("#!") || head.startsWith("\177ELF") || head.startsWith("MZ"))
        return true;
    // A desktop entry: its group header is the first line that is neither blank nor a comment.
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty() || text.startsWith('#') || text == "\xEF\xBB\xBF")
            continue;
        return text.startsWith("[Desktop Entry]") || text.startsWith("\xEF\xBB\xBF[Desktop Entry]");
    }
    return false;
}

namespace {
DesktopServices g_none;
DesktopServices* g_services = nullptr;
} // namespace

DesktopServices& desktopServices()
{
    return g_services ? *g_services : g_none;
}
void setDesktopServices(DesktopServices* services)
{
    g_services = services;
}

} // namespace platform
