#!/usr/bin/python3
"""Makes the benchmark workbook: 200,000 rows by 10 columns (2,000,000 cells) of numbers, strings and
dates in one sheet.  Usage: make_bench_xlsx.py OUT.xlsx [ROWS]"""
import datetime
import sys

import xlsxwriter

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
wb = xlsxwriter.Workbook(out, {"constant_memory": True})
ws = wb.add_worksheet("Data")
date_fmt = wb.add_format({"num_format": "yyyy-mm-dd"})
base = datetime.datetime(2020, 1, 1)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
for r in range(rows):
    ws.write_number(r, 0, r)
    ws.write_number(r, 1, r * 0.25)
    ws.write_string(r, 2, words[r % 8])
    ws.write_datetime(r, 3, base + datetime.timedelta(days=r % 3650), date_fmt)
    ws.write_number(r, 4, (r * 7919) % 100003)
    ws.write_string(r, 5, "item %d" % (r % 5000))
    ws.write_number(r, 6, r / 3.0)
    ws.write_string(r, 7, words[(r * 3) % 8])
    ws.write_datetime(r, 8, base + datetime.timedelta(minutes=r), date_fmt)
    ws.write_number(r, 9, -r)
wb.close()
