/*
 * Finds the program's ini file and reads and writes single settings through stores that
 * SettingsStoreUnit holds and all callers share. A read asks the command line first, then a store
 * that iniFileStore loads on demand. A write changes the store in memory, then saves its whole
 * list. The file search also sets the flag telling whether the ini file lies beside the program,
 * which getDataPathSetting needs. Run modes must be set before the writes they are meant to hold
 * back.
 */
#include "store/PgmIniUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "platform/SystemInfo.h"
#include "store/RegistryUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace PgmIniUnit {

namespace {
const QString IniName = QStringLiteral("Morvek.ini");
constexpr int CsidlAppData = 26;
constexpr int CsidlCommonAppData = 35;
constexpr int RegistryStoreMaxAge = 5;

bool g_sandboxMode = false;
bool g_timeTravelMode = false;
bool g_iniBesideProgram = false;

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(platform::toNativePath(path)).isFile();
}

bool folderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(platform::toNativePath(path)).isDir();
}

// Up to and including the last delimiter.
QString folderPart(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i]))
            return path.left(i + 1);
    return {};
}

QString appDataIni(int csidl)
{
    const QString base = FileCtrl2::getSpecialFolder(csidl);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Velmo/Morvek/") + IniName;
}

// The recorded program file of one root with its extension replaced by ".ini", when that file exists.
QString iniBesideRecordedProgram(bool machine)
{
    QString exec;
    RegistryUnit::readRegString(exec, machine, QStringLiteral("Exec"));
    if (exec.isEmpty())
        return {};
    // A dot starts an extension only after the first character of the file name. For
    // "C:\App\Prog.exe" the folder has 7 characters and the dot stands at 11, giving
    // "C:\App\Prog.ini"; for "C:\a.b\Prog" the dot at 4 lies in the folder, so ".ini" is appended
    // to the whole path.
    const qsizetype dot = exec.lastIndexOf(QLatin1Char('.'));
    const QString folder = folderPart(exec);
    const QString ini = (dot > folder.size() ? exec.left(dot) : exec) + QStringLiteral(".ini");
    return fileExists(ini) ? ini : QString();
}

enum class PathKind
{
    None,
    DataPath,
    DocPath
};

PathKind pathKindOf(const QString& name)
{
    if (name.isEmpty() || (name[0] != QLatin1Char('D') && name[0] != QLatin1Char('d')))
        return PathKind::None;
    const QString upper = name.toUpper();
    if (upper == QLatin1String("DATAPATH"))
        return PathKind::DataPath;
    if (upper == QLatin1String("DOCPATH"))
        return PathKind::DocPath;
    return PathKind::None;
}

// DataPath says where the data folder is, so it cannot be looked up in that folder's own ini file:
// it goes to the program's store whatever dataFolder says.
TIniFileStore& storeFor(PathKind kind, bool dataFolder)
{
    return iniFileStore(kind != PathKind::DataPath && dataFolder);
}

QString trimmedBelow33(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() < 33)
        ++start;
    while (end > start && text[end - 1].unicode() < 33)
        --end;
    return text.mid(start, end - start);
}

// The whole list in the system ANSI code page with CR LF, put in place through a temporary file.
bool saveStore(const TIniFileStore& store)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (SLUnit::writeLinesToHandle(buffer, &store.values) < 0)
        return false;
    // The user's own folder of the program's settings may not be there yet.
    if (!QDir().mkpath(QFileInfo(platform::toNativePath(store.fileName)).path()))
        return false;
    const TStandardResult result = FileCtrl2::writeFileAtomic(store.fileName, bytes);
    if (result != rOk)
        StatusLog()->addEntry(3, result, QStringLiteral("PgmIniUnit.writeIniValue()"),
                              QStringLiteral("Cannot write the ini file"), store.fileName);
    return result == rOk;
}
} // namespace

void setRunModes(bool sandbox, bool timeTravel)
{
    g_sandboxMode = sandbox;
    g_timeTravelMode = timeTravel;
}

