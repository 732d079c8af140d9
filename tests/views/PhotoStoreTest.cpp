#include "foundation/FileCtrl2Internal.h"
#include "tests/support/StoreWorker.h"
#include "tests/views/ViewsFixture.h"
#include "views/BinDatabaseUnit.h"
#include "views/PhotoStoreUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

using morvek::test::ViewsFixture;

namespace {

class BinDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("Images/Persons.bdb"));
        ASSERT_TRUE(m_db.open(m_file)) << "a missing file is made with its folder";
    }
    QByteArray bytes(int n, char c) { return QByteArray(n, c); }
    QTemporaryDir m_dir;
    QString m_file;
    TBinDatabase m_db;
};

TEST_F(BinDatabaseTest, NewIdsCountUpAndFreedRoomIsReused)
{
    int32_t id = 0;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(10, 'a')));
    EXPECT_EQ(id, 1);
    id = 0;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(10, 'b')));
    EXPECT_EQ(id, 2);

    int32_t seven = 7;
    ASSERT_TRUE(m_db.writeEntry(seven, 0, 0, bytes(100, '7')));
    const int32_t offsetOfSeven = m_db.entryAt(2).offset;
    ASSERT_TRUE(m_db.deleteEntry(7));
    int32_t eight = 8;
    ASSERT_TRUE(m_db.writeEntry(eight, 0, 0, bytes(100, '8')));
    EXPECT_EQ(m_db.entryAt(2).id, 8);
    EXPECT_EQ(m_db.entryAt(2).offset, offsetOfSeven);

    ASSERT_TRUE(m_db.deleteEntry(8));
    int32_t nine = 9;
    ASSERT_TRUE(m_db.writeEntry(nine, 0, 0, bytes(60, '9')));
    ASSERT_EQ(m_db.entryCount(), 4);
    EXPECT_EQ(m_db.entryAt(2).id, 9);
    EXPECT_EQ(m_db.entryAt(2).length, 60);
    EXPECT_EQ(m_db.entryAt(3).id, 0);
    EXPECT_EQ(m_db.entryAt(3).length, 40);
    EXPECT_EQ(m_db.entryAt(3).offset, offsetOfSeven + 60);
    // An explicit id counts for the next generated one, so ids stay unique.
    id = 0;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(5, 'c')));
    EXPECT_EQ(id, 10);
}

TEST_F(BinDatabaseTest, RewritingKeepsOrMovesTheStretch)
{
    int32_t id = 3;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(20, 'x')));
    int32_t other = 4;
    ASSERT_TRUE(m_db.writeEntry(other, 0, 0, bytes(20, 'y')));
    ASSERT_TRUE(m_db.writeEntry(id, 5, 6, bytes(20, 'z')));
    EXPECT_EQ(m_db.entryAt(0).offset, 0);
    EXPECT_EQ(m_db.entryAt(0).kind, 5);
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(30, 'w')));
    EXPECT_EQ(m_db.entryAt(0).id, 0) << "the old stretch is free";
    EXPECT_EQ(m_db.entryAt(2).id, 3);
    EXPECT_EQ(m_db.entryAt(2).offset, 40);
    QByteArray back;
    ASSERT_TRUE(m_db.readEntry(3, back));
    EXPECT_EQ(back, bytes(30, 'w'));
    // An empty blob deletes.
    EXPECT_TRUE(m_db.writeEntry(other, 0, 0, QByteArray()));
    EXPECT_FALSE(m_db.readEntry(4, back));
}

TEST_F(BinDatabaseTest, FreeNeighboursMergeOnOpenAndDamagedFilesStayClosed)
{
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t id = i;
        ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(10, char('0' + i))));
    }
    m_db.deleteEntry(1);
    m_db.deleteEntry(2);
    ASSERT_TRUE(m_db.flush());
    m_db.close();
    ASSERT_TRUE(m_db.open(m_file));
    ASSERT_EQ(m_db.entryCount(), 2);
    EXPECT_EQ(m_db.entryAt(0).length, 20);
    m_db.close();

    const QByteArray whole = morvek::test::readFile(m_file);
    const QString shortFile = m_dir.filePath(QStringLiteral("short.bdb"));
    morvek::test::writeFile(shortFile, whole.left(whole.size() - 1));
    TBinDatabase other;
    EXPECT_FALSE(other.open(shortFile));
    EXPECT_EQ(morvek::test::readFile(shortFile).size(), whole.size() - 1) << "left untouched";
    morvek::test::writeFile(shortFile, QByteArray(16, '\0'));
    EXPECT_FALSE(other.open(shortFile));
    QByteArray nothing;
    EXPECT_FALSE(other.readEntry(1, nothing));
}

