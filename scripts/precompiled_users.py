#!/usr/bin/python3
"""Lists the sources that do not include every one of some project headers, directly or through the
headers they include.

Usage: precompiled_users.py ROOT --headers HEADER... --others SOURCE...
  ROOT     the repository; HEADERs are relative to it, SOURCEs absolute or relative to it
  --others print, one a line, the SOURCEs that miss one of the HEADERs (the others are left out)

The build gives a precompiled header holding project headers only to the sources that include those
headers anyway (cmake/TessHelpers.cmake, tess_apply_precompiled_headers), so that no source sees
declarations it did not ask for. Includes are read as written: `#include "path"` found from the
repository root or from the including file's folder; angle-bracket includes and includes that name no
file of the tree (generated files) are not followed. An include under an #if counts as made.
"""
import os
import re
import sys

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main(argv):
    if len(argv) < 2 or "--headers" not in argv or "--others" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    h, o = argv.index("--headers"), argv.index("--others")
    headers = {os.path.normpath(os.path.join(root, x)) for x in argv[h + 1:o]}
    sources = argv[o + 1:]
    reached = {}

    def includes(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            return []
        found = []
        for name in INCLUDE_RE.findall(text):
            for base in (root, os.path.dirname(path)):
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    found.append(candidate)
                    break
        return found

    def closure(path):
        """Every file of the tree PATH includes, itself among them."""
        if path in reached:
            return reached[path]
        seen = {path}
        pending = [path]
        while pending:
            for inc in includes(pending.pop()):
                if inc not in seen:
                    if inc in reached:
                        seen |= reached[inc]
                    else:
                        seen.add(inc)
                        pending.append(inc)
        reached[path] = seen
        return seen

    for src in sources:
        path = os.path.normpath(os.path.join(root, src))
        if not headers <= closure(path):
            print(src)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
