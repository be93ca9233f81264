#!/usr/bin/python3
"""Compares the `link` lines of the workbook dump of .xls files with python3-xlrd's hyperlink_list.

compare_links.py DUMP KNOWN [--verbose] FILE...

xlrd runs as a black box. A link is its first cell in A1 form and its target: the URL or path, then "#"
and the text mark when there is one (the dump's form). Every difference is counted by kind with an
example; KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it does not list is printed as
"unexplained" and the exit code is 1. Files either side cannot open are passed over.
"""
import os
import subprocess
import sys


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def cell(row, col):
    s, c = "", col + 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return "%s%d" % (s, row + 1)


def dump_links(dump, path):
    r = subprocess.run([dump, "--parts", "link", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        return None
    links = []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        f = line.split("\t")
        if f[0] == "link" and len(f) >= 4:
            links.append((int(f[1]), f[2], unescape(f[3])))
    return links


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
    dump, known_path = argv[1], argv[2]
    verbose = "--verbose" in argv
    files = [a for a in argv[3:] if a != "--verbose"]
    known = {}
    if os.path.exists(known_path):
        for line in open(known_path, encoding="utf-8"):
            if line.strip() and not line.startswith("#"):
                k, _, reason = line.rstrip("\n").partition("\t")
                known[k] = reason
    kinds = {}
    compared = 0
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
    bad = False
    for kind, items in sorted(kinds.items()):
        reason = known.get(kind)
        if reason is None:
            bad = True
        print("%s\t%d\t%s" % (kind, len(items), reason or "unexplained"))
        for item in items if verbose else items[:3]:
            print("    " + item)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
