#!/usr/bin/python3
"""Compares the SHOWN text of the workbook dump with the text LibreOffice shows for the same cells.

compare_shown_text.py DUMP KNOWN [--cache DIR] [--jobs N] [--verbose] FILE...

LibreOffice (headless, run as a black box) writes each sheet of each file as CSV "as shown"; a file it
cannot open is passed over. For every sheet both read, each cell that is non-empty on either side
counts once: equal when the dump's SHOWN field and LibreOffice's text are the same. LibreOffice runs
with a private profile that never recalculates formulas on load, so both sides show the results cached
in the file.
Prints the share of equal cells strictly and with the fill character normalised (a "*x" fill repeats x
to the column width, which a CSV does not have: LibreOffice leaves it out, the engine writes it once);
per file kind (.xls, .xlsx) and for all files: the strict share, the share with whitespace alone
normalised (texts equal once every blank, tab and line break is taken out) and the gated share below;
then the differences counted by kind with one example each (--verbose: every difference). The CSVs are
cached in a folder of the temporary directory (--cache DIR); --jobs N runs up to 3 LibreOffice at once.

A file the dump refuses is listed under the kind of its refusal: an older format, an encrypted file, or a
broken file of which LibreOffice shows no cell; a file LibreOffice takes for plain text is passed over.
KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind found on the files that KNOWN does not
list is printed as "unexplained". Exits 1 when an unexplained kind or refusal exists, or when the share
of equal cells falls below 99 % once the fill character is normalised and the formula cells LibreOffice
recalculates itself are left out (what remains compares the same stored values on both sides).
"""
import concurrent.futures
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

from compare_support import column_letters, unescape

FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"
WORKERS = 2
# LibreOffice's private profile: never recalculate formulas on load (1), so that both sides show the
# results cached in the file.
PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse">\
<value>1</value></prop></item>
</oor:items>
"""
TIMEOUT = 90


def cell_position(ref):
    m = re.match(r"([A-Z]+)(\d+)$", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1


class TSheets(dict):
    """LibreOffice's sheets of one file, with the name of the copy it was given."""

    def __init__(self, sheets, key):
        super().__init__(sheets)
        self.key = key


def convert_one(key, f, cache, profile):
    """One file through LibreOffice; a file it hangs on is given up after a while."""
    for old in os.listdir(cache):
        if old.startswith(key + "-"):
            os.remove(os.path.join(cache, old))
    work = tempfile.mkdtemp(prefix="shown_in_")
    try:
        dst = os.path.join(work, key + os.path.splitext(f)[1].lower())
        shutil.copyfile(f, dst)
        p = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                              "--convert-to", FILTER, "--outdir", cache, dst],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            p.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, 9)
            p.wait()
        with open(os.path.join(cache, key + ".src"), "w") as out:
            out.write(f)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def convert(files, cache):
    """LibreOffice's CSV of every sheet of every file: {file: {sheet name: rows}} (None: not opened)."""
    os.makedirs(cache, exist_ok=True)
    todo = []
    for n, f in enumerate(files):
        key = "f%03d" % n
        stamp = os.path.join(cache, key + ".src")
        if not (os.path.exists(stamp) and open(stamp).read() == f):
            todo.append((key, f))
    profiles = [tempfile.mkdtemp(prefix="shown_lo_profile_") for _ in range(WORKERS)]
    for profile in profiles:
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as fh:
            fh.write(PROFILE_SETTINGS)
    try:
        def worker(w):
            for key, f in todo[w::WORKERS]:
                convert_one(key, f, cache, profiles[w])
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            list(pool.map(worker, range(WORKERS)))
    finally:
        for profile in profiles:
            shutil.rmtree(profile, ignore_errors=True)
    result = {}
    names = os.listdir(cache)
    for n, f in enumerate(files):
        key = "f%03d" % n
        sheets = {}
        for name in names:
            if name.startswith(key + "-") and name.endswith(".csv"):
                with open(os.path.join(cache, name), newline="", encoding="utf-8", errors="replace") as fh:
                    sheets[name[len(key) + 1:-4]] = list(csv.reader(fh))
        result[f] = TSheets(sheets, key) if sheets else None
    return result


