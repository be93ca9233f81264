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


def file_name(target):
    if target.startswith("file:///"):
        target = target[len("file:///"):]
    return urllib.parse.unquote(target).replace("\\", "/")


def normal(reading):
    return {"pivots": [list(p) for p in reading["pivots"]],
            "links": [{"file": file_name(l["file"]), "sheets": l["sheets"]} for l in reading["links"]]}


def main():
    tool = sys.argv[1]
    oracle_path = sys.argv[sys.argv.index("--oracle") + 1]
    root = sys.argv[-1]
    with open(oracle_path, encoding="utf-8") as f:
        oracle = json.load(f)
    failed = False
    compared = 0
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.lower().endswith((".xlsx", ".xlsm")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            run = subprocess.run([tool, "--json", path], capture_output=True, timeout=120)
            if run.returncode != 0:
                if rel in oracle:
                    print(f"{rel}: not read ({run.stderr.decode(errors='replace').strip()})")
                    failed = True
                continue
            ours = normal(json.loads(run.stdout))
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
