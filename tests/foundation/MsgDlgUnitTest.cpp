/*
 * Checks the base-32 number texts and the dialog helpers of MsgDlgUnit. The number tests are plain
 * calls without setup. The dialog tests run on a fixture that loads the language file and holds a
 * dialog recorder: a test queues an answer, calls a helper, then compares the returned code and
 * the recorded request. The language environment outlives a single test, so the fixture resets it
 * before and after each one.
 */
#include "foundation/MsgDlgUnit.h"

#include "foundation/LngUnit.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>
#include <limits>

using namespace MsgDlgUnit;

TEST(MsgDlgUnitTest, IntWritingTable)
{
    struct Case
    {
        int32_t value;
        bool isSigned;
        const char* text;
    };
    // The digits run from 0 to 9 and then A to V, five bits each. Unsigned, -5 is the bit pattern
    // FFFFFFFB: the top two bits give 3, five groups of ones give V and the last group, 27, gives
    // R. The smallest int32_t has no positive counterpart, so even in signed form it has no minus:
    // 2 and six zeros stand for 2 to the power 31.
    const Case cases[] = {
        {0, false, "0"},
        {31, false, "V"},
        {32, false, "10"},
        {-5, true, "-5"},
        {-5, false, "3VVVVVR"},
        {-1, false, "3VVVVVV"},
        {std::numeric_limits<int32_t>::min(), true, "2000000"},
        {std::numeric_limits<int32_t>::max(), true, "1VVVVVV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intToBase32(c.value, c.isSigned), QByteArray(c.text)) << c.value;
        EXPECT_EQ(base32ToInt(c.text), c.value) << c.text;
    }
}

// Unreadable text gives 0 and no error, so a caller cannot tell it from a real zero. Lower-case
// digits, letters past V, inner blanks and a lone minus are unreadable, as are texts longer than
// the type can need: 8 digits for 32 bits, 14 for 64.
TEST(MsgDlgUnitTest, InvalidTextsReadAsZero)
{
    for (const char* t : {"v", "12345678", "W", "", "-", "1 2"})
        EXPECT_EQ(base32ToInt(t), 0) << t;
    EXPECT_EQ(base32ToInt("-10"), -32);
    // Thirteen digits could hold 65 bits, so the first carries just four: F and twelve V make 64
    // set bits, which is -1.
    EXPECT_EQ(base32ToInt64("FVVVVVVVVVVVV"), -1);
    EXPECT_EQ(base32ToInt64("1000000000000"), int64_t(1) << 60);
    EXPECT_EQ(base32ToInt64("10000000000000"), 0); // 14 digits
    EXPECT_EQ(base32ToInt64("-1000000000000"), -(int64_t(1) << 60));
}

TEST(MsgDlgUnitTest, DoublesRoundTripExactly)
{
    EXPECT_EQ(floatToBase32(0.0), QByteArray("0"));
    EXPECT_EQ(base32ToFloat("0"), 0.0);
    // The text is the bit pattern of the double, not its decimal value. 1.0 is 3FF0000000000000 in
    // hex: the top four bits give 3, the next five give V, then 11100 gives S.
    EXPECT_EQ(floatToBase32(1.0), QByteArray("3VS0000000000"));
    EXPECT_EQ(base32ToFloat("x"), 0.0);
    for (double d : {32768.0, 45417.4245833333, 65535.999999, -1.5, 1e-300}) {
        const QByteArray t = floatToBase32(d);
        EXPECT_EQ(base32ToFloat(t), d);
        // Doubles in this range share the leading bits 40E, so the first of the 13 digits is 4.
        if (d >= 32768 && d < 65536) {
            EXPECT_EQ(t.size(), 13);
            EXPECT_EQ(t.at(0), '4');
        }
    }
}

// ---------------------------------------------------------------- message dialogs

namespace {

using platform::MessageKind;

// The shipped language file in the chosen language and a dialog recorder, both for one test.
class MsgDlgDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LngUnit::resetEnvironment();
        // The tests compare against texts of this file; a fatal failure in SetUp skips the test
        // body, while TearDown still runs.
        ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
        LngEnv()->setLanguage(langEnglish, langEnglish);
    }
    void TearDown() override { LngUnit::resetEnvironment(); }
    // Needs a dialog shown since the recorder was made or cleared, as an empty list has no last
    // entry.
    const platform::MessageRequest& last() const { return ui.dialogs.shown().last(); }
    morvek::test::ScopedUi ui;
};

