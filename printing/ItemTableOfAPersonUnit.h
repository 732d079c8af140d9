#pragma once

#include "foundation/TableUnit.h"
#include "store/UnitMorvek100/RecordLookups.h"

#include <QList>
#include <QString>
#include <cstdint>

class TDoneTransfersList;
class TOwnerInfo;

// The table of one person's keys and key bunches: the list of handover protocols and loan overviews, and the
// persons page's keys grid. Each possession's row carries that possession as its linked object.
class TItemTableOfAPerson : public TTable
{
public:
    using TNaming = UnitMorvek100::TNaming;

    int64_t personId = 0;
    // 0, or 1 once a header row was added.
    int32_t firstDataRow = 0;
    // How the last fill named records: the persons page's grid is a list, which names only the keys, doors,
    // buildings and cabinets the user sees; a protocol is a document and names them all.
    TNaming naming = TNaming::Document;

    // One row (without cells) per possession the person holds of every linked key and key bunch, lost and
    // damaged ones included.
    void loadPossessions(int64_t person);
    void addHeaderRow(const QList<int32_t>& columns);
    // The cells of the columns for one possession, named as the table names; bunchContent marks a key listed under
    // its bunch.
    void addPossessionRow(TTableRow* row, const QList<int32_t>& columns, int64_t keyId, int64_t person,
                          const TOwnerInfo& possession, bool bunchContent, const QString& returnDate);
    void fillForPerson(int64_t person, const QString& columnsText, bool withHeader, bool listBunchContent,
                       bool includeLost, bool allCabinets, TNaming naming);
    void fillFromTransfers(const TDoneTransfersList* transfers, bool withHeader, bool listBunchContent,
                           bool allCabinets);
};

namespace ItemTableOfAPersonUnit {

// Column codes. A stored list writes each code in base 32 with the bit 0x40000000 added.
enum ItemColumn : int32_t
{
    icKey = 1,
    icCopyId = 2,
    icLockingSystem = 3,
    icQuantity = 4,
    icIssuedOn = 5,
    icDeadline = 6,
    icCabinet = 7,
    icHook = 8,
    icLocking = 9,
    icDocument = 10,
    icRemark = 11,
    icDoor = 12,
    icArea = 13,
    icBuilding = 14,
    icRoomNumber = 15,
    icRoom = 16,
    icConfirmed = 17,
    icReturnDate = 18,
};
inline constexpr int32_t CodeBit = 0x40000000;

// The codes of a stored list in text order; items that are not numbers or lack the bit are left out.
QList<int32_t> parseColumnCodes(const QString& text);
// The stored form of one code ("1000001" for code 1).
QString columnCodeText(int32_t code);
QString columnHeader(int32_t code);

} // namespace ItemTableOfAPersonUnit

namespace ItemTableOfAPersonUnit {
// Whether key bunches are listed with the keys on them (the persons page's menu switch); the loan overview
// follows it.
inline bool listBunchContent = false;
} // namespace ItemTableOfAPersonUnit
