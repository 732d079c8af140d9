/*
 * Tests where documents are put, how they are named and found again, how running form numbers are
 * given out and which form template is picked. The fixture works on real files in a temporary data
 * folder and opens the main store there; program settings and document settings are global, so
 * they are shared by the code under test and put back afterwards. A new document passes from the
 * folder functions to the name function to the file copy, and an empty path stops it at either
 * step. Worker processes play other workstations, and stored numbers are read back through a
 * second store object.
 */
#include "store/UnitMorvek100/Documents.h"

#include "foundation/FileCtrl2.h"
#include "foundation/GuidUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>

using morvek::test::StoreWorker;
using morvek::test::writeFile;

namespace {

const QString Guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");

// Gives a test a data folder of its own with a freshly opened main store. PgmSet(), DocPathSetting
// and FormTemplateFiles are global: SetUp brings them to known values, and TearDown puts the first
// back and empties the other two, so that one test's paths do not reach the next.
class DocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedPgmSet = PgmSet();
        PgmSet().dataFolder = dir.path() + QLatin1Char('/');
        AccessProtectUnit::setRetryPolicy(10, 300);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
        RunStateUnit::runState() = TRunState();
        UnitMorvek100::DocPathSetting.clear();
        UnitMorvek100::FormTemplateFiles = {};
        ASSERT_TRUE(UnitMorvek100::createMainDB().open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    }
    void TearDown() override
    {
        // Closes the store while its folder still stands; dir is a member and goes only when the
        // fixture is destroyed, after TearDown.
        UnitMorvek100::freeMainDB();
        UnitMorvek100::DocPathSetting.clear();
        UnitMorvek100::FormTemplateFiles = {};
        PgmSet() = savedPgmSet;
        SettingsStoreUnit::resetStores();
    }
    QString documents() const { return dir.path() + QStringLiteral("/Documents/"); }
    // Reads the running number through a second store object on the same files, so it tells what
    // has reached the disk and not what the main store holds in memory. "(none)" means that there
    // is no settings record; an empty result means that the record exists but has no number yet.
    QByteArray storedSeqNo()
    {
        TMiniDB other;
        EXPECT_TRUE(other.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        const int64_t id = other.getSettingsRecordId(false);
        return id == 0 ? QByteArray("(none)") : other.getValue(id, QByteArrayLiteral("FormSeqNo"));
    }

    morvek::test::ScopedUi ui;
    QTemporaryDir dir;
    TPgmSet savedPgmSet;
};

TEST_F(DocumentsTest, DocumentsFolderAndYearFolders)
{
    EXPECT_EQ(UnitMorvek100::getDocumentsFolder(), documents());
    // The second argument decides whether the folder is made: with false the path is given
    // although nothing exists, as the next check confirms. The first argument picks the folder for
    // attached files.
    EXPECT_EQ(UnitMorvek100::getYearDocumentsFolder(false, false), documents() + QStringLiteral("2024/"));
    EXPECT_FALSE(QFileInfo::exists(documents()));
    EXPECT_EQ(UnitMorvek100::getYearDocumentsFolder(true, true), documents() + QStringLiteral("2024 attached files/"));
    EXPECT_TRUE(QFileInfo(documents() + QStringLiteral("2024 attached files")).isDir());
    EXPECT_EQ(UnitMorvek100::getDocumentsSubfolder(QString(), true), QString());

    // The setting stands for the whole documents folder and may lack its closing slash: ".../Docs"
    // and "2023" give ".../Docs/2023/".
    UnitMorvek100::DocPathSetting = dir.path() + QStringLiteral("/Docs");
    EXPECT_EQ(UnitMorvek100::getDocumentsSubfolder(QStringLiteral("2023"), false),
              dir.path() + QStringLiteral("/Docs/2023/"));
    UnitMorvek100::DocPathSetting.clear();
    PgmSet().dataFolder.clear();
    EXPECT_EQ(UnitMorvek100::getDocumentsFolder(), QString());
    EXPECT_EQ(UnitMorvek100::getYearDocumentsFolder(false, true), QString());

    // A folder that cannot be made gives no path.
    PgmSet().dataFolder = dir.path() + QStringLiteral("/other/");
    writeFile(PgmSet().dataFolder + QStringLiteral("Documents"), "a file where the folder belongs");
    EXPECT_EQ(UnitMorvek100::getYearDocumentsFolder(false, true), QString());
}

// Another local user swaps the documents folder, or a year's folder below it, with a link to a folder of theirs
// as fast as they can while receipts are kept and linked files copied in: whichever moment a swap hits, nothing
// is made or written in their folder, and what was kept is in the program's own folders.
TEST_F(DocumentsTest, DocumentFoldersSwappedWhileKeepingFilesLeadNowhereElse)
{
    const QString receipt = dir.path() + QStringLiteral("/receipt.pdf");
    writeFile(receipt, "%PDF-1.4 receipt");
    const QDateTime when(QDate(2024, 5, 2), QTime(10, 0));
    ASSERT_FALSE(UnitMorvek100::getYearDocumentsFolder(true, true).isEmpty());
    ASSERT_FALSE(UnitMorvek100::getDocumentsSubfolder(QStringLiteral("2024"), true).isEmpty());
    // chopped(1) takes off the closing slash so that the path names the folder entry itself, the
    // thing a link can replace. The first pass swaps the documents folder, the second the year's
    // folder below it.
    for (const QString& swapped : {documents().chopped(1), documents() + QStringLiteral("2024")}) {
        QTemporaryDir theirDir;
        const QString theirs = theirDir.path();
        writeFile(theirs + QStringLiteral("/2024/theirs.pdf"), "their receipt");
        const std::string theirsBefore = morvek::test::treeContents(theirs);
        morvek::test::FolderSwapper swapper;
        ASSERT_TRUE(swapper.begin(swapped, theirs));
        QStringList kept;
        for (int round = 0; round < 20; ++round) {
            swapper.start();
            // Date and GUID are passed by reference and may be filled in, so a round starts with a
            // fresh copy of the date and a null GUID.
            QDateTime date = when;
            QUuid guid;
            const QString name = UnitMorvek100::makeDocumentFileName(QString::number(round), QString(), date, guid, false);
            // A refusal is allowed while the swapping goes on, so an empty name or a failed copy
            // is just not noted. A reported success is noted, and its file must be readable in
            // full later.
            if (!name.isEmpty() && FileCtrl2::copyFileChecked(receipt, name, true, true, false))
                kept << name;
            const QString attached = UnitMorvek100::getYearDocumentsFolder(true, true);
            const QString copy = attached + QStringLiteral("plan ") + QString::number(round) + QStringLiteral(".pdf");
            if (!attached.isEmpty() && FileCtrl2::copyFileChecked(receipt, copy, false, false, false))
                kept << copy;
            ASSERT_TRUE(swapper.stop()) << round;
        }
        EXPECT_EQ(swapper.finish(), 0);
        EXPECT_EQ(morvek::test::treeContents(theirs), theirsBefore) << swapped.toStdString();
        // Once the swapping stops, receipts are kept in the program's own folders again.
        QDateTime date = when;
        QUuid guid;
        const QString name = UnitMorvek100::makeDocumentFileName(QStringLiteral("after"), QString(), date, guid, false);
        EXPECT_TRUE(name.startsWith(documents()) && FileCtrl2::copyFileChecked(receipt, name, true, true, false))
            << swapped.toStdString();
        kept << name;
        for (const QString& k : std::as_const(kept))
            EXPECT_EQ(morvek::test::readFile(k), "%PDF-1.4 receipt") << k.toStdString();
    }
}

// A file moved in from another file system (the temporary folder on a disk of its own) is copied beneath the kept
// data folder: a link in place of its folder, standing there or swapped in and out by another user while files are
// moved, never receives it, and a move that did not reach the data folder leaves the file where it was.
TEST_F(DocumentsTest, AFileMovedInFromAnotherDiskLandsOnlyInTheKeptFolder)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/morvek-move-XXXXXX"));
    struct stat here
    {
    };
    struct stat there
    {
    };
    // Within one file system a move can be a plain rename, which would not run the copying meant
    // here. Equal device numbers therefore skip the test, as does a second folder that could not
    // be made.
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    const QString folder = documents() + QStringLiteral("2024");
    const QString source = elsewhere.filePath(QStringLiteral("moved.pdf"));

