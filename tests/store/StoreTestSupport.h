#pragma once

#include "foundation/FileCtrl2Internal.h"
#include "store/MiniDBUnit.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace morvek::test {

// A temporary data folder with a store opened on "Data.vdb"; quick lock retries through the manual clock.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QString dataPath() const { return m_dir.path() + QStringLiteral("/Data.vdb"); }
    QString folder() const { return m_dir.path(); }
    // A new store object on the same file, as a second window of this process would have.
    std::unique_ptr<TMiniDB> openStore();
    // A new record of the class with the given fields, written back at once.
    int64_t record(int recordClass, const QList<std::pair<QByteArray, QString>>& values);

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedUi> m_ui;
    std::unique_ptr<TMiniDB> m_db;
};

// The program's main store opened on "Data.vdb" in a temporary folder, as after opening a data file.
class MainStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QString folder() const { return m_dir.path(); }
    QString dataPath() const { return m_dir.path() + QStringLiteral("/Data.vdb"); }
    TMiniDB& db() { return *m_db; }
    // A record of the class with a name and, when not 0, a locking-system number; saved at once.
    int64_t add(int recordClass, const QByteArray& name, int32_t system = 0);
    void link(int64_t a, int64_t b);
    // A change saved through a second store on the same file, as another workstation makes it; the main
    // store sees it only after its next reload. False when it could not be saved.
    bool changeElsewhere(const std::function<void(TMiniDB&)>& change);

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedUi> m_ui;
    TMiniDB* m_db = nullptr;
};

// While it lives every rename fails as on a full or lost disk, so no file is written through the safe save. With
// dataFileOnly only the data file "Data.vdb" cannot be replaced, as on a disk that is full just then: the lock
// files still can, so a change takes its locks and fails only at its save.
class ScopedFailingRenames
{
public:
    explicit ScopedFailingRenames(bool dataFileOnly = false)
        : m_old(FileCtrl2::internal::setRenameFunction(dataFileOnly ? &failDataFile : &failAll))
    {
    }
    ~ScopedFailingRenames() { FileCtrl2::internal::setRenameFunction(m_old); }
    ScopedFailingRenames(const ScopedFailingRenames&) = delete;
    ScopedFailingRenames& operator=(const ScopedFailingRenames&) = delete;

private:
    static int failAll(const char*, const char*)
    {
        errno = EIO;
        return -1;
    }
    static int failDataFile(const char* from, const char* to)
    {
        return QByteArray(to).endsWith("/Data.vdb") ? failAll(from, to) : ::rename(from, to);
    }
    FileCtrl2::internal::RenameFunction m_old;
};

// Every entry below dir (links not followed) with a hash of what a file holds or where a link points, in one
// text that a failure shows readably: another user's folder is compared before and after.
std::string treeContents(const QString& dir);

// Another local user who may write into the shared folder swaps the real folder name and a link to other in
// turns, as fast as it can, between start() and stop(); at stop() the real folder stands there again.
class FolderSwapper
{
public:
    // False when the worker could not begin (the folder must stand).
    bool begin(const QString& name, const QString& other);
    void start() { m_worker.release(); }
    // True once the real folder stands under the name again.
    bool stop();
    // The worker's exit code after it was let go (0 when every swap worked).
    int finish();

private:
    StoreWorker m_worker;
    QString m_link;
};

// Writes the clients register of the data root: its title row and one client per (name, title), in order.
bool writeClientsRegister(const QList<std::pair<QString, QString>>& clients);

} // namespace morvek::test