def read_as_text(sheets):
    """Whether LibreOffice took the file for plain text: one sheet named after the copy it was given."""
    return len(sheets) == 1 and next(iter(sheets)) == sheets.key


def failure_kind(message, sheets):
    """Why the dump refused a file that LibreOffice showed something of."""
    if "not on any on the formats supported" in message:
        return "dump-older-format"
    if "Invalid password" in message:
        return "dump-encrypted"
    if not any(any(any(field != "" for field in row) for row in rows) for rows in sheets.values()):
        return "dump-broken-file"
    return "dump-failed"


def dump_shown(dump, f):
    """{sheet name: {(row, col): (shown, kind, value, is formula)}} from the workbook dump; None when it fails."""
    p = subprocess.run([dump, f], capture_output=True, timeout=300)
    if p.returncode != 0:
        return None, p.stderr.decode("utf-8", "replace").strip()
    names, sheets = {}, {}
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        fields = line.split("\t")
        if fields[0] == "sheet" and len(fields) >= 5:
            names[fields[1]] = unescape(fields[2])
            sheets[unescape(fields[2])] = {}
        elif fields[0] == "cell" and len(fields) >= 7 and fields[1] in names:
            sheets[names[fields[1]]][cell_position(fields[2])] = (unescape(fields[5]), fields[3], unescape(fields[4]),
                                                                  fields[6] != "")
    return sheets, ""


WHITESPACE = re.compile(r"\s+")


def file_kind(f):
    """The kind a file counts under: .xls for the BIFF files, .xlsx for the Open XML ones."""
    return ".xlsx" if os.path.splitext(f)[1].lower() in (".xlsx", ".xlsm", ".xltx", ".xltm") else ".xls"


def decimal_half(value, ours, theirs):
    """Whether value lies halfway between the two texts' last shown places (within the 15 digits a
    double holds) and ours is the one away from zero."""
    m = re.match(r"^-?\d*(\.(\d+))?(%?)$", ours)
    if not m or not re.match(r"^-?\d*(\.\d+)?%?$", theirs):
        return False
    try:
        x, y, v = float(ours.rstrip("%")), float(theirs.rstrip("%")), float(value)
    except ValueError:
        return False
    places = len(m.group(2) or "")
    scaled = abs(v) * (100 if m.group(3) else 1) * 10 ** places
    return (abs(abs(abs(x) - abs(y)) * 10 ** places - 1) < 1e-6 and abs(x) > abs(y)
            and abs(scaled - int(scaled) - 0.5) < 1e-9 * max(1.0, scaled))


def early_day(value, ours, theirs):
    """Whether both texts are the day of the month of a serial before 61: ours in the 1900 date system
    with its 29 February, LibreOffice's counted from 1899-12-30."""
    try:
        v = float(value)
        a, b = int(ours), int(theirs)
    except ValueError:
        return False
    if not 1 <= v < 61:
        return False
    n = int(v)
    day = n if n <= 31 else n - 31
    theirs_day = 31 if n == 1 else n - 1 if n <= 32 else n - 32
    return a == day and b == theirs_day


