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


# Files a run of the dump reads at most: a dump process takes longer to start than most files take to read.
BATCH = 32


def _sections(out, paths):
    """The output of one run of the dump over several files cut into each file's part (each follows a
    "# FILE" line); None when a part cannot be found."""
    parts, at = [], 0
    for i, path in enumerate(paths):
        header = b"# " + os.fsencode(path) + b"\n"
        if not out.startswith(header, at):
            return None
        at += len(header)
        end = len(out)
        if i + 1 < len(paths):
            # From this header's own line feed on, so that an empty part is found too.
            end = out.find(b"\n# " + os.fsencode(paths[i + 1]) + b"\n", at - 1)
            if end < 0:
                return None
            end += 1
        parts.append(out[at:end])
        at = end
    return parts


def dump_each(command, paths, timeout=None, errors=False):
    """{path: (exit status, standard output, standard error)} of `command` (the dump and its options) run
    over each file alone, standard error only with `errors` (else b""). The files go several to a run:
    the dump prints each one's lines after a "# FILE" line and returns the worst status, so a run stands
    for the runs of its files only when it returns 0 (and, with `errors`, writes nothing on standard
    error). Otherwise the files that printed nothing (as a refused file does) run alone and the others
    together again; when none printed nothing, the files are split in two. `timeout` is a single file's:
    a file that takes longer alone answers the subprocess.TimeoutExpired its run raised (which
    DumpsAhead.run raises again)."""
    paths = list(dict.fromkeys(paths))
    if not paths:
        return {}
    stderr = subprocess.PIPE if errors else subprocess.DEVNULL
    if len(paths) == 1:
        try:
            r = subprocess.run(command + paths, stdout=subprocess.PIPE, stderr=stderr, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            return {paths[0]: e}
        return {paths[0]: (r.returncode, r.stdout, r.stderr or b"")}
    parts = None
    try:
        r = subprocess.run(command + paths, stdout=subprocess.PIPE, stderr=stderr,
                           timeout=None if timeout is None else timeout * len(paths))
        parts = _sections(r.stdout, paths)
        if parts is not None and r.returncode == 0 and not r.stderr:
            return {path: (0, part, b"") for path, part in zip(paths, parts)}
    except subprocess.TimeoutExpired:
        pass
    quiet = [path for path, part in zip(paths, parts) if not part] if parts is not None else []
    if quiet and len(quiet) < len(paths):
        results = dump_each(command, [p for p in paths if p not in quiet], timeout, errors)
        for path in quiet:
            results.update(dump_each(command, [path], timeout, errors))
        return results
    half = len(paths) // 2
    results = dump_each(command, paths[:half], timeout, errors)
    results.update(dump_each(command, paths[half:], timeout, errors))
    return results


class DumpsAhead:
    """The dump's runs of `command` over files taken in a known order: asked for a file, it reads that
    file and the next ones not yet read (BATCH in all) in one go, and keeps each answer until it is
    asked for once."""

    def __init__(self, command, files, timeout=None, errors=False):
        self.command, self.files, self.timeout, self.errors = list(command), list(files), timeout, errors
        self.place = {}
        for i, f in enumerate(self.files):
            self.place.setdefault(f, i)
        self.read = {}

    def run(self, path):
        """(exit status, standard output, standard error) of the command over the file alone; raises
        subprocess.TimeoutExpired when that run takes longer than the timeout."""
        if path not in self.read:
            batch = [path]
            for f in self.files[self.place.get(path, len(self.files)) + 1:]:
                if len(batch) == BATCH:
                    break
                if f not in self.read and f not in batch:
                    batch.append(f)
            self.read.update(dump_each(self.command, batch, self.timeout, self.errors))
        answer = self.read.pop(path)
        if isinstance(answer, subprocess.TimeoutExpired):
            raise answer
        return answer


_ahead = {}


def read_ahead(dump, parts, files, timeout=None):
    """Lets dump_lines and dump_rows of these parts read the files several to a run of the dump, in the
    order given (the order the script asks for them in)."""
    _ahead[(dump, parts)] = DumpsAhead([dump, "--parts", parts], files, timeout)


def dump_lines(dump, parts, path, timeout=None):
    """The lines the dump prints of the named parts of a file; None when it cannot open the file."""
    ahead = _ahead.get((dump, parts))
    if ahead is not None and path in ahead.place:
        code, out, _ = ahead.run(path)
    else:
        r = subprocess.run([dump, "--parts", parts, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=timeout)
        code, out = r.returncode, r.stdout
    if code != 0:
        return None
    return out.decode("utf-8", "replace").splitlines()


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
