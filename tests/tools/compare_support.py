"""What the comparison scripts share: their command line (fixed arguments, --verbose, files or folders),
the list of known differences ("KIND<TAB>reason" lines, "#" comments), the dump's lines of a file, and
the report of differences counted by kind, and the A1 names of cells."""
import os
import subprocess


def parse_args(argv, fixed):
    """argv as sys.argv: the first `fixed` arguments after the program, whether --verbose is given, and
    the arguments after them (None when fewer than `fixed` are given)."""
    rest = [a for a in argv[1:] if a != "--verbose"]
    if len(rest) < fixed:
        return None, "--verbose" in argv, []
    return rest[:fixed], "--verbose" in argv, rest[fixed:]


def load_known(path, optional=False):
    """{kind: reason} of a known-differences file; an optional file that does not exist lists none."""
    known = {}
    if optional and not os.path.exists(path):
        return known
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                kind, _, reason = line.rstrip("\n").partition("\t")
                known[kind] = reason
    return known


def walk_files(paths, extensions):
    """The files named, in order; a folder stands for the files below it whose names end with one of
    the extensions (any case), sorted."""
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(d, f) for d, _, names in os.walk(p) for f in names
                            if f.lower().endswith(tuple(extensions)))
        else:
            files.append(p)
    return files


def column_letters(col):
    """The letters of a column counted from 0 (0 is A, 26 is AA)."""
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def cell_name(row, col):
    """The A1 name of a cell whose row and column count from 0."""
    return "%s%d" % (column_letters(col), row + 1)


def unescape(text):
    """A dump field with its backslash escapes (\\t, \\n, \\r, \\\\) undone."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def dump_lines(dump, parts, path, timeout=None):
    """The lines the dump prints of the named parts of a file; None when it cannot open the file."""
    r = subprocess.run([dump, "--parts", parts, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       timeout=timeout)
    if r.returncode != 0:
        return None
    return r.stdout.decode("utf-8", "replace").splitlines()


def dump_rows(dump, part, path, least, timeout=None):
    """The fields of the dump's lines of one part of a file (lines whose first field names the part and
    that have at least `least` fields); None when it cannot open the file."""
    lines = dump_lines(dump, part, path, timeout)
    if lines is None:
        return None
    return [f for f in (line.split("\t") for line in lines) if f[0] == part and len(f) >= least]


def report_states(kinds, known, verbose, stale=False):
    """Prints a line per kind of difference ({kind: [example, ...]}): known or unexplained, the kind, the
    count and the first example (every example with verbose); with stale, also every known kind no
    file shows any more. Returns the number of unexplained and stale kinds."""
    bad = 0
    for kind, items in sorted(kinds.items()):
        state = "known" if kind in known else "unexplained"
        bad += state == "unexplained"
        print("%s\t%s\t%d\t%s" % (state, kind, len(items), items[0]))
        if verbose:
            for item in items[1:]:
                print("\t%s" % (item,))
    if stale:
        for kind in sorted(set(known) - set(kinds)):
            bad += 1
            print("stale\t%s\t(listed as known, no longer seen)" % kind)
    return bad


def report_reasons(kinds, known, verbose, examples):
    """Prints a line per kind of difference ({kind: [example, ...]}): the kind, the count and its
    reason or "unexplained", then its first examples (all with verbose). Returns whether a kind is
    unexplained."""
    bad = False
    for kind, items in sorted(kinds.items()):
        reason = known.get(kind)
        bad |= reason is None
        print("%s\t%d\t%s" % (kind, len(items), reason or "unexplained"))
        for item in items if verbose else items[:examples]:
            print("    " + item)
    return bad
