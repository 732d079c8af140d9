#include "store/LogFilesUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/ExclusiveFile.h"
#include "store/CryUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>

using namespace morvek::test;

namespace {

const QByteArray Mark("\x01\r\n", 3);

class LogFilesTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        configure(m_logs);
    }
    // A family as another window (or a later run) of this workstation would have it.
    void configure(TLogFilesList& logs)
    {
        logs.setProtection(m_db->accessProtection());
        logs.configure(folder(), QStringLiteral("Log"), QStringLiteral(".vlg"), false);
    }
    QString logPath(const char* year = "2024") const { return folder() + QStringLiteral("/Log") + year + ".vlg"; }
    QList<QByteArray> fileLines(const QString& path) const
    {
        QList<QByteArray> lines = readFile(path).split('\n');
        for (QByteArray& l : lines)
            l.chop(l.endsWith('\r') ? 1 : 0);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static QByteArray enciphered(const QByteArray& payload)
    {
        QByteArray out;
        EXPECT_TRUE(LogFilesUnit::encodeLine(out, AnsiString{payload, CP_ACP}, true));
        return out;
    }

    TLogFilesList m_logs;
};

TEST_F(LogFilesTest, EncipheredLinesRoundTripThroughTheFile)
{
    const QList<AnsiString> entries{
        {"plain entry", CP_UTF8},
        {"holds a reference &#65; and &#38; and a lone &", CP_UTF8},
        {"Stra\xc3\x9f"
         "e with \xc3\xbc and \xce\xa9 outside the code page",
         CP_UTF8},
        {"tab\tand record separator \x1e kept", CP_UTF8},
        LogFilesUnit::nowText(),
    };
    for (const AnsiString& e : entries)
        ASSERT_TRUE(m_logs.appendLine("2024", e, true));

    const QByteArray bytes = readFile(logPath());
    ASSERT_TRUE(bytes.startsWith(Mark)) << "a new file starts with the 0x01 line";
    const QList<QByteArray> stored = fileLines(logPath());
    ASSERT_EQ(stored.size(), entries.size() + 1);
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray& line = stored.at(i + 1);
        ASSERT_TRUE(line.startsWith("z=")) << line.constData();
        // Plain ASCII, two hexadecimal digits per byte of payload plus checksum.
        QByteArray payload = line;
        LogFilesUnit::decodeLine(payload);
        EXPECT_EQ(line.size(), 2 + 2 * (payload.size() + 2));
        EXPECT_EQ(LogFilesUnit::decodeLineText(line), BasicsUnit::toUnicode(entries.at(i))) << i;
    }
    EXPECT_TRUE(LogFilesUnit::decodeLineText(stored.at(3)).contains(QChar(0x03A9)))
        << "characters outside the code page stay in the file as references";

    // Another family object reads the file afresh: the lines come back in UTF-8 with every character, and the
    // appending family holds the same lines in memory.
    TLogFilesList again;
    configure(again);
    const TQStringList* lines = again.getLines("2024");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->codePage(), CP_UTF8);
    ASSERT_EQ(lines->count(), entries.size() + 1);
    EXPECT_EQ(lines->at(0), QByteArray("\x01"));
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(lines->at(i + 1), BasicsUnit::toUnicode(entries.at(i)).toUtf8()) << i;
    EXPECT_EQ(lines->at(5).mid(10, 2), QByteArray("\xC2\xA0")) << "the date's separator is the no-break space";
    EXPECT_EQ(m_logs.getLines("2024")->lines(), lines->lines());
}

TEST_F(LogFilesTest, LinesInMemoryKeepCharactersOutsideTheCodePage)
{
    const QByteArray utf8("Ma\xC5\x82gorzata \xC5\x90rs \xCE\xA9");
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{utf8, CP_UTF8}, true));
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"M\xFCller", CP_ACP}, true));
    TLogFile* file = m_logs.findFile("2024", false);
    ASSERT_TRUE(file->isUpToDate()) << "the lines below come from memory, not from a reload";
    const QList<QByteArray> expected{"\x01", utf8, "M\xC3\xBCller"};
    EXPECT_EQ(file->getLines()->lines(), expected);

    // Rewriting from memory keeps them in the file.
    ASSERT_TRUE(file->rewrite(true));
    const QList<QByteArray> stored = fileLines(logPath());
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(LogFilesUnit::decodeLineText(stored.at(1)), QString::fromUtf8(utf8));
    EXPECT_EQ(stored.at(2), enciphered("M\xFCller"));
    TLogFilesList again;
    configure(again);
    EXPECT_EQ(again.getLines("2024")->lines(), expected);

    // A read-only family keeps them in memory alike.
    TLogFilesList readOnly;
    configure(readOnly);
    readOnly.setWritable(false);
    readOnly.hold();
    ASSERT_TRUE(readOnly.appendLine("2024", AnsiString{utf8, CP_UTF8}, true));
    EXPECT_EQ(readOnly.getLines("2024")->lines().last(), utf8);
}

