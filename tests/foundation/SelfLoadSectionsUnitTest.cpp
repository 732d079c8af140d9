/*
 * Checks the named byte blocks, called sections, that a program file carries behind its own image.
 * appendSection, appendFileSection and sectionPieces write them, raw or zlib-compressed.
 * readSectionFrom and hasSectionIn find them in a byte array, TFileSections in a file, where a
 * marker section shows where the image ends. The fixture builds such files in a temporary
 * directory and lowers the global SectionSearchOffset. Long compressions and reads call back
 * between their parts, and several tests count those calls or stop the work through them.
 */
#include "foundation/SelfLoadSectionsUnit.h"

#include "foundation/CacheUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SelfLoadSectionsUnit;

namespace {

class SectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The offset is a global of the unit, so the old value is kept for TearDown. 16 lies below
        // the 64 image bytes that writeProgram puts before the marker by default.
        m_oldOffset = SectionSearchOffset;
        SectionSearchOffset = 16;
    }
    void TearDown() override { SectionSearchOffset = m_oldOffset; }

    // A program file: an image of imageSize bytes followed by the sections in buffer.
    QString writeProgram(const QByteArray& sections, int imageSize = 64)
    {
        // The running number lets one test hold several programs. The QFile closes when the
        // function returns, so the bytes are on disk before the caller opens the path.
        const QString path = m_dir.filePath(QStringLiteral("prog%1").arg(m_count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(imageSize, 'x') + sections);
        return path;
    }
    static QByteArray sections(const QList<std::tuple<QByteArray, QByteArray, bool>>& list)
    {
        // The marker is itself a section, with MarkerName and no data, and must come first: bytes
        // in front of it count as the image.
        TGrowingMem buffer;
        appendSection(MarkerName, QByteArray(), false, &buffer);
        for (const auto& [name, data, compress] : list)
            EXPECT_EQ(appendSection(name, data, compress, &buffer), 1);
        return buffer.bytes();
    }

    QTemporaryDir m_dir;
    int m_count = 0;
    int64_t m_oldOffset = 0;
};

} // namespace

TEST_F(SectionsTest, MarkerIsTwentySevenBytes)
{
    // A section is the byte 0xF7, the name, a second 0xF7, four length bytes and the data; the
    // first name byte 'S' is stored XORed with 0x55. With the second 0xF7 at index 22, the
    // marker's name has 21 bytes, so 1 + 21 + 1 + 4 = 27.
    TGrowingMem buffer;
    ASSERT_EQ(appendSection(MarkerName, QByteArray(), false, &buffer), 1);
    const QByteArray marker = buffer.bytes();
    ASSERT_EQ(marker.size(), 27);
    EXPECT_EQ(uint8_t(marker.at(0)), 0xF7);
    EXPECT_EQ(uint8_t(marker.at(22)), 0xF7);
    EXPECT_EQ(marker.at(1), char('S' ^ 0x55));
    EXPECT_EQ(marker.right(4), QByteArray(4, '\0'));
    EXPECT_EQ(appendSection("", "x", false, &buffer), 0);
    EXPECT_EQ(appendSection("a", "x", false, nullptr), 0);
}

TEST_F(SectionsTest, FileWithoutSections)
{
    const QString path = writeProgram(QByteArray("no marker here"));
    // Asking isLoaded() is enough to have the file examined; no load() is needed. State is 1 for a
    // file that was read but has no marker, and 2 for one that could not be read.
    TFileSections s(path);
    EXPECT_FALSE(s.isLoaded());
    EXPECT_EQ(s.State, 1);
    EXPECT_FALSE(s.hasSection("a"));
    QByteArray data;
    EXPECT_FALSE(s.readSection("a", false, data));
    QByteArray whole;
    ASSERT_TRUE(s.readFileWithoutSections(whole));
    EXPECT_EQ(whole.size(), 64 + 14);

    TFileSections missing(m_dir.filePath(QStringLiteral("nothing")));
    EXPECT_FALSE(missing.load());
    EXPECT_EQ(missing.State, 2);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(TFileSections().load());
}

