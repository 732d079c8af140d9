/*
 * Keeps the texts of Qt windows, embedded frames and menus in the requested language. registerForm
 * gives a form or frame a TFormTranslator, which walks the object tree and holds one
 * TComponentInfo per component it translates. An info stores caption, hint and placeholder as
 * source texts with their language, so a language change looks up from the source and not from the
 * text on show. Texts set at run time come in through setCaption, which climbs to the nearest form
 * or frame and records them there. The component getters and setters at the end touch the widgets
 * directly, without translating.
 */
#include "foundation/LngUnitForms.h"

#include "foundation/BasicsUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace {

const char* const FrameProperty = "lngFrame";
// Holds the original text behind a tool tip that tipFor had to convert; unset while the tool tip
// is the text itself.
const char* const PlainHintProperty = "lngPlainHint";

// The tab widget showing a page, when the widget is one of its pages.
QTabWidget* tabWidgetOfPage(const QWidget* w, int& index)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. index is -1 whenever null is returned.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(const_cast<QWidget*>(w)) : -1;
    return index >= 0 ? tabs : nullptr;
}

// A QMenu owns an action that carries its title. The title is translated through the menu itself,
// so this action must not count as a second component.
bool isMenuAction(const QObject* object)
{
    auto* menu = qobject_cast<QMenu*>(object->parent());
    return menu && menu->menuAction() == object;
}

// Named widgets and actions are the form's components; Qt's own inner widgets are left alone.
bool isComponent(const QObject* object)
{
    if (!qobject_cast<const QWidget*>(object) && !qobject_cast<const QAction*>(object))
        return false;
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !isMenuAction(object);
}

// A symbol such as a plus sign or an arrow stays as it is in every language.
bool isSymbol(const QString& text)
{
    // "+" and "7" count as symbols, "A" does not, and neither does an empty text or one of two or
    // more characters.
    return text.size() == 1 && !(text[0].unicode() < 128 && text[0].isLetter());
}

// Tool tips have no plain-text switch: Qt shows whatever looks like markup as rich text. Such a
// text is escaped, so "<b>Save</b>" appears with its tags visible, and the original is kept in a
// property for componentHint to return.
QString tipFor(QObject* component, const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        // An invalid QVariant removes the dynamic property, so the original of an earlier,
        // converted hint does not linger.
        component->setProperty(PlainHintProperty, QVariant());
        return text;
    }
    component->setProperty(PlainHintProperty, text);
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

