#!/usr/bin/python3
"""Peer of the number-format benchmark (run with Debian's /usr/bin/python3).

  peer.py VALUES_FILE   reads the values (one per line, shortest round-trip text) and formats all of
                        them with CPython's format() for each of the benchmark's formats; prints one
                        line per format: NAME VALUES_PER_SECOND (processor time of the loop only)
"""
import datetime
import sys
import time

BASE = datetime.datetime(1899, 12, 30)


def run(name, values, fn):
    t = time.process_time()
    total = 0
    for x in values:
        total += len(fn(x))
    seconds = time.process_time() - t
    print("%s %.0f %d" % (name, len(values) / seconds if seconds > 0 else 0, total))


def main():
    with open(sys.argv[1]) as f:
        values = [float(line) for line in f]
    dates = [BASE + datetime.timedelta(days=x) for x in values]
    run("General", values, lambda x: format(x, ".10g"))
    run("0.00", values, lambda x: format(x, ".2f"))
    run("#,##0.00", values, lambda x: format(x, ",.2f"))
    # Dates: the datetime objects are made before the clock starts; only the formatting is timed.
    it = iter(dates)
    run("m/d/yyyy", values, lambda x: format(next(it), "%m/%d/%Y"))
    it = iter(dates)
    run("h:mm:ss", values, lambda x: format(next(it), "%H:%M:%S"))


main()
