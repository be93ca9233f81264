#!/usr/bin/env bash
# The format check refuses a badly formatted file and accepts its formatted form.
set -euo pipefail
root=$1
work=$(mktemp -d)
cp "$root/.clang-format" "$work/"
trap 'rm -rf "$work"' EXIT
printf 'int  f( int a ){return a+1;}\n' >"$work/bad.cpp"
printf 'int f(int a) { return a + 1; }\n' >"$work/good.cpp"
if bash "$root/scripts/check-format.sh" "$work/bad.cpp" >/dev/null; then
  echo "FAILED: a badly formatted file passed"; exit 1
fi
bash "$root/scripts/check-format.sh" "$work/good.cpp"
echo "ok: the format check refuses a badly formatted file and accepts a formatted one"
