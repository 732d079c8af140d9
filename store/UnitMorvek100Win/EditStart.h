#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

class TMiniDB;

namespace UnitMorvek100Win {

// What a form shows of one stored record, so that an edit starts from the record as saved. Another
// workstation may save the record while this one shows it; an edit that went on from the old form would
// write the old fields back over that save. beginEdit therefore takes the record lock first, then reads the
// data file again and, when the saved record is not the one shown, lets the form show it again and says so.
// A change this program made itself (a window that saved while the form stayed as it was) is shown again
// without the notice: only a reload of the data file can bring another workstation's save.
class TShownRecord
{
public:
    // The form shows id as the store holds it now (0: nothing shown).
    void shown(const TMiniDB& db, int64_t id);
    int64_t id() const { return m_id; }
    // Starts an edit of id: locks it (the store shows a refusal) and reloads the data file if another
    // workstation saved it. When the saved record is not the one shown, showAgain redraws the form from the
    // store and a short notice follows; a form that shows another record is redrawn before the lock.
    // A record no longer active is unlocked again and reportDeleted says so. Where the store keeps no change (a
    // past state) the edit is refused with the store's text. True when the edit may begin.
    bool beginEdit(TMiniDB& db, int64_t id, const std::function<void()>& showAgain,
                   const std::function<void()>& reportDeleted);

private:
    int64_t m_id = 0;
    QByteArray m_line;
    // The store's reload count when the record was shown.
    uint32_t m_reloads = 0;
};

// The notice that a form now shows what another workstation saved meanwhile.
void showChangedMeanwhileNotice();

} // namespace UnitMorvek100Win