TEST_F(LogFilesTest, DamagedLinesReadAsEmptyAndLeaveTheRestAlone)
{
    QByteArray altered = enciphered("second entry");
    altered[altered.size() - 1] = altered.endsWith('0') ? '1' : '0';
    const QList<QByteArray> lines{
        enciphered("first entry"), altered, "z=", "z=ABC", "z=GG00", "z=,1234", enciphered("last entry"), "plain line",
        "plain M\xFCller"};
    const QList<QByteArray> decoded{"first entry",        "", "", "", "", "", "last entry", "plain line",
                                    "plain M\xC3\xBCller"};
    // Once, and so often that the file is read and its lines decoded in several pieces.
    for (const int copies : {1, 800}) {
        QList<QByteArray> stored, expected{"\x01"};
        for (int k = 0; k < copies; ++k) {
            stored += lines;
            expected += decoded;
        }
        writeFile(logPath(), Mark + stored.join("\r\n") + "\r\n");
        TLogFilesList logs;
        configure(logs);
        const TQStringList* read = logs.getLines("2024");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->lines(), expected) << copies;
    }
    QByteArray empty;
    ASSERT_TRUE(LogFilesUnit::encodeLine(empty, AnsiString{}, true));
    EXPECT_EQ(empty, QByteArray("z="));
}

// A search and a single line read from a file whose lines are not deciphered yet give what the whole reading
// gives, whatever the lines hold: references that stand for characters of the text, damaged lines, plain lines
// in the code page, lines appended before the file was read and lines another workstation appended.
TEST_F(LogFilesTest, SearchAndSingleLinesReadAsTheWholeFile)
{
    const QByteArray text("=c=4;i=17;");
    const auto raw = [](const QByteArray& payload) {
        QByteArray bytes = StringCodecUnit::appendChecksum(payload);
        EXPECT_TRUE(LogFilesUnit::logCipher().encipher(bytes));
        return "z=" + StringCodecUnit::textToHex(bytes);
    };
    QByteArray damaged = enciphered("a=New,o=c=4;i=17;n=x");
    damaged[damaged.size() - 1] = damaged.endsWith('0') ? '1' : '0';
    const QList<QByteArray> lines{
        enciphered("a=New,d=2024-01-02\xA0"
                   "10:00:00,o=c=4;i=17;n=K-17"),
        enciphered("a=New,o=c=4;i=170;n=K-170"),
        enciphered("a=New,o=c=14;i=17;n=other class"),
        enciphered("a=New,o=c=c=4;i=17;n=overlapping,o=c=4;i=-17;"),
        enciphered("a=New,o=c=4;i=17" + QByteArray(40, '0') + ";n=too long to be noted"),
        raw("a=New,o=&#61;c=4;i=17;n=a reference makes the text"),
        raw("a=New,o=&#x3d;c&#x3D;4;i=17;n=hexadecimal references"),
        raw("a=New,o=c=4&#59;i&#061;17&#59;n=leading zero"),
        raw("a=New,o=c=4;i=1&#55;;n=&#38;&#160;&#252;"),
        raw("a=New,o=c=4;i=1&#55;n=no reference without its semicolon"),
        raw("a=New,o=c=4;i=17&#1600;n=not ASCII"),
        damaged,
        "z=",
        "plain o=c=4;i=17; M\xFCller",
        "plain M\xFCller &#61;c=4;i=17;",
        "plain without it",
    };
    const int copies = 700; // several pieces of lines
    QList<QByteArray> stored;
    for (int k = 0; k < copies; ++k)
        stored += lines;
    writeFile(logPath(), Mark + stored.join("\r\n") + "\r\n");
    // What a family that reads the whole file has, and the lines of it that hold the text.
    const auto wholeReading = [this] {
        TLogFilesList whole;
        configure(whole);
        return whole.getLines("2024")->lines();
    };
    const auto holding = [&](const QList<QByteArray>& all, const QByteArray& what = "=c=4;i=17;") {
        QList<std::pair<int, QByteArray>> found;
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).contains(what))
                found.append({i, all.at(i)});
        return found;
    };
    // The first search reads every line and notes where they name records; the later ones of a reference
    // read only the lines noted for it.
    const auto expectSameReading = [&](TLogFile& file, const QList<QByteArray>& all, const char* when) {
        EXPECT_EQ(file.findLines(text), holding(all)) << when;
        for (const QByteArray& what : {QByteArray("=c=4;i=17;"), QByteArray("=c=4;i=170;"), QByteArray("=c=14;i=17;"),
                                       QByteArray("=c=4;i=1"), QByteArray("i=17;"), QByteArray("=c=4;i=-17;")})
            EXPECT_EQ(file.findLines(what), holding(all, what)) << when << " " << what.constData();
        for (const int i : {0, 1, 4, 10, 13, 14, 5000, int(all.size()) - 2, int(all.size()) - 1})
            EXPECT_EQ(file.lineAt(i), all.at(i)) << when << " line " << i;
        EXPECT_TRUE(file.lineAt(int(all.size())).isEmpty()) << when;
        EXPECT_TRUE(file.lineAt(-1).isEmpty()) << when;
    };

    TLogFilesList login;
    configure(login);
    ASSERT_TRUE(login.appendLine("2024", AnsiString{"appended o=c=4;i=17; before reading", CP_ACP}, true));
    TLogFile* file = login.findFile("2024", false);
    ASSERT_NE(file, nullptr);
    QList<QByteArray> all = wholeReading();
    ASSERT_EQ(all.size(), 1 + stored.size() + 1);
    ASSERT_EQ(holding(all).size(), copies * 8 + 1) << "the table's lines with the text, read whole";
    expectSameReading(*file, all, "before reading");

    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("log-append"), QStringLiteral("2024"),
                                     QStringLiteral("other o=c=4;i=17; workstation")}),
              QByteArray("done"));
    all = wholeReading();
    ASSERT_EQ(holding(all).size(), copies * 8 + 2);
    expectSameReading(*file, all, "after another workstation's line");
    EXPECT_EQ(file->getLines()->lines(), all) << "searching leaves the lines as the file reads";
    expectSameReading(*file, all, "over the deciphered lines");
}

