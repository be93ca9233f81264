#!/usr/bin/python3
"""What LibreOffice reads from .xls files: their formulas, the ranges of their array formulas and the
values it calculates, run as a black box.

lo_formulas.py WORKDIR FILE...
    LibreOffice headless converts every FILE to .xlsx in WORKDIR (with a profile of its own there), and
    python3-openpyxl reads the results. Prints one line per cell that holds something, in sheet order,
    then row by row: FILE<TAB>SHEET<TAB>CELL<TAB>FORMULA<TAB>ARRAY<TAB>VALUE, where FORMULA is the
    formula text with its "=" (empty for a value), ARRAY the range of the array formula whose first cell
    this is (empty otherwise) and VALUE the value LibreOffice shows (numbers in the shortest form that
    reads back as the same double, texts and errors as they are, empty for none). In every field a
    backslash, tab, line feed and carriage return are written \\, \t, \n, \r. Exits 1 when a file cannot
    be converted.
"""
import os
import sys

import openpyxl

from lo_convert import converted_files


def field(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def shown(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, (int, float)):
        return repr(float(value)).removesuffix(".0")
    return str(value)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    work, files = sys.argv[1], sys.argv[2:]
    failed = 0
    for path, converted in converted_files(work, files):
        name = os.path.basename(path)
        if converted is None:
            print("%s: not converted" % path, file=sys.stderr)
            failed = 1
            continue
        formulas = openpyxl.load_workbook(converted)
        values = openpyxl.load_workbook(converted, data_only=True)
        for sheet in formulas.worksheets:
            calculated = values[sheet.title]
            for row in sheet.iter_rows():
                for cell in row:
                    if cell.value is None:
                        continue
                    text = cell.value if isinstance(cell.value, str) and cell.value.startswith("=") else ""
                    array = sheet.formula_attributes.get(cell.coordinate, {})
                    ref = array.get("ref", "") if array.get("t") == "array" else ""
                    fields = [name, sheet.title, cell.coordinate, text, ref,
                              shown(calculated[cell.coordinate].value)]
                    print("\t".join(field(f) for f in fields))
    return failed


if __name__ == "__main__":
    sys.exit(main())
