#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the "fuzz" preset: clang, ASan, UBSan) and runs them side by
# side, each for a bounded time.
#
#   scripts/fuzz.sh                    CI mode: a fixed seed and a fixed number of runs per fuzzer
#                                      (about a minute each here), so that a run gives the same
#                                      result on every clone of the same commit; a cap of three
#                                      minutes each stops a slow machine, which then runs a prefix
#   scripts/fuzz.sh --long [SECONDS]   600 seconds (or SECONDS) per fuzzer, for runs by hand
#   scripts/fuzz.sh --long 3600 --fork 8 open_decode
#                                      one fuzzer, 8 worker processes, an hour
#   scripts/fuzz.sh --update-corpus    merge the working corpora into fuzz/corpus: the smallest
#                                      set of inputs that reaches every edge they reach
#   scripts/fuzz.sh --preset sanitize  build and run the harnesses in another preset's tree (CI
#                                      fuzzes in the sanitizer build it has just tested)
#
# Fuzzers: open_decode (binaries opened from memory) and open_file (through a file, compared with
# memory). Seeds: the generated well-formed binaries, the committed corpus fuzz/corpus/,
# samples/, tests/malformed/ and tests/regressions/.
# The tool's fuzzers: describe (JSON descriptions compiled), lircd_conf (lircd.conf read and
# converted), formats (the output formats' readers), inspect (binaries through the inspect
# subcommand), learn (tables of learned codes learned), catalog (the catalogue's index reader and
# .ir conversion) and learn_cmd (command-typed binaries learned from captures). Seeds: their committed corpora fuzz/tool-corpus/<fuzzer>/, the samples, the docs'
# examples, inspect reports, decode outputs and SmartIR exports of the samples, LIRC's remotes when installed. The working corpus of each fuzzer grows in build/fuzz/corpus/<fuzzer> and
# is kept between runs; each fuzzer's output goes to build/fuzz/logs/<fuzzer>.log; crashes,
# leaks and hangs are written to build/fuzz/artifacts/ and make the script fail. To turn one
# into a regression test, minimise it:
#   build/fuzz/fuzz/open_decode_fuzzer -minimize_crash=1 -runs=100000 -close_fd_mask=1 <artifact>
# and add the result under tests/regressions/ with its expected outcome in the manifest there.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
preset=fuzz
ci_mode=1
fork=0
update_corpus=0
fuzzers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) seconds=60 ;;
    --long)
      ci_mode=0
      seconds=600
      case "${2:-}" in ''|*[!0-9]*) ;; *) seconds="$2"; shift ;; esac ;;
    --fork) fork="$2"; shift ;;
    --update-corpus) update_corpus=1 ;;
    --preset) preset="$2"; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) fuzzers+=("$1") ;;
  esac
  shift
