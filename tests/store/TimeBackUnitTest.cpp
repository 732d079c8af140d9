#include "store/TimeBackUnit.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/HandoverToken.h"
#include "store/MiniDBInternal.h"
#include "store/RunStateUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QDir>
#include <QFileInfo>

using namespace morvek::test;

namespace {

// Values as the data file holds them.
QByteArray stored(const QByteArray& value)
{
    return MiniDBUnit::encodeStoredValue(QString::fromUtf8(value));
}

class TimeBackTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        RunStateUnit::runState().LoggedUserId = 7;
        setClock(QDate(2024, 2, 20), QTime(10, 0));
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(*m_db, travelFolder()));
    }
    void TearDown() override
    {
        TimeBackUnit::setProgramStarter(nullptr);
        StoreFixture::TearDown();
    }
    QString travelFolder() const { return folder() + QStringLiteral("/TimeTravel"); }
    QString monthPath(const char* month, const char* extension) const
    {
        return travelFolder() + QLatin1Char('/') + QByteArray(month).left(4) + QLatin1Char('/') + month + extension;
    }
    void setClock(QDate date, QTime time) { m_ui->clock.setNow(QDateTime(date, time, Qt::UTC)); }
    double nowDouble() const { return ParamsUnit::utcToDateTimeDouble(m_ui->clock.now()); }
    // A user with a password, saved as one change.
    int64_t newUser(const QByteArray& name)
    {
        TUpdateBracket bracket(*m_db);
        const int64_t id = m_db->newNamedRecord(1, name, {});
        m_db->setValue(id, "pw", "argon-hash-of-" + name);
        return id;
    }
    void rename(int64_t id, const QByteArray& name)
    {
        m_db->setValue(id, "n", name);
        m_db->flushCacheAndSaveDB();
    }
    QByteArray storedPassword(int64_t id) const
    {
        QByteArray line, value;
        m_db->getRecordLine(id, line);
        MiniDBInternal::findLineValue(line, "pw", value);
        return value;
    }
    // The past state as the time-travel instance shows it: the month's snapshot, replayed up to a moment.
    std::unique_ptr<TMiniDB> pastState(const char* month)
    {
        auto past = std::make_unique<TMiniDB>();
        EXPECT_TRUE(past->openPath(monthPath(month, ".vdb"), QStringLiteral("Morvek")));
        past->setState(TMiniDB::StateTimeTravel);
        past->setAutosave(false);
        past->setLogExemption(TMiniDB::NoLogging);
        return past;
    }
};

TEST_F(TimeBackTest, FirstChangeOfAMonthIsLoggedAndInItsSnapshotWithoutPasswords)
{
    EXPECT_TRUE(QFileInfo::exists(monthPath("2024-02", ".vdb"))) << "a snapshot is taken when the store opens";
    const int64_t id = newUser("Anna");
    const QByteArray password = storedPassword(id);
    ASSERT_FALSE(password.isEmpty());
    setClock(QDate(2024, 3, 1), QTime(9, 30));
    rename(id, "Berta");

    const QByteArray table = readFile(monthPath("2024-03", ".tbl"));
    ASSERT_TRUE(table.startsWith(QByteArray("\x01\r\n", 3)));
    QByteArray expectedRecord;
    m_db->getRecordLine(id, expectedRecord);
    TimeBackUnit::blankPasswordFields(expectedRecord);
    EXPECT_EQ(table.mid(3),
              MsgDlgUnit::floatToBase32(nowDouble()) + ';' + QByteArray::number(id) + ";7\t" + expectedRecord + "\r\n");
    EXPECT_TRUE(expectedRecord.contains(",pw=,") || expectedRecord.endsWith(",pw="));

    const QByteArray snapshot = readFile(monthPath("2024-03", ".vdb"));
    EXPECT_TRUE(snapshot.contains("n=" + stored("Berta"))) << "the snapshot holds the change that made it";
    for (const char* month : {"2024-02", "2024-03"})
        for (const char* extension : {".tbl", ".vdb"})
            EXPECT_FALSE(readFile(monthPath(month, extension)).contains(password)) << month << extension;
    EXPECT_EQ(storedPassword(id), password) << "the data file keeps the password";
    EXPECT_TRUE(readFile(dataPath()).contains(password));
}

