#!/usr/bin/python3
"""Prints the cell notes python3-xlrd (formatting_info=True) reads of every sheet of an .xls, one a line:
sheet, row, column (0-based) and text.

  xlrd_notes_dump.py FILE
"""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    for n, sheet in enumerate(book.sheets()):
        for (r, c), note in sorted(sheet.cell_note_map.items()):
            print("note %d %d %d %r" % (n, r, c, note.text))


if __name__ == "__main__":
    main(sys.argv[1])
