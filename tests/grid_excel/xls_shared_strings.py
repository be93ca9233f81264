#!/usr/bin/python3
# Prints the shared string table python3-xlrd reads from an .xls, one entry a line, in table order.
# Used by the grid export tests as an independent reader.
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], on_demand=True)
for text in book._sharedstrings:
    print(text)
