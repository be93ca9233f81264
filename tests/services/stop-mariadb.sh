#!/usr/bin/env bash
# Stops the test MariaDB server that start-mariadb.sh started and removes its data folder.
set -uo pipefail
dir=${TESS_SERVICES_DIR:-/tmp/tesselyn-services}
base="$dir/mariadb"
rm -f "$dir/mariadb.env"
if [ -f "$base/server.pid" ]; then
  pid=$(cat "$base/server.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
fi
rm -rf "$base"
exit 0
