/*
 * Checks the stock list at two levels: a query goes straight to the list builder and its rows,
 * colors and sums are compared, or the shared form is filled and its grid, fields and labels are
 * read back. Records go into the fixture's store first, because both levels build their rows from
 * it. The form, the installed services and the minimum-stock flag outlive a single test, so SetUp
 * and TearDown put them into a known state. Other tests click labels and headers, turn the wheel
 * and export.
 */
#include "foundation/LngUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/PagesUnit.h"
#include "shell/ImportServices.h"
#include "shell/PageServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/GridMouse.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/KeyBoxUnit.h"
#include "tools/ToolsUnit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

namespace morvek::test {
namespace {

constexpr int DoorClass = 3, KeyClass = 4, PersonClass = 5, CylinderClass = 6, CabinetClass = 8;

// Records what the stock window hands to the spreadsheet writer.
class RecordingExport : public shell::ImportServices
{
public:
    // The row count is taken during the call, while the source is known to exist, and true tells
    // the caller that the export worked although no file is written.
    bool exportGridToFile(const TGridRowSource& grid, int firstCol, int firstRow, const QString& fileName,
                          int format) override
    {
        files << fileName;
        rows = grid.rowCount();
        Q_UNUSED(firstCol);
        Q_UNUSED(firstRow);
        Q_UNUSED(format);
        return true;
    }
    QStringList files;
    int rows = 0;
};

class KeyBoxTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal failure inside the base SetUp only leaves that function, so it is asked for here
        // before anything is built on a half-made fixture.
        if (HasFatalFailure())
            return;
        UnitMorvek100Win::MinStockWarning = false;
        // The pages' word search, which reads a quoted text as one phrase.
        pages::installPageServices();
    }
    void TearDown() override
    {
        shell::setPageServices(nullptr);
        // The form goes before the base fixture is torn down, so it does not outlive the store its
        // rows were read from. The next test then gets a new form without old search texts.
        KeyBoxUnit::destroyKeyBoxForm();
        UnitMorvek100Win::MinStockWarning = false;
        // The export test installs a writer that lives on its own stack and is gone by now, so the
        // pointer has to be dropped before another test can export.
        shell::setImportServices(nullptr);
        ToolsFixture::TearDown();
    }
    // Numbers are passed as text, so a test can also enter a stock of -1. "cnt" is the stock and
    // "total" all copies: "1", "5" is one key left of five.
    int64_t newKey(const char* name, const char* cnt, const char* total)
    {
        const int64_t id = db().newNamedRecord(KeyClass, name, {});
        db().setValue(id, "cnt", cnt);
        db().setValue(id, "total", total);
        return id;
    }
    // Gives the first row of the record, or null if the list has none. The pointer leads into
    // list.rows and is void as soon as the list is assigned anew.
    const KeyBoxUnit::TStockRow* rowOf(const KeyBoxUnit::TStockList& list, int64_t id)
    {
        for (const auto& row : list.rows)
            if (row.recordId == id)
                return &row;
        return nullptr;
    }
    int rowsOf(const KeyBoxUnit::TStockList& list, int64_t id)
    {
        int n = 0;
        for (const auto& row : list.rows)
            n += row.recordId == id ? 1 : 0;
        return n;
    }
};

