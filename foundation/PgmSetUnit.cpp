/*
 * Records once per run where the executable lies, with a fresh id, then starts programs, sets the
 * process priority and swaps text markers for the data folder or the user name. The record behind
 * PgmSet() is shared: a restart takes the executable from it, and the placeholder functions read
 * its data folder, which starts out empty and must be set before they can translate a path. The
 * priority state is kept apart, in two variables of its own.
 */
#include "foundation/PgmSetUnit.h"

#include "foundation/BasicsUnit.h"
#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {
const QString Placeholder = QStringLiteral("*DataPath*");

QString runningExecutable()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? self.canonicalFilePath() : QString();
}

void fillStartFields(TPgmSet& s)
{
    s.exeFile = runningExecutable();
    // Without a known executable the folders stay empty instead of becoming a lone "/".
    s.programFolder = s.exeFile.isEmpty() ? QString() : QFileInfo(s.exeFile).absolutePath() + QLatin1Char('/');
    s.baseFolder = s.programFolder;
    s.runGuid = QUuid::createUuid();
}

enum class Priority
{
    Unset,
    Normal,
    High
};
Priority g_priority = Priority::Unset;
int g_priorityCalls = 0;

void setPriority(Priority p)
{
    // Unset equals neither class, so the first request reaches the system even for Normal; High,
    // High, Normal from the start makes two calls.
    if (g_priority == p)
        return;
    ++g_priorityCalls;
    platform::setProcessPriority(p == Priority::High);
    g_priority = p;
}

// A command-line argument without its optional leading "-", "/" or "\" and without "=value" or ":value".
QString argumentName(const QString& arg)
{
    QString a = arg;
    if (!a.isEmpty() && (a[0] == QLatin1Char('-') || a[0] == QLatin1Char('/') || a[0] == QLatin1Char('\\')))
        a.remove(0, 1);
    const qsizetype cut = a.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return cut >= 0 ? a.left(cut) : a;
}
} // namespace

TPgmSet& PgmSet()
{
    // The record is filled through a parameter because calling PgmSet() inside this initializer
    // would re-enter the unfinished static.
    static TPgmSet s = [] {
        TPgmSet t;
        fillStartFields(t);
        return t;
    }();
    return s;
}

namespace PgmSetUnit {

QString getExeName()
{
    return PgmSet().exeFile;
}

bool runProgram(const QString& exe, const QStringList& args, ShowCommand, bool wait)
{
    if (exe.isEmpty())
        return false;
    return platform::startProgram(platform::toNativePath(exe), args, wait);
}

bool runProgramElevated(const QString& exe, const QStringList&)
{
    StatusLog()->addEntry(2, rErr, QStringLiteral("PgmSetUnit.runProgramElevated()"),
                          QStringLiteral("Starting a program with administrator rights is not available"), exe);
    return false;
}

QStringList restartArguments(const QStringList& args, bool addMultistart)
{
    QStringList out = args;
    if (addMultistart) {
        // Names are compared without prefix, value or case, so "/MultiStart=1" already counts and
        // no second one is added.
        const bool present = std::any_of(args.begin(), args.end(), [](const QString& a) {
            return argumentName(a).compare(QLatin1String("multistart"), Qt::CaseInsensitive) == 0;
        });
        if (!present)
            out.append(QStringLiteral("multistart"));
    }
    return out;
}

bool restartProgram(const QStringList& args, bool addMultistart)
{
    TPgmSet& s = PgmSet();
    // An executable not found earlier is looked up again; this refill also resets baseFolder and
    // renews runGuid.
    if (s.exeFile.isEmpty())
        fillStartFields(s);
    return runProgram(s.exeFile, restartArguments(args, addMultistart), ShowCommand::Normal, false);
}

void setHighPriority()
{
    setPriority(Priority::High);
}
void setNormalPriority()
{
    setPriority(Priority::Normal);
}
int prioritySystemCalls()
{
    return g_priorityCalls;
}

void appendCmdLineParam(QString& commandLine, const QString& argument)
{
    if (argument.isEmpty())
        return;
    if (argument.startsWith(QLatin1Char('"'))) {
        commandLine += QLatin1Char(' ') + argument;
        return;
    }
    // Any code up to 32 counts as a blank, so a tab brings quotes as well as a space.
    const bool hasBlank = std::any_of(argument.begin(), argument.end(), [](QChar c) { return c.unicode() <= 32; });
    commandLine += hasBlank ? QStringLiteral(" \"") + argument + QLatin1Char('"') : QLatin1Char(' ') + argument;
}

QString dataPathToPlaceholder(const QString& path)
{
    const QString& d = PgmSet().dataFolder;
    const qsizetype n = d.size();
    if (n > 0 && path.size() >= n && path.left(n).compare(d, Qt::CaseInsensitive) == 0)
        return Placeholder + path.mid(n - 1);
    return path;
}

bool hasDataPathPlaceholder(const QString& text)
{
    return text.startsWith(QLatin1Char('*')) && text.left(10).toUpper() == QLatin1String("*DATAPATH*");
}

QString placeholderToDataPath(const QString& text)
{
    if (!hasDataPathPlaceholder(text))
        return text;
    const QString& d = PgmSet().dataFolder;
    if (d.isEmpty())
        return {};
    QString rest = text.mid(10);
    if (rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return d + rest;
}

QString getUserName()
{
    const QString name = platform::userName();
    if (name.size() < 2 || name.size() > 256)
        return {};
    return name;
}

void expandUserName(QString& text)
{
    if (!text.contains(QLatin1Char('*')))
        return;
    const QString name = getUserName();
    // A name under 2 or over 256 characters arrives here as empty, and the marker then stays in
    // the text.
    if (name.isEmpty())
        return;
    text.replace(QStringLiteral("*UserName*"), name, Qt::CaseInsensitive);
}

} // namespace PgmSetUnit

namespace DebugUnit {

QString debugState()
{
    return QStringLiteral("gDebug:OFF\r");
}

void debugMessage(const QString& text)
{
    platform::plainMessage(text);
}

} // namespace DebugUnit
