#!/usr/bin/env bash
# CI step: the decoder built for bare-metal Cortex-M4 and Cortex-M0+ (the embedded-* presets);
# the test firmware of each run under qemu against the host's presses (the Cortex-M4 on the MPS2
# AN386 board, the Cortex-M0+ on the micro:bit, there in parts), the size report and the stack
# check. Prints the figures. Outside CI (CI unset) it is skipped when the Arm toolchain or
# qemu is missing; scripts/deps.sh installs both.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for tool in arm-none-eabi-gcc arm-none-eabi-g++ arm-none-eabi-size qemu-system-arm; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ -z "${CI:-}" ]; then
    echo "skipped: the embedded build needs ${missing[*]} (bash scripts/deps.sh installs them)"
    exit 0
  fi
  echo "the embedded build needs ${missing[*]}"
  exit 1
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
for cpu in cortex-m4 cortex-m0plus; do
  cmake --preset "embedded-$cpu" >/dev/null
  cmake --build --preset "embedded-$cpu" -j "$jobs"
  ctest --preset "embedded-$cpu" -j "$jobs"
done
# The figures of the Cortex-M4 build: the test firmware's memory lines, sizes and stack.
ctest --test-dir build/embedded-cortex-m4 -R '^embedded_(fw_test|size|stack)$' -V |
  sed -n 's/^[0-9]*: //p' | grep -v -E '^(Test command|Working Directory|Test timeout)'
