#!/usr/bin/env python3
"""Checks that binary fields are read and written through the byte reader and writer, and record ids named by
each engine's list.

Five kinds of findings, in the C++ sources of the program (comments and strings left out):
  - a hand-built integer: a byte taken by subscript (of a buffer or through a pointer, masked or not) and
    shifted or multiplied into place (`d[i] | (d[i + 1] << 8)`, `uint32_t(p[3]) << 24`, `b[0] + b[1] * 256`,
    `t[p] | ((t[p + 1] & 0x7F) << 8)`, `(*d)[p] | ((*d)[p + 1] << 8)`), or two reads of one routine put
    together (`U16(at) | (U16(at + 2) << 16)`); platform/rtl/byte_reader.h reads such fields (LoadLE,
    LoadBE, ReadLE, ByteReader), checked against the end of the buffer;
  - a private copy of that reader: a free function of a source file whose whole body is one read of it,
    taking the buffer and the offset (`uint16_t WordAt(const Bytes& d, int64_t at) { return rtl::ReadLE...; }`);
  - a hand-built write: a value shifted right by a whole number of bytes and cast to a byte that goes
    into a buffer (`d.push_back(static_cast<uint8_t>(v >> 8))`, `b[at + 1] = uint8_t(v >> 8)`,
    `const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}`), or a value copied into a buffer as this
    machine holds it (`std::memcpy(d.data() + at, &v, 8)`); platform/rtl/byte_writer.h appends such
    fields (AppendLE, AppendUtf16LE) and byte_reader.h stores them in place (StoreLE, WriteLE);
  - a private copy of that writer: a free function of a source file whose whole body is one write of
    it (`void PutWord(std::vector<uint8_t>& d, int32_t v) { rtl::AppendLE<uint16_t>(d, v); }`);
  - a record id (of a BIFF record, or of a drawing record inside one) written as a number where a record
    is dispatched or written (`case 0x0203:` in a switch over an id, `rec->Id == 0xF00D`,
    `WriteRecord(0x0809, ...)`, `Record(out, 0x0809, 0)`, `id = 0x0017;`, a drawing header in braces
    `H h{0, 0xF00B, 8}`), or given a name of its own (`constexpr int32_t CalcCountId = 0x000C;`, any
    constant holding a drawing record's id, `constexpr int32_t kSpContainer = 0xF004;`),
    instead of by its name in the engine's list of ids
    (workbook/foundations/biff8_record_ids.h, xls_compact/vocabulary/record_ids.h), the only places
    where record ids are numbers.

scripts/byte-reads-exceptions.txt lists the findings still to sweep, one a line: "PATH: SOURCE LINE", the
line as it stands in the file, trimmed. The list only shrinks: a finding not listed fails the check, and
so does a listed line whose finding is gone (remove it). Exit status 0 when every finding is listed and
every listed line still found, 1 otherwise.

Usage: check_byte_reads.py ROOT            checks the tree
       check_byte_reads.py ROOT --list     prints every finding in the form of the list
"""
import collections
import pathlib
import re
import sys

FOLDERS = ("app", "grid_excel", "platform", "sharing", "tools", "workbook", "xls_compact", "tests/tools",
           "tests/support")
# The byte reader itself, the lists of record ids, and base64, whose three-byte groups are not fields.
EXEMPT = {
    "platform/rtl/base64.cpp",
    "platform/rtl/byte_reader.h",
    "platform/rtl/byte_reader.cpp",
    "platform/rtl/byte_writer.h",
    "workbook/foundations/biff8_record_ids.h",
    "xls_compact/vocabulary/record_ids.h",
}
# The containers' own fields (zip extra fields, encryption algorithm ids) are not records.
CONTAINERS = ("workbook/foundations/package/", "workbook/foundations/ole2/")
EXCEPTIONS = "scripts/byte-reads-exceptions.txt"

COMMENT_RE = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING_RE = re.compile(r"""u8?"(?:\\.|[^"\\\n])*"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])+'""")
# A byte by subscript (possibly cast), then shifted by a whole number of bytes or multiplied by a
# power of 256, on a line that takes another byte of the same buffer.
# The buffer is a name or a dereferenced pointer (`(*d)[i]`); the byte may be masked before the shift
# (`(t[p + 1] & 0x7F) << 8`).
BUFFER = r"(\w+|\(\s*\*\s*\w+\s*\))"
HAND_BUILT_RE = re.compile(BUFFER + r"\s*\[[^\[\]\n]+\]\s*(?:&\s*(?:0[xX][0-9A-Fa-f]+|\d+)\s*)?[)}]*\s*"
                           r"(?:<<\s*(?:8|16|24|32|40|48|56)\b|\*\s*(?:256|65536|0x100|0x10000)\b)")
