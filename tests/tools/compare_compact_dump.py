#!/usr/bin/python3
"""Compares the compact engine's dump of real BIFF8 workbooks with other readings of the same files.

compare_compact_dump.py DUMP KNOWN FILE...

For each file xlrd reads as BIFF8: `DUMP --engine compact FILE` must succeed and print the sheet names
xlrd reads, and every non-empty cell xlrd reads with the same kind and RAW value (dates are numbers,
errors their texts). Where the workbook engine's dump (`DUMP FILE`) prints sheet lines or cell lines,
the compact dump must print the same names, kinds, RAW values and formula texts, and the same defined
names (scope, name, formula text) with --parts name. Files xlrd cannot read
must not crash the compact dump (a clear error, exit code 1, is fine).

compare_compact_dump.py DUMP KNOWN --answers FOLDER @LIST answers each line of LIST (one file) in FOLDER
(tests/support/batch_answers.py).

KNOWN lists accepted differences, one per line: "FILE-NAME<TAB>WHAT<TAB>reason"; such differences are
printed as "known" and do not fail. Prints one line per difference; exits 1 when one is not known."""
import concurrent.futures
import math
import os
import re
import subprocess
import sys

import xlrd

import compare_support
from compare_support import column_letters, unescape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import batch_answers  # noqa: E402

ERRORS = {0: "#NULL!", 7: "#DIV/0!", 15: "#VALUE!", 23: "#REF!", 29: "#NAME?", 36: "#NUM!", 42: "#N/A"}


# The dump's options of the runs `compare` makes of a file.
RUNS = (["--engine", "compact"], [], ["--engine", "compact", "--parts", "name"], ["--parts", "name"])
_read = {}


