/*
 * Checks the KWD import, from its text helpers up to whole files, against a record store and
 * scripted dialogs. Input is built line by line, written to a scratch folder in the Windows code
 * page or as raw bytes, and imported while a timer closes the bookings window. The import runs a
 * check pass before the pass that makes records; the tests then look at records, messages and the
 * saved journal. Lines and check mode belong to the import's namespace and not to an object, so a
 * test that calls the parser or a pass directly has to set them first.
 */
#include "exchange/ImportKwd2015Unit.h"

#include "exchange/BookingUnit.h"
#include "exchange/ImportJournalUnit.h"
#include "exchange/ImportRules.h"
#include "shell/StringGrid.h"
#include "store/MandantUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/exchange/ImportFixture.h"
#include "tests/support/ScopedLanguage.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace morvek::test;
namespace K = ImportKwd2015Unit;

namespace {

// A KWD line: the type letter, then the items at their positions (1 to 59), empty between.
QByteArray kwd(char type, const std::map<int, QString>& items, char separator = ';')
{
    // The type letter takes index 0, so item i lands at index i without an offset: items 2 and 3
    // of a B line give "B;;Haus Süd;B1", with item 1 left as an empty field.
    QStringList out{QString(QLatin1Char(type))};
    // The map is sorted by position, so its last entry is the highest one; an empty map has no
    // last entry and yields the bare type letter.
    const int last = items.empty() ? 0 : items.rbegin()->first;
    for (int i = 1; i <= last; ++i)
        out << (items.count(i) ? items.at(i) : QString());
    return out.join(QLatin1Char(separator)).toUtf8();
}

// One plan that puts ordinary lines beside exceptional ones: cylinders without a name, a cylinder
// line with 30 in item 15, a key line with 30 in item 14, a key whose locking 999 is in no C line,
// and a line of the unknown type X. The expected values in the tests depend on these numbers, so a
// change here means retracing them there.
QByteArray plan()
{
    // The lines refer to one another by item: item 17 of a D or K line names item 1 of a C line,
    // item 18 of a D line names item 3 of a B line, and the E line ties group 200 to locking 100.
    const QList<QByteArray> lines = {
        "O;KWD;2015",
        kwd('L', {{3, QStringLiteral("Anlage Süd")}}),
        kwd('B', {{2, QStringLiteral("Haus Süd")}, {3, QStringLiteral("B1")}}),
        kwd('C', {{1, "100"}, {3, "Z100"}, {5, "E"}}),
        kwd('C', {{1, "200"}, {3, "G200"}, {5, "GS"}}),
        kwd('A', {{1, "200"}, {2, "Gruppe"}, {3, "G200"}, {5, "GS"}}),
        kwd('E', {{1, "200"}, {2, "100"}}),
        kwd('D', {{1, QStringLiteral("Tür 1")},
                  {3, "EG"},
                  {5, "00420"},
                  {6, "L=30/35,OF=MS,XY"},
                  {12, "2"},
                  {17, "100"},
                  {18, "B1"}}),
        kwd('D', {{5, "00421"}, {12, "1"}, {17, "100"}}),
        kwd('D', {{1, "Alt"}, {5, "00422"}, {12, "1"}, {15, "30"}, {17, "100"}}),
        kwd('D', {{5, "00423"}, {12, "1"}, {17, "100"}}),
        kwd('D', {{5, "00424"}, {17, "100"}}),
        kwd('K', {{1, "K1"}, {4, "a"}, {12, "2"}, {17, "100"}}),
        kwd('S', {{1, "1"}}),
        kwd('K', {{1, "K1"}, {4, "b"}, {12, "3"}, {17, "100"}}),
        kwd('K', {{1, "K1"}, {4, "c"}, {12, "7"}, {14, "30"}, {17, "100"}}),
        kwd('K', {{1, "K2"}, {12, "1"}, {17, "200"}}),
        kwd('K', {{1, "K3"}, {12, "1"}, {17, "999"}}),
        kwd('S', {{1, "2"}}),
        kwd('X', {{1, "?"}}),
        kwd('G', {{1, "?"}}),
    };
    // The last line gets its CR LF too, so splitting the result at the line ends leaves one empty
    // entry at the end.
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// Points the program-wide data root and current client at the scratch folder for one test. Both
// are changed through references, so the old values wait in members until TearDown; without that,
// later tests in the same process would go on working in this test's folder.
class ImportKwdTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the globals are set and put back while
        // the base fixture is up.
        ImportFixture::SetUp();
        m_oldRoot = MandantUnit::dataRoot();
        m_oldClient = MandantUnit::currentClient();
        MandantUnit::dataRoot() = folder() + QLatin1Char('/');
        MandantUnit::currentClient() = TMandantInfoRec{};
        // The mode outlives a test, so it is set here instead of being taken over from whichever
        // test ran before.
        K::setCheckMode(true);
    }
    void TearDown() override
    {
        MandantUnit::dataRoot() = m_oldRoot;
        MandantUnit::currentClient() = m_oldClient;
        ImportFixture::TearDown();
    }
    // The file in the system ANSI code page, as other programs write it.
    QString file(const QByteArray& utf8, const char* name = "plan.kwd")
    {
        const QString path = folder() + QLatin1Char('/') + QLatin1String(name);
        // The UTF-8 text stays beside the target as a second file, and iconv's standard output is
        // redirected into the target. A repeated call with the same name overwrites both, which
        // the tests that import twice rely on.
        writeFile(path + QStringLiteral(".utf8"), utf8);
        QProcess iconv;
        iconv.setStandardOutputFile(path);
        iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                              QStringLiteral("CP1252"), path + QStringLiteral(".utf8")});
        // The exit code means something only once the process has ended, hence the order of the
        // two conditions. A character that code page 1252 lacks makes iconv fail and shows up
        // here. An ASSERT is not possible in a function that returns a value, so the path is
        // returned even then.
        EXPECT_TRUE(iconv.waitForFinished(morvek::test::HangMs) && iconv.exitCode() == 0);
        return path;
    }
    // Imports with the bookings window closed as soon as it shows; its rows, or none when it did not show.
    bool import(const QString& path, QStringList* rows = nullptr)
    {
        // The named variable keeps the timer alive until the import returns; dropping the pointer
        // would destroy the timer before its first tick.
        const auto closer = closeBookings(rows);
        return K::importKwdFile(path);
    }
    // Closes the bookings window once it shows (the import serves messages before it does).
    static std::unique_ptr<QTimer> closeBookings(QStringList* rows)
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(5);
        // The window opens inside the import call, so the test cannot reach it in sequence. The
        // tick polls instead: it does nothing while the form is hidden, and once the form shows,
        // it copies the rows and then clicks Cancel.
        QObject::connect(timer.get(), &QTimer::timeout, [rows] {
            TBookingForm* form = BookingUnit::bookingForm();
            if (!form->isVisible())
                return;
            // A null list skips the copying but not the closing. Cells of a row are joined with
            // "|", and rows are appended, so the caller has to pass an empty list to see one run
            // by itself.
            for (int r = 0; rows && r < form->Grid->rowCount(); ++r)
                *rows << form->Grid->rowCells(r).join(QLatin1Char('|'));
            form->CancelBtn->click();
        });
        timer->start();
        return timer;
    }
    platform::ScriptedDialogs& dialogs() { return m_ui->dialogs; }
    QString get(int64_t id, const char* key) { return db().getValueW(id, QByteArray(key)); }
    int64_t named(int recordClass, const QString& name) { return byName(recordClass, name); }
    // Counts messages that hold the text anywhere, so a longer message around it still matches,
    // and one message counts once however often it repeats the text.
    int shownContaining(const QString& text)
    {
        int n = 0;
        for (const auto& m : dialogs().shown())
            n += m.text.contains(text) ? 1 : 0;
        return n;
    }

    QString m_oldRoot;
    std::optional<TMandantInfoRec> m_oldClient;
};

