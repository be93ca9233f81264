// Series and chart groups added to and taken from BIFF8 charts through the chart interface of the
// file object: the embedded charts of parts.xls (tests/fixtures/edits/make_parts.py, written by
// LibreOffice) and the chart sheet of 44010-SingleChart.xls (two series with their cached data).
// The records a save writes are read again as a chart, and LibreOffice reads them spliced into the
// file in place of the chart's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_series_blocks.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/chart_series_data.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;

std::string ChartSeriesBiff8Fixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + name;
}
const std::string kSingleChart =
    std::string(TESS_SOURCE_DIR) + "/tests/fixtures/real/poi/test-data/spreadsheet/44010-SingleChart.xls";

using tess_test::U8;

std::shared_ptr<IExcelChart> ChartSeriesBiff8FirstChart(TXlsFile& xls) {
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (std::shared_ptr<IExcelChart> chart = xls.GetChart(i, u"")) return chart;
  return nullptr;
}

// The records a save writes for the first embedded chart of the sheet (1-based), or for the chart
// sheet itself.
TChartKeptRecords& Kept(TXlsFile& xls, int32_t sheetIndex) {
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, sheetIndex);
  if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) return chartSheet->ChartDef.Records;
  auto* obj = dynamic_cast<TMsObj*>(sheet.EmbeddedChartObjects.at(0)->ClientData.get());
  if (!obj) throw std::runtime_error("no chart object");
  return obj->ChartRecordsForEdit();
}

// Those records read again as a chart: each series in plot order as "title|categories|values".
std::vector<std::string> SavedSeries(TXlsFile& xls, int32_t sheetIndex) {
  const TChartKeptRecords& kept = Kept(xls, sheetIndex);
  const TChartLoadContext context =
      ChartLoadContextOf(TXlsFileInternals::GetSheet(xls, sheetIndex).Globals, &xls.FormulaWorkbook());
  std::unique_ptr<TChartRecordList> chart =
      LoadChartTreeOrDrop(kept, FindChartRecord(kept), context, u"test");
  EXPECT_NE(chart, nullptr);
  std::vector<std::string> out;
  if (!chart) return out;
  for (const TChartSeriesRecord* s : SeriesInPlotOrder(chart->Cache())) {
    const TChartSeriesRefs r = GetSeriesRefs(*s, &xls.FormulaWorkbook());
    out.push_back(U8(r.Name) + "|" + U8(r.Categories) + "|" + U8(r.Values));
  }
  return out;
}

// The records of the block of the series (file number) with the given id.
std::vector<const TxBaseRecord*> InSeries(const TChartKeptRecords& kept, size_t number, int32_t id) {
  std::vector<const TxBaseRecord*> out;
  const TChartSeriesSpan span = ChartSeriesSpans(kept).at(number);
  for (size_t i = span.First; i < span.End; ++i)
    if (kept[i]->Id() == id) out.push_back(kept[i].get());
  return out;
}

int32_t CountOf(const TChartKeptRecords& kept, int32_t id) {
  int32_t n = 0;
  for (const auto& r : kept) n += r && r->Id() == id ? 1 : 0;
  return n;
}

