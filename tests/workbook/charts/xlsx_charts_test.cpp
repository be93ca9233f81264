// xlsx charts: what the chart reader keeps of generated and real workbooks against what openpyxl
// reads from the same chart parts (lines of tests/tools/xlsx_chart_oracle.py, committed beside the
// fixtures), hostile copies that must still open, and small chart parts with the values their
// elements give.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/dump_field.h"
#include "tests/support/real_files.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/charts/chart_style.h"
#include "workbook/charts/xlsx_chart_reader.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet_drawing.h"
#include "workbook/model/xls_shape_xml.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {
namespace {

// Runs the xlsx chart reader over whole workbooks and over small chart parts built as strings,
// then checks the model it fills and the traces it writes. Whole workbooks go through Open, which
// gathers the traces. For the comparison with openpyxl, ModelLines flattens the loaded model into
// tab-separated lines that must equal the stored ones in order. Small parts go through ReadPart or
// ReadPlot without a workbook, so formulas have no tokens there. Trace handlers refer to locals of
// the test or helper that sets them, so each is taken off before those locals are gone.
const std::filesystem::path kXlsxChartsFixtures =
    std::filesystem::path(CHARTS_TESTS) / ".." / ".." / "fixtures" / "xlsx_charts";

// Dump lines are split by tabs, so workbook text passes through the dump escaper after its
// conversion to UTF-8. Numbers and fixed words go into the lines without it.
std::string XlsxChartsField(const std::u16string& text) {
  return tess_test::EscapeDumpField(rtl::Utf16ToUtf8(text));
}

// Called without a format, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 1.5 gives "1.5" and 3.0 gives "3". That shortest form stays far below 64
// characters, so the result needs no check for overflow.
std::string Num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Keeps three states apart: an element that was not given prints as an empty field, not as "0".
// Merging the two would hide whether the reader invented a value.
std::string Flag(const std::optional<bool>& b) { return !b ? "" : *b ? "1" : "0"; }

// Empty fields keep their tab, so the columns stay aligned: Join({"a", "", "b"}) gives a, two tabs
// and b.
std::string Join(std::initializer_list<std::string> fields) {
  std::string out;
  bool first = true;
  for (const std::string& f : fields) {
    // A separate flag is used, not a test for empty output, because the first field may itself be
    // empty. Label flags with only the second one set to true come out as a tab, "1" and four more
    // tabs.
    if (!first) out += "\t";
    out += f;
    first = false;
  }
  return out;
}

// A marker that names no symbol and no size: openpyxl also gives one to line series without a marker
// element; such lines are left out on both sides.
bool EmptyMarker(const std::string& line) {
  // The three free fields are sheet, chart and series. The symbol must be empty or "auto" and the
  // size empty, so a marker with "circle" and no size stays in the comparison, and so does "auto"
  // with a size. The expression is static so that it is compiled once for all lines.
  static const std::regex empty("^marker\t[^\t]*\t[^\t]*\t[^\t]*\t(auto)?\t$");
  return std::regex_match(line, empty);
}

// Quotes around plain sheet names are a writer's choice.
std::string XlsxChartsUnquoted(const std::string& line) {
  // Quotes go only where the name starts with a letter or underscore and goes on with letters,
  // digits, underscores or dots. 'Sheet1'!$A$1 becomes Sheet1!$A$1, while 'My Sheet'!$A$1 keeps
  // its quotes. The same rewrite runs over the model's lines and the stored ones, so neither side
  // has to follow the other's habit.
  static const std::regex plain("'([A-Za-z_][A-Za-z0-9_.]*)'!");
  return std::regex_replace(line, plain, "$1!");
}

// The order of the six flags is part of the line format and must match the stored lines. The
// function serves group labels and series labels alike.
std::string LabelFlags(const TXlsxChartDLblShared& s) {
  return Join({Flag(s.ShowLegendKey), Flag(s.ShowVal), Flag(s.ShowCatName), Flag(s.ShowSerName),
               Flag(s.ShowPercent), Flag(s.ShowBubbleSize)});
}

// The lines of the oracle, made from the model.
std::vector<std::string> ModelLines(TXlsFile& xls) {
  // These tables are indexed directly with the model's enumeration values, so their order must
  // follow those enumerations; a value added in the middle there would shift the words here. In
  // the legend table, for example, index 1 is "tr" and index 3 is "r".
  static const char* kAxisKinds[] = {"value", "category", "date", "series"};
  static const char* kAxPos[] = {"l", "t", "r", "b"};
  static const char* kLegendPos[] = {"b", "tr", "t", "r", "l"};
  // The first two places are empty on purpose. Value 0 means no crossing was given, and value 1
  // means the axis crosses at a number, which the axis line prints in a field of its own.
  static const char* kCrosses[] = {"", "", "autoZero", "max", "min"};
  static const char* kTrendline[] = {"exp", "linear", "log", "movingAvg", "poly", "power"};
  static const char* kErrDir[] = {"x", "y"};
  static const char* kErrBarType[] = {"both", "minus", "plus"};
  static const char* kErrValType[] = {"cust", "fixedVal", "percentage", "stdDev", "stdErr"};
  static const char* kSymbol[] = {"",    "square", "diamond", "triangle", "x",      "star",
                                  "dot", "dash",   "circle",  "plus",     "picture"};
  // Needed to turn the parsed formulas of the series back into reference text.
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  // Axis lines are gathered apart from the others because they are sorted on their own and placed
  // after everything else.
  std::vector<std::string> lines, axes;
  // Sheets and charts are printed counting from 1, groups and series from 0. The stored lines
  // count the same way.
  for (int32_t n = 1; n <= xls.SheetCount(); ++n) {
    const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, n);
    for (size_t c = 0; c < sheet.XlsxCharts.size(); ++c) {
      const TXlsxChartSpace* space = sheet.XlsxCharts[c].get();
      // A chart that could not be loaded leaves a null entry. It is skipped here but still uses up
      // its number, so the charts after it keep their position in the lines.
      if (!space || !space->Chart || !space->Chart->PlotArea) continue;
      const std::string s = std::to_string(n), ch = std::to_string(c + 1);
      const TXlsxChartPlotArea& plot = *space->Chart->PlotArea;
      // Runs through all groups of one chart and is not reset for each group. With two bar series
      // followed by one line series, the line series has index 2.
      int32_t index = 0;
      for (size_t g = 0; g < plot.ChartGroups.size(); ++g) {
        const TXlsxChartDefinition& group = *plot.ChartGroups[g];
        // Labels set on the group itself carry "-" where the labels of a single series carry its
        // index, so the two kinds cannot be confused.
        if (group.DLbls)
          lines.push_back(
              Join({"dlbls", s, ch, std::to_string(g), "-", LabelFlags(group.DLbls->Group.Shared)}));
        for (const auto& series : group.Series) {
          const std::string i = std::to_string(index++);
          const TChartSeriesRefs refs = GetXlsxSeriesRefs(*series, &book);
          lines.push_back(Join({"series", s, ch, i, XlsxChartsField(refs.Name),
                                XlsxChartsField(refs.Categories), XlsxChartsField(refs.Values)}));
          // Multi-level categories get no "value" lines of kind cat. Their reference still appears
          // in the series line above, so they are compared by reference only.
          const bool multiLevel = series->Cat && series->Cat->Kind == TAxDataSourceType::MultiLvlStrRef;
          if (!multiLevel)
            for (const TXlsxCachedPoint& p : XlsxCachedCategories(*series))
              lines.push_back(
                  Join({"value", s, ch, i, "cat", std::to_string(p.Idx), XlsxChartsField(p.Text)}));
          for (const TXlsxCachedPoint& p : XlsxCachedValues(*series))
            lines.push_back(Join({"value", s, ch, i, "val", std::to_string(p.Idx), XlsxChartsField(p.Text)}));
          if (series->DLbls)
            lines.push_back(
                Join({"dlbls", s, ch, std::to_string(g), i, LabelFlags(series->DLbls->Group.Shared)}));
          // Trendlines and error bars belong to this base class. For a series of another class the
          // cast gives null and no such lines are written.
          if (auto* e = dynamic_cast<const TXlsxChartSerBaseWithAxisAndErrBars*>(series.get())) {
            if (e->Trendline)
              lines.push_back(
                  Join({"trendline", s, ch, i, kTrendline[static_cast<int>(e->Trendline->TrendlineType)]}));
            // A series may hold several sets of error bars, but one line is written for it, taken
            // from the last set that is not null. With an x set followed by a y set, only the y
            // set appears.
            const TXlsxChartErrBars* last = nullptr;
            for (const auto& bars : e->ErrBars)
              if (bars) last = bars.get();
            if (last)
              lines.push_back(Join({"errbars", s, ch, i, kErrDir[static_cast<int>(last->ErrDir)],
                                    kErrBarType[static_cast<int>(last->ErrBarType)],
                                    kErrValType[static_cast<int>(last->ErrValType)], Num(last->Val)}));
          }
          // The marker is a field of three different series classes, so each is tried in turn. It
          // stays null for other series and for those that have no marker.
          const TXlsxChartMarker* marker = nullptr;
          if (auto* l = dynamic_cast<const TXlsxChartLineSer*>(series.get())) marker = l->Marker.get();
          if (auto* sc = dynamic_cast<const TXlsxChartScatterSer*>(series.get())) marker = sc->Marker.get();
          if (auto* r = dynamic_cast<const TXlsxChartRadarSer*>(series.get())) marker = r->Marker.get();
          // Automatic is looked at before the symbol table is used, because the word "auto" has
          // the value -1 in the symbol list and must not become an index. A size of 0 prints as an
          // empty field, which lets EmptyMarker recognise a marker that says nothing.
          if (marker)
            lines.push_back(Join({"marker", s, ch, i, marker->Automatic ? "auto" : kSymbol[marker->Symbol],
                                  marker->Size ? std::to_string(marker->Size) : ""}));
        }
      }
      // Every chart that is listed gets a legend line, with "none" where there is no legend, so a
      // lost legend shows up as a changed line and not as a missing one.
      const TXlsxChartLegend* legend = space->Chart->Legend.get();
      lines.push_back(Join({"legend", s, ch, legend ? kLegendPos[legend->LegendPos] : "none"}));
      for (const auto& a : plot.Axes) {
        // The scaling may be absent, and within it each bound may be absent. All of these print as
        // empty fields, so a bound of 0 stays different from no bound.
        const TXlsxChartScaling* sc = a->Scaling.get();
        axes.push_back(Join({"axis", s, ch, kAxisKinds[static_cast<int>(a->Kind)], std::to_string(a->AxId),
                             std::to_string(a->CrossAx), kAxPos[a->AxPos], sc && sc->Min ? Num(*sc->Min) : "",
                             sc && sc->Max ? Num(*sc->Max) : "", kCrosses[a->Crosses],
                             a->Crosses == 1 ? Num(a->CrossesAt) : "", a->Delete ? "1" : "0"}));
      }
    }
  }
  // The lines sort as text, not by number, so chart 10 comes before chart 2. What matters is only
  // that the stored lines are in the same order. It also means that the order of the axes in the
  // document is not compared here; GroupsAndAxesKeepDocumentOrderAndDefaults looks at that.
  std::sort(axes.begin(), axes.end());
  lines.insert(lines.end(), axes.begin(), axes.end());
  std::vector<std::string> out;
  // Filters and rewrites exactly as XlsxChartsReadLines does for the stored file. A change to one
  // of the two has to be made in the other as well.
  for (const std::string& l : lines)
    if (!EmptyMarker(l)) out.push_back(XlsxChartsUnquoted(l));
  return out;
}

