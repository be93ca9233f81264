#!/usr/bin/python3
"""Prints the comments python3-xlrd reads from an .xls as the dump tool's comment lines:
"comment SHEET CELL AUTHOR TEXT" (sheet 1-based, fields escaped as the dump escapes them), sheets in
order, cells by row then column.

  xlrd_notes.py FILE
"""
import sys

import xlrd


def field(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    for s in range(book.nsheets):
        sheet = book.sheet_by_index(s)
        for (row, col), note in sorted(sheet.cell_note_map.items()):
            cell = xlrd.cellname(row, col)
            print("comment\t%d\t%s\t%s\t%s" % (s + 1, cell, field(note.author), field(note.text)))


if __name__ == "__main__":
    main(sys.argv[1])
