#!/usr/bin/python3
"""Peer side of the compact engine's benchmarks (run with Debian's /usr/bin/python3). Times are
processor time, as on the C++ side, so that other work on a shared machine does not tilt the ratio.

  peers.py make-load PATH      writes the 650,000-cell load input with xlwt (65,000 rows x 10 columns:
                               numbers, and texts from 5,000 distinct values)
  peers.py xlrd-load PATH      prints the processor seconds xlrd takes to open PATH and read every cell value
  peers.py xlwt-write PATH     writes the 1,000,000-cell sheet (62,500 rows x 16 columns, numbers and
                               5,000 distinct texts) with xlwt and prints the processor seconds it took
"""
import sys
import time


def cell_value(r, c):
    # The same cells the C++ side writes: even columns numbers, odd columns texts.
    if c % 2 == 0:
        return r * 16 + c + 0.5
    return "text %d" % ((r * 16 + c) % 5000)


def make_load(path):
    import xlwt
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Data")
    for r in range(65000):
        row = ws.row(r)
        for c in range(10):
            row.write(c, cell_value(r, c))
        if r % 1000 == 999:
            ws.flush_row_data()
    wb.save(path)


def xlrd_load(path):
    import xlrd
    t = time.process_time()
    book = xlrd.open_workbook(path)
    n = 0
    for s in book.sheets():
        for r in range(s.nrows):
            n += len(s.row_values(r))
    print("%.6f %d" % (time.process_time() - t, n))


def xlwt_write(path):
    import xlwt
    t = time.process_time()
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Data")
    for r in range(62500):
        row = ws.row(r)
        for c in range(16):
            row.write(c, cell_value(r, c))
        if r % 1000 == 999:
            ws.flush_row_data()
    wb.save(path)
    print("%.6f" % (time.process_time() - t))


if __name__ == "__main__":
    {"make-load": make_load, "xlrd-load": xlrd_load, "xlwt-write": xlwt_write}[sys.argv[1]](sys.argv[2])
