#!/usr/bin/env bash
# CI step: builds the libFuzzer harnesses and runs them side by side, each for a fixed number of
# runs from a fixed seed (about a minute each here).
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/fuzz.sh --ci --preset sanitize
