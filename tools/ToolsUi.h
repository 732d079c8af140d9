#pragma once

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/desktop/QtDialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

// What the tool windows share in building their widgets.
namespace ToolsUi {

// A German design text in the program's language.
inline QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

// What every tool says when the data file did not take a change.
inline void showNotSaved()
{
    MsgDlgUnit::showError(german("Die Änderung konnte nicht gespeichert werden."));
}

// A numbered text of the language file with its line breaks.
inline QString lngText(int id)
{
    return LngUnit::withLineBreaks(LngUnit::lngTextById(id), LngUnit::LineBreak::Lf);
}

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The tool panels' vertical gradient, light at the top.
inline void setGradient(QWidget* panel)
{
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#%1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #FCF9E8, stop:1 #E2DABA); }")
                             .arg(panel->objectName()));
}

// A small dialog: its fields above, the save and cancel buttons right below them; cancel closes it.
inline void layOutDialog(QDialog* dialog, QLayout* fields, QPushButton* save, QPushButton* cancel)
{
    save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// At least that width, and as wide as the title bar needs to show the window's caption whole. The width goes
// into the window's layout too, which sets the minimum size of a window that grows with its fields.
inline void setMinimumWidthForTitle(QWidget* window, int width)
{
    const int least = std::max(width, platform::titleBarWidth(window->windowTitle()));
    window->setMinimumWidth(least);
    if (QLayout* layout = window->layout())
        layout->addItem(new QSpacerItem(least, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
}

} // namespace ToolsUi