bool sandboxMode()
{
    return g_sandboxMode;
}
bool timeTravelMode()
{
    return g_timeTravelMode;
}
bool iniBesideProgram()
{
    return g_iniBesideProgram;
}

void programIniFile(QString& path, bool check, bool useRegistry)
{
    // Joined without a delimiter, so programFolder must already end in one.
    path = PgmSet().programFolder + IniName;
    if (!check)
        return;
    if (fileExists(path)) {
        g_iniBesideProgram = true;
        return;
    }
    for (int csidl : {CsidlAppData, CsidlCommonAppData}) {
        path = appDataIni(csidl);
        if (fileExists(path))
            return;
    }
    g_iniBesideProgram = false;
    // The loop left the last application-data path here, which names no existing file.
    path.clear();
    if (useRegistry) {
        path = iniBesideRecordedProgram(false);
        if (path.isEmpty())
            path = iniBesideRecordedProgram(true);
    }
}

void iniFolder(QString& folder)
{
    QString path;
    programIniFile(path, true, true);
    folder = folderPart(path);
}

void programIniFileName(QString& path)
{
    TIniFileStore& store = SettingsStoreUnit::programIniStore();
    if (store.fileName.isEmpty())
        iniFileStore(false);
    path = store.fileName;
}

TIniFileStore& iniFileStore(bool dataFolder)
{
    TIniFileStore& store = dataFolder ? SettingsStoreUnit::dataIniStore() : SettingsStoreUnit::programIniStore();
    if (store.state == TSettingsStore::Loaded)
        return store;
    if (dataFolder) {
        const QString& folder = PgmSet().dataFolder;
        if (folder.isEmpty())
            return store; // tried again once the data folder is known
        store.loadFromFile(FileCtrl2::withTrailingDelimiter(folder) + IniName);
    } else {
        QString name = store.fileName;
        if (name.isEmpty())
            programIniFile(name, true, true);
        // A program that runs without an installation has no ini file anywhere yet: it is made in the user's own
        // application-data folder once a setting is written, where the lookup finds it while none stands beside
        // the program. Beside a program that others start too, it would hide each one's own file from then on.
        if (name.isEmpty())
            name = appDataIni(CsidlAppData);
        store.loadFromFile(name);
    }
    // Without this the store would be loaded again at each call instead of answering from memory.
    // Other states stay as they are, so writeIniValue can tell them apart.
    if (store.state == TSettingsStore::FileMissing)
        store.state = TSettingsStore::Loaded;
    return store;
}

TRegistryIniStore& registryIniStore(bool machine)
{
    TRegistryIniStore& store =
        machine ? SettingsStoreUnit::machineRegistryStore() : SettingsStoreUnit::userRegistryStore();
    const int now = ParamsUnit::secondsSinceMidnight();
    // The sign of the difference is dropped because the clock starts again at midnight: a copy
    // loaded at second 86398 and asked for at second 1 differs by 86397 and is read again. A load
    // time of 0 never counts as fresh.
    if (store.state == TSettingsStore::Loaded && store.loadTime > 0 &&
        std::abs(now - store.loadTime) < RegistryStoreMaxAge)
        return store;
    store.fileName = QStringLiteral("ini");
    QString text;
    RegistryUnit::readRegString(text, machine, QStringLiteral("ini"));
    store.setText(text);
    store.state = TSettingsStore::Loaded;
    store.loadTime = now;
    return store;
}

void readIniValue(QString& value, bool dataFolder, const QString& name)
{
    value.clear();
    if (name.isEmpty())
        return;
    const PathKind kind = pathKindOf(name);
    value = ParamsUnit::pgmParams().getParamValue(name);
    if (!value.isEmpty()) {
        if (kind != PathKind::None) {
            // A relative path from the command line starts at the program folder, a stored one at
            // the folder of the ini file that holds it.
            PgmSetUnit::expandUserName(value);
            FileCtrl2::makeAbsolutePath(PgmSet().programFolder, value);
        }
        return;
    }
    const TIniFileStore& store = storeFor(kind, dataFolder);
    value = store.value(name);
    if (kind == PathKind::None || value.isEmpty())
        return;
    QString unquoted;
    // Trimmed twice: first so that the quotes stand at the ends, where unquote looks for them,
    // then to drop blanks inside them. A stored " Data " with blanks around its quotes loses the
    // outer blanks, the quotes and the inner blanks in turn, leaving Data.
    unquote(unquoted, trimmedBelow33(value));
    value = trimmedBelow33(unquoted);
    PgmSetUnit::expandUserName(value);
    FileCtrl2::makeAbsolutePath(folderPart(store.fileName), value);
}

