#!/usr/bin/python3
"""Runs the engines over every workbook the comparison scripts read, as those scripts run them, without
the other programs: the sanitizer build's check of the same files (the comparisons with python3-xlrd,
python3-openpyxl, olefile and LibreOffice run once, in the release build, where they answer the same).

Usage: dump_sweep.py DUMP [--shard K/N] FILE_OR_FOLDER...
  DUMP        tesselyn-dump
  K/N         only the K-th of N shares of the files (counted from 1), so that ctest spreads them

Each file is read with every line kind the dump prints (and the kinds it prints only when named), an
.xls with the compact engine as well. A refused file is fine (the comparisons list those); a sanitizer
report, a crash, a hang or a usage error fails the run. The files go several to a run of the dump (a
sanitizer process costs more to start and stop than most files take to read); a run that fails is
repeated file by file, so that each failure names its file. Exit status 0 when every run is clean, 1 otherwise.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sanitizer_report import sanitizer_report  # noqa: E402

EXTENSIONS = (".xls", ".xlsx", ".xlsm")
TIMEOUT = 600
BATCH = 32


def workbooks(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(d, f) for d, _, names in os.walk(p) for f in names
                            if f.lower().endswith(EXTENSIONS))
        else:
            files.append(p)
    return files


def runs_of(dump, paths):
    """The runs over the files, each (command without files, files): one with every line kind, those
    asked for by name included, and for the .xls files one with the compact engine (whose comparison
    with python3-xlrd, dump_compact_test.cpp, runs in the release build only)."""
    runs = [([dump, "--parts", "all,tabledef,shapefill"], paths)]
    xls = [p for p in paths if p.lower().endswith(".xls")]
    if xls:
        runs.append(([dump, "--engine", "compact", "--parts", "all"], xls))
    return runs


def problem_of(command, timeout=TIMEOUT):
    """None when the run is clean (read or refused), else what went wrong."""
    try:
        r = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "no answer within %d s" % timeout
    err = r.stderr.decode("utf-8", "replace")
    if sanitizer_report(err):
        return "sanitizer report:\n" + err[-6000:]
    if r.returncode < 0:
        return "ended by signal %d:\n%s" % (-r.returncode, err[-2000:])
    if r.returncode == 2:
        return "usage error:\n" + err[-2000:]
    return None


def main(argv):
    args = argv[1:]
    shard, paths = (1, 1), []
    i = 1
    if not args:
        print(__doc__)
        return 2
    dump = args[0]
    while i < len(args):
        if args[i] == "--shard" and i + 1 < len(args):
            k, _, n = args[i + 1].partition("/")
            shard = (int(k), int(n))
            i += 2
        else:
            paths.append(args[i])
            i += 1
    files = workbooks(paths)
    if not files:
        print("no workbook found in", paths)
        return 1
    k, n = shard
    mine = [f for index, f in enumerate(files) if index % n == k - 1]
    failures = 0
    # Several files a run: a sanitizer process costs more to start and stop than most files take to read.
    # A run that fails is repeated file by file, so that the failure names its file.
    for start in range(0, len(mine), BATCH):
        batch = mine[start:start + BATCH]
        for options, paths in runs_of(dump, batch):
            if not problem_of(options + paths, TIMEOUT * len(paths)):
                continue
            for path in paths:
                problem = problem_of(options + [path])
                if problem:
                    failures += 1
                    print("FAIL %s: %s" % (" ".join(options[1:] + [path]), problem))
    print("files: %d of %d, failed runs: %d" % (len(mine), len(files), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