TEST_F(LogFilesTest, HeldAppendsAreWrittenInOneBatch)
{
    const AnsiString line{QByteArray(1000, 'x'), CP_ACP};
    m_logs.hold();
    for (int i = 0; i < 39; ++i)
        ASSERT_TRUE(m_logs.appendLine("2024", line, true));
    TLogFile* file = m_logs.findFile("2024", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->pendingBytes(), 39 * 2008);
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    ASSERT_TRUE(m_logs.appendLine("2024", line, true));
    EXPECT_EQ(file->pendingBytes(), 40 * 2008) << "held lines wait for their change, past 80,000 bytes too";
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    m_logs.hold();
    for (int i = 0; i < 5; ++i)
        m_logs.appendLine("2024", line, true);
    m_logs.release();
    EXPECT_FALSE(QFileInfo::exists(logPath())) << "an inner release keeps holding";
    m_logs.release();
    EXPECT_EQ(QFileInfo(logPath()).size(), 3 + 45 * 2008);
    EXPECT_EQ(m_logs.holdCount(), 0);

    // Unheld, the 40th pending line still passes the limit and writes them all.
    for (int i = 0; i < 40; ++i)
        m_logs.findFile("2024", false)->appendLine(line, true);
    EXPECT_EQ(file->pendingBytes(), 0);
    EXPECT_EQ(QFileInfo(logPath()).size(), 3 + 85 * 2008);

    // Without a hold each line is written at once; an empty one is ignored.
    EXPECT_TRUE(m_logs.appendLine("2024", AnsiString{"single", CP_ACP}, false));
    EXPECT_TRUE(m_logs.appendLine("2024", AnsiString{}, false));
    EXPECT_TRUE(readFile(logPath()).endsWith("\r\nsingle\r\n"));
}

// Lines held for a change that was not saved are dropped; lines pending from before the hold stay.
TEST_F(LogFilesTest, DroppingAHoldKeepsOnlyWhatCameBeforeIt)
{
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"saved", CP_ACP}, true));
    m_logs.hold();
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"not saved", CP_ACP}, true));
    ASSERT_TRUE(m_logs.appendLine("2025", AnsiString{"not saved either", CP_ACP}, true));
    m_logs.dropHeld();
    m_logs.release();
    EXPECT_EQ(m_logs.getLines("2024")->lines().last(), "saved");
    EXPECT_FALSE(m_logs.getLines("2024")->lines().contains("not saved"));
    EXPECT_FALSE(QFileInfo::exists(logPath("2025")));
}

