/*
 * Times appending one short line many times to a growing buffer, and trimming the blanks around a
 * short text.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/CacheUnit.h"

#include <benchmark/benchmark.h>

// Building a data-file-sized text piece by piece is the main job of the append buffer.
static void BM_GrowingStringAppend(benchmark::State& state)
{
    const QByteArray line = "i=123456,c=4,n=Main entrance key,r=Some remark text\r\n";
    for (auto _ : state) {
        // Made anew in each pass, so no pass appends to the text of the one before.
        TGrowingString s(62000, CP_ACP);
        for (int i = 0; i < state.range(0); ++i)
            s.addRaw(line);
        benchmark::DoNotOptimize(s.getText());
    }
    // The line has 53 bytes, so a pass of 10000 appends counts as 530,000 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0) * line.size());
}
BENCHMARK(BM_GrowingStringAppend)->Arg(10000)->Arg(100000);

static void BM_TrimBlanks(benchmark::State& state)
{
    const QByteArray text = "   Room 101 north wing   ";
    for (auto _ : state)
        benchmark::DoNotOptimize(BasicsUnit::trimBlanks(text));
}
BENCHMARK(BM_TrimBlanks);

BENCHMARK_MAIN();
