#!/usr/bin/python3
"""Compares the object ids and types each sheet's drawing holds (the `objid` lines of the workbook
dump) with the ftCmo ids and types of the sheet's OBJ records, read here with python3-olefile (as a
black box: it only hands out the workbook stream) and a BIFF record walk.

compare_object_ids.py DUMP KNOWN [--verbose] FILE_OR_FOLDER...

Folders are searched for .xls files. For each BIFF8 file: the OBJ records of every worksheet substream
(not those inside an embedded chart's substream) give (id, type) pairs per sheet, the sheet numbered by
its BOUNDSHEET; the dump's pairs must be the same multiset. Files that are encrypted, not BIFF8 or that
the dump cannot open are passed over. Every difference is counted by kind with an example; KNOWN lists
kinds with their reasons ("KIND<TAB>reason"): "dropped" is a sheet whose drawing the engine dropped with
a trace entry (no objid lines where the file has OBJ records). A kind KNOWN does not list is printed as
"unexplained" and the exit code is 1.
"""
import collections
import os
import struct
import sys

import olefile

import compare_support


def records(data):
    pos = 0
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        yield pos, rid, data[pos + 4:pos + 4 + size]
        pos += 4 + size


def file_objects(path):
    """{sheet: Counter((id, type))} from the OBJ records, or None for a file not compared."""
    try:
        if not olefile.isOleFile(path):
            return None
        with olefile.OleFileIO(path) as ole:
            if not ole.exists("Workbook"):
                return None
            data = ole.openstream("Workbook").read()
    except Exception:
        return None
    offsets = []
    sheets = {}
    depth = 0
    sheet = None
    globals_done = False
    for pos, rid, body in records(data):
        if rid == 0x0809:
            if len(body) < 4 or struct.unpack_from("<H", body, 0)[0] != 0x0600:
                if not globals_done:
                    return None
            depth += 1
            if globals_done and depth == 1:
                sheet = offsets.index(pos) + 1 if pos in offsets else None
            continue
        if rid == 0x000A:
            depth -= 1
            if depth == 0:
                if not globals_done:
                    globals_done = True
                sheet = None
            continue
        if not globals_done:
            if rid == 0x002F:  # FILEPASS
                return None
            if rid == 0x0085 and len(body) >= 4:
                offsets.append(struct.unpack_from("<I", body, 0)[0])
            continue
        if rid == 0x005D and depth == 1 and sheet is not None and len(body) >= 8:
            ft, _cb, ot, oid = struct.unpack_from("<HHHH", body, 0)
            if ft == 0x15:
                sheets.setdefault(sheet, collections.Counter())[(oid, ot)] += 1
    return sheets


def dump_objects(dump, path):
    rows = compare_support.dump_rows(dump, "objid", path, 4, timeout=300)
    if rows is None:
        return None
    sheets = {}
    for f in rows:
        sheets.setdefault(int(f[1]), collections.Counter())[(int(f[2]), int(f[3]))] += 1
    return sheets


def main(argv):
    (dump, known_path), verbose, paths = compare_support.parse_args(argv, 2)
    paths = compare_support.walk_files(paths, (".xls",))
    known = compare_support.load_known(known_path)
    kinds = {}
    compared = 0
    compare_support.read_ahead(dump, "objid", sorted(paths), timeout=300)
    for path in sorted(paths):
        expected = file_objects(path)
        if expected is None:
            continue
        got = dump_objects(dump, path)
        if got is None:
            continue
        compared += 1
        for sheet in sorted(set(expected) | set(got)):
            e, g = expected.get(sheet, collections.Counter()), got.get(sheet, collections.Counter())
            if e == g:
                continue
            if not g:
                kind = "dropped"
            elif not e:
                kind = "extra-objects"
            else:
                kind = "different-objects"
            detail = "%s sheet %d: file %s dump %s" % (os.path.basename(path), sheet,
                                                       sorted((e - g).elements())[:4], sorted((g - e).elements())[:4])
            kinds.setdefault(kind, []).append(detail)
    failed = compare_support.report_states(kinds, known, verbose)
    print("compared %d files" % compared)
    return 1 if failed or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
