#!/usr/bin/python3
"""Writes python3-openpyxl's cached cell values of every .xlsx family file below a folder, for
compare_openpyxl.py --oracle (so the comparison test never runs openpyxl itself).

  make_openpyxl_oracle.py FOLDER OUT.jsonl

One JSON object per line and file, files in sorted order, names relative to FOLDER:
  {"file": NAME, "refused": EXCEPTION}                 openpyxl does not open it
  {"file": NAME, "sheets": [[TITLE, {A1: [TAG, VALUE]}], ...]}
TAG is "b" (bool), "n" (number), "d" (date or time as a serial number in the workbook's epoch),
"s" (text). Empty texts and empty cells are left out. A file whose line would pass LIMIT bytes and that
holds no dates keeps, per sheet, its cell count and a hash of its cells instead of the cells:
  {"file": NAME, "hashed": [[TITLE, COUNT, SHA256], ...]}
over the lines of hashed_lines() (compare_openpyxl.py makes the same lines from the engine's cells).
The comparison test reads the committed output (tests/workbook/xlsx/openpyxl_oracle.jsonl); run this
script again after the real-file folder changes:
  make_openpyxl_oracle.py tests/fixtures/real tests/workbook/xlsx/openpyxl_oracle.jsonl"""
import datetime
import hashlib
import json
import os
import re
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
from openpyxl.utils.datetime import to_excel  # noqa: E402

EXTENSIONS = (".xlsx", ".xlsm", ".xltx", ".xltm")
LIMIT = 32000
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def cell_order(ref):
    """(row, column) of an A1 reference, for sorting."""
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)), col


def hashed_lines(cells, decode=True):
    """The canonical text of a sheet's cells: one line "A1<TAB>KIND<TAB>VALUE" per cell in row-then-
    column order; KIND b (TRUE/FALSE), n (Python's shortest repr of the double) or s (the text with its
    _xHHHH_ escapes decoded unless decode is false; error values are texts too)."""
    out = []
    for ref in sorted(cells, key=cell_order):
        tag, v = cells[ref]
        if tag == "b":
            text = "TRUE" if v else "FALSE"
        elif tag == "n":
            text = repr(float(v))
        else:
            text = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), v) if decode else v
        out.append(f"{ref}\t{tag}\t{text}\n")
    return "".join(out)


def sheet_hash(cells, decode=True):
    return hashlib.sha256(hashed_lines(cells, decode).encode("utf-8")).hexdigest()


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
            # The rows as the sheet holds them, not padded to the dimension the file claims.
            ws.reset_dimensions()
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
            line = json.dumps(entry, ensure_ascii=False, sort_keys=True)
            dated = any(v[0] == "d" for _, c in entry.get("sheets", []) for v in c.values())
            if len(line.encode("utf-8")) > LIMIT and not dated:
                hashed = [[title, len(c), sheet_hash(c)] for title, c in entry["sheets"]]
                line = json.dumps({"file": name, "hashed": hashed}, ensure_ascii=False, sort_keys=True)
            f.write(line + "\n")


if __name__ == "__main__":
    main()
