/*
 * Tests stock-taking from the counted table to the saved stock. A table with the columns system,
 * key, stock and count is parsed into a TInvLinesList, and booking that list moves stock and total
 * by the counted difference and writes history. Every test starts from the same three keys saved
 * in a fresh fixture, and the booking tests reload the database before they compare, so they judge
 * what was stored. The last test takes the whole way through files: export, counting in a
 * spreadsheet program, import.
 */
#include "exchange/ExcelUnit.h"
#include "foundation/FileCtrl2Internal.h"
#include "foundation/LngUnit.h"
#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/tools/ToolsFixture.h"
#include "views/InventoryUnit.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

namespace morvek::test {
namespace {

using namespace InventoryTakingUnit;

constexpr int KeyClass = 4;

// Keys "007" and "1.10" of the system "Nord" and "Z 3" without a system; stock 10 of 12 each.
class InventoryTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The global hook points at a member of this fixture, so TearDown has to take it back
        // before the object goes away.
        platform::setDesktopServices(&desktop);
        // Names of locking systems added by earlier tests stay in the run-wide list otherwise.
        for (QString& name : UnitMorvek100::LockingSystemNames)
            name.clear();
        north = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Nord"));
        // No key is put into this system, which gives the parser a known system in which "007"
        // can't be found.
        UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Süd"));
        UnitMorvek100Win::fillKeySystemLists();
        k007 = newKey("007", north);
        k110 = newKey("1.10", north);
        z3 = newKey("Z 3", 0);
        // The keys have to be on disk before a test reloads the database or a second process opens
        // the same folder.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    void TearDown() override
    {
        FileCtrl2::internal::setRenameFunction(nullptr);
        platform::setDesktopServices(nullptr);
        ToolsFixture::TearDown();
    }
    int64_t newKey(const char* name, int32_t system)
    {
        const int64_t id = db().newNamedRecord(KeyClass, name, {});
        // Zero stands for no locking system; the field is then not set at all.
        if (system)
            db().setKeySystemId(id, system);
        db().setValue(id, "cnt", "10");
        db().setValue(id, "total", "12");
        return id;
    }
    // A counted template: rows of system, key, stock, count.
    static std::unique_ptr<TTable> sheet(const QList<QStringList>& rows)
    {
        auto table = std::make_unique<TTable>();
        table->setCellText(0, 0, QStringLiteral("Schließanlage"));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                table->setCellText(c, r + 1, rows[r][c]);
        return table;
    }
    QString stock(int64_t id)
    {
        return QString::fromUtf8(db().getValue(id, "cnt") + " / " + db().getValue(id, "total"));
    }
    int inventoryLines()
    {
        int n = 0;
        // Each history line that contains the marker adds one, however often the marker occurs in
        // it.
        for (const QByteArray& line : historyLines())
            n += line.contains("a=Inv");
        return n;
    }