// Blank lines and lines starting with # are left out, so the stored files may carry notes. A file
// that cannot be opened gives an empty list, not an error.
std::vector<std::string> XlsxChartsReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && !EmptyMarker(line)) lines.push_back(XlsxChartsUnquoted(line));
  return lines;
}

// Owns the workbook, so references into its sheets hold only as long as this object lives.
struct TOpened {
  std::unique_ptr<TXlsFile> Xls;
  std::vector<std::u16string> Traces;
};

TOpened Open(const std::filesystem::path& path) {
  TOpened o;
  o.Xls = std::make_unique<TXlsFile>();
  // Opened as the program opens workbooks: what cannot be read goes to the trace.
  o.Xls->RecoveryMode = true;
  // The handler writes into the local result through a reference, so it must be removed before
  // this function is left. That is why it is cleared both on the normal path and in the catch
  // block before the exception goes on.
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { o.Traces.push_back(info.Message); },
                       nullptr);
  try {
    o.Xls->Open(path.string());
  } catch (...) {
    SetErrorTraceHandler(nullptr, nullptr);
    throw;
  }
  SetErrorTraceHandler(nullptr, nullptr);
  return o;
}

// Builds the text shown when a comparison fails, leaving out the lines both sides have. It asks
// only whether a line occurs on the other side, so when the lists differ just in order or in how
// often a line is repeated the text is empty, though EXPECT_EQ still fails.
std::string Diff(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::ostringstream out;
  std::multiset<std::string> g(got.begin(), got.end()), w(want.begin(), want.end());
  for (const std::string& l : got)
    if (!w.count(l)) out << "only ours: " << l << "\n";
  for (const std::string& l : want)
    if (!g.count(l)) out << "only openpyxl: " << l << "\n";
  return out.str();
}

// ---- Generated and real workbooks against openpyxl.

class XlsxChartOracle : public testing::TestWithParam<const char*> {};

TEST_P(XlsxChartOracle, ModelGivesWhatOpenpyxlReads) {
  TOpened o = Open(kXlsxChartsFixtures / (std::string(GetParam()) + ".xlsx"));
  // The message after << is evaluated only when the check fails, and then the list has a first
  // element, so front() is never called on an empty list.
  EXPECT_TRUE(o.Traces.empty()) << rtl::Utf16ToUtf8(o.Traces.front());
  const std::vector<std::string> want =
      XlsxChartsReadLines(kXlsxChartsFixtures / (std::string(GetParam()) + ".txt"));
  const std::vector<std::string> got = ModelLines(*o.Xls);
  EXPECT_EQ(got, want) << Diff(got, want);
}

// Each name stands for a pair in the fixtures folder, the workbook with .xlsx and the expected
// lines with .txt. A new generated workbook needs both files and its name here.
INSTANTIATE_TEST_SUITE_P(Generated, XlsxChartOracle, testing::Values("charts", "charts-lo"));

TEST(XlsxChartOracle, RealWorkbooksGiveWhatOpenpyxlReads) {
  // The real workbooks live outside the fixtures folder, so a machine without them does not run
  // the comparison.
  if (!std::filesystem::exists(tess_test::RealFolder())) TESS_SKIP_UNLESS_CI("no real fixtures");
  std::map<std::string, std::vector<std::string>> want;
  std::string file;
  for (const std::string& l : XlsxChartsReadLines(kXlsxChartsFixtures / "real-charts.txt")) {
    // A line "file", tab, path starts the section of one workbook, and substr(5) drops the four
    // letters and the tab. Indexing the map creates the entry at once, so a workbook without
    // charts is still opened and must give no lines.
    if (l.rfind("file\t", 0) == 0)
      want[file = l.substr(5)];
    else
      want[file].push_back(l);
  }
  // Without this count an empty or unreadable list of expected lines would pass, since the loop
  // below would have nothing to compare.
  ASSERT_EQ(want.size(), 6u);
  for (const auto& [rel, lines] : want) {
    SCOPED_TRACE(rel);
    TOpened o = Open(tess_test::RealFolder() / rel);
    // Unlike the generated workbooks, these may leave traces; only the model's lines are compared.
    const std::vector<std::string> got = ModelLines(*o.Xls);
    EXPECT_EQ(got, lines) << Diff(got, lines);
  }
}

// The cells of a hostile copy still load; the broken chart is dropped with a trace naming it, the
// others load. A chart with one value not of its kind is kept, the value traced.
struct THostile {
  const char* File;
  int32_t DroppedChart;     // 1-based on Sheet1; 0 none
  const char* Traced = "";  // a piece of the trace of a chart that is kept
};

class XlsxChartHostile : public testing::TestWithParam<THostile> {};

TEST_P(XlsxChartHostile, WorkbookOpensWithoutTheBrokenChart) {
  TOpened o = Open(kXlsxChartsFixtures / GetParam().File);
  TXlsFile& xls = *o.Xls;
  // Both sheets and two cells of the first are checked before the charts, to show that the damage
  // in a chart part does not reach the cell data.
  ASSERT_EQ(xls.SheetCount(), 2);
  int32_t xf = 0;
  EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetCellValueOnSheet(1, 1, 1, xf).AsStringValue()), "Quarter");
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 5, 4, xf).AsNumber(), 8);
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  // The list keeps a place for every chart of the sheet, with null for one that was dropped. Chart
  // numbers in traces and positions in the list therefore go on matching: dropping chart 3 leaves
  // index 2 null and the size at 5.
  ASSERT_EQ(sheet.XlsxCharts.size(), 5u);
  for (size_t c = 0; c < 5; ++c) {
    if (static_cast<int32_t>(c + 1) == GetParam().DroppedChart)
      EXPECT_EQ(sheet.XlsxCharts[c], nullptr);
    else
      EXPECT_NE(sheet.XlsxCharts[c], nullptr) << c;
  }
  ASSERT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 2).XlsxCharts.size(), 1u);
  EXPECT_NE(workbook::TXlsFileInternals::GetSheet(xls, 2).XlsxCharts[0], nullptr);
  // For a dropped chart the trace must hold its name, such as "Sheet1 chart 3". For a kept one the
  // piece comes from the case itself.
  const std::u16string piece =
      GetParam().DroppedChart > 0
          ? u"Sheet1 chart " + rtl::Utf8ToUtf16(std::to_string(GetParam().DroppedChart))
          : rtl::Utf8ToUtf16(GetParam().Traced);
  bool named = false;
  // One matching trace is enough; further traces do not fail the test.
  for (const auto& t : o.Traces) named |= t.find(piece) != std::u16string::npos;
  EXPECT_TRUE(named);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, XlsxChartHostile,
    testing::Values(THostile{"charts-lo-bad-bool.xlsx", 0, "of <date1904> in /xl/charts/chart1.xml"},
                    THostile{"charts-lo-bad-number.xlsx", 0,
                             "The cached value \"abc\" of point 0 in /xl/charts/chart2.xml is not a number"},
                    THostile{"charts-lo-cut.xlsx", 3}));

