#include "exchange/ExchangeServices.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/PagesUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/GridPrinting.h"
#include "shell/ImportServices.h"
#include "shell/StringGrid.h"
#include "store/HolderUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/DeskUser.h"
#include "tests/support/GridMouse.h"
#include "tests/support/ScopedLanguage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

using morvek::test::KeysFixture;

namespace {

constexpr int KeyClass = 4, PersonClass = 5;

// Today is the fixture clock's 2024-03-05. Anna (Technik) holds "K 17" due today and "K 18" due tomorrow;
// Bert (Verkauf) leaves today and holds "K 19" without a deadline and "K 20" lost; the bunch holds "K 18"
// due in 20 days; cabinet A keeps "K 20" with a deadline passed a year ago; Carla holds "K 21" due 2030.
class FrameLimitsTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        anna = db().newNamedRecord(PersonClass, "Anna", {});
        db().setValueW(anna, "Abt", QStringLiteral("Technik"));
        db().setValueW(anna, "Nr", QStringLiteral("7"));
        bert = db().newNamedRecord(PersonClass, "Bert", {});
        db().setValueW(bert, "Abt", QStringLiteral("Verkauf"));
        db().setValueW(bert, "Out", QStringLiteral("2024-03-05"));
        carla = db().newNamedRecord(PersonClass, "Carla", {});
        const int64_t k18 = db().newNamedRecord(KeyClass, "K 18", {});
        const int64_t k19 = db().newNamedRecord(KeyClass, "K 19", {});
        const int64_t k20 = db().newNamedRecord(KeyClass, "K 20", {});
        const int64_t k21 = db().newNamedRecord(KeyClass, "K 21", {});
        db().setValueW(key, "own", QStringLiteral("E%1=1|2024-01-01|2024-03-05|x").arg(anna));
        db().setValueW(k18, "own",
                       QStringLiteral("E%1=2|2024-01-02|2024-03-06;H%2=1|2024-01-03|2024-03-25").arg(anna).arg(bunch));
        db().setValueW(k19, "own", QStringLiteral("E%1=1|2024-01-04").arg(bert));
        db().setValueW(k20, "own", QStringLiteral("F%1=1|2024-01-05;D%2=1|2023-01-01|2023-03-01").arg(bert).arg(cabA));
        db().setValueW(k21, "own", QStringLiteral("E%1=1|2024-01-06|2030-01-01").arg(carla));
    }
    // Each data row as "key/holder name".
    QStringList rows()
    {
        QStringList out;
        for (int r = 1; r < page.LimitsGrid->rowCount(); ++r)
            if (!page.LimitsGrid->cell(0, r).isEmpty())
                out << page.LimitsGrid->cell(0, r) + QLatin1Char('/') + page.LimitsGrid->cell(2, r).section(' ', 0, 0);
        return out;
    }

    // Presses the search button of the shown page; answers how many entries the grid then lists.
    int clickSearch()
    {
        QTest::mouseClick(page.SeekBtn, Qt::LeftButton);
        int found = 0;
        for (int r = 1; r < page.LimitsGrid->rowCount(); ++r)
            found += page.LimitsGrid->object(0, r) ? 1 : 0;
        return found;
    }

    TFrameLimits page;
    int64_t anna = 0, bert = 0, carla = 0;
};

