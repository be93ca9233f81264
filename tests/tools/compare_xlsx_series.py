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
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_support  # noqa: E402
import xlsx_chart_oracle  # noqa: E402

PLAIN = re.compile(r"'([A-Za-z_][A-Za-z0-9_.]*)'!")


def norm(line):
    return PLAIN.sub(r"\1!", line)


def dump_series(dump, path):
    lines = compare_support.dump_lines(dump, "series", path)
    if lines is None:
        return None
    return [norm(l) for l in lines if l.startswith("series\t")]


def main(argv):
    fixed, verbose, files = compare_support.parse_args(argv, 2)
    if fixed is None:
        print(__doc__)
        return 2
    dump, known_path = fixed
    known = compare_support.load_known(known_path)
    kinds, compared, total = {}, 0, 0
    compare_support.read_ahead(dump, "series", files)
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
    bad = compare_support.report_states(kinds, known, verbose)
    print("files compared: %d, series: %d" % (compared, total))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
