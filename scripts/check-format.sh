#!/usr/bin/env bash
# CI step: every tracked C and C++ file is formatted as .clang-format says. Prints each file that
# is not, with what clang-format would change, and fails; `clang-format -i FILE` mends one.
# Options: --fix formats the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 1; }
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hh' '*.hpp')

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted in the work tree but not yet in the index
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
    clang-format "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - || true
  fi
done
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "not formatted as .clang-format says (${#unformatted[@]} of ${#files[@]} files):"
  printf '  %s\n' "${unformatted[@]}"
  echo "mend with: clang-format -i FILE, or bash scripts/check-format.sh --fix"
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
