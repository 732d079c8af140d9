#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Pieces of counted records: stock in storage ("cnt"), total ("total", for cylinders formerly "ccnt"), minimum
// ("min"), pieces moved between a record and its copies, pieces per key cabinet (link attributes "ct" and
// "tl") and the engraving ids of a key's marked copies ("embs"). A cylinder keeps no stock: its available
// pieces are its total less its doors and the pieces held outside storage. Operations that write expect the
// caller to hold write access, except moveQuantityToCopy, which takes it itself. A class of 0 is looked up.
namespace UnitMorvek100 {

// A count as stored: a whole number, blanks around it allowed; false (n 0) when it is none.
bool toNumber(const QString& text, int32_t& n);
int32_t numberOr0(const QString& text);

QString getTotalText(int64_t id);
// 1 when no total is stored, 0 when it is not a number.
int32_t getTotalCount(int64_t id);
QString getTotalTextOfRecord(int64_t id);
int32_t getAvailableCount(int64_t cylinderId, bool notBelowZero);
QString getStockText(int64_t id, int recordClass);
int32_t getStockCount(int64_t id, int recordClass);
void setStockText(int64_t id, const QString& text, int recordClass);
bool isBelowMinimum(int64_t id, bool orEqual);

// Moves n pieces (negative: back) from the mother's stock into the copy, inside write access and with both
// records locked; false when there is no mother, access was refused or another workstation edits either
// record (then nothing moved and the refusal was shown).
bool moveQuantityToCopy(int64_t copyId, int32_t n);
// Gives up to n pieces of the copy's stock back to its mother; the copy's total afterwards.
int32_t takeFromStock(int64_t copyId, int32_t n);

void addToCabinetCount(int64_t keyId, int64_t cabinetId, int32_t delta);
void addToCabinetTotal(int64_t keyId, int64_t cabinetId, int32_t delta);
// Bit 1: the cabinets' counts do not add up to countText; bit 2: their totals do not add up to totalText.
int checkCabinetCounts(int64_t keyId, const QString& countText, const QString& totalText, int32_t& sumCount,
                       int32_t& sumTotal);

void fillEmbeddedList(int64_t id, QStringList& list);
void setEmbsEntry(int64_t id, const QString& engravingId, const QString& value);

// Whether to warn before a change makes a stock negative: always.
inline bool returnTrue(int64_t /*record*/)
{
    return true;
}

} // namespace UnitMorvek100
