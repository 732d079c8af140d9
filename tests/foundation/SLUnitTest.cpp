/*
 * Tests loading text into a TQStringList, saving it again, and the list's own name=value lookups.
 * Bytes from a file or a QBuffer pass through SLUnit and come out as lines, which are compared
 * together with the result code and often the code page. Saves are judged by reading the folder
 * back, so leftover files and a changed backup show up as well as wrong content. The split
 * setting, the file-size limit and the signal handler apply to the whole process, so the tests
 * that change them also put them back.
 */
#include "foundation/SLUnit.h"
#include "foundation/SLUnitOtherPrograms.h"

#include "foundation/FileCtrl2.h"
#include "platform/ExclusiveFile.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

using morvek::test::readFile;
using morvek::test::ScopedUi;
using morvek::test::writeFile;

namespace {
// Loads from memory through a QBuffer, which takes the path for devices that are not plain files.
// The result code is handed out only if the caller asks for it.
QList<QByteArray> load(const QByteArray& bytes, TStandardResult* result = nullptr)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    TQStringList list;
    const TStandardResult r = SLUnit::loadAnsiFileToStringlist(buf, bytes.size(), &list, CP_ACP);
    if (result)
        *result = r;
    return list.lines();
}

class SLUnitFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};
} // namespace

TEST(SLUnit, OnlyCarriageReturnEndsALine)
{
    // A lone LF stays inside its line. In "a\r\r\nb" the first CR ends "a" and the CR LF ends an
    // empty line, while a line end at the very end adds no further line.
    const std::pair<QByteArray, QList<QByteArray>> cases[] = {
        {"a\r\nb", {"a", "b"}}, {"a\r\nb\r\n", {"a", "b"}},   {"a\nb", {"a\nb"}}, {"a\rb\r", {"a", "b"}},
        {"\r\n", {""}},         {"a\r\r\nb", {"a", "", "b"}}, {"", {}},
    };
    for (const auto& [bytes, lines] : cases)
        EXPECT_EQ(load(bytes), lines) << bytes.toStdString();
}

TEST(SLUnit, LineFeedAfterCarriageReturnIsSkippedAcrossTheBlockBoundary)
{
    QByteArray bytes(100000, 'x');
    // The first line is bytes 0 to 64510. If the loader forgot the CR when it fetched the next
    // block, the second line would start with the LF and be one byte longer than the 35,487
    // expected.
    bytes[64511] = '\r'; // the 64,512th byte ends the first block
    bytes[64512] = '\n'; // the first byte of the second block
    const QList<QByteArray> lines = load(bytes);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 64511);
    EXPECT_EQ(lines[1].size(), 100000 - 64513);
}

TEST(SLUnit, ZeroBytesAreReportedButLinesKept)
{
    TStandardResult r = rOk;
    // The length 9 is given because the literal holds a zero byte, at which a plain conversion
    // from char* would stop.
    const QList<QByteArray> lines = load(QByteArray("a\r\nb\0c\r\nd", 9), &r);
    EXPECT_EQ(r, rDataContainsZeros);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QByteArray("b\0c", 3));
}

// Lines are loaded as slices of one block: each must still end in a zero byte, outlive the list, and change
// alone.
TEST(SLUnit, LoadedLinesAreIndependentZeroTerminatedCopies)
{
    QList<QByteArray> lines = load("ab\r\ncd\r\nef");
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.constData()[line.size()], '\0');
    // Growing the middle line must not run over "ef", which may lie right behind it in the shared
    // block.
    lines[1].append("XYZ");
    lines[0][0] = 'A';
    EXPECT_EQ(lines, (QList<QByteArray>{"Ab", "cdXYZ", "ef"}));
    // This copy is the last holder of the text once the list is cleared, so the block has to live
    // on for it.
    QByteArray last = lines[2];
    lines.clear();
    last.append("gh");
    last.prepend("+");
    EXPECT_EQ(last, QByteArray("+efgh"));
}

