#!/usr/bin/python3
"""Checks that every library of the tree calls only down the layers its folder's README draws.

Usage: check_library_links.py BUILD_DIR [ROOT]   (ROOT defaults to the repository this script lives in)

BUILD_DIR/library_folders.txt (written by the build: cmake/TessHelpers.cmake) names each static library
of the tree and the folder it is built from, one "FOLDER<tab>ARCHIVE" a line: the platform libraries
(platform/rtl: libtess_rtl.a, ...), the engines' folder libraries (workbook/cells:
libworkbook_cells.a; a sub-folder built above its folder has a library of its own, workbook/model/facade:
libworkbook_model_facade.a; xls_compact: libxls_compact.a, the compact engine's top, which may use every
folder below it), grid_excel, sharing, tools and app. A folder may build more than one library
(platform/data: the dBase reader and the connections); those may call each other.

A static library may leave a symbol undefined that only a library above it defines; the program then
links or not depending on the order of the libraries and on which objects it pulls in. This check makes
the rule hold whatever the program: every symbol a library leaves undefined and another folder's
library defines must come from a library below it: one of a folder its "May use" line names (the line
of the folder's README.md or of one of its sub-folders' READMEs, but for sub-folders that are libraries
of their own), or one those libraries may use in turn (an inline function of a header the library
includes calls what the header's folder may use). An item names a folder of the tree and covers its
sub-folders' libraries and the library holding it; inside one engine an item naming one of the
engine's folders covers the library holding that folder, one naming the engine itself its top. Exit
status 0 when every call goes down, 1 otherwise (the calls that go up or sideways are printed, a few
per pair of libraries), 2 when the list of libraries or the libraries are missing.
"""
import os
import re
import subprocess
import sys

MAY_USE_RE = re.compile(r"^\s*May use:\s*(.*)$")
ENGINES = ("workbook", "xls_compact")
MANIFEST = "library_folders.txt"


class Library:
    def __init__(self, folder, archive):
        self.folder = folder
        self.archive = archive
        self.name = os.path.basename(archive)

    def engine(self):
        top = self.folder.split("/")[0]
        return top if top in ENGINES else None

    def __repr__(self):
        return f"{self.folder} ({self.name})"


def read_manifest(build):
    path = os.path.join(build, MANIFEST)
    if not os.path.exists(path):
        return None
    libs = []
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            folder, sep, archive = line.rstrip("\n").partition("\t")
            if sep and folder and archive:
                libs.append(Library(folder.strip("/"), archive))
    return libs


def under(folder, item):
    return folder == item or folder.startswith(item + "/")


def holding(folder, libs, engine=None):
    """The libraries whose folder is the longest one that is FOLDER or holds it (of ENGINE only when
    given)."""
    best = None
    for lib in libs:
        if engine and lib.engine() != engine:
            continue
        if under(folder, lib.folder) and (best is None or len(lib.folder) > len(best)):
            best = lib.folder
    return {lib for lib in libs if lib.folder == best and (not engine or lib.engine() == engine)}


def items_of(root, lib, libs):
    """The folders named by the "May use" lines of a library's folder and of its sub-folders (but those
    that are libraries of their own)."""
    folders = {other.folder for other in libs}
    items = set()
    base = os.path.join(root, lib.folder)
    for dirpath, dirs, files in os.walk(base):
        dirs.sort()
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel != lib.folder and rel in folders:
            dirs[:] = []
            continue
        if "README.md" not in files:
            continue
        with open(os.path.join(dirpath, "README.md"), encoding="utf-8") as fh:
            for line in fh:
                m = MAY_USE_RE.match(line)
                if not m:
                    continue
                # As scripts/check_layering.py reads the line: text after the first ". " and in
                # parentheses is commentary; items are separated by ",", ";" and "and".
                text = re.split(r"\.(\s|$)", m.group(1), maxsplit=1)[0]
                text = re.sub(r"\([^)]*\)", "", text).replace("`", "")
                for item in re.split(r",|;|\band\b", text):
                    item = item.strip().strip("/")
                    if item and re.match(r"^[\w./-]+$", item) and os.path.isdir(os.path.join(root, item)):
                        items.add(item)
    return items


def named_libraries(root, lib, libs):
    """The libraries LIB's lines name (and those of its own folder)."""
    allowed = {other for other in libs if other.folder == lib.folder}
    engine = lib.engine()
    if engine and lib.folder == engine:  # an engine's top assembles the folders below it
        allowed |= {other for other in libs if other.engine() == engine}
    for item in items_of(root, lib, libs):
        top = item.split("/")[0]
        if engine and top == engine:
            if item == engine:
                allowed |= {other for other in libs if other.folder == engine}
            else:
                allowed |= holding(item, libs, engine)
        else:
            allowed |= {other for other in libs if under(other.folder, item)}
            allowed |= holding(item, libs)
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
    libs = read_manifest(build)
    if libs is None:
        print(f"check_library_links: no {MANIFEST} in {build} (configure the build first)", file=sys.stderr)
        return 2
    missing = [lib for lib in libs if not os.path.exists(lib.archive)]
    if not libs or missing:
        for lib in missing:
            print(f"check_library_links: {lib.archive} is not built", file=sys.stderr)
        if not libs:
            print(f"check_library_links: {MANIFEST} names no library", file=sys.stderr)
        return 2
    table = {lib: symbols(lib.archive) for lib in libs}
    named = {lib: named_libraries(root, lib, libs) for lib in libs}
    below = {}

    def allowed_libraries(lib):
        """The libraries below LIB: those its lines name and, in turn, those below them."""
        if lib not in below:
            below[lib] = set()  # a cycle of lines adds nothing more
            found = set(named[lib])
            for other in named[lib]:
                if other is not lib and other.folder != lib.folder:
                    found |= allowed_libraries(other)
            below[lib] = found
        return below[lib]

    owner = {}
    for lib in sorted(libs, key=lambda l: (l.folder, l.name)):
        for name in table[lib][0]:
            owner.setdefault(name, lib)
    bad = 0
    for lib in sorted(libs, key=lambda l: (l.folder, l.name)):
        defined, undefined = table[lib]
        allowed = allowed_libraries(lib)
        up = {}
        for name in undefined - defined:
            other = owner.get(name)
            if other is not None and other is not lib and other not in allowed:
                up.setdefault(other, []).append(name)
        for other, names in sorted(up.items(), key=lambda kv: (kv[0].folder, kv[0].name)):
            bad += len(names)
            shown = subprocess.run(["c++filt", *sorted(names)[:5]], capture_output=True, text=True).stdout
            print(f"{lib.folder} ({lib.name}) calls {len(names)} symbol(s) of {other.folder} ({other.name}), "
                  f"which is not below it (its README and those of the folders it names do not let it use it):")
            for line in shown.splitlines():
                print(f"    {line}")
    if bad:
        return 1
    print(f"check_library_links: {len(libs)} libraries, every call goes down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