TFormTranslator* translatorOf(const TLngEnvironment& env, const QObject* form)
{
    // The cast relies on the environment holding only TFormTranslator objects, which is what
    // registerForm adds.
    return static_cast<TFormTranslator*>(env.findFormTranslator(form));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

void TComponentStrRec::setSource(const QString& text, uint8_t lang)
{
    source = text;
    langId = lang;
    // Group and marks belong to the old text; clearing the flag makes the next lookup search for
    // the new one.
    lookedUp = false;
    group = nullptr;
    leadingMarks.clear();
    trailingMarks.clear();
}

bool TComponentStrRec::lookup(uint8_t target, uint8_t fallback, TLngStrRec& result)
{
    if (target == langId) {
        result = {source, langId};
        return true;
    }
    // The group is searched once per source text. The flag is set before the search, so a miss is
    // remembered too and later language changes do not repeat it.
    if (!lookedUp) {
        lookedUp = true;
        if (langId != langFinal && translator) {
            group =
                LngUnit::findGroupOfText(translator->environment(), translator->languageFile(), source, langId, true);
            QString core = source;
            // The split works on a copy, since source must stay whole for the search and for going
            // back to its own language. Only the marks are kept.
            leadingMarks = LngUnit::splitLeadingMarks(core);
            trailingMarks = LngUnit::splitTrailingMarks(core);
        }
    }
    if (!group)
        return false;
    const TLngPhrase* line = group->phraseOf(target);
    if (!line && fallback != 0)
        line = group->phraseOf(fallback);
    if (!line)
        return false;
    // The source's own marks go around the phrase's core. With ":" in trailingMarks and a core of
    // "Name" the result is "Name:".
    if (leadingMarks.isEmpty() && trailingMarks.isEmpty())
        result = {line->text(), line->langId()};
    else
        result = {leadingMarks + line->core() + trailingMarks, line->langId()};
    return true;
}

TComponentInfo::TComponentInfo(QObject* component, TFormTranslator* translator, uint8_t langId)
    : m_component(component), m_translator(translator)
{
    caption.translator = translator;
    hint.translator = translator;
    placeholder.translator = translator;
    // The component is taken to show its source texts at this moment, so source language and shown
    // language start out equal and translating into the design language changes nothing.
    caption.langId = hint.langId = placeholder.langId = langId;
    captionShownIn = hintShownIn = placeholderShownIn = langId;
    if (qobject_cast<QLineEdit*>(component)) {
        // The user's own input, never a caption.
        caption.langId = langFinal;
        // langFinal keeps lookup from finding a group, so translate() leaves the typed text alone;
        // hint and placeholder of the edit are still translated.
        captionShownIn = langFinal;
    } else {
        caption.source = LngUnit::componentCaption(component);
    }
    hint.source = LngUnit::componentHint(component);
    placeholder.source = LngUnit::componentPlaceholder(component);
    if (isSymbol(caption.source))
        caption.langId = langFinal;
    if (isSymbol(hint.source))
        hint.langId = langFinal;
    if (auto* label = qobject_cast<QLabel*>(component))
        label->setTextFormat(Qt::PlainText);
}

// Brings each of the three texts into the translator's current language, independently of the
// others. A text without a translation stays as it is on show, and its shown language is not
// changed either, so the next call tries again.
void TComponentInfo::translate()
{
    QObject* c = component();
    if (!c || !m_translator)
        return;
    const uint8_t target = m_translator->currentLanguage();
    const uint8_t fallback = m_translator->secondLanguage();
    if (target == langFinal)
        return;
    TLngStrRec found;
    if (captionShownIn != target && caption.lookup(target, fallback, found)) {
        LngUnit::setComponentCaption(c, found.text);
        // This records the language found, not the one asked for. If English was the target and
        // only the fallback had a phrase, the fallback is noted and a later call for English looks
        // again.
        captionShownIn = found.langId;
    }
    if (hintShownIn != target && hint.lookup(target, fallback, found)) {
        LngUnit::setComponentHint(c, found.text);
        hintShownIn = found.langId;
    }
    if (placeholderShownIn != target && placeholder.lookup(target, fallback, found)) {
        LngUnit::setComponentPlaceholder(c, found.text);
        placeholderShownIn = found.langId;
    }
}

void TComponentInfo::setCaptionText(const QString& text, uint8_t langId, bool translateNow)
{
    caption.setSource(text, langId);
    // langUnknown marks the new text as not yet on show. If translate() finds a phrase it replaces
    // this mark; if the mark is still there afterwards, or translateNow is false, the text is
    // shown untranslated below.
    captionShownIn = langUnknown;
    if (translateNow)
        translate();
    if (captionShownIn == langUnknown && component()) {
        LngUnit::setComponentCaption(component(), text);
        captionShownIn = langId;
    }
}

// ---------------------------------------------------------------------------------------------------------

TFormTranslator::TFormTranslator(TLngEnvironment* env, QWidget* form, uint8_t designLangId, TLngFile* file)
    : m_env(env), m_form(form), m_designLang(designLangId), m_file(file)
{
}

void TFormTranslator::translateNow()
{
    TLngEnvironment* env = m_env ? m_env : LngEnv();
    translate(env->ensureRequestedLanguage(), env->secondLanguage());
}

void TFormTranslator::translate(uint8_t langId, uint8_t secondLangId)
{
    // Repeating the current language costs nothing, but a change of the second language alone has
    // no effect either.
    if (langId == m_currentLang || !m_form)
        return;
    // Both languages must be stored before the walk, because the infos read them back from this
    // translator.
    m_currentLang = langId;
    m_secondLang = secondLangId;
    // Infos of components that are gone would only take memory.
    for (int i = m_infos.count() - 1; i >= 0; --i)
        if (!m_infos.at(i)->component())
            m_infos.deleteAt(i);
    infoOf(m_form)->translate();
    translateOwned(m_form);
}

// Walks down the object tree. Unnamed objects without an info are not translated themselves, but
// their children are still visited.
void TFormTranslator::translateOwned(QObject* parent)
{
    // A copy of the list, so the loop is not disturbed if setting a text adds or removes children
    // of the parent.
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            // Other windows register themselves.
            if (w->isWindow() && !qobject_cast<QMenu*>(w))
                continue;
            // A frame has its own translator, so the walk stops here. registerForm creates that
            // translator on the first visit and on later ones brings it to the requested language.
            if (LngUnit::isFrame(w)) {
                if (m_env)
                    LngUnit::registerForm(*m_env, w, m_designLang);
                continue;
            }
        }
        // Captions set at run time have infos even on unnamed items.
        if (TComponentInfo* info = isComponent(child) ? infoOf(child) : findInfo(child))
            info->translate();
        translateOwned(child);
    }
}

