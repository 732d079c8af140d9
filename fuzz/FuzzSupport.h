#pragma once

#include "platform/Dialogs.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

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

} // namespace morvek::fuzz
