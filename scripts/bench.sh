#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks of the decoder's hot paths. Arguments go to
# the benchmark program, e.g. --benchmark_filter=ac_key --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
. scripts/env.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target tolvane_bench
exec build/release/bench/tolvane_bench "$@"
