#!/usr/bin/env bash
# CI step: valgrind memcheck over the console program and the cycle runner of the ci build.
#
#   - build/ci/tolvane_test over every sample and every file of the malformed corpus, with key
#     codes 0 to 30 and then 99 on standard input (mode 0 for air-conditioner binaries, mode 1
#     with the file's sub-category for command-typed ones);
#   - build/ci/fuzz/tolvane_cycle_runner: 10,000 open/decode/close cycles in one process for each
#     sample.
#
# Every run must end with no memcheck error and nothing definitely or indirectly lost.
# Configure and build the ci preset first (scripts/test.sh does), or name another build directory
# in TOLVANE_BUILD_DIR. Options: --cycles N.
set -euo pipefail
cd "$(dirname "$0")/.."

cycles=10000
[ "${1:-}" = "--cycles" ] && cycles="$2"
build="${TOLVANE_BUILD_DIR:-build/ci}"
console="$build/tolvane_test"
runner="$build/fuzz/tolvane_cycle_runner"
for program in "$console" "$runner"; do
  [ -x "$program" ] || { echo "$program is missing: build the ci preset first" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
keys="$logs/keys.txt"
{ seq 0 30; echo 99; } > "$keys"
# shellcheck disable=SC2054  # the commas belong to the option
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --track-fds=no --num-callers=30)

# One memcheck run; its log is judged afterwards. Arguments: log name, then the command.
run() {
  local name="$1"
  shift
  local rc=0
  "${memcheck[@]}" --log-file="$logs/$name.log" "$@" < "$keys" > "$logs/$name.out" 2>&1 || rc=$?
  echo "$rc" > "$logs/$name.rc"
}

jobs=$(nproc 2>/dev/null || echo 2)
running=0
spawn() {
  run "$@" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
}

# The samples: the name says the kind (ac_*) or the sub-category (*_sub1, *_sub2).
for file in samples/*.bin; do
  [ -e "$file" ] || continue
  base=$(basename "$file" .bin)
  case "$base" in
    ac_*) spawn "sample_$base" "$console" 0 "$file" 1 ;;
    *_sub2) spawn "sample_$base" "$console" 1 "$file" 2 ;;
    *_sub1) spawn "sample_$base" "$console" 1 "$file" 1 ;;
    *) spawn "sample_${base}_ac" "$console" 0 "$file" 1
       spawn "sample_${base}_1" "$console" 1 "$file" 1
       spawn "sample_${base}_2" "$console" 1 "$file" 2 ;;
  esac
done

# The malformed corpus: category and sub-category from the manifest, once per file and kind.
declare -A seen=()
while read -r file category sub; do
  mode=1
  [ "$category" = "category=1" ] && mode=0
  sub="${sub#sub_cate=}"
  key="$file-$mode-$sub"
  [ -n "${seen[$key]:-}" ] && continue
  seen[$key]=1
  spawn "malformed_${file%.bin}_${mode}_${sub}" "$console" "$mode" "tests/malformed/$file" "$sub"
done < <(grep -v '^#' tests/malformed/manifest.txt | awk '{print $1, $2, $3}')

# Many cycles in one process: nothing may build up from one cycle to the next.
for file in samples/ac_*.bin; do
  [ -e "$file" ] && spawn "cycles_$(basename "$file" .bin)" "$runner" "$file" 1 1 "$cycles"
done
for file in samples/*_sub1.bin samples/*_sub2.bin; do
  [ -e "$file" ] || continue
  sub="${file%.bin}"
  sub="${sub##*_sub}"
  spawn "cycles_$(basename "$file" .bin)" "$runner" "$file" 2 "$sub" "$cycles"
done
wait

failed=0
total=0
for rc_file in "$logs"/*.rc; do
  name=$(basename "$rc_file" .rc)
  log="$logs/$name.log"
  total=$((total + 1))
  rc=$(cat "$rc_file")
  if [ "$rc" = 99 ] || ! grep -q "ERROR SUMMARY: 0 errors" "$log" ||
     ! grep -Eq "definitely lost: 0 bytes|no leaks are possible" "$log"; then
    echo "memcheck found a problem in $name (exit $rc):" >&2
    grep -E "ERROR SUMMARY|definitely lost|indirectly lost|Invalid|uninitialised|at 0x|by 0x" \
      "$log" | head -n 40 >&2
    failed=$((failed + 1))
  fi
done
[ "$total" -gt 0 ] || { echo "no memcheck run was made" >&2; exit 1; }
if [ "$failed" -ne 0 ]; then
  echo "valgrind: $failed of $total runs failed; logs in $logs" >&2
  exit 1
fi
echo "valgrind: $total runs, no memcheck errors, nothing lost"
