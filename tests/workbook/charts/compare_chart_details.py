#!/usr/bin/python3
"""Compares what the model holds of the charts of .xlsx files (xlsx-chart-details, JSON) with what
python3-openpyxl reads from the same chart parts (chart_details of tests/tools/xlsx_chart_oracle.py):
each axis (id, crossing id, position, minimum, maximum, crosses, crossesAt, deleted), the legend
position, the data-label show flags, and per series the trendline kind, the error bars (direction,
type, value type, value) and the marker (symbol, size).

compare_chart_details.py DETAILS KNOWN [--verbose] FILE...

The program runs once over all files. Every difference is counted by kind ("axis.min", "marker.size",
"chart-count", ...) with an example; KNOWN lists kinds with their reasons ("KIND<TAB>reason"); a kind it
does not list is printed as "unexplained" and the exit code is 1, and so is a known kind that no file
shows any more (the list must stay true).
"""
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import compare_support  # noqa: E402
import xlsx_chart_oracle  # noqa: E402

AXIS_FIELDS = ("crossAx", "pos", "min", "max", "crosses", "crossesAt", "deleted")
LABEL_FLAGS = ("showLegendKey", "showVal", "showCatName", "showSerName", "showPercent", "showBubbleSize")


def same(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool) \
            and not isinstance(b, bool):
        return math.isclose(a, b, rel_tol=1e-12, abs_tol=0.0)
    return a == b


def empty_marker(m):
    return m is not None and m.get("symbol") in (None, "auto") and m.get("size") is None


def compare_chart(ours, theirs, note):
    where = "sheet %d chart %d" % (theirs["sheet"], theirs["chart"])
    if not same(ours["legend"], theirs["legend"]):
        note("legend", where, ours["legend"], theirs["legend"])
    oa = {(a["kind"], a["id"]): a for a in ours["axes"]}
    ta = {(a["kind"], a["id"]): a for a in theirs["axes"]}
    if sorted(oa) != sorted(ta):
        note("axis-set", where, sorted(oa), sorted(ta))
    for key in sorted(set(oa) & set(ta)):
        for f in AXIS_FIELDS:
            if not same(oa[key][f], ta[key][f]):
                note("axis." + f, "%s axis %s %d" % (where, key[0], key[1]), oa[key][f], ta[key][f])
    ol = {(d["group"], d["series"]): d for d in ours["dataLabels"]}
    tl = {(d["group"], d["series"]): d for d in theirs["dataLabels"]}
    if sorted(ol, key=str) != sorted(tl, key=str):
        note("labels-set", where, sorted(ol, key=str), sorted(tl, key=str))
    for key in sorted(set(ol) & set(tl), key=str):
        for f in LABEL_FLAGS:
            if not same(ol[key][f], tl[key][f]):
                note("labels." + f, "%s labels %s" % (where, key), ol[key][f], tl[key][f])
    if len(ours["series"]) != len(theirs["series"]):
        note("series-count", where, len(ours["series"]), len(theirs["series"]))
        return
    for o, t in zip(ours["series"], theirs["series"]):
        at = "%s series %d" % (where, t["index"])
        if not same(o["trendline"], t["trendline"]):
            note("trendline", at, o["trendline"], t["trendline"])
        oe, te = o["errBars"], t["errBars"]
        if (oe is None) != (te is None):
            note("errBars-presence", at, oe, te)
        elif oe is not None:
            for f in ("dir", "type", "valType", "val"):
                if not same(oe[f], te[f]):
                    note("errBars." + f, at, oe[f], te[f])
        om, tm = o["marker"], t["marker"]
        if (om is None) != (tm is None):
            # openpyxl gives a line or scatter series without a marker element an empty marker.
            kind = "marker-empty" if empty_marker(om) or empty_marker(tm) else "marker-presence"
            note(kind, at, om, tm)
        elif om is not None:
            for f in ("symbol", "size"):
                if not same(om[f], tm[f]):
                    # openpyxl reads the symbol "none" as no symbol at all.
                    # A marker without a symbol element stays automatic in the model.
                    kind = "marker." + f
                    if f == "symbol" and tm[f] is None and om[f] in ("none", "auto"):
                        kind = "marker.symbol-" + om[f]
                    note(kind, at, om[f], tm[f])


def main(argv):
    fixed, verbose, files = compare_support.parse_args(argv, 2)
    if not files:
        print(__doc__)
        return 2
    program, known_path = fixed
    known = compare_support.load_known(known_path)
    r = subprocess.run([program] + files, stdout=subprocess.PIPE, check=True)
    model = json.loads(r.stdout.decode("utf-8"))
    kinds = {}

    def note(kind, where, ours, theirs):
        kinds.setdefault(kind, []).append((where, ours, theirs))

    charts = 0
    for path in files:
        theirs = xlsx_chart_oracle.chart_details(path)
        ours = model.get(path, {})
        if "error" in ours:
            note("unreadable", path, ours["error"], "")
            continue
        ours_by = {(c["sheet"], c["chart"]): c for c in ours.get("charts", [])}
        theirs_by = {(c["sheet"], c["chart"]): c for c in theirs}
        if sorted(ours_by) != sorted(theirs_by):
            note("chart-count", os.path.basename(path), sorted(ours_by), sorted(theirs_by))
        for key in sorted(set(ours_by) & set(theirs_by)):
            charts += 1
            compare_chart(ours_by[key], theirs_by[key],
                          lambda kind, where, o, t: note(kind, "%s %s" % (os.path.basename(path), where), o, t))
    bad = compare_support.report_states(kinds, known, verbose, stale=True)
    print("files compared: %d, charts: %d" % (len(files), charts))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