// Stretches that lie outside the data part (a free slot before the start, an entry far beyond the end, a length
// past it) are refused on open, and the file stays as it is: no later save writes through them.
TEST_F(BinDatabaseTest, StretchesOutsideTheDataRefuseTheFile)
{
    for (const char* name : {"broken-negative-free-slot.bdb", "broken-far-offset.bdb", "broken-length-past-end.bdb"}) {
        SCOPED_TRACE(name);
        const QByteArray damaged = morvek::test::readFile(QStringLiteral(MORVEK_TEST_DATA "/views/") + name);
        ASSERT_FALSE(damaged.isEmpty());
        m_db.close();
        morvek::test::writeFile(m_file, damaged);
        EXPECT_FALSE(m_db.open(m_file));
        EXPECT_FALSE(m_db.isOpen());
        int32_t id = 0;
        EXPECT_FALSE(m_db.writeEntry(id, 0, 0, bytes(8, 'p')));
        EXPECT_FALSE(m_db.flush() && m_db.changed());
        m_db.close();
        EXPECT_EQ(morvek::test::readFile(m_file), damaged) << "left as it is";
    }
}

// A store whose index already names the largest id (a fuzzing find): no new id wraps round onto an existing
// one; the photo is refused and the store stays as it was.
TEST_F(BinDatabaseTest, NoNewIdFollowsTheLargestOne)
{
    m_db.close();
    const QByteArray file = morvek::test::readFile(QStringLiteral(MORVEK_TEST_DATA "/views/broken-largest-id.bdb"));
    morvek::test::writeFile(m_file, file);
    ASSERT_TRUE(m_db.open(m_file));
    int32_t id = 0;
    EXPECT_FALSE(m_db.writeEntry(id, 0, 0, bytes(4, 'n')));
    EXPECT_EQ(m_db.entryCount(), 1);
    QByteArray back;
    ASSERT_TRUE(m_db.readEntry(std::numeric_limits<int32_t>::max(), back));
    EXPECT_EQ(back, QByteArray("abcd"));
    m_db.close();
    EXPECT_EQ(morvek::test::readFile(m_file), file);
}

// The store's folder or file as a link to somewhere else, planted in the shared folder: nothing is read or
// written through it.
TEST(BinDatabaseLinks, AStoreReachedThroughALinkIsRefused)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("Images"))));
    TBinDatabase db;
    EXPECT_FALSE(db.open(dir.filePath(QStringLiteral("Images/Persons.bdb"))));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());

    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("Own"))));
    const QString theirs = outside.filePath(QStringLiteral("Persons.bdb"));
    ASSERT_TRUE(QFile::link(theirs, dir.filePath(QStringLiteral("Own/Persons.bdb"))));
    EXPECT_FALSE(db.open(dir.filePath(QStringLiteral("Own/Persons.bdb"))));
    EXPECT_FALSE(QFileInfo::exists(theirs));
}

TEST(Scrambling, SymmetricAndPositionDependent)
{
    const QByteArray plain("\xFF\xD8\xFF\xE0 some JPEG bytes of a photo", 31);
    QByteArray a = plain;
    BinDatabaseUnit::scrambleBytes(a.data(), a.size(), 1);
    EXPECT_NE(a, plain);
    QByteArray b = plain;
    BinDatabaseUnit::scrambleBytes(b.data(), b.size(), 2);
    EXPECT_NE(a, b);
    BinDatabaseUnit::scrambleBytes(a.data(), a.size(), 1);
    EXPECT_EQ(a, plain);
    EXPECT_EQ(BinDatabaseUnit::keyFromText("BA"), QByteArray("\x01", 1)) << "first letter low, second high";
    EXPECT_EQ(BinDatabaseUnit::keyFromText("AB"), QByteArray("\x10", 1));
    EXPECT_FALSE(BinDatabaseUnit::setScrambleKeyTexts({"SHORT", "X"}));
}

TEST_F(BinDatabaseTest, PythonReadsTheSameLayout)
{
    int32_t id = 5;
    ASSERT_TRUE(m_db.writeEntry(id, 2, 77, QByteArray("hello")));
    id = 9;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, QByteArray("photo bytes")));
    m_db.deleteEntry(5);
    ASSERT_TRUE(m_db.flush());
    const char* script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
isz, dsz = struct.unpack_from('<ii', data, 0)
index = data[16:16 + isz]
area = data[16 + isz:16 + isz + dsz]
for i in range(0, isz, 20):
    ident, kind, zero, value, off, ln = struct.unpack_from('<ihhIii', index, i)
    print(ident, kind, value, off, ln, area[off:off + ln].decode())
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), m_file});
    ASSERT_TRUE(python.waitForFinished(morvek::test::HangMs));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("0 2 77 0 5 hello\n9 0 0 5 11 photo bytes\n"));
}

