#!/usr/bin/python3
"""Compares the `series` lines of the workbook dump of .xlsx files with the series python3-openpyxl
reads from the same chart parts (xlsx_chart_oracle.py).

compare_xlsx_series.py DUMP KNOWN [--verbose] FILE...

Quotes around plain sheet names are dropped on both sides. Every difference is counted by kind with an
example; KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it does not list is printed as
"unexplained" and the exit code is 1. A file the dump cannot open is the kind "unreadable".
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlsx_chart_oracle  # noqa: E402

PLAIN = re.compile(r"'([A-Za-z_][A-Za-z0-9_.]*)'!")


def norm(line):
    return PLAIN.sub(r"\1!", line)


def dump_series(dump, path):
    r = subprocess.run([dump, "--parts", "series", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        return None
    return [norm(l) for l in r.stdout.decode("utf-8", "replace").splitlines() if l.startswith("series\t")]


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    dump, known_path = argv[1], argv[2]
    verbose = "--verbose" in argv
    files = [a for a in argv[3:] if a != "--verbose"]
    known = {}
    with open(known_path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                kind, _, reason = line.rstrip("\n").partition("\t")
                known[kind] = reason
    kinds, compared, total = {}, 0, 0
    for path in files:
        try:
            theirs = [norm(l) for l in xlsx_chart_oracle.chart_lines(path) if l.startswith("series\t")]
        except Exception:
            continue
        ours = dump_series(dump, path)
        if ours is None:
            if theirs:
                kinds.setdefault("unreadable", []).append((path, "", ""))
            continue
        compared += 1
        total += len(theirs)
        if ours == theirs:
            continue
        if len(ours) != len(theirs):
            kinds.setdefault("count", []).append((path, len(ours), len(theirs)))
            continue
        for a, b in zip(ours, theirs):
            if a == b:
                continue
            fa, fb = a.split("\t"), b.split("\t")
            for i, name in ((4, "name"), (5, "categories"), (6, "values")):
                if fa[i] != fb[i]:
                    kinds.setdefault(name, []).append((path, fa[i], fb[i]))
    bad = 0
    for kind, items in sorted(kinds.items()):
        state = "known" if kind in known else "unexplained"
        if state == "unexplained":
            bad += 1
        print("%s\t%s\t%d\t%s" % (state, kind, len(items), items[0]))
        if verbose:
            for item in items:
                print("\t", item)
    print("files compared: %d, series: %d" % (compared, total))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
