#pragma once

#include <functional>
#include <gtest/gtest.h>

namespace morvek::test {

// Program-wide state that a folder's code keeps for the whole run (a test cannot see that it set it) is undone
// after every test, so that each test leaves the process as it found it.
void undoAfterEachTest(std::function<void()> undo);
// The listener of the test programs that runs them.
::testing::TestEventListener* newUndoListener();

} // namespace morvek::test
