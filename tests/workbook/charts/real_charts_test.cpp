// Workbooks with charts made by other programs: every chart loads (or its drop is traced) and the
// series name the cells LibreOffice's conversion of the same file names, apart from the listed
// differences.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/dump_field.h"
#include "tests/support/real_files.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet_kinds.h"

namespace workbook {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(CHARTS_TESTS) / ".." / ".." / "fixtures" / "charts";

std::string Field(const std::u16string& text) { return tess_test::EscapeDumpField(rtl::Utf16ToUtf8(text)); }

struct TLoaded {
  std::vector<std::string> Lines;  // SHEET CHART INDEX NAMEREF CATREF VALREF
  std::vector<std::u16string> Traces;
  int32_t Charts = 0, Dropped = 0;
  std::vector<TSheetType> Kinds;
};

TLoaded LoadSeries(const std::filesystem::path& path) {
  TLoaded result;
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { result.Traces.push_back(info.Message); },
                       nullptr);
  TXlsFile xls;
  try {
    xls.Open(path.string());
  } catch (...) {
    SetErrorTraceHandler(nullptr, nullptr);
    throw;
  }
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  for (int32_t n = 1; n <= xls.SheetCount(); ++n) {
    result.Kinds.push_back(xls.GetSheetType(n));
    TSheet& sheet = TXlsFileInternals::GetSheet(xls, n);
    std::vector<const TChartRecordList*> charts;
    if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) {
      if (!chartSheet->ChartDef.Empty()) charts.push_back(chartSheet->ChartDef.Chart.get());
    } else {
      // The embedded charts are read when the workbook opens; the substreams read again agree.
      TChartLoadContext context;
      context.Workbook = &book;
      const auto again = LoadEmbeddedCharts(sheet, context);
      EXPECT_EQ(again.size(), sheet.EmbeddedCharts.size()) << path;
      for (const auto& def : sheet.EmbeddedCharts) charts.push_back(def->Chart.get());
    }
    for (size_t c = 0; c < charts.size(); ++c) {
      ++result.Charts;
      if (!charts[c]) {
        ++result.Dropped;
        continue;
      }
      const auto series = SeriesInPlotOrder(charts[c]->Cache());
      for (size_t i = 0; i < series.size(); ++i) {
        const TChartSeriesRefs refs = GetSeriesRefs(*series[i], &book);
        result.Lines.push_back(std::to_string(n) + "\t" + std::to_string(c + 1) + "\t" + std::to_string(i) +
                               "\t" + Field(refs.Name) + "\t" + Field(refs.Categories) + "\t" +
                               Field(refs.Values));
      }
    }
  }
  SetErrorTraceHandler(nullptr, nullptr);
  return result;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// Sheet names are quoted by one writer and not by the other, and the conversion writes a literal
// title as a quoted string: compare without the quotes. The conversion also orders some series
// differently within their chart: the series' position (third field) is left out.
std::string Unquoted(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\'' && c != '"') out += c;
  size_t first = out.find('\t');
  size_t second = first == std::string::npos ? first : out.find('\t', first + 1);
  size_t third = second == std::string::npos ? second : out.find('\t', second + 1);
  if (third != std::string::npos) out.erase(second + 1, third - second - 1);
  return out;
}

TEST(ChartFixture, SeriesOfTheConvertedWorkbookNameTheSameCells) {
  TLoaded got = LoadSeries(kFixtures / "charts.xls");
  EXPECT_EQ(got.Dropped, 0);
  // The conversion turns the chart sheet into a worksheet holding the chart.
  ASSERT_EQ(got.Kinds.size(), 2u);
  std::vector<std::string> want = ReadLines(kFixtures / "charts-xls-series.txt");
  std::vector<std::string> gotLines;
  for (const std::string& l : got.Lines) gotLines.push_back(Unquoted(l));
  for (std::string& l : want) l = Unquoted(l);
  // What LibreOffice's own xlsx leaves out (the chart sheet's chart, literal titles) is listed in
  // charts-xls-known.txt as the lines only this reader gives.
  std::set<std::string> known;
  for (const std::string& l : ReadLines(kFixtures / "charts-xls-known.txt")) known.insert(l);
  std::vector<std::string> extra, missing;
  std::multiset<std::string> wantSet(want.begin(), want.end());
  for (const std::string& l : gotLines) {
    auto it = wantSet.find(l);
    if (it != wantSet.end())
      wantSet.erase(it);
    else if (!known.count(l))
      extra.push_back(l);
  }
  for (const std::string& l : wantSet)
    if (!known.count(l)) missing.push_back(l);
  EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

class RealCharts : public ::testing::TestWithParam<std::string> {};

std::map<std::string, std::vector<std::string>> RealExpected() {
  std::map<std::string, std::vector<std::string>> files;
  for (const std::string& line : ReadLines(kFixtures / "real_series.txt")) {
    const size_t tab = line.find('\t');
    if (line.rfind("file\t", 0) == 0) {
      files[line.substr(5)];
      continue;
    }
    files[line.substr(0, tab)].push_back(Unquoted(line.substr(tab + 1)));
  }
  return files;
}

std::vector<std::string> RealChartFiles() {
  std::vector<std::string> names;
  for (const auto& [name, lines] : RealExpected()) names.push_back(name);
  return names;
}

TEST_P(RealCharts, LoadAndNameTheCellsLibreOfficeNames) {
  const std::filesystem::path path = tess_test::RealFolder() / GetParam();
  if (!std::filesystem::exists(path)) TESS_SKIP_UNLESS_CI("no real files");
  TLoaded got = LoadSeries(path);
  EXPECT_GT(got.Charts, 0);
  // A dropped chart says why.
  if (got.Dropped > 0) {
    EXPECT_FALSE(got.Traces.empty());
  }
  std::vector<std::string> want = RealExpected()[GetParam()];
  std::set<std::string> known;
  for (const std::string& l : ReadLines(kFixtures / "real_series_known.txt"))
    if (l.rfind(GetParam() + "\t", 0) == 0) known.insert(l.substr(GetParam().size() + 1));
  std::multiset<std::string> wantSet(want.begin(), want.end());
  std::vector<std::string> extra, missing;
  for (const std::string& raw : got.Lines) {
    const std::string l = Unquoted(raw);
    auto it = wantSet.find(l);
    if (it != wantSet.end())
      wantSet.erase(it);
    else if (!known.count("+" + l))
      extra.push_back(l);
  }
  for (const std::string& l : wantSet)
    if (!known.count("-" + l)) missing.push_back(l);
  EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

INSTANTIATE_TEST_SUITE_P(Files, RealCharts, ::testing::ValuesIn(RealChartFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name;
                           for (char c : param.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace workbook
