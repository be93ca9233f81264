#!/usr/bin/env bash
# dump_sweep.py over stand-in dumps: a refused file passes; a sanitizer report, a crash and a usage error
# fail the run; the shares of a run cover every file once.
set -euo pipefail
python=$1
sweep=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
for f in a.xls b.xlsx c.xlsm d.XLS e.txt; do : >"$work/files/$f"; done
stand_in() { # name, body
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/$1"
  chmod +x "$work/$1"
}
stand_in reads 'exit 0'
stand_in refuses 'echo "tesselyn-dump: cannot read it" >&2; exit 1'
stand_in sanitizer 'echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow" >&2; exit 1'
stand_in undefined 'echo "x.cpp:3:5: runtime error: shift exponent 40" >&2; exit 1'
stand_in crashes 'kill -SEGV $$'
stand_in usage 'echo "usage: tesselyn-dump" >&2; exit 2'
status=0
expect() { # stand-in, expected exit status
  local got=0
  "$python" "$sweep" "$work/$1" "$work/files" >"$work/out.txt" || got=$?
  if [ "$got" != "$2" ]; then
    echo "FAILED: $1 gave $got, expected $2"; cat "$work/out.txt"; status=1
  fi
}
expect reads 0
expect refuses 0
expect sanitizer 1
expect undefined 1
expect crashes 1
expect usage 1
# The four workbooks (not e.txt) once each over the shares.
total=0
for k in 1 2 3; do
  n=$("$python" "$sweep" "$work/reads" --shard $k/3 "$work/files" | sed -n 's/^files: \([0-9]*\) of 4,.*/\1/p')
  total=$((total + n))
done
if [ "$total" != 4 ]; then echo "FAILED: the shares covered $total files, expected 4"; status=1; fi
[ $status = 0 ] && echo "ok: the sweep fails on sanitizer reports, crashes and usage errors only"
exit $status
