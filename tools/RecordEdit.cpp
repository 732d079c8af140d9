#include "tools/RecordEdit.h"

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
    const auto gone = [] { MsgDlgUnit::showInfo(german("Dieser Datensatz war bereits gelöscht.")); };
    if (!m_shown.beginEdit(*db, id, showAgain, gone))
        return false;
    m_locked = id;
    return true;
}

void TRecordEdit::end()
{
    if (m_locked == 0)
        return;
    const int64_t id = m_locked;
    m_locked = 0;
    if (TMiniDB* db = UnitMorvek100::mainDB())
        db->unlockRecord(id);
}

} // namespace ToolsUi
