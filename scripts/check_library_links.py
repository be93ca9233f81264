#!/usr/bin/python3
"""Checks that the workbook engine's folder libraries call only down the layers their READMEs draw.

Usage: check_library_links.py BUILD_DIR [ROOT]   (ROOT defaults to the repository this script lives in)

Each folder of workbook/ builds into its own static library (BUILD_DIR/workbook/libworkbook_<folder>.a),
and so does a sub-folder built above its folder (workbook/model/facade: libworkbook_model_facade.a).
A static library may leave a symbol undefined that only a library above it defines; the program then
links or not depending on the order of the libraries and on which objects it pulls in. This check
makes the rule hold whatever the program: every symbol a library leaves undefined and another folder's
library defines must come from a folder its "May use" line names (the line of the folder's README.md
or of one of its sub-folders' READMEs, but for the sub-folders that are libraries of their own); a folder
named there stands for the library that holds it. Exit status 0 when every call goes down, 1 otherwise (the
calls that go up are printed, a few per pair of folders), 2 when the libraries are missing.
"""
import glob
import os
import re
import subprocess
import sys

MAY_USE_RE = re.compile(r"^\s*May use:\s*(.*)$")


def library_folder(root, name):
    """The folder under workbook/ whose library is libworkbook_NAME.a ("model_facade": "model/facade")."""
    base = os.path.join(root, "workbook")
    for dirpath, dirs, _files in os.walk(base):
        dirs.sort()
        rel = os.path.relpath(dirpath, base)
        if rel != "." and rel.replace(os.sep, "_") == name:
            return rel.replace(os.sep, "/")
    return name


def owning_library(folder, libraries):
    """The library folder holding FOLDER: the longest library folder that is FOLDER or a parent of it."""
    best = None
    for lib in libraries:
        if (folder == lib or folder.startswith(lib + "/")) and (best is None or len(lib) > len(best)):
            best = lib
    return best


def allowed_folders(root, folder, libraries):
    """The libraries (by folder) the READMEs of FOLDER and its sub-folders, but for the sub-folders that
    are libraries of their own, may use."""
    allowed = set()
    top = os.path.join(root, "workbook", folder)
    for dirpath, dirs, files in os.walk(top):
        rel = os.path.relpath(dirpath, os.path.join(root, "workbook")).replace(os.sep, "/")
        if rel != folder and rel in libraries:
            dirs[:] = []
            continue
        if "README.md" not in files:
            continue
        with open(os.path.join(dirpath, "README.md"), encoding="utf-8") as fh:
            for line in fh:
                m = MAY_USE_RE.match(line)
                if not m:
                    continue
                items = re.sub(r"\([^)]*\)", "", m.group(1)).split(". ")[0]
                for item in items.split(","):
                    parts = item.strip().rstrip(".").split("/")
                    if len(parts) >= 2 and parts[0] == "workbook":
                        lib = owning_library("/".join(parts[1:]), libraries)
                        if lib:
                            allowed.add(lib)
    return allowed


def symbols(archive):
    """(defined, undefined) external symbols of a static library."""
    out = subprocess.run(["nm", "-P", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBR":  # strong definitions; weak ones (inline functions, templates) go anywhere
            defined.add(name)
    return defined, undefined


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    archives = sorted(glob.glob(os.path.join(build, "workbook", "libworkbook_*.a")))
    if not archives:
        print(f"check_library_links: no workbook folder libraries under {build}/workbook", file=sys.stderr)
        return 2
    libs = {}
    for archive in archives:
        folder = library_folder(root, os.path.basename(archive)[len("libworkbook_"):-len(".a")])
        libs[folder] = symbols(archive)
    owner = {}
    for folder, (defined, _undefined) in libs.items():
        for name in defined:
            owner.setdefault(name, folder)
    bad = 0
    for folder, (defined, undefined) in sorted(libs.items()):
        allowed = allowed_folders(root, folder, libs)
        up = {}
        for name in undefined - defined:
            other = owner.get(name)
            if other and other != folder and other not in allowed:
                up.setdefault(other, []).append(name)
        for other, names in sorted(up.items()):
            bad += len(names)
            shown = subprocess.run(["c++filt", *sorted(names)[:5]], capture_output=True, text=True).stdout
            print(f"workbook/{folder} calls {len(names)} symbol(s) of workbook/{other}, which its "
                  f"README does not let it use:")
            for line in shown.splitlines():
                print(f"    {line}")
    if bad:
        return 1
    print(f"check_library_links: {len(libs)} libraries, every call goes down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