// Owed lines are written where the log does not hold them from the offset on: each as often as it is owed and not
// found there, a piece of a line cut short at the end kept a line of its own, and a file shorter than the offset
// (lines blanked since) looked at whole.
TEST_F(LogFilesTest, OwedLinesAreWrittenWhereTheFileDoesNotHoldThemYet)
{
    struct Case
    {
        const char* what;
        QByteArray before;
        qint64 from;
        QByteArray owed;
        QByteArray after;
        bool anywhere = false; // as a data file's lines are settled
    };
    const QByteArray head = Mark + "a\r\nb\r\n";
    const qint64 end = head.size(); // where the file ended when the lines were carried
    const Case cases[] = {
        {"none written yet", head, end, "c\r\nd\r\n", head + "c\r\nd\r\n"},
        {"the first written", head + "c\r\n", end, "c\r\nd\r\n", head + "c\r\nd\r\n"},
        {"all written, another's line between them", head + "c\r\nx\r\nd\r\n", end, "c\r\nd\r\n",
         head + "c\r\nx\r\nd\r\n"},
        {"the same text before the offset is another line", head, end, "b\r\n", head + "b\r\n"},
        {"owed twice, written once", head + "c\r\n", end, "c\r\nc\r\n", head + "c\r\nc\r\n"},
        {"cut short before its line end", head + "c\r\nd", end, "c\r\nd\r\n", head + "c\r\nd\r\n"},
        {"cut short inside", head + "c\r\nz=A", end, "c\r\nz=AB\r\n", head + "c\r\nz=A\r\nz=AB\r\n"},
        {"shorter than the offset", head + "c\r\n", 500, "b\r\nc\r\nd\r\n", head + "c\r\nd\r\n"},
        // A rewrite moves lines below where they were carried from; another user may write any offset.
        {"moved below the offset", head + "c\r\n", end + 3, "b\r\nc\r\nd\r\n", head + "c\r\nd\r\n", true},
        {"all below the offset", head, end, "a\r\nb\r\n", head, true},
        {"owed twice anywhere, written once", head + "c\r\n", end + 3, "c\r\nc\r\n", head + "c\r\nc\r\n", true},
    };
    for (const Case& c : cases) {
        const QString path = logPath("2030");
        writeFile(path, c.before);
        int error = 0;
        const int fd = LogFilesUnit::openForAppend(path, error, false);
        ASSERT_GE(fd, 0) << c.what;
        EXPECT_TRUE(LogFilesUnit::appendMissingToFd(fd, c.from, c.owed, c.anywhere)) << c.what;
        ::close(fd);
        EXPECT_EQ(readFile(path).toStdString(), c.after.toStdString()) << c.what;
    }
}

// A kill between the save of the data file and the write of its lines loses neither: the file carries the lines as
// header lines of its own, and the next run that reads it writes those its log lacks, once, wherever the lines
// stand in the file. The next save drops them.
TEST_F(LogFilesTest, ADataFileCarriesItsOwedLinesUntilALogHoldsThemOnce)
{
    m_db->setHistoryLogs(&m_logs);
    int64_t id = 0;
    {
        TWriteAccess access(*m_db, ProgramOwnWrite);
        TUpdateBracket bracket(*m_db);
        id = m_db->newNamedRecord(4, "K1", {});
        ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"a=New,o=K1", CP_UTF8}, true));
        ASSERT_TRUE(bracket.close());
    }
    m_db->setHistoryLogs(nullptr);
    const QList<QByteArray> written = fileLines(logPath());
    ASSERT_EQ(written.size(), 2);
    QList<QByteArray> data = readFile(dataPath()).split('\n');
    const auto owed =
        std::find_if(data.begin(), data.end(), [](const QByteArray& l) { return l.startsWith("OwedLog="); });
    ASSERT_NE(owed, data.end());
    EXPECT_EQ(data.count(*owed), 1);

    // As after a kill right after the rename: the log without its line; a reader that keeps header lines where
    // they stand has put a record after it.
    writeFile(logPath(), Mark);
    const QByteArray line = *owed;
    data.erase(owed);
    data.insert(3, line);
    writeFile(dataPath(), data.join('\n'));
    for (int run = 0; run < 2; ++run) {
        TLogFilesList logs;
        configure(logs);
        TMiniDB other;
        other.setHistoryLogs(&logs);
        ASSERT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        EXPECT_EQ(other.getName(id), "K1") << run;
        EXPECT_EQ(fileLines(logPath()), written) << run;
        EXPECT_FALSE(other.lines().lines().contains(line)) << "the store's lines hold records and headers only";
        if (run == 1) {
            other.setValue(id, "r", "saved again");
            ASSERT_TRUE(other.flushCacheAndSaveDB());
            EXPECT_FALSE(readFile(dataPath()).contains("OwedLog=")) << "written, the lines are no longer carried";
        }
    }
}

// A link planted where a log file belongs is refused with a message; its target stays as it was.
TEST_F(LogFilesTest, LinkInPlaceOfALogFileIsRefused)
{
    const QString outside = folder() + QStringLiteral("/outside.txt");
    writeFile(outside, "x");
    ASSERT_TRUE(QFile::link(outside, logPath("2024")));
    EXPECT_FALSE(LogFilesUnit::appendToFile(logPath("2024"), "line\r\n"));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(logPath("2024")));
    EXPECT_FALSE(m_logs.appendLine("2024", AnsiString{"entry", CP_ACP}, true));
    EXPECT_TRUE(m_logs.findFile("2024", false)->loadFailed());
    EXPECT_EQ(readFile(outside), "x");
    EXPECT_TRUE(QFileInfo(logPath("2024")).isSymLink());
}

