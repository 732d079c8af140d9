/*
 * Exercises the file helpers of FileCtrl2 against real files: byte-order marks, file name rules,
 * temporary files, replacing a file through a temporary one, backups, locks, copies and deferred
 * deletes. The fixture gives a test its own temporary folder and a ScopedUi, through which the
 * test reads the dialogs shown and the milliseconds slept. Failures are produced by handing the
 * code a different rename or sync function, steered by the globals at the top. A typical test
 * writes files, arms such a function, calls the helper, then compares the result code, the
 * contents and the exact folder listing. Because the hooks and globals outlive a test, SetUp and
 * TearDown reset them, apart from a few that the tests using them set themselves.
 */
#include "foundation/FileCtrl2.h"

#include "foundation/FileCtrl2Internal.h"
#include "platform/ExclusiveFile.h"
#include "platform/PinnedFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace FileCtrl2;
using morvek::test::readFile;
using morvek::test::writeFile;

namespace {

// The length is passed explicitly because these literals contain zero bytes; a constructor that
// looks for the terminator would stop at the first one.
QByteArray bytes(const char* data, int length)
{
    return QByteArray(data, length);
}

// The assertion returns from this helper alone, so a failed chmod marks the test as failed while
// the calling test runs on.
void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Returns the nine permission bits. stat follows links, so for a link this is the mode of the file
// it leads to.
mode_t modeOf(const QString& path)
{
    // Zeroed so that a failed stat gives mode 0, which matches none of the modes the tests expect,
    // instead of leftover stack content.
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Sets access and modification time to a whole second, so that a stamp comparison does not depend
// on when the test ran. It follows links; a link's own time needs a separate utimensat call.
void setMtime(const QString& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Which renames the seam lets fail: every one, only those onto a name ending like this, or only those from it.
QString g_failTo;
// Compared with the whole source name, whereas g_failTo is compared with the end of the target
// name.
QString g_failFrom;
// The errno reported by a refused rename. It decides which path the code under test takes: EXDEV
// means another file system, where a copy can still succeed, while EIO is a plain failure.
int g_failErrno = EIO;
int g_renameCalls = 0;

// Stands in for rename and has its signature. A refused call sets errno and returns -1 without
// touching the disk, just as a failed system call would; the others go to the real rename.
int selectiveRename(const char* from, const char* to)
{
    // Counted before the decision, so refused attempts are included and a test can check the
    // number of retries.
    ++g_renameCalls;
    // An empty filter has to match nothing. Without the isEmpty check endsWith would be true for
    // an empty suffix, and the first rename of any test would fail.
    const bool failTo = !g_failTo.isEmpty() && QFile::decodeName(to).endsWith(g_failTo);
    const bool failFrom = !g_failFrom.isEmpty() && QFile::decodeName(from) == g_failFrom;
    if (failTo || failFrom) {
        errno = g_failErrno;
        return -1;
    }
    return ::rename(from, to);
}

// What the folder holds at the moment the new file is renamed into place: what a crash then would leave.
QString g_watchedFolder;
// File name to content. It is refilled at each attempt onto data.vdb, so after retries it shows
// the folder as it was before the last one.
QMap<QString, QByteArray> g_atReplacement;

// Takes the snapshot before passing the call on, while the old data file still stands under its
// name. It ends in selectiveRename, so g_failTo keeps working together with the watching.
int watchingRename(const char* from, const char* to)
{
    // The full name is compared, so the rename that puts data.vdb.bak in place does not trigger a
    // snapshot.
    if (QFile::decodeName(to) == g_watchedFolder + "/data.vdb") {
        g_atReplacement.clear();
        const QDir folder(g_watchedFolder);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            g_atReplacement[name] = readFile(folder.filePath(name));
    }
    return selectiveRename(from, to);
}

// Not reset by SetUp: a test that counts flushes sets it to zero right before the call it
// measures.
int g_syncCalls = 0;

// Still performs the real fsync, so the code under test behaves as usual and merely gets counted.
int countingSync(int fd)
{
    ++g_syncCalls;
    return ::fsync(fd);
}

// Shared ground for the tests that touch the disk. Since a test gets a fresh folder, it can
// compare the complete listing and so notice any temporary file left behind.
class FileCtrl2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(dir.isValid());
        g_failTo.clear();
        g_failFrom.clear();
        g_failErrno = EIO;
        g_renameCalls = 0;
    }
    void TearDown() override
    {
        // The hooks are process-wide. Cleared here rather than at the end of a test, they are also
        // removed when a failed assertion leaves the test early, and the next test does not
        // inherit a failing rename.
        internal::setRenameFunction(nullptr);
        internal::setSyncFunction(nullptr);
        internal::setBackupAsideMinSize(-1);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden files are included and the order is fixed, so one comparison proves both what is
    // there and that nothing else is. Upper case sorts before lower case, and links to files are
    // listed too.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The suffix selects the step that fails: "data.vdb" hits the replacement but lets the backup
    // through, because that name ends in ".bak".
    void failRenamesOnto(const QString& suffix)
    {
        g_failTo = suffix;
        internal::setRenameFunction(&selectiveRename);
    }

    // Deletes the folder with its content when the fixture is destroyed.
    QTemporaryDir dir;
    morvek::test::ScopedUi ui;
};

// A stamp is size plus modification time, and a difference in either one must count as a change.
// The two changes are therefore made separately.
TEST_F(FileCtrl2Test, FileStampNoticesChangesAndDeletion)
{
    const QString f = path("data.vdb");
    writeFile(f, "abc");
    setMtime(f, 1700000000);
    TFileStamp stamp;
    ASSERT_TRUE(getFileStamp(f, stamp));
    EXPECT_EQ(stamp.size, 3);

    TFileStamp now;
    EXPECT_EQ(checkFileStamp(f, stamp, now), rFileTimeUnchanged);
    // The third argument returns the current stamp, so the caller can keep it without asking the
    // file system again.
    EXPECT_EQ(now, stamp);

    setMtime(f, 1700000001); // same size, other time
    EXPECT_EQ(checkFileStamp(f, stamp, now), rFileTimeChanged);
    writeFile(f, "abcd");
    // writeFile has just set a new time. Putting the old one back leaves the size, 4 instead of 3,
    // as the only difference.
    setMtime(f, 1700000000); // same time, other size
    EXPECT_EQ(checkFileStamp(f, stamp, now), rFileTimeChanged);

    QDateTime when;
    ASSERT_TRUE(fileTimeToLocalDateTime(stamp.time, when));
    EXPECT_EQ(when.toSecsSinceEpoch(), 1700000000);
    // Time 0 means that no time is known, and it is refused rather than shown as a date.
    EXPECT_FALSE(fileTimeToLocalDateTime(0, when));

    QFile::remove(f);
    EXPECT_EQ(checkFileStamp(f, stamp, now), rFileNotFound);
    // For a missing file the output is reset, so the values of the earlier call do not remain in
    // it.
    EXPECT_EQ(now, TFileStamp{});
    EXPECT_EQ(getFileSize(f), -1);
}

TEST(FileCtrl2Bom, DetectsMarksAndGuesses)
{
    struct Case
    {
        QByteArray text;
        bool guess;
        BOMType type;
        // Length of the mark in bytes, which is what a reader has to skip. It stays 0 where the
        // type was guessed from the text.
        int mark;
    };
    // The first row guards the order of the checks: the UTF-32LE mark begins with the two bytes of
    // the UTF-16LE mark, so the longer one must be tried first. The rows with the same bytes and a
    // different guess flag show that unmarked text is judged only on request. In "K\xE4se" the
    // byte E4 would need continuation bytes in UTF-8, and "s" is none, hence the code page.
    const Case cases[] = {
        {bytes("\xFF\xFE\x00\x00", 4), false, bomUTF32LE, 4},
        {bytes("\x00\x00\xFE\xFF", 4), false, bomUTF32BE, 4},
        {bytes("\xFF\xFE\x41\x00", 4), false, bomUTF16LE, 2},
        {bytes("\xFE\xFF\x00\x41", 4), false, bomUTF16BE, 2},
        {bytes("\xEF\xBB\xBF\x41", 4), false, bomUTF8, 3},
        {bytes("\xEF\xBB", 2), false, bomNoBOM, 0},
        {bytes("\x41\x00\x42\x00", 4), true, bomUTF16LE, 0},
        {bytes("\x41\x00\x42\x00", 4), false, bomNoBOM, 0},
        {bytes("\xFF", 1), false, bomNoBOM, 0},
        {"K\xC3\xA4se", true, bomNoBOM_useUtf8, 0},
        {"K\xE4se", true, bomNoBOM_useCodepage, 0},
        {"", true, bomNoBOM, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a detection which forgets to set the length fails even where 0 is
        // expected.
        int mark = -1;
        EXPECT_EQ(detectBom(c.text, c.guess, mark), c.type) << c.text.toHex().constData();
        EXPECT_EQ(mark, c.mark) << c.text.toHex().constData();
    }
    // The names are looked up by enum value, so a type inserted in the middle without its name
    // would shift them.
    EXPECT_STREQ(BOMTypeNames[bomUTF16LE], "UTF-16LE");
    EXPECT_STREQ(BOMTypeNames[bomNoBOM_useCodepage], "Codepage");
}

TEST(FileCtrl2Bom, Utf16GuessNeedsMostlyZeroHighBytes)
{
    // Of 10 pairs, one with a zero first byte (10 %) passes; two (20 %) are no longer "below 20 %".
    QByteArray text;
    // Eight pairs of a letter and a zero byte. Two more pairs are added below, so that one pair
    // weighs exactly 10 percent.
    for (int i = 0; i < 8; ++i)
        text.append(bytes("a\0", 2));
    // The added pairs are "a\0" and "\0a": nine of ten second bytes are zero, and one of ten first
    // bytes.
    EXPECT_TRUE(looksLikeUtf16LE(text + bytes("a\0\0a", 4)));
    // Here all ten second bytes are zero, so the refusal comes from the first bytes alone, two of
    // ten being zero.
    EXPECT_FALSE(looksLikeUtf16LE(text + bytes("\0\0\0\0", 4)));
    // Seven of ten zero high bytes are 70 %, not above it.
    EXPECT_FALSE(looksLikeUtf16LE(QByteArray(bytes("a\0", 2)).repeated(7) + QByteArray("abababab", 6)));
    // A single byte does not form a pair, so there is nothing to take a share of.
    EXPECT_FALSE(looksLikeUtf16LE("a"));
}

TEST(FileCtrl2Bom, TextToUtf8ByMark)
{
    // Unmarked text is converted from the system code page, so it is fixed here; otherwise the
    // expected bytes would depend on the machine.
    BasicsUnit::setSystemAnsiCodePage(1252);
    struct Case
    {
        QByteArray in;
        BOMType type;
        QByteArray out;
    };
    // In the unguessed row the two bytes of the letter are converted one by one: C3 becomes C3 83
    // and A4 becomes C2 A4. For big-endian UTF-16 the mark is removed but the text bytes stay as
    // they are, so the caller must look at the returned type before using them.
    const Case cases[] = {
        {"\xEF\xBB\xBFK\xC3\xA4se", bomUTF8, "K\xC3\xA4se"},
        {bytes("\xFF\xFEK\0\xE4\0", 6), bomUTF16LE, "K\xC3\xA4"},
        {bytes("\xFF\xFEK\0\xE4", 5), bomFileErr, ""},    // odd number of UTF-16 bytes
        {"K\xE4se", bomNoBOM, "K\xC3\xA4se"},             // no mark: the system ANSI code page
        {"K\xC3\xA4se", bomNoBOM, "K\xC3\x83\xC2\xA4se"}, // not guessed as UTF-8
        {bytes("\xFE\xFF\0K", 4), bomUTF16BE, bytes("\0K", 2)},
    };
    for (const Case& c : cases) {
        AnsiString text{c.in, CP_ACP};
        EXPECT_EQ(textToUtf8ByBom(text), c.type) << c.in.toHex().constData();
        EXPECT_EQ(text.bytes, c.out) << c.in.toHex().constData();
        // The code page is set to UTF-8 in all rows, including the failed one with its empty text.
        EXPECT_EQ(text.codePage, CP_UTF8);
    }
}

TEST_F(FileCtrl2Test, ReadTextFileAndMarkOfOpenFile)
{
    const QString f = path("t.txt");
    writeFile(f, "\xEF\xBB\xBFx");
    AnsiString text;
    TStandardResult result = rNoErr;
    EXPECT_EQ(readTextFileUtf8(text, f, result), bomUTF8);
    EXPECT_EQ(result, rOk);
    EXPECT_EQ(text.bytes, "x");

    EXPECT_EQ(readTextFileUtf8(text, path("missing.txt"), result), bomFileErr);
    EXPECT_EQ(result, rFileNotFound);
    // The text still held "x" from the read before; a failed read must empty it so that old
    // content is not taken for the new file's.
    EXPECT_TRUE(text.bytes.isEmpty());

    QFile file;
    qint64 size = 0;
    int mark = -1;
    // The QFile has not been opened yet, which is reported as a file error and not as a file
    // without a mark.
    EXPECT_EQ(detectBomOfOpenFile(file, 4, mark), bomFileErr);
    ASSERT_EQ(openExistingFile(f, false, 1, file, size), rOk);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(detectBomOfOpenFile(file, size, mark), bomUTF8);
    EXPECT_EQ(mark, 3);
    // Detection leaves the position right behind the mark, so the caller can go on reading text
    // without a seek.
    EXPECT_EQ(file.read(10), "x");
    // The size passed in limits the check: one byte has no room for a mark, although this file
    // does begin with one.
    EXPECT_EQ(detectBomOfOpenFile(file, 1, mark), bomNoBOM);
}

// Every name offered for an output, whatever made it: its words as written, one blank apart, then today as
// yyyy-mm-dd and the extension; a character a name cannot hold becomes its look-alike.
TEST_F(FileCtrl2Test, OfferedOutputNamesAreTheWordsThenTheIsoDate)
{
    // The date is part of the offered name, so the clock is set to a known day.
    ui.clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    // Empty words and surplus blanks disappear without leaving a double blank, a tab counts as a
    // blank, and the slash and colon turn into similar characters. With no words at all the name
    // is just the date.
    const struct
    {
        QStringList words;
        QString extension;
        QString name;
    } cases[] = {
        {{QStringLiteral("van Dijk-Audit, Anna Klinikum"), QStringLiteral("HGS"), QStringLiteral("HGS/K01"),
          QStringLiteral("HGS-975-01"), QStringLiteral("Ausgabe")},
         {},
         QStringLiteral("van Dijk-Audit, Anna Klinikum HGS HGS\u2044K01 HGS-975-01 Ausgabe 2026-12-15")},
        {{QStringLiteral("Persons")}, {}, QStringLiteral("Persons 2026-12-15")},
        {{QStringLiteral("Table")}, QStringLiteral(".xlsx"), QStringLiteral("Table 2026-12-15.xlsx")},
        {{QStringLiteral("  Log of  K 1 "), QString(), QStringLiteral("a\tb:c")},
         QStringLiteral(".pdf"),
         QStringLiteral("Log of K 1 a b\u02D0c 2026-12-15.pdf")},
        {{}, {}, QStringLiteral("2026-12-15")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proposedOutputName(c.words, c.extension), c.name) << c.words.join(u'|').toStdString();
    // Names in another script fill the 255 bytes a file system holds long before 255 characters: cut at a
    // character, the extension kept.
    const QString cut = proposedOutputName({QString(200, QChar(0x738B))}, QStringLiteral(".xlsx"));
    EXPECT_LE(cut.toUtf8().size(), 255);
    // The lower bound shows that no more is cut than necessary. The cut characters take three
    // bytes, so at most two of the 255 bytes stay unused.
    EXPECT_GE(cut.toUtf8().size(), 250);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".xlsx")));
    EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);
}

