#!/usr/bin/python3
"""Independent reading of compound files for the compact engine's tests.

ole_streams.py dump OUTDIR FILE...   (an argument @LIST names a file listing FILEs, one a line)
    For each FILE writes OUTDIR/<n>.txt (n = position in the argument list, from 0):
      first line "OK" or "ERROR <message>" (the file could not be opened);
      then one line per stream: "<sid>\t<name as hex UTF-16LE>\t<size>\t<status>" where status is
      "OK" (bytes in OUTDIR/<n>_<sid>.bin) or "ERROR".
"""
import os
import sys

import olefile


def dump(outdir, index, path):
    lines = []
    try:
        ole = olefile.OleFileIO(path)
    except Exception as e:  # noqa: BLE001 - any failure is reported
        with open(os.path.join(outdir, "%d.txt" % index), "w") as f:
            f.write("ERROR %s\n" % type(e).__name__)
        return
    lines.append("OK")
    try:
        paths = ole.listdir(streams=True, storages=False)
    except Exception as e:  # noqa: BLE001
        paths = []
        lines[0] = "ERROR %s" % type(e).__name__
    for p in paths:
        sid = -1
        try:
            sid = ole._find(p)
            entry = ole.direntries[sid]
            name_hex = entry.name.encode("utf-16-le").hex()
            data = ole.openstream(p).read()
            if len(data) != entry.size:
                raise IOError("short stream")
            with open(os.path.join(outdir, "%d_%d.bin" % (index, sid)), "wb") as f:
                f.write(data)
            lines.append("%d\t%s\t%d\tOK" % (sid, name_hex, entry.size))
        except Exception:  # noqa: BLE001
            lines.append("%d\t%s\t%d\tERROR" % (sid, "", 0))
    ole.close()
    with open(os.path.join(outdir, "%d.txt" % index), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "dump":
        sys.stderr.write(__doc__)
        return 2
    outdir = sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    paths = []
    for arg in sys.argv[3:]:
        if arg.startswith("@"):
            with open(arg[1:], encoding="utf-8") as f:
                paths.extend(line.rstrip("\n") for line in f if line.strip())
        else:
            paths.append(arg)
    for i, path in enumerate(paths):
        dump(outdir, i, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
