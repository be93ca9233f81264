#!/usr/bin/env bash
# The layering checker on scratch copies of the tree's READMEs and sources: the copy as it is passes,
# each broken copy fails with the message that names the fault.
set -euo pipefail
python=$1
root=$2
checker="$root/scripts/check_layering.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fresh_copy() { # folder
  rm -rf "$1"
  mkdir -p "$1"
  (cd "$root" && git ls-files --cached --others --exclude-standard -- 'scripts/layering-cycles.txt' '*README.md' '*.h' '*.cpp' '*.c' '*.inc' '*.hpp' '*.cc' \
      | sort -u | while read -r f; do [ -f "$f" ] && printf '%s\0' "$f"; done \
      | xargs -0 cp --parents -t "$1")
}

expect() { # name, expected status (pass|fail), text the output must hold, folder
  local name=$1 want=$2 text=$3 tree=$4 out status=0
  out=$("$python" "$checker" "$tree" 2>&1) || status=$?
  if { [ "$want" = pass ] && [ $status -ne 0 ]; } || { [ "$want" = fail ] && [ $status -eq 0 ]; } ||
     ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: $name (status $status, wanted $want with \"$text\")"
    echo "$out" | head -20
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

tree="$work/tree"
fresh_copy "$tree"
expect "the tree as it is" pass "keep their 'May use' lines" "$tree"

# (folder of the scratch file, include line, text the failure must hold)
cases=(
  "workbook/cells|#include <QWidget>|workbook/cells/ may not include <QWidget> (Qt is not on its 'May use' line)"
  "xls_compact|#include <QString>|xls_compact/ may not include <QString>"
  "workbook/foundations/xml|#include \"app/tesselyn_m.h\"|may not include \"app/tesselyn_m.h\" (app/ is not on its"
  "platform/cds|#include \"app/data_grid.h\"|platform/cds/ may not include \"app/data_grid.h\""
  "platform/cds|#include \"workbook/foundations/streams.h\"|platform/cds/ may not include \"workbook/foundations/streams.h\" (platform/ lies below"
  "platform/xml|#include \"workbook/foundations/xml/xml_base.h\"|platform/xml/ may not include \"workbook/foundations/xml/xml_base.h\" (platform/ lies below"
  "xls_compact/records|#include \"workbook/cells/cell_value.h\"|may not include \"workbook/cells/cell_value.h\""
  "xls_compact/records|#include \"xls_compact/formulas/formula_parser.h\"|xls_compact/records/ may not include \"xls_compact/formulas/formula_parser.h\""
  "xls_compact/vocabulary|#include \"xls_compact/records/cell_store.h\"|xls_compact/vocabulary/ may not include \"xls_compact/records/cell_store.h\""
  "xls_compact/drawing|#include \"xls_compact/workbook.h\"|xls_compact/drawing/ may not include \"xls_compact/workbook.h\""
  "workbook/foundations|#include \"workbook/cells/cell_value.h\"|workbook/foundations/ may not include \"workbook/cells/cell_value.h\""
  "platform/rtl|#include <unicode/ucnv.h>|platform/rtl/ may not include <unicode/ucnv.h> (ICU is not"
  "tests/platform/rtl|#include \"platform/cds/dataset.h\"|tests/platform/rtl/ may not include \"platform/cds/dataset.h\""
  "workbook/model|#include \"workbook/model/facade/xls_file.h\"|workbook/model/ may not include \"workbook/model/facade/xls_file.h\" (workbook/model/facade/ is not on its"
  "workbook/model/xlsx_load|#include \"workbook/model/facade/udf.h\"|workbook/model/xlsx_load/ may not include \"workbook/model/facade/udf.h\""
  "grid_excel|#include \"workbook/model/sheet.h\"|grid_excel/ may not include \"workbook/model/sheet.h\" (workbook/model/ is not on its"
  "app|#include \"workbook/model/facade/xls_file_internals.h\"|app/ may not include \"workbook/model/facade/xls_file_internals.h\" (it is for tests, tools and benches only"
  "grid_excel|#include \"../workbook/model/facade/xls_file_internals.h\"|grid_excel/ may not include \"../workbook/model/facade/xls_file_internals.h\" (it is for tests"
  "grid_excel|#include \"workbook/model/facade/xls_file_internals.h\"|grid_excel/ may not include \"workbook/model/facade/xls_file_internals.h\" (it is for tests"
  "sharing|#include \"workbook/model/facade/xls_file_internals.h\"|sharing/ may not include \"workbook/model/facade/xls_file_internals.h\" (it is for tests"
  "workbook/model/biff8_load|#include \"../facade/xls_file_internals.h\"|workbook/model/biff8_load/ may not include \"../facade/xls_file_internals.h\" (it is for tests"
)
for c in "${cases[@]}"; do
  IFS='|' read -r folder line text <<<"$c"
  fresh_copy "$tree"
  mkdir -p "$tree/$folder"
  printf '%s\n' "$line" >"$tree/$folder/scratch_layering.cpp"
  expect "$folder: $line" fail "$text" "$tree"
done

# A folder with sources and no "May use" line.
fresh_copy "$tree"
mkdir -p "$tree/workbook/scratchfolder"
echo '#include "workbook/foundations/streams.h"' >"$tree/workbook/scratchfolder/a.cpp"
expect "folder without a README" fail "workbook/scratchfolder/: holds sources but has no README.md" "$tree"

# Lines that allow both directions: a cycle.
fresh_copy "$tree"
sed -i 's|^May use: .*|May use: workbook/cells, platform/rtl.|' "$tree/workbook/foundations/README.md"
expect "cycle between two folders' lines" fail "'May use' lines form a cycle" "$tree"

# An item the checker does not know.
fresh_copy "$tree"
sed -i 's|^May use: .*|May use: platform/rtl, the engines.|' "$tree/platform/cds/README.md"
expect "unknown item" fail "platform/cds/README.md: 'May use' item 'the engines'" "$tree"

# A platform folder whose line lets it use an engine: the line and the include both fail.
fresh_copy "$tree"
sed -i 's|^May use: .*|May use: platform/rtl, platform/xml, workbook/foundations.|' "$tree/platform/cds/README.md"
echo '#include "workbook/foundations/streams.h"' >"$tree/platform/cds/scratch_layering.cpp"
expect "platform line naming an engine" fail "platform/cds/README.md: 'May use' item 'workbook/foundations' lies above platform/" "$tree"
expect "platform include allowed by its line" fail "platform/cds/ may not include \"workbook/foundations/streams.h\" (platform/ lies below" "$tree"

# The headers kept for tests, tools and benches: the tests, the dump tool and the benches include them
# (the tree as it is); a README naming a file its folder does not hold fails.
fresh_copy "$tree"
mkdir -p "$tree/tools/scratch" "$tree/bench/scratch"
printf 'May use: workbook.\n' >"$tree/tools/scratch/README.md"
printf 'May use: workbook.\n' >"$tree/bench/scratch/README.md"
echo '#include "workbook/model/facade/xls_file_internals.h"' >"$tree/tools/scratch/a.cpp"
echo '#include "workbook/model/facade/xls_file_internals.h"' >"$tree/bench/scratch/a.cpp"
expect "a tool and a bench include the internals" pass "keep their 'May use' lines" "$tree"
sed -i 's|^For tests, tools and benches only: .*|For tests, tools and benches only: `no_such_header.h`.|' \
  "$tree/workbook/model/facade/README.md"
expect "a tests-only header that is missing" fail "'For tests, tools and benches only' item 'no_such_header.h' is not a file" "$tree"

# A "Part of" line that names no parent folder.
fresh_copy "$tree"
sed -i 's|^Part of: .*|Part of: workbook/cells.|' "$tree/workbook/model/xlsx_load/README.md"
expect "part of a folder that is no parent" fail "'Part of: workbook/cells' names no parent folder" "$tree"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all layering cases behave"