// Large files are read and split by several threads in pieces; wherever the pieces end (in a CR LF, before a
// line's LF, inside a line longer than a piece, at a zero byte), the lines, their order and what a visitor sees
// must be those of one plain pass over the bytes.
TEST_F(SLUnitFiles, SplittingInPiecesGivesTheLinesOfOnePass)
{
    // The plain reference splitter. For "a\r\nb" it finds the CR at 1, takes "a", skips the LF and
    // goes on at 3, where no CR follows and the rest "b" is the last line. After a closing CR, i
    // equals the size and the loop ends without an empty line.
    const auto onePass = [](const QByteArray& b) {
        QList<QByteArray> out;
        qsizetype i = 0;
        while (i < b.size()) {
            const qsizetype j = b.indexOf('\r', i);
            if (j < 0) {
                out.append(b.mid(i));
                break;
            }
            out.append(b.mid(i, j - i));
            i = j + 1 < b.size() && b[j + 1] == '\n' ? j + 2 : j + 1;
        }
        return out;
    };
    QList<QByteArray> inputs = {
        "a\r\nb\r\nc", "\r\n\r\n\r\n", "ab\rcd\r\r\nef\n\r\n",     "\n\n\r\n\r",    "x\r\n", "long line without end",
        "\r",          "\n",           QByteArray("a\0b\r\nc", 7), "ab\r\n\ncd\r\n"};
    // The fixed seed gives the same inputs on each run, so a failure can be repeated. CR stands
    // twice in the alphabet and so makes up about a third of the bytes.
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', ' '};
    for (int n = 1; n < 60; ++n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(alphabet[random() % sizeof(alphabet)]);
        inputs.append(b);
    }
    // Long enough for pieces read 64 bytes at a time; now and then with a byte 0.
    for (int n = 200; n < 1400; n += 97) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(random() % 40 == 0 ? alphabet[random() % sizeof(alphabet)] : 'x');
        // The lengths grow by 97, which leaves 1 when divided by 3, so every third one, starting
        // with 297, gets a zero byte in its middle.
        if (n % 3 == 0)
            b[n / 2] = '\0';
        inputs.append(b);
    }
    // Resets the split setting from a destructor, because a failed ASSERT below returns from the
    // test at once.
    struct Restore
    {
        ~Restore() { SLUnit::setParallelLoad(0, 0); }
    } restore;
    for (const QByteArray& bytes : inputs) {
        writeFile(path("p.txt"), bytes);
        const QList<QByteArray> expected = onePass(bytes);
        // Each input is loaded under five settings so that the cuts fall at different places. The
        // setting stays in force for all three loads in the loop body: the plain file, the marked
        // file and the buffer.
        for (const auto& [piece, pieces] : {std::pair{1, 64}, {2, 3}, {3, 5}, {5, 2}, {100, 4}}) {
            SLUnit::setParallelLoad(piece, pieces);
            TQStringList list;
            std::vector<QByteArray> seen;
            SLUnit::LineVisitor visitor;
            // The count has to arrive before the first line: it sizes the vector, so that each
            // line can then be stored at its own index in whatever order the lines come. With the
            // count missing or too small, at() throws instead of writing outside.
            visitor.onCount = [&](int lines) { seen.resize(static_cast<size_t>(lines)); };
            visitor.onLine = [&](int index, const QByteArray& line) { seen.at(static_cast<size_t>(index)) = line; };
            // The first flag empties the list before loading, the second looks for a byte-order
            // mark.
            const TStandardResult r = SLUnit::loadFileToStringlist(path("p.txt"), &list, true, false, CP_ACP, visitor);
            const QString where =
                QString::fromLatin1(bytes.toPercentEncoding()) + QStringLiteral(" piece %1").arg(piece);
            EXPECT_EQ(r, bytes.contains('\0') ? rDataContainsZeros : rOk) << where.toStdString();
            ASSERT_EQ(list.lines(), expected) << where.toStdString();
            // Behind a byte-order mark the pieces start after it.
            writeFile(path("m.txt"), "\xef\xbb\xbf" + bytes);
            // The inputs are plain ASCII, so the text reads the same as UTF-8 and both lines and
            // result must match the load without a mark.
            TQStringList marked;
            EXPECT_EQ(SLUnit::loadFileToStringlist(path("m.txt"), &marked, true, true, CP_ACP), r)
                << where.toStdString();
            EXPECT_EQ(marked.lines(), expected) << where.toStdString();
            // A device other than a plain file is read in one go and split in the same pieces.
            TStandardResult fromDevice = rOk;
            // load() makes its own QBuffer but runs under the setting chosen above.
            EXPECT_EQ(load(bytes, &fromDevice), expected) << where.toStdString();
            EXPECT_EQ(fromDevice, r) << where.toStdString();
            EXPECT_EQ(QList<QByteArray>(seen.begin(), seen.end()), expected) << where.toStdString();
            for (const QByteArray& line : list.lines())
                EXPECT_EQ(line.constData()[line.size()], '\0');
        }
    }
}

