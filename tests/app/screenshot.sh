#!/usr/bin/env bash
# Screenshots of the main window under a virtual X server: one per tab named on the command line
# (0 View/Edit ... 4 Options), taken in a fresh program folder with the styles installed.
#   usage: tests/app/screenshot.sh BUILD_DIR OUT_PREFIX [TAB...]     e.g. build-app /tmp/shot 0 4
# STYLE=n chooses entry n of the style list first.
set -u
build=${1:?usage: screenshot.sh BUILD_DIR OUT_PREFIX [TAB...]}
prefix=${2:?usage: screenshot.sh BUILD_DIR OUT_PREFIX [TAB...]}
shift 2
tabs=("$@")
[ ${#tabs[@]} -eq 0 ] && tabs=(0 4)
helper="$build/tests/app/show_main_window"
[ -x "$helper" ] || { echo "build show_main_window first" >&2; exit 1; }
folder=$(mktemp -d)
mkdir -p "$folder/Styles"
cp "$build/app/Styles/"* "$folder/Styles/"
for tab in "${tabs[@]}"; do
  out="$prefix-tab$tab${STYLE:+-style$STYLE}.png"
  xvfb-run -a -s "-screen 0 1300x800x24" bash -c '
    "$1" "$2" "$3" 6 $5 >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 40); do
      xwininfo -root -tree 2>/dev/null | grep -q "\"Tesselyn 1" && break
      sleep 0.25
    done
    sleep 1.5
    import -window root "$4"
    wait $pid' _ "$helper" "$folder" "$tab" "$out" "${STYLE:-}"
  echo "screenshot: $out"
done
rm -rf "$folder"