// The history's folder is the data folder others may write into: when it is swapped for a link to another folder
// while the program runs, no log there is read or appended to.
TEST_F(LogFilesTest, ASwappedHistoryFolderIsRefused)
{
    const QString shared = folder() + QStringLiteral("/shared");
    const QString privateLog = folder() + QStringLiteral("/private/Log2024.vlg");
    writeFile(privateLog, Mark + "private line\r\n");
    ASSERT_TRUE(QDir().mkpath(shared));
    TLogFilesList logs;
    logs.setProtection(m_db->accessProtection());
    logs.configure(shared, QStringLiteral("Log"), QStringLiteral(".vlg"), false);
    ASSERT_TRUE(logs.appendLine("2024", AnsiString{"shared line", CP_ACP}, false));
    ASSERT_TRUE(QDir().rename(shared, shared + QStringLiteral(".old")));
    ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/private"), shared));

    logs.clear();
    EXPECT_FALSE(logs.appendLine("2024", AnsiString{"after the swap", CP_ACP}, false));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(shared));
    const TQStringList* lines = logs.getLines("2024");
    EXPECT_TRUE(!lines || !lines->lines().contains("private line"));
    EXPECT_EQ(readFile(privateLog), Mark + "private line\r\n");
}

// A line appended to a file whose lines were not read yet (as at login) comes after the file's lines once they
// are read, in the order appended, and a reload after another workstation's append keeps all of them.
TEST_F(LogFilesTest, LinesAppendedBeforeTheFileIsReadFollowItsLines)
{
    const QByteArray utf8("\xC5\x90rs \xCE\xA9");
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"earlier run", CP_ACP}, true));
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"plain earlier run", CP_ACP}, false));

    TLogFilesList login;
    configure(login);
    ASSERT_TRUE(login.appendLine("2024", AnsiString{utf8, CP_UTF8}, true));
    login.hold();
    ASSERT_TRUE(login.appendLine("2024", AnsiString{"M\xFCller", CP_ACP}, true));
    login.release();
    const QList<QByteArray> expected{"\x01", "earlier run", "plain earlier run", utf8, "M\xC3\xBCller"};
    EXPECT_EQ(login.getLines("2024")->lines(), expected);
    ASSERT_TRUE(login.appendLine("2024", AnsiString{"after reading", CP_ACP}, true));

    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("log-append"), QStringLiteral("2024"), QStringLiteral("other")}),
              QByteArray("done"));
    TLogFilesList fresh;
    configure(fresh);
    ASSERT_TRUE(fresh.appendLine("2024", AnsiString{"last", CP_ACP}, true));
    QList<QByteArray> all = expected;
    all << "after reading"
        << "other"
        << "last";
    EXPECT_EQ(fresh.getLines("2024")->lines(), all);
    EXPECT_EQ(login.getLines("2024")->lines(), all);
}

TEST_F(LogFilesTest, AnotherWorkstationsAppendsAreSeen)
{
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"mine", CP_ACP}, true));
    ASSERT_EQ(m_logs.getLines("2024")->count(), 2);
    TLogFile* file = m_logs.findFile("2024", false);
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"mine again", CP_ACP}, true));
    EXPECT_TRUE(file->isUpToDate()) << "an own append is no change";

    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("log-append"), QStringLiteral("2024"),
                                     QStringLiteral("from the other workstation")}),
              QByteArray("done"));
    EXPECT_FALSE(file->isUpToDate());
    const QList<QByteArray> expected{"\x01", "mine", "mine again", "from the other workstation"};
    EXPECT_EQ(m_logs.getLines("2024")->lines(), expected);
}

TEST_F(LogFilesTest, ReadOnlyFamilyKeepsLinesInMemory)
{
    m_logs.setWritable(false);
    EXPECT_FALSE(m_logs.appendLine("2024", AnsiString{"not written", CP_ACP}, true));
    m_logs.flushAll(true, true);
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    EXPECT_GT(m_logs.findFile("2024", false)->pendingBytes(), 0);
    m_logs.hold();
    EXPECT_TRUE(m_logs.appendLine("2024", AnsiString{"held", CP_ACP}, true)) << "a held append only collects";
}

TEST_F(LogFilesTest, FailedWritesKeepTheirLinesForTheNextWrite)
{
    // A folder that cannot be made: a file stands where it would be.
    writeFile(folder() + QStringLiteral("/blocked"), "file");
    TLogFilesList blocked;
    blocked.setProtection(m_db->accessProtection());
    blocked.configure(folder() + QStringLiteral("/blocked/logs"), QStringLiteral("Log"), QStringLiteral(".vlg"), false);
    EXPECT_FALSE(blocked.appendLine("2024", AnsiString{"one", CP_ACP}, true));
    EXPECT_GT(blocked.findFile("2024", false)->pendingBytes(), 0);
    QFile::remove(folder() + QStringLiteral("/blocked"));
    blocked.flushAll(false, false);
    EXPECT_EQ(blocked.findFile("2024", false)->pendingBytes(), 0);

    // The write lock held by another workstation: the line waits in memory.
    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    EXPECT_FALSE(m_logs.appendLine("2024", AnsiString{"waits", CP_ACP}, true));
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    ASSERT_EQ(holder.finish(), 0);
    m_logs.release();
    EXPECT_EQ(m_logs.getLines("2024")->lines().last(), QByteArray("waits"));
    EXPECT_EQ(fileLines(logPath()).size(), 2);
}

