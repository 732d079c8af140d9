/*
 * Runs the tests under a QApplication, with modal windows watched from its creation.
 */
#include "platform/desktop/ModalWatch.h"
#include "tests/support/TestRunner.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return morvek::test::runAllTests<QApplication>(argc, argv, &platform::watchModalWindows);
}