// Two ways to get rid of characters a name cannot hold: toSafeFileName puts a similar character in
// their place, cleanFileNameW a given replacement or nothing. For both, a limit of 0 means no
// limit.
TEST(FileCtrl2Names, SafeAndCleanFileNames)
{
    // Blanks at both ends go and the tab becomes one blank, but the run of four blanks shrinks to
    // two, not to one.
    EXPECT_EQ(toSafeFileName(QStringLiteral("  a:b?c    d\te  "), 0), QStringLiteral("a\u02D0b\uFE56c  d e"));
    EXPECT_EQ(toSafeFileName(QStringLiteral("\"*/<>\\|"), 0),
              QStringLiteral("\u201C\uFE61\u2044\uFE64\uFE65\u2216\u2F01"));
    // The first three characters are "ab" and a blank; the blank would now end the name, so it is
    // dropped as well.
    EXPECT_EQ(toSafeFileName(QStringLiteral("ab cd"), 3), QStringLiteral("ab"));
    // A cut never splits a surrogate pair.
    EXPECT_EQ(toSafeFileName(QStringLiteral("ab\U0001F511x"), 3), QStringLiteral("ab"));
    // This limit counts UTF-16 units: two letters and the pair make four, so the symbol fits here,
    // while a limit of three would have split it.
    EXPECT_EQ(toSafeFileName(QStringLiteral("ab\U0001F511x"), 4), QStringLiteral("ab\U0001F511"));

    // The literal is split because a hex escape takes in all hex digits that follow; written
    // together, "\x01c" would be one character.
    QString s = QStringLiteral("a:b\x01"
                               "c");
    EXPECT_TRUE(cleanFileNameW(s, U'_', 0));
    EXPECT_EQ(s, QStringLiteral("a_b_c"));
    s = QStringLiteral("a:b\x01"
                       "c");
    // A replacement of 0 removes the character instead of exchanging it.
    EXPECT_TRUE(cleanFileNameW(s, 0, 0));
    EXPECT_EQ(s, QStringLiteral("abc"));
    // The return value tells whether the text was changed. By now it is "abc", which has nothing
    // to clean.
    EXPECT_FALSE(cleanFileNameW(s, U'_', 0));
    // Three symbols are six UTF-16 units. A limit of two keeps two whole symbols, so this limit
    // differs from the one of toSafeFileName.
    s = QStringLiteral("\U0001F511\U0001F511\U0001F511");
    EXPECT_TRUE(cleanFileNameW(s, U'_', 2)); // counted in code points
    EXPECT_EQ(s, QStringLiteral("\U0001F511\U0001F511"));

    const AnsiString plain{"M\xFC"
                           "ller",
                           1252};
    // A name that needs no cleaning comes back in its own code page; one that was changed comes
    // back as UTF-8. The caller must read the code page of the result instead of assuming that of
    // the input.
    EXPECT_EQ(cleanFileName(plain, U'_', 0), plain);
    const AnsiString changed = cleanFileName(AnsiString{"M\xFC/ller", 1252}, U'_', 0);
    EXPECT_EQ(changed.bytes, "M\xC3\xBC_ller");
    EXPECT_EQ(changed.codePage, CP_UTF8);
}

