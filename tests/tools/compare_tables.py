#!/usr/bin/python3
"""Compares the `table` lines of the workbook dump with the tables python3-openpyxl reads.

compare_tables.py DUMP KNOWN [--verbose] FILE...

For each .xlsx/.xlsm file: per sheet, each table's display name, range, header row count (1 when the
part leaves it out), totals row count (0 when left out) and style name, in part order; then the table
definitions the workbook interface gives (the dump's tabledef lines): range, header and totals rows, style
name and its four flags, column ids and names. openpyxl runs as a black box. Every difference is counted by kind with an example; KNOWN lists kinds with their reasons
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
    r = subprocess.run([dump, "--parts", "table,tabledef", path], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        return None, None
    tables, defs = [], []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        f = line.split("\t")
        if f[0] == "table" and len(f) >= 7:
            tables.append((int(f[1]), unescape(f[2]), f[3], int(f[4]), int(f[5]), unescape(f[6])))
        elif f[0] == "tabledef" and len(f) >= 11:
            columns = []
            for c in f[11:]:
                cid, _, name = c.partition(":")
                columns.append((int(cid), unescape(name)))
            defs.append((int(f[1]), unescape(f[2]), f[3], f[4] == "1", f[5] == "1", unescape(f[6]),
                         tuple(x == "1" for x in f[7:11]), tuple(columns)))
    return tables, defs


def openpyxl_tables(path):
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            wb = openpyxl.load_workbook(path)
        except Exception:
            return None, None
    tables, defs = [], []
    for n, ws in enumerate(wb.worksheets, 1):
        for t in ws.tables.values():
            header = 1 if t.headerRowCount is None else int(t.headerRowCount)
            totals = 0 if t.totalsRowCount is None else int(t.totalsRowCount)
            info = t.tableStyleInfo
            style = info.name if info is not None and info.name else ""
            ref = t.ref.replace("$", "")
            tables.append((n, t.displayName, ref, header, totals, style))
            flags = tuple(bool(getattr(info, a, False)) if info is not None else False
                          for a in ("showFirstColumn", "showLastColumn", "showRowStripes", "showColumnStripes"))
            columns = tuple((int(c.id), c.name or "") for c in t.tableColumns)
            defs.append((n, t.displayName, ref, header > 0, totals > 0, style, flags, columns))
    return tables, defs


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
        (ours, our_defs), (theirs, their_defs) = dump_tables(dump, path), openpyxl_tables(path)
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
        if len(our_defs) != len(their_defs):
            kinds.setdefault("def-count", []).append((path, our_defs, their_defs))
            continue
        for a, b in zip(sorted(our_defs), sorted(their_defs)):
            for i, kind in enumerate(["def-sheet", "def-name", "def-range", "def-header", "def-totals",
                                      "def-style", "def-flags", "def-columns"]):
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