    ASSERT_TRUE(QDir().mkpath(documents()));
    ASSERT_TRUE(QFile::link(theirs, folder));
    writeFile(source, "moved");
    EXPECT_FALSE(FileCtrl2::moveFileRetry(source, folder + QStringLiteral("/moved.pdf")));
    EXPECT_EQ(morvek::test::readFile(source), "moved");
    EXPECT_EQ(morvek::test::treeContents(theirs), "");
    ASSERT_TRUE(QFile::remove(folder));

    ASSERT_TRUE(QDir().mkpath(folder));
    morvek::test::FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(folder, theirs));
    QList<std::pair<QString, QByteArray>> moved;
    for (int round = 0; round < 10; ++round) {
        swapper.start();
        // A move takes less time than the other side needs to begin swapping: each round moves several files.
        for (int file = 0; file < 20; ++file) {
            // Unique over the rounds because a round has fewer than 100 files: round 3, file 7
            // gives "moved 307". The text is both content and file name, so a mix-up shows in the
            // last loop.
            const QByteArray content = "moved " + QByteArray::number(round * 100 + file);
            writeFile(source, content);
            const QString target = folder + QStringLiteral("/") + QString::fromLatin1(content) + QStringLiteral(".pdf");
            const bool done = FileCtrl2::moveFileRetry(source, target);
            // Exactly one of the two may hold: a move that reports success has taken the source
            // away, and one that reports failure has left it. A file left over is overwritten in
            // the next turn.
            EXPECT_NE(done, QFileInfo::exists(source)) << content.constData();
            if (done)
                moved << std::make_pair(target, content);
        }
        ASSERT_TRUE(swapper.stop()) << round;
    }
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(morvek::test::treeContents(theirs), "");
    // If no move had got through, the loop below would have nothing to check and would pass
    // without proof.
    EXPECT_FALSE(moved.isEmpty());
    for (const auto& [target, content] : std::as_const(moved))
        EXPECT_EQ(morvek::test::readFile(target), content);
}

