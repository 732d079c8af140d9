/*
 * Drives the pages, the print windows and the basket the way a user does, against a real database
 * and the real PDF converter, then checks the stock counts, the history log, the kept documents
 * and the text of the PDFs. The fixture builds the environment and two page frames, and createKey
 * supplies stock through the keys page. A booking or a list is started by a button or a page
 * method, and the windows that open inside that call are answered by callbacks queued beforehand.
 * What those callbacks see is copied into local variables and judged after the call has returned.
 * The tests share program-wide settings and services, so what SetUp installs TearDown has to take
 * back.
 */
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "foundation/WideSLUnitInternal.h"
#include "pages/CabInFrameUnit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "printing/DocumentSeams.h"
#include "printing/PrintOrderUnit.h"
#include "printing/SignaturePadUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/windows/AfterPDFFrameUnit.h"
#include "printing/windows/HtmlEditorFrameUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/ContentFormUnit.h"
#include "shell/GridPrinting.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/ModalAnswers.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/GridMouse.h"
#include "tests/support/ScopedLanguage.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/SettingsPage.h"
#include "tools/ToolsUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using morvek::test::Answers;
using morvek::test::KeysFixture;

namespace {

// The class numbers go with the record ids: db().link takes the two ids first and then their
// classes in the same order, so swapping one pair means swapping the other.
constexpr int KeyClass = 4, PersonClass = 5, CabinetClass = 8;

bool converterPresent()
{
    // One fixed path is looked at, not the search path. The tests that need a PDF skip themselves
    // on a false answer, so a machine without the converter reports them as skipped and not as
    // failed.
    return QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf"));
}

// The PDF's text with each table row on one line.
QString pdfText(const QString& pdf)
{
    QProcess p;
    // The closing "-" sends the text to standard output, so no file is left behind, and -layout
    // keeps the columns of a table side by side. The patterns that look for a name followed by its
    // numbers on one line depend on that.
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // A tool that is absent, hangs or refuses the file gives an empty text. Callers pass an empty
    // path when no PDF was requested, and that ends here too; their checks for a name in the text
    // then report it.
    if (!p.waitForFinished(morvek::test::HangMs) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Menu items answer nothing when disabled: a disabled one counts as not printed.
bool triggerEnabled(QAction* action)
{
    if (!action->isEnabled())
        return false;
    action->trigger();
    // True says only that the item was enabled and triggered. Whether something was printed is
    // judged from the PDF's text.
    return true;
}

// A printed head that begins with the separator left over from an empty licensee.
bool headStartsWithSeparator(const QString& pdfText)
{
    // With the multiline option ^ matches at the start of each line, so the head need not be the
    // first line of the text. A line such as " · 12" matches, while "12 · Paula" does not, since
    // there something stands before the dot.
    return QRegularExpression(QStringLiteral(R"(^\s*\x{00B7})"), QRegularExpression::MultilineOption)
        .match(pdfText)
        .hasMatch();
}

// Gives each test a database with one person, a German program set up below the test's own folder,
// and the keys and transfer pages registered as the program's page frames. Desktop requests are
// recorded instead of carried out, which is how the tests learn the path of a PDF.
class MainRoadTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here; going on would use a database that may not be there.
        if (HasFatalFailure())
            return;
        // Both folders are program-wide settings, so the old values are saved before the first
        // change and put back in TearDown.
        m_oldBase = PgmSet().baseFolder;
        m_oldData = PgmSet().dataFolder;
        // The shipped language file, field dictionary and templates; documents go below the data folder.
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
        // The slash at the end belongs to the value. Documents kept by the program are later
        // looked for in folder() + "/Documents/" and the year.
        PgmSet().dataFolder = folder() + QStringLiteral("/");
        WideSLUnit::internal::setTempParent(folder());
        // The language is loaded only after the base folder points at the sources, because its
        // file is found from there. The dictionary and the vocabulary are renewed after it for the
        // same reason: what was read under the earlier settings must not stay in use.
        m_language.emplace(langGerman, langEnglish);
        ASSERT_TRUE(m_language->loaded());
        ListFieldsUnit::resetDictionary();
        UnitMorvek100::refreshVocabulary();
        wkHtmlToXDynamic::resetForTests();
        // Names a settings file in the test's own folder that this fixture does not create, so the
        // converter settings of the machine running the tests have no say in the result.
        wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
        platform::setDesktopServices(&desktop);
        PrintWindowsUnit::installPrintServices();

        person = db().newNamedRecord(PersonClass, "Paula Prell", {});
        // The person is on disk before the pages are made, and a failed save stops the test here
        // and not in a later check that would be harder to read.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // These variables outlive a single test. Without the reset, a key opened or a print choice
        // ticked by an earlier test would change what the pages do here.
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        FrameTransferUnit::lastReceiptChoice = false;
        FrameTransferUnit::lastOverviewChoice = false;
        TransferUnit::backdatedNotice() = 0;

        form.resize(1280, 800);
        form.show();
        keys = std::make_unique<TFrameKeys>();
        keys->resize(1280, 800);
        keys->initLayout();
        keys->refreshPage();
        transfer = std::make_unique<TFrameTransfer>();
        // The registry gets plain pointers while the unique_ptr members keep the ownership. Code
        // that looks up a page's frame finds these two, so a command on the keys page reaches the
        // same transfer page the test looks at.
        UnitMorvek100Win::registerPageFrame(shell::pgKeys, keys.get());
        UnitMorvek100Win::registerPageFrame(shell::pgTransfer, transfer.get());
    }
    void TearDown() override
    {
        // The registry is emptied before the frames are deleted, otherwise it would hold pointers
        // to deleted pages. The services follow once the pages that may call them are gone, and
        // the base class comes last.
        UnitMorvek100Win::clearPageFrames();
        transfer.reset();
        keys.reset();
        shell::setPrintServices(nullptr);
        GridPrinting::setGridPrinting(nullptr);
        platform::setDesktopServices(nullptr);
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        ListFieldsUnit::resetDictionary();
        WideSLUnit::closeInstanceTempFolder();
        WideSLUnit::internal::setTempParent({});
        PgmSet().baseFolder = m_oldBase;
        PgmSet().dataFolder = m_oldData;
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        KeysFixture::TearDown();
    }
    // Joins the texts of the messages shown so far, with "|" between them. It explains a failed
    // check, and one test searches it for a refusal. The list is not cleared between steps, so a
    // check that some message did not appear must come before the step that is meant to raise it.
    QString shownTexts() const
    {
        QStringList texts;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            texts << r.text;
        return texts.join(QLatin1Char('|'));
    }
    // Enters a key through the page's own fields and saves it, so the page's checks and its
    // history entry take part. The new id is read from CurrentKeyId, which the page leaves on the
    // saved key; callers compare it with 0 before going on. The key stays the current one, and
    // later steps build on that.
    int64_t createKey(const QString& name, const QString& total, const QString& cabinetCount)
    {
        EXPECT_TRUE(keys->newRecord(KeyClass));
        keys->KeyNameEd->setText(name);
        keys->KeyTotalEd->setText(total);
        // The cabinet is chosen by its id and not by its caption. The explicit qlonglong matters
        // because int64_t can be a different type of the same size, and findData compares the
        // stored variants.
        keys->CabInFrame->CabinetCombo->setCurrentIndex(
            keys->CabInFrame->CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabA)));
        keys->CabInFrame->CntEd->setText(cabinetCount);
        EXPECT_TRUE(keys->runCommand('S')) << shownTexts().toStdString();
        return FrameKeysUnit::CurrentKeyId;
    }

    QString m_oldBase, m_oldData;
    int64_t person = 0;
    // Before the windows, so it outlives them.
    std::optional<morvek::test::ScopedLanguage> m_language;
    // Members are destroyed in reverse order, so the recorder declared here outlives the form and
    // both pages, which may still hold on to the services.
    platform::RecordingDesktopServices desktop;
    TContentForm form;
    std::unique_ptr<TFrameKeys> keys;
    std::unique_ptr<TFrameTransfer> transfer;
};

