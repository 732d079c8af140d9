/*
 * Exercises how a widget form follows the language in use. The fixture loads a few German, English
 * and French lines into the shared environment and builds a form with German texts. registerForm
 * gives that form a translator with records of its components, and setLanguage on the environment
 * then rewrites their texts from the recorded source texts. Further tests cover captions without a
 * translator, markup in texts, the language menu and the shipped language file. Order matters: a
 * file is loaded before setLanguage, and the form is unregistered while it is still alive.
 */
#include "foundation/LngUnitForms.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Joins with CR LF, the line end of the language files; a doubled one makes the blank line that
// closes a group.
QString lng(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Six groups, one phrase per language in each. Only the second has a number, and only the fifth
// has a French line, so French falls back to the second language for the rest.
const QString Texts = lng({"DE=Name", "EN=Surname"}) + "\r\n\r\n" + lng({"// ID=25", "DE=Schlüssel", "EN=Key"}) +
                      "\r\n\r\n" + lng({"DE=Datei", "EN=File"}) + "\r\n\r\n" +
                      lng({"DE=Hinweis zur Datei", "EN=File hint"}) + "\r\n\r\n" +
                      lng({"DE=Sprache", "EN=Language", "US=Language", "FR=Langue"}) + "\r\n\r\n" +
                      lng({"DE=Schlüsselliste", "EN=Key list"});

// ASSERT macros need a void function, so a missing child is reported here and null is returned to
// the caller.
template <typename T> T* find(QWidget* form, const char* name)
{
    T* child = form->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class LngUnitFormsTest : public ::testing::Test
{
protected:
    // The file has to be loaded before setLanguage, which does nothing while no file is there. The
    // layout makes the form the parent of the widgets, so freeing the form frees them too.
    void SetUp() override
    {
        LngUnit::resetEnvironment();
        LngUnit::setUserLanguage(langGerman, 1);
        LngEnv()->loadFromText(Texts);
        LngEnv()->setLanguage(langGerman, langEnglish);
        form = std::make_unique<QWidget>();
        form->setObjectName("TestForm");
        form->setWindowTitle("Schlüsselliste");
        auto* layout = new QVBoxLayout(form.get());
        auto* bar = new QMenuBar(form.get());
        bar->setObjectName("MainMenu");
        auto* fileMenu = bar->addMenu("Datei");
        fileMenu->setObjectName("File1");
        auto* open = fileMenu->addAction("Schlüssel");
        open->setObjectName("OpenKey1");
        open->setStatusTip("Hinweis zur Datei");
        auto* label = new QLabel("Name:");
        label->setObjectName("NameLabel");
        auto* plus = new QPushButton("+");
        plus->setObjectName("PlusButton");
        auto* edit = new QLineEdit("Schlüssel");
        edit->setObjectName("NameEdit");
        auto* button = new QPushButton("Datei");
        button->setObjectName("FileButton");
        button->setToolTip("Hinweis zur Datei");
        for (QWidget* w : {static_cast<QWidget*>(bar), static_cast<QWidget*>(label), static_cast<QWidget*>(plus),
                           static_cast<QWidget*>(edit), static_cast<QWidget*>(button)})
            layout->addWidget(w);
    }
    // The form is taken out of the environment first, while both still exist; only then are the
    // form and the environment dropped.
    void TearDown() override
    {
        if (form)
            LngUnit::unregisterForm(*LngEnv(), form.get());
        form.reset();
        LngUnit::resetEnvironment();
    }

    // Reads the text through componentCaption, so labels, buttons and menus can be compared alike.
    // findChild looks at descendants only, so the form's own title is read by windowTitle instead.
    QString caption(const char* name)
    {
        QObject* o = form->findChild<QObject*>(QLatin1String(name));
        EXPECT_NE(o, nullptr) << name;
        return LngUnit::componentCaption(o);
    }

    std::unique_ptr<QWidget> form;
};

TEST_F(LngUnitFormsTest, GermanFormInGermanMakesNoLookups)
{
    TFormTranslator* t = LngUnit::registerForm(*LngEnv(), form.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->currentLanguage(), langGerman);
    EXPECT_GT(t->infoCount(), 5);
    for (const char* name : {"TestForm", "NameLabel", "FileButton", "OpenKey1", "File1"}) {
        // findChild does not return the object it is called on, so the form itself is matched by
        // name first.
        QObject* component =
            form->objectName() == QLatin1String(name) ? form.get() : form->findChild<QObject*>(QLatin1String(name));
        const TComponentInfo* info = t->findInfo(component);
        ASSERT_NE(info, nullptr) << name;
        // The record exists although nothing was looked up: a German text shown in German needs no
        // search of the file.
        EXPECT_FALSE(info->caption.lookedUp) << name;
        EXPECT_FALSE(info->hint.lookedUp) << name;
    }
    EXPECT_EQ(caption("NameLabel"), "Name:");
    EXPECT_EQ(form->windowTitle(), "Schlüsselliste");
}

TEST_F(LngUnitFormsTest, SwitchesToEnglishAndBackFromTheSourceTexts)
{
    LngUnit::registerForm(*LngEnv(), form.get());
    auto* button = find<QPushButton>(form.get(), "FileButton");
    auto* action = form->findChild<QAction*>("OpenKey1");
    // A caption set at run time follows the language like a design caption.
    LngUnit::setTranslatedCaption(find<QLabel>(form.get(), "NameLabel"), "Schlüssel:", langGerman);

    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(form->windowTitle(), "Key list");
    // No line holds "Schlüssel:" with its colon. The core "Schlüssel" is found, gives "Key", and
    // the colon is put back.
    EXPECT_EQ(caption("NameLabel"), "Key:");
    EXPECT_EQ(caption("File1"), "File");
    EXPECT_EQ(action->text(), "Key");
    EXPECT_EQ(action->statusTip(), "File hint");
    EXPECT_EQ(button->text(), "File");
    EXPECT_EQ(button->toolTip(), "File hint");

    // The German texts come back exactly, with the caption set at run time rather than the design
    // caption "Name:" on the label.
    LngEnv()->setLanguage(langGerman, langEnglish);
    EXPECT_EQ(form->windowTitle(), "Schlüsselliste");
    EXPECT_EQ(caption("NameLabel"), "Schlüssel:");
    EXPECT_EQ(caption("File1"), "Datei");
    EXPECT_EQ(action->text(), "Schlüssel");
    EXPECT_EQ(action->statusTip(), "Hinweis zur Datei");
    EXPECT_EQ(button->toolTip(), "Hinweis zur Datei");

    // French has no lines: the second language fills in.
    LngEnv()->setLanguage(12, langEnglish);
    EXPECT_EQ(button->text(), "File");
}

TEST_F(LngUnitFormsTest, CoreTranslationKeepsTheDesignMarks)
{
    LngUnit::registerForm(*LngEnv(), form.get());
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(caption("NameLabel"), "Surname:");
}

TEST_F(LngUnitFormsTest, SymbolsAndUserInputKeepTheirTexts)
{
    LngUnit::registerForm(*LngEnv(), form.get());
    for (uint8_t lang : {langEnglish, uint8_t(12), langGerman, langEnglish}) {
        LngEnv()->setLanguage(lang, langEnglish);
        EXPECT_EQ(caption("PlusButton"), "+");
        // The edit holds a word that the file could translate to "Key". It is user input, so it
        // has to stay.
        EXPECT_EQ(caption("NameEdit"), "Schlüssel");
    }
}

TEST_F(LngUnitFormsTest, FramesAreTranslatedInTheirOwnRight)
{
    auto* frame = new QWidget(form.get());
    frame->setObjectName("KeyFrame");
    // Marked before the form is registered. registerForm then gives the frame a translator of its
    // own, and the form's translator leaves the frame's children out.
    LngUnit::markAsFrame(frame);
    auto* inner = new QLabel("Datei", frame);
    inner->setObjectName("FrameLabel");

    TFormTranslator* formT = LngUnit::registerForm(*LngEnv(), form.get());
    TFormTranslator* frameT = LngUnit::findFormTranslator(*LngEnv(), frame);
    ASSERT_NE(frameT, nullptr);
    EXPECT_NE(frameT, formT);
    EXPECT_EQ(LngUnit::findTranslatorOf(*LngEnv(), inner), frameT);
    EXPECT_EQ(formT->findInfo(inner), nullptr);

    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(inner->text(), "File");
    // Frames are unregistered by themselves; the form stays registered until the fixture ends.
    LngUnit::unregisterForm(*LngEnv(), frame);
    EXPECT_EQ(LngUnit::findFormTranslator(*LngEnv(), frame), nullptr);
}

TEST_F(LngUnitFormsTest, ForgottenOrDestroyedItemsLeaveNoTextsBehind)
{
    TFormTranslator* t = LngUnit::registerForm(*LngEnv(), form.get());
    auto* menu = form->findChild<QMenu*>("File1");
    auto* item = menu->addAction(QString());
    // The action was added after registration. Setting a translated caption is what creates its
    // record in the form's translator.
    LngUnit::setTranslatedCaption(item, "Datei", langGerman);
    ASSERT_NE(t->findInfo(item), nullptr);
    LngUnit::forgetComponent(*LngEnv(), item);
    EXPECT_EQ(t->findInfo(item), nullptr);
    delete item;

    auto* second = menu->addAction(QString());
    LngUnit::setTranslatedCaption(second, "Schlüssel", langGerman);
    delete second; // not forgotten
    // The new action may get the address of the one just deleted. A record left under that address
    // would pass the old text on to it, so findInfo must find nothing.
    auto* third = menu->addAction("Neu");
    EXPECT_EQ(t->findInfo(third), nullptr);
    LngUnit::setTranslatedCaption(third, "Name", langGerman);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(third->text(), "Surname");
}

TEST_F(LngUnitFormsTest, RunTimeCaptionsOfFinalTextsAreNeverTranslated)
{
    LngUnit::registerForm(*LngEnv(), form.get());
    auto* label = find<QLabel>(form.get(), "NameLabel");
    // langFinal marks a text that is already as it should be shown. "Datei" has an English line,
    // yet it stays on a language change.
    LngUnit::setTranslatedCaption(label, "Datei", langFinal);
    EXPECT_EQ(label->text(), "Datei");
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(label->text(), "Datei");

    // Language 0 and 177 stand for the requested language.
    LngUnit::setTranslatedCaption(label, "File", langRequested);
    EXPECT_EQ(label->text(), "File");
    LngEnv()->setLanguage(langGerman, langEnglish);
    EXPECT_EQ(label->text(), "Datei");
}

TEST_F(LngUnitFormsTest, CaptionsWithoutATranslator)
{
    QLabel loose;
    LngEnv()->setLanguage(langEnglish, langEnglish);
    // A label outside a registered form has no record to update later, so the text is translated
    // once, into the language in use at the call.
    LngUnit::setTranslatedCaption(&loose, "Schlüssel", langGerman);
    EXPECT_EQ(loose.text(), "Key");
    LngUnit::setTranslatedCaption(&loose, "Schlüssel", langFinal);
    EXPECT_EQ(loose.text(), "Schlüssel");
    LngUnit::setCaptionById(&loose, 25);
    EXPECT_EQ(loose.text(), "Key");
    LngUnit::setCaptionWithColon(&loose, {"Name", langGerman});
    EXPECT_EQ(loose.text(), "Surname:");
    // With null as the first argument the German text is shown as given, although English is in
    // use.
    LngUnit::setCaption(nullptr, &loose, "Schlüssel", langGerman);
    EXPECT_EQ(loose.text(), "Schlüssel");
}

TEST_F(LngUnitFormsTest, TwoLineCaptions)
{
    QLabel first;
    QLabel second("alt");
    // A text without a break empties the second label, so the old "alt" does not stay beside the
    // new first line.
    LngUnit::setTwoLineCaptions("Eine Zeile", &first, &second);
    EXPECT_EQ(first.text(), "Eine Zeile");
    EXPECT_EQ(second.text(), "");
    // Only the first CR splits. Both parts lose their outer blanks, and a later CR stays inside
    // the second part.
    LngUnit::setTwoLineCaptions(" oben \r unten\r mehr ", &first, &second);
    EXPECT_EQ(first.text(), "oben");
    EXPECT_EQ(second.text(), "unten\r mehr");
}

TEST_F(LngUnitFormsTest, TextsFromDataAreShownAsPlainText)
{
    LngUnit::registerForm(*LngEnv(), form.get());
    auto* label = find<QLabel>(form.get(), "NameLabel");
    // Registration alone switches the label from Qt's automatic detection to plain text, so a
    // caption cannot be taken for markup.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QLabel loose;
    const QString markup = QStringLiteral("<b>Schlüssel</b> & <a href='x'>y</a>");
    LngUnit::setTranslatedCaption(&loose, markup, langFinal);
    EXPECT_EQ(loose.textFormat(), Qt::PlainText);
    EXPECT_EQ(loose.text(), markup);

    auto* button = find<QPushButton>(form.get(), "FileButton");
    // A tool tip has no text format to set, and Qt shows it as rich text when it looks like
    // markup. The markup is therefore escaped in the widget, while componentHint still returns the
    // original. A plain word is stored unchanged.
    LngUnit::setComponentHint(button, markup);
    EXPECT_FALSE(button->toolTip().contains("<b>"));
    EXPECT_TRUE(button->toolTip().contains("&lt;b&gt;"));
    EXPECT_EQ(LngUnit::componentHint(button), markup);
    LngUnit::setComponentHint(button, "schlicht");
    EXPECT_EQ(button->toolTip(), "schlicht");
    EXPECT_EQ(LngUnit::componentHint(button), "schlicht");
}

TEST_F(LngUnitFormsTest, LanguageMenu)
{
    LngUnit::resetEnvironment();
    LngEnv()->loadFromText(lng({"DE=Tür", "US=Door", "EN=Door", "E_=door_text"}));
    QMenu menu;
    menu.addAction("alt");
    QString clicked;
    auto onClick = [&clicked](const TRootLanguage& r) { clicked = r.code; };

    LngUnit::buildLanguageMenu(*LngEnv(), &menu, false, onClick);
    QStringList captions;
    for (QAction* a : menu.actions())
        captions << a->text();
    // The old entry "alt" is gone, since building replaces the content. The US and EN lines make
    // one entry, and the E_ language appears only when the third argument is true.
    EXPECT_EQ(captions, (QStringList{"Deutsch (German)", "English"}));
    menu.actions().at(0)->trigger();
    EXPECT_EQ(clicked, "DE");
    menu.actions().at(1)->trigger();
    EXPECT_EQ(clicked, "EN");

    LngUnit::buildLanguageMenu(*LngEnv(), &menu, true, onClick);
    captions.clear();
    for (QAction* a : menu.actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Deutsch (German)", "Developer English", "English"}));
}

TEST_F(LngUnitFormsTest, LanguageMenuTicksTheLanguageInUse)
{
    LngUnit::resetEnvironment();
    LngEnv()->loadFromText(lng({"DE=Tür", "EN=Door"}));
    LngEnv()->setLanguage(langGerman, langEnglish);
    QMenu menu;
    LngUnit::buildLanguageMenu(*LngEnv(), &menu, false, {});
    const auto ticked = [&menu] {
        QStringList texts;
        for (QAction* a : menu.actions())
            if (a->isChecked())
                texts << a->text();
        return texts;
    };
    EXPECT_EQ(ticked(), QStringList{"Deutsch (German)"});
    // Changed elsewhere, and to the US variant that the menu offers as English: the tick moves when the menu opens.
    LngEnv()->setLanguage(langUsEnglish, langEnglish);
    // The menu is never opened here, so its signal is sent by hand to run the update of the tick.
    emit menu.aboutToShow();
    EXPECT_EQ(ticked(), QStringList{"English"});
    LngUnit::buildLanguageMenu(*LngEnv(), &menu, false, {});
    EXPECT_EQ(ticked(), QStringList{"English"});
    // The helper object behind the tick is replaced on a rebuild. A second one would mean two
    // updates at each opening.
    EXPECT_EQ(menu.findChildren<QObject*>(QStringLiteral("languageTick")).size(), 1);
}

TEST_F(LngUnitFormsTest, LanguageMenuItemsAreNotTranslatedWithTheForm)
{
    LngUnit::resetEnvironment();
    // The file can translate both "Englisch" and "Deutsch", so a translated menu item would be
    // noticed after the switch.
    LngEnv()->loadFromText(lng({"DE=Englisch", "EN=English"}) + "\r\n\r\n" + lng({"DE=Deutsch", "EN=German"}));
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngUnit::registerForm(*LngEnv(), form.get());
    auto* menu = new QMenu("Sprache", form.get());
    LngUnit::buildLanguageMenu(*LngEnv(), menu, false, {});
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(menu->actions().at(0)->text(), "Deutsch (German)");
    EXPECT_EQ(menu->actions().at(1)->text(), "English");
}

TEST_F(LngUnitFormsTest, LanguageMenuCaptionNamesBothLanguages)
{
    QMenu menu("Sprache");
    // The user's language is French while the texts are shown in German, so the title gives the
    // word in both. When the two languages agree, as below, the word stands alone.
    LngUnit::setUserLanguage(12, 1);
    LngUnit::setLanguageMenuCaption(&menu);
    EXPECT_EQ(menu.title(), "Sprache (Langue)");

    QMenu same("Sprache");
    LngUnit::setUserLanguage(langGerman, 1);
    LngUnit::setLanguageMenuCaption(&same);
    EXPECT_EQ(same.title(), "Sprache");
}

TEST(LngUnitFormsShipped, ButtonKindsHaveGermanCaptionsAndEnglishLines)
{
    LngUnit::resetEnvironment();
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(LngUnit::bitBtnKindCaption(bkCustom), "");
    // Kinds run from bkCustom to bkYesToAll; 13 is the first value past them and gives an empty
    // caption.
    EXPECT_EQ(LngUnit::bitBtnKindCaption(13), "");
    // Indexed by button kind. The empty first entry holds the place of bkCustom, which has no
    // caption of its own.
    const char* english[] = {"",      "OK",    "Cancel", "Help", "Yes",       "No",        "Close",
                             "Abort", "Retry", "Ignore", "All",  "No to all", "Yes to all"};
    for (int kind = bkOK; kind <= bkYesToAll; ++kind)
        EXPECT_EQ(LngEnv()->translateText(LngUnit::bitBtnKindCaption(kind), langGerman).text, english[kind]) << kind;

    QPushButton button("x");
    // The button gets the German caption even though English is in use; translating it is a
    // separate step, as in the loop above.
    LngUnit::applyBitBtnKindCaption(&button, bkClose);
    EXPECT_EQ(button.text(), QStringLiteral("Schließen"));
    // bkCustom leaves the caption as it is instead of clearing it.
    LngUnit::applyBitBtnKindCaption(&button, bkCustom);
    EXPECT_EQ(button.text(), QStringLiteral("Schließen"));

    QMenu menu("Sprache");
    LngUnit::setUserLanguage(langGerman, 1);
    LngUnit::setLanguageMenuCaption(&menu);
    EXPECT_EQ(menu.title(), "Language (Sprache)");
    LngUnit::resetEnvironment();
}

} // namespace
