/*
 * Plants month files of a change history in a temporary data folder, erases one record from them
 * and compares the files byte for byte with what should be left. The fixture points global state
 * (data root, client, clock, wait panel, rename hook) at that folder and puts back what would
 * outlive a test. Month files come in pairs, a .vdb snapshot and a .tbl table, written by
 * writeMonth and judged by isClean or isUntouched. Later tests add an open main store, a second
 * process holding the write lock, and a change log with lines still held back.
 */
#include "store/UnitMorvek100/TimeTravelErase.h"

#include "foundation/FileCtrl2Internal.h"
#include "platform/WaitPanel.h"
#include "store/AccessProtectUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

using namespace morvek::test;

namespace {

// Record 57 in both kinds of file, beside record 570, record 5 and texts that merely mention "i=57,".
const QByteArray Snapshot = "VDB header\r\ni=5,c=3,n=Five\r\ni=57,c=3,n=Anna\r\ni=570,c=3,n=Other\r\nx=1,i=57,c=3\r\n";
// The erased line keeps its \r\n, so the following lines keep their line numbers. "x=1,i=57" stays
// because i=57 does not begin that line, and i=570 stays because the comma must follow the 7.
const QByteArray CleanSnapshot = "VDB header\r\ni=5,c=3,n=Five\r\n\r\ni=570,c=3,n=Other\r\nx=1,i=57,c=3\r\n";
// Here the record's own line starts after the tab, and its number also stands in the second field
// before it. Record 57 has two versions, AAA and AAD; AAC belongs to record 5 and only quotes
// "i=57," inside a text field.
const QByteArray Table = "\x01\r\nAAA;57;1\ti=57,c=3,n=Anna\r\nAAB;570;1\ti=570,c=3,n=O\r\n"
                         "AAC;5;1\ti=5,c=3,r=see i=57,\r\nAAD;57;1\ti=57,c=3,n=Anna B\r\n";
const QByteArray CleanTable = "\x01\r\n\r\nAAB;570;1\ti=570,c=3,n=O\r\nAAC;5;1\ti=5,c=3,r=see i=57,\r\n\r\n";

// Answers as cancelled from the first query on, so a run that asks it stops at its first check.
class CancelledPanel : public platform::WaitPanel
{
public:
    bool cancelled() const override { return true; }
};

class TimeTravelEraseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AccessProtectUnit::setRetryPolicy(10, 300);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
        RunStateUnit::runState() = TRunState();
        MandantUnit::dataRoot() = root();
        MandantUnit::currentClient() = TMandantInfoRec(); // the main client: data root, no name
        ASSERT_TRUE(QDir().mkpath(root()));
    }
    void TearDown() override
    {
        UnitMorvek100::freeMainDB();
        // The callbacks set by the tests capture a local of the test body by reference. That local
        // is gone by now, so the callbacks must not stay installed.
        UnitMorvek100::setHistoryFileOps({});
        platform::setWaitPanel(nullptr);
        FileCtrl2::internal::setRenameFunction(nullptr);
        MandantUnit::dataRoot().clear();
        MandantUnit::currentClient().reset();
    }
    QString root() const { return dir.path() + QStringLiteral("/Root/"); }
    QString travel(const QString& sub = QStringLiteral("TimeTravel")) const { return root() + sub + u'/'; }
    // Builds the path from the month's name: "2024-03" with ".tbl" gives
    // <root>TimeTravel/2024/2024-03.tbl, the year folder being the first four characters.
    QString monthFile(const char* month, const char* extension, const QString& sub = QStringLiteral("TimeTravel")) const
    {
        return travel(sub) + QString::fromLatin1(month).left(4) + u'/' + QString::fromLatin1(month) +
               QString::fromLatin1(extension);
    }
    void writeMonth(const char* month, const QString& sub = QStringLiteral("TimeTravel"))
    {
        writeFile(monthFile(month, ".vdb", sub), Snapshot);
        writeFile(monthFile(month, ".tbl", sub), Table);
    }
    bool isClean(const char* month, const QString& sub = QStringLiteral("TimeTravel")) const
    {
        return readFile(monthFile(month, ".vdb", sub)) == CleanSnapshot &&
               readFile(monthFile(month, ".tbl", sub)) == CleanTable;
    }
    bool isUntouched(const char* month, const QString& sub = QStringLiteral("TimeTravel")) const
    {
        return readFile(monthFile(month, ".vdb", sub)) == Snapshot && readFile(monthFile(month, ".tbl", sub)) == Table;
    }

    // Deleted with the fixture, after TearDown has freed the main store that may have files open
    // in it.
    QTemporaryDir dir;
    ScopedUi ui; // now: 2024-03-05
};