TEST(FileCtrl2Names, ValidNamesAndFullPaths)
{
    EXPECT_FALSE(isValidFileName(QString()));
    EXPECT_TRUE(isValidFileName(QString(255, QLatin1Char('a'))));
    EXPECT_FALSE(isValidFileName(QString(256, QLatin1Char('a'))));
    EXPECT_FALSE(isValidFileName(QStringLiteral("a:b")));
    EXPECT_FALSE(isValidFileName(QStringLiteral("a/b")));
    EXPECT_TRUE(isValidFileName(QStringLiteral("Plan 2.pdf")));

    // Windows and Unix forms are both accepted on any platform, since stored names may come from
    // either. A full name needs a root and a file name: "C:\\Data\\" lacks the name, and
    // "C:Plan.pdf" is relative to the drive's current folder.
    const std::pair<const char*, bool> full[] = {
        {"C:\\Data\\Plan.pdf", true},
        {"\\\\server\\share\\Plan.pdf", true},
        {"//server/share/Plan.pdf", true},
        {"/srv/data/Plan.pdf", true},
        {"/x/y", true},
        {"/Plan.pdf", true},
        {"C:\\Da?ta\\Plan.pdf", false},
        {"/srv/da|ta/Plan.pdf", false},
        {"/srv/data/Pl:an.pdf", false},
        {"C:\\Data\\", false},
        {"C:Plan.pdf", false},
        {"data/Plan.pdf", false},
        {"//*/Plan.pdf", false},
        {"", false},
    };
    for (const auto& [p, valid] : full) {
        EXPECT_EQ(isValidFullFileName(QString::fromUtf8(p)), valid) << p;
        // The byte variant runs through the same table, so the two cannot drift apart unnoticed.
        EXPECT_EQ(isValidFullFileNameA(QByteArray(p)), valid) << p;
    }

    // A root prefix is less than a full path: "C:" and "//" begin like a root but do not yet name
    // a place. "1:\\x" fails both because a drive needs a letter.
    const std::tuple<const char*, bool, bool> roots[] = {
        // path, isFullPath, hasRootPrefix
        {"C:\\", true, true}, {"C:", false, true}, {"\\\\s", true, true}, {"//", false, true},
        {"/", true, true},    {"/x", true, true},  {"x/y", false, false}, {"1:\\x", false, false},
    };
    for (const auto& [p, isFull, rooted] : roots) {
        EXPECT_EQ(isFullPath(QString::fromUtf8(p)), isFull) << p;
        EXPECT_EQ(isFullPathA(QByteArray(p)), isFull) << p;
        EXPECT_EQ(hasRootPrefix(QString::fromUtf8(p)), rooted) << p;
    }

    // The separator is taken from the style of the base, and exactly one is put between the parts,
    // whether the base ends with one or the name begins with one. A name that is already full is
    // kept, and an empty base adds nothing.
    const std::tuple<const char*, const char*, const char*> absolute[] = {
        {"C:\\Data", "\\Plans\\a.pdf", "C:\\Data\\Plans\\a.pdf"},
        {"C:\\Data\\", "a.pdf", "C:\\Data\\a.pdf"},
        {"/srv/data", "a.pdf", "/srv/data/a.pdf"},
        {"/srv/data", "/etc/a.pdf", "/etc/a.pdf"}, // already full
        {"", "a.pdf", "a.pdf"},
    };
    for (const auto& [base, in, out] : absolute) {
        QString p = QString::fromUtf8(in);
        makeAbsolutePath(QString::fromUtf8(base), p);
        EXPECT_EQ(p, QString::fromUtf8(out)) << base << " + " << in;
        QByteArray a(in);
        makeAbsolutePathA(QByteArray(base), a);
        EXPECT_EQ(a, QByteArray(out));
    }

    EXPECT_TRUE(containsAnyOf(QStringLiteral("abc"), QStringLiteral("xc")));
    EXPECT_FALSE(containsAnyOf(QStringLiteral("abc"), QStringLiteral("xy")));
    // The second argument is the permitted set here: "b" lies outside it. In containsAnyOf above
    // it is the set searched for.
    EXPECT_TRUE(containsCharNotIn(QStringLiteral("aab"), QStringLiteral("a")));
    EXPECT_FALSE(containsCharNotIn(QStringLiteral("aa"), QStringLiteral("a")));
}

TEST_F(FileCtrl2Test, ReadFileBytesLimitsAndErrors)
{
    const QString f = path("ten.bin");
    writeFile(f, "0123456789");
    QByteArray data;
    // The last argument is an upper limit. 4 gives the first four bytes, 0 gives the whole file,
    // and 50 on a file of ten bytes is no error.
    EXPECT_EQ(readFileBytes(f, data, 4), rOk);
    EXPECT_EQ(data, "0123");
    EXPECT_EQ(readFileBytes(f, data, 0), rOk);
    EXPECT_EQ(data, "0123456789");
    EXPECT_EQ(readFileBytes(f, data, 50), rOk);
    EXPECT_EQ(data.size(), 10);
    EXPECT_EQ(readWholeFile(data, f), rOk);
    EXPECT_EQ(data, "0123456789");

    writeFile(path("empty.bin"), "");
    // Filled beforehand, so that an empty file must clear the buffer and not just leave it alone.
    data = "old";
    EXPECT_EQ(readFileBytes(path("empty.bin"), data, 0), rOk);
    EXPECT_TRUE(data.isEmpty());

    EXPECT_EQ(readFileBytes(path("missing.bin"), data, 0), rFileNotFound);
    EXPECT_EQ(readFileBytes(QString(), data, 0), rNoFilename);
    EXPECT_EQ(ui.clock.sleptMs(), 0); // a missing file is not waited for
}

TEST_F(FileCtrl2Test, OpensRespectOtherProgramsLocks)
{
    const QString f = path("locked.wpf");
    writeFile(f, "x");
    platform::ExclusiveFile holder;
    ASSERT_EQ(holder.open(f, false), platform::ExclusiveFile::OpenResult::Ok);
    QByteArray data;
    EXPECT_EQ(readFileBytes(f, data, 0), rCannotOpenFile);
    // Two pauses lie between three attempts: 2 x 200 ms. The time comes from the test clock.
    EXPECT_EQ(ui.clock.sleptMs(), 400); // three attempts, 200 ms apart
    holder.close();

    QFile reader;
    qint64 size = 0;
    ASSERT_EQ(openExistingFile(f, false, 1, reader, size), rOk);
    QFile second;
    EXPECT_EQ(openExistingFile(f, false, 1, second, size), rOk); // readers share
    QFile writer;
    // A writer needs the file for itself, so the two open readers keep it out; it succeeds below
    // once both are closed.
    EXPECT_EQ(openExistingFile(f, true, 2, writer, size), rCannotOpenFile);
    reader.close();
    second.close();
    EXPECT_EQ(openExistingFile(f, true, 1, writer, size), rOk);
    // The writer belongs to this very process and is still reported, so a caller must not ask this
    // about a file it holds open itself.
    EXPECT_TRUE(platform::isLockedElsewhere(f));
}

