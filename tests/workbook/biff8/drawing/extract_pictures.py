#!/usr/bin/python3
"""Prints the pictures of the drawing groups of .xls files, as the files a user inserted.

Usage: extract_pictures.py FILE...
One line per picture: FILE|GROUP|INDEX|BLIPTYPE|SHA256 (GROUP is "sheets" or "headers"; SHA256 is
"-" for kinds not written back). The compound file is read with olefile; the record walk, the
bitmap file header and the zlib inflate of metafiles (checked by zlib's own trailer) are done here.
Files olefile cannot read, or without a workbook stream, print nothing.
"""
import hashlib
import struct
import sys
import zlib

import olefile

TWO_UIDS = {2: 0x3D5, 3: 0x217, 5: (0x46B, 0x6E3), 6: 0x6E1, 7: 0x7A9, 17: 0x6E5}


def group_bytes(stream, record_id, prefix):
    """The escher bytes of the globals' group records of one id, with their CONTINUE records."""
    out = bytearray()
    pos = 0
    last = None
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4 : pos + 4 + size]
        pos += 4 + size
        if rid == 0x0809 and last is not None:  # the first sheet's BOF ends the globals
            break
        if rid == 0x0809:
            last = rid
            continue
        if rid == record_id:
            out += body[prefix:]
        elif rid == 0x003C and last == record_id:
            out += body
        if rid != 0x003C:
            last = rid
    return bytes(out)


def dib_to_bmp(dib):
    header_size = struct.unpack_from("<I", dib, 0)[0]
    if header_size == 12:
        bits = struct.unpack_from("<H", dib, 10)[0]
        entries = (1 << bits) if bits < 24 else 0
        palette = entries * 3
    else:
        bits = struct.unpack_from("<H", dib, 14)[0]
        compression = struct.unpack_from("<I", dib, 16)[0]
        used = struct.unpack_from("<I", dib, 32)[0]
        entries = (1 << bits) if bits < 24 else 0
        if 0 < used < entries:
            entries = used
        palette = entries * 4 + (12 if header_size == 40 and compression == 3 else 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + header_size + palette) + dib


def picture(bt, instance, blip):
    two = TWO_UIDS.get(bt)
    second = instance in two if isinstance(two, tuple) else instance == two
    start = 16 + (16 if second else 0)
    if bt in (5, 6, 7, 16, 17):
        data = blip[start + 1 :]
        return dib_to_bmp(data) if bt == 7 else data
    if bt in (2, 3):
        meta = blip[start : start + 34]
        cb_size, left, top, right, bottom = struct.unpack_from("<Iiiii", meta, 0)
        rest = blip[start + 34 :]
        body = zlib.decompress(rest) if meta[32] == 0 else rest
        if bt == 2:
            return body
        head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, 96, 0)
        checksum = 0
        for i in range(0, 20, 2):
            checksum ^= struct.unpack_from("<H", head, i)[0]
        return head + struct.pack("<H", checksum) + body
    return None


def walk(data, pos, end, found):
    while pos + 8 <= end:
        pre, rid, size = struct.unpack_from("<HHI", data, pos)
        body = pos + 8
        if pre & 0xF == 0xF:
            walk(data, body, min(end, body + size), found)
        elif rid == 0xF007:
            found.append(data[body : body + size])
        pos = body + size


def main():
    for path in sys.argv[1:]:
        try:
            ole = olefile.OleFileIO(path)
            name = "Workbook" if ole.exists("Workbook") else ("Book" if ole.exists("Book") else None)
            if name is None:
                continue
            stream = ole.openstream(name).read()
        except Exception:
            continue
        for group, rid, prefix in (("sheets", 0x00EB, 0), ("headers", 0x0866, 14)):
            data = group_bytes(stream, rid, prefix)
            found = []
            walk(data, 0, len(data), found)
            for index, bse in enumerate(found):
                if len(bse) < 36:
                    continue
                bt, cb_name = bse[0], bse[33]
                p = 36 + cb_name
                try:
                    instance = struct.unpack_from("<H", bse, p)[0] >> 4
                    pic = picture(bt, instance, bse[p + 8 :])
                except Exception:
                    pic = None
                digest = hashlib.sha256(pic).hexdigest() if pic is not None else "-"
                print(f"{path}|{group}|{index}|{bt}|{digest}")


if __name__ == "__main__":
    main()
