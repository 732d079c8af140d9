#include "tests/support/TestSupport.h"

#include "tests/support/UndoAfterEachTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        for (const std::function<void()>& undo : undos())
            undo();
    }
};
} // namespace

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
    return handed != document && QFileInfo(handed).fileName() == QFileInfo(document).fileName() &&
           readFile(handed) == readFile(document);
}

} // namespace morvek::test
