"""The script side of tests/support/batch_answers.h: a comparison script answers many items in one run.

A script whose check takes the arguments of one item and returns its exit status (or raises SystemExit)
serves a batch with

    if batch_answers.requested(sys.argv):
        sys.exit(batch_answers.serve(sys.argv, check))

given "--answers FOLDER @LIST" on its command line, LIST holding one item a line (its key, then its
arguments, separated by tabs). Each item's check runs with its printed lines captured, in a few worker
processes; FOLDER/KEY.txt receives the exit status on its first line, then what the check printed (a
check that raises prints its traceback and answers 2). An answer is written to a temporary name and
renamed, so a reader never sees half of one."""
import contextlib
import io
import multiprocessing
import os
import sys
import traceback

_check = None
_folder = None


def requested(argv):
    return "--answers" in argv


def _answer(item):
    key, args = item
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        try:
            status = _check(args)
        except SystemExit as e:
            status = e.code if isinstance(e.code, int) else (0 if e.code is None else 1)
        except Exception:  # noqa: BLE001 - the case reports it
            traceback.print_exc(file=out)
            status = 2
    path = os.path.join(_folder, key + ".txt")
    temporary = path + ".%d.tmp" % os.getpid()
    with open(temporary, "w", encoding="utf-8", errors="surrogatepass") as f:
        f.write("%d\n" % (status or 0))
        f.write(out.getvalue())
    os.replace(temporary, path)


def listed_items(argv):
    """The items of the list named after --answers, each (key, arguments)."""
    listing = argv[argv.index("--answers") + 2]
    with open(listing[1:] if listing.startswith("@") else listing, encoding="utf-8") as f:
        return [(p[0], p[1:]) for p in (line.rstrip("\n").split("\t") for line in f) if p[0]]


def serve(argv, check):
    """Answers every item of the list named after --answers; returns the exit status of the run."""
    global _check, _folder
    _folder = argv[argv.index("--answers") + 1]
    _check = check
    items = listed_items(argv)
    if not items:
        return 0
    workers = max(1, min(4, len(os.sched_getaffinity(0)), len(items)))
    if workers == 1:
        for item in items:
            _answer(item)
        return 0
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        for _ in pool.imap_unordered(_answer, items, chunksize=1):
            pass
    return 0
