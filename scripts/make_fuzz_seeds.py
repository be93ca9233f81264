#!/usr/bin/python3
"""Writes the small seed corpora of the fuzz targets: tests/<folder>/fuzz/corpus/<target>/.

Seeds are a few small inputs each target accepts, taken from committed fixtures or written here; the
fuzzers start from them and the test builds replay them (<target>.replay). Run from anywhere with
/usr/bin/python3 (needs Debian's python3-olefile to take streams out of compound files); commit the
output. Inputs that once failed a target go by hand into tests/<folder>/fuzz/crashes/<target>/.
"""
import os
import struct
import olefile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def read(rel):
    with open(os.path.join(ROOT, rel), "rb") as f:
        return f.read()


def stream(rel, name):
    with olefile.OleFileIO(os.path.join(ROOT, rel)) as ole:
        return ole.openstream(name).read()


def u16(text):
    return text.encode("utf-16-le")


def write(folder, target, seeds):
    out = os.path.join(ROOT, "tests", folder, "fuzz", "corpus", target)
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        os.remove(os.path.join(out, old))
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


XML_DOCS = {
    "plain": b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<a x="1"><b>t&amp;t</b><c/></a>',
    "namespaces": b'<w:r xmlns:w="urn:w" xmlns:r="urn:r" r:id="rId1"><w:t xml:space="preserve"> a </w:t></w:r>',
    "references": b"<a q='&quot;' n=\"&#65;&#x42;&#x000000043;\">&lt;&#x1F600;&gt;</a>",
    "doctype": b'<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "x">]><a><![CDATA[<z>]]><!-- c --><?pi d?></a>',
    "utf16": '<?xml version="1.0" encoding="UTF-16"?><a b="\u00e9"/>'.encode("utf-16"),
}

small_xls = "tests/fixtures/xls_compact/lo_small_table.xls"
new_xls = "xls_compact/template/new_workbook.xls"

write("workbook/foundations", "fuzz_workbook_xml",
      {f"{name}_mode{m}": bytes([m]) + doc for name, doc in XML_DOCS.items() for m in (0, 4, 9)})
write("workbook/foundations", "fuzz_workbook_zip", {
    "theme_package.zip": read("tests/fixtures/styles/theme_package.zip"),
    "lo_plain.xlsx": read("tests/fixtures/xlsx/lo_plain.xlsx"),
})
write("workbook/foundations", "fuzz_workbook_package", {
    "lo_plain.xlsx": read("tests/fixtures/xlsx/lo_plain.xlsx"),
    "lo_strict.xlsx": read("tests/fixtures/xlsx/lo_strict.xlsx"),
})
write("workbook/foundations", "fuzz_workbook_ole2", {
    "lo_small_table.xls": read(small_xls),
    "new_workbook.xls": read(new_xls),
})
write("workbook/xlsx", "fuzz_workbook_xlsx_elements", {
    f"doc_level{lvl}": bytes([lvl]) + doc for lvl, doc in enumerate([
        b'<sst xmlns="urn:s"><si><t>a</t></si><si><r><rPr><b/><sz val="11"/><color rgb="FF0000FF"/></rPr>'
        b'<t>b</t></r></si></sst>',
        b'<fonts><font><b/><i/><u val="double"/><color theme="1" tint="-0.25"/><name val="Arial"/></font></fonts>',
        b'<x xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:AlternateContent>'
        b'<mc:Choice Requires="x14"><keep a="1"/></mc:Choice><mc:Fallback><color indexed="8"/></mc:Fallback>'
        b'</mc:AlternateContent><extLst><ext uri="{X}"><y/></ext></extLst></x>',
    ])
})
write("workbook/xlsx", "fuzz_workbook_ole2_properties", {
    "summary": stream(small_xls, "\x05SummaryInformation"),
    "document_summary": stream(small_xls, "\x05DocumentSummaryInformation"),
})
write("workbook/cells", "fuzz_workbook_cells_text", {
    f"mode{m}_{i}": bytes([m]) + u16(t) for m in range(8)
    for i, t in enumerate(["A1", "$B$2:C$3", "Sheet1!R1C1", "2024-01-31 12:30", "1.5E+3", "#,##0.00"])
})
write("workbook/cells", "fuzz_workbook_cells_store", {
    "mode0_lo_small_table": b"\x00" + stream(small_xls, "Workbook")[20:],
    "mode0_new_workbook": b"\x00" + stream(new_xls, "Workbook")[20:],
    "mode1_html": b"\x01" + u16('<b>bold</b> <font color="#FF0000" size="4">red</font><i>x&amp;y</i>'),
    "mode3_html": b"\x03" + u16("<u>a</u><s>b</s><sup>c</sup>"),
})
write("workbook/formulas", "fuzz_workbook_formulas", {
    "sum_text": b"\x00\x00\x00\x00" + u16("SUM(A1:B2)*2"),
    "if_text": b"\x00\x00\x00\x00" + u16('IF(A1>0,"a",Table1[A])'),
    # length 7: tInt 1, tInt 2, tAdd
    "biff_add": bytes([7, 0, 0x1E, 1, 0, 0x1E, 2, 0, 0x03]),
    "biff_ref": bytes([5, 1, 0x24, 0, 0, 0, 0xC0]),
})
write("workbook/styles", "fuzz_workbook_styles_records", {
    # selector 0 (FONT) with a 20-byte body, then selector 2 (XF) with a 20-byte body
    "font_xf": bytes([0, 20, 0]) + struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) +
               bytes(6) + bytes([2, 20, 0]) + bytes(20),
    "palette": bytes([3, 6, 0]) + struct.pack("<H", 1) + bytes([255, 0, 0, 0]),
})
write("xls_compact", "fuzz_xls_compact_ole2", {
    "lo_small_table.xls": read(small_xls),
    "new_workbook.xls": read(new_xls),
})
for target in ("fuzz_xls_compact_records", "fuzz_xls_compact_workbook"):
    write("xls_compact", target, {
        "lo_small_table.workbook": stream(small_xls, "Workbook"),
        "new_workbook.workbook": stream(new_xls, "Workbook"),
    })
write("platform/cds", "fuzz_platform_cds_packet", {
    "people_xml.cds": read("tests/platform/cds/data/people_xml.cds"),
})
write("platform/rtl", "fuzz_platform_rtl_ini", {
    "sections.ini": b"[Main]\nName=Value\nNumber=12\nFlag=1\n\n[Other]\n; comment\nKey = spaced = value\n",
    "crlf_bom.ini": b"\xef\xbb\xbf[A]\r\nx=1\r\n[A]\r\ny=\r\n",
})
write("platform/data", "fuzz_platform_data_dbase", {
    "memo_db3.dbf": read("tests/fixtures/data/memo_db3.dbf"),
    "vfp_types.dbf": read("tests/fixtures/data/vfp_types.dbf"),
    "cp866.dbf": read("tests/fixtures/data/cp866.dbf"),
})
print("seeds written")
