#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morvek::test {

// Installs a silent scripted dialog set for the whole run, so no test prints or blocks.
class QuietDialogsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

platform::ScriptedDialogs& scriptedDialogs();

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

// Path of a file in the shared fixture folder tests/data.
QString dataFile(const QString& name);

// Writes bytes to a file, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Whether a recorded desktop request hands over a document the program made as it must be: "document:" and a private
// copy under the document's own name, elsewhere, with the document's bytes.
bool isCopyRequestOf(const QString& request, const QString& document);

} // namespace morvek::test
