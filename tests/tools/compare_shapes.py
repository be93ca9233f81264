#!/usr/bin/python3
"""Compares the `shape` lines of the workbook dump of .xlsx files with the drawing XML itself.

compare_shapes.py DUMP KNOWN [--verbose] FILE...

The package is read here with zipfile and xml.etree only (a black box: nothing of the program is
used). For each sheet, the anchors of its drawing parts give the top-level objects in document order
(the first Choice of an AlternateContent taken); the chart frame of a chart sheet is no object of the
sheet, the shapes drawn over its chart are, and the shapes that stand for a form control of the sheet
are not. Per object the crop of a picture
(srcRect, in 1/100000), the number of stops of a gradient fill (the shape's own, else the theme fill
its style names), the click hyperlink's target, the text link (textlink or the camera tool's range)
and each text run's text with its b, i and sz flags and its colour when the run's fill is an RGB colour
must equal the dump's. Every difference is counted by kind with an example; KNOWN lists kinds with their
reasons ("KIND<TAB>reason"); a kind it does not list is printed as "unexplained" and the exit code is
1. A file the dump cannot open, and an encrypted package, are passed over.
"""
import posixpath
import sys
import zipfile
from xml.etree import ElementTree

import compare_support

REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
A_STRICT = "http://purl.oclc.org/ooxml/drawingml/main"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
CHART_URIS = ("http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart")
CAMERA_URI = "{84589F7E-364E-4C9E-8A38-B11213B215E9}"
COMPAT_URI = "{63B3BB69-23CF-44E3-9099-C40C66FF867C}"
OBJECTS = ("sp", "pic", "graphicFrame", "grpSp", "cxnSp")


def local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def resolve(base, target):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(posixpath.dirname(base), target))


def rels_of(z, part):
    name = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    try:
        root = ElementTree.fromstring(z.read(name))
    except Exception:
        return {}
    return {r.get("Id"): (r.get("Type", ""), r.get("Target", ""), r.get("TargetMode", ""))
            for r in root.iter("{%s}Relationship" % REL_NS)}


def attr(e, name):
    """An attribute by local name, whatever its namespace."""
    for k, v in e.attrib.items():
        if local(k) == name:
            return v
    return None


def children(e):
    """The element children with every AlternateContent replaced by its first Choice (else Fallback)."""
    out = []
    for c in e:
        if local(c.tag) == "AlternateContent":
            branch = next((b for b in c if local(b.tag) == "Choice"), None)
            if branch is None:
                branch = next((b for b in c if local(b.tag) == "Fallback"), None)
            if branch is not None:
                out += children(branch)
        else:
            out.append(c)
    return out


def child(e, name):
    return next((c for c in children(e) if local(c.tag) == name), None) if e is not None else None


def fraction(text):
    if text is None or text == "":
        return 0.0
    if text.endswith("%"):
        return float(text[:-1]) / 100.0
    return float(text) / 100000.0


def theme_fills(z, main):
    """The gradient stop counts of the theme's fill style list (0 for a fill that is no gradient)."""
    for _i, (ty, t, m) in rels_of(z, main).items():
        if ty.endswith("/theme") and m != "External":
            try:
                root = ElementTree.fromstring(z.read(resolve(main, t)))
            except Exception:
                return []
            lst = next((e for e in root.iter() if local(e.tag) == "fillStyleLst"), None)
            if lst is None:
                return []
            return [gradient_stops(f) for f in lst if local(f.tag) in (
                "noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill")]
    return []


def gradient_stops(fill):
    if local(fill.tag) != "gradFill":
        return 0
    lst = child(fill, "gsLst")
    return 0 if lst is None else sum(1 for g in children(lst) if local(g.tag) == "gs")


