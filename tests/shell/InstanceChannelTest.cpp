/*
 * Checks how a second start of the program finds the running one and hands over to it through a
 * local socket. Receiver and sender mostly live in this one process, so messages arrive only while
 * the helpers process Qt events. The tests cover where the socket may lie, who may own it, which
 * messages are kept or dropped, and what a start does when the channel is free, taken, stale or
 * foreign. Each test uses a channel name of its own, so that one left over from another cannot
 * disturb it. The last test starts the real program as a second process.
 */
#include "platform/desktop/InstanceChannel.h"

#include "foundation/LngUnit.h"
#include "platform/ExclusiveFile.h"
#include "shell/MorvekForm.h"
#include "shell/MorvekMain.h"
#include "shell/wmCopyDataUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::InstanceChannel::socketPath;

namespace {

// Lets the channel's connections be served until the condition holds, or it hung.
template <typename Condition> bool serveUntil(Condition condition)
{
    const QDeadlineTimer deadline(morvek::test::HangMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Always uses up the whole time. It serves to show that something does not arrive, for which there
// is no condition to wait on.
void serveFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Start-up services whose event loop only counts that the start reached it.
MorvekMain::TStartServices countingStart(const QString& channel, int& loops)
{
    MorvekMain::TStartServices services;
    services.commWindowName = channel;
    services.runEventLoop = [&loops] {
        ++loops;
        return 0;
    };
    return services;
}

// A raw frame, as any process could send it.
void sendRaw(const QString& name, quint32 kind, quint32 length, const QByteArray& payload)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    ASSERT_TRUE(socket.waitForConnected(1000));
    char head[8];
    qToLittleEndian<quint32>(kind, head);
    qToLittleEndian<quint32>(length, head + 4);
    socket.write(head, 8);
    socket.write(payload);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}

} // namespace

// Looks at the socket file itself: no permission bit for group or others may be set, while the
// owner can write, which connecting requires on Linux.
TEST(InstanceChannelTest, SocketIsPrivateToTheUser)
{
    TReceiveForm receiver;
    ASSERT_EQ(receiver.startReceiving(QStringLiteral("ChanPrivate")), TReceiveForm::StartResult::Receiving);
    const QString path = socketPath(QStringLiteral("ChanPrivate"));
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/'));
    const QFile::Permissions perms = QFileInfo(path).permissions();
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                          QFile::WriteOther | QFile::ExeOther));
    EXPECT_TRUE(perms & QFile::WriteOwner);
}

namespace {

// Environment and temporary folder of one case; restored afterwards.
class ScopedRuntime
{
public:
    ScopedRuntime() : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_tmp(qgetenv("TMPDIR")) {}
    ~ScopedRuntime()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        // qgetenv() returns a null array for a variable that is not set and an empty one for a
        // variable set to nothing. The test keeps the two apart, so an unset TMPDIR is unset
        // again.
        if (m_tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmp);
    }
    // Depends on TMPDIR at the time of the call, so it is to be asked after the variable has been
    // changed. For user id 1000 the folder is called morvek-runtime-1000.
    QString fallback() const
    {
        return QDir(QDir::tempPath()).filePath(QStringLiteral("morvek-runtime-%1").arg(::getuid()));
    }

private:
    QByteArray m_runtime;
    QByteArray m_tmp;
};