// The change tables and month snapshots are the program's own folders in the data folder others may write: a link
// planted at the "TimeTravel" folder or at a year's folder is refused, and nothing is written through it or read
// from where it leads.
TEST_F(TimeBackTest, LinksInTheTimeTravelFoldersAreRefused)
{
    const int64_t id = newUser("Anna");
    const QString outside = folder() + QStringLiteral("/outside");
    const struct
    {
        const char* what;
        QString linkAt;
        QString target;
    } cases[] = {
        {"TimeTravel folder", travelFolder(), outside},
        {"year folder", travelFolder() + QStringLiteral("/2025"), outside + QStringLiteral("/2025")},
    };
    for (const auto& c : cases) {
        // Where the link leads, a month of another data file: found and written to if the link were followed.
        QDir(outside).removeRecursively();
        writeFile(outside + QStringLiteral("/2025/2025-01.vdb"), "foreign snapshot");
        writeFile(outside + QStringLiteral("/2025/2025-01.tbl"), "foreign table");
        QFile::remove(travelFolder());
        QDir(travelFolder()).removeRecursively();
        if (c.linkAt != travelFolder()) {
            ASSERT_TRUE(QDir().mkpath(travelFolder()));
        }
        ASSERT_TRUE(QFile::link(c.target, c.linkAt)) << c.what;
        setClock(QDate(2025, 1, 10), QTime(8, 0));

        QString found;
        EXPECT_EQ(TimeBackUnit::findMonthSnapshot(*m_db, nowDouble(), found), 2) << c.what;
        EXPECT_TRUE(found.isEmpty()) << c.what;
        rename(id, c.what);
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(c.linkAt)) << c.what;
        EXPECT_EQ(readFile(outside + QStringLiteral("/2025/2025-01.vdb")), "foreign snapshot") << c.what;
        EXPECT_EQ(readFile(outside + QStringLiteral("/2025/2025-01.tbl")), "foreign table") << c.what;
        EXPECT_EQ(QDir(outside + QStringLiteral("/2025")).entryList(QDir::Files).size(), 2) << c.what;
        EXPECT_EQ(m_db->getName(id), QByteArray(c.what)) << "the data file itself is saved";
        EXPECT_TRUE(QFileInfo(c.linkAt).isSymLink()) << c.what;
    }
}

// Another local user swaps the change tables' folder, or the year's folder below it, with a link to a folder of
// theirs as fast as they can while the program starts (taking the month's snapshot) and saves changes: whichever
// moment a swap hits, nothing is made or written in their folder, and the program's own folder gets its lines.
TEST_F(TimeBackTest, ChangeTableFoldersSwappedWhileWritingLeadNowhereElse)
{
    const int64_t id = newUser("Anna");
    for (const QString& swapped : {travelFolder(), travelFolder() + QStringLiteral("/2024")}) {
        const QString theirs = folder() + QStringLiteral("/theirs");
        QDir(theirs).removeRecursively();
        writeFile(theirs + QStringLiteral("/2024/2024-02.tbl"), "their table");
        writeFile(theirs + QStringLiteral("/2024-02.tbl"), "their table");
        const std::string theirsBefore = treeContents(theirs);
        // Each round is a start of the program: nothing of the folders is kept open from the round before.
        m_db->setChangeLog(nullptr);
        FolderSwapper swapper;
        ASSERT_TRUE(swapper.begin(swapped, theirs));
        for (int round = 0; round < 24; ++round) {
            QFile::remove(monthPath("2024-02", ".vdb"));
            swapper.start();
            ASSERT_TRUE(TimeBackUnit::attachChangeLog(*m_db, travelFolder()));
            rename(id, "Round" + QByteArray::number(round));
            m_db->setChangeLog(nullptr);
            ASSERT_TRUE(swapper.stop());
        }
        EXPECT_EQ(swapper.finish(), 0);
        EXPECT_EQ(treeContents(theirs), theirsBefore) << swapped.toStdString();
        // Once the swapping stops, the next start works in the program's own folders again.
        const qsizetype linesBefore = readFile(monthPath("2024-02", ".tbl")).count('\n');
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(*m_db, travelFolder()));
        rename(id, "After");
        m_db->setChangeLog(nullptr);
        EXPECT_GT(readFile(monthPath("2024-02", ".tbl")).count('\n'), linesBefore) << swapped.toStdString();
        EXPECT_TRUE(QFileInfo::exists(monthPath("2024-02", ".vdb"))) << swapped.toStdString();
        m_ui->dialogs.clear();
    }
}