SUBSCRIPT_RE = re.compile(BUFFER + r"\s*\[")
# Two reads of one routine put together by hand (`U16(at) | (U16(at + 2) << 16)`, `a | (b << 8)` with
# a and b bytes of one buffer taken just above).
CALL_SHIFTED_RE = re.compile(r"(\w+)\s*\([^()\n]*(?:\([^()\n]*\)[^()\n]*)*\)\s*[)]*\s*<<\s*(?:8|16|24|32)\b")
CALL_RE = re.compile(r"\b(\w+)\s*\(")
HEX4 = r"0[xX][0-9A-Fa-f]{4}\b"
# What holds a record id: a name that says so (id, Id, rt, record, Record, opcode).
ID_NAME = r"[A-Za-z_.>-]*(?:[iI]d|[rR]t|[rR]ec(?:ord)?|[oO]pcode)\w*"
ID_USE_RES = (
    re.compile(r"\b" + ID_NAME + r"(?:\(\))?\s*[=!]=\s*(" + HEX4 + r")"),
    re.compile(r"(" + HEX4 + r")\s*[=!]=\s*" + ID_NAME + r"\b"),
    # An id kept in a variable that says so (`id = 0x0017;`).
    re.compile(r"\b(?:id|rt|\w*[a-z0-9](?:Id|ID|Rt)|\w*_(?:id|rt))\s*=\s*(" + HEX4 + r")\s*;"),
)
# A record made by a call that names it: the id is any of its arguments (`Record(out, 0x0809, 0)`,
# `TFormulaRecord::CreateFromData(0x0006, ...)`); the calls of a drawing record take drawing ids only.
RECORD_CALL_RE = re.compile(r"(\w*Record\w*(?:::\w+)?)\s*\([^()\n]*?\b(" + HEX4 + r")")
# Drawing records are told by their ids alone, whatever holds them: a header built in braces
# (`H h{0, 0xF00B, 8}`) or a constant of any name (`constexpr int32_t kSpContainer = 0xF004;`).
DRAWING_HEX = r"0[xX][fF]0[0-9A-Fa-f]{2}\b|0[xX][fF]1[0-1][0-9A-Fa-f]\b"
DRAWING_BRACED_RE = re.compile(r"\w\s*\{[^{}\n]*?[{,]?\s*(" + DRAWING_HEX + r")\s*[,}]")
DRAWING_CONSTANT_RE = re.compile(r"\bconstexpr\b[^=\n]*=\s*(" + DRAWING_HEX + r")\s*;")
# A named constant whose name says it holds a record id, defined by a number.
ID_CONSTANT_RE = re.compile(r"\b\w*(?:Id|ID|Rt|Record|RecordType)\s*=\s*(" + HEX4 + r")")
CASE_RE = re.compile(r"\bcase\s+(" + HEX4 + r")\s*:")
SWITCH_RE = re.compile(r"\bswitch\s*\(([^\n]*)\)\s*\{")
ID_NAME_RE = re.compile(ID_NAME)
# A private copy of the byte reader: a free function of a source file whose whole body is one read of
# platform/rtl/byte_reader.h (`uint16_t WordAt(const Bytes& d, int64_t at) { return rtl::ReadLE<uint16_t>(d, at); }`).
WRAPPER_RE = re.compile(r"^(?:static |inline )*[\w:<>]+ \w+\([^(),]*,[^()]*\)\s*\{\s*return\s+(?:static_cast<\w+>\()?"
                        r"rtl::(?:ReadLE|ReadLEOr|TryReadLE|LoadLE|LoadBE)<[^>]+>\([^;]*\)\)?;\s*\}", re.M)
# A byte cast of a value shifted right by whole bytes (`static_cast<uint8_t>((v >> 8) & 0xFF)`,
# `uint8_t(v >> 16)`), on a line that puts it into a buffer: appended, assigned to an element or
# listed in the braces of an array.
BYTE_CAST_RE = re.compile(r"(?:static_cast\s*<\s*(?:u?int8_t|unsigned char|char)\s*>|\buint8_t|\bchar)\s*"
                          r"\(((?:[^()\n]|\((?:[^()\n]|\([^()\n]*\))*\))*)\)")
SHIFTED_RE = re.compile(r">>\s*(?:(?:8|16|24|32|40|48|56)\b|\(\s*8\s*\*|\(\s*\w+\s*\*\s*8\s*\))")
# What stands just before a byte that goes into a buffer: an append, an element's assignment, an
# opening brace; or a comma, when the line lists bytes in braces.
APPENDED_RE = re.compile(r"(?:\b(?:push_back|emplace_back)\s*\(|[^=!<>]\]\s*=|\{)\s*$")
LISTED_RE = re.compile(r",\s*$")
BRACES_RE = re.compile(r"\{\s*(?:static_cast|uint8_t|char|0)")
# A value copied into a buffer as this machine holds it (`std::memcpy(d.data() + at, &v, 8)`): the
# buffer is anything but the address of one variable, the value the address of one.
MEMCPY_WRITE_RE = re.compile(r"\bmemcpy\s*\(\s*(?!&\s*\w+\s*,)[^,;]+,\s*&\s*[\w.>-]+\s*,\s*"
                             r"(?:2|4|8|sizeof\s*\(?\s*[\w:]+\s*\)?)\s*\)")