TEST(KwdParts, CylinderPropertiesNumbersAndKinds)
{
    QString length, surface, type;
    // The parts are split at commas and trimmed. "L=" and "OF=" pick out length and surface; what
    // is left, even "Z=1" with its equals sign, is joined again as the type, and the empty part
    // between the two commas drops out.
    K::splitCylinderProperties(QStringLiteral(" L=30/35, OF=MS ,XY,,Z=1"), length, surface, type);
    EXPECT_EQ(length, QStringLiteral("30/35"));
    EXPECT_EQ(surface, QStringLiteral("MS"));
    EXPECT_EQ(type, QStringLiteral("XY,Z=1"));
    // Leading zeros go, but "000" keeps one digit so that a number remains; "A-07" loses its
    // letters and dash as well, and an empty text stays empty.
    const std::pair<const char*, const char*> digits[] = {{"00420", "420"}, {"000", "0"}, {"A-07", "7"}, {"", ""}};
    for (const auto& [in, out] : digits)
        EXPECT_EQ(K::digitsOnly(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(K::keyTypeOfKind(QStringLiteral("GHS")), 5);
    // A kind that is not known gives 0 instead of an error.
    EXPECT_EQ(K::keyTypeOfKind(QStringLiteral("X")), 0);
}

TEST(KwdParts, TheHeaderGivesTheSeparator)
{
    // The character after the "O" decides for the whole file, here a comma, and blanks before the
    // header do not matter.
    K::setLines({QStringLiteral("  O,KWD,2015"), QStringLiteral("D,\"a,b\",x"), QString(), QStringLiteral("K;1")});
    ASSERT_TRUE(K::parseKwdLines());
    const auto& lines = K::kwdLines();
    // The header and the empty line keep their entries, so the index of an entry is that of its
    // input line.
    ASSERT_EQ(lines.size(), 4u);
    // 201 and 202 reach items 1 and 2 of the D line. The quotes protect the comma, so "a,b" stays
    // one item and "x" is still the second.
    EXPECT_EQ(K::getKwdField(lines[1], 201), QStringLiteral("a,b"));
    EXPECT_EQ(K::getKwdField(lines[1], 202), QStringLiteral("x"));
    EXPECT_TRUE(lines[2].type.isNull());
    // With the comma as separator the semicolon is ordinary text, so "K;1" is not split.
    EXPECT_EQ(lines[3].fields.size(), 1);
    K::setLines({QStringLiteral("O;XYZ"), QStringLiteral("D;1")});
    EXPECT_FALSE(K::parseKwdLines());
    // A refused header also drops the four lines parsed before, so no caller can go on with old
    // content.
    EXPECT_TRUE(K::kwdLines().empty());
}

TEST_F(ImportKwdTest, ImportsThePlanWithItsJournal)
{
    QStringList rows;
    ASSERT_TRUE(import(file(plan()), &rows));
    const int64_t system = UnitMorvek100::findLockingSystemRecordByName(QStringLiteral("Anlage Süd"));
    ASSERT_NE(system, 0);
    const int32_t ks = db().getKeySystemId(system);

    const int64_t door1 = named(6, QStringLiteral("Tür 1"));
    ASSERT_NE(door1, 0);
    EXPECT_EQ(db().getKeySystemId(door1), ks);
    EXPECT_EQ(get(door1, "pos"), QStringLiteral("420"));
    EXPECT_EQ(get(door1, "len"), QStringLiteral("30/35"));
    EXPECT_EQ(get(door1, "ofl"), QStringLiteral("MS"));
    EXPECT_EQ(get(door1, "ctyp"), QStringLiteral("XY"));
    // Item 17 of the door line is 100, which selects the C line with 100 in item 1; that line's
    // items 3 and 5 supply Z100 and E.
    EXPECT_EQ(get(door1, "k603"), QStringLiteral("Z100"));
    EXPECT_EQ(get(door1, "k605"), QStringLiteral("E"));
    EXPECT_EQ(get(door1, "ccnt"), QStringLiteral("2"));
    // The name of the door puts item 3 before item 1, "EG" and "Tür 1", while the cylinder carries
    // item 1 alone.
    const int64_t door = named(3, QStringLiteral("EG Tür 1"));
    EXPECT_TRUE(db().isLinkedTo(door, 6, door1));
    EXPECT_EQ(UnitMorvek100::getBuildingOf(door), named(2, QStringLiteral("Haus Süd")));
    // Lines without item 1 get a running number and the name from their C line, so two of them on
    // the same locking stay distinct.
    EXPECT_NE(named(6, QStringLiteral("Unbenannt1 Z100")), 0);
    EXPECT_NE(named(6, QStringLiteral("Unbenannt2 Z100")), 0);
    // The value 30 in item 15 keeps this cylinder out, although its line is otherwise complete.
    EXPECT_EQ(named(6, QStringLiteral("Alt")), 0);

    const int64_t k1 = named(4, QStringLiteral("K1"));
    // Two and three from the first two K1 lines make 5; the third line, with 7 pieces and 30 in
    // item 14, adds neither its count nor its "c" to the list below.
    EXPECT_EQ(get(k1, "total"), QStringLiteral("5"));
    EXPECT_EQ(get(k1, "cnt"), QStringLiteral("5"));
    EXPECT_EQ(get(k1, "k304"), QStringLiteral("a;b;"));
    EXPECT_EQ(get(k1, "kt"), QStringLiteral("1"));
    EXPECT_TRUE(db().isLinkedTo(k1, 6, door1));
    const int64_t group = named(7, QStringLiteral("200 Gruppe"));
    ASSERT_NE(group, 0);
    EXPECT_EQ(get(group, "k701"), QStringLiteral("200"));
    // The link comes through the E line: group 200 locks whatever has locking 100, and this
    // cylinder does.
    EXPECT_TRUE(db().isLinkedTo(group, 6, door1));
    // Item 17 of K2 is 200, which is a group, so the key is linked to the group record.
    EXPECT_TRUE(db().isLinkedTo(named(4, QStringLiteral("K2")), 7, group));
    EXPECT_EQ(named(4, QStringLiteral("K3")), 0);

    // Messages: the unknown type and the orders once each; the key without a known locking in both passes.
    EXPECT_EQ(shownContaining(K::getText(16)), 1);
    EXPECT_EQ(shownContaining(K::getTextWithParam(1, QStringLiteral("X"))), 1);
    EXPECT_EQ(shownContaining(QStringLiteral("Key \"K3\" ohne bekannte SPos: 999")), 2);
    EXPECT_EQ(shownContaining(ImportUnit::getText(2)), 1);

    // The journal is saved in the client's folder and shown.
    const QStringList saved = QDir(ImportJournalUnit::journalFolder()).entryList({QStringLiteral("*.csv")});
    ASSERT_EQ(saved.size(), 1);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.join(QLatin1Char('\n')).contains(QStringLiteral("Key|a;b;|K1|5|+5|5")));

    // A second run finds everything again and only books the change.
    const int cylinders = countActive(6);
    rows.clear();
    ASSERT_TRUE(import(file(plan())));
    EXPECT_EQ(countActive(6), cylinders);
    EXPECT_EQ(countActive(4), 2);
    // Still 5 and not 10: the pieces in the file are taken as the amount there should be, not as
    // an addition.
    EXPECT_EQ(get(k1, "total"), QStringLiteral("5"));
}

// A plan as Linux tools write it, UTF-8 without a mark and with LF line ends, reads as the same names as one in
// the Windows code page with CR LF: the building is stored as "Laborhaus Süd", and each further import, whatever
// its form, finds it and the cylinder again instead of making a misspelt second one.
TEST_F(ImportKwdTest, FilesOfOtherProgramsReadInTheirEncodingAndLineEnds)
{
    const QList<QByteArray> lines = {
        "O;KWD;2015",
        kwd('L', {{3, QStringLiteral("Anlage Süd")}}),
        kwd('B', {{2, QStringLiteral("Laborhaus Süd")}, {3, "B1"}}),
        kwd('C', {{1, "100"}, {3, "Z100"}, {5, "E"}}),
        kwd('D', {{1, QStringLiteral("Tür 1")}, {5, "00420"}, {12, "1"}, {17, "100"}, {18, "B1"}}),
    };
    // Writes the bytes as they are, without iconv, so that the mark and the line ends under test
    // reach the import unchanged.
    const auto raw = [&](const QByteArray& bytes, const char* name) {
        const QString path = folder() + QLatin1Char('/') + QLatin1String(name);
        writeFile(path, bytes);
        return path;
    };
    const struct
    {
        const char* what;
        QString path;
    } cases[] = {
        {"UTF-8 without mark, LF", raw(lines.join('\n') + '\n', "lf.kwd")},
        {"UTF-8 with mark, CR LF", raw("\xEF\xBB\xBF" + lines.join("\r\n"), "marked.kwd")},
        {"code page 1252, CR LF", file(lines.join("\r\n") + "\r\n", "ansi.kwd")},
        {"code page 1252, LF", file(lines.join('\n'), "ansi-lf.kwd")},
        {"UTF-8 without mark, CR", raw(lines.join('\r'), "cr.kwd")},
    };
    // The files are imported one after another into the same records. The first makes the building
    // and the cylinder, and the counts of 1 in the later rounds prove that these were found again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(import(c.path));
        EXPECT_NE(UnitMorvek100::findLockingSystemRecordByName(QStringLiteral("Anlage Süd")), 0);
        const int64_t house = named(2, QStringLiteral("Laborhaus Süd"));
        ASSERT_NE(house, 0);
        EXPECT_EQ(countActive(2), 1);
        const int64_t cylinder = named(6, QStringLiteral("Tür 1"));
        ASSERT_NE(cylinder, 0);
        EXPECT_EQ(countActive(6), 1);
        // This door line has no item 3, so the door is named "Tür 1" without a prefix.
        EXPECT_EQ(UnitMorvek100::getBuildingOf(named(3, QStringLiteral("Tür 1"))), house);
    }
}

