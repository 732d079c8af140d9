#include "platform/desktop/QtDesktopServices.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

bool QtDesktopServices::openUrl(const QString& url)
{
    const QUrl target = QUrl::fromUserInput(url.trimmed());
    return target.isValid() && QDesktopServices::openUrl(target);
}

bool QtDesktopServices::openDocument(const QString& path)
{
    // Judged as opened by handOverDocument, the only caller: a second look by name here would judge whatever
    // stands under the name by then.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool QtDesktopServices::openFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() &&
           QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

bool QtDesktopServices::showFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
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
    if (!sha.addData(&file))
        return false;
    const QString target = QFileInfo(path).absoluteFilePath();
    const QList<QStringList> marks = {
        {QStringLiteral("set"), target, QStringLiteral("metadata::trusted"), QStringLiteral("true")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), target,
         QStringLiteral("metadata::xfce-exe-checksum"), QString::fromLatin1(sha.result().toHex())},
    };
    bool marked = true;
    for (const QStringList& args : marks) {
        QProcess p;
        p.start(gio, args);
        marked = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && marked;
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
    return marked;
}

} // namespace platform