TEST_F(FrameLimitsTest, PeriodsDepartmentsAndOrder)
{
    struct Case
    {
        int entry;
        const char* typed;
        const char* department;
        QStringList expected;
    };
    const QString cabinet = UnitMorvek100::OwnerTypeNames[UnitMorvek100::owAStorage].section(' ', 0, 0);
    const QStringList todayRows{"K 19/Bert", "K 20/" + cabinet, "K 17/Anna"};
    const Case cases[] = {
        // Leaving-date rows (no deadline) first, then by deadline; the lost key of the leaver is not listed.
        {0, nullptr, nullptr, todayRows},
        {1, nullptr, nullptr, todayRows + QStringList{"K 18/Anna"}},
        {2, nullptr, nullptr, todayRows + QStringList{"K 18/Anna", "K 18/Bund"}},
        {-1, "01.01.2030", nullptr, todayRows + QStringList{"K 18/Anna", "K 18/Bund", "K 21/Carla"}},
        // Bunch and storage entries stay whatever the department.
        {2, nullptr, "Technik", QStringList{"K 20/" + cabinet, "K 17/Anna", "K 18/Anna", "K 18/Bund"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        page.LimitsDaysCombo->setCurrentIndex(c.entry < 0 ? 0 : c.entry);
        if (c.typed)
            page.LimitsDaysCombo->setEditText(QString::fromLatin1(c.typed));
        page.DeptComboDropDown();
        page.DeptCombo->setCurrentIndex(c.department ? page.DeptCombo->findText(QString::fromLatin1(c.department)) : 0);
        const int found = page.searchDeadlines();
        EXPECT_EQ(found, c.expected.size());
        EXPECT_EQ(rows(), c.expected);
        EXPECT_TRUE(page.LimitsPrintBtn->isEnabled());
        EXPECT_TRUE(page.LimitsNoResultsPanel->isHidden());
    }
}

TEST_F(FrameLimitsTest, RowTextsTypedDateAndEmptyResult)
{
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    ASSERT_EQ(page.searchDeadlines(), 3);
    // Anna's row: the person with department and number, the dates in the user's format.
    QString issued, due;
    ParamsUnit::formatYmd(issued, (2024 << 16) | (1 << 8) | 1);
    ParamsUnit::formatYmd(due, (2024 << 16) | (3 << 8) | 5);
    EXPECT_EQ(page.LimitsGrid->cell(2, 3), QStringLiteral("Anna (Technik/7)"));
    EXPECT_EQ(page.LimitsGrid->cell(1, 3), QStringLiteral("1"));
    EXPECT_EQ(page.LimitsGrid->cell(3, 3), issued);
    EXPECT_EQ(page.LimitsGrid->cell(4, 3), due);
    EXPECT_EQ(page.LimitsGrid->cell(5, 3), QStringLiteral("x"));
    // The row actions follow the row: a storage entry has no holder to go to.
    page.LimitsGrid->setRow(2);
    page.LimitsGridClick();
    EXPECT_TRUE(page.LimitsGotoKeyBtn->isEnabled());
    EXPECT_FALSE(page.LimitsGotoMaBtn->isEnabled());
    page.LimitsGrid->setRow(3);
    page.LimitsGridClick();
    EXPECT_TRUE(page.LimitsGotoMa1->isEnabled());

    // A typed date is read and written back in the user's format.
    page.LimitsDaysCombo->setEditText(QStringLiteral("2030-01-01"));
    EXPECT_EQ(page.searchDeadlines(), 6);
    QString shown;
    ParamsUnit::formatYmd(shown, (2030 << 16) | (1 << 8) | 1);
    EXPECT_EQ(page.LimitsDaysCombo->currentText(), shown);

    // Nothing due: print off, the period's text over the grid; a typed date shows none.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int64_t id : {key, db().findByName("K 18", KeyClass, 0), db().findByName("K 19", KeyClass, 0),
                           db().findByName("K 20", KeyClass, 0)})
            db().setValueW(id, "own", QString());
    }
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    EXPECT_EQ(page.searchDeadlines(), 0);
    EXPECT_FALSE(page.LimitsPrintBtn->isEnabled());
    EXPECT_FALSE(page.LimitsNoResultsPanel->isHidden());
    EXPECT_EQ(page.LimitsNoResultsPanel->text(), LimitsLogic::getText(1));
    EXPECT_EQ(page.LimitsGrid->rowCount(), 2);
    // The notice follows a switch of the language at once, as the page's other texts do, and back.
    const QString german = page.LimitsNoResultsPanel->text();
    {
        morvek::test::ScopedLanguage english(langEnglish, langGerman);
        ASSERT_TRUE(english.loaded());
        page.translateTexts();
        EXPECT_EQ(page.LimitsNoResultsPanel->text(), LimitsLogic::getText(1));
        EXPECT_NE(page.LimitsNoResultsPanel->text(), german);
        EXPECT_FALSE(page.LimitsNoResultsPanel->isHidden());
    }
    page.translateTexts();
    EXPECT_EQ(page.LimitsNoResultsPanel->text(), german);
    page.LimitsDaysCombo->setEditText(QStringLiteral("2024-03-10"));
    EXPECT_EQ(page.searchDeadlines(), 0);
    EXPECT_TRUE(page.LimitsNoResultsPanel->isHidden());
}

