#!/usr/bin/python3
"""Runs clang-tidy (the checks of the root .clang-tidy) over the translation units of one shard.

Usage: run_clang_tidy.py BUILD_DIR SHARD PREFIX...
       run_clang_tidy.py --coverage BUILD_DIR SPEC...
  BUILD_DIR  a configured build folder holding compile_commands.json
  SHARD      the shard's name, used in the messages only
  PREFIX     source paths relative to the repository root; a translation unit belongs to the shard when
             its path starts with one of them and with none of the PREFIXes written with a leading "-"
             (files under the build folder never do)
  SPEC       "SHARD:PREFIX,PREFIX,...": with --coverage, checks that every translation unit of the
             build belongs to exactly one of the shards given (the optional ones and the folders left
             unchecked included), so that no source folder is left out and none is checked twice

Which files a shard checks: in the test command, the translation units of the shard that a change
touches; with TESS_TIDY_ALL=1 in the environment (`./build.sh tidy`), every one. A change is what
differs from the commit recorded in scripts/tidy-clean-commit.txt, one at which every shard was clean
over the whole tree: the files that differ between that commit and the work tree (uncommitted and
untracked files included). A translation unit is touched when its source or a header it includes (as
the build's dependency list, `ninja -t deps`, names them) is among them; one the build has no list for
is touched. Everything is checked when the commit is not in the clone (a shallow or a squashed
history), when git or the dependency lists are missing, and when the checks themselves changed (a
.clang-tidy file or this script). A line added to or removed from
scripts/owning-memory-exceptions.txt touches the file it names.

A unity build (TESS_UNITY) compiles a library's sources in batches, and its compile database names
the batches (CMakeFiles/TARGET.dir/Unity/unity_N_cxx.cxx under the build folder), not the sources: each
source a batch includes is taken as a translation unit of its own, with the batch's command, and a
header touches the sources of a batch that include it (their own #include lines, followed through the
project's headers), not every source of the batch.

Environment: CLANG_TIDY names the program (default clang-tidy); TESS_TIDY_JOBS the number of files
checked at once (default 1: CTest runs the shards side by side); TESS_TIDY_ALL=1 checks every file.

Every finding fails the run, except cppcoreguidelines-owning-memory findings listed in
scripts/owning-memory-exceptions.txt: lines of "PATH: SOURCE LINE" (the line as written, trimmed), the
raw owning `new`s and `delete`s still to be replaced by owners. The list only shrinks: an entry of a file
this shard checks that no longer matches a finding fails the run too, so that it is removed.
Exit status 0 when clean, 1 on findings, 2 on a usage error.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXCEPTIONS = os.path.join(ROOT, "scripts", "owning-memory-exceptions.txt")
CLEAN_COMMIT = os.path.join(ROOT, "scripts", "tidy-clean-commit.txt")
OWNING = "cppcoreguidelines-owning-memory"
# "path:line:col: warning: text [check,...]"
FINDING_RE = re.compile(r"^(/[^:]+):(\d+):\d+: (?:warning|error): (.*) \[([\w.,-]+)\]$")


def load_exceptions():
    allowed = set()
    if not os.path.exists(EXCEPTIONS):
        return allowed
    with open(EXCEPTIONS, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            path, sep, text = line.partition(": ")
            if not sep:
                continue
            allowed.add((path.strip(), text.strip()))
    return allowed


def source_line(path, number, cache={}):
    if path not in cache:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                cache[path] = f.read().split("\n")
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[number - 1].strip() if 0 < number <= len(lines) else ""


def tidy_args(entry, program):
    # clang-tidy reads the compile command from the database; the GCC-only warning options in it are
    # unknown to clang and must not turn into errors.
    return [program, "-p", entry["build"], "--quiet", "--extra-arg=-Wno-unknown-warning-option",
            entry["file"]]


def without_precompiled_headers(command):
    """A compile command without the build's precompiled header (GCC's, which clang cannot read): the
    source is checked as it is written."""
    words = shlex.split(command)
    kept = []
    skip = False
    for i, w in enumerate(words):
        if skip:
            skip = False
            continue
        if w == "-include" and i + 1 < len(words) and "cmake_pch" in os.path.basename(words[i + 1]):
            skip = True
            continue
        if w == "-Winvalid-pch":
            continue
        kept.append(w)
    return shlex.join(kept)


UNITY_SOURCE_RE = re.compile(r"/Unity/unity_\d+_cxx\.cxx$")
UNITY_MEMBER_RE = re.compile(r'^#include "(/[^"]+)"$')


def unity_members(path):
    """The sources a unity batch includes (absolute paths), in order."""
    try:
        with open(path, encoding="utf-8") as f:
            return [m.group(1) for m in map(UNITY_MEMBER_RE.match, f.read().splitlines()) if m]
    except OSError:
        return []


def entry_words(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry.get("arguments", []))


def with_source(entry, batch, member):
    """ENTRY (a unity batch's compile command) as the command compiling MEMBER alone."""
    words = [member if os.path.normpath(os.path.join(entry["directory"], w)) == batch else w
             for w in entry_words(entry)]
    out = {k: v for k, v in entry.items() if k not in ("command", "arguments")}
    out["file"] = member
    out["command"] = shlex.join(words)
    out["unity_batch"] = batch
    return out


def load_database(build):
    """The build's compile commands, a unity batch's replaced by one command per source it includes."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = json.load(f)
    expanded = []
    for e in database:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if UNITY_SOURCE_RE.search(path) and path.startswith(build + "/"):
            expanded.extend(with_source(e, path, m) for m in unity_members(path))
        else:
            expanded.append(e)
    return expanded


def write_tidy_database(build, folder):
    """The build's compile database without precompiled headers, written into FOLDER."""
    database = load_database(build)
    for e in database:
        e.pop("unity_batch", None)
        if "command" in e:
            e["command"] = without_precompiled_headers(e["command"])
        elif "arguments" in e:
            e["arguments"] = shlex.split(without_precompiled_headers(shlex.join(e["arguments"])))
    with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(database, f)


def translation_units(build):
    """The source files of the build's compile commands, files generated in the build folder left out."""
    database = load_database(build)
    files = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in database})
    return [f for f in files if not f.startswith(build + "/")]


