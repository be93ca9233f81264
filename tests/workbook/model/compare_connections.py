#!/usr/bin/python3
"""Reads the connections part of each package with xlsx-parts --connections (read into connections,
written again) and compares the written XML with the package's own: the same elements in the same
order and the same attributes, apart from attributes equal to the value reading gives when they are
absent (the writer leaves those out) and attributes of other namespaces, which the connections do not
hold (listed on the output). The tool also checks that a second reading equals the first and hashes
alike.

  compare_connections.py XLSX_PARTS FILE...
"""
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

MAIN = {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main"}
BOOL = {"1": "true", "true": "true", "0": "false", "false": "false"}

# What reading gives for an absent attribute, per element.
DEFAULTS = {
    "connection": {"id": "0", "keepAlive": "false", "interval": "0", "type": "0", "reconnectionMethod": "1",
                   "refreshedVersion": "0", "minRefreshableVersion": "0", "savePassword": "false",
                   "new": "false", "deleted": "false", "onlyUseConnectionFile": "false", "background": "false",
                   "refreshOnLoad": "false", "saveData": "false", "credentials": "integrated"},
    "dbPr": {"commandType": "2", "connection": "", "command": ""},
    "olapPr": {"local": "false", "localRefresh": "true", "sendLocale": "false", "rowDrillCount": "0",
               "serverFill": "true", "serverNumberFormat": "true", "serverFont": "true",
               "serverFontColor": "true"},
    "webPr": {k: "false" for k in ["xml", "sourceData", "parsePre", "consecutive", "firstRow", "xl97",
                                    "textDates", "xl2000", "htmlTables"]} | {"htmlFormat": "none"},
    "textPr": {"prompt": "true", "fileType": "win", "firstRow": "1", "delimited": "true", "decimal": ".",
               "thousands": ",", "tab": "true", "space": "false", "comma": "false", "semicolon": "false",
               "consecutive": "false", "qualifier": "doubleQuote"},
    "textField": {"type": "general", "position": "0"},
    "parameter": {"sqlType": "0", "parameterType": "prompt", "refreshOnChange": "false"},
    "x": {"v": "0"},
}


def split(tag):
    if tag.startswith("{"):
        ns, local = tag[1:].split("}", 1)
        return ns, local
    return "", tag


def norm(value):
    return BOOL.get(value, value)


def compare(a, b, path, notes, problems):
    ns_a, tag_a = split(a.tag)
    ns_b, tag_b = split(b.tag)
    if tag_a != tag_b:
        problems.append(f"{path}: element {tag_a} written as {tag_b}")
        return
    defaults = DEFAULTS.get(tag_a, {})
    children = [c for c in a if split(c.tag)[0] in MAIN or split(c.tag)[0] == ""]
    for c in a:
        if c not in children:
            notes.append(f"{path}/{split(c.tag)[1]}: element of another namespace not held")
    for name, value in a.attrib.items():
        ans, local = split(name)
        if ans:
            notes.append(f"{path}: attribute {local} of {ans} not held")
            continue
        if local == "count":
            continue  # list counts are not read; the writer counts the entries
        written = b.attrib.get(local)
        if written is None:
            if norm(value) != norm(defaults.get(local, "")):
                problems.append(f"{path}: attribute {local}={value!r} lost")
        elif norm(written) != norm(value) and not (local == "double" and float(written) == float(value)):
            problems.append(f"{path}: attribute {local}={value!r} written as {written!r}")
    for name, written in b.attrib.items():
        if name not in a.attrib and name != "count" and norm(written) != norm(defaults.get(name, "")):
            problems.append(f"{path}: attribute {name}={written!r} added")
    if len(children) != len(list(b)):
        problems.append(f"{path}: {len(children)} children written as {len(list(b))}")
        return
    for i, (ca, cb) in enumerate(zip(children, b)):
        compare(ca, cb, f"{path}/{split(ca.tag)[1]}[{i}]", notes, problems)


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    failed = False
    for path in files:
        with zipfile.ZipFile(path) as z:
            names = [n for n in z.namelist() if n.lower().endswith("connections.xml")]
            original = z.read(names[0]) if names else None
        run = subprocess.run([tool, "--connections", path], capture_output=True, timeout=120)
        if original is None:
            print(f"{path}: no connections part")
            failed = failed or run.stdout.strip() != b""
            continue
        if run.returncode != 0:
            print(f"{path}: xlsx-parts failed ({run.returncode}): {run.stderr.decode(errors='replace')}")
            failed = True
            continue
        notes, problems = [], []
        compare(ET.fromstring(original), ET.fromstring(run.stdout), "connections", notes, problems)
        for n in sorted(set(notes)):
            print(f"{path}: note: {n}")
        for p in problems:
            print(f"{path}: DIFFERENT: {p}")
        failed = failed or bool(problems)
        if not problems:
            print(f"{path}: same elements and attributes ({run.stderr.decode().strip()})")
    sys.exit(1 if failed else 0)


main()
