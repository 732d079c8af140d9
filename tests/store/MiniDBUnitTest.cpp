#include "store/MiniDBUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2Internal.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/ExclusiveFile.h"
#include "platform/WaitPanel.h"
#include "store/AccessProtectUnit.h"
#include "store/AccessRefusal.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBInternal.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UserCommandUnit.h"
#include "store/UnitMorvek100Win/EditStart.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimeZone>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace morvek::test;

namespace {
const QByteArray ExampleLine = "i=7,c=3,\"cd=3258\"\"62-18#55:81:35\",cu=2,\"n=\x1eV)'719;a\"\"46\"";

QByteArray fileOf(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

QByteArray header(int lastId)
{
    return fileOf(
        {QByteArray(1, '\x01'), "LastID=" + QByteArray::number(lastId), "FileTitle=", "AppName=Morvek", "AppOptions="});
}
} // namespace

class MiniDBTest : public StoreFixture
{
protected:
    // Replaces the data file and makes the open store read it.
    void putFile(const QByteArray& bytes)
    {
        m_db.reset();
        writeFile(dataPath(), bytes);
        m_db = openStore();
    }
    QByteArray savedCopy()
    {
        const QString copy = folder() + QStringLiteral("/copy.vdb");
        EXPECT_TRUE(m_db->saveToVDB(copy));
        return readFile(copy);
    }
};

TEST_F(MiniDBTest, NewStoreHasHeaderLinesAndIsWrittenOnlyWithTheFirstChange)
{
    EXPECT_TRUE(m_db->isNewFile());
    EXPECT_EQ(m_db->lines().lines(),
              (QList<QByteArray>{QByteArray(1, '\x01'), "LastID=0", "FileTitle=", "AppName=Morvek", "AppOptions="}));
    EXPECT_EQ(m_db->lastId(), 0);
    EXPECT_FALSE(QFile::exists(dataPath()));
    EXPECT_EQ(m_db->reloadDB(), 0);

    const int64_t id = m_db->newRecord(4);
    EXPECT_EQ(id, 1);
    m_db->flushCache();
    const QByteArray bytes = readFile(dataPath());
    EXPECT_TRUE(bytes.startsWith("\x01\r\nLastID=1\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_FALSE(m_db->modified());
}

TEST_F(MiniDBTest, ExampleDoorLineIsWrittenAndReadByteForByte)
{
    putFile(header(6));
    m_ui->clock.setNow(QDateTime(QDate(2024, 5, 6), QTime(10, 11, 12), Qt::UTC));
    RunStateUnit::runState().LoggedUserId = 1;
    const int64_t id = m_db->newRecord(3);
    ASSERT_EQ(id, 7);
    m_db->setValue(id, "n", "Tür 12");
    m_db->flushCache();
    QByteArray line;
    ASSERT_TRUE(m_db->getRecordLine(7, line));
    EXPECT_EQ(line, ExampleLine);
    EXPECT_EQ(m_db->getName(7), QByteArray("Tür 12"));
    EXPECT_EQ(m_db->getCachedName(7), QByteArray("Tür 12"));

    auto other = openStore();
    EXPECT_EQ(other->getName(7), QByteArray("Tür 12"));
    EXPECT_EQ(other->getValue(7, "CD"), QByteArray("2024-05-06 10:11:12"));
}

TEST_F(MiniDBTest, FileRoundTripsByteForByte)
{
    const QByteArray tombstone = "i=9,c=99,v=0,co=4,utc=" + MsgDlgUnit::floatToBase32(45417.5) + ",ui=3";
    const QByteArray bytes = header(9) + fileOf({
                                             ExampleLine,
                                             "i=8,c=4,\"n=\x1e\x32\x34\x33\x37\x3b\",l3=7;11,v=0",
                                             tombstone,
                                             "KeysystemNames=a,b",
                                         });
    putFile(bytes);
    EXPECT_EQ(savedCopy(), bytes);

    // Values that need references come back unchanged and go out as they came in.
    m_db->setValueW(8, "r", QStringLiteral("A&B"));
    m_db->setValueW(8, "t", QString(QChar(0x1e)) + QStringLiteral("x"));
    m_db->flushCache();
    EXPECT_EQ(m_db->getValue(8, "r"), QByteArray("A&B"));
    EXPECT_EQ(m_db->getValueW(8, "t"), QString(QChar(0x1e)) + QStringLiteral("x"));
    QByteArray line;
    m_db->getRecordLine(8, line);
    auto reread = std::make_unique<TMiniDB>();
    ASSERT_TRUE(reread->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(reread->getValue(8, "r"), QByteArray("A&B"));
    EXPECT_EQ(reread->getValueW(8, "t"), QString(QChar(0x1e)) + QStringLiteral("x"));
    const QByteArray written = readFile(dataPath());
    reread.reset();
    auto third = openStore();
    EXPECT_EQ(third->lines().lines(), m_db->lines().lines());
    EXPECT_EQ(readFile(dataPath()), written);
    const QString again = folder() + QStringLiteral("/again.vdb");
    ASSERT_TRUE(third->saveToVDB(again));
    EXPECT_EQ(readFile(again), written);
}

TEST_F(MiniDBTest, StoredFormOfValues)
{
    const int64_t id = m_db->newRecord(4);
    m_db->setValue(id, "a", "x&y");
    EXPECT_EQ(m_db->cache().getValue("a"), MiniDBUnit::encodeStoredValue(QStringLiteral("x&y")));
    QByteArray plain = m_db->cache().getValue("a");
    EXPECT_TRUE(plain.startsWith('\x1e'));
    EXPECT_EQ(StringCodecUnit::unscrambleText(plain), QByteArray("\x1ex&#38;y"));
    m_db->setValueW(id, "b", QString(QChar(0x1e)) + QStringLiteral("z"));
    EXPECT_EQ(StringCodecUnit::unscrambleText(m_db->cache().getValue("b")), QByteArray("\x1e&#30;z"));
    EXPECT_EQ(m_db->getValueW(id, "b"), QString(QChar(0x1e)) + QStringLiteral("z"));
    EXPECT_EQ(MiniDBUnit::decodeStoredValue(plain), QByteArray("x&y"));
    // Raw code-page bytes without references read as the same characters.
    EXPECT_EQ(MiniDBUnit::decodeStoredValue(QByteArray("\xfc")), QByteArray("ü"));
    m_db->setValue(id, "v", "0");
    EXPECT_TRUE(m_db->isActive(id));
    m_db->setValue(id, "k", "12a");
    EXPECT_EQ(m_db->getIntValue(id, "k"), 0);
    EXPECT_EQ(m_db->getIntValue(id, "absent"), 0);
    m_db->setIntValue(id, "k", 42);
    EXPECT_EQ(m_db->getIntValue(id, "k"), 42);
    m_db->setValueIfEmpty(id, "e", "");
    EXPECT_EQ(m_db->cache().indexOfName("e"), -1);
    m_db->setKeySystemId(id, 5);
    EXPECT_EQ(m_db->getKeySystemId(id), 5);
    m_db->setKeySystemId(id, 0);
    EXPECT_EQ(m_db->cache().indexOfName("ks"), -1);
}

TEST_F(MiniDBTest, IndexRulesOfLoading)
{
    putFile(header(10) + fileOf({"i=3,c=4,\"n=\x1e"
                                 "abc\"",
                                 "i=12,c=5", "", "i=3,c=6,v=0", "i=x,c=4"}));
    EXPECT_EQ(m_db->lastId(), 12);
    EXPECT_EQ(m_db->idCapacity(), 13);
    EXPECT_EQ(m_db->getHeaderValue("LastID"), QByteArray("12"));
    // The later of two lines with the same id wins; both stay.
    EXPECT_EQ(m_db->classOfId(3), 6);
    EXPECT_FALSE(m_db->isActive(3));
    EXPECT_EQ(m_db->lines().count(), 5 + 4);
    // Empty lines are gone after the next save.
    m_db->newRecord(4);
    m_db->flushCache();
    EXPECT_FALSE(readFile(dataPath()).contains("\r\n\r\n"));
}

// Files the index cannot read whole open read-only, as wrong-format files, with a message naming the problem;
// no id a line of the file holds is handed out again, and no damaged id makes the index grow without bound.
TEST_F(MiniDBTest, FilesTheIndexCannotReadWholeOpenReadOnly)
{
    const struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* message;
        int32_t lastIdAtLeast;
    } cases[] = {
        {"record lines in lines 0 and 1", fileOf({"i=1,c=4", "i=2,c=4", "LastID=2", "i=3,c=4"}), "Header lines missing",
         3},
        {"LF line ends only", "\x01\nLastID=2\nFileTitle=\ni=1,c=4\ni=2,c=4\n", "Line 1: line end without CR", 2},
        {"a stray LF between two records", header(3) + "i=1,c=4\ni=2,c=4\r\ni=3,c=4\r\n", "Line 6: line end without CR",
         3},
        {"an id beyond the bound", header(1) + fileOf({"i=1,c=4", "i=2147483647,c=4,n=x"}), "Record id beyond 10000000",
         1},
        {"LastID beyond the bound", fileOf({"\x01", "LastID=2147483647", "i=1,c=4"}), "Line 2: LastID beyond", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.reset();
        writeFile(dataPath(), c.bytes);
        m_ui->dialogs.clear();
        TMiniDB db;
        EXPECT_FALSE(db.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        EXPECT_EQ(db.state(), TMiniDB::StateWrongFormat);
        EXPECT_TRUE(db.loadError());
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(QString::fromLatin1(c.message)))
            << m_ui->dialogs.lastText().toStdString();
        EXPECT_GE(db.lastId(), c.lastIdAtLeast);
        EXPECT_LE(db.idCapacity(), TMiniDB::MaxRecordId + 1);
        EXPECT_FALSE(db.saveDB() && db.modified());
        EXPECT_EQ(readFile(dataPath()), c.bytes);
    }
}

// A header line holds values anyone may type (a locking system named "i=2"): whatever follows its name, it is no
// record. The file opens whole, each record keeps its own line, and the header line stays as it was.
TEST_F(MiniDBTest, AHeaderLineIsNeverARecordWhateverItsValue)
{
    for (const QByteArray& value :
         {QByteArray("A,i=20000000"), QByteArray("x,I=2"), QByteArray("\"a b,i=3\",i=1"), QByteArray("i=3")}) {
        SCOPED_TRACE(value.constData());
        const QByteArray names = "KeysystemNames=" + value;
        m_db.reset();
        writeFile(dataPath(), header(3) + fileOf({"i=1,c=4,n=a", "i=2,c=4,n=b", "i=3,c=4,n=c", names}));
        m_ui->dialogs.clear();
        TMiniDB db;
        ASSERT_TRUE(db.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(db.state(), TMiniDB::StateNormal);
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
        EXPECT_EQ(db.lastId(), 3);
        for (const auto& [id, own] :
             {std::pair{1, "i=1,c=4,n=a"}, std::pair{2, "i=2,c=4,n=b"}, std::pair{3, "i=3,c=4,n=c"}}) {
            QByteArray line;
            EXPECT_TRUE(db.getRecordLine(id, line));
            EXPECT_EQ(line, own);
            EXPECT_EQ(db.getClass(id), 4) << id;
        }
        EXPECT_EQ(db.getHeaderValue("KeysystemNames"), value);
        TWriteAccess access(db, ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        EXPECT_EQ(db.newRecord(4), 4);
        ASSERT_TRUE(db.flushCacheAndSaveDB());
        EXPECT_TRUE(readFile(dataPath()).contains("\r\n" + names + "\r\n"));
    }
}

TEST_F(MiniDBTest, ByteZeroDisablesSaving)
{
    m_db.reset();
    writeFile(dataPath(), header(1) + QByteArray("i=1,c=4\0x\r\n", 11));
    TMiniDB db;
    EXPECT_FALSE(db.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(db.state(), TMiniDB::StateWrongFormat);
    EXPECT_TRUE(db.loadError());
    QString text;
    db.getAccessStateText(text);
    EXPECT_EQ(text.split(QLatin1Char('\r')).value(1), dataPath());
    EXPECT_FALSE(m_ui->dialogs.shown().isEmpty());
}

TEST_F(MiniDBTest, PartialLoadIsAFailureAndKeepsSavingOff)
{
    m_db->newRecord(4);
    m_db->flushCache();
    writeFile(dataPath(), header(2) + fileOf({"i=1,c=4", "i=2,c=4"}));
    platform::ExclusiveFile blocker;
    ASSERT_EQ(blocker.open(dataPath(), false), platform::ExclusiveFile::OpenResult::Ok);
    m_ui->dialogs.clear();
    EXPECT_EQ(m_db->reloadDB(), 4);
    EXPECT_EQ(m_db->state(), TMiniDB::StateReadError);
    EXPECT_TRUE(m_db->loadError());
    EXPECT_FALSE(m_ui->dialogs.shown().isEmpty());
    blocker.close();
    const QByteArray before = readFile(dataPath());
    m_db->newRecord(4);
    m_db->flushCache();
    EXPECT_EQ(readFile(dataPath()), before);
}

TEST_F(MiniDBTest, VanishedDataFileIsAnErrorNotANewStore)
{
    const int64_t id = m_db->newRecord(4);
    m_db->flushCache();
    ASSERT_TRUE(QFile::remove(dataPath()));
    m_ui->dialogs.clear();
    EXPECT_EQ(m_db->reloadDB(), 3);
    EXPECT_FALSE(m_db->isNewFile());
    EXPECT_EQ(m_db->classOfId(id), 4);
    EXPECT_FALSE(m_ui->dialogs.shown().isEmpty());
}

TEST_F(MiniDBTest, ReloadBringsInWhatAnotherStoreSavedAndDropsAStaleRecord)
{
    const int64_t id = m_db->newNamedRecord(4, "old", {});
    m_db->flushCache();
    EXPECT_EQ(m_db->reloadDB(), 0);
    auto other = openStore();
    {
        TWriteAccess access(*other, ProgramOwnWrite);
        other->reloadDB();
        TUpdateBracket bracket(*other);
        other->setValue(id, "n", "new");
        other->newNamedRecord(5, "added", {});
    }
    EXPECT_EQ(m_db->getValue(id, "n"), QByteArray("old")); // unpacked before the other save
    const uint32_t changes = m_db->changeCounter();
    EXPECT_EQ(m_db->reloadDB(), 1);
    EXPECT_EQ(m_db->changeCounter(), changes + 1);
    EXPECT_EQ(m_db->cachedId(), 0);
    EXPECT_EQ(m_db->getValue(id, "n"), QByteArray("new"));
    EXPECT_EQ(m_db->getCachedName(id + 1), QByteArray("added"));
    EXPECT_EQ(m_db->reloadDB(), 0);
}

// A change is done only once saved: a failed save is never written later, and the next reload drops it
// (with the message), even when nobody else changed the file.
TEST_F(MiniDBTest, FailedSaveIsNeverWrittenLaterAndTheNextReloadDropsIt)
{
    const int64_t id = m_db->newNamedRecord(4, "mine", {});
    m_db->flushCache();
    AccessProtectUnit::setRetryPolicy(2, 300);
    {
        StoreWorker holder;
        ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        m_db->setValue(id, "n", "unsaved");
        EXPECT_FALSE(m_db->flushCacheAndSaveDB());
        EXPECT_TRUE(m_db->savingFailed());
        EXPECT_EQ(holder.finish(), 0);
    }
    m_ui->dialogs.clear();
    EXPECT_FALSE(m_db->saveDB());
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "the failure was told once";
    EXPECT_EQ(openStore()->getValue(id, "n"), QByteArray("mine"));
    EXPECT_EQ(m_db->reloadDB(), 1);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "dropping it tells the failure no second time";
    EXPECT_EQ(m_db->getValue(id, "n"), QByteArray("mine"));
    EXPECT_FALSE(m_db->modified());
    EXPECT_FALSE(m_db->savingFailed());
    m_db->setValue(id, "n", "saved");
    EXPECT_TRUE(m_db->flushCacheAndSaveDB());
    EXPECT_EQ(openStore()->getValue(id, "n"), QByteArray("saved"));
}

// A bracket whose save fails leaves nothing of its change behind: the store holds what the data file holds (no
// changed field, no new record, no id taken) and the history lines held for the change are never written; made
// again once the file can be written, the change is stored and logged once. The same whether the change held the
// write lock throughout or the save took it, and with brackets nested.
TEST_F(MiniDBTest, AFailedBracketLeavesTheStoreAsTheFileHoldsAndWritesNoHistoryLine)
{
    TLogFilesList history;
    history.setProtection(m_db->accessProtection());
    history.configure(folder(), QStringLiteral("Log"), QStringLiteral(".vlg"), false);
    m_db->setHistoryLogs(&history);
    const QString logPath = folder() + QStringLiteral("/Log2026.vlg");
    // The lines after the file's header line.
    const auto logLines = [&] {
        QList<QByteArray> lines;
        for (const QByteArray& line : readFile(logPath).split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith('\x01'))
                lines.append(line.trimmed());
        return lines;
    };
    const struct
    {
        const char* what;
        bool lockHeld;
        bool nested;
    } cases[] = {
        {"lock held by the change", true, false},
        {"lock taken by the save", false, false},
        {"nested brackets", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::remove(logPath) || !QFile::exists(logPath));
        const int64_t id = record(4, {{"n", QStringLiteral("K 1")}, {"cnt", QStringLiteral("2")}});
        ASSERT_TRUE(m_db->flushCacheAndSaveDB());
        const QByteArray before = readFile(dataPath());
        const int32_t lastId = m_db->lastId();
        const QByteArray name = QByteArray("K new ") + c.what;
        const auto change = [&] {
            std::optional<TWriteAccess> access;
            if (c.lockHeld)
                access.emplace(*m_db, ProgramOwnWrite);
            TUpdateBracket outer(*m_db);
            std::optional<TUpdateBracket> inner;
            if (c.nested)
                inner.emplace(*m_db);
            m_db->setValue(id, "cnt", "3");
            m_db->newNamedRecord(4, name, {});
            history.appendLine("2026", AnsiString{"a=Total,n=" + name, CP_UTF8}, false);
            if (inner) {
                EXPECT_TRUE(inner->close());
            }
            return outer.close();
        };
        m_ui->dialogs.clear();
        {
            ScopedFailingRenames failing(true);
            EXPECT_FALSE(change());
        }
        EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "told once";
        EXPECT_EQ(readFile(dataPath()), before);
        EXPECT_EQ(savedCopy(), before) << "the store in memory is the data file";
        EXPECT_EQ(m_db->getValue(id, "cnt"), QByteArray("2"));
        EXPECT_EQ(m_db->findByName(name, 4, 0), 0);
        EXPECT_EQ(m_db->lastId(), lastId);
        EXPECT_FALSE(m_db->modified());
        EXPECT_FALSE(m_db->savingFailed());
        history.flushAll(true, false);
        EXPECT_TRUE(logLines().isEmpty()) << logLines().join('|').toStdString();

        m_ui->dialogs.clear();
        EXPECT_TRUE(change());
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
        auto stored = openStore();
        EXPECT_EQ(stored->getValue(id, "cnt"), QByteArray("3"));
        EXPECT_EQ(stored->findByName(name, 4, 0), lastId + 1);
        EXPECT_EQ(logLines(), QList<QByteArray>{"a=Total,n=" + name});
    }
    m_db->setHistoryLogs(nullptr);
}

// A save that does not reach the data file is told in one message, in the user's language, naming the file and
// what to do: not besides in the words of the file routines underneath, nor of the lock.
TEST_F(MiniDBTest, ARefusedSaveIsToldOnceNamingTheFileAndWhatToDo)
{
    const int64_t id = m_db->newNamedRecord(4, "mine", {});
    m_db->flushCache();
    AccessProtectUnit::setRetryPolicy(2, 50);
    enum class Cause
    {
        Rename,
        Lock
    };
    const struct
    {
        uint8_t language;
        Cause cause;
        const char* told;
    } cases[] = {
        {langEnglish, Cause::Rename, "Saving the database failed."},
        {langEnglish, Cause::Rename, "The file could not be replaced. Nothing can be written in the data folder."},
        {langGerman, Cause::Rename, "Prüfen Sie, ob der Ordner erreichbar ist und Sie darin schreiben dürfen."},
        {langEnglish, Cause::Lock, "No write access could be reserved. Please try again later."},
        {langGerman, Cause::Lock, "Speichern der Datenbank fehlgeschlagen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        ScopedLanguage language(c.language, c.language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        m_db->reloadDB();
        m_ui->dialogs.clear();
        {
            std::optional<ScopedFailingRenames> renames;
            StoreWorker holder;
            if (c.cause == Cause::Rename)
                renames.emplace(true);
            else
                ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
            m_db->setValue(id, "n", "unsaved");
            EXPECT_FALSE(m_db->flushCacheAndSaveDB());
        }
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
        const QString text = m_ui->dialogs.lastText();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.told))) << text.toStdString();
        EXPECT_TRUE(text.contains(dataPath())) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("FileCtrl2")) || text.contains(QStringLiteral("Cannot")))
            << text.toStdString();
    }
}

// A write refused by a data folder that is full or cannot be written says so, not that a lock could not be
// reserved or to try later: one box naming the command the user pressed (the store's own words where no button
// asked), the cause and the button to press once the folder can take the write, the input said kept only where the
// command keeps it. A menu item is named without its accelerator and its closing dots.
TEST_F(MiniDBTest, AWriteRefusedByTheFolderNamesTheCommandTheCauseAndWhatToPress)
{
    const int64_t id = m_db->newNamedRecord(4, "mine", {});
    ASSERT_TRUE(m_db->flushCacheAndSaveDB());
    static bool full = false;
    const AccessProtectUnit::FolderFullFunction before =
        AccessProtectUnit::setFolderFullFunctionForTest([](const QString&) { return full; });
    const auto restore = qScopeGuard([&] { AccessProtectUnit::setFolderFullFunctionForTest(before); });
    enum class Write
    {
        RecordLock, // the record-lock file beside the data file
        DataFile    // the data file itself
    };
    const struct
    {
        uint8_t language;
        Write write;
        bool folderFull;
        const char* button; // empty: no button asked for the write
        bool keepsInput;
        QStringList told;
    } cases[] = {
        {langEnglish, Write::RecordLock, true, "Delete", false,
         {"\"Delete\" was not carried out.\rThe data folder is full", "Make room there.",
          "Once the folder can be written, press \"Delete\" again."}},
        {langGerman, Write::RecordLock, false, "Ändern", false,
         {"\"Ändern\" wurde nicht ausgeführt.\rIm Datenordner kann nicht geschrieben werden.",
          "klicken Sie erneut auf \"Ändern\"."}},
        {langEnglish, Write::RecordLock, true, "", false,
         {"Editing was refused.\rThe data folder is full", "Once the folder can be written, try again."}},
        {langEnglish, Write::DataFile, true, "Save", true,
         {"Saving the database failed.", "The file could not be replaced. The data folder is full",
          "Your input is kept: once the folder can be written, press \"Save\" again."}},
        {langGerman, Write::DataFile, false, "Ausführen", true,
         {"\"Ausführen\" wurde nicht ausgeführt.\rSpeichern der Datenbank fehlgeschlagen.",
          "Im Datenordner kann nicht geschrieben werden.",
          "Ihre Eingabe bleibt erhalten: Sobald in den Ordner geschrieben werden kann, klicken Sie erneut auf "
          "\"Ausführen\"."}},
        {langEnglish, Write::DataFile, true, "Delete", false,
         {"The data folder is full", "Once the folder can be written, press \"Delete\" again."}},
        {langEnglish, Write::DataFile, true, "Import &XML file ...", false,
         {"\"Import XML file\" was not carried out.", "press \"Import XML file\" again."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.write == Write::RecordLock ? " record lock" : " data file"));
        ScopedLanguage language(c.language, c.language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        full = c.folderFull;
        m_db->reloadDB();
        m_ui->dialogs.clear();
        {
            std::optional<UserCommandUnit::TCommandScope> command;
            if (*c.button)
                command.emplace(QString::fromUtf8(c.button), c.keepsInput);
            ScopedFailingRenames failing;
            if (c.write == Write::RecordLock) {
                TWriteAccess access(*m_db, ProgramOwnWrite);
                ASSERT_TRUE(access.granted());
                EXPECT_FALSE(m_db->lockRecord(id, true, access.ticket(), false));
                access.forget();
            } else {
                m_db->setValue(id, "n", "unsaved");
                EXPECT_FALSE(m_db->flushCacheAndSaveDB());
            }
        }
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
        const QString text = m_ui->dialogs.lastText();
        for (const QString& part : c.told)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n in: " << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("kept")) || text.contains(QStringLiteral("erhalten")), c.keepsInput)
            << text.toStdString();
        for (const char* wrong : {"No write access could be reserved", "try again later",
                                  "kein Schreibzugriff reserviert", "später nochmal"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(wrong))) << text.toStdString();
    }
}

// An edit that cannot start because another workstation holds the write lock is told in one box, as a save is:
// what stands in the way and what to do, not besides that the lock could not be reserved.
TEST_F(MiniDBTest, AnEditRefusedForAnotherWorkstationsWriteLockIsToldOnce)
{
    const int64_t id = m_db->newNamedRecord(4, "mine", {});
    ASSERT_TRUE(m_db->flushCacheAndSaveDB());
    AccessProtectUnit::setRetryPolicy(2, 50);
    for (const uint8_t language : {langGerman, langEnglish}) {
        SCOPED_TRACE(language);
        ScopedLanguage scoped(language, language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(scoped.loaded());
        m_ui->dialogs.clear();
        StoreWorker holder;
        ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        UnitMorvek100Win::TShownRecord shown;
        shown.shown(*m_db, id);
        bool redrawn = false;
        EXPECT_FALSE(shown.beginEdit(*m_db, id, [&] { redrawn = true; }, [] {}));
        EXPECT_EQ(holder.finish(), 0);
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(m_ui->dialogs.lastText(), AccessProtectUnit::refusalText());
        EXPECT_FALSE(redrawn);
        // Once the other workstation is done, the edit starts.
        m_ui->dialogs.clear();
        EXPECT_TRUE(shown.beginEdit(*m_db, id, [&] { redrawn = true; }, [] {}));
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
        m_db->unlockRecord(id);
    }
}

// An image read before another workstation saved is never written over that save.
TEST_F(MiniDBTest, SaveNeverOverwritesAFileChangedSinceItWasRead)
{
    m_db->newNamedRecord(4, "first", {});
    m_db->flushCache();
    StoreWorker saver;
    ASSERT_TRUE(saver.start(folder(), {QStringLiteral("save"), QStringLiteral("theirs")}).startsWith("done"));
    m_db->newRecord(4); // no reload first
    EXPECT_FALSE(m_db->saveDB());
    EXPECT_EQ(openStore()->findByName("theirs", 4, 0), 2);
    EXPECT_EQ(m_db->reloadDB(), 1);
    EXPECT_EQ(m_db->lastId(), 2);
    EXPECT_EQ(m_db->getCachedName(2), QByteArray("theirs"));
}

// Inside a bracket, a change whose first part a reload had to drop is not saved in part either; also when
// the bracket runs under a write lock held throughout, which another store of this process shares.
TEST_F(MiniDBTest, BracketWhosePartWasDroppedSavesNothing)
{
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "lock held" : "no lock held");
        const int64_t id = m_db->newNamedRecord(4, "mine", {});
        m_db->flushCache();
        auto other = openStore();
        {
            std::optional<TWriteAccess> held;
            if (lockHeld)
                held.emplace(*m_db, ProgramOwnWrite);
            TUpdateBracket bracket(*m_db);
            m_db->newNamedRecord(4, "first half", {});
            m_db->flushCache();
            m_db->setValue(id, "r", "first half");
            m_db->flushCache(); // the file is known unchanged
            {
                TWriteAccess access(*other, ProgramOwnWrite);
                other->reloadDB();
                TUpdateBracket theirs(*other);
                other->setValue(id, "n", "theirs");
                other->newNamedRecord(5, lockHeld ? "theirs held" : "theirs free", {});
            }
            m_db->setValue(id, "r", "second half");
            m_db->flushCache(); // reloads: the first half is gone
            EXPECT_NE(m_db->findByName(lockHeld ? "theirs held" : "theirs free", 5, 0), 0);
            EXPECT_EQ(m_db->findByName("first half", 4, 0), 0);
            EXPECT_FALSE(bracket.close());
        }
        auto fresh = openStore();
        EXPECT_EQ(fresh->getValue(id, "n"), QByteArray("theirs"));
        EXPECT_EQ(fresh->getValue(id, "r"), QByteArray());
        EXPECT_EQ(fresh->findByName("first half", 4, 0), 0);
        // The store holds the file's state at once: the reload finds nothing to drop.
        EXPECT_EQ(m_db->reloadDB(), 0);
        EXPECT_EQ(m_db->getValue(id, "r"), QByteArray());
        EXPECT_FALSE(m_db->savingFailed());
    }
}

// Lines written back under a write lock look at the file once per taking of the lock: another workstation's
// save between two takings is read before the next line goes back, and nothing either side saved is lost.
TEST_F(MiniDBTest, LinesWrittenBackUnderAHeldLockKeepAnotherWorkstationsSaveBetweenTakings)
{
    const int64_t id = m_db->newNamedRecord(4, "mine", {});
    ASSERT_TRUE(m_db->flushCacheAndSaveDB());
    const auto writeBack = [&](const QByteArray& first, const QByteArray& second) {
        TWriteAccess access(*m_db, ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        TUpdateBracket bracket(*m_db);
        m_db->setValue(id, "r", first);
        m_db->flushCache();
        m_db->setValue(id, "n2", second);
        m_db->flushCache();
        EXPECT_TRUE(bracket.close());
    };
    const auto otherSaves = [&](const QString& name) {
        StoreWorker worker;
        EXPECT_TRUE(worker.start(folder(), {QStringLiteral("save"), name}).startsWith("done "));
        EXPECT_EQ(worker.finish(), 0);
    };
    writeBack("one", "two");
    otherSaves(QStringLiteral("theirs first"));
    writeBack("three", "four");
    EXPECT_NE(m_db->findByName("theirs first", 4, 0), 0);
    otherSaves(QStringLiteral("theirs second"));
    writeBack("five", "six");

    auto fresh = openStore();
    EXPECT_NE(fresh->findByName("theirs first", 4, 0), 0);
    EXPECT_NE(fresh->findByName("theirs second", 4, 0), 0);
    EXPECT_EQ(fresh->getValue(id, "r"), QByteArray("five"));
    EXPECT_EQ(fresh->getValue(id, "n2"), QByteArray("six"));
    EXPECT_FALSE(m_db->savingFailed());
}

// Deactivating a person takes its id out of each key's line: a key the other workstation changed and saved just
// before keeps that change, whichever of the two deactivates.
TEST_F(MiniDBTest, UnlinkingKeepsAnotherWorkstationsChangeOfThePartner)
{
    const int64_t anna = m_db->newNamedRecord(5, "Anna Roth", {});
    const int64_t bert = m_db->newNamedRecord(5, "Bert", {});
    const int64_t k1 = m_db->newNamedRecord(4, "K 1", {});
    const int64_t k2 = m_db->newNamedRecord(4, "K 2", {});
    for (int64_t person : {anna, bert})
        for (int64_t key : {k1, k2})
            m_db->link(person, key, 5, 4);
    m_db->setValueW(k2, "r", QStringLiteral("a, \"b\""));
    ASSERT_TRUE(m_db->flushCacheAndSaveDB());
    const auto elsewhere = [this](const QStringList& args) {
        StoreWorker other;
        const QByteArray said = other.start(folder(), args);
        EXPECT_EQ(other.finish(), 0);
        return said;
    };

    ASSERT_EQ(elsewhere({"set-value", QString::number(k1), "r", "theirs", "eva@pc2"}), "done");
    ASSERT_TRUE(m_db->deactivateRecordLocked(anna, ProgramOwnWrite));
    {
        TWriteAccess access(*m_db, ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        m_db->reloadDB();
        m_db->setValueW(k2, "n2", QStringLiteral("mine"));
        ASSERT_TRUE(m_db->flushCacheAndSaveDB());
    }
    ASSERT_EQ(elsewhere({"deactivate", QString::number(bert), "eva@pc2"}), "done");

    auto fresh = openStore();
    EXPECT_EQ(fresh->getValueW(k1, "r"), QStringLiteral("theirs"));
    EXPECT_EQ(fresh->getValueW(k2, "r"), QStringLiteral("a, \"b\""));
    EXPECT_EQ(fresh->getValueW(k2, "n2"), QStringLiteral("mine"));
    for (int64_t key : {k1, k2}) {
        EXPECT_TRUE(fresh->getLinkText(key, 5).isEmpty()) << key;
        EXPECT_EQ(fresh->getName(key), key == k1 ? QByteArray("K 1") : QByteArray("K 2"));
    }
    EXPECT_FALSE(fresh->isActive(anna));
    EXPECT_FALSE(fresh->isActive(bert));
    EXPECT_TRUE(fresh->getLinkText(anna, 4).isEmpty());
}

TEST_F(MiniDBTest, OpenRefusesARelativeFolder)
{
    const QString relative = QStringLiteral("morvek-relative-%1").arg(::getpid());
    TMiniDB db;
    EXPECT_FALSE(db.open(relative, QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_FALSE(QFileInfo::exists(relative));
}

// In a shared folder others may write, a link in place of the data file, or of the folder itself once the store
// is open, could lead to any data file the user may read and write: such a place is refused with a message in the
// user's language, nothing is read from it and no save goes through it.
TEST_F(MiniDBTest, ALinkedDataFileOrASwappedFolderIsNeitherReadNorSaved)
{
    ScopedLanguage english(langEnglish, langGerman);
    const QString shared = folder() + QStringLiteral("/shared");
    const QString privateFolder = folder() + QStringLiteral("/private");
    const QString privateFile = privateFolder + QStringLiteral("/Data.vdb");
    const QString refusal = QStringLiteral("It is neither read nor written.");
    const QString swapped = QStringLiteral("Nothing in it is read or saved.");
    {
        TMiniDB other;
        ASSERT_TRUE(other.open(privateFolder, QStringLiteral("Data"), QStringLiteral("Morvek")));
        other.newNamedRecord(4, "secret", {});
        ASSERT_TRUE(other.flushCacheAndSaveDB());
    }
    const QByteArray secret = readFile(privateFile);
    const auto linkDataFile = [&] {
        return QFile::remove(shared + QStringLiteral("/Data.vdb")) &&
               QFile::link(privateFile, shared + QStringLiteral("/Data.vdb"));
    };
    const auto swapFolder = [&] {
        return QDir().rename(shared, shared + QStringLiteral(".old")) && QFile::link(privateFolder, shared);
    };
    const struct
    {
        const char* what;
        std::function<bool()> plant;
        QString message;
    } cases[] = {
        {"link at the data file", linkDataFile, refusal},
        {"folder swapped for a link", swapFolder, swapped},
    };
    for (const auto& c : cases) {
        QDir(shared).removeRecursively();
        QFile::remove(shared);
        QDir(shared + QStringLiteral(".old")).removeRecursively();
        TMiniDB db;
        ASSERT_TRUE(db.open(shared, QStringLiteral("Data"), QStringLiteral("Morvek"))) << c.what;
        db.newNamedRecord(4, "mine", {});
        ASSERT_TRUE(db.flushCacheAndSaveDB()) << c.what;
        ASSERT_TRUE(c.plant()) << c.what;

        EXPECT_EQ(db.reloadDB(), 3) << c.what;
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(c.message)) << c.what << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(db.findByName("secret", 4, 0), 0) << c.what;
        db.newNamedRecord(4, "after", {});
        EXPECT_FALSE(db.flushCacheAndSaveDB()) << c.what;
        db.close();
        EXPECT_EQ(readFile(privateFile), secret) << c.what;

        // Met at the next start: the link is refused before anything is read.
        TMiniDB next;
        if (QFileInfo(shared).isSymLink()) {
            ASSERT_TRUE(QFile::remove(shared) && QDir().mkpath(shared));
            ASSERT_TRUE(QFile::link(privateFile, shared + QStringLiteral("/Data.vdb")));
        }
        EXPECT_FALSE(next.open(shared, QStringLiteral("Data"), QStringLiteral("Morvek"))) << c.what;
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(refusal)) << c.what;
        EXPECT_EQ(readFile(privateFile), secret) << c.what;
    }
}

// The lock files belong to the folder the store opened, as its data file does: once another folder (a link to one)
// stands in its place, no lock file is made, locked or written there, not even a record lock, and the refusal is
// told once for the save, with no "saving failed" besides, nor undone by another store opening the name anew.
TEST_F(MiniDBTest, LockFilesAreNeitherMadeNorWrittenInASwappedFolder)
{
    ScopedLanguage english(langEnglish, langGerman);
    const QString shared = folder() + QStringLiteral("/shared");
    const QString other = folder() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    TMiniDB db;
    ASSERT_TRUE(db.open(shared, QStringLiteral("Data"), QStringLiteral("Morvek")));
    const int64_t id = db.newNamedRecord(4, "mine", {});
    ASSERT_TRUE(db.flushCacheAndSaveDB());
    ASSERT_TRUE(QDir().rename(shared, shared + QStringLiteral(".old")));
    ASSERT_TRUE(QFile::link(other, shared));

    const qsizetype shownBefore = m_ui->dialogs.shown().size();
    db.newNamedRecord(4, "after", {});
    EXPECT_FALSE(db.flushCacheAndSaveDB());
    EXPECT_EQ(m_ui->dialogs.shown().size(), shownBefore + 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("Nothing in it is read or saved.")))
        << m_ui->dialogs.lastText().toStdString();
    int32_t ticket = 0;
    EXPECT_FALSE(db.beginWriteAccess(ProgramOwnWrite, false, ticket, true));
    EXPECT_FALSE(db.lockRecord(id, false, 0, false));
    QByteArray holder;
    db.itemLocks()->getOtherLockHolder(holder);
    EXPECT_TRUE(holder.isEmpty());
    // Another store of the process opening the name now takes nothing of the other folder for the first one's.
    TMiniDB second;
    EXPECT_FALSE(second.open(shared, QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_FALSE(db.beginWriteAccess(ProgramOwnWrite, false, ticket, true));
    EXPECT_EQ(m_ui->dialogs.shown().size(), shownBefore + 1);
    EXPECT_TRUE(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        << QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

// Another local user flips the name of the data folder (a link) between it and another folder as fast as it can
// while changes are booked, each with its record lock, history line, change table line and month snapshot:
// whichever moment a flip hits, nothing of the data file's family is made or written in the other folder, and the
// data file holds only its own records.
TEST_F(MiniDBTest, ADataFolderNameFlippedWhileBookingLeadsNowhereElse)
{
    const QString real = folder() + QStringLiteral("/real");
    const QString other = folder() + QStringLiteral("/other");
    const QString shared = folder() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(real));
    {
        TMiniDB theirs;
        ASSERT_TRUE(theirs.open(other, QStringLiteral("Data"), QStringLiteral("Morvek")));
        theirs.newNamedRecord(4, "foreign", {});
        ASSERT_TRUE(theirs.flushCacheAndSaveDB());
    }
    // Each entry with a hash of what it holds, in one text that a failure shows readably.
    const auto contents = [](const QString& dir) {
        QStringList entries;
        for (const QFileInfo& e :
             QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            entries << e.fileName() + QLatin1Char('=') +
                           QString::fromLatin1(
                               QCryptographicHash::hash(readFile(e.filePath()), QCryptographicHash::Sha1).toHex());
        return entries.join(QLatin1Char(' ')).toStdString();
    };
    const std::string otherBefore = contents(other);
    StoreWorker flipper;
    ASSERT_EQ(flipper.start(shared, {QStringLiteral("flip"), real, other}), QByteArray("ready"));
    HistoryUnit::setHistoryFolder(shared);
    AccessProtectUnit::setRetryPolicy(1, 0);
    for (int round = 0; round < 300; ++round) {
        TMiniDB db;
        ASSERT_TRUE(db.open(shared, QStringLiteral("Data"), QStringLiteral("Morvek"))) << round;
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(db, shared + QStringLiteral("/TimeTravel/")));
        flipper.release();
        const QByteArray name = "mine" + QByteArray::number(round);
        {
            TWriteAccess access(db, ProgramOwnWrite);
            if (access.granted() && db.reloadDB() < 3) {
                int64_t id = 0;
                {
                    TUpdateBracket bracket(db);
                    id = db.newNamedRecord(4, name, {});
                }
                if (id > 0 && db.lockRecord(id, false, access.ticket(), false)) {
                    db.setValue(id, "r", "booked");
                    db.unlockRecord(id);
                }
            }
        }
        HistoryUnit::appendHistoryLine("2026", "a=New,o=" + name, true);
        flipper.release();
        ASSERT_EQ(flipper.nextLine(), QByteArray("still")) << round;
    }
    HistoryUnit::setHistoryFolder({});
    EXPECT_EQ(flipper.finish(), 0);
    EXPECT_EQ(contents(other), otherBefore);
    TMiniDB mine;
    ASSERT_TRUE(mine.open(real, QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(mine.findByName("foreign", 4, 0), 0);
    int booked = 0;
    for (int round = 0; round < 300; ++round)
        booked += mine.findByName("mine" + QByteArray::number(round), 4, 0) > 0 ? 1 : 0;
    EXPECT_GT(booked, 0);
}

// A store in a folder below the kept data folder that is still to be made (a client's folder) is made beneath
// the kept folder: a link another user put in place of a level on the way leads it nowhere, neither standing
// there nor flipped in while the store opens and saves its first record.
TEST_F(MiniDBTest, AStoreFolderBelowTheKeptFolderIsNeverMadeThroughALink)
{
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    const struct
    {
        const char* real;  // made below the data folder first
        const char* link;  // a link to their folder there
        const char* store; // the store's folder
        bool made;
    } cases[] = {
        {"", "Sub", "Sub/Nord", false},
        {"Sub", "Sub/Deep", "Sub/Deep/Nord", false},
        {"Sub", "", "Sub/Nord", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        QFile::remove(folder() + QStringLiteral("/Sub")); // a link itself, never what it leads to
        QDir(folder() + QStringLiteral("/Sub")).removeRecursively();
        if (*c.real) {
            ASSERT_TRUE(QDir().mkpath(folder() + QLatin1Char('/') + QLatin1String(c.real)));
        }
        if (*c.link) {
            ASSERT_TRUE(QFile::link(theirs, folder() + QLatin1Char('/') + QLatin1String(c.link)));
        }
        const QString store = folder() + QLatin1Char('/') + QLatin1String(c.store);
        {
            TMiniDB db;
            if (db.open(store, QStringLiteral("Data"), QStringLiteral("Morvek"))) {
                db.newNamedRecord(4, "mine", {});
                db.flushCacheAndSaveDB();
            }
        }
        EXPECT_EQ(treeContents(theirs), "");
        EXPECT_EQ(QFileInfo::exists(store + QStringLiteral("/Data.vdb")), c.made);
    }

    // Flipped between the real folder and the link while new stores are opened below it.
    QFile::remove(folder() + QStringLiteral("/Sub"));
    QDir(folder() + QStringLiteral("/Sub")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/Sub")));
    FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(folder() + QStringLiteral("/Sub"), theirs));
    AccessProtectUnit::setRetryPolicy(1, 0);
    for (int round = 0; round < 20; ++round) {
        swapper.start();
        {
            TMiniDB db;
            if (db.open(folder() + QStringLiteral("/Sub/N") + QString::number(round), QStringLiteral("Data"),
                        QStringLiteral("Morvek"))) {
                db.newNamedRecord(4, "mine", {});
                db.flushCacheAndSaveDB();
            }
        }
        ASSERT_TRUE(swapper.stop()) << round;
    }
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(treeContents(theirs), "");
}

// What a save killed mid-write left goes when the store opens: in the data folder and in the program's own folders
// below it (a year of the change tables, the pictures and the folders in them) alike, while a temporary file
// too young to be a leftover stays, and nothing is removed where a link leads.
TEST_F(MiniDBTest, OpenRemovesOldLeftoverTemporaryFiles)
{
    m_db->newNamedRecord(4, "x", {});
    m_db->flushCache();
    m_db.reset();
    QTemporaryDir theirs;
    ASSERT_TRUE(QFile::link(theirs.path(), folder() + QStringLiteral("/Linked")));
    const time_t old = ::time(nullptr) - TMiniDB::LeftoverTempAgeSeconds - 60;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    const auto leave = [&](const QString& name, bool aged) {
        writeFile(name, QByteArray(1000, 'x'));
        if (aged) {
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0) << name.toStdString();
        }
    };
    const struct
    {
        QString folder;
        bool removed;
    } places[] = {
        {folder(), true},
        {folder() + QStringLiteral("/TimeTravel/2026"), true},
        {folder() + QStringLiteral("/Images"), true},
        {folder() + QStringLiteral("/Images/Floorplan"), true},
        {theirs.path(), false},
    };
    for (const auto& p : places) {
        leave(p.folder + QStringLiteral("/Tmp4711.tmp"), true);
        leave(p.folder + QStringLiteral("/Tmp4712.tmp"), false);
    }
    m_db = openStore();
    for (const auto& p : places) {
        EXPECT_EQ(QFileInfo::exists(p.folder + QStringLiteral("/Tmp4711.tmp")), !p.removed) << p.folder.toStdString();
        EXPECT_TRUE(QFileInfo::exists(p.folder + QStringLiteral("/Tmp4712.tmp")))
            << p.folder.toStdString() << ": too young, may still be written";
    }
}

// Both save methods keep the data file's permissions; a failed in-place save leaves the old file readable.
TEST_F(MiniDBTest, SavingKeepsTheDataFilesMode)
{
    const int64_t id = m_db->newNamedRecord(4, "x", {});
    m_db->flushCache();
    ASSERT_EQ(::chmod(QFile::encodeName(dataPath()).constData(), 0660), 0);
    for (const bool inPlace : {false, true}) {
        m_db->setAltSaveMethod(inPlace, ProgramOwnWrite);
        m_db->setValue(id, "n", inPlace ? "in place" : "detour");
        EXPECT_TRUE(m_db->flushCacheAndSaveDB());
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(dataPath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u) << inPlace;
    }
}

TEST_F(MiniDBTest, HeaderValueIsSavedOnTopOfOtherWorkstationsChanges)
{
    m_db->newRecord(4);
    m_db->flushCache();
    StoreWorker saver;
    ASSERT_TRUE(saver.start(folder(), {QStringLiteral("save"), QStringLiteral("theirs")}).startsWith("done"));
    EXPECT_TRUE(m_db->setHeaderValue("KeysystemNames", "A,B"));
    auto fresh = openStore();
    EXPECT_EQ(fresh->getHeaderValue("KeysystemNames"), QByteArray("A,B"));
    EXPECT_EQ(fresh->findByName("theirs", 4, 0), 2);
}

TEST_F(MiniDBTest, OpeningFallsBackToTheXExtension)
{
    m_db.reset();
    writeFile(folder() + QStringLiteral("/Data.vdbX"), header(1) + fileOf({"i=1,c=4"}));
    auto db = openStore();
    EXPECT_EQ(db->extension(), QStringLiteral(".vdbX"));
    EXPECT_EQ(db->classOfId(1), 4);
    EXPECT_TRUE(db->accessProtection()->path().endsWith(QStringLiteral("Data.wpf")));
    EXPECT_TRUE(db->itemLocks()->path().endsWith(QStringLiteral("Data.wpi")));
}

TEST_F(MiniDBTest, SettingsAndPerUserValues)
{
    EXPECT_EQ(m_db->getSettingsRecordId(false), 0);
    EXPECT_TRUE(m_db->setSetting("Colour", "blue", ProgramOwnWrite));
    const int64_t settings = m_db->getSettingsRecordId(false);
    ASSERT_NE(settings, 0);
    EXPECT_EQ(m_db->classOfId(settings), 12);
    EXPECT_EQ(m_db->getValue(settings, "Colour"), QByteArray("blue"));
    EXPECT_FALSE(m_db->getValue(settings, "GUID").isEmpty());
    EXPECT_TRUE(m_db->setIniValueLocked(0, "Width", "640"));
    EXPECT_EQ(m_db->getIniValue(0, "Width"), QByteArray("640"));
    const int64_t user = m_db->newRecord(1);
    m_db->setIniValue(user, "Width", "800");
    RunStateUnit::runState().LoggedIn = true;
    RunStateUnit::runState().LoggedUserId = user;
    EXPECT_EQ(m_db->getUserIniValue("Width"), QByteArray("800"));
    EXPECT_EQ(m_db->getUserIniValue("Other"), QByteArray());
    m_db->setIniValue(0, "Other", "x");
    EXPECT_EQ(m_db->getUserIniValue("Other"), QByteArray("x"));
}

TEST_F(MiniDBTest, SaveMethods)
{
    m_db->newRecord(4);
    m_db->flushCache();
    m_db->newRecord(4);
    m_db->flushCache();
    EXPECT_TRUE(QFile::exists(dataPath() + QStringLiteral(".bak")));
    QFile::remove(dataPath() + QStringLiteral(".bak"));
    m_db->setAltSaveMethod(true, ProgramOwnWrite);
    QFile::remove(dataPath() + QStringLiteral(".bak"));
    m_db->newRecord(4);
    m_db->flushCache();
    EXPECT_FALSE(QFile::exists(dataPath() + QStringLiteral(".bak")));
    auto other = openStore();
    EXPECT_TRUE(other->usesAltSaveMethod());
}

// ---------------------------------------------------------------- write access and brackets

TEST_F(MiniDBTest, WriteTicketsAreReEntrant)
{
    int32_t a = 0, b = 0;
    ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, a));
    ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, b));
    EXPECT_NE(a, b);
    m_db->endWriteAccess(a);
    EXPECT_TRUE(m_db->hasWriteAccess());
    EXPECT_TRUE(platform::isLockedElsewhere(folder() + QStringLiteral("/Data.wpf")));
    m_db->endWriteAccess(b);
    EXPECT_FALSE(m_db->hasWriteAccess());
    m_db->endWriteAccess(0);
    // Two stores on one file share one protection.
    auto other = openStore();
    EXPECT_EQ(other->accessProtection(), m_db->accessProtection());
    other.reset();
    EXPECT_NE(m_db->accessProtection(), nullptr);
    EXPECT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, a));
    m_db->endWriteAccess(a);
}

namespace {
class CountingPanel : public platform::WaitPanel
{
public:
    void show(const QString&, bool) override { ++shown; }
    void hide() override { ++hidden; }
    int shown = 0;
    int hidden = 0;
};
} // namespace

TEST_F(MiniDBTest, WriteAccessIsRefusedWhileAnotherProcessHoldsTheLockFile)
{
    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    CountingPanel panel;
    platform::setWaitPanel(&panel);
    int32_t ticket = 7;
    EXPECT_FALSE(m_db->beginWriteAccess(ProgramOwnWrite, true, ticket));
    platform::setWaitPanel(nullptr);
    EXPECT_EQ(ticket, 0);
    EXPECT_EQ(m_ui->clock.sleptMs(), 2700);
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.hidden, 1);
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.shown().last().kind, platform::MessageKind::Error);
    EXPECT_EQ(m_ui->dialogs.lastText(), AccessProtectUnit::refusalText());
    EXPECT_FALSE(m_ui->dialogs.lastText().contains(QStringLiteral("Cannot write file")));
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, ticket));
    m_db->endWriteAccess(ticket);
}

