#!/usr/bin/python3
"""Compares the `picture` lines of the workbook dump of .xlsx files with the package and with
python3-openpyxl.

compare_pictures.py DUMP KNOWN [--verbose] FILE...

For each file: every picture line's SHA-256 must be the SHA-256 of a media part that the drawing
relationships of its sheet name (the zip is read here); per sheet, the number of pictures and the cells
the anchors start in (as a multiset) must equal what openpyxl gives in ws._images (openpyxl runs as a black box; a file
it cannot open is compared with the package only). Every difference is counted by kind with an
example; KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it does not list is printed as
"unexplained" and the exit code is 1. A file the dump cannot open is passed over.
"""
import hashlib
import posixpath
import sys
import warnings
import zipfile
from xml.etree import ElementTree

import compare_support
from compare_support import cell_name as cell

REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def dump_pictures(dump, path):
    rows = compare_support.dump_rows(dump, "picture", path, 6)
    if rows is None:
        return None
    pictures = {}
    for f in rows:
        pictures.setdefault(int(f[1]), []).append((f[4], f[5].split(":")[0]))
    return pictures


def resolve(base, target):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(posixpath.dirname(base), target))


def rels_of(z, part):
    name = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    try:
        root = ElementTree.fromstring(z.read(name))
    except Exception:
        return []
    return [(r.get("Id"), r.get("Type", ""), r.get("Target", ""), r.get("TargetMode", ""))
            for r in root.iter("{%s}Relationship" % REL_NS)]


def package_media(path):
    """Per 1-based sheet: the SHA-256 of every media part its drawings name."""
    out = {}
    try:
        with zipfile.ZipFile(path) as z:
            main = next((resolve("", t) for _, ty, t, _m in rels_of(z, "") if ty.endswith("/officeDocument")), None)
            if not main:
                return out
            book = ElementTree.fromstring(z.read(main))
            targets = {i: resolve(main, t) for i, _ty, t, m in rels_of(z, main) if m != "External"}
            sheets = [s for s in book.iter() if s.tag.endswith("}sheet")]
            for n, s in enumerate(sheets, 1):
                rid = next((v for k, v in s.attrib.items() if k.endswith("}id")), None)
                part = targets.get(rid)
                digests = set()
                for _i, ty, t, m in rels_of(z, part) if part else []:
                    if not ty.endswith("/drawing") or m == "External":
                        continue
                    drawing = resolve(part, t)
                    for _j, ty2, t2, m2 in rels_of(z, drawing):
                        if m2 == "External" or not ty2.endswith("/image"):
                            continue
                        try:
                            digests.add(hashlib.sha256(z.read(resolve(drawing, t2))).hexdigest())
                        except KeyError:
                            pass
                out[n] = digests
    except Exception:
        pass
    return out


def openpyxl_pictures(path):
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            wb = openpyxl.load_workbook(path)
        except Exception:
            return None
    out = {}
    for n, ws in enumerate(wb.worksheets + getattr(wb, "chartsheets", []), 1):
        images = getattr(ws, "_images", [])
        starts = []
        for img in images:
            a = img.anchor
            frm = getattr(a, "_from", None)
            starts.append(cell(frm.row, frm.col) if frm is not None else None)
        out[ws.title] = starts
    return out, [ws.title for ws in wb.worksheets]


def main(argv):
    (dump, known_path), verbose, files = compare_support.parse_args(argv, 2)
    known = compare_support.load_known(known_path)
    kinds = {}

    def differ(kind, example):
        kinds.setdefault(kind, []).append(example)

    compared = 0
    compare_support.read_ahead(dump, "picture", files)
    for path in files:
        ours = dump_pictures(dump, path)
        if ours is None:
            continue
        compared += 1
        media = package_media(path)
        for n, pics in ours.items():
            for digest, _start in pics:
                if digest not in media.get(n, set()):
                    differ("bytes-not-a-media-part", "%s sheet %d" % (path, n))
        theirs = openpyxl_pictures(path)
        if theirs is None:
            continue
        by_title, titles = theirs
        # The dump numbers sheets in tab order; openpyxl lists worksheets only, so match by position
        # among worksheets where the counts agree.
        for n, title in enumerate(titles, 1):
            want = by_title.get(title, [])
            got = [s for _d, s in ours.get(n, [])]
            if len(got) != len(want):
                differ("count-%s" % ("more" if len(got) > len(want) else "fewer"),
                       "%s sheet %d: %d vs openpyxl %d" % (path, n, len(got), len(want)))
                continue
            # openpyxl lists anchors by kind, not in document order: the start cells are compared as
            # a multiset (an absolute anchor gives openpyxl no cell).
            left = list(got)
            for w in want:
                if w is None:
                    continue
                if w in left:
                    left.remove(w)
                else:
                    differ("anchor-start", "%s sheet %d: %s vs openpyxl %s" % (path, n, ",".join(got), w))
    bad = compare_support.report_states(kinds, known, verbose)
    print("compared %d files" % compared)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
