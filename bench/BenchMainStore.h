#pragma once

#include "platform/Dialogs.h"
#include "store/MiniDBUnit.h"

#include <QTemporaryDir>

// The main store over a generated data file (StoreBenchData) in a temporary folder, the history written beside
// it, a user logged in with every right and dialogs answered without showing anything. extraRecords are lines
// appended to the generated file.
class BenchMainStore
{
public:
    explicit BenchMainStore(int records, const QList<QByteArray>& extraRecords = {});
    ~BenchMainStore();
    BenchMainStore(const BenchMainStore&) = delete;
    BenchMainStore& operator=(const BenchMainStore&) = delete;
    bool ok() const { return m_ok; }
    TMiniDB& db();
    QString folder() const { return m_dir.path(); }
    QString lastMessage() const { return m_dialogs.lastText(); }

private:
    QTemporaryDir m_dir;
    platform::ScriptedDialogs m_dialogs;
    bool m_ok = false;
};