    platform::RecordingDesktopServices desktop;
    int32_t north = 0;
    int64_t k007 = 0, k110 = 0, z3 = 0;
};

TEST_F(InventoryTest, ParsingStopsAtTheFirstBadRow)
{
    struct Case
    {
        QList<QStringList> rows;
        // Number of the language text that makes up the specific part of the message.
        int text;
        QString param;
        int line;
    };
    const QString north = QStringLiteral("Nord");
    for (const Case& c : {
             // Without a single count there is nothing to book, and the error belongs to no line.
             // In the other cases 257 refuses the count, 258 an unknown system, and 263 a key not
             // found in the given system; an empty system cell doesn't match the "007" of "Nord".
             Case{{{north, "007", "10", ""}, {"", "", "", ""}}, 264, {}, 0},
             Case{{{north, "007", "10", "007"}}, 257, QStringLiteral("007"), 2},
             Case{{{north, "1.10", "10", "3"}, {north, "007", "10", "-1"}}, 257, QStringLiteral("-1"), 3},
             Case{{{"Süd", "007", "10", "3"}}, 263, QStringLiteral("007"), 2},
             Case{{{"Ost", "007", "10", "3"}}, 258, QStringLiteral("Ost"), 2},
             Case{{{"", "007", "10", "3"}}, 263, QStringLiteral("007"), 2},
         }) {
        TInvLinesList lines;
        QString error;
        EXPECT_FALSE(lines.parse(*sheet(c.rows), error));
        const QString specific =
            c.param.isEmpty() ? LngUnit::lngTextById(c.text) : LngUnit::lngTextByIdParam(c.text, c.param);
        // Only the end is compared, because errors about a row begin with text 256 and its line
        // number.
        EXPECT_TRUE(error.endsWith(specific)) << error.toStdString();
        if (c.line) {
            EXPECT_TRUE(error.startsWith(LngUnit::lngTextByIdParam(256, QString::number(c.line))))
                << error.toStdString();
        }
    }
    TInvLinesList lines;
    QString error;
    // Case and surrounding blanks don't matter: " nord " with " 007 " finds the key, and " 7 "
    // counts as 7. An empty count leaves "1.10" uncounted, while "0" for "z 3" is a real count and
    // is accepted.
    ASSERT_TRUE(lines.parse(
        *sheet({{" nord ", " 007 ", "10", " 7 "}, {"", "", "", ""}, {north, "1.10", "10", ""}, {"", "z 3", "", "0"}}),
        error))
        << error.toStdString();
    EXPECT_EQ(lines.acceptedRows, 2);
    EXPECT_EQ(lines.emptyRows, 1);
    EXPECT_EQ(lines.uncountedRows, 1);
    EXPECT_EQ(lines.at(0)->keyId, k007);
    EXPECT_EQ(lines.at(0)->counted, 7);
    // The list holds accepted rows only, so the fourth data row sits at index 1.
    EXPECT_EQ(lines.at(1)->keyId, z3);

    // A key of a locking system without a name has an empty system cell in the template, and is found so.
    const int64_t unnamed = newKey("Ohne Name", 77);
    // The list still holds the rows parsed above; finding the new key at index 0 shows that parse
    // starts afresh.
    ASSERT_TRUE(lines.parse(*sheet({{"", "Ohne Name", "10", "2"}}), error)) << error.toStdString();
    EXPECT_EQ(lines.at(0)->keyId, unnamed);
}

// The question before booking tells one count and one row without a count in the singular, in either language.
TEST_F(InventoryTest, TheQuestionTellsASingleCountInTheSingular)
{
    const struct
    {
        int accepted, uncounted;
        const char* german;
        const char* english;
    } cases[] = {
        {1, 0, "1 Zählung wird als Bestand übernommen.\nFortsetzen?", "1 count will be booked as stock.\nContinue?"},
        {2, 1, "2 Zählungen werden als Bestand übernommen.\n1 Zeile ohne Anzahl wird übergangen.\nFortsetzen?",
         "2 counts will be booked as stock.\n1 row without a count is skipped.\nContinue?"},
        {1, 3, "1 Zählung wird als Bestand übernommen.\n3 Zeilen ohne Anzahl werden übergangen.\nFortsetzen?",
         "1 count will be booked as stock.\n3 rows without a count are skipped.\nContinue?"},
    };
    for (const auto& c : cases) {
        TInvLinesList lines;
        // The counters are set by hand and the list stays empty, so the wording must come from the
        // counters alone.
        lines.acceptedRows = c.accepted;
        lines.uncountedRows = c.uncounted;
        {
            // The inner block ends the German setting before the English one begins.
            ScopedLanguage language(langGerman, langGerman);
            ASSERT_TRUE(language.loaded());
            EXPECT_EQ(bookingQuestion(lines), QString::fromUtf8(c.german));
        }
        ScopedLanguage language(langEnglish, langGerman);
        EXPECT_EQ(bookingQuestion(lines), QString::fromUtf8(c.english));
    }
}

TEST_F(InventoryTest, BookingChangesStockAndHistoryOnce)
{
    TInvLinesList lines;
    QString error;
    ASSERT_TRUE(lines.parse(*sheet({{"Nord", "007", "10", "8"}, {"Nord", "1.10", "10", "10"}}), error));
    ASSERT_TRUE(bookInventory(lines));
    db().reloadDB();
    // Counting 8 instead of 10 means two keys are gone, so the total falls by two as well, from 12
    // to 10.
    EXPECT_EQ(stock(k007), QStringLiteral("8 / 10"));
    EXPECT_EQ(stock(k110), QStringLiteral("10 / 12")) << "an unchanged count is left alone";
    const QList<QByteArray> history = historyLines();
    // Two rows were booked but only one differed, hence a single history line.
    ASSERT_EQ(inventoryLines(), 1);

    // A failed save books nothing and says so.
    TInvLinesList again;
    ASSERT_TRUE(again.parse(*sheet({{"Nord", "1.10", "10", "4"}}), error));
    {
        // Renames fail only inside this block. Had the booking got through, "1.10" would read "4 /
        // 6" after the reload.
        morvek::test::ScopedFailingRenames failing;
        EXPECT_FALSE(bookInventory(again));
    }
    db().reloadDB();
    EXPECT_EQ(stock(k110), QStringLiteral("10 / 12"));
    EXPECT_EQ(inventoryLines(), 1);
}

TEST_F(InventoryTest, ARecordLockOfAnotherWorkstationStopsTheBooking)
{
    TInvLinesList lines;
    QString error;
    ASSERT_TRUE(lines.parse(*sheet({{"Nord", "007", "10", "8"}}), error));
    StoreWorker worker;
    // The worker's "ready" is awaited first, so that the lock is in place when booking starts. It
    // is on "1.10", although the list only touches "007": a lock on another key stops the booking
    // too.
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("lock-record"), QString::number(k110), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    EXPECT_FALSE(bookInventory(lines));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2")))
        << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(worker.finish(), 0);
    db().reloadDB();
    EXPECT_EQ(stock(k007), QStringLiteral("10 / 12"));
}

TEST_F(InventoryTest, TemplateRoundTripsThroughTheSpreadsheetProgram)
{
    const QString name = proposedFileName();
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_FALSE(name.contains(QLatin1Char('\\')));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".xlsx")));

    const QString file = folder() + QStringLiteral("/Inventur.xlsx");
    // Dialog answers are queued before the call that uses them.
    m_ui->dialogs.queueFileName(file);
    ASSERT_TRUE(exportInventoryTemplate());
    EXPECT_EQ(lastTemplateFile(), file);
    TTable table;
    {
        TReadExcel reader;
        ASSERT_TRUE(reader.open(file));
        ASSERT_TRUE(reader.toTable(&table));
    }
    // Key names that look like numbers stay texts.
    QStringList names;
    // Starts below the heading; column 1 holds the key names. Stored as numbers, they would come
    // back as 7 and 1.1.
    for (int r = 1; r < table.count(); ++r)
        names << table.getCell(1, r)->getText();
    EXPECT_TRUE(names.contains(QStringLiteral("007")));
    EXPECT_TRUE(names.contains(QStringLiteral("1.10")));

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The checks above have already run at this point; only the way through the office suite is
    // skipped.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    // Counted in the spreadsheet program: the template saved again as ods (from a csv with the counts).
    QString csv;
    for (int r = 0; r < table.count(); ++r) {
        QStringList cells;
        // A cell may be missing from the table and then becomes an empty quoted field, which keeps
        // the four columns aligned.
        for (int c = 0; c < 4; ++c)
            cells << QLatin1Char('"') + (table.getCell(c, r) ? table.getCell(c, r)->getText() : QString()) +
                         QLatin1Char('"');
        // The cells are already quoted here, so the comparison includes the quotes. Only "007"
        // gets a count.
        if (r > 0 && cells[1] == QStringLiteral("\"007\""))
            cells[3] = QStringLiteral("\"5\"");
        csv += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    QFile counted(folder() + QStringLiteral("/Gezaehlt.csv"));
    ASSERT_TRUE(counted.open(QIODevice::WriteOnly));
    counted.write(csv.toUtf8());
    // Closing writes out buffered data before the other process reads the file.
    counted.close();
    QProcess convert;
    // A profile of its own inside the test folder keeps this run apart from an office instance
    // already open. The filter options import all four columns as text, or "007" would arrive as
    // 7.
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + folder() + QStringLiteral("/lo"),
                            QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76,1,1/2/2/2/3/2/4/2"),
                            QStringLiteral("--convert-to"), QStringLiteral("ods"), QStringLiteral("--outdir"), folder(),
                            counted.fileName()});
    // The office suite's first start in a new profile is slow; only a hang takes twice the margin.
    ASSERT_TRUE(convert.waitForFinished(2 * morvek::test::HangMs));
    const QString ods = folder() + QStringLiteral("/Gezaehlt.ods");
    // waitForFinished only tells that the process ended, so the output file is what proves the
    // conversion.
    ASSERT_TRUE(QFile::exists(ods)) << "soffice wrote no file";
    m_ui->dialogs.queueFileName(ods);
    m_ui->dialogs.queueAnswer(6);
    ASSERT_TRUE(importInventory()) << m_ui->dialogs.lastText().toStdString();
    db().reloadDB();
    // Five counted of ten takes five off the total too, 12 to 7; "1.10" had no count and keeps its
    // stock.
    EXPECT_EQ(stock(k007), QStringLiteral("5 / 7"));
    EXPECT_EQ(stock(k110), QStringLiteral("10 / 12"));
}

} // namespace
} // namespace morvek::test
