#!/usr/bin/python3
"""The peer: python3-openpyxl's read-only load of a workbook, every cell's value touched."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                n += 1
wb.close()
print(n)
