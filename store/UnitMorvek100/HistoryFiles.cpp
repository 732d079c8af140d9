#include "store/UnitMorvek100/HistoryFiles.h"

namespace UnitMorvek100 {

namespace {
THistoryFileOps& historyFileOps()
{
    static THistoryFileOps ops;
    return ops;
}
} // namespace

void setHistoryFileOps(THistoryFileOps ops)
{
    historyFileOps() = std::move(ops);
}

void flushAndDropHistoryFiles()
{
    if (historyFileOps().flushAndDrop)
        historyFileOps().flushAndDrop();
}

bool copyHistoryFilesTo(const QString& folder)
{
    return !historyFileOps().copyAll || historyFileOps().copyAll(folder);
}

} // namespace UnitMorvek100