// "Go to key" and "Go to holder" wait for a row the user selects (a click or the arrow keys), and a new
// search takes them away again; row 1 being the grid's current row is no choice.
TEST_F(FrameLimitsTest, GoToButtonsWaitForASelectedRow)
{
    page.resize(1000, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    const auto buttons = [this] {
        return std::pair{page.LimitsGotoKeyBtn->isEnabled(), page.LimitsGotoMaBtn->isEnabled()};
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(clickSearch(), 3);
        EXPECT_EQ(buttons(), std::pair(false, false));
        EXPECT_FALSE(page.LimitsGotoKey1->isEnabled());
        morvek::test::clickGridRow(page.LimitsGrid, 3);
        EXPECT_EQ(buttons(), std::pair(true, true)) << "Anna's row";
    }
    ASSERT_EQ(clickSearch(), 3);
    page.LimitsGrid->setFocus();
    QTest::keyClick(page.LimitsGrid, Qt::Key_Down);
    EXPECT_EQ(page.LimitsGrid->row(), 2);
    EXPECT_EQ(buttons(), std::pair(true, false)) << "the cabinet's row has no holder to go to";
}

// The menu of a right-clicked row acts on that row: "Go to person" is there for a holder's row, not for the
// cabinet's row above it.
TEST_F(FrameLimitsTest, ARightClickedRowIsTheOneItsMenuActsOn)
{
    page.resize(1000, 600);
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    ASSERT_EQ(page.searchDeadlines(), 3);
    for (const auto& [row, person] : {std::pair{3, true}, std::pair{2, false}}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(morvek::test::rightClickGridRow(page.LimitsGrid, row));
        EXPECT_EQ(page.LimitsGrid->row(), row);
        EXPECT_EQ(page.LimitsGotoMa1->isEnabled(), person);
    }
}

// A list long enough to be made in several pieces: every row reads as it reads made on its own from the
// possession, its holder's record and its dates (persons with commas, quotes and umlauts in their fields, copy
// ids, a bunch, a cabinet and a lost key among them).
TEST_F(FrameLimitsTest, ALongListReadsAsEachRowMadeOnItsOwn)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        std::vector<int64_t> persons;
        for (int i = 0; i < 40; ++i) {
            const int64_t id = db().newNamedRecord(PersonClass, "Person " + QByteArray::number(i), {});
            db().setValueW(id, "n", QStringLiteral("M\u00fcller, \"Hans\" %1").arg(i));
            db().setValueW(id, "Abt", i % 3 ? QStringLiteral("K\u00fcche") : QStringLiteral("Technik, \"Nord\""));
            db().setValueW(id, "Nr", QString::number(1000 + i));
            persons.push_back(id);
        }
        for (int k = 0; k < 700; ++k) {
            const int64_t item = db().newNamedRecord(KeyClass, "L " + QByteArray::number(k), {});
            const int64_t holder = persons[static_cast<size_t>(k % 40)];
            db().setValueW(
                item, "own",
                QStringLiteral("E%1=1|2023-%2-01|2024-0%3-0%4|Bem %5|||Kopie %6;H%7=1|2023-01-01|2024-02-0%4")
                    .arg(holder)
                    .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + k % 3)
                    .arg(1 + k % 9)
                    .arg(k)
                    .arg(k % 5 ? QString() : QString::number(k))
                    .arg(bunch));
        }
    }
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    const int found = page.searchDeadlines();
    ASSERT_GT(found, 1000);
    const auto shown = [](const QString& iso) {
        QString text;
        ParamsUnit::isoToDisplayDate(text, iso);
        return text;
    };
    const auto holderOf = [&](const TOwnerInfo& e) {
        QString text;
        QByteArray line;
        if (e.ownerType != UnitMorvek100::owAPerson || !db().getRecordLine(e.holderId, line)) {
            HolderUnit::holderText(text, {e.ownerType, e.holderId});
            return text;
        }
        TQStringList fields;
        fields.setCommaText(line);
        QByteArray bytes;
        UnitMorvek100::personWithDepartment(db(), bytes, e.holderId, fields, '(');
        return QString::fromUtf8(bytes).left(40);
    };
    const auto due = HolderUnit::collectDueHoldings(0, 0, {});
    due->sortByDeadline();
    ASSERT_EQ(due->count(), found);
    for (int i = 0; i < found; ++i) {
        const TOwnerInfo& e = *due->at(i);
        QString key = QString::fromUtf8(db().getCachedName(e.itemId));
        if (!e.copyId.isEmpty())
            key += QStringLiteral(" (") + e.copyId + QLatin1Char(')');
        QStringList expected{key, e.quantity, holderOf(e), shown(e.date), shown(e.deadline), e.remark};
        // The grid keeps no empty cells at a row's end.
        while (expected.size() > 1 && expected.constLast().isEmpty())
            expected.removeLast();
        ASSERT_EQ(page.LimitsGrid->rowCells(i + 1), expected) << i;
    }
    EXPECT_TRUE(page.LimitsGrid->rowCells(40).at(2).startsWith(QStringLiteral("M\u00fcller, \"Hans\"")));
}