// Blocks of large loads are used again by later loads, but never while a line of the earlier load is held.
TEST_F(SLUnitFiles, LaterLoadsLeaveHeldLinesAlone)
{
    struct Restore
    {
        ~Restore() { SLUnit::setParallelLoad(0, 0); }
    } restore;
    SLUnit::setParallelLoad(4, 4);
    // Returns the lines after the list itself is gone, so what the caller keeps is all that still
    // holds the block.
    const auto loadText = [&](const QByteArray& bytes) {
        writeFile(path("b.txt"), bytes);
        TQStringList list;
        EXPECT_EQ(SLUnit::loadFileToStringlist(path("b.txt"), &list, true, false, CP_ACP), rOk);
        return list.lines();
    };
    const QList<QByteArray> first = loadText("one\r\ntwo\r\nsix");
    // Only one line of three is kept, and that alone must be enough to hold back the whole block.
    QByteArray kept = loadText("abc\r\ndef\r\nghi").at(1);
    // These texts are 13 bytes long like the two before, with their lines at the same offsets. A
    // block used again too early would turn "two" or "def" into one of these words.
    for (const QByteArray& word : {QByteArray("xyz"), QByteArray("123"), QByteArray("ABC")})
        EXPECT_EQ(loadText(word + "\r\n" + word + "\r\n" + word), (QList<QByteArray>{word, word, word}));
    EXPECT_EQ(first, (QList<QByteArray>{"one", "two", "six"}));
    EXPECT_EQ(kept, "def");
}

TEST(SLUnit, ShortReadStopsWithReadError)
{
    // The buffer holds 4 bytes but 10 are announced, so the data ends before the loader has what
    // it was promised.
    QBuffer buf;
    buf.setData("a\r\nb");
    buf.open(QIODevice::ReadOnly);
    TQStringList list;
    EXPECT_EQ(SLUnit::loadAnsiFileToStringlist(buf, 10, &list, CP_ACP), rFileReadErr);
}

TEST_F(SLUnitFiles, LoadDetectsMarksAndKeepsOldLinesBehind)
{
    writeFile(path("u8.txt"), "\xef\xbb\xbf\xc3\xa4\r\nb");
    TQStringList list;
    list.add("old");
    // Without the clearing flag the old line stays, and the new ones go in front of it.
    ASSERT_EQ(SLUnit::loadFileToStringlist(path("u8.txt"), &list, false, true, CP_ACP), rOk);
    EXPECT_EQ(list.codePage(), CP_UTF8);
    EXPECT_EQ(list.lines(), (QList<QByteArray>{"\xc3\xa4", "b", "old"}));

    // The same bytes without detection stay bytes of the system code page, mark included.
    TQStringList raw;
    ASSERT_EQ(SLUnit::loadFileToStringlist(path("u8.txt"), &raw, true, false, CP_ACP), rOk);
    EXPECT_EQ(raw.codePage(), CP_ACP);
    EXPECT_EQ(raw.at(0), QByteArray("\xef\xbb\xbf\xc3\xa4"));

    // The literal is split after the mark because the letter a is a hex digit and would be read as
    // part of the escape. The 12 bytes are the mark and five two-byte characters: a, \xe4, CR, LF
    // and b.
    writeFile(path("u16.txt"), QByteArray("\xff\xfe"
                                          "a\0\xe4\0\r\0\n\0b\0",
                                          12));
    TQStringList wide;
    ASSERT_EQ(SLUnit::loadFileToStringlist(path("u16.txt"), &wide, true, true, CP_ACP), rOk);
    // The lines come out as UTF-8, so the single UTF-16 unit for \xe4 has become two bytes.
    EXPECT_EQ(wide.lines(), (QList<QByteArray>{"a\xc3\xa4", "b"}));
}

