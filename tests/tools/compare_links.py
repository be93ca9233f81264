#!/usr/bin/python3
"""Compares the `link` lines of the workbook dump of .xls files with python3-xlrd's hyperlink_list.

compare_links.py DUMP KNOWN [--verbose] FILE...

xlrd runs as a black box. A link is its first cell in A1 form and its target: the URL or path, then "#"
and the text mark when there is one (the dump's form). Every difference is counted by kind with an
example; KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it does not list is printed as
"unexplained" and the exit code is 1. Files either side cannot open are passed over.
"""
import os
import sys

import compare_support
from compare_support import cell_name as cell
from compare_support import unescape


def dump_links(dump, path):
    rows = compare_support.dump_rows(dump, "link", path, 4)
    return None if rows is None else [(int(f[1]), f[2], unescape(f[3])) for f in rows]


def xlrd_links(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    links = []
    for n in range(book.nsheets):
        for h in book.sheet_by_index(n).hyperlink_list:
            target = h.url_or_path or ""
            if h.textmark:
                target += "#" + h.textmark
            links.append((n + 1, cell(h.frowx, h.fcolx), target.rstrip("\0")))
    return links


def main(argv):
    (dump, known_path), verbose, files = compare_support.parse_args(argv, 2)
    known = compare_support.load_known(known_path, optional=True)
    kinds = {}
    compared = 0
    compare_support.read_ahead(dump, "link", files)
    for path in files:
        mine = dump_links(dump, path)
        if mine is None:
            continue
        try:
            theirs = xlrd_links(path)
        except Exception:
            continue
        compared += 1
        for link in sorted(set(mine) - set(theirs)):
            at = [t for t in theirs if t[:2] == link[:2]]
            kind = "target differs" if at else "only in the dump"
            kinds.setdefault(kind, []).append("%s: %r vs %r" % (os.path.basename(path), link, at[:1]))
        for link in sorted(set(theirs) - set(mine)):
            if not [m for m in mine if m[:2] == link[:2]]:
                kinds.setdefault("only in xlrd", []).append("%s: %r" % (os.path.basename(path), link))
    print("files compared: %d" % compared)
    bad = compare_support.report_reasons(kinds, known, verbose, 3)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
