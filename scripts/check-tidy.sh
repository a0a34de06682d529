#!/usr/bin/env bash
# Runs clang-tidy over the decoder sources, with the ci build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/ci
[ -f "$db/compile_commands.json" ] || { echo "configure the ci preset first"; exit 1; }
files=$(ls core/decoder/src/*.cpp core/decoder/console/*.cpp core/decoder/jni/*.cpp 2>/dev/null)
# shellcheck disable=SC2086
clang-tidy -p "$db" --quiet $files
