#!/usr/bin/env bash
# Builds tolvane_test and decodes a few key presses of the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
. scripts/env.sh
release_build tolvane_test
bin=build/release/tolvane_test
for sample in samples/*.bin; do
  [ -e "$sample" ] || continue
  case "$sample" in
    *sub2*) mode=1; sub=2; keys="0 1 2 99" ;;
    *ac*) mode=0; sub=1; keys="0 0 1 2 9 14 16 99" ;;  # power off, on, then mode, temp, fan
    *) mode=1; sub=1; keys="0 1 2 99" ;;
  esac
  echo "==== $sample"
  echo "$keys" | tr ' ' '\n' | "$bin" "$mode" "$sample" "$sub"
  echo
done
