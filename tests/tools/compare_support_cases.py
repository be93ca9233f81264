#!/usr/bin/python3
"""compare_support.dump_each and DumpsAhead give each file what a run of the dump over it alone gives
(status, standard output and, when asked, standard error), over a stand-in dump whose files read, are
refused, fail after printing, warn, print nothing or hang, and over the real dump with real files.

compare_support_cases.py DUMP FILE...   (the FILEs: workbooks, some of which the dump refuses)
Exit status 0 when every case holds."""
import os
import subprocess
import sys
import tempfile

import compare_support

STAND_IN = r'''#!/bin/sh
echo run >>"$STAND_IN_LOG"
status=0
for f in "$@"; do
  [ $# -gt 1 ] && printf '# %s\n' "$f"
  case "${f##*/}" in
    reads-*) printf 'cell\t1\t%s\n' "$f" ;;
    warns-*) printf 'cell\t1\t%s\n' "$f"; echo "warning about $f" >&2 ;;
    fails-*) printf 'cell\t1\tbefore the failure\n'; echo "tesselyn-dump: $f: cannot read it" >&2; status=1 ;;
    refused-*) echo "tesselyn-dump: $f: cannot read it" >&2; status=1 ;;
    hangs-*) exec sleep 20 ;;
  esac
done
exit $status
'''


def alone(command, path, errors):
    r = subprocess.run(command + [path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE if errors else subprocess.DEVNULL)
    return (r.returncode, r.stdout, r.stderr if errors else b"")


def runs(log):
    with open(log) as f:
        n = len(f.read().splitlines())
    open(log, "w").close()
    return n


def main(argv):
    dump, real = argv[1], argv[2:]
    failures = []

    def check(what, command, files, errors, at_most=None, log=None):
        got = compare_support.dump_each(command, files, errors=errors)
        started = runs(log) if log else None
        want = {f: alone(command, f, errors) for f in dict.fromkeys(files)}
        if log:
            runs(log)
        if got != want:
            for f in want:
                if got.get(f) != want[f]:
                    failures.append("%s: %s: %r != %r" % (what, f, got.get(f), want[f]))
        if at_most is not None and started > at_most:
            failures.append("%s: %d runs of the dump, expected at most %d" % (what, started, at_most))

    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "dump")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, 0o755)
        log = os.environ["STAND_IN_LOG"] = os.path.join(work, "log")
        open(log, "w").close()
        name = lambda kind, n: os.path.join(work, "%s-%d.xls" % (kind, n))  # noqa: E731
        reads = [name("reads", n) for n in range(40)]
        cases = [
            # (what, files, standard error asked for, the most runs it may take)
            ("all read", reads[:32], False, 1),
            ("all read, errors asked", reads[:32], True, 1),
            ("one file", reads[:1], True, 1),
            ("a file twice", [reads[0], reads[1], reads[0]], False, 1),
            ("nothing printed", [reads[0], name("empty", 0), reads[1]], False, 1),
            ("refused files", reads[:10] + [name("refused", 0)] + reads[10:20] + [name("refused", 1)], False, 4),
            ("refused, errors asked", reads[:5] + [name("refused", 0)] + reads[5:9], True, 3),
            ("failing after printing", reads[:7] + [name("fails", 0)], False, None),
            ("warnings, errors asked", reads[:3] + [name("warns", 0)] + reads[3:6], True, None),
            ("warnings, errors not asked", reads[:3] + [name("warns", 0)], False, 1),
            ("everything refused", [name("refused", n) for n in range(5)], True, None),
        ]
        for what, files, errors, at_most in cases:
            check(what, [program], files, errors, at_most, log)

        # A file that hangs answers its run's timeout (DumpsAhead raises it); the others their own runs.
        # (The timeout is far above what a stand-in run takes, even on a loaded machine.)
        hang = name("hangs", 0)
        got = compare_support.dump_each([program], [reads[0], hang], timeout=2)
        if not isinstance(got.get(hang), subprocess.TimeoutExpired):
            failures.append("hang: %r" % (got.get(hang),))
        if got.get(reads[0]) != alone([program], reads[0], False):
            failures.append("beside a hang: %s" % reads[0])
        ahead = compare_support.DumpsAhead([program], [hang, reads[1]], timeout=2)
        if ahead.run(reads[1]) != alone([program], reads[1], False):
            failures.append("read ahead beside a hang: %s" % reads[1])
        try:
            ahead.run(hang)
            failures.append("read ahead: no timeout for the file that hangs")
        except subprocess.TimeoutExpired:
            pass

        # Asked for out of order, and a file never asked for: each answer is still the file's own.
        ahead = compare_support.DumpsAhead([program], reads[:6] + [name("refused", 9)], errors=True)
        for f in [reads[2], name("refused", 9), reads[0], reads[5]]:
            if ahead.run(f) != alone([program], f, True):
                failures.append("read ahead: %s" % f)

    # The real dump over real files, some of them refused, with both engines.
    for options in (["--parts", "all"], ["--engine", "compact", "--parts", "name"]):
        for errors in (False, True):
            check("real dump %s" % " ".join(options), [dump] + options, real, errors)

    for f in failures:
        print("FAILED " + f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