// chmod() is not subject to the umask, so the folder gets exactly the given mode.
void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// Without a private runtime folder (su, cron, some remote sessions) the channel must not lie where another
// local user can take it first.
TEST(InstanceChannelTest, OnlyAPrivateFolderOfTheUserHoldsTheSocket)
{
    ScopedRuntime scope;
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QTemporaryDir open;
    setMode(open.path(), 0755);
    for (const QByteArray& runtime : {QByteArray(), QFile::encodeName(open.path())}) {
        qputenv("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(socketPath(QStringLiteral("X")), scope.fallback() + QStringLiteral("/X")) << runtime.constData();
        struct stat st
        {
        };
        // lstat() looks at the entry itself, so a link in this place would be seen as a link and
        // not as the folder it leads to.
        ASSERT_EQ(::lstat(QFile::encodeName(scope.fallback()).constData(), &st), 0);
        // The mask cuts off the file type, which st_mode holds as well.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }

    // The fallback folder made first by someone else, or opened to others: no channel, never a hand-over.
    qunsetenv("XDG_RUNTIME_DIR");
    setMode(scope.fallback(), 0777);
    EXPECT_TRUE(socketPath(QStringLiteral("X")).isEmpty());
    if (::getuid() == 0) {
        // Sets the mode right again so that the foreign owner is the only thing wrong with the
        // folder. Only the superuser can give a folder away, hence the condition around it.
        setMode(scope.fallback(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(scope.fallback()).constData(), 65534, 65534), 0);
        EXPECT_TRUE(socketPath(QStringLiteral("X")).isEmpty());
    }
    // With no usable path the receiver reports Failed and not TakenByOther, and the sending side
    // treats the channel as having no listener.
    TReceiveForm receiver;
    EXPECT_EQ(receiver.startReceiving(QStringLiteral("ChanNoFolder")), TReceiveForm::StartResult::Failed);
    EXPECT_FALSE(platform::InstanceChannel::isListening(QStringLiteral("ChanNoFolder")));
    EXPECT_FALSE(wmCopyDataUnit::NotifyRunningInstance(QStringLiteral("ChanNoFolder")));
}

// A socket of another user in the channel's place (only the superuser can put one into the private folder
// here; another user's listener elsewhere is the same case) never receives the hand-over.
TEST(InstanceChannelTest, AnotherUsersSocketNeverReceivesTheHandOver)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving the socket to another user needs the superuser";
    const QString path = socketPath(QStringLiteral("ChanForeign"));
    QLocalServer foreign;
    ASSERT_TRUE(foreign.listen(path));
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_FALSE(platform::InstanceChannel::isListening(QStringLiteral("ChanForeign")));
    EXPECT_FALSE(platform::InstanceChannel::send(QStringLiteral("ChanForeign"), 2));
    TReceiveForm receiver;
    EXPECT_EQ(receiver.startReceiving(QStringLiteral("ChanForeign")), TReceiveForm::StartResult::Failed);
    // Gives a connection time to show up. The foreign server would list it as pending even if no
    // data had been sent over it.
    serveFor(100);
    EXPECT_FALSE(foreign.hasPendingConnections());
    EXPECT_TRUE(QFileInfo::exists(path)) << "another user's file is not removed either";

    // The program then starts on its own, with a word, instead of ending silently.
    morvek::test::ScopedUi ui;
    int loops = 0;
    MorvekMain::TStartServices services = countingStart(QStringLiteral("ChanForeign"), loops);
    ASSERT_TRUE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")));
    EXPECT_EQ(MorvekMain::runMain({}, services), 0);
    EXPECT_EQ(loops, 1);
    LngEnv()->unloadFiles();
}

// A receiver takes one name for its lifetime: an empty name is ignored, and so is a second name
// once it is receiving. Another receiver on the same name is told that it is taken.
TEST(InstanceChannelTest, StartsOnceAndASecondReceiverFindsTheFirst)
{
    TReceiveForm first;
    EXPECT_EQ(first.startReceiving(QString()), TReceiveForm::StartResult::Ignored);
    ASSERT_EQ(first.startReceiving(QStringLiteral("ChanOnce")), TReceiveForm::StartResult::Receiving);
    EXPECT_EQ(first.startReceiving(QStringLiteral("ChanOther")), TReceiveForm::StartResult::Ignored);
    EXPECT_EQ(first.caption(), QStringLiteral("ChanOnce"));
    TReceiveForm second;
    EXPECT_EQ(second.startReceiving(QStringLiteral("ChanOnce")), TReceiveForm::StartResult::TakenByOther);
    EXPECT_TRUE(platform::InstanceChannel::isListening(QStringLiteral("ChanOnce")));
    EXPECT_FALSE(platform::InstanceChannel::isListening(QStringLiteral("ChanNobody")));
}

TEST(InstanceChannelTest, MessagesWaitForTheCallbackAndOnlyKindTwoActs)
{
    TReceiveForm receiver;
    ASSERT_EQ(receiver.startReceiving(QStringLiteral("ChanKinds")), TReceiveForm::StartResult::Receiving);
    ASSERT_TRUE(wmCopyDataUnit::NotifyRunningInstance(QStringLiteral("ChanKinds")));
    ASSERT_TRUE(wmCopyDataUnit::NotifyRunningInstance(QStringLiteral("ChanKinds")));
    ASSERT_TRUE(platform::InstanceChannel::send(QStringLiteral("ChanKinds"), 0)); // kind 0, no payload: ignored
    ASSERT_TRUE(serveUntil([&] { return receiver.received().size() == 2; }));
    // The message of kind 0 was sent last and may still be on its way when two have arrived, so
    // the test goes on serving before it counts.
    serveFor(100);
    EXPECT_EQ(receiver.received().size(), 2);

    // Arrived before the window listened: one callback empties both.
    TMorvekForm form;
    int calls = 0;
    // No events are processed between setting the callback and the check, so the call for the
    // waiting messages comes from setCallback() itself. One call is enough, as the form takes both
    // messages out.
    receiver.setCallback([&](TReceiveForm& r) {
        ++calls;
        form.onCommReceived(r);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(receiver.received().isEmpty());

    ASSERT_TRUE(platform::InstanceChannel::send(QStringLiteral("ChanKinds"), 1, "bye"));
    ASSERT_TRUE(serveUntil([&] { return calls == 2; }));
    // The form leaves kind 1 alone, so it is called but the message stays in the list with its
    // payload.
    ASSERT_EQ(receiver.received().size(), 1);
    EXPECT_EQ(receiver.indexOfKind(1), 0);
    EXPECT_EQ(receiver.received().first().payload, QByteArray("bye"));
    EXPECT_EQ(receiver.indexOfKind(2), -1);
}

// The limit is 64 * 1024 = 65536 bytes of payload. One byte more is refused by send(), and when a
// raw frame claims that length the receiver drops it; exactly 65536 bytes get through.
TEST(InstanceChannelTest, OversizedFramesAreDropped)
{
    TReceiveForm receiver;
    ASSERT_EQ(receiver.startReceiving(QStringLiteral("ChanBig")), TReceiveForm::StartResult::Receiving);
    EXPECT_FALSE(platform::InstanceChannel::send(QStringLiteral("ChanBig"), 2, QByteArray(64 * 1024 + 1, 'x')));
    sendRaw(QStringLiteral("ChanBig"), 2, 64 * 1024 + 1, QByteArray(100, 'x'));
    ASSERT_TRUE(platform::InstanceChannel::send(QStringLiteral("ChanBig"), 1, QByteArray(64 * 1024, 'y')));
    ASSERT_TRUE(serveUntil([&] { return !receiver.received().isEmpty(); }));
    serveFor(100);
    ASSERT_EQ(receiver.received().size(), 1);
    EXPECT_EQ(receiver.received().first().kind, 1u);
    EXPECT_EQ(receiver.received().first().payload.size(), 64 * 1024);
}

TEST(InstanceChannelTest, StaleSocketGoesOnlyAfterAFailedConnect)
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QString stale = socketPath(QStringLiteral("ChanStale"));
    {
        // bind() creates the socket file and close() does not remove it. As nobody ever listens on
        // it, a connection is refused, and that is the sign that the file may be replaced.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, so that the path copied in without its terminator still ends in a null byte.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(stale);
        std::memcpy(addr.sun_path, p.constData(), p.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(stale));
    TReceiveForm receiver;
    EXPECT_EQ(receiver.startReceiving(QStringLiteral("ChanStale")), TReceiveForm::StartResult::Receiving);

    // A socket that answers is never removed, whoever holds it.
    QLocalServer live;
    ASSERT_TRUE(live.listen(socketPath(QStringLiteral("ChanLive"))));
    TReceiveForm late;
    EXPECT_EQ(late.startReceiving(QStringLiteral("ChanLive")), TReceiveForm::StartResult::TakenByOther);
    EXPECT_TRUE(QFileInfo::exists(socketPath(QStringLiteral("ChanLive"))));
}

// With an instance running, starts with remind and multistart must not signal it, while a plain
// start must do so and end with 0 without reaching its own event loop.
TEST(InstanceChannelTest, StartHandsOverUnlessMultistartOrRemind)
{
    morvek::test::ScopedUi ui;
    ASSERT_TRUE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")));
    TReceiveForm running;
    ASSERT_EQ(running.startReceiving(QStringLiteral("ChanStart")), TReceiveForm::StartResult::Receiving);
    int loops = 0;
    MorvekMain::TStartServices services = countingStart(QStringLiteral("ChanStart"), loops);
    EXPECT_EQ(MorvekMain::runMain({QStringLiteral("remind")}, services), 0);
    EXPECT_EQ(MorvekMain::runMain({QStringLiteral("multistart")}, services), 0);
    // Of the two starts above only one gets as far as the event loop. The count stays at 1 below,
    // when the plain start hands over.
    EXPECT_EQ(loops, 1);
    serveFor(100);
    EXPECT_TRUE(running.received().isEmpty());
    EXPECT_EQ(MorvekMain::runMain({}, services), 0);
    EXPECT_EQ(loops, 1);
    ASSERT_TRUE(serveUntil([&] { return !running.received().isEmpty(); }));
    EXPECT_EQ(running.indexOfKind(2), 0);
    LngEnv()->unloadFiles();
}

TEST(InstanceChannelTest, ChannelTakenDuringStartUpHandsOver)
{
    // Another start holds the channel but does not answer: this one must not open a second window, and ends
    // with a word and a failure code after waiting a while for the other to listen.
    platform::ExclusiveFile lock;
    // Holds the lock file beside the socket without listening on the socket, which is the state of
    // another start caught halfway.
    ASSERT_EQ(lock.open(socketPath(QStringLiteral("ChanRace")) + QStringLiteral(".lock"), true),
              platform::ExclusiveFile::OpenResult::Ok);
    morvek::test::ScopedUi ui;
    int loops = 0;
    MorvekMain::TStartServices services = countingStart(QStringLiteral("ChanRace"), loops);
    EXPECT_EQ(MorvekMain::runMain({}, services), 1);
    EXPECT_EQ(loops, 0);
    // The waiting is measured by the test's own clock and has to add up to at least a second
    // before the start gives up.
    EXPECT_GE(ui.clock.sleptMs(), 1000);
}

// Receives under the channel name the real program uses and starts the program as a child. The
// child inherits the runtime folder, so it computes the same socket path, but it gets a home of
// its own.
TEST(InstanceChannelTest, RealSecondStartSignalsTheRunningInstance)
{
    TReceiveForm running;
    ASSERT_EQ(running.startReceiving(wmCopyDataUnit::CommWindowName), TReceiveForm::StartResult::Receiving);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QByteArray errors;
    const auto start = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MORVEK_PROGRAM), args);
        // Waiting here blocks without processing events, so the child sends its message and ends
        // without any answer from this process. The message is read only later, in serveUntil().
        EXPECT_TRUE(p.waitForFinished(morvek::test::HangMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        errors = p.readAllStandardError();
        return p.exitCode();
    };
    EXPECT_EQ(start({QStringLiteral("remind")}), 0);
    serveFor(200);
    EXPECT_TRUE(running.received().isEmpty());
    EXPECT_EQ(start({}), 0);
    EXPECT_TRUE(errors.contains("Morvek is already running; its window was brought forward.")) << errors.constData();
    ASSERT_TRUE(serveUntil([&] { return !running.received().isEmpty(); }));
    // Exactly one message: the plain start signalled once, and the remind start before it added
    // nothing.
    EXPECT_EQ(running.received().size(), 1);
    EXPECT_EQ(running.indexOfKind(2), 0);
}
