#!/usr/bin/env bash
# cmake/gtest_suites.cmake over a stand-in test program: every suite of the listing is registered once
# (parameterised ones under their prefix, disabled ones not), and the suites named in ORACLE_SUITES, with
# or without a prefix, carry the label "oracle" beside the folder's.
set -euo pipefail
cmake=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/program" <<'LISTING'
#!/bin/sh
cat <<'END'
Running main() from gtest_main.cc
Workbook.
  OpensAnEmptyFile
  SavesAgain
Cases/RangeSave.
  HoldsOnlyTheRange/inside  # GetParam() = 48-byte object <81-3B 73-C9>
PivotTablesOracles.
  LibreOfficeReadsMovedTables
Generated/XlsxChartOracle.
  ModelGivesWhatOpenpyxlReads/0  # GetParam() = "charts"
XlsxChartOracle.
  RealWorkbooks
DISABLED_Later.
  Case
Tail.
  DISABLED_Skipped
  Kept
END
LISTING
chmod +x "$work/program"
"$cmake" -D TEST_EXECUTABLE="$work/program" -D CTEST_FILE="$work/suites.cmake" -D TEST_LABEL=folder \
  -D WORKING_DIRECTORY="$work" "-DORACLE_SUITES=PivotTablesOracles,XlsxChartOracle" \
  -P "$root/cmake/gtest_suites.cmake"
fail=0
registered=$(grep -o '^add_test(\[==\[[^]]*' "$work/suites.cmake" | sed 's/^add_test(\[==\[//' | tr '\n' ' ')
want="Workbook.* Cases/RangeSave.* PivotTablesOracles.* Generated/XlsxChartOracle.* XlsxChartOracle.* Tail.* "
if [ "$registered" != "$want" ]; then
  echo "FAILED: registered '$registered', want '$want'"; fail=1
fi
labels() { grep -F "set_tests_properties([==[$1]==]" "$work/suites.cmake" | sed 's/.*LABELS \[==\[\([^]]*\)\]==\].*/\1/'; }
for suite in PivotTablesOracles.* Generated/XlsxChartOracle.* XlsxChartOracle.*; do
  [ "$(labels "$suite")" = "folder;oracle" ] || { echo "FAILED: $suite has labels '$(labels "$suite")'"; fail=1; }
done
for suite in Workbook.* Cases/RangeSave.* Tail.*; do
  [ "$(labels "$suite")" = "folder" ] || { echo "FAILED: $suite has labels '$(labels "$suite")'"; fail=1; }
done
grep -qF 'set_tests_properties([==[Tail.*]==]' "$work/suites.cmake" && grep -F '[==[Tail.*]==] PROPERTIES' "$work/suites.cmake" | grep -q 'COST 1)' ||
  { echo "FAILED: Tail.* should cost its one enabled case"; fail=1; }
[ $fail = 0 ] && echo "ok: every suite registered once, the oracle suites labelled"
exit $fail
