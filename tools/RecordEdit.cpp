/*
 * Runs one lock-guarded edit at a time: shown notes the record, begin locks it through the shared
 * edit start, end unlocks it.
 */
#include "tools/RecordEdit.h"

#include "foundation/BasicsUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tools/ToolsUi.h"

namespace ToolsUi {

void TRecordEdit::shown(int64_t id)
{
    end();
    if (const TMiniDB* db = UnitMorvek100::openMainDB())
        m_shown.shown(*db, id);
}

bool TRecordEdit::begin(const std::function<void()>& showAgain)
{
    end();
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int64_t id = m_shown.id();
    if (!db || id == 0)
        return false;
    // Looked up before beginEdit takes the lock, as afterwards the id would be among the own items
    // either way.
    const TItemsLock* locks = db->itemLocks();
    const bool heldBefore =
        locks && BasicsUnit::parseCommaTextBytes(locks->ownItems()).contains(QByteArray::number(id));
    const auto gone = [] { MsgDlgUnit::showInfo(german("Dieser Datensatz war bereits gelöscht.")); };
    if (!m_shown.beginEdit(*db, id, showAgain, gone))
        return false;
    m_editing = id;
    m_release = !heldBefore;
    return true;
}

void TRecordEdit::end()
{
    if (m_editing == 0)
        return;
    const int64_t id = m_editing;
    // Cleared first, so a second end(), as from the destructor, returns early instead of unlocking
    // again.
    m_editing = 0;
    if (!m_release)
        return;
    if (TMiniDB* db = UnitMorvek100::mainDB())
        db->unlockRecord(id);
}

} // namespace ToolsUi