TEST(Biff8ChartSeries, AddedToAnEmbeddedChartReachTheSavedRecords) {
  TXlsFile xls;
  xls.Open(ChartSeriesBiff8Fixture("parts.xls"));
  xls.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(xls);
  ASSERT_NE(chart, nullptr);
  const std::vector<std::string> before = SavedSeries(xls, 1);
  ASSERT_EQ(before.size(), 1u);

  EXPECT_EQ(chart->AddSeries(0, u"=Data!$C$2:$C$6", u"=Data!$A$2:$A$6", u"Price"), 1);
  ASSERT_EQ(chart->SeriesCount(), 2);
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::Values)), "=Data!$C$2:$C$6");
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::Categories)), "=Data!$A$2:$A$6");
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::Title)), "Price");
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::BubbleSizes)), "");
  const TFormulaOrCellArray prices = chart->GetSeriesValues(1, TChartLinkKind::Values);
  ASSERT_EQ(prices.Array.size(), 5u);
  EXPECT_EQ(prices.Array[1][0].AsNumber(), 4.0);

  std::vector<std::string> expected = before;
  expected.push_back("Price|Data!$A$2:$A$6|Data!$C$2:$C$6");
  EXPECT_EQ(SavedSeries(xls, 1), expected);
  // The SERIES record counts the cells and knows the categories for texts; the series is the
  // chart's second in the file and plotted second, in the first group.
  const TChartKeptRecords& kept = Kept(xls, 1);
  const TxBaseRecord& series = *kept[ChartSeriesSpans(kept).at(1).First];
  EXPECT_EQ(series.Data, (Bytes{3, 0, 1, 0, 5, 0, 5, 0, 1, 0, 0, 0}));
  ASSERT_EQ(InSeries(kept, 1, ChartIds::DataFormat).size(), 1u);
  EXPECT_EQ(InSeries(kept, 1, ChartIds::DataFormat)[0]->Data, (Bytes{0xFF, 0xFF, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(InSeries(kept, 1, ChartIds::SerToCrt)[0]->Data, (Bytes{0, 0}));
  EXPECT_EQ(InSeries(kept, 1, ChartIds::AI).size(), 4u);
  EXPECT_EQ(InSeries(kept, 1, ChartIds::SeriesText).size(), 1u);

  // The new series follows a structural edit like those read from the file.
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 2, 2, 2);
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::Values)), "=Data!$C$4:$C$8");
  EXPECT_EQ(SavedSeries(xls, 1).back(), "Price|Data!$A$4:$A$8|Data!$C$4:$C$8");
}

// What the chart cannot take changes neither the chart nor its saved records.
TEST(Biff8ChartSeries, RefusedAdditionsChangeNothing) {
  struct TCase {
    int32_t Group;
    std::u16string Values;
    std::u16string Categories;
    std::u16string Title;
  };
  const TCase cases[] = {
      {0, u"1,2,3", u"", u""},                                  // a literal is no source of values
      {0, u"=Data!$C$2:$C$6", u"A,B", u""},                     // nor of categories
      {0, u"=NoSuchSheet!$C$2:$C$6", u"", u""},                 // a sheet the workbook lacks
      {0, u"=Data!$C$2:", u"", u""},                            // no formula
      {0, u"=Data!$C$2:$C$6", u"", std::u16string(256, u'x')},  // too long a literal
      {1, u"=Data!$C$2:$C$6", u"", u""},                        // no second group
      {-1, u"=Data!$C$2:$C$6", u"", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Values) + " " + std::to_string(c.Group));
    TXlsFile xls;
    xls.Open(ChartSeriesBiff8Fixture("parts.xls"));
    xls.SetActiveSheet(1);
    std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(xls);
    ASSERT_NE(chart, nullptr);
    const size_t records = Kept(xls, 1).size();
    EXPECT_THROW(chart->AddSeries(c.Group, c.Values, c.Categories, c.Title), EVadiDazException);
    EXPECT_EQ(chart->SeriesCount(), 1);
    EXPECT_EQ(Kept(xls, 1).size(), records);
  }
}

// Excel's chart sheet: the first of two series goes with its column of cached data; the second
// becomes the first everywhere it is numbered.
TEST(Biff8ChartSeries, DeletedFromAChartSheetWithItsCachedData) {
  TXlsFile xls;
  xls.Open(kSingleChart);
  xls.SetActiveSheet(2);
  std::shared_ptr<IExcelChart> chart = xls.GetChart(1, u"");
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->SeriesCount(), 2);
  const std::u16string second = chart->GetSeriesLink(1, TChartLinkKind::Values);
  const std::vector<std::string> saved = SavedSeries(xls, 2);
  ASSERT_EQ(saved.size(), 2u);

  EXPECT_THROW(chart->DeleteSeries(2), EVadiDazException);
  chart->DeleteSeries(0);
  ASSERT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->GetSeriesLink(0, TChartLinkKind::Values), second);
  EXPECT_EQ(SavedSeries(xls, 2), std::vector<std::string>{saved[1]});
  const TChartKeptRecords& kept = Kept(xls, 2);
  EXPECT_EQ(InSeries(kept, 0, ChartIds::DataFormat).at(0)->Data, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  auto& sheet = dynamic_cast<TWbChart&>(TXlsFileInternals::GetSheet(xls, 2));
  const std::vector<TChartSIIndexRecord*> data = ChartSeriesData(sheet);
  ASSERT_FALSE(data.empty());
  size_t values = 0;
  for (const TChartSIIndexRecord* set : data)
    for (const TChartDataCell& cell : set->Cells()) {
      EXPECT_EQ(cell.Col, 0) << set->Index();
      if (set->Index() == 1) ++values;
    }
  EXPECT_EQ(values, 9u);

  chart->DeleteSeries(0);
  EXPECT_EQ(chart->SeriesCount(), 0);
  EXPECT_TRUE(SavedSeries(xls, 2).empty());
  // A chart without series takes a new one where the series go.
  EXPECT_EQ(chart->AddSeries(0, u"=auto_1!$B$2:$B$10", u"", u"=auto_1!$B$1"), 0);
  ASSERT_EQ(SavedSeries(xls, 2).size(), 1u);
  EXPECT_EQ(SavedSeries(xls, 2)[0], "auto_1!$B$1||auto_1!$B$2:$B$10");
}

