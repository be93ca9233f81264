#!/usr/bin/python3
"""Compares the pivot table places and external links xlsx-parts --json reads from each real .xlsx
with openpyxl's reading committed in the oracle (make_pivots_links_oracle.py). Link targets are
compared as file names: without a "file:///" prefix, %XX escapes decoded, back slashes as slashes.
Files the oracle does not list must have neither pivot tables nor external links.

  compare_pivots_links.py XLSX_PARTS --oracle ORACLE.json REAL_DIR
"""
import json
import os
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from sanitizer_report import sanitizer_report  # noqa: E402


def file_name(target):
    if target.startswith("file:///"):
        target = target[len("file:///"):]
    return urllib.parse.unquote(target).replace("\\", "/")


def normal(reading):
    return {"pivots": [list(p) for p in reading["pivots"]],
            "links": [{"file": file_name(l["file"]), "sheets": l["sheets"]} for l in reading["links"]]}


# Files per run of the tool: one start-up spares a sanitizer build's costly start for each file.
BATCH = 16


def readings(tool, paths):
    """The tool's reading of each path: its JSON object, or None with the reason the run failed."""
    run = subprocess.run([tool, "--json", *paths], capture_output=True, timeout=120 * len(paths))
    stderr = run.stderr.decode(errors="replace")
    lines = [json.loads(l) for l in run.stdout.decode().splitlines() if l.strip()]
    if run.returncode in (0, 1) and not sanitizer_report(stderr) and len(lines) == len(paths):
        return [(line, None) for line in lines]
    if len(paths) == 1:
        return [(None, f"rc {run.returncode}: {stderr.strip()}")]
    # A crash or a sanitizer report: file by file again, so that the failure names its file.
    return [r for p in paths for r in readings(tool, [p])]


def main():
    tool = sys.argv[1]
    oracle_path = sys.argv[sys.argv.index("--oracle") + 1]
    root = sys.argv[-1]
    with open(oracle_path, encoding="utf-8") as f:
        oracle = json.load(f)
    paths = []
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if name.lower().endswith((".xlsx", ".xlsm")):
                paths.append(os.path.join(folder, name))
    failed = False
    compared = 0
    for start in range(0, len(paths), BATCH):
        batch = paths[start:start + BATCH]
        for path, (reading, broken) in zip(batch, readings(tool, batch)):
            rel = os.path.relpath(path, root)
            if broken is not None:
                print(f"{rel}: FAILED ({broken})")
                failed = True
                continue
            if "error" in reading:
                if rel in oracle:
                    print(f"{rel}: not read ({reading['error']})")
                    failed = True
                continue
            ours = normal(reading)
            expected = normal(oracle.get(rel, {"pivots": [], "links": []}))
            compared += 1
            if ours != expected:
                print(f"{rel}: DIFFERENT\n  ours:     {ours}\n  openpyxl: {expected}")
                failed = True
            elif rel in oracle:
                print(f"{rel}: equal {ours}")
    print(f"{compared} files compared")
    sys.exit(1 if failed else 0)


main()