// Follows one key through creation, issue, receipt, history and lists. Each stage builds on the
// stock left by the one before: 5 of 5 after the creation, 4 of 5 after the issue, and one piece
// with Paula.
TEST_F(MainRoadTest, ANewKeyIsIssuedWithItsReceiptKeptAndTheListsPrinted)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed: no PDF can be written";

    // A new key, five of them, kept in cabinet A.
    const int64_t newKey = createKey(QStringLiteral("K 99"), QStringLiteral("5"), QStringLiteral("5"));
    ASSERT_NE(newKey, 0);
    EXPECT_EQ(db().getValue(newKey, "cnt"), "5");
    // The call returns the lines as they are now, so the list is fetched again after the booking.
    // The check for an empty list protects last().
    QList<QByteArray> lines = historyLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("a=New") && lines.last().contains("5 / 5")) << lines.last().constData();
    // The saved cabinet row shows what was entered.
    EXPECT_EQ(keys->CabInFrame->CntEd->text(), QStringLiteral("5"));

    // Issued to Paula with the receipt: the print window names her, the PDF holds her and the key, and it is
    // kept in the year's documents.
    FrameTransferUnit::lastReceiptChoice = true;
    // The receipt choice has to be set before this call, which ticks the box from it. The call
    // names the person but not newKey: the key createKey left current is the one issued, as its
    // count falling from 5 to 4 shows.
    ASSERT_TRUE(transfer->prepareTransfer(tmIssue, person, 0, {}, {}, {}, 0, nullptr, {}, {}));
    EXPECT_TRUE(transfer->PrintCheck->isChecked());
    // These start with the opposite of what is expected. If a window never opens, its callback
    // does not run and the checks below fail instead of passing by default.
    QStringList offered;
    QString receiptText;
    bool keepOffered = false;
    bool spreadsheetOffered = true;
    {
        Answers answers(&form);
        // The answers are queued before the click because both windows open and close inside it.
        // They are given in the order in which the windows appear: first the choice of what to
        // print, then the window shown after the PDF.
        answers.next<TPrintSelectFrame>([&](TPrintSelectFrame* f) {
            for (QRadioButton* r : f->WhatBox->findChildren<QRadioButton*>())
                if (r->isVisible())
                    offered << r->text();
            spreadsheetOffered = f->ExcelRadio->isEnabled();
            f->hostWindowFrame()->okBtnClick();
        });
        answers.next<TAfterPDFFrame>([&](TAfterPDFFrame* f) {
            // isHidden asks about the button alone, whereas isVisible would also depend on whether
            // the windows around it are shown.
            keepOffered = !f->KeepBtn->isHidden();
            // A recorded request is a word, a colon and the path. section(':', 1) takes all that
            // follows the first colon, so a further colon in the path does no harm. With no
            // request recorded the path stays empty, and so does the text.
            receiptText =
                pdfText(desktop.requests().isEmpty() ? QString() : desktop.requests().last().section(u':', 1));
            f->KeepBtn->click();
        });
        transfer->TransferApplyBtn->click();
    }
    EXPECT_EQ(db().getValue(newKey, "cnt"), "4");
    EXPECT_EQ(offered, QStringList{QStringLiteral("Quittung zur Ausgabe an Paula Prell")})
        << shownTexts().toStdString();
    // Name and key must both be in the text: either one alone could come from a different
    // document.
    EXPECT_TRUE(receiptText.contains(QStringLiteral("Paula Prell")) && receiptText.contains(QStringLiteral("K 99")))
        << receiptText.toStdString();
    EXPECT_TRUE(keepOffered);
    // No licensee is set here: the head starts with the number.
    EXPECT_FALSE(headStartsWithSeparator(receiptText)) << receiptText.toStdString();
    EXPECT_FALSE(spreadsheetOffered) << "a receipt is a PDF only";
    // The year comes from the program's clock and not from the system's, so the folder looked into
    // is the one the program files under, even when that clock is set.
    const QString year = QString::number(platform::now().date().year());
    const QStringList kept = QDir(folder() + QStringLiteral("/Documents/") + year).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(u',').toStdString() << shownTexts().toStdString();
    // The name is made of date, time with a dot, running number and an identifier in braces. The
    // number may have leading zeros but must not be zero: "#0007" matches and "#0000" does not.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d #0*[1-9]\d* \{[0-9A-Fa-f-]{36}\}\.pdf$)"))
            .match(kept.first())
            .hasMatch())
        << kept.first().toStdString();
    // The log now ends with the entry for the kept PDF, which was therefore written after the one
    // for the handover.
    lines = historyLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("a=Pdf") && lines.last().contains("sqnr=")) << lines.last().constData();

    // The key's history: the new key with its stock, then the issue to Paula.
    TFrameHistory history;
    history.resize(1280, 800);
    history.setupGrid();
    history.showHistory(KeyClass, newKey, QStringLiteral("K 99"));
    QStringList rows;
    // Row 0 is the heading, so reading starts at 1. The cells are joined with "|" to make a
    // failure readable and are split again below, which works as long as no cell contains that
    // sign.
    for (int r = 1; r < history.HistoryGrid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < history.HistoryGrid->colCount(); ++c)
            cells << history.HistoryGrid->cell(c, r).trimmed();
        rows << cells.join(u'|');
    }
    // Two rows, although the log has also gained an entry for the PDF: that one does not count as
    // history of the key.
    ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
    const struct
    {
        QString action, stock, person;
    } expected[] = {{QStringLiteral("Neu"), QStringLiteral("5 / 5"), QString()},
                    {QStringLiteral("Ausgabe"), QStringLiteral("4 / 5"), QStringLiteral("Paula Prell")}};
    for (int i = 0; i < 2; ++i) {
        const QStringList cells = rows.at(i).split(u'|');
        // value() gives an empty string for a column that is not there, so a row that is too short
        // fails the comparison instead of stopping the program.
        EXPECT_EQ(cells.value(HistoryLogic::ColAction), expected[i].action) << rows.at(i).toStdString();
        EXPECT_EQ(cells.value(HistoryLogic::ColStock), expected[i].stock) << rows.at(i).toStdString();
        // An empty expected person means that nothing is checked, as for the creation. For the
        // issue the name may stand in any column.
        if (!expected[i].person.isEmpty()) {
            EXPECT_TRUE(cells.contains(expected[i].person)) << rows.at(i).toStdString();
        }
    }

    // The key list and the key's holders list, each through the print window into a PDF.
    const struct
    {
        // Each entry is a way to print and the pattern its PDF must contain. " +" bridges the
        // blanks between the columns, and the closing \b keeps a total of 5 from being satisfied
        // by 50.
        const char* what;
        std::function<bool()> print;
        QString row;
    } lists[] = {
        // The computed columns too: the key's stock and total.
        {"keys", [&] { return keys->printKeyLists(false); }, QStringLiteral(R"(K 99 +4 +5\b)")},
        {"holders", [&] { return keys->printHoldersList(); }, QStringLiteral(R"(Paula Prell +1\b)")},
        // The same lists from the pop-up menus of the key list and of the holders grid.
        {"keys from the list's menu",
         [&] {
             // Calling the menu's popup handler first brings the items up to date, as opening the
             // menu would. Without it the item could still be enabled or disabled for an earlier
             // state.
             keys->KeysPopupPopup();
             return triggerEnabled(keys->KeysPrint1);
         },
         QStringLiteral(R"(K 99 +4 +5\b)")},
        {"holders from the grid's menu",
         [&] {
             keys->updatePossessionActions();
             return triggerEnabled(keys->KeyPrintOwners1);
         },
         QStringLiteral(R"(Paula Prell +1\b)")},
    };
    // The lists are printed from the page's current record, so the key is shown again now that one
    // piece is issued.
    keys->showRecord(newKey);
    for (const auto& list : lists) {
        SCOPED_TRACE(list.what);
        QString text;
        // Starts as true, so a PDF window that never opened is reported as well. All three
        // variables are made anew in each round, and no result carries over from the list before.
        bool listKeepOffered = true;
        bool printed = false;
        {
            Answers answers(&form);
            answers.next<TPrintSelectFrame>([](TPrintSelectFrame* f) { f->hostWindowFrame()->okBtnClick(); });
            answers.next<TAfterPDFFrame>([&](TAfterPDFFrame* f) {
                listKeepOffered = !f->KeepBtn->isHidden();
                text = pdfText(desktop.requests().isEmpty() ? QString() : desktop.requests().last().section(u':', 1));
                f->hostWindowFrame()->okBtnClick();
            });
            printed = list.print();
        }
        EXPECT_TRUE(printed) << shownTexts().toStdString();
        EXPECT_TRUE(QRegularExpression(list.row).match(text).hasMatch()) << text.toStdString();
        // Unlike the receipt, a printed list cannot be kept among the documents.
        EXPECT_FALSE(listKeepOffered);
        EXPECT_FALSE(headStartsWithSeparator(text)) << text.toStdString();
    }
}

