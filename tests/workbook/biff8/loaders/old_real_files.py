#!/usr/bin/python3
"""Compares what the engine reads from every Excel 2-4 and Excel 5/95 file of a folder with the oracles.

  old_real_files.py RAW_VALUES_TOOL DUMP_TOOL FOLDER

The files are found by their first record: a plain stream that begins with a BOF of Excel 2, 3 or 4
(ids 0x0009, 0x0209, 0x0409), or a compound file whose "Book" stream does not begin with a BIFF8 BOF.
For each, the raw cell values (RAW_VALUES_TOOL, the biff8_raw_values program) must equal
python3-xlrd's; where xlrd refuses the file, the text the dump shows for each cell (DUMP_TOOL,
tesselyn-dump) must equal LibreOffice's CSV of the sheet (LibreOffice headless, a black box). Prints one
line per file and exits 1 when a file differs or does not open, 2 when no file was found.
"""
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from compare_xlrd import xlrd_cells  # noqa: E402


def is_old(path):
    with open(path, "rb") as f:
        head = f.read(8)
    if len(head) < 8:
        return False
    if head[0] == 0x09 and head[1] in (0x00, 0x02, 0x04):
        return True
    if head != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        return False
    try:
        import olefile
        ole = olefile.OleFileIO(path)
        if ole.exists("Workbook") or not ole.exists("Book"):
            return False
        bof = ole.openstream("Book").read(8)
        return len(bof) == 8 and not (bof[0:2] == b"\x09\x08" and bof[4:6] == b"\x00\x06")
    except Exception:
        return False


def engine_cells(tool, path):
    p = subprocess.run([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if p.returncode != 0:
        return None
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
    return cells


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def dump_shown(tool, path):
    p = subprocess.run([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if p.returncode != 0:
        return None
    shown = {}
    for line in p.stdout.decode("utf-8").splitlines():
        f = line.split("\t")
        if f[0] != "cell":
            continue
        ref = f[2]
        i = len(ref) - len(ref.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        if f[5]:
            shown[(int(f[1]) - 1, int(ref[i:]) - 1, column_number(ref[:i]))] = f[5]
    return shown


def libreoffice_shown(path):
    """The first sheet as LibreOffice shows it (CSV), by cell."""
    out = tempfile.mkdtemp()
    try:
        profile = "-env:UserInstallation=file://" + os.path.join(out, "profile")
        subprocess.run(["soffice", profile, "--headless", "--convert-to", "csv", "--outdir", out, path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
        name = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if not os.path.exists(name):
            return None
        shown = {}
        with open(name, encoding="utf-8", errors="replace", newline="") as f:
            for r, row in enumerate(csv.reader(f)):
                for c, text in enumerate(row):
                    if text:
                        shown[(0, r, c)] = text
        return shown
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main(raw_tool, dump_tool, folder):
    files = []
    for root, _, names in os.walk(folder):
        files += [os.path.join(root, n) for n in names if n.lower().endswith(".xls")]
    files = [f for f in sorted(files) if is_old(f)]
    if not files:
        print("no Excel 2-4 or Excel 5/95 files")
        sys.exit(2)
    bad = 0
    for path in files:
        name = os.path.relpath(path, folder)
        try:
            expected = xlrd_cells(path)
        except Exception as e:
            got = dump_shown(dump_tool, path)
            lo = libreoffice_shown(path)
            if got is None:
                bad += 1
                print("BAD  %s: does not open" % name)
            elif lo is None:
                print("ok   %s: xlrd refuses (%s), LibreOffice too; opens" % (name, type(e).__name__))
            else:
                first = {k: v for k, v in got.items() if k[0] == 0}
                if first != lo:
                    bad += 1
                    print("BAD  %s: shown %r / LibreOffice %r" % (name, sorted(first.items())[:3], sorted(lo.items())[:3]))
                else:
                    print("ok   %s: xlrd refuses (%s); %d cells shown as LibreOffice shows them"
                          % (name, type(e).__name__, len(lo)))
            continue
        got = engine_cells(raw_tool, path)
        if got is None:
            bad += 1
            print("BAD  %s: xlrd opens, the engine does not" % name)
            continue
        diffs = [k for k in expected if expected[k] != got.get(k)] + [k for k in got if k not in expected]
        if diffs:
            bad += 1
            k = sorted(diffs)[0]
            print("BAD  %s: %d cells differ, first %s xlrd %r engine %r" % (name, len(diffs), k, expected.get(k), got.get(k)))
        else:
            print("ok   %s: %d cells" % (name, len(expected)))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
