/*
 * Checks the wording, kind and side effects of the standard message functions, the name check for
 * records, the wait messages and the list of linked records. Dialogs are captured by the scoped
 * user interface, and calls to the main window go through installed callbacks into a log, so both
 * can be compared afterwards. Texts depend on the global language environment: after a reset they
 * are German, and tests that want English load the language file and then choose the language.
 */
#include "store/UnitMorvek100Win/StandardMessages.h"

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/WaitPanel.h"
#include "store/MiniDBUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace UnitMorvek100Win;
using platform::MessageKind;

namespace {

// Records what the main window was asked to do, in order.
struct WindowLog
{
    QStringList calls;
    bool terminating = false;
    // The callbacks are given in the order the services expect: terminating query, login page,
    // page lock, beep. They capture this log, so it has to outlive their installation; the fixture
    // removes them in TearDown.
    TMessageWindowServices services()
    {
        return {[this] { return terminating; }, [this] { calls << "login page"; },
                [this](bool on) { calls << (on ? "pages on" : "pages off"); }, [this] { calls << "beep"; }};
    }
};

class RecordingPanel : public platform::WaitPanel
{
public:
    void show(const QString& text, bool) override { calls << "show " + text; }
    void hide() override { calls << "hide"; }
    QStringList calls;
};

class StandardMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LngUnit::resetEnvironment();
        setMessageWindowServices(window.services());
    }
    void TearDown() override
    {
        setMessageWindowServices({});
        LngUnit::resetEnvironment();
    }
    // Needs at least one dialog shown before, as the list must not be empty when its last element
    // is taken.
    const platform::MessageRequest& last() const { return ui.dialogs.shown().last(); }
    morvek::test::ScopedUi ui;
    WindowLog window;
};

TEST_F(StandardMessagesTest, WordingAndKind)
{
    // The folder is set because the message about the database appends it to its text.
    PgmSet().dataFolder = "/daten/morvek/";
    struct Case
    {
        std::function<void()> show;
        MessageKind kind;
        const char* text;
    };
    const Case cases[] = {
        {showFileBlockedMessage, MessageKind::Error,
         "Die Daten werden gerade an einem anderen Arbeitsplatz geändert. Warten Sie einen Moment und versuchen Sie es "
         "dann noch einmal; dauert es an, beenden Sie das Programm an den anderen Arbeitsplätzen."},
        {showCannotOpenDatabaseMessage, MessageKind::Error,
         "Es konnte keine neue Datenbank angelegt werden.\r/daten/morvek/"},
        {showPrintErrorMessage, MessageKind::Error, "Fehler beim Drucken"},
        {requireLogin, MessageKind::Information, "Bitte loggen Sie sich zunächst ein."},
        {showNameMissingMessage, MessageKind::Error, "Bitte einen Namen eingeben oder Abbrechen wählen"},
        {showFinishInputMessage, MessageKind::Error,
         "Bitte beenden Sie zuerst diese Eingabe\r(z.B. durch Speichern oder Abbrechen)."},
        {[] { showInternalErrorMessage(17); }, MessageKind::Error,
         "Programm unvollständig - Fehler #17 bitte beim Softwarehersteller melden!"},
        {showNotInEditModeMessage, MessageKind::Information,
         "Die Eingabemaske ist nicht im Bearbeitungsmodus.\rBitte klicken Sie zuvor auf \"Ändern\" oder \"Neu\"."},
    };
    for (const Case& c : cases) {
        c.show();
        EXPECT_EQ(last().kind, c.kind) << c.text;
        EXPECT_EQ(last().text, QString::fromUtf8(c.text));
    }
    // All eight cases together cause just these two calls, so the other messages have to leave the
    // window alone.
    EXPECT_EQ(window.calls, (QStringList{"login page", "beep"}));
    PgmSet().dataFolder.clear();

    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    // The text shows only the low byte of the number: 0x105 is 261 but appears as 5, while the 17
    // above fits in a byte and appears unchanged.
    showInternalErrorMessage(0x105);
    EXPECT_EQ(last().text, "Program incomplete - please report error #5 to the software maker!");
    showNotInEditModeMessage();
    EXPECT_EQ(last().text, "The form is not in edit mode.\rPlease click \"Change\" or \"New\" first.");
}

TEST_F(StandardMessagesTest, ErrorMessageIsTitledErrorAndUntranslated)
{
    showErrorMessage(QStringLiteral("Login failed"));
    EXPECT_EQ(last().kind, platform::MessageKind::Error);
    EXPECT_EQ(last().caption, QStringLiteral("Error"));
    EXPECT_EQ(last().text, QStringLiteral("Login failed"));
}

TEST_F(StandardMessagesTest, NothingWhileTerminating)
{
    window.terminating = true;
    // The list works because these functions share one signature; showInternalErrorMessage takes a
    // number and is called on its own below.
    for (const auto& show : {showFileBlockedMessage, showCannotOpenDatabaseMessage, showPrintErrorMessage, requireLogin,
                             showNameMissingMessage, showFinishInputMessage})
        show();
    showInternalErrorMessage(3);
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());
    EXPECT_TRUE(window.calls.isEmpty());
    // Not one of the guarded messages.
    showNotInEditModeMessage();
    EXPECT_EQ(ui.dialogs.shown().size(), 1);
}