bool writeIniValue(bool dataFolder, const QString& name, const QString& value)
{
    if (name.isEmpty())
        return false;
    // Success is reported without touching the store, so later reads go on giving the earlier
    // value.
    if (g_sandboxMode || g_timeTravelMode)
        return true;
    TIniFileStore& store = storeFor(pathKindOf(name), dataFolder);
    if (store.value(name) == value)
        return true;
    store.setValue(name, value);
    // A store whose load ended in any other state is not saved, since its list may lack what the
    // file holds.
    const bool writable = store.state == TSettingsStore::FileMissing || store.state == TSettingsStore::Loaded;
    if (!writable || store.fileName.isEmpty())
        return false;
    // An existing file may be rewritten; a new one is made only when systemFilesPresent is set.
    if (!fileExists(store.fileName) && !PgmSet().systemFilesPresent)
        return false;
    return saveStore(store);
}

void readRegistryIniValue(QString& value, const QString& name)
{
    value = registryIniStore(false).value(name);
}

bool writeRegistryIniValue(const QString& name, const QString& value)
{
    if (g_sandboxMode)
        return true;
    TRegistryIniStore& store = registryIniStore(false);
    if (store.value(name) == value)
        return true;
    store.setValue(name, value);
    // The list goes back as one string value, so changing one name rewrites all of them. When this
    // fails, the changed copy still answers reads until it is next taken from the registry.
    return RegistryUnit::writeRegString(false, QStringLiteral("ini"), store.text());
}

void getDataPathSetting(QString& folder, bool check)
{
    readIniValue(folder, false, QStringLiteral("DataPath"));
    folder = FileCtrl2::withTrailingDelimiter(folder);
    if (!check || folder.isEmpty())
        return;
    // A missing folder is made only when the ini file lies beside the program; otherwise the
    // setting is dropped without a message. The setting is read first because loading the store
    // may run the search that sets the flag.
    if (!g_iniBesideProgram && !folderExists(folder)) {
        folder.clear();
        return;
    }
    if (QDir().mkpath(platform::toNativePath(folder)))
        return;
    const QString text = QStringLiteral("Cannot create DATA folder");
    StatusLog()->addEntry(3, rCannotCreateFolder, QStringLiteral("PgmIniUnit.getDataPathSetting()"), text, folder);
    platform::MessageRequest request;
    request.kind = platform::MessageKind::Error;
    request.text = text + QChar(13) + folder;
    platform::dialogs().showMessage(request);
    folder.clear();
}

void defaultDataFolder(QString& folder)
{
    QString base;
    iniFolder(base);
    folder.clear();
    // The user's own ini file holds no data beside it: the data shipped with the program stay found once a
    // setting of the user's made it.
    for (const QString& at : {base, PgmSet().programFolder}) {
        if (at.isEmpty())
            continue;
        // Both names are tried in one place before the next, so "DemoData" beside the ini file
        // wins over "Data" in the program folder.
        for (const char* sub : {"Data", "DemoData"}) {
            const QString candidate = FileCtrl2::withTrailingDelimiter(at) + QLatin1String(sub) + QLatin1Char('/');
            if (fileExists(candidate + QStringLiteral("Data.vdb"))) {
                folder = candidate;
                return;
            }
        }
    }
}

void unquote(QString& out, const QString& text)
{
    // The size test keeps a lone quote character, which is both first and last, from being taken
    // for a pair. Only the outer pair goes: ""a"" becomes "a".
    if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"'))
        out = text.mid(1, text.size() - 2);
    else
        out = text;
}

} // namespace PgmIniUnit