TEST_F(ImportKwdTest, RepeatedCylinderNumbersMakeNewCylinders)
{
    QByteArray content =
        "O;KWD\r\n" + kwd('L', {{3, "S"}}) + "\r\n" + kwd('C', {{1, "1"}, {3, "Z"}, {5, "E"}}) + "\r\n";
    // Both lines share name "A" and number 7, so neither identifies a single cylinder. Each run
    // therefore adds two, giving 2 and then 4, where unique numbers would be found again.
    content += kwd('D', {{1, "A"}, {5, "7"}, {17, "1"}}) + "\r\n" + kwd('D', {{1, "A"}, {5, "7"}, {17, "1"}}) + "\r\n";
    content += kwd('K', {{1, "K"}, {12, "1"}, {17, "1"}}) + "\r\n";
    ASSERT_TRUE(import(file(content)));
    EXPECT_EQ(countActive(6), 2);
    ASSERT_TRUE(import(file(content)));
    EXPECT_EQ(countActive(6), 4);
    // The key is not matched either: one per run makes two.
    EXPECT_EQ(countActive(4), 2);
}

TEST_F(ImportKwdTest, GroupsFromCLinesWithoutALines)
{
    QByteArray content = "O;KWD\r\n" + kwd('L', {{3, "S"}}) + "\r\n";
    // These C lines have no item 1, so the key below refers to the group by item 3.
    content += kwd('C', {{3, "GHS"}, {10, "6"}}) + "\r\n" + kwd('C', {{3, "G7"}, {10, "6"}}) + "\r\n";
    content += kwd('K', {{1, "K"}, {12, "1"}, {17, "GHS"}}) + "\r\n";
    ASSERT_TRUE(import(file(content)));
    const int64_t ghs = named(7, QStringLiteral("GHS"));
    ASSERT_NE(ghs, 0);
    EXPECT_EQ(get(ghs, "k605"), QStringLiteral("GHS"));
    // "GHS" is kept as its own kind, while "G7" gets the kind "GS".
    EXPECT_EQ(get(named(7, QStringLiteral("G7")), "k605"), QStringLiteral("GS"));
    const int64_t key = named(4, QStringLiteral("K"));
    // The key takes its type from the kind of its group, the 5 that keyTypeOfKind gives for "GHS".
    EXPECT_EQ(get(key, "kt"), QStringLiteral("5"));
    EXPECT_TRUE(db().isLinkedTo(key, 7, ghs));
}

