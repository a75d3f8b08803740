#!/usr/bin/env bash
# Builds the benchmarks and prints each workload's reference time, library time and their ratio,
# and the caller's view of output sizing against the exact buffer (medians of 5 repetitions,
# measured in one run). Extra arguments go to the benchmark program, for example
# --benchmark_filter=merge or --benchmark_filter=callers_view.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh python3
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_BENCHMARKS=ON >/dev/null
out="build/release/bench-results.json"
build/release/bench/quorbel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
echo "machine: $(nproc) cores"
/usr/bin/python3 bench/report.py "$out"