// A name is made of date, time, '#' with the first text, the second text, the GUID and the
// extension, parted by single blanks. The 59 seconds show that the time is cut and not rounded:
// 09:05:59 becomes "09.05".
TEST_F(DocumentsTest, NewDocumentFileNames)
{
    const QDateTime when(QDate(2025, 3, 14), QTime(9, 5, 59));
    const struct
    {
        QString text1, text2;
        bool docx;
        // What stands between the year's folder and the GUID. An empty first text takes its '#'
        // along, and an empty second one leaves no double blank. In the last case the first text
        // has 7 + 56 = 63 characters and keeps 50 (7 + 43); slash, colon, tab and bar become '_'.
        QString expected;
    } cases[] = {
        {QStringLiteral("Quittung"), QStringLiteral("Meier"), false,
         QStringLiteral("2025-03-14 09.05 #Quittung Meier ")},
        {QString(), QStringLiteral("Meier"), true, QStringLiteral("2025-03-14 09.05 Meier ")},
        {QStringLiteral("Quittung"), QString(), false, QStringLiteral("2025-03-14 09.05 #Quittung ")},
        {QStringLiteral("a/b:c\td") + QString(56, QLatin1Char('x')), QStringLiteral("M|x"), false,
         QStringLiteral("2025-03-14 09.05 #a_b_c_d") + QString(43, QLatin1Char('x')) + QStringLiteral(" M_x ")},
    };
    for (const auto& c : cases) {
        QDateTime date = when;
        QUuid guid = GuidUnit::textToGuid(Guid);
        const QString name = UnitMorvek100::makeDocumentFileName(c.text1, c.text2, date, guid, c.docx);
        EXPECT_EQ(name, documents() + QStringLiteral("2025/") + c.expected + Guid +
                            (c.docx ? QStringLiteral(".docx") : QStringLiteral(".pdf")));
    }
    EXPECT_TRUE(QFileInfo(documents() + QStringLiteral("2025")).isDir());

    // Texts in a script of four bytes a character are cut to the file system's 255 bytes a name, on a character;
    // the GUID and the extension stay.
    const char32_t wide = 0x2070E;
    // Fifty such characters take 200 bytes in UTF-8, and 100 units in a QString because each is a
    // surrogate pair. The two texts together have 400 bytes, so the name has to be cut.
    const QString long1 = QString::fromUcs4(std::u32string(50, wide).data(), 50);
    for (const bool docx : {false, true}) {
        QDateTime date = when;
        QUuid guid = GuidUnit::textToGuid(Guid);
        const QString name = UnitMorvek100::makeDocumentFileName(long1, long1, date, guid, docx);
        const QString file = QFileInfo(name).fileName();
        EXPECT_LE(file.toUtf8().size(), 255);
        // Cutting whole characters of four bytes can leave up to three bytes unused; a name
        // shorter than 250 bytes would have lost more text than necessary.
        EXPECT_GE(file.toUtf8().size(), 250);
        EXPECT_TRUE(file.startsWith(QStringLiteral("2025-03-14 09.05 #") + long1.left(20)));
        EXPECT_TRUE(file.endsWith(QLatin1Char(' ') + Guid + (docx ? QStringLiteral(".docx") : QStringLiteral(".pdf"))));
        // Looks at the last unit before the blank in front of the GUID. Extension 4, GUID 38 and
        // blank 1 put it at size - 38 - 6 for ".pdf", and one further back for ".docx". A high
        // surrogate there would be half a character.
        EXPECT_FALSE(file.at(file.size() - Guid.size() - (docx ? 7 : 6)).isHighSurrogate()) << "cut on a character";
    }

    // No date and no GUID: the caller receives the ones used.
    QDateTime date;
    QUuid guid;
    const QString name = UnitMorvek100::makeDocumentFileName(QStringLiteral("R"), {}, date, guid, false);
    // The null date was filled from the clock, which stands at this moment in the test. The caller
    // gets the seconds too, though the name shows just 14.07.
    EXPECT_EQ(date, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    ASSERT_FALSE(guid.isNull());
    EXPECT_EQ(name, documents() + QStringLiteral("2024/2024-03-05 14.07 #R ") + GuidUnit::guidToText(guid) +
                        QStringLiteral(".pdf"));

    PgmSet().dataFolder.clear();
    guid = QUuid();
    EXPECT_EQ(UnitMorvek100::makeDocumentFileName(QStringLiteral("R"), {}, date, guid, false), QString());
}

TEST_F(DocumentsTest, FindingADocumentByItsGuid)
{
    const QString inOld = documents() + QStringLiteral("2024/2024-01-02 10.00 #Q ") + Guid + QStringLiteral(".pdf");
    writeFile(inOld, "pdf");
    writeFile(documents() + QStringLiteral("2025/unrelated.pdf"), "pdf");
    // Carries the right GUID but lies in the documents folder itself. A search that left the named
    // sub-folders, for instance by way of "2024/..", would come upon this file and fail the checks
    // below.
    writeFile(documents() + QStringLiteral("outside ") + Guid + QStringLiteral(".pdf"), "pdf");

    // The folder names are tried in turn: here the first holds the file, in the next call the
    // second. An empty name is passed over, and a miss is not widened to other years, so 2025
    // alone gives nothing. The GUID matches regardless of case.
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QStringLiteral("2024"), QStringLiteral("2025"), false), inOld);
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid.toLower(), QStringLiteral("2025"), QStringLiteral("2024"), false),
              inOld);
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QString(), QStringLiteral("2024"), false), inOld);
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QStringLiteral("2025"), QString(), false), QString());

    // Only a braced GUID becomes part of the search, and only plain sub-folders are searched.
    for (const QString& bad : {QString(), QStringLiteral("*"), QStringLiteral("pdf"), Guid.mid(1, 36),
                               QStringLiteral("*") + Guid, Guid + QStringLiteral("/../x")})
        EXPECT_EQ(UnitMorvek100::findDocumentFile(bad, QStringLiteral("2024"), {}, false), QString())
            << bad.toStdString();
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QStringLiteral("2024/.."), QStringLiteral(".."), false), QString());
    EXPECT_TRUE(ui.dialogs.asked().isEmpty());

    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QString(), QString(), true), QString());
    ASSERT_EQ(ui.dialogs.asked().size(), 1);
    EXPECT_TRUE(ui.dialogs.asked().last().prompt.contains(QStringLiteral("Datei nicht gefunden.")));
    EXPECT_FALSE(ui.dialogs.asked().last().editable);
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QString(), QStringLiteral("2023"), true), QString());
    ASSERT_EQ(ui.dialogs.asked().size(), 2);
}

