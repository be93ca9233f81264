// xlsx-chart-details FILE...: prints, as one JSON object, what the model holds of the charts of each
// workbook: for every chart (sheet and chart 1-based, charts in drawing order) its axes, legend
// position, data-label show flags, and per series the trendline kind, the error bars and the marker.
// compare_chart_details.py compares it with what python3-openpyxl reads from the same chart parts.
//
//   {"FILE": {"charts": [{"sheet": 1, "chart": 1, "legend": "r" | null,
//              "axes": [{"kind", "id", "crossAx", "pos", "min", "max", "crosses", "crossesAt", "deleted"}],
//              "dataLabels": [{"group", "series" (null for a group's labels), "showLegendKey", "showVal",
//                              "showCatName", "showSerName", "showPercent", "showBubbleSize"}],
//              "series": [{"index", "trendline", "errBars": {"dir", "type", "valType", "val"} | null,
//                          "marker": {"symbol", "size"} | null}]}]}
//    or {"error": TEXT} for a file that cannot be opened}
// A value the file leaves out is null.
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/json_text.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace {

using namespace workbook;

std::string Quote(const std::string& s) { return tess_test::JsonQuote(s); }

// Gives the shortest decimal text that reads back as the same double, independent of the locale.
// to_chars writes no terminator, so the string ends at the returned pointer.
std::string Num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// An unset flag prints as null, which keeps a value the file leaves out apart from an explicit
// false.
std::string Flag(const std::optional<bool>& b) { return !b ? "null" : *b ? "true" : "false"; }
std::string OptNum(const std::optional<double>& v) { return v ? Num(*v) : "null"; }
// Treats an empty text like a null pointer. Wrapped around Pick, it turns a value outside the
// table into null, where Quote would give an empty string.
std::string OptText(const char* text) { return text && *text ? Quote(text) : "null"; }

// Members in the given order, as a JSON object.
std::string Object(const std::vector<std::pair<const char*, std::string>>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // A length above 1 means that a member already follows the opening brace, so a comma is due.
    if (out.size() > 1) out += ", ";
    // Just the key is quoted here. The value goes in as it stands, so callers must pass finished
    // JSON text: a number, null, a quoted string or a nested object.
    out += Quote(key) + ": " + value;
  }
  return out + "}";
}

// The items must be finished JSON text too, since they are joined without quoting.
std::string Array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ", ";
    out += item;
  }
  return out + "]";
}

// The series argument is JSON text: "null" for the labels of a whole group, or the number of the
// series within the chart.
std::string Labels(size_t group, const std::string& series, const TXlsxChartDLblShared& s) {
  return Object({{"group", std::to_string(group)},
                 {"series", series},
                 {"showLegendKey", Flag(s.ShowLegendKey)},
                 {"showVal", Flag(s.ShowVal)},
                 {"showCatName", Flag(s.ShowCatName)},
                 {"showSerName", Flag(s.ShowSerName)},
                 {"showPercent", Flag(s.ShowPercent)},
                 {"showBubbleSize", Flag(s.ShowBubbleSize)}});
}

// Looks a name up by its position and gives an empty string for a negative or too large value.
// With the five legend positions, 3 gives "r" and 5 gives "".
const char* Pick(const std::vector<const char*>& names, int32_t value) {
  return value >= 0 && static_cast<size_t>(value) < names.size() ? names[static_cast<size_t>(value)] : "";
}