// A cached value that is no number costs a tolerant open that point only: the chart keeps its series
// and the cache its other points. A strict open leaves the chart out, as it always did.
TEST(XlsxChartHostileStrict, ACachedValueThatIsNoNumberLeavesTheChartOut) {
  std::vector<std::string> traced;
  const xlsxtest::TTraceHandler trace(
      [&](const TVadiDazErrorInfo& info) { traced.push_back(rtl::Utf16ToUtf8(info.Message)); });
  // Opens the same file both ways. The traces are cleared for each round because one handler
  // serves both.
  for (const bool tolerant : {true, false}) {
    SCOPED_TRACE(tolerant ? "tolerant" : "strict");
    traced.clear();
    TXlsFile xls;
    xls.RecoveryMode = tolerant;
    xls.Open((kXlsxChartsFixtures / "charts-lo-bad-number.xlsx").string());
    const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
    ASSERT_EQ(sheet.XlsxCharts.size(), 5u);
    // Exactly one entry is expected in either mode, so a fault that is reported twice would fail
    // here.
    ASSERT_EQ(traced.size(), 1u);
    // Even strictly, the open itself does not throw: the chart becomes null in its place and the
    // trace starts with the chart's name. Searching backwards from position 0 can match only at
    // the start, so this is a test for a prefix.
    if (!tolerant) {
      EXPECT_EQ(sheet.XlsxCharts[1], nullptr);
      EXPECT_EQ(traced[0].rfind("The chart Sheet1 chart 2 was left out: ", 0), 0u) << traced[0];
      continue;
    }
    ASSERT_NE(sheet.XlsxCharts[1], nullptr);
    EXPECT_EQ(traced[0],
              "The cached value \"abc\" of point 0 in /xl/charts/chart2.xml is not a number; the point is "
              "left out.");
    const auto series = sheet.XlsxCharts[1]->AllSeries();
    ASSERT_FALSE(series.empty());
    std::string points;
    // The remaining points keep their own indexes. Point 0 is gone and the list starts at 1, which
    // shows that the points are not renumbered to close the gap.
    for (const TXlsxChartNumVal& p : series[0]->Val->Ref->Cache->Points)
      points += (points.empty() ? "" : " ") + std::to_string(p.Idx) + "=" + Num(p.Value.AsNumber());
    EXPECT_EQ(points, "1=12 2=9 3=14");
  }
}

// ---- Small chart parts.

const std::string kNs =
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/chart\"";

// A chart space read from the text of a chart part (no workbook: formulas keep no tokens).
// The chart part of the body, read tolerantly (no error actions) or strictly.
std::unique_ptr<TXlsxChartSpace> ReadPart(const std::string& body, uint8_t errorActions = 0) {
  // Wraps the body in a root element that declares the prefixes the bodies use. The text is a
  // local that outlives both the stream and the reader built on it.
  const std::string xml = "<c:chartSpace " + kNs + ">" + body + "</c:chartSpace>";
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  auto reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
  // The error actions decide between the two ways of reading: 0 turns unreadable values into
  // traces, and AllErrorActions makes them fail the read. They have to be set before ReadChartRoot
  // runs.
  reader->SetErrorActions(errorActions);
  reader->SetDefaultNamespace(u"http://schemas.openxmlformats.org/drawingml/2006/chart");
  reader->PushFileFormatLevel(TExcelFileFormat::v2010);
  auto space = std::make_unique<TXlsxChartSpace>();
  TXlsxChartReader chart(nullptr, *reader, 1);
  chart.ReadChartRoot(*space);
  return space;
}

// For tests that need only groups and axes. It always reads tolerantly, since it passes no error
// actions on.
std::unique_ptr<TXlsxChartSpace> ReadPlot(const std::string& plot) {
  return ReadPart("<c:chart><c:plotArea>" + plot + "</c:plotArea></c:chart>");
}

// A series read from a group element and one the chart interface adds to a group of the same kind
// are of the same class; a group of no known kind still takes a series.
TEST(XlsxChartPart, ReadAndAddedSeriesOfAGroupAreOfOneClass) {
  const char* const elements[] = {"areaChart",    "area3DChart",   "barChart",       "bar3DChart",
                                  "lineChart",    "line3DChart",   "stockChart",     "pieChart",
                                  "pie3DChart",   "doughnutChart", "ofPieChart",     "radarChart",
                                  "scatterChart", "surfaceChart",  "surface3DChart", "bubbleChart"};
  for (const std::string element : elements) {
    SCOPED_TRACE(element);
    // One series with nothing but an index is enough, because the class of a series is decided by
    // the group element around it.
    auto space = ReadPlot("<c:" + element + "><c:ser><c:idx val=\"0\"/></c:ser></c:" + element + ">");
    ASSERT_EQ(space->AllSeries().size(), 1u);
    const TXlsxChartDefinition& read = *space->Chart->PlotArea->ChartGroups[0];
    // Built from the kind and element name of the group just read, so both ways of making a series
    // start from the same facts.
    TXlsxChartDefinition added(read.Kind, read.Element);
    const TXlsxChartSerBaseWithAxis& series = added.AddSeries();
    // AddSeries returns a reference to a base class, but typeid on a polymorphic object gives its
    // real class, so this compares what was actually created.
    EXPECT_EQ(typeid(series), typeid(*read.Series[0]));
  }
  TXlsxChartDefinition unknown(TChartType::None, u"");
  EXPECT_EQ(typeid(unknown.AddSeries()), typeid(TXlsxChartSerBaseWithAxis));
  EXPECT_EQ(typeid(*NewXlsxChartSeries(TChartType::None)), typeid(TXlsxChartSerBaseWithAxis));
}

// The c14 choice is one the reader understands, so its 102 is taken and the fallback's 2 is not. A
// style element without a value and a part without the element both give 2.
TEST(XlsxChartPart, StyleTakesTheUnderstoodChoice) {
  EXPECT_EQ(ReadPart("<mc:AlternateContent><mc:Choice Requires=\"c14\"><c14:style val=\"102\"/></mc:Choice>"
                     "<mc:Fallback><c:style val=\"2\"/></mc:Fallback></mc:AlternateContent>")
                ->Style,
            102);
  EXPECT_EQ(ReadPart("<c:style/>")->Style, 2);
  EXPECT_EQ(ReadPart("")->Style, 2);
  // A boolean element without a val attribute reads as true, so the bare date1904 turns the
  // setting on, while roundedCorners is turned off by its explicit 0.
  auto space = ReadPart("<c:date1904/><c:roundedCorners val=\"0\"/>");
  EXPECT_TRUE(space->Date1904);
  EXPECT_FALSE(space->RoundedCorners);
}

// A colour-map override names scheme slots; bg1/tx1 and the like, and names no scheme has, read as 0.
TEST(XlsxChartPart, ColourMapOverrideNamesSchemeSlots) {
  auto space = ReadPart(
      "<c:clrMapOvr bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\" accent1=\"accent6\" accent2=\"accent5\" "
      "accent3=\"tx1\" accent4=\"phClr\" accent5=\"accent1\" accent6=\"Accent2\" hlink=\"folHlink\" "
      "folHlink=\"hlink\"/>");
  ASSERT_NE(space->ClrMapOvr, nullptr);
  const TColorMapOvr& o = *space->ClrMapOvr;
  // The numbers are places in the scheme: lt1 is 0, dk1 1, lt2 2 and dk2 3. Accents follow from 4,
  // so accent6 gives 9, and hlink and folHlink are 10 and 11.
  EXPECT_EQ(std::vector<int32_t>({o.Bg1, o.Tx1, o.Bg2, o.Tx2}), (std::vector<int32_t>{1, 0, 3, 2}));
  // The third, fourth and sixth names are not slots: "tx1", "phClr" and "Accent2", which fails on
  // its capital letter alone. They give 0, the same number lt1 has.
  EXPECT_EQ(std::vector<int32_t>(std::begin(o.Accent), std::end(o.Accent)),
            (std::vector<int32_t>{9, 8, 0, 0, 4, 0}));
  EXPECT_EQ(o.Hlink, 11);
  EXPECT_EQ(o.FolHlink, 10);
}

