/*
 * Exercises the import journal from the counting step to the window that displays it. Each test
 * runs on the fixture's database and temporary folder, with the data root pointed there. Quantity
 * changes go into journal entries, committed entries become tab-separated rows, and rows are saved
 * to a file that the bookings window reads back as numbered grid rows. Journal, data root and
 * current client are process-wide state, so they are reset or restored around every test. Database
 * writes need a write access and an update bracket open around them, and message and file dialogs
 * are answered and recorded by the fixture.
 */
#include "exchange/BookingUnit.h"
#include "exchange/ImportJournalUnit.h"
#include "exchange/ImportRules.h"
#include "shell/StringGrid.h"
#include "store/HolderUnit.h"
#include "store/MandantUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/exchange/FileLimit.h"
#include "tests/exchange/ImportFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStringEncoder>
#include <QTimer>
#include <gtest/gtest.h>

using namespace morvek::test;
namespace J = ImportJournalUnit;

namespace {

// Adds the process-wide journal state to the fixture, plus short helpers for writing and reading
// single values and for committing one entry. Setup must run the base class first because the data
// root is built from its folder, and teardown undoes things in the opposite order.
class ImportJournalTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // Entries left in the journal by an earlier test would otherwise appear as extra rows in
        // the exact table comparisons.
        J::freeJournal();
        m_oldRoot = MandantUnit::dataRoot();
        m_oldClient = MandantUnit::currentClient();
        // dataRoot() hands out a reference, so this assignment redirects journal files into the
        // test folder for the whole process until TearDown puts the old value back.
        MandantUnit::dataRoot() = folder() + QLatin1Char('/');
        // A client without a name makes the journal folder plain "ImportJournal"; a named one adds
        // a suffix, as the saving test checks with "Nord".
        MandantUnit::currentClient() = TMandantInfoRec{};
    }
    void TearDown() override
    {
        J::freeJournal();
        MandantUnit::dataRoot() = m_oldRoot;
        MandantUnit::currentClient() = m_oldClient;
        ImportFixture::TearDown();
    }
    void set(int64_t id, const QByteArray& key, const QString& value)
    {
        // Both objects work by lifetime: the bracket is declared second and therefore ends first,
        // while write access is still held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(id, key, value);
    }
    QString get(int64_t id, const char* key) { return db().getValueW(id, QByteArray(key)); }
    // One journal entry for the class made by the importer's sequence; quantity given: created, else changed.
    void journal(int recordClass, const QString& position, const QString& name, const QString& created)
    {
        std::unique_ptr<J::TJournalEntry> entry;
        J::beginJournalEntry(entry, recordClass, name, position);
        J::markEntryNew(entry.get(), created);
        J::commitJournalEntry(entry);
        // Committing through a unique_ptr takes the entry away and leaves the pointer null, so the
        // same variable can begin the next entry.
        EXPECT_EQ(entry, nullptr);
    }

    QString m_oldRoot;
    // Holds the value only between SetUp and TearDown, which writes it back even when a test has
    // switched the client.
    std::optional<TMandantInfoRec> m_oldClient;
};

TEST_F(ImportJournalTest, QuantityStepSetsTotalsAndStockOfKeysAndCylinders)
{
    // False replaces the old total with the imported one, true adds to it. Every pass creates its
    // own records, so the second pass does not build on values computed in the first.
    for (bool adding : {false, true}) {
        SCOPED_TRACE(adding);
        const int64_t key = add(4, "K1", 1);
        const int64_t person = add(5, "Hans");
        const int64_t plain = add(4, "K2", 1);
        const int64_t cyl = add(6, "Z1", 1);
        set(key, "imptotal", QStringLiteral("5"));
        set(key, "total", QStringLiteral("3"));
        set(plain, "total", QStringLiteral("7"));
        set(cyl, "imptotal", QStringLiteral("x"));
        set(cyl, "total", QStringLiteral("4"));
        QString guid;
        // Hands one K1 to the person, so that total and stock must differ by one in the checks
        // below.
        HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 1, 0, 0, {}, {}, {}, {}, {}, 0,
                                {});
        ASSERT_EQ(HolderUnit::countOutsideStorage(key), 1);
        {
            // The inner scope ends the bracket and the access before the results are read.
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            J::applyImportedKeyTotals(adding);
            J::applyImportedCylinderTotals(adding);
        }
        // K1 starts with total 3 and imported total 5. Replacing gives 5, adding gives 3 + 5 = 8.
        // Stock is the total less the one key handed out, hence 4 or 7.
        EXPECT_EQ(get(key, "total"), adding ? "8" : "5");
        EXPECT_EQ(get(key, "cnt"), adding ? "7" : "4");
        EXPECT_EQ(get(key, "imptotal"), "");
        // K2 has no imported total, so the step leaves its total alone and does not even fill in a
        // stock count.
        EXPECT_EQ(get(plain, "total"), "7");
        EXPECT_EQ(get(plain, "cnt"), "");
        // The imported "x" is not a number and counts as 0: replacing gives 0, adding gives 4 + 0
        // = 4. For cylinders the result goes to "ccnt", and both "total" and "imptotal" are
        // emptied.
        EXPECT_EQ(get(cyl, "ccnt"), adding ? "4" : "0");
        EXPECT_EQ(get(cyl, "total"), "");
        EXPECT_EQ(get(cyl, "imptotal"), "");
    }
}

