#!/usr/bin/env bash
# Starts the services the tests need (each script in this folder named start-*.sh), runs the command,
# then stops them again whatever the command's result. A server another run started (the start script
# exits 10) is used and left running for that run to stop. With CI=true a service that does not start
# ends the run at once: CI installs every service, so its tests must not pass by being left out.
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
  bash "$script"
  status=$?
  if [ $status -eq 0 ]; then
    started+=("$name")
  elif [ $status -ne 10 ]; then
    if [ "${CI:-}" = true ]; then
      echo "error: service $name did not start" >&2
      exit 1
    fi
    echo "warning: service $name did not start; tests that need it will be skipped" >&2
  fi
done
"$@"
