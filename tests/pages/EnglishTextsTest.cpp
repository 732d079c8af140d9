#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/AuthorisationsFormUnit.h"
#include "pages/DisallowFormUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FrameLoginUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/FrameUsersUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/WindowTexts.h"

#include <QRegularExpression>
#include <functional>
#include <memory>

namespace morvek::test {
namespace {

// Every record page and the rights dialog, made in German and in English as the main window makes them: in
// English none of their own texts may still read German.
class EnglishTextsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    }
    void TearDown() override
    {
        LngEnv()->setLanguage(langGerman, langEnglish);
        LngEnv()->unloadFiles();
        PagesFixture::TearDown();
    }
    // The window's texts when made in that language.
    QMap<QString, QString> textsIn(uint8_t language, const std::function<std::unique_ptr<QWidget>()>& make,
                                   const char* name)
    {
        LngEnv()->setLanguage(language, language == langGerman ? langEnglish : langGerman);
        std::unique_ptr<QWidget> window = make();
        window->resize(1280, 800);
        LngUnit::registerForm(*LngEnv(), window.get(), langGerman);
        if (auto* page = dynamic_cast<shell::RecordPage*>(window.get())) {
            page->initLayout();
            page->initPage();
            page->translateTexts();
            page->refreshPage();
        }
        QMap<QString, QString> texts = windowTexts(window.get());
        // With MORVEK_SHOTS set, pictures of the window in both languages at both screen sizes go there.
        if (const QString shots = qEnvironmentVariable("MORVEK_SHOTS"); !shots.isEmpty())
            for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                window->resize(size);
                window->grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                        .arg(shots, QLatin1String(name),
                                             language == langGerman ? QStringLiteral("de") : QStringLiteral("en"))
                                        .arg(size.width()));
            }
        LngUnit::unregisterForm(*LngEnv(), window.get());
        return texts;
    }
    void expectEnglish(const char* name, const std::function<std::unique_ptr<QWidget>()>& make,
                       const QStringList& allowed = {})
    {
        const QMap<QString, QString> german = textsIn(langGerman, make, name);
        const QMap<QString, QString> english = textsIn(langEnglish, make, name);
        EXPECT_GT(english.size(), 3) << name;
        const QStringList left = untranslatedTexts(english, german, allowed);
        EXPECT_TRUE(left.isEmpty()) << name << ":\n" << left.join(QLatin1Char('\n')).toStdString();
    }
};

template <typename T> std::unique_ptr<QWidget> made()
{
    return std::make_unique<T>();
}

TEST_F(EnglishTextsTest, RecordPagesShowNoGermanInEnglish)
{
    expectEnglish("users", made<TFrameUsers>);
    expectEnglish("persons", made<TFramePersons>);
    expectEnglish("buildings", made<TFrameBuildings2>);
    expectEnglish("doors", made<TFrameDoors2>);
    expectEnglish("cylinders", made<TFrameCyls>);
    expectEnglish("cabinets", made<TFrameCabinet>);
    expectEnglish("groups", made<TFrameGroups>);
    expectEnglish("keys", made<TFrameKeys>);
    expectEnglish("transfer", made<TFrameTransfer>);
    expectEnglish("history", made<TFrameHistory>);
    expectEnglish("deadlines", made<TFrameLimits>);
    expectEnglish("login", made<TFrameLogin>, {QStringLiteral("Morvek")});
}

