#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks of the decoder's hot paths. Arguments go to
# the benchmark program, e.g. --benchmark_filter=ac_key --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
. scripts/env.sh
release_build tolvane_bench
exec build/release/bench/tolvane_bench "$@"
