#!/usr/bin/env bash
# Regenerates the benchmark corpus in this directory: the command-typed binaries listed in
# lirc.txt from Debian's lirc-compat-remotes with `tolvane lirc-import` (each with its remote
# card, NAME.bin.json), the air-conditioner binaries from their JSON descriptions (ac_*.json)
# with `tolvane compile`, and manifest.txt, which the benchmarks and scripts/callgrind.sh read.
#
#   bench/corpus/make_corpus.sh [TOLVANE]     TOLVANE: the tool (default: built in build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
remotes=${LIRC_REMOTES_DIR:-/usr/share/lirc/remotes}
tool=${1:-}
if [ -n "$tool" ] && [ "${tool#/}" = "$tool" ]; then tool="$PWD/$tool"; fi
if [ -z "$tool" ]; then
  cd "$root"
  bash scripts/deps.sh
  . scripts/env.sh
  release_build tolvane_cli >/dev/null
  tool="$root/build/release/cli/tolvane"
fi
[ -d "$remotes" ] || { echo "make_corpus.sh: $remotes is missing (package lirc-compat-remotes)" >&2; exit 1; }

cd "$here"
manifest=manifest.txt.new
{
  echo "# Written by make_corpus.sh. One binary a line: NAME FILE REMOTE_CATEGORY SUB_CATE"
} >"$manifest"

# The first 24 distinct button names of a remote, in file order, comma-separated.
first_buttons() {
  awk -v want="$2" '
    $1 == "begin" && $2 == "remote" { inside = 0; named = 0 }
    $1 == "name" && !incodes { named = ($2 == want) }
    $1 == "begin" && $2 == "codes" { incodes = 1; next }
    $1 == "end" && $2 == "codes" { incodes = 0; named = 0 }
    incodes && named && NF >= 2 && $1 !~ /^#/ && !($1 in seen) && n < 24 {
      seen[$1] = 1; names = names (n++ ? "," : "") $1
    }
    END { print names }' "$1"
}

while read -r name conf remote; do
  case "$name" in '' | '#'*) continue ;; esac
  args=(lirc-import "$remotes/$conf" --remote "$remote" -o "$name.bin")
  if ! "$tool" "${args[@]}" >/dev/null 2>"$name.err"; then
    if grep -q 'choose at most 24 with --buttons' "$name.err"; then
      "$tool" "${args[@]}" --buttons "$(first_buttons "$remotes/$conf" "$remote")" >/dev/null
    else
      cat "$name.err" >&2
      rm -f "$name.err"
      exit 1
    fi
  fi
  rm -f "$name.err"
  echo "$name $name.bin 2 1" >>"$manifest"
done <lirc.txt

for desc in ac_*.json; do
  name=${desc%.json}
  "$tool" compile "$desc" -o "$name.bin"
  echo "$name $name.bin 1 1" >>"$manifest"
done
mv "$manifest" manifest.txt
echo "bench/corpus: $(grep -vc '^#' manifest.txt) binaries"
