#!/usr/bin/env bash
# Counts the instructions of the decoder's hot paths under callgrind, which repeats exactly on a
# noisy machine where timings do not: builds the release preset, runs each operation N times in
# bench/callgrind_driver.cpp (only the operations are collected) and prints instructions per
# operation and per emitted duration, with the floor's figure (a memcpy of the same durations
# into the same array) beside each decode and the decode as a multiple of it: the bundled samples, then every binary of the benchmark corpus (bench/corpus/manifest.txt), and
# the corpus's worst and median.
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

# Targets: instructions per emitted duration for a key press, per call for the open. A
# command-typed press may also spend CMD_FIXED_TARGET instructions per press beyond its clear of
# the whole ir_time array (cmd_clear_ir_time), which itself may cost at most one call of the C
# library's memset of 4 KiB.
AC_KEY_TARGET=4
CMD_KEY_TARGET=5
CMD_FIXED_TARGET=150
OPEN_TARGET=22000
CLEAR_FUNCTION=cmd_clear_ir_time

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

# Runs one operation under callgrind; sets ir (collected instructions), durations (per
# operation, a mean when a toggle changes the frame's length), total (durations of all
# operations) and clear_ir (instructions spent in CLEAR_FUNCTION, inclusive).
measure() {
  local name="$1"; shift
  local file="$out_dir/$name.out"
  local line
  line=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
    "$driver" "$@" "$n" 2>/dev/null) || { echo "failed: $driver $* $n" >&2; return 1; }
  durations=$(sed -n 's/.*durations=\([0-9.]*\).*/\1/p' <<<"$line")
  total=$(sed -n 's/.*total=\([0-9]*\).*/\1/p' <<<"$line")
  ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$file")
  [ -n "$ir" ] || ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$file")
  ir=$((ir - base_ir))
  clear_ir=$(callgrind_annotate --inclusive=yes "$file" 2>/dev/null |
    awk -v f="$CLEAR_FUNCTION" 'index($0, f) { gsub(/,/, "", $1); print $1; exit }')
  clear_ir=${clear_ir:-0}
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
row() {  # name, per-op, durations, per-duration, floor per-duration, met (1/0/-), target, note
  local verdict="-"
  [ "$6" = 1 ] && verdict="met"
  [ "$6" = 0 ] && { verdict="MISSED"; missed=1; }
  printf '%-28s %10s %9s %13s %12s  %-20s %-7s %s\n' "$1" "$2" "$3" "$4" "$5" "$7" "$verdict" "${8:-}"
}
ratio() { awk -v a="$1" -v b="$2" -v p="$3" 'BEGIN { printf "%.*f", p, (b > 0 ? a / b : 0) }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

printf '%-28s %10s %9s %13s %12s  %-20s %-7s %s\n' operation "instr/op" durations "instr/duration" \
  "floor i/dur" target verdict note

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

# What a command-typed press's clear is compared with.
memset_per_op=0
if measure memset-4k memset-4k; then
  memset_per_op=$(ratio "$ir" "$n" 0)
  row "memset/4KiB" "$memset_per_op" "-" "-" "-" "-" "(the clear's bound)"
fi
if measure empty-frame empty-frame; then
  row "cmd_key/empty_frame" "$(ratio "$ir" "$n" 0)" "0" "-" "-" "-" "(not a target)" \
    "clear $(ratio "$clear_ir" "$n" 0), the rest the entry point"
fi

# A press of either kind. Air conditioners: the whole press at most AC_KEY_TARGET per duration.
# Command-typed: what the press spends beyond its clear at most CMD_FIXED_TARGET +
# CMD_KEY_TARGET per duration, and the clear no dearer than memset/4KiB. Each corpus row is
# also kept in $results for the summary ("kind per_dur beyond_clear durations").
results=()
decode_row() {  # label, kind (ac/cmd), driver op, floor op, argument
  local floor_per_dur floor_ir per_op per_dur clear_op beyond target
  if [ "$2" = ac ]; then target="<= $AC_KEY_TARGET/duration"; else
    target="<=$CMD_FIXED_TARGET+$CMD_KEY_TARGET/dur"; fi
  measure "$4-$5" "$4" "$5" || { row "$1" failed - - - 0 "$target"; return 0; }
  floor_per_dur=$(ratio "$ir" "$total" 2)
  floor_ir=$ir
  measure "$3-$5" "$3" "$5" || { row "$1" failed - - - 0 "$target"; return 0; }
  per_op=$(ratio "$ir" "$n" 0)
  per_dur=$(ratio "$ir" "$total" 2)
  if [ "$2" = ac ]; then
    le "$per_dur" "$AC_KEY_TARGET" && met=1 || met=0
    row "$1" "$per_op" "$durations" "$per_dur" "$floor_per_dur" "$met" "$target" \
      "$(ratio "$ir" "$floor_ir" 1) x floor"
    results+=("ac $per_dur $per_op $durations")
  else
    clear_op=$(ratio "$clear_ir" "$n" 0)
    beyond=$(ratio "$((ir - clear_ir))" "$n" 0)
    met=0
    awk -v b="$beyond" -v d="$durations" -v c="$clear_op" -v m="$memset_per_op" \
      -v f="$CMD_FIXED_TARGET" -v k="$CMD_KEY_TARGET" \
      'BEGIN { exit !(b <= f + k * d && c <= m) }' && met=1
    row "$1" "$per_op" "$durations" "$per_dur" "$floor_per_dur" "$met" "$target" \
      "$(ratio "$ir" "$floor_ir" 1) x floor; clear $clear_op, beyond it $beyond"
    results+=("cmd $per_dur $beyond $durations")
  fi
}

for key in "0 power" "1 mode" "2 temp_up" "3 temp_down" "7 temp_up" "8 temp_down" \
  "9 wind_speed" "10 swing" "11 wind_fix"; do
  read -r code name <<<"$key"
  decode_row "ac_key/${code}_$name" ac ac-key floor-ac "$code"
done
for sample in tv_sub1 box_sub2; do
  decode_row "cmd_key/$sample" cmd cmd-key floor-cmd "$sample"
done
results=()  # the summary covers the corpus only

corpus=bench/corpus/manifest.txt
while read -r name file category _sub_cate; do
  case "$name" in '' | '#'*) continue ;; esac
  kind=cmd
  [ "$category" = 1 ] && kind=ac
  decode_row "$name" "$kind" corpus-key floor-corpus "$name"