WRITE_WRAPPER_RE = re.compile(r"^(?:static |inline )*void (\w+)\([^(),]*,[^()]*\)\s*\{\s*(?:rtl::)?"
                              r"(?:AppendLE|StoreLE|WriteLE|AppendUtf16LE|(?:record_bytes::)?Put(?:8|16|32|Double))"
                              r"\b[^;{}]*;\s*\}", re.M)
CASTS = {"static_cast", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int16_t", "int32_t", "int64_t", "char16_t",
         "char32_t", "int", "unsigned"}


def blank(match):
    # Keeps line numbers: comments and strings become blanks of the same lines.
    return re.sub(r"[^\n]", " ", match.group(0))


def record_id(text):
    """True for the values record ids take: BIFF records and the drawing records inside them."""
    v = int(text, 16)
    return 0x0001 <= v <= 0x1FFF or 0xF000 <= v <= 0xF1FF


def findings(root):
    found = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            if rel in EXEMPT:
                continue
            original = path.read_text(encoding="utf-8", errors="replace").split("\n")
            code = STRING_RE.sub(blank, COMMENT_RE.sub(blank, "\n".join(original))).split("\n")
            text = "\n".join(code)
            switches = [(text.count("\n", 0, m.start()), m.group(1)) for m in SWITCH_RE.finditer(text)]
            ids_here = not rel.startswith(CONTAINERS)
            if path.suffix == ".cpp":
                for m in WRAPPER_RE.finditer(text):
                    number = text.count("\n", 0, m.start())
                    found.append(f"{rel}: {original[number].strip()}")
                header = path.with_suffix(".h")
                declared = header.read_text(encoding="utf-8", errors="replace") if header.is_file() else ""
                for m in WRITE_WRAPPER_RE.finditer(text):
                    # A function its header declares is an engine's own checked form, not a private copy.
                    if re.search(r"\b" + m.group(1) + r"\s*\(", declared):
                        continue
                    number = text.count("\n", 0, m.start())
                    found.append(f"{rel}: {original[number].strip()}")
            for number, line in enumerate(code):
                hit = False
                for m in HAND_BUILT_RE.finditer(line):
                    if SUBSCRIPT_RE.findall(line).count(m.group(1)) > 1:
                        hit = True
                for m in CALL_SHIFTED_RE.finditer(line):
                    if m.group(1) not in CASTS and CALL_RE.findall(line).count(m.group(1)) > 1:
                        hit = True
                for m in BYTE_CAST_RE.finditer(line):
                    before = line[:m.start()]
                    if SHIFTED_RE.search(m.group(1)) and (
                            APPENDED_RE.search(before) or (LISTED_RE.search(before) and BRACES_RE.search(line))):
                        hit = True
                if MEMCPY_WRITE_RE.search(line):
                    hit = True
                for m in CASE_RE.finditer(line):
                    # A case label of a switch over a record id.
                    over = [expr for at, expr in switches if at <= number]
                    if ids_here and over and ID_NAME_RE.search(over[-1]) and record_id(m.group(1)):
                        hit = True
                if not hit and ids_here and "constexpr" in line:
                    hit = any(record_id(v) for v in ID_CONSTANT_RE.findall(line)) or bool(DRAWING_CONSTANT_RE.search(line))
                if not hit and ids_here:
                    hit = bool(DRAWING_BRACED_RE.search(line))
                if not hit and ids_here:
                    for call, v in RECORD_CALL_RE.findall(line):
                        if record_id(v) and ("Escher" not in call or int(v, 16) >= 0xF000):
                            hit = True
                if not hit and ids_here:
                    for r in ID_USE_RES:
                        if any(record_id(v) for v in r.findall(line)):
                            hit = True
                            break
                if hit:
                    found.append(f"{rel}: {original[number].strip()}")
    return found


def read_exceptions(root):
    listed = []
    path = root / EXCEPTIONS
    if path.is_file():
        for line in path.read_text(encoding="utf-8").split("\n"):
            if line.strip() and not line.startswith("#"):
                listed.append(line.strip())
    return listed


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = pathlib.Path(args[0] if args else ".")
    found = findings(root)
    if "--list" in sys.argv:
        for f in found:
            print(f)
        return 0
    have = collections.Counter(found)
    listed = collections.Counter(read_exceptions(root))
    new = sorted((have - listed).elements())
    gone = sorted((listed - have).elements())
    for f in new:
        print(f"read or write through platform/rtl/byte_reader.h and byte_writer.h, or name the record id: {f}")
    for f in gone:
        print(f"no longer found, remove it from {EXCEPTIONS}: {f}")
    if new or gone:
        print(f"check_byte_reads: {len(new)} new finding(s), {len(gone)} listed line(s) gone")
        return 1
    print(f"check_byte_reads: {len(found)} finding(s), all listed in {EXCEPTIONS}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
