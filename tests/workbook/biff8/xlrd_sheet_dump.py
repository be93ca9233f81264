#!/usr/bin/python3
"""Prints what python3-xlrd (formatting_info=True) reads of every sheet of an .xls, one item a line, so
two files can be compared as text: cells (type, value, the cell's XF number), row heights and hidden
flags, column widths, hidden flags and XFs, merged ranges, and the page setup and protection values
xlrd keeps.

  xlrd_sheet_dump.py FILE
"""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)  # rows to their last cell
    for n, sheet in enumerate(book.sheets()):
        print("sheet %d %s %d %d" % (n, sheet.name, sheet.nrows, sheet.ncols))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                print("cell %d %d %d %r %d" % (r, c, cell.ctype, cell.value, cell.xf_index))
        for r in sorted(sheet.rowinfo_map):
            info = sheet.rowinfo_map[r]
            print("row %d %d %d %d %d" % (r, info.height, info.hidden, info.outline_level, info.has_default_height))
        for c in sorted(sheet.colinfo_map):
            info = sheet.colinfo_map[c]
            print("col %d %d %d %d %d" % (c, info.width, info.hidden, info.xf_index, info.outline_level))
        for m in sorted(sheet.merged_cells):
            print("merge %d %d %d %d" % m)
        print("defcolwidth %r standardwidth %r" % (sheet.defcolwidth, sheet.standardwidth))
        for name in ("left_margin", "right_margin", "top_margin", "bottom_margin", "header_str", "footer_str",
                     "protected", "scl_mag_factor", "show_grid_lines"):
            if hasattr(sheet, name):
                print("%s %r" % (name, getattr(sheet, name)))


if __name__ == "__main__":
    main(sys.argv[1])
