#!/usr/bin/python3
"""Makes the big Excel 97-2003 workbook of the start benchmark: ROWS rows (65,000 unless given; the
format holds 65,536) by COLS columns (40 unless given) of numbers, strings and dates in one sheet,
written with xlwt. The export benchmark makes its 65,536 x 16 sheet with it too.
Usage: make_big_xls.py OUT.xls [ROWS [COLS]]"""
import datetime
import sys

import xlwt

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65000
cols = int(sys.argv[3]) if len(sys.argv) > 3 else 40
wb = xlwt.Workbook()
ws = wb.add_sheet("Data")
date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
base = datetime.datetime(2020, 1, 1)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
for r in range(rows):
    row = ws.row(r)
    for c in range(cols):
        k = c % 5
        if k == 0:
            row.write(c, r * cols + c)
        elif k == 1:
            row.write(c, (r * 7919 + c) % 100003 * 0.25)
        elif k == 2:
            row.write(c, words[(r + c) % 8])
        elif k == 3:
            row.write(c, base + datetime.timedelta(days=(r + c) % 3650), date_style)
        else:
            row.write(c, "item %d" % ((r * cols + c) % 5000))
    if r % 1000 == 999:
        ws.flush_row_data()
wb.save(out)