// Peers only ever take the write lock, which needs a descriptor that may write: a read lock on the lock file, as
// one who may only read it can take (another local user where the tests may make one), keeps nobody out. The lock
// file then is one that only those who may write the folder can open, and a peer still waits for its holder.
TEST_F(MiniDBTest, AReadLockOnTheLockFileKeepsNobodyOut)
{
    const QString wpf = folder() + QStringLiteral("/Data.wpf");
    const QByteArray wpfName = QFile::encodeName(wpf);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    QStringList readers{QString()};
    if (::getuid() == 0)
        readers << QStringLiteral("65534");
    for (const QString& uid : readers) {
        // As a lock file made by an older program may stand there.
        ASSERT_EQ(::chmod(wpfName.constData(), 0644), 0);
        QStringList args{QStringLiteral("read-lock"), QStringLiteral("Data.wpf")};
        if (!uid.isEmpty())
            args << uid;
        StoreWorker reader;
        ASSERT_EQ(reader.start(folder(), args), QByteArray("ready")) << uid.toStdString();
        int32_t ticket = 0;
        ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, ticket)) << uid.toStdString();
        struct stat st
        {
        };
        ASSERT_EQ(::stat(wpfName.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(QFileInfo::exists(wpf + QLatin1Char('~')));
        if (!uid.isEmpty()) {
            StoreWorker again;
            EXPECT_EQ(again.start(folder(), args), QByteArray("cannot open"));
        }
        StoreWorker peer;
        ASSERT_TRUE(peer.launch(folder(), {QStringLiteral("hold-wpf")}));
        EXPECT_TRUE(peer.nextLine(700).isEmpty()) << "the peer took the lock while it was held";
        m_db->endWriteAccess(ticket);
        EXPECT_EQ(peer.nextLine(), QByteArray("ready"));
        EXPECT_EQ(peer.finish(), 0);
        EXPECT_EQ(reader.finish(), 0);
    }

    // Two peers that meet the read lock at once: one replaces the lock file, and neither save is lost.
    ASSERT_EQ(::chmod(wpfName.constData(), 0644), 0);
    StoreWorker reader;
    ASSERT_EQ(reader.start(folder(), {QStringLiteral("read-lock"), QStringLiteral("Data.wpf")}), QByteArray("ready"));
    StoreWorker first;
    StoreWorker second;
    ASSERT_TRUE(first.launch(folder(), {QStringLiteral("save"), QStringLiteral("first")}));
    ASSERT_TRUE(second.launch(folder(), {QStringLiteral("save"), QStringLiteral("second")}));
    EXPECT_TRUE(first.nextLine().startsWith("done "));
    EXPECT_TRUE(second.nextLine().startsWith("done "));
    auto fresh = openStore();
    EXPECT_NE(fresh->findByName("first", 4, 0), 0);
    EXPECT_NE(fresh->findByName("second", 4, 0), 0);
    EXPECT_EQ(reader.finish(), 0);
}