TEST_F(MsgDlgDialogsTest, ShortFormsChooseTypeButtonsAndTranslatedCaptions)
{
    struct Case
    {
        int (*show)(const QString&);
        MessageKind kind;
        QList<int> buttons;
        const char* caption;
    };
    using namespace platform;
    const Case cases[] = {
        {showInfo, MessageKind::Information, {drOk}, "Information"},
        {showWarning, MessageKind::Warning, {drOk}, "Warning"},
        {showError, MessageKind::Error, {drOk}, "Error"},
        {askYesNo, MessageKind::Confirmation, {drYes, drNo}, "Confirmation"},
        {askYesCancel, MessageKind::Confirmation, {drYes, drCancel}, "Confirmation"},
        {askOkCancel, MessageKind::Confirmation, {drOk, drCancel}, "Confirmation"},
        {askErrorYesCancel, MessageKind::Error, {drYes, drCancel}, "Error"},
    };
    const QMap<int, QString> english{{drOk, "OK"}, {drCancel, "Cancel"}, {drYes, "Yes"}, {drNo, "No"}};
    for (const Case& c : cases) {
        c.show("text");
        EXPECT_EQ(last().kind, c.kind) << c.caption;
        EXPECT_EQ(last().buttons, c.buttons) << c.caption;
        EXPECT_EQ(last().caption, c.caption);
        EXPECT_EQ(last().text, "text");
        for (int b : c.buttons)
            EXPECT_EQ(last().buttonCaptions.value(b), english.value(b)) << c.caption << " " << b;
    }

    // Captions follow the language set at the time of the call, without a new load. Abbrechen has
    // 9 bytes, one over the 8 that fit, which adds 20 pixels.
    LngEnv()->setLanguage(langGerman, langEnglish);
    askYesCancel("frage");
    EXPECT_EQ(last().caption, QStringLiteral("Bestätigung"));
    EXPECT_EQ(last().buttonCaptions.value(drYes), "Ja");
    EXPECT_EQ(last().buttonCaptions.value(drCancel), "Abbrechen");
    EXPECT_EQ(extraButtonWidth(last().buttonCaptions.value(drCancel)), 20);
}

TEST_F(MsgDlgDialogsTest, AnswersPassThroughAndAClosedQuestionIsARefusal)
{
    ui.dialogs.queueAnswer(platform::drYes);
    EXPECT_EQ(askYesNo("q"), platform::drYes);
    ui.dialogs.queueAnswer(platform::drNo);
    EXPECT_EQ(askYesNo("q"), platform::drNo);
    // Nothing queued stands for the close box: neither Yes nor OK.
    EXPECT_EQ(askYesNo("q"), platform::drNone);
    EXPECT_EQ(askOkCancel("q"), platform::drNone);
    EXPECT_EQ(showInfo("i"), platform::drOk);
}

TEST_F(MsgDlgDialogsTest, CustomButtonsMapToOneTwoThreeOrZero)
{
    // The caller gets the place of the pressed button, not its dialog code: Yes, No and Retry
    // merely carry the three custom captions. Codes of no custom button, such as 11, give 0.
    const std::pair<int, int> answers[] = {{platform::drYes, 1},    {platform::drNo, 2},   {platform::drRetry, 3},
                                           {platform::drCancel, 0}, {platform::drNone, 0}, {11, 0}};
    for (const auto& [answer, expected] : answers) {
        ui.dialogs.queueAnswer(answer);
        EXPECT_EQ(askCustomButtons("which?", "Keep", "Replace", "Merge", true), expected) << answer;
    }
    EXPECT_EQ(last().kind, MessageKind::Confirmation);
    EXPECT_EQ(last().caption, "Confirmation");
    EXPECT_EQ(last().buttons, (QList<int>{platform::drYes, platform::drNo, platform::drRetry, platform::drCancel}));
    EXPECT_EQ(last().buttonCaptions.value(platform::drYes), "Keep");
    EXPECT_EQ(last().buttonCaptions.value(platform::drNo), "Replace");
    EXPECT_EQ(last().buttonCaptions.value(platform::drRetry), "Merge");
    EXPECT_EQ(last().buttonCaptions.value(platform::drCancel), "Abort");

    // An empty caption drops its button, but the others keep their codes, so the second caption
    // stays on drNo.
    askCustomButtons("which?", "", "Second", "", false);
    EXPECT_EQ(last().buttons, QList<int>{platform::drNo});

    // With no caption and no Cancel there is nothing to press, so no dialog opens; the recorder is
    // cleared first so that an empty list proves it.
    ui.dialogs.clear();
    EXPECT_EQ(askCustomButtons("nothing", "", "", "", false), 0);
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());
}

// Results map as in askCustomButtons. In these cases a second caption or the Cancel button makes
// the caption Confirm, while A with C and no Cancel gives Info. The leading blank belongs to the
// caption.
TEST_F(MsgDlgDialogsTest, TaskDialogCaptionsOrderAndResults)
{
    QObject parent;
    ui.dialogs.queueAnswer(platform::drNo);
    EXPECT_EQ(askTaskDialog(&parent, "t", "A", "B", "C", true), 2);
    EXPECT_EQ(last().caption, " Confirm");
    EXPECT_TRUE(last().taskDialog);
    EXPECT_EQ(last().parent, &parent);
    EXPECT_EQ(last().kind, MessageKind::Plain);
    EXPECT_EQ(last().buttons, (QList<int>{platform::drYes, platform::drNo, platform::drRetry, platform::drCancel}));

    ui.dialogs.queueAnswer(platform::drRetry);
    EXPECT_EQ(askTaskDialog(nullptr, "t", "A", "", "C", false), 3);
    EXPECT_EQ(last().caption, " Info");
    EXPECT_EQ(askTaskDialog(nullptr, "t", "A", "", "", true), 0);
    EXPECT_EQ(last().caption, " Confirm");

    LngEnv()->setLanguage(langGerman, langEnglish);
    // The single button has the code drYes although it reads Ok.
    showTaskInfo(nullptr, "info");
    EXPECT_EQ(last().buttons, QList<int>{platform::drYes});
    EXPECT_EQ(last().buttonCaptions.value(platform::drYes), "Ok");
}

