#!/usr/bin/python3
# Reference reading of compound files with python3-olefile, for ole2_test.cpp.
# Prints, for every file named on the command line:
#   F <tab> path <tab> OK            or  F <tab> path <tab> ERROR <tab> exception
#   S <tab> name path <tab> size <tab> sha1     for each stream, or  S <tab> name path <tab> ERROR
# A name path is the stream's names below the root, each as UTF-16LE hex, joined by "/".
import hashlib
import sys

import olefile

STRICT = len(sys.argv) > 1 and sys.argv[1] == "--strict"
if STRICT:
    del sys.argv[1]

for fn in sys.argv[1:]:
    try:
        ole = olefile.OleFileIO(fn, raise_defects=(olefile.DEFECT_INCORRECT if STRICT else olefile.DEFECT_FATAL))
    except Exception as e:  # noqa: BLE001 - any failure counts as a refusal
        print("F\t%s\tERROR\t%s" % (fn, type(e).__name__))
        continue
    print("F\t%s\tOK" % fn)
    try:
        paths = ole.listdir(streams=True, storages=False)
    except Exception as e:  # noqa: BLE001
        paths = []
    for path in paths:
        name = "/".join(p.encode("utf-16-le").hex() for p in path)
        try:
            data = ole.openstream(path).read()
            print("S\t%s\t%d\t%s" % (name, len(data), hashlib.sha1(data).hexdigest()))
        except Exception as e:  # noqa: BLE001
            print("S\t%s\tERROR" % name)
    ole.close()
