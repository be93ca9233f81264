#!/usr/bin/python3
"""Checks files that hold a range of one sheet of a workbook against that workbook, through xlrd:

compare_range_xlrd.py ORIGINAL SHEET TOP LEFT BOTTOM RIGHT SAVED [...]   (groups of seven; 0-based)

SAVED must hold exactly one sheet, named as sheet SHEET of ORIGINAL, whose cells (type and value) are
those of the original sheet within rows TOP..BOTTOM and columns LEFT..RIGHT, at the same places; whose
merged cells are the original's merged ranges lying wholly inside the range; and whose hyperlinks are the
original's links that meet the range. A group whose original xlrd cannot open is skipped ("skip").
Prints one line per difference and exits 1 when there is any."""
import sys

import xlrd


def open_book(path):
    return xlrd.open_workbook(path, formatting_info=True, on_demand=False, logfile=open("/dev/null", "w"))


def describe(sheet, top, left, bottom, right):
    cells = {}
    for r in range(top, min(bottom + 1, sheet.nrows)):
        for c in range(left, min(right + 1, sheet.row_len(r))):
            cell = sheet.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            cells[(r, c)] = (cell.ctype, cell.value)
    merges = sorted(
        m for m in sheet.merged_cells
        if m[0] >= top and m[1] - 1 <= bottom and m[2] >= left and m[3] - 1 <= right)
    links = sorted(
        (h.frowx, h.lrowx, h.fcolx, h.lcolx, h.url_or_path or "", h.textmark or "")
        for h in sheet.hyperlink_list
        if h.frowx <= bottom and h.lrowx >= top and h.fcolx <= right and h.lcolx >= left)
    return cells, merges, links


def main(args):
    bad = 0
    for i in range(0, len(args) - 6, 7):
        original, sheet, top, left, bottom, right, saved = args[i:i + 7]
        sheet, top, left, bottom, right = int(sheet), int(top), int(left), int(bottom), int(right)
        try:
            source = open_book(original).sheet_by_index(sheet)
        except Exception as e:  # noqa: BLE001 - xlrd refuses the original: nothing to compare
            print("skip %s: %s" % (original, e))
            continue
        try:
            book = open_book(saved)
        except Exception as e:  # noqa: BLE001
            print("UNREADABLE %s: %s" % (saved, e))
            bad += 1
            continue
        if book.nsheets != 1 or book.sheet_by_index(0).name != source.name:
            print("SHEETS %s: %r" % (saved, book.sheet_names()))
            bad += 1
            continue
        want = describe(source, top, left, bottom, right)
        got = describe(book.sheet_by_index(0), 0, 0, 65535, 255)
        for what, k in (("CELLS", 0), ("MERGES", 1), ("LINKS", 2)):
            if want[k] != got[k]:
                print("%s %s: want %r got %r" % (what, saved, want[k], got[k]))
                bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