TEST_F(SectionsTest, MarkerBeforeTheSearchOffsetDoesNotCount)
{
    // The marker starts at byte 8, so offset 9 misses it by one byte and offset 8 still finds it.
    // Each try uses a new TFileSections, so no earlier search result can carry over.
    const QByteArray area = sections({{"a", "data", false}});
    const QString path = writeProgram(area, 8);
    SectionSearchOffset = 9; // the marker starts at byte 8
    TFileSections s(path);
    EXPECT_FALSE(s.isLoaded());
    SectionSearchOffset = 100000; // file shorter than the offset
    TFileSections t(path);
    EXPECT_FALSE(t.isLoaded());
    SectionSearchOffset = 8;
    TFileSections u(path);
    EXPECT_TRUE(u.isLoaded());
    QByteArray image;
    ASSERT_TRUE(u.readFileWithoutSections(image));
    EXPECT_EQ(image, QByteArray(8, 'x'));
}

TEST_F(SectionsTest, ReadsSectionsByExactNameFirstWins)
{
    const QByteArray big(10 * 1024 * 1024, '\0'); // compresses far better than 68:1
    const QString path = writeProgram(sections({{"Lang", "first", false},
                                                {"lang", "lower", false},
                                                {"Lang", "second", false},
                                                {"Empty", QByteArray(), false},
                                                {"EmptyZ", QByteArray(), true},
                                                {"Zipped", "zipped text", true},
                                                {"Big", big, true}}));
    TFileSections s(path);
    ASSERT_TRUE(s.isLoaded());
    // A compressed section read without decompressing returns its stored stream. A raw one read
    // with decompressing fails and empties the output, except that an empty section reads as empty
    // either way.
    struct Case
    {
        const char* name;
        bool decompress;
        bool ok;
        QByteArray data;
    } cases[] = {
        {"Lang", false, true, "first"},
        {"lang", false, true, "lower"},
        {"LANG", false, false, {}},
        {"Empty", false, true, {}},
        {"Empty", true, true, {}},
        {"EmptyZ", true, true, {}},
        {"Zipped", true, true, "zipped text"},
        {"Zipped", false, true, compressData("zipped text")},
        {"Lang", true, false, {}}, // not a zlib stream
        {"", false, false, {}},
    };
    for (const Case& c : cases) {
        QByteArray data = "stale";
        EXPECT_EQ(s.readSection(c.name, c.decompress, data), c.ok) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
        if (*c.name) {
            // The raw "Lang" fails to decompress although it exists, so ok alone does not tell
            // what hasSection must return.
            EXPECT_EQ(s.hasSection(c.name), c.ok || QByteArray(c.name) == "Lang") << c.name;
        }
    }
    QByteArray data;
    ASSERT_TRUE(s.readSection("Big", true, data));
    EXPECT_EQ(data, big);
}

TEST_F(SectionsTest, TruncatedAndMalformedSections)
{
    // 27 marker bytes, 3 header bytes for the one-letter name, 4 length bytes and 5 data bytes
    // make 39, so the length field starts at index 30.
    QByteArray area = sections({{"a", "12345", false}});
    // Length runs past the end of the file.
    QByteArray cut = area.left(area.size() - 1);
    QByteArray data = "x";
    EXPECT_FALSE(readSectionFrom("a", cut, false, data));
    EXPECT_TRUE(data.isEmpty());
    // Fewer than four length bytes after the header.
    EXPECT_FALSE(readSectionFrom("a", area.left(27 + 3 + 2), false, data));
    // A negative length.
    QByteArray negative = area;
    negative[27 + 3] = '\xFF';
    negative[27 + 4] = '\xFF';
    negative[27 + 5] = '\xFF';
    negative[27 + 6] = '\xFF';
    EXPECT_FALSE(readSectionFrom("a", negative, false, data));
}

TEST_F(SectionsTest, HeaderInsideAnotherSectionsDataIsNoSection)
{
    // The data of "outer" holds a complete section "inner" as bytes; only the real one later counts.
    TGrowingMem fake;
    // No marker is written, so fake is one bare section of 7 + 4 + 4 = 15 bytes. The reader has to
    // step over the data of "outer" by its length; a plain search for the header bytes would
    // return "fake".
    appendSection("inner", "fake", false, &fake);
    const QByteArray area = sections({{"outer", fake.bytes(), false}, {"inner", "real", false}});
    QByteArray data;
    ASSERT_TRUE(readSectionFrom("inner", area, false, data));
    EXPECT_EQ(data, "real");
    const QByteArray only = sections({{"outer", fake.bytes(), false}});
    EXPECT_FALSE(hasSectionIn("inner", only));
    EXPECT_FALSE(readSectionFrom("inner", only, false, data));
}