TEST_F(StandardMessagesTest, RecordNamesFitTheField)
{
    // The language is set to English so that the German field name "Tür" passed in comes out as
    // "Door" in the messages.
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_TRUE(isValidRecordName(QString(100, 'x'), QStringLiteral("Tür")));
    // The limit counts encoded bytes, not characters: ü takes two in UTF-8, so 50 of them just
    // fit, and the 51 tried below make 102 and are refused.
    EXPECT_TRUE(isValidRecordName(QString(50, QChar(0xFC)), QStringLiteral("Tür"))); // 100 bytes
    // An empty name passes; this check is only about length and forbidden characters.
    EXPECT_TRUE(isValidRecordName("", "Name"));
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());

    EXPECT_FALSE(isValidRecordName(QString(101, 'x'), QStringLiteral("Tür")));
    EXPECT_EQ(last().kind, MessageKind::Warning);
    EXPECT_EQ(last().text, "The entry for \"Door\" is too long (100 characters at most).");
    EXPECT_FALSE(isValidRecordName(QString(51, QChar(0xFC)), "Name"));

    for (const char* bad : {"a;b", "a|b"}) {
        EXPECT_FALSE(isValidRecordName(bad, QStringLiteral("Tür"))) << bad;
        EXPECT_EQ(last().text, "The entry for \"Door\" must not contain the characters | and ;.");
    }
    // Two names that were too long and two with a forbidden character give one warning each; the
    // accepted names gave none.
    EXPECT_EQ(ui.dialogs.shown().size(), 4);
}

TEST_F(StandardMessagesTest, WaitMessagesShowOnePanelAndLockThePages)
{
    RecordingPanel panel;
    // The panel is a local object and only its address is registered, so it has to be unregistered
    // before this test ends.
    platform::setWaitPanel(&panel);
    EXPECT_EQ(showWaitMessage(), &panel);
    // True asks for the export text and false for the printing text. As the wait message is still
    // open, it is hidden before the new one is shown.
    showBusyMessage(true);
    closeWaitMessage();
    showBusyMessage(false);
    closeWaitMessage();
    // Nothing is open any more, so the panel gets no second hide, but the pages are still switched
    // on once more.
    closeWaitMessage();
    showPrintingMessage();
    showExportMessage();
    closeWaitMessage();
    platform::setWaitPanel(nullptr);
    EXPECT_EQ(panel.calls, (QStringList{"show Bitte warten", "hide", QString::fromUtf8("show Export läuft ..."), "hide",
                                        QString::fromUtf8("show Ausdruck läuft ..."), "hide",
                                        QString::fromUtf8("show Ausdruck läuft ..."), "hide",
                                        QString::fromUtf8("show Export läuft ..."), "hide"}));
    // Each message switches the pages off, even if it replaces an open one, and each close
    // switches them on. The calls are not paired: one "pages on" is enough after two "pages off".
    EXPECT_EQ(window.calls, (QStringList{"pages off", "pages off", "pages on", "pages off", "pages on", "pages on",
                                         "pages off", "pages off", "pages on"}));
}

class LinkedRecordsTest : public morvek::test::StoreFixture
{
};

TEST_F(LinkedRecordsTest, ListsTheReferringRecordsAndTheReason)
{
    // This fixture does not reset the language by itself, so the test does it at its start and
    // end.
    LngUnit::resetEnvironment();
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    const int64_t lock = m_db->newNamedRecord(16, "Sperre", {});
    const int64_t a = m_db->newNamedRecord(4, "S1", {});
    const int64_t b = m_db->newNamedRecord(3, QByteArray("Tür 2"), {});
    // The links run from the lock to the two records, and these are the names the message lists;
    // the reason given at its end is the lock's own name.
    m_db->addLinkOneWay(lock, a, 16);
    m_db->addLinkOneWay(lock, b, 16);
    m_db->flushCache();
    m_db->refreshAllCachedTexts();

    showLinkedRecordsError(*m_db, lock);
    EXPECT_EQ(m_ui->dialogs.shown().last().kind, MessageKind::Error);
    EXPECT_EQ(m_ui->dialogs.shown().last().text,
              QStringLiteral("Der Datensatz wird noch von folgenden Einträgen verwendet:\r\r *  S1\r *  Tür 2\r\r"
                             "Grund: Sperre"));

    // A record with neither name nor links gives only the opening sentence: no list and no reason.
    const int64_t nameless = m_db->newRecord(16);
    m_db->flushCache();
    showLinkedRecordsError(*m_db, nameless);
    EXPECT_EQ(m_ui->dialogs.shown().last().text,
              QStringLiteral("Der Datensatz wird noch von folgenden Einträgen verwendet:\r\r"));
    LngUnit::resetEnvironment();
}

} // namespace