def classify(ours, theirs, kind, value, formula):
    """The kind of a difference between our text and LibreOffice's."""
    if formula and (ours == "" or theirs == ""):
        return "formula-result"
    if ours == "":
        return "only-libreoffice"
    if theirs == "":
        return "only-dump"
    if len(ours) == len(theirs) + 1 and any(ours[:i] + ours[i + 1:] == theirs and not ours[i].isdigit()
                                            for i in range(len(ours))):
        return "fill-character"
    if ours.replace(" ", "") == theirs.replace(" ", ""):
        return "blank-widths"
    if kind == "bool":
        return "boolean"
    if kind == "number" and re.match(r"^-?\d(\.\d+)?E[-+]\d+$", ours):
        return "general-digits"
    if ours.replace("\r\n", "\n") == theirs:
        return "carriage-return"
    if re.search(r"[\x00-\x08\x0b\x0c\x0e-\x1f]", ours):
        return "control-character"
    if re.sub(r"_x([0-9A-Fa-f]{1,3})_", lambda m: chr(int(m.group(1), 16)), ours) == theirs:
        return "short-escape"
    if kind == "number":
        if re.search(r"[年月日]|ggg|[\u3000-\u9fff]", ours + theirs):
            return "east-asian-format"
        if decimal_half(value, ours.strip().replace(",", "").strip("$"),
                        theirs.strip().replace(",", "").strip("$")):
            return "decimal-rounding"
        num = re.compile(r"^[-+(]?[$]?[\d.,]+([Ee][-+]?\d+)?%?\)?$")
        if num.match(ours.strip()) and num.match(theirs.strip()):
            a, b = (re.sub(r"[^\d.Ee+-]", "", t) for t in (ours, theirs))
            try:
                x, y = float(a), float(b)
                plain = re.match(r"^-?\d+(\.(\d+))?$", ours)
                if plain and len(theirs) > len(ours) and round(y, len(plain.group(2) or "")) == x:
                    return "general-digits"
            except ValueError:
                pass
        if re.match(r"^-?\d+(\.\d+)?$", ours) and re.search(r"\d+[/-]\d+[/-]\d+|\d+:\d\d", theirs):
            return "unknown-built-in-format"
        same_shape = re.sub(r"\d", "", ours) == re.sub(r"\d", "", theirs)
        if re.search(r"\b(1899|1900)\b", ours + theirs) or (same_shape and early_day(value, ours, theirs)):
            return "dates-before-march-1900"
        fraction = re.fullmatch(r"\s*-?\s*(\d*)\s*(\d+)/(\d+)\s*", theirs)
        if fraction:
            try:
                numerator = (abs(float(value)) % 1) * int(fraction.group(3))
                if abs(numerator - int(numerator) - 0.5) < 1e-9:
                    return "fraction-tie"
            except ValueError:
                pass
        if "/" in ours and re.fullmatch(r"-?\d+(\.\d+)?", theirs):
            return "fraction-as-number"
    if formula or kind == "error":
        return "formula-result"
    return "number-format" if kind == "number" else "text"


