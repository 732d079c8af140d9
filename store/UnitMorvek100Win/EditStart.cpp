#include "store/UnitMorvek100Win/EditStart.h"

#include "foundation/MsgDlgUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

namespace UnitMorvek100Win {

namespace {
// What of a record's line a form can show: every item but "ini". A user's own program settings (the pages
// he shows, window sizes) live in his record and are written whenever he changes one; no form shows them,
// and taking such a write for another workstation's change told him so falsely.
QByteArray shownItems(const QByteArray& line)
{
    QByteArray kept;
    kept.reserve(line.size());
    MiniDBInternal::forEachCommaItem(line.constData(), line.size(), [&kept](const char* p, qsizetype n, bool quoted) {
        if (!QByteArrayView(p, n).startsWith("ini=")) {
            kept.append(p, n);
            kept.append(quoted ? '\x01' : '\x02');
        }
        return true;
    });
    return kept;
}
} // namespace

void TShownRecord::shown(const TMiniDB& db, int64_t id)
{
    m_id = id;
    m_line.clear();
    m_reloads = db.reloadCounter();
    if (id == 0)
        return;
    QByteArray line;
    db.getRecordLine(id, line);
    m_line = shownItems(line);
}

bool TShownRecord::beginEdit(TMiniDB& db, int64_t id, const std::function<void()>& showAgain,
                             const std::function<void()>& reportDeleted)
{
    if (id == 0 || refusedByStoreState(db))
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
    if (shownItems(saved) != m_line) {
        const bool elsewhere = db.reloadCounter() != m_reloads;
        showAgain();
        shown(db, id);
        if (elsewhere)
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