done <"$corpus"

# Opening: the largest command-typed binary of the corpus (its load prepares the runs and ops
# of every press) and the longest air-conditioner frame.
for name in lirc_flyvideo ac_bits36; do
  if measure "open-$name" corpus-open "$name"; then
    per_op=$(ratio "$ir" "$n" 0)
    le "$per_op" "$OPEN_TARGET" && met=1 || met=0
    row "open/$name" "$per_op" "-" "-" "-" "$met" "<= $OPEN_TARGET/op"
  fi
done

# Recognition of a captured press (two copies as a receiver gives them): a figure per captured
# duration, without a target; for the samples, then for key code 0 of every corpus binary.
for sample in ac_sample tv_sub1 box_sub2; do
  if measure "recognize-$sample" recognize "$sample"; then
    row "recognize/$sample" "$(ratio "$ir" "$n" 0)" "$durations" \
      "$(ratio "$ir" "$total" 2)" "-" "-" "(not a target)"
  fi
done
recognized=()
while read -r name file category _sub_cate; do
  case "$name" in '' | '#'*) continue ;; esac
  if measure "recognize-$name" corpus-recognize "$name"; then
    per_dur=$(ratio "$ir" "$total" 2)
    row "recognize/$name" "$(ratio "$ir" "$n" 0)" "$durations" "$per_dur" "-" "-" "(not a target)"
    if [ "$category" = 1 ]; then recognized+=("ac $per_dur"); else recognized+=("cmd $per_dur"); fi
  fi
done <"$corpus"

# Worst and median of the corpus, per kind, and for command-typed presses a least-squares line
# through (durations, instructions beyond the clear): its slope is the cost per duration, its
# intercept the fixed cost per press beyond the clear.
echo
printf '%s\n' "${results[@]}" | awk -v per="$CMD_KEY_TARGET" '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  $1 == "ac" { na++; ac[na] = $2; if ($2 > acw) acw = $2 }
  $1 == "cmd" {
    nc++; cd[nc] = $2; if ($2 > cdw) cdw = $2
    x = $4; y = $3; sx += x; sy += y; sxx += x * x; sxy += x * y
    ex = y - per * x; ce[nc] = ex; if (nc == 1 || ex > cew) cew = ex
  }
  END {
    if (na) printf "corpus, air conditioners (%d): instr/duration worst %.2f, median %.2f\n", na, acw, median(ac, na)
    if (nc) {
      printf "corpus, command-typed (%d): instr/duration worst %.2f, median %.2f (clear included)\n", nc, cdw, median(cd, nc)
      printf "corpus, command-typed: beyond the clear, minus %d per duration: worst %.0f, median %.0f per press\n", per, cew, median(ce, nc)
      slope = (nc * sxy - sx * sy) / (nc * sxx - sx * sx)
      printf "corpus, command-typed: fit beyond the clear: %.0f per press + %.2f per duration\n", (sy - slope * sx) / nc, slope
    }
  }'
for kind in ac cmd; do
  label="air conditioners"
  [ "$kind" = cmd ] && label="command-typed"
  printf '%s\n' "${recognized[@]}" | awk -v k="$kind" '$1 == k { print $2 }' | sort -n |
    awk -v l="$label" '{ v[NR] = $1 }
      END { if (NR) printf "corpus, recognition of %s (%d): instr/captured duration worst %.2f, median %.2f\n",
              l, NR, v[NR], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
done

if [ "$annotate" -eq 1 ]; then
  echo
  printf '%s\n' "${annotations[@]}"
fi
if [ "$check" -eq 1 ] && [ "$missed" -eq 1 ]; then
  echo "a target was missed" >&2
  exit 1
fi
