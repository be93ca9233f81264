#!/usr/bin/python3
"""Independent checks of the .xls files the compact engine writes, with other programs run as black boxes.

xls_oracles.py open FILE...
    Each FILE must open in olefile (every stream read to its size) and in xlrd (every sheet, every cell).
    Prints one line per file, "OK <path>" or "FAIL <path>: <reason>"; exits 1 when any file fails.

(What xlrd reads from a saved file against its original: compare_xlrd.py.)

An argument @LIST names a file listing the arguments, one a line. With "--answers FOLDER @LIST" each
line of LIST is one file, answered in FOLDER (tests/support/batch_answers.py).
"""
import os
import sys

import olefile
import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import batch_answers  # noqa: E402


def expand(args):
    out = []
    for a in args:
        if a.startswith("@"):
            with open(a[1:], encoding="utf-8") as f:
                out.extend(line.rstrip("\n") for line in f if line.strip())
        else:
            out.append(a)
    return out


def check_olefile(path):
    ole = olefile.OleFileIO(path)
    try:
        for p in ole.listdir(streams=True, storages=False):
            size = ole.get_size(p)
            data = ole.openstream(p).read()
            if len(data) != size:
                raise IOError("stream %s: %d of %d bytes" % ("/".join(p), len(data), size))
    finally:
        ole.close()


def read_cells(path):
    """Reads every cell of every sheet with xlrd (each row as long as its last cell: rows are not
    padded to the widest one)."""
    book = xlrd.open_workbook(path, on_demand=False, ragged_rows=True, logfile=open("/dev/null", "w"))
    for sh in book.sheets():
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                sh.cell(r, c)


def open_files(paths):
    failed = 0
    for p in paths:
        try:
            check_olefile(p)
        except Exception as e:  # noqa: BLE001 - any failure is reported
            print("FAIL %s: olefile: %s: %s" % (p, type(e).__name__, e))
            failed += 1
            continue
        try:
            read_cells(p)
        except Exception as e:  # noqa: BLE001
            print("FAIL %s: xlrd: %s: %s" % (p, type(e).__name__, e))
            failed += 1
            continue
        print("OK %s" % p)
    return 1 if failed else 0


def main():
    if batch_answers.requested(sys.argv):
        return batch_answers.serve(sys.argv, open_files)
    if len(sys.argv) < 2 or sys.argv[1] != "open":
        sys.stderr.write(__doc__)
        return 2
    return open_files(expand(sys.argv[2:]))


if __name__ == "__main__":
    sys.exit(main())