TEST_F(ImportJournalTest, ChangeCountMovesStockAndKeepsOnlyChangedEntries)
{
    // Total 3 with stock 2 means one key is out. Raising the total to 5 is a difference of +2,
    // which is applied to the stock as well: 2 + 2 = 4.
    const int64_t key = add(4, "K1", 1);
    set(key, "total", QStringLiteral("3"));
    set(key, "cnt", QStringLiteral("2"));
    std::unique_ptr<J::TJournalEntry> entry;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        J::beginJournalEntry(entry, 4, QStringLiteral("K1"), QStringLiteral("7"));
        J::changeCount(key, QStringLiteral("5"), "total", "cnt", entry.get());
        J::commitJournalEntry(entry);
        // The same value again: stored, but nothing reaches the journal.
        J::beginJournalEntry(entry, 4, QStringLiteral("K1"), QStringLiteral("8"));
        J::changeCount(key, QStringLiteral("5"), "total", "cnt", entry.get());
        // The entry still receives the absolute count although the difference is zero; what keeps
        // it out of the table is that no change was recorded.
        EXPECT_EQ(entry->getValue(QByteArrayLiteral("AbsCnt")), "5");
        J::commitJournalEntry(entry);
    }
    EXPECT_EQ(get(key, "total"), "5");
    EXPECT_EQ(get(key, "cnt"), "4");
    // Only the entry at position 7 is there. Its "Neu" column is empty because the key already
    // existed, followed by the difference +2 and the new total 5. Position 8, with the unchanged
    // value, is absent.
    EXPECT_EQ(J::buildJournalTable(), (QStringList{J::journalHeader(), QStringLiteral("Key\t7\tK1\t\t+2\t5")}));

    // Missing arguments: an error, no change.
    int64_t none = 0;
    // An id of 0 and a null value are each refused with one message, which is why two dialogs are
    // expected. Both calls also pass no entry.
    J::changeCount(none, QStringLiteral("9"), "total", "cnt", nullptr);
    J::changeCount(key, QString(), "total", "cnt", nullptr);
    ASSERT_EQ(m_ui->dialogs.shown().size(), 2);
    EXPECT_EQ(m_ui->dialogs.lastText(), "Internal Error: changeCount()");
    EXPECT_EQ(get(key, "total"), "5");
}

TEST_F(ImportJournalTest, JournalTableIsSortedAsTextWithTheHeaderFirst)
{
    // An empty journal still yields the header, so callers can rely on a first row.
    EXPECT_EQ(J::buildJournalTable(), QStringList{J::journalHeader()});
    journal(4, QStringLiteral("9"), QStringLiteral("Haupt, \"A\""), QStringLiteral("2"));
    journal(4, QStringLiteral("10"), QStringLiteral("Neben"), QString());
    journal(6, QStringLiteral("3"), QStringLiteral("Z 3"), QStringLiteral("1"));
    // Never marked: no trace.
    std::unique_ptr<J::TJournalEntry> unmarked;
    J::beginJournalEntry(unmarked, 4, QStringLiteral("X"), QStringLiteral("1"));
    J::commitJournalEntry(unmarked);
    // The shared entry stays after its commit.
    J::beginJournalEntry(J::sharedEntry(), 6, QStringLiteral("Z 0"), QString());
    J::markEntryNew(&J::sharedEntry(), QStringLiteral("4"));
    J::commitJournalEntry(J::sharedEntry());
    EXPECT_EQ(J::sharedEntry().getValue(QByteArrayLiteral("Name")), "Z 0");

    // Rows are compared as whole strings, not by number: "10" comes before "9", and the empty
    // position sorts ahead of "3" because a tab is lower than a digit. An entry without a quantity
    // shows "Neu" and an empty total. Comma and quotes in a name stay unescaped, since tabs
    // separate the fields.
    EXPECT_EQ(
        J::buildJournalTable(),
        (QStringList{J::journalHeader(), QStringLiteral("Cyl\t\tZ 0\t4\t+\t4"), QStringLiteral("Cyl\t3\tZ 3\t1\t+\t1"),
                     QStringLiteral("Key\t10\tNeben\tNeu\t+\t"), QStringLiteral("Key\t9\tHaupt, \"A\"\t2\t+\t2")}));
}

