#pragma once

#include "platform/Registry.h"

#include <QString>

// The registry class the program uses.
class TRegistry2 : public platform::Registry
{
public:
    using platform::Registry::Registry;
};

// Values under the program's own key (the registry key of PgmSet); while that key is empty every operation
// fails. No operation shows a message.
namespace RegistryUnit {

// Opens (creating when missing) the key below the chosen root; true when written.
bool writeRegString(bool machine, const QString& name, const QString& value);
// Removes the value under the program's key; true when it is gone (also when it never was there).
bool deleteRegValue(bool machine, const QString& name);
// The value's kind (1 string, 2 expandable string, 3 binary, other kinds without a value) or 0 when the key or
// the value is missing. Strings come as text, a binary value as its bytes, one character per byte.
int readRegValue(bool machine, const QString& name, QString& value);
// Only the two string kinds give text; anything else ''.
void readRegString(QString& value, bool machine, const QString& name);

} // namespace RegistryUnit