TEST_F(BinDatabaseTest, AFailedFlushSaysSoAndTriesAgain)
{
    int32_t id = 1;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(50, 'a')));
    ASSERT_TRUE(m_db.flush());
    const QByteArray old = morvek::test::readFile(m_file);
    id = 2;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(50, 'b')));
    const QString folder = QFileInfo(m_file).absolutePath();
    if (::geteuid() != 0) {
        // A folder nobody may write into: the old file stays as it was.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(m_db.flush());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(morvek::test::readFile(m_file), old);
    } else {
        // Root writes anywhere: a folder in the file's place makes the write fail.
        QFile::remove(m_file);
        ASSERT_TRUE(QDir().mkdir(m_file));
        EXPECT_FALSE(m_db.flush());
        ASSERT_TRUE(QDir().rmdir(m_file));
    }
    EXPECT_TRUE(m_db.changed()) << "the next flush tries again";
    EXPECT_TRUE(m_db.flush());
    TBinDatabase reread;
    ASSERT_TRUE(reread.open(m_file));
    QByteArray second;
    EXPECT_TRUE(reread.readEntry(2, second));
}

TEST_F(BinDatabaseTest, AKillDuringFlushLeavesAWholeFile)
{
    int32_t id = 1;
    ASSERT_TRUE(m_db.writeEntry(id, 0, 0, bytes(1000, 'a')));
    ASSERT_TRUE(m_db.flush());
    QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QByteArray old = morvek::test::readFile(m_file);
    m_db.close();
    const QString folder = QFileInfo(m_file).absolutePath();
    const qsizetype big = 24 << 20;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TBinDatabase db;
        if (!db.open(m_file))
            _exit(2);
        int32_t second = 2;
        db.writeEntry(second, 0, 0, QByteArray(big, 'b'));
        db.flush();
        _exit(0);
    }
    // The writer dies while its temporary file is being written.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 20000 && !ended; ++i) {
        if (QDir(folder).entryList(QDir::Files).size() > 1)
            break;
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            QThread::usleep(200);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    // Either the old file as it was, or the new one whole; never a torn one.
    const QByteArray now = morvek::test::readFile(m_file);
    TBinDatabase reread;
    ASSERT_TRUE(reread.open(m_file));
    QByteArray first, second;
    EXPECT_TRUE(reread.readEntry(1, first));
    if (now != old) {
        ASSERT_TRUE(reread.readEntry(2, second));
        EXPECT_EQ(second.size(), big);
    }
    EXPECT_EQ(QFile::permissions(m_file) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}

class PhotoStoreTest : public ViewsFixture
{
protected:
    void TearDown() override
    {
        PhotoStoreUnit::closePhotoStore();
        ViewsFixture::TearDown();
    }
};

TEST_F(PhotoStoreTest, TwoWorkstationsKeepBothPhotosAndTheModeStays)
{
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(false), 0) << "no file is made without create";
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(true), 1);
    ASSERT_TRUE(PhotoStoreUnit::writePhoto(5, "first photo"));
    const QString file = PhotoStoreUnit::photoStoreFile();
    EXPECT_TRUE(file.startsWith(folder()));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup);
    // Another workstation (a process of its own) writes its photo meanwhile.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        TBinDatabase db;
        int32_t id = 6;
        const bool ok = db.open(file) && db.writeEntry(id, 0, 0, "second photo, a longer one") && db.flush();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ::waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(PhotoStoreUnit::writePhoto(7, "third"));
    EXPECT_EQ(PhotoStoreUnit::readPhoto(5), QByteArray("first photo"));
    EXPECT_EQ(PhotoStoreUnit::readPhoto(6), QByteArray("second photo, a longer one"));
    EXPECT_EQ(PhotoStoreUnit::readPhoto(7), QByteArray("third"));
    EXPECT_EQ(QFile::permissions(file) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    ASSERT_TRUE(PhotoStoreUnit::deletePhoto(6));
    EXPECT_TRUE(PhotoStoreUnit::readPhoto(6).isEmpty());
    EXPECT_TRUE(PhotoStoreUnit::deletePhoto(99)) << "no photo is nothing to remove";
}

TEST_F(PhotoStoreTest, NothingIsWrittenWhileAnotherProcessHoldsTheWriteLock)
{
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(true), 1);
    ASSERT_TRUE(PhotoStoreUnit::writePhoto(5, "photo"));
    const QByteArray before = morvek::test::readFile(PhotoStoreUnit::photoStoreFile());
    morvek::test::StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    EXPECT_FALSE(PhotoStoreUnit::writePhoto(8, "other photo"));
    EXPECT_FALSE(PhotoStoreUnit::deletePhoto(5));
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_EQ(morvek::test::readFile(PhotoStoreUnit::photoStoreFile()), before);
}

