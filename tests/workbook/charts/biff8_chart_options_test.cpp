// The option objects of a BIFF8 chart from hand-made record trees: the later-format CRTMLFRT records
// that a data format and a category axis hold override the marker of their MARKERFORMAT and the
// multi-level labels of their CATSERRANGE.
#include "workbook/charts/biff8_chart_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "workbook/charts/chart_loader.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kChart = 0x1002, kBegin = 0x1033, kEnd = 0x1034, kSeries = 0x1003, kDataFormat = 0x1006,
                  kMarkerFormat = 0x1009, kAxisParent = 0x1041, kAxis = 0x101D, kCatSerRange = 0x1020,
                  kCrtMlFrt = 0x089E;

struct TRec {
  int32_t Id;
  Bytes Data;
};

std::unique_ptr<TChartRecordList> Tree(const std::vector<TRec>& list) {
  std::vector<TRecordPtr<TxBaseRecord>> records;
  for (const TRec& r : list) records.emplace_back(new TxBaseRecord(r.Id, r.Data));
  return LoadChartTree(records, 0, {});
}

// The first SERIES under the CHART record.
const TChartSeriesRecord* FirstSeries(const TChartRecordList& chart) {
  const auto* head = chart.Count() > 0 ? dynamic_cast<const TChartBaseRecord*>(chart.GetItem(0)) : nullptr;
  if (!head || !head->Children()) return nullptr;
  for (const TRecordPtr<TBaseRecord>& r : head->Children()->Records())
    if (const auto* series = dynamic_cast<const TChartSeriesRecord*>(r.get())) return series;
  return nullptr;
}

// A CRTMLFRT body with one token: chain kind at 18, the token's tag at 22 and its 16-bit value at 24,
// padded to the length; the chain size at 12 covers the token.
Bytes MlFrt(uint16_t kind, uint16_t tag, uint16_t value, size_t length) {
  Bytes b(length, 0);
  b[0] = 0x9E;
  b[1] = 0x08;
  b[12] = 12;
  b[18] = static_cast<uint8_t>(kind);
  b[22] = static_cast<uint8_t>(tag);
  b[24] = static_cast<uint8_t>(value);
  b[25] = static_cast<uint8_t>(value >> 8);
  return b;
}

// The marker of a series' data format: MARKERFORMAT's kind, or what a CRTMLFRT of the data format
// names (values 35..44 give the kinds 0, 2, 1, 3..9, as Excel writes them beside the record).
TEST(Biff8ChartOptionsLater, MarkerKindOfADataFormat) {
  struct TCase {
    const char* What;
    std::optional<Bytes> Later;
    TChartMarkerType Expected;
  } const cases[] = {
      {"marker format alone", std::nullopt, TChartMarkerType::Diamond},
      {"later record names a triangle", MlFrt(19, 34, 38, 30), TChartMarkerType::Triangle},
      {"later record names a square", MlFrt(19, 34, 37, 30), TChartMarkerType::Square},
      {"value outside the kinds", MlFrt(19, 34, 45, 30), TChartMarkerType::Diamond},
      {"record of another length", MlFrt(19, 34, 38, 31), TChartMarkerType::Diamond},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Bytes marker(20, 0);
    marker[8] = 2;  // diamond
    std::vector<TRec> list = {{kChart, Bytes(16, 0)},
                              {kBegin, {}},
                              {kSeries, Bytes(12, 0)},
                              {kBegin, {}},
                              {kDataFormat, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
                              {kBegin, {}},
                              {kMarkerFormat, marker}};
    if (c.Later) list.push_back({kCrtMlFrt, *c.Later});
    for (int i = 0; i < 3; ++i) list.push_back({kEnd, {}});
    const std::unique_ptr<TChartRecordList> chart = Tree(list);
    ASSERT_NE(chart, nullptr);
    const TChartSeriesRecord* record = FirstSeries(*chart);
    ASSERT_NE(record, nullptr);
    const IChartSeries series = Biff8ChartSeriesOptions(*record, nullptr, {});
    const TChartSeriesOptions* whole = series->Options().TryGet(-1);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(whole->GetMarker(), nullptr);
    EXPECT_EQ(whole->GetMarker()->MarkerType, c.Expected);
  }
}

// A category axis shows multi-level labels unless a CRTMLFRT of the axis (chain kind 4, tag 46) says
// it leaves them out.
TEST(Biff8ChartOptionsLater, MultiLevelLabelsOfACategoryAxis) {
  struct TCase {
    const char* What;
    std::optional<Bytes> Later;
    bool Expected;
  } const cases[] = {
      {"no later record", std::nullopt, true},
      {"left out", MlFrt(4, 46, 1, 30), false},
      {"kept", MlFrt(4, 46, 0, 30), true},
      {"another tag", MlFrt(4, 81, 1, 30), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<TRec> list = {{kChart, Bytes(16, 0)},
                              {kBegin, {}},
                              {kAxisParent, Bytes(18, 0)},
                              {kBegin, {}},
                              {kAxis, Bytes(18, 0)},
                              {kBegin, {}},
                              {kCatSerRange, {1, 0, 1, 0, 1, 0, 1, 0}}};
    if (c.Later) list.push_back({kCrtMlFrt, *c.Later});
    for (int i = 0; i < 3; ++i) list.push_back({kEnd, {}});
    const std::unique_ptr<TChartRecordList> chart = Tree(list);
    ASSERT_NE(chart, nullptr);
    const std::vector<IChartAxis> axes = Biff8ChartAxesOptions(*chart);
    ASSERT_EQ(axes.size(), 1u);
    const TCategoryAxis& category = axes[0]->CategoryAxis();
    EXPECT_EQ(category.IsDefaultAxis, 0);
    ASSERT_NE(category.GetRangeOptions(), nullptr);
    EXPECT_EQ(category.GetRangeOptions()->MultiLevelLabels, c.Expected);
  }
}

}  // namespace
}  // namespace workbook
