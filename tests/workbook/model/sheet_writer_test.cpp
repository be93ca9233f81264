// The conditional-format writer of the sheet save: blocks of at most 513 ranges, CONDFMT12 for formats
// whose rules all need the 2007 form, at most three CF records in priority order and the CFEX records
// that follow every block.
#include "workbook/model/sheet_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet_kinds.h"

namespace workbook {
namespace {

struct TRecord {
  int32_t Id = 0;
  std::vector<uint8_t> Data;
  int32_t Word(size_t at) const { return Data.at(at) | (Data.at(at + 1) << 8); }
};

struct TCapture : IRecordWriter {
  std::vector<TRecord> Records;
  void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    Records.back().Data.insert(Records.back().Data.end(), data, data + count);
  }
};

// Each rule's records carry its priority, so the test can tell them apart.
struct TFakeRules : ICFRuleWriter {
  std::vector<uint8_t> CFData(const TConditionalFormatDXF&, const TConditionalFormatRuleDXF& rule) override {
    if (rule.Priority == SilentPriority) return {};
    return {static_cast<uint8_t>(rule.Priority), 0xCF};
  }
  std::vector<uint8_t> CF12Data(const TConditionalFormatDXF&,
                                const TConditionalFormatRuleDXF& rule) override {
    return {static_cast<uint8_t>(rule.Priority), 0x12};
  }
  std::vector<uint8_t> CFExData(const TConditionalFormatDXF&,
                                const TConditionalFormatRuleDXF& rule) override {
    return {static_cast<uint8_t>(rule.Priority)};
  }
  bool DxfHasNumberFormat(int32_t dxfIndex) override { return dxfIndex == 7; }
  int32_t SilentPriority = -1;
};

TConditionalFormatRuleDXF RuleOf(TConditionalFormatKind kind, int32_t priority, int32_t dxf = -1) {
  TConditionalFormatRuleDXF r;
  r.RuleType = kind;
  r.Priority = priority;
  r.DxfIndex = dxf;
  return r;
}

std::vector<TRecord> Write(std::vector<TConditionalFormatRuleDXF> rules, std::vector<TExcelRange> ranges,
                           TFakeRules& fake, const TXlsCellRange* only = nullptr) {
  TConditionalFormatDXFList list;
  list.AddFromRules(false, std::move(rules), std::move(ranges));
  TCapture capture;
  TConditionalFormatWriter(fake).Write(capture, list, only);
  return capture.Records;
}

std::vector<int32_t> Ids(const std::vector<TRecord>& records) {
  std::vector<int32_t> ids;
  for (const TRecord& r : records) ids.push_back(r.Id);
  return ids;
}

constexpr int32_t CondFmt = 0x01B0, CF = 0x01B1, CondFmt12 = 0x0879, CF12 = 0x087A, CFEx = 0x087B;

TEST(ConditionalFormatWriter, FourClassicRulesWriteThreeCFsAndFourCFExRecords) {
  TFakeRules fake;
  // File order: priorities 4, 2, 3, 1.
  const std::vector<TRecord> records =
      Write({RuleOf(TConditionalFormatKind::CellIs, 4), RuleOf(TConditionalFormatKind::Expression, 2),
             RuleOf(TConditionalFormatKind::CellIs, 3), RuleOf(TConditionalFormatKind::Expression, 1)},
            {TExcelRange(1, 1, 5, 3)}, fake);
  ASSERT_EQ(Ids(records), (std::vector<int32_t>{CondFmt, CF, CF, CF, CFEx, CF12, CFEx, CFEx, CFEx}));
  const TRecord& head = records[0];
  EXPECT_EQ(head.Word(0), 3);       // rule count
  EXPECT_EQ(head.Word(2), 1 << 1);  // block id 1
  EXPECT_EQ(head.Word(12), 1);      // one range
  // The three lowest priorities, ascending.
  EXPECT_EQ(records[1].Data[0], 1);
  EXPECT_EQ(records[2].Data[0], 2);
  EXPECT_EQ(records[3].Data[0], 3);
  // CFEX in the format's rule order: priority 4 went out as CF12, the others name CF positions.
  struct Ex {
    int32_t isCF12, position;
  } expected[] = {{1, -1}, {0, 1}, {0, 2}, {0, 0}};
  const size_t at[] = {4, 6, 7, 8};  // the CF12 record comes right behind the CFEX that flags it
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TRecord& ex = records[at[i]];
    EXPECT_EQ(ex.Word(0), CFEx);
    EXPECT_EQ(ex.Word(12), expected[i].isCF12);
    EXPECT_EQ(ex.Word(16), 1);  // block id
    if (expected[i].position >= 0) {
      EXPECT_EQ(ex.Word(18), expected[i].position);
    }
  }
  EXPECT_EQ(records[5].Data.at(12), 4);
}

