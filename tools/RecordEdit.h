#pragma once

#include "store/UnitMorvek100Win/EditStart.h"

#include <cstdint>
#include <functional>

namespace ToolsUi {

// A tool dialog's edit of one stored record. It starts through the same edit start as the record pages: the
// record is locked, the data file read again and the dialog redrawn from what is saved (with the notice) when
// another workstation changed the record while the dialog showed it. The lock is given back when the edit ends,
// unless this program held it before (a page in edit mode opened the dialog).
class TRecordEdit
{
public:
    TRecordEdit() = default;
    TRecordEdit(const TRecordEdit&) = delete;
    TRecordEdit& operator=(const TRecordEdit&) = delete;
    ~TRecordEdit() { end(); }

    // The dialog shows id as the store holds it now (0: nothing).
    void shown(int64_t id);
    // Starts the edit of the shown record; showAgain redraws the dialog from the store. False when the lock was
    // refused (the store named who holds it) or the record is gone (said here).
    bool begin(const std::function<void()>& showAgain);
    // Gives the lock back; nothing when no edit is open.
    void end();
    bool editing() const { return m_editing != 0; }

private:
    UnitMorvek100Win::TShownRecord m_shown;
    int64_t m_editing = 0;
    bool m_release = false;
};

} // namespace ToolsUi
