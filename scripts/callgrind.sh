#!/usr/bin/env bash
# Counts the instructions of the decoder's hot paths under callgrind, which repeats exactly on a
# noisy machine where timings do not: builds the release preset, runs each operation N times in
# bench/callgrind_driver.cpp (only the operations are collected) and prints instructions per
# operation and per emitted duration, with the floor loop's figure beside each decode.
#
#   scripts/callgrind.sh [-n N] [--check] [--annotate]
#     -n N        operations per run (default 1000)
#     --check     exit 1 when a figure misses its target
#     --annotate  also print the functions that cost the most in each run (callgrind_annotate)
#
# The callgrind output files stay in build/release/callgrind/ for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."

n=1000
check=0
annotate=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) n="$2"; shift 2 ;;
    --check) check=1; shift ;;
    --annotate) annotate=1; shift ;;
    *) echo "usage: $0 [-n N] [--check] [--annotate]" >&2; exit 2 ;;
  esac
done

# Targets: instructions per emitted duration for a key press, per call for the open.
AC_KEY_TARGET=10
CMD_KEY_TARGET=10
OPEN_TARGET=40000

bash scripts/deps.sh
. scripts/env.sh
build_log=$(release_build tolvane_callgrind_driver 2>&1) || { echo "$build_log" >&2; exit 1; }
driver=build/release/bench/tolvane_callgrind_driver
out_dir=build/release/callgrind
mkdir -p "$out_dir"

cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n1)
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/release/CMakeCache.txt)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build/release/CMakeCache.txt)
echo "machine:  ${cpu:-unknown}, $(nproc) CPUs"
echo "compiler: $("$compiler" --version | head -n1)"
echo "build:    build/release (CMAKE_BUILD_TYPE=$build_type), $(valgrind --version), $n operations per run"
echo

# Runs one operation under callgrind; sets ir (collected instructions) and durations.
measure() {
  local name="$1"; shift
  local file="$out_dir/$name.out"
  local line
  line=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
    "$driver" "$@" "$n" 2>/dev/null) || { echo "failed: $driver $* $n" >&2; return 1; }
  durations=$(sed -n 's/.*durations=\([0-9]*\).*/\1/p' <<<"$line")
  ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$file")
  [ -n "$ir" ] || ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$file")
  ir=$((ir - base_ir))
  if [ "$annotate" -eq 1 ]; then
    annotations+=("== $name" "$(callgrind_annotate "$file" 2>/dev/null | sed -n '/^Ir/,$p' | head -n 18)")
  fi
}

missed=0
annotations=()
# The toggles around each operation collect a few instructions of their own; a run with nothing
# between them measures that, and it is taken off every other run.
base_ir=0
measure baseline baseline
base_ir=$ir
annotations=()
row() {  # name, per-op, per-duration, floor per-duration, target text, met (1/0/-)
  local verdict="-"
  [ "$6" = 1 ] && verdict="met"
  [ "$6" = 0 ] && { verdict="MISSED"; missed=1; }
  printf '%-22s %10s %9s %13s %12s  %-16s %s\n' "$1" "$2" "$3" "$4" "$5" "$7" "$verdict"
}
ratio() { awk -v a="$1" -v b="$2" -v p="$3" 'BEGIN { printf "%.*f", p, (b > 0 ? a / b : 0) }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

printf '%-22s %10s %9s %13s %12s  %-16s %s\n' operation "instr/op" durations "instr/duration" \
  "floor i/dur" target verdict

if measure open open; then
  per_op=$(ratio "$ir" "$n" 0)
  le "$per_op" "$OPEN_TARGET" && met=1 || met=0
  row "open/ac_sample" "$per_op" "-" "-" "-" "$met" "<= $OPEN_TARGET/op"
else
  row "open/ac_sample" "failed" "-" "-" "-" 0 "<= $OPEN_TARGET/op"
fi
if measure close close; then
  row "close/ac_sample" "$(ratio "$ir" "$n" 0)" "-" "-" "-" "-" "(not a target)"
fi

decode_row() {  # label, target, driver op, floor op, argument
  local floor_per_dur per_op per_dur
  measure "$4-$5" "$4" "$5" || { row "$1" failed - - - 0 "<= $2/duration"; return 0; }
  floor_per_dur=$(ratio "$ir" "$((n * durations))" 2)
  measure "$3-$5" "$3" "$5" || { row "$1" failed - - - 0 "<= $2/duration"; return 0; }
  per_op=$(ratio "$ir" "$n" 0)
  per_dur=$(ratio "$ir" "$((n * durations))" 2)
  le "$per_dur" "$2" && met=1 || met=0
  row "$1" "$per_op" "$durations" "$per_dur" "$floor_per_dur" "$met" "<= $2/duration"
}

for key in "0 power" "1 mode" "2 temp_up" "3 temp_down" "7 temp_up" "8 temp_down" \
  "9 wind_speed" "10 swing" "11 wind_fix"; do
  read -r code name <<<"$key"
  decode_row "ac_key/${code}_$name" "$AC_KEY_TARGET" ac-key floor-ac "$code"
done
for sample in tv_sub1 box_sub2; do
  decode_row "cmd_key/$sample" "$CMD_KEY_TARGET" cmd-key floor-cmd "$sample"
done

# Recognition of a captured press (two copies as a receiver gives them): a figure per captured
# duration, without a target.
for sample in ac_sample tv_sub1 box_sub2; do
  if measure "recognize-$sample" recognize "$sample"; then
    row "recognize/$sample" "$(ratio "$ir" "$n" 0)" "$durations" \
      "$(ratio "$ir" "$((n * durations))" 2)" "-" "-" "(not a target)"
  fi
done

if [ "$annotate" -eq 1 ]; then
  echo
  printf '%s\n' "${annotations[@]}"
fi
if [ "$check" -eq 1 ] && [ "$missed" -eq 1 ]; then
  echo "a target was missed" >&2
  exit 1
fi
