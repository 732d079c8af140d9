/*
 * Checks the key cabinets page together with the logic functions beneath it: deletion, the stock
 * column, access to the kept keys, saving, printing and column widths. The fixture builds on a
 * store with keys, a bunch, a user and two cabinets, and creates a refreshed page for each test.
 * Most tests prepare records and links directly in the store, show the cabinet and read the grid,
 * the recorded dialogs or the store again. Printing and translation rely on process-wide settings,
 * so the tests that change them also put them back.
 */
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/ListingGridFrameUnit.h"
#include "platform/DesktopServices.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/ListFieldsUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/store/StoreTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using morvek::test::KeysFixture;
using namespace CabinetLogic;

namespace {

// Adds the cabinets page to the keys fixture. Changes made directly in the store appear on the
// page only after showRecord or refreshPage, so the tests call these again after each change.
class FrameCabinetTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        page = std::make_unique<TFrameCabinet>();
        page->resize(1280, 800);
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page must be gone before the base fixture takes down the store it reads from.
        page.reset();
        KeysFixture::TearDown();
    }
    // A key of its own kept in the cabinet.
    int64_t keptKey(const char* name, int64_t cabinet)
    {
        const int64_t id = db().newNamedRecord(KeyClass, name, {});
        db().link(id, cabinet, KeyClass, CabinetClass);
        return id;
    }
    // Row 0 holds the headings and is left out, so the size of the result is the number of rows
    // below them. A blank row still counts as a row.
    QStringList gridColumn(int col) const
    {
        QStringList cells;
        const TStringGrid* g = page->KeysListingGridFrame->Grid;
        for (int r = 1; r < g->rowCount(); ++r)
            cells << g->cell(col, r);
        return cells;
    }

    std::unique_ptr<TFrameCabinet> page;
};

} // namespace

