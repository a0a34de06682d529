#!/usr/bin/env bash
# CI step: the tool (cli/), the Python package (python/src) and the Java bridge
# (core/decoder/jni) read the decoder through its declared headers alone: tolvane/tolvane.h, and
# for the tool's views the unstable tolvane/tolvane_tools.h with tolvane/tolvane_format.h. An
# include that names a header of core/decoder/src, by its name or by a path into that directory,
# fails the check with the file and line. Usage: check-includes.sh [project root].
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
internal="$root/core/decoder/src"
found=0
dirs=()
for d in cli python/src core/decoder/jni; do [ -d "$root/$d" ] && dirs+=("$root/$d"); done
checked=$(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) | wc -l)
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line_no="${rest%%:*}"
  line="${rest#*:}"
  [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
  name="${BASH_REMATCH[1]}"
  # What the include names with the core's sources on the include path, or beside the including
  # file (a path up into core/decoder/src).
  resolved=""
  if [[ "$name" != *..* ]]; then
    [ -e "$internal/$name" ] && resolved="$internal/$name"
  else
    for candidate in "$internal/$name" "$(dirname "$file")/$name"; do
      candidate="$(realpath -m "$candidate")"
      if [[ "$candidate" == "$internal"/* && -e "$candidate" ]]; then resolved="$candidate"; break; fi
    done
  fi
  if [ -n "$resolved" ]; then
    echo "${file#"$root"/}:$line_no: includes the decoder's internal header $name" >&2
    found=$((found + 1))
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
           '^[[:space:]]*#[[:space:]]*include' "${dirs[@]}")
if [ "$found" -ne 0 ]; then
  echo "check-includes: $found include(s) of core/decoder/src outside the core; use tolvane/tolvane.h or tolvane/tolvane_tools.h" >&2
  exit 1
fi
echo "check-includes: $checked files of cli/, python/src and core/decoder/jni include no internal decoder header"