TEST_F(FrameLimitsTest, DeadlineCheckAndShellCountDueToday)
{
    pages::installPageServices();
    EXPECT_EQ(shell::pageServices().countDueHoldings(), 3);
    EXPECT_EQ(FrameLimitsUnit::countDueToday(), 3);
    shell::setPageServices(nullptr);
    // The entry "Datum eingeben ..." offers today to edit, without a search.
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peTypeDate);
    page.LimitsDaysComboSelect(LimitsLogic::peTypeDate);
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    EXPECT_EQ(page.LimitsDaysCombo->currentText(), today);
    EXPECT_EQ(page.dueList(), nullptr);
}

// PDF/Print and Export put out the same listing: both wait for rows listed to a user who prints. Export reached
// anyway over no rows asks for no file, and without the print right it says why instead.
TEST_F(FrameLimitsTest, ExportIsOfferedBesidePdfPrintWhereRowsAreListed)
{
    const auto offered = [&] {
        EXPECT_EQ(page.ExportBtn->isEnabled(), page.LimitsPrintBtn->isEnabled());
        return page.ExportBtn->isEnabled();
    };
    // True when the press asked for a file.
    const auto pressAnyway = [&] {
        const qsizetype asked = m_ui->dialogs.fileDialogs().size();
        m_ui->dialogs.queueFileName(folder() + QStringLiteral("/due.csv"));
        page.ExportBtn->setEnabled(true);
        QTest::mouseClick(page.ExportBtn, Qt::LeftButton);
        return m_ui->dialogs.fileDialogs().size() > asked;
    };
    EXPECT_FALSE(offered()); // nothing searched yet
    EXPECT_FALSE(pressAnyway());

    page.LimitsDaysCombo->setEditText(QStringLiteral("2023-01-01"));
    ASSERT_EQ(clickSearch(), 0);
    EXPECT_FALSE(offered());
    EXPECT_FALSE(pressAnyway());

    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peMonth);
    ASSERT_EQ(clickSearch(), 5);
    EXPECT_TRUE(offered());
    EXPECT_TRUE(pressAnyway());

    UserAuthUnit::CurrentUserAuth().rights[UserCanPrint] = UaNo;
    ASSERT_EQ(clickSearch(), 5);
    EXPECT_FALSE(offered());
    const qsizetype told = m_ui->dialogs.shown().size();
    EXPECT_FALSE(pressAnyway());
    EXPECT_EQ(m_ui->dialogs.shown().size(), told + 1);
}

// The list shows no more than the persons list does: with Anna's building hidden, her holdings stay out and every
// other one is listed as the administrator sees it.
TEST_F(FrameLimitsTest, AHoldingOfAHiddenBuildingIsNotListed)
{
    int64_t mensa = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        mensa = db().newNamedRecord(RecordClass::Building, "K01 Mensa", {});
        db().link(anna, mensa, RecordClass::Person, RecordClass::Building);
        // The keys lock a door of a building the desk user sees.
        const int64_t library = db().newNamedRecord(RecordClass::Building, "K02 Bibliothek", {});
        const int64_t door = db().newNamedRecord(RecordClass::Door, "Bibliothek Eingang", {});
        db().link(door, library, RecordClass::Door, RecordClass::Building);
        for (const char* name : {"K 17", "K 18", "K 19", "K 20", "K 21"})
            db().link(db().findByName(name, KeyClass, 0), door, RecordClass::Key, RecordClass::Door);
    }
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peMonth);
    ASSERT_EQ(clickSearch(), 5);
    const QStringList all = rows();
    QStringList seen;
    for (const QString& row : all)
        if (!row.contains(QStringLiteral("/Anna")))
            seen << row;
    ASSERT_LT(seen.size(), all.size());

    morvek::test::becomeDeskUserWithBuildingHidden(mensa);
    EXPECT_EQ(clickSearch(), seen.size());
    EXPECT_EQ(rows(), seen);
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
}

