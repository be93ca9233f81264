#!/usr/bin/python3
"""Input maker and peer of the BIFF8 reading benchmark (run with Debian's /usr/bin/python3).

  peers.py make-input PATH   writes the 650,000-cell input (65,000 rows x 10 columns: numbers, texts
                             and dates) as CSV and has LibreOffice headless turn it into PATH (.xls)
  peers.py make-shared PATH  writes the shared-formula input: 50,000 rows of two numbers and two
                             formula columns (=A1*2+B1, =B1*2+C1 and so on down), made with openpyxl
                             and turned into PATH (.xls) by LibreOffice headless, which stores each
                             formula column as one shared formula (100,000 formula cells)
  peers.py make-varied TEXTS PATH
                             writes the varied-formula input: the formulas of TEXTS (one a line) in
                             the columns AA to AJ of the first of four sheets (Sheet1, Sheet2, Sheet3,
                             My Sheet), ten to a row, with numbers in the columns A to Z of the first
                             rows of every sheet, made with openpyxl and turned into PATH (.xls) by
                             LibreOffice headless
  peers.py xlrd-load PATH    prints the processor seconds xlrd takes to open PATH and read every cell
                             value, and the growth of its peak resident memory in KB
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def make_input(path):
    work = tempfile.mkdtemp(prefix="biff8bench")
    try:
        csv_path = os.path.join(work, "load650k.csv")
        with open(csv_path, "w", encoding="utf-8") as f:
            for r in range(65000):
                cells = []
                for c in range(10):
                    k = c % 3
                    if k == 0:
                        cells.append("%.2f" % (r * 10 + c + 0.25))
                    elif k == 1:
                        cells.append("text %d" % ((r * 10 + c) % 5000))
                    else:
                        cells.append("%04d-%02d-%02d" % (2000 + r % 20, 1 + r % 12, 1 + c))
                f.write(",".join(cells) + "\n")
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                        "xls:MS Excel 97", "--infilter=CSV:44,34,76,1", "--outdir", work, csv_path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.move(os.path.join(work, "load650k.xls"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_shared(path):
    import openpyxl
    work = tempfile.mkdtemp(prefix="biff8shared")
    try:
        source = os.path.join(work, "shared100k.xlsx")
        wb = openpyxl.Workbook(write_only=True)
        ws = wb.create_sheet("Data")
        for r in range(1, 50001):
            ws.append([r, r * 0.5, "=A%d*2+B%d" % (r, r), "=B%d*2+C%d" % (r, r)])
        wb.save(source)
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                        "xls:MS Excel 97", "--outdir", work, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.move(os.path.join(work, "shared100k.xls"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_varied(texts, path):
    import openpyxl
    with open(texts, encoding="utf-8") as f:
        formulas = [line.rstrip("\n") for line in f if line.strip()]
    work = tempfile.mkdtemp(prefix="biff8varied")
    try:
        source = os.path.join(work, "varied.xlsx")
        wb = openpyxl.Workbook(write_only=True)
        sheets = [wb.create_sheet(name) for name in ("Sheet1", "Sheet2", "Sheet3", "My Sheet")]
        rows = (len(formulas) + 9) // 10
        for n, ws in enumerate(sheets):
            for r in range(rows if n == 0 else 1000):
                values = [(r * 26 + c) % 997 for c in range(26)] if r < 1000 else [None] * 26
                if n == 0:
                    values += formulas[r * 10:r * 10 + 10]
                ws.append(values)
        wb.save(source)
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                        "xls:MS Excel 97", "--outdir", work, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.move(os.path.join(work, "varied.xls"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def xlrd_load(path):
    import xlrd
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    t = time.process_time()
    book = xlrd.open_workbook(path)
    n = 0
    total = 0.0
    for s in book.sheets():
        for r in range(s.nrows):
            for v in s.row_values(r):
                n += 1
                total += v if isinstance(v, (int, float)) else len(v)
    elapsed = time.process_time() - t
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%.6f %d %d" % (elapsed, after - before, n))


if __name__ == "__main__":
    if sys.argv[1] == "make-input":
        make_input(sys.argv[2])
    elif sys.argv[1] == "make-shared":
        make_shared(sys.argv[2])
    elif sys.argv[1] == "make-varied":
        make_varied(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "xlrd-load":
        xlrd_load(sys.argv[2])
    else:
        sys.exit("unknown command")
