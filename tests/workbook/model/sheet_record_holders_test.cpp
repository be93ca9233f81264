// The scenario, query-table and data-consolidation records of a sheet: where each record read goes,
// what a copy takes and where the sheet's save writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/workbook/model/record_bytes.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using namespace test_bytes;

// Keeps the id of each record written.
class TIdWriter : public IRecordWriter {
 public:
  void WriteHeader(int32_t id, int32_t) override { Ids.push_back(id); }
  void WriteBytes(const uint8_t*, size_t) override {}
  std::vector<int32_t> Ids;
};

std::vector<int32_t> SheetRecordHoldersIds(const TMiscRecordList& list) {
  std::vector<int32_t> ids;
  for (const auto& r : list) ids.push_back(r->Id());
  return ids;
}

struct TSheetRecordHoldersScript {
  Bytes Stream;
  void Record(int32_t id, const Bytes& d = {0, 0}) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(d.size()));
    Stream.insert(Stream.end(), d.begin(), d.end());
  }
};

// SORTDATA of a kind (bits 3..5 of the word at offset 12).
Bytes SortData(int32_t kind) {
  Bytes d(16, 0);
  d[12] = static_cast<uint8_t>(kind << 3);
  return d;
}

TEST(SheetRecordHolders, RecordsGoToTheirHolders) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetRecordHoldersScript s;
  s.Record(0x00AE);  // SCENMAN
  s.Record(0x00AF);  // SCENARIO
  s.Record(0x00AF);
  s.Record(0x01AD);  // QSI opens a query table
  s.Record(0x0802);  // its records
  s.Record(0x0803);
  s.Record(0x0895, SortData(3));  // SORTDATA of a query table
  s.Record(0x00B0);               // SXVIEW: a pivot table closes the run
  s.Record(0x0802);               // not behind a query record: a pivot record
  s.Record(0x0051);               // DCONREF before any DCON
  s.Record(0x0050);               // DCON
  s.Record(0x01B5);               // DCONBIN
  s.Record(0x000A, {});
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  sheet.LoadFromStream(stream, nullptr);

  ASSERT_NE(sheet.Scenarios.ScenarioManager, nullptr);
  EXPECT_EQ(sheet.Scenarios.ScenarioRecords.size(), 2u);
  EXPECT_EQ(SheetRecordHoldersIds(sheet.QueryTables.Records),
            (std::vector<int32_t>{0x01AD, 0x0802, 0x0803, 0x0895}));
  EXPECT_EQ(SheetRecordHoldersIds(sheet.PivotViews.Records), (std::vector<int32_t>{0x00B0, 0x0802}));
  ASSERT_NE(sheet.DataConsolidation.ConsolidationRecord, nullptr);
  EXPECT_EQ(SheetRecordHoldersIds(sheet.DataConsolidation.SourceRecords),
            (std::vector<int32_t>{0x0051, 0x01B5}));
  EXPECT_TRUE(sheet.KeptRecords.empty());

  // The save puts each holder at its place: scenarios after the columns, consolidation after the
  // pivot tables and before the windows, query tables after the merged cells.
  TIdWriter out;
  sheet.SaveToStream(out);
  auto at = [&](int32_t id) {
    for (size_t i = 0; i < out.Ids.size(); ++i)
      if (out.Ids[i] == id) return static_cast<int64_t>(i);
    return int64_t{-1};
  };
  ASSERT_GE(at(0x00AE), 0);
  EXPECT_LT(at(0x0055), at(0x00AE));  // DEFCOLWIDTH
  EXPECT_LT(at(0x00B0), at(0x0050));
  EXPECT_LT(at(0x0050), at(0x023E));  // WINDOW2
  EXPECT_GT(at(0x01AD), at(0x023E));
  EXPECT_EQ(at(0x0051), at(0x0050) + 1);
  int64_t size = 0;
  for (const TMiscRecordList* l : {&sheet.Scenarios.ScenarioRecords, &sheet.QueryTables.Records})
    for (const auto& r : *l) size += r->TotalSize();
  EXPECT_EQ(sheet.Scenarios.TotalSize() + sheet.QueryTables.TotalSize(), size + 6);

  // A copy of the sheet keeps them.
  const std::unique_ptr<TScenarios> scenarios = sheet.Scenarios.Clone();
  EXPECT_EQ(scenarios->ScenarioRecords.size(), 2u);
  EXPECT_NE(scenarios->ScenarioManager, nullptr);
}

// tests/fixtures/workbook/make_query_tables.py: a real .xls whose sheet has a QSI with its query
// records and SORTDATA of kinds 3, 1 and 0. The query table keeps its records and its sort together, the
// table's sort goes with the table features and the sheet's own sort with the sheet; the save writes
// the query table as one run after the window.
TEST(SheetRecordHolders, QueryTablesOfARealFile) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/query_tables.xls");
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"Name");
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 2, 2), u"7");
  TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_EQ(SheetRecordHoldersIds(sheet.QueryTables.Records),
            (std::vector<int32_t>{0x01AD, 0x0802, 0x0803, 0x0895}));
  EXPECT_EQ(TSortAndFilter::SortDataKind(sheet.QueryTables.Records.back()->Data), 3);
  ASSERT_EQ(SheetRecordHoldersIds(sheet.Feature11Records), (std::vector<int32_t>{0x0895}));
  EXPECT_EQ(TSortAndFilter::SortDataKind(sheet.Feature11Records.front()->Data), 1);
  ASSERT_NE(sheet.SortAndFilter.SortData, nullptr);
  EXPECT_EQ(TSortAndFilter::SortDataKind(sheet.SortAndFilter.SortData->Data), 0);
  for (const auto& r : sheet.KeptRecords)
    for (int32_t id : {0x01AD, 0x0802, 0x0803, 0x0895}) EXPECT_NE(r->Id(), id);

  TIdWriter out;
  sheet.SaveToStream(out);
  const auto qsi = std::find(out.Ids.begin(), out.Ids.end(), 0x01AD);
  ASSERT_NE(qsi, out.Ids.end());
  EXPECT_EQ(std::vector<int32_t>(qsi, qsi + 4), (std::vector<int32_t>{0x01AD, 0x0802, 0x0803, 0x0895}));
  EXPECT_LT(std::find(out.Ids.begin(), out.Ids.end(), 0x023E), qsi);
  EXPECT_EQ(std::count(out.Ids.begin(), out.Ids.end(), 0x0895), 3);
}

TEST(SheetRecordHolders, ConsolidationSourcesWithoutDconWriteNothing) {
  TDConn d;
  d.SourceRecords.push_back(MakeRecord<TxBaseRecord>(0x0051, std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(d.TotalSize(), 0);
  TIdWriter out;
  d.SaveToStream(out);
  EXPECT_TRUE(out.Ids.empty());
  d.ConsolidationRecord = MakeRecord<TDConRecord>(std::vector<uint8_t>{0, 0}, nullptr);
  EXPECT_EQ(d.TotalSize(), 12);
  d.SaveToStream(out);
  EXPECT_EQ(out.Ids, (std::vector<int32_t>{0x0050, 0x0051}));
}

}  // namespace
}  // namespace workbook