TEST_F(FileCtrl2Test, ForcedRenameKeepsReadOnlyTargetAsBackup)
{
    const QString target = path("data.vdb");
    const QString source = path("Tmp1.tmp");
    writeFile(target, "old");
    writeFile(target + ".bak", "older");
    writeFile(source, "new");
    // Both the target and its old backup are read-only, so neither may stop the chain in which the
    // new file replaces the target and the old target replaces the backup.
    setMode(target, 0444);
    setMode(target + ".bak", 0444);

    ASSERT_TRUE(forcedRenameFile(source, target, true));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readFile(target + ".bak"), "old");
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_TRUE(modeOf(target + ".bak") & S_IWUSR); // the backup is no longer read-only
    // The complete listing shows that the temporary name is gone and no helper file was left.
    EXPECT_EQ(entries(), (QStringList{"data.vdb", "data.vdb.bak"}));
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());

    // Without a backup the read-only target is simply replaced; the old .bak stays.
    writeFile(source, "newer");
    setMode(target, 0444);
    ASSERT_TRUE(forcedRenameFile(source, target, false));
    EXPECT_EQ(readFile(target), "newer");
    EXPECT_EQ(readFile(target + ".bak"), "old");

    // A stored name with a Windows separator reaches the same file.
    writeFile(source, "newest");
    ASSERT_TRUE(forcedRenameFile(dir.path() + "\\Tmp1.tmp", target, false));
    EXPECT_EQ(readFile(target), "newest");
}

TEST_F(FileCtrl2Test, ForcedRenameRejectsBadNames)
{
    const QString target = path("data.vdb");
    writeFile(target, "old");
    EXPECT_FALSE(forcedRenameFile(path("missing.tmp"), target, true));
    // The message count is checked too: one failed call shows one dialog.
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_EQ(ui.dialogs.lastText(),
              "FileCtrl2.forcedRenameFile()\r" + ErrorUnit::getResultTextDetail(rFileNotFound, path("missing.tmp")));
    writeFile(path("a.tmp"), "new");
    // The target of a replacement must be a full path; a relative one would depend on the current
    // folder of the process. The source stays, because the fourth argument was not given.
    EXPECT_FALSE(forcedRenameFile(path("a.tmp"), QStringLiteral("relative.vdb"), false));
    EXPECT_EQ(ui.dialogs.lastText(),
              "FileCtrl2.forcedRenameFile()\r" + ErrorUnit::getResultTextDetail(rInvalidFilename, "relative.vdb"));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(QFile::exists(target + ".bak"));
    // A caller's temporary file goes even when the names are refused before any rename.
    EXPECT_FALSE(forcedRenameFile(path("a.tmp"), QStringLiteral("relative.vdb"), false, true));
    EXPECT_FALSE(QFile::exists(path("a.tmp")));
}

// Links planted in a shared folder: no replacement writes through one or replaces it.
TEST_F(FileCtrl2Test, ReplacementsRefuseALinkUnderTheTargetName)
{
    const QString outside = path("outside.txt");
    writeFile(outside, "secret");
    setMode(outside, 0600);
    const QString planted = path("Error OwnerList.txt");
    // The link leads to an existing file of the same user, so writing through it would succeed
    // without a check and overwrite outside.txt.
    ASSERT_TRUE(QFile::link(outside, planted));
    writeFile(path("new.txt"), "new");
    EXPECT_EQ(writeFileAtomic(planted, "x"), rInvalidPath);
    EXPECT_TRUE(ui.dialogs.lastText().contains(planted));
    EXPECT_FALSE(forcedRenameFile(path("new.txt"), planted, false, false));
    EXPECT_FALSE(copyFileChecked(path("new.txt"), planted, false, true, false));
    // The save is refused at open, before any content is written. The object is still alive when
    // the folder is listed below, so the listing also proves that it made no temporary file.
    TSafeSave save(planted);
    EXPECT_EQ(save.open(), rInvalidPath);
    EXPECT_EQ(readFile(outside), "secret");
    EXPECT_EQ(modeOf(outside), 0600u);
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(entries(), (QStringList{"Error OwnerList.txt", "new.txt", "outside.txt"}));
}

// A save killed between its renames can leave the backup as a second name of the data file itself.
TEST_F(FileCtrl2Test, BackupThatIsTheTargetItselfLeavesNoTemporaryFile)
{
    const QString target = path("Data.vdb");
    writeFile(target, "old");
    // rename does nothing and reports success when both names already belong to the same file. A
    // temporary link to the target, renamed onto such a backup, would therefore stay in the
    // folder.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(target + ".bak").constData()), 0);
    writeFile(path("new.tmp"), "new");
    ASSERT_TRUE(forcedRenameFile(path("new.tmp"), target, true));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readFile(target + ".bak"), "old");
    EXPECT_EQ(entries(), (QStringList{"Data.vdb", "Data.vdb.bak"}));
}

