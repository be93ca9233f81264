#!/bin/bash
# Makes a large workbook for the XML benchmark: a CSV of ROWS rows (default 150000) and 12 columns of
# numbers, texts and dates, converted to .xlsx by LibreOffice headless.  Usage: make_large_xlsx.sh OUT.xlsx [ROWS]
set -euo pipefail
out="$1"
rows="${2:-150000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/large.csv" "$rows" <<'PY'
import random, sys
rnd = random.Random(11)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
with open(sys.argv[1], "w") as f:
    f.write("id,name,amount,ratio,city,code,qty,price,total,note,flag,date\n")
    for i in range(int(sys.argv[2])):
        qty = rnd.randint(1, 500)
        price = round(rnd.uniform(0.5, 900), 2)
        f.write("%d,%s %d,%.2f,%.6f,%s,C%05d,%d,%.2f,%.2f,%s & %s,%s,2024-%02d-%02d\n" % (
            i, rnd.choice(words), i % 977, rnd.uniform(-1e6, 1e6), rnd.random(), rnd.choice(words).upper(),
            rnd.randint(0, 99999), qty, price, qty * price, rnd.choice(words), rnd.choice(words),
            "TRUE" if i % 3 else "FALSE", 1 + i % 12, 1 + i % 28))
PY
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx --outdir "$work" "$work/large.csv" >/dev/null 2>&1
cp "$work/large.xlsx" "$out"
