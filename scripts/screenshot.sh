#!/usr/bin/env bash
# Starts the program (built by ./build.sh build) under a virtual X server, waits for its main window
# and saves a screenshot.  usage: scripts/screenshot.sh OUT.png [FILE-TO-OPEN]
set -u
out=${1:?usage: scripts/screenshot.sh OUT.png [FILE]}
shift
here=$(cd "$(dirname "$0")/.." && pwd)
display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xpid=$!
export DISPLAY=$display
sleep 1
(cd "${TESS_APP_DIR:-$here/build/app}" && exec ./tesselyn1 "$@") >/dev/null 2>&1 &
apid=$!
for _ in $(seq 1 60); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tesselyn'; then break; fi
  sleep 1
done
sleep 2
import -window root "$out"
kill "$apid" 2>/dev/null
kill "$xpid" 2>/dev/null
wait 2>/dev/null
echo "screenshot: $out"
