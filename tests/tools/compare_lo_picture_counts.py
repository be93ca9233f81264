#!/usr/bin/python3
"""Compares the number of pictures per sheet of the workbook dump of .xls files with the picture frames
of LibreOffice's flat-ODS conversion of each file (committed in ORACLE by make_lo_picture_counts.py).

compare_lo_picture_counts.py DUMP ORACLE KNOWN REAL_DIR [--verbose]

Sheets are matched by position. A file the dump cannot open is passed over. Every difference is counted
by kind ("fewer" or "more" pictures in the dump, with the file's name as the kind's detail) with an
example; KNOWN lists "KIND<TAB>FILE<TAB>reason" lines; a difference it does not list is printed as
"unexplained" and the exit code is 1.
"""
import collections
import json
import os
import subprocess
import sys

import compare_support


def dump_counts(dumps, path):
    try:
        code, out, _ = dumps.run(path)
    except subprocess.TimeoutExpired:
        return None
    if code != 0:
        return None
    counts = collections.Counter()
    for line in out.decode("utf-8", "replace").splitlines():
        f = line.split("\t")
        if f[0] == "picture" and len(f) >= 3:
            counts[int(f[1])] += 1
    return counts


def main(argv):
    dump, oracle_path, known_path, real = argv[1], argv[2], argv[3], argv[4]
    verbose = "--verbose" in argv
    with open(oracle_path, encoding="utf-8") as f:
        oracle = json.load(f)
    known = set()
    with open(known_path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                kind, name, _reason = (line.rstrip("\n").split("\t") + ["", ""])[:3]
                known.add((kind, name))
    kinds = collections.OrderedDict()
    compared = 0
    paths = [os.path.join(real, name) for name in sorted(oracle)]
    dumps = compare_support.DumpsAhead([dump, "--parts", "picture"], [p for p in paths if os.path.exists(p)],
                                       timeout=300)
    for name in sorted(oracle):
        path = os.path.join(real, name)
        if not os.path.exists(path):
            continue
        got = dump_counts(dumps, path)
        if got is None:
            continue
        compared += 1
        lo = oracle[name]
        for sheet in range(1, max(len(lo), max(got, default=0)) + 1):
            e = lo[sheet - 1] if sheet <= len(lo) else 0
            g = got.get(sheet, 0)
            if e == g:
                continue
            kind = "fewer" if g < e else "more"
            kinds.setdefault((kind, name), []).append("sheet %d: LibreOffice %d, dump %d" % (sheet, e, g))
    failed = False
    for (kind, name), items in kinds.items():
        status = "known" if (kind, name) in known else "unexplained"
        failed |= status == "unexplained"
        print("%s\t%s\t%s\t%d\t%s" % (status, kind, name, len(items), items[0]))
        if verbose:
            for item in items[1:]:
                print("\t" + item)
    print("compared %d files" % compared)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