// Saving in place writes the data file itself: a read lock on it, which anyone who may read the file can take and
// keep (another local user where the tests may make one), holds no save off. Writers keep agreeing on the lock
// file: a peer that saves meanwhile waits for it, and both saves are kept.
TEST_F(MiniDBTest, AReadLockOnTheDataFileKeepsNoInPlaceSaveOut)
{
    m_db->setAltSaveMethod(true, ProgramOwnWrite);
    ASSERT_TRUE(m_db->flushCacheAndSaveDB());
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dataPath()).constData(), 0644), 0);
    QStringList readers{QString()};
    if (::getuid() == 0)
        readers << QStringLiteral("65534");
    for (const QString& uid : readers) {
        SCOPED_TRACE(uid.toStdString());
        QStringList args{QStringLiteral("read-lock"), QStringLiteral("Data.vdb")};
        if (!uid.isEmpty())
            args << uid;
        StoreWorker reader;
        ASSERT_EQ(reader.start(folder(), args), QByteArray("ready"));
        const QByteArray mine = "mine" + uid.toLatin1();
        m_db->newNamedRecord(4, mine, {});
        EXPECT_TRUE(m_db->flushCacheAndSaveDB()) << m_ui->dialogs.lastText().toStdString();
        StoreWorker peer;
        ASSERT_TRUE(peer.start(folder(), {QStringLiteral("save"), QStringLiteral("theirs") + uid}).startsWith("done "));
        EXPECT_EQ(reader.finish(), 0);
        auto fresh = openStore();
        EXPECT_TRUE(fresh->usesAltSaveMethod());
        EXPECT_NE(fresh->findByName(mine, 4, 0), 0);
        EXPECT_NE(fresh->findByName(QStringLiteral("theirs").toLatin1() + uid.toLatin1(), 4, 0), 0);
    }
}

