#!/usr/bin/python3
"""Compares tesselyn-dump's validation, link, protection and page lines of xlsx files with
python3-openpyxl's reading of them (headers and footers as openpyxl writes them back) (written by make_sheet_features_oracle.py).

  compare_sheet_features.py DUMP --oracle ORACLE.jsonl --known KNOWN.txt ROOT [ROOT...]

ROOT is a folder or a file, named as in the oracle. Each file's lines are compared as sets per kind, on
the sheets openpyxl reads as worksheets; a validation line of the dump gives one line per range. Every
difference must be listed in KNOWN (lines "FILE<TAB>DUMP|OPENPYXL<TAB>LINE<TAB>REASON", LINE with \\t for
its tabs); the script prints all differences with their reasons and fails on unlisted ones (and on
listed ones that no longer happen, so the list stays true). Files openpyxl refuses are left out; a file
the dump refuses that openpyxl reads is a failure."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from compare_support import DumpsAhead  # noqa: E402

KINDS = ("validation", "link", "protection", "page")
HEADER_FOOTER = ("header", "footer", "evenheader", "evenfooter", "firstheader", "firstfooter")


def dump_lines(dumps, path):
    code, stdout, _ = dumps.run(path)
    if code != 0:
        return None
    out = []
    for line in stdout.decode("utf-8", "replace").splitlines():
        parts = line.split("\t")
        if parts[0] not in KINDS:
            continue
        if parts[0] == "validation":
            for r in parts[2].split(" "):
                out.append("\t".join(parts[:2] + [r] + parts[3:]))
        elif parts[0] == "page" and len(parts) > 2 and parts[2] not in HEADER_FOOTER + (
                "landscape", "portrait", "setup", "margins"):
            continue  # print flags, printer settings, background: not compared
        else:
            out.append(line)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dump")
    ap.add_argument("--oracle", required=True)
    ap.add_argument("--known", required=True)
    ap.add_argument("roots", nargs="+")
    a = ap.parse_args()
    oracle = {}
    with open(a.oracle, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            oracle[rec["file"]] = rec
    known = {}
    with open(a.known, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, side, text, reason = line.split("\t", 3)
            known[(name, side, text.replace("\\t", "\t"))] = reason
    files = []
    for root in a.roots:
        if os.path.isfile(root):
            files.append((os.path.basename(root), root))
            continue
        for folder, _, names in os.walk(root):
            for n in names:
                full = os.path.join(folder, n)
                rel = os.path.relpath(full, root)
                if rel in oracle:
                    files.append((rel, full))
    seen, unexplained, compared, equal = set(), 0, 0, 0
    compared_files = [(name, full) for name, full in sorted(files)
                      if name in oracle and "refused" not in oracle[name]]
    dumps = DumpsAhead([a.dump, "--parts", ",".join(KINDS)], [full for _, full in compared_files], timeout=300)
    for name, full in compared_files:
        rec = oracle[name]
        mine = dump_lines(dumps, full)
        if mine is None:
            print("REFUSED by the dump: %s" % name)
            unexplained += 1
            continue
        sheets = {l.split("\t")[1] for l in rec["lines"] if l.startswith("page\t")}
        mine = [l for l in mine if l.split("\t")[1] in sheets]
        theirs = rec["lines"]
        compared += 1
        diffs = [("DUMP", l) for l in sorted(set(mine) - set(theirs))] + \
                [("OPENPYXL", l) for l in sorted(set(theirs) - set(mine))]
        if not diffs:
            equal += 1
        for side, l in diffs:
            key = (name, side, l)
            seen.add(key)
            reason = known.get(key)
            print("%s %s: %s%s" % ("known" if reason else "DIFF", name, side + " " + l.replace("\t", " | "),
                                   " -- " + reason if reason else ""))
            if not reason:
                unexplained += 1
    stale = [k for k in known if k not in seen and any(k[0] == n for n, _ in files)]
    for k in stale:
        print("STALE known difference: %s %s %s" % k)
    print("%d files compared, %d equal, %d unexplained differences, %d stale" % (compared, equal, unexplained,
                                                                              len(stale)))
    return 1 if unexplained or stale else 0


if __name__ == "__main__":
    sys.exit(main())
