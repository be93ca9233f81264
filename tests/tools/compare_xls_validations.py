#!/usr/bin/python3
"""Compares the `validation` lines of the workbook dump of .xls files with python3-openpyxl's reading of
LibreOffice's .xlsx conversion of each file.

compare_xls_validations.py DUMP KNOWN [--verbose] FILE_OR_FOLDER...

Only BIFF8 files whose workbook stream holds a DV record are compared (found by walking the records
through python3-olefile). LibreOffice (soffice, a private profile in a temporary folder) converts them
in one run; openpyxl's rules become lines by tests/workbook/xlsx/make_sheet_features_oracle.py, one per
range, as the dump's are split. Sheets are named, not numbered (the conversion leaves out sheets it cannot
write), and a missing formula equals "=0" (LibreOffice writes one where the rule has none). Lines are
compared as sets per file. Every difference is printed; KNOWN
lists "FILE<TAB>DUMP|OPENPYXL<TAB>LINE<TAB>REASON" (LINE with \\t for its tabs); an unlisted difference
fails the run, and so does a listed one that no longer happens.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "workbook", "xlsx"))


def has_dv(path):
    import olefile
    if not olefile.isOleFile(path):
        return False
    try:
        ole = olefile.OleFileIO(path)
        if not ole.exists("Workbook"):
            return False
        data = ole.openstream("Workbook").read()
    except Exception:
        return False
    p = 0
    while p + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, p)
        if rid == 0x01BE:
            return True
        if rid == 0x002F:  # FILEPASS: the rest is encrypted
            return False
        p += 4 + size
    return False


def canonical(parts):
    """LibreOffice writes a formula the rule does not have as 0: an empty formula and "=0" compare equal."""
    return [("=0" if i in (5, 6) and p == "" else p) for i, p in enumerate(parts)]


def dump_lines(dump, path):
    r = subprocess.run([dump, "--parts", "validation", path], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=300)
    if r.returncode != 0:
        return None
    out, names = [], {}
    lines = r.stdout.decode("utf-8", "replace").splitlines()
    for line in lines:
        parts = line.split("\t")
        if parts[0] == "sheet" and len(parts) > 2:
            names[parts[1]] = parts[2]
    for line in lines:
        parts = line.split("\t")
        if parts[0] == "validation":
            # Sheets by name: LibreOffice's conversion leaves out sheets it cannot write.
            parts[1] = names.get(parts[1], parts[1])
            for rng in parts[2].split(" "):
                out.append("\t".join(canonical(parts[:2] + [rng] + parts[3:])))
    return out


def oracle_lines(oracle, path):
    import openpyxl
    import zipfile
    wb = openpyxl.load_workbook(path)
    out = []
    with zipfile.ZipFile(path) as z:
        for ws in wb.worksheets:
            for line in oracle.sheet_lines(0, ws, oracle.sheet_xml(z, wb, ws)):
                parts = line.split("\t")
                if parts[0] == "validation":
                    parts[1] = oracle.field(ws.title)
                    out.append("\t".join(canonical(parts)))
    return out


def main(argv):
    dump, known_path = argv[1], argv[2]
    verbose = "--verbose" in argv
    roots = [a for a in argv[3:] if a != "--verbose"]
    files = []
    for root in roots:
        if os.path.isfile(root):
            files.append(root)
            continue
        for folder, _, names in os.walk(root):
            files += [os.path.join(folder, n) for n in names if n.lower().endswith(".xls")]
    files = sorted(f for f in files if has_dv(f))
    known = {}
    if os.path.exists(known_path):
        for line in open(known_path, encoding="utf-8"):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, side, text, reason = line.split("\t", 3)
                known[(name, side, text.replace("\\t", "\t"))] = reason
    import make_sheet_features_oracle as oracle
    tmp = tempfile.mkdtemp()
    try:
        # One copy per file under a unique name, so that equal base names do not meet.
        copies = {}
        for i, f in enumerate(files):
            copy = os.path.join(tmp, "f%03d.xls" % i)
            shutil.copyfile(f, copy)
            copies[f] = copy
        if files:
            subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                            "--headless", "--convert-to", "xlsx", "--outdir", os.path.join(tmp, "out")] +
                           list(copies.values()), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=1200)
        seen, unexplained, compared, equal = set(), 0, 0, 0
        for f in files:
            name = os.path.basename(f)
            converted = os.path.join(tmp, "out", os.path.basename(copies[f])[:-4] + ".xlsx")
            if not os.path.exists(converted):
                print("not converted by LibreOffice: %s" % name)
                continue
            try:
                theirs = oracle_lines(oracle, converted)
            except Exception as e:
                print("openpyxl refuses the conversion of %s: %s" % (name, e))
                continue
            mine = dump_lines(dump, f)
            if mine is None:
                print("REFUSED by the dump: %s" % name)
                unexplained += 1
                continue
            compared += 1
            diffs = [("DUMP", l) for l in sorted(set(mine) - set(theirs))] + \
                    [("OPENPYXL", l) for l in sorted(set(theirs) - set(mine))]
            if not diffs:
                equal += 1
            for side, l in diffs:
                key = (name, side, l)
                seen.add(key)
                reason = known.get(key)
                if verbose or not reason:
                    print("%s %s: %s %s%s" % ("known" if reason else "DIFF", name, side, l.replace("\t", " | "),
                                              " -- " + reason if reason else ""))
                if not reason:
                    unexplained += 1
        names = {os.path.basename(f) for f in files}
        stale = [k for k in known if k not in seen and k[0] in names]
        for k in stale:
            print("STALE known difference: %s %s %s" % k)
        print("%d files with validations, %d compared, %d equal, %d unexplained differences, %d stale" %
              (len(files), compared, equal, unexplained, len(stale)))
        return 1 if unexplained or stale else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
