#!/usr/bin/env bash
# The library link check on scratch libraries: a lower folder's library calling into a higher one's
# fails, calls down pass.
set -euo pipefail
python=$1
root=$2
cc=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# case: expected exit status | source of the low library | source of the high library
check() {
  local want=$1 low=$2 high=$3
  rm -rf "$work/t" "$work/b" && mkdir -p "$work/t/workbook/low" "$work/t/workbook/high/part" "$work/b/workbook"
  echo 'May use: platform/rtl. No Qt.' >"$work/t/workbook/low/README.md"
  echo 'May use: platform/rtl. No Qt.' >"$work/t/workbook/high/README.md"
  echo 'May use: workbook/low, platform/rtl. No Qt.' >"$work/t/workbook/high/part/README.md"
  printf '%b\n' "$low" >"$work/low.c" && printf '%b\n' "$high" >"$work/high.c"
  "$cc" -c "$work/low.c" -o "$work/low.o" && "$cc" -c "$work/high.c" -o "$work/high.o"
  ar rc "$work/b/workbook/libworkbook_low.a" "$work/low.o"
  ar rc "$work/b/workbook/libworkbook_high.a" "$work/high.o"
  local got=0
  "$python" "$root/scripts/check_library_links.py" "$work/b" "$work/t" >"$work/out" || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED (exit $got, want $want): low: $low / high: $high"
    cat "$work/out"
    failed=1
  fi
}
check 0 'int low(void) { return 1; }' 'int low(void);\nint high(void) { return low(); }'
check 1 'int high(void);\nint low(void) { return high(); }' 'int high(void) { return 2; }'
check 1 'int high(void);\nint low(void) { return high(); }' 'int low(void);\nint high(void) { return low(); }'
check 0 'int puts(const char*);\nint low(void) { return puts("x"); }' 'int high(void) { return 2; }'  # outside the engine
# A sub-folder built as a library of its own above its folder (workbook/high/top, libworkbook_high_top.a,
# whose line names workbook/high): it may call its folder's library, the folder may not call it.
# case: expected exit status | source of the high library | source of the sub-folder's library
check_sub() {
  local want=$1 high=$2 top=$3
  rm -rf "$work/t" "$work/b" && mkdir -p "$work/t/workbook/high/top" "$work/b/workbook"
  echo 'May use: platform/rtl. No Qt.' >"$work/t/workbook/high/README.md"
  echo 'May use: workbook/high, platform/rtl. No Qt.' >"$work/t/workbook/high/top/README.md"
  printf '%b\n' "$high" >"$work/high.c" && printf '%b\n' "$top" >"$work/top.c"
  "$cc" -c "$work/high.c" -o "$work/high.o" && "$cc" -c "$work/top.c" -o "$work/top.o"
  ar rc "$work/b/workbook/libworkbook_high.a" "$work/high.o"
  ar rc "$work/b/workbook/libworkbook_high_top.a" "$work/top.o"
  local got=0
  "$python" "$root/scripts/check_library_links.py" "$work/b" "$work/t" >"$work/out" || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED (exit $got, want $want): high: $high / high/top: $top"
    cat "$work/out"
    failed=1
  fi
}
check_sub 0 'int high(void) { return 1; }' 'int high(void);\nint top(void) { return high(); }'
check_sub 1 'int top(void);\nint high(void) { return top(); }' 'int top(void) { return 2; }'
if [ "$failed" = 0 ]; then echo "ok: the library link check finds calls up the layers"; fi
exit $failed