// Another local user's file or link in a shared folder is never replaced by a finished document.
TEST_F(FileCtrl2Test, ForeignEntriesAreRefusedOwnFilesAndFreeNamesPass)
{
    writeFile(path("own.pdf"), "own");
    EXPECT_FALSE(refuseForeignEntry(path("own.pdf"), "test"));
    EXPECT_FALSE(refuseForeignEntry(path("free.pdf"), "test"));
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());
    ASSERT_TRUE(QFile::link(path("own.pdf"), path("link.pdf")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pdf"));
    // The link is refused although it leads to the user's own file: what counts is the entry under
    // the name, not where it leads.
    for (const char* name : {"link.pdf", "folder.pdf"}) {
        EXPECT_TRUE(refuseForeignEntry(path(name), "test")) << name;
        EXPECT_TRUE(ui.dialogs.lastText().contains(path(name))) << name;
    }
    // Giving a file to another user needs root, so this part is checked only in such a run.
    if (::getuid() == 0) {
        writeFile(path("other.pdf"), "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(path("other.pdf")).constData(), 65534, 65534), 0);
        EXPECT_TRUE(refuseForeignEntry(path("other.pdf"), "test"));
    }
}

TEST(FileCtrl2Names, NamesAreCutToTheirByteLengthKeepingTheExtension)
{
    const QString cjk = QString(100, QChar(0x4E2D));                          // three bytes each
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91").repeated(80); // four bytes, two code units
    struct Case
    {
        QString name;
        int maxBytes;
        QString expected;
    };
    // The extension is set aside first and the rest filled with whole characters. With 255 bytes,
    // ".pdf" leaves 251: 83 characters of three bytes (249) or 62 of four (248). With 20 bytes 16
    // remain, enough for five characters of three bytes.
    const Case cases[] = {
        {QStringLiteral("short.pdf"), 255, QStringLiteral("short.pdf")},
        {QString(251, u'a') + ".pdf", 255, QString(251, u'a') + ".pdf"},
        {QString(252, u'a') + ".pdf", 255, QString(251, u'a') + ".pdf"},
        {cjk + ".pdf", 255, QString(83, QChar(0x4E2D)) + ".pdf"},
        {emoji + ".pdf", 255, QString::fromUtf8("\xF0\x9F\x94\x91").repeated(62) + ".pdf"},
        {QString(300, u'b'), 255, QString(255, u'b')},
        {cjk + ".pdf", 20, QString(5, QChar(0x4E2D)) + ".pdf"},
    };
    for (const Case& c : cases) {
        QString name = c.name;
        const bool cut = limitFileNameBytes(name, c.maxBytes);
        // The return value must say exactly whether the name was shortened.
        EXPECT_EQ(cut, name != c.name);
        EXPECT_EQ(name, c.expected) << c.name.size();
        EXPECT_LE(name.toUtf8().size(), c.maxBytes);
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "cut inside a character";
    }
    // A kept ending of its own: none for a name with dots but no extension, or a GUID with the extension.
    const QString guidPdf = QStringLiteral(" {0a1b2c3d-0000-4000-8000-000000000001}.pdf");
    // With a kept tail of 0 the dots are not taken for an extension: the ten bytes of the prefix
    // leave 245, which is 81 characters of three bytes. The GUID ending takes 43 bytes and leaves
    // 212, which is 70 characters.
    const struct
    {
        QString name;
        qsizetype keptTail;
        QString expected;
    } tails[] = {
        {QStringLiteral("3.K01.090 ") + cjk, 0, QStringLiteral("3.K01.090 ") + QString(81, QChar(0x4E2D))},
        {cjk + guidPdf, guidPdf.size(), QString(70, QChar(0x4E2D)) + guidPdf},
        {QStringLiteral("kurz.1"), 0, QStringLiteral("kurz.1")},
    };
    for (const auto& c : tails) {
        QString name = c.name;
        limitFileNameBytes(name, 255, c.keptTail);
        EXPECT_EQ(name, c.expected) << c.keptTail;
    }
}

TEST(FileCtrl2Names, AFileNameFromATextHoldsNoFolderAndFitsTheFileSystem)
{
    // Characters are replaced first, then the length is cut in bytes. 200 letters of two bytes are
    // too long, so 125 of them (250 bytes) and ".pdf" remain, 254 in all; one more would make 256.
    // The replaced slash and the "x" fall into the part cut off.
    const struct
    {
        QString text;
        char32_t replacement;
        qsizetype keptTail;
        QString expected;
    } cases[] = {
        {QStringLiteral("Keys 14/12/2026.pdf"), U'-', -1, QStringLiteral("Keys 14-12-2026.pdf")},
        {QStringLiteral("a\\b:c*d?e\"f<g>h|i\tj.xlsx"), U'-', -1, QStringLiteral("a-b-c-d-e-f-g-h-i-j.xlsx")},
        {QStringLiteral("Start: Keys"), 0, -1, QStringLiteral("Start Keys")},
        {QStringLiteral("Schlüssel 14.12.2026"), U'-', -1, QStringLiteral("Schlüssel 14.12.2026")},
        {QString(200, QChar(0x00E4)) + QStringLiteral("/x.pdf"), U'-', -1,
         QString(125, QChar(0x00E4)) + QStringLiteral(".pdf")},
        {QStringLiteral("3.K01/090 ") + QString(200, QChar(0x4E2D)), U'_', 0,
         QStringLiteral("3.K01_090 ") + QString(81, QChar(0x4E2D))},
    };
    for (const auto& c : cases) {
        const QString name = fileNameFromText(c.text, c.replacement, c.keptTail);
        EXPECT_EQ(name, c.expected) << c.text.left(30).toStdString();
        EXPECT_TRUE(isValidFileName(name)) << name.toStdString();
    }
}

TEST_F(FileCtrl2Test, TextWithoutMarkIsReadAsUtf8WhenItIsUtf8)
{
    AnsiString text;
    TStandardResult result = rNoErr;
    writeFile(path("utf8.txt"), "Grüße");
    EXPECT_EQ(readTextFileUtf8(text, path("utf8.txt"), result), bomNoBOM_useUtf8);
    EXPECT_EQ(text.bytes, "Grüße");
    EXPECT_EQ(text.codePage, CP_UTF8);
    // The byte FC is not valid in UTF-8, so the text is converted from the code page. The result
    // is then plain bomNoBOM, while valid UTF-8 without a mark is reported as bomNoBOM_useUtf8.
    writeFile(path("ansi.txt"), QByteArray::fromHex("4772fcdf65")); // the same word in the ANSI code page
    EXPECT_EQ(readTextFileUtf8(text, path("ansi.txt"), result), bomNoBOM);
    EXPECT_EQ(text.bytes, "Grüße");
}

TEST_F(FileCtrl2Test, SafeSaveKeepsTheModeAndCancelsWithoutTrace)
{
    const QString f = path("Data.vdb");
    writeFile(f, "old");
    setMode(f, 0660);
    {
        // The block ends the life of the save object, so its destructor has run before the folder
        // is looked at.
        TSafeSave save(f);
        ASSERT_EQ(save.open(), rOk);
        // The temporary file has the target's mode before anything is written, so the new content
        // is not readable to more users in the meantime.
        EXPECT_EQ(modeOf(save.tempName()), 0660u);
        save.file().write("new");
        TFileStamp stamp;
        // The stamp handed back is that of the file now in place, so the caller can later tell its
        // own save from a change by another program.
        ASSERT_EQ(save.commit(true, &stamp), rOk);
        TFileStamp now;
        ASSERT_TRUE(getFileStamp(f, now));
        EXPECT_EQ(stamp, now);
    }
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(modeOf(f), 0660u);
    {
        // No commit follows: leaving the block drops the temporary file, and the data file keeps
        // its content. The .bak in the listing comes from the first save.
        TSafeSave save(f);
        ASSERT_EQ(save.open(), rOk);
        save.file().write("abandoned");
    }
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(entries(), (QStringList{"Data.vdb", "Data.vdb.bak"}));
}

// A replacement costs one flush of the new file and one of its folder, with the backup kept too.
TEST_F(FileCtrl2Test, ReplacementFlushesTheFileAndTheFolderOnceEach)
{
    const QString f = path("Data.vdb");
    writeFile(f, "old");
    internal::setSyncFunction(&countingSync);
    g_syncCalls = 0;
    EXPECT_EQ(writeFileAtomic(f, "new", true), rOk);
    EXPECT_EQ(g_syncCalls, 2);
    writeFile(path("mine.tmp"), "newer");
    g_syncCalls = 0;
    // The source here was written by the caller, not by a save object, and still gets its flush
    // before the rename.
    EXPECT_TRUE(forcedRenameFile(path("mine.tmp"), f, true));
    EXPECT_EQ(g_syncCalls, 2);
    EXPECT_EQ(readFile(f), "newer");
    EXPECT_EQ(readFile(f + ".bak"), "new");
}

// A file that is cheap to make again skips the flushes only where it replaces nothing: over an existing file
// it is flushed as every save is, and a failed rename leaves the old file whole and no temporary file behind.
TEST_F(FileCtrl2Test, SyncWhenReplacingFlushesOnlyOverAnExistingFile)
{
    struct Case
    {
        bool exists;
        bool renameFails;
        int syncs;
        TStandardResult result;
        QStringList entries;
    };
    // The third row shows the order of the steps: the file is flushed before the rename and the
    // folder after it, so a failed rename leaves the count at 1. Without an existing file there is
    // no old content to lose, and the count is 0 whether the rename succeeds or not.
    const Case cases[] = {
        {false, false, 0, rOk, {"Receipt.pdf"}},
        {true, false, 2, rOk, {"Receipt.pdf"}},
        {true, true, 1, rCannotRenameFile, {"Receipt.pdf"}},
        {false, true, 0, rCannotRenameFile, {}},
    };
    const QString f = path("Receipt.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exists " << c.exists << ", rename fails " << c.renameFails);
        // Clears the outcome of the previous row, so that the exists flag alone decides whether
        // there is a file to replace.
        QFile::remove(f);
        if (c.exists)
            writeFile(f, "old");
        internal::setSyncFunction(&countingSync);
        g_syncCalls = 0;
        if (c.renameFails)
            failRenamesOnto("Receipt.pdf");
        EXPECT_EQ(writeFileAtomic(f, "new", false, TSaveSync::whenReplacing), c.result);
        internal::setRenameFunction(nullptr);
        EXPECT_EQ(g_syncCalls, c.syncs);
        EXPECT_EQ(entries(), c.entries);
        if (!c.entries.isEmpty()) {
            EXPECT_EQ(readFile(f), c.result == rOk ? "new" : "old");
        }
    }
}

// Only old files named like the safe saves' own temporary files go; a fresh one may still be written.
TEST_F(FileCtrl2Test, LeftoverTempFilesGoOnlyWhenOldAndOurs)
{
    // An hour back, well past the 600 seconds used as the limit below. Tmp124.tmp is left out when
    // the times are set and stays fresh.
    const time_t old = ::time(nullptr) - 3600;
    for (const char* name : {"Tmp123.tmp", "Tmp124.tmp", "Tmp12a.tmp", "Other1.tmp", "keep.txt"})
        writeFile(path(name), "x");
    for (const char* name : {"Tmp123.tmp", "Tmp12a.tmp", "Other1.tmp", "keep.txt"})
        setMtime(path(name), old);
    ASSERT_TRUE(QFile::link(path("keep.txt"), path("Tmp125.tmp")));
    // The time is set on the link itself. Through setMtime it would go to keep.txt, and the link
    // would be spared for being fresh rather than for being a link.
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("Tmp125.tmp")).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    // Just Tmp123.tmp goes: it is old, a plain file, and has nothing but digits between "Tmp" and
    // ".tmp". Tmp12a.tmp fails on its letter.
    EXPECT_EQ(removeLeftoverTempFiles(dir.path(), 600), 1);
    EXPECT_EQ(entries(), (QStringList{"Other1.tmp", "Tmp124.tmp", "Tmp125.tmp", "Tmp12a.tmp", "keep.txt"}));
}

