#!/usr/bin/python3
"""Writes the compact engine's new-workbook template from nothing.

The template is an Excel 97-2003 compound file (13,824 bytes) with three 4096-byte streams:
"Workbook" (an empty workbook with one sheet "Sheet1") and the two property-set streams.
The output is committed next to this script (new_workbook.xls) and embedded into the
xls_compact library at build time by template/CMakeLists.txt.

Usage: /usr/bin/python3 make_template.py [output]   (default: new_workbook.xls beside the script)
"""
import datetime
import os
import struct
import sys

SECTOR = 512
STREAM_SIZE = 4096
ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


# ---------------------------------------------------------------- workbook stream

def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def w16(*values):
    return b"".join(struct.pack("<H", v) for v in values)


def biff8_string16(text):
    """A BIFF8 string with a 2-byte count and 8-bit characters."""
    raw = text.encode("latin-1")
    return struct.pack("<HB", len(text), 0) + raw


def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x1338, 0x07CD, 0xC0C1, 0x0306))


FORMATS = [
    (5, '"$U"\\ #,##0;"$U"\\ \\-#,##0'),
    (6, '"$U"\\ #,##0;[Red]"$U"\\ \\-#,##0'),
    (7, '"$U"\\ #,##0.00;"$U"\\ \\-#,##0.00'),
    (8, '"$U"\\ #,##0.00;[Red]"$U"\\ \\-#,##0.00'),
    (42, '_ "$U"\\ * #,##0_ ;_ "$U"\\ * \\-#,##0_ ;_ "$U"\\ * "-"_ ;_ @_ '),
    (41, '_ * #,##0_ ;_ * \\-#,##0_ ;_ * "-"_ ;_ @_ '),
    (44, '_ "$U"\\ * #,##0.00_ ;_ "$U"\\ * \\-#,##0.00_ ;_ "$U"\\ * "-"??_ ;_ @_ '),
    (43, '_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * "-"??_ ;_ @_ '),
]

# (font, format, protection word, alignment word, word at offset 8)
XFS = ([(0, 0, 0xFFF5, 0x0020, 0x0000)]
       + [(1, 0, 0xFFF5, 0x0020, 0xF400)] * 2
       + [(2, 0, 0xFFF5, 0x0020, 0xF400)] * 2
       + [(0, 0, 0xFFF5, 0x0020, 0xF400)] * 10
       + [(0, 0, 0x0001, 0x0020, 0x0000)]
       + [(1, 43, 0xFFF5, 0x0020, 0xF800), (1, 41, 0xFFF5, 0x0020, 0xF800),
          (1, 44, 0xFFF5, 0x0020, 0xF800), (1, 42, 0xFFF5, 0x0020, 0xF800),
          (1, 9, 0xFFF5, 0x0020, 0xF800)])

# (XF, built-in style id) in file order: Comma, Comma [0], Currency, Currency [0], Normal, Percent
STYLES = [(16, 3), (17, 6), (18, 4), (19, 7), (0, 0), (20, 5)]

SHEET_OFFSET = 1441
DEFCOLWIDTH_OFFSET = 1625