def git(*args):
    """The output of a git command in the repository, None when it fails."""
    try:
        run = subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True, check=False)
    except OSError:
        return None
    return run.stdout if run.returncode == 0 else None


def clean_commit():
    try:
        with open(CLEAN_COMMIT, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    return line
    except OSError:
        pass
    return None


def exception_paths(text):
    return {path.strip() for path, sep, _ in (l.partition(": ") for l in text.splitlines())
            if sep and path.strip() and not path.lstrip().startswith("#")}


def changed_files():
    """(set of absolute paths changed since the clean commit, why everything is checked): the set is
    None when everything is checked."""
    base = clean_commit()
    if not base:
        return None, "no clean commit is recorded in scripts/tidy-clean-commit.txt"
    if git("cat-file", "-e", base + "^{commit}") is None:
        return None, f"the clean commit {base[:12]} is not in this clone"
    diff = git("diff", "--name-only", "--no-renames", base, "--")
    untracked = git("ls-files", "--others", "--exclude-standard")
    if diff is None or untracked is None:
        return None, "git cannot list the changes"
    changed = {os.path.normpath(os.path.join(ROOT, f)) for f in (diff + untracked).splitlines() if f}
    for path in changed:
        rel = os.path.relpath(path, ROOT)
        if os.path.basename(rel) == ".clang-tidy" or rel == os.path.join("scripts", "run_clang_tidy.py"):
            return None, f"{rel} changed"
    if EXCEPTIONS in changed:
        before = git("show", f"{base}:{os.path.relpath(EXCEPTIONS, ROOT)}") or ""
        try:
            with open(EXCEPTIONS, encoding="utf-8") as f:
                now = f.read()
        except OSError:
            now = ""
        old_entries = {l.strip() for l in before.splitlines()}
        new_entries = {l.strip() for l in now.splitlines()}
        for path in exception_paths("\n".join(old_entries ^ new_entries)):
            changed.add(os.path.normpath(os.path.join(ROOT, path)))
    return changed, base


def dependencies(build):
    """{translation unit: set of files it reads} from the build's dependency lists (absolute paths),
    None when there are none."""
    try:
        run = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=False)
    except OSError:
        return None
    if run.returncode != 0:
        return None
    sources_of = {}  # object -> the sources compiled into it (a unity batch's object: several)
    batch_of = {}
    for e in load_database(build):
        words = entry_words(e)
        if "-o" in words:
            out = os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1]))
            source = os.path.normpath(os.path.join(e["directory"], e["file"]))
            sources_of.setdefault(out, []).append(source)
            if "unity_batch" in e:
                batch_of[source] = e
    reads = {}
    current = None
    for line in run.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            target = os.path.normpath(os.path.join(build, line.split(":", 1)[0]))
            current = reads.setdefault(target, set()) if target in sources_of and "(VALID)" in line else None
        elif current is not None:
            current.add(os.path.normpath(os.path.join(build, line.strip())))
    deps = {}
    for target, files in reads.items():
        for source in sources_of[target]:
            if source in batch_of:
                deps[source] = {source} | (files & project_includes(source, include_folders(batch_of[source])))
            else:
                deps[source] = files
    return deps


INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def include_folders(entry):
    """The -I folders of a compile command (absolute paths)."""
    words = entry_words(entry)
    folders = []
    for i, w in enumerate(words):
        folder = words[i + 1] if w == "-I" and i + 1 < len(words) else w[2:] if w.startswith("-I") else None
        if folder:
            folders.append(os.path.normpath(os.path.join(entry["directory"], folder)))
    return folders