// A save killed mid-write leaves its temporary file; the next clean removes it a moment later, not only after
// the long wait, since nobody holds it any more. The temporary file of a save still under way stays.
TEST_F(FileCtrl2Test, AKilledSavesLeftoverGoesAtTheNextCleanAndALiveOneStays)
{
    TSafeSave live(path("live.dat"));
    ASSERT_EQ(live.open(), rOk);
    ASSERT_EQ(live.file().write("live"), 4);
    // A real second process is needed, because the system releases what a process holds when it
    // ends, and that is how a killed save is told from a live one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSafeSave killed(path("data.dat"));
        if (killed.open() != rOk || killed.file().write(QByteArray(4096, 'x')) != 4096)
            _exit(1);
        // _exit skips the destructors, so the save object cannot remove its temporary file, just
        // as after a kill. The other _exit reports a failed preparation through the exit code.
        _exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(QDir(dir.path()).entryList({QStringLiteral("Tmp*.tmp")}, QDir::Files).size(), 2);
    EXPECT_EQ(removeLeftoverTempFiles(dir.path(), 600), 0) << "both are too fresh to tell";
    ::usleep((UnlockedLeftoverAgeSeconds * 1000 + 200) * 1000);
    // The pause before this is a real one, 200 ms longer than UnlockedLeftoverAgeSeconds, since
    // the times of the files come from the system and not from the test clock. Now the child's
    // file goes, and the one still held by the open save stays.
    EXPECT_EQ(removeLeftoverTempFiles(dir.path(), 600), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Tmp*.tmp")}, QDir::Files),
              QStringList{QFileInfo(live.tempName()).fileName()});
    // A successful commit proves that the cleaning left the live save fully usable, not merely
    // that its name still exists.
    EXPECT_EQ(live.commit(false), rOk);
    EXPECT_EQ(readFile(path("live.dat")), "live");
}

TEST_F(FileCtrl2Test, FailedReplacementLeavesOldFileIntact)
{
    const QString target = path("data.vdb");
    const QString source = path("Tmp7.tmp");
    writeFile(target, "old");
    writeFile(source, "new");
    failRenamesOnto("data.vdb");
    // The log may already hold entries of earlier tests, so the new entry is found relative to
    // this count.
    const int logged = StatusLog()->count();

    EXPECT_FALSE(forcedRenameFile(source, target, true));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(source), "new"); // left for the caller
    // The backup step had already succeeded when the replacement failed, so the old content now
    // stands under both names.
    EXPECT_EQ(readFile(target + ".bak"), "old");
    EXPECT_EQ(g_renameCalls, 5); // the backup, then four attempts at the replacement
    // The waiting between the four attempts adds up to 900 ms.
    EXPECT_EQ(ui.clock.sleptMs(), 900);
    ASSERT_EQ(StatusLog()->count(), logged + 1);
    const TStatusEntry* e = StatusLog()->entry(logged);
    EXPECT_EQ(e->code, rCannotRenameFile);
    EXPECT_EQ(e->level, 3u);
    EXPECT_EQ(e->place, "FileCtrl2.forcedRenameFile()");
    EXPECT_EQ(QString::fromUtf8(e->detail), source);
    EXPECT_EQ(ui.dialogs.lastText(), "FileCtrl2.forcedRenameFile()\r" +
                                         ErrorUnit::getResultTextDetail(rCannotRenameFile, source + '\r' + target));

    // Asked to, the failed save removes its temporary file.
    EXPECT_FALSE(forcedRenameFile(source, target, false, true));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(readFile(target), "old");
    // The file could be deleted at once, so it must not be noted for a later try.
    EXPECT_FALSE(internal::pendingDeletes().contains(source));
}

// A large older backup is not freed while the save waits: it keeps a temporary name until the new file is in
// place. Whichever step fails, the data file and its backup are whole files and no name is left behind.
TEST_F(FileCtrl2Test, OlderBackupIsSetAsideAndGoesAfterTheSave)
{
    struct Case
    {
        const char* failOnto; // the rename that fails, by the end of its target name
        TStandardResult result;
        QByteArray target;
        QByteArray backup;
        // Whether the previous backup has lost its last name by the end. It stays when the new
        // backup could not be put in place, but goes once that worked, even if the replacement
        // then failed.
        bool olderGone;
    };
    const Case cases[] = {
        {"", rOk, "new", "old", true},
        {".bak", rCannotRenameFile, "old", "older", false},
        {"/data.vdb", rCannotRenameFile, "old", "old", true},
    };
    // Just one byte, so that the five bytes of "older" count as a large backup.
    internal::setBackupAsideMinSize(1);
    const QString target = path("data.vdb");
    g_watchedFolder = dir.path();
    const QRegularExpression leftoverName(QStringLiteral("^Tmp\\d+\\.tmp$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failOnto);
        writeFile(target, "old");
        writeFile(target + ".bak", "older");
        // The open descriptor keeps the older backup reachable after its names are gone, so its
        // link count can be read at the end.
        const int older = ::open(QFile::encodeName(target + ".bak").constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(older, 0);
        g_failTo = QString::fromLatin1(c.failOnto);
        g_atReplacement.clear();
        internal::setRenameFunction(&watchingRename);

        EXPECT_EQ(writeFileAtomic(target, "new", true), c.result);
        internal::setRenameFunction(nullptr);
        // The older backup is removed in the background. Listing the folder without waiting could
        // still find its temporary name.
        internal::waitForBackgroundRemovals();
        EXPECT_EQ(readFile(target), c.target);
        EXPECT_EQ(readFile(target + ".bak"), c.backup);
        EXPECT_EQ(entries(), (QStringList{"data.vdb", "data.vdb.bak"}));
        struct stat st
        {
        };
        ASSERT_EQ(::fstat(older, &st), 0);
        ::close(older);
        // A link count of 0 means that no name leads to the file any more, so it was really
        // removed and not just moved out of sight.
        EXPECT_EQ(st.st_nlink == 0, c.olderGone);
        if (c.result != rOk)
            continue;
        // A crash at the replacement leaves the old file, its copy as backup and names the next open removes.
        ASSERT_FALSE(g_atReplacement.isEmpty());
        // take removes the entry from the snapshot, so after these two checks just the temporary
        // names are left for the loop.
        EXPECT_EQ(g_atReplacement.take("data.vdb"), "old");
        EXPECT_EQ(g_atReplacement.take("data.vdb.bak"), "old");
        for (const QString& name : g_atReplacement.keys())
            EXPECT_TRUE(leftoverName.match(name).hasMatch()) << name.toStdString();
        // At the replacement the older backup still exists under a temporary name, so freeing it
        // has not yet held up the save.
        EXPECT_TRUE(g_atReplacement.values().contains("older"));
    }
}

TEST_F(FileCtrl2Test, FailedBackupStopsBeforeTheTargetIsTouched)
{
    const QString target = path("data.vdb");
    const QString source = path("Tmp8.tmp");
    writeFile(target, "old");
    writeFile(target + ".bak", "older");
    writeFile(source, "new");
    failRenamesOnto(".bak");

    EXPECT_FALSE(forcedRenameFile(source, target, true));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(target + ".bak"), "older");
    EXPECT_EQ(readFile(source), "new");
    EXPECT_EQ(entries(), (QStringList{"Tmp8.tmp", "data.vdb", "data.vdb.bak"})); // no stray link or copy
    // The message names the target and its backup, the two files of the failed step, and not the
    // new file, which was not touched.
    EXPECT_EQ(ui.dialogs.lastText(),
              "FileCtrl2.forcedRenameFile()\r" +
                  ErrorUnit::getResultTextDetail(rCannotRenameFile, target + '\r' + target + ".bak"));
}

TEST_F(FileCtrl2Test, RenameAcrossFileSystemsStillReplacesAtomically)
{
    const QString target = path("data.vdb");
    const QString source = path("Tmp9.tmp");
    writeFile(target, "old");
    writeFile(source, "new");
    // An old time on the source: a simple copy would carry the current time and fail the stamp
    // check below.
    setMtime(source, 1600000000);
    TFileStamp before;
    ASSERT_TRUE(getFileStamp(source, before));
    // Only renames from exactly this name are refused. The copy made on the target's side has
    // another name, so its rename goes through and the target is still replaced in one step.
    g_failFrom = source;
    g_failErrno = EXDEV;
    internal::setRenameFunction(&selectiveRename);

    ASSERT_TRUE(forcedRenameFile(source, target, false));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(QFile::exists(source));
    TFileStamp after;
    EXPECT_EQ(checkFileStamp(target, before, after), rFileTimeUnchanged); // a move keeps size and time
    EXPECT_EQ(entries(), QStringList{"data.vdb"});
}

TEST_F(FileCtrl2Test, AtomicWriteReplacesOrKeepsOldFile)
{
    const QString f = path("Morvek.ini");
    writeFile(f, "old");
    setMode(f, 0600);
    EXPECT_EQ(writeFileAtomic(f, "new", true), rOk);
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(readFile(f + ".bak"), "old");
    EXPECT_EQ(modeOf(f), 0600u); // a private file stays private

    failRenamesOnto("Morvek.ini");
    EXPECT_EQ(writeFileAtomic(f, "lost?", false), rCannotRenameFile);
    EXPECT_EQ(readFile(f), "new");
    EXPECT_EQ(entries(), (QStringList{"Morvek.ini", "Morvek.ini.bak"})); // temporary file removed
    internal::setRenameFunction(nullptr);

    EXPECT_EQ(writeFileAtomic(QString(), "x"), rNoFilename);
    EXPECT_EQ(writeFileAtomic("relative.ini", "x"), rCannotCreateFile);
    EXPECT_EQ(writeFileAtomic(path("no/such/folder.ini"), "x"), rCannotCreateFile);

    EXPECT_EQ(writeFileBytes(f, nullptr, 3), rParametersErr);
    EXPECT_EQ(writeFileBytes(f, "abc", -1), rParametersErr);
    EXPECT_EQ(writeFileBytes(QString(), "abc", 3), rNoFilename);
    // A null pointer is valid with length 0 and empties the file; with length 3 it is a parameter
    // error, as is a negative length.
    EXPECT_EQ(writeFileBytes(f, nullptr, 0), rOk);
    EXPECT_EQ(QFileInfo(f).size(), 0);
    EXPECT_EQ(writeWholeFile(path("log.txt"), bytes("a\0b", 3)), rOk);
    EXPECT_EQ(readFile(path("log.txt")), bytes("a\0b", 3));
}

TEST_F(FileCtrl2Test, TempNamesAreFreshAndCreatedExclusively)
{
    const QString a = makeTempFileName(dir.path());
    const QString b = makeTempFileName(dir.path());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(dir.path() + "/Tmp")) << a.toStdString();
    EXPECT_TRUE(a.endsWith(".tmp"));
    EXPECT_FALSE(QFile::exists(a));
    // A suffix given without a dot gets one.
    EXPECT_TRUE(makeTempFileName(dir.path(), "Pdf", "pdf").endsWith(".pdf"));
    EXPECT_TRUE(makeTempFileName(QString()).startsWith(QDir::tempPath() + '/'));
    EXPECT_TRUE(makeTempFileName("relative/folder").isEmpty());
    QString name = "x";
    // The name starts as "x" to show that a failure clears it, so a caller cannot go on with an
    // old name.
    EXPECT_EQ(makeTempFile("relative/folder", name), nullptr);
    EXPECT_TRUE(name.isEmpty());

    // A link planted under the next name is never written through.
    const QString probe = makeTempFileName(dir.path(), "L", ".tmp");
    // Reads the counter from the name: skip the folder, the slash and "L", then drop the four
    // characters of ".tmp". The names are numbered one after another, so n + 1 is the next one to
    // be tried.
    const qint64 n = probe.mid(dir.path().size() + 2).chopped(4).toLongLong();
    const QString victim = path("victim.txt");
    writeFile(victim, "keep");
    const QString planted = dir.path() + "/L" + QString::number(n + 1) + ".tmp";
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(planted).constData()), 0);
    // The file must be created exclusively, so the planted link makes that name fail and the
    // search moves on to another.
    auto file = makeTempFile(dir.path(), name, "L", ".tmp");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(name, planted);
    EXPECT_TRUE(name.startsWith(dir.path() + "/L"));
    EXPECT_EQ(file->write("data"), 4);
    file->close();
    EXPECT_EQ(readFile(name), "data");
    EXPECT_EQ(readFile(victim), "keep");
}