def globals_section():
    out = bytearray()
    expect = {}

    def put(name, data):
        expect[name] = len(out)
        out.extend(data)

    put("BOF", bof(0x0005))
    put("INTERFACEHDR", rec(0x00E1, w16(0x04B0)))
    put("MMS", rec(0x00C1, w16(0)))
    put("INTERFACEEND", rec(0x00E2))
    name = struct.pack("<HB", 0, 0)
    put("WRITEACCESS", rec(0x005C, name + b" " * (112 - len(name))))
    put("CODEPAGE", rec(0x0042, w16(0x04B0)))
    put("DSF", rec(0x0161, w16(0)))
    put("EXCEL9FILE", rec(0x01C0))
    put("TABID", rec(0x013D, w16(1)))
    put("FNGROUPCOUNT", rec(0x009C, w16(14)))
    put("WINDOWPROTECT", rec(0x0019, w16(0)))
    put("PROTECT", rec(0x0012, w16(0)))
    put("PASSWORD", rec(0x0013, w16(0)))
    put("PROT4REV", rec(0x01AF, w16(0)))
    put("PROT4REVPASS", rec(0x01BC, w16(0)))
    put("WINDOW1", rec(0x003D, w16(360, 240, 14940, 9150, 0x0038, 0, 0, 1, 600)))
    put("BACKUP", rec(0x0040, w16(0)))
    put("HIDEOBJ", rec(0x008D, w16(0)))
    put("DATEMODE", rec(0x0022, w16(0)))
    put("PRECISION", rec(0x000E, w16(1)))
    put("REFRESHALL", rec(0x01B7, w16(0)))
    put("BOOKBOOL", rec(0x00DA, w16(0)))
    font_name = "Arial".encode("utf-16-le")
    font = w16(200, 0, 0x7FFF, 400, 0) + bytes([0, 0, 0, 0x7F]) + bytes([5, 1]) + font_name
    for i in range(4):
        put("FONT%d" % i, rec(0x0031, font))
    for i, (fid, text) in enumerate(FORMATS):
        put("FORMAT%d" % i, rec(0x041E, w16(fid) + biff8_string16(text)))
    for i, (font_idx, fmt, prot, align, w8) in enumerate(XFS):
        data = w16(font_idx, fmt, prot, align, w8, 0, 0) + struct.pack("<I", 0) + w16(0x20C0)
        put("XF%d" % i, rec(0x00E0, data))
    for i, (xf, builtin) in enumerate(STYLES):
        put("STYLE%d" % i, rec(0x0293, w16(0x8000 + xf) + bytes([builtin, 0xFF])))
    put("USESELFS", rec(0x0160, w16(0)))
    put("BOUNDSHEET", rec(0x0085, struct.pack("<IH", SHEET_OFFSET, 0) + bytes([6, 0]) + b"Sheet1"))
    put("COUNTRY", rec(0x008C, w16(1, 598)))
    put("RECALCID", rec(0x01C1, w16(0x01C1, 0) + struct.pack("<I", 114210)))
    put("SST", rec(0x00FC, struct.pack("<II", 0, 0)))
    put("EXTSST", rec(0x00FF, w16(8)))
    put("BOOKEXT", rec(0x0863, bytes.fromhex("630800000000000000000000150000000000000098")))
    put("EOF", rec(0x000A))
    return bytes(out), expect


def sheet_section():
    out = bytearray()
    expect = {}

    def put(name, data):
        expect[name] = SHEET_OFFSET + len(out)
        out.extend(data)

    put("BOF", bof(0x0010))
    put("INDEX", rec(0x020B, struct.pack("<IIII", 0, 0, 0, DEFCOLWIDTH_OFFSET)))
    put("CALCMODE", rec(0x000D, w16(1)))
    put("CALCCOUNT", rec(0x000C, w16(100)))
    put("REFMODE", rec(0x000F, w16(1)))
    put("ITERATION", rec(0x0011, w16(0)))
    put("DELTA", rec(0x0010, struct.pack("<d", 0.001)))
    put("SAVERECALC", rec(0x005F, w16(1)))
    put("PRINTHEADERS", rec(0x002A, w16(0)))
    put("PRINTGRIDLINES", rec(0x002B, w16(0)))
    put("GRIDSET", rec(0x0082, w16(1)))
    put("GUTS", rec(0x0080, w16(0, 0, 0, 0)))
    put("DEFAULTROWHEIGHT", rec(0x0225, w16(0, 255)))
    put("WSBOOL", rec(0x0081, w16(0x04C1)))
    put("HEADER", rec(0x0014))
    put("FOOTER", rec(0x0015))
    put("HCENTER", rec(0x0083, w16(0)))
    put("VCENTER", rec(0x0084, w16(0)))
    put("SETUP", rec(0x00A1, w16(0, 255, 1, 1, 1, 0x0004, 0, 0) + struct.pack("<dd", 0.5, 0.5) + w16(0)))
    put("DEFCOLWIDTH", rec(0x0055, w16(8)))
    put("DIMENSIONS", rec(0x0200, bytes(14)))
    put("WINDOW2", rec(0x023E, w16(0x06B6, 0, 0, 64, 0, 0, 0) + bytes(4)))
    put("SELECTION", rec(0x001D, bytes([3]) + w16(0, 0, 0, 1, 0, 0) + bytes([0, 0])))
    put("PHONETIC", rec(0x00EF, bytes.fromhex("000037000000")))
    put("EOF", rec(0x000A))
    return bytes(out), expect


