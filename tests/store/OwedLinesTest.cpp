// The lines a data file carries for the history and the change table, as another user who may write the shared
// data folder writes them, read by two workstations that book: nothing is written outside the data folder's own
// log files, every refusal is told once, bookings still book and no line stands twice; an entry deleted for good
// stays deleted.

#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

// Sets up a store with history and change log, in which one cabinet holds all 50 pieces of a key.
// This process plays one workstation and the worker started by issueElsewhere the other; they
// share only what stands in the data folder.
class OwedLinesTest : public MainStoreFixture
{
protected:
    // The history settings and the change log are in place before the first record is made, so the
    // records and bookings that follow find them.
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        ASSERT_TRUE(m_victim.isValid());
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel/")));
        key = add(4, "K1");
        person = add(5, "Anna");
        cabinet = add(8, "Schrank");
        {
            // The stock of 50 stands on the key record and again on its link to the cabinet, so
            // the two agree before the first piece is issued. Bracket and access end with this
            // block, before a user is logged in.
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            db().setValue(key, "cnt", "50");
            db().setValue(key, "total", "50");
            db().link(key, cabinet, 4, 8);
            db().setLinkAttribute(key, cabinet, "ct", "50");
            db().setLinkAttribute(key, cabinet, "tl", "50");
        }
        RunStateUnit::runState().LoggedUserId = add(1, "Chef");
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    }
    // Rights, history folder and protection are reached through global functions and would outlive
    // the test. They are taken back, and the change log is detached, before the base class takes
    // down the store they refer to.
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        db().setChangeLog(nullptr);
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        MainStoreFixture::TearDown();
    }

    // One piece issued by this workstation, as the keys page books it.
    bool issue()
    {
        TTransferOrder order;
        order.kind = tmIssue;
        order.itemId = key;
        order.source = THolder{owStandardStorage, cabinet};
        order.destination = THolder{owAPerson, person};
        order.count = 1;
        order.factor = -1;
        order.date = ParamsUnit::todayYmd();
        return order.execute();
    }
    // One piece issued by the other workstation; what it answers ("done 1" when booked).
    QByteArray issueElsewhere()
    {
        // The worker opens the same folder, so it meets whatever lines the data file carries at
        // that moment. A bad exit code is noted as a failure, but the answer is still returned for
        // the caller to compare.
        StoreWorker worker;
        const QByteArray answer =
            worker.start(folder(), {QStringLiteral("book-logged"), QString::number(key), QString::number(person),
                                    QStringLiteral("1"), QStringLiteral("w@pc2")});
        EXPECT_EQ(worker.finish(), 0);
        return answer;
    }
    // The stored lines of every history file's entries, each as it stands in its file.
    QList<QByteArray> storedHistory() const
    {
        // QDir lists the files by name and the lines keep their order in the file, so right after
        // a booking constLast() gives the line just written.
        QList<QByteArray> lines;
        for (const QString& name : QDir(folder()).entryList({QStringLiteral("Log*.vlg")}, QDir::Files))
            for (QByteArray l : readFile(folder() + QLatin1Char('/') + name).split('\n')) {
                // Lines end in CR LF and are split at LF, so the CR is taken off here. Without
                // that, "z=\r" would not equal "z=" and a deleted entry would count as a line.
                l.chop(l.endsWith('\r') ? 1 : 0);
                // A deleted entry is left as an empty line.
                if (l.size() > 1 && l != "z=")
                    lines.append(l);
            }
        return lines;
    }
    // Every file below the folder, relative to it.
    static QStringList filesBelow(const QString& root)
    {
        // Hidden and system files are listed too, so a file written under a dot name does not go
        // unnoticed.
        QStringList files;
        for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             it.hasNext();)
            files.append(QDir(root).relativeFilePath(it.next()));
        return files;
    }
    // A line the data file carries as another user may write it.
    static QByteArray owedLine(char family, const QByteArray& periodKey, qint64 from, const QString& name,
                               const QByteArray& text)
    {
        // Name and text are Base64, which has no semicolon or line break, so even a text with
        // control characters stays one field of one line. The period key goes in raw. Family h,
        // key 2024 and offset 0 begin "OwedLog=h;2024;0;".
        return "OwedLog=" + QByteArray(1, family) + ';' + periodKey + ';' + QByteArray::number(from) + ';' +
               name.toUtf8().toBase64() + ';' + text.toBase64();
    }
    // The name the program gives the file of the key, made of the key as it is.
    static QString nameOf(char family, const QByteArray& periodKey)
    {
        // Key 2024 of family h gives Log2024.vlg, and key 2024-03 of family t gives
        // 2024/2024-03.tbl. A climbing key gets a name that matches it, so such a line cannot be
        // refused for a mismatch of the two and the key itself has to be checked.
        const QString k = QString::fromLatin1(periodKey);
        return family == 'h' ? QStringLiteral("Log") + k + QStringLiteral(".vlg")
                             : k.left(4) + QLatin1Char('/') + k + QStringLiteral(".tbl");
    }
    // Rewrites the whole file with the lines at its end, past the store and its protection. The
    // lines must bring their own closing line break, or the next text added would run into them.
    void plant(const QByteArray& lines) { writeFile(dataPath(), readFile(dataPath()) + lines); }
    bool carries(const QByteArray& lines) const
    {
        // True as soon as one of the lines is still there. Pass them without a closing line break:
        // it would yield an empty piece, which any data contains.
        const QByteArray data = readFile(dataPath());
        const QList<QByteArray> each = lines.split('\n');
        return std::any_of(each.begin(), each.end(), [&](const QByteArray& l) { return data.contains(l.trimmed()); });
    }
    int boxesNamingTheDataFile() const
    {
        const QList<platform::MessageRequest>& shown = m_ui->dialogs.shown();
        return static_cast<int>(std::count_if(shown.begin(), shown.end(), [&](const platform::MessageRequest& r) {
            return r.text.contains(dataPath());
        }));
    }

    // A folder outside the data folder at which the climbing keys aim; it has to stay empty.
    QTemporaryDir m_victim;
    int64_t key = 0, person = 0, cabinet = 0;
};