TEST_F(FrameCabinetTest, OnlyActiveKeysAndBunchesKeepACabinet)
{
    const struct
    {
        const char* what;
        // Receives the id of a new cabinet made for the case, so what one case links can't keep
        // the cabinet of another.
        std::function<void(int64_t)> arrange;
        bool deletable;
    } cases[] = {
        {"empty", [](int64_t) {}, true},
        {"an inactive key still linked",
         [&](int64_t cab) {
             // Once the key is inactive, the link from the cabinet to it is written again, in that
             // direction only. The cabinet then surely points to an inactive key, whatever
             // deactivating did to the links, and must still be deletable.
             const int64_t k = keptKey("Alt", cab);
             db().deactivateRecord(k);
             db().addLinkOneWay(cab, k, KeyClass);
         },
         true},
        {"an active bunch", [&](int64_t cab) { db().link(bunch, cab, BunchClass, CabinetClass); }, false},
        {"an active key", [&](int64_t cab) { keptKey("Neu", cab); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t cab = db().newNamedRecord(CabinetClass, c.what, {});
        c.arrange(cab);
        page->showRecord(cab);
        // Emptied so that the count below covers just the message of this one call.
        m_ui->dialogs.clear();
        EXPECT_EQ(page->canDelete(), c.deletable);
        // A refusal is told in exactly one box, and a permitted deletion asks nothing at this
        // stage.
        EXPECT_EQ(m_ui->dialogs.shown().size(), c.deletable ? 0 : 1);
        if (!c.deletable) {
            EXPECT_EQ(m_ui->dialogs.lastText(), FrameCabinetUnit::getText(4));
        }
    }
}

TEST_F(FrameCabinetTest, CountColumnTakesLinkOrOwnValues)
{
    const struct
    {
        const char* what;
        // The first two are stored on the link between key and cabinet, the last two on the key
        // itself. Link values belong to one cabinet; the key's own values don't say which cabinet
        // they mean.
        QByteArray ct, tl, cnt, total;
        // With the key in two cabinets its own "2" of "10" can't be assigned to either, so the
        // cell stays empty instead of showing the stock twice.
        bool secondCabinet;
        // A tab, the count, a slash, the total and a closing blank. A one-character total gets two
        // more blanks in front: "12" gives "/ 12 " and "5" gives "/   5 ". A missing total is
        // treated as "?" and padded the same way.
        QString cell;
    } cases[] = {
        {"link values", "3", "12", {}, {}, false, QStringLiteral("\t3 / 12 ")},
        {"a one-character total is padded", "4", "5", {}, {}, false, QStringLiteral("\t4 /   5 ")},
        {"only a count: the total is a padded \"?\"", "3", {}, {}, {}, false, QStringLiteral("\t3 /   ? ")},
        {"own values in one cabinet", {}, {}, "2", "10", false, QStringLiteral("\t2 / 10 ")},
        {"own values, two cabinets", {}, {}, "2", "10", true, QString()},
        {"nothing", {}, {}, {}, {}, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new key for each case, so values set on an earlier link or key don't carry over.
        const int64_t k = keptKey("K", cabA);
        // An empty value is not written at all, so the link really lacks the attribute in those
        // cases.
        if (!c.ct.isEmpty())
            db().setLinkAttribute(k, cabA, "ct", c.ct);
        if (!c.tl.isEmpty())
            db().setLinkAttribute(k, cabA, "tl", c.tl);
        db().setValue(k, "cnt", c.cnt);
        db().setValue(k, "total", c.total);
        if (c.secondCabinet)
            db().link(k, cabB, KeyClass, CabinetClass);
        EXPECT_EQ(stockCell(db(), k, cabA), c.cell);
    }
}

TEST_F(FrameCabinetTest, TheGridShowsTheKeptKeysUnlessAccessIsLimited)
{
    const int64_t k = keptKey("K 20", cabA);
    // The position is stored as "7" but appears in the grid as " 7", with a blank in front of the
    // single digit.
    db().setLinkAttribute(k, cabA, "po", "7");
    db().link(bunch, cabA, BunchClass, CabinetClass);
    page->refreshPage();
    page->showRecord(cabA);
    // One row for the key and one for the bunch: both count as contents of the cabinet.
    EXPECT_EQ(gridColumn(0).size(), 2);
    EXPECT_TRUE(gridColumn(0).contains(QStringLiteral(" 7")));
    EXPECT_EQ(page->KeysListingGridFrame->rowId(1) != 0, true);

    // Limited to assigned cabinets and not among this one's users: the cabinet shows, its keys do not.
    db().setValue(user, "saco", "1");
    page->showRecord(cabA);
    EXPECT_EQ(page->currentId(), cabA);
    // The cells are joined and trimmed because a grid without keys may still have a blank row. The
    // names decide, not the number of rows.
    EXPECT_TRUE(gridColumn(1).join(QString()).trimmed().isEmpty());
    // The link makes the user one of this cabinet's users, which lifts the limit for it. Both rows
    // are back after the next showRecord.
    db().link(cabA, user, CabinetClass, UserClass);
    page->showRecord(cabA);
    EXPECT_EQ(gridColumn(0).size(), 2);
}

TEST_F(FrameCabinetTest, UserLinksChangeOnlyWithTheUsersRight)
{
    const int64_t other = db().firstOfClass(UserClass) + 1;
    // The order matters. The pass with the right links the user to the cabinet; the pass without
    // it offers a different list, which must neither remove that link nor add the other one.
    for (TUserAuthorisation right : {UaYesAll, UaNo}) {
        SCOPED_TRACE(right == UaYesAll ? "with the right" : "without");
        UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] = right;
        TCabinetInput input;
        input.name = QStringLiteral("Schrank A");
        // The blanks are trimmed on saving, so the store holds "12".
        input.panels = QStringLiteral(" 12 ");
        input.users = std::make_unique<TItemList>();
        input.users->add(right == UaYesAll ? user : other);
        const TCabinetSaveResult result = saveCabinet(db(), cabA, input);
        // The missing right doesn't make the save fail. The cabinet's other fields are stored and
        // only the users' links are left alone.
        EXPECT_EQ(result.outcome, CabinetSaveOutcome::Saved);
        EXPECT_EQ(db().getValue(cabA, "pan"), "12");
        EXPECT_TRUE(db().isLinkedTo(cabA, UserClass, user));
        EXPECT_FALSE(db().isLinkedTo(cabA, UserClass, other));
    }
    // The box is open only with the right.
    page->showRecord(cabA);
    // The last pass of the loop left the user without the right, so the page is now looked at in
    // that state.
    ASSERT_TRUE(page->startEdit());
    EXPECT_FALSE(page->UsersBox->isEnabled());
    page->CancelBtnClick();
}

// A Save the data folder refuses is told in one box, with the real reason (the file could not be written), not first
// as a write access that could not be reserved for the users' links; the input stays for the next Save, which stores
// it with those links.
TEST_F(FrameCabinetTest, AFailedSaveIsToldInOneBoxAndTheNextSaveStoresIt)
{
    // With this right the save also covers the users' links, which is where a second message could
    // come from.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] = UaYesAll;
    page->show();
    // The clicks below are real mouse events, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->showRecord(cabA);
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("EdBtn")), Qt::LeftButton);
    ASSERT_EQ(page->editState(), TFrameMotherState::Editing);
    ASSERT_TRUE(page->UsersBox->isEnabled());
    page->PanelEd->setText(QStringLiteral("14"));
    auto* save = page->findChild<QAbstractButton*>(QStringLiteral("SaveBtn"));
    m_ui->dialogs.clear();
    {
        // Renaming files fails for as long as this object lives. The block ends right after the
        // click, so the second save works normally.
        morvek::test::ScopedFailingRenames failing;
        QTest::mouseClick(save, Qt::LeftButton);
    }
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
    // Text 1 names the file that could not be written and text 4 the access that could not be
    // reserved. Only the first may appear.
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(MiniDBUnit::getStoreText(1))) << m_ui->dialogs.lastText().toStdString();
    EXPECT_FALSE(m_ui->dialogs.lastText().contains(MiniDBUnit::getStoreText(4)));
    EXPECT_EQ(page->editState(), TFrameMotherState::Editing);
    EXPECT_EQ(page->PanelEd->text(), QStringLiteral("14"));
    // The new value must not remain in the open store either, or the page and the file would
    // disagree after the failure.
    EXPECT_NE(db().getValue(cabA, "pan"), "14");

    m_ui->dialogs.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    // A second store reads the folder afresh, so this check sees what was written and not what the
    // first store holds in memory.
    TMiniDB onDisk;
    ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(onDisk.getValue(cabA, "pan"), "14");
}

