/*
 * Manages process-wide state around tests: the dialogs, the clock, HOME and the handler for waits
 * under lock. One silent dialog set serves the whole run; ScopedUi puts its own in front and hands
 * back to it. Undo functions are registered in one list, which a listener runs after each test.
 * The rest reads and writes files, checks copy requests and plants a named pipe served by its own
 * thread.
 */
#include "tests/support/TestSupport.h"

#include "tests/support/UndoAfterEachTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvek::test {

namespace {
platform::ScriptedDialogs* g_quiet = nullptr;
}

void QuietDialogsEnvironment::SetUp()
{
    g_quiet = new platform::ScriptedDialogs(false);
    platform::setDialogs(g_quiet);
}

void QuietDialogsEnvironment::TearDown()
{
    // Taken out of use before the delete, so that no freed set stays installed.
    platform::setDialogs(nullptr);
    delete g_quiet;
    g_quiet = nullptr;
}

platform::ScriptedDialogs& scriptedDialogs()
{
    return *g_quiet;
}

namespace {
std::vector<std::function<void()>>& undos()
{
    static std::vector<std::function<void()>> list;
    return list;
}

class UndoListener : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // The list is not emptied: an undo registered once runs after every later test too, in
        // order of registration.
        for (const std::function<void()>& undo : undos())
            undo();
    }
};
} // namespace

void failOnWaitsUnderLock()
{
    platform::setWaitUnderLockHandler([](const QString& what) {
        ADD_FAILURE() << "Asked while this run holds the write access, so every other workstation waits for the "
                         "answer: "
                      << what.toStdString();
    });
    undoAfterEachTest(&platform::clearWaitsUnderLock);
}

ExpectWaitsUnderLock::ExpectWaitsUnderLock() : m_handler(platform::setWaitUnderLockHandler(nullptr))
{
    platform::clearWaitsUnderLock();
}

ExpectWaitsUnderLock::~ExpectWaitsUnderLock()
{
    platform::setWaitUnderLockHandler(std::move(m_handler));
    platform::clearWaitsUnderLock();
}

void undoAfterEachTest(std::function<void()> undo)
{
    undos().push_back(std::move(undo));
}

::testing::TestEventListener* newUndoListener()
{
    return new UndoListener;
}

ScopedUi::ScopedUi()
{
    platform::setDialogs(&dialogs);
    platform::setClock(&clock);
}

ScopedUi::~ScopedUi()
{
    // Goes back to the run's silent set, not to whichever set stood before, so these objects do
    // not nest.
    platform::setDialogs(g_quiet);
    platform::setClock(nullptr);
}

ScopedHome::ScopedHome() : m_oldHome(qgetenv("HOME"))
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
}

ScopedHome::~ScopedHome()
{
    qputenv("HOME", m_oldHome);
}

QString dataFile(const QString& name)
{
    return QStringLiteral(MORVEK_TEST_DATA) + QLatin1Char('/') + name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failure here ends only this function; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool isCopyRequestOf(const QString& request, const QString& document)
{
    const QString prefix = QStringLiteral("document:");
    if (!request.startsWith(prefix))
        return false;
    const QString handed = request.mid(prefix.size());
    // For /a/List.pdf, "document:/b/List.pdf" passes if the bytes match; /a/List.pdf itself does
    // not.
    return handed != document && QFileInfo(handed).fileName() == QFileInfo(document).fileName() &&
           readFile(handed) == readFile(document);
}

PlantedPipe::PlantedPipe(const QString& path) : m_path(QFile::encodeName(path))
{
    ::unlink(m_path.constData());
    m_planted = ::mkfifo(m_path.constData(), 0666) == 0;
    m_letGo = std::thread([this] {
        using namespace std::chrono_literals;
        int held = -1;
        char drain[4096];
        for (int tick = 1; !m_stop; ++tick) {
            std::this_thread::sleep_for(10ms);
            // Drained at each tick, so that a writer let go does not block on a full pipe.
            while (held >= 0 && ::read(held, drain, sizeof drain) > 0) {
            }
            // 120000 / 10 = 12000 ticks of at least 10 ms: a turn every two minutes or so, while
            // m_stop is read each tick.
            if (tick % (PipeLetGoMs / 10) != 0)
                continue;
            // Counts as the other end for an open waiting on either side; held until the next turn, so that a
            // writer let go writes into it, and a reader then meets the end of the data.
            if (held >= 0)
                ::close(held);
            held = ::open(m_path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        }
        if (held >= 0)
            ::close(held);
    });
}

PlantedPipe::~PlantedPipe()
{
    // The thread uses m_path and m_stop, so it is joined before they are destroyed.
    m_stop = true;
    m_letGo.join();
    ::unlink(m_path.constData());
}

} // namespace morvek::test
