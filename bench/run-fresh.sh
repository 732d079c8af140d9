#!/bin/sh
# Runs every case of a benchmark program that matches the filter in a process of its own, so each figure is
# taken cold: nothing read, cached or allocated by an earlier case. Prints the load average before and after.
#   bench/run-fresh.sh build/bench/bench_campus_views 'BM_CampusRelations/'
set -eu
program=$1
filter=${2:-.}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$program" --benchmark_list_tests --benchmark_filter="$filter" | while read -r name; do
    "$program" --benchmark_filter="^${name}\$" --benchmark_format=console 2>/dev/null | grep -E '^BM_' || true
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