TEST_F(FileCtrl2Test, PendingDeletesAreRetried)
{
    // A folder under a file's name cannot be unlinked, which stands in for a file held by another program.
    const QString held = path("receipt.pdf");
    ASSERT_TRUE(QDir().mkpath(held));
    deleteOrDefer(held);
    addPendingDelete(held);
    // Both calls above noted the same name, and it is listed once.
    EXPECT_EQ(internal::pendingDeletes().count(held), 1);
    // Only the case of the file name differs; the folder part is put back to its real spelling.
    // The entry must still be found.
    dropPendingDelete(held.toUpper().replace(dir.path().toUpper(), dir.path()));
    EXPECT_FALSE(internal::pendingDeletes().contains(held));

    const QString free = path("other.htm");
    writeFile(free, "x");
    addPendingDelete(free);
    // Deleting a file that was already waiting also takes it off the list. Otherwise a later retry
    // could remove a new file of the same name.
    deleteOrDefer(free);
    EXPECT_FALSE(QFile::exists(free));
    EXPECT_FALSE(internal::pendingDeletes().contains(free));

    deleteOrDefer(held);
    retryPendingDeletes();
    EXPECT_TRUE(internal::pendingDeletes().contains(held)); // still held
    // Exchanges the folder for an ordinary file, as if the other program had let go; the next
    // retry deletes it and clears the entry.
    ASSERT_TRUE(QDir().rmdir(held));
    writeFile(held, "pdf");
    retryPendingDeletes();
    EXPECT_FALSE(QFile::exists(held));
    EXPECT_FALSE(internal::pendingDeletes().contains(held));
}

TEST_F(FileCtrl2Test, CopyFileCheckedThroughTemporaryFile)
{
    const QString source = path("src/plan.pdf");
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content.append(char(i % 251)); // more than three copy blocks
    writeFile(source, content);
    setMtime(source, 1500000000);

    const QString target = path("out/sub/plan.pdf");
    // The third argument allows missing folders to be created, the fourth allows an existing file
    // to be replaced.
    EXPECT_FALSE(copyFileChecked(source, target, false, false, true)); // folder missing
    ASSERT_TRUE(copyFileChecked(source, target, true, false, true));
    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), 1500000000);

    writeFile(target, "mine");
    EXPECT_FALSE(copyFileChecked(source, target, true, false, false)); // no overwrite
    EXPECT_EQ(readFile(target), "mine");

    failRenamesOnto("plan.pdf");
    EXPECT_FALSE(copyFileChecked(source, target, true, true, false));
    EXPECT_EQ(readFile(target), "mine");
    // The failed copy must remove its temporary file, which would otherwise stay in the target
    // folder.
    EXPECT_EQ(QDir(path("out/sub")).entryList(QDir::Files), QStringList{"plan.pdf"});
    internal::setRenameFunction(nullptr);

    ASSERT_TRUE(copyFileChecked(dir.path() + "\\src\\plan.pdf", target, true, true, false));
    EXPECT_EQ(readFile(target), content);
    EXPECT_FALSE(copyFileChecked(source, "relative.pdf", true, true, false));
    EXPECT_FALSE(copyFileChecked(path("missing.pdf"), path("x.pdf"), true, true, false));
    EXPECT_FALSE(QFile::exists(path("x.pdf")));
}

TEST_F(FileCtrl2Test, DeletingAndMoving)
{
    const QString f = path("ro.txt");
    writeFile(f, "x");
    // A file that is already writable gives a result of its own, so the caller can tell whether
    // the mode was changed.
    EXPECT_EQ(clearReadOnly(f), rOk_NotChanged);
    setMode(f, 0444);
    EXPECT_EQ(clearReadOnly(f), rOk);
    EXPECT_TRUE(modeOf(f) & S_IWUSR);
    EXPECT_EQ(clearReadOnly(path("missing")), rFileNotFound);

    setMode(f, 0444);
    EXPECT_TRUE(deleteFileEvenIfReadOnly(f));
    EXPECT_FALSE(QFile::exists(f));
    // The aim is that the file is gone, so a missing one counts as success.
    EXPECT_TRUE(deleteFileEvenIfReadOnly(f));           // already gone
    EXPECT_FALSE(deleteFileEvenIfReadOnly(dir.path())); // a folder, silently
    EXPECT_FALSE(deleteFileEvenIfReadOnly(QString()));
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());
    EXPECT_FALSE(deleteFileEvenIfReadOnly("relative.txt"));
    EXPECT_EQ(ui.dialogs.lastText(), "FileCtrl2.deleteFileEvenIfReadOnly()\r" +
                                         ErrorUnit::getResultTextDetail(rInvalidFilename, "relative.txt"));

    // An empty name is success here but a failure in deleteFileEvenIfReadOnly above; the two
    // cannot simply be exchanged.
    EXPECT_TRUE(deleteFileRetry(QString()));
    EXPECT_TRUE(deleteFileRetry(path("missing")));

    writeFile(path("a"), "a");
    writeFile(path("b"), "b");
    // The target exists, so the move is refused and both files stay.
    EXPECT_FALSE(moveFileRetry(path("a"), path("b"))); // never replaces
    EXPECT_EQ(readFile(path("b")), "b");
    EXPECT_TRUE(moveFileRetry(path("a"), path("c")));
    EXPECT_EQ(readFile(path("c")), "a");
    EXPECT_FALSE(moveFileRetry(QString(), path("d")));
}