// Collects axes, labels and series as JSON texts and joins them at the end. A chart without a plot
// area still gets its object, with those three arrays empty.
std::string Chart(int32_t sheetNumber, size_t chartNumber, const TXlsxChartSpace& space) {
  // The position of a name in these tables is the numeric value it stands for, so the order must
  // follow the model's values.
  static const std::vector<const char*> kAxisKinds = {"value", "category", "date", "series"};
  static const std::vector<const char*> kAxPos = {"l", "t", "r", "b"};
  static const std::vector<const char*> kLegendPos = {"b", "tr", "t", "r", "l"};
  // The first two values have no name and come out as null; for value 1 the number is printed as
  // crossesAt instead.
  static const std::vector<const char*> kCrosses = {"", "", "autoZero", "max", "min"};
  static const std::vector<const char*> kTrendline = {"exp", "linear", "log", "movingAvg", "poly", "power"};
  static const std::vector<const char*> kErrDir = {"x", "y"};
  static const std::vector<const char*> kErrBarType = {"both", "minus", "plus"};
  static const std::vector<const char*> kErrValType = {"cust", "fixedVal", "percentage", "stdDev", "stdErr"};
  static const std::vector<const char*> kSymbol = {"none", "square", "diamond", "triangle", "x",      "star",
                                                   "dot",  "dash",   "circle",  "plus",     "picture"};
  std::vector<std::string> axes, labels, series;
  const TXlsxChartChartRecord* chart = space.Chart.get();
  const TXlsxChartPlotArea* plot = chart ? chart->PlotArea.get() : nullptr;
  if (plot) {
    // Runs on across the groups: with two series in the first group and one in the second, the
    // indexes are 0, 1 and 2.
    int32_t index = 0;
    for (size_t g = 0; g < plot->ChartGroups.size(); ++g) {
      const TXlsxChartDefinition& group = *plot->ChartGroups[g];
      // The labels of a group go in ahead of those of its series, so the array follows the order
      // of the walk.
      if (group.DLbls) labels.push_back(Labels(g, "null", group.DLbls->Group.Shared));
      for (const auto& s : group.Series) {
        const std::string i = std::to_string(index++);
        if (s->DLbls) labels.push_back(Labels(g, i, s->DLbls->Group.Shared));
        std::string trendline = "null", errBars = "null", marker = "null";
        // A series of a kind without trendline and error bars fails the cast and keeps null for
        // both.
        if (const auto* e = dynamic_cast<const TXlsxChartSerBaseWithAxisAndErrBars*>(s.get())) {
          if (e->Trendline)
            trendline = Quote(Pick(kTrendline, static_cast<int32_t>(e->Trendline->TrendlineType)));
          // A series may carry error bars in both directions; the last ones read are compared.
          const TXlsxChartErrBars* last = nullptr;
          for (const auto& bars : e->ErrBars)
            if (bars) last = bars.get();
          if (last)
            errBars = Object({{"dir", Quote(Pick(kErrDir, static_cast<int32_t>(last->ErrDir)))},
                              {"type", Quote(Pick(kErrBarType, static_cast<int32_t>(last->ErrBarType)))},
                              {"valType", Quote(Pick(kErrValType, static_cast<int32_t>(last->ErrValType)))},
                              {"val", Num(last->Val)}});
        }
        // The marker is looked up in line, scatter and radar series; for another kind the pointer
        // stays null, and so does the output.
        const TXlsxChartMarker* m = nullptr;
        if (const auto* l = dynamic_cast<const TXlsxChartLineSer*>(s.get())) m = l->Marker.get();
        if (const auto* sc = dynamic_cast<const TXlsxChartScatterSer*>(s.get())) m = sc->Marker.get();
        if (const auto* r = dynamic_cast<const TXlsxChartRadarSer*>(s.get())) m = r->Marker.get();
        // An automatic marker prints "auto" whatever its symbol value, and a size of 0 counts as
        // left out.
        if (m)
          marker = Object({{"symbol", m->Automatic ? Quote("auto") : OptText(Pick(kSymbol, m->Symbol))},
                           {"size", m->Size ? std::to_string(m->Size) : "null"}});
        series.push_back(
            Object({{"index", i}, {"trendline", trendline}, {"errBars", errBars}, {"marker", marker}}));
      }
    }
    for (const auto& a : plot->Axes) {
      // An axis may come without scaling, and then both its limits print as null.
      const TXlsxChartScaling* sc = a->Scaling.get();
      axes.push_back(Object({{"kind", Quote(Pick(kAxisKinds, static_cast<int32_t>(a->Kind)))},
                             {"id", std::to_string(a->AxId)},
                             {"crossAx", std::to_string(a->CrossAx)},
                             {"pos", Quote(Pick(kAxPos, a->AxPos))},
                             {"min", OptNum(sc ? sc->Min : std::nullopt)},
                             {"max", OptNum(sc ? sc->Max : std::nullopt)},
                             {"crosses", OptText(Pick(kCrosses, a->Crosses))},
                             {"crossesAt", a->Crosses == 1 ? Num(a->CrossesAt) : "null"},
                             {"deleted", a->Delete ? "true" : "false"}}));
    }
  }
  // No legend gives null, whereas a legend with a position outside the table gives an empty
  // string.
  const TXlsxChartLegend* legend = chart ? chart->Legend.get() : nullptr;
  return Object({{"sheet", std::to_string(sheetNumber)},
                 {"chart", std::to_string(chartNumber)},
                 {"legend", legend ? Quote(Pick(kLegendPos, legend->LegendPos)) : "null"},
                 {"axes", Array(axes)},
                 {"dataLabels", Array(labels)},
                 {"series", Array(series)}});
}

// A failure to open becomes an error object in the result, so the remaining files are still
// reported.
std::string Workbook(const char* path) {
  TXlsFile xls;
  xls.RecoveryMode = true;  // as the program opens workbooks
  try {
    xls.Open(path);
  } catch (const EVadiDazException& e) {
    // This exception carries its message in UTF-16, which has to become UTF-8 before it is quoted.
    return Object({{"error", Quote(rtl::Utf16ToUtf8(e.Message()))}});
  } catch (const std::exception& e) {
    return Object({{"error", Quote(e.what())}});
  }
  std::vector<std::string> charts;
  // Sheets are numbered from 1, so the count itself is the last valid number.
  for (int32_t n = 1; n <= xls.SheetCount(); ++n) {
    const TSheet& sheet = TXlsFileInternals::GetSheet(xls, n);
    // The chart number comes from the slot, so an empty slot is skipped but still counted: if the
    // first is empty, the second prints as chart 2.
    for (size_t c = 0; c < sheet.XlsxCharts.size(); ++c)
      if (const TXlsxChartSpace* space = sheet.XlsxCharts[c].get()) charts.push_back(Chart(n, c + 1, *space));
  }
  return Object({{"charts", Array(charts)}});
}

}  // namespace

// Builds the whole object before printing it, with the paths as given for keys. The exit code is 0
// even when a file could not be opened; the error stands in the output. Without arguments the
// output is an empty object.
int main(int argc, char** argv) {
  std::string out = "{";
  for (int i = 1; i < argc; ++i) {
    if (i > 1) out += ",\n";
    out += Quote(argv[i]) + ": " + Workbook(argv[i]);
  }
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