// The same two keys are listed twice, first with one row per key and then with one row per
// cabinet. The rows may multiply, the sums may not.
TEST_F(KeyBoxTest, SeveralCabinetsShowOnOneRowOrOneRowEachWithTheStockOnlyOnce)
{
    const int64_t three = newKey("Drei Schränke", "2", "3");
    const int64_t cabC = db().newNamedRecord(CabinetClass, "Schrank C", {});
    for (int64_t cab : {cabA, cabB, cabC})
        db().link(three, cab, KeyClass, CabinetClass);
    const int64_t negative = newKey("Minus", "-1", "1");
    KeyBoxUnit::TStockQuery q;
    q.view = 1;
    q.withBunches = false;
    auto list = KeyBoxUnit::buildStockList(q);
    ASSERT_EQ(rowsOf(list, three), 1);
    // Three cabinets do not fit one cell, so it says "several" in brackets; the leading blank
    // belongs to the cell text, as it does for names.
    EXPECT_EQ(rowOf(list, three)->cells[list.cabinetCol],
              QStringLiteral(" (") + LngUnit::translateGerman("mehrere") + ")");
    EXPECT_EQ(rowOf(list, three)->cells[4], KeyBoxUnit::stockText("2", "3"));
    EXPECT_EQ(rowOf(list, three)->stockColor, 0xE0FFE0u);
    EXPECT_EQ(rowOf(list, negative)->stockColor, 0xFFE0E0u) << "a negative stock is light red";
    const int64_t available = list.availableCopies;
    const int64_t total = list.totalCopies;
    const int entries = list.entries;

    q.cabsMultiLine = true;
    list = KeyBoxUnit::buildStockList(q);
    ASSERT_EQ(rowsOf(list, three), 3);
    // Column 4 holds the stock text. If each of the three rows showed it, the key's 2 copies would
    // read as 6.
    int withStock = 0;
    for (const auto& row : list.rows)
        if (row.recordId == three && !row.cells[4].isEmpty())
            ++withStock;
    EXPECT_EQ(withStock, 1);
    EXPECT_EQ(list.availableCopies, available);
    EXPECT_EQ(list.totalCopies, total);
    EXPECT_EQ(list.entries, entries);
    EXPECT_TRUE(list.sumText.contains(QString::number(available))) << list.sumText.toStdString();
    // Adding the stocks as they stand would give 2 - 1 = 1, so a negative stock has to count as
    // zero.
    EXPECT_EQ(available, 2) << "only the key with stock counts, -1 adds nothing";
}

TEST_F(KeyBoxTest, ViewsFilterByStockHoldersAndMinimum)
{
    const int64_t empty = newKey("Leer", "0", "2");
    const int64_t low = newKey("Knapp", "1", "5");
    db().setValue(low, "min", "2");
    const int64_t held = newKey("Vergeben", "3", "5");
    const int64_t p1 = db().newNamedRecord(PersonClass, "Anna", {});
    const int64_t p2 = db().newNamedRecord(PersonClass, "Bert", {});
    // Each entry names a person's id and one copy with its date. The two copies handed out and the
    // 3 in stock make the total of 5; the links name the same two persons.
    db().setValue(held, "own", QStringLiteral("E%1=1|2026-01-02;E%2=1|2026-01-03").arg(p1).arg(p2).toUtf8());
    db().link(held, p1, KeyClass, PersonClass);
    db().link(held, p2, KeyClass, PersonClass);

    KeyBoxUnit::TStockQuery q;
    q.withBunches = false;
    q.view = 2;
    auto list = KeyBoxUnit::buildStockList(q);
    EXPECT_EQ(rowOf(list, empty), nullptr);
    EXPECT_NE(rowOf(list, low), nullptr);
    // -1 stands for no minimum column, as the check is off here.
    EXPECT_EQ(list.minCol, -1);

    q.view = 3;
    q.minStockCheck = true;
    list = KeyBoxUnit::buildStockList(q);
    // The stock of 1 is below the minimum of 2, so the key is listed; the other has no minimum and
    // stays out.
    EXPECT_NE(rowOf(list, low), nullptr);
    EXPECT_EQ(rowOf(list, held), nullptr);
    ASSERT_EQ(list.minCol, 5);
    EXPECT_EQ(rowOf(list, low)->minColor, 0xFFE0E0u);

    q.view = 4;
    q.minStockCheck = false;
    list = KeyBoxUnit::buildStockList(q);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].cells[list.holderCol], QStringLiteral(" (") + LngUnit::translateGerman("mehrere") + ")");
    // One row for two holders cannot name either, so its id is 0.
    EXPECT_EQ(list.rows[0].holderId, 0);
    q.holdersMultiLine = true;
    list = KeyBoxUnit::buildStockList(q);
    ASSERT_EQ(list.rows.size(), 2u);
    // The order of the two rows is left open, so the ids are compared as a sum; the same person
    // twice would give another one.
    EXPECT_EQ(list.rows[0].holderId + list.rows[1].holderId, p1 + p2);

    q.view = 0;
    list = KeyBoxUnit::buildStockList(q);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_TRUE(list.noResultsText.isEmpty()) << "the empty line shows no panel";
    q.view = 5;
    EXPECT_EQ(KeyBoxUnit::buildStockList(q).noResultsText, KeyBoxUnit::getText(3));

    // The minimum view is offered only with the minimum-stock check on.
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(true);
    // Reads the view numbers kept with the entries, so the check does not depend on their
    // translated texts or order.
    const auto views = [form] {
        QList<int> numbers;
        for (int i = 0; i < form->WhatBox->count(); ++i)
            numbers << form->WhatBox->item(i)->data(Qt::UserRole).toInt();
        return numbers;
    };
    form->fillCombos();
    EXPECT_FALSE(views().contains(3));
    UnitMorvek100Win::MinStockWarning = true;
    // The entries are built from the flag during this call, so the list is filled again after the
    // flag has changed.
    form->fillCombos();
    EXPECT_TRUE(views().contains(3));
}

