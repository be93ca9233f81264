#!/usr/bin/python3
"""Writes pivots_links_oracle.json: for every .xlsx/.xlsm under the real-file folder that openpyxl
opens, the places of its pivot tables (1-based sheet number among all sheets, chart sheets included,
and the location's range) and its external links (target and sheet names), as openpyxl reads them.

  make_pivots_links_oracle.py REAL_DIR > pivots_links_oracle.json
"""
import json
import os
import sys
import warnings

import openpyxl

warnings.simplefilter("ignore")


def reading(path):
    wb = openpyxl.load_workbook(path)
    pivots = []
    for index, ws in enumerate(wb._sheets, start=1):
        for p in getattr(ws, "_pivots", []):
            pivots.append([index, p.location.ref])
    links = []
    for link in wb._external_links:
        target = link.file_link.Target if link.file_link is not None else ""
        book = link.externalBook
        sheets = [getattr(s, "val", s) for s in book.sheetNames.sheetName] if book is not None and book.sheetNames else []
        links.append({"file": target, "sheets": sheets})
    return {"pivots": pivots, "links": links}


def main():
    root = sys.argv[1]
    out = {}
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.lower().endswith((".xlsx", ".xlsm")):
                continue
            path = os.path.join(folder, name)
            try:
                result = reading(path)
            except Exception:  # openpyxl cannot open it: not compared
                continue
            if result["pivots"] or result["links"]:
                out[os.path.relpath(path, root)] = result
    json.dump(out, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")


main()
