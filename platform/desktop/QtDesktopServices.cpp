/*
 * Hands addresses, files and folders to the desktop, through QDesktopServices, D-Bus calls or the
 * gio tool. The two D-Bus paths, openDocumentFile and showFile, share the connection chosen by
 * m_busName and block for a limited time. When the bus gives no result, showFile falls back to
 * opening the folder, while openDocumentFile tells its caller through the answer whether handing
 * over the name is still open. trustLauncher works apart from these, by running gio once per mark.
 */
#include "platform/desktop/QtDesktopServices.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {
QDBusConnection busNamed(const QString& name)
{
    // A name that no connection was registered under gives a disconnected object, which the
    // callers catch with isConnected().
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}
} // namespace

bool QtDesktopServices::openUrl(const QString& url)
{
    // fromUserInput completes what a user would type, such as a host name without a scheme; empty
    // text gives an invalid URL and so false.
    const QUrl target = QUrl::fromUserInput(url.trimmed());
    return target.isValid() && QDesktopServices::openUrl(target);
}

bool QtDesktopServices::openDocument(const QString& path)
{
    // Judged as opened by handOverDocument, the only caller: a second look by name here would judge whatever
    // stands under the name by then.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

DesktopServices::TFileAnswer QtDesktopServices::openDocumentFile(int fd, const QString& name, bool writable)
{
    Q_UNUSED(name);
    static const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusConnection bus = busNamed(m_busName);
    if (!bus.isConnected() || !QDBusUnixFileDescriptor::isSupported())
        return TFileAnswer::CannotTakeFile;
    QDBusConnectionInterface* names = bus.interface();
    // A portal that is not running yet still counts if the bus can start it on demand.
    if (!names || (!names->isServiceRegistered(portal).value() && !names->activatableServiceNames().value().contains(portal)))
        return TFileAnswer::CannotTakeFile;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    QVariantMap options;
    options.insert(QStringLiteral("writable"), writable);
    // QDBusUnixFileDescriptor duplicates the descriptor, so the caller's fd stays open and remains
    // the caller's to close.
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    // Any normal reply counts as opened: the portal took the call, which does not tell that an
    // application has shown the file.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return TFileAnswer::Opened;
    // A portal without the call, or none after all, leaves the name to hand over; any other answer is its refusal.
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return TFileAnswer::CannotTakeFile;
    return TFileAnswer::NotOpened;
}

bool QtDesktopServices::openFolder(const QString& folder)
{
    // The directory test keeps a plain file from being opened in its own application.
    return QFileInfo(folder).isDir() &&
           QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

bool QtDesktopServices::showFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QDBusConnection bus = busNamed(m_busName);
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes URIs rather than paths, hence the conversion.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return openFolder(info.absolutePath());
}

bool QtDesktopServices::trustLauncher(const QString& path)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QFile file(path);
    if (gio.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    // The checksum covers the content as it is now, so a launcher changed afterwards no longer
    // matches its mark.
    if (!sha.addData(&file))
        return false;
    const QString target = QFileInfo(path).absoluteFilePath();
    // Each list is passed to gio as separate arguments without a shell, so spaces in the path need
    // no quoting.
    const QList<QStringList> marks = {
        {QStringLiteral("set"), target, QStringLiteral("metadata::trusted"), QStringLiteral("true")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), target,
         QStringLiteral("metadata::xfce-exe-checksum"), QString::fromLatin1(sha.result().toHex())},
    };
    bool marked = true;
    for (const QStringList& args : marks) {
        QProcess p;
        p.start(gio, args);
        // The earlier result stands last on purpose: placed first, a failed first mark would skip
        // the wait, and the second gio would be killed below before it could finish. One failure
        // still makes the whole result false.
        marked = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && marked;
        // Still running here means the 5 seconds ran out; the process is ended and reaped before
        // its QProcess goes out of scope.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
    return marked;
}

} // namespace platform