// Another local user swaps the photo store's folder with a link to a folder of theirs (holding a photo store of
// theirs) as fast as they can while the program opens the store and saves photos: whichever moment a swap hits,
// their folder is left as it was, and the photos saved are in the program's own store.
TEST_F(PhotoStoreTest, AnImagesFolderSwappedWhileSavingLeadsNowhereElse)
{
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(true), 1);
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    {
        TBinDatabase their;
        int32_t id = 0;
        ASSERT_TRUE(their.open(theirs + QStringLiteral("/Persons.bdb")));
        ASSERT_TRUE(their.writeEntry(id, 0, 0, "their photo") && their.flush());
    }
    const std::string theirsBefore = morvek::test::treeContents(theirs);
    const QString images = QFileInfo(PhotoStoreUnit::photoStoreFile()).path();
    morvek::test::FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(images, theirs));
    QList<int64_t> saved;
    for (int64_t person = 1; person <= 20; ++person) {
        // Each round a start of the program: the store is opened anew.
        PhotoStoreUnit::closePhotoStore();
        swapper.start();
        if (PhotoStoreUnit::openPhotoStore(true) == 1 && PhotoStoreUnit::writePhoto(person, "photo " + QByteArray::number(person)))
            saved.append(person);
        ASSERT_TRUE(swapper.stop()) << person;
    }
    PhotoStoreUnit::closePhotoStore();
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(morvek::test::treeContents(theirs), theirsBefore);
    // Once the swapping stops, photos are saved in the program's own store again, beside those saved meanwhile.
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(false), 1);
    ASSERT_TRUE(PhotoStoreUnit::writePhoto(99, "photo 99"));
    saved.append(99);
    PhotoStoreUnit::closePhotoStore();
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(false), 1);
    for (const int64_t person : saved)
        EXPECT_EQ(PhotoStoreUnit::readPhoto(person), "photo " + QByteArray::number(person)) << person;
}

// Another user swaps the Images folder for a link to a folder of theirs while a photo is being written: the save
// is refused at its rename, and its temporary file goes with it at once, as it was made, in the program's own
// folder; neither folder keeps it for a later load to clear, and the photo is saved on the next try.
namespace swapAtSync {
QString images, aside, theirs;
bool swapped = false;
int swapWhileTheTemporaryFileIsFlushed(int fd)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    const QString path = n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
    if (!swapped && QFileInfo(path).path() == images && QFileInfo(path).fileName() != QStringLiteral("Persons.bdb")) {
        swapped = QDir().rename(images, aside) && QFile::link(theirs, images);
    }
    return ::fsync(fd);
}
} // namespace swapAtSync

TEST_F(PhotoStoreTest, ASaveRefusedAtItsRenameLeavesNoTemporaryFile)
{
    ASSERT_EQ(PhotoStoreUnit::openPhotoStore(true), 1);
    ASSERT_TRUE(PhotoStoreUnit::writePhoto(5, "first photo"));
    QTemporaryDir theirDir;
    swapAtSync::images = QFileInfo(QFileInfo(PhotoStoreUnit::photoStoreFile()).path()).canonicalFilePath();
    swapAtSync::aside = swapAtSync::images + QStringLiteral(".real");
    swapAtSync::theirs = theirDir.path();
    swapAtSync::swapped = false;
    const auto previous = FileCtrl2::internal::setSyncFunction(&swapAtSync::swapWhileTheTemporaryFileIsFlushed);
    const bool saved = PhotoStoreUnit::writePhoto(6, "second photo");
    FileCtrl2::internal::setSyncFunction(previous);
    ASSERT_TRUE(swapAtSync::swapped);
    ASSERT_TRUE(QFile::remove(swapAtSync::images) && QDir().rename(swapAtSync::aside, swapAtSync::images));
    EXPECT_FALSE(saved);
    EXPECT_EQ(QDir(swapAtSync::images).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Persons.bdb")});
    EXPECT_TRUE(QDir(swapAtSync::theirs).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QStringList pending =
        FileCtrl2::internal::pendingDeletes().filter(QFileInfo(PhotoStoreUnit::photoStoreFile()).path());
    EXPECT_TRUE(pending.isEmpty()) << pending.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(PhotoStoreUnit::writePhoto(6, "second photo"));
    EXPECT_EQ(PhotoStoreUnit::readPhoto(5), QByteArray("first photo"));
    EXPECT_EQ(PhotoStoreUnit::readPhoto(6), QByteArray("second photo"));
}

} // namespace
