#!/usr/bin/python3
"""Compares the `comment` lines of the workbook dump of .xlsx files with python3-openpyxl's cell comments.

compare_comments.py DUMP KNOWN [--verbose] FILE...

openpyxl runs as a black box. A comment is its sheet (by name), its cell in A1 form, its author and its
text. Every difference is counted by kind with an example; KNOWN lists kinds with their reasons
("KIND<TAB>reason"); a kind it does not list is printed as "unexplained" and the exit code is 1. Files
either side cannot open are passed over. A folder stands for the .xlsx and .xlsm files below it; only
packages holding a comments or legacy drawing part are compared.
"""
import os
import sys
import warnings

import compare_support
from compare_support import unescape


def dump_comments(dump, path):
    lines = compare_support.dump_lines(dump, "comment", path)
    if lines is None:
        return None
    names, comments = {}, []
    for line in lines:
        f = line.split("\t")
        if f[0] == "sheet" and len(f) >= 3:
            names[f[1]] = unescape(f[2])
        elif f[0] == "comment" and len(f) >= 5:
            comments.append((names.get(f[1], f[1]), f[2], unescape(f[3]), unescape(f[4])))
    return comments


def openpyxl_comments(path):
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        wb = openpyxl.load_workbook(path)
    comments = []
    for ws in wb.worksheets:
        for c in list(ws._cells.values()):
            if c.comment is not None:
                comments.append((ws.title, c.coordinate, c.comment.author or "", c.comment.text or ""))
    return comments


def has_comment_parts(path):
    """Whether the package holds a comments or legacy drawing part (only those are compared)."""
    import zipfile
    try:
        with zipfile.ZipFile(path) as z:
            return any("comments" in n.lower() or n.lower().endswith(".vml") for n in z.namelist())
    except Exception:
        return False


def main(argv):
    (dump, known_path), verbose, paths = compare_support.parse_args(argv, 2)
    known = compare_support.load_known(known_path, optional=True)
    files = compare_support.walk_files(paths, (".xlsx", ".xlsm"))
    kinds = {}
    compared = total = 0
    for path in files:
        if not has_comment_parts(path):
            continue
        mine = dump_comments(dump, path)
        if mine is None:
            continue
        try:
            theirs = openpyxl_comments(path)
        except Exception:
            continue
        compared += 1
        total += len(theirs)
        for c in sorted(set(mine) - set(theirs)):
            at = [t for t in theirs if t[:2] == c[:2]]
            if not at:
                kind = "only in the dump"
            elif at[0][2] == "None" and c[2] == "" and at[0][3] == c[3]:
                kind = "empty author read as None"
            elif at[0][2] != c[2]:
                kind = "author differs"
            else:
                kind = "text differs"
            kinds.setdefault(kind, []).append("%s: %r vs %r" % (os.path.basename(path), c, at[:1]))
        for c in sorted(set(theirs) - set(mine)):
            if not [m for m in mine if m[:2] == c[:2]]:
                kinds.setdefault("only in openpyxl", []).append("%s: %r" % (os.path.basename(path), c))
    print("files compared: %d, comments in openpyxl: %d" % (compared, total))
    bad = compare_support.report_reasons(kinds, known, verbose, 3)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