TEST_F(TimeTravelEraseTest, OnlyTheRecordsLinesBecomeEmptyInEveryVisitedMonth)
{
    // The clock says 2024-03-05, so tomorrow is still in March and 2024-04 lies just beyond the
    // start. 2004-01 and 2003-12 stand on either side of the oldest month visited, and 2023-12
    // makes the run cross a year.
    for (const char* month : {"2024-03", "2023-12", "2004-01", "2003-12", "2024-04"})
        writeMonth(month);
    // A month whose files hold other records only is not rewritten.
    const QByteArray other = "i=570,c=3,n=Other\r\n";
    writeFile(monthFile("2024-02", ".vdb"), other);
    QFile untouched(monthFile("2024-02", ".vdb"));
    // A time three days back gives away a rewrite even if it put the same bytes back.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    ASSERT_TRUE(untouched.open(QIODevice::ReadWrite) && untouched.setFileTime(old, QFileDevice::FileModificationTime));
    untouched.close();
    bool historyFlushed = false;
    UnitMorvek100::setHistoryFileOps({[&] { historyFlushed = true; }, {}});

    EXPECT_TRUE(UnitMorvek100::eraseRecordFromTimeTravel(57));

    EXPECT_TRUE(historyFlushed);
    for (const char* month : {"2024-03", "2023-12", "2004-01"})
        EXPECT_TRUE(isClean(month)) << month;
    EXPECT_TRUE(isUntouched("2003-12")) << "no month before 2004 is visited";
    EXPECT_TRUE(isUntouched("2024-04")) << "the run starts with tomorrow's month";
    EXPECT_EQ(readFile(monthFile("2024-02", ".vdb")), other);
    EXPECT_EQ(QFileInfo(monthFile("2024-02", ".vdb")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // Five files are the pairs of 2024-03 and 2024-04 plus the lone 2024-02.vdb.
    EXPECT_EQ(QDir(travel() + QStringLiteral("2024")).entryList(QDir::Files).size(), 5) << "no temporary file left";
}

TEST_F(TimeTravelEraseTest, OnNewYearsEveTheRunStartsInJanuaryOfTheNextYear)
{
    TMandantInfoRec nord;
    nord.name = QStringLiteral("Nord");
    MandantUnit::currentClient() = nord;
    const QString sub = QStringLiteral("TimeTravel-Nord");
    // Tomorrow is 2025-01-01, so 2025-01 is the first month visited and 2025-02 is already out of
    // range.
    ui.clock.setNow(QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC));
    for (const char* month : {"2025-01", "2025-02", "2024-12"})
        writeMonth(month, sub);

    EXPECT_TRUE(UnitMorvek100::eraseRecordFromTimeTravel(57));
    EXPECT_TRUE(isClean("2025-01", sub));
    EXPECT_TRUE(isClean("2024-12", sub));
    EXPECT_TRUE(isUntouched("2025-02", sub));
}

TEST_F(TimeTravelEraseTest, NothingToDoAnswersTrueAtOnce)
{
    bool historyFlushed = false;
    UnitMorvek100::setHistoryFileOps({[&] { historyFlushed = true; }, {}});
    EXPECT_TRUE(UnitMorvek100::eraseRecordFromTimeTravel(57)) << "no TimeTravel folder";
    // The answer must come before the history is flushed; the same holds for record 0 and for the
    // missing client below.
    EXPECT_FALSE(historyFlushed);

    writeMonth("2024-03");
    EXPECT_TRUE(UnitMorvek100::eraseRecordFromTimeTravel(0));
    MandantUnit::currentClient().reset();
    EXPECT_TRUE(UnitMorvek100::eraseRecordFromTimeTravel(57)) << "no client, no folder name";
    EXPECT_TRUE(isUntouched("2024-03"));
    EXPECT_FALSE(historyFlushed);

    EXPECT_TRUE(UnitMorvek100::removeRecordLinesFromFile(monthFile("2024-05", ".vdb"), 57)) << "missing file";
}

TEST_F(TimeTravelEraseTest, AFailureStopsTheRunAndKeepsTheFile)
{
    CancelledPanel cancelled;
    struct Case
    {
        const char* what;
        std::function<void()> provoke;
        // Shows the order within a month: the snapshot is done before the table. A bad table
        // therefore leaves a cleaned snapshot behind, while a refused rename already stops at the
        // snapshot and leaves it as it was.
        bool marchSnapshotCleaned;
    };
    // Held in an optional so that renames fail just from provoke() until the reset at the end of
    // the round.
    std::optional<ScopedFailingRenames> failing;
    // The table bytes contain zeros, so their length of 12 is passed explicitly. The digits are
    // written \x35 and \x37 because a plain 5 after \0 would be read as part of the octal escape.
    const Case cases[] = {
        {"unreadable table",
         [&] { writeFile(monthFile("2024-03", ".tbl"), QByteArray("\xFE\xFF\0i\0=\0\x35\0\x37\0,", 12)); }, true},
        {"rename refused", [&] { failing.emplace(); }, false},
        {"cancelled", [&] { platform::setWaitPanel(&cancelled); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from four fresh files, as the case before may have cleaned some of
        // them.
        QDir(travel()).removeRecursively();
        writeMonth("2024-03");
        writeMonth("2024-02");
        c.provoke();

        EXPECT_FALSE(UnitMorvek100::eraseRecordFromTimeTravel(57));

        EXPECT_EQ(readFile(monthFile("2024-03", ".vdb")), c.marchSnapshotCleaned ? CleanSnapshot : Snapshot);
        // The run goes from newer to older months, so February comes after March.
        EXPECT_TRUE(isUntouched("2024-02")) << "later months are not visited";
        EXPECT_EQ(QDir(travel() + QStringLiteral("2024")).entryList(QDir::Files).size(), 4) << "no temporary file left";
        failing.reset();
        platform::setWaitPanel(nullptr);
    }
}

TEST_F(TimeTravelEraseTest, TheFileIsRewrittenOnlyUnderTheWriteLock)
{
    ASSERT_TRUE(UnitMorvek100::createMainDB().open(root(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    writeMonth("2024-03");
    {
        StoreWorker worker;
        // Waiting for "ready" makes sure the other process has got as far as holding the lock
        // before the erasure is tried.
        ASSERT_EQ(worker.start(root(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        EXPECT_FALSE(UnitMorvek100::removeRecordLinesFromFile(monthFile("2024-03", ".tbl"), 57));
        EXPECT_EQ(readFile(monthFile("2024-03", ".tbl")), Table);
        EXPECT_EQ(worker.finish(), 0);
    }
    // The same call succeeds once the worker has ended, so the refusal came from the lock and not
    // from the file.
    EXPECT_TRUE(UnitMorvek100::removeRecordLinesFromFile(monthFile("2024-03", ".tbl"), 57));
    EXPECT_EQ(readFile(monthFile("2024-03", ".tbl")), CleanTable);
}

TEST_F(TimeTravelEraseTest, ChangeTableLinesHeldBackAreWrittenBeforeTheErasure)
{
    TMiniDB& db = UnitMorvek100::createMainDB();
    ASSERT_TRUE(db.open(root(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    int64_t anna = 0;
    int64_t berta = 0;
    {
        // Both records are made before the change log is attached, so the log has not seen their
        // creation.
        TUpdateBracket bracket(db);
        anna = db.newNamedRecord(3, "Anna", {});
        berta = db.newNamedRecord(3, "Berta", {});
    }
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db, UnitMorvek100::timeTravelFolderName()));
    ui.clock.setNow(ui.clock.now().addSecs(60));
    // From here the new versions wait in memory. If the erasure did not write them out first, the
    // release and flush after it would put Anna's line back into the cleaned table.
    db.changeLog()->hold();
    db.setValue(anna, "r", "moved away");
    db.setValue(berta, "r", "stays");
    db.flushCacheAndSaveDB();

    EXPECT_TRUE(UnitMorvek100::eraseRecordFromTimeTravel(anna));
    db.changeLog()->release();
    db.changeLog()->flushAll(true, false);

    // The trailing comma ends the number, so that a longer number beginning with the same digits
    // does not match.
    const QByteArray annaLine = "i=" + QByteArray::number(anna) + ',';
    const QByteArray bertaLine = "i=" + QByteArray::number(berta) + ',';
    const QByteArray snapshot = readFile(monthFile("2024-03", ".vdb"));
    const QByteArray table = readFile(monthFile("2024-03", ".tbl"));
    EXPECT_TRUE(snapshot.contains(bertaLine));
    EXPECT_FALSE(snapshot.contains(annaLine));
    EXPECT_TRUE(table.contains('\t' + bertaLine));
    // Searched without the leading tab, unlike Berta's line, so that Anna's may not turn up
    // anywhere in the table.
    EXPECT_FALSE(table.contains(annaLine)) << table.constData();

    // Opening the snapshot as a store of its own shows that it can still be read with the emptied
    // line in it.
    TMiniDB past;
    ASSERT_TRUE(past.openPath(monthFile("2024-03", ".vdb"), QStringLiteral("Morvek")));
    QByteArray line;
    EXPECT_FALSE(past.getRecordLine(anna, line));
    EXPECT_TRUE(past.getRecordLine(berta, line));
}

} // namespace

// A data folder started without a clients register (no current client) keeps its change history all the same.
TEST_F(TimeTravelEraseTest, WithoutAClientTheDataFolderKeepsTheHistoryOfChanges)
{
    MandantUnit::currentClient().reset();
    // With the data root cleared as well, the folder name expected below can come just from the
    // folder of the open main store.
    MandantUnit::dataRoot().clear();
    const QString data = dir.path() + QStringLiteral("/Alone/");
    ASSERT_TRUE(QDir().mkpath(data));
    TMiniDB& db = UnitMorvek100::createMainDB();
    ASSERT_TRUE(db.open(data, QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(UnitMorvek100::timeTravelFolderName(), data + QStringLiteral("TimeTravel/"));
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db, UnitMorvek100::timeTravelFolderName()));
    int64_t door = 0;
    {
        TUpdateBracket bracket(db);
        door = db.newNamedRecord(3, "Pforte", {});
    }
    // Writes out what the log may still hold, since the table is read straight from disk next.
    db.changeLog()->flushAll(true, false);
    const QByteArray table = readFile(data + QStringLiteral("TimeTravel/2024/2024-03.tbl"));
    EXPECT_TRUE(table.contains("\ti=" + QByteArray::number(door) + ',')) << table.constData();
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("TimeTravel/2024/2024-03.vdb")));
}
