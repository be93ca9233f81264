#!/usr/bin/python3
"""Writes python3-openpyxl's reading of what xlsx sheets carry beside their cells, as the dump lines
compare_sheet_features.py compares with tesselyn-dump's (so the comparison test never runs openpyxl).

  make_sheet_features_oracle.py OUT.jsonl ROOT [ROOT...]

ROOT is a folder (every .xlsx family file below it) or one file. One JSON object per line and file, its
name relative to the folder (a file root: its base name):
  {"file": NAME, "refused": EXCEPTION}      openpyxl does not open it
  {"file": NAME, "lines": [LINE, ...]}
with these lines (N the 1-based sheet, tabs between fields):
  validation N RANGE TYPE OPERATOR FORMULA1 FORMULA2 ALLOWBLANK   one per range of each rule
  link N A1 TARGET[#LOCATION]                                     the first cell of each hyperlink
  protection N ITEMS                                              as the dump writes it
  page N landscape|portrait
  page N margins LEFT RIGHT TOP BOTTOM HEADER FOOTER              only when the sheet states margins
  page N setup PAPER SCALE FITWxFITH FIRST OPTIONS XDPIxYDPI COPIES  when the sheet has a page setup
  page N header|footer|evenheader|evenfooter|firstheader|firstfooter TEXT   each text that is not empty,
                                                                  as openpyxl writes it back
Whether a sheet states margins or a page setup is read from its XML (openpyxl gives defaults for both).
Run it again after the real-file folder changes:
  make_sheet_features_oracle.py tests/workbook/xlsx/sheet_features_oracle.jsonl tests/fixtures/real \\
      tests/fixtures/workbook/sheetrules.xlsx tests/fixtures/workbook/sheetparts.xlsx"""
import json
import os
import re
import sys
import warnings
import zipfile

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
from openpyxl.utils.cell import range_boundaries, get_column_letter  # noqa: E402

EXTENSIONS = (".xlsx", ".xlsm", ".xltx", ".xltm")

FLAGS = [("ProtectContents", "sheet", False, False), ("ProtectObjects", "objects", False, False),
         ("ProtectScenarios", "scenarios", False, False), ("AllowFormatCells", "formatCells", True, True),
         ("AllowFormatColumns", "formatColumns", True, True), ("AllowFormatRows", "formatRows", True, True),
         ("AllowInsertColumns", "insertColumns", True, True), ("AllowInsertRows", "insertRows", True, True),
         ("AllowInsertHyperlinks", "insertHyperlinks", True, True),
         ("AllowDeleteColumns", "deleteColumns", True, True), ("AllowDeleteRows", "deleteRows", True, True),
         ("AllowSelectLockedCells", "selectLockedCells", True, False), ("AllowSort", "sort", True, True),
         ("AllowAutoFilter", "autoFilter", True, True), ("AllowPivotTables", "pivotTables", True, True),
         ("AllowSelectUnlockedCells", "selectUnlockedCells", True, False)]


def field(text):
    return str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def num(v):
    """A margin to ten significant digits, as the dump writes margins."""
    return "%.10g" % float(v)


def first_cell(ref):
    ref = ref.split()[0].replace("$", "")
    return ref.split(":")[0]


def sheet_xml(z, wb, ws):
    """The sheet part's XML text, found through the workbook's relationships."""
    try:
        rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8", "replace")
        book = z.read("xl/workbook.xml").decode("utf-8", "replace")
    except KeyError:
        return ""
    for m in re.finditer(r"<(?:\w+:)?sheet\b[^>]*>", book):
        tag = m.group(0)
        name = re.search(r'\bname="([^"]*)"', tag)
        rid = re.search(r'\br:id="([^"]*)"|\b\w+:id="([^"]*)"', tag)
        if not name or not rid:
            continue
        from xml.sax.saxutils import unescape
        if unescape(name.group(1), {"&quot;": '"', "&apos;": "'"}) != ws.title:
            continue
        rid = rid.group(1) or rid.group(2)
        rel = re.search(r'<Relationship\b[^>]*\bId="%s"[^>]*>' % re.escape(rid), rels)
        if not rel:
            return ""
        target = re.search(r'\bTarget="([^"]*)"', rel.group(0)).group(1)
        path = target.lstrip("/") if target.startswith("/") else "xl/" + target
        try:
            return z.read(path).decode("utf-8", "replace")
        except KeyError:
            return ""
    return ""


def option_word(ps):
    o = 0
    orientation = ps.orientation or "default"
    if ps.pageOrder == "overThenDown":
        o |= 0x1
    if orientation == "portrait":
        o |= 0x2
    if ps.usePrinterDefaults is False:
        o |= 0x4
    if ps.blackAndWhite:
        o |= 0x8
    if ps.draft:
        o |= 0x10
    if ps.cellComments and ps.cellComments != "none":
        o |= 0x20
    if orientation == "default":
        o |= 0x40
    if ps.useFirstPageNumber:
        o |= 0x80
    if ps.cellComments == "atEnd":
        o |= 0x200
    o |= {"blank": 1, "dash": 2, "NA": 3}.get(ps.errors, 0) << 10
    return o