TEST_F(MiniDBTest, NestedBracketsSaveOnce)
{
    m_db->newRecord(4);
    m_db->flushCache();
    const QByteArray before = readFile(dataPath());
    const uint32_t changes = m_db->changeCounter();
    m_db->beginUpdate();
    m_db->beginUpdate();
    const int64_t id = m_db->newNamedRecord(4, "a", {});
    m_db->flushCache();
    m_db->saveDB();
    m_db->endUpdate();
    EXPECT_EQ(readFile(dataPath()), before);
    m_db->endUpdate();
    EXPECT_EQ(m_db->changeCounter(), changes + 1);
    EXPECT_FALSE(m_db->modified());
    auto other = openStore();
    EXPECT_EQ(other->getName(id), QByteArray("a"));
    m_db->endUpdate(); // unbalanced: stays at 0
    EXPECT_EQ(m_db->updateDepth(), 0);
}

TEST_F(MiniDBTest, SavingDisabledStateWritesNothing)
{
    m_db->setState(TMiniDB::StateNoSave);
    m_db->newRecord(4);
    m_db->flushCache();
    EXPECT_FALSE(QFile::exists(dataPath()));
    bool found = false;
    for (int i = 0; i < StatusLog()->count(); ++i)
        found = found || StatusLog()->entry(i)->text == QStringLiteral("(Saving is disabled)");
    EXPECT_TRUE(found);
}

