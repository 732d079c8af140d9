#pragma once

#include "platform/Dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace morvek::fuzz {

// Fonts and the PDF writer need the GUI side of Qt, but no screen; message boxes answer silently.
inline void startQt()
{
    static int argc = 1;
    static char name[] = "morvek-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    static platform::ScriptedDialogs quiet(false);
    platform::setDialogs(&quiet);
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The readers that open files by name get the input as a file of this process, in memory where the system has
// such a folder; each input replaces the one before.
inline QString inputFile(const QString& name, const QByteArray& bytes)
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString path = base + QStringLiteral("/morvek-fuzz-") + QString::number(::getpid());
        QDir().mkpath(path);
        return path;
    }();
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace morvek::fuzz