// Settings, sheet "Druckvorlagen": a template button hides the settings, opens the installed template editor,
// whose preview prints a sample receipt of a key and of a person holding keys; the settings come back after.
TEST_F(MainRoadTest, ATemplateButtonOfTheSettingsOpensTheEditorWithASampleToPreview)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed: no PDF can be written";
    // The sample needs a key and a person who holds one, so the fixture's key is linked to Paula
    // before the settings open.
    db().link(key, person, KeyClass, PersonClass);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    bool enabled = false, settingsHidden = false, settingsBack = false;
    QString preview;
    {
        Answers answers(&form);
        // The two callbacks are nested. The click in this one opens the editor and comes back only
        // after the editor's callback has cancelled it, so the line after the click already sees
        // the state after the editor.
        answers.next<TSettingsFrame>([&](TSettingsFrame* f) {
            QPushButton* button = f->findChild<QPushButton*>(QStringLiteral("TemplateBtn11"));
            enabled = button && button->isEnabled();
            if (button)
                button->click();
            settingsBack = f->hostWindowFrame()->isVisible();
            f->CloseBtn->click();
        });
        answers.next<THtmlEditorFrame>([&](THtmlEditorFrame* e) {
            // Asked while the editor is open, when the settings frame still exists inside the form
            // but must not be visible.
            settingsHidden = !form.findChild<TSettingsFrame*>()->isVisible();
            // An empty new template gets the built-in one first; the second click prints it.
            e->PreviewBtn->click();
            e->PreviewBtn->click();
            // Both clicks are over by now, so the last request belongs to the second one, which
            // prints the sample.
            preview = pdfText(desktop.requests().isEmpty() ? QString() : desktop.requests().last().section(u':', 1));
            e->hostWindowFrame()->cancelBtnClick();
        });
        SettingsUnit::showSettingsPage(&form, true);
    }
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(settingsHidden);
    EXPECT_TRUE(settingsBack);
    EXPECT_TRUE(preview.contains(QStringLiteral("Paula Prell")) && preview.contains(QStringLiteral("K 17")))
        << preview.toStdString() << shownTexts().toStdString();
}