// Another local user puts a link in place of the documents folder, of a year's folder or of a receipt, pointing
// to a folder or file of theirs that carries a receipt's GUID: the search lists the program's own folders beneath
// the kept data folder and never hands their file over as the receipt.
TEST_F(DocumentsTest, AReceiptIsNeverFoundThroughALink)
{
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    const QString receiptName = QStringLiteral("2024-01-02 10.00 #Q ") + Guid + QStringLiteral(".pdf");
    // Two copies are needed because the links below lead either to their folder or to its 2024: a
    // linked year's folder looks for the file at the top, a linked documents folder looks under
    // 2024.
    writeFile(theirs + QStringLiteral("/2024/") + receiptName, "their pdf");
    writeFile(theirs + QLatin1Char('/') + receiptName, "their pdf");
    // Where the link stands below the documents folder and what it points to below their folder; %1 is the
    // receipt's name.
    const struct
    {
        const char* link;
        const char* target;
    } cases[] = {{"", ""}, {"2024", ""}, {"2024", "2024"}, {"2024/%1", "2024/%1"}};
    // Their files stay where they are: a link is removed itself, never what it leads to.
    const auto clear = [&] {
        // The link goes first, as its path would otherwise lead the recursive removal into their
        // folder. If the documents folder was the link, nothing is left for the second step.
        if (QFileInfo(documents().chopped(1)).isSymLink()) {
            ASSERT_TRUE(QFile::remove(documents().chopped(1)));
        }
        QDir(documents()).removeRecursively();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        clear();
        QString link = documents() + QString::fromLatin1(c.link).replace(QStringLiteral("%1"), receiptName);
        if (link.endsWith(QLatin1Char('/')))
            link.chop(1);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(theirs + QLatin1Char('/') +
                                    QString::fromLatin1(c.target).replace(QStringLiteral("%1"), receiptName),
                                link));
        EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QStringLiteral("2024"), {}, false), QString());
        EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QString(), QStringLiteral("2024"), false), QString());
    }
    EXPECT_EQ(morvek::test::readFile(theirs + QStringLiteral("/2024/") + receiptName), "their pdf");
    // The program's own receipt is found as before.
    clear();
    // A real file of the same name is found, so the empty results above came from the links and
    // not from the name.
    const QString own = documents() + QStringLiteral("2024/") + receiptName;
    writeFile(own, "pdf");
    EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QStringLiteral("2024"), {}, false), own);
}