GLOBAL_OFFSETS = {
    "BOF": 0, "INTERFACEHDR": 20, "MMS": 26, "INTERFACEEND": 32, "WRITEACCESS": 36, "CODEPAGE": 152,
    "DSF": 158, "EXCEL9FILE": 164, "TABID": 168, "FNGROUPCOUNT": 174, "WINDOWPROTECT": 180,
    "PROTECT": 186, "PASSWORD": 192, "PROT4REV": 198, "PROT4REVPASS": 204, "WINDOW1": 210,
    "BACKUP": 232, "HIDEOBJ": 238, "DATEMODE": 244, "PRECISION": 250, "REFRESHALL": 256,
    "BOOKBOOL": 262, "FONT0": 268, "FONT1": 298, "FONT2": 328, "FONT3": 358, "FORMAT0": 388,
    "FORMAT1": 422, "FORMAT2": 461, "FORMAT3": 501, "FORMAT4": 546, "FORMAT5": 614, "FORMAT6": 664,
    "FORMAT7": 740, "XF0": 798, "XF20": 1278, "STYLE0": 1302, "STYLE5": 1342, "USESELFS": 1350,
    "BOUNDSHEET": 1356, "COUNTRY": 1374, "RECALCID": 1382, "SST": 1394, "EXTSST": 1406,
    "BOOKEXT": 1412, "EOF": 1437,
}
SHEET_OFFSETS = {
    "BOF": 1441, "INDEX": 1461, "CALCMODE": 1481, "CALCCOUNT": 1487, "REFMODE": 1493,
    "ITERATION": 1499, "DELTA": 1505, "SAVERECALC": 1517, "PRINTHEADERS": 1523,
    "PRINTGRIDLINES": 1529, "GRIDSET": 1535, "GUTS": 1541, "DEFAULTROWHEIGHT": 1553,
    "WSBOOL": 1561, "HEADER": 1567, "FOOTER": 1571, "HCENTER": 1575, "VCENTER": 1581,
    "SETUP": 1587, "DEFCOLWIDTH": 1625, "DIMENSIONS": 1631, "WINDOW2": 1649, "SELECTION": 1671,
    "PHONETIC": 1690, "EOF": 1700,
}


def workbook_stream():
    glob, gpos = globals_section()
    sheet, spos = sheet_section()
    for table, got in ((GLOBAL_OFFSETS, gpos), (SHEET_OFFSETS, spos)):
        for name, offset in table.items():
            if got[name] != offset:
                raise SystemExit("record %s at %d, expected %d" % (name, got[name], offset))
    if len(glob) != SHEET_OFFSET:
        raise SystemExit("globals end at %d" % len(glob))
    data = glob + sheet
    if len(data) != 1704:
        raise SystemExit("workbook records take %d bytes" % len(data))
    return data + bytes(STREAM_SIZE - len(data))


# ---------------------------------------------------------------- property sets

VT_I2, VT_I4, VT_BOOL, VT_VARIANT, VT_LPSTR, VT_FILETIME, VT_VECTOR = 2, 3, 11, 12, 30, 64, 0x1000


def pad4(b):
    return b + bytes((-len(b)) % 4)


def lpstr(text):
    raw = text.encode("cp1252") + b"\0"
    return pad4(struct.pack("<I", len(raw)) + raw)


def prop(vt, payload):
    return pad4(struct.pack("<I", vt) + payload)


def filetime(when):
    """A FILETIME: 100-ns intervals since 1601-01-01 (UTC)."""
    seconds = int((when - datetime.datetime(1601, 1, 1)).total_seconds())
    return struct.pack("<Q", seconds * 10_000_000)


# Two fixed times in August 2003.
CREATED = datetime.datetime(2003, 8, 12, 9, 0, 0)
LAST_SAVED = datetime.datetime(2003, 8, 12, 9, 5, 0)


def property_set(fmtid_hex, props):
    ids_offsets = bytearray()
    body = bytearray()
    header_size = 8 + 8 * len(props)
    for pid, value in props:
        ids_offsets += struct.pack("<II", pid, header_size + len(body))
        body += value
    section = struct.pack("<II", header_size + len(body), len(props)) + ids_offsets + body
    fmtid = guid(fmtid_hex)
    head = struct.pack("<HHI", 0xFFFE, 0, 0x00020005) + bytes(16) + struct.pack("<I", 1) + fmtid
    head += struct.pack("<I", len(head) + 4)
    data = head + section
    if len(data) > STREAM_SIZE:
        raise SystemExit("property set too long")
    return data + bytes(STREAM_SIZE - len(data))


def guid(text):
    parts = text.split("-")
    return (struct.pack("<IHH", int(parts[0], 16), int(parts[1], 16), int(parts[2], 16))
            + bytes.fromhex(parts[3] + parts[4]))


