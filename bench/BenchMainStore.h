#pragma once

#include "platform/Dialogs.h"
#include "store/MiniDBUnit.h"

#include <QTemporaryDir>

// The main store over a generated data file (StoreBenchData) in a temporary folder, the history written beside
// it, a user logged in with every right and dialogs answered without showing anything.
class BenchMainStore
{
public:
    explicit BenchMainStore(int records);
    ~BenchMainStore();
    BenchMainStore(const BenchMainStore&) = delete;
    BenchMainStore& operator=(const BenchMainStore&) = delete;
    bool ok() const { return m_ok; }
    TMiniDB& db();

private:
    QTemporaryDir m_dir;
    platform::ScriptedDialogs m_dialogs;
    bool m_ok = false;
};