// The two caches are treated differently: category points stay in the order of the file, 3, 1, 2,
// while value points come out sorted by index. The test writes both in the same shuffled order to
// show it.
TEST(XlsxChartPart, CachesKeepTheirOrderAndValues) {
  auto space = ReadPlot(
      "<c:lineChart><c:ser><c:cat><c:strRef><c:f>Sheet1!A1:A3</c:f><c:strCache>"
      "<c:pt idx=\"3\"><c:v>c</c:v></c:pt><c:pt idx=\"1\"><c:v>a</c:v></c:pt><c:pt "
      "idx=\"2\"><c:v>b</c:v></c:pt>"
      "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!B1:B3</c:f><c:numCache><c:ptCount "
      "val=\"5\"/>"
      "<c:pt idx=\"3\"><c:v>#N/A</c:v></c:pt><c:pt idx=\"1\"><c:v>50%</c:v></c:pt><c:pt "
      "idx=\"2\"><c:v>7</c:v></c:pt>"
      "</c:numCache></c:numRef></c:val></c:ser></c:lineChart>");
  const auto series = space->AllSeries();
  ASSERT_EQ(series.size(), 1u);
  std::vector<int64_t> catIdx, valIdx;
  for (const auto& p : XlsxCachedCategories(*series[0])) catIdx.push_back(p.Idx);
  EXPECT_EQ(catIdx, (std::vector<int64_t>{3, 1, 2}));
  const auto& points = static_cast<TXlsxChartNumRef&>(*series[0]->Val->Ref).Cache->Points;
  // The cache announces five points but holds three. Only the points present are kept and no empty
  // ones are added.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].Idx, 1);
  // A percent sign is understood in a cached value, so "50%" becomes 0.5. An error text such as
  // #N/A is kept as an error value and is not treated as unreadable.
  EXPECT_DOUBLE_EQ(points[0].Value.AsNumber(), 0.5);
  EXPECT_DOUBLE_EQ(points[1].Value.AsNumber(), 7);
  EXPECT_TRUE(points[2].Value.IsError());
  EXPECT_EQ(rtl::Utf16ToUtf8(ErrorCodeToText(points[2].Value.AsError())), "#N/A");
  // Without a workbook a formula keeps an empty token list, never none.
  ASSERT_TRUE(series[0]->Val->Ref->Formula);
  EXPECT_EQ(series[0]->Val->Ref->Formula->Tokens->Count(), 0);
}

TEST(XlsxChartPart, ValuesThatCannotBeReadFailThePart) {
  // A cached value that is no number fails a strict read; a part cut short fails either read.
  for (const char* body :
       {"<c:chart><c:plotArea><c:barChart><c:ser><c:val><c:numRef><c:numCache><c:pt idx=\"0\">"
        "<c:v>abc</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser></c:barChart></c:plotArea>"
        "</c:chart>",
        "<c:chart><c:plotArea><c:barChart>"}) {
    SCOPED_TRACE(body);
    EXPECT_ANY_THROW(ReadPart(body, TOpenXmlReader::AllErrorActions));
  }
  // Repeats the cut part with the tolerant default. Tolerance covers values that cannot be read,
  // not XML that ends in the middle of an element.
  EXPECT_ANY_THROW(ReadPart("<c:chart><c:plotArea><c:barChart>"));
  // An attribute that does not parse reads as its default (with a trace entry): the part is read.
  EXPECT_NO_THROW(
      ReadPart("<c:chart><c:plotArea><c:barChart><c:ser><c:idx val=\"x\"/></c:ser></c:barChart>"
               "</c:plotArea></c:chart>"));
}

// A cached point whose value is neither a number nor an error text: a tolerant read leaves the point
// out (the cache holds no value for it) and traces it; a strict read fails the part, as it always did.
TEST(XlsxChartPart, ACachedValueThatIsNoNumberCostsItsPointOnly) {
  struct TCase {
    const char* Value;   // the text of point 1's <c:v>
    const char* Points;  // the cache's points as idx=value, tolerantly read
    // True where the value is given up: one trace is expected, and a strict read of the same body
    // must throw.
    bool Traced;
  };
  // "1,5" is refused because a comma is no decimal sign here, and an empty value is refused as
  // well. The two error texts are proper values and leave no trace.
  const TCase cases[] = {
      {"abc", "0=1 2=3", true},
      {"", "0=1 2=3", true},
      {"1,5", "0=1 2=3", true},
      {"#N/A", "0=1 1=#N/A 2=3", false},
      {"#DIV/0!", "0=1 1=#DIV/0! 2=3", false},
      {"1e3", "0=1 1=1000 2=3", false},
      {"-2.5", "0=1 1=-2.5 2=3", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.Value + "\"");
    // Point 1 stands between two good points, and a second series follows, so the checks also show
    // that reading goes on after the bad value.
    const std::string body =
        std::string(
            "<c:chart><c:plotArea><c:barChart><c:ser><c:val><c:numRef><c:numCache>"
            "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>") +
        c.Value +
        "</c:v></c:pt><c:pt idx=\"2\"><c:v>3</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
        "<c:ser><c:idx val=\"1\"/></c:ser></c:barChart></c:plotArea></c:chart>";
    std::vector<std::string> traced;
    const xlsxtest::TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
      // The trace must be of the type that carries the element and the value. Anything else is
      // recorded as "other", which matches no expected text and so fails the comparison.
      const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info);
      traced.push_back(bad ? rtl::Utf16ToUtf8(bad->Element + u" " + bad->Value + u": " + info.Message)
                           : "other");
    });
    std::unique_ptr<TXlsxChartSpace> space;
    // The result is assigned inside the check, so after a throw it stays null and the checks that
    // need it are skipped.
    EXPECT_NO_THROW(space = ReadPart(body));
    if (space) {
      const auto series = space->AllSeries();
      ASSERT_EQ(series.size(), 2u);
      std::string points;
      for (const TXlsxChartNumVal& p : series[0]->Val->Ref->Cache->Points) {
        const std::string value = p.Value.IsError() ? rtl::Utf16ToUtf8(ErrorCodeToText(p.Value.AsError()))
                                                    : Num(p.Value.AsNumber());
        points += (points.empty() ? "" : " ") + std::to_string(p.Idx) + "=" + value;
      }
      EXPECT_EQ(points, c.Points);
    }
    EXPECT_EQ(traced, c.Traced ? std::vector<std::string>{std::string("v ") + c.Value +
                                                          ": The cached value \"" + c.Value +
                                                          "\" of point 1 is not a number; the point is "
                                                          "left out."}
                               : std::vector<std::string>{});
    if (c.Traced) {
      EXPECT_ANY_THROW(ReadPart(body, TOpenXmlReader::AllErrorActions));
    }
  }
}