TEST_F(SLUnitFiles, MarksWeCannotReadAreRefusedNotMisread)
{
    // These are the marks of big-endian UTF-16 and of UTF-32 in both byte orders. The last one
    // begins with the same two bytes as little-endian UTF-16, so the longer mark must be ruled out
    // before the shorter one is accepted.
    for (const QByteArray& mark : {QByteArray("\xfe\xff\0a", 4), QByteArray("\x00\x00\xfe\xff\0\0\0a", 8),
                                   QByteArray("\xff\xfe\0\0a\0\0\0", 8)}) {
        writeFile(path("x.txt"), mark);
        TQStringList list;
        EXPECT_EQ(SLUnit::loadFileToStringlist(path("x.txt"), &list, true, true, CP_ACP), rInvalidEncoding);
        EXPECT_EQ(list.count(), 0);
        list.add("old");
        EXPECT_EQ(SLUnit::loadOtherProgramsFile(path("x.txt"), &list), rInvalidEncoding);
        // A refused file leaves the old line in place, while a successful load replaces it.
        EXPECT_EQ(list.count(), 1);
    }
}

// Files other programs wrote are read in the encoding they are in and split at whatever ends their lines: UTF-8
// with or without a mark, the Windows code page where the bytes are no UTF-8, UTF-16 by its mark; LF, CR LF and
// CR alike, a line end at the very end making no empty line.
TEST_F(SLUnitFiles, FilesOfOtherProgramsReadInTheirEncodingAndLineEnds)
{
    // The lines expected from most cases, in UTF-8, where \xc3\xbc is the same letter as \xfc in
    // code page 1252. The literals are split before d because it is a hex digit.
    const QList<QByteArray> sued{"Laborhaus S\xc3\xbc"
                                 "d",
                                 "T\xc3\xbcr 3", "", "x"};
    // In the mixed case the LF ends the second line and the CR after it ends an empty one, since
    // only CR followed by LF counts as a pair. The UTF-16 case ends in CR LF and still gives just
    // two lines.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QList<QByteArray> lines;
        TStandardResult result;
    } cases[] = {
        {"UTF-8, LF",
         "Laborhaus S\xc3\xbc"
         "d\nT\xc3\xbcr 3\n\nx\n",
         sued, rOk},
        {"UTF-8, CR LF, no end",
         "Laborhaus S\xc3\xbc"
         "d\r\nT\xc3\xbcr 3\r\n\r\nx",
         sued, rOk},
        {"UTF-8, CR",
         "Laborhaus S\xc3\xbc"
         "d\rT\xc3\xbcr 3\r\rx\r",
         sued, rOk},
        {"UTF-8, mixed",
         "Laborhaus S\xc3\xbc"
         "d\r\nT\xc3\xbcr 3\n\rx",
         sued, rOk},
        {"UTF-8 with mark",
         "\xef\xbb\xbfLaborhaus S\xc3\xbc"
         "d\nT\xc3\xbcr 3\n\nx",
         sued, rOk},
        {"code page 1252",
         "Laborhaus S\xfc"
         "d\r\nT\xfcr 3\r\n\r\nx\r\n",
         sued, rOk},
        {"code page 1252, LF",
         "Laborhaus S\xfc"
         "d\nT\xfcr 3\n\nx",
         sued, rOk},
        {"UTF-16 with mark",
         QByteArray("\xff\xfe"
                    "a\0\xe4\0\n\0b\0\r\0\n\0",
                    14),
         {"a\xc3\xa4", "b"},
         rOk},
        {"a byte 0", QByteArray("a\0b\nc", 5), {QByteArray("a\0b", 3), "c"}, rDataContainsZeros},
        {"one empty line", "\r\n", {""}, rOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("other.txt"), c.bytes);
        TQStringList list;
        // The old line must be gone in each case, also where zero bytes are reported.
        list.add("old");
        EXPECT_EQ(SLUnit::loadOtherProgramsFile(path("other.txt"), &list), c.result);
        // The list is marked as UTF-8 whatever the file was in, so code page 1252 text has been
        // converted by now.
        EXPECT_EQ(list.codePage(), CP_UTF8);
        EXPECT_EQ(list.lines(), c.lines);
    }
    TQStringList list;
    list.add("old");
    // An empty file is a success with no lines, not an error, and it still clears the list.
    writeFile(path("empty.txt"), "");
    EXPECT_EQ(SLUnit::loadOtherProgramsFile(path("empty.txt"), &list), rOk);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(SLUnit::loadOtherProgramsFile(path("missing.txt"), &list), rFileNotFound);
}