// Without the spreadsheet adapter the export fails and writes nothing; with it, the office suite reads the
// file back as the grid shows it, header row included.
TEST_F(FrameLimitsTest, ExportReadBackByTheOfficeSuite)
{
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peMonth);
    ASSERT_EQ(page.searchDeadlines(), 5);
    const QString file = folder() + QStringLiteral("/due.xlsx");
    m_ui->dialogs.queueFileName(file);
    page.ExportBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(74));
    EXPECT_FALSE(QFileInfo::exists(file));

    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice missing: install libreoffice-calc-nogui (scripts/install-deps.sh) to run this test";
    ExchangeServices::installImportServices();
    m_ui->dialogs.queueFileName(file);
    page.ExportBtnClick();
    shell::setImportServices(nullptr);
    ASSERT_TRUE(QFileInfo::exists(file));

    const QString out = folder() + QStringLiteral("/out");
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(folder() + QStringLiteral("/profile")).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"), QStringLiteral("--outdir"), out, file});
    // The office suite's first start in a new profile is slow; only a hang takes twice the margin.
    ASSERT_TRUE(soffice.waitForFinished(2 * morvek::test::HangMs));
    QString text = QString::fromUtf8(morvek::test::readFile(out + QStringLiteral("/due.csv")));
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('"'));
    QStringList expected;
    for (int r = 0; r < page.LimitsGrid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < page.LimitsGrid->colCount(); ++c)
            cells << page.LimitsGrid->cell(c, r);
        expected << cells.join(QLatin1Char('\t'));
    }
    EXPECT_EQ(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

// A holder's text is cut to its column in the grid, visibly, where the whole one is the hint; the printed and the exported
// list carry it whole, for persons and key bunches alike.
// Two persons of one name, department and number are named apart as the pickers name them, in the grid and in its
// hint; a person alone with his name keeps his department.
TEST_F(FrameLimitsTest, NamesakesAreNamedApart)
{
    int64_t jan1 = 0, jan2 = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int64_t* jan : {&jan1, &jan2}) {
            *jan = db().newNamedRecord(PersonClass, "Ostwald, Jan", {});
            db().setValueW(*jan, "Abt", QStringLiteral("Wartung"));
            db().setValueW(*jan, "Nr", QStringLiteral("77"));
        }
        const int64_t k40 = db().newNamedRecord(KeyClass, "K 40", {});
        db().setValueW(k40, "own",
                       QStringLiteral("E%1=1|2024-01-01|2024-03-05;E%2=1|2024-01-01|2024-03-05").arg(jan1).arg(jan2));
    }
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    page.searchDeadlines();
    QStringList shown, hints;
    for (int r = 1; r < page.LimitsGrid->rowCount(); ++r)
        if (page.LimitsGrid->cell(0, r) == QStringLiteral("K 40")) {
            shown << page.LimitsGrid->cell(2, r);
            const QVariant hint = page.LimitsGrid->model()->index(r - 1, 2).data(Qt::ToolTipRole);
            hints << (hint.isValid() ? hint.toString() : page.LimitsGrid->cell(2, r));
        }
    shown.sort();
    hints.sort();
    const QStringList expected = {UnitMorvek100::distinctName(jan1), UnitMorvek100::distinctName(jan2)};
    ASSERT_NE(expected[0], expected[1]);
    EXPECT_EQ(hints, expected);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_TRUE(rows().contains(QStringLiteral("K 17/Anna")));
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            page.resize(screen);
            page.show();
            QApplication::processEvents();
            page.grab().save(shots + QStringLiteral("/DeadlinesNamesakes-%1.png").arg(screen.width()));
        }
}