// A value of a chart element that is not of its kind reads as the value's default, traced with the
// element; the rest of the part is read with it.
TEST(XlsxChartPart, AValueNotOfItsKindReadsAsItsDefault) {
  // Uses at(0), so a plot area without the expected group raises an exception and does not read
  // past the end.
  const auto group = [](const TXlsxChartSpace& s) -> const TXlsxChartDefinition& {
    return *s.Chart->PlotArea->ChartGroups.at(0);
  };
  // Prints the lower bound first, with "none" for one that is not set. A bound of 0 would print as
  // "0..none", so the two cases stay apart.
  const auto bounds = [](const TXlsxChartSpace& s) {
    const TXlsxChartScaling& sc = *s.Chart->PlotArea->Axes.at(0)->Scaling;
    return (sc.Min ? Num(*sc.Min) : std::string("none")) + ".." +
           (sc.Max ? Num(*sc.Max) : std::string("none"));
  };
  struct TCase {
    const char* Plot;  // the plot area's elements
    std::function<std::string(const TXlsxChartSpace&)> Value;
    const char* Want;
    const char* Traced;  // the element and the value traced; empty: none
  };
  // Gap and overlap are percentages held as fractions, with or without the sign: "80%" gives 0.8,
  // "50" gives 0.5 and "-20" gives -0.2. The defaults seen here are 1.5 for the gap, 0 for the
  // overlap, 0.1 for the hole size and true for varyColors. 1e999 is too large for a double and
  // counts as no number, whereas an empty bound is simply not set and leaves no trace.
  const TCase cases[] = {
      {"<c:barChart><c:gapWidth val=\"abc\"/><c:overlap val=\"-20\"/></c:barChart>",
       [&](const TXlsxChartSpace& s) { return Num(group(s).GapWidth) + " " + Num(group(s).Overlap); },
       "1.5 -0.2", "gapWidth abc"},
      {"<c:barChart><c:gapWidth val=\"80%\"/><c:overlap val=\"x%\"/></c:barChart>",
       [&](const TXlsxChartSpace& s) { return Num(group(s).GapWidth) + " " + Num(group(s).Overlap); },
       "0.8 0", "overlap x%"},
      {"<c:doughnutChart><c:holeSize val=\"wide\"/><c:firstSliceAng val=\"90\"/></c:doughnutChart>",
       [&](const TXlsxChartSpace& s) {
         return Num(group(s).HoleSize) + " " + std::to_string(group(s).FirstSliceAng);
       },
       "0.1 90", "holeSize wide"},
      {"<c:barChart><c:varyColors val=\"maybe\"/><c:gapWidth val=\"50\"/></c:barChart>",
       [&](const TXlsxChartSpace& s) {
         return std::string(group(s).VaryColors ? "1" : "0") + " " + Num(group(s).GapWidth);
       },
       "1 0.5", "varyColors maybe"},
      {"<c:valAx><c:scaling><c:max val=\"abc\"/><c:min val=\"2\"/></c:scaling></c:valAx>", bounds, "2..none",
       "max abc"},
      {"<c:valAx><c:scaling><c:max val=\"1e999\"/><c:min val=\"\"/></c:scaling></c:valAx>", bounds,
       "none..none", "max 1e999"},
      {"<c:valAx><c:scaling><c:max val=\"10\"/><c:min val=\"-1.5\"/></c:scaling></c:valAx>", bounds,
       "-1.5..10", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Plot);
    std::vector<std::string> traced;
    // The lambda fills a vector of this round. EXPECT_NO_THROW catches whatever the read throws,
    // so the line that removes the handler is reached in every case.
    SetErrorTraceHandler(
        [&](void*, const TVadiDazErrorInfo& info) {
          const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info);
          traced.push_back(bad ? rtl::Utf16ToUtf8(bad->Element + u" " + bad->Value) : "other");
        },
        nullptr);
    std::unique_ptr<TXlsxChartSpace> space;
    EXPECT_NO_THROW(space = ReadPlot(c.Plot));
    SetErrorTraceHandler(nullptr, nullptr);
    if (!space) continue;
    EXPECT_EQ(c.Value(*space), c.Want);
    // Looks at the first character: an empty Traced text means that no trace at all may be
    // written.
    EXPECT_EQ(traced, *c.Traced ? std::vector<std::string>{c.Traced} : std::vector<std::string>{});
  }
  // A boolean of the chart space itself, beside the chart it describes.
  std::unique_ptr<TXlsxChartSpace> space;
  // The unreadable date1904 falls back to true, the value it also has when written without val,
  // and the roundedCorners element after it is still read.
  EXPECT_NO_THROW(space = ReadPart("<c:date1904 val=\"maybe\"/><c:roundedCorners val=\"0\"/>"));
  if (space) {
    EXPECT_TRUE(space->Date1904);
    EXPECT_FALSE(space->RoundedCorners);
  }
}

TEST(XlsxChartPart, GroupsAndAxesKeepDocumentOrderAndDefaults) {
  // Groups and axes are mixed on purpose. They end up in two separate lists, each in the order of
  // the document, so the value axis before the line chart stays first among the axes.
  auto space = ReadPlot(
      "<c:barChart/><c:valAx/><c:lineChart><c:ser><c:idx val=\"2\"/></c:ser><c:ser><c:idx val=\"0\"/></c:ser>"
      "<c:ser><c:idx val=\"1\"/></c:ser></c:lineChart><c:catAx/><c:valAx/>");
  const TXlsxChartPlotArea& plot = *space->Chart->PlotArea;
  ASSERT_EQ(plot.ChartGroups.size(), 2u);
  const TXlsxChartDefinition& bar = *plot.ChartGroups[0];
  EXPECT_EQ(bar.Kind, TChartType::Bar);
  EXPECT_EQ(bar.BarDir, 1);
  // An absent grouping element leaves 0, whereas ChartEnumValue gives 1 for a grouping word it
  // does not know. The two defaults are different and should not be merged.
  EXPECT_EQ(bar.Grouping, 0);
  EXPECT_DOUBLE_EQ(bar.GapWidth, 1.5);
  EXPECT_DOUBLE_EQ(bar.Overlap, 0);
  EXPECT_TRUE(bar.Series.empty());
  EXPECT_EQ(plot.ChartGroups[1]->Kind, TChartType::Line);
  std::vector<int64_t> idx;
  for (const auto& s : plot.ChartGroups[1]->Series) idx.push_back(s->Idx);
  // Series stay in document order and are not sorted by their idx.
  EXPECT_EQ(idx, (std::vector<int64_t>{2, 0, 1}));
  ASSERT_EQ(plot.Axes.size(), 3u);
  EXPECT_EQ(plot.Axes[0]->Kind, TChartAxisType::Value);
  EXPECT_EQ(plot.Axes[1]->Kind, TChartAxisType::Category);
  EXPECT_EQ(plot.Axes[2]->Kind, TChartAxisType::Value);
  EXPECT_EQ(plot.Axes[0]->MajorTickMark, 2);
  EXPECT_EQ(plot.Axes[0]->TickLblPos, 3);
  // An interval that is not written stays unset and gets no number, so it can be told apart from
  // one the file gives.
  EXPECT_FALSE(plot.Axes[0]->MajorUnit.has_value());
}

TEST(XlsxChartPart, View3DIsHeldToItsRanges) {
  auto space = ReadPart(
      "<c:chart><c:view3D><c:rotX val=\"100\"/><c:rotY val=\"400\"/><c:perspective val=\"300\"/>"
      "<c:hPercent val=\"150\"/></c:view3D></c:chart>");
  const TXlsxChartView3D* view = space->Chart->View3D.get();
  ASSERT_NE(view, nullptr);
  // Values beyond the range are moved to its upper end: 100 to 90, 400 to 360 and 300 to 240. The
  // height is a percentage held as a fraction, so 150 becomes 1.5.
  EXPECT_EQ(view->RotX, 90);
  EXPECT_EQ(view->RotY, 360);
  EXPECT_EQ(view->Perspective, 240);
  EXPECT_DOUBLE_EQ(view->HPercent, 1.5);
  // A view with any child of its own gets the default perspective of 30. An empty view3D element
  // leaves no view object at all, so callers must expect null.
  EXPECT_EQ(ReadPart("<c:chart><c:view3D><c:rAngAx/></c:view3D></c:chart>")->Chart->View3D->Perspective, 30);
  EXPECT_EQ(ReadPart("<c:chart><c:view3D/></c:chart>")->Chart->View3D, nullptr);
}

TEST(XlsxChartPart, MarkerSizesAndTrendlineOrdersAreHeldToTheirRanges) {
  struct TCase {
    const char* Size;
    int32_t Want;
  };
  // Size 0 does not go to the nearest limit but to the default of 5. From 1 on the size is held
  // between 2 and 72, so 1 becomes 2 and 100 becomes 72.
  for (const TCase& c : {TCase{"0", 5}, TCase{"1", 2}, TCase{"100", 72}, TCase{"7", 7}}) {
    auto space = ReadPlot(std::string("<c:lineChart><c:ser><c:marker><c:size val=\"") + c.Size +
                          "\"/></c:marker></c:ser></c:lineChart>");
    EXPECT_EQ(static_cast<const TXlsxChartLineSer*>(space->AllSeries()[0])->Marker->Size, c.Want) << c.Size;
  }
  // An order outside its range falls back to 2 and is not moved to the nearest limit: 7 gives 2,
  // not 6.
  for (const auto& [order, want] :
       std::vector<std::pair<const char*, int32_t>>{{"1", 2}, {"7", 2}, {"6", 6}}) {
    auto space = ReadPlot(std::string("<c:lineChart><c:ser><c:trendline><c:order val=\"") + order +
                          "\"/></c:trendline></c:ser></c:lineChart>");
    EXPECT_EQ(static_cast<const TXlsxChartLineSer*>(space->AllSeries()[0])->Trendline->Order, want) << order;
  }
  auto marker = ReadPlot(
      "<c:lineChart><c:ser><c:marker><c:symbol val=\"auto\"/></c:marker></c:ser>"
      "<c:ser><c:marker><c:symbol val=\"dot\"/></c:marker></c:ser></c:lineChart>");
  // "auto" sets a flag of its own, while "dot" gives its place in the symbol list, the same place
  // kSymbol in ModelLines has for it.
  EXPECT_TRUE(static_cast<const TXlsxChartLineSer*>(marker->AllSeries()[0])->Marker->Automatic);
  EXPECT_EQ(static_cast<const TXlsxChartLineSer*>(marker->AllSeries()[1])->Marker->Symbol, 6);
}