TEST_F(SLUnitFiles, LoadResultsForMissingEmptyAndLockedFiles)
{
    TQStringList list;
    list.add("kept");
    EXPECT_EQ(SLUnit::loadFileToStringlist(path("missing.txt"), &list, true, false, CP_ACP), rFileNotFound);
    EXPECT_EQ(SLUnit::loadFileToStringlist("", &list, true, false, CP_ACP), rParametersErr);
    writeFile(path("empty.txt"), "");
    // Here too an empty file counts as loaded and empties the list.
    EXPECT_EQ(SLUnit::loadFileToStringlist(path("empty.txt"), &list, true, false, CP_ACP), rOk);
    EXPECT_EQ(list.count(), 0);

    writeFile(path("held.txt"), "a\r\n");
    platform::ExclusiveFile other;
    // The file stays held until the end of the test, so the load below meets it while it is open
    // elsewhere.
    ASSERT_EQ(other.open(path("held.txt"), false), platform::ExclusiveFile::OpenResult::Ok);
    const int entries = StatusLog()->count();
    EXPECT_EQ(SLUnit::loadFileToStringlist(path("held.txt"), &list, true, false, CP_ACP), rCannotOpenFile);
    EXPECT_GT(StatusLog()->count(), entries);
}

TEST_F(SLUnitFiles, SaveWritesAnsiWithCrLfAndRefusesUnrepresentableText)
{
    TQStringList list(CP_UTF8);
    list.add("T\xc3\xbcr");
    list.add("");
    ASSERT_TRUE(SLUnit::saveToFile_asAnsi(&list, path("a.txt")));
    // The letter shrinks to the single byte \xfc, and the empty second line still writes its own
    // CR LF.
    EXPECT_EQ(readFile(path("a.txt")), QByteArray("T\xfcr\r\n\r\n"));

    TQStringList empty;
    ASSERT_TRUE(SLUnit::saveToFile_asAnsi(&empty, path("e.txt")));
    EXPECT_TRUE(QFileInfo::exists(path("e.txt")));
    EXPECT_EQ(readFile(path("e.txt")), QByteArray());

    // The two lines before this one could be converted, yet no file may appear: a save that fails
    // on one line must not leave the others behind.
    list.add("\xe4\xb8\xad"); // a CJK character has no place in 1252
    TStandardResult r = rOk;
    EXPECT_FALSE(SLUnit::saveToFile_asAnsi(&list, path("b.txt"), &r));
    EXPECT_EQ(r, rInvalidEncoding);
    EXPECT_FALSE(QFileInfo::exists(path("b.txt")));
}

TEST_F(SLUnitFiles, DetourSaveReplacesWholeAndKeepsBackup)
{
    ScopedUi ui;
    writeFile(path("Data.vdb"), "old\r\n");
    TQStringList list;
    list.add("new");
    FileCtrl2::TFileStamp stamp;
    // The stamp handed back must be that of the finished file under its final name, which the
    // comparison with a fresh getFileStamp checks.
    ASSERT_TRUE(SLUnit::saveToFile_asAnsi_detourTMP(&list, path("Data.vdb"), true, &stamp));
    EXPECT_EQ(readFile(path("Data.vdb")), "new\r\n");
    EXPECT_EQ(readFile(path("Data.vdb.bak")), "old\r\n");
    FileCtrl2::TFileStamp now;
    ASSERT_TRUE(FileCtrl2::getFileStamp(path("Data.vdb"), now));
    EXPECT_EQ(stamp, now);
    // Nothing but the data file and its backup is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"Data.vdb", "Data.vdb.bak"}));
}

