#pragma once

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace morvek::test {

// The store tests' worker program run as another workstation on the same data folder. Test programs that use
// it define MORVEK_STORE_WORKER as its path.
class StoreWorker
{
public:
    ~StoreWorker()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("go\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(HangMs))
            m_process.kill();
        m_process.waitForFinished(HangMs);
    }
    // Starts the worker and waits for its first line ("ready" or "done ..."); empty when it failed.
    QByteArray start(const QString& folder, const QStringList& args)
    {
        if (!launch(folder, args))
            return {};
        return nextLine();
    }
    // Starts the worker without waiting for its first line.
    bool launch(const QString& folder, const QStringList& args)
    {
        m_process.start(QStringLiteral(MORVEK_STORE_WORKER), QStringList{folder} + args);
        return m_process.waitForStarted(HangMs);
    }
    // Lets a holding worker go and waits for it to end; its exit code, -1 when it hung, -2 when it was ended by a
    // signal (a crash, also one in its very last steps).
    int finish()
    {
        m_process.write("go\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(HangMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    // Ends the worker at once, as a crash or a kill would, with nothing of its own done on the way out.
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(HangMs);
    }
    // Lets a waiting worker go on without waiting for it.
    void release()
    {
        m_process.write("go\n");
        m_process.waitForBytesWritten(HangMs);
    }
    // What the worker wrote to its error output so far (after finish: all of it).
    QByteArray errors() { return m_process.readAllStandardError(); }
    // The worker's next line; empty when none came in time (by default: it hung).
    QByteArray nextLine(int timeoutMs = HangMs)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs))
                return {};
        }
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
};

} // namespace morvek::test
