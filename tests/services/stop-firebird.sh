#!/usr/bin/env bash
# Stops the test Firebird server that start-firebird.sh started and removes its temporary folders.
set -uo pipefail
dir=${TESS_SERVICES_DIR:-/tmp/tesselyn-services}
base="$dir/firebird"
rm -f "$dir/firebird.env"
if [ -f "$base/server.pid" ]; then
  pid=$(cat "$base/server.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
fi
rm -rf "$base"
exit 0
