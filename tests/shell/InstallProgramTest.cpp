/*
 * Builds a setup from the real program, installs with it and starts the result, each step as a
 * separate process. The fixture gives these processes an environment whose home, data and runtime
 * folders lie in a temporary folder, so the steps find each other's files there. Two small parsers
 * read the program paths back out of the desktop entries and the uninstall key. The steps depend
 * on one another in order, so a failed one ends the test with the process's error output.
 */
#include "shell/InstallUnit.h"
#include "store/MiniDBUnit.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace morvek::test {
namespace {

// The program path of a desktop entry's "Exec" line: its first argument, quoted or not, unescaped.
QString execProgram(const QString& exec)
{
    // An unquoted line ends its program at the first blank.
    if (!exec.startsWith(QLatin1Char('"')))
        return exec.section(QLatin1Char(' '), 0, 0);
    QString path;
    // Starts behind the opening quote and stops at the closing one. A backslash makes the next
    // character literal, so "/opt/a\"b/morvek" with its quotes gives /opt/a"b/morvek; a backslash
    // at the very end is kept.
    for (qsizetype i = 1; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('\\') && i + 1 < exec.size())
            path += exec.at(++i);
        else if (c == QLatin1Char('"'))
            break;
        else
            path += c;
    }
    return path;
}

// Takes the first line that starts with the key and "=", and turns \s back into a blank. A missing
// key gives an empty text, which later fails the path comparison instead of passing unnoticed.
QString keyValue(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).replace(QStringLiteral("\\s"), QStringLiteral(" "));
    return {};
}

