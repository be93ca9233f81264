#!/usr/bin/env bash
# Checks C and C++ files against the project's .clang-format (clang-format --dry-run --Werror).
#   scripts/check-format.sh            checks the tracked files matched by scripts/format-paths.txt
#   scripts/check-format.sh FILE...    checks the named files
#   TESS_FORMAT_ALL=1 scripts/check-format.sh   checks every tracked C/C++ file
# scripts/format-paths.txt holds git pathspecs, one a line ('#' starts a comment); "." means the whole
# tree. Exit status 0 when every checked file is formatted, 1 otherwise (the differences are printed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null; then
  echo "check-format: $fmt is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi

files=()
if [ $# -gt 0 ]; then
  files=("$@")
else
  specs=()
  if [ "${TESS_FORMAT_ALL:-0}" = 1 ]; then
    specs=(.)
  else
    while IFS= read -r line; do
      line=${line%%#*}
      line=$(echo "$line" | xargs)
      [ -n "$line" ] && specs+=("$line")
    done <"$root/scripts/format-paths.txt"
  fi
  if [ ${#specs[@]} -gt 0 ]; then
    while IFS= read -r f; do
      case "$f" in *.h|*.hpp|*.c|*.cc|*.cpp) [ -f "$f" ] && files+=("$f") ;; esac
    done < <(git ls-files -- "${specs[@]}")
  fi
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no files to check (scripts/format-paths.txt lists none)"
  exit 0
fi
# One pass over all files in batches on every core; only when it finds a difference are the files
# checked one by one to name them.
jobs=$(nproc 2>/dev/null || echo 2)
if printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$jobs" "$fmt" --style=file --dry-run --Werror >/dev/null 2>&1; then
  echo "check-format: ${#files[@]} file(s) formatted"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! "$fmt" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    "$fmt" --style=file "$f" | diff -u "$f" - | head -20 || true
    bad=$((bad + 1))
  fi
done
if [ $bad -gt 0 ]; then
  echo "check-format: $bad of ${#files[@]} file(s) differ from .clang-format (run: $fmt -i --style=file FILE)"
  exit 1
fi
echo "check-format: ${#files[@]} file(s) formatted"