// The search fields of every page's lists (and the search of the deadlines and log pages), switched to the other
// language while the page stands: they read as on the page made in that language, placeholder and hint alike,
// whether or not the page is told of the switch.
TEST_F(EnglishTextsTest, EveryPagesSearchFieldFollowsALanguageSwitchBothWays)
{
    const struct
    {
        const char* page;
        std::function<std::unique_ptr<QWidget>()> make;
    } pages[] = {{"keys", made<TFrameKeys>},          {"persons", made<TFramePersons>},
                 {"doors", made<TFrameDoors2>},       {"cylinders", made<TFrameCyls>},
                 {"buildings", made<TFrameBuildings2>}, {"cabinets", made<TFrameCabinet>},
                 {"groups", made<TFrameGroups>},      {"users", made<TFrameUsers>},
                 {"deadlines", made<TFrameLimits>},   {"history", made<TFrameHistory>}};
    const auto searchTexts = [](QWidget* page) {
        QStringList found;
        const QMap<QString, QString> all = windowTexts(page);
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.key().contains(QLatin1String("Seek")) || it.key().contains(QLatin1String("HistNameCombo")))
                found << it.key() + QStringLiteral(": ") + it.value();
        return found.join(QLatin1Char('\n')).toStdString();
    };
    for (const auto& p : pages)
        for (const uint8_t from : {langGerman, langEnglish}) {
            const uint8_t to = from == langGerman ? langEnglish : langGerman;
            SCOPED_TRACE(std::string(p.page) + (from == langGerman ? ", German to English" : ", English to German"));
            // Made in a language as the main window makes a page: the window's translator takes it in.
            const auto makeIn = [&](uint8_t language) {
                LngEnv()->setLanguage(language, language == langGerman ? langEnglish : langGerman);
                std::unique_ptr<QWidget> page = p.make();
                LngUnit::registerForm(*LngEnv(), page.get(), langGerman);
                return std::shared_ptr<QWidget>(page.release(), [](QWidget* w) {
                    LngUnit::unregisterForm(*LngEnv(), w);
                    delete w;
                });
            };
            const std::string expected = searchTexts(makeIn(to).get());
            const std::shared_ptr<QWidget> switched = makeIn(from);
            ASSERT_NE(searchTexts(switched.get()), expected) << "the languages read alike";
            LngEnv()->setLanguage(to, from);
            EXPECT_EQ(searchTexts(switched.get()), expected);
        }
}

TEST_F(EnglishTextsTest, TheRightsDialogShowsNoGermanInEnglish)
{
    const int64_t anna = idOf(1, QStringLiteral("Anna"));
    expectEnglish("rights", [anna] {
        auto form = std::make_unique<TAuthorisationsForm>();
        form->loadFor(anna, {});
        return std::unique_ptr<QWidget>(std::move(form));
    });
}

TEST_F(EnglishTextsTest, TheRestrictionsDialogShowsNoGermanInEnglish)
{
    const int64_t anna = idOf(1, QStringLiteral("Anna"));
    expectEnglish("restrictions", [anna] {
        auto form = std::make_unique<TDisallowForm>();
        form->loadFor(anna);
        return std::unique_ptr<QWidget>(std::move(form));
    });
}

// The texts of the windows users met in the wrong language or as internal codes, by the German text or number
// they are fetched with: each must read in German and in English, and the English must not read German.
// The print window asks "Welche Datensätze drucken?": a choice of one record names what is printed, "den" key or
// cylinder, not "der".
TEST_F(EnglishTextsTest, AChoiceOfTheShownRecordNamesWhatIsPrinted)
{
    const struct
    {
        uint8_t language;
        const char* key;
        const char* cylinder;
    } cases[] = {{langGerman, "nur den angezeigten Schlüssel", "nur den angezeigten Zylinder"},
                 {langEnglish, "only the key shown", "Only the cylinder shown"}};
    for (const auto& c : cases) {
        LngEnv()->setLanguage(c.language, c.language == langGerman ? langEnglish : langGerman);
        EXPECT_EQ(FrameKeysUnit::getText(11), QString::fromUtf8(c.key));
        EXPECT_EQ(FrameCylsUnit::getText(2), QString::fromUtf8(c.cylinder));
    }
}

