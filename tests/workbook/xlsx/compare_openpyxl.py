#!/usr/bin/python3
"""Compares the cells the xlsx cell reader reads (the xlsx-cells tool) with python3-openpyxl's cached
values on a set of .xlsx files.

  compare_openpyxl.py XLSX_CELLS FILE_OR_FOLDER...
  compare_openpyxl.py XLSX_CELLS --oracle ORACLE.jsonl FOLDER [--shard K/N]

With --oracle, openpyxl's values come from the file make_openpyxl_oracle.py wrote for FOLDER (openpyxl
is not run, and the files it lists are the files compared; the CTest test reads the committed
openpyxl_oracle.jsonl). A file the oracle keeps as hashes compares each sheet's cell count and the hash
of its cells' canonical lines.

For every file openpyxl opens, every non-empty cell's RAW value must equal openpyxl's (numbers compared
as doubles; openpyxl's dates and times turned back into serial numbers); files openpyxl refuses must end
with the engine's error (exit 1), never a crash or a hang. Prints one line per file and exits 1 on any
difference."""
import datetime
import json
import math
import os
import re
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
from openpyxl.utils.datetime import to_excel  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_openpyxl_oracle import sheet_hash  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from sanitizer_report import sanitizer_report  # noqa: E402

TIMEOUT = 120


def files_of(args):
    for a in args:
        if os.path.isdir(a):
            for root, _, names in os.walk(a):
                for n in sorted(names):
                    if n.lower().endswith((".xlsx", ".xlsm", ".xltx", ".xltm")):
                        yield os.path.join(root, n)
        else:
            yield a


def openpyxl_cells(path):
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    out = {}
    try:
        for ws in wb.worksheets:
            cells = {}
            for row in ws.iter_rows():
                for c in row:
                    v = getattr(c, "value", None)
                    if v is None or not hasattr(c, "coordinate"):
                        continue
                    if isinstance(v, str) and v == "":
                        continue
                    cells[c.coordinate] = v
            out[ws.title] = cells
    finally:
        wb.close()
    return out, wb.epoch


def cells_of(lines):
    sheets = {}
    names = {}
    for line in lines:
        f = line.split("\t")
        if f[0] == "sheet":
            names[f[1]] = unescape(f[2])
            sheets[names[f[1]]] = {}
        elif f[0] == "cell":
            sheets[names[f[1]]][f[2]] = (f[3], unescape(f[4]))
    return sheets


def engine_cells(tool, path):
    p = subprocess.run([tool, path], capture_output=True, timeout=TIMEOUT)
    stderr = p.stderr.decode("utf-8", "replace").strip()
    if sanitizer_report(stderr):
        return -1, stderr, None  # a sanitizer's report is a crash, whatever the exit code
    if p.returncode != 0:
        return p.returncode, stderr, None
    return 0, "", cells_of(p.stdout.decode("utf-8").split("\n"))


# Files per run of the tool: one start-up spares a sanitizer build's costly start for each file.
BATCH = 16