TEST_F(MainRoadTest, ADeskUserHandsOverTheKeysOfTheirOwnCabinetOnly)
{
    // A new key kept in cabinet A, the fixture's key in cabinet B; the desk user is linked to cabinet A and
    // may issue and return there only.
    const int64_t own = createKey(QStringLiteral("ES N01 0.01"), QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_NE(own, 0);
    db().link(key, cabB, KeyClass, CabinetClass);
    db().setValue(key, "cnt", "4");
    // The rights set below are bound to cabinets, and this link makes cabinet A the user's own.
    // The fixture's key was linked to cabinet B above, so the two keys differ in just what the
    // rights ask about.
    db().link(user, cabA, 1, CabinetClass);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // A reference to the program's current user, so the rights set through it apply at once to the
    // pages.
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    auth.rights[UserCanKeyIssue] = UaAssignedCabinet;
    auth.rights[UserCanKeyReturn] = UaAssignedCabinet;
    // The refusal is fetched from the program's own texts, so the checks do not depend on its
    // wording.
    const QString refused = UnitMorvek100::getText(65);

    // Issued from the keys page to Paula.
    keys->showRecord(own);
    keys->KeyTransferBtnClick();
    ASSERT_TRUE(transfer->logic().pending()) << shownTexts().toStdString();
    // Started from the keys page the booking has no receiver yet, unlike the tests that pass the
    // person to prepareTransfer.
    transfer->logic().selectNewHolder(person);
    transfer->TransferApplyBtn->click();
    EXPECT_FALSE(transfer->logic().pending()) << shownTexts().toStdString();
    EXPECT_EQ(db().getValue(own, "cnt"), "1");

    // Returned from her row in the holders grid.
    keys->showRecord(own);
    int row = -1;
    // Rows may carry no owner or a different kind of object, and the cast then gives null and the
    // row is passed over. The search ends at the first match; row stays -1 without one, and 0
    // would be the heading, hence the check for more than 0.
    for (int r = 1; r < keys->OwnersGrid->rowCount() && row < 0; ++r)
        if (const auto* p = dynamic_cast<const TOwnerInfo*>(keys->OwnersGrid->object(0, r)); p && p->holderId == person)
            row = r;
    ASSERT_GT(row, 0);
    WordWrapUnit::selectGridRow(keys->OwnersGrid, row);
    // Works from the selected row, so the row must be chosen first. It only prepares the return;
    // the stock goes from 1 back to 2 with the click on the apply button.
    keys->returnPossession();
    ASSERT_TRUE(transfer->logic().pending()) << shownTexts().toStdString();
    transfer->TransferApplyBtn->click();
    EXPECT_FALSE(transfer->logic().pending()) << shownTexts().toStdString();
    EXPECT_EQ(db().getValue(own, "cnt"), "2");
    // Has to stand before the next step, because the messages add up and the refusal provoked
    // there would be found here as well.
    EXPECT_FALSE(shownTexts().contains(refused)) << shownTexts().toStdString();

    // The key of cabinet B is refused with the rights message, and nothing is prepared.
    keys->showRecord(key);
    keys->KeyTransferBtnClick();
    EXPECT_TRUE(shownTexts().contains(refused)) << shownTexts().toStdString();
    EXPECT_FALSE(transfer->logic().pending());
    // The refused key keeps its 4 pieces, so the message was not merely shown beside a booking
    // that went through.
    EXPECT_EQ(db().getValue(key, "cnt"), "4");
}

// A receipt kept in the window after its PDF is offered at once in the holders grid the booking went back to,
// without another key chosen first.
TEST_F(MainRoadTest, AKeptReceiptIsShownFromTheHoldersGridAtOnce)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed: no PDF can be written";
    // As the program starts: the pages' services are in place before any booking.
    pages::installPageServices();
    // A local object, so the services are removed even when an ASSERT leaves the test early, and
    // before TearDown deletes the pages.
    const struct Cleanup
    {
        ~Cleanup() { shell::setPageServices(nullptr); }
    } cleanup;
    // Hides the fixture's key of the same name: from here on key means the new one.
    const int64_t key = createKey(QStringLiteral("K 7"), QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_NE(key, 0);
    FrameTransferUnit::lastReceiptChoice = true;
    ASSERT_TRUE(transfer->prepareTransfer(tmIssue, person, 0, {}, {}, {}, 0, nullptr, {}, {}));
    ASSERT_TRUE(transfer->PrintCheck->isChecked());
    {
        Answers answers(&form);
        answers.next<TPrintSelectFrame>([](TPrintSelectFrame* f) { f->hostWindowFrame()->okBtnClick(); });
        answers.next<TAfterPDFFrame>([](TAfterPDFFrame* f) { f->KeepBtn->click(); });
        transfer->TransferApplyBtn->click();
    }
    const QString year = QString::number(platform::now().date().year());
    const QStringList kept = QDir(folder() + QStringLiteral("/Documents/") + year).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << shownTexts().toStdString();
    // The booking has returned to the same key by itself. The test must not call showRecord here,
    // since that would refresh the grid whose state is in question.
    ASSERT_EQ(keys->currentId(), key);

    const QStringList holders = morvek::test::gridColumn(keys->OwnersGrid, 0);
    const auto found = std::find_if(holders.begin(), holders.end(),
                                    [](const QString& cell) { return cell.contains(QStringLiteral("Paula Prell")); });
    ASSERT_NE(found, holders.end()) << holders.join(u'|').toStdString();
    // The column read above starts below the heading, so its index counts data rows. The fixed
    // rows are added to get the grid's own row: with one heading row, index 0 is row 1.
    const int row = static_cast<int>(found - holders.begin());
    // The booking itself has already left requests behind, so only a growing number proves that
    // the menu item opened something.
    const qsizetype before = desktop.requests().size();
    QMenu* menu = morvek::test::openGridRowMenu(keys->OwnersGrid, keys->OwnersGrid->fixedRows() + row);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(morvek::test::clickMenuItem(menu, "ShowReceipt1")) << "Show receipt is offered";
    ASSERT_GT(desktop.requests().size(), before) << shownTexts().toStdString();
    // The request names the file in the documents folder, so the kept copy is opened and not the
    // PDF made for printing.
    EXPECT_TRUE(desktop.requests().last().contains(kept.first())) << desktop.requests().last().toStdString();
}

// With only the pad ticked, as the page prepares an issue where a pad is set up, the booking makes the receipt the
// pad is to sign and hands it to the pad's program (a script stands in for it); the signed copy is kept.
TEST_F(MainRoadTest, ABookingWithOnlyThePadTickedHandsTheReceiptToThePad)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed: no PDF can be written";
    const QString machine = folder() + QStringLiteral("/machine");
    const QString program = machine + QStringLiteral("/signer");
    ASSERT_TRUE(QDir().mkpath(machine));
    {
        // Records the PDF it was given and writes the signed copy beside it.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The order of the steps matters. The signed copy is written first and the note of the
        // path last, so a note that can be read means the copy is complete. The note is written
        // under another name and then renamed, so that a reader does not meet it half written.
        script.write("#!/bin/sh\ncp \"$1\" \"$1.out.pdf\"\nprintf '%s\\n' \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n");
        script.close();
        // Without the execute permission the script could not be started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(machine + QStringLiteral("/ExternalPrograms.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SignaturePad3]\nProgram=" + program.toUtf8() + '\n');
    }
    // The folder is set first, then the earlier state is dropped and the pad installed, so that
    // the pad is set up from the file written above.
    ToolRunUnit::setMachineSettingsFolder(machine);
    SignaturePadUnit::resetForTests();
    SignaturePadUnit::installSignaturePad();
    const struct Cleanup
    {
        ~Cleanup()
        {
            DocumentSeams::setSignaturePad(nullptr);
            SignaturePadUnit::resetForTests();
            ToolRunUnit::setMachineSettingsFolder({});
        }
    } cleanup;
    // Gives the path the script was called with, or an empty string while there is no note yet.
    // That makes it usable both as the condition to wait for and as the result.
    const auto padArguments = [&program] {
        QFile log(program + QStringLiteral(".args"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).trimmed() : QString();
    };

    const int64_t key = createKey(QStringLiteral("K8"), QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_NE(key, 0);
    ASSERT_TRUE(transfer->prepareTransfer(tmIssue, person, 0, {}, {}, {}, 0, nullptr, {}, {}));
    auto* pad = transfer->findChild<QCheckBox*>(QStringLiteral("getSignatureCheck"));
    ASSERT_NE(pad, nullptr);
    // This is the case under test: the pad's box is ticked by the page and both print boxes are
    // not, so the receipt can come only from the pad's choice.
    ASSERT_TRUE(pad->isChecked());
    ASSERT_FALSE(transfer->PrintCheck->isChecked());
    ASSERT_FALSE(transfer->BestandCheck->isChecked());
    bool padOffered = false;
    QString signedPdf;
    {
        Answers answers(&form);
        answers.next<TPrintSelectFrame>([&](TPrintSelectFrame* f) {
            padOffered = f->SignPadCheck->isEnabled() && f->SignPadCheck->isChecked();
            f->hostWindowFrame()->okBtnClick();
        });
        answers.next<TAfterPDFFrame>([&](TAfterPDFFrame* f) {
            // The program runs on its own: it has signed once it has recorded what it was given.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !padArguments().isEmpty(); }, 10000));
            // The script adds to the whole name it was given: "/x/a.pdf" becomes
            // "/x/a.pdf.out.pdf". The button that keeps the document is pressed only after the
            // wait, when that copy exists.
            signedPdf = padArguments() + QStringLiteral(".out.pdf");
            f->KeepBtn->click();
        });
        transfer->TransferApplyBtn->click();
    }
    EXPECT_EQ(db().getValue(key, "cnt"), "1");
    EXPECT_TRUE(padOffered);
    ASSERT_TRUE(padArguments().endsWith(QStringLiteral(".pdf"))) << shownTexts().toStdString();
    const QString year = QString::number(platform::now().date().year());
    const QStringList kept = QDir(folder() + QStringLiteral("/Documents/") + year).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << shownTexts().toStdString();
    // Reads the file in the documents folder and not the one given to the pad. The script copies
    // the PDF unchanged, so the receipt's text must still be in it.
    const QString text = pdfText(folder() + QStringLiteral("/Documents/") + year + u'/' + kept.first());
    EXPECT_TRUE(text.contains(QStringLiteral("Paula Prell")) && text.contains(QStringLiteral("K8")))
        << text.toStdString();
    EXPECT_FALSE(signedPdf.isEmpty());
}

TEST_F(MainRoadTest, ThreeRememberedKeysAreIssuedFromTheBasketWithTheirProtocol)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed: no PDF can be written";
    // The tool services must be in place before the first key is remembered, as that goes through
    // shell::toolServices().
    ToolsUnit::installToolServices();
    const struct Cleanup
    {
        ~Cleanup()
        {
            // The window goes before the table it shows is cleared. The table is shared by the
            // whole program, so it is given back its heading and a first row for the next test.
            BasketWinUnit::destroyBasketForm();
            TBasketTable* basket = BasketTableUnit::BasketTable();
            basket->clear(true);
            basket->buildHeader();
            basket->getRow(1);
            shell::setToolServices(nullptr);
        }
    } cleanup;
    QList<int64_t> basketKeys;
    for (const char* name : {"B 1", "B 2", "B 3"}) {
        basketKeys << createKey(QString::fromLatin1(name), QStringLiteral("2"), QStringLiteral("2"));
        ASSERT_NE(basketKeys.last(), 0);
        ASSERT_TRUE(shell::toolServices().rememberRecord(basketKeys.last(), true));
    }
    TBasketForm* basket = BasketWinUnit::BasketForm();
    ASSERT_NE(basket, nullptr);
    EXPECT_TRUE(basket->isVisible());
    // Taken after the three keys were created, so that only lines written by the basket's booking
    // are counted below.
    const int linesBefore = static_cast<int>(historyLines().size());

    // Selects all rows with the keyboard, so that the booking covers the three keys and not just
    // the current one.
    QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
    basket->ModeToPersonBtn->click();
    UnitMorvek100Win::selectComboId(basket->NewOwnerCombo, person);
    basket->PrintOverviewCheck->setChecked(true);
    QString protocolText;
    // Zero is what qpdf returns for a sound file, so the start value must be something else: if
    // the window never opens, the check at the end fails.
    int qpdfCheck = -1;
    {
        Answers answers(&form);
        answers.next<TPrintSelectFrame>([](TPrintSelectFrame* f) { f->hostWindowFrame()->okBtnClick(); });
        answers.next<TAfterPDFFrame>([&](TAfterPDFFrame* f) {
            const QString pdf = desktop.requests().isEmpty() ? QString() : desktop.requests().last().section(u':', 1);
            protocolText = pdfText(pdf);
            qpdfCheck = QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
            f->KeepBtn->click();
        });
        basket->ApplyBtn->click();
    }
    EXPECT_EQ(basket->lastResult().executedCount, 3) << shownTexts().toStdString();
    // Each key had 2 pieces, and one of each is issued, which leaves 1.
    for (int64_t k : basketKeys)
        EXPECT_EQ(db().getValue(k, "cnt"), "1");
    // One write transaction: one handover line per key.
    const QList<QByteArray> lines = historyLines();
    int transfers = 0;
    // Other entries, such as the one for the kept protocol, may stand among the new lines, so only
    // the handovers are counted and not the lines.
    for (int i = linesBefore; i < lines.size(); ++i)
        transfers += lines.at(i).contains("a=Trans") ? 1 : 0;
    EXPECT_EQ(transfers, 3);
    EXPECT_FALSE(basket->Grid->hasAnyItems());
    EXPECT_FALSE(basket->isVisible()) << "the empty basket hides";
    EXPECT_TRUE(protocolText.contains(QStringLiteral("Paula Prell"))) << protocolText.toStdString();
    // The PDF's text may lose the narrow blank inside a key's name.
    for (const char* name : {R"(\bB ?1\b)", R"(\bB ?2\b)", R"(\bB ?3\b)"})
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(name)).match(protocolText).hasMatch())
            << name << protocolText.toStdString();
    EXPECT_EQ(qpdfCheck, 0);
}