TComponentInfo* TFormTranslator::findInfo(const QObject* component) const
{
    // Infos whose component is gone return null from component(), so a null argument would match
    // one of them.
    if (!component)
        return nullptr;
    for (int i = 0; i < m_infos.count(); ++i)
        if (m_infos.at(i)->component() == component)
            return m_infos.at(i);
    return nullptr;
}

// The first call for a component must come while it still shows its design texts, because the new
// info takes whatever is on show as the source for all later translations.
TComponentInfo* TFormTranslator::infoOf(QObject* component)
{
    if (TComponentInfo* info = findInfo(component))
        return info;
    auto* info = new TComponentInfo(component, this, m_designLang);
    m_infos.add(info);
    return info;
}

bool TFormTranslator::forget(const QObject* component)
{
    TComponentInfo* info = findInfo(component);
    if (!info)
        return false;
    m_infos.deleteAt(m_infos.indexOf(info));
    return true;
}

void TFormTranslator::setComponentText(QObject* component, const QString& text, uint8_t langId, bool translateNow)
{
    if (component)
        infoOf(component)->setCaptionText(text, langId, translateNow);
}

// ---------------------------------------------------------------------------------------------------------

namespace LngUnit {

// Set the mark before the surrounding form is translated; otherwise that form's walk enters the
// widget and makes infos for its components.
void markAsFrame(QWidget* widget)
{
    if (widget)
        widget->setProperty(FrameProperty, true);
}

bool isFrame(const QObject* object)
{
    return object && object->property(FrameProperty).toBool();
}

bool isFormOrFrame(const QObject* object)
{
    auto* w = qobject_cast<const QWidget*>(object);
    return w && ((w->isWindow() && !qobject_cast<const QMenu*>(w)) || isFrame(w));
}

// Can be called again for the same form: the existing translator is kept, designLangId is then
// ignored, and a null file leaves the present one in place. Only a null form gives null.
TFormTranslator* registerForm(TLngEnvironment& env, QWidget* form, uint8_t designLangId, TLngFile* file)
{
    if (!form)
        return nullptr;
    TFormTranslator* t = translatorOf(env, form);
    if (!t) {
        t = new TFormTranslator(&env, form, designLangId, file);
        env.addTranslator(t);
    } else if (file) {
        t->setLanguageFile(file);
    }
    t->translateNow();
    return t;
}

void unregisterForm(TLngEnvironment& env, QWidget* form)
{
    env.removeTranslator(form);
}

TFormTranslator* findFormTranslator(const TLngEnvironment& env, const QObject* form)
{
    return translatorOf(env, form);
}

TFormTranslator* findTranslatorOf(const TLngEnvironment& env, const QObject* component)
{
    // The climb ends at the first form or frame even if no translator is registered for it; an
    // outer form is not tried, and the result is null.
    for (const QObject* o = component; o; o = o->parent())
        if (isFormOrFrame(o))
            return translatorOf(env, o);
    return nullptr;
}

void forgetComponent(TLngEnvironment& env, const QObject* component)
{
    if (TFormTranslator* t = findTranslatorOf(env, component))
        t->forget(component);
}

// With a translator the text is recorded as a source and follows later language changes. Without
// one it is translated just once and stays in that language.
void setCaption(TLngEnvironment* env, QObject* component, const QString& text, uint8_t langId)
{
    if (!component)
        return;
    if (!env) {
        setComponentCaption(component, text);
        return;
    }
    if (langId == langUnknown || langId == langRequested)
        langId = env->requestedLanguage();
    TFormTranslator* t = findTranslatorOf(*env, component);
    if (!t) {
        setComponentCaption(component, langId == langFinal ? text : env->translateText(text, langId).text);
        return;
    }
    t->setComponentText(component, text, langId, true);
}

void buildLanguageMenu(TLngEnvironment& env, QMenu* menu, bool withDeveloperEnglish,
                       const std::function<void(const TRootLanguage&)>& onClick)
{
    if (!menu)
        return;
    // The infos of the old actions have to go before clear(), which deletes the actions the menu
    // owns and would leave only dangling pointers to search with.
    const QList<QAction*> old = menu->actions();
    for (QAction* a : old)
        forgetComponent(env, a);
    menu->clear();

    struct Item
    {
        QString caption;
        int row;
    };
    std::vector<Item> items;
    const TRootLanguagesList& roots = RootLanguages();
    for (int i = 0; i < roots.count(); ++i) {
        const TRootLanguage& r = roots.at(i);
        // Entries with a variant are left out, so a language appears once and not again for its
        // variants.
        if (r.id == langRemark || (r.id == langDevEnglish && !withDeveloperEnglish) || r.variantId != 0)
            continue;
        if (!env.hasLanguage(r.id))
            continue;
        // "Deutsch" with the English name "German" becomes "Deutsch (German)"; where both names
        // are equal, the name stands alone.
        QString caption = r.nativeName.isEmpty() ? r.code : r.nativeName;
        if (r.englishName != caption)
            caption += QStringLiteral(" (") + r.englishName + QLatin1Char(')');
        items.push_back({caption, i});
    }
    // The row travels with the caption because sorting breaks the link between menu position and
    // root list. Captions that differ only in case keep the order of the root list.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return QString::compare(a.caption, b.caption, Qt::CaseInsensitive) < 0;
    });
    for (const Item& item : items) {
        QAction* action = menu->addAction(QString());
        // langFinal, because a language's name reads the same whichever language is in use.
        setCaption(&env, action, item.caption, langFinal);
        action->setData(item.row);
        action->setCheckable(true);
        const int row = item.row;
        // onClick is captured by copy, since the menu outlives this call. The row is resolved at
        // the click, so the root list must keep its order as long as the menu is in use.
        QObject::connect(action, &QAction::triggered, action, [onClick, row] {
            if (onClick)
                onClick(RootLanguages().at(row));
        });
    }
    // The tick follows the language in use, however it was chosen (this menu, the settings, the start).
    const auto tick = [&env, menu] {
        // The requested US English is shown as a tick at the English entry.
        uint8_t current = env.requestedLanguage();
        if (current == langUsEnglish)
            current = langEnglish;
        for (QAction* action : menu->actions())
            action->setChecked(RootLanguages().at(action->data().toInt()).id == current);
    };
    tick();
    // One watcher per build: the last one goes with its connection.
    delete menu->findChild<QObject*>(QStringLiteral("languageTick"), Qt::FindDirectChildrenOnly);
    auto* watcher = new QObject(menu);
    watcher->setObjectName(QStringLiteral("languageTick"));
    // The lambda holds env by reference, so the environment must live as long as the menu can
    // open. Refreshing at each opening also corrects the tick that Qt toggles by itself when a
    // checkable action is clicked.
    QObject::connect(menu, &QMenu::aboutToShow, watcher, tick);
}

