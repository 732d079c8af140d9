#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TItemsLock;
class TMiniDB;

// What the vendor XML and the KWD import share: the exclusive access an import pass writes under, and the run
// of a check pass followed by the import pass.
namespace ImportPassUnit {

// Write access, the whole-store item lock and a reload of what other workstations saved, released in reverse
// order. A refusal is shown (blocked file, or the user holding record locks) and leaves granted() false.
class TExclusiveImportAccess
{
public:
    explicit TExclusiveImportAccess(TMiniDB& db);
    ~TExclusiveImportAccess();
    TExclusiveImportAccess(const TExclusiveImportAccess&) = delete;
    TExclusiveImportAccess& operator=(const TExclusiveImportAccess&) = delete;
    bool granted() const { return m_granted; }

private:
    TMiniDB& m_db;
    int32_t m_ticket = 0;
    bool m_access = false;
    TItemsLock* m_locks = nullptr;
    bool m_granted = false;
};

struct TPassTexts
{
    QString importing;   // the wait panel's text during the import pass
    QString incomplete;  // the import pass failed
    QString notImported; // the check pass failed
    // The file was read only in part: what the import pass took of it, shown as an error in place of the message
    // that the file was processed. Empty for a file read whole.
    std::function<QString()> takenInPart;
};

// The check pass (check mode on), then, when it succeeded, the import pass under a panel without cancel. The
// store's display texts are rebuilt after the import pass; afterImport runs before the panel closes. The
// answer is the import pass's; only a complete import of a whole file is called processed.
bool runPasses(const std::function<void(bool check)>& setCheckMode, const std::function<bool()>& pass,
               const TPassTexts& texts, const std::function<void()>& afterImport = {});

// The error box of a file not imported: what happened, the file, and "Reason: " with why, so that the user can
// tell which file to mend and how.
void showFileRefused(const QString& text, const QString& fileName, const QString& reason);

// The open dialog of an import; '' when cancelled.
QString chooseImportFile(const QString& title, const QString& filter, const QString& extension);

} // namespace ImportPassUnit
