#!/usr/bin/python3
"""Checks every #include of the tree against the folders' "May use:" lines.

Usage: check_layering.py [ROOT]    (ROOT defaults to the repository this script lives in)

Rules
- Every folder holding C or C++ sources has a README.md with one line
      May use: ITEM, ITEM, ... .
  An item is a folder of the tree (relative to the root; it covers its sub-folders) or one of the
  libraries below. The list ends at the first ". " or at the end of the line; text after it and text in
  (parentheses) is commentary. "nothing" and "the C++ standard library" are allowed items that add nothing.
- A file may include headers of its own folder and its sub-folders (a library's top folder assembles its
  parts) and of the folders and libraries its folder may use, but not of a sub-folder whose own "May
  use" line names the folder: that sub-folder is a layer built above it (the file object above the
  model it opens), and an include from below would make the two a cycle.
- A sub-folder that is a part of the layer above it says so instead of a "May use" line:
      Part of: FOLDER. (commentary may follow)
  FOLDER (one of its parent folders, with a "May use" line) and the sub-folder then include each other
  freely, and the sub-folder follows FOLDER's line.
- A folder under tests/ follows the folder it mirrors (tests/workbook/cells and tests/workbook/cells/fuzz
  mirror workbook/cells): it may use that folder, what that folder may use, the items of tests/README.md
  and the items of its own README.md if it has one.
- A folder under bench/ may use the items of bench/README.md and of its own README.md.
- platform/ is the bottom of the house: a folder under it may use only platform folders and libraries,
  whatever its "May use" line says, and its line may name no folder outside platform/.
- A README may name headers of its folder that only tests, tools and benches include:
      For tests, tools and benches only: FILE, FILE.
  (the workbook model behind the file object, which the program reaches through the file object's
  operations). A file outside tests/, tools/, bench/ and the header's own folder that includes one fails,
  whatever its "May use" line says.
- The "May use" lines of the source folders form no cycle (arrows only point down), except the cycles
  scripts/layering-cycles.txt lists (known ones, each to be broken; the list only shrinks).
Angle-bracket includes that are not one of the libraries below are the C++ standard library or the
system's C headers and are always allowed. Exit status 0 when the tree keeps the rules, 1 otherwise.
"""
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")

# Library name in a "May use" line -> how its headers are recognised (angle-bracket includes).
LIBRARIES = {
    "Qt": re.compile(r"^(Q[A-Z]\w*|Qt\w*)(/|$)"),
    "zlib": re.compile(r"^zlib\.h$"),
    "OpenSSL": re.compile(r"^openssl/"),
    "ICU": re.compile(r"^unicode/"),
    "expat": re.compile(r"^expat(_external)?\.h$"),
    "GoogleTest": re.compile(r"^(gtest|gmock)/"),
    "Google Benchmark": re.compile(r"^benchmark/"),
    "SQLite": re.compile(r"^sqlite3\.h$"),
    "Firebird": re.compile(r"^(ibase\.h|firebird/)"),
    "unixODBC": re.compile(r"^(sql|sqlext|sqltypes)\.h$"),
    "MariaDB": re.compile(r"^(mysql\.h|mariadb/)"),
    "libcurl": re.compile(r"^curl/"),
    "libsecret": re.compile(r"^libsecret/"),
}
# Other spellings accepted in "May use" lines.
LIBRARY_ALIASES = {
    "qt widgets": "Qt", "qt core": "Qt", "qt sql": "Qt", "qt gui": "Qt", "qt charts": "Qt",
    "qt network": "Qt", "qt print support": "Qt", "qt6": "Qt", "qt": "Qt",
    "icu": "ICU", "openssl": "OpenSSL", "zlib": "zlib", "expat": "expat", "libexpat": "expat",
    "googletest": "GoogleTest", "gtest": "GoogleTest", "google benchmark": "Google Benchmark",
    "sqlite": "SQLite", "firebird": "Firebird", "the firebird client library": "Firebird",
    "unixodbc": "unixODBC", "odbc": "unixODBC", "mariadb": "MariaDB",
    "curl": "libcurl", "libcurl": "libcurl", "libsecret": "libsecret",
}
# The top folders of the design's layout: an item under one of them may name a folder not made yet.
TOP_FOLDERS = {"app", "sharing", "grid_excel", "xls_compact", "workbook", "platform", "tools", "tests", "bench"}
NOTHING = {"nothing", "the c++ standard library", "c++ standard library", "the c++ standard library only"}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
MAY_USE_RE = re.compile(r"^\s*May use:\s*(.*)$")
TESTS_ONLY_RE = re.compile(r"^\s*For tests, tools and benches only:\s*(.*)$")
# The folders whose files may include the headers a README keeps for tests, tools and benches.
TESTS_ONLY_USERS = ("tests", "tools", "bench")
PART_OF_RE = re.compile(r"^\s*Part of:\s*`?([A-Za-z0-9_/-]+)`?(?:\.(?:\s|$)|\s*$)")


class Rule:
    def __init__(self, readme, folders, libraries):
        self.readme = readme
        self.folders = folders
        self.libraries = libraries


