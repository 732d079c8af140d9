/*
 * Finds the wkhtmltopdf converter from the machine settings and keeps it in one state for the
 * process. initDLL takes one of two ways: with a library path it checks, loads and binds the
 * library, otherwise it looks up the program and keeps its path. Callers run initDLL first, then
 * ask usesLibrary whether to call the entry points or to start the program at programPath. A
 * success is answered at once on later calls, while a failure is tried again in full.
 */
#include "printing/wkHtmlToXDynamic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/HashUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "printing/ToolRunUnit.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wkHtmlToXDynamic {

namespace {

constexpr int RejectedFileText = 67;
constexpr int CannotLoadText = 168;
const QString Place = QStringLiteral("wkHtmlToXDynamic.initDLL()");

struct State
{
    // Set only after every entry point is bound and init has succeeded, so a handle here means the
    // entries can be called. It is not set together with programFound, because initDLL stops at
    // the first success.
    void* handle = nullptr;
    bool failed = false;
    bool programFound = false;
    QString program;
    TEntryPoints entries;
    QString settingsOverride;
};

State& state()
{
    static State s;
    return s;
}

void logFailure(TStandardResult code, const QString& text, const QString& path)
{
    TStatusMsgList::addEntry(StatusLog(), 3, code, Place, text, path);
}

// Reads the file through one descriptor, checks size and digest of exactly those bytes and loads the same
// open file, so that no other file can be swapped in between check and load.
void* loadCheckedLibrary(const TConverterSettings& settings)
{
    const QString& path = settings.libraryPath;
    // A relative name would depend on the working folder.
    if (!QFileInfo(path).isAbsolute())
        return nullptr;
    // The close-on-exec flag keeps programs started meanwhile from inheriting the descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    const QByteArray digest = HashUnit::sha1ToHex(HashUnit::sha1OfString(bytes));
    const qint64 size = bytes.size();
    // Frees the copy, about 28.6 million bytes at the expected size, before a message waits or the
    // library is loaded.
    bytes = QByteArray();
    // Size and digest must both match. The configured digest is lower-cased, so it may be written
    // in capitals.
    if (size != settings.librarySize || digest != settings.librarySha1.toLower()) {
        ::close(fd);
        MsgDlgUnit::showError(LngUnit::lngTextById(RejectedFileText) + QLatin1Char('\r') + path);
        return nullptr;
    }
    const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(fd);
    // A library that an earlier attempt could not unload would be handed back under the same name or file
    // instead of the bytes just checked.
    void* handle = nullptr;
    // RTLD_NOLOAD finds just a library that is already loaded, but still counts as a use, which
    // dlclose gives back. The handle then stays null and the load is refused.
    if (void* stale = ::dlopen(fdPath.constData(), RTLD_NOW | RTLD_NOLOAD))
        ::dlclose(stale);
    else
        handle = ::dlopen(fdPath.constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (!handle)
        MsgDlgUnit::showError(LngUnit::lngTextById(CannotLoadText) + QLatin1Char('\r') + path);
    return handle;
}

template <typename F> bool bind(void* handle, const char* name, F& target)
{
    target = reinterpret_cast<F>(::dlsym(handle, name));
    return target != nullptr;
}

bool bindAll(void* handle, TEntryPoints& e)
{
    // The first missing name ends the chain, and the caller drops the half-filled table.
    return bind(handle, "wkhtmltopdf_init", e.init) &&
           bind(handle, "wkhtmltopdf_create_global_settings", e.createGlobalSettings) &&
           bind(handle, "wkhtmltopdf_set_global_setting", e.setGlobalSetting) &&
           bind(handle, "wkhtmltopdf_create_object_settings", e.createObjectSettings) &&
           bind(handle, "wkhtmltopdf_set_object_setting", e.setObjectSetting) &&
           bind(handle, "wkhtmltopdf_create_converter", e.createConverter) &&
           bind(handle, "wkhtmltopdf_add_object", e.addObject) && bind(handle, "wkhtmltopdf_convert", e.convert) &&
           bind(handle, "wkhtmltopdf_destroy_converter", e.destroyConverter) &&
           bind(handle, "wkhtmltopdf_destroy_global_settings", e.destroyGlobalSettings) &&
           bind(handle, "wkhtmltopdf_destroy_object_settings", e.destroyObjectSettings);
}

bool initLibrary(const TConverterSettings& settings)
{
    State& s = state();
    void* handle = loadCheckedLibrary(settings);
    if (!handle) {
        s.failed = true;
        logFailure(rDLLNotFound, {}, settings.libraryPath);
        return false;
    }
    s.failed = false;
    // Binding fills a local table that reaches the shared state only after init has returned 1, so
    // callers don't see a partly bound library.
    TEntryPoints e;
    if (bindAll(handle, e)) {
        if (e.init(0) == 1) {
            s.handle = handle;
            s.entries = e;
            return true;
        }
        logFailure(rDLLError, QStringLiteral("init()==false"), settings.libraryPath);
    }
    s.failed = true;
    ::dlclose(handle);
    logFailure(rDLLFunctionNotFound, {}, settings.libraryPath);
    return false;
}

bool initProgram(const TConverterSettings& settings)
{
    State& s = state();
    QString path = settings.programPath;
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf"));
    const QFileInfo info(path);
    // A program that is missing, or not found on the PATH, is just logged. One that exists but has
    // a relative path, is a folder or cannot be executed also brings a message.
    if (path.isEmpty() || !info.exists()) {
        s.failed = true;
        logFailure(rDLLNotFound, {}, path);
        return false;
    }
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) {
        s.failed = true;
        MsgDlgUnit::showError(LngUnit::lngTextById(CannotLoadText) + QLatin1Char('\r') + path);
        logFailure(rDLLNotFound, {}, path);
        return false;
    }
    s.failed = false;
    s.programFound = true;
    s.program = info.absoluteFilePath();
    return true;
}

} // namespace

