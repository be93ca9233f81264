#!/usr/bin/python3
"""Compares the shapes of an .xls as tesselyn-dump lists them (object lines at their cells, shapefill
lines with the fill each shape's properties give) with LibreOffice's flat-ODS conversion of the same
file: the cell each shape stands in, its draw:fill-color and its draw:opacity, in drawing order.

  compare_shape_fills.py DUMP FILE.xls FILE_lo.fods
Exit 0 when both lists are equal, 1 otherwise (the differences printed).
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

from compare_support import cell_name as cell_text

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
}
SHAPES = {"{%s}%s" % (NS["draw"], k) for k in ("custom-shape", "rect", "ellipse")}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def oracle(fods):
    root = ET.parse(fods).getroot()
    fills = {}
    for st in root.iter(q("style", "style")):
        if st.get(q("style", "family")) != "graphic":
            continue
        gp = st.find(q("style", "graphic-properties"))
        if gp is None:
            continue
        fills[st.get(q("style", "name"))] = (gp.get(q("draw", "fill-color"), "").lower(),
                                             gp.get(q("draw", "opacity"), "100%"))
    shapes = []
    for table in root.iter(q("table", "table")):
        row = 0
        for tr in table.iter(q("table", "table-row")):
            col = 0
            for tc in tr:
                if tc.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                    continue
                for el in tc.iter():
                    if el.tag in SHAPES:
                        color, opacity = fills.get(el.get(q("draw", "style-name")), ("", "100%"))
                        shapes.append((int(el.get(q("draw", "z-index"), "0")), cell_text(row, col), color, opacity))
                col += int(tc.get(q("table", "number-columns-repeated"), "1"))
            row += int(tr.get(q("table", "number-rows-repeated"), "1"))
    return [s[1:] for s in sorted(shapes)]


def ours(dump, xls):
    out = subprocess.run([dump, "--parts", "object,shapefill", xls], check=True, capture_output=True,
                         text=True, timeout=300).stdout
    cells, fills = {}, {}
    for line in out.splitlines():
        f = line.split("\t")
        if f[0] == "object":
            cells[(f[1], int(f[2]))] = f[4]
        elif f[0] == "shapefill":
            fills[(f[1], int(f[2]))] = (f[3], f[4])
    return [(cells[k],) + fills.get(k, ("", "")) for k in sorted(cells)]


def main(dump, xls, fods):
    want, got = oracle(fods), ours(dump, xls)
    if want == got and want:
        print("%d shapes equal" % len(want))
        return 0
    print("LibreOffice: %s\ntesselyn-dump: %s" % (want, got))
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
