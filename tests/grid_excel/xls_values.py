#!/usr/bin/python3
# Prints what python3-xlrd reads from one sheet of an .xls (the first, or the one named by the second
# argument): the sheet names, then per cell its A1 name, kind, value as repr (the exact double), number
# format, font weight, font colour index, the four border styles (left, top, right, bottom) and the
# underline kind (0 none, 1 single, 2 double). xlrd does not read formulas: the tests read those through
# the workbook engine. Used by the save tests as an independent reader.
import os
import sys

import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from compare_support import cell_name as a1  # noqa: E402


def main():
    # Rows as long as their last cell: the empty cells after it are never walked.
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, ragged_rows=True)
    print("sheets\t" + "\t".join(book.sheet_names()))
    sheet = book.sheet_by_name(sys.argv[2]) if len(sys.argv) > 2 else book.sheet_by_index(0)
    for row in range(sheet.nrows):
        for col in range(sheet.row_len(row)):
            cell = sheet.cell(row, col)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            xf = book.xf_list[sheet.cell_xf_index(row, col)]
            font = book.font_list[xf.font_index]
            fmt = book.format_map[xf.format_key].format_str
            b = xf.border
            print("%s\t%s\t%r\t%s\t%d\t%d\t%d%d%d%d\t%d" % (
                a1(row, col), xlrd.sheet.ctype_text.get(cell.ctype, "?"), cell.value, fmt,
                font.weight, font.colour_index, b.left_line_style, b.top_line_style,
                b.right_line_style, b.bottom_line_style, font.underline_type))


main()
