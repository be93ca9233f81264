# Prints what xlrd reads of a workbook's sheet layout, one item per line, for the model's tests:
# "sheet N", "merge FIRSTROW FIRSTCOL LASTROW LASTCOL", "col COL WIDTH HIDDEN", "row ROW HEIGHT HIDDEN"
# (0-based, inclusive).
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for n, sheet in enumerate(book.sheets()):
    print("sheet %d" % n)
    for rlo, rhi, clo, chi in sorted(sheet.merged_cells):
        print("merge %d %d %d %d" % (rlo, clo, rhi - 1, chi - 1))
    for col in sorted(sheet.colinfo_map):
        info = sheet.colinfo_map[col]
        print("col %d %d %d" % (col, info.width, info.hidden))
    for row in sorted(sheet.rowinfo_map):
        info = sheet.rowinfo_map[row]
        print("row %d %d %d" % (row, info.height, info.hidden))
