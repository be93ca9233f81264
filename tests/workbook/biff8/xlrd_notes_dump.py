#!/usr/bin/python3
"""Prints the cell notes python3-xlrd (formatting_info=True) reads of every sheet of an .xls, one a line:
sheet, row, column (0-based) and text; with --authors the author follows the text.

  xlrd_notes_dump.py [--authors] FILE
"""
import sys

import xlrd


def main(path, authors):
    book = xlrd.open_workbook(path, formatting_info=True)
    for n, sheet in enumerate(book.sheets()):
        for (r, c), note in sorted(sheet.cell_note_map.items()):
            if authors:
                print("note %d %d %d %r %r" % (n, r, c, note.text, note.author))
            else:
                print("note %d %d %d %r" % (n, r, c, note.text))


if __name__ == "__main__":
    args = sys.argv[1:]
    with_authors = "--authors" in args
    main([a for a in args if a != "--authors"][0], with_authors)