TEST_F(EnglishTextsTest, EveryTextOfTheMendedWindowsReadsInBothLanguages)
{
    const char* const texts[] = {
        // key types, locking kinds and the cylinders page
        "ES;GS;HGS;HS;GHS;OGS;GFS;I;M", "Schließart:", "Einzelschließung", "Mitschließung (Schlüssel)", "Mitschließung",
        "Zentralzylinder", "Schließung", "Schließung:", "Zylinder [Plural]",
        // the restrictions dialog
        "Restriktionen", "Für den Benutzer nicht sichtbar:", "Sperren", "Erlauben", "Übernehmen", "Rückgängig",
        "Fenster schließen",
        "Die Änderungen sind noch nicht übernommen. Klicken Sie auf \"%1\", um sie zu speichern, oder auf \"%2\", "
        "um sie zu verwerfen. Danach lässt sich das Fenster schließen.",
        // field lists of the print and relations windows, the handover import
        "DbID", "Externe ID", "Schlüssel-DbID", "Person externe ID", "Übergabeart", "Liste der Beziehungen/Verknüpfungen",
        "Ansicht/Sortierung nach", "Auflisten",
        // settings, users and rights
        "Parameter für automatische Anmeldung:", "Benutzer + Benutzerrechte", "Einstellungen ändern",
        "Es ist keinem Benutzer das Recht \"Benutzer + Benutzerrechte\" zugewiesen.",
        "Es ist keinem Benutzer das Recht \"Einstellungen ändern\" zugewiesen.",
        "Bitte einen Namen eingeben oder Abbrechen wählen", "Abbruch",
        // deadlines, keys and stocktaking
        "zum Schlüssel wechseln", "zum Mitarbeiter wechseln", "zum Besitzer wechseln",
        "verfügbarer Bestand laut Inventur",
        // after a PDF or Word document, the log page, the change log
        "PDF behalten",
        "Das PDF wurde erstellt. Es ist bisher nur eine temporäre Datei, die beim Beenden des Programms gelöscht "
        "wird.#13#Speichern Sie es an anderer Stelle oder löschen Sie es.",
        "Das Word-Dokument wurde erstellt. Es ist bisher nur eine temporäre Datei, die beim Beenden des Programms "
        "gelöscht wird.#13#Speichern Sie es an anderer Stelle oder löschen Sie es.",
        "Ausg.", "Rück.", "Keine entsprechenden Informationen gefunden", "angelegt am", "angelegt von", "Verknüpfung",
        "Anzahl im Schrank", "Höchstanzahl im Schrank", "Haken",
        // setup, install window, main window
        "Setup erzeugt!", "in den Programmordner (~/.local/opt)", "ins Benutzerprofil", "Anmeldung", "Mitarbeiter",
        "%1 importieren ...", "%1 exportieren ...", "Sortierung", "Protokoll"};
    // Codes that both languages write alike.
    const QStringList same = {QStringLiteral("ES;GS;HGS;HS;GHS;OGS;GFS;I;M")};
    const auto in = [](const QString& german, uint8_t lang) {
        return LngUnit::TranslateTextTo(LngEnv(), german, langGerman, lang, 0);
    };
    for (const char* text : texts) {
        const QString german = QString::fromUtf8(text);
        SCOPED_TRACE(text);
        const TLngStrRec de = in(german, langGerman), en = in(german, langEnglish);
        EXPECT_EQ(de.langId, langGerman);
        EXPECT_EQ(en.langId, langEnglish) << "no English line";
        EXPECT_FALSE(de.text.trimmed().isEmpty());
        EXPECT_FALSE(en.text.trimmed().isEmpty());
        EXPECT_FALSE(looksGerman(en.text)) << en.text.toStdString();
        // An identifier's shape ("extID", "autoLogin-...") reads as the program's inside, in either language.
        for (const QString& shown : {de.text, en.text})
            EXPECT_FALSE(QRegularExpression(QStringLiteral("^[a-z]+[A-Z]")).match(shown).hasMatch())
                << shown.toStdString();
        if (!same.contains(german)) {
            EXPECT_NE(en.text, de.text);
        }
    }
    // The information text of the first login screen, by number.
    for (int id = 120; id <= 127; ++id) {
        LngEnv()->setLanguage(langGerman, langEnglish);
        const QString de = LngUnit::lngTextById(id);
        LngEnv()->setLanguage(langEnglish, langGerman);
        const QString en = LngUnit::lngTextById(id);
        EXPECT_FALSE(de.isEmpty() || en.isEmpty()) << id;
        EXPECT_FALSE(looksGerman(en)) << id;
    }

    // Words that name one thing name it alike where they meet.
    const auto english = [&](const char* german) { return in(QString::fromUtf8(german), langEnglish).text; };
    EXPECT_TRUE(english("Bitte einen Namen eingeben oder Abbrechen wählen").contains(english("Abbruch")));
    EXPECT_TRUE(english("Es ist keinem Benutzer das Recht \"Benutzer + Benutzerrechte\" zugewiesen.")
                    .contains(english("Benutzer + Benutzerrechte")));
    EXPECT_TRUE(english("Es ist keinem Benutzer das Recht \"Einstellungen ändern\" zugewiesen.")
                    .contains(english("Einstellungen ändern")));
    EXPECT_EQ(english("Schließung:"), english("Schließung") + QLatin1Char(':'));
    for (const char* button : {"zum Schlüssel wechseln", "zum Mitarbeiter wechseln", "zum Besitzer wechseln",
                               "verfügbarer Bestand laut Inventur"})
        EXPECT_TRUE(english(button).at(0).isUpper()) << button;
}

} // namespace
} // namespace morvek::test