// ---------------------------------------------------------------- records

TEST_F(MiniDBTest, DeletingWritesATombstoneAndUnlinks)
{
    RunStateUnit::runState().LoggedUserId = 3;
    const int64_t door = m_db->newRecord(3);
    const int64_t key = m_db->newRecord(4);
    m_db->link(door, key, 3, 4);
    m_db->setLinkAttribute(door, key, "side", "left");
    EXPECT_TRUE(m_db->deleteRecord(key));
    QByteArray line;
    m_db->flushCache();
    m_db->getRecordLine(key, line);
    const QByteArray stamp = line.mid(line.indexOf("utc=") + 4, 13);
    EXPECT_EQ(line, "i=" + QByteArray::number(key) + ",c=99,v=0,co=4,utc=" + stamp + ",ui=3");
    EXPECT_NE(MsgDlgUnit::base32ToFloat(stamp), 0.0);
    EXPECT_EQ(m_db->getLinkText(door, 4), QByteArray());
    EXPECT_EQ(m_db->cache().indexOfName("l4"), 0 + m_db->cache().indexOfName("l4"));
    QByteArray attr;
    m_db->getLinkAttribute(attr, door, key, "side");
    EXPECT_TRUE(attr.isEmpty());
    TItemList tombs;
    m_db->getIdsOfClass(99, &tombs);
    EXPECT_EQ(tombs.count(), 1);
    m_db->getActiveIdsOfClass(99, &tombs);
    EXPECT_EQ(tombs.count(), 0);
    // A second deletion writes a new tombstone naming class 99.
    EXPECT_TRUE(m_db->deleteRecord(key));
    m_db->flushCache();
    m_db->getRecordLine(key, line);
    EXPECT_TRUE(line.contains(",co=99,"));
}

