#!/usr/bin/env bash
# The library link check on scratch libraries: a lower folder's library calling into a higher one's
# (into its engine's top, or from the platform up into an engine) fails, calls down pass.
set -euo pipefail
python=$1
root=$2
cc=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

start() { # a fresh scratch tree ($work/t) and build folder ($work/b) with an empty list of libraries
  rm -rf "$work/t" "$work/b" && mkdir -p "$work/t" "$work/b" && : >"$work/b/library_folders.txt"
}
readme() { # folder, its "May use" line
  mkdir -p "$work/t/$1" && echo "$2" >"$work/t/$1/README.md"
}
lib() { # folder, library name, C source (printf %b escapes)
  local folder=$1 name=$2 src=$3
  mkdir -p "$work/t/$folder" "$work/b/$folder"
  printf '%b\n' "$src" >"$work/$name.c"
  "$cc" -c "$work/$name.c" -o "$work/$name.o"
  ar rc "$work/b/$folder/lib$name.a" "$work/$name.o"
  printf '%s\t%s\n' "$folder" "$work/b/$folder/lib$name.a" >>"$work/b/library_folders.txt"
}
expect() { # expected exit status, what the case shows
  local want=$1 what=$2 got=0
  "$python" "$root/scripts/check_library_links.py" "$work/b" "$work/t" >"$work/out" 2>&1 || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED (exit $got, want $want): $what"
    cat "$work/out"
    failed=1
  else
    echo "ok: $what"
  fi
}

# Two folders of an engine: low, and high above it; high/part is a part of high's layer whose line
# names low; high/above a sub-folder built above high whose line names it.
engine_tree() { # engine
  local e=$1
  readme "$e/low" 'May use: platform/rtl. No Qt.'
  readme "$e/high" 'May use: platform/rtl. No Qt.'
  readme "$e/high/part" "May use: $e/low, platform/rtl. No Qt."
  readme "$e/high/above" "May use: $e/high, platform/rtl. No Qt."
}
for e in workbook xls_compact; do
  start; engine_tree $e
  lib $e/low ${e}_low 'int low(void) { return 1; }'
  lib $e/high ${e}_high 'int low(void);\nint high(void) { return low(); }'
  expect 0 "$e: a higher folder calls a lower one"
  start; engine_tree $e
  lib $e/low ${e}_low 'int high(void);\nint low(void) { return high(); }'
  lib $e/high ${e}_high 'int high(void) { return 2; }'
  expect 1 "$e: a lower folder calls a higher one"
  start; engine_tree $e
  lib $e/low ${e}_low 'int high(void);\nint low(void) { return high(); }'
  lib $e/high ${e}_high 'int low(void);\nint high(void) { return low(); }'
  expect 1 "$e: two folders call each other"
  start; engine_tree $e
  lib $e/low ${e}_low 'int puts(const char*);\nint low(void) { return puts("x"); }'
  lib $e/high ${e}_high 'int high(void) { return 2; }'
  expect 0 "$e: a call outside the tree's libraries"
done
# The compact engine's top may call every folder below it; no folder may call the top.
start; engine_tree xls_compact
lib xls_compact/low xls_compact_low 'int low(void) { return 1; }'
lib xls_compact/high xls_compact_high 'int high(void) { return 2; }'
lib xls_compact xls_compact 'int low(void);\nint high(void);\nint top(void) { return low() + high(); }'
expect 0 "the engine's top calls its folders"
start; engine_tree xls_compact
lib xls_compact/low xls_compact_low 'int top(void);\nint low(void) { return top(); }'
lib xls_compact/high xls_compact_high 'int high(void) { return 2; }'
lib xls_compact xls_compact 'int top(void) { return 3; }'
expect 1 "a folder calls its engine's top"
# A sub-folder's own library above its folder may call its folder's library; the folder may not call it.
start; engine_tree workbook
lib workbook/high workbook_high 'int high(void) { return 2; }'
lib workbook/high/above workbook_high_above 'int high(void);\nint above(void) { return high(); }'
expect 0 "a sub-folder built above its folder calls the folder"
start; engine_tree workbook
lib workbook/high workbook_high 'int above(void);\nint high(void) { return above(); }'
lib workbook/high/above workbook_high_above 'int above(void) { return 3; }'
expect 1 "a folder calls its sub-folder built above it"

# The platform, the bridges, the windows: every library of the tree keeps to its folder's line.
platform_tree() {
  readme platform/rtl 'May use: OpenSSL and the C++ standard library.'
  readme platform/cds 'May use: platform/rtl (the run-time library) and the C++ standard library.'
  readme workbook/cells 'May use: platform/rtl. No Qt.'
  readme workbook/model/facade 'May use: workbook/cells, platform/rtl. No Qt.'
  readme grid_excel 'May use: workbook/model/facade, platform/cds, platform/rtl. No Qt.'
  readme app 'May use: platform, workbook, grid_excel, Qt.'
  lib platform/rtl tess_rtl 'int rtl(void) { return 1; }'
  lib workbook/cells workbook_cells 'int rtl(void);\nint cells(void) { return rtl(); }'
  lib workbook/model/facade workbook_model_facade 'int cells(void);\nint facade(void) { return cells(); }'
}
start; platform_tree
lib platform/cds tess_cds 'int rtl(void);\nint cds(void) { return rtl(); }'
lib grid_excel tess_grid_excel 'int facade(void);\nint cds(void);\nint grid(void) { return facade() + cds(); }'
lib app tess_app 'int grid(void);\nint cells(void);\nint cds(void);\nint app(void) { return grid() + cells() + cds(); }'
expect 0 "the platform, the bridges and the windows call down"
start; platform_tree
lib platform/cds tess_cds 'int cells(void);\nint cds(void) { return cells(); }'
expect 1 "a platform library calls up into an engine"
start; platform_tree
lib platform/cds tess_cds 'int app(void);\nint cds(void) { return app(); }'
lib app tess_app 'int app(void) { return 4; }'
expect 1 "a platform library calls up into the windows"
start; platform_tree
lib grid_excel tess_grid_excel 'int cells(void);\nint grid(void) { return cells(); }'
expect 0 "the bridges call a folder below one their line names (an inline function of its header)"
start; platform_tree
readme workbook/model 'May use: workbook/cells, platform/rtl. No Qt.'
lib workbook/model workbook_model 'int cells(void);\nint model(void) { return cells(); }'
lib grid_excel tess_grid_excel 'int model(void);\nint grid(void) { return model(); }'
expect 1 "the bridges call an engine folder no line below them names"
start; platform_tree
lib platform/cds tess_cds 'int rtl(void);\nint cds(void) { return rtl(); }'
lib platform/cds tess_cds_view 'int cds(void);\nint view(void) { return cds(); }'
expect 0 "two libraries of one folder call each other"

# No list of libraries, or a library on it that is not built: the check cannot run.
start; rm "$work/b/library_folders.txt"
expect 2 "no list of libraries"
start; printf 'platform/rtl\t%s\n' "$work/b/libnone.a" >"$work/b/library_folders.txt"
expect 2 "a listed library is not built"
exit $failed