def tracked_sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")]
            for f in filenames:
                out.append(os.path.relpath(os.path.join(dirpath, f), root))
    return sorted(p for p in out if p.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, p)))


def parse_may_use(root, readme_rel, errors):
    """The Rule of a README, None when it has no "May use" line."""
    path = os.path.join(root, readme_rel)
    if not os.path.isfile(path):
        return None
    lines = [m.group(1) for m in (MAY_USE_RE.match(l) for l in open(path, encoding="utf-8")) if m]
    if not lines:
        return None
    if len(lines) > 1:
        errors.append(f"{readme_rel}: more than one 'May use:' line")
    text = lines[0]
    text = re.split(r"\.(\s|$)", text, maxsplit=1)[0]
    text = re.sub(r"\([^)]*\)", "", text).replace("`", "")
    folders, libraries = set(), set()
    for item in re.split(r",|;|\band\b", text):
        item = item.strip()
        if not item:
            continue
        low = item.lower()
        if low in NOTHING:
            continue
        if low in LIBRARY_ALIASES:
            libraries.add(LIBRARY_ALIASES[low])
            continue
        folder = item.rstrip("/")
        if re.fullmatch(r"[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*", folder) and (
                os.path.isdir(os.path.join(root, folder)) or folder.split("/")[0] in TOP_FOLDERS):
            folders.add(folder)
            continue
        errors.append(f"{readme_rel}: 'May use' item '{item}' is neither a folder of the tree nor a known "
                      f"library ({', '.join(sorted(LIBRARIES))})")
    return Rule(readme_rel, folders, libraries)


def tests_only_headers(root, sources, errors):
    """Header (relative to the root) -> the README that keeps it for tests, tools and benches."""
    out = {}
    readmes = sorted({os.path.join(os.path.dirname(p), "README.md") for p in sources})
    for readme in readmes:
        path = os.path.join(root, readme)
        if not os.path.isfile(path):
            continue
        for line in open(path, encoding="utf-8"):
            m = TESTS_ONLY_RE.match(line)
            if not m:
                continue
            text = re.split(r"\.(\s|$)", m.group(1), maxsplit=1)[0].replace("`", "")
            for item in (i.strip() for i in text.split(",")):
                if not item:
                    continue
                header = os.path.normpath(os.path.join(os.path.dirname(readme), item))
                if not os.path.isfile(os.path.join(root, header)):
                    errors.append(f"{readme}: 'For tests, tools and benches only' item '{item}' is not a file "
                                  f"of its folder")
                    continue
                out[header] = readme
    return out