// A file without its header line is refused before any pass, in one box naming the file and the line it lacks;
// one without a system line fails the check pass.
TEST_F(ImportKwdTest, RefusesFilesWithoutHeaderOrSystem)
{
    // "OKWD" starts with the right letters but has no separator between them, so it does not count
    // as a header.
    const QString headerless = file("L;;;S\r\nD;A;;;;1\r\nOKWD\r\n", "headerless.kwd");
    EXPECT_FALSE(import(headerless));
    ASSERT_EQ(dialogs().shown().size(), 1u);
    EXPECT_EQ(dialogs().lastText(),
              K::getText(10) + QLatin1Char('\n') + headerless +
                  QStringLiteral("\nGrund: keine ihrer Zeilen beginnt mit \"O\", einem Trennzeichen und \"KWD\" "
                                 "(wie \"O;KWD\")."));
    {
        // The language applies to this block alone; the texts compared after it are in the former
        // language again.
        ScopedLanguage language(langEnglish, langEnglish);
        ASSERT_TRUE(language.loaded());
        dialogs().clear();
        EXPECT_FALSE(import(headerless));
        EXPECT_EQ(dialogs().lastText(),
                  QStringLiteral("The KWD file was not imported.\n") + headerless +
                      QStringLiteral("\nReason: none of its lines begins with \"O\", a separator and \"KWD\" (as "
                                     "\"O;KWD\")."));
    }
    // The first file has no L line, the second has one whose name, item 3, is empty. Both count as
    // lacking a system, and the closing message comes without the reason that a missing header
    // adds.
    for (const QByteArray& content : {QByteArray("O;KWD\r\nD;A;;;;1\r\n"), QByteArray("O;KWD\r\nL;;;\r\n")}) {
        dialogs().clear();
        EXPECT_FALSE(import(file(content)));
        EXPECT_EQ(dialogs().lastText(), K::getText(10));
        EXPECT_EQ(shownContaining(K::getText(11)), 1);
    }
    EXPECT_FALSE(import(folder() + QStringLiteral("/missing.kwd")));
    EXPECT_EQ(dialogs().lastText(), K::getText(7));
    EXPECT_EQ(countActive(6) + countActive(9), 0);
}

