#!/usr/bin/python3
"""Prints what xlrd reads of one cell's formatting: fill colour, font name, weight (700 bold), font height (twips)
and the column's width (1/256 of a character), one "key=value" per line.

Usage: xls_cell_format.py FILE SHEET ROW COL   (ROW and COL 0-based)
"""
import sys

import xlrd


def main():
    path, sheet, row, col = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    book = xlrd.open_workbook(path, formatting_info=True)
    sh = book.sheet_by_name(sheet)
    xf = book.xf_list[sh.cell_xf_index(row, col)]
    font = book.font_list[xf.font_index]
    fill = book.colour_map.get(xf.background.pattern_colour_index)
    info = sh.colinfo_map.get(col)
    print("fill=%s" % ("%02X%02X%02X" % fill if fill else "none"))
    print("pattern=%d" % xf.background.fill_pattern)
    print("font=%s" % font.name)
    print("weight=%d" % font.weight)
    print("height=%d" % font.height)
    print("width=%s" % (info.width if info else "default"))


if __name__ == "__main__":
    main()
