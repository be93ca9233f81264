#!/usr/bin/python3
"""Compares what tesselyn-dump prints for xlsx workbooks with the committed golden texts.

  check_dump_goldens.py DUMP GOLDEN FILE_OR_FOLDER... [--root ROOT] [--update] [-- DUMP_OPTIONS...]

Every .xlsx, .xlsm, .xltx and .xltm file named or found below the folders (sorted, named relative to
ROOT when given) contributes a block "== NAME", then the dump's output, or "error: MESSAGE" when the dump
exits 1. A crash, a hang (60 s) or another exit code is a failure on its own. With --update the golden
text is written instead of compared."""
import os
import subprocess
import sys

EXTENSIONS = (".xlsx", ".xlsm", ".xltx", ".xltm")


def files_of(paths):
    out = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                out += [os.path.join(root, n) for n in names if n.lower().endswith(EXTENSIONS)]
        else:
            out.append(p)
    return sorted(out)


def main():
    args = sys.argv[1:]
    options = []
    if "--" in args:
        options = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    update = "--update" in args
    args = [a for a in args if a != "--update"]
    root = None
    if "--root" in args:
        i = args.index("--root")
        root = args[i + 1]
        del args[i:i + 2]
    dump, golden, paths = args[0], args[1], args[2:]
    blocks, bad = [], []
    for path in files_of(paths):
        name = os.path.relpath(path, root) if root else os.path.basename(path)
        try:
            p = subprocess.run([dump] + options + [path], capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            bad.append(f"HANG {name}")
            continue
        if p.returncode == 0:
            text = p.stdout.decode("utf-8")
        elif p.returncode == 1:
            message = p.stderr.decode("utf-8", "replace").strip().split(": ")[-1]
            text = f"error: {message}\n"
        else:
            bad.append(f"CRASH {name} rc {p.returncode}")
            continue
        blocks.append(f"== {name}\n{text}")
    got = "".join(blocks)
    if update:
        with open(golden, "w", encoding="utf-8") as f:
            f.write(got)
    else:
        with open(golden, encoding="utf-8") as f:
            want = f.read()
        if got != want:
            a, b = want.splitlines(), got.splitlines()
            for i in range(max(len(a), len(b))):
                x = a[i] if i < len(a) else "<end>"
                y = b[i] if i < len(b) else "<end>"
                if x != y:
                    bad.append(f"line {i + 1}: golden {x!r} dump {y!r}")
                    break
    for line in bad:
        print(line)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