def under(folder, base):
    return folder == base or folder.startswith(base + "/")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    errors = []
    sources = tracked_sources(root)
    folders = sorted({os.path.dirname(p) for p in sources})
    rules = {}

    def rule_of(folder):
        if folder not in rules:
            rules[folder] = parse_may_use(root, os.path.join(folder, "README.md") if folder else "README.md", errors)
        return rules[folder]

    parts_of = {}

    def part_of(folder):
        """The folder whose layer FOLDER is a part of (its "Part of:" line), FOLDER itself without one."""
        if folder not in parts_of:
            parts_of[folder] = folder
            readme = os.path.join(folder, "README.md") if folder else "README.md"
            path = os.path.join(root, readme)
            lines = [m.group(1) for m in (PART_OF_RE.match(l) for l in open(path, encoding="utf-8"))
                     if m] if os.path.isfile(path) else []
            if lines:
                owner = lines[0].rstrip("/")
                if not (under(folder, owner) and folder != owner) or rule_of(owner) is None:
                    errors.append(f"{readme}: 'Part of: {owner}' names no parent folder with a 'May use' line")
                elif rule_of(folder) is not None:
                    errors.append(f"{readme}: has both a 'May use' line and a 'Part of' line")
                else:
                    parts_of[folder] = owner
        return parts_of[folder]

    def layer(folder):
        """The folder whose "May use" line FOLDER follows: itself, or the layer it is a part of."""
        return part_of(folder)

    def free(folder, target):
        """Whether a file of FOLDER includes TARGET's headers without its line: TARGET is in FOLDER's
        layer, and no folder on the way down to TARGET is a layer built above it."""
        top = layer(folder)
        if not under(target, top):
            return False
        f = target
        while f != top:
            if rule_of(f) is not None and layer(f) == f and any(under(top, g) for g in rule_of(f).folders):
                return False
            f = os.path.dirname(f)
        return True

    tests_rule = rule_of("tests")

    def allowed(folder):
        """(folders, libraries, description) a source folder may use, or None with an error."""
        if under(folder, "tests") and folder != "tests":
            rel = folder[len("tests/"):]
            parts = rel.split("/")
            mirrored = None
            for n in range(len(parts), 0, -1):
                cand = "/".join(parts[:n])
                if os.path.isdir(os.path.join(root, cand)) and rule_of(cand):
                    mirrored = cand
                    break
            fs, ls = {"tests"}, {"GoogleTest"}
            if tests_rule:
                fs |= tests_rule.folders
                ls |= tests_rule.libraries
            if mirrored:
                fs |= {mirrored} | rule_of(mirrored).folders
                ls |= rule_of(mirrored).libraries
            # the test folder's own README, and those of its parents below tests/
            for n in range(len(parts), 0, -1):
                own = rule_of("tests/" + "/".join(parts[:n]))
                if own:
                    fs |= own.folders
                    ls |= own.libraries
            if not mirrored and not any(rule_of("tests/" + "/".join(parts[:n])) for n in range(len(parts), 0, -1)):
                errors.append(f"{folder}/: mirrors no source folder with a 'May use' line and has no README.md "
                              f"with one")
                return None
            return fs, ls
        if under(folder, "bench") and folder != "bench":
            # a benchmark folder: the items of bench/README.md and of its own README.md
            fs, ls = set(), set()
            for r in (rule_of("bench"), rule_of(folder)):
                if r:
                    fs |= r.folders
                    ls |= r.libraries
            return fs, ls
        r = rule_of(layer(folder))
        if r is None:
            errors.append(f"{folder or '.'}/: holds sources but has no README.md with a 'May use:' line")
            return None
        return r.folders, r.libraries

    tests_only = tests_only_headers(root, sources, errors)

    edges = {}
    for src in sources:
        folder = os.path.dirname(src)
        allow = allowed(folder)
        try:
            text = open(os.path.join(root, src), encoding="utf-8", errors="replace").read().splitlines()
        except OSError:
            continue
        for lineno, line in enumerate(text, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"{src}:{lineno}"
            if kind == '"':
                if os.path.isfile(os.path.join(root, folder, name)):
                    target = os.path.dirname(os.path.normpath(os.path.join(folder, name)))
                elif os.path.isfile(os.path.join(root, name)):
                    target = os.path.dirname(os.path.normpath(name))
                elif "/" not in name:
                    continue  # a generated header beside the build's own files
                else:
                    errors.append(f"{where}: includes \"{name}\", which is not in the tree")
                    continue
                header = os.path.normpath(os.path.join(target, os.path.basename(name)))
                if header in tests_only and folder != os.path.dirname(header) and \
                        not any(under(folder, f) for f in TESTS_ONLY_USERS):
                    errors.append(f"{where}: {folder}/ may not include \"{name}\" (it is for tests, tools "
                                  f"and benches only: {tests_only[header]})")
                    continue
                if free(folder, target):
                    continue
                edges.setdefault(folder, set()).add(target)
                if under(folder, "platform") and not under(target, "platform"):
                    errors.append(f"{where}: {folder}/ may not include \"{name}\" (platform/ lies below the "
                                  f"engines and the program)")
                    continue
                if allow and not any(under(target, f) for f in allow[0]):
                    errors.append(f"{where}: {folder}/ may not include \"{name}\" ({target}/ is not on its "
                                  f"'May use' line)")
            else:
                lib = next((l for l, rx in LIBRARIES.items() if rx.search(name)), None)
                if lib and allow and lib not in allow[1]:
                    errors.append(f"{where}: {folder}/ may not include <{name}> ({lib} is not on its "
                                  f"'May use' line)")

    # Platform folders name only platform folders.
    for f, r in sorted(rules.items()):
        if r and f and under(f, "platform"):
            for g in sorted(r.folders):
                if not under(g, "platform"):
                    errors.append(f"{r.readme}: 'May use' item '{g}' lies above platform/")

    # The declared lines of the source folders must not form a cycle.
    declared = {f: {g for g in r.folders} for f, r in rules.items()
                if r and not under(f, "tests") and f and f != "tests"}
    source_folders = sorted(declared)

    def targets(f):
        out = set()
        for g in declared.get(f, ()):
            if under(f, g):  # a sub-folder using its parent uses the parent, not its siblings
                out.add(g)
            else:
                out |= {h for h in source_folders if under(h, g) and h != f}
        return out

    state, stack = {}, []

    def visit(f):
        state[f] = 1
        stack.append(f)
        for g in sorted(targets(f)):
            if state.get(g) == 1:
                cycle = stack[stack.index(g):] + [g]
                errors.append("'May use' lines form a cycle: " + " -> ".join(cycle))
            elif g not in state:
                visit(g)
        stack.pop()
        state[f] = 2

    for f in source_folders:
        if f not in state:
            visit(f)

    known = set()
    known_path = os.path.join(root, "scripts", "layering-cycles.txt")
    if os.path.isfile(known_path):
        for line in open(known_path, encoding="utf-8"):
            line = line.split("#")[0].split()
            if line:
                known.add(frozenset(line))
    errors[:] = [e for e in errors if not (e.startswith("'May use' lines form a cycle: ") and
                 frozenset(e.split(": ", 1)[1].split(" -> ")) in known)]

    for e in sorted(set(errors)):
        print(e)
    if errors:
        print(f"layering: {len(set(errors))} problem(s)")
        return 1
    print(f"layering: {len(sources)} files in {len(folders)} folders keep their 'May use' lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