// A receipt is found only as what the program writes, a PDF or a Word document: another file that carries its
// GUID in its name, whatever its extension, is never the receipt handed to the desktop.
TEST_F(DocumentsTest, AReceiptIsFoundOnlyAsAPdfOrAWordDocument)
{
    const struct
    {
        // The part after the GUID. The last ending decides: ".pdf.desktop" and ".docx.lnk" fail
        // although an accepted ending stands inside them, and so do a bare dot and no ending.
        // ".PDF" passes, as case does not matter.
        const char* tail;
        bool found;
    } cases[] = {
        {".pdf", true},          {".PDF", true}, {".docx", true},     {".exe", false}, {".desktop", false},
        {".pdf.desktop", false}, {".sh", false}, {".pdf.bat", false}, {".", false},    {"", false},
        {".docx.lnk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const QString folder = documents() + QStringLiteral("2026/");
        // Leaves one candidate for each case; a ".pdf" from an earlier one would otherwise be
        // found where nothing may be.
        QDir(folder).removeRecursively();
        const QString file = folder + QStringLiteral("2026-05-04 10.00 #Q ") + Guid + QLatin1String(c.tail);
        writeFile(file, "%PDF-1.4\n");
        EXPECT_EQ(UnitMorvek100::findDocumentFile(Guid, QStringLiteral("2026"), {}, false), c.found ? file : QString());
    }
}

TEST_F(DocumentsTest, SeqNoText)
{
    const std::pair<int64_t, const char*> cases[] = {{7, "0007"}, {12345, "12345"}, {1000, "1000"}, {0, ""}, {-3, ""}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(UnitMorvek100::formatSeqNo(n), QString::fromLatin1(text)) << n;
}

// With false the next number is previewed and not stored, with true it is taken and stored. So
// after 1 was taken the preview shows 2, and the next call with true takes that same 2. A result
// of 0 means that no number could be given.
TEST_F(DocumentsTest, RunningFormNumbers)
{
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(false), 0); // no settings record, and a preview makes none
    EXPECT_EQ(storedSeqNo(), QByteArray("(none)"));
    // Storing an unrelated setting makes the settings record, and from then on a number can be
    // given.
    ASSERT_TRUE(UnitMorvek100::mainDB()->setSetting(QByteArrayLiteral("Other"), QByteArrayLiteral("1"), ProgramOwnWrite));
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(false), 1);
    EXPECT_EQ(storedSeqNo(), QByteArray());
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 1);
    EXPECT_EQ(storedSeqNo(), QByteArray("1"));
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(false), 2);
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 2);
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 3);
    EXPECT_EQ(storedSeqNo(), QByteArray("3"));

    // Refers to the main store itself and becomes invalid with freeMainDB() below.
    TMiniDB& db = *UnitMorvek100::mainDB();
    const int64_t settings = db.getSettingsRecordId(false);
    {
        TWriteAccess access(db, ProgramOwnWrite);
        db.setValue(settings, QByteArrayLiteral("FormSeqNo"), QByteArrayLiteral("x7"));
    }
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 1); // not a number: starts again
    EXPECT_FALSE(db.modified());

    UnitMorvek100::freeMainDB();
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 0);
}

