#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace morvek::test {

// How long a test lets one step (a process, a pipe, a lock, a converter run, a window) take before it takes the step
// for hung: a margin that a machine busy with other work never reaches. A test bounds time only to catch a hang, and
// only by this; a speed is measured in bench/.
constexpr int HangMs = 60000;

// Installs a silent scripted dialog set for the whole run, so no test prints or blocks.
class QuietDialogsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

platform::ScriptedDialogs& scriptedDialogs();

// Every test fails that asks a question, or opens a modal window, while its run holds the write access: every
// other workstation would wait for the user's answer.
void failOnWaitsUnderLock();

// For the tests of that guard itself: within the object's life such a wait is only recorded
// (platform::waitsUnderLock), not failed on; the record is empty at the start.
class ExpectWaitsUnderLock
{
public:
    ExpectWaitsUnderLock();
    ~ExpectWaitsUnderLock();
    ExpectWaitsUnderLock(const ExpectWaitsUnderLock&) = delete;
    ExpectWaitsUnderLock& operator=(const ExpectWaitsUnderLock&) = delete;

private:
    platform::WaitUnderLockHandler m_handler;
};

// Gives a test its own dialog recorder and clock for its lifetime.
class ScopedUi
{
public:
    ScopedUi();
    ~ScopedUi();
    platform::ScriptedDialogs dialogs;
    platform::ManualClock clock;
};

// Points HOME (and with it the user's folders of the test mode) at a private temporary folder for the
// object's lifetime, so code that writes per-user files stays inside the test's own folder.
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// A named pipe another local user put under path (whatever stood there is removed first), gone again with the
// object. Whoever opens it and waits for the other end is let go every PipeLetGoMs, so that a program that would wait
// for ever fails its test by the time it took (more than HangMs) instead of hanging the run.
class PlantedPipe
{
public:
    static constexpr int PipeLetGoMs = 2 * HangMs;
    explicit PlantedPipe(const QString& path);
    ~PlantedPipe();
    PlantedPipe(const PlantedPipe&) = delete;
    PlantedPipe& operator=(const PlantedPipe&) = delete;
    bool planted() const { return m_planted; }

private:
    QByteArray m_path;
    bool m_planted = false;
    std::atomic<bool> m_stop = false;
    std::thread m_letGo;
};

// Path of a file in the shared fixture folder tests/data.
QString dataFile(const QString& name);

// Writes bytes to a file, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Whether a recorded desktop request hands over a document the program made as it must be: "document:" and a private
// copy under the document's own name, elsewhere, with the document's bytes.
bool isCopyRequestOf(const QString& request, const QString& document);

} // namespace morvek::test