def main(argv):
    verbose = "--verbose" in argv
    argv = [a for a in argv if a != "--verbose"]
    global WORKERS
    cache = os.path.join(tempfile.gettempdir(), "tesselyn_shown_csv_cached_results")
    if "--jobs" in argv:
        i = argv.index("--jobs")
        WORKERS = max(1, min(3, int(argv[i + 1])))
        del argv[i:i + 2]
    if "--cache" in argv:
        i = argv.index("--cache")
        cache = argv[i + 1]
        del argv[i:i + 2]
    dump, known_path, files = argv[1], argv[2], argv[3:]
    known = {}
    with open(known_path, encoding="utf-8") as fh:
        for line in fh:
            if line.strip() and not line.startswith("#"):
                kind, reason = line.rstrip("\n").split("\t", 1)
                known[kind] = reason
    lo = convert(files, cache)
    equal = total = 0
    kinds, failures, opened = {}, 0, 0
    # Per file kind: [cells, strictly equal, equal with whitespace normalised, fill-character differences,
    # formula cells LibreOffice recalculated].
    by_kind = {}
    refused = {}
    for f in files:
        # A file LibreOffice cannot open, or takes for plain text, is passed over.
        if lo[f] is None or read_as_text(lo[f]):
            continue
        opened += 1
        ours, message = dump_shown(dump, f)
        if ours is None:
            kind = failure_kind(message, lo[f])
            refused.setdefault(kind, []).append(os.path.basename(f))
            print("dump refused\t%s\t%s\t%s" % (kind, f, message))
            if kind not in known:
                failures += 1
            continue
        for name, rows in lo[f].items():
            # LibreOffice writes characters a file name cannot hold differently: match loosely.
            cells = ours.get(name)
            if cells is None:
                matches = [s for s in ours if re.sub(r"[^\w]", "_", s) == re.sub(r"[^\w]", "_", name)]
                if not matches:
                    # Cut at a character a file name cannot hold ("/").
                    matches = [s for s in ours if s.startswith(name) and "/" in s[len(name):len(name) + 1]]
                if not matches and len(ours) == 1 and len(lo[f]) == 1:
                    matches = list(ours)
                if len(matches) != 1:
                    continue
                cells = ours[matches[0]]
            theirs = {}
            for r, row in enumerate(rows):
                for c, text in enumerate(row):
                    if text != "":
                        theirs[(r, c)] = text
            counts = by_kind.setdefault(file_kind(f), [0, 0, 0, 0, 0])
            for pos in set(theirs) | {p for p, t in cells.items() if t[0] != ""}:
                a, kind, value, formula = cells.get(pos, ("", "", "", False))
                b = theirs.get(pos, "")
                total += 1
                counts[0] += 1
                if a == b:
                    equal += 1
                    counts[1] += 1
                    counts[2] += 1
                    continue
                kind = classify(a, b, kind, value, formula)
                if WHITESPACE.sub("", a) == WHITESPACE.sub("", b):
                    counts[2] += 1
                if kind == "fill-character":
                    counts[3] += 1
                elif kind == "formula-result":
                    counts[4] += 1
                entry = kinds.setdefault(kind, [0, None])
                entry[0] += 1
                example = "%s [%s] %s%d: %r vs %r" % (os.path.basename(f), name, column_letters(pos[1]),
                                                      pos[0] + 1, a, b)
                if entry[1] is None:
                    entry[1] = example
                if verbose:
                    print("diff\t%s\t%s" % (kind, example))
    share = 100.0 * equal / total if total else 100.0
    # A "*x" fill repeats x to the width of the column, which a CSV does not have: LibreOffice leaves the
    # character out, the engine writes it once (a renderer widens it). Both shares are printed.
    fill = kinds.get("fill-character", [0])[0]
    normalised = 100.0 * (equal + fill) / total if total else 100.0
    print("files LibreOffice opened: %d of %d" % (opened, len(files)))
    print("non-empty cells: %d" % total)
    print("equal, strict: %d (%.2f %%)" % (equal, share))
    print("equal with the fill character normalised: %d (%.2f %%)" % (equal + fill, normalised))
    # Formulas LibreOffice evaluates on load whatever the profile says (DDE and external links, volatile
    # functions, cached errors) say nothing of the engine's text: the share without them is held to 99 %.
    recalculated = kinds.get("formula-result", [0])[0]
    comparable = 100.0 * (equal + fill) / (total - recalculated) if total > recalculated else 100.0
    if total > recalculated:
        print("without the %d formula cells LibreOffice recalculated: %.2f %% strict, %.2f %% with the fill "
              "character normalised" % (recalculated, 100.0 * equal / (total - recalculated), comparable))
    # Per file kind: the strict share, the share with whitespace alone normalised (a difference of
    # blanks, fill blanks, line breaks), and the gated share (fill character normalised, LibreOffice's
    # recalculations left out).
    for ext, (cells, strict, blanks, fills, recalc) in sorted(by_kind.items()):
        def pct(n, d):
            return 100.0 * n / d if d else 100.0
        print("%s: %d cells; strict %.2f %%; whitespace normalised %.2f %%; gated %.2f %%"
              % (ext, cells, pct(strict, cells), pct(blanks, cells), pct(strict + fills, cells - recalc)))
    all_blanks = sum(c[2] for c in by_kind.values())
    print("all files: strict %.2f %%; whitespace normalised %.2f %%; gated %.2f %%"
          % (share, 100.0 * all_blanks / total if total else 100.0, comparable))
    # What keeps the gated share from 100 %: each remaining kind with the points it costs.
    if total > recalculated:
        gated = [(count, kind) for kind, (count, _) in kinds.items()
                 if kind not in ("fill-character", "formula-result")]
        print("gated differences: " + "; ".join(
            "%s %d (%.2f points)" % (kind, count, 100.0 * count / (total - recalculated))
            for count, kind in sorted(gated, reverse=True)))
    for kind, names in sorted(refused.items()):
        print("%s\t%d files\t%s\t%s" % (kind, len(names), known.get(kind, "unexplained"), " ".join(sorted(names))))
    unexplained = 0
    for kind, (count, example) in sorted(kinds.items(), key=lambda k: -k[1][0]):
        reason = known.get(kind)
        if reason is None:
            unexplained += 1
        print("%s\t%d\t%s\t%s" % (kind, count, reason or "unexplained", example))
    return 1 if comparable < 99.0 or unexplained or failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