TEST_F(FrameCabinetTest, NamesAreUniqueIgnoringCase)
{
    page->NewBtnClick();
    // Differs from the fixture's "Schrank A" only in case and must therefore be refused.
    page->NameEd->setText(QStringLiteral("schrank a"));
    page->SaveBtnClick();
    // The page stays in New after the refusal, so typing another name and saving again completes
    // the same record.
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameCabinetUnit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119));
    page->NameEd->setText(QStringLiteral("Schrank C"));
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    EXPECT_EQ(db().getName(page->currentId()), "Schrank C");
}

TEST_F(FrameCabinetTest, PrintingWithoutACabinetMakesNoOrder)
{
    page->clearRecord();
    EXPECT_FALSE(page->printList(false));
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(34));
    // Without a cabinet the answer is 10, for nothing put out, and the null order is accepted
    // because it comes to no printing.
    EXPECT_EQ(page->printToTable(nullptr), 10);
}

// The installed text carries stored break markers; the message shows breaks, never the markers.
TEST_F(FrameCabinetTest, PrintingWithoutACabinetSaysWhyInLines)
{
    // Reads the language file from the source tree, because the markers in question are in its
    // stored texts.
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    page->clearRecord();
    EXPECT_FALSE(page->printList(false));
    const QString shown = m_ui->dialogs.lastText();
    // The language environment is shared by the process. The text was copied before, so it can be
    // checked after the reset.
    LngUnit::resetEnvironment();
    EXPECT_FALSE(shown.contains(QStringLiteral("#13#"))) << shown.toStdString();
    // Two carriage returns mean that the message is shown in three lines.
    EXPECT_EQ(shown.count(QLatin1Char('\r')), 2) << shown.toStdString();
}

TEST_F(FrameCabinetTest, TheCabinetListPrintsItsTitleAndDate)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    // Kept to be restored at the end, because the base folder applies to the whole process and
    // decides where the field list is looked for.
    const QString oldBase = PgmSet().baseFolder;
    PgmSet().baseFolder = folder() + QStringLiteral("/base/");
    // Forgets a field list loaded earlier, so the one copied into the new base folder is read.
    ListFieldsUnit::resetDictionary();
    morvek::test::writeFile(ListFieldsUnit::fieldsCsvPath(),
                            morvek::test::readFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Fields.csv")));
    wkHtmlToXDynamic::resetForTests();
    // Points the printing settings into the test folder, so the result doesn't depend on how this
    // machine is set up.
    wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    keptKey("K 30", cabA);
    page->showRecord(cabA);
    TPrintOrder order;
    order.transferMode = tmList;
    order.fileKind = PrintOrderUnit::fkPdf;
    // Choice 0 is the cabinet list. The end of the test uses 1, which this page doesn't know.
    order.choice = 0;
    // The built-in list template with the title and the date above the list.
    OutputQuittungUnit::makeDefaultListTemplate(order.templateSolution.html);
    // The two placeholders are filled in while printing; the checks on the PDF's text look for the
    // title and date they leave behind.
    order.templateSolution.html.replace(QStringLiteral("<body>"),
                                        QStringLiteral("<body><h1><!doc.title /></h1><p><!now.date /></p>"));
    order.pdfFileName = folder() + QStringLiteral("/cabinet.pdf");
    // 9 is the answer for a list that was put out, as against 10 for none.
    ASSERT_EQ(page->printToTable(&order), 9) << m_ui->dialogs.lastText().toStdString();
    QByteArray text;
    ASSERT_EQ(morvek::test::runProgram(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), order.pdfFileName, QStringLiteral("-")}, &text),
              0);
    // Today's date is needed in two forms: the display form is expected on the printed page, the
    // ISO form in the document's name.
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    QString iso;
    ParamsUnit::ymdToIsoText(iso, ParamsUnit::todayYmd());
    EXPECT_EQ(order.documentName, UnitMorvek100::getText(60) + QLatin1Char(' ') + iso);
    const QString shown = QString::fromUtf8(text);
    EXPECT_TRUE(shown.contains(QStringLiteral("Schrank A"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("K 30"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(today)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(FrameCabinetUnit::getText(5))) << shown.toStdString();
    // qpdf ends with 0 when its check finds no errors or warnings, so the PDF is tested as a file
    // as well as for its text.
    EXPECT_EQ(morvek::test::runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), order.pdfFileName}), 0);
    // A choice the list does not know puts nothing out.
    TPrintOrder other;
    other.choice = 1;
    EXPECT_EQ(page->printToTable(&other), 10);
    // The recording service is a local of this test, so its address must be withdrawn before the
    // test returns.
    platform::setDesktopServices(nullptr);
    wkHtmlToXDynamic::setMachineSettingsFile({});
    wkHtmlToXDynamic::resetForTests();
    ListFieldsUnit::resetDictionary();
    PgmSet().baseFolder = oldBase;
}