// Shows the word in two languages, so that a user who cannot read the current one still finds the
// menu: "Language (Sprache)". If both words are equal or one is missing, the present caption
// stays.
void setLanguageMenuCaption(QObject* menuItem)
{
    TLngEnvironment* env = LngEnv();
    const QString word = QStringLiteral("Language");
    const QString requested = env->translateText(word, langEnglish).text;
    if (requested.isEmpty())
        return;
    const QString windows = TranslateTextTo(env, word, langEnglish, userLanguage().primary, langUnknown).text;
    if (!windows.isEmpty() && requested != windows)
        setCaption(env, menuItem, requested + QStringLiteral(" (") + windows + QLatin1Char(')'), langFinal);
}

void setTranslatedCaption(QObject* component, const QString& text, uint8_t langId)
{
    setCaption(LngEnv(), component, text, langId);
}

void setCaptionFromRec(QObject* component, const TLngStrRec& rec)
{
    setTranslatedCaption(component, rec.text, rec.langId);
}

void setCaptionById(QObject* component, int32_t id)
{
    setCaptionFromRec(component, lngRecById(id));
}

void setCaptionWithColon(QObject* component, const TLngStrRec& rec)
{
    // The colon is added before the lookup and so is part of the recorded source text.
    setTranslatedCaption(component, rec.text + QLatin1Char(':'), rec.langId);
}

// Splits at the first carriage return: "Open\rFile" gives "Open" and "File". Without one, the
// second component is emptied so that it does not keep an older line.
void setTwoLineCaptions(const QString& text, QObject* component1, QObject* component2)
{
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr < 0) {
        setTranslatedCaption(component1, text, langFinal);
        setTranslatedCaption(component2, QString(), langFinal);
        return;
    }
    setTranslatedCaption(component1, BasicsUnit::trimBlanks(text.left(cr)), langFinal);
    setTranslatedCaption(component2, BasicsUnit::trimBlanks(text.mid(cr + 1)), langFinal);
}