def summary_information():
    return property_set("F29F85E0-4FF9-1068-AB91-08002B27B3D9", [
        (0x01, prop(VT_I2, struct.pack("<H", 1252))),
        (0x04, prop(VT_LPSTR, lpstr("a"))),
        (0x08, prop(VT_LPSTR, lpstr("a"))),
        (0x12, prop(VT_LPSTR, lpstr("Microsoft Excel"))),
        (0x0C, prop(VT_FILETIME, filetime(CREATED))),
        (0x0D, prop(VT_FILETIME, filetime(LAST_SAVED))),
        (0x13, prop(VT_I4, struct.pack("<i", 0))),
    ])


def document_summary_information():
    return property_set("D5CDD502-2E9C-101B-9397-08002B2CF9AE", [
        (0x01, prop(VT_I2, struct.pack("<H", 1252))),
        (0x0F, prop(VT_LPSTR, lpstr("a"))),
        (0x17, prop(VT_I4, struct.pack("<I", (11 << 16) | 0x1338))),
        (0x0B, prop(VT_BOOL, struct.pack("<H", 0))),
        (0x10, prop(VT_BOOL, struct.pack("<H", 0))),
        (0x13, prop(VT_BOOL, struct.pack("<H", 0))),
        (0x16, prop(VT_BOOL, struct.pack("<H", 0))),
        (0x0D, prop(VT_VECTOR | VT_LPSTR, struct.pack("<I", 1) + lpstr("Sheet1"))),
        (0x0C, prop(VT_VECTOR | VT_VARIANT, struct.pack("<I", 2)
                    + prop(VT_LPSTR, lpstr("Worksheets")) + prop(VT_I4, struct.pack("<i", 1)))),
    ])


# ---------------------------------------------------------------- compound file

def dir_entry(name, kind, left, right, child, start, size):
    encoded = (name + "\0").encode("utf-16-le") if name else b""
    e = encoded + bytes(64 - len(encoded))
    e += struct.pack("<HBB", len(encoded), kind, 1)  # colour: black
    e += struct.pack("<III", left, right, child)
    e += bytes(16) + struct.pack("<I", 0) + bytes(16)  # CLSID, state bits, times
    e += struct.pack("<II", start, size) + struct.pack("<I", 0)
    assert len(e) == 128
    return e


def compound_file(streams):
    """streams: [(name, bytes)] in directory order 1..n; each a multiple of 512 bytes, at least 4096."""
    sectors = bytearray()
    fat = []
    starts = []
    for _, data in streams:
        first = len(fat)
        count = len(data) // SECTOR
        starts.append(first)
        for i in range(count):
            fat.append(first + i + 1 if i + 1 < count else ENDOFCHAIN)
        sectors += data
    fat_sector = len(fat)
    fat.append(FATSECT)
    dir_sector = len(fat)
    fat.append(ENDOFCHAIN)
    fat += [FREESECT] * (SECTOR // 4 - len(fat))
    sectors += struct.pack("<%dI" % len(fat), *fat)

    # Sibling tree (all black, a valid red-black tree): entry 2 at the top, 1 left, 3 right.
    entries = dir_entry("Root Entry", 5, NOSTREAM, NOSTREAM, 2, ENDOFCHAIN, 0)
    entries += dir_entry(streams[0][0], 2, NOSTREAM, NOSTREAM, NOSTREAM, starts[0], len(streams[0][1]))
    entries += dir_entry(streams[1][0], 2, 1, 3, NOSTREAM, starts[1], len(streams[1][1]))
    entries += dir_entry(streams[2][0], 2, NOSTREAM, NOSTREAM, NOSTREAM, starts[2], len(streams[2][1]))
    sectors += entries

    header = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16)
    header += struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + bytes(6)
    header += struct.pack("<IIIIIIIII", 0, 1, dir_sector, 0, STREAM_SIZE, ENDOFCHAIN, 0, ENDOFCHAIN, 0)
    difat = [fat_sector] + [FREESECT] * 108
    header += struct.pack("<109I", *difat)
    assert len(header) == SECTOR
    return header + bytes(sectors)


def build():
    # Directory order sorts by name length: Workbook, SummaryInformation, DocumentSummaryInformation.
    return compound_file([
        ("Workbook", workbook_stream()),
        ("\x05SummaryInformation", summary_information()),
        ("\x05DocumentSummaryInformation", document_summary_information()),
    ])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "new_workbook.xls")
    data = build()
    if len(data) != 13824:
        raise SystemExit("template is %d bytes" % len(data))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