done
[ ${#fuzzers[@]} -eq 0 ] && fuzzers=(open_decode open_file describe lircd_conf formats inspect learn catalog learn_cmd)

case "$seconds" in ''|*[!0-9]*) echo "not a number of seconds: $seconds" >&2; exit 2 ;; esac

jobs=$(nproc 2>/dev/null || echo 2)
out="build/$preset"
targets=(tolvane_make_seeds tolvane_cli)
for f in "${fuzzers[@]}"; do targets+=("${f}_fuzzer"); done
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"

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

# The tool's fuzzers: seeds of their own in $out/seeds-<fuzzer>.
is_tool_fuzzer() { case "$1" in describe|lircd_conf|formats|inspect|learn|catalog|learn_cmd) return 0 ;; esac; return 1; }
# The fenced blocks of a Markdown file whose opening fence is "```$2", one file each.
md_blocks() {
  awk -v lang="$2" -v out="$3" '
    /^```/ { if (inside) { inside = 0; close(file) } else if ($0 == "```" lang) { inside = 1; file = sprintf("%s_%02d", out, ++n) } ; next }
    inside { print > file }' "$1"
}
tool_seeds() {
  local f="$1" dir="$out/seeds-$1" tool="$out/cli/tolvane" s
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ -d "fuzz/tool-corpus/$f" ]; then cp fuzz/tool-corpus/"$f"/* "$dir"/ 2>/dev/null || true; fi
  case "$f" in
    describe)
      cp samples/*.json "$dir"/
      for doc in docs/*.md; do md_blocks "$doc" json "$dir/$(basename "$doc" .md)"; done
      for s in samples/*.bin tests/malformed/*.bin; do
        "$tool" inspect --json "$s" > "$dir/report_$(basename "$s" .bin).json" 2>/dev/null || true
      done
      # Nesting deeper than the limit, and just within it.
      head -c 3000 /dev/zero | tr '\0' '[' > "$dir/deep_arrays.json"
      { printf '{"kind": '; head -c 63 /dev/zero | tr '\0' '['; head -c 63 /dev/zero | tr '\0' ']'
        printf '}'; } > "$dir/deep_63.json" ;;
    lircd_conf)
      # LIRC's remotes without their comment lines (as every seed here), so that the committed
      # corpus holds their parameters and codes but not their authors' notes.
      if [ -d /usr/share/lirc/remotes ]; then
        find /usr/share/lirc/remotes -type f -name 'lircd.conf*' -size -32k |
          while read -r conf; do
            sed '/^[[:space:]]*#/d' "$conf" > "$dir/$(echo "$conf" | tr '/' '_')"
          done
      fi
      md_blocks docs/lirc-import.md "" "$dir/doc"
      for s in samples/*.bin; do
        "$tool" decode "$s" --key 0 --key 1 --format lirc > "$dir/decode_$(basename "$s" .bin)" \
          2>/dev/null || true
      done
      find "$dir" -type f -exec sed -i '/^[[:space:]]*#/d' {} + ;;
    formats)
      md_blocks docs/output-formats.md "" "$dir/doc"
      cp samples/*.bin.json "$dir"/ 2>/dev/null || true
      for s in samples/*.bin; do
        for fmt in raw json pronto broadlink lirc; do
          "$tool" decode "$s" --key 0 --format "$fmt" > "$dir/$(basename "$s" .bin)_$fmt" \
            2>/dev/null || true
          "$tool" decode "$s" --key 1 --key 2 --format "$fmt" \
            > "$dir/$(basename "$s" .bin)_${fmt}_2" 2>/dev/null || true
        done
      done ;;
    inspect)
      cp "$seeds"/* "$dir"/ ;;
    learn)
      for s in samples/ac_*.bin; do
        "$tool" export "$s" --to smartir -o "$dir/export_$(basename "$s" .bin).json" \
          2>/dev/null || true
      done ;;
  esac
  find "$dir" -type f -empty -delete
}

if [ "$update_corpus" -eq 1 ]; then
  # The tool's fuzzers each keep their own corpus, merged from their seeds and working corpus.
  decoder_fuzzers=()
  for f in "${fuzzers[@]}"; do
    if is_tool_fuzzer "$f"; then
      tool_seeds "$f"
      merged="$out/corpus-merged-$f"
      rm -rf "$merged"
      mkdir -p "$merged" "$out/corpus/$f"
      # Nor the working corpus' copies of their comments.
      [ "$f" = lircd_conf ] && find "$out/corpus/$f" -type f -exec sed -i '/^[[:space:]]*#/d' {} +
      "$out/fuzz/${f}_fuzzer" -merge=1 -use_counters=0 -close_fd_mask=1 "$merged" \
        "$out/seeds-$f" "$out/corpus/$f" > "$out/logs/merge-$f.log" 2>&1
      rm -rf "fuzz/tool-corpus/$f"
      mkdir -p fuzz/tool-corpus
      mv "$merged" "fuzz/tool-corpus/$f"
      echo "fuzz/tool-corpus/$f: $(ls "fuzz/tool-corpus/$f" | wc -l) inputs"
    else
      decoder_fuzzers+=("$f")
    fi
  done
  [ ${#decoder_fuzzers[@]} -eq 0 ] && exit 0
  fuzzers=("${decoder_fuzzers[@]}")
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

# In CI mode the address layout is fixed where the system allows it, since the fuzzers learn the
# values of comparisons, pointers' among them.
fixed_layout=()
if [ "$ci_mode" -eq 1 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout=(setarch "$(uname -m)" -R)
fi

# The fuzzers run side by side, each in the background with its own log; their results are read
# once all have stopped.
pids=()
for f in "${fuzzers[@]}"; do
  corpus="$out/corpus/$f"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -close_fd_mask=1 -dict=fuzz/dict/tolvane.dict
        -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
        -artifact_prefix="$out/artifacts/$f-")
  fuzzer_seeds="$seeds"
  t="$seconds"
  if is_tool_fuzzer "$f"; then
    tool_seeds "$f"
    fuzzer_seeds="$out/seeds-$f"
    # Texts need room; the decoder's dictionary is for binaries. CI gives each 25 seconds.
    [ "$ci_mode" -eq 1 ] && t=25
    case "$f" in describe|lircd_conf|learn) len=32768 ;; formats) len=8192 ;; *) len=4096 ;; esac
    args=(-max_total_time="$t" -close_fd_mask=1 -timeout=10 -rss_limit_mb=2048
          -max_len="$len" -print_final_stats=1 -artifact_prefix="$out/artifacts/$f-")
    [ "$f" = inspect ] && args+=(-dict=fuzz/dict/tolvane.dict)
  fi
  if [ "$ci_mode" -eq 1 ]; then
    # Deterministic: the same seed and count of runs explore the same inputs on every clone of a
    # commit (its working corpus starts empty), so a CI verdict can be reproduced by hand.
    # Finding new faults is the job of the --long runs.
    case "$f" in
      open_decode) runs=100000 ;; open_file) runs=200000 ;; describe) runs=150000 ;;
      lircd_conf) runs=80000 ;; formats) runs=70000 ;; inspect) runs=2000 ;;
      learn) runs=20000 ;; catalog) runs=300000 ;; learn_cmd) runs=20000 ;; *) runs=50000 ;;
    esac
    t=180
    for i in "${!args[@]}"; do
      case "${args[$i]}" in -max_total_time=*) args[$i]="-max_total_time=$t" ;; esac
    done
    # No reloading of the corpus folder, which depends on timing.
    args+=(-seed=20270104 -runs="$runs" -reload=0)
  fi
  [ "$fork" -gt 0 ] && args+=(-fork="$fork" -ignore_crashes=0)
  log="$out/logs/$f.log"
  if [ "$ci_mode" -eq 1 ]; then echo "== fuzzing $f for $runs runs (log: $log)"
  else echo "== fuzzing $f for ${t}s (log: $log)"; fi
  "${fixed_layout[@]}" "$out/fuzz/${f}_fuzzer" "${args[@]}" "$corpus" "$fuzzer_seeds" > "$log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!fuzzers[@]}"; do
  f="${fuzzers[$i]}"
  log="$out/logs/$f.log"
  if wait "${pids[$i]}"; then
    echo "== $f"
    grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
      "$log" || true
  else
    failed+=("$f")
    echo "== $f found a problem"
    tail -n 80 "$log"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzers that found a problem: ${failed[*]}; artifacts in $out/artifacts:" >&2
  ls -l "$out/artifacts" >&2
  exit 1
fi
echo "fuzzing passed: ${fuzzers[*]}"
