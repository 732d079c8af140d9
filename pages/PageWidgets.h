#pragma once

#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>

// Small makers the record pages' editor panels share: named fields and labels, texts that fit their field.
namespace PageWidgets {

inline QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& hint = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    return e;
}

inline QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A long text gets a smaller font rather than being cut off.
inline void setFitted(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    UnitMorvek100Win::setTextFitFont(edit, text);
}

} // namespace PageWidgets