TEST_F(SLUnitFiles, FailedDetourSaveLeavesTheTargetAsItWas)
{
    ScopedUi ui;
    writeFile(path("Data.vdb"), "old\r\n");
    TQStringList list(CP_UTF8);
    list.add("\xe4\xb8\xad");
    TStandardResult r = rOk;
    // The text fails to convert, so the old file is neither replaced nor moved to a backup,
    // although a backup was asked for.
    EXPECT_FALSE(SLUnit::saveToFile_asAnsi_detourTMP(&list, path("Data.vdb"), true, nullptr, &r));
    EXPECT_EQ(r, rInvalidEncoding);
    EXPECT_EQ(readFile(path("Data.vdb")), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Data.vdb"});
    EXPECT_FALSE(ui.dialogs.shown().isEmpty());
}

// Both save methods keep the data file's permissions: a file private to a group stays private.
TEST_F(SLUnitFiles, SavesKeepTheFilesMode)
{
    ScopedUi ui;
    const QString data = path("Data.vdb");
    writeFile(data, "old\r\n");
    // Mode 0660 differs from what a new file gets under a common umask such as 022, so a save that
    // forgot to carry the mode over would let others read the file.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0660), 0);
    TQStringList list;
    list.add("new");
    ASSERT_TRUE(SLUnit::saveToFile_asAnsi_detourTMP(&list, data, true));
    // The mask leaves out Qt's owner bits and compares those for user, group and others.
    EXPECT_EQ(QFileInfo(data).permissions() & 0x0FFF, QFileInfo(data + ".bak").permissions() & 0x0FFF);
    EXPECT_FALSE(QFileInfo(data).permissions() & QFileDevice::ReadOther);
    ASSERT_TRUE(SLUnit::saveToFile_asAnsi(&list, data));
    EXPECT_FALSE(QFileInfo(data).permissions() & QFileDevice::ReadOther);
    // The group's write right must survive as well; merely tightening the mode would pass the
    // check above but lock out colleagues.
    EXPECT_TRUE(QFileInfo(data).permissions() & QFileDevice::WriteGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"Data.vdb", "Data.vdb.bak"}));
}

// Writing in place on a full disk: the file keeps its previous content, and the failure is reported.
TEST_F(SLUnitFiles, FailedInPlaceWriteKeepsThePreviousContent)
{
    ScopedUi ui;
    const QString data = path("Data.vdb");
    writeFile(data, "old\r\n");
    TQStringList list;
    // Each line takes at least 55 bytes with its CR LF, so the text exceeds 220,000 bytes and runs
    // well past the limit of 65,536.
    for (int i = 0; i < 4000; ++i)
        list.add("i=" + QByteArray::number(i) + ",c=4,n=a record line long enough to pass the limit");
    // A file-size limit fails the write part way, as a full disk does.
    struct rlimit before
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit; ignored, it lets the
    // write fail with an error that the save can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered, since a process without special rights could not raise the
    // hard one again.
    limited.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    TStandardResult r = rOk;
    // The outcome is only stored here and checked after the limit and the handler are back, so
    // that they do not affect what the checks themselves write.
    const bool saved = SLUnit::saveToFile_asAnsi(&list, data, &r);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(r, rFileWriteErr);
    EXPECT_EQ(readFile(data), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Data.vdb"});
}

// Large lists go out in several writes: every line arrives in order, and a write that fails part way, the first
// or a later one, leaves the data file and its backup as they were.
TEST_F(SLUnitFiles, DetourSaveOfALargeListIsWholeOrNotAtAll)
{
    ScopedUi ui;
    const QString data = path("Data.vdb");
    TQStringList list;
    QByteArray expected;
    // The lines add up to about 2.5 million bytes, more than either limit used below.
    for (int i = 0; i < 40000; ++i) {
        list.add("i=" + QByteArray::number(i) + ",c=4,n=a record line long enough to span several writes");
        expected += list.at(i) + "\r\n";
    }
    // The first limit stops the save near its start, the second only after 1,572,864 bytes, when
    // earlier parts have already been written.
    for (const rlim_t limit : {rlim_t(65536), rlim_t(1536) << 10}) {
        SCOPED_TRACE(limit);
        writeFile(data, "old\r\n");
        // Both files are set up anew for each limit, and the backup's text differs from the data
        // file's, so a backup replaced too early would show.
        writeFile(data + ".bak", "older\r\n");
        struct rlimit before
        {
        };
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = before;
        limited.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        TStandardResult r = rOk;
        const bool saved = SLUnit::saveToFile_asAnsi_detourTMP(&list, data, true, nullptr, &r);
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(saved);
        EXPECT_EQ(r, rFileWriteErr);
        EXPECT_EQ(readFile(data), "old\r\n");
        EXPECT_EQ(readFile(data + ".bak"), "older\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"Data.vdb", "Data.vdb.bak"}));
    }
    ASSERT_TRUE(SLUnit::saveToFile_asAnsi_detourTMP(&list, data, true));
    EXPECT_EQ(readFile(data), expected);
    // The failed saves left "old" in the data file, and the first save that succeeds turns it into
    // the backup in place of "older".
    EXPECT_EQ(readFile(data + ".bak"), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"Data.vdb", "Data.vdb.bak"}));
}