// trend.xls (make_trend.py): a series with a trendline and value labels, one with value labels, one
// plain. The trendline is a series of its own naming its parent; a label names its series.
struct TTrendState {
  std::vector<std::string> Saved;
  std::vector<int32_t> Parents;      // SERPARENT values (1-based) in the file's order
  std::vector<std::string> Formats;  // each series' whole-series DATAFORMAT as "number/plot"
  std::vector<int32_t> Labels;       // the series each data label names
};

TTrendState TrendState(TXlsFile& xls) {
  TTrendState state;
  state.Saved = SavedSeries(xls, 1);
  const TChartKeptRecords& kept = Kept(xls, 1);
  for (size_t s = 0; s < ChartSeriesSpans(kept).size(); ++s) {
    for (const TxBaseRecord* r : InSeries(kept, s, ChartIds::SerParent))
      state.Parents.push_back(r->GetWord(0));
    for (const TxBaseRecord* r : InSeries(kept, s, ChartIds::DataFormat))
      if (r->GetWord(0) == 0xFFFF)
        state.Formats.push_back(std::to_string(r->GetWord(2)) + "/" + std::to_string(r->GetWord(4)));
  }
  for (const auto& r : kept)
    if (r->Id() == ChartIds::ObjectLink && r->GetWord(0) == 4) state.Labels.push_back(r->GetWord(2));
  return state;
}

