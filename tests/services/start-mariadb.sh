#!/usr/bin/env bash
# Starts a MariaDB server for the tests on 127.0.0.1:3306 (TESS_MARIADB_PORT) with a temporary data
# folder, and a test account that may create databases. Leaves HOST/PORT/USER/PASSWORD in
# $TESS_SERVICES_DIR/mariadb.env (default /tmp/tesselyn-services).
set -euo pipefail
dir=${TESS_SERVICES_DIR:-/tmp/tesselyn-services}
port=${TESS_MARIADB_PORT:-3306}
user=tesselyn
password=tesselyn-test
base="$dir/mariadb"
if [ -f "$base/server.pid" ] && kill -0 "$(cat "$base/server.pid")" 2>/dev/null; then
  # Another run's server: use it, and leave stopping it to that run.
  echo "mariadb: already running" >&2
  exit 10
fi
rm -rf "$base"
mkdir -p "$base/data"
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(--user=root); fi
mariadb-install-db --no-defaults --datadir="$base/data" --auth-root-authentication-method=socket \
  --skip-test-db "${as_user[@]}" >"$base/install.log" 2>&1 || { cat "$base/install.log" >&2; exit 1; }

setsid mariadbd --no-defaults --datadir="$base/data" --socket="$base/mysqld.sock" --port="$port" \
  --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$base/mariadbd.pid" --log-error="$base/error.log" \
  --innodb-buffer-pool-size=32M "${as_user[@]}" >/dev/null 2>&1 < /dev/null &
echo $! > "$base/server.pid"

for _ in $(seq 1 150); do
  if mariadb-admin --no-defaults --socket="$base/mysqld.sock" -uroot ping >/dev/null 2>&1; then
    mariadb --no-defaults --socket="$base/mysqld.sock" -uroot -e \
      "CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password'; GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1';"
    printf 'HOST=127.0.0.1\nPORT=%s\nUSER=%s\nPASSWORD=%s\n' "$port" "$user" "$password" > "$dir/mariadb.env"
    exit 0
  fi
  if ! kill -0 "$(cat "$base/server.pid")" 2>/dev/null; then break; fi
  sleep 0.2
done
echo "mariadb: the server did not start; see $base/error.log" >&2
kill "$(cat "$base/server.pid")" 2>/dev/null || true
exit 1