// From the persons page: the single receipt of a held key and the person list, each into a PDF.
TEST_F(MainRoadTest, PersonsPagePrintsAReceiptAndThePersonList)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed: no PDF can be written";
    {
        // The block ends before the page is made. The bracket, declared second, is closed first,
        // while the write access still holds, and the page then reads finished data.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // For a person with the id 12 this stores "E12=1|2024-03-01". The holding is written both
        // in this field and as a link between the two records.
        db().setValueW(key, "own", QStringLiteral("E%1=1|2024-03-01").arg(person));
        db().link(key, person, KeyClass, PersonClass);
    }
    TFramePersons persons;
    persons.resize(1280, 800);
    persons.initPage();
    persons.refreshPage();
    persons.showRecord(person);
    // The heading and the one key she holds.
    ASSERT_EQ(persons.KeyGrid->rowCount(), 2);
    WordWrapUnit::selectGridRow(persons.KeyGrid, 1);
    // Selecting a row from code is not a click, so the page's click handler is called to let it
    // take up the selected key.
    persons.KeyGridClick();
    // Runs one print command with its two windows answered and gives back the PDF's text. The
    // callbacks write to a local variable by reference, which is sound because the windows are
    // finished before print() returns.
    const auto printed = [&](const std::function<void()>& print) {
        QString text;
        Answers answers(&form);
        answers.next<TPrintSelectFrame>([](TPrintSelectFrame* f) { f->hostWindowFrame()->okBtnClick(); });
        answers.next<TAfterPDFFrame>([&](TAfterPDFFrame* f) {
            text = pdfText(desktop.requests().isEmpty() ? QString() : desktop.requests().last().section(u':', 1));
            f->hostWindowFrame()->okBtnClick();
        });
        print();
        return text;
    };
    const QString receipt = printed([&] { persons.PrintReceipt1Click(); });
    EXPECT_TRUE(receipt.contains(QStringLiteral("Paula Prell"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("K 17"))) << receipt.toStdString();
    const QString list = printed([&] { EXPECT_TRUE(persons.printPersons(false)) << shownTexts().toStdString(); });
    EXPECT_TRUE(list.contains(QStringLiteral("Paula Prell"))) << list.toStdString();
    // The caption comes from the program's own vocabulary, so the check holds in whatever language
    // is loaded.
    EXPECT_TRUE(list.contains(UnitMorvek100::getClassCaption(&db(), PersonClass, true).text)) << list.toStdString();
}

} // namespace

