#pragma once

#include <QString>
#include <functional>

// What the data-folder operations need of the history writer: by default the history family's own flush
// and copy; tests put their own in place.
namespace UnitMorvek100 {

struct THistoryFileOps
{
    // Writes every pending history line out and drops the loaded history files from memory.
    std::function<void()> flushAndDrop;
    // Copies every year's history file into folder; false when one could not be copied.
    std::function<bool(const QString& folder)> copyAll;
};
// Empty members stand for the history writer's own operations.
void setHistoryFileOps(THistoryFileOps ops);

void flushAndDropHistoryFiles();
bool copyHistoryFilesTo(const QString& folder);

} // namespace UnitMorvek100
