#include "store/UnitMorvek100Win/EditStart.h"

#include "foundation/MsgDlgUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

namespace UnitMorvek100Win {

void TShownRecord::shown(const TMiniDB& db, int64_t id)
{
    m_id = id;
    m_line.clear();
    if (id != 0)
        db.getRecordLine(id, m_line);
}

bool TShownRecord::beginEdit(TMiniDB& db, int64_t id, const std::function<void()>& showAgain,
                             const std::function<void()>& reportDeleted)
{
    if (id == 0)
        return false;
    if (m_id != id) {
        showAgain();
        shown(db, id);
    }
    if (!db.lockRecord(id, true, 0, false))
        return false;
    // The other workstation saves before it gives its lock back, so from here on the file holds its change.
    db.reloadDB();
    if (!db.isActive(id)) {
        db.unlockRecord(id);
        reportDeleted();
        return false;
    }
    QByteArray saved;
    db.getRecordLine(id, saved);
    if (saved != m_line) {
        showAgain();
        shown(db, id);
        showChangedMeanwhileNotice();
    }
    return true;
}

void showChangedMeanwhileNotice()
{
    if (!terminating())
        MsgDlgUnit::showInfo(getText(15));
}

} // namespace UnitMorvek100Win
