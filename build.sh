#!/usr/bin/env bash
# The one entry point for newcomers and CI.
#   ./build.sh run [FILE]   install what is missing, build, start the program (optionally opening FILE)
#   ./build.sh test         install what is missing, build, and run every test (release and ASan/UBSan)
# Extra modes for developers: build, asan (sanitizer build + tests), fuzz NAME [SECONDS], bench, and
# tidy (clang-tidy over every file; the test command checks the files a change touches).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
mode=${1:-run}
shift || true

jobs=$(nproc 2>/dev/null || echo 2)

setup() { bash "$here/scripts/setup.sh"; }

configure_build() { # preset
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

case "$mode" in
  run)
    setup
    configure_build default
    app="$here/build/app/tesselyn1"
    # The program folder is the current folder at start: use the build's app folder.
    cd "$here/build/app"
    args=()
    for a in "$@"; do
      if [ -e "$OLDPWD/$a" ]; then args+=("$(cd "$OLDPWD" && realpath "$a")"); else args+=("$a"); fi
    done
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting under a virtual X server (xvfb-run)." >&2
      exec xvfb-run -a "$app" "${args[@]}"
    fi
    exec "$app" "${args[@]}"
    ;;
  build)
    setup
    configure_build default
    ;;
  test)
    # Both presets: the release build and the AddressSanitizer + UBSan build, every test under each
    # (the layering, format, function-size and clang-tidy checks of the sources run in the release
    # build; the replay of every committed fuzz seed and crash input in the sanitizer build). Every
    # package the tests use is installed by the setup, so a test that finds a service or an oracle
    # program missing fails (CI=true) instead of passing without its check.
    setup
    configure_build default
    configure_build asan
    export CI=true
    bash "$here/tests/services/run-with-services.sh" bash -c '
      set -u
      status=0
      rm -f "$1"/build/Testing/Temporary/LastTestsFailed*.log "$1"/build-asan/Testing/Temporary/LastTestsFailed*.log
      ctest --test-dir "$1/build" --output-on-failure -j "$2" --timeout 900 "${@:3}" || status=1
      # The suites labelled "oracle" only ask the other programs to read what suites beside them
      # save (tess_tests ORACLE_SUITES): the release run has them.
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$1/build-asan" --output-on-failure -j "$2" --timeout 900 -LE oracle "${@:3}" || status=1
      # A long run scrolls its failures away: name them again at the end, each with its output.
      for b in build build-asan; do
        failed="$1/$b/Testing/Temporary/LastTestsFailed.log"
        [ -s "$failed" ] || continue
        echo "=== tests that failed in $b:"
        cat "$failed"
        echo "=== their output, run once more one at a time:"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
          ctest --test-dir "$1/$b" --rerun-failed --output-on-failure --timeout 900 || true
      done
      exit $status' run-tests "$here" "$jobs" "$@"
    ;;
  asan)
    setup
    configure_build asan
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      bash "$here/tests/services/run-with-services.sh" \
      ctest --test-dir "$here/build-asan" --output-on-failure -j "$jobs" --timeout 900 "$@"
    ;;
  fuzz)
    setup
    configure_build fuzz
    name=${1:?usage: ./build.sh fuzz NAME [SECONDS]}
    secs=${2:-60}
    corpus="$here/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    "$here/build-fuzz/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=4096 "$corpus" \
      ${FUZZ_SEEDS:-}
    ;;
  bench)
    setup
    configure_build default
    cmake --build --preset default -j "$jobs" --target benches
    for b in "$here"/build/bench/*/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  tidy)
    # clang-tidy over every file of every shard (tests/tidy). When every shard is clean and the work
    # tree holds no change, the commit is recorded in scripts/tidy-clean-commit.txt: the test command
    # then checks only the files that differ from it (commit the file).
    setup
    configure_build default
    TESS_TIDY_ALL=1 ctest --test-dir "$here/build" -L tidy --output-on-failure -j "$jobs" "$@"
    if [ -z "$(git -C "$here" status --porcelain --untracked-files=normal 2>/dev/null)" ]; then
      head=$(git -C "$here" rev-parse HEAD)
      {
        echo "# A commit at which clang-tidy found nothing over the whole tree (./build.sh tidy writes it)."
        echo "# The test command checks the files that differ from it and those that include them."
        echo "$head"
      } >"$here/scripts/tidy-clean-commit.txt"
      echo "tidy: the whole tree is clean at $head; recorded in scripts/tidy-clean-commit.txt (commit it)"
    else
      echo "tidy: the whole tree is clean; the work tree has changes, so no commit is recorded"
    fi
    ;;
  *)
    echo "usage: ./build.sh run [FILE] | test | build | asan | fuzz NAME [SECONDS] | bench | tidy" >&2
    exit 2
    ;;
esac