// A file another process keeps to itself cannot be read: nothing is written into it then (neither appended nor
// rewritten), and that is told once, not at every append. The lines refused meanwhile wait, and once it can be read
// again the next append writes them before its own, in order, without a new family (a new login).
TEST_F(LogFilesTest, AnUnreadableFileIsToldOnceAndWrittenAgainOnceReadable)
{
    writeFile(logPath(), Mark + "entry\r\n");
    platform::ExclusiveFile holder;
    ASSERT_EQ(holder.open(logPath(), false), platform::ExclusiveFile::OpenResult::Ok);
    m_ui->dialogs.clear();
    EXPECT_FALSE(m_logs.appendLine("2024", AnsiString{"waits", CP_ACP}, true));
    EXPECT_FALSE(m_logs.appendLine("2024", AnsiString{"waits too", CP_ACP}, false));
    TLogFile* file = m_logs.findFile("2024", false);
    EXPECT_TRUE(file->loadFailed());
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().endsWith(logPath()));
    EXPECT_EQ(m_ui->dialogs.shown().last().kind, platform::MessageKind::Error);
    EXPECT_EQ(m_ui->dialogs.shown().last().caption, MsgDlgUnit::captionOf(MsgDlgUnit::mtError));
    m_logs.flushAll(false, false);
    EXPECT_FALSE(file->rewrite(true)) << "the lines in memory are not the file's";
    EXPECT_EQ(readFile(logPath()), Mark + "entry\r\n");

    holder.close();
    EXPECT_TRUE(m_logs.appendLine("2024", AnsiString{"readable again", CP_ACP}, false));
    EXPECT_FALSE(file->loadFailed());
    EXPECT_TRUE(readFile(logPath()).endsWith("\r\nwaits too\r\nreadable again\r\n")) << readFile(logPath()).toStdString();
    const QList<QByteArray> lines{"\x01", "entry", "waits", "waits too", "readable again"};
    EXPECT_EQ(m_logs.getLines("2024")->lines(), lines);
    TLogFilesList other;
    configure(other);
    EXPECT_EQ(other.getLines("2024")->lines(), lines);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
}

// Held lines whose file was reserved before their change was saved go into that very file, whatever is put under
// its name before they are written; a file that cannot take them refuses every reservation with a box of its own,
// in the user's language, saying why and what the caller refuses, and the lines are dropped with the hold.
TEST_F(LogFilesTest, AReservedFileTakesItsHeldLinesWhateverStandsUnderItsNameLater)
{
    const QString outside = folder() + QStringLiteral("/outside.txt");
    const QString aside = folder() + QStringLiteral("/aside.vlg");
    writeFile(outside, "theirs");
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"before", CP_ACP}, false));
    m_logs.hold();
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"held", CP_ACP}, false));
    ASSERT_TRUE(m_logs.reserveHeld(QStringLiteral("Refused.")));
    ASSERT_TRUE(QFile::rename(logPath(), aside));
    ASSERT_TRUE(QFile::link(outside, logPath()));
    m_logs.release();
    EXPECT_EQ(readFile(aside), Mark + "before\r\nheld\r\n");
    EXPECT_EQ(readFile(outside), "theirs");
    EXPECT_FALSE(m_logs.hasPending());
    ASSERT_TRUE(QFile::remove(logPath()));
    ASSERT_TRUE(QFile::rename(aside, logPath()));

    const struct
    {
        const char* what;
        int error;         // the open fails so; 0: a link stands under the name
        bool login;        // the user logged in again before
        const char* told;
    } cases[] = {
        {"a link", 0, false, "A link, or something other than the program puts there"},
        {"a link again", 0, false, "A link, or something other than the program puts there"},
        {"no write permission", EACCES, false, "This user may not write into the log file."},
        {"a full disk: the file cannot be written either", ENOSPC, false, "The disk of the log file is full."},
        {"a full disk after a login", ENOSPC, true, "The disk of the log file is full."},
    };
    ScopedLanguage english(langEnglish, langGerman);
    m_ui->dialogs.clear();
    for (const auto& c : cases) {
        const QByteArray before = readFile(logPath());
        if (c.error == 0) {
            ASSERT_TRUE(QFile::rename(logPath(), aside));
            ASSERT_TRUE(QFile::link(outside, logPath()));
        } else {
            LogFilesUnit::setOpenFaultForTest([&](const QString&) { return c.error; });
        }
        if (c.login)
            m_logs.toldFaults().forget();
        const auto shown = m_ui->dialogs.shown().size();
        m_logs.hold();
        m_logs.appendLine("2024", AnsiString{"refused", CP_ACP}, false);
        EXPECT_FALSE(m_logs.reserveHeld(QStringLiteral("Nothing was saved."))) << c.what;
        m_logs.dropHeld();
        m_logs.release();
        LogFilesUnit::setOpenFaultForTest(nullptr);
        if (c.error == 0) {
            ASSERT_TRUE(QFile::remove(logPath()));
            ASSERT_TRUE(QFile::rename(aside, logPath()));
        }
        EXPECT_EQ(readFile(logPath()), before) << c.what;
        EXPECT_EQ(readFile(outside), "theirs") << c.what;
        EXPECT_FALSE(m_logs.hasPending()) << c.what;
        ASSERT_EQ(m_ui->dialogs.shown().size(), shown + 1) << c.what;
        const platform::MessageRequest& box = m_ui->dialogs.shown().last();
        EXPECT_EQ(box.kind, platform::MessageKind::Error) << c.what;
        EXPECT_EQ(box.caption, MsgDlgUnit::captionOf(MsgDlgUnit::mtError)) << c.what;
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.told)) && box.text.contains(QStringLiteral("Nothing was saved.")) &&
                    box.text.endsWith(logPath()))
            << c.what << ": " << box.text.toStdString();
    }
    m_logs.hold();
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"sound again", CP_ACP}, false));
    EXPECT_TRUE(m_logs.reserveHeld(QStringLiteral("Nothing was saved.")));
    m_logs.release();
    EXPECT_TRUE(readFile(logPath()).endsWith("\r\nheld\r\nsound again\r\n"));
}

