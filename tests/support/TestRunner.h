#pragma once

#include "tests/support/TestSupport.h"
#include "tests/support/UndoAfterEachTest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace morvek::test {

// The one set-up of every test program; App is the Qt application class the tests need, afterApp what its main
// installs on the application once it exists.
template <typename App> int runAllTests(int argc, char** argv, void (*afterApp)() = nullptr)
{
    // Set before any Qt object exists: test discovery runs this binary outside ctest's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/morvek-test-runtime-XXXXXX"));
    if (runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    if (afterApp)
        afterApp();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QuietDialogsEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(newUndoListener());
    failOnWaitsUnderLock();
    return RUN_ALL_TESTS();
}

} // namespace morvek::test
