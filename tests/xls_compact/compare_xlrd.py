#!/usr/bin/python3
"""Compares what xlrd reads from pairs of workbooks: compare_xlrd.py ORIGINAL SAVED [ORIGINAL SAVED ...]

For each pair: sheet names, every cell's type and value, merged cells and hyperlinks must be the same.
A pair whose original xlrd cannot open is skipped (printed as "skip"). Prints one line per difference
and exits 1 when there is any. With "--answers FOLDER @LIST" each line of LIST is one pair, answered in
FOLDER (tests/support/batch_answers.py)."""
import os
import sys

import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import batch_answers  # noqa: E402


def describe(path):
    # Ragged rows: each row is as long as its last cell, not padded to the widest row, so a sheet with
    # one formatted cell at IV65536 is walked over its cells rather than over 16 million empty places.
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=False, ragged_rows=True,
                              logfile=open(os.devnull, "w"))
    sheets = []
    for s in book.sheets():
        cells = {}
        for r in range(s.nrows):
            for c, (ctype, value) in enumerate(zip(s.row_types(r), s.row_values(r))):
                if ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                cells[(r, c)] = (ctype, value)
        links = sorted((h.frowx, h.fcolx, h.url_or_path or "", h.textmark or "") for h in s.hyperlink_list)
        sheets.append((s.name, cells, sorted(s.merged_cells), links))
    return sheets


def compare(args):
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
    return 1 if bad else 0


if __name__ == "__main__":
    if batch_answers.requested(sys.argv):
        sys.exit(batch_answers.serve(sys.argv, compare))
    sys.exit(compare(sys.argv[1:]))
