#!/usr/bin/python3
"""Makes the workbook of the export benchmark: one sheet of ROWS rows (65,536 unless given, all an Excel
97-2003 sheet holds) by 16 columns of numbers, texts and dates, written with xlwt.
Usage: make_export_xls.py OUT.xls [ROWS]"""
import datetime
import sys

import xlwt

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65536
wb = xlwt.Workbook()
ws = wb.add_sheet("Data")
date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
base = datetime.datetime(2020, 1, 1)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
for r in range(rows):
    row = ws.row(r)
    for c in range(16):
        k = c % 4
        if k == 0:
            row.write(c, r * 16 + c)
        elif k == 1:
            row.write(c, (r * 7919 + c) % 100003 * 0.25)
        elif k == 2:
            row.write(c, words[(r + c) % 8] if c != 6 else "item %d" % ((r * 16 + c) % 5000))
        else:
            row.write(c, base + datetime.timedelta(days=(r + c) % 3650), date_style)
    if r % 1000 == 999:
        ws.flush_row_data()
wb.save(out)
