#pragma once

#include "foundation/LngUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace morvek::test {

// Where a widget stands in its window: the object names (or class and position) from the window down.
inline QString widgetPath(const QWidget* w, const QWidget* top)
{
    QStringList parts;
    for (const QObject* o = w; o && o != top->parentWidget(); o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty() && o->parent())
            part = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') +
                   QString::number(o->parent()->children().indexOf(const_cast<QObject*>(o)));
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

// The texts a window shows its user, whether visible right now or not: its title, captions of labels, buttons,
// group boxes, tabs and menu items, placeholders and tool tips, and the column titles of its lists; keyed by
// where they stand. Field contents and list rows are data, not the window's own texts.
inline QMap<QString, QString> windowTexts(QWidget* window)
{
    QMap<QString, QString> texts;
    const auto add = [&texts](const QString& key, QString text) {
        text.remove(QLatin1Char('&'));
        if (text.contains(QRegularExpression(QStringLiteral("[A-Za-zÄÖÜäöüß]{2}"))))
            texts.insert(key, text);
    };
    add(QStringLiteral("title"), window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        const QString path = widgetPath(w, window);
        add(path + QStringLiteral(":tip"), w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w))
            add(path, l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(path, b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(path, g->title());
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            add(path + QStringLiteral(":placeholder"), e->placeholderText());
        else if (auto* m = qobject_cast<QMenu*>(w))
            add(path + QStringLiteral(":menu"), m->title());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                add(path + QStringLiteral(":tab") + QString::number(i), t->tabText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            for (int c = 0; c < v->model()->columnCount(); ++c)
                add(path + QStringLiteral(":column") + QString::number(c),
                    v->model()->headerData(c, Qt::Horizontal).toString());
        const QList<QAction*> actions = w->actions();
        for (int i = 0; i < actions.size(); ++i)
            if (!actions.at(i)->isSeparator())
                add(path + QStringLiteral(":action") + QString::number(i), actions.at(i)->text());
    }
    return texts;
}

// Whether a text reads German by itself: an umlaut or sharp s, a common German word, or a German noun ending.
// Words that read the same in both languages ("in", "Name", "Status") are not German.
inline bool looksGerman(const QString& text)
{
    if (text.contains(QRegularExpression(QStringLiteral("[ÄÖÜäöüß]"))))
        return true;
    static const QStringList words = {
        QStringLiteral("und"),        QStringLiteral("oder"),     QStringLiteral("der"),
        QStringLiteral("das"),        QStringLiteral("den"),      QStringLiteral("dem"),
        QStringLiteral("des"),        QStringLiteral("ein"),      QStringLiteral("eine"),
        QStringLiteral("einen"),      QStringLiteral("nicht"),    QStringLiteral("mit"),
        QStringLiteral("von"),        QStringLiteral("bei"),      QStringLiteral("zum"),
        QStringLiteral("zur"),        QStringLiteral("auf"),      QStringLiteral("aus"),
        QStringLiteral("nach"),       QStringLiteral("wird"),     QStringLiteral("ist"),
        QStringLiteral("sind"),       QStringLiteral("bitte"),    QStringLiteral("alle"),
        QStringLiteral("keine"),      QStringLiteral("neu"),      QStringLiteral("nur"),
        QStringLiteral("zeigen"),     QStringLiteral("anzeigen"), QStringLiteral("drucken"),
        QStringLiteral("speichern"),  QStringLiteral("suchen"),   QStringLiteral("merken"),
        QStringLiteral("auflisten"),  QStringLiteral("ausgeben"), QStringLiteral("zylinder"),
        QStringLiteral("benutzer"),   QStringLiteral("rechte"),   QStringLiteral("datei"),
        QStringLiteral("ordner"),     QStringLiteral("liste"),    QStringLiteral("listen"),
        QStringLiteral("spalten"),    QStringLiteral("nummer"),   QStringLiteral("anzahl"),
        QStringLiteral("bestand"),    QStringLiteral("datum"),    QStringLiteral("typ"),
        QStringLiteral("raum"),       QStringLiteral("artikel"),  QStringLiteral("sonstiges"),
        QStringLiteral("stammdaten"), QStringLiteral("intern"),   QStringLiteral("datensatz"),
        QStringLiteral("warenkorb"),  QStringLiteral("beleg"),    QStringLiteral("verlorene"),
        QStringLiteral("schrank"),    QStringLiteral("gruppe"),   QStringLiteral("bemerkung"),
    };
    // Long words on these endings are German; English has only short ones ("young", "sprung").
    static const QRegularExpression endings(QStringLiteral("^[a-z]{4,}(ung|ungen|keit|heit|schaft)$"));
    static const QRegularExpression wordPattern(QStringLiteral("[A-Za-z]+"));
    for (auto it = wordPattern.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured().toLower();
        if (words.contains(word) || endings.match(word).hasMatch())
            return true;
    }
    return false;
}

// The texts of a window shown in English that are still German: not known in the language file's English column,
// and known in its German column, German by their look, or words of some length that read as in the window shown in
// German. Short texts the same in both languages ("in", "min.") are no alarm.
inline QStringList untranslatedTexts(const QMap<QString, QString>& english, const QMap<QString, QString>& german,
                                     const QStringList& allowed = {})
{
    static const QRegularExpression longWord(QStringLiteral("[A-Za-z]{4,}"));
    QStringList found;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QString& text = it.value();
        if (allowed.contains(text))
            continue;
        const bool inEnglish = LngUnit::findGroupOfText(LngEnv(), nullptr, text, langEnglish, false, nullptr);
        const bool inGerman = LngUnit::findGroupOfText(LngEnv(), nullptr, text, langGerman, false, nullptr);
        const bool asInGerman = german.value(it.key()) == text && text.contains(longWord);
        if (!inEnglish && (inGerman || asInGerman || looksGerman(text)))
            found << it.key() + QStringLiteral(": ") + text;
    }
    return found;
}

} // namespace morvek::test