// Only Z 1 matches both texts; each of the others fails one of them.
TEST_F(KeyBoxTest, PresetFromACylinderLabelSearchesItsLockingAndLength)
{
    const auto cylinder = [this](const char* name, const char* locking, const char* length) {
        const int64_t id = db().newNamedRecord(CylinderClass, name, {});
        db().setValue(id, "k603", locking);
        db().setValue(id, "len", length);
        db().setValue(id, "total", "1");
        return id;
    };
    const int64_t wanted = cylinder("Z 1", "K1", "30/35");
    cylinder("Z 2", "K1", "40/45");
    cylinder("Z 3", "K2", "30/35");
    KeyBoxUnit::presetStockView(CylinderClass, KeyBoxUnit::AllSystems, 0, QStringLiteral("\"K1\""),
                                QStringLiteral("\"30/35\""));
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->SeekLenEd->text(), QStringLiteral("\"30/35\""));
    form->fillGrid();
    ASSERT_EQ(form->list().rows.size(), 1u);
    EXPECT_EQ(form->list().rows[0].recordId, wanted);
    EXPECT_TRUE(form->SeekLenEd->styleSheet().contains(QStringLiteral("FFFF00"))) << "the length field is yellow";
    // cell takes the column first, and row 0 is the header, so the first record stands in row 1.
    EXPECT_EQ(form->Grid->cell(0, 1), QStringLiteral(" Z 1"));
    // The length is also searched in its safe form: signs become dots, blanks go.
    db().setValue(wanted, "len", "30 / 35");
    form->SeekLenEd->setText(QStringLiteral("30.35"));
    form->fillGrid();
    ASSERT_EQ(form->list().rows.size(), 1u);
    EXPECT_EQ(form->list().rows[0].recordId, wanted);

    KeyBoxUnit::presetStockView(KeyClass, KeyBoxUnit::AllSystems, 0, QStringLiteral("\"\""), QStringLiteral("\"\""));
    EXPECT_TRUE(form->SeekLockEd->text().isEmpty()) << "two quotes empty the field";
    EXPECT_TRUE(form->SeekLenEd->text().isEmpty());
}

// A cylinder saved on its page keeps its total in "ccnt"; one from an older version may still carry "total".
TEST_F(KeyBoxTest, TheCylinderViewShowsEachCylindersTotal)
{
    const int64_t saved = db().newNamedRecord(CylinderClass, "Z 1", {});
    db().setValue(saved, "k603", "K9");
    db().setValue(saved, "ccnt", "2");
    // The door takes one of the two cylinders, so 1 of 2 is left; the other record hangs on no
    // door and stays at 3 of 3. The sum counts the totals, 2 + 3 = 5, not the 4 left.
    db().link(db().newNamedRecord(DoorClass, "T 1", {}), saved, DoorClass, CylinderClass);
    const int64_t older = db().newNamedRecord(CylinderClass, "Z 2", {});
    db().setValue(older, "k603", "K9");
    db().setValue(older, "total", "3");
    KeyBoxUnit::presetStockView(CylinderClass, KeyBoxUnit::AllSystems, 0, QStringLiteral("\"K9\""),
                                QStringLiteral("\"\""));
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(false);
    ASSERT_NE(form, nullptr);
    form->fillGrid();
    const QString of = QLatin1Char(' ') + UnitMorvek100::getText(97) + QLatin1Char(' ');
    EXPECT_EQ(form->Grid->cell(4, 1), QStringLiteral("1") + of + QStringLiteral("  2 "));
    EXPECT_EQ(form->Grid->cell(4, 2), QStringLiteral("3") + of + QStringLiteral("  3 "));
    EXPECT_TRUE(
        form->SumLabel->text().contains(KeyBoxUnit::getText(7).replace(QStringLiteral("%1"), QStringLiteral("5"))))
        << form->SumLabel->text().toStdString();
}

