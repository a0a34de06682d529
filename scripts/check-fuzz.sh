#!/usr/bin/env bash
# CI step: builds the libFuzzer harnesses and runs them side by side, the decoder's for a minute
# each, the tool's for 25 seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/fuzz.sh --ci --preset sanitize