TEST_F(ImportJournalTest, SavedJournalsAreUtf8WithBomAndNeverOverwriteEachOther)
{
    const QStringList table{J::journalHeader(), QStringLiteral("Key\t1\tSchlüssel\tNeu\t+\t")};
    QString first, second;
    ASSERT_TRUE(J::saveJournalTable(table, &first));
    ASSERT_TRUE(J::saveJournalTable(table, &second));
    const QString dir = folder() + QStringLiteral("/ImportJournal/");
    // The expected names depend on the fixture's clock giving the same second for both saves and
    // for this line. That collision is what forces the " (2)" suffix.
    const QString stamp = m_ui->clock.now().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    EXPECT_EQ(first, dir + stamp + QStringLiteral(".csv"));
    EXPECT_EQ(second, dir + stamp + QStringLiteral(" (2).csv"));
    const QByteArray bytes = readFile(first);
    // The byte order mark comes once at the start, rows are joined by CR LF, and the last row is
    // terminated too.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + table.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    EXPECT_EQ(readFile(second), bytes);
    // No temporary file is left beside them, and every user of the shared folder may read them.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(QFileInfo(first).permissions() & QFileDevice::ReadOther);
    EXPECT_TRUE(QFileInfo(first).permissions() & QFileDevice::ReadGroup);

    // A named client has its own folder; a folder that cannot be made writes nothing.
    TMandantInfoRec nord;
    nord.name = QStringLiteral("Nord");
    MandantUnit::currentClient() = nord;
    QString named;
    ASSERT_TRUE(J::saveJournalTable(table, &named));
    EXPECT_TRUE(named.startsWith(folder() + QStringLiteral("/ImportJournal-Nord/")));
    // An ordinary file takes the place of the parent folder, so "blocked/sub" cannot be created.
    writeFile(folder() + QStringLiteral("/blocked"), "x");
    EXPECT_FALSE(J::saveJournalTableIn(folder() + QStringLiteral("/blocked/sub"), table));
    // A journal folder that is a link to a folder elsewhere gets nothing.
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), folder() + QStringLiteral("/linked")));
    // The trailing slash matters, because a path ending in one resolves to the link's target
    // rather than to the link itself.
    EXPECT_FALSE(J::saveJournalTableIn(folder() + QStringLiteral("/linked/"), table));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());

    // A write cut short (files may not grow beyond a few bytes) leaves no journal and no temporary file.
    QStringList big{J::journalHeader()};
    // Each row takes at least 15 bytes with its line end, so 100 rows come to 1500 bytes or more,
    // far past the limit of 64.
    for (int i = 0; i < 100; ++i)
        big << QStringLiteral("Key\t%1\tK\t1\t+\t1").arg(i);
    const QString cut = folder() + QStringLiteral("/cut");
    // The result is carried out of the lambda and checked afterwards, so the assertions do not run
    // under the file size limit.
    const bool written = withFileSizeLimit(64, [&] { return J::saveJournalTableIn(cut, big); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(QDir(cut).entryList(QDir::Files).isEmpty());
}

TEST_F(ImportJournalTest, FileProcessedMessageJoinsTheThreeTexts)
{
    ImportUnit::showFileProcessedMessage();
    // The three texts are separated by an empty line, written as two CRs, while a single CR breaks
    // lines inside a text.
    EXPECT_EQ(m_ui->dialogs.lastText().toStdString(),
              "Die Datei wurde verarbeitet.\r\rBitte vergleichen Sie den Import mit Ihren Unterlagen\rauf "
              "Vollständigkeit und Richtigkeit.\r\rFalls Ihnen Abweichungen auffallen, senden Sie Ihre Datei "
              "bitte\ran Velmo, um den Import angleichen zu können.");
}

// Runs the routine while the bookings window, once shown, hands back its grid's rows and closes.
QStringList shownRows(const std::function<void()>& show, bool* opened = nullptr)
{
    QStringList rows;
    bool seen = false;
    // The timer fires in whichever event loop runs first. If show() blocks in a loop of its own,
    // the rows are read there and the click lets it return. If no window opens, processEvents()
    // below fires it and the visibility check leaves the rows empty. It must fire before this
    // function returns, because the lambda refers to local variables.
    QTimer::singleShot(0, [&] {
        TBookingForm* form = BookingUnit::bookingForm();
        if (!form->isVisible())
            return;
        seen = true;
        for (int r = 0; r < form->Grid->rowCount(); ++r)
            rows << form->Grid->rowCells(r).join(QLatin1Char('|'));
        form->CancelBtn->click();
    });
    show();
    QApplication::processEvents();
    if (opened)
        *opened = seen;
    return rows;
}

TEST_F(ImportJournalTest, BookingsWindowShowsSavedJournalsNumberedBelowTheHeader)
{
    // No journal folder yet: nothing to choose.
    bool opened = true;
    // "opened" starts as true, so the false checked next can only come from shownRows().
    shownRows([] { BookingUnit::showJournalFile({}); }, &opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(m_ui->dialogs.lastText(), "Keine Dateien gefunden.");

    QString file;
    ASSERT_TRUE(J::saveJournalTable({J::journalHeader(), QStringLiteral("Key\t1\tSchlüssel\tNeu\t+\t")}, &file));
    // Queued as the answer to the file dialog, which appears because showJournalFile() is given no
    // name.
    m_ui->dialogs.queueFileName(file);
    QStringList rows = shownRows([] { BookingUnit::showJournalFile({}); }, &opened);
    EXPECT_TRUE(opened);
    // One dialog in total also proves that the earlier call, without a folder, gave up before
    // asking for a file.
    ASSERT_EQ(m_ui->dialogs.fileDialogs().size(), 1);
    EXPECT_EQ(m_ui->dialogs.fileDialogs()[0].filter, "ChangeLog|*.csv");
    EXPECT_EQ(m_ui->dialogs.fileDialogs()[0].initialDir, J::journalFolder());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("|Typ|Position|Bezeichnung|Neu|Buchung|Gesamt"));
    EXPECT_TRUE(rows[1].startsWith("1|Key|1|Schlüssel|Neu|+"));

    // The header alone: two rows, the second empty.
    const QString headerOnly = folder() + QStringLiteral("/header.csv");
    writeFile(headerOnly, J::journalHeader().toUtf8() + "\r\n");
    rows = shownRows([&] { BookingUnit::showJournalFile(headerOnly); });
    ASSERT_EQ(rows.size(), 2);
    // With the separators removed nothing remains, so the empty row does not carry a number
    // either.
    EXPECT_EQ(rows[1].remove(QLatin1Char('|')), "");

    // A file that cannot be read: the error with its name, no window.
    const int shown = static_cast<int>(m_ui->dialogs.shown().size());
    shownRows([&] { BookingUnit::showJournalFile(folder() + QStringLiteral("/missing.csv")); }, &opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(m_ui->dialogs.shown().size(), shown + 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().endsWith(folder() + QStringLiteral("/missing.csv")));
    // The form is reached through a free function and not owned by the test class, whose own
    // TearDown does not release it.
    BookingUnit::freeBookingForm();
}

// A journal another program wrote or changed is shown as its lines, whatever ends them, with its names as
// written: UTF-8 with or without a mark, or the Windows code page.
TEST_F(ImportJournalTest, BookingsWindowShowsJournalsOfOtherProgramsLineByLine)
{
    const QStringList lines{J::journalHeader(), QStringLiteral("Key\t1\tLaborhaus Süd\tNeu\t+\t"),
                            QStringLiteral("Cyl\t2\tTür 3\tNeu\t+\t")};
    QStringEncoder ansi("windows-1252");
    // The contents are the same three lines each time, varying only in line ends and encoding.
    // "CR" and "mixed" lack a final line end and the others have one, yet neither may change the
    // row count. In code page 1252 "ü" is the single byte 0xFC, which never occurs in valid UTF-8,
    // so such a file can be told apart.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"LF", (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()},
        {"CR", lines.join(QLatin1Char('\r')).toUtf8()},
        {"CR LF with mark", "\xEF\xBB\xBF" + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()},
        {"mixed", (lines[0] + QStringLiteral("\r\n") + lines[1] + QLatin1Char('\n') + lines[2]).toUtf8()},
        {"code page 1252", ansi.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))},
    };
    const QString path = folder() + QStringLiteral("/other.csv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        const QStringList rows = shownRows([&] { BookingUnit::showJournalFile(path); });
        // Three rows mean that CR LF counted as one line end and a final one added no empty row.
        // It is an ASSERT because the indexing below needs all three.
        ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
        // A byte order mark left in the text would stand before "Typ" and make this fail.
        EXPECT_TRUE(rows[0].startsWith("|Typ|Position|Bezeichnung|Neu|Buchung|Gesamt"));
        EXPECT_TRUE(rows[1].startsWith("1|Key|1|Laborhaus Süd|Neu|+")) << rows[1].toStdString();
        EXPECT_TRUE(rows[2].startsWith("2|Cyl|2|Tür 3|Neu|+")) << rows[2].toStdString();
    }
    BookingUnit::freeBookingForm();
}

} // namespace