QByteArray utf16File(const QList<QByteArray>& wideLines, const QByteArray& narrowTail)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QByteArray& l : wideLines) {
        const QString text = QString::fromUtf8(l) + QStringLiteral("\r\n");
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    return bytes + narrowTail;
}

TEST_F(LogFilesTest, OldUtf16FileIsConvertedAndKept)
{
    const QByteArray kept = enciphered("already enciphered");
    const QByteArray old = utf16File({"first old entry", "second \xce\xa9 entry"}, kept + "\r\nx\r\n");
    writeFile(logPath(), old);
    const TQStringList* lines = m_logs.getLines("2024");
    ASSERT_NE(lines, nullptr);
    const QList<QByteArray> expected{"first old entry", "second \xce\xa9 entry", "already enciphered", "x"};
    EXPECT_EQ(lines->lines(), expected);
    EXPECT_EQ(readFile(logPath() + ".bak"), old);
    const QList<QByteArray> stored = fileLines(logPath());
    ASSERT_EQ(stored.size(), 4);
    EXPECT_TRUE(stored.at(0).startsWith("z="));
    EXPECT_EQ(LogFilesUnit::decodeLineText(stored.at(1)), QStringLiteral("second \u03A9 entry"));
    EXPECT_EQ(stored.at(2), kept) << "enciphered lines are copied unchanged";
    EXPECT_EQ(stored.at(3), QByteArray("x"));
    EXPECT_TRUE(m_logs.appendLine("2024", AnsiString{"new", CP_ACP}, true));
}

TEST_F(LogFilesTest, ConversionKeepsTheOriginalWhenNoBackupCanBeMade)
{
    const QByteArray old = utf16File({"only copy of this entry"}, {});
    writeFile(logPath(), old);
    writeFile(logPath() + ".bak", "an older backup");
    EXPECT_FALSE(LogFilesUnit::convertOldLogFile(logPath()));
    EXPECT_EQ(readFile(logPath()), old);
    EXPECT_EQ(readFile(logPath() + ".bak"), QByteArray("an older backup"));

    // Loading shows the entries, but nothing of the new format is appended to the old file.
    EXPECT_EQ(m_logs.getLines("2024")->lines(), QList<QByteArray>{"only copy of this entry"});
    EXPECT_FALSE(m_logs.appendLine("2024", AnsiString{"new", CP_ACP}, true));
    EXPECT_EQ(readFile(logPath()), old);
}

TEST_F(LogFilesTest, RewriteReplacesTheFileOnlyWhenNothingElseChangedIt)
{
    ASSERT_TRUE(m_logs.appendLine("2024", AnsiString{"entry", CP_ACP}, false));
    TLogFile* file = m_logs.findFile("2024", false);
    ASSERT_EQ(file->getLines()->count(), 2);
    ASSERT_TRUE(file->rewrite(true));
    const QList<QByteArray> stored = fileLines(logPath());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored.at(0).startsWith("z=")) << "the first line is enciphered like any other";
    EXPECT_TRUE(file->isUpToDate());
    TLogFilesList again;
    configure(again);
    EXPECT_EQ(again.getLines("2024")->lines(), (QList<QByteArray>{"\x01", "entry"}));
    const QStringList leftovers = QDir(folder()).entryList({QStringLiteral("*.tmp"), QStringLiteral("*~*")});
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(',').toStdString();

    // Refused under another workstation's lock, and after another workstation appended.
    const QByteArray before = readFile(logPath());
    {
        StoreWorker holder;
        ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        EXPECT_FALSE(file->rewrite(false));
        EXPECT_EQ(readFile(logPath()), before);
        ASSERT_EQ(holder.finish(), 0);
    }
    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("log-append"), QStringLiteral("2024"), QStringLiteral("theirs")}),
              QByteArray("done"));
    EXPECT_FALSE(file->rewrite(false));
    EXPECT_EQ(file->getLines()->lines().last(), QByteArray("theirs"));
}

