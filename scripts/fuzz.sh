#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the "fuzz" preset: clang, ASan, UBSan) and runs each one for a
# bounded time.
#
#   scripts/fuzz.sh                    CI mode: 60 seconds per fuzzer
#   scripts/fuzz.sh --long [SECONDS]   600 seconds (or SECONDS) per fuzzer, for runs by hand
#   scripts/fuzz.sh --long 3600 --fork 8 open_decode
#                                      one fuzzer, 8 worker processes, an hour
#   scripts/fuzz.sh --update-corpus    merge the working corpora into fuzz/corpus: the smallest
#                                      set of inputs that reaches every edge they reach
#
# Fuzzers: open_decode (binaries opened from memory) and open_file (through a file, compared with
# memory). Seeds: the generated well-formed binaries, the committed corpus fuzz/corpus/,
# samples/, tests/malformed/ and tests/regressions/. The working corpus of each fuzzer grows in build/fuzz/corpus/<fuzzer> and
# is kept between runs; each fuzzer's output goes to build/fuzz/logs/<fuzzer>.log; crashes,
# leaks and hangs are written to build/fuzz/artifacts/ and make the script fail. To turn one
# into a regression test, minimise it:
#   build/fuzz/fuzz/open_decode_fuzzer -minimize_crash=1 -runs=100000 -close_fd_mask=1 <artifact>
# and add the result under tests/regressions/ with its expected outcome in the manifest there.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
fork=0
update_corpus=0
fuzzers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) seconds=60 ;;
    --long)
      seconds=600
      case "${2:-}" in ''|*[!0-9]*) ;; *) seconds="$2"; shift ;; esac ;;
    --fork) fork="$2"; shift ;;
    --update-corpus) update_corpus=1 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) fuzzers+=("$1") ;;
  esac
  shift
done
[ ${#fuzzers[@]} -eq 0 ] && fuzzers=(open_decode open_file)
case "$seconds" in ''|*[!0-9]*) echo "not a number of seconds: $seconds" >&2; exit 2 ;; esac

jobs=$(nproc 2>/dev/null || echo 2)
out=build/fuzz
targets=(tolvane_make_seeds)
for f in "${fuzzers[@]}"; do targets+=("${f}_fuzzer"); done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"

# The seed corpus is made afresh on every run; the working corpora are kept.
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$out/artifacts" "$out/logs"
"$out/fuzz/tolvane_make_seeds" "$seeds"
for dir in fuzz/corpus samples tests/malformed tests/regressions; do
  for file in "$dir"/*.bin; do
    [ -e "$file" ] && cp "$file" "$seeds/${dir//\//_}_$(basename "$file")"
  done
done

if [ "$update_corpus" -eq 1 ]; then
  # Edges only (no hit counters), so that the committed corpus stays small.
  merged="$out/corpus-merged"
  rm -rf "$merged"
  mkdir -p "$merged"
  sources=(fuzz/corpus)
  for f in "${fuzzers[@]}"; do [ -d "$out/corpus/$f" ] && sources+=("$out/corpus/$f"); done
  "$out/fuzz/${fuzzers[0]}_fuzzer" -merge=1 -use_counters=0 -close_fd_mask=1 "$merged" \
    "${sources[@]}" > "$out/logs/merge.log" 2>&1
  rm -rf fuzz/corpus
  mv "$merged" fuzz/corpus
  echo "fuzz/corpus: $(ls fuzz/corpus | wc -l) inputs ($(tail -n 1 "$out/logs/merge.log"))"
  exit 0
fi

# UBSan findings must stop the run like ASan's do.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

failed=()
for f in "${fuzzers[@]}"; do
  corpus="$out/corpus/$f"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -close_fd_mask=1 -dict=fuzz/dict/tolvane.dict
        -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
        -artifact_prefix="$out/artifacts/$f-")
  [ "$fork" -gt 0 ] && args+=(-fork="$fork" -ignore_crashes=0)
  log="$out/logs/$f.log"
  echo "== fuzzing $f for ${seconds}s (log: $log)"
  if "$out/fuzz/${f}_fuzzer" "${args[@]}" "$corpus" "$seeds" > "$log" 2>&1; then
    grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
      "$log" || true
  else
    failed+=("$f")
    tail -n 80 "$log"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzers that found a problem: ${failed[*]}; artifacts in $out/artifacts:" >&2
  ls -l "$out/artifacts" >&2
  exit 1
fi
echo "fuzzing passed: ${fuzzers[*]}"
