/*
 * Runs the test program under a QCoreApplication, without any widgets.
 */
#include "tests/support/TestRunner.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return morvek::test::runAllTests<QCoreApplication>(argc, argv);
}