TEST(ConditionalFormatWriter, BlocksAndForms) {
  TFakeRules fake;
  {  // 600 ranges: blocks of 513 and 87 ranges with ids 1 and 2, each with the rules.
    std::vector<TExcelRange> ranges;
    for (int32_t i = 0; i < 600; ++i) ranges.emplace_back(i, 0, i, 0);
    const std::vector<TRecord> records = Write({RuleOf(TConditionalFormatKind::CellIs, 1)}, ranges, fake);
    ASSERT_EQ(Ids(records), (std::vector<int32_t>{CondFmt, CF, CondFmt, CF, CFEx, CFEx}));
    EXPECT_EQ(records[0].Word(2), 1 << 1);
    EXPECT_EQ(records[0].Word(12), 513);
    EXPECT_EQ(records[2].Word(2), 2 << 1);
    EXPECT_EQ(records[2].Word(12), 87);
    EXPECT_EQ(records[2].Word(4), 513);  // the second block's bounds start at its first range
  }
  {  // A data bar alone: CONDFMT12 with one CF12, no CFEX.
    const std::vector<TRecord> records =
        Write({RuleOf(TConditionalFormatKind::DataBar, 1)}, {TExcelRange(0, 0, 9, 0)}, fake);
    ASSERT_EQ(Ids(records), (std::vector<int32_t>{CondFmt12, CF12}));
    EXPECT_EQ(records[0].Word(0), CondFmt12);
    EXPECT_EQ(records[0].Word(12), 1);
  }
  struct Case {
    const char* what;
    TConditionalFormatRuleDXF rule;
    size_t rangeCount;
    bool cf12;
  };
  const std::vector<Case> cases = {
      {"colour scale", RuleOf(TConditionalFormatKind::ColorScale, 1), 1, true},
      {"icon set", RuleOf(TConditionalFormatKind::IconSet, 1), 1, true},
      {"top 10 over one range", RuleOf(TConditionalFormatKind::Top10, 1), 1, false},
      {"top 10 over two ranges", RuleOf(TConditionalFormatKind::Top10, 1), 2, true},
      {"above average over two ranges", RuleOf(TConditionalFormatKind::AboveAverage, 1), 2, true},
      {"cell value over two ranges", RuleOf(TConditionalFormatKind::CellIs, 1), 2, false},
      {"a number format in the DXF", RuleOf(TConditionalFormatKind::Expression, 1, 7), 1, true},
      {"a DXF without one", RuleOf(TConditionalFormatKind::Expression, 1, 3), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TConditionalFormatWriter(fake).NeedsCF12(c.rule, c.rangeCount), c.cf12);
  }
}

TEST(ConditionalFormatWriter, RangeSavesSkippedRulesAndEmptyFormats) {
  TFakeRules fake;
  // Only ranges wholly inside the saved range are written; none: nothing at all.
  const TXlsCellRange only = TXlsCellRange::Create(0, 0, 10, 10);
  std::vector<TRecord> records = Write({RuleOf(TConditionalFormatKind::CellIs, 1)},
                                       {TExcelRange(1, 1, 2, 2), TExcelRange(5, 5, 20, 5)}, fake, &only);
  ASSERT_EQ(Ids(records), (std::vector<int32_t>{CondFmt, CF, CFEx}));
  EXPECT_EQ(records[0].Word(12), 1);
  EXPECT_TRUE(
      Write({RuleOf(TConditionalFormatKind::CellIs, 1)}, {TExcelRange(50, 0, 60, 0)}, fake, &only).empty());
  // A rule whose serialiser gives nothing is skipped; a block with no CF leaves no CFEX.
  fake.SilentPriority = 1;
  records = Write({RuleOf(TConditionalFormatKind::CellIs, 1)}, {TExcelRange(1, 1, 2, 2)}, fake);
  EXPECT_EQ(Ids(records), (std::vector<int32_t>{CondFmt}));
  // A format without rules writes nothing; ranges past the BIFF8 sheet are clipped.
  fake.SilentPriority = -1;
  EXPECT_TRUE(Write({}, {TExcelRange(1, 1, 2, 2)}, fake).empty());
  records = Write({RuleOf(TConditionalFormatKind::CellIs, 1)}, {TExcelRange(70000, 300, 80000, 400)}, fake);
  EXPECT_EQ(records[0].Word(14), 65535);
  EXPECT_EQ(records[0].Word(18), 255);
  // Only CF positions 0..2 exist.
  TPendingCFEx pending;
  EXPECT_THROW(pending.SetCFRule(3, nullptr), EVadiDazException);
}

}  // namespace
}  // namespace workbook
