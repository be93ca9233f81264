#!/usr/bin/python3
"""Writes python3-openpyxl's cached cell values of every .xlsx family file below a folder, for
compare_openpyxl.py --oracle (so the comparison test never runs openpyxl itself).

  make_openpyxl_oracle.py FOLDER OUT.jsonl

One JSON object per line and file, files in sorted order, names relative to FOLDER:
  {"file": NAME, "refused": EXCEPTION}                 openpyxl does not open it
  {"file": NAME, "sheets": [[TITLE, {A1: [TAG, VALUE]}], ...]}
TAG is "b" (bool), "n" (number), "d" (date or time as a serial number in the workbook's epoch),
"s" (text). Empty texts and empty cells are left out."""
import datetime
import json
import os
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
from openpyxl.utils.datetime import to_excel  # noqa: E402

EXTENSIONS = (".xlsx", ".xlsm", ".xltx", ".xltm")


def files_of(folder):
    out = []
    for root, _, names in os.walk(folder):
        for n in names:
            if n.lower().endswith(EXTENSIONS):
                out.append(os.path.relpath(os.path.join(root, n), folder))
    return sorted(out)


def tagged(v, epoch):
    if isinstance(v, bool):
        return ["b", v]
    if isinstance(v, datetime.timedelta):
        return ["d", v.total_seconds() / 86400]
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return ["d", to_excel(v, epoch)]
    if isinstance(v, (int, float)):
        return ["n", float(v)]
    if isinstance(v, str):
        return ["s", v]
    return ["?", repr(v)]


def read(path):
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    sheets = []
    try:
        for ws in wb.worksheets:
            cells = {}
            for row in ws.iter_rows():
                for c in row:
                    v = getattr(c, "value", None)
                    if v is None or not hasattr(c, "coordinate") or (isinstance(v, str) and v == ""):
                        continue
                    cells[c.coordinate] = tagged(v, wb.epoch)
            sheets.append([ws.title, cells])
    finally:
        wb.close()
    return sheets


def main():
    folder, out = sys.argv[1], sys.argv[2]
    with open(out, "w", encoding="utf-8") as f:
        for name in files_of(folder):
            try:
                entry = {"file": name, "sheets": read(os.path.join(folder, name))}
            except Exception as e:  # openpyxl refuses the file
                entry = {"file": name, "refused": type(e).__name__}
            f.write(json.dumps(entry, ensure_ascii=False, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