// The real program, made into a setup file and installed by that file into a prefix below a private home, as
// a user would do it.
class InstallProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.path() + QStringLiteral("/home");
        runtime = m_dir.path() + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(runtime));
        // The runtime folder has to belong to its user alone, as the desktop conventions demand of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Starts from the real environment, so settings the program may need stay, and replaces
        // only what would lead to the user's own folders or screen.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    }
    // Runs a program to its end; its exit code, -1 when it did not end by itself.
    int run(const QString& program, const QStringList& args, QByteArray* errors = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, args);
        // Also false when the program could not be started. This way out leaves the caller's error
        // text untouched.
        if (!p.waitForFinished(2 * morvek::test::HangMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (errors)
            *errors = p.readAllStandardError();
        // After a crash the exit code means nothing, so it is reported as -1 too.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    QString home;
    QString runtime;
    QProcessEnvironment m_env;
};

// Copies a folder with everything below it.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Folders are copied by recursion, files directly. QFile::copy does not overwrite, so the
        // target must be new; the first failure stops the copy and leaves the part already made.
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

TEST_F(InstallProgramTest, TheInstalledProgramStartsFromEveryEntryAndShowsItsLoginPage)
{
    // The program folder as a release has it: the program without its debugging data, the read-me and the
    // system files.
    const QFileInfo built(QStringLiteral(MORVEK_PROGRAM));
    const QString staged = m_dir.path() + QStringLiteral("/staged/");
    // This copy also creates the staged folder, which the read-me and the program then need.
    ASSERT_TRUE(copyFolder(built.absolutePath() + QStringLiteral("/System"), staged + QStringLiteral("System")));
    ASSERT_TRUE(
        QFile::copy(built.absolutePath() + QStringLiteral("/ReadMe.txt"), staged + QStringLiteral("ReadMe.txt")));
    const QString program = staged + QStringLiteral("morvek");
    // Stripping only makes the file smaller: without objcopy, or when it fails, the program is
    // copied as built.
    if (QStandardPaths::findExecutable(QStringLiteral("objcopy")).isEmpty() ||
        QProcess::execute(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), built.filePath(), program}) !=
            0) {
        ASSERT_TRUE(QFile::copy(built.filePath(), program));
    }
    QByteArray errors;
    // Run from the staged folder, the program packs itself and its neighbours and puts the setup
    // on the private home's desktop.
    ASSERT_EQ(run(program, {QStringLiteral("MakeSetup")}, &errors), 0) << errors.constData();
    const QString setup = home + QStringLiteral("/Desktop/Morvek_v2024-04");
    ASSERT_TRUE(QFileInfo(setup).isExecutable()) << errors.constData();

    TInstallOrderRec order;
    order.DesktopIcon = true;
    order.StartMenu = true;
    order.UninstallEntry = true;
    const QString dest = m_dir.path() + QStringLiteral("/opt/Morvek/");
    order.DestPath8 = dest.toUtf8();
    // Base64 carries the binary order, with its UTF-8 path, as one plain argument.
    const QString text = QString::fromLatin1(InstallUnit::installOrderToCommandStr(order).toBase64());
    ASSERT_EQ(run(setup, {QStringLiteral("action=install.cs"), QStringLiteral("install.cs=") + text}, &errors), 0)
        << errors.constData();
    const QString installed = dest + QLatin1String(InstallUnit::ProgramFileName);
    ASSERT_TRUE(QFileInfo(installed).isFile()) << errors.constData();
    EXPECT_TRUE(QFileInfo(installed).isExecutable());

    // Each entry starts the installed program, none the setup file.
    QStringList programs;
    const QString share = home + QStringLiteral("/.local/share/");
    // The order counts: the menu entry becomes programs.at(1), which is started further down.
    for (const QString& entry :
         {home + QStringLiteral("/Desktop/Morvek.desktop"), share + QStringLiteral("applications/Morvek.desktop")}) {
        const QByteArray bytes = readFile(entry);
        ASSERT_FALSE(bytes.isEmpty()) << entry.toStdString();
        programs << execProgram(keyValue(bytes, "Exec"));
    }
    const QStringList keys = QDir(share + QStringLiteral("Velmo/Morvek/uninstall")).entryList(QDir::Files);
    // The key file's name is not assumed, only that there is exactly one.
    ASSERT_EQ(keys.size(), 1);
    const QByteArray key = readFile(share + QStringLiteral("Velmo/Morvek/uninstall/") + keys.first());
    // The uninstall string is a command with arguments and is parsed; the icon is a bare path and
    // taken whole.
    programs << execProgram(keyValue(key, "UninstallString")) << keyValue(key, "DisplayIcon");
    // Canonical paths are compared, so links do not matter. A missing file yields an empty path,
    // which cannot equal that of the installed program.
    for (const QString& program : programs)
        EXPECT_EQ(QFileInfo(program).canonicalFilePath(), QFileInfo(installed).canonicalFilePath())
            << program.toStdString();

    // Started as the menu starts it, the program reaches its login page, which shows the message it is given.
    const QString data = m_dir.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data));
    {
        // The data must exist before the program is pointed at it, and is closed again so that the
        // program can open it.
        TMiniDB db;
        ASSERT_TRUE(db.open(data, QStringLiteral("Data"), QStringLiteral("Morvek")));
        db.close();
    }
    const QByteArray marker = "login page reached";
    QProcess installedRun;
    installedRun.setProcessEnvironment(m_env);
    installedRun.start(programs.at(1), {QStringLiteral("multistart"), QStringLiteral("datapath=") + data,
                                        QStringLiteral("ShowMsg=") + QString::fromLatin1(marker.toBase64())});
    ASSERT_TRUE(installedRun.waitForStarted());
    QByteArray output;
    const QDeadlineTimer deadline(morvek::test::HangMs);
    // Ends on the marker, the deadline or the program's own end. The output is collected and
    // searched as a whole, so a marker split over two reads is still found.
    while (!output.contains(marker) && !deadline.hasExpired() && installedRun.state() == QProcess::Running) {
        installedRun.waitForReadyRead(200);
        output += installedRun.readAllStandardError();
    }
    // Picks up what was written between the last read and the program's end.
    output += installedRun.readAllStandardError();
    EXPECT_TRUE(output.contains(marker)) << output.constData();
    // The login page would wait for a user, so the program is ended here, and waited for before
    // its folder is removed.
    installedRun.kill();
    installedRun.waitForFinished();
}

} // namespace
} // namespace morvek::test