TEST(LogFileNames, FollowFolderPrefixKeyAndExtension)
{
    struct Case
    {
        const char* folder;
        const char* prefix;
        const char* extension;
        bool perYear;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "Log", ".vlg", false, "2024", "/data/Log2024.vlg"},
        {"/data/", "Log-Client ", ".vlg", false, "2024", "/data/Log-Client 2024.vlg"},
        {"\\data\\TimeTravel\\", "", ".tbl", true, "2024-05", "/data/TimeTravel/2024/2024-05.tbl"},
        {"/data/TimeTravel", "", ".tbl", true, "24", "/data/TimeTravel/24/24.tbl"},
        {"", "Log", ".vlg", false, "2024", ""},
        {"/data", "Log", "", false, "2024", ""},
        {"/data", "Log", ".vlg", false, "", ""},
        // A key may come from a data file others write: it never leads out of the folder.
        {"/data", "Log", ".vlg", false, "X/../../victim/h1", ""},
        {"/data", "Log", ".vlg", false, "/tmp/h1", ""},
        {"/data", "Log", ".vlg", false, "..", ""},
        {"/data", "Log", ".vlg", false, "2024\\..\\x", ""},
        {"/data", "Log", ".vlg", false, "2024\x01", ""},
        {"/data/TimeTravel", "", ".tbl", true, "..//victim/t1", ""},
        {"/data/TimeTravel", "", ".tbl", true, "../.", ""},
    };
    for (const Case& c : cases) {
        TLogFilesList logs;
        logs.configure(QString::fromUtf8(c.folder), QString::fromUtf8(c.prefix), QString::fromUtf8(c.extension),
                       c.perYear);
        EXPECT_EQ(logs.getFileName(c.key), QString::fromUtf8(c.expected)) << c.folder << " " << c.key;
        EXPECT_EQ(logs.findFile(c.key, true) != nullptr, *c.expected != 0);
    }
}

// What a data file says a line belongs to, and the line itself, are taken only in the family's own form.
TEST(LogFileNames, OwedLinesAreTakenOnlyInTheFamilysOwnForm)
{
    const struct
    {
        bool perYear;
        const char* key;
        bool period;
    } keys[] = {
        {false, "2024", true},     {false, "2024-05", false}, {false, "224", false},  {false, "20x4", false},
        {true, "2024-05", true},   {true, "2024-13", false},  {true, "2024-00", false}, {true, "2024", false},
        {true, "2024/05", false},  {true, "2024-5", false},
    };
    for (const auto& k : keys) {
        TLogFilesList logs;
        logs.configure(QStringLiteral("/data"), QString(), QStringLiteral(".x"), k.perYear);
        EXPECT_EQ(logs.isPeriodKey(k.key), k.period) << k.key;
    }

    ScopedUi ui;
    QByteArray enciphered;
    ASSERT_TRUE(LogFilesUnit::encodeLine(enciphered, AnsiString{"a=Trans2,d=2024-05-01", CP_UTF8}, true));
    QByteArray damaged = enciphered;
    damaged[damaged.size() - 1] = damaged.endsWith('0') ? '1' : '0';
    const struct
    {
        QByteArray line;
        bool stored;
    } lines[] = {
        {"a=Note,d=2024-05-01&#160;10:00", true},
        {"1A2B;4;7\ti=4,c=4,n=K1", true},
        {enciphered, true},
        {"a=Note\r\nbroken", false},
        {"a=Note\nbroken", false},
        {QByteArray("a=Note\0x", 8), false},
        {"a=Note\x1b[2J", false},
        {"a=N\xc3\xb6te", false},
        {"", false},
        {"z=", false},
        {"z=0123456789ABCDEF", false},
        {damaged, false},
        {enciphered + "0", false},
        {"z=GG", false},
    };
    for (const auto& l : lines)
        EXPECT_EQ(LogFilesUnit::isStoredLine(l.line), l.stored) << l.line.toStdString();
}

TEST(LogFileStamps, TextsAndUtcStamp)
{
    ScopedUi ui;
    ui.clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 9, 10)));
    EXPECT_EQ(LogFilesUnit::nowText().bytes, QByteArray("2024-05-01\xA0"
                                                        "08:09:10"));
    EXPECT_EQ(LogFilesUnit::nowFileStamp(), QStringLiteral("2024-05-01_08:09:10"));
    const QDateTime utc = ParamsUnit::dateTimeDoubleToUtc(MsgDlgUnit::base32ToFloat(LogFilesUnit::utcStamp()));
    EXPECT_EQ(utc, ui.clock.now().toUTC());
}

} // namespace
