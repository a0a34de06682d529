#!/usr/bin/env bash
# Runs clang-tidy over the decoder sources, the tolvane tool (cli/, every subdirectory), the
# Python extension module (python/src), the fuzz harnesses (fuzz/) and the benchmarks (bench/),
# with the ci build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/ci
[ -f "$db/compile_commands.json" ] || { echo "configure the ci preset first"; exit 1; }
files=$(ls core/decoder/src/*.cpp core/decoder/console/*.cpp core/decoder/jni/*.cpp 2>/dev/null)
files="$files $(find cli -name '*.cpp' | sort) $(ls python/src/*.cpp)"
files="$files $(ls fuzz/*.cpp bench/*.cpp)"
# Two files per run, as many runs at a time as there are processors: the sources take minutes one
# after another.
# The compile commands may carry GCC-only warning options (-Wno-restrict for GCC 12), which
# clang does not know; they say nothing about the code, so clang is told to let them pass.
# shellcheck disable=SC2086
printf '%s\n' $files | xargs -P "$(nproc 2>/dev/null || echo 4)" -n 2 clang-tidy -p "$db" --quiet \
  --extra-arg=-Wno-unknown-warning-option
