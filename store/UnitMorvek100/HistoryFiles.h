#pragma once

#include <QString>
#include <functional>

// What the data-folder operations need of the history writer. The history writer installs its two
// operations here; until one is installed there are no history files of this program to flush or copy.
namespace UnitMorvek100 {

struct THistoryFileOps
{
    // Writes every pending history line out and drops the loaded history files from memory.
    std::function<void()> flushAndDrop;
    // Copies every year's history file into folder; false when one could not be copied.
    std::function<bool(const QString& folder)> copyAll;
};
// Empty members restore the defaults (nothing to flush, nothing to copy).
void setHistoryFileOps(THistoryFileOps ops);

void flushAndDropHistoryFiles();
bool copyHistoryFilesTo(const QString& folder);

} // namespace UnitMorvek100
