#pragma once

#include "pages/CabInFrameUnit.h"
#include "pages/FrameMotherUnit.h"
#include "store/RecordClasses.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class TMiniDB;

// Writing, deleting and copying keys and key bunches, apart from the page's widgets: what the page hands over
// and what the store answers.
namespace KeysSaveLogic {

// The edit panel's values as entered (trimming happens here).
struct TKeyInput
{
    int recordClass = RecordClass::Key;
    QString name;
    QString name2;
    QString area;
    int64_t system = 0;
    int keyType = 0;
    QString lockNumber;
    QString totalText;
    QString minStock;
    QStringList remark;
    // The locksmith catalogue's cuts, written only while the page shows them.
    bool cutsShown = false;
    QString cuts;
    std::vector<TCabRow> cabinetRows;
};

// The counts a save writes and the change of the total it books.
struct TStockChange
{
    QByteArray count;
    QByteArray total;
    int32_t delta = 0;
};

// The total entered when it is a whole number of 0 or more, else the stored one. A new record's available
// count is its total; an existing record keeps its stored count (as read after the reload, so a booking made
// meanwhile by another workstation stays) moved by the change of the total.
TStockChange stockAfterSave(bool isNew, const QByteArray& storedCount, const QByteArray& storedTotal,
                            const QString& enteredTotal);

// The name followed by " [" second name "]" when both are given.
QString displayName(const QString& name, const QString& name2);

// Another record with that display name: a key within the locking system, a bunch anywhere.
int64_t findNameClash(int recordClass, const QString& displayName, int64_t system, int64_t exceptId);

// Writes the record's fields, cabinet rows and history lines (isNew: a record just made). Runs inside the caller's
// write access and update bracket.
void writeRecord(TMiniDB& db, int64_t id, bool isNew, const TKeyInput& input, TStockChange& stock);

using SaveOutcome = FrameMotherUnit::RecordSaveOutcome;

struct TSaveResult
{
    SaveOutcome outcome = SaveOutcome::AccessRefused;
    int64_t id = 0;
    TStockChange stock;
};

// The save the record pages share (FrameMotherUnit::saveRecordSteps): the name unique (a key within its locking
// system, a bunch anywhere), the record and its links written in one save, the lock kept only when links were
// refused; a clash and a refused write access are told there. saveLinks may be empty; askFirst, given, is asked once
// the name check lets the save go ahead.
TSaveResult saveKey(TMiniDB& db, int64_t id, const TKeyInput& input,
                    const std::function<bool(TMiniDB&, int64_t)>& saveLinks, const std::function<void()>& askFirst = {});

// Why the record may not be deleted: 76 it has copies (vocabulary), 5 a holder (page), 17 a bunch with keys
// (page); 0 when it may.
int deleteRefusal(TMiniDB& db, int64_t id);

enum class DeleteOutcome
{
    Deleted,
    AccessRefused,
    LockRefused,
    StockKept, // a copy's stock could not go back to its mother; nothing deleted
    NotDeleted
};

// Deactivates the record under write access with its record lock; a copy first gives its stock back to its
// mother, inside the same write access.
DeleteOutcome deleteKey(TMiniDB& db, int64_t id);

// Makes a deleted record active again; false when write access or the lock was refused.
bool reactivateKey(TMiniDB& db, int64_t id);

// The notice about the cabinet rows' counts after a save; empty when they agree or are not all given.
QString cabinetCountNotice(int64_t id, const QString& countText, const QString& totalText);

} // namespace KeysSaveLogic