QString machineSettingsFile()
{
    if (!state().settingsOverride.isEmpty())
        return state().settingsOverride;
    return ToolRunUnit::machineSettingsFile(QStringLiteral("PdfConverter.ini"));
}

void setMachineSettingsFile(const QString& path)
{
    state().settingsOverride = path;
}

TConverterSettings converterSettings()
{
    TConverterSettings result;
    const QString file = machineSettingsFile();
    // Without the file the defaults hold: no library path, so the program is searched on the PATH,
    // with a limit of 120 seconds.
    if (!QFileInfo(file).isFile())
        return result;
    QSettings ini(file, QSettings::IniFormat);
    result.libraryPath = ini.value(QStringLiteral("wkhtmltox/LibraryPath")).toString();
    bool ok = false;
    const qint64 size = ini.value(QStringLiteral("wkhtmltox/LibrarySize")).toLongLong(&ok);
    // An unreadable number keeps the expected size, just as an empty digest or a limit of 0 keeps
    // its default below.
    if (ok)
        result.librarySize = size;
    const QByteArray sha1 = ini.value(QStringLiteral("wkhtmltox/LibrarySha1")).toString().trimmed().toLatin1();
    if (!sha1.isEmpty())
        result.librarySha1 = sha1;
    result.programPath = ini.value(QStringLiteral("wkhtmltopdf/ProgramPath")).toString();
    const int limit = ini.value(QStringLiteral("wkhtmltopdf/TimeLimitSeconds")).toInt(&ok);
    if (ok && limit > 0)
        result.timeLimitSeconds = limit;
    return result;
}

bool initDLL()
{
    State& s = state();
    // Either field shows that an earlier call succeeded; the settings file is then not read again.
    if (s.handle || s.programFound)
        return !s.failed;
    const TConverterSettings settings = converterSettings();
    return settings.libraryPath.isEmpty() ? initProgram(settings) : initLibrary(settings);
}

bool isDllLoaded()
{
    return state().handle || state().programFound;
}

// Empty, so the handle and the entry points stay usable after the call.
void freeDLL() {}

bool usesLibrary()
{
    return state().handle != nullptr;
}

const TEntryPoints& entryPoints()
{
    return state().entries;
}

QString programPath()
{
    return state().program;
}

void resetForTests()
{
    State& s = state();
    // A library left loaded keeps its descriptor name, which the next load under a reused descriptor would meet
    // as a stale copy.
    if (s.handle)
        ::dlclose(s.handle);
    // The pointers into the closed library are cleared with the handle, and the next initDLL
    // starts from the settings. The override of the settings file is kept.
    s.handle = nullptr;
    s.failed = false;
    s.programFound = false;
    s.program.clear();
    s.entries = {};
}

} // namespace wkHtmlToXDynamic
