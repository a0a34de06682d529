#!/usr/bin/env bash
# CI step: builds the libFuzzer harnesses and runs each for about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/fuzz.sh --ci
