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

Environment: CLANG_TIDY names the program (default clang-tidy); TESS_TIDY_JOBS the number of files
checked at once (default 1: CTest runs the shards side by side).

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
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXCEPTIONS = os.path.join(ROOT, "scripts", "owning-memory-exceptions.txt")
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


def translation_units(build):
    """The source files of the build's compile commands, files generated in the build folder left out."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = json.load(f)
    files = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in database})
    return [f for f in files if not f.startswith(build + "/")]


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

    def check(path):
        started = time.monotonic()
        run = subprocess.run(tidy_args({"build": build, "file": path}, program), capture_output=True,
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
    print(f"clang-tidy {shard}: {len(files)} file(s), {elapsed:.0f} s, {len(bad)} finding(s), "
          f"{len(used)} listed owning-memory exception(s), {len(stale)} stale; slowest "
          f"{os.path.relpath(slowest[0][1], ROOT)} {slowest[0][0]:.1f} s")
    return 1 if bad or failures or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