// The order of the casts decides: a tab page that is itself a group box gives its own title, not
// the tab's text. setComponentCaption must test in the same order, or a caption would be read from
// one place and written to another.
QString componentCaption(const QObject* component)
{
    if (auto* a = qobject_cast<const QAction*>(component))
        return a->text();
    auto* w = qobject_cast<const QWidget*>(component);
    if (!w)
        return {};
    if (auto* m = qobject_cast<const QMenu*>(w))
        return m->title();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return t->toPlainText();
    int tab = -1;
    if (QTabWidget* tabs = tabWidgetOfPage(w, tab))
        return tabs->tabText(tab);
    if (w->isWindow() || qobject_cast<const QDockWidget*>(w))
        return w->windowTitle();
    return {};
}

void setComponentCaption(QObject* component, const QString& text)
{
    if (auto* a = qobject_cast<QAction*>(component)) {
        a->setText(text);
        return;
    }
    auto* w = qobject_cast<QWidget*>(component);
    if (!w)
        return;
    if (auto* m = qobject_cast<QMenu*>(w)) {
        m->setTitle(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // Set before the text, as a label left to detect the format would render tags in it as
        // markup.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(text);
    } else {
        int tab = -1;
        if (QTabWidget* tabs = tabWidgetOfPage(w, tab))
            tabs->setTabText(tab, text);
        else if (w->isWindow() || qobject_cast<QDockWidget*>(w))
            w->setWindowTitle(text);
    }
}

QString componentHint(const QObject* component)
{
    // The status tip holds the unconverted text; an action's tool tip may have been escaped by
    // tipFor.
    if (auto* a = qobject_cast<const QAction*>(component))
        return a->statusTip();
    auto* w = qobject_cast<const QWidget*>(component);
    if (!w)
        return {};
    const QVariant plain = w->property(PlainHintProperty);
    // The stored original only counts while the tool tip is still its converted form. If other
    // code has set a different tool tip since, that one is returned. The conversion must match the
    // one in tipFor exactly.
    if (plain.isValid() && w->toolTip() == Qt::convertFromPlainText(plain.toString(), Qt::WhiteSpaceNormal))
        return plain.toString();
    return w->toolTip();
}

void setComponentHint(QObject* component, const QString& text)
{
    if (auto* a = qobject_cast<QAction*>(component)) {
        a->setStatusTip(text);
        a->setToolTip(tipFor(a, text));
    } else if (auto* w = qobject_cast<QWidget*>(component)) {
        w->setToolTip(tipFor(w, text));
    }
}

namespace {
// A combo box has a line edit only while it is editable, so the result is null for a fixed one, as
// for any other kind of component.
QLineEdit* placeholderEdit(const QObject* component)
{
    if (auto* combo = qobject_cast<const QComboBox*>(component))
        return combo->lineEdit();
    return qobject_cast<QLineEdit*>(const_cast<QObject*>(component));
}
} // namespace

QString componentPlaceholder(const QObject* component)
{
    const QLineEdit* edit = placeholderEdit(component);
    return edit ? edit->placeholderText() : QString();
}

void setComponentPlaceholder(QObject* component, const QString& text)
{
    if (QLineEdit* edit = placeholderEdit(component))
        edit->setPlaceholderText(text);
}

QString bitBtnKindCaption(int kind)
{
    // Indexed by TBitBtnKind, so the order must match the enum: 3 is bkHelp and gives "Hilfe". The
    // empty entry 0 stands for bkCustom.
    static const char* const captions[] = {"",     "Ok",         "Abbrechen",       "Hilfe",       "Ja",
                                           "Nein", "Schließen",  "Abbruch",         "Wiederholen", "Übergehen",
                                           "Alle", "Immer Nein", "Alles bestätigen"};
    if (kind < 0 || kind >= static_cast<int>(std::size(captions)))
        return {};
    return QString::fromUtf8(captions[kind]);
}

// Writes the German text straight to the button, leaving it alone for bkCustom. If the button has
// no info yet, the text becomes its source when one is made; an existing info keeps its old
// source.
void applyBitBtnKindCaption(QAbstractButton* button, TBitBtnKind kind)
{
    const QString caption = bitBtnKindCaption(kind);
    if (button && !caption.isEmpty())
        setComponentCaption(button, caption);
}

} // namespace LngUnit
