#include "tests/store/StoreTestSupport.h"

#include "store/AccessProtectUnit.h"
#include "store/ItemLockUnit.h"
#include "store/RunStateUnit.h"

namespace morvek::test {

StoreWorker::~StoreWorker()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QByteArray StoreWorker::start(const QString& folder, const QStringList& args)
{
    m_process.start(QStringLiteral(MORVEK_STORE_WORKER), QStringList{folder} + args);
    if (!m_process.waitForStarted(5000))
        return {};
    return nextLine();
}

int StoreWorker::finish()
{
    m_process.write("go\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        return -1;
    return m_process.exitCode();
}

void StoreWorker::release()
{
    m_process.write("go\n");
    m_process.waitForBytesWritten(5000);
}

QByteArray StoreWorker::nextLine(int timeoutMs)
{
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(timeoutMs))
            return {};
    }
    return m_process.readLine().trimmed();
}

void StoreFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_ui = std::make_unique<ScopedUi>();
    AccessProtectUnit::setRetryPolicy(10, 300);
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
    RunStateUnit::runState() = TRunState();
    m_db = openStore();
}

void StoreFixture::TearDown()
{
    m_db.reset();
    m_ui.reset();
}

std::unique_ptr<TMiniDB> StoreFixture::openStore()
{
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->open(m_dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    return db;
}

int64_t StoreFixture::record(int recordClass, const QList<std::pair<QByteArray, QString>>& values)
{
    const int64_t id = m_db->newRecord(recordClass);
    for (const auto& [key, value] : values)
        m_db->setValueW(id, key, value);
    m_db->flushCache();
    return id;
}

} // namespace morvek::test