// On a 1280-pixel screen in English, whose caption of the users below is short, the list beside the wide grid is
// still wide enough for the cabinets' names.
TEST_F(FrameCabinetTest, ALongKeyNameShowsWholeWhereTheGridHasRoom)
{
    keptKey("GS Eingänge Technologiepark Nordflügel Haupteingang West", cabA);
    page->show();
    page->refreshPage();
    page->showRecord(cabA);
    // Column widths are settled while events are handled, so they are measured only afterwards.
    QApplication::processEvents();
    const TStringGrid* g = page->KeysListingGridFrame->Grid;
    const QStringList names = gridColumn(1);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        EXPECT_GE(g->colWidth(1), g->fontMetrics().horizontalAdvance(name) + 6) << name.toStdString();
    page->hide();
}

TEST_F(FrameCabinetTest, TheListShowsTheCabinetsNamesWholeInEnglish)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // The page is registered with German as the language of its own texts, then the environment is
    // switched to English and the page translated.
    LngUnit::registerForm(*LngEnv(), page.get(), langGerman);
    LngEnv()->setLanguage(langEnglish, langGerman);
    page->translateTexts();
    {
        // Write access and update bracket both end with this block, so the new cabinet is complete
        // before the page refreshes.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().newNamedRecord(CabinetClass, "Schlüsselschrank Pforte", {});
    }
    page->show();
    page->refreshPage();
    QApplication::processEvents();
    QListView* list = page->ListingFrame->listBox();
    // The fixture's two cabinets and the new one; without them the loop could pass on a list that
    // is too short to prove anything.
    ASSERT_GE(list->model()->rowCount(), 3);
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        // A row's text has parts separated by tabs, and the name is the part before the first one.
        // Measuring the whole text would demand too much width.
        const QString name = list->model()->index(r, 0).data().toString().section(QLatin1Char('\t'), 0, 0);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(name) + 8, list->viewport()->width()) << name.toStdString();
    }
    page->hide();
    // The environment knows the page by its address, so the page is unregistered while it still
    // exists.
    LngUnit::unregisterForm(*LngEnv(), page.get());
    LngUnit::resetEnvironment();
}

// Writes pictures of the page in Browse and while editing, for a person to judge; no result is
// compared.
TEST_F(FrameCabinetTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    db().link(key, cabA, KeyClass, CabinetClass);
    db().setLinkAttribute(key, cabA, "ct", "3");
    db().setLinkAttribute(key, cabA, "tl", "12");
    db().setLinkAttribute(key, cabA, "po", "1-3");
    // Thirty more keys with varied stock. For i = 1 this is "Büro 1. OG Raum 101" with 1 of 4 at
    // position 5. Positions run from 4 to 33, following the "1-3" of the first key.
    for (int i = 0; i < 30; ++i) {
        const int64_t k =
            keptKey(QStringLiteral("Büro %1. OG Raum %2").arg(i % 5).arg(100 + i).toUtf8().constData(), cabA);
        db().setValue(k, "cnt", QByteArray::number(i % 4));
        db().setValue(k, "total", QByteArray::number(i % 3 == 0 ? 12 : 4));
        db().setValue(k, "cabpos", QByteArray::number(4 + i));
    }
    db().link(cabA, user, CabinetClass, UserClass);
    db().setValue(cabA, "pan", "40");
    // 8 columns by 5 rows give the 40 places entered as the panel count, so the pictures show a
    // cabinet whose figures agree.
    db().setValue(cabA, "col", "8");
    db().setValue(cabA, "row", "5");
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        page->refreshPage();
        page->showRecord(cabA);
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Cabinet-%1.png").arg(size.width()));
        page->EdBtn->click();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Cabinet-edit-%1.png").arg(size.width()));
        // Cancelled so that nothing is stored and the larger size starts from Browse again.
        page->CancelBtn->click();
    }
}
