// The range list of a CONDFMT record, read by the shared range-list reader: the last BIFF8 row and
// column widen only for areas that start before them, the list runs on into CONTINUE records, and a
// list that runs past its records is refused as a whole.
#include <gtest/gtest.h>

#include <vector>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/cf_records.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;

void CfRangesU16(Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }

// A CONDFMT head (count of rules, id, bounding area) and count, with the references as given.
Bytes Head(int id, uint32_t count, bool frt12 = false) {
  Bytes v(frt12 ? 12 : 0, 0);
  CfRangesU16(v, 1);
  CfRangesU16(v, uint32_t(id << 1) | 1);
  v.insert(v.end(), 8, 0);
  CfRangesU16(v, count);
  return v;
}

void Ref(Bytes& v, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2) {
  for (uint32_t w : {r1, r2, c1, c2}) CfRangesU16(v, w);
}

TEST(CondFmtRanges, LimitsWidenOnlyFromBelow) {
  struct Case {
    uint32_t R1, R2, C1, C2;
    int32_t LastRow, LastCol;
  } cases[] = {
      {0, 65535, 0, 3, WbConsts::MaxRowIndex, 3},
      {65535, 65535, 2, 2, 65535, 2},  // starts on the last BIFF8 row: stays
      {4, 9, 0, 255, 9, WbConsts::MaxColumnIndex},
      {4, 9, 255, 255, 9, 255},
      {0, 65535, 0, 255, WbConsts::MaxRowIndex, WbConsts::MaxColumnIndex},
  };
  for (const Case& c : cases) {
    Bytes d = Head(5, 1);
    Ref(d, c.R1, c.R2, c.C1, c.C2);
    for (int32_t id : {TCondFmtRecord::CondFmtId, TCondFmtRecord::CondFmt12Id}) {
      Bytes data = d;
      if (id == TCondFmtRecord::CondFmt12Id) data.insert(data.begin(), 12, 0);
      const std::vector<TExcelRange> r = TCondFmtRecord(id, data).GetRanges();
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].FirstRow, int32_t(c.R1));
      EXPECT_EQ(r[0].LastRow, c.LastRow) << c.R1 << " " << c.R2;
      EXPECT_EQ(r[0].LastCol, c.LastCol) << c.C1 << " " << c.C2;
    }
  }
}

TEST(CondFmtRanges, ListWithTheConditionalFormatOptions) {
  Bytes d = Head(1, 2);
  Ref(d, 1, 1, 1, 1);
  Ref(d, 0, 2, 0, 0);  // kept apart and in file order: no joining on read
  const auto list = TCondFmtRecord(TCondFmtRecord::CondFmtId, d).GetRangeList();
  EXPECT_EQ(list->MaxRangesPerRecord, 513);
  EXPECT_TRUE(list->KeepSingleCells);
  EXPECT_TRUE(list->ConvertLimits);
  EXPECT_FALSE(list->MergeOnAdd);
  EXPECT_TRUE(list->CollectCopies);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetItem(0)->FirstRow, 1);
  EXPECT_EQ(list->GetItem(1)->LastRow, 2);
  EXPECT_TRUE(TCondFmtRecord(TCondFmtRecord::CondFmtId, Head(1, 0)).GetRanges().empty());
}

TEST(CondFmtRanges, ListRunsOnIntoContinueRecords) {
  Bytes d = Head(7, 3);
  Ref(d, 0, 0, 0, 0);
  d.insert(d.end(), {1, 0, 1, 0});  // half of the second reference
  Bytes rest{0, 0, 0, 0};
  Ref(rest, 9, 9, 9, 9);
  TContinueChain chain = MakeRecord<TContinueRecord>(rest);
  TFormatRecordList formats;
  TBiff8CondFmtLoader loader(formats);
  EXPECT_TRUE(loader.LoadRecord(TCondFmtRecord::CondFmtId, d, chain));
  EXPECT_EQ(chain, nullptr);  // taken over
  TDXFRecordList dxfs;
  const auto sheet = loader.Finish(dxfs);
  ASSERT_EQ(sheet.size(), 1u);
  ASSERT_EQ(sheet[0].Ranges.size(), 3u);
  EXPECT_EQ(sheet[0].Ranges[1].FirstRow, 1);
  EXPECT_EQ(sheet[0].Ranges[1].LastRow, 1);
  EXPECT_EQ(sheet[0].Ranges[2].FirstCol, 9);
}

TEST(CondFmtRanges, TruncatedListsAreRefusedWhole) {
  struct Case {
    const char* Name;
    Bytes Data;
  } cases[] = {
      {"count past the references",
       [] {
         Bytes d = Head(2, 3);
         Ref(d, 0, 0, 0, 0);
         return d;
       }()},
      {"reference cut",
       [] {
         Bytes d = Head(2, 1);
         d.insert(d.end(), {0, 0, 0});
         return d;
       }()},
      {"no count", Bytes{1, 0, 5, 0, 0, 0}},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    TFormatRecordList formats;
    TBiff8CondFmtLoader strict(formats);
    bool raised = false;
    try {
      strict.LoadRecord(TCondFmtRecord::CondFmtId, c.Data);
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_TRUE(raised) << c.Name;

    // The tolerant road drops the format and goes on with the next one.
    TBiff8CondFmtLoader tolerant(formats);
    TContinueChain chain = MakeRecord<TContinueRecord>(Bytes{1, 2});
    EXPECT_TRUE(tolerant.LoadRecordTolerant(TCondFmtRecord::CondFmtId, c.Data, chain)) << c.Name;
    EXPECT_EQ(chain, nullptr);
    Bytes next = Head(4, 1);
    Ref(next, 3, 3, 3, 3);
    EXPECT_TRUE(tolerant.LoadRecordTolerant(TCondFmtRecord::CondFmtId, next));
    TDXFRecordList dxfs;
    const auto sheet = tolerant.Finish(dxfs);
    ASSERT_EQ(sheet.size(), 1u) << c.Name;
    EXPECT_EQ(sheet[0].Id, 4);
  }
  // A count whose references are not there is error 14, before anything is allocated for them.
  Bytes huge = Head(2, 65535);
  try {
    TCondFmtRecord(TCondFmtRecord::CondFmtId, huge).GetRanges();
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 14);
  }
}

}  // namespace
}  // namespace workbook