def object_facts(obj, rels, fills):
    kind = local(obj.tag)
    facts = {"crop": "0,0,0,0", "stops": 0, "link": "-", "textlink": "-", "runs": "-"}
    nv = next((c for c in children(obj) if local(c.tag).startswith("nv")), None)
    cnv = child(nv, "cNvPr")
    click = child(cnv, "hlinkClick")
    if click is not None:
        rid = attr(click, "id")
        if rid and rid in rels:
            facts["link"] = rels[rid][1]
    if kind == "sp" and attr(obj, "textlink"):
        facts["textlink"] = attr(obj, "textlink")
    if kind == "pic":
        picpr = child(nv, "cNvPicPr")
        for ext in picpr.iter() if picpr is not None else []:
            if local(ext.tag) == "ext" and ext.get("uri") == CAMERA_URI:
                tool = next((t for t in ext.iter() if local(t.tag) == "cameraTool"), None)
                if tool is not None and tool.get("cellRange"):
                    facts["textlink"] = tool.get("cellRange")
        src = child(child(obj, "blipFill"), "srcRect")
        if src is not None:
            facts["crop"] = ",".join(str(round(fraction(src.get(k)) * 100000)) for k in ("l", "t", "r", "b"))
    sppr = child(obj, "spPr")
    own = next((c for c in children(sppr) if local(c.tag) in (
        "noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill")), None) if sppr is not None else None
    # The last fill element counts, as later ones replace earlier ones.
    if sppr is not None:
        for c in children(sppr):
            if local(c.tag) in ("noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"):
                own = c
    if own is not None:
        facts["stops"] = gradient_stops(own)
    else:
        ref = child(child(obj, "style"), "fillRef")
        idx = int(ref.get("idx", "0")) if ref is not None else 0
        index = idx - 1 if 1 <= idx <= 999 else -1
        if 0 <= index < len(fills):
            facts["stops"] = fills[index]
    body = child(obj, "txBody")
    if body is not None:
        runs = []
        for p in children(body):
            if local(p.tag) != "p":
                continue
            for r in children(p):
                if local(r.tag) not in ("r", "fld"):
                    continue
                t = child(r, "t")
                text = "".join(t.itertext()) if t is not None else ""
                rpr = child(r, "rPr")
                flags = []
                if rpr is not None:
                    if rpr.get("b") in ("1", "true"):
                        flags.append("b")
                    if rpr.get("i") in ("1", "true"):
                        flags.append("i")
                    if rpr.get("sz"):
                        flags.append("sz=%g" % (int(rpr.get("sz")) / 100.0))
                    fill = child(rpr, "solidFill")
                    rgb = child(fill, "srgbClr")
                    if rgb is not None and len(children(rgb)) == 0 and attr(rgb, "legacySpreadsheetColorIndex") is None:
                        flags.append("#" + rgb.get("val", "").lower())
                    elif fill is not None and len(children(fill)) > 0:
                        flags.append("#?")
                runs.append((text, flags))
        if runs:
            facts["runs"] = runs
    return facts


def user_shapes(z, drawing, drels, data, fills):
    """The objects of the user-shapes part of the chart a chart frame shows."""
    out = []
    ref = next((c for c in data if local(c.tag) == "chart"), None)
    rid = attr(ref, "id") if ref is not None else None
    if rid not in drels:
        return out
    chart = resolve(drawing, drels[rid][1])
    for _i, (ty, t, m) in rels_of(z, chart).items():
        if not ty.endswith("/chartUserShapes") or m == "External":
            continue
        part = resolve(chart, t)
        try:
            root = ElementTree.fromstring(z.read(part))
        except Exception:
            continue
        prels = rels_of(z, part)
        for anchor in children(root):
            if local(anchor.tag) not in ("relSizeAnchor", "absSizeAnchor"):
                continue
            objs = [c for c in children(anchor) if local(c.tag) in OBJECTS]
            if objs:
                obj = objs[-1]
                nv = next((c for c in children(obj) if local(c.tag).startswith("nv")), None)
                cnv = child(nv, "cNvPr")
                out.append((local(obj.tag), cnv.get("name", "") if cnv is not None else "",
                            object_facts(obj, prels, fills)))
    return out


def sheet_objects(z, part, chart_sheet):
    """The top-level objects of the sheet's drawings in document order: (kind, name, facts)."""
    rels = rels_of(z, part)
    try:
        sheet = ElementTree.fromstring(z.read(part))
    except Exception:
        return []
    control_shapes = {c.get("shapeId") for c in sheet.iter() if local(c.tag) in ("control", "oleObject")}
    out = []
    main = next((n for n in z.namelist() if n.endswith("workbook.xml")), "xl/workbook.xml")
    fills = theme_fills(z, main)
    for d in (e for e in sheet.iter() if local(e.tag) == "drawing"):
        rid = attr(d, "id")
        if rid not in rels or rels[rid][2] == "External":
            continue
        drawing = resolve(part, rels[rid][1])
        try:
            root = ElementTree.fromstring(z.read(drawing))
        except Exception:
            continue
        drels = rels_of(z, drawing)
        for anchor in children(root):
            if local(anchor.tag) not in ("absoluteAnchor", "oneCellAnchor", "twoCellAnchor"):
                continue
            objs = [c for c in children(anchor) if local(c.tag) in OBJECTS]
            if not objs:
                continue
            obj = objs[-1]
            kind = local(obj.tag)
            data = next((g for g in obj.iter() if local(g.tag) == "graphicData"), None)
            is_chart = kind == "graphicFrame" and data is not None and data.get("uri") in CHART_URIS
            if chart_sheet and is_chart:
                # The shapes drawn over a chart sheet's chart are objects of the sheet.
                out += user_shapes(z, drawing, drels, data, fills)
                continue
            nv = next((c for c in children(obj) if local(c.tag).startswith("nv")), None)
            cnv = child(nv, "cNvPr")
            compat = [e.get("spid") for e in (cnv.iter() if cnv is not None else []) if local(e.tag) == "compatExt"]
            if any(s and s.replace("_x0000_s", "", 1) in control_shapes for s in compat):
                continue
            name = cnv.get("name", "") if cnv is not None else ""
            out.append((kind, name, object_facts(obj, drels, fills)))
    return out