// The words of the chart enumerations: each its place in its list, an empty place and any other word
// (also in another case) the enumeration's default.
TEST(XlsxChartPart, EnumerationWords) {
  // The default for an unknown word differs from list to list: 0 for label positions, 1 for
  // groupings, 3 for legend positions and -1 for time units.
  const struct {
    TChartWords Kind;
    const char16_t* Word;
    int32_t Value;
  } cases[] = {
      {TChartWords::Grouping, u"percentStacked", 3},
      {TChartWords::Grouping, u"Stacked", 1},
      {TChartWords::BarDir, u"bar", 0},
      {TChartWords::BarDir, u"col", 1},
      {TChartWords::OfPieType, u"bar", 1},
      {TChartWords::OfPieType, u"pie", 0},
      {TChartWords::DLblPos, u"t", 9},
      {TChartWords::DLblPos, u"", 0},
      {TChartWords::DLblPos, u"top", 0},
      {TChartWords::LegendPos, u"tr", 1},
      {TChartWords::LegendPos, u"left", 3},
      {TChartWords::BuiltInUnit, u"trillions", 9},
      {TChartWords::Symbol, u"picture", 10},
      {TChartWords::Symbol, u"auto", -1},
      {TChartWords::Crosses, u"autoZero", 2},
      {TChartWords::Crosses, u"max", 3},
      {TChartWords::Crosses, u"", 0},
      {TChartWords::TickMark, u"cross", 3},
      {TChartWords::TickMark, u"none", 0},
      {TChartWords::TimeUnit, u"years", 2},
      {TChartWords::TimeUnit, u"weeks", -1},
      {TChartWords::LayoutMode, u"edge", 1},
      {TChartWords::LayoutMode, u"Edge", 0},
      {TChartWords::ErrValType, u"stdErr", 4},
      {TChartWords::ErrValType, u"sdErr", 1},
      {TChartWords::ScatterStyle, u"smoothMarker", 5},
      {TChartWords::ScatterStyle, u"", 3},
      {TChartWords::PictureFormat, u"stackScale", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChartEnumValue(c.Kind, c.Word), c.Value)
        << static_cast<int32_t>(c.Kind) << " " << rtl::Utf16ToUtf8(c.Word);
}

// A group's own words reach the group's fields, each through its own list.
TEST(XlsxChartPart, GroupWordsReachTheirFields) {
  auto bar = ReadPlot(
      "<c:bar3DChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/><c:shape val=\"pyramid\"/>"
      "</c:bar3DChart><c:ofPieChart><c:ofPieType val=\"bar\"/><c:splitType val=\"percent\"/></c:ofPieChart>"
      "<c:radarChart><c:radarStyle val=\"filled\"/></c:radarChart><c:scatterChart><c:scatterStyle "
      "val=\"line\"/></c:scatterChart><c:bubbleChart><c:sizeRepresents val=\"w\"/></c:bubbleChart>");
  const auto& groups = bar->Chart->PlotArea->ChartGroups;
  ASSERT_EQ(groups.size(), 5u);
  // The same word has different numbers in different lists: "bar" is 0 as a bar direction but 1 as
  // the second plot of an ofPie chart. Reading a word through the wrong list would show up here.
  EXPECT_EQ(groups[0]->BarDir, 0);
  EXPECT_EQ(groups[0]->Grouping, 2);
  EXPECT_EQ(groups[0]->Shape, 4);
  EXPECT_EQ(groups[1]->OfPieType, 1);
  EXPECT_EQ(groups[1]->SplitType, 2);
  EXPECT_EQ(groups[2]->RadarStyle, 2);
  EXPECT_EQ(groups[3]->ScatterStyle, 1);
  EXPECT_EQ(groups[4]->SizeRepresents, 1);
}

// The charts a drawing part shows are its chart elements of the chart namespace only, and only those
// the drawing's own elements hold: one inside an anchor of another namespace is not the drawing's.
TEST(XlsxChartPart, DrawingChartIdsOfTheChartNamespaceOnly) {
  const std::string xml =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:q=\"urn:x\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<c:chart r:id=\"rId1\"/><q:chart r:id=\"rId2\"/><chart r:id=\"rId3\"/><c:chart r:id=\"rId4\"/>"
      "<q:twoCellAnchor><xdr:graphicFrame><c:chart r:id=\"rId5\"/></xdr:graphicFrame></q:twoCellAnchor>"
      "<xdr:twoCellAnchor><xdr:graphicFrame><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/"
      "2006/main\"><a:graphicData><c:chart r:id=\"rId6\"/></a:graphicData></a:graphic></xdr:graphicFrame>"
      "</xdr:twoCellAnchor></xdr:wsDr>";
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  auto reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
  // rId2 is in another namespace and rId3 in none, since the text declares no default one. rId5 is
  // a real chart element but sits in a foreign anchor. rId6 is found although it lies several
  // levels down, and the ids come back in document order.
  EXPECT_EQ(ReadDrawingChartIds(*reader), (std::vector<std::u16string>{u"rId1", u"rId4", u"rId6"}));
}

TEST(XlsxChartPart, CrossesAndCrossesAtTheLaterWins) {
  auto space = ReadPlot(
      "<c:valAx><c:crossesAt val=\"5.5\"/><c:crosses val=\"autoZero\"/></c:valAx>"
      "<c:valAx><c:crosses val=\"max\"/><c:crossesAt val=\"5.5\"/></c:valAx>");
  const auto& axes = space->Chart->PlotArea->Axes;
  // When a crosses word comes after crossesAt, the number is put back to 0 as well, so no stale
  // value stays behind. In the other order Crosses becomes 1, which marks a crossing at the
  // number.
  EXPECT_EQ(axes[0]->Crosses, 2);
  EXPECT_DOUBLE_EQ(axes[0]->CrossesAt, 0);
  EXPECT_EQ(axes[1]->Crosses, 1);
  EXPECT_DOUBLE_EQ(axes[1]->CrossesAt, 5.5);
}

TEST(XlsxChartPart, LegendEntriesAndLabelPositions) {
  auto space = ReadPart(
      "<c:chart><c:legend><c:legendEntry><c:idx val=\"0\"/></c:legendEntry><c:legendEntry/>"
      "<c:legendEntry><c:idx "
      "val=\"2\"/><c:delete/></c:legendEntry></c:legend><c:plotArea><c:barChart><c:dLbls>"
      "<c:dLblPos val=\"outEnd\"/><c:showVal/></c:dLbls></c:barChart><c:barChart><c:dLbls><c:dLblPos "
      "val=\"OUTEND\"/>"
      "<c:dLbl/></c:dLbls></c:barChart></c:plotArea></c:chart>");
  const TXlsxChartLegend& legend = *space->Chart->Legend;
  EXPECT_EQ(legend.LegendPos, 3);
  ASSERT_EQ(legend.LegendEntries.size(), 3u);
  // An entry element without children still takes its place in the list, as null, so the position
  // of the later entries does not change. Code that walks the list must check for null.
  EXPECT_NE(legend.LegendEntries[0], nullptr);
  EXPECT_EQ(legend.LegendEntries[1], nullptr);
  EXPECT_TRUE(legend.LegendEntries[2]->Delete);
  const auto& groups = space->Chart->PlotArea->ChartGroups;
  // Words are matched with their case: "outEnd" is understood, "OUTEND" reads as not given.
  // showVal without a value is true, and showCatName, which is absent, stays unset and does not
  // become false.
  EXPECT_EQ(groups[0]->DLbls->Group.Shared.DLblPos, TXlsxChartDLblPos::OutEnd);
  EXPECT_EQ(groups[0]->DLbls->Group.Shared.ShowVal, std::optional<bool>(true));
  EXPECT_FALSE(groups[0]->DLbls->Group.Shared.ShowCatName.has_value());
  EXPECT_EQ(groups[1]->DLbls->Group.Shared.DLblPos, TXlsxChartDLblPos::NotGiven);
  ASSERT_EQ(groups[1]->DLbls->DLblList.size(), 1u);
  // An empty dLbl is kept as a null entry, in the same way as an empty legend entry.
  EXPECT_EQ(groups[1]->DLbls->DLblList[0], nullptr);
}

TEST(XlsxChartPart, UnknownChildrenAndExtensionsAreKeptOrPassedOver) {
  auto space = ReadPart(
      "<c:externalData r:id=\"x\" xmlns:r=\"urn:r\"><c:autoUpdate val=\"0\"/></c:externalData>"
      "<x:other xmlns:x=\"urn:x\"><c:chart/></x:other><c:extLst><c:ext uri=\"{1}\"/></c:extLst>"
      "<c:extLst><c:ext uri=\"{2}\"/></c:extLst>");
  // The chart element inside the foreign element must not be taken for the chart of this part, so
  // the chart stays null. The extensions of both extLst elements are kept.
  EXPECT_EQ(space->Chart, nullptr);
  ASSERT_NE(space->FutureStorage, nullptr);
  EXPECT_EQ(space->FutureStorage->Count(), 2);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

TEST(ChartStyle, NumbersMapToPlainAndExtendedStyles) {
  struct TCase {
    int32_t N, Base, Stored;
    bool Extended;
  };
  // 1 to 48 are the plain styles, and anything else below 100 falls back to 2. From 100 on a
  // number counts as extended: its base is the number less 100, so 148 gives 48, and it is stored
  // with the 100. An extended number outside 101 to 148, such as 100 or 149, is stored as 102 with
  // base 2.
  for (const TCase& c : {TCase{0, 2, 2, false}, TCase{1, 1, 1, false}, TCase{48, 48, 48, false},
                         TCase{49, 2, 2, false}, TCase{100, 2, 102, true}, TCase{101, 1, 101, true},
                         TCase{148, 48, 148, true}, TCase{149, 2, 102, true}, TCase{-5, 2, 2, false}}) {
    EXPECT_EQ(BaseChartStyle(c.N), c.Base) << c.N;
    EXPECT_EQ(IsExtendedChartStyle(c.N), c.Extended) << c.N;
    EXPECT_EQ(StoredChartStyle(c.N), c.Stored) << c.N;
  }
  EXPECT_EQ(NormalizeChartStyle(148), 148);
  // Normalizing differs from storing: 100 becomes the plain 2 here, while StoredChartStyle makes
  // it 102.
  EXPECT_EQ(NormalizeChartStyle(100), 2);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Chart formulas read against a loaded workbook: a good one gives its references back (one without a
// sheet on the chart's sheet), one that does not parse keeps an empty token list and the trace names
// the chart and the formula.
TEST(XlsxChartFormula, FormulasParseAgainstTheWorkbookAndFailuresAreTraced) {
  TXlsFile xls;
  // The workbook is opened before the trace handler is set, so the traces counted below come only
  // from the chart part read by hand.
  xls.Open((kXlsxChartsFixtures / "charts-lo.xlsx").string());
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  // Three formulas, three outcomes: a complete one, one without a sheet name, and a range that
  // ends after its colon and cannot be parsed.
  const std::string xml =
      "<c:chartSpace " + kNs +
      "><c:chart><c:plotArea><c:barChart><c:ser><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f></c:strRef></c:tx>"
      "<c:cat><c:strRef><c:f>$A$2:$A$5</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:</c:f></"
      "c:numRef>"
      "</c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  auto reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
  reader->SetDefaultNamespace(u"http://schemas.openxmlformats.org/drawingml/2006/chart");
  std::vector<std::u16string> traces;
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { traces.push_back(info.Message); },
                       nullptr);
  TXlsxChartSpace space;
  // The 1 is the sheet that a formula without a sheet name refers to, which is why $A$2:$A$5 comes
  // back with Sheet1 in front. The last argument is the name the trace must show.
  TXlsxChartReader chart(&book, *reader, 1, u"Sheet1 chart 9");
  chart.ReadChartRoot(space);
  SetErrorTraceHandler(nullptr, nullptr);
  const auto series = space.AllSeries();
  ASSERT_EQ(series.size(), 1u);
  const TChartSeriesRefs refs = GetXlsxSeriesRefs(*series[0], &book);
  EXPECT_EQ(rtl::Utf16ToUtf8(refs.Name), "Sheet1!$B$1");
  EXPECT_EQ(rtl::Utf16ToUtf8(refs.Categories), "Sheet1!$A$2:$A$5");
  // The formula that failed gives empty reference text, and the formula object is still there with
  // no tokens. The other two references are not affected.
  EXPECT_EQ(refs.Values, u"");
  EXPECT_EQ(series[0]->Val->Ref->Formula->Tokens->Count(), 0);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find(u"Sheet1 chart 9"), std::u16string::npos);
  EXPECT_NE(traces[0].find(u"Sheet1!$B$2:"), std::u16string::npos);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Shapes drawn over charts: anchored in 1/4000 of the chart area; a chart sheet's shapes join the
// sheet's drawing (the picture's bytes come through the user-shapes part's own relationships), an
// embedded chart keeps its shapes with the chart.
TEST(XlsxChartUserShapes, ShapesJoinTheChartSheetsDrawingAndStayWithEmbeddedCharts) {
  TOpened o = Open(kXlsxChartsFixtures / "charts-shapes.xlsx");
  // Turns each trace into a failure with its text, so an unexpected one can be read in the test
  // output.
  for (const auto& t : o.Traces) ADD_FAILURE() << rtl::Utf16ToUtf8(t);
  TXlsFile& xls = *o.Xls;
  ASSERT_EQ(xls.SheetCount(), 2);

  const TSheet& chartSheet = workbook::TXlsFileInternals::GetSheet(xls, 2);
  ASSERT_EQ(chartSheet.XlsxCharts.size(), 1u);
  ASSERT_NE(chartSheet.XlsxCharts[0], nullptr);
  ASSERT_NE(chartSheet.XlsxCharts[0]->UserShapes, nullptr);
  const TChartShapePropsList& shapes = *chartSheet.XlsxCharts[0]->UserShapes;
  ASSERT_EQ(shapes.size(), 2u);
  struct TWant {
    int32_t AbsoluteSize, Row1, Col1, Row2, Col2;
  };
  // Anchors are fractions of the chart area times 4000: row 800 and column 400 mean 0.2 down and
  // 0.1 across. The second shape has an absolute size, so it has no lower right corner, its end
  // cells stay 0 and its extent is checked below.
  const TWant want[] = {{0, 800, 400, 2400, 2000}, {1, 280, 200, 0, 0}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TChartShapeProps& s = *shapes[i];
    EXPECT_EQ(s.AbsoluteSize, want[i].AbsoluteSize);
    EXPECT_TRUE(s.Anchor.InChartCoordinates);
    EXPECT_EQ(s.Anchor.AnchorType, TWbAnchorType::MoveAndResize);
    EXPECT_EQ(s.Anchor.Row1, want[i].Row1);
    EXPECT_EQ(s.Anchor.Col1, want[i].Col1);
    EXPECT_EQ(s.Anchor.Row2, want[i].Row2);
    EXPECT_EQ(s.Anchor.Col2, want[i].Col2);
    // After the shape has moved to the sheet's drawing, the chart's entry holds a record for it
    // and no object. For an embedded chart it is the other way round, as the end of this test
    // shows.
    EXPECT_EQ(s.Object, nullptr);  // handed to the sheet's drawing
    EXPECT_NE(s.ShapeRecord, nullptr);
  }
  // The extent is in EMU, at 9525 to a pixel of 96 dpi, so the picture is 100 by 50 pixels.
  EXPECT_DOUBLE_EQ(shapes[1]->ExtCx, 952500);
  EXPECT_DOUBLE_EQ(shapes[1]->ExtCy, 476250);
  ASSERT_NE(chartSheet.DrawingObjects, nullptr);
  ASSERT_EQ(chartSheet.DrawingObjects->ObjectCount(), 2);
  // The objects stand in the drawing in the same order as in the chart's shape list, and the
  // note's anchor arrives there unchanged, still marked as being in chart coordinates.
  IDrawingShape* note = chartSheet.DrawingObjects->Object(0);
  EXPECT_EQ(rtl::Utf16ToUtf8(note->Name()), "Note");
  EXPECT_EQ(rtl::Utf16ToUtf8(note->Text()), "Peak");
  EXPECT_EQ(note->Anchor().Row1, 800);
  EXPECT_EQ(note->Anchor().Col2, 2000);
  EXPECT_TRUE(note->Anchor().InChartCoordinates);
  IDrawingShape* logo = chartSheet.DrawingObjects->Object(1);
  EXPECT_EQ(rtl::Utf16ToUtf8(logo->Name()), "Logo");
  ASSERT_TRUE(logo->HasPicture());
  EXPECT_EQ(logo->Picture(false, false).Bytes.size(), 69u);

  // The embedded chart keeps its shape; the sheet's drawing keeps its five chart frames only.
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_EQ(sheet.XlsxCharts.size(), 5u);
  ASSERT_NE(sheet.XlsxCharts[0]->UserShapes, nullptr);
  ASSERT_EQ(sheet.XlsxCharts[0]->UserShapes->size(), 1u);
  const TChartShapeProps& remark = *sheet.XlsxCharts[0]->UserShapes->front();
  ASSERT_NE(remark.Object, nullptr);
  EXPECT_EQ(remark.Object->Kind, TXlsxDrawingObjectKind::Shape);
  EXPECT_EQ(rtl::Utf16ToUtf8(remark.Object->Text()), "Q4");
  EXPECT_EQ(remark.Object->Anchor().Row1, 2000);
  EXPECT_EQ(remark.Object->Anchor().Col1, 1000);
  EXPECT_EQ(remark.Object->Anchor().Row2, 4000);
  EXPECT_EQ(remark.Object->Anchor().Col2, 3000);
  EXPECT_EQ(remark.ShapeRecord, nullptr);
  EXPECT_EQ(sheet.DrawingObjects->ObjectCount(), 5);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A form control whose control properties carry an anchor lies where that anchor says, in the file's
// cells plus one (not decreased as drawing anchors are); sizing with its cells alone gives type 3. The
// copy of the notes fixture anchors the button from C4 to E7 while its VML anchor starts at F2.
// The anchors of the shapes of a sheet's escher drawing (controls of an xlsx sheet are kept there).
void CollectAnchors(TEscherContainerRecord* c, std::vector<TClientAnchor>& out) {
  // The recursion hands over the result of a cast without looking at it. A record that is no
  // container arrives as null and ends here.
  if (!c) return;
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c))
    if (auto* anchor = dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor))
      out.push_back(anchor->GetAnchor());
  // Goes down through the containers in stored order, so the anchors come out in the order of the
  // shapes. The test below relies on that when it takes the third one as the button.
  for (int32_t i = 0; i < c->ContainedRecords.GetCount(); ++i)
    CollectAnchors(dynamic_cast<TEscherContainerRecord*>(c->ContainedRecords.GetItem(i)), out);
}

TEST(XlsxControlAnchor, TheControlsOwnAnchorPlacesIt) {
  TOpened o = Open(kXlsxChartsFixtures / "controls-anchor.xlsx");
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(*o.Xls, 1);
  ASSERT_NE(sheet.Drawing.Tree(), nullptr);
  std::vector<TClientAnchor> anchors;
  CollectAnchors(sheet.Drawing.Tree()->Root(), anchors);
  ASSERT_EQ(anchors.size(), 3u);  // two note boxes, then the button
  // The escher record keeps the cells 0-based: C4 to E7 as the control's anchor gives them (the VML
  // anchor would give F2 to G3).
  const TClientAnchor& a = anchors[2];
  // C is the third column and row 4 the fourth row, so counting from 0 gives column 2 and row 3;
  // E7 gives column 4 and row 6.
  EXPECT_EQ(a.Row1, 3);
  EXPECT_EQ(a.Col1, 2);
  EXPECT_EQ(a.Row2, 6);
  EXPECT_EQ(a.Col2, 4);
  EXPECT_EQ(a.AnchorType, TWbAnchorType::DontMoveDontResize);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Opened in binary mode because these are zip packages, and text mode may change line ends on
// Windows. A file that cannot be read gives an empty result.
TBytes FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The DrawingML package an .xls shape keeps: its spreadsheet-drawing anchor gives the shape (a
// picture's bytes through the shape part's relationships), a chart-drawing anchor with exactly one
// anchor its child anchor; a package without a shape part gives nothing.
TEST(XlsShapeXml, ThePackagesShapeBecomesObjectProperties) {
  TBytes arrowBytes = FileBytes(kXlsxChartsFixtures / "shape-xml.zip");
  TReadOnlyMemoryStream arrowStream(arrowBytes);
  const IObjectProperties arrow = LoadShapeXml(arrowStream, nullptr);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(arrow->ShapeProperties, nullptr);
  EXPECT_EQ(rtl::Utf16ToUtf8(arrow->ShapeProperties->ShapeName), "Arrow");
  // The expected type is looked up by its preset name, so the test does not depend on the number
  // the table gives it.
  EXPECT_EQ(arrow->ShapeProperties->ShapeType, PresetNameToShapeType(u"rightArrow"));
  const TChildAnchor& child = arrow->ShapeProperties->ChildAnchor;
  ASSERT_TRUE(child.HasValue());
  // Child anchors hold plain fractions of the chart area, not the 4000 steps used for shapes over
  // charts: the arrow reaches from 0.25, 0.5 to 0.75, 1.
  EXPECT_DOUBLE_EQ(child.Dx1, 0.25);
  EXPECT_DOUBLE_EQ(child.Dy1, 0.5);
  EXPECT_DOUBLE_EQ(child.Dx2, 0.75);
  EXPECT_DOUBLE_EQ(child.Dy2, 1);

  TBytes pictureBytes = FileBytes(kXlsxChartsFixtures / "picture-xml.zip");
  TReadOnlyMemoryStream pictureStream(pictureBytes);
  const IObjectProperties picture = LoadShapeXml(pictureStream, nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->IsPicture);
  EXPECT_TRUE(picture->HasPicture());
  EXPECT_FALSE(picture->ShapeProperties->ChildAnchor.HasValue());  // two chart anchors

  // A complete workbook is a valid package but has no shape part, and the text below is no package
  // at all. Both give null without throwing, so callers must check the result.
  TBytes workbookBytes = FileBytes(kXlsxChartsFixtures / "charts.xlsx");
  TReadOnlyMemoryStream workbookStream(workbookBytes);
  EXPECT_EQ(LoadShapeXml(workbookStream, nullptr), nullptr);
  const std::string notZip = "not a package";
  TReadOnlyMemoryStream notZipStream(notZip.data(), notZip.size());
  EXPECT_EQ(LoadShapeXml(notZipStream, nullptr), nullptr);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A user-shapes part the package lacks costs the chart its shapes only: the chart loads, the trace
// names the missing part.
// A chart whose bar gap and whose user shape's corner are not numbers keeps its series and its shape:
// the gap takes its default, the corner the chart's edge, each traced with its part.
TEST(XlsxChartUserShapes, AValueNotOfItsKindKeepsTheChartAndTheShape) {
  // Each edit names a part, the text to find in it and the text to put in its place. Changing a
  // copy in memory keeps the fixture itself as it is.
  const TBytes bytes =
      xlsxtest::EditedPackage((kXlsxChartsFixtures / "charts-shapes.xlsx").string(),
                              {{"xl/charts/chart1.xml", "<gapWidth val=\"150\"/>", "<gapWidth val=\"abc\"/>"},
                               {"xl/drawings/drawing4.xml", "<cdr:x>0.25</cdr:x>", "<cdr:x>abc</cdr:x>"}});
  std::vector<std::string> traced;
  SetErrorTraceHandler(
      [&](void*, const TVadiDazErrorInfo& info) { traced.push_back(rtl::Utf16ToUtf8(info.Message)); },
      nullptr);
  TXlsFile xls;
  xls.RecoveryMode = true;
  try {
    xls.OpenBytes(bytes);
  } catch (...) {
    SetErrorTraceHandler(nullptr, nullptr);
    throw;
  }
  SetErrorTraceHandler(nullptr, nullptr);
  // The whole list is compared, so the two messages must be the only ones and come in this order,
  // the chart part before its shapes part.
  EXPECT_EQ(traced,
            (std::vector<std::string>{
                "The attribute \"val\" of <gapWidth> in /xl/charts/chart1.xml holds \"abc\", which is "
                "not a number; it reads as its default.",
                "The element <x> in /xl/drawings/drawing4.xml holds \"abc\", which is not a number; it "
                "reads as its default.",
            }));
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_EQ(sheet.XlsxCharts.size(), 5u);
  ASSERT_NE(sheet.XlsxCharts[0], nullptr);
  EXPECT_EQ(sheet.XlsxCharts[0]->AllSeries().size(), 3u);
  // The unedited 150 would also read as 1.5, so the number alone does not show that the default
  // was used; the gapWidth message above does.
  EXPECT_DOUBLE_EQ(sheet.XlsxCharts[0]->Chart->PlotArea->ChartGroups.at(0)->GapWidth, 1.5);
  ASSERT_NE(sheet.XlsxCharts[0]->UserShapes, nullptr);
  ASSERT_EQ(sheet.XlsxCharts[0]->UserShapes->size(), 1u);
  const TChartShapeProps& remark = *sheet.XlsxCharts[0]->UserShapes->front();
  ASSERT_NE(remark.Object, nullptr);
  EXPECT_EQ(rtl::Utf16ToUtf8(remark.Object->Text()), "Q4");
  // Only the left edge changes, from 1000 (0.25 of 4000) in the unedited file to 0. The other
  // corners keep their values.
  EXPECT_EQ(remark.Object->Anchor().Col1, 0);
  EXPECT_EQ(remark.Object->Anchor().Row1, 2000);
  EXPECT_EQ(remark.Object->Anchor().Col2, 3000);
}

TEST(XlsxChartUserShapes, AMissingShapesPartKeepsTheChart) {
  TOpened o = Open(kXlsxChartsFixtures / "charts-shapes-missing.xlsx");
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(*o.Xls, 1);
  ASSERT_EQ(sheet.XlsxCharts.size(), 5u);
  ASSERT_NE(sheet.XlsxCharts[0], nullptr);
  // The list of shapes exists but is empty. A reference to a shapes part that cannot be found is
  // thus not the same as null.
  ASSERT_NE(sheet.XlsxCharts[0]->UserShapes, nullptr);
  EXPECT_TRUE(sheet.XlsxCharts[0]->UserShapes->empty());
  EXPECT_EQ(sheet.XlsxCharts[0]->AllSeries().size(), 3u);
  // A single trace must name the part that is missing, and the chart keeps all three of its
  // series.
  ASSERT_EQ(o.Traces.size(), 1u);
  EXPECT_NE(o.Traces[0].find(u"drawing4.xml"), std::u16string::npos) << rtl::Utf16ToUtf8(o.Traces[0]);
  // The chart sheet's shapes still load.
  ASSERT_NE(workbook::TXlsFileInternals::GetSheet(*o.Xls, 2).DrawingObjects, nullptr);
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(*o.Xls, 2).DrawingObjects->ObjectCount(), 2);
}

}  // namespace
}  // namespace workbook
