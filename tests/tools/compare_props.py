#!/usr/bin/python3
"""Compares the `prop` lines of the workbook dump with python3-olefile's get_metadata (.xls) and
python3-openpyxl's properties (.xlsx, .xlsm).

compare_props.py DUMP KNOWN [--verbose] FILE...

Both readers run as black boxes. The texts compared are the title, subject, author, keywords, comments,
last saved by, category (both readers) and the manager and company (olefile); a property empty on one
side and missing on the other is equal. Every difference is counted by kind (the property's name) with an
example; KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it does not list is printed as
"unexplained" and the exit code is 1. Files either side cannot open are passed over.
"""
import os
import sys

import compare_support
from compare_support import unescape

OLE = {"Title": "title", "Subject": "subject", "Author": "author", "Keywords": "keywords",
       "Comments": "comments", "LastSavedBy": "last_saved_by", "Category": "category",
       "Manager": "manager", "Company": "company"}
XLSX = {"Title": "title", "Subject": "subject", "Author": "creator", "Keywords": "keywords",
        "Comments": "description", "LastSavedBy": "lastModifiedBy", "Category": "category"}


def dump_props(dump, path):
    rows = compare_support.dump_rows(dump, "prop", path, 4, timeout=120)
    return None if rows is None else {f[2]: unescape(f[3]) for f in rows if f[1] == "standard"}


def text(v, codepage=None):
    """olefile gives 8-bit texts as bytes: they are decoded with the code page of their property set."""
    if v is None:
        return ""
    if isinstance(v, bytes):
        codecs = []
        if codepage:
            codecs.append("utf-8" if codepage == 65001 else "cp%d" % (codepage & 0xFFFF))
        for codec in codecs + ["cp1252", "latin-1"]:
            try:
                return v.decode(codec)
            except (UnicodeDecodeError, LookupError):
                pass
    return str(v)


def oracle_props(path):
    if path.lower().endswith((".xlsx", ".xlsm")):
        import openpyxl
        p = openpyxl.load_workbook(path, read_only=True).properties
        return {k: text(getattr(p, a, None)).rstrip("\0") for k, a in XLSX.items()}
    import olefile
    if not olefile.isOleFile(path):
        return None
    ole = olefile.OleFileIO(path)
    # Only a BIFF8 workbook stream keeps its property sets.
    if not ole.exists("Workbook"):
        return None
    m = ole.get_metadata()
    document = {"category", "manager", "company"}
    return {k: text(getattr(m, a, None), m.codepage_doc if a in document else m.codepage).rstrip("\0")
            for k, a in OLE.items()}


def main(argv):
    (dump, known_path), verbose, files = compare_support.parse_args(argv, 2)
    known = compare_support.load_known(known_path, optional=True)
    kinds = {}
    compared = 0
    compare_support.read_ahead(dump, "prop", files, timeout=120)
    for path in files:
        try:
            theirs = oracle_props(path)
        except Exception:
            continue
        if theirs is None:
            continue
        mine = dump_props(dump, path)
        if mine is None:
            continue
        compared += 1
        for name, value in sorted(theirs.items()):
            if mine.get(name, "") != value:
                kinds.setdefault(name, []).append(
                    "%s: %r vs %r" % (os.path.basename(path), mine.get(name, ""), value))
    print("files compared: %d" % compared)
    bad = compare_support.report_reasons(kinds, known, verbose, 3)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