def read_ahead(dump, files):
    """Runs the dump of each of RUNS over the files before they are compared, several files to a run of
    the dump and a few runs at a time (a dump process takes longer to start than most files take to
    read); run_dump then answers from what these runs printed, each file's as a run over it alone."""
    jobs = [[dump] + options for options in RUNS]
    jobs = [(command, files[at:at + compare_support.BATCH]) for command in jobs
            for at in range(0, len(files), compare_support.BATCH)]
    workers = max(1, min(4, len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        answers = pool.map(lambda job: compare_support.dump_each(job[0], job[1], 300, errors=True), jobs)
        for (command, _), results in zip(jobs, answers):
            for path, result in results.items():
                _read[(tuple(command), path)] = result


def run_dump(args):
    read = _read.pop((tuple(args[:-1]), args[-1]), None)
    if isinstance(read, subprocess.TimeoutExpired):
        raise read
    if read is None:
        p = subprocess.run(args, capture_output=True, timeout=300)
        read = (p.returncode, p.stdout, p.stderr)
    return read[0], read[1].decode("utf-8", "replace"), read[2].decode("utf-8", "replace")


SIMPLE_QUOTED = re.compile(r"'([A-Za-z_][A-Za-z0-9_.]*)'!")


WHOLE_COLUMNS = re.compile(r"(\$?)([A-Z]{1,3})\$?1:(\$?)([A-Z]{1,3})\$?65536(?![0-9])")
WHOLE_ROWS = re.compile(r"\$?A(\$?)([0-9]+):\$?IV(\$?)([0-9]+)(?![0-9])")


def unquote(formula):
    """The compact engine quotes every sheet name of a reference to another sheet and writes whole
    columns and rows as cell ranges ($A$1:$A$65536, $A$1:$IV$9); the workbook engine quotes only the
    names that need it and writes $A:$A and $1:$9. Both compare in the second form."""
    formula = SIMPLE_QUOTED.sub(lambda m: m.group(1) + "!", formula)
    formula = WHOLE_COLUMNS.sub(lambda m: m.group(1) + m.group(2) + ":" + m.group(3) + m.group(4), formula)
    return WHOLE_ROWS.sub(lambda m: m.group(1) + m.group(2) + ":" + m.group(3) + m.group(4), formula)


def parse_names(text):
    return [tuple(unescape(x) for x in line.split("\t")[1:4]) for line in text.splitlines()
            if line.startswith("name\t") and len(line.split("\t")) >= 4]


def parse(text):
    sheets, cells = [], {}
    for line in text.splitlines():
        f = line.split("\t")
        if f[0] == "sheet" and len(f) >= 5:
            sheets.append((int(f[1]), unescape(f[2]), f[3], f[4]))
        elif f[0] == "cell" and len(f) >= 7:
            cells[(int(f[1]), f[2])] = (f[3], unescape(f[4]), unescape(f[5]), unescape(f[6]))
    return sheets, cells


def same_raw(kind, raw, want_kind, want):
    if kind != want_kind:
        return False
    if kind == "number":
        try:
            got = float(raw)
        except ValueError:
            return False
        return got == want or (math.isnan(got) and math.isnan(want))
    return raw == want


def xlrd_cells(book):
    out = {}
    for n, s in enumerate(book.sheets(), 1):
        for r in range(s.nrows):
            for c, (t, value) in enumerate(zip(s.row_types(r), s.row_values(r))):
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                key = (n, column_letters(c) + str(r + 1))
                if t == xlrd.XL_CELL_TEXT:
                    out[key] = ("string", value)
                elif t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    out[key] = ("number", float(value))
                elif t == xlrd.XL_CELL_BOOLEAN:
                    out[key] = ("bool", "TRUE" if value else "FALSE")
                elif t == xlrd.XL_CELL_ERROR:
                    out[key] = ("error", ERRORS.get(value, "#%d" % value))
    return out


def compare(dump, path, report):
    name = os.path.basename(path)
    try:
        # Ragged rows: a row is as long as its last cell, not padded to the widest row of the sheet.
        book = xlrd.open_workbook(path, on_demand=False, ragged_rows=True, logfile=open(os.devnull, "w"))
    except Exception:  # noqa: BLE001 - xlrd refuses it: the dump only has to end cleanly
        book = None
    code, out, err = run_dump([dump, "--engine", "compact", path])
    if code not in (0, 1):
        report(name, "CRASH", "exit code %d: %s" % (code, err.strip()[:200]))
        return
    if book is None or book.biff_version != 80:
        return
    if code != 0:
        report(name, "REFUSED", err.strip()[:200])
        return
    sheets, cells = parse(out)
    want_names = [s.name for s in book.sheets()]
    # xlrd lists worksheets (and, without contents, other sheet kinds it reads).
    got_names = [s[1] for s in sheets]
    if [n for n in got_names if n in want_names] != want_names:
        report(name, "SHEETS", "%r != %r" % (got_names, want_names))
        return
    index = {s[1]: s[0] for s in sheets}
    renumber = {n: index[s.name] for n, s in enumerate(book.sheets(), 1)}
    want = {(renumber[k[0]], k[1]): v for k, v in xlrd_cells(book).items()}
    for key, (kind, value) in sorted(want.items()):
        got = cells.get(key)
        if got is None:
            report(name, "MISSING", "sheet %d %s: xlrd %s %r" % (key[0], key[1], kind, value))
        elif not same_raw(got[0], got[1], kind, value):
            report(name, "VALUE", "sheet %d %s: %s %r != xlrd %s %r" % (key[0], key[1], got[0], got[1], kind, value))
    for key, got in sorted(cells.items()):
        if key not in want and got[0] != "blank":
            report(name, "EXTRA", "sheet %d %s: %s %r" % (key[0], key[1], got[0], got[1]))

    # The workbook engine's dump, where it prints the same lines.
    wcode, wout, _ = run_dump([dump, path])
    if wcode != 0:
        return
    wsheets, wcells = parse(wout)
    if wsheets and [(s[1], s[2], s[3]) for s in wsheets] != [(s[1], s[2], s[3]) for s in sheets]:
        report(name, "ENGINES-SHEETS", "%r != %r" % (sheets, wsheets))
    for key, w in sorted(wcells.items()):
        got = cells.get(key)
        if got is None:
            if w[0] != "blank":
                report(name, "ENGINES-MISSING", "sheet %d %s" % key)
            continue
        # Formula texts are compared where both engines write the whole text (tokens whose text an
        # engine cannot write yet, such as references through the EXTERNSHEET table, print as "<Ref>").
        placeholder = any(re.search(r"<[A-Za-z0-9]+>", t) is not None for t in (got[3], w[3]))
        if (got[0], got[1]) != (w[0], w[1]) or (not placeholder and unquote(got[3]) != unquote(w[3])):
            report(name, "ENGINES-CELL", "sheet %d %s: %r != %r" % (key[0], key[1], got, w))

    # Defined names: scope, name and formula text, in file order.
    ccode, cout, _ = run_dump([dump, "--engine", "compact", "--parts", "name", path])
    ncode, nout, _ = run_dump([dump, "--parts", "name", path])
    if ccode == 0 and ncode == 0:
        cnames, wnames = parse_names(cout), parse_names(nout)
        if len(cnames) != len(wnames):
            report(name, "ENGINES-NAMES", "%d names != %d" % (len(cnames), len(wnames)))
        for c, w in zip(cnames, wnames):
            if (c[0], c[1], unquote(c[2])) != (w[0], w[1], unquote(w[2])):
                report(name, "ENGINES-NAME", "%r != %r" % (c, w))


def main(args):
    dump, known_path, files = args[0], args[1], args[2:]
    known = set()
    with open(known_path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 2 and not line.startswith("#"):
                known.add((parts[0], parts[1]))
    bad = [0]

    def report(name, what, detail):
        tag = "known" if (name, what) in known else "DIFF"
        if tag == "DIFF":
            bad[0] += 1
        print("%s %s %s %s" % (tag, what, name, detail))

    for path in files:
        compare(dump, path, report)
    print("%d unexplained differences" % bad[0])
    return 1 if bad[0] else 0


if __name__ == "__main__":
    if batch_answers.requested(sys.argv):
        # The workers the batch forks find the files read already.
        read_ahead(sys.argv[1], [item[1][0] for item in batch_answers.listed_items(sys.argv)])
        sys.exit(batch_answers.serve(sys.argv, lambda item: main(sys.argv[1:3] + item)))
    read_ahead(sys.argv[1], sys.argv[3:])
    sys.exit(main(sys.argv[1:]))
