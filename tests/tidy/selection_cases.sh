#!/usr/bin/env bash
# Which files a clang-tidy shard checks, on a scratch clone with a small ninja build and a stand-in
# clang-tidy that reports every file it is given: in the test command, the files a change since the
# recorded clean commit touches (its own sources, and the sources including a changed header); every
# file when the commit is unknown, the checks changed, or TESS_TIDY_ALL=1.
set -uo pipefail
# The cases choose the mode themselves: a whole-tree run (./build.sh tidy) must not set it for them.
unset TESS_TIDY_ALL
python=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org \
  GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org
failed=0
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/src" "$repo/build"
cp "$root/scripts/run_clang_tidy.py" "$repo/scripts/"
printf 'Checks: -*\n' >"$repo/.clang-tidy"
printf 'int a() { return 1; }\n' >"$repo/src/a.cpp"
printf '#include "h.h"\nint b() { return kH; }\n' >"$repo/src/b.cpp"
printf 'const int kH = 2;\n' >"$repo/src/h.h"
printf 'src/a.cpp: delete p;\n' >"$repo/scripts/owning-memory-exceptions.txt"
cat >"$repo/build/build.ninja" <<'NINJA'
rule cxx
  command = c++ -MD -MF $out.d -c $in -o $out
  depfile = $out.d
  deps = gcc
build a.o: cxx ../src/a.cpp
build b.o: cxx ../src/b.cpp
NINJA
database() { # sources of the compile database, relative to the repository
  local sep=""
  echo "[" >"$repo/build/compile_commands.json"
  for s in "$@"; do
    local o
    o=$(basename "$s" .cpp).o
    printf '%s{"directory": "%s", "command": "c++ -c ../%s -o %s", "file": "../%s"}\n' "$sep" "$repo/build" \
      "$s" "$o" "$s" >>"$repo/build/compile_commands.json"
    sep=","
  done
  echo "]" >>"$repo/build/compile_commands.json"
}
database src/a.cpp src/b.cpp
ninja -C "$repo/build" >/dev/null || { echo "FAILED: the scratch build"; exit 1; }
printf 'build/\n' >"$repo/.gitignore"
git -C "$repo" init -q && git -C "$repo" add -A && git -C "$repo" commit -q -m "Scratch: clean"
record() { printf '# clean\n%s\n' "$1" >"$repo/scripts/tidy-clean-commit.txt"; }
record "$(git -C "$repo" rev-parse HEAD)"
git -C "$repo" add -A && git -C "$repo" commit -q -m "Scratch: record the clean commit"
# The stand-in: a finding in every file it checks.
cat >"$work/tidy" <<'TIDY'
#!/bin/sh
for last; do :; done
echo "$last:1:1: warning: checked [bugprone-stand-in]"
exit 1
TIDY
chmod +x "$work/tidy"

expect() { # what the case shows, the files that must be checked (space-separated, "-" for none)
  local what=$1 want=$2 out got
  out=$(cd "$repo" && CLANG_TIDY=$work/tidy "$python" scripts/run_clang_tidy.py "$repo/build" scratch src 2>&1)
  got=$(grep -o 'src/[a-z]*\.cpp:1: checked' <<<"$out" | sed 's/:1: checked//' | sort | xargs)
  [ -n "$got" ] || got=-
  if [ "$got" = "$want" ]; then
    echo "ok: $what"
  else
    echo "FAILED: $what (checked: $got, want: $want)"
    echo "$out" | head -10
    failed=1
  fi
}
expect "nothing changed since the clean commit" "-"
echo "int a2() { return 3; }" >>"$repo/src/a.cpp"
expect "an edited source" "src/a.cpp"
git -C "$repo" checkout -q -- src/a.cpp
echo "const int kH2 = 3;" >>"$repo/src/h.h"
expect "an edited header: the sources including it" "src/b.cpp"
git -C "$repo" commit -q -am "Scratch: header"
expect "a change committed after the clean commit" "src/b.cpp"
git -C "$repo" reset -q --hard HEAD~1
printf 'int c() { return 4; }\n' >"$repo/src/c.cpp"
database src/a.cpp src/b.cpp src/c.cpp
expect "a new source the build has no dependency list for" "src/c.cpp"
rm "$repo/src/c.cpp"
database src/a.cpp src/b.cpp
(cd "$repo" && TESS_TIDY_ALL=1 CLANG_TIDY=$work/tidy "$python" scripts/run_clang_tidy.py "$repo/build" scratch src \
  >"$work/all.txt" 2>&1)
[ "$(grep -c ': checked' "$work/all.txt")" = 2 ] && echo "ok: TESS_TIDY_ALL=1 checks every file" ||
  { echo "FAILED: TESS_TIDY_ALL=1"; cat "$work/all.txt"; failed=1; }
printf 'Checks: -*,bugprone-*\n' >"$repo/.clang-tidy"
expect "the checks changed" "src/a.cpp src/b.cpp"
git -C "$repo" checkout -q -- .clang-tidy
: >"$repo/scripts/owning-memory-exceptions.txt"
expect "a line of the owning-memory list removed: its file" "src/a.cpp"
git -C "$repo" checkout -q -- scripts/owning-memory-exceptions.txt
record 0123456789abcdef0123456789abcdef01234567
expect "a clean commit this clone does not have" "src/a.cpp src/b.cpp"
rm "$repo/scripts/tidy-clean-commit.txt"
expect "no clean commit recorded" "src/a.cpp src/b.cpp"
exit $failed