// Each case plants its line twice, first for this workstation alone and then for both. The first
// booking creates the history file whose year, size and last line the cases are built from.
TEST_F(OwedLinesTest, LinesAnotherUserWritesIntoTheDataFileAreCheckedBeforeAnyIsWritten)
{
    ASSERT_TRUE(issue());
    // The year is taken from the file name, "Log2024" without its first three letters, so it is
    // the one the program really used.
    const QString year = QFileInfo(QDir(folder()).entryList({QStringLiteral("Log*.vlg")}).value(0)).baseName().mid(3);
    ASSERT_EQ(year.size(), 4);
    const QByteArray yearKey = year.toLatin1();
    const QString logName = QStringLiteral("Log") + year + QStringLiteral(".vlg");
    const QByteArray standing = storedHistory().constLast();
    // The end of the log after the first booking. The line in standing lies below this offset,
    // which the last case needs; the value stays fixed while the log grows.
    const qint64 logSize = QFileInfo(folder() + QLatin1Char('/') + logName).size();
    // The climbing history names begin with "LogX/..". Where the system resolves a path step by
    // step, that works only if LogX exists; without the folder the write would fail by itself and
    // the case would prove nothing.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("LogX")));

    const QByteArray victim = QDir(m_victim.path()).dirName().toUtf8();
    // More steps up than the folder is deep. At the root a further ".." stays at the root, so the
    // victim's path, here without its leading slash, is then found from there.
    const QByteArray toRoot = QByteArray("../").repeated(40);
    const QByteArray absoluteVictim = m_victim.path().toUtf8().mid(1);
    const QByteArray note = "a=Note,d=2024-03-05 14:07,u=c=1;i=9;n=x,utc=1A2B3C4D5E6F7G8";
    struct Case
    {
        const char* what;
        QByteArray owed;
        // True expects exactly one message box naming the data file; false expects the line to be
        // taken care of silently.
        bool refused;
    };
    // The change-table key starts with four characters, "..//", because nameOf uses the first four
    // as the folder. Its name thus climbs twice: out of TimeTravel and out of the data folder.
    const Case cases[] = {
        {"a history key climbing through an empty folder of the data folder",
         owedLine('h', "X/../../" + victim + "/h1", 0, nameOf('h', "X/../../" + victim + "/h1"), note), true},
        {"a change-table key climbing out of its folder",
         owedLine('t', "..//" + victim + "/t1", 0, nameOf('t', "..//" + victim + "/t1"), "1;2;3\tx=1"), true},
        {"a key climbing to an absolute place",
         owedLine('h', "X/" + toRoot + absoluteVictim + "/h2", 0, nameOf('h', "X/" + toRoot + absoluteVictim + "/h2"),
                  note),
         true},
        {"a key with a leading slash", owedLine('h', '/' + absoluteVictim + "/h3", 0, {}, note), true},
        {"a name that does not match its key", owedLine('h', yearKey, 0, QStringLiteral("Log2023.vlg"), note), true},
        {"a period the family does not keep", owedLine('t', yearKey + "-13", 0, nameOf('t', yearKey + "-13"), note),
         true},
        {"control characters in the text",
         owedLine('h', yearKey, 0, logName, "a=Note\r\nbroken\x1b[2J" + QByteArray(1, '\0') + "x"), true},
        {"an enciphered text that does not decipher", owedLine('h', yearKey, 0, logName, "z=0123456789ABCDEF"), true},
        {"a line owed twice",
         owedLine('h', yearKey, logSize, logName, note) + "\r\n" + owedLine('h', yearKey, logSize, logName, note),
         false},
        {"a line standing below the offset it is carried from", owedLine('h', yearKey, logSize, logName, standing),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count of boxes below must cover this case alone.
        m_ui->dialogs.clear();
        plant(c.owed + "\r\n");
        EXPECT_TRUE(issue());
        EXPECT_EQ(boxesNamingTheDataFile(), c.refused ? 1 : 0) << m_ui->dialogs.lastText().toStdString();
        EXPECT_FALSE(carries(c.owed)) << "dropped or written: carried no longer";
        // Read again by this workstation and by the other one: told once here, and booked there.
        plant(c.owed + "\r\n");
        // The line is the same byte for byte as the one refused before, so the count of boxes may
        // not rise, however often it is read.
        EXPECT_TRUE(issue());
        EXPECT_EQ(issueElsewhere(), "done 1");
        EXPECT_TRUE(issue());
        EXPECT_EQ(boxesNamingTheDataFile(), c.refused ? 1 : 0);
        EXPECT_FALSE(carries(c.owed));

        EXPECT_EQ(filesBelow(m_victim.path()), QStringList());
        // Only the store's own files, yearly logs and monthly change files such as
        // TimeTravel/2024/2024-03.tbl may exist.
        for (const QString& file : filesBelow(folder()))
            EXPECT_TRUE(file.startsWith(QStringLiteral("Data.")) || file == logName ||
                        QRegularExpression(QStringLiteral("^Log\\d{4}\\.vlg$")).match(file).hasMatch() ||
                        QRegularExpression(QStringLiteral("^TimeTravel/\\d{4}/\\d{4}-\\d\\d\\.(tbl|vdb)$"))
                            .match(file)
                            .hasMatch())
                << file.toStdString();
        // This name would pass the yearly pattern above, so the mismatched case needs a check of
        // its own.
        EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/Log2023.vlg")));
        const QList<QByteArray> history = storedHistory();
        EXPECT_EQ(QSet<QByteArray>(history.begin(), history.end()).size(), history.size()) << "a line twice";
    }
    const QList<QByteArray> history = storedHistory();
    // The case planted four copies in all, two at each planting. Refused lines carry the same
    // text, so a count of one also shows that none of them was written.
    EXPECT_EQ(history.count(note), 1) << "the line owed twice, written once";
    EXPECT_EQ(history.count(standing), 1);
}

// An entry deleted for good whose line the data file still carried, and a later line moved down by the deletion
// of an older one: neither comes back nor stands twice when the other workstation books.
TEST_F(OwedLinesTest, AnEntryDeletedForGoodStaysDeletedAndAMovedLineStandsOnce)
{
    // Finds a stored line's reference by comparing its decoded text with the entries of the first
    // history file's year, and gives 0 if none matches. It is asked again before each deletion
    // because the reference is made from the line's position.
    const auto referenceOf = [&](const QByteArray& stored) {
        const QByteArray yearText =
            QDir(folder()).entryList({QStringLiteral("Log*.vlg")}).value(0).mid(3, 4).toLatin1();
        TQStringList* lines = HistoryUnit::historyLogs().getLines(yearText);
        const QByteArray text = LogFilesUnit::decodeLineText(stored).toUtf8();
        for (int i = 0; lines && i < lines->count(); ++i)
            if (lines->at(i) == text)
                return std::pair{yearText, HistoryUnit::makeLineReference(yearText.toInt(), i)};
        return std::pair{yearText, 0};
    };
    ASSERT_TRUE(issue());
    const QByteArray older = storedHistory().constLast();
    ASSERT_TRUE(issue());
    const QByteArray newest = storedHistory().constLast();
    // Without a carried line the deletion below would only be tested against the log file.
    ASSERT_TRUE(readFile(dataPath()).contains("OwedLog=h")) << "the last booking's line is carried until a save";

    const auto [year, newestRef] = referenceOf(newest);
    ASSERT_NE(newestRef, 0);
    EXPECT_EQ(HistoryUnit::deleteLines(year, {newestRef}), 1);
    EXPECT_FALSE(storedHistory().contains(newest));
    // A carried text is Base64 in the data file, so the search is for that form.
    EXPECT_FALSE(readFile(dataPath()).contains(newest.toBase64())) << "no data file carries the deleted line";
    EXPECT_EQ(issueElsewhere(), "done 1");
    EXPECT_FALSE(storedHistory().contains(newest)) << "the deleted entry came back";

    // This line stands behind the older one. Deleting the older one moves it below the offset it
    // was written at, so a check by offset alone would take it as missing and write it again.
    ASSERT_TRUE(issue());
    const QByteArray moved = storedHistory().constLast();
    const auto [sameYear, olderRef] = referenceOf(older);
    ASSERT_NE(olderRef, 0);
    EXPECT_EQ(HistoryUnit::deleteLines(sameYear, {olderRef}), 1);
    EXPECT_EQ(issueElsewhere(), "done 1");
    ASSERT_TRUE(issue());
    const QList<QByteArray> history = storedHistory();
    EXPECT_FALSE(history.contains(older));
    EXPECT_EQ(history.count(moved), 1);
    EXPECT_EQ(QSet<QByteArray>(history.begin(), history.end()).size(), history.size()) << "a line twice";
}

} // namespace
