#!/usr/bin/python3
"""Makes the zip bomb of bench_hostile: one entry "bomb.bin" of 3,000,000,000 zero bytes, deflated (about
3 MB), with its sizes in the zip64 fields.

  make_zip_bomb.py OUT.zip
"""
import sys
import zipfile

SIZE = 3_000_000_000
CHUNK = bytes(1 << 24)


def main():
    with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        with z.open("bomb.bin", "w", force_zip64=True) as entry:
            left = SIZE
            while left > 0:
                n = min(left, len(CHUNK))
                entry.write(CHUNK[:n])
                left -= n


main()
