/*
 * Reads, writes and deletes single values below the program's registry key, in the user's or the
 * machine's root. Each operation opens its own TRegistry2, and without a key or a value name it
 * stops before touching the registry. readRegString builds on readRegValue and narrows it to text.
 */
#include "store/RegistryUnit.h"

#include "foundation/PgmSetUnit.h"

namespace RegistryUnit {

namespace {
platform::RegistryRoot rootOf(bool machine)
{
    return machine ? platform::RegistryRoot::LocalMachine : platform::RegistryRoot::CurrentUser;
}
} // namespace

bool writeRegString(bool machine, const QString& name, const QString& value)
{
    const QString& key = PgmSet().registryKey;
    if (key.isEmpty() || name.isEmpty())
        return false;
    TRegistry2 reg(rootOf(machine));
    return reg.openKey(key, true) && reg.writeString(name, value);
}

bool deleteRegValue(bool machine, const QString& name)
{
    const QString& key = PgmSet().registryKey;
    if (key.isEmpty() || name.isEmpty())
        return false;
    TRegistry2 reg(rootOf(machine));
    // A key that holds nothing holds no such value either.
    return !reg.openKeyReadOnly(key) || (reg.openKey(key, false) && reg.deleteValue(name));
}

int readRegValue(bool machine, const QString& name, QString& value)
{
    value.clear();
    const QString& key = PgmSet().registryKey;
    if (key.isEmpty() || name.isEmpty())
        return platform::rvkNone;
    TRegistry2 reg(rootOf(machine));
    if (!reg.openKeyReadOnly(key))
        return platform::rvkNone;
    // The kind decides how the data is read: binary bytes become one Latin-1 character each, and
    // other kinds leave value empty while their kind is still returned.
    const platform::RegistryValueKind kind = reg.valueKind(name);
    if (kind == platform::rvkString || kind == platform::rvkExpandString)
        value = reg.readString(name);
    else if (kind == platform::rvkBinary)
        value = QString::fromLatin1(reg.readBinaryData(name));
    return kind;
}

void readRegString(QString& value, bool machine, const QString& name)
{
    const int kind = readRegValue(machine, name, value);
    // Binary data has filled value by now, so it is cleared here.
    if (kind != platform::rvkString && kind != platform::rvkExpandString)
        value.clear();
}

} // namespace RegistryUnit