def package_sheets(path):
    """{1-based sheet: [(kind, name, facts)]}."""
    out = {}
    with zipfile.ZipFile(path) as z:
        main = next((resolve("", t) for _i, (ty, t, _m) in rels_of(z, "").items() if ty.endswith("/officeDocument")),
                    None)
        if not main:
            return out
        book = ElementTree.fromstring(z.read(main))
        rels = rels_of(z, main)
        sheets = [s for s in book.iter() if local(s.tag) == "sheet"]
        for n, s in enumerate(sheets, 1):
            rid = attr(s, "id")
            if rid not in rels:
                continue
            ty, t, _m = rels[rid]
            out[n] = sheet_objects(z, resolve(main, t), ty.endswith("/chartsheet"))
    return out


def parse_runs(field):
    if field == "-":
        return "-"
    runs = []
    for item in compare_support.unescape(field).split("|"):
        text, _, flags = item.rpartition("{")
        flags = flags.rstrip("}")
        runs.append((text, [f for f in flags.split(",") if f]))
    return runs


def runs_agree(ours, theirs):
    if ours == "-" or theirs == "-":
        return ours == theirs
    if len(ours) != len(theirs):
        return False
    for (t1, f1), (t2, f2) in zip(ours, theirs):
        if t1 != t2:
            return False
        # A colour the package gives through the theme is not worked out here.
        if "#?" in f2:
            f1 = [f for f in f1 if not f.startswith("#")]
            f2 = [f for f in f2 if f != "#?"]
        if f1 != f2:
            return False
    return True


def main():
    fixed, verbose, paths = compare_support.parse_args(sys.argv, 2)
    if fixed is None:
        print(__doc__)
        return 2
    dump, known_path = fixed
    known = compare_support.load_known(known_path, optional=True)
    kinds = {}
    files = compare_support.walk_files(paths, (".xlsx", ".xlsm", ".xltx", ".xltm"))
    compared = 0
    compare_support.read_ahead(dump, "shape", files)
    for path in files:
        rows = compare_support.dump_rows(dump, "shape", path, 10)
        if rows is None:
            continue
        if not zipfile.is_zipfile(path):
            continue  # an encrypted package: only the program reads it
        try:
            package = package_sheets(path)
        except Exception as e:
            kinds.setdefault("package-unreadable", []).append("%s: %s" % (path, e))
            continue
        ours = {}
        for f in rows:
            ours.setdefault(int(f[1]), []).append(f)
        for n in sorted(set(ours) | set(package)):
            mine, theirs = ours.get(n, []), package.get(n, [])
            if len(mine) != len(theirs):
                kinds.setdefault("object-count", []).append("%s sheet %d: %d against %d" % (
                    path, n, len(mine), len(theirs)))
                continue
            for f, (kind, name, facts) in zip(mine, theirs):
                compared += 1
                where = "%s sheet %d object %s (%s)" % (path, n, f[2], name)
                if compare_support.unescape(f[4]) != name:
                    kinds.setdefault("name", []).append("%s: %s" % (where, f[4]))
                if f[5] != facts["crop"]:
                    kinds.setdefault("crop", []).append("%s: %s against %s" % (where, f[5], facts["crop"]))
                stops = int(f[6].split(":")[1]) if f[6].startswith("gradient:") else 0
                if stops != facts["stops"]:
                    kinds.setdefault("gradient-stops", []).append("%s: %s against %d" % (where, f[6], facts["stops"]))
                if compare_support.unescape(f[7]) != facts["link"] and not (f[7] == "-" and facts["link"] == "-"):
                    kinds.setdefault("link", []).append("%s: %s against %s" % (where, f[7], facts["link"]))
                if compare_support.unescape(f[8]) != facts["textlink"] and not (f[8] == "-" and facts["textlink"] == "-"):
                    kinds.setdefault("textlink", []).append("%s: %s against %s" % (where, f[8], facts["textlink"]))
                if not runs_agree(parse_runs(f[9]), facts["runs"]):
                    kinds.setdefault("runs", []).append("%s: %s against %s" % (where, f[9], facts["runs"]))
    print("%d objects compared" % compared)
    return 1 if compare_support.report_states(kinds, known, verbose) else 0


if __name__ == "__main__":
    sys.exit(main())