// A number that could not be stored is not handed out. First another process holds the write
// access, then one locks just the settings record; both lead to 0.
TEST_F(DocumentsTest, RefusedWriteAccessOrRecordLockGivesNoNumber)
{
    ASSERT_EQ(UnitMorvek100::nextFormSeqNo(true), 1);
    const int64_t settings = UnitMorvek100::mainDB()->getSettingsRecordId(false);
    {
        StoreWorker worker;
        ASSERT_EQ(worker.start(dir.path(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        EXPECT_EQ(UnitMorvek100::nextFormSeqNo(false), 0);
        EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 0);
        EXPECT_EQ(worker.finish(), 0);
    }
    {
        StoreWorker worker;
        ASSERT_EQ(worker.start(dir.path(),
                               {QStringLiteral("lock-record"), QString::number(settings), QStringLiteral("other@pc2")}),
                  QByteArray("ready"));
        EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 0);
        EXPECT_EQ(worker.finish(), 0);
    }
    // A refused call may not hold on to write access, since that would shut out the other
    // workstations.
    EXPECT_FALSE(UnitMorvek100::mainDB()->hasWriteAccess());
    EXPECT_EQ(storedSeqNo(), QByteArray("1"));
    // The refusals used up no number: 1 is followed by 2.
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(true), 2);
}

