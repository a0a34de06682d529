#!/usr/bin/env bash
# Builds everything and runs every test: warnings as errors, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then clang-tidy and the short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
. scripts/env.sh
jobs=$(nproc 2>/dev/null || echo 2)
# Each step's wall time, so that a slow step shows in the log.
took() { echo "== $1: ${SECONDS}s since the start"; }

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
took "ci build and tests"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
took "sanitizer build and tests"

for step in scripts/check-*.sh; do
  [ -e "$step" ] || continue
  echo "== $step"
  bash "$step"
  took "$step"
done
echo "all tests passed"