TEST_F(FrameLimitsTest, HoldersAreCutInTheGridAndWholeInTheHintThePrintAndTheExport)
{
    const QString person = QString::fromUtf8("Kößler, Jonas Elias (Sicherheitsdienst/51234)");
    int64_t ring = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        const int64_t p = db().newNamedRecord(PersonClass, QByteArray("Kößler, Jonas Elias"), {});
        db().setValueW(p, "Abt", QStringLiteral("Sicherheitsdienst"));
        db().setValueW(p, "Nr", QStringLiteral("51234"));
        ring = db().newNamedRecord(14, QByteArray("Bund Haustechnik Nordflügel, Ebene 3 (Reserve)"), {});
        const int64_t k30 = db().newNamedRecord(KeyClass, "K 30", {});
        db().setValueW(k30, "own",
                       QStringLiteral("E%1=1|2024-01-01|2024-03-05;H%2=1|2024-01-01|2024-03-05").arg(p).arg(ring));
    }
    QString bunch;
    HolderUnit::holderText(bunch, {UnitMorvek100::owBunch, ring}, true);
    ASSERT_GT(bunch.size(), HolderUnit::HolderTextLength);
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    page.searchDeadlines();
    QList<int> rowsOfK30;
    for (int r = 1; r < page.LimitsGrid->rowCount(); ++r)
        if (page.LimitsGrid->cell(0, r) == QStringLiteral("K 30"))
            rowsOfK30 << r;
    ASSERT_EQ(rowsOfK30.size(), 2);
    QStringList wholes;
    for (int r : rowsOfK30) {
        const QString whole = page.LimitsGrid->model()->index(r - 1, 2).data(Qt::ToolTipRole).toString();
        // The cut shows: the kept beginning ends in an ellipsis, within the column's length.
        EXPECT_EQ(page.LimitsGrid->cell(2, r), whole.left(HolderUnit::HolderTextLength - 1) + QChar(0x2026));
        wholes << whole;
    }
    EXPECT_EQ(wholes, QStringList({person, bunch}));
    EXPECT_FALSE(page.LimitsGrid->model()->index(rowsOfK30[0] - 1, 0).data(Qt::ToolTipRole).isValid());

    // Printed: the printing layer gets the table.
    struct Printing : TGridPrinting
    {
        std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder&, bool) override { return nullptr; }
        bool runHtmlOrder(const QByteArray&, TPrintOrder&) override { return false; }
        void signOrOpenOutput(TPrintOrder&) override {}
        void showAfterOutput(TPrintOrder&, QWidget*) override {}
        void printTableAsList(TTable& table, QWidget*) override
        {
            for (int32_t r = 0; r < table.count(); ++r)
                holders << table.at(r)->getCellText(2);
        }
        QStringList holders;
    } printing;
    GridPrinting::setGridPrinting(&printing);
    TContentForm form;
    page.setParent(&form);
    EXPECT_TRUE(page.printList(false));
    page.setParent(nullptr);
    GridPrinting::setGridPrinting(nullptr);
    EXPECT_TRUE(printing.holders.contains(person)) << printing.holders.join('|').toStdString();
    EXPECT_TRUE(printing.holders.contains(bunch));

    // Exported, and read back by the program's own reader.
    ExchangeServices::installImportServices();
    const QString file = folder() + QStringLiteral("/due.xlsx");
    m_ui->dialogs.queueFileName(file);
    page.ExportBtnClick();
    QStringList lines;
    EXPECT_TRUE(shell::importServices().readSpreadsheetLines(file, lines));
    shell::setImportServices(nullptr);
    QStringList exported;
    for (const QString& line : lines)
        exported << line.section(QLatin1Char('\t'), 2, 2);
    EXPECT_TRUE(exported.contains(person)) << exported.join('|').toStdString();
    EXPECT_TRUE(exported.contains(bunch));
}

// The wheel scrolls the grid from a data row and does nothing while the current row is the header.
TEST_F(FrameLimitsTest, WheelIgnoredOnTheHeaderRow)
{
    page.resize(800, 300);
    page.show();
    page.LimitsGrid->setRowCount(60);
    QApplication::processEvents();
    QScrollBar* bar = page.LimitsGrid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (const auto& [row, scrolls] : {std::pair{0, false}, std::pair{1, true}}) {
        bar->setValue(0);
        page.LimitsGrid->setRow(row);
        ASSERT_EQ(page.LimitsGrid->row(), row);
        const QPointF at(10, 10);
        QWheelEvent wheel(at, page.LimitsGrid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page.LimitsGrid->viewport(), &wheel);
        EXPECT_EQ(bar->value() > 0, scrolls) << row;
    }
}

TEST_F(FrameLimitsTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    page.show();
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peMonth);
    page.searchDeadlines();
    for (QSize size : {QSize(1280, 740), QSize(1920, 1020)}) {
        page.resize(size);
        QApplication::processEvents();
        page.grab().save(shots + QStringLiteral("/DeadlinesPage-%1.png").arg(size.width()));
    }
    page.LimitsDaysCombo->setEditText(QStringLiteral("2020-01-01"));
    page.LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    page.DeptComboDropDown();
    page.DeptCombo->setCurrentIndex(page.DeptCombo->findText(QStringLiteral("Verkauf")));
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(bert, "Out", QString());
        db().setValueW(db().findByName("K 20", KeyClass, 0), "own", QString());
    }
    page.searchDeadlines();
    QApplication::processEvents();
    page.grab().save(shots + QStringLiteral("/DeadlinesPage-empty.png"));
}

} // namespace