TEST(Biff8ChartSeries, DeletedWithTheirTrendlinesAndLabels) {
  const std::string amount = "Data!$B$1|Data!$A$2:$A$6|Data!$B$2:$B$6";
  const std::string price = "Data!$C$1|Data!$A$2:$A$6|Data!$C$2:$C$6";
  const std::string stock = "Data!$D$1|Data!$A$2:$A$6|Data!$D$2:$D$6";
  {
    TXlsFile xls;
    xls.Open(ChartSeriesBiff8Fixture("trend.xls"));
    xls.SetActiveSheet(1);
    const TTrendState before = TrendState(xls);
    EXPECT_EQ(before.Saved, (std::vector<std::string>{amount, price, stock}));
    EXPECT_EQ(before.Parents, std::vector<int32_t>{1});
    EXPECT_EQ(before.Formats, (std::vector<std::string>{"0/0", "1/0", "2/1", "3/2"}));
    EXPECT_EQ(before.Labels, (std::vector<int32_t>{0, 2}));
  }
  struct TCase {
    int32_t Series;  // in plot order
    TTrendState After;
  };
  const TCase cases[] = {
      // The trendline and the label go with their series; the others close up.
      {0, {{price, stock}, {}, {"0/0", "1/1"}, {0}}},
      // The trendline still names the first series; the label of the second goes.
      {1, {{amount, stock}, {1}, {"0/0", "1/0", "2/1"}, {0}}},
      {2, {{amount, price}, {1}, {"0/0", "1/0", "2/1"}, {0, 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Series);
    TXlsFile xls;
    xls.Open(ChartSeriesBiff8Fixture("trend.xls"));
    xls.SetActiveSheet(1);
    std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(xls);
    ASSERT_NE(chart, nullptr);
    chart->DeleteSeries(c.Series);
    EXPECT_EQ(chart->SeriesCount(), 2);
    const TTrendState after = TrendState(xls);
    EXPECT_EQ(after.Saved, c.After.Saved);
    EXPECT_EQ(after.Parents, c.After.Parents);
    EXPECT_EQ(after.Formats, c.After.Formats);
    EXPECT_EQ(after.Labels, c.After.Labels);
  }
}

// A new group of each kind goes into the second axis group, with its own axes unless it is a pie;
// a series added to it names it. A third axis group does not exist in these charts.
TEST(Biff8ChartSeries, GroupsAddedWithTheirAxes) {
  struct TCase {
    TChartType Kind;
    int32_t TypeId;
    int32_t Axes;
  };
  const TCase cases[] = {{TChartType::Line, ChartIds::Line, 4},
                         {TChartType::Pie, ChartIds::Pie, 2},
                         {TChartType::Scatter, ChartIds::Scatter, 4}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int32_t>(c.Kind));
    TXlsFile xls;
    xls.Open(ChartSeriesBiff8Fixture("parts.xls"));
    xls.SetActiveSheet(1);
    std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(xls);
    ASSERT_NE(chart, nullptr);
    chart->AddChartGroup(c.Kind);
    const TChartKeptRecords& kept = Kept(xls, 1);
    EXPECT_EQ(CountOf(kept, ChartIds::AxisParent), 2);
    EXPECT_EQ(CountOf(kept, ChartIds::Axis), c.Axes);
    EXPECT_EQ(CountOf(kept, c.TypeId), 1);
    EXPECT_EQ(ChartGroupNumbers(kept), (std::vector<int32_t>{0, 1}));

    EXPECT_EQ(chart->AddSeries(1, u"=Data!$C$2:$C$6", u"", u"=Data!$C$1"), 1);
    EXPECT_EQ(InSeries(Kept(xls, 1), 1, ChartIds::SerToCrt).at(0)->Data, (Bytes{1, 0}));
    EXPECT_EQ(SavedSeries(xls, 1).at(1), "Data!$C$1||Data!$C$2:$C$6");

    const size_t records = Kept(xls, 1).size();
    EXPECT_THROW(chart->AddChartGroup(TChartType::Area), EVadiDazException);
    EXPECT_EQ(Kept(xls, 1).size(), records);
  }
}

// A damaged chart whose records hold an AI its series do not (here one more before the end of the
// chart's records) cannot carry a link edit into the file: the invalid-chart error, and neither the
// chart nor its records change.
TEST(Biff8ChartSeries, LinkEditOfAChartWithAStrayAIIsTheChartError) {
  TXlsFile xls;
  xls.Open(ChartSeriesBiff8Fixture("parts.xls"));
  xls.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(xls);
  ASSERT_NE(chart, nullptr);
  TChartKeptRecords& kept = Kept(xls, 1);
  const std::u16string values = chart->GetSeriesLink(0, TChartLinkKind::Values);
  ASSERT_FALSE(values.empty());
  kept.insert(kept.end() - 1, TxBaseRecord::CreateFromData(ChartIds::AI, Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  const int32_t ais = CountOf(kept, ChartIds::AI);
  const std::vector<std::string> saved = SavedSeries(xls, 1);

  try {
    chart->SetSeriesLink(0, TChartLinkKind::Values, u"=Data!$C$2:$C$6");
    ADD_FAILURE() << "the edit was taken";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(TXlsAdapterError::InvalidChart));
  }
  EXPECT_EQ(chart->GetSeriesLink(0, TChartLinkKind::Values), values);
  EXPECT_EQ(CountOf(kept, ChartIds::AI), ais);
  EXPECT_EQ(SavedSeries(xls, 1), saved);
}

// A series read without a link of a kind takes one that the saved records carry, among its AIs in
// the order of their kinds.
TEST(Biff8ChartSeries, MissingLinkIsSaved) {
  TXlsFile xls;
  xls.Open(ChartSeriesBiff8Fixture("parts.xls"));
  xls.SetActiveSheet(1);
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  TChartKeptRecords& kept = Kept(xls, 1);
  // The file's series without its categories.
  const TChartSeriesSpan span = ChartSeriesSpans(kept).at(0);
  for (size_t i = span.First; i < span.End; ++i)
    if (kept[i]->Id() == ChartIds::AI && kept[i]->Data.at(0) == 2) {
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  ASSERT_TRUE(sheet.EmbeddedCharts.at(0)->LoadFromSubstream(
      kept, ChartLoadContextOf(sheet.Globals, &xls.FormulaWorkbook())));
  std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(xls);
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Categories)), "");

  chart->SetSeriesLink(0, TChartLinkKind::Categories, u"=Data!$A$3:$A$6");
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Categories)), "=Data!$A$3:$A$6");
  EXPECT_EQ(SavedSeries(xls, 1).at(0).substr(SavedSeries(xls, 1).at(0).find('|')),
            "|Data!$A$3:$A$6|Data!$B$2:$B$6");
  std::vector<int32_t> kinds;
  for (const TxBaseRecord* ai : InSeries(Kept(xls, 1), 0, ChartIds::AI)) kinds.push_back(ai->Data.at(0));
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 2, 3}));
  // A text that is no formula changes nothing.
  const size_t records = Kept(xls, 1).size();
  EXPECT_THROW(chart->SetSeriesLink(0, TChartLinkKind::Categories, u"=Data!$A$3:"), EVadiDazException);
  EXPECT_EQ(Kept(xls, 1).size(), records);
}