// A question of a German user's window is captioned in German, as its buttons are.
TEST_F(MsgDlgDialogsTest, TaskDialogCaptionsAreInTheUsersLanguage)
{
    morvek::test::ScopedLanguage german(langGerman, langEnglish);
    ASSERT_TRUE(german.loaded());
    askTaskDialog(nullptr, "t", "A", "B", "", false);
    EXPECT_EQ(last().caption, QStringLiteral(" Bestätigen"));
    askTaskDialog(nullptr, "t", "A", "", "", false);
    EXPECT_EQ(last().caption, QStringLiteral(" Info"));
    LngEnv()->setLanguage(langEnglish, langGerman);
    askTaskDialog(nullptr, "t", "A", "B", "", false);
    EXPECT_EQ(last().caption, QStringLiteral(" Confirm"));
}

TEST_F(MsgDlgDialogsTest, InputTextChangesTheValueOnlyWhenEditableAndConfirmed)
{
    QString value = "old";
    ui.dialogs.queueInput("new", true);
    EXPECT_TRUE(inputText("Name", value, true));
    EXPECT_EQ(value, "new");
    const platform::InputRequest& asked = ui.dialogs.asked().last();
    EXPECT_EQ(asked.caption, "Input");
    EXPECT_TRUE(asked.editable);
    EXPECT_EQ(asked.buttons, (QList<int>{platform::drOk, platform::drCancel}));
    // Short prompts are filled with blanks to 40 bytes, here 4 + 36.
    EXPECT_EQ(asked.prompt, "Name" + QString(36, ' ') + "\r\r\r");

    ui.dialogs.queueInput("typed", false);
    EXPECT_FALSE(inputText("Name", value, true));
    EXPECT_EQ(value, "new");

    // A read-only input returns true on OK yet leaves value alone, so true does not mean that the
    // text changed.
    ui.dialogs.queueInput("typed", true);
    EXPECT_TRUE(inputText("Name", value, false));
    EXPECT_EQ(value, "new");
    EXPECT_FALSE(ui.dialogs.asked().last().editable);
    EXPECT_EQ(ui.dialogs.asked().last().buttons, QList<int>{platform::drOk});
    EXPECT_EQ(ui.dialogs.asked().last().caption, "Information");

    // A prompt of 40 bytes or more gets only the empty lines; "ü" counts two bytes.
    const QString longPrompt = QString(19, 'x') + QStringLiteral("ü") + QString(19, 'y');
    // The prompt has 39 characters but 19 + 2 + 19 = 40 bytes in UTF-8; a count by characters
    // would add a blank.
    inputText(longPrompt, value, true);
    EXPECT_EQ(ui.dialogs.asked().last().prompt, longPrompt + "\r\r\r");
}

TEST_F(MsgDlgDialogsTest, DontShowAgainReportsTheTick)
{
    ui.dialogs.queueCheck(true);
    EXPECT_TRUE(showInfoDontShowAgain("note"));
    EXPECT_EQ(last().checkBoxText, "Do not show this message again");
    EXPECT_EQ(last().kind, MessageKind::Information);
    // The queued tick served one dialog, so this one gives false.
    EXPECT_FALSE(showInfoDontShowAgain("note"));
    LngEnv()->setLanguage(langGerman, langEnglish);
    showInfoDontShowAgain("note");
    EXPECT_EQ(last().checkBoxText, "Diese Meldung nicht mehr anzeigen");
}

TEST_F(MsgDlgDialogsTest, FileNotFoundAndTextsById)
{
    showFileNotFound(QStringLiteral("/daten/Schlüssel.vdb"));
    EXPECT_EQ(last().kind, MessageKind::Error);
    EXPECT_EQ(last().text, QStringLiteral("File not found:\r/daten/Schlüssel.vdb"));
    LngEnv()->setLanguage(langGerman, langEnglish);
    showFileNotFound("x");
    EXPECT_EQ(last().text, "Datei nicht gefunden:\rx");

    LngEnv()->loadFromText("// ID=9001\r\nDE=Gespeichert\r\nEN=Saved");
    showInfoById(9001);
    EXPECT_EQ(last().text, "Gespeichert");
    EXPECT_EQ(last().kind, MessageKind::Information);
    showErrorById(9001);
    EXPECT_EQ(last().kind, MessageKind::Error);
}

TEST(MsgDlgUnitTest, ButtonsGrowTwentyPixelsPerByteOverEight)
{
    EXPECT_EQ(extraButtonWidth("Cancel"), 0);
    EXPECT_EQ(extraButtonWidth("12345678"), 0);
    EXPECT_EQ(extraButtonWidth("123456789012"), 80);
}

} // namespace
