#pragma once

#include "tests/printing/windows/CampusLists.h"

#include <benchmark/benchmark.h>

// The list checker's figures of a printed list as a benchmark's counters.
inline void countListFigures(benchmark::State& state, const morvek::test::TListFigures& f)
{
    state.counters["pages"] = f.pages;
    state.counters["words"] = f.words;
    state.counters["captionless"] = f.captionless;
    state.counters["past_edge"] = f.pastEdge;
    state.counters["past_right"] = f.pastRight;
    state.counters["low"] = f.low;
    state.counters["fill"] = f.fill;
}