// ---- LibreOffice reads the saved records spliced into the file.

uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The file's workbook stream with the nth CHART … END replaced by the records of the chart from
// its CHART on; the sheets after it move with it.
Bytes Spliced(const std::string& file, int32_t nth, const TChartKeptRecords& kept) {
  const Bytes bytes = tess_test::ReadFileBytes(file);
  TReadOnlyMemoryStream in(bytes.data(), bytes.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(in);
  if (!ole->TrySelectWorkbookStream()) throw std::runtime_error("no workbook stream");
  Bytes stream = ole->ReadBytes(ole->GetLength());
  size_t first = 0, end = 0;
  int32_t seen = 0, depth = 0;
  for (size_t at = 0; at + 4 <= stream.size(); at += 4 + Get16(stream, at + 2)) {
    const uint16_t id = Get16(stream, at);
    if (first == 0 && id == ChartIds::Chart && seen++ == nth) first = at;
    if (first == 0) continue;
    if (id == ChartIds::Begin) ++depth;
    if (id == ChartIds::End && --depth == 0) {
      end = at + 4;
      break;
    }
  }
  if (end == 0) throw std::runtime_error("no such chart");
  Bytes records;
  const size_t chart = FindChartRecord(kept);
  for (size_t i = chart; i < ChartBlockEnd(kept, chart); ++i) {
    const TxBaseRecord& r = *kept[i];
    for (uint16_t w : {static_cast<uint16_t>(r.Id()), static_cast<uint16_t>(r.Data.size())}) {
      records.push_back(static_cast<uint8_t>(w));
      records.push_back(static_cast<uint8_t>(w >> 8));
    }
    records.insert(records.end(), r.Data.begin(), r.Data.end());
  }
  const auto delta = static_cast<int64_t>(records.size()) - static_cast<int64_t>(end - first);
  for (size_t at = 0; at + 4 <= stream.size() && Get16(stream, at) != 0x000A; at += 4 + Get16(stream, at + 2))
    if (Get16(stream, at) == 0x0085 && cfbtest::Get32(stream, at + 4) > first)
      cfbtest::Put32(stream, at + 4, static_cast<uint32_t>(cfbtest::Get32(stream, at + 4) + delta));
  stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(first),
               stream.begin() + static_cast<std::ptrdiff_t>(end));
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(first), records.begin(), records.end());
  return cfbtest::BuildCompoundFile({{u"Workbook", stream}}).Data;
}

