#!/usr/bin/python3
# Prints what python3-xlrd reads from an .xls: sheet names, then for the first sheet its merged
# ranges, row heights, column widths, notes (cell and text, line feeds as \n), hyperlinks (range, kind,
# address, place, text and tip) and, for every cell, its kind, value, font (name, height in twips,
# weight) and fill (pattern, colour).
# Used by the grid export tests as an independent reader.
import os
import sys

import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from compare_support import cell_name as a1  # noqa: E402


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    print("sheets\t" + "\t".join(book.sheet_names()))
    sheet = book.sheet_by_index(0)
    for rlo, rhi, clo, chi in sorted(sheet.merged_cells):
        print("merge\t%s:%s" % (a1(rlo, clo), a1(rhi - 1, chi - 1)))
    for row in sorted(sheet.rowinfo_map):
        print("rowheight\t%d\t%d" % (row + 1, sheet.rowinfo_map[row].height))
    for col in sorted(sheet.colinfo_map):
        print("colwidth\t%d\t%d" % (col + 1, sheet.colinfo_map[col].width))
    for (row, col), note in sorted(sheet.cell_note_map.items()):
        print("note\t%s\t%s" % (a1(row, col), note.text.replace("\n", "\\n")))
    for h in sheet.hyperlink_list:
        print("link\t%s:%s\t%s\t%s\t%s\t%s\t%s" % (
            a1(h.frowx, h.fcolx), a1(h.lrowx, h.lcolx), h.type, h.url_or_path or "", h.textmark or "",
            h.desc or "", h.quicktip or ""))
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            cell = sheet.cell(row, col)
            xf = book.xf_list[sheet.cell_xf_index(row, col)]
            font = book.font_list[xf.font_index]
            fill = xf.background
            colour = book.colour_map.get(fill.pattern_colour_index)
            print("cell\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%s" % (
                a1(row, col), xlrd.sheet.ctype_text.get(cell.ctype, "?"), cell.value, font.name,
                font.height, font.weight, fill.fill_pattern,
                "%02X%02X%02X" % colour if colour else "-"))


main()
