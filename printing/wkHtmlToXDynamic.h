#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The wkhtmltopdf converter: the wkhtmltox library when one is configured, checked by size and SHA-1 and bound
// at run time, else the wkhtmltopdf program. Where they are comes only from a machine-level settings file that
// users cannot write: never from the data file or the data folder.
namespace wkHtmlToXDynamic {

struct wkhtmltopdf_global_settings;
struct wkhtmltopdf_object_settings;
struct wkhtmltopdf_converter;

// The library's published interface, in binding order.
struct TEntryPoints
{
    int (*init)(int useGraphics) = nullptr;
    wkhtmltopdf_global_settings* (*createGlobalSettings)() = nullptr;
    int (*setGlobalSetting)(wkhtmltopdf_global_settings*, const char*, const char*) = nullptr;
    wkhtmltopdf_object_settings* (*createObjectSettings)() = nullptr;
    int (*setObjectSetting)(wkhtmltopdf_object_settings*, const char*, const char*) = nullptr;
    wkhtmltopdf_converter* (*createConverter)(wkhtmltopdf_global_settings*) = nullptr;
    void (*addObject)(wkhtmltopdf_converter*, wkhtmltopdf_object_settings*, const char*) = nullptr;
    int (*convert)(wkhtmltopdf_converter*) = nullptr;
    void (*destroyConverter)(wkhtmltopdf_converter*) = nullptr;
    void (*destroyGlobalSettings)(wkhtmltopdf_global_settings*) = nullptr;
    void (*destroyObjectSettings)(wkhtmltopdf_object_settings*) = nullptr;
};

inline constexpr qint64 ExpectedLibrarySize = 28593152;
inline constexpr char ExpectedLibrarySha1[] = "556cd908bc23f6046e601bb3d69aa603d81cf203";

struct TConverterSettings
{
    QString libraryPath; // empty: the program is used
    qint64 librarySize = ExpectedLibrarySize;
    QByteArray librarySha1 = ExpectedLibrarySha1;
    QString programPath; // empty: "wkhtmltopdf" on the PATH
    int timeLimitSeconds = 120;
};

// "PdfConverter.ini" where ToolRunUnit::machineSettingsFile finds machine-level settings.
QString machineSettingsFile();
// For packagers' test runs and the tests: another machine-level file; '' restores the default.
void setMachineSettingsFile(const QString& path);
TConverterSettings converterSettings();

// Makes the converter usable; a refusal is not remembered, so the next call checks again.
bool initDLL();
bool isDllLoaded();
// The library stays loaded until the process ends.
void freeDLL();
// The library is bound (else the program is used).
bool usesLibrary();
const TEntryPoints& entryPoints();
// The program found by initDLL.
QString programPath();
// Forgets a bound program or library for a fresh start (tests); a loaded library is not unloaded.
void resetForTests();

} // namespace wkHtmlToXDynamic