TEST_F(ImportKwdTest, WithoutAFreeSystemNumberNothingIsMade)
{
    {
        // Access and bracket end with the block, so the import does not start inside an open
        // update.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // One record for each number from 1 to 500 uses up the numbers, so the import finds none
        // for its new system.
        for (int n = 1; n <= 500; ++n)
            db().setKeySystemId(db().newNamedRecord(4, "K" + QByteArray::number(n), {}), n);
    }
    const int keys = countActive(4);
    EXPECT_FALSE(import(file(plan())));
    EXPECT_EQ(shownContaining(UnitMorvek100::getText(149)), 1);
    EXPECT_EQ(dialogs().lastText(), K::getText(10));
    EXPECT_EQ(countActive(4), keys);
    EXPECT_EQ(countActive(2) + countActive(6), 0);
}

TEST_F(ImportKwdTest, CheckPassChangesNoRecord)
{
    const int lines = db().lines().count();
    // Hands the text over directly, so neither a file nor its encoding plays a part in this test.
    K::setLines(QString::fromUtf8(plan()).split(QStringLiteral("\r\n")));
    K::setCheckMode(true);
    EXPECT_TRUE(K::importPass());
    // The number of stored lines must not move, which also covers record classes that the name
    // searches below do not look at.
    EXPECT_EQ(db().lines().count(), lines);
    EXPECT_EQ(UnitMorvek100::findBuildingByName(QStringLiteral("Haus Süd")), 0);
    EXPECT_EQ(UnitMorvek100::findLockingSystemRecordByName(QStringLiteral("Anlage Süd")), 0);
}

TEST_F(ImportKwdTest, RunsFromTheChosenFile)
{
    // An empty file name stands for a cancelled dialog, and the run then reports false.
    dialogs().queueFileName(QString());
    EXPECT_FALSE(K::runKwdImport());
    dialogs().queueFileName(file(plan()));
    // This run does not pass through import(), so it needs its own timer to close the bookings
    // window.
    const auto closer = closeBookings(nullptr);
    EXPECT_TRUE(K::runKwdImport());
    EXPECT_EQ(dialogs().fileDialogs().last().defaultExt, QStringLiteral("kwd"));
}

} // namespace