// A month snapshot that cannot be written (here its year's folder cannot be made: a file stands in its place, which
// stops root too) is told once, in the user's language, naming the folder: when the store opens and at the
// month's first change, not again at every later change.
TEST_F(TimeBackTest, ASnapshotThatCannotBeWrittenIsToldOnce)
{
    for (const uint8_t lang : {langGerman, langEnglish}) {
        ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        const int year = lang == langGerman ? 2025 : 2026;
        setClock(QDate(year, 1, 10), QTime(9, 0));
        const QString blocked = travelFolder() + QLatin1Char('/') + QString::number(year);
        writeFile(blocked, "a file where the year's folder belongs");
        const QString told = LngUnit::withLineBreaks(
            MiniDBUnit::getStoreTextParam(11, QDir::toNativeSeparators(blocked)), LngUnit::LineBreak::Lf);
        EXPECT_EQ(told.contains(QStringLiteral("Zeitreise")), lang == langGerman) << told.toStdString();
        m_ui->dialogs.clear();
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(*m_db, travelFolder()));
        EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "told when the store opens";
        EXPECT_EQ(m_ui->dialogs.lastText(), told);
        m_ui->dialogs.clear();
        const int64_t id = newUser("Anna");
        rename(id, "Berta");
        rename(id, "Clara");
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
        // Another month's snapshot that fails is told again.
        setClock(QDate(year, 2, 1), QTime(9, 0));
        rename(id, "Doris");
        rename(id, "Emma");
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_EQ(m_ui->dialogs.lastText(), told);
        EXPECT_TRUE(QFileInfo(blocked).isFile());
        // The versions that waited for the year's folder are told lost for time travel when the table ends.
        m_ui->dialogs.clear();
        m_db->setChangeLog(nullptr);
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(lang == langGerman
                                                          ? QStringLiteral("Für die Zeitreise sind sie verloren")
                                                          : QStringLiteral("They are lost for time travel")))
            << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(m_ui->dialogs.shown().last().kind, platform::MessageKind::Error);
    }
}

TEST_F(TimeBackTest, LinesOfOneBracketAreWrittenAtItsEnd)
{
    const int64_t id = newUser("Anna");
    const QByteArray before = readFile(monthPath("2024-02", ".tbl"));
    m_db->beginUpdate();
    rename(id, "Berta");
    m_db->touchRecord(id);
    EXPECT_EQ(readFile(monthPath("2024-02", ".tbl")), before);
    m_db->endUpdate();
    EXPECT_EQ(readFile(monthPath("2024-02", ".tbl")).count('\n'), before.count('\n') + 2);
}

