#pragma once

#include "store/UserAuthUnit.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TMiniDB;

namespace platform {
class ProgressSteps;
}

// What a bulk run did: whether it ran at all (right, write access and record locks granted), whether its one
// save at the end succeeded, how many records it changed, and the records it had to leave as they were.
struct TBulkResult
{
    bool ran = false;
    bool saved = false;
    int count = 0;
    QStringList notDone;
    bool ok() const { return ran && saved; }
};

// The one frame every bulk run of the special functions goes through. begin() checks the right, takes write
// access and the whole-store record lock (refused while another workstation holds record locks), reloads what
// others saved, opens one update bracket with autosave off and the history held, and shows the wait panel
// over the host; finish() (or leaving the scope) closes all of it in reverse order, so the data file is saved
// once and nothing stays held on any path. The history lines of a run whose save failed are dropped.
class TBulkRun
{
public:
    // right < 0 checks none. Without a host no wait panel is shown; quiet shows no refusal messages.
    TBulkRun(int right, QWidget* waitHost, bool quiet = false);
    ~TBulkRun();
    TBulkRun(const TBulkRun&) = delete;
    TBulkRun& operator=(const TBulkRun&) = delete;

    bool begin();
    bool active() const { return m_active; }
    TMiniDB& db() const { return *m_db; }
    int32_t ticket() const { return m_ticket; }
    // Progress over n candidates: after each one progress() moves the bar and asks for Cancel; false once the
    // user cancelled, and the run then stops where it is (what it changed so far is saved, as after a failure).
    void setProgressMax(int n);
    bool progress();
    // False when the save at the end failed (the store has said so).
    bool finish();

private:
    int m_right;
    QPointer<QWidget> m_host;
    bool m_quiet;
    TMiniDB* m_db = nullptr;
    int32_t m_ticket = 0;
    bool m_active = false;
    bool m_storeLocked = false;
    bool m_autosave = true;
    bool m_panelShown = false;
    std::unique_ptr<platform::ProgressSteps> m_steps;
};

namespace SpecialDeleteUnit {

// Booking back handovers in bulk needs the right to take keys back, for every cabinet.
inline constexpr int ReturnAllKeyIssuesRight = UserCanKeyReturn;
// What a user without it is told: the handover refusal and the right that is missing.
QString returnAllRefusal();

// The right check of a bulk run (right < 0: none), with its message unless quiet. The run makes it when it
// starts; a window that asks anything before a run makes it first, so that only a user who may run it is asked.
bool isRunDenied(int right, bool quiet = false);

// Runs body inside one TBulkRun; the result tells whether it ran and whether its save succeeded.
TBulkResult runBulk(int right, QWidget* host, const std::function<void(TBulkRun& run, TBulkResult& result)>& body);

// Shows a run's outcome: nothing when it did not run, the failed save when the save failed (never a count),
// else the text, followed by the caption and the records left as they were.
void reportResult(const TBulkResult& result, const QString& text, const QString& notDoneCaption = {});

} // namespace SpecialDeleteUnit