TEST_F(DocumentsTest, TwoWorkstationsNeverGetTheSameNumber)
{
    constexpr int PerWorker = 25;
    UnitMorvek100::freeMainDB();
    StoreWorker a;
    StoreWorker b;
    ASSERT_EQ(
        a.start(dir.path(), {QStringLiteral("form-numbers"), QString::number(PerWorker), QStringLiteral("a@pc1")}),
        QByteArray("ready"));
    ASSERT_EQ(
        b.start(dir.path(), {QStringLiteral("form-numbers"), QString::number(PerWorker), QStringLiteral("b@pc2")}),
        QByteArray("ready"));
    // Both workers have reported ready before either is let go, so that their requests overlap
    // instead of following one another.
    a.release();
    b.release();
    // A set drops repeated values, so a number given to both workers would leave fewer than 50
    // here. Together with 50 as the highest value, 50 different numbers mean that there is no gap
    // either.
    QSet<int> seen;
    for (StoreWorker* worker : {&a, &b}) {
        QList<QByteArray> items = worker->nextLine().split(' ');
        ASSERT_EQ(items.takeFirst(), QByteArray("done"));
        ASSERT_EQ(items.size(), PerWorker);
        for (const QByteArray& item : items)
            seen.insert(item.toInt());
    }
    EXPECT_EQ(seen.size(), 2 * PerWorker);
    EXPECT_FALSE(seen.contains(0));
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 2 * PerWorker);
    EXPECT_EQ(storedSeqNo(), QByteArray::number(2 * PerWorker));
}

TEST_F(DocumentsTest, FormTemplatesBySlot)
{
    const QString program = dir.path() + QStringLiteral("/Program/");
    PgmSet().programFolder = program;
    // The program folder has just changed, so the settings stores are dropped before the ini file
    // written below is read.
    SettingsStoreUnit::resetStores();
    const QString absolute = dir.path() + QStringLiteral("/t5.docx");
    // Three kinds of entry: a relative name with blanks around it, which is trimmed and completed
    // by the program folder, a relative name without a file, and an absolute path that is used as
    // it stands.
    writeFile(program + QStringLiteral("Morvek.ini"),
              ("FormTemplate1= issue.docx \r\nFormTemplate3=defect-missing.docx\r\nFormTemplate5=" + absolute + "\r\n")
                  .toUtf8());
    writeFile(program + QStringLiteral("issue.docx"), "t1");
    writeFile(absolute, "t5");
    UnitMorvek100::FormTemplateFiles[2] = QStringLiteral("kept");
    UnitMorvek100::loadFormTemplateSettings(false);
    EXPECT_EQ(UnitMorvek100::FormTemplateFiles[2], QStringLiteral("kept"));

    // The two arguments pick the slot, and a slot's index is the number in its ini entry: (4, 2)
    // leads to FormTemplate1, (4, 5) to FormTemplate3, (6, 5) and (6, 4) both to FormTemplate5.
    EXPECT_EQ(UnitMorvek100::getFormTemplateFile(4, 2), program + QStringLiteral("issue.docx"));
    EXPECT_EQ(UnitMorvek100::getFormTemplateFile(6, 5), absolute);
    EXPECT_EQ(UnitMorvek100::getFormTemplateFile(6, 4), absolute);
    EXPECT_EQ(UnitMorvek100::getFormTemplateFile(4, 5), QString()); // slot 3's file is missing
    // The slot keeps its completed path although the call above gave nothing, so a missing file
    // shows in the answer and not in the slot.
    EXPECT_EQ(UnitMorvek100::FormTemplateFiles[3], program + QStringLiteral("defect-missing.docx"));
    EXPECT_EQ(UnitMorvek100::getFormTemplateFile(4, 1), QString());
    EXPECT_EQ(UnitMorvek100::FormTemplateFiles[0], QString());
}

// Without a stored setting a built-in list is given. A stored one replaces it as a whole:
// "1000002;7" comes back unchanged and is not merged with the default.
TEST_F(DocumentsTest, LendPrintFields)
{
    EXPECT_EQ(UnitMorvek100::getLendPrintFields(), QStringLiteral("1000001;1000002;1000003;1000004;1000005;1000006"));
    ASSERT_TRUE(UnitMorvek100::mainDB()->setSetting(QByteArrayLiteral("PrtFieldsLendCtrl"), "1000002;7", ProgramOwnWrite));
    EXPECT_EQ(UnitMorvek100::getLendPrintFields(), QStringLiteral("1000002;7"));
}

} // namespace
