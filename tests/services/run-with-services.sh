#!/usr/bin/env bash
# Starts the services the tests need (each script in this folder named start-*.sh), runs the command,
# then stops them again whatever the command's result.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
started=()
cleanup() {
  for s in "${started[@]}"; do
    bash "$here/stop-$s.sh" >/dev/null 2>&1 || true
  done
}
trap cleanup EXIT
for script in "$here"/start-*.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" .sh); name=${name#start-}
  if bash "$script"; then
    started+=("$name")
  else
    echo "warning: service $name did not start; tests that need it will fail" >&2
  fi
done
"$@"
