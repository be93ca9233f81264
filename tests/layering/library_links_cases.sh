#!/usr/bin/env bash
# The library link check on scratch libraries: a lower folder's library calling into a higher one's
# (or into its engine's top) fails, calls down pass.
set -euo pipefail
python=$1
root=$2
cc=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# case: expected exit status | engine | source of the low library | source of the high library
# | source of the engine's top library (none when empty) | source of the library of high/above, a
# sub-folder built above high whose line names it (none when empty)
check() {
  local want=$1 engine=$2 low=$3 high=$4 top=${5:-} above=${6:-}
  rm -rf "$work/t" "$work/b" && mkdir -p "$work/t/$engine/low" "$work/t/$engine/high/part" "$work/b/$engine"
  mkdir -p "$work/t/$engine/high/above"
  echo "May use: $engine/high, platform/rtl. No Qt." >"$work/t/$engine/high/above/README.md"
  echo 'May use: platform/rtl. No Qt.' >"$work/t/$engine/low/README.md"
  echo 'May use: platform/rtl. No Qt.' >"$work/t/$engine/high/README.md"
  echo "May use: $engine/low, platform/rtl. No Qt." >"$work/t/$engine/high/part/README.md"
  printf '%b\n' "$low" >"$work/low.c" && printf '%b\n' "$high" >"$work/high.c"
  "$cc" -c "$work/low.c" -o "$work/low.o" && "$cc" -c "$work/high.c" -o "$work/high.o"
  ar rc "$work/b/$engine/lib${engine}_low.a" "$work/low.o"
  ar rc "$work/b/$engine/lib${engine}_high.a" "$work/high.o"
  if [ -n "$top" ]; then
    printf '%b\n' "$top" >"$work/top.c" && "$cc" -c "$work/top.c" -o "$work/top.o"
    ar rc "$work/b/$engine/lib${engine}.a" "$work/top.o"
  fi
  if [ -n "$above" ]; then
    printf '%b\n' "$above" >"$work/above.c" && "$cc" -c "$work/above.c" -o "$work/above.o"
    ar rc "$work/b/$engine/lib${engine}_high_above.a" "$work/above.o"
  fi
  local got=0
  "$python" "$root/scripts/check_library_links.py" "$work/b" "$work/t" >"$work/out" || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED (exit $got, want $want): $engine: low: $low / high: $high / top: $top / above: $above"
    cat "$work/out"
    failed=1
  fi
}
for engine in workbook xls_compact; do
  check 0 $engine 'int low(void) { return 1; }' 'int low(void);\nint high(void) { return low(); }'
  check 1 $engine 'int high(void);\nint low(void) { return high(); }' 'int high(void) { return 2; }'
  check 1 $engine 'int high(void);\nint low(void) { return high(); }' 'int low(void);\nint high(void) { return low(); }'
  check 0 $engine 'int puts(const char*);\nint low(void) { return puts("x"); }' 'int high(void) { return 2; }'  # outside the engine
done
# The compact engine's top may call every folder below it; no folder may call the top.
check 0 xls_compact 'int low(void) { return 1; }' 'int high(void) { return 2; }' \
  'int low(void);\nint high(void);\nint top(void) { return low() + high(); }'
check 1 xls_compact 'int top(void);\nint low(void) { return top(); }' 'int high(void) { return 2; }' \
  'int top(void) { return 3; }'
# A sub-folder's own library above its folder (libworkbook_high_above.a for workbook/high/above) may
# call its folder's library; the folder may not call it.
check 0 workbook 'int low(void) { return 1; }' 'int high(void) { return 2; }' '' \
  'int high(void);\nint above(void) { return high(); }'
check 1 workbook 'int low(void) { return 1; }' 'int above(void);\nint high(void) { return above(); }' '' \
  'int above(void) { return 3; }'
# No library at all: the check cannot run.
rm -rf "$work/b" && mkdir -p "$work/b"
got=0
"$python" "$root/scripts/check_library_links.py" "$work/b" "$work/t" >/dev/null 2>&1 || got=$?
if [ "$got" != 2 ]; then echo "FAILED (exit $got, want 2): no libraries"; failed=1; fi
if [ "$failed" = 0 ]; then echo "ok: the library link check finds calls up the layers"; fi
exit $failed
