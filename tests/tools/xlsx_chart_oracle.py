#!/usr/bin/python3
"""What python3-openpyxl reads from the chart parts of an .xlsx, as tab-separated lines.

xlsx_chart_oracle.py [--values] [--details] FILE

The charts of each sheet are found in drawing order (the sheet's drawing parts, the chart frames in
document order; a chart sheet's drawing gives its one chart) and each chart part is read by openpyxl's
chart-space reader (a black box). Lines, fields escaped as the workbook dump escapes them:
    series SHEET CHART INDEX NAMEREF CATREF VALREF          (formula texts without "=", or the literal name)
    value SHEET CHART INDEX cat|val IDX VALUE               (--values: the cached points; numbers sorted by idx)
    axis SHEET CHART KIND ID CROSSAX POS MIN MAX CROSSES CROSSESAT DELETE   (--details, sorted)
    legend SHEET CHART POS                                  (--details; "none" without a legend)
    dlbls SHEET CHART GROUP SERIES-or-- LEGENDKEY VAL CAT SER PERCENT BUBBLE  (--details; 1, 0 or empty)
    trendline SHEET CHART INDEX TYPE                        (--details)
    errbars SHEET CHART INDEX DIR TYPE VALTYPE VAL          (--details)
    marker SHEET CHART INDEX SYMBOL SIZE                    (--details)
SHEET and CHART are 1-based, INDEX the 0-based position of the series in its chart (groups in document
order). Numbers are written in their shortest form ("100" for 100.0).
"""
import posixpath
import sys
import warnings
import zipfile
from xml.etree import ElementTree

from openpyxl.chart.chartspace import ChartSpace
from openpyxl.xml.functions import fromstring

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
CHART = "http://schemas.openxmlformats.org/drawingml/2006/chart"


