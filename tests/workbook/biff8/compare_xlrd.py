#!/usr/bin/python3
"""Compares the raw cell values the engine reads from every .xls of a folder with python3-xlrd's.

  compare_xlrd.py RAW_VALUES_TOOL FOLDER
  compare_xlrd.py --geometry RAW_VALUES_TOOL FOLDER

With --geometry the merged ranges (xlrd's merged_cells), the column widths and hidden flags
(colinfo_map) and the row heights and hidden flags (rowinfo_map) are compared instead; an xlrd merged
range that overlaps an earlier one is reported as "dropped by the overlap rule", not as a difference.

RAW_VALUES_TOOL is the biff8_raw_values program of the build. For each file xlrd opens, every
non-empty cell (number, text, boolean, error; formulas by their cached result) must be equal; a file
xlrd refuses must open or end with the engine's error (exit 2), never crash. Prints one line per file
and exits 1 when any file differs. Files before BIFF8 (Excel 2-95) are compared the same way.
"""
import os
import subprocess
import sys


def xlrd_cells(path):
    import xlrd
    # Rows as long as their last cell: a sheet xlrd sizes as 65,536 x 256 is not walked cell by cell.
    book = xlrd.open_workbook(path, on_demand=False, ragged_rows=True)
    cells = {}
    for si, sheet in enumerate(book.sheets()):
        for r in range(sheet.nrows):
            for c, cell in enumerate(sheet.row(r)):
                if cell.ctype == xlrd.XL_CELL_NUMBER or cell.ctype == xlrd.XL_CELL_DATE:
                    cells[(si, r, c)] = ("n", float(cell.value))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    cells[(si, r, c)] = ("s", cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    cells[(si, r, c)] = ("b", int(cell.value))
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    cells[(si, r, c)] = ("e", int(cell.value))
    return cells


def engine_cells(tool, path):
    p = subprocess.run([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode == 2:
        return None, p.stdout.decode("utf-8", "replace").strip()
    if p.returncode != 0:
        return None, "CRASH exit %d" % p.returncode
    cells = {}
    for line in p.stdout.decode("utf-8").splitlines():
        s, r, c, kind, value = line.split("\t", 4)
        if kind == "n":
            v = float(value)
        elif kind == "s":
            v = value.encode("latin-1", "backslashreplace").decode("unicode_escape")
        else:
            v = int(value)
        cells[(int(s), int(r), int(c))] = (kind, v)
    return cells, ""


def xlrd_geometry(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    if book.biff_version < 80:
        return None
    out = []
    for sheet in book.sheets():
        kept = []
        for m in sheet.merged_cells:
            r1, r2, c1, c2 = m
            if r1 >= r2 or c1 >= c2:
                continue
            if any(r1 < k[1] and k[0] < r2 and c1 < k[3] and k[2] < c2 for k in kept):
                continue  # dropped by the overlap rule
            kept.append(tuple(m))
        cols = {c: (i.width, int(i.hidden)) for c, i in sheet.colinfo_map.items() if c <= 255}
        rows = {r: (i.height, int(i.hidden)) for r, i in sheet.rowinfo_map.items()}
        out.append((sorted(kept), cols, rows))
    return out


def engine_geometry(tool, path):
    p = subprocess.run([tool, "--geometry", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        return None
    sheets = {}
    for line in p.stdout.decode("utf-8").splitlines():
        f = line.split("\t")
        s = sheets.setdefault(int(f[0]), ([], {}, {}))
        if f[1] == "m":
            s[0].append(tuple(int(x) for x in f[2:6]))
        elif f[1] == "c":
            for c in range(int(f[2]), int(f[3]) + 1):
                s[1][c] = (int(f[4]), int(f[6]))
        elif f[1] == "r":
            s[2][int(f[2])] = (int(f[3]), int(f[4]))
    return sheets


def main_geometry(tool, folder):
    bad = 0
    files = []
    for root, _, names in os.walk(folder):
        files += [os.path.join(root, n) for n in names if n.lower().endswith(".xls")]
    for path in sorted(files):
        name = os.path.relpath(path, folder)
        try:
            expected = xlrd_geometry(path)
        except Exception:
            continue
        if expected is None:
            continue
        got = engine_geometry(tool, path)
        if got is None:
            bad += 1
            print("BAD  %s: does not open" % name)
            continue
        problems = []
        for si, (merged, cols, rows) in enumerate(expected):
            g = got.get(si, ([], {}, {}))
            if sorted(g[0]) != merged:
                problems.append("sheet %d merged %r / %r" % (si, merged[:3], sorted(g[0])[:3]))
            for c, v in cols.items():
                if g[1].get(c) != v:
                    problems.append("sheet %d column %d %r / %r" % (si, c, v, g[1].get(c)))
                    break
            for r, v in rows.items():
                if g[2].get(r) != v:
                    problems.append("sheet %d row %d %r / %r" % (si, r, v, g[2].get(r)))
                    break
        if problems:
            bad += 1
            print("BAD  %s: %s" % (name, "; ".join(problems[:3])))
        else:
            print("ok   %s" % name)
    sys.exit(1 if bad else 0)


def main(tool, folder):
    bad = 0
    files = []
    for root, _, names in os.walk(folder):
        files += [os.path.join(root, n) for n in names if n.lower().endswith(".xls")]
    for path in sorted(files):
        name = os.path.relpath(path, folder)
        try:
            expected = xlrd_cells(path)
        except Exception as e:  # xlrd refuses the file: ours must not crash
            got, why = engine_cells(tool, path)
            crashed = why.startswith("CRASH")
            bad += crashed
            print("%s %s: xlrd refuses (%s); engine: %s" % ("BAD " if crashed else "ok  ", name, type(e).__name__,
                                                           why or "opens"))
            continue
        got, why = engine_cells(tool, path)
        if got is None:
            bad += 1
            print("BAD  %s: xlrd opens, engine: %s" % (name, why))
            continue
        diffs = [k for k in expected if expected[k] != got.get(k)] + [k for k in got if k not in expected]
        if diffs:
            bad += 1
            k = sorted(diffs)[0]
            print("BAD  %s: %d cells differ, first %s xlrd %r engine %r"
                  % (name, len(diffs), k, expected.get(k), got.get(k)))
        else:
            print("ok   %s: %d cells" % (name, len(expected)))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    if sys.argv[1] == "--geometry":
        main_geometry(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1], sys.argv[2])