// Every chart series LibreOffice reads from each file, in document order, as its value range, its
// chart kind and its axis, then the number of trendlines (one LibreOffice run for all the files).
std::vector<std::vector<std::string>> LibreOfficeSeries(const std::vector<Bytes>& files) {
  const std::string folder = tess_test::ProcessTempDir().string() + "/chart_series_lo";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string names;
  for (size_t i = 0; i < files.size(); ++i) {
    std::ofstream out(folder + "/" + std::to_string(i) + ".xls", std::ios::binary);
    out.write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
    names += " '" + std::to_string(i) + ".xls'";
  }
  const std::string cmd = "cd '" + folder + "' && soffice -env:UserInstallation=file://" + folder +
                          "/profile --headless --convert-to fods --outdir '" + folder + "/out'" + names +
                          " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::vector<std::string>> all;
  for (size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(folder + "/out/" + std::to_string(i) + ".fods", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string fods = text.str();
    std::vector<std::string>& out = all.emplace_back();
    for (size_t p = fods.find("<chart:series "); p != std::string::npos;
         p = fods.find("<chart:series ", p + 1)) {
      const std::string tag = fods.substr(p, fods.find('>', p) - p);
      const auto attribute = [&tag](const std::string& name) {
        const size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) return std::string();
        const size_t from = at + name.size() + 3;
        return tag.substr(from, tag.find('"', from) - from);
      };
      out.push_back(attribute("chart:values-cell-range-address") + " " + attribute("chart:class") + " " +
                    attribute("chart:attached-axis"));
    }
    int32_t trendlines = 0;
    for (size_t p = fods.find("<chart:regression-curve"); p != std::string::npos;
         p = fods.find("<chart:regression-curve", p + 1))
      ++trendlines;
    out.push_back("trendlines " + std::to_string(trendlines));
  }
  return all;
}

TEST(Biff8ChartSeries, LibreOfficeReadsTheEditedCharts) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not available");
  // parts.xls: the bar chart takes two series and loses its first; the line chart after it stays.
  TXlsFile parts;
  parts.Open(ChartSeriesBiff8Fixture("parts.xls"));
  parts.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(parts);
  ASSERT_NE(chart, nullptr);
  chart->AddSeries(0, u"=Data!$C$2:$C$6", u"=Data!$A$2:$A$6", u"Price");
  chart->AddSeries(0, u"=Data!$B$3:$B$6", u"", u"");
  chart->DeleteSeries(0);
  // The chart sheet: a third series in a new column group with its own axes.
  TXlsFile single;
  single.Open(kSingleChart);
  single.SetActiveSheet(2);
  std::shared_ptr<IExcelChart> sheetChart = single.GetChart(1, u"");
  ASSERT_NE(sheetChart, nullptr);
  sheetChart->AddChartGroup(TChartType::Bar);
  sheetChart->AddSeries(1, u"=auto_1!$A$2:$A$10", u"", u"Added");

  // trend.xls: the series with the trendline goes, and the trendline with it.
  TXlsFile trend;
  trend.Open(ChartSeriesBiff8Fixture("trend.xls"));
  trend.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> trendChart = ChartSeriesBiff8FirstChart(trend);
  ASSERT_NE(trendChart, nullptr);
  trendChart->DeleteSeries(0);

  const std::vector<std::vector<std::string>> read =
      LibreOfficeSeries({Spliced(ChartSeriesBiff8Fixture("parts.xls"), 0, Kept(parts, 1)),
                         Spliced(kSingleChart, 0, Kept(single, 2)),
                         Spliced(ChartSeriesBiff8Fixture("trend.xls"), 0, Kept(trend, 1)),
                         tess_test::ReadFileBytes(ChartSeriesBiff8Fixture("trend.xls"))});
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0], (std::vector<std::string>{"Data.C2:Data.C6 chart:bar ", "Data.B3:Data.B6 chart:bar ",
                                               "Data.C2:Data.C6 chart:line ", "trendlines 0"}));
  EXPECT_EQ(read[1],
            (std::vector<std::string>{"auto_1.C2:auto_1.C10 chart:line primary-y",
                                      "auto_1.D2:auto_1.D10 chart:line primary-y",
                                      "auto_1.A2:auto_1.A10 chart:bar secondary-y", "trendlines 0"}));
  EXPECT_EQ(read[2], (std::vector<std::string>{"Data.C2:Data.C6 chart:bar ", "Data.D2:Data.D6 chart:bar ",
                                               "trendlines 0"}));
  // The file as written has its trendline.
  EXPECT_EQ(read[3].back(), "trendlines 1");
}

