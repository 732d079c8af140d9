#pragma once

#include "foundation/ListUnit.h"

#include <QString>
#include <cstdint>
#include <memory>

class TTable;

// The stocktaking of keys: a template workbook of every key with its stock and an empty count column, and
// the counted workbook read back and booked as the keys' stock.
namespace InventoryTakingUnit {

// One accepted row of a counted template.
class TInvLine : public TObject
{
public:
    int64_t keyId = 0;
    int64_t systemId = 0;
    int32_t counted = 0;
    // The sheet line, 1 = header.
    int32_t lineNo = 0;
    // Books the count as the key's stock (with its history line) when it differs; always true.
    bool apply();
};

class TInvLinesList : public TTypedList<TInvLine>
{
public:
    int32_t emptyRows = 0;
    int32_t uncountedRows = 0;
    int32_t acceptedRows = 0;
    // Fills the list from a read template; false (the message in error) at the first bad row or when nothing
    // was counted.
    bool parse(const TTable& table, QString& error);
    bool apply();
};

// The template's proposed file name: "Schlüssel-Inventur", the date (no path separator in it) and ".xlsx".
QString proposedFileName();
std::unique_ptr<TTable> buildInventoryTable();
// Asks for a file name and writes the template; true when written.
bool exportInventoryTemplate();
QString chooseInventoryFile();
// The question before booking: how many counts are taken and how many rows without one are passed over.
QString bookingQuestion(const TInvLinesList& lines);
// Reads a counted template, asks, and books it; true when booked.
bool importInventory();
// Books the parsed lines under write access and the whole-store lock; false when refused or the save failed.
bool bookInventory(TInvLinesList& lines);
// The last template written (presets the open dialog).
QString& lastTemplateFile();

} // namespace InventoryTakingUnit