def engine_cells_of(tool, paths):
    """engine_cells of each path (None for a hang), several files a run; a run that crashes, hangs or
    gives a sanitizer's report is repeated file by file, so that the failure names its file."""
    if len(paths) > 1:
        try:
            p = subprocess.run([tool, *paths], capture_output=True, timeout=TIMEOUT * len(paths))
            stderr = p.stderr.decode("utf-8", "replace")
            results = []
            lines = []
            for line in p.stdout.decode("utf-8").split("\n"):
                if line.startswith("# FILE "):
                    lines = []
                elif line.startswith("# END "):
                    status, _, error = line[len("# END "):].partition("\t")
                    results.append((0, "", cells_of(lines)) if status == "0" else (int(status), error, None))
                else:
                    lines.append(line)
            if p.returncode in (0, 1) and not sanitizer_report(stderr) and len(results) == len(paths):
                return results
        except subprocess.TimeoutExpired:
            pass
    results = []
    for path in paths:
        try:
            results.append(engine_cells(tool, path))
        except subprocess.TimeoutExpired:
            results.append(None)
    return results


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def decode_escapes(text):
    """openpyxl keeps the _xHHHH_ character escapes of the text as they are; the engine decodes them."""
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def same(expected, got, epoch):
    kind, raw = got
    if isinstance(expected, Tagged):
        t, v = expected.tag, expected.value
        if t == "b":
            return kind == "bool" and raw == ("TRUE" if v else "FALSE")
        if t == "d":
            return kind == "number" and math.isclose(float(raw), v, rel_tol=0, abs_tol=2e-6)
        if t == "n":
            return kind == "number" and float(raw) == v
        if t == "s":
            return same(v, got, epoch)
        return False
    if isinstance(expected, bool):
        return kind == "bool" and raw == ("TRUE" if expected else "FALSE")
    if isinstance(expected, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        if kind != "number":
            return False
        if isinstance(expected, datetime.timedelta):
            serial = expected.total_seconds() / 86400
        else:
            serial = to_excel(expected, epoch)
        return math.isclose(float(raw), serial, rel_tol=0, abs_tol=2e-6)
    if isinstance(expected, (int, float)):
        return kind == "number" and float(raw) == float(expected)
    if isinstance(expected, str):
        if kind == "error":
            return raw == expected
        return kind == "string" and (raw == expected or raw == decode_escapes(expected))
    return False


class Refused(Exception):
    pass


class Tagged:
    """A value of the oracle file, compared like openpyxl's own value."""

    def __init__(self, tag, value):
        self.tag, self.value = tag, value

    def __repr__(self):
        return repr(self.value)


class Hashed:
    """A sheet list of the oracle kept as [TITLE, COUNT, SHA256] per sheet."""

    def __init__(self, sheets):
        self.sheets = sheets


def hashed_diffs(expected, got):
    diffs = []
    for title, count, digest in expected.sheets:
        cells = {}
        for ref, (kind, raw) in got.get(title, {}).items():
            if kind == "bool":
                cells[ref] = ["b", raw == "TRUE"]
            elif kind == "number":
                cells[ref] = ["n", float(raw)]
            elif raw != "":
                cells[ref] = ["s", raw]
        if len(cells) != count or sheet_hash(cells, decode=False) != digest:
            diffs.append(f"{title}: openpyxl {count} cells, engine {len(cells)}, hashes differ "
                         "(run without --oracle on this file for the cells)")
    return diffs


def oracle_entries(oracle, folder):
    with open(oracle, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            path = os.path.join(folder, e["file"])
            if "refused" in e:
                yield path, None, e["refused"]
            elif "hashed" in e:
                yield path, Hashed(e["hashed"]), None
            else:
                cells = {title: {ref: Tagged(*tv) for ref, tv in c.items()} for title, c in e["sheets"]}
                yield path, cells, None


def main():
    tool = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2] == "--oracle":
        entries = oracle_entries(sys.argv[3], sys.argv[4])
        if len(sys.argv) > 6 and sys.argv[5] == "--shard":
            # Every N-th file from the K-th (K from 1), so that N tests share the files.
            k, n = (int(x) for x in sys.argv[6].split("/"))
            entries = (e for i, e in enumerate(entries) if i % n == k - 1)
    else:
        entries = ((p, None, None) for p in files_of(sys.argv[2:]))
    entries = list(entries)
    engine = []
    for start in range(0, len(entries), BATCH):
        engine += engine_cells_of(tool, [e[0] for e in entries[start:start + BATCH]])
    failed = 0
    for (path, oracle_cells, refused), read in zip(entries, engine):
        try:
            if refused is not None:
                raise Refused(refused)
            if oracle_cells is not None:
                expected, epoch = oracle_cells, None
            else:
                expected, epoch = openpyxl_cells(path)
        except Exception as e:  # openpyxl refuses the file: the engine must end with its error
            if read is None:
                print(f"HANG\t{path}")
                failed += 1
                continue
            rc, err, _ = read
            reason = str(e) if isinstance(e, Refused) else type(e).__name__
            if rc in (0, 1):
                print(f"ok-refused\t{path}\topenpyxl: {reason}\tengine: {err or 'opened'}")
            else:
                print(f"CRASH\t{path}\trc {rc}\t{err}")
                failed += 1
            continue
        if read is None:
            print(f"HANG\t{path}")
            failed += 1
            continue
        rc, err, got = read
        if rc != 0:
            print(f"NOT-OPENED\t{path}\trc {rc}\t{err}")
            failed += 1
            continue
        if isinstance(expected, Hashed):
            diffs = hashed_diffs(expected, got)
            total = sum(s[1] for s in expected.sheets)
            if diffs:
                failed += 1
                print(f"DIFF\t{path}\t" + "; ".join(diffs))
            else:
                print(f"ok\t{path}\t{total} cells (hashed)")
            continue
        diffs = []
        for sheet, cells in expected.items():
            mine = got.get(sheet, {})
            for ref, v in cells.items():
                g = mine.get(ref)
                if g is None or not same(v, g, epoch):
                    diffs.append(f"{sheet}!{ref}: openpyxl {v!r} engine {g!r}")
            for ref in mine:
                if ref not in cells and mine[ref][1] != "":
                    diffs.append(f"{sheet}!{ref}: openpyxl none engine {mine[ref]!r}")
        total = sum(len(c) for c in expected.values())
        if diffs:
            failed += 1
            print(f"DIFF\t{path}\t{len(diffs)} of {total}\t" + "; ".join(diffs[:5]))
        else:
            print(f"ok\t{path}\t{total} cells")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