TEST(TQStringList, NameValueLookups)
{
    TQStringList l;
    // The return value tells whether the list changed: a new name is added, while the same value
    // again changes nothing.
    EXPECT_TRUE(l.setValueX("n", "a"));
    EXPECT_EQ(l.lines(), QList<QByteArray>{"n=a"});
    EXPECT_FALSE(l.setValueX("n", "a"));
    // An empty value keeps the entry as "n=", but for a name not in the list, as with "x" below,
    // nothing is added.
    EXPECT_TRUE(l.setValueX("n", ""));
    EXPECT_EQ(l.lines(), QList<QByteArray>{"n="});
    EXPECT_FALSE(l.setValueX("x", ""));

    l.add("AB=1");
    // The space belongs to the name, so a lookup of "cd" finds nothing, whereas "ab" finds "AB"
    // because case is ignored.
    l.add("cd =2");
    EXPECT_EQ(l.getValue(QByteArray("ab")), "1");
    EXPECT_EQ(l.getValue(QByteArray("cd")), "");
    EXPECT_EQ(l.getValue(QByteArray("")), "");
    EXPECT_EQ(l.getValue('N'), "");
    l.add("r=remark");
    EXPECT_EQ(l.getValue('R'), "remark");
    EXPECT_TRUE(l.deleteValue("ab"));
    EXPECT_FALSE(l.deleteValue("ab"));
    EXPECT_EQ(TQStringList::getCount_safe(nullptr), 0);
}

TEST(TQStringList, OverlongNameIsRefusedWithADebugBox)
{
    ScopedUi ui;
    TQStringList l;
    // The entry is in the list, so the empty answer comes from the length check and not from a
    // failed search; 31 characters are already too many.
    const QByteArray name(31, 'a');
    l.add(name + "=1");
    EXPECT_EQ(l.getValue(name), "");
    EXPECT_EQ(ui.dialogs.lastText(), "Name too long: " + QString(name));
}

TEST(TQStringList, AddStringsConvertsAndKeepsObjects)
{
    TObject marker;
    TQStringList utf8(CP_UTF8);
    utf8.add("\xc3\xa4", &marker);
    TQStringList ansi;
    ansi.add("x");
    ansi.addStrings(&utf8);
    // The text is converted to the code page of the receiving list, from two bytes to the single
    // \xe4, and goes behind the line already there.
    EXPECT_EQ(ansi.lines(), (QList<QByteArray>{"x", "\xe4"}));
    // The object pointer travels with its line to the new index 1, and a line added without one
    // has a null pointer.
    EXPECT_EQ(ansi.object(1), &marker);
    EXPECT_EQ(ansi.object(0), nullptr);
}
