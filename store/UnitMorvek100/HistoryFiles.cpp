/*
 * Routes flushing and copying of history files through one replaceable pair of functions, shared
 * by the whole process and set to the defaults on first use.
 */
#include "store/UnitMorvek100/HistoryFiles.h"

#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"

namespace UnitMorvek100 {

namespace {
THistoryFileOps defaultOps()
{
    THistoryFileOps ops;
    ops.flushAndDrop = [] {
        TLogFilesList& logs = HistoryUnit::historyLogs();
        // Flush first: clear drops the loaded files, and pending lines would go with them.
        logs.flushAll(true, false);
        logs.clear();
    };
    ops.copyAll = [](const QString& folder) { return HistoryUnit::copyAllLogFiles(folder); };
    return ops;
}

THistoryFileOps& historyFileOps()
{
    static THistoryFileOps ops = defaultOps();
    return ops;
}
} // namespace

void setHistoryFileOps(THistoryFileOps ops)
{
    historyFileOps() = std::move(ops);
    const THistoryFileOps defaults = defaultOps();
    // An empty member gets its default back, so a caller can replace one operation alone.
    if (!historyFileOps().flushAndDrop)
        historyFileOps().flushAndDrop = defaults.flushAndDrop;
    if (!historyFileOps().copyAll)
        historyFileOps().copyAll = defaults.copyAll;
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