TEST_F(MiniDBTest, PurgeLeavesTombstonesAsTheyAre)
{
    const int64_t a = m_db->newRecord(4);
    const int64_t b = m_db->newRecord(4);
    m_db->newRecord(4);
    EXPECT_TRUE(m_db->deleteRecord(a));
    EXPECT_TRUE(m_db->deactivateRecord(b));
    m_db->flushCache();
    QByteArray tomb;
    m_db->getRecordLine(a, tomb);
    EXPECT_EQ(m_db->purgeInactiveRecords(true, ProgramOwnWrite), 1);
    QByteArray after;
    m_db->getRecordLine(a, after);
    EXPECT_EQ(after, tomb);
    EXPECT_EQ(m_db->classOfId(b), 99);
    EXPECT_FALSE(m_db->hasWriteAccess());
}

TEST_F(MiniDBTest, PurgeAndCopyTellWhenTheirSaveFailed)
{
    const int64_t a = m_db->newRecord(4);
    m_db->newRecord(4);
    m_db->flushCache();
    EXPECT_TRUE(m_db->deactivateRecord(a));
    m_db->flushCache();
    const QByteArray before = readFile(dataPath());
    // Only the data file cannot be replaced; the lock files still can.
    const auto previous = FileCtrl2::internal::setRenameFunction([](const char* from, const char* to) {
        return QByteArray(to).endsWith("/Data.vdb") ? -1 : ::rename(from, to);
    });
    EXPECT_EQ(m_db->purgeInactiveRecords(true, ProgramOwnWrite), -1) << "a purge that is not saved purged nothing";
    FileCtrl2::internal::setRenameFunction(previous);
    EXPECT_EQ(readFile(dataPath()), before);
    EXPECT_FALSE(m_db->hasWriteAccess());

    // The store went back to what the data file holds: a copy claims no state the data file never had.
    const QString copy = folder() + QStringLiteral("/copy.vdb");
    EXPECT_TRUE(m_db->saveCopyAs(copy));
    EXPECT_EQ(readFile(copy), before);
}