// Whether a file or folder stands is judged as it is used: below a kept folder beneath it, so that a link put in
// place of a folder on the way (or of the file) never shows another folder's file as present; a link the user made
// at a document's own name is followed only when asked for. Outside a kept folder names are followed as before.
TEST_F(FileCtrl2Test, PresenceBelowAKeptFolderIsJudgedBeneathIt)
{
    // A second folder outside the fixture's one plays the foreign place the links lead to.
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    writeFile(theirs + "/doc.pdf", "theirs");
    ASSERT_TRUE(QDir().mkpath(theirs + "/sub"));
    ASSERT_TRUE(QDir().mkpath(path("real")));
    writeFile(path("real/doc.pdf"), "mine");
    ASSERT_TRUE(QFile::link(theirs, path("linked")));
    ASSERT_TRUE(QFile::link(path("real/doc.pdf"), path("real/latest.pdf")));
    ASSERT_TRUE(QFile::link(theirs + "/doc.pdf", path("real/their.pdf")));
    // "linked/doc.pdf" goes through a replaced folder and is absent even when following is
    // allowed. "real/their.pdf" is itself the link, so following it finds the file, although that
    // lies outside the kept folder.
    const struct
    {
        const char* name;
        bool pinnedFile;   // fileExists below the kept folder
        bool pinnedFollow; // fileExists(name, true) below the kept folder
        bool pinnedFolder;
        bool byName; // fileExists or folderExists when no folder is kept
    } cases[] = {
        {"real/doc.pdf", true, true, false, true},     {"real", false, false, true, true},
        {"linked/doc.pdf", false, false, false, true}, {"linked/sub", false, false, false, true},
        {"linked", false, false, false, true},         {"real/latest.pdf", false, true, false, true},
        {"real/their.pdf", false, true, false, true},  {"real/none.pdf", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = path(QString::fromLatin1(c.name));
        // The table has one column for files and folders alike, so either answer counts as
        // present.
        EXPECT_EQ(fileExists(name) || folderExists(name), c.byName);
    }
    // From here on the same names are judged beneath the kept folder, for as long as this object
    // lives; the loop without it therefore has to come first.
    const auto pin = platform::PinnedFolder::pin(dir.path());
    ASSERT_NE(pin, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = path(QString::fromLatin1(c.name));
        EXPECT_EQ(fileExists(name), c.pinnedFile);
        EXPECT_EQ(fileExists(name, true), c.pinnedFollow);
        EXPECT_EQ(folderExists(name), c.pinnedFolder);
    }
}

TEST_F(FileCtrl2Test, FolderWritableProbe)
{
    EXPECT_EQ(checkFolderWritable(dir.path() + "/", false), rOk);
    EXPECT_TRUE(entries().isEmpty()); // the probe is gone again
    // Without permission to create it, a missing folder is reported and not made.
    EXPECT_EQ(checkFolderWritable(path("new/deeper/"), false), rFolderNotFound);
    EXPECT_EQ(checkFolderWritable(path("new/deeper/"), true), rOk);
    EXPECT_TRUE(QFileInfo(path("new/deeper")).isDir());
    EXPECT_EQ(checkFolderWritable(QString(), true), rParametersErr);
    writeFile(path("file"), "x");
    // A plain file stands where a folder is needed, so creating the path fails.
    EXPECT_EQ(checkFolderWritable(path("file/sub/"), true), rCannotCreateFolder);
}

TEST_F(FileCtrl2Test, CreateFileForWriteEmptiesAndLocks)
{
    const QString f = path("list.txt");
    writeFile(f, "old content");
    auto file = createFileForWrite(f);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QFileInfo(f).size(), 0);
    EXPECT_TRUE(platform::isLockedElsewhere(f));
    EXPECT_EQ(createFileForWrite(f), nullptr); // not shared
    // Destroying the file object closes it and gives up the lock.
    file.reset();
    EXPECT_EQ(createFileForWrite("relative.txt"), nullptr);
}

TEST_F(FileCtrl2Test, FoldersAndFindData)
{
    ASSERT_TRUE(QDir().mkpath(path("a")));
    ASSERT_TRUE(QDir().mkpath(path(".hidden")));
    writeFile(path("f.txt"), "abc");
    // A link is neither a folder nor a file of the folder listed, wherever it leads.
    ASSERT_TRUE(QFile::link(path("a"), path("link to a")));
    ASSERT_TRUE(QFile::link(path("f.txt"), path("link to f.txt")));
    // Filled beforehand to show that listSubfolders appends and does not clear the list.
    QStringList list{"kept"};
    listSubfolders(dir.path() + "/", "*", list);
    EXPECT_EQ(list, (QStringList{"kept", ".hidden", "a"}));
    listSubfolders(dir.path() + "/", "?", list);
    // "?" matches names of one character, so .hidden is left out. The second "a" shows that names
    // already listed are added again.
    EXPECT_EQ(list, (QStringList{"kept", ".hidden", "a", "a"}));
    EXPECT_EQ(listEntries(dir.path(), TEntryKind::files), QStringList{"f.txt"});
    EXPECT_TRUE(listEntries(path("none"), TEntryKind::files).isEmpty());

    TFindData d;
    ASSERT_TRUE(getFindData(path("f.txt"), d));
    EXPECT_EQ(d.name, "f.txt");
    EXPECT_EQ(d.size, 3);
    EXPECT_FALSE(d.isFolder);
    ASSERT_TRUE(getFindData(path("a"), d));
    EXPECT_TRUE(d.isFolder);
    EXPECT_FALSE(getFindData(path("none"), d));

    EXPECT_FALSE(isDriveType("C:\\", 3));
    clearDriveTypeCache();
    EXPECT_EQ(getSpecialFolder(28), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // A number without a counterpart here gives an empty text, so a caller has to check before
    // building a path from it.
    EXPECT_TRUE(getSpecialFolder(25).isEmpty());
    EXPECT_TRUE(getSpecialFolder(12345).isEmpty());
    EXPECT_TRUE(getDocumentsFolder().endsWith('/'));
    EXPECT_EQ(getDesktopFolder(false), getSpecialFolder(16));
}

} // namespace

TEST(FileCtrl2Names, TrailingDelimiterFollowsTheFolderStyle)
{
    // The beginning of the path decides the style: "/mnt\\share" starts with a slash and gets a
    // slash, despite the backslash inside. An empty text stays empty, since a delimiter would turn
    // it into the root.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/data", "/data/"},
        {"/data/", "/data/"},
        {"C:\\Data", "C:\\Data\\"},
        {"C:\\Data\\", "C:\\Data\\"},
        {"/mnt\\share", "/mnt\\share/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FileCtrl2::withTrailingDelimiter(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// A place that flips between sound and refused is told once per kind of fault: what was told is forgotten only
// once the place has stayed sound a minute (counted from its first success after the last refusal), or when the
// user logs in again.
TEST(FileCtrl2ToldFaults, AFaultIsToldAgainOnlyAfterTheSoundStayedAMinuteOrALogin)
{
    morvek::test::ScopedUi ui;
    const QDateTime start = ui.clock.now();
    using K = TToldFaults;
    enum Step
    {
        Refused,
        Sound,
        Login
    };
    // At 63 the sound spell begun at 4 has lasted 59 seconds, so the fault stays told, and that
    // refusal ends the spell. The next begins at 64, so the refusal at 124 comes after 60 seconds
    // and is told. No sound step falls at the full minute, so the refusal itself must measure it.
    // Unreadable at 125 is told again too, because the forgetting covers all kinds.
    const struct
    {
        int second;
        Step step;
        K::Kind kind;
        bool told; // for a refusal: whether it is told
    } steps[] = {
        {0, Refused, K::Link, true},       {1, Refused, K::Link, false},      {2, Sound, K::Link, false},
        {3, Refused, K::Link, false},      {3, Refused, K::Unreadable, true}, {4, Sound, K::Link, false},
        {50, Sound, K::Link, false},       {63, Refused, K::Link, false},     {64, Sound, K::Link, false},
        {123, Sound, K::Link, false},      {124, Refused, K::Link, true},     {125, Refused, K::Unreadable, true},
        {126, Login, K::Link, false},      {126, Refused, K::Link, true},     {127, Sound, K::Link, false},
        {500, Refused, K::Swapped, true},  {501, Refused, K::Link, true},
    };
    TToldFaults told;
    for (const auto& s : steps) {
        // Counted from the start and not from the previous step, so two steps may share a second,
        // and no real time passes.
        ui.clock.setNow(start.addSecs(s.second));
        if (s.step == Sound)
            told.sound();
        else if (s.step == Login)
            told.forget();
        else
            EXPECT_EQ(told.firstTime(s.kind), s.told) << "second " << s.second << " kind " << int(s.kind);
    }
    // Met quietly, a fault is left for the one who refuses for it to tell.
    TToldFaults quiet;
    quiet.setQuiet(true);
    // A quiet refusal answers false without noting the fault, which is why the same kind still
    // counts as new after quiet is switched off.
    EXPECT_FALSE(quiet.firstTime(K::Link));
    quiet.setQuiet(false);
    EXPECT_TRUE(quiet.firstTime(K::Link));
}
