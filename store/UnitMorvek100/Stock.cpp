/*
 * Reads and changes piece counts that are stored as text, in fields of the records and in
 * attributes of the links between keys and cabinets. The stock functions branch on the record
 * class: a cylinder's stock is computed and cannot be set, that of other records is the stored
 * field. moveQuantityToCopy takes write access, then locks both records, and only then reads and
 * writes their counts; takeFromStock goes through it with a negated quantity. The cabinet
 * functions adjust the link attributes or compare their sums with given texts, and the engraving
 * functions unpack and rebuild a list held in one field.
 */
#include "store/UnitMorvek100/Stock.h"

#include "foundation/BasicsUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <algorithm>

namespace UnitMorvek100 {

namespace {
// An entry of "embs" is the engraving id, character 11, the value, and character 9 as its end.
const QChar EmbsValueMark(11);
const QChar EmbsEnd(9);

QString field(int64_t id, const char* key)
{
    const TMiniDB* db = openMainDB();
    return db && id > 0 ? QString::fromUtf8(db->peekValue(id, QByteArray(key))) : QString();
}

// A class given by the caller is taken as it is; only 0 costs a lookup. Without an open store the
// result is 0, which matches no branch for cylinders.
int classOf(int64_t id, int recordClass)
{
    if (recordClass != 0)
        return recordClass;
    const TMiniDB* db = openMainDB();
    return db ? db->classOfId(id) : 0;
}

QString linkAttribute(TMiniDB& db, int64_t keyId, int64_t cabinetId, const char* name)
{
    QByteArray value;
    db.getLinkAttribute(value, keyId, cabinetId, QByteArray(name));
    return QString::fromUtf8(value);
}

// Changes only an attribute that already holds a number: "5" with delta -2 becomes "3", while an
// empty one stays empty. An empty attribute means that the cabinet keeps no count, and
// checkCabinetCounts then skips that comparison; writing a number here would switch it on.
void addToCabinetAttribute(int64_t keyId, int64_t cabinetId, int32_t delta, const char* name)
{
    TMiniDB* db = openMainDB();
    if (!db || keyId == 0 || cabinetId == 0 || db->classOfId(cabinetId) != RecordClass::Cabinet)
        return;
    int32_t n = 0;
    if (toNumber(linkAttribute(*db, keyId, cabinetId, name), n))
        db->setLinkAttribute(keyId, cabinetId, QByteArray(name), QByteArray::number(n + delta));
}

} // namespace

QString getTotalText(int64_t id)
{
    const QString total = field(id, "total");
    return total.isEmpty() ? field(id, "ccnt") : total;
}

int32_t getTotalCount(int64_t id)
{
    const QString text = getTotalText(id);
    return text.isEmpty() ? 1 : numberOr0(text);
}

// Only cylinders fall back to "ccnt"; for other classes an empty "total" stays empty.
QString getTotalTextOfRecord(int64_t id)
{
    return classOf(id, 0) == RecordClass::Cylinder ? getTotalText(id) : field(id, "total");
}

int32_t getAvailableCount(int64_t cylinderId, bool notBelowZero)
{
    TMiniDB* db = openMainDB();
    if (!db || cylinderId == 0)
        return 0;
    // Total 5 with 2 doors and 1 piece outside storage leaves 2. Total 1 with 2 doors gives -1,
    // which notBelowZero turns into 0; the stock functions below pass false and so show the
    // shortage.
    const int32_t n = getTotalCount(cylinderId) - db->countLinks(cylinderId, RecordClass::Door) -
                      HolderUnit::countOutsideStorage(cylinderId);
    return notBelowZero ? std::max(n, 0) : n;
}

QString getStockText(int64_t id, int recordClass)
{
    if (classOf(id, recordClass) == RecordClass::Cylinder)
        return QString::number(getAvailableCount(id, false));
    return field(id, "cnt");
}

int32_t getStockCount(int64_t id, int recordClass)
{
    if (classOf(id, recordClass) == RecordClass::Cylinder)
        return getAvailableCount(id, false);
    return numberOr0(field(id, "cnt"));
}

void setStockText(int64_t id, const QString& text, int recordClass)
{
    TMiniDB* db = openMainDB();
    if (!db || id == 0 || classOf(id, recordClass) == RecordClass::Cylinder)
        return;
    db->setValueW(id, QByteArrayLiteral("cnt"), text);
}

bool isBelowMinimum(int64_t id, bool orEqual)
{
    int32_t minimum = 0;
    // A missing, unreadable or negative minimum means there is nothing to fall below. With a
    // minimum of 5, a stock of 5 counts only when orEqual is set, a stock of 4 in both cases.
    if (!toNumber(field(id, "min"), minimum) || minimum < 0)
        return false;
    const int32_t stock = getStockCount(id, 0);
    return orEqual ? stock <= minimum : stock < minimum;
}

bool moveQuantityToCopy(int64_t copyId, int32_t n)
{
    if (n == 0)
        return true;
    TMiniDB* db = openMainDB();
    const int64_t mother = db && copyId > 0 ? db->getMotherId(copyId) : 0;
    if (mother == 0)
        return false;
    TWriteAccess access(*db, UserCanEditKeys);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    TUpdateBracket bracket(*db);
    // Both records in one request: either both are ours or neither is taken. Records this workstation already
    // edits drop out of the list and stay locked afterwards.
    QList<QByteArray> items{QByteArray::number(mother), QByteArray::number(copyId)};
    // Starts as a refusal and must come back empty to count as granted, so a store without item
    // locks refuses the move as well. That is also why itemLocks() needs no check at the unlocking
    // below.
    QByteArray holder = QByteArrayLiteral("*");
    if (TItemsLock* locks = db->itemLocks())
        locks->setDBAccess(holder, TItemsLock::Lock, &items);
    if (!holder.isEmpty()) {
        // Bracket and write access are given up before the refusal is shown, so that neither is
        // held during the message.
        bracket.close();
        access.release();
        MiniDBUnit::showLockRefusal(holder, false);
        return false;
    }
    // The counts are read only now, with both records locked. Moving 3 from a mother with 10 to a
    // copy with stock 2 and total 4 leaves 7, 5 and 7; a copy without readable numbers starts at 3
    // and 3. The mother's stock is not held at 0: moving 3 out of 2 stores -1.
    const int32_t motherStock = getStockCount(mother, 0);
    int32_t copyStock = 0;
    int32_t copyTotal = 0;
    const bool stockIsNumber = toNumber(field(copyId, "cnt"), copyStock);
    const bool totalIsNumber = toNumber(field(copyId, "total"), copyTotal);
    setStockText(mother, QString::number(motherStock - n), 0);
    setStockText(copyId, QString::number(stockIsNumber ? copyStock + n : n), 0);
    db->setValueW(copyId, QByteArrayLiteral("total"), QString::number(totalIsNumber ? copyTotal + n : n));
    // Saved before the locks go, so that no other workstation edits the records on an older state.
    const bool saved = bracket.close();
    if (!items.isEmpty()) {
        QByteArray result;
        db->itemLocks()->setDBAccess(result, TItemsLock::Unlock, &items);
    }
    return saved;
}

int32_t takeFromStock(int64_t copyId, int32_t n)
{
    TMiniDB* db = openMainDB();
    if (!db || copyId == 0 || db->getMotherId(copyId) == 0)
        return 0;
    const int32_t stock = numberOr0(field(copyId, "cnt"));
    // Limited to what the copy has in stock: with stock 3 and n 5, 3 pieces go back, and the
    // copy's total drops by 3 too. After a refused move the total returned is the unchanged one.
    moveQuantityToCopy(copyId, -std::min(stock, n));
    return numberOr0(field(copyId, "total"));
}

void addToCabinetCount(int64_t keyId, int64_t cabinetId, int32_t delta)
{
    addToCabinetAttribute(keyId, cabinetId, delta, "ct");
}

void addToCabinetTotal(int64_t keyId, int64_t cabinetId, int32_t delta)
{
    addToCabinetAttribute(keyId, cabinetId, delta, "tl");
}

int checkCabinetCounts(int64_t keyId, const QString& countText, const QString& totalText, int32_t& sumCount,
                       int32_t& sumTotal)
{
    sumCount = 0;
    sumTotal = 0;
    TMiniDB* db = openMainDB();
    if (!db || (countText.isEmpty() && totalText.isEmpty()))
        return 0;
    TItemList cabinets;
    db->getLinks(keyId, RecordClass::Cabinet, cabinets);
    if (cabinets.isEmpty())
        return 0;
    bool compareCount = true;
    bool compareTotal = true;
    for (int64_t cabinet : cabinets.ids()) {
        const QString count = linkAttribute(*db, keyId, cabinet, "ct");
        const QString total = linkAttribute(*db, keyId, cabinet, "tl");
        // One cabinet without the attribute turns its comparison off for good, as the sum would be
        // incomplete; the sums are still handed back. Counts and totals are judged apart.
        compareCount = compareCount && !count.isEmpty();
        compareTotal = compareTotal && !total.isEmpty();
        sumCount += numberOr0(count);
        sumTotal += numberOr0(total);
    }
    int result = 0;
    // Counts "2" and "2" against "5" set bit 1; if the totals differ too, the result is 3. When
    // only one of the two texts is given, the empty one is compared as 0.
    if (compareCount && numberOr0(countText) != sumCount)
        result |= 1;
    if (compareTotal && numberOr0(totalText) != sumTotal)
        result |= 2;
    return result;
}

void fillEmbeddedList(int64_t id, QStringList& list)
{
    list.clear();
    for (const QString& entry : field(id, "embs").split(EmbsEnd, Qt::SkipEmptyParts))
        list.append(entry.section(EmbsValueMark, 0, 0));
}

// Rebuilds the whole field, replacing the value of the first entry whose id matches without regard
// to case and keeping the stored spelling of that id. An empty value leaves a matching entry as it
// is, but an unknown id is appended even then. Neither id nor value may contain the two marks,
// since they would be read back as separators.
void setEmbsEntry(int64_t id, const QString& engravingId, const QString& value)
{
    TMiniDB* db = openMainDB();
    if (!db || id == 0 || engravingId.isEmpty())
        return;
    const QString stored = field(id, "embs");
    QString rebuilt;
    bool matched = false;
    for (const QString& entry : stored.split(EmbsEnd, Qt::SkipEmptyParts)) {
        const QString entryId = entry.section(EmbsValueMark, 0, 0);
        if (!matched && entryId.compare(engravingId, Qt::CaseInsensitive) == 0) {
            matched = true;
            if (!value.isEmpty()) {
                rebuilt += entryId + EmbsValueMark + value + EmbsEnd;
                continue;
            }
        }
        rebuilt += entry + EmbsEnd;
    }
    if (!matched)
        rebuilt += engravingId + EmbsValueMark + value + EmbsEnd;
    // Writes only on a real difference, so setting the same value again does not touch the record.
    if (rebuilt != stored)
        db->setValueW(id, QByteArrayLiteral("embs"), rebuilt);
}

bool toNumber(const QString& text, int32_t& n)
{
    bool ok = false;
    // The text must be a number as a whole and fit 32 bits: " 12 " gives 12, while "12a", "" and
    // "3000000000" fail, and toInt() then returns 0.
    n = text.trimmed().toInt(&ok);
    return ok;
}

int32_t numberOr0(const QString& text)
{
    int32_t n = 0;
    return toNumber(text, n) ? n : 0;
}

} // namespace UnitMorvek100