// A chart copied into a workbook that lacks the sheet its values link names: the copy's link is left
// out, its AI saved as an empty automatic link (no expression), the series' other links translated;
// LibreOffice reads the records spliced into the file, the series without its values.
TEST(Biff8ChartSeries, ALinkLeftOutOfACopyIsSavedEmpty) {
  TXlsFile source;
  source.Open(ChartSeriesBiff8Fixture("parts.xls"));
  source.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = ChartSeriesBiff8FirstChart(source);
  ASSERT_NE(chart, nullptr);
  chart->SetSeriesLink(0, TChartLinkKind::Values, u"=Other!$A$1:$A$4");
  TXlsFile target;
  target.NewFile(1);
  target.SetActiveSheet(1);
  target.SetActiveSheetName(u"Only");
  target.CopySheetsFromFile({1}, 2, &source);
  const TChartKeptRecords& kept = Kept(target, 2);
  int32_t values = 0;
  for (const TxBaseRecord* ai : InSeries(kept, 0, ChartIds::AI)) {
    if (ai->Data.at(0) != 1) continue;
    ++values;
    EXPECT_EQ(ai->Data.at(1), 0);  // automatic
    EXPECT_EQ(Get16(ai->Data, 6), 0);
    EXPECT_EQ(ai->Data.size(), 8u);
  }
  EXPECT_EQ(values, 1);
  EXPECT_EQ(SavedSeries(target, 2), (std::vector<std::string>{"Data!$B$1|Data!$A$2:$A$6|"}));
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    TESS_SKIP_UNLESS_CI("LibreOffice is not available");
    return;
  }
  const std::vector<std::vector<std::string>> read =
      LibreOfficeSeries({Spliced(ChartSeriesBiff8Fixture("parts.xls"), 0, kept)});
  ASSERT_EQ(read.size(), 1u);
  // The chart sheet's line chart after it reads as before.
  EXPECT_EQ(read[0],
            (std::vector<std::string>{" chart:bar ", "Data.C2:Data.C6 chart:line ", "trendlines 0"}));
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A chart sheet's series data range is the range its DIMENSIONS record gives (last row and column one
// past), and the DIMENSIONS record a save writes; a copy of the sheet keeps it.
TEST(ChartSheetSeriesData, TheDataRangeComesFromDimensionsAndIsWrittenBack) {
  struct TCapture : IRecordWriter {
    std::vector<std::pair<int32_t, Bytes>> Records;
    void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
    void WriteBytes(const uint8_t* data, size_t count) override {
      Records.back().second.insert(Records.back().second.end(), data, data + count);
    }
    Bytes Dimensions() const {
      for (const auto& [id, body] : Records)
        if (id == Biff8Id::Dimensions) return body;
      return {};
    }
  };
  TXlsFile xls;
  xls.Open(kSingleChart);
  auto& sheet = dynamic_cast<TWbChart&>(TXlsFileInternals::GetSheet(xls, 2));
  ASSERT_GE(sheet.Dimensions.size(), 12u);
  const Bytes& d = sheet.Dimensions;
  const auto word = [&](size_t at) { return static_cast<int32_t>(d[at] | (d[at + 1] << 8)); };
  EXPECT_EQ(sheet.SeriesDataRange(), TXlsCellRange::Create(word(0), word(8), word(4) - 1, word(10) - 1));
  EXPECT_GT(sheet.SeriesDataRange().Bottom, sheet.SeriesDataRange().Top);
  // Rows 0 to 2 and columns 1 to 3 are written as rows 0 and 3, columns 1 and 4.
  sheet.SetSeriesDataRange(TXlsCellRange::Create(0, 1, 2, 3));
  TCapture capture;
  sheet.SaveToStream(capture, nullptr, nullptr);
  EXPECT_EQ(capture.Dimensions(), (Bytes{0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 4, 0, 0, 0}));
  // A chart sheet made without a DIMENSIONS record covers the all-zero range.
  TWbChart empty(sheet.Globals);
  EXPECT_EQ(empty.SeriesDataRange(), TXlsCellRange::Create(0, 0, 0, 0));
}

}  // namespace
}  // namespace workbook