def field(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def num(x):
    if x is None:
        return ""
    x = float(x)
    if x == int(x) and abs(x) < 1e15:
        return str(int(x))
    return repr(x)


def flag(b):
    return "" if b is None else ("1" if b else "0")


def rels(z, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    out = {}
    if path not in z.namelist():
        return out
    for r in ElementTree.fromstring(z.read(path)).findall("{%s}Relationship" % PKG):
        if r.get("TargetMode") == "External":
            continue
        target = r.get("Target")
        full = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
        out[r.get("Id")] = (r.get("Type").rsplit("/", 1)[-1], full)
    return out


def charts_by_sheet(z):
    wb_part = "xl/workbook.xml"
    for r in ElementTree.fromstring(z.read("_rels/.rels")).findall("{%s}Relationship" % PKG):
        if r.get("Type").endswith("/officeDocument"):
            wb_part = r.get("Target").lstrip("/")
    wb_rels = rels(z, wb_part)
    root = ElementTree.fromstring(z.read(wb_part))
    result = []
    for sheet in root.iter("{%s}sheet" % MAIN):
        charts = []
        kind_part = wb_rels.get(sheet.get("{%s}id" % REL))
        if kind_part and kind_part[1] in z.namelist():
            part = kind_part[1]
            sheet_rels = rels(z, part)
            for el in ElementTree.fromstring(z.read(part)).iter("{%s}drawing" % MAIN):
                d = sheet_rels.get(el.get("{%s}id" % REL))
                if not d or d[1] not in z.namelist():
                    continue
                d_rels = rels(z, d[1])
                for c in ElementTree.fromstring(z.read(d[1])).iter("{%s}chart" % CHART):
                    target = d_rels.get(c.get("{%s}id" % REL))
                    charts.append(target[1] if target else None)
        result.append(charts)
    return result


def ref(obj):
    if obj is None:
        return ""
    for attr in ("strRef", "numRef", "multiLvlStrRef"):
        r = getattr(obj, attr, None)
        if r is not None and r.f is not None:
            return r.f.lstrip("=")
    v = getattr(obj, "v", None)
    return v if isinstance(v, str) else ""


def points(obj):
    if obj is None:
        return []
    for attr, cache in (("numRef", "numCache"), ("numLit", None), ("strRef", "strCache"), ("strLit", None)):
        r = getattr(obj, attr, None)
        if r is None:
            continue
        data = getattr(r, cache) if cache else r
        if data is None:
            return []
        pts = [(p.idx, p.v) for p in (data.pt or [])]
        if attr.startswith("num"):
            pts.sort(key=lambda p: p[0])
            return [(i, num(v) if v is not None else "") for i, v in pts]
        return [(i, "" if v is None or v == "None" else str(v)) for i, v in pts]
    return []


def chart_lines(path, values=False, details=False):
    lines, axes = [], []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        z = zipfile.ZipFile(path)
        for si, charts in enumerate(charts_by_sheet(z), 1):
            for ci, part in enumerate(charts, 1):
                if part is None or part not in z.namelist():
                    continue
                try:
                    cs = ChartSpace.from_tree(fromstring(z.read(part)))
                except Exception:
                    continue
                if cs.chart is None or cs.chart.plotArea is None:
                    continue
                plot = cs.chart.plotArea
                index = 0
                for gi, group in enumerate(plot._charts):
                    if details and group.dLbls is not None:
                        d = group.dLbls
                        lines.append("\t".join(["dlbls", str(si), str(ci), str(gi), "-"] + [
                            flag(d.showLegendKey), flag(d.showVal), flag(d.showCatName), flag(d.showSerName),
                            flag(d.showPercent), flag(d.showBubbleSize)]))
                    for s in group.ser or []:
                        cat = s.cat if s.cat is not None else getattr(s, "xVal", None)
                        val = s.val if s.val is not None else getattr(s, "yVal", None)
                        lines.append("\t".join(["series", str(si), str(ci), str(index),
                                                field(ref(s.tx)), field(ref(cat)), field(ref(val))]))
                        if values:
                            for kind, src in (("cat", cat), ("val", val)):
                                for i, v in points(src):
                                    lines.append("\t".join(["value", str(si), str(ci), str(index), kind, str(i),
                                                            field(v)]))
                        if details:
                            if s.dLbls is not None:
                                d = s.dLbls
                                lines.append("\t".join(["dlbls", str(si), str(ci), str(gi), str(index)] + [
                                    flag(d.showLegendKey), flag(d.showVal), flag(d.showCatName),
                                    flag(d.showSerName), flag(d.showPercent), flag(d.showBubbleSize)]))
                            if s.trendline is not None:
                                lines.append("\t".join(["trendline", str(si), str(ci), str(index),
                                                        s.trendline.trendlineType or ""]))
                            if s.errBars is not None:
                                e = s.errBars
                                lines.append("\t".join(["errbars", str(si), str(ci), str(index), e.errDir or "",
                                                        e.errBarType or "", e.errValType or "", num(e.val)]))
                            if s.marker is not None and group.tagname in ("lineChart", "line3DChart", "stockChart",
                                                                            "scatterChart", "radarChart"):
                                lines.append("\t".join(["marker", str(si), str(ci), str(index),
                                                        s.marker.symbol or "", num(s.marker.size)]))
                        index += 1
                if details:
                    leg = cs.chart.legend
                    lines.append("\t".join(["legend", str(si), str(ci), leg.legendPos if leg is not None else "none"]))
                    kinds = {"valAx": "value", "catAx": "category", "dateAx": "date", "serAx": "series"}
                    for a in plot._axes:
                        if True:
                            kind = kinds.get(a.tagname, a.tagname)
                            sc = a.scaling
                            axes.append("\t".join([
                                "axis", str(si), str(ci), kind, str(a.axId), str(a.crossAx), a.axPos or "",
                                num(sc.min if sc is not None else None), num(sc.max if sc is not None else None),
                                a.crosses or "", num(a.crossesAt), "1" if a.delete else "0"]))
    return lines + sorted(axes)


def chart_details(path):
    """The charts of the file as dicts, as xlsx-chart-details prints them (compare_chart_details.py):
    sheet, chart, legend position (None without a legend), axes (kind, id, crossAx, pos, min, max,
    crosses, crossesAt, deleted), data labels (group, series or None, the six show flags: True, False
    or None) and per series the trendline kind, the error bars (dir, type, valType, val) and the
    marker (symbol, size); values the file leaves out are None."""
    kinds = {"valAx": "value", "catAx": "category", "dateAx": "date", "serAx": "series"}
    flags = ("showLegendKey", "showVal", "showCatName", "showSerName", "showPercent", "showBubbleSize")
    out = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        z = zipfile.ZipFile(path)
        for si, charts in enumerate(charts_by_sheet(z), 1):
            for ci, part in enumerate(charts, 1):
                if part is None or part not in z.namelist():
                    continue
                try:
                    cs = ChartSpace.from_tree(fromstring(z.read(part)))
                except Exception:
                    continue
                chart = {"sheet": si, "chart": ci, "legend": None, "axes": [], "dataLabels": [], "series": []}
                out.append(chart)
                if cs.chart is None:
                    continue
                if cs.chart.legend is not None:
                    chart["legend"] = cs.chart.legend.legendPos
                plot = cs.chart.plotArea
                if plot is None:
                    continue

                def labels(group, series, d):
                    item = {"group": group, "series": series}
                    for f in flags:
                        v = getattr(d, f)
                        item[f] = None if v is None else bool(v)
                    return item

                index = 0
                for gi, group in enumerate(plot._charts):
                    if group.dLbls is not None:
                        chart["dataLabels"].append(labels(gi, None, group.dLbls))
                    for s in group.ser or []:
                        if s.dLbls is not None:
                            chart["dataLabels"].append(labels(gi, index, s.dLbls))
                        item = {"index": index, "trendline": None, "errBars": None, "marker": None}
                        if s.trendline is not None:
                            item["trendline"] = s.trendline.trendlineType
                        if s.errBars is not None:
                            e = s.errBars
                            item["errBars"] = {"dir": e.errDir, "type": e.errBarType, "valType": e.errValType,
                                               "val": None if e.val is None else float(e.val)}
                        # openpyxl gives every series class a marker; only these groups draw one.
                        if s.marker is not None and group.tagname in ("lineChart", "line3DChart", "stockChart",
                                                                        "scatterChart", "radarChart"):
                            item["marker"] = {"symbol": s.marker.symbol,
                                              "size": None if s.marker.size is None else int(s.marker.size)}
                        chart["series"].append(item)
                        index += 1
                for a in plot._axes:
                    sc = a.scaling
                    chart["axes"].append({
                        "kind": kinds.get(a.tagname, a.tagname), "id": int(a.axId), "crossAx": int(a.crossAx),
                        "pos": a.axPos, "min": None if sc is None or sc.min is None else float(sc.min),
                        "max": None if sc is None or sc.max is None else float(sc.max), "crosses": a.crosses,
                        "crossesAt": None if a.crossesAt is None else float(a.crossesAt),
                        "deleted": bool(a.delete)})
    return out


def main(argv):
    files = [a for a in argv[1:] if not a.startswith("--")]
    if len(files) != 1:
        print(__doc__)
        return 2
    for line in chart_lines(files[0], values="--values" in argv, details="--details" in argv):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
