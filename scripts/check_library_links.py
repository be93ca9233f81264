#!/usr/bin/python3
"""Checks that the engines' folder libraries call only down the layers their READMEs draw.

Usage: check_library_links.py BUILD_DIR [ROOT]   (ROOT defaults to the repository this script lives in)

Each folder of an engine builds into its own static library: workbook/<folder> into
BUILD_DIR/workbook/libworkbook_<folder>.a, xls_compact/<folder> into
BUILD_DIR/xls_compact/libxls_compact_<folder>.a, and the files of xls_compact/ itself into
BUILD_DIR/xls_compact/libxls_compact.a, the engine's top, which may use every folder below it. A
sub-folder built above its folder has a library of its own too, its slashes as underscores
(workbook/model/facade: libworkbook_model_facade.a). A static
library may leave a symbol undefined that only a library above it defines; the program then links or
not depending on the order of the libraries and on which objects it pulls in. This check makes the rule
hold whatever the program: every symbol a library leaves undefined and another folder's library defines
must come from a folder its "May use" line names (the line of the folder's README.md or of one of its
sub-folders' READMEs, but for sub-folders that are libraries of their own; an item naming an engine's
folder covers the library holding the folder, one naming the engine itself its top). Exit status 0 when every call goes down, 1 otherwise (the calls that go up are
printed, a few per pair of folders), 2 when the libraries are missing.
"""
import glob
import os
import re
import subprocess
import sys

MAY_USE_RE = re.compile(r"^\s*May use:\s*(.*)$")
ENGINES = ("workbook", "xls_compact")


def name_of(lib):
    engine, folder = lib
    return f"{engine}/{folder}" if folder else engine


def library_folder(root, engine, name):
    """The folder of ENGINE whose library is lib<engine>_NAME.a ("model_facade": "model/facade")."""
    base = os.path.join(root, engine)
    for dirpath, dirs, _files in os.walk(base):
        dirs.sort()
        rel = os.path.relpath(dirpath, base)
        if rel != "." and rel.replace(os.sep, "_") == name:
            return rel.replace(os.sep, "/")
    return name


def libraries(build, root):
    """(engine, folder) -> archive, folder "" for an engine's top library."""
    found = {}
    for engine in ENGINES:
        for archive in sorted(glob.glob(os.path.join(build, engine, f"lib{engine}_*.a"))):
            name = os.path.basename(archive)[len(f"lib{engine}_"):-len(".a")]
            found[(engine, library_folder(root, engine, name))] = archive
        top = os.path.join(build, engine, f"lib{engine}.a")
        if os.path.exists(top):
            found[(engine, "")] = top
    return found


def owning_library(engine, folder, libs):
    """The library of ENGINE holding FOLDER: the longest library folder that is FOLDER or holds it, the
    engine's top for none."""
    best = ""
    for other_engine, lib in libs:
        if other_engine == engine and lib and (folder == lib or folder.startswith(lib + "/")) and \
                len(lib) > len(best):
            best = lib
    return (engine, best)


def allowed_libraries(root, lib, libs):
    """The libraries the READMEs of a library's folder and of its sub-folders (but those that are
    libraries of their own) let it use."""
    engine, folder = lib
    if not folder:  # an engine's top assembles the folders below it
        return {other for other in libs if other[0] == engine}
    allowed = set()
    for dirpath, dirs, files in os.walk(os.path.join(root, engine, folder)):
        rel = os.path.relpath(dirpath, os.path.join(root, engine)).replace(os.sep, "/")
        if rel != folder and (engine, rel) in libs:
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
                    parts = item.strip().rstrip(".").replace("`", "").split("/")
                    if parts[0] in ENGINES:
                        allowed.add(owning_library(parts[0], "/".join(parts[1:]), libs))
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
    archives = libraries(build, root)
    if not archives:
        print(f"check_library_links: no engine folder libraries under {build}", file=sys.stderr)
        return 2
    libs = {lib: symbols(archive) for lib, archive in archives.items()}
    owner = {}
    for lib, (defined, _undefined) in sorted(libs.items()):
        for name in defined:
            owner.setdefault(name, lib)
    bad = 0
    for lib, (defined, undefined) in sorted(libs.items()):
        allowed = allowed_libraries(root, lib, libs)
        up = {}
        for name in undefined - defined:
            other = owner.get(name)
            if other and other != lib and other not in allowed:
                up.setdefault(other, []).append(name)
        for other, names in sorted(up.items()):
            bad += len(names)
            shown = subprocess.run(["c++filt", *sorted(names)[:5]], capture_output=True, text=True).stdout
            print(f"{name_of(lib)} calls {len(names)} symbol(s) of {name_of(other)}, which its README does not "
                  f"let it use:")
            for line in shown.splitlines():
                print(f"    {line}")
    if bad:
        return 1
    print(f"check_library_links: {len(libs)} libraries, every call goes down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
