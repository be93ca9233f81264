# Prints what xlrd reads of a workbook's sheet layout, one item per line, for the model's tests:
# "sheet N", "merge FIRSTROW FIRSTCOL LASTROW LASTCOL", "col COL WIDTH HIDDEN", "row ROW HEIGHT HIDDEN"
# (0-based, inclusive). The rows a load tidies away are left out: a row without cells or notes whose
# ROW record only repeats the sheet's default row (DEFAULTROWHEIGHT: its height, its hidden flag, no
# other flag) loses the record.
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
    default_height = 255 if sheet.default_row_height is None else sheet.default_row_height
    default_hidden = bool(sheet.default_row_hidden)
    noted = {row for row, _ in sheet.cell_note_map}
    for row in sorted(sheet.rowinfo_map):
        info = sheet.rowinfo_map[row]
        cells = row < sheet.nrows and any(t != xlrd.XL_CELL_EMPTY for t in sheet.row_types(row))
        plain = not (info.outline_level or info.outline_group_starts_ends or info.height_mismatch
                     or info.has_default_xf_index)
        if (not cells and row not in noted and plain and bool(info.hidden) == default_hidden
                and info.height == default_height):
            continue
        print("row %d %d %d" % (row, info.height, info.hidden))
