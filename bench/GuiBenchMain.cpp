#include "bench/BenchRun.h"

#include <QApplication>

// The main of the benchmarks that make widgets: an offscreen application around the benchmark run.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
