#!/usr/bin/env bash
# Starts a Firebird server for the tests on 127.0.0.1:3050 (TESS_FIREBIRD_PORT) with a temporary root,
# lock folder and security database of its own; SYSDBA's password there is the built-in default.
# Leaves HOST/PORT/USER/PASSWORD in $TESS_SERVICES_DIR/firebird.env (default /tmp/tesselyn-services).
set -euo pipefail
dir=${TESS_SERVICES_DIR:-/tmp/tesselyn-services}
port=${TESS_FIREBIRD_PORT:-3050}
password=bluegrove
system_root=$(dirname "$(readlink -f /usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg)")
base="$dir/firebird"
if [ -f "$base/server.pid" ] && kill -0 "$(cat "$base/server.pid")" 2>/dev/null; then
  # Another run's server: use it, and leave stopping it to that run.
  echo "firebird: already running" >&2
  exit 10
fi
rm -rf "$base"
mkdir -p "$base/root" "$base/lock" "$base/data"
for item in "$system_root"/*; do
  name=$(basename "$item")
  case "$name" in firebird.conf|databases.conf) ;; *) ln -s "$item" "$base/root/$name" ;; esac
done
cat > "$base/root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $base/security.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
CONF
: > "$base/root/databases.conf"

export FIREBIRD="$base/root" FIREBIRD_LOCK="$base/lock"
# A new security database, reached through the embedded engine (no server yet).
echo "CREATE DATABASE '$base/security.fdb' USER 'SYSDBA'; CREATE USER SYSDBA PASSWORD '$password' USING PLUGIN Srp; COMMIT;" \
  | isql-fb -q -user SYSDBA >"$base/setup.log" 2>&1 || { cat "$base/setup.log" >&2; exit 1; }

setsid /usr/sbin/firebird -p "$port" -e "$base/root" -el "$base/lock" >"$base/server.log" 2>&1 < /dev/null &
echo $! > "$base/server.pid"

for _ in $(seq 1 100); do
  if echo "SELECT 1 FROM RDB\$DATABASE;" | isql-fb -q -user SYSDBA -password "$password" \
       "127.0.0.1/$port:$base/security.fdb" >/dev/null 2>&1; then
    printf 'HOST=127.0.0.1\nPORT=%s\nUSER=SYSDBA\nPASSWORD=%s\nDATA=%s\n' "$port" "$password" "$base/data" \
      > "$dir/firebird.env"
    exit 0
  fi
  if ! kill -0 "$(cat "$base/server.pid")" 2>/dev/null; then break; fi
  sleep 0.2
done
echo "firebird: the server did not start; see $base/server.log" >&2
kill "$(cat "$base/server.pid")" 2>/dev/null || true
exit 1
