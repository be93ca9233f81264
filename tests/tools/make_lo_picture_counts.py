#!/usr/bin/python3
"""Writes the oracle of compare_lo_picture_counts.py: per .xls of a folder tree, the number of picture
frames each sheet holds in LibreOffice's flat-ODS conversion of the file.

make_lo_picture_counts.py OUT.json REAL_DIR [WORK_DIR]

LibreOffice runs as a black box with a profile of its own, on batches of files (a batch that takes
too long is converted file by file; a file it cannot convert within a minute is left out). A picture frame is a draw:frame holding a draw:image and no
draw:object (the image of an embedded object is only its stand-in), inside groups too. Sheets are listed
in order by their index (1-based); the file key is its path below REAL_DIR.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from xml.etree import ElementTree

OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
DRAW = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"


def frames(table):
    count = 0
    for frame in table.iter("{%s}frame" % DRAW):
        children = [c.tag for c in frame]
        if "{%s}image" % DRAW in children and "{%s}object" % DRAW not in children:
            count += 1
    return count


def counts_of(fods):
    root = ElementTree.parse(fods).getroot()
    out = []
    for sheet in root.iter("{%s}table" % TABLE):
        out.append(frames(sheet))
    return out


BATCH = 20


def convert(profile, work, sources, seconds):
    """True when the conversion ended in time; a run that does not is stopped with its office."""
    p = subprocess.Popen(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "fods",
                          "--outdir", work] + sources, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    try:
        p.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        p.wait()
        return False


def main():
    out_path, real = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="lo_pictures_")
    profile = "file://" + os.path.join(work, "profile")
    files = []
    for folder, _, names in os.walk(real):
        files += [os.path.join(folder, n) for n in names if n.lower().endswith(".xls")]
    result = {}
    files.sort()
    sources = []
    for i, path in enumerate(files):
        source = os.path.join(work, "%d.xls" % i)
        shutil.copyfile(path, source)
        sources.append(source)
    # Batches of files share one start; a batch that does not end in time is converted file by file.
    for first in range(0, len(files), BATCH):
        batch = sources[first:first + BATCH]
        if not convert(profile, work, batch, 60 * len(batch)):
            for source in batch:
                convert(profile, work, [source], 60)
    for i, path in enumerate(files):
        fods = os.path.join(work, "%d.fods" % i)
        if not os.path.exists(fods):
            continue
        try:
            result[os.path.relpath(path, real)] = counts_of(fods)
        except ElementTree.ParseError:
            pass
    with open(out_path, "w") as f:
        json.dump(result, f, indent=0, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
