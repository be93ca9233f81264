#!/usr/bin/python3
"""Independent checks of the .xls files the compact engine writes, with other programs run as black boxes.

xls_oracles.py open FILE...
    Each FILE must open in olefile (every stream read to its size) and in xlrd (every sheet, every cell).
    Prints one line per file, "OK <path>" or "FAIL <path>: <reason>"; exits 1 when any file fails.

xls_oracles.py compare ORIGINAL SAVED [ORIGINAL SAVED ...]
    xlrd must read the same sheets and the same cells (kind and value, blank cells aside) from each saved
    file as from its original. Prints one line per pair, "SAME <saved>", "SKIP <original>: <reason>" when
    xlrd cannot read the original, or "DIFF <saved>: <first differences>"; exits 1 when any pair differs
    or a saved file cannot be read.

An argument @LIST names a file listing the arguments, one a line.
"""
import sys

import olefile
import xlrd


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


def cells(path):
    """The sheets of a workbook as (name, {(row, col): (ctype, value)}) without empty and blank cells."""
    book = xlrd.open_workbook(path, on_demand=False)
    sheets = []
    for sh in book.sheets():
        found = {}
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                found[(r, c)] = (cell.ctype, cell.value)
        sheets.append((sh.name, found))
    return sheets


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
            cells(p)
        except Exception as e:  # noqa: BLE001
            print("FAIL %s: xlrd: %s: %s" % (p, type(e).__name__, e))
            failed += 1
            continue
        print("OK %s" % p)
    return 1 if failed else 0


def same_value(a, b):
    if a == b:
        return True
    # NaN never equals itself; xlrd gives floats for numbers.
    return isinstance(a[1], float) and isinstance(b[1], float) and a[0] == b[0] and a[1] != a[1] and b[1] != b[1]


def compare(pairs):
    failed = 0
    for orig, saved in pairs:
        try:
            before = cells(orig)
        except Exception as e:  # noqa: BLE001
            print("SKIP %s: %s: %s" % (orig, type(e).__name__, e))
            continue
        try:
            after = cells(saved)
        except Exception as e:  # noqa: BLE001
            print("DIFF %s: saved file unreadable: %s: %s" % (saved, type(e).__name__, e))
            failed += 1
            continue
        diffs = []
        if [n for n, _ in before] != [n for n, _ in after]:
            diffs.append("sheet names %r != %r" % ([n for n, _ in before], [n for n, _ in after]))
        for (name, a), (_, b) in zip(before, after):
            for pos in sorted(set(a) | set(b)):
                if pos not in b:
                    diffs.append("%s!R%dC%d lost %r" % (name, pos[0] + 1, pos[1] + 1, a[pos]))
                elif pos not in a:
                    diffs.append("%s!R%dC%d gained %r" % (name, pos[0] + 1, pos[1] + 1, b[pos]))
                elif not same_value(a[pos], b[pos]):
                    diffs.append("%s!R%dC%d %r != %r" % (name, pos[0] + 1, pos[1] + 1, a[pos], b[pos]))
        if diffs:
            failed += 1
            print("DIFF %s: %d differences: %s" % (saved, len(diffs), "; ".join(diffs[:5])))
        else:
            print("SAME %s" % saved)
    return 1 if failed else 0


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("open", "compare"):
        sys.stderr.write(__doc__)
        return 2
    args = expand(sys.argv[2:])
    if sys.argv[1] == "open":
        return open_files(args)
    if len(args) % 2:
        sys.stderr.write("compare takes pairs of files\n")
        return 2
    return compare(list(zip(args[0::2], args[1::2])))


if __name__ == "__main__":
    sys.exit(main())
