#pragma once

#include "foundation/ErrorUnit.h"
#include "foundation/SLUnit.h"

#include <QString>

// A name=value text kept outside the data file. Names compare without regard to case.
class TSettingsStore
{
public:
    enum State : int
    {
        NeverLoaded = 0,
        FileMissing = 1,
        LoadFailed = 2,
        Loaded = 3
    };

    TSettingsStore() = default;
    virtual ~TSettingsStore() = default;
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // The value of a name ('' when absent), and setting it in memory; true when the list changed. A value the
    // list's code page cannot hold moves the whole list to UTF-8 rather than lose characters.
    QString value(const QString& name) const;
    bool setValue(const QString& name, const QString& value);
    // Replaces all lines by the lines of a text (CR LF, LF or CR between them).
    void setText(const QString& text);
    // The lines joined by CR LF.
    QString text() const;

    int state = NeverLoaded;
    int loadTime = 0; // seconds since local midnight of the last (re)load
    TQStringList values;
    QString fileName;
};

class TIniFileStore : public TSettingsStore
{
public:
    // 12 without a file name (nothing changes); otherwise the result of reading the file, 9 when read.
    TStandardResult loadFromFile(const QString& fileName = {});
};

// The text of the registry value "ini" under the program's key.
class TRegistryIniStore : public TSettingsStore
{
};

namespace SettingsStoreUnit {

// The four stores of the run.
TIniFileStore& dataIniStore();
TIniFileStore& programIniStore();
TRegistryIniStore& machineRegistryStore();
TRegistryIniStore& userRegistryStore();
// Forgets everything the four stores hold, as at the start of a run.
void resetStores();

} // namespace SettingsStoreUnit
