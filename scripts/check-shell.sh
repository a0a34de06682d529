#!/usr/bin/env bash
# CI step: shellcheck over every tracked shell script (warnings and errors; its notes on style are
# left to the author).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null || { echo "shellcheck is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
mapfile -t scripts < <(git ls-files '*.sh' 2>/dev/null || find . -name '*.sh' -not -path './build/*')
shellcheck -S warning "${scripts[@]}" .ci/run
echo "shellcheck: ${#scripts[@]} scripts and .ci/run clean"
