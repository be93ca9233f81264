#!/usr/bin/env bash
# The function-size check on scratch trees: a new function of 101 lines fails, one of 100 passes; a
# listed function may shrink only with its figure, never grow; what is no function (tables, classes,
# braces in literals and comments) is not measured.
set -uo pipefail
python=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fresh() { rm -rf "$work/t" && mkdir -p "$work/t/scripts" "$work/t/workbook/cells" "$work/t/tests/workbook"; }
# body LINES: the statements of a function of LINES lines in all (its first and last line included).
body() { for i in $(seq $(($1 - 2))); do echo "  x += $i;"; done; }
func() { # file, head line, lines in all
  { echo "$2 {"; body "$3"; echo "}"; } >>"$work/t/$1"
}
listed() { printf '%s\n' "$@" >"$work/t/scripts/function-size-exceptions.txt"; }
expect() { # expected status, text the output holds, what the case shows
  local want=$1 text=$2 what=$3 got=0 out
  out=$("$python" "$root/scripts/check_function_size.py" "$work/t" 2>&1) || got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: $what (exit $got, want $want with \"$text\")"
    echo "$out" | head -10
    failed=1
  else
    echo "ok: $what"
  fi
}

fresh; func workbook/cells/a.cpp "int Fits(int x)" 100
expect 0 "0 function(s) over 100" "a function of 100 lines"
fresh; func workbook/cells/a.cpp "int Fits(int x)" 100; func workbook/cells/a.cpp "int TooLong(int x)" 101
expect 1 "workbook/cells/a.cpp: TooLong has 101 lines, over the ceiling of 100" "a new function of 101 lines"
fresh; func tests/workbook/a_test.cpp "int InATest(int x)" 300
expect 0 "0 function(s) over 100" "tests are not held to the ceiling"

# The shapes a definition takes: each of 101 lines is found, with its name.
shapes=(
  "template <typename T>\nT Twice(T x)|Twice"
  "int TSheet::LoadRecord(int x) const noexcept|TSheet::LoadRecord"
  "TSheet::TSheet(int x)\n    : a_(x), b_{x}|TSheet::TSheet"
  "TSheet::~TSheet()|TSheet::~TSheet"
  "bool TSheet::operator==(const TSheet& other) const|TSheet::operator=="
  "namespace {\nint x = 0;\n}  // namespace\nstatic int Local(\n    int x)|Local"
)
for s in "${shapes[@]}"; do
  IFS='|' read -r head name <<<"$s"
  fresh; func workbook/cells/a.cpp "$(printf '%b' "$head")" 101
  expect 1 "$name has " "a function written as: $(printf '%b' "$head" | head -1) ($name)"
done
fresh
{ echo "struct TInline {"; echo "  int Member(int x)"; echo "  {"; body 101; echo "  }"; echo "};"; } \
  >"$work/t/workbook/cells/a.h"
expect 1 "Member has 102 lines" "a member function defined in its class"

# Not functions, or not longer for what their literals and comments hold.
fresh
{ echo "const int kTable[] = {"; for i in $(seq 200); do echo "  $i,"; done; echo "};"
  echo "struct TBig {"; for i in $(seq 200); do echo "  int f$i = $i;"; done; echo "};"
  echo "enum class E {"; for i in $(seq 200); do echo "  e$i,"; done; echo "};"
  echo "namespace outer {"; echo "int Brace(int x) {"
  echo '  const char* s = "}}}";  // }}'
  echo '  /* } */ const char* r = R"x(} })x";'
  echo "#define CLOSE }"
  body 94; echo "}"; echo "}  // namespace outer"
} >"$work/t/workbook/cells/a.cpp"
expect 0 "0 function(s) over 100" "tables, classes, enumerations and braces in literals"
fresh
{ echo "int WithLambda(int x) {"; echo "  auto f = [&](int y) {"; body 100; echo "  };"; echo "  return f(x);"
  echo "}"; } >"$work/t/workbook/cells/a.cpp"
expect 1 "WithLambda has 103 lines" "a lambda counts with the function holding it"

# The list of the functions still to split only shrinks.
fresh; func workbook/cells/a.cpp "int Old(int x)" 120; listed "workbook/cells/a.cpp: Old 120"
expect 0 "1 function(s) over 100 lines, 0 problem(s)" "a listed function at its figure"
fresh; func workbook/cells/a.cpp "int Old(int x)" 121; listed "workbook/cells/a.cpp: Old 120"
expect 1 "Old has 121 lines, more than the 120 listed" "a listed function that grew"
fresh; func workbook/cells/a.cpp "int Old(int x)" 110; listed "workbook/cells/a.cpp: Old 120"
expect 1 "lower its figure" "a listed function that shrank keeps no room to grow"
fresh; func workbook/cells/a.cpp "int Old(int x)" 90; listed "workbook/cells/a.cpp: Old 120"
expect 1 "Old 120 is no longer over the ceiling: remove it" "a listed function within the ceiling"
fresh; listed "not a line of the list"
expect 1 "not \"PATH: NAME LINES\"" "a line of the list that names no function"
exit $failed
