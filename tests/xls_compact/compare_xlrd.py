#!/usr/bin/python3
"""Compares what xlrd reads from pairs of workbooks: compare_xlrd.py ORIGINAL SAVED [ORIGINAL SAVED ...]

For each pair: sheet names, every cell's type and value, merged cells and hyperlinks must be the same.
A pair whose original xlrd cannot open is skipped (printed as "skip"). Prints one line per difference
and exits 1 when there is any."""
import sys

import xlrd


def describe(path):
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=False, logfile=open("/dev/null", "w"))
    sheets = []
    for s in book.sheets():
        cells = {}
        for r in range(s.nrows):
            for c in range(s.ncols):
                cell = s.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                cells[(r, c)] = (cell.ctype, cell.value)
        links = sorted((h.frowx, h.fcolx, h.url_or_path or "", h.textmark or "") for h in s.hyperlink_list)
        sheets.append((s.name, cells, sorted(s.merged_cells), links))
    return sheets


def main(args):
    bad = 0
    for original, saved in zip(args[0::2], args[1::2]):
        try:
            want = describe(original)
        except Exception as e:  # noqa: BLE001 - xlrd refuses the original: nothing to compare
            print("skip %s: %s" % (original, e))
            continue
        try:
            got = describe(saved)
        except Exception as e:  # noqa: BLE001
            print("UNREADABLE %s: %s" % (saved, e))
            bad += 1
            continue
        if [s[0] for s in want] != [s[0] for s in got]:
            print("SHEETS %s: %r != %r" % (original, [s[0] for s in want], [s[0] for s in got]))
            bad += 1
            continue
        for w, g in zip(want, got):
            for what, i in (("CELLS", 1), ("MERGES", 2), ("LINKS", 3)):
                if w[i] != g[i]:
                    print("%s %s sheet %s" % (what, original, w[0]))
                    bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
