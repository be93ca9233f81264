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
import sys
import warnings

import compare_support
from compare_support import unescape


def dump_tables(dump, path):
    lines = compare_support.dump_lines(dump, "table,tabledef", path)
    if lines is None:
        return None, None
    tables, defs = [], []
    for line in lines:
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
    fixed, verbose, files = compare_support.parse_args(argv, 2)
    if fixed is None:
        print(__doc__)
        return 2
    dump, known_path = fixed
    known = compare_support.load_known(known_path)
    kinds, compared = {}, 0

    def differ(kind, path, ours, theirs):
        kinds.setdefault(kind, []).append("e.g. %s: %r vs %r" % (path, ours, theirs))

    compare_support.read_ahead(dump, "table,tabledef", files)
    for path in files:
        (ours, our_defs), (theirs, their_defs) = dump_tables(dump, path), openpyxl_tables(path)
        if ours is None or theirs is None:
            continue
        compared += 1
        if len(ours) != len(theirs):
            differ("count", path, ours, theirs)
            continue
        for a, b in zip(sorted(ours), sorted(theirs)):
            for i, kind in enumerate(["sheet", "name", "range", "header", "totals", "style"]):
                if a[i] != b[i]:
                    differ(kind, path, a, b)
        if len(our_defs) != len(their_defs):
            differ("def-count", path, our_defs, their_defs)
            continue
        for a, b in zip(sorted(our_defs), sorted(their_defs)):
            for i, kind in enumerate(["def-sheet", "def-name", "def-range", "def-header", "def-totals",
                                      "def-style", "def-flags", "def-columns"]):
                if a[i] != b[i]:
                    differ(kind, path, a, b)
    bad = compare_support.report_states(kinds, known, verbose)
    print("compared %d files" % compared)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