// The lock number and length labels of the cylinders and doors pages open the installed stock window on the
// cylinder view with their texts.
TEST_F(KeyBoxTest, LockingLabelsOfTheCylinderAndDoorPagesOpenTheCylinderView)
{
    ToolsUnit::installToolServices();
    const int64_t wanted = db().newNamedRecord(CylinderClass, "Z 7", {});
    db().setKeySystemId(wanted, 3);
    db().setValue(wanted, "k603", "88");
    db().setValue(wanted, "len", "30/35");
    db().setValue(wanted, "total", "1");
    // Both cylinders share the number 88 and differ in length, so a search by number finds two and
    // one with the length finds Z 7 alone.
    const int64_t other = db().newNamedRecord(CylinderClass, "Z 8", {});
    db().setKeySystemId(other, 3);
    db().setValue(other, "k603", "88");
    db().setValue(other, "len", "40/45");
    db().setValue(other, "total", "1");
    const int64_t door = db().newNamedRecord(DoorClass, "T 7", {});
    db().link(door, wanted, DoorClass, CylinderClass);

    struct Seen
    {
        int view = 0;
        QString lock, length;
        std::vector<int64_t> rows;
    };
    const auto openedBy = [&](QWidget* label) {
        Seen seen;
        bool opened = false;
        int tries = 0;
        // Answered once the window runs; events handled before it opens find it hidden and wait for it.
        std::function<void()> answer = [&] {
            TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(false);
            if (!form || !form->isVisible()) {
                // 300 tries of 10 ms take about 3 seconds and so end within the 5 seconds waited
                // below. A later call would reach into variables of a lambda that has returned.
                if (++tries < 300)
                    QTimer::singleShot(10, answer);
                return;
            }
            opened = true;
            seen.view = form->WhatBox->currentItem() ? form->WhatBox->currentItem()->data(Qt::UserRole).toInt() : 0;
            seen.lock = form->SeekLockEd->text();
            seen.length = form->SeekLenEd->text();
            for (const auto& row : form->list().rows)
                seen.rows.push_back(row.recordId);
            form->reject();
        };
        // Set up before the click, which may not return until the window is closed.
        QTimer::singleShot(0, answer);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
        // A window that never came leaves no answer waiting.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened || tries >= 300; }, 5000));
        EXPECT_TRUE(opened);
        return seen;
    };

    TFrameCyls cylinders;
    cylinders.resize(1280, 800);
    cylinders.initPage();
    cylinders.refreshPage();
    cylinders.showRecord(wanted);
    Seen seen = openedBy(cylinders.LenLabel);
    EXPECT_EQ(seen.view, 10) << "the cylinder view";
    EXPECT_EQ(seen.lock, QStringLiteral("\"88\""));
    EXPECT_EQ(seen.length, QStringLiteral("\"30/35\""));
    EXPECT_EQ(seen.rows, std::vector<int64_t>{wanted});
    seen = openedBy(cylinders.LockLabel);
    EXPECT_EQ(seen.view, 10);
    // A length left over from the first click would cut the list to one row.
    EXPECT_TRUE(seen.length.isEmpty());
    EXPECT_EQ(seen.rows.size(), 2u);

    TFrameDoors2 doors;
    doors.resize(1280, 800);
    doors.initPage();
    doors.refreshPage();
    doors.showRecord(door);
    seen = openedBy(doors.LockLabel);
    EXPECT_EQ(seen.view, 10);
    // This page hands over the number without quotes, and the second cylinder is found although
    // the door is not linked to it.
    EXPECT_EQ(seen.lock, QStringLiteral("88"));
    EXPECT_EQ(seen.rows.size(), 2u);
    // TearDown does not clear the tool services, so the test does. The expectations above do not
    // end it early.
    shell::setToolServices(nullptr);
}

