#pragma once

// A holder typed into a person picker (a type-ahead combo) over the one proposed, as the user does it: a click into
// the field selects the name shown, the keys type over it, and the field is left by Tab, by Enter or by the click on
// the window's Execute. The same cases are pressed wherever a holder is typed.

#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QString>
#include <QTest>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace morvek::test {

// The persons the cases name: two of one name in different departments, one of a name no other bears, and one whose
// surname he shares.
struct TypedHolderPersons
{
    int64_t lisaSales = 0, lisaWorks = 0, bruno = 0;
    static TypedHolderPersons add(TMiniDB& db)
    {
        constexpr int PersonClass = 5;
        TypedHolderPersons p;
        p.lisaSales = db.newNamedRecord(PersonClass, "Thomas, Lisa", {});
        db.setValue(p.lisaSales, "Abt", "Vertrieb");
        db.setValue(p.lisaSales, "Nr", "4711");
        p.lisaWorks = db.newNamedRecord(PersonClass, "Thomas, Lisa", {});
        db.setValue(p.lisaWorks, "Abt", "Werkstatt");
        p.bruno = db.newNamedRecord(PersonClass, "Brandt, Bruno", {});
        db.newNamedRecord(PersonClass, "Brandt, Clara", {});
        return p;
    }
};

enum class LeaveBy
{
    Tab,
    Enter,
    Execute,  // the click on Execute leaves the field
    ListClick // the entry that holds the text below is clicked in the list of matching names
};

struct TypedHolderCase
{
    const char* typed;
    LeaveBy leave;
    const char* clicked;                 // ListClick: the text of the entry clicked
    int64_t TypedHolderPersons::*booked; // nullptr: nothing booked
    const char* told;                    // the start of the message shown, in German; nullptr: none
};

inline std::vector<TypedHolderCase> typedHolderCases()
{
    using P = TypedHolderPersons;
    const char* namesakes = "2 Personen heißen \"Thomas, Lisa\".";
    return {
        {"Thomas, Lisa", LeaveBy::Tab, nullptr, nullptr, namesakes},
        {"thomas, lisa", LeaveBy::Enter, nullptr, nullptr, "2 Personen heißen \"thomas, lisa\"."},
        {"Thomas, Lisa", LeaveBy::Execute, nullptr, nullptr, namesakes},
        {"Thomas, Lisa", LeaveBy::ListClick, "Werkstatt", &P::lisaWorks, nullptr},
        {"thomas, lisa (vertrieb, nr. 4711)", LeaveBy::Tab, nullptr, &P::lisaSales, nullptr},
        {"Brandt, Bruno", LeaveBy::Tab, nullptr, &P::bruno, nullptr},
        {"brandt, bruno", LeaveBy::Enter, nullptr, &P::bruno, nullptr},
        {"BRANDT, BRUNO", LeaveBy::Execute, nullptr, &P::bruno, nullptr},
        {"Brandt", LeaveBy::Tab, nullptr, nullptr, "Zu \"Brandt\" passt keine einzelne Person."},
        {"Scholz, Dim", LeaveBy::Execute, nullptr, nullptr, "Zu \"Scholz, Dim\" passt keine einzelne Person."},
    };
}

inline const char* leaveName(LeaveBy leave)
{
    switch (leave) {
    case LeaveBy::Tab:
        return "Tab";
    case LeaveBy::Enter:
        return "Enter";
    case LeaveBy::Execute:
        return "Execute";
    case LeaveBy::ListClick:
        return "click in the list";
    }
    return "";
}

// Clicks into the field, types the case's text over the name shown and leaves the field as the case says; Execute is
// the caller's to click.
inline void typeOverHolder(QComboBox* combo, const TypedHolderCase& c)
{
    QLineEdit* edit = combo->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::qWait(1);
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    // While the list of matching names is down, it has the keys.
    QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : edit;
    switch (c.leave) {
    case LeaveBy::Tab:
        QTest::keyClick(keys, Qt::Key_Tab);
        break;
    case LeaveBy::Enter:
        QTest::keyClick(keys, Qt::Key_Return);
        break;
    case LeaveBy::Execute:
        break;
    case LeaveBy::ListClick: {
        QAbstractItemView* list = combo->completer()->popup();
        const QAbstractItemModel* shown = list->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            const QModelIndex index = shown->index(row, 0);
            if (index.data().toString().contains(QString::fromUtf8(c.clicked))) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                break;
            }
        }
        break;
    }
    }
}

// Left by a key or a click into the list, the field is decided at once: the person it names is the one selected,
// and text that names no single person stays, selecting nobody.
inline void expectDecidedOnLeaving(const QComboBox* combo, const TypedHolderCase& c, const TypedHolderPersons& persons)
{
    if (c.leave == LeaveBy::Execute)
        return;
    const UnitMorvek100Win::TTypedEntry entry = UnitMorvek100Win::typedEntry(combo);
    EXPECT_EQ(entry.id, c.booked ? persons.*c.booked : 0);
    EXPECT_EQ(entry.typed, c.booked == nullptr);
    EXPECT_EQ(UnitMorvek100Win::getComboId(combo, 0), c.booked ? persons.*c.booked : 0);
}

// The window as the user sees it while the list of matching names is down: the list is a window of its own.
inline QImage withListDown(QWidget* window, const QComboBox* combo)
{
    QImage shot = window->grab().toImage();
    const QWidget* list = combo->completer() ? combo->completer()->popup() : nullptr;
    if (list && list->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(list->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                           const_cast<QWidget*>(list)->grab());
    }
    return shot;
}

} // namespace morvek::test