def sheet_lines(n, ws, xml):
    out = []
    for dv in ws.data_validations.dataValidation:
        f1 = "=" + dv.formula1 if dv.formula1 else ""
        f2 = "=" + dv.formula2 if dv.formula2 else ""
        for r in str(dv.sqref).split():
            out.append("validation\t%d\t%s\t%s\t%s\t%s\t%s\t%d" % (
                n, r, dv.type or "none", dv.operator or "between", field(f1), field(f2), 1 if dv.allow_blank else 0))
    seen = set()
    # The cells that exist (a sheet's dimension may span a million rows).
    for cell in list(ws._cells.values()):
        link = cell.hyperlink
        if link is None or link.ref in seen:
            continue
        seen.add(link.ref)
        target = link.target or ""
        if target.lower().startswith("file:///"):
            target = target[8:]
        if link.location:
            target += "#" + link.location
        out.append("link\t%d\t%s\t%s" % (n, first_cell(link.ref), field(target)))
    p = ws.protection
    items = []
    for name, attr, inverted, default in FLAGS:
        v = getattr(p, attr)
        v = default if v is None else bool(v)
        if (not v) if inverted else v:
            items.append(name)
    if p.password:
        items.append("password=%04X" % (int(p.password, 16) & 0xFFFF))
    elif p.hashValue:
        items.append("hash=" + (p.algorithmName or ""))
    for r in getattr(ws, "protected_ranges", []):
        item = "range=%s[%s]" % (r.name, " ".join(str(r.sqref).split()))
        if r.password:
            item += "[password=%s]" % r.password
        items.append(item)
    if p.sheet or p.password or p.hashValue or getattr(ws, "protected_ranges", []):
        out.append("protection\t%d\t%s" % (n, field(",".join(items))))
    ps = ws.page_setup
    has_setup = re.search(r"<(?:\w+:)?pageSetup\b", xml) is not None
    landscape = has_setup and ps.usePrinterDefaults is not False and ps.orientation == "landscape"
    out.append("page\t%d\t%s" % (n, "landscape" if landscape else "portrait"))
    if has_setup and ps.usePrinterDefaults is not False:
        def dpi(v):
            v = int(v) if v is not None else 600
            return v if 0 <= v <= 65535 else 600
        first = (int(ps.firstPageNumber) if ps.firstPageNumber is not None else 1) & 0xFFFF
        first = first - 0x10000 if first >= 0x8000 else first
        out.append("page\t%d\tsetup\t%d\t%d\t%dx%d\t%d\t%04X\t%dx%d\t%d" % (
            n, int(ps.paperSize or 1), int(ps.scale or 100), int(ps.fitToWidth if ps.fitToWidth is not None else 1),
            int(ps.fitToHeight if ps.fitToHeight is not None else 1), first, option_word(ps),
            dpi(ps.horizontalDpi), dpi(ps.verticalDpi), int(ps.copies or 1)))
    hf = ws.HeaderFooter
    for kind, attr in (("header", "oddHeader"), ("footer", "oddFooter"), ("evenheader", "evenHeader"),
                       ("evenfooter", "evenFooter"), ("firstheader", "firstHeader"),
                       ("firstfooter", "firstFooter")):
        text = str(getattr(hf, attr)) if getattr(hf, attr) is not None else ""
        if text:
            out.append("page\t%d\t%s\t%s" % (n, kind, field(text)))
    if re.search(r"<(?:\w+:)?pageMargins\b", xml):
        m = ws.page_margins
        out.append("page\t%d\tmargins\t%s\t%s\t%s\t%s\t%s\t%s" % (
            n, num(m.left), num(m.right), num(m.top), num(m.bottom), num(m.header), num(m.footer)))
    return out


def read(path):
    wb = openpyxl.load_workbook(path)
    lines = []
    with zipfile.ZipFile(path) as z:
        for n, ws in enumerate(wb.worksheets, 1):
            if ws.__class__.__name__ != "Worksheet":
                continue
            # The dump numbers every sheet; openpyxl's chart sheets are not in worksheets.
            index = wb.sheetnames.index(ws.title) + 1
            lines += sheet_lines(index, ws, sheet_xml(z, wb, ws))
    return lines


def main():
    out_path, roots = sys.argv[1], sys.argv[2:]
    entries = []
    for root in roots:
        if os.path.isfile(root):
            entries.append((os.path.basename(root), root))
            continue
        for folder, _, files in os.walk(root):
            for f in files:
                if f.lower().endswith(EXTENSIONS):
                    full = os.path.join(folder, f)
                    entries.append((os.path.relpath(full, root), full))
    with open(out_path, "w", encoding="utf-8") as out:
        for name, full in sorted(entries):
            try:
                record = {"file": name, "lines": read(full)}
            except Exception as e:  # noqa: BLE001 - any refusal is recorded as such
                record = {"file": name, "refused": type(e).__name__}
            out.write(json.dumps(record, ensure_ascii=False, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