// A change that saves at its end answers false when that save fails, so that no caller reports it done.
TEST_F(MiniDBTest, ChangesThatSaveAtTheirEndAnswerFalseWhenTheSaveFails)
{
    const int64_t key = m_db->newRecord(4);
    const int64_t other = m_db->newRecord(4);
    const int64_t door = m_db->newRecord(3);
    const int64_t building = m_db->newRecord(2);
    m_db->link(key, door, 4, 3);
    m_db->flushCache();
    const struct
    {
        const char* what;
        std::function<bool()> change;
    } cases[] = {
        {"deactivate", [&] { return m_db->deactivateRecordLocked(key, ProgramOwnWrite); }},
        {"delete", [&] { return m_db->deleteRecord(key); }},
        {"merge", [&] { return m_db->mergeKeyInto(key, other, ProgramOwnWrite); }},
        {"single link",
         [&] {
             TWriteAccess access(*m_db, ProgramOwnWrite);
             return m_db->setSingleLink(door, building, 3, 2, access.ticket());
         }},
        {"remove links", [&] { return m_db->removeAllLinks(key, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = readFile(dataPath());
        {
            ScopedFailingRenames failing(true);
            EXPECT_FALSE(c.change());
        }
        EXPECT_EQ(readFile(dataPath()), before);
        m_db->reloadDB();
    }
}

TEST_F(MiniDBTest, ARefusedSingleLinkLeavesTheCallersWriteAccess)
{
    const int64_t door = m_db->newRecord(3);
    const int64_t building = m_db->newRecord(2);
    m_db->flushCache();
    StoreWorker holder;
    ASSERT_EQ(
        holder.start(folder(), {QStringLiteral("lock-record"), QString::number(building), QStringLiteral("anna@pc2")}),
        QByteArray("ready"));
    TWriteAccess access(*m_db, ProgramOwnWrite);
    ASSERT_TRUE(access.granted());
    EXPECT_FALSE(m_db->setSingleLink(door, building, 3, 2, access.ticket()));
    EXPECT_TRUE(m_db->hasWriteAccess()) << "the caller goes on with its other records under its write access";
    access.release();
    EXPECT_FALSE(m_db->hasWriteAccess());
    EXPECT_EQ(holder.finish(), 0);
}

TEST_F(MiniDBTest, NewRecordLineAndLastId)
{
    putFile(header(40));
    const int64_t id = m_db->newRecord(4);
    EXPECT_EQ(id, 41);
    m_db->flushCache();
    QByteArray line;
    m_db->getRecordLine(41, line);
    EXPECT_TRUE(line.startsWith("i=41,c=4,\"cd=")) << line.constData();
    EXPECT_TRUE(line.contains(",cu="));
    EXPECT_EQ(m_db->newRecord(0), 0);
}

TEST_F(MiniDBTest, DuplicateGivesWriteAccessAndBracketBackOnEveryExit)
{
    const int64_t cyl = m_db->newNamedRecord(6, "Schrank 3", {});
    const int64_t door = m_db->newRecord(3);
    const int64_t group = m_db->newRecord(7);
    const int64_t person = m_db->newRecord(5);
    m_db->link(cyl, door, 6, 3);
    m_db->link(cyl, group, 6, 7);
    m_db->link(cyl, person, 6, 5);
    m_db->flushCache();

    const int64_t copy = m_db->duplicateRecord(cyl, true, false, ProgramOwnWrite);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(m_db->getName(copy), QByteArray("Schrank 3 *Kopie*"));
    EXPECT_TRUE(m_db->isLinkedTo(copy, 7, group));
    EXPECT_TRUE(m_db->isLinkedTo(group, 6, copy));
    EXPECT_FALSE(m_db->hasLinks(copy, 3));
    EXPECT_FALSE(m_db->hasLinks(copy, 5));
    EXPECT_FALSE(m_db->hasWriteAccess());
    EXPECT_EQ(m_db->updateDepth(), 0);
    const int64_t withDoors = m_db->duplicateRecord(cyl, false, true, ProgramOwnWrite);
    EXPECT_TRUE(m_db->isLinkedTo(withDoors, 3, door));

    // Refused record locks: nothing made, nothing held.
    writeFile(folder() + QStringLiteral("/Data.wpi"), "other@pc9=" + QByteArray::number(group) + "\r\n");
    const int32_t last = m_db->lastId();
    EXPECT_EQ(m_db->duplicateRecord(cyl, false, false, ProgramOwnWrite), 0);
    EXPECT_EQ(m_db->lastId(), last);
    EXPECT_FALSE(m_db->hasWriteAccess());
    EXPECT_EQ(m_db->updateDepth(), 0);
    EXPECT_EQ(m_db->duplicateRecord(9999, false, false, ProgramOwnWrite), 0);
    EXPECT_FALSE(m_db->hasWriteAccess());
    EXPECT_EQ(m_db->updateDepth(), 0);
}

TEST_F(MiniDBTest, GuidsAndLookup)
{
    for (int i = 0; i < 9; ++i)
        m_db->newRecord(4);
    const int64_t id = m_db->newRecord(4);
    ASSERT_EQ(id, 10);
    QByteArray guid;
    m_db->getGuid(guid, id);
    EXPECT_TRUE(guid.startsWith("000A."));
    EXPECT_EQ(guid.size(), 5 + 16);
    QByteArray again;
    m_db->getGuid(again, id);
    EXPECT_EQ(again, guid);
    m_db->flushCache();
    EXPECT_EQ(m_db->findByGuid(guid, 4), id);
    m_db->getGuid(guid, 3, "{ABC}");
    EXPECT_EQ(m_db->findByGuid("{ABC}", 4), 3);
    EXPECT_EQ(m_db->findByGuid("{ABC}", 0), 3);
    EXPECT_EQ(m_db->findByGuid("{ABC}", 5), 0);
    EXPECT_EQ(m_db->findByGuid("0003.x", 0), 0);

    TQStringList fields;
    fields.add("n=" + MiniDBUnit::encodeStoredValue(QStringLiteral("imported")));
    const int64_t made = m_db->importRecordByGuid(1, "{NEW}", fields, ProgramOwnWrite);
    EXPECT_EQ(m_db->getName(made), QByteArray("imported"));
    EXPECT_EQ(m_db->importRecordByGuid(1, "{NEW}", fields, ProgramOwnWrite), made);
    EXPECT_FALSE(m_db->hasWriteAccess());
}

TEST_F(MiniDBTest, PutRecordTextReplacesTheRecord)
{
    m_db->putRecordText(5, "i=99,c=4,\"n=&#30;Ab\",v=0");
    EXPECT_EQ(m_db->lastId(), 5);
    EXPECT_EQ(m_db->classOfId(5), 4);
    EXPECT_FALSE(m_db->isActive(5));
    EXPECT_EQ(m_db->cache().getValue('i'), QByteArray("5"));
    EXPECT_EQ(m_db->cache().getValue('n'), QByteArray("\x1e"
                                                      "Ab"));
    m_db->putRecordText(6, "i=6,c=0");
    EXPECT_EQ(m_db->classOfId(6), 0);
}

// ---------------------------------------------------------------- links

TEST_F(MiniDBTest, LinksStayTwoSided)
{
    for (int i = 0; i < 4; ++i)
        m_db->newRecord(1);
    const int64_t key = m_db->newRecord(4); // 5
    for (int i = 0; i < 3; ++i)
        m_db->newRecord(1);
    const int64_t c9 = m_db->newRecord(6), c10 = m_db->newRecord(6), c11 = m_db->newRecord(6);
    m_db->link(key, c9, 4, 6);
    EXPECT_EQ(m_db->getLinkText(key, 6), QByteArray("9"));
    EXPECT_EQ(m_db->getLinkText(c9, 4), QByteArray("5"));
    m_db->link(key, c9, 4, 6);
    m_db->link(key, key, 4, 4);
    EXPECT_EQ(m_db->getLinkText(key, 6), QByteArray("9"));
    EXPECT_FALSE(m_db->hasLinks(key, 4));
    m_db->link(key, c10, 4, 6);
    m_db->setLinkAttribute(key, c10, "k", "v");
    m_db->setLinkAttribute(c10, key, "k", "w");

    TItemList wanted;
    wanted.add(c9);
    wanted.add(c11);
    QByteArray refusal;
    m_db->setLinks(refusal, key, 4, 6, &wanted, false);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(m_db->getLinkText(key, 6), QByteArray("9;11"));
    EXPECT_EQ(m_db->getLinkText(c10, 4), QByteArray());
    EXPECT_EQ(m_db->getLinkText(c11, 4), QByteArray("5"));
    QByteArray attr;
    m_db->getLinkAttribute(attr, c10, key, "k");
    EXPECT_TRUE(attr.isEmpty());
    m_db->setLinks(refusal, 999, 4, 6, &wanted, false);
    EXPECT_EQ(refusal, QByteArray("[No Dataset]"));

    m_db->unlink(key, c9, 4, 6);
    m_db->unlink(key, c11, 4, 6);
    EXPECT_EQ(m_db->cache().count(), m_db->cache().count());
    EXPECT_FALSE(m_db->hasLinks(key, 6));
    QByteArray line;
    m_db->flushCache();
    m_db->getRecordLine(key, line);
    EXPECT_TRUE(line.contains(",l6=")) << line.constData();

    EXPECT_TRUE(m_db->setSingleLink(c10, 2, 6, 1, 0));
    EXPECT_TRUE(m_db->setSingleLink(c10, 3, 6, 1, 0));
    EXPECT_EQ(m_db->getLinkText(c10, 1), QByteArray("3"));
    EXPECT_EQ(m_db->getLinkText(2, 6), QByteArray());
}

TEST_F(MiniDBTest, LinkReaders)
{
    const int64_t id = m_db->newRecord(4);
    m_db->putRecordText(id, "i=1,c=4,l7=12;abc;0;14,l8=12;");
    EXPECT_EQ(m_db->countLinks(id, 7), 2);
    EXPECT_EQ(m_db->getOnlyLink(id, 7), 0);
    EXPECT_EQ(m_db->getFirstLink(id, 7), 12);
    EXPECT_EQ(m_db->getOnlyLink(id, 8), 12);
    EXPECT_EQ(m_db->getFirstLink(id, 0), 0);
    EXPECT_TRUE(m_db->hasAnyLink(id));
    TItemList family;
    m_db->getFamily(id, family);
    EXPECT_EQ(family.ids(), std::vector<int64_t>{id});
    const int64_t mother = m_db->newRecord(4);
    m_db->setMother(id, mother);
    EXPECT_EQ(m_db->getMotherId(id), mother);
    m_db->getFamily(id, family);
    EXPECT_EQ(family.ids(), (std::vector<int64_t>{id, mother}));
    m_db->setMother(id, 0);
    EXPECT_EQ(m_db->getMotherId(id), 0);
    EXPECT_FALSE(m_db->hasLinks(mother, 11));
}

TEST_F(MiniDBTest, RemoveAllLinksIsRefusedWhileAnotherWorkstationEditsAPartner)
{
    const int64_t key = m_db->newRecord(4);
    const int64_t cyl = m_db->newRecord(6);
    m_db->link(key, cyl, 4, 6);
    m_db->flushCache();
    StoreWorker editor;
    ASSERT_EQ(editor.start(folder(), {QStringLiteral("lock-record"), QString::number(cyl), QStringLiteral("anna@pc2")}),
              QByteArray("ready"));
    m_ui->dialogs.clear();
    EXPECT_FALSE(m_db->deleteRecord(key));
    EXPECT_EQ(m_db->classOfId(key), 4);
    EXPECT_TRUE(m_db->isLinkedTo(cyl, 4, key));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2")));
    EXPECT_FALSE(m_db->hasWriteAccess());
    EXPECT_EQ(editor.finish(), 0);
    EXPECT_TRUE(m_db->deleteRecord(key));
}

// ---------------------------------------------------------------- queries

TEST_F(MiniDBTest, QueriesAndNames)
{
    const int64_t d1 = m_db->newNamedRecord(3, "door 12", {});
    const int64_t d2 = m_db->newNamedRecord(3, "Door 12", {});
    const int64_t d3 = m_db->newNamedRecord(3, " Door 12", {});
    m_db->deactivateRecord(d1);
    EXPECT_EQ(m_db->findByName(" Door 12 ", 3, 0), d2);
    EXPECT_EQ(m_db->findByName("Door 12", 3, d2), 0);
    EXPECT_EQ(m_db->countOfClass(3), 2);
    TItemList all;
    m_db->getAllIds(&all, false);
    EXPECT_EQ(all.count(), 3);
    EXPECT_EQ(m_db->firstOfClass(3), d2);
    m_db->setValue(d3, "extID", "a1");
    EXPECT_EQ(m_db->findByValue(0, "extID", "A1", true), 0);
    EXPECT_EQ(m_db->findByValue(0, "extID", "A1", false), d3);
    EXPECT_EQ(m_db->getDisplayText(d2, true, 9), m_db->getCachedName(d2));
    m_db->registerDisplayTextFunc(
        3, [](QByteArray& text, int64_t id, const TQStringList&, char) { text = "door#" + QByteArray::number(id); });
    EXPECT_EQ(m_db->getCachedDisplayText(d2, false), "door#" + QByteArray::number(d2));
    EXPECT_EQ(m_db->getCachedDisplayText(d1, true), QByteArray());

    TItemList ten;
    for (int i = 0; i < 10; ++i)
        ten.add(m_db->newNamedRecord(4, "k" + QByteArray::number(i), {}));
    QByteArray joined;
    m_db->joinNames(joined, ten, 5);
    EXPECT_EQ(joined, QByteArray("\rk0\rk1\rk2\rk3\rk4\rk5\r..."));
}

// Names and plain display texts are computed when first asked for: each answer must be the one the store
// would have cached at loading, and follow exactly the changes that recompute them.
TEST_F(MiniDBTest, CachedTextsFilledOnDemandFollowNameChangesReloadsAndFormatters)
{
    auto line = [](const QList<std::pair<QByteArray, QString>>& values) {
        QList<QByteArray> fields;
        for (const auto& [key, value] : values)
            fields.append(key + '=' +
                          (MiniDBUnit::isRawFieldKey(key) ? value.toLatin1() : MiniDBUnit::encodeStoredValue(value)));
        return BasicsUnit::toCommaTextBytes(fields);
    };
    putFile(header(4) + fileOf({line({{"i", "1"}, {"c", "3"}, {"n", QStringLiteral("Tür 1")}}),
                                line({{"i", "2"}, {"c", "4"}, {"n", "K"}, {"n2", "7"}}), "i=3,c=3",
                                line({{"i", "4"}, {"c", "3"}, {"n", "old"}})}));
    EXPECT_EQ(QString::fromUtf8(m_db->getCachedName(1)), QStringLiteral("Tür 1"));
    EXPECT_EQ(m_db->getCachedDisplayText(2, false), QByteArray("K"));
    EXPECT_EQ(m_db->getCachedName(3), QByteArray());
    EXPECT_EQ(m_db->getCachedName(5), QByteArray());

    // A change of "n" recomputes; a field removed without recomputing leaves the name loading gave, even when
    // it was not asked for before the line changed.
    m_db->setValue(1, "n", "Tür 2");
    EXPECT_EQ(QString::fromUtf8(m_db->getCachedDisplayText(1, false)), QStringLiteral("Tür 2"));
    m_db->deleteValue(4, "n");
    m_db->flushCache();
    EXPECT_EQ(m_db->getValue(4, "n"), QByteArray());
    EXPECT_EQ(m_db->getCachedName(4), QByteArray("old"));
    EXPECT_EQ(m_db->getCachedDisplayText(4, false), QByteArray("old"));

    // A name formatter registered later applies to records never asked for, and to their display texts.
    m_db->setNameFormatter(4, [](QByteArray& text, int64_t, const TQStringList& fields) {
        text = MiniDBUnit::decodeStoredValue(fields.getValue("n")) + '/' +
               MiniDBUnit::decodeStoredValue(fields.getValue("n2"));
    });
    EXPECT_EQ(m_db->getCachedDisplayText(2, false), QByteArray("K/7"));
    EXPECT_EQ(m_db->getCachedName(2), QByteArray("K/7"));
    m_db->registerDisplayTextFunc(3, [&](QByteArray& text, int64_t id, const TQStringList&, char style) {
        text = m_db->getCachedName(id) + style + "door";
    });
    EXPECT_EQ(m_db->getCachedDisplayText(3, false), QByteArray("\tdoor"));

    // Another workstation renames: the reload brings the new name, formatted by what is registered now.
    {
        auto other = openStore();
        TWriteAccess access(*other, ProgramOwnWrite);
        other->reloadDB();
        other->setValue(2, "n2", "8");
        other->setValue(3, "n", "new");
    }
    EXPECT_EQ(m_db->reloadDB(), 1);
    EXPECT_EQ(m_db->getCachedName(2), QByteArray("K/8"));
    EXPECT_EQ(m_db->getCachedDisplayText(3, false), QByteArray("new\tdoor"));
    EXPECT_EQ(m_db->getCachedName(4), QByteArray());
}

// The index reads lines with its own scanner; it must agree with the comma-text reader on every line.
TEST(MiniDBLineScanTest, ScannerAgreesWithTheCommaTextReader)
{
    const QByteArray lines[] = {
        "i=7,c=3,\"cd=3258\"\"62-18#55:81:35\",cu=2,\"n=\x1eV)'719;a\"\"46\"",
        "i=8,c=4,\"x=a,v=0\",n=abc",
        "I=9,C=5,V=0",
        "i=10,c=4,n=a b,v=1",
        "  i=11 , c=300 ,,n=,v=0",
        "\"i=12\",\"c=6\",\"v=0\"",
        "c=4,i=13,l3=1;2,n=\"q\"", // no record: its id is not its first field
        "KeysystemNames=A,i=13",
        "i=14,c=4,\"n=x\"\"\"",
        "i=x,c=4",
        "",
    };
    QList<QByteArray> all(std::begin(lines), std::end(lines));
    // The "v" item at every position around the blocks the search for it reads at once.
    for (int pad = 0; pad < 150; ++pad) {
        all.append("i=15,c=4,n=" + QByteArray(pad, 'x') + ",v=0");
        all.append("i=16,c=4,n=" + QByteArray(pad, 'x') + ",V=0,n2=" + QByteArray(pad, 'y'));
        all.append("i=17,c=4,n=" + QByteArray(pad, 'v') + ",x=0");
        all.append("i=18,c=4,n=" + QByteArray(pad, 'x') + "\n,v=0," + QByteArray(150 - pad, 'z'));
        all.append("i=19,c=4,n=" + QByteArray(pad, 'x') + ",r=\n");
    }
    for (const QByteArray& line : all) {
        TQStringList fields;
        fields.setCommaText(line);
        MiniDBInternal::LineFacts index;
        bool lineFeed = false;
        MiniDBInternal::scanLineFacts(line, index, false, &lineFeed);
        EXPECT_EQ(lineFeed, line.contains('\n')) << line.constData();
        MiniDBInternal::LineFacts f;
        MiniDBInternal::scanLineFacts(line, f);
        // Only a line that begins with its id is a record.
        const bool record = fields.count() > 0 && fields.at(0).toLower().startsWith("i=");
        if (!record) {
            EXPECT_EQ(f.id, 0) << line.constData();
            EXPECT_EQ(index.id, 0) << line.constData();
            continue;
        }
        const int64_t c = MiniDBInternal::toNumber(fields.getValue('c'));
        EXPECT_EQ(f.id, MiniDBInternal::toNumber(fields.getValue('i'))) << line.constData();
        EXPECT_EQ(f.recordClass, c >= 0 && c <= 255 ? c : 0) << line.constData();
        EXPECT_EQ(f.active, fields.getValue('v') != "0") << line.constData();
        EXPECT_EQ(index.id, f.id) << line.constData();
        EXPECT_EQ(index.recordClass, f.recordClass) << line.constData();
        EXPECT_EQ(index.active, f.active) << line.constData();
        EXPECT_EQ(f.hasName, fields.indexOfName("n") >= 0) << line.constData();
        if (f.hasName) {
            EXPECT_EQ(MiniDBInternal::unquoteItem(f.name, f.nameLength, f.nameQuoted), fields.getValue('n'))
                << line.constData();
        }
    }
}

// A line's value is read without unpacking the record: it must be the comma-text reader's, for keys the line
// holds (in any letter case, quoted or not) and for keys it holds only inside a value or as part of a longer key.
TEST(MiniDBLineScanTest, LineValueAgreesWithTheCommaTextReader)
{
    const QByteArray lines[] = {
        "i=48162,c=5,\"cd=3257\"\"66-13#43:70:23\",cu=1,n=Lnhms,Abt=Qjbwnq,l4=39227;36973",
        "i=7,c=4,x=l10=5,xl10=6,n=l10=",
        "i=8,c=4,\"L10=12;13\",n=a",
        "i=9,c=4,n=\"a,l10=3\",l10=4",
        "i=10,c=4,ABT=Verwaltung,firm=Velmo",
        "l10=1",
        "=5,l10",
        "i=11,c=4,n=x,l10=",
        "",
    };
    const QByteArray keys[] = {"l10", "L10", "abt", "Firm", "n", "x", "xl10", "cd", "l4", "l1", "i"};
    for (const QByteArray& line : lines) {
        TQStringList fields;
        fields.setCommaText(line);
        for (const QByteArray& key : keys) {
            QByteArray value = "left over";
            const bool found = MiniDBInternal::findLineValue(line, key, value);
            EXPECT_EQ(found, fields.indexOfName(key) >= 0) << line.constData() << " " << key.constData();
            EXPECT_EQ(value, fields.getValue(key)) << line.constData() << " " << key.constData();
        }
    }
}

namespace {
// What unlinking did to a partner's line before it was edited in place: the whole line read into items, the id
// taken out of the field's list, an attribute of the partner dropped, and the items written again.
QByteArray removedTheLongWay(const QByteArray& line, const QByteArray& key, const QByteArray& item,
                             const QByteArray& attribute, bool& changed)
{
    TQStringList fields;
    fields.setCommaText(line);
    QByteArray text = fields.getValue(key);
    changed = false;
    if (StringCodecUnit::semicolonListHas(item, text)) {
        StringCodecUnit::semicolonListRemove(text, item);
        changed = fields.setValueX(key, text);
    }
    if (!attribute.isEmpty() && !MiniDBUnit::decodeStoredValue(fields.getValue(attribute)).isEmpty())
        changed = fields.deleteValue(attribute) || changed;
    return fields.commaText();
}

// The in-place edit must give the long way's line whenever it answers; it may only decline.
void expectSameAsTheLongWay(const QByteArray& line, const QByteArray& key, const QByteArray& item,
                            const QByteArray& attribute, MiniDBInternal::LineEdit& answer)
{
    bool changed = false;
    const QByteArray longWay = removedTheLongWay(line, key, item, attribute, changed);
    QByteArray edited = "left over";
    answer = MiniDBInternal::removeFromLinkField(line, key, item, attribute, edited);
    const std::string where = line.toStdString() + " | " + key.toStdString() + " " + item.toStdString();
    if (answer == MiniDBInternal::LineEdit::Changed) {
        EXPECT_TRUE(changed) << where;
        EXPECT_EQ(edited, longWay) << where;
    } else if (answer == MiniDBInternal::LineEdit::Unchanged) {
        EXPECT_FALSE(changed) << where;
    }
}
} // namespace

TEST(MiniDBLineScanTest, LinkRemovedInPlaceGivesTheLineTheLongWayGives)
{
    using MiniDBInternal::LineEdit;
    // Lines as the store writes them: answered in place.
    const struct
    {
        QByteArray line, key, item, attribute;
        LineEdit answer;
    } written[] = {
        {"i=7,c=3,\"cd=3258\"\"62-18#55:81:35\",cu=2,\"n=\x1eV)'719;a\"\"46\",l4=12;13;14", "l4", "13", "o13",
         LineEdit::Changed},
        {"i=7,c=3,l4=12;13;14,n=a", "l4", "12", "", LineEdit::Changed},
        {"i=7,c=3,l4=12;13;14", "l4", "14", "", LineEdit::Changed},
        {"i=7,c=3,l4=13", "l4", "13", "", LineEdit::Changed},
        {"i=7,c=3,l4=13;", "l4", "13", "", LineEdit::Changed},
        {"i=7,c=3,l4=13;12;13;;", "l4", "13", "", LineEdit::Changed},
        {"i=7,c=3,l4=;13", "l4", "13", "", LineEdit::Changed},
        {"i=7,c=3,l4=113;1313;13a", "l4", "13", "", LineEdit::Unchanged},
        {"i=7,c=3,l40=13,xl4=13", "l4", "13", "", LineEdit::Unchanged},
        {"i=7,c=3,l4=,\"n=a,l4=13\"", "l4", "13", "", LineEdit::Unchanged},
        {"i=7,c=3,\"n=a b\",,l4=13,", "l4", "13", "", LineEdit::Changed},
        {"i=7,c=3,l4=12;13,l4=13", "l4", "13", "", LineEdit::Changed},
        {"i=7,c=3,l3=13,o12=x", "l3", "13", "o13", LineEdit::Changed},
    };
    for (const auto& c : written) {
        LineEdit answer = LineEdit::Unsure;
        expectSameAsTheLongWay(c.line, c.key, c.item, c.attribute, answer);
        EXPECT_EQ(answer, c.answer) << c.line.constData();
    }
    // A building's long list of doors, the id first, in the middle, last and twice.
    QByteArrayList doors;
    for (int d = 1000; d < 3000; ++d)
        doors << QByteArray::number(d);
    for (const QByteArray id : {"1000", "2000", "2999", "1234"}) {
        QByteArrayList twice = doors;
        twice.insert(1500, "1234");
        LineEdit answer = LineEdit::Unsure;
        expectSameAsTheLongWay("i=9,c=2,\"n=Haus A\",l3=" + twice.join(';') + ",r=x", "l3", id, "o" + id, answer);
        EXPECT_EQ(answer, LineEdit::Changed) << id.constData();
    }
    // Lines the writer would spell otherwise, a quoted field, a key in capitals, an attribute the long way weighs.
    const QByteArray otherwise[] = {
        "i=7, c=3,l4=13",     "i=7,c=3,l4=13 ",         " i=7,l4=13",
        "i=7,\"c=3\",l4=13",  "i=7,c=3,\"l4=13\"",      "i=7,c=3,L4=13",
        "i=7,c=\"3,l4=13",    "i=7,c=3,n=a\"b,l4=13",   "i=7,c=3,\"n=a b\"x,l4=13",
        "i=7,c=3,\"\",l4=13", "i=7,c=3,l4=13,o13=\x01", "i=7,c=3,l4=13,\"O13=a b\"",
    };
    for (const QByteArray& line : otherwise) {
        LineEdit answer = LineEdit::Changed;
        expectSameAsTheLongWay(line, "l4", "13", "o13", answer);
        EXPECT_EQ(answer, LineEdit::Unsure) << line.constData();
    }
    // Any line at all: made of the bytes that matter to the reader and the lists, in every order.
    const char alphabet[] = {'i', '=', 'l', '4', 'L', ';', ',', '"', ' ', '1', '3', 'o', '\n', 'x'};
    quint32 seed = 12345;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int answered = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray line = round % 2 ? "i=7,c=3," : "";
        const auto length = next(24);
        for (quint32 k = 0; k < length; ++k)
            line += alphabet[next(sizeof alphabet)];
        if (round % 3 == 0)
            line += ",l4=" + QByteArray::number(next(3) + 12) + ";13;" + QByteArray(next(2) ? "13" : "");
        LineEdit answer = LineEdit::Unsure;
        expectSameAsTheLongWay(line, "l4", "13", round % 4 ? QByteArray() : QByteArray("o13"), answer);
        answered += answer != LineEdit::Unsure ? 1 : 0;
    }
    EXPECT_GT(answered, 2000);
}

// A record's list of links to one class keeps the text that adding and removing one id at a time makes, short
// lists searched item by item and long ones through their hash alike.
TEST(MiniDBLineScanTest, LinkListEditsAsTheTextListDoes)
{
    quint32 seed = 777;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const QByteArray starts[] = {"", "5", "5;", ";5", "5;;6", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;5;"};
    for (const QByteArray& start : starts)
        for (int round = 0; round < 40; ++round) {
            QByteArray text = start;
            MiniDBInternal::LinkListEdit list(start);
            for (int step = 0; step < 60; ++step) {
                const QByteArray item = QByteArray::number(next(round % 2 ? 30 : 8) + 1);
                const bool adding = next(3) != 0;
                if (adding) {
                    const bool added = StringCodecUnit::semicolonListAdd(text, item);
                    EXPECT_EQ(list.add(item), added) << text.constData() << " + " << item.constData();
                } else {
                    const bool had = StringCodecUnit::semicolonListHas(item, text);
                    if (had)
                        StringCodecUnit::semicolonListRemove(text, item);
                    EXPECT_EQ(list.remove(item), had) << text.constData() << " - " << item.constData();
                }
                ASSERT_EQ(list.text(), text) << start.constData() << " step " << step;
                EXPECT_EQ(list.has(item), StringCodecUnit::semicolonListHas(item, text));
            }
        }
}

TEST_F(MiniDBTest, RecordTextDecodesStoredValuesAndShowsRawFieldsAsTheyStand)
{
    putFile(header(7) + fileOf({ExampleLine}));
    const int64_t key = m_db->newRecord(4);
    m_db->link(7, key, 3, 4);
    QByteArray text;
    ASSERT_TRUE(m_db->getRecordText(7, true, text));
    EXPECT_TRUE(text.startsWith("i=7\r\nc=3\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("\r\nn=T\xc3\xbcr 12\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("\r\nl4=" + QByteArray::number(key))) << text.constData();
    ASSERT_TRUE(m_db->getRecordText(7, false, text));
    EXPECT_TRUE(text.contains("\r\nn=\x1eV)'719;a\"46\r\n")) << text.constData();
    EXPECT_FALSE(m_db->getRecordText(999, true, text));
}