// A click on a column's header (the header's viewport takes the mouse) sorts by that column, again reverses.
TEST_F(KeyBoxTest, AHeaderClickSortsAndAgainReverses)
{
    for (const char* name : {"Berg", "Alt", "Cram"})
        newKey(name, "1", "2");
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(true);
    form->fillCombos();
    form->resize(900, 600);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->fillGrid();
    ASSERT_GE(form->Grid->rowCount(), 4);
    // Listed by name already, so the first click may reverse as well.
    const QStringList byName{" Alt", " Berg", " Cram"};
    const auto [once, twice] = clickGridHeaderTwice(form->Grid, 0);
    EXPECT_TRUE(once == byName || once == reversed(byName)) << once.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(twice, reversed(once));
}

// A long name widens its column past the list's width for it; the remark column, the last, ends where the grid
// does, also after the window was made larger.
TEST_F(KeyBoxTest, ColumnsFitTheirTextsAndTheRemarkTakesTheRest)
{
    const QString longName = QStringLiteral("GHS Eingänge Klinikum Nordflügel Haus A bis F");
    newKey(longName.toUtf8().constData(), "1", "2");
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(true);
    form->fillCombos();
    form->resize(1000, 600);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->fillGrid();
    for (const int width : {1000, 1300}) {
        form->resize(width, 600);
        QApplication::processEvents();
        SCOPED_TRACE(width);
        EXPECT_GE(form->Grid->colWidth(0), form->Grid->fontMetrics().horizontalAdvance(longName));
        int sum = 0;
        for (int c = 0; c < form->Grid->colCount(); ++c)
            sum += form->Grid->colWidth(c);
        // If the last column kept its width, the sum would fall short after the step from 1000 to
        // 1300; 4 pixels are tolerated.
        EXPECT_GE(sum, form->Grid->viewport()->width() - 4);
    }
}

TEST_F(KeyBoxTest, WheelIsSwallowedWhileTheHeaderRowIsCurrent)
{
    for (int i = 0; i < 60; ++i)
        newKey(QByteArray("Rad " + QByteArray::number(i)).constData(), "1", "1");
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(true);
    form->fillCombos();
    form->resize(900, 600);
    form->show();
    form->fillGrid();
    QScrollBar* bar = form->Grid->verticalScrollBar();
    // Without a range to scroll, the bar would stay at 0 in both cases and the first check would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    const auto turn = [&] {
        QWheelEvent down(QPointF(20, 20), form->Grid->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->Grid->viewport(), &down);
    };
    bar->setValue(0);
    form->Grid->setRow(0);
    turn();
    EXPECT_EQ(bar->value(), 0) << "swallowed on the header row";
    form->Grid->setRow(1);
    turn();
    EXPECT_GT(bar->value(), 0) << "a data row scrolls";
}

TEST_F(KeyBoxTest, ReloadRuleComparesFullTimesAcrossMidnight)
{
    const QDateTime last(QDate(2026, 3, 1), QTime(23, 59, 55), Qt::UTC);
    EXPECT_TRUE(KeyBoxUnit::reloadDue(QDateTime(), last));
    // 10 seconds later is 00:00:05 and too soon, 15 are enough. By time of day alone, both would
    // lie before 23:59:55, and a full day later would look like no time at all.
    EXPECT_FALSE(KeyBoxUnit::reloadDue(last, last.addSecs(10)));
    EXPECT_TRUE(KeyBoxUnit::reloadDue(last, last.addSecs(15))) << "00:00:10 the next day is 15 seconds later";
    EXPECT_TRUE(KeyBoxUnit::reloadDue(last, last.addDays(1)));
    EXPECT_TRUE(KeyBoxUnit::reloadDue(last, last.addSecs(-60))) << "a clock set back reloads too";
}

TEST_F(KeyBoxTest, ExportGoesThroughTheShellsSpreadsheetWriter)
{
    newKey("Export", "1", "1");
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(true);
    form->fillCombos();
    form->fillGrid();
    const QString file = folder() + QStringLiteral("/Bestand.xlsx");

    // Without the spreadsheet adapter the export says it failed.
    m_ui->dialogs.queueFileName(file);
    form->ExportBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(74));

    RecordingExport writer;
    shell::setImportServices(&writer);
    m_ui->dialogs.queueFileName(file);
    form->ExportBtnClick();
    EXPECT_EQ(writer.files, QStringList{file});
    EXPECT_EQ(writer.rows, form->Grid->model()->rowCount());
}

} // namespace
} // namespace morvek::test