// Linking keeps the record's intermediate versions out of the table and gives the exemption back as it found it:
// none, another record's (a link change inside another), or nothing logged at all (a demonstration, a past state),
// where neither the record nor its partners get a line. Each version the table gets is the record's own last one.
TEST_F(TimeBackTest, LinkChangesLeaveTheLogExemptionAsTheyFoundIt)
{
    const int64_t key = newUser("Schlüssel");
    const int64_t doorA = newUser("Tür A");
    const int64_t doorB = newUser("Tür B");
    const int64_t other = newUser("Andere");
    m_db->flushCacheAndSaveDB();
    const struct
    {
        const char* what;
        int64_t before;
        int linesPerChange; // the record's last version and one per partner that changed
    } cases[] = {{"none", 0, 3}, {"another record's", other, 3}, {"nothing logged", TMiniDB::NoLogging, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_db->setLogExemption(c.before);
        const qsizetype before = readFile(monthPath("2024-02", ".tbl")).count('\n');
        QByteArray refusal;
        TItemList doors;
        doors.add(doorA);
        doors.add(doorB);
        m_db->setLinks(refusal, key, 1, 3, &doors, false);
        ASSERT_TRUE(refusal.isEmpty());
        EXPECT_EQ(m_db->logExemption(), c.before);
        EXPECT_TRUE(m_db->removeAllLinks(key, false));
        EXPECT_EQ(m_db->logExemption(), c.before);
        ASSERT_TRUE(m_db->flushCacheAndSaveDB());
        m_db->changeLog()->flushAll(true, false);
        EXPECT_EQ(readFile(monthPath("2024-02", ".tbl")).count('\n') - before, 2 * c.linesPerChange);
        // Written after the link change, a record's version is logged exactly when it was before.
        rename(other, QByteArray("Andere ") + c.what);
        EXPECT_EQ(readFile(monthPath("2024-02", ".tbl")).count('\n') - before,
                  2 * c.linesPerChange + (c.before == 0 ? 1 : 0));
    }
    m_db->setLogExemption(0);
}

TEST_F(TimeBackTest, ReplayRebuildsAPastMomentHeadless)
{
    // The snapshot was taken at opening, so the month's first change must come from the table.
    const int64_t id = newUser("Anna");
    const double first = nowDouble();
    setClock(QDate(2024, 2, 21), QTime(10, 0));
    rename(id, "Berta &#65; & Co");
    const double second = nowDouble();
    setClock(QDate(2024, 2, 22), QTime(10, 0));
    rename(id, "Carla");
    const QByteArray snapshotBefore = readFile(monthPath("2024-02", ".vdb"));

    struct Case
    {
        double limit;
        QByteArray name;
    };
    for (const Case& c : {Case{first - 0.5, ""}, Case{first, "Anna"}, Case{(second + first) / 2, "Anna"},
                          Case{second, "Berta &#65; & Co"}, Case{second + 5, "Carla"}}) {
        auto past = pastState("2024-02");
        int64_t lastUser = -1;
        ASSERT_TRUE(past->replayChangeTable(c.limit, true, &lastUser));
        EXPECT_EQ(past->getName(id), c.name);
        EXPECT_EQ(lastUser, c.name.isEmpty() ? 0 : 7);
    }
    EXPECT_EQ(readFile(monthPath("2024-02", ".vdb")), snapshotBefore) << "a past state is never saved";
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
}

TEST_F(TimeBackTest, ReplaySkipsUndatedLinesAndStopsSomeLinesPastTheLimit)
{
    m_db.reset();
    auto t = [](int minute) { return 45000.0 + minute / 1440.0; };
    auto line = [&](int minute, int id, const QByteArray& name) {
        return MsgDlgUnit::floatToBase32(t(minute)) + ';' + QByteArray::number(id) + ";3\ti=" + QByteArray::number(id) +
               ",c=4,n=" + stored(name) + "\r\n";
    };
    QByteArray table("\x01\r\n", 3);
    table += "0;1;3\ti=1,c=4,n=Undated\r\n";
    table += "ABC;12;3\r\n";
    table += line(1, 1, "One");
    table += line(9, 2, "Late");
    table += line(2, 3, "Out of order");
    for (int i = 0; i < 99; ++i)
        table += line(20, 4, "Filler");
    table += line(3, 5, "Too far behind");
    writeFile(folder() + QStringLiteral("/Past.tbl"), table);
    TMiniDB past;
    ASSERT_TRUE(past.open(folder(), QStringLiteral("Past"), QStringLiteral("Morvek")));
    past.setAutosave(false);
    TQStringList collector;
    ASSERT_TRUE(past.replayChangeTable(t(5), true, nullptr, &collector));
    EXPECT_EQ(past.getName(1), QByteArray("One"));
    EXPECT_EQ(past.getName(2), QByteArray());
    EXPECT_EQ(past.getName(3), QByteArray("Out of order"));
    EXPECT_EQ(past.getName(5), QByteArray()) << "more than 99 dated lines after the first later one";
    EXPECT_EQ(collector.count(), 3) << "the line without TAB counts, with an empty record";
    MiniDBUnit::freeListObjects(collector);
    EXPECT_FALSE(past.replayChangeTableFile(folder() + QStringLiteral("/missing.tbl"), t(5), true));
}

TEST_F(TimeBackTest, ChangeLogListsEachVersionsDifferences)
{
    const int64_t id = newUser("Anna");
    setClock(QDate(2024, 2, 21), QTime(10, 0));
    m_db->setValue(id, "r", "remark");
    rename(id, "Berta");
    setClock(QDate(2024, 2, 22), QTime(10, 0));
    m_db->deleteValue(id, "r");
    m_db->flushCacheAndSaveDB();

    auto past = pastState("2024-02");
    TQStringList collector;
    ASSERT_TRUE(past->replayChangeTable(nowDouble(), true, nullptr, &collector));
    ASSERT_EQ(collector.count(), 3);
    auto fields = [&](int i) {
        TQStringList f;
        f.setCommaText(collector.at(i));
        return f;
    };
    EXPECT_EQ(fields(0).getValue('n'), stored("Anna"));
    EXPECT_EQ(fields(1).getValue('n'), stored("Berta"));
    EXPECT_EQ(fields(1).getValue("n_old"), stored("Anna"));
    EXPECT_EQ(fields(1).getValue('r'), stored("remark"));
    EXPECT_EQ(fields(1).getValue("pw"), QByteArray()) << "unchanged fields are left out";
    EXPECT_EQ(fields(1).indexOfName("pw"), -1);
    EXPECT_EQ(fields(2).getValue('r'), QByteArray("(entfernt)"));
    EXPECT_EQ(fields(2).getValue("r_old"), stored("remark"));
    const auto* entry = dynamic_cast<const TChangeLogEntry*>(collector.object(2));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(entry->userId, 7);
    EXPECT_EQ(entry->recordClass, 1);
    EXPECT_EQ(entry->time, nowDouble());
    MiniDBUnit::freeListObjects(collector);
    EXPECT_EQ(collector.count(), 0);
}

TEST_F(TimeBackTest, ReconstructionWritesANewFileAndLeavesTheDataFileAlone)
{
    const int64_t id = newUser("Anna");
    setClock(QDate(2024, 3, 2), QTime(8, 0));
    rename(id, "Berta");
    const int64_t other = newUser("Dora");
    const QByteArray live = readFile(dataPath());

    ASSERT_TRUE(m_db->reconstructFromTimeTravel(travelFolder(), 2024, 2, 2024, 3));
    EXPECT_EQ(readFile(dataPath()), live);
    EXPECT_EQ(m_db->state(), TMiniDB::StateTimeTravel);
    EXPECT_EQ(m_db->changeLog(), nullptr);
    TMiniDB rebuilt;
    ASSERT_TRUE(rebuilt.openPath(m_db->reconstructedPath(), QStringLiteral("Morvek")));
    EXPECT_EQ(rebuilt.getName(id), QByteArray("Berta"));
    EXPECT_EQ(rebuilt.getName(other), QByteArray("Dora"));

    // A month without table fails and writes nothing.
    QFile::remove(m_db->reconstructedPath());
    auto again = openStore();
    EXPECT_FALSE(again->reconstructFromTimeTravel(travelFolder(), 2024, 2, 2024, 4));
    EXPECT_FALSE(QFileInfo::exists(again->reconstructedPath()));
    EXPECT_FALSE(again->reconstructFromTimeTravel(travelFolder(), 2023, 12, 2024, 1)) << "no snapshot";
    EXPECT_EQ(readFile(dataPath()), live);
}

TEST_F(TimeBackTest, TimeTravelInstanceGetsItsLoginThroughAToken)
{
    const int64_t user = newUser("Anna");
    RunStateUnit::runState().LoggedUserId = user;
    QStringList started;
    TimeBackUnit::setProgramStarter([&](const QStringList& args) {
        started = args;
        return true;
    });
    ASSERT_EQ(TimeBackUnit::startTimeTravel(*m_db, nowDouble(), QStringLiteral("5;6;")), 0);
    ASSERT_FALSE(started.isEmpty());
    const QString joined = started.join(QLatin1Char(' '));
    EXPECT_TRUE(started.contains(QStringLiteral("window=small")));
    EXPECT_TRUE(started.contains(QStringLiteral("datafile=") + monthPath("2024-02", ".vdb")));
    EXPECT_TRUE(started.contains(QStringLiteral("currentItems=5;6;")));
    EXPECT_FALSE(joined.contains(QStringLiteral("Anna")));
    const qsizetype at = joined.indexOf(QStringLiteral("autoLogin="));
    ASSERT_GE(at, 0);
    EXPECT_EQ(joined.indexOf(QStringLiteral(" "), at), -1) << "the switch carries only the token's name";

    QByteArray payload;
    ASSERT_TRUE(platform::HandoverToken::take(joined.mid(at + 10, 32), payload));
    const QByteArray prefix = QByteArray::number(user) + ";;";
    ASSERT_TRUE(payload.startsWith(prefix));
    QByteArray record = payload.mid(prefix.size());
    ASSERT_TRUE(StringCodecUnit::decodeProtectedField(static_cast<uint32_t>(user), record, true));
    EXPECT_TRUE(record.contains("n=" + stored("Anna")));
    EXPECT_FALSE(record.contains(storedPassword(user)));
    EXPECT_FALSE(platform::HandoverToken::take(joined.mid(at + 10, 32), payload)) << "a token works once";

    // Nothing starts without a snapshot of that month or without a change table.
    started.clear();
    EXPECT_EQ(TimeBackUnit::startTimeTravel(*m_db, nowDouble() - 60, {}), 2);
    m_db->setChangeLog(nullptr);
    EXPECT_EQ(TimeBackUnit::startTimeTravel(*m_db, nowDouble(), {}), 1);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(TimeBackTest, NoChangeTableWhereChangesMustNotBeKept)
{
    for (auto set : {+[](TRunState& s) { s.ChangesBlocked = true; }, +[](TRunState& s) { s.SandboxMode = true; },
                     +[](TRunState& s) { s.TimeTravelMode = true; }}) {
        RunStateUnit::runState() = TRunState();
        set(RunStateUnit::runState());
        auto db = openStore();
        EXPECT_FALSE(TimeBackUnit::attachChangeLog(*db, travelFolder()));
        EXPECT_EQ(db->changeLog(), nullptr);
    }
    RunStateUnit::runState() = TRunState();
    auto db = openStore();
    EXPECT_FALSE(TimeBackUnit::attachChangeLog(*db, QString()));
}

} // namespace
