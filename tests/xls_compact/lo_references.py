#!/usr/bin/python3
"""What LibreOffice reads of the references an .xls file holds, run as a black box.

lo_references.py WORKDIR FILE...
    LibreOffice headless converts every FILE to .xlsx in WORKDIR (with a profile of its own there);
    python3-openpyxl and the package's chart parts are read from the results. Prints one line per
    reference, FILE<TAB>KIND<TAB>PLACE<TAB>TEXT, where KIND is
        cell    PLACE the cell, TEXT its formula (with its "=")
        name    PLACE the defined name, TEXT what it refers to
        cf      PLACE the ranges a conditional format covers, TEXT the formula of one of its rules
        dv      PLACE the ranges a validation covers, TEXT its first formula
        series  PLACE "chart", TEXT a reference of one of the file's charts
        pivot   PLACE "location", TEXT the cells a pivot table takes; PLACE "source", TEXT the
                SHEET!RANGE its cache is made of
    Exits 1 when a file cannot be converted.
"""
import os
import re
import sys
import zipfile

import openpyxl

from lo_convert import converted_files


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
        lines = []
        book = openpyxl.load_workbook(converted)
        for defined in book.defined_names.values() if hasattr(book.defined_names, "values") \
                else book.defined_names.definedName:
            lines.append(("name", defined.name, defined.attr_text))
        for sheet in book.worksheets:
            for row in sheet.iter_rows():
                for cell in row:
                    if isinstance(cell.value, str) and cell.value.startswith("="):
                        lines.append(("cell", cell.coordinate, cell.value))
            for cf in sheet.conditional_formatting:
                for rule in cf.rules:
                    for formula in rule.formula:
                        lines.append(("cf", str(cf.sqref), formula))
            for validation in sheet.data_validations.dataValidation:
                lines.append(("dv", str(validation.sqref), validation.formula1 or ""))
        with zipfile.ZipFile(converted) as package:
            for part in sorted(package.namelist()):
                if part.startswith("xl/charts/chart") and part.endswith(".xml"):
                    xml = package.read(part).decode("utf-8")
                    for ref in re.findall(r"<c:f>([^<]*)</c:f>", xml):
                        lines.append(("series", "chart", ref))
                elif part.startswith("xl/pivotTables/pivotTable") and part.endswith(".xml"):
                    xml = package.read(part).decode("utf-8")
                    for ref in re.findall(r'<location ref="([^"]*)"', xml):
                        lines.append(("pivot", "location", ref))
                elif part.startswith("xl/pivotCache/pivotCacheDefinition") and part.endswith(".xml"):
                    xml = package.read(part).decode("utf-8")
                    for tag in re.findall(r"<worksheetSource [^>]*>", xml):
                        ref = re.search(r'ref="([^"]*)"', tag)
                        sheet = re.search(r'sheet="([^"]*)"', tag)
                        lines.append(("pivot", "source", "%s!%s" % (sheet.group(1) if sheet else "",
                                                                   ref.group(1) if ref else "")))
        for kind, place, text in lines:
            print("\t".join([name, kind, place, text]))
    return failed


if __name__ == "__main__":
    sys.exit(main())