TEST_F(SectionsTest, AppendsWholeFiles)
{
    const QString file = m_dir.filePath(QStringLiteral("f.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("file content");
    f.close();
    TGrowingMem buffer;
    ASSERT_TRUE(appendFileSection("f", file, true, &buffer));
    QByteArray data;
    ASSERT_TRUE(readSectionFrom("f", buffer.bytes(), true, data));
    EXPECT_EQ(data, "file content");
    morvek::test::ScopedUi ui;
    EXPECT_FALSE(appendFileSection("g", m_dir.filePath(QStringLiteral("missing")), false, &buffer));
    EXPECT_TRUE(ui.dialogs.lastText().startsWith(QStringLiteral("Warning: Empty file or read error\r")));
}

// Text that compresses like a program file does, neither all alike nor all noise.
QByteArray mixedBytes(qsizetype size)
{
    // The constant seed and the wrap at 32 bits give the same bytes on each run, and a shorter
    // result is the beginning of a longer one. The high half of the state is used because the low
    // bits of such a generator repeat quickly.
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((state >> 16) % 40);
    }
    return bytes;
}

TEST_F(SectionsTest, ALongCompressionAsksBetweenItsPartsAndGivesTheOneCallStream)
{
    // The callback runs in the gaps between parts: exactly one part gives no call, one byte more
    // gives one, and 2 parts + 77 bytes are three parts with two calls.
    const qsizetype part = CompressPartSize;
    const struct
    {
        qsizetype size;
        int asks;
    } cases[] = {{17, 0}, {part, 0}, {part + 1, 1}, {2 * part + 77, 2}};
    for (const auto& c : cases) {
        const QByteArray data = mixedBytes(c.size);
        int asks = 0;
        const QByteArray packed = compressData(data, [&asks] { return ++asks > 0; });
        EXPECT_EQ(asks, c.asks) << c.size;
        // The same stream a single zlib call at level 9 makes (qCompress puts four length bytes before it).
        EXPECT_EQ(packed, qCompress(data, 9).mid(4)) << c.size;
        EXPECT_EQ(decompressData(packed), data) << c.size;
    }
}

// A compression over pieces gives the stream of their concatenation and asks between the parts of each.
TEST_F(SectionsTest, PiecesCompressAsTheirConcatenation)
{
    // Parts are counted per piece: a is one part and b three, so together they have three gaps in
    // either order. Empty pieces add no gap.
    const qsizetype part = CompressPartSize;
    const QByteArray a = mixedBytes(300);
    const QByteArray b = mixedBytes(2 * part + 5);
    const struct
    {
        TPieces pieces;
        int asks;
    } cases[] = {{{a, b}, 3}, {{QByteArray(), a, QByteArray()}, 0}, {{b, a}, 3}};
    for (const auto& c : cases) {
        int asks = 0;
        const QByteArray packed = compressData(c.pieces, [&asks] { return ++asks > 0; });
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(packed, qCompress(c.pieces.join(), 9).mid(4));
    }
}

// A section as pieces is the bytes appendSection appends, whether the data is raw or compressed; the raw pieces
// are the given arrays themselves, not copies.
TEST_F(SectionsTest, SectionPiecesAreTheAppendedBytes)
{
    const QByteArray big = mixedBytes(CompressPartSize + 9);
    for (bool compress : {false, true}) {
        TPieces pieces{QByteArray("before")};
        ASSERT_TRUE(sectionPieces("Big", {QByteArray("head "), big}, compress, pieces));
        TGrowingMem buffer;
        ASSERT_EQ(appendSection("Big", QByteArray("head ") + big, compress, &buffer), 1);
        EXPECT_TRUE(pieces.mid(1).join() == buffer.bytes()) << compress;
        if (!compress) {
            EXPECT_EQ(pieces.last().constData(), big.constData());
        }
    }
    TPieces empty;
    ASSERT_TRUE(sectionPieces("Empty", {}, true, empty));
    TGrowingMem buffer;
    appendSection("Empty", {}, true, &buffer);
    EXPECT_EQ(empty.join(), buffer.bytes());
    morvek::test::ScopedUi ui;
    TPieces none;
    // big is nine bytes longer than one part, so the callback is asked and its false takes effect;
    // data within one part would be compressed without a question.
    EXPECT_FALSE(sectionPieces("Big", {big}, true, none, [] { return false; }));
    EXPECT_FALSE(sectionPieces("", {big}, false, none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(ui.dialogs.lastText().isEmpty()) << ui.dialogs.lastText().toStdString();
}

// The program file is read in parts with a word between them; a stop ends the read without bytes or message.
TEST_F(SectionsTest, ReadingTheProgramFileAsksBetweenItsParts)
{
    const QByteArray image = mixedBytes(2 * CompressPartSize + 77);
    const QString plain = m_dir.filePath(QStringLiteral("plain"));
    morvek::test::writeFile(plain, image);
    // Here the image is filler as long as the plain one. Two calls for both files mean that the
    // bytes behind the image add none.
    const QString withSections = writeProgram(sections({{"a", "data", false}}), int(image.size()));
    for (const QString& path : {plain, withSections}) {
        TFileSections file(path);
        int asks = 0;
        QByteArray bytes;
        ASSERT_TRUE(file.readFileWithoutSections(bytes, [&asks] { return ++asks > 0; }));
        EXPECT_EQ(asks, 2);
        EXPECT_EQ(bytes.size(), image.size());
        QByteArray whole;
        ASSERT_TRUE(TFileSections(path).readFileWithoutSections(whole));
        EXPECT_TRUE(bytes == whole);
    }
    morvek::test::ScopedUi ui;
    int asks = 0;
    QByteArray bytes;
    // The first call returns true (1 < 2) and the second false, so the stop comes in the second
    // gap, and bytes must still be empty.
    EXPECT_FALSE(TFileSections(plain).readFileWithoutSections(bytes, [&asks] { return ++asks < 2; }));
    EXPECT_EQ(asks, 2);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(
        TFileSections(m_dir.filePath(QStringLiteral("missing"))).readFileWithoutSections(bytes, [] { return true; }));
    EXPECT_TRUE(ui.dialogs.lastText().isEmpty()) << ui.dialogs.lastText().toStdString();
}

TEST_F(SectionsTest, AStoppedCompressionAppendsNothingAndSaysNothing)
{
    const QByteArray data = mixedBytes(3 * CompressPartSize);
    morvek::test::ScopedUi ui;
    int asks = 0;
    // The lambda counts in the shared variable, so asks goes back to 0 before each use; otherwise
    // the next run would stop at its first call.
    const auto stopAtSecond = [&asks] { return ++asks < 2; };
    EXPECT_TRUE(compressData(data, stopAtSecond).isEmpty());
    EXPECT_EQ(asks, 2);
    TGrowingMem buffer;
    asks = 0;
    // Nothing used means that not even the section's header is left behind.
    EXPECT_EQ(appendSection("Big", data, true, &buffer, stopAtSecond), 0);
    EXPECT_EQ(buffer.used(), 0);
    const QString file = m_dir.filePath(QStringLiteral("big.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    asks = 0;
    EXPECT_FALSE(appendFileSection("Big", file, true, &buffer, stopAtSecond));
    EXPECT_EQ(buffer.used(), 0);
    EXPECT_TRUE(ui.dialogs.lastText().isEmpty()) << ui.dialogs.lastText().toStdString();
    // Not stopped, the same file makes a section that reads back.
    ASSERT_TRUE(appendFileSection("Big", file, true, &buffer, [] { return true; }));
    QByteArray back;
    ASSERT_TRUE(readSectionFrom("Big", buffer.bytes(), true, back));
    EXPECT_EQ(back, data);
}

TEST_F(SectionsTest, StandardToolsReadOurStreams)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zlib-flate"));
    if (tool.isEmpty())
        GTEST_SKIP() << "zlib-flate (package qpdf) is not installed";
    const QByteArray text = QByteArray("Morvek section text ").repeated(500);
    QProcess p;
    p.start(tool, {QStringLiteral("-uncompress")});
    ASSERT_TRUE(p.waitForStarted());
    p.write(compressData(text));
    // The tool reads until its input ends; with the channel open, waitForFinished would run into
    // its timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), text);
}

TEST_F(SectionsTest, ElfImageEndIgnoresAppendedBytes)
{
    // The running test program serves as a real ELF file. The copy is longer by the sections, yet
    // the result must be the original size, so the end cannot come from the file's length. A file
    // that is no ELF gives 0.
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray image = self.readAll();
    const QString copy = m_dir.filePath(QStringLiteral("copy"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(image + sections({{"a", "b", false}}));
    out.close();
    EXPECT_EQ(elfImageEnd(copy), image.size());
    EXPECT_EQ(elfImageEnd(writeProgram("text")), 0);
}