def project_includes(source, folders, cache={}):
    """The files SOURCE includes with #include "...", directly or through the files it includes (every
    line counted, whatever #if it stands under), looked up as the compiler does: beside the including
    file, then in FOLDERS."""
    seen = set()
    pending = [source]
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        if path not in cache:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    cache[path] = INCLUDE_RE.findall(f.read())
            except OSError:
                cache[path] = []
        for name in cache[path]:
            for folder in [os.path.dirname(path), *folders]:
                candidate = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    pending.append(candidate)
                    break
    return seen


def touched_units(build, files):
    """The FILES a change touches, and a note saying which were chosen and why."""
    if os.environ.get("TESS_TIDY_ALL") == "1":
        return files, "every file (TESS_TIDY_ALL=1)"
    changed, base = changed_files()
    if changed is None:
        return files, f"every file: {base}"
    deps = dependencies(build)
    if deps is None:
        return files, "every file: the build has no dependency lists (ninja -t deps)"
    chosen = [f for f in files if f in changed or f not in deps or deps[f] & changed]
    return chosen, f"{len(chosen)} of {len(files)} file(s) touched since {base[:12]}"


def in_shard(path, prefixes):
    """Whether PATH lies under one of PREFIXES and under none of those written with a leading "-"."""
    def under(p):
        return path.startswith(os.path.join(ROOT, p.strip("/")) + "/")
    return (any(under(p) for p in prefixes if not p.startswith("-"))
            and not any(under(p[1:]) for p in prefixes if p.startswith("-")))


def coverage(build, specs):
    shards = []
    for spec in specs:
        name, sep, folders = spec.partition(":")
        if not sep or not folders:
            print(f"not a shard: {spec}", file=sys.stderr)
            return 2
        shards.append((name, folders.split(",")))
    bad = []
    files = translation_units(build)
    for path in files:
        owners = [name for name, prefixes in shards if in_shard(path, prefixes)]
        if len(owners) != 1:
            where = "no shard" if not owners else "shards " + ", ".join(owners)
            bad.append(f"{os.path.relpath(path, ROOT)}: in {where}")
    for b in bad:
        print(b)
    print(f"clang-tidy coverage: {len(files)} translation unit(s), {len(shards)} shard(s), "
          f"{len(bad)} not in exactly one shard")
    return 1 if bad else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "--coverage":
        return coverage(os.path.abspath(argv[2]), argv[3:])
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(argv[1])
    shard = argv[2]
    program = os.environ.get("CLANG_TIDY", "clang-tidy")
    jobs = max(1, int(os.environ.get("TESS_TIDY_JOBS", "1")))
    files = [f for f in translation_units(build) if in_shard(f, argv[3:])]
    if not files:
        print(f"clang-tidy {shard}: no translation units under {' '.join(argv[3:])}", file=sys.stderr)
        return 1
    files, note = touched_units(build, files)
    if not files:
        print(f"clang-tidy {shard}: {note}: nothing to check")
        return 0

    scratch = tempfile.TemporaryDirectory(prefix="tess_tidy_")
    write_tidy_database(build, scratch.name)

    def check(path):
        started = time.monotonic()
        run = subprocess.run(tidy_args({"build": scratch.name, "file": path}, program), capture_output=True,
                             text=True, cwd=ROOT)
        return path, run.returncode, run.stdout + run.stderr, time.monotonic() - started

    started = time.monotonic()
    findings = {}
    failures = []
    slowest = []
    with ThreadPoolExecutor(jobs) as pool:
        for path, code, output, seconds in pool.map(check, files):
            slowest.append((seconds, path))
            seen_here = False
            for line in output.splitlines():
                m = FINDING_RE.match(line)
                if not m:
                    continue
                seen_here = True
                file, number, text, checks = m.group(1), int(m.group(2)), m.group(3), m.group(4)
                file = os.path.normpath(file)
                key = (file, number, checks)
                findings.setdefault(key, text)
            if code != 0 and not seen_here:
                failures.append(f"{os.path.relpath(path, ROOT)}: clang-tidy failed ({code})\n{output}")

    allowed = load_exceptions()
    used = set()
    bad = []
    for (file, number, checks), text in sorted(findings.items()):
        rel = os.path.relpath(file, ROOT)
        if checks == OWNING:
            key = (rel, source_line(file, number))
            if key in allowed:
                used.add(key)
                continue
        bad.append(f"{rel}:{number}: {text} [{checks}]")
    checked = {os.path.relpath(f, ROOT) for f in files}
    stale = sorted(f"{p}: {t}" for (p, t) in allowed - used if p in checked)

    for f in failures:
        print(f)
    for b in bad:
        print(b)
    for s in stale:
        print(f"no longer found, remove it from scripts/owning-memory-exceptions.txt: {s}")
    elapsed = time.monotonic() - started
    slowest.sort(reverse=True)
    print(f"clang-tidy {shard}: {note}; {len(files)} file(s), {elapsed:.0f} s, {len(bad)} finding(s), "
          f"{len(used)} listed owning-memory exception(s), {len(stale)} stale; slowest "
          f"{os.path.relpath(slowest[0][1], ROOT)} {slowest[0][0]:.1f} s")
    return 1 if bad or failures or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
