#pragma once

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"

#include <QFont>
#include <QLatin1String>
#include <QWidget>

// What every printing frame does alike: its look, its component names and its German captions' translation.
namespace PrintFrameSupport {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Before the controls are made: a frame of its own for the translation, in the frames' font size.
inline void beginFrame(QWidget* frame, const char* name)
{
    frame->setObjectName(QLatin1String(name));
    LngUnit::markAsFrame(frame);
    QFont f = frame->font();
    f.setPixelSize(13);
    frame->setFont(f);
}

// After the controls are made, so that their captions are translated with it.
inline void registerFrame(QWidget* frame)
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::registerForm(*env, frame, langGerman);
}

inline void unregisterFrame(QWidget* frame)
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, frame);
}

} // namespace PrintFrameSupport