// With every page made, each shortcut names one command: two visible actions with one key leave Qt unable
// to choose, and the key does nothing.
TEST_F(MainRoadTest, NoTwoVisibleActionsOfTheMainWindowShareAShortcut)
{
    pages::installPageServices();
    TMorvekForm main;
    // Pages are made when they are first shown, so each one is visited; the actions of a page not
    // yet made would be missing from the comparison.
    for (int page = 0; page < shell::PageCount; ++page)
        main.pageChanged(page);
    QMap<QString, QStringList> owners;
    for (QAction* action : main.findChildren<QAction*>()) {
        // A shortcut limited to its own widget works only while that widget has the focus, so it
        // does not compete with the others and is left out.
        if (!action->isVisible() || action->shortcutContext() == Qt::WidgetShortcut)
            continue;
        // An action can have several shortcuts, and each is entered under its text form. An action
        // without a name is listed by its caption, so that a failure still shows which one it is.
        for (const QKeySequence& key : action->shortcuts())
            if (!key.isEmpty())
                owners[key.toString()] << (action->objectName().isEmpty() ? action->text() : action->objectName());
    }
    for (QShortcut* shortcut : main.findChildren<QShortcut*>())
        if (shortcut->isEnabled() && !shortcut->key().isEmpty())
            owners[shortcut->key().toString()] << shortcut->objectName();
    // Without entries the loop below would check nothing and pass. The later look for F9 confirms
    // that a known command was really collected.
    EXPECT_FALSE(owners.isEmpty());
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(u',').toStdString();
    EXPECT_TRUE(owners.contains(QStringLiteral("F9")));
    shell::setPageServices(nullptr);
}
