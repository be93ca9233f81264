#!/usr/bin/python3
"""Compares the `table` lines of the workbook dump with the tables python3-openpyxl reads.

compare_tables.py DUMP KNOWN [--verbose] FILE...

For each .xlsx/.xlsm file: per sheet, each table's display name, range, header row count (1 when the
part leaves it out), totals row count (0 when left out) and style name, in part order. openpyxl runs as a
black box. Every difference is counted by kind with an example; KNOWN lists kinds with their reasons
("KIND<TAB>reason"); a kind it does not list is printed as "unexplained" and the exit code is 1. Files
either side cannot open are passed over.
"""
import subprocess
import sys
import warnings


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def dump_tables(dump, path):
    r = subprocess.run([dump, "--parts", "table", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        return None
    tables = []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        f = line.split("\t")
        if f[0] == "table" and len(f) >= 7:
            tables.append((int(f[1]), unescape(f[2]), f[3], int(f[4]), int(f[5]), unescape(f[6])))
    return tables


def openpyxl_tables(path):
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            wb = openpyxl.load_workbook(path)
        except Exception:
            return None
    tables = []
    for n, ws in enumerate(wb.worksheets, 1):
        for t in ws.tables.values():
            header = 1 if t.headerRowCount is None else int(t.headerRowCount)
            totals = 0 if t.totalsRowCount is None else int(t.totalsRowCount)
            style = t.tableStyleInfo.name if t.tableStyleInfo is not None and t.tableStyleInfo.name else ""
            tables.append((n, t.displayName, t.ref.replace("$", ""), header, totals, style))
    return tables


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
    kinds, compared = {}, 0
    for path in files:
        ours, theirs = dump_tables(dump, path), openpyxl_tables(path)
        if ours is None or theirs is None:
            continue
        compared += 1
        if len(ours) != len(theirs):
            kinds.setdefault("count", []).append((path, ours, theirs))
            continue
        for a, b in zip(sorted(ours), sorted(theirs)):
            for i, kind in enumerate(["sheet", "name", "range", "header", "totals", "style"]):
                if a[i] != b[i]:
                    kinds.setdefault(kind, []).append((path, a, b))
    bad = 0
    for kind, items in sorted(kinds.items()):
        state = "known" if kind in known else "unexplained"
        bad += state == "unexplained"
        print("%s\t%s\t%d\te.g. %s: %r vs %r" % (state, kind, len(items), items[0][0], items[0][1], items[0][2]))
        if verbose:
            for p, a, b in items:
                print("\t", p, a, b)
    print("compared %d files" % compared)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
