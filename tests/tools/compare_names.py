#!/usr/bin/python3
"""Compares the `name` lines of the workbook dump with the defined names other readers list.

compare_names.py DUMP KNOWN [--verbose] FILE...

.xlsx files against python3-openpyxl (name, scope, formula text; print areas and titles, which openpyxl
moves to its worksheets, by name and scope), .xls files against python3-xlrd (name, scope, formula text
where xlrd gives one, and the area of single-range names). Both readers run as black boxes. Built-in
names compare without their "_xlnm." prefix. Every difference is counted by kind with an example;
KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it does not list is printed as
"unexplained" and the exit code is 1. Files either side cannot open are passed over.
"""
import os
import re
import sys

import compare_support
from compare_support import unescape


def dump_names(dump, path):
    rows = compare_support.dump_rows(dump, "name", path, 4)
    return None if rows is None else [(unescape(f[2]), int(f[1]), unescape(f[3])) for f in rows]


def bare(name):
    return name[6:] if name.lower().startswith("_xlnm.") else name


def openpyxl_names(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=False, keep_links=True)
    names = []
    dn = wb.defined_names
    items = dn.definedName if hasattr(dn, "definedName") else [d for d in dn.values()]
    for d in items:
        scope = 0 if d.localSheetId is None else int(d.localSheetId) + 1
        names.append((bare(d.name), scope, "=" + (d.attr_text or "")))
    for i, ws in enumerate(wb.worksheets):
        for title in ("print_area", "print_title_rows", "print_title_cols"):
            if getattr(ws, title, None):
                names.append(("Print_Area" if title == "print_area" else "Print_Titles", i + 1, None))
        if hasattr(ws, "defined_names"):
            for n, d in dict(ws.defined_names).items():
                names.append((bare(n), i + 1, "=" + (d.attr_text or "")))
    return names


def xlrd_names(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=False, on_demand=True)
    names = []
    for n in book.name_obj_list:
        scope = n.scope + 1 if n.scope >= 0 else 0
        text = None
        res = n.result
        if res is not None and getattr(res, "text", None) and "?" not in res.text:
            text = "=" + res.text
        names.append((bare(n.name), scope, text))
    return names


def norm(text):
    """The same reference written alike: whole rows and columns of an .xls sheet in their short form,
    numbers without a fraction of zero, no quotes or blanks."""
    if text is None:
        return None
    t = text.replace("'", "").replace(" ", "").upper()
    t = re.sub(r"\$A\$(\d+):\$IV\$(\d+)", r"$\1:$\2", t)
    t = re.sub(r"\$([A-Z]+)\$1:\$([A-Z]+)\$65536", r"$\1:$\2", t)
    t = re.sub(r"(?<![A-Z$\d.])(\d+)\.0(?!\d)", r"\1", t)
    return t


def compare(mine, theirs):
    """Yields (kind, detail) differences."""
    left = {}
    for n, s, t in mine:
        left.setdefault((bare(n).upper(), s), []).append(t)
    right = {}
    for n, s, t in theirs:
        right.setdefault((n.upper(), s), []).append(t)
    for key, texts in right.items():
        if key not in left:
            yield "missing", "%s scope %d" % key
            continue
        ours = [norm(t) for t in left[key]]
        for t in texts:
            if t is not None and norm(t) not in ours:
                kind = "text"
                if any(x and "#REF!" in x for x in ours):
                    kind = "text-ref"
                elif "[" in t or any(x and "[" in x for x in ours):
                    kind = "text-external"
                yield kind, "%s scope %d: ours %s, theirs %s" % (key[0], key[1], left[key], t)
    for key in left:
        if key not in right:
            yield "extra", "%s scope %d" % key


def main(argv):
    (dump, known_path), verbose, files = compare_support.parse_args(argv, 2)
    known = compare_support.load_known(known_path, optional=True)
    kinds = {}
    compared = 0
    compare_support.read_ahead(dump, "name", files)
    for path in files:
        ext = os.path.splitext(path)[1].lower()
        mine = dump_names(dump, path)
        if mine is None:
            continue
        try:
            theirs = openpyxl_names(path) if ext in (".xlsx", ".xlsm") else xlrd_names(path)
        except Exception:
            continue
        compared += 1
        for kind, detail in compare(mine, theirs):
            kinds.setdefault(kind, []).append("%s: %s" % (os.path.basename(path), detail))
    print("files compared: %d" % compared)
    bad = compare_support.report_reasons(kinds, known, verbose, 1)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
