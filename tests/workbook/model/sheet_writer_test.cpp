// The conditional-format writer of the sheet save: blocks of at most 513 ranges, CONDFMT12 for formats
// whose rules all need the 2007 form, at most three CF records in priority order and the CFEX records
// that follow every block.
#include "workbook/model/sheet_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/cf_ex_records.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/format_record.h"

namespace workbook {
namespace {

// Runs the sheet-save writers against an in-memory record sink and checks either the captured
// bytes or the model read back from them. The block-layout tests go through SheetWriterWrite,
// which builds one format and lets TConditionalFormatWriter write it with TFakeRules as the
// serialiser, so each CF, CF12 or CFEX body is a few recognisable bytes. The CFRuleWriter tests
// use the real serialiser and hand its bytes to the record readers. The remaining tests save
// columns or a whole sheet into the same capture, or drive notes through a fake drawing.
struct TRecord {
  int32_t Id = 0;
  std::vector<uint8_t> Data;
  // Reads a little-endian word as unsigned: bytes 01 02 give 513, and FF FF gives 65535 rather
  // than -1. The at() calls throw on a record that is too short, so a wrong offset fails the test
  // instead of reading stray memory.
  int32_t Word(size_t at) const { return Data.at(at) | (Data.at(at + 1) << 8); }
};

struct TSheetWriterCapture : IRecordWriter {
  std::vector<TRecord> Records;
  // Starts a new record and drops the announced size; Data simply grows with the bytes that
  // follow.
  void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
  // Appends to the newest record, so a body written in several calls ends up in one piece. A
  // header must have come first, because back() has no meaning on an empty vector.
  void WriteBytes(const uint8_t* data, size_t count) override {
    Records.back().Data.insert(Records.back().Data.end(), data, data + count);
  }
};

// Each rule's records carry its priority, so the test can tell them apart.
struct TFakeRules : ICFRuleWriter {
  // An empty result stands for a rule that cannot be serialised, which SilentPriority triggers on
  // demand. Otherwise the first byte is the priority and the second marks the form, 0xCF here
  // against 0x12 for CF12; priorities must stay below 256 to survive the cast.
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
  // Index 7 is the one DXF that claims a number format, which makes the difference between the
  // expression cases with DXF 7 and DXF 3 in BlocksAndForms.
  bool DxfHasNumberFormat(int32_t dxfIndex) override { return dxfIndex == 7; }
  // A priority of -1 is used by none of the rules built with RuleOf here, so by default no rule is
  // silenced.
  int32_t SilentPriority = -1;
};

// The DXF index counts within the list given to the rule writer; -1 names no entry. Other settings
// stay at their defaults and are filled in by the tests that need them.
TConditionalFormatRuleDXF RuleOf(TConditionalFormatKind kind, int32_t priority, int32_t dxf = -1) {
  TConditionalFormatRuleDXF r;
  r.RuleType = kind;
  r.Priority = priority;
  r.DxfIndex = dxf;
  return r;
}

// Puts all rules and ranges into one format of a fresh list. A null "only" saves every range. The
// fake comes by reference, so a test can change SilentPriority between two calls and reuse the
// same object.
std::vector<TRecord> SheetWriterWrite(std::vector<TConditionalFormatRuleDXF> rules,
                                      std::vector<TExcelRange> ranges, TFakeRules& fake,
                                      const TXlsCellRange* only = nullptr) {
  TConditionalFormatDXFList list;
  list.AddFromRules(false, std::move(rules), std::move(ranges));
  TSheetWriterCapture capture;
  TConditionalFormatWriter(fake).Write(capture, list, only);
  return capture.Records;
}

std::vector<int32_t> SheetWriterIds(const std::vector<TRecord>& records) {
  std::vector<int32_t> ids;
  for (const TRecord& r : records) ids.push_back(r.Id);
  return ids;
}

// CONDFMT12 and CFEX bodies begin with a 12-byte header that repeats the record id, so Word(0) is
// the id there, while on a plain CONDFMT Word(0) is already the rule count.
constexpr int32_t CondFmt = 0x01B0, CF = 0x01B1, CondFmt12 = 0x0879, CF12 = 0x087A, CFEx = 0x087B;

// A block has room for three CF records, so the fourth rule has to travel as CF12. Sorted by
// priority, rules 1, 2 and 3 take CF positions 0, 1 and 2, and priority 4 is left over.
TEST(ConditionalFormatWriter, FourClassicRulesWriteThreeCFsAndFourCFExRecords) {
  TFakeRules fake;
  // File order: priorities 4, 2, 3, 1.
  const std::vector<TRecord> records = SheetWriterWrite(
      {RuleOf(TConditionalFormatKind::CellIs, 4), RuleOf(TConditionalFormatKind::Expression, 2),
       RuleOf(TConditionalFormatKind::CellIs, 3), RuleOf(TConditionalFormatKind::Expression, 1)},
      {TExcelRange(1, 1, 5, 3)}, fake);
  // Nine records: one CONDFMT, three CF, four CFEX (one for each rule) and one CF12 for the rule
  // that found no CF place.
  ASSERT_EQ(SheetWriterIds(records),
            (std::vector<int32_t>{CondFmt, CF, CF, CF, CFEx, CF12, CFEx, CFEx, CFEx}));
  const TRecord& head = records[0];
  EXPECT_EQ(head.Word(0), 3);       // rule count
  // The id sits above the low bit of its word, which is a separate flag, so block 1 is stored as
  // 2.
  EXPECT_EQ(head.Word(2), 1 << 1);  // block id 1
  // The bounding range fills offsets 4 to 11, so the range count follows at 12 and the ranges
  // themselves start at 14.
  EXPECT_EQ(head.Word(12), 1);      // one range
  // The three lowest priorities, ascending.
  EXPECT_EQ(records[1].Data[0], 1);
  EXPECT_EQ(records[2].Data[0], 2);
  EXPECT_EQ(records[3].Data[0], 3);
  // CFEX in the format's rule order: priority 4 went out as CF12, the others name CF positions.
  struct Ex {
    // The flag is read at offset 12 and the CF position at 18. Read in file order 4, 2, 3, 1 the
    // positions are none, 1, 2 and 0; -1 marks the entry whose rule has no CF to point to.
    int32_t isCF12, position;
  } expected[] = {{1, -1}, {0, 1}, {0, 2}, {0, 0}};
  const size_t at[] = {4, 6, 7, 8};  // the CF12 record comes right behind the CFEX that flags it
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TRecord& ex = records[at[i]];
    EXPECT_EQ(ex.Word(0), CFEx);
    EXPECT_EQ(ex.Word(12), expected[i].isCF12);
    EXPECT_EQ(ex.Word(16), 1);  // block id
    // A CFEX that announces a CF12 names no CF position, so its word at 18 is left unchecked.
    if (expected[i].position >= 0) {
      EXPECT_EQ(ex.Word(18), expected[i].position);
    }
  }
  // The fake's bytes start behind the 12-byte header of the CF12, and its first byte is the
  // priority of the displaced rule.
  EXPECT_EQ(records[5].Data.at(12), 4);
}

TEST(ConditionalFormatWriter, BlocksAndForms) {
  TFakeRules fake;
  {  // 600 ranges: blocks of 513 and 87 ranges with ids 1 and 2, each with the rules.
    std::vector<TExcelRange> ranges;
    // One cell for each row, so the index of a range is also its row number; the bounds check on
    // the second block relies on this.
    for (int32_t i = 0; i < 600; ++i) ranges.emplace_back(i, 0, i, 0);
    const std::vector<TRecord> records =
        SheetWriterWrite({RuleOf(TConditionalFormatKind::CellIs, 1)}, ranges, fake);
    // CFEX records wait until every block is out. The single rule is repeated in both blocks and
    // therefore gets two CFEX records, one for each block.
    ASSERT_EQ(SheetWriterIds(records), (std::vector<int32_t>{CondFmt, CF, CondFmt, CF, CFEx, CFEx}));
    EXPECT_EQ(records[0].Word(2), 1 << 1);
    EXPECT_EQ(records[0].Word(12), 513);
    EXPECT_EQ(records[2].Word(2), 2 << 1);
    EXPECT_EQ(records[2].Word(12), 87);
    // The first 513 ranges cover rows 0 to 512, so the second block begins at row 513. Bounds
    // taken over the whole format would give 0 here.
    EXPECT_EQ(records[2].Word(4), 513);  // the second block's bounds start at its first range
  }
  {  // A data bar alone: CONDFMT12 with one CF12, no CFEX.
    // A data bar has no classic CF form. With no CF in the block there is nothing for a CFEX to
    // extend, so the CF12 follows its CONDFMT12 directly.
    const std::vector<TRecord> records =
        SheetWriterWrite({RuleOf(TConditionalFormatKind::DataBar, 1)}, {TExcelRange(0, 0, 9, 0)}, fake);
    ASSERT_EQ(SheetWriterIds(records), (std::vector<int32_t>{CondFmt12, CF12}));
    EXPECT_EQ(records[0].Word(0), CondFmt12);
    // In a CONDFMT12 the fields of a CONDFMT start behind the 12-byte header, so this word is the
    // rule count and not the range count that offset 12 holds in a CONDFMT.
    EXPECT_EQ(records[0].Word(12), 1);
  }
  struct Case {
    const char* what;
    TConditionalFormatRuleDXF rule;
    // The number of ranges decides the form for some kinds: top 10 stays classic over one range
    // and needs CF12 over two, while a cell-value rule stays classic in both cases.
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
  // The second range starts inside the saved area but ends at row 20, past row 10. It is dropped
  // whole, not cut down to row 10, which leaves a range count of 1.
  std::vector<TRecord> records =
      SheetWriterWrite({RuleOf(TConditionalFormatKind::CellIs, 1)},
                       {TExcelRange(1, 1, 2, 2), TExcelRange(5, 5, 20, 5)}, fake, &only);
  ASSERT_EQ(SheetWriterIds(records), (std::vector<int32_t>{CondFmt, CF, CFEx}));
  EXPECT_EQ(records[0].Word(12), 1);
  // With no range left the CONDFMT itself is omitted too, instead of going out with a count of
  // zero.
  EXPECT_TRUE(
      SheetWriterWrite({RuleOf(TConditionalFormatKind::CellIs, 1)}, {TExcelRange(50, 0, 60, 0)}, fake, &only)
          .empty());
  // A rule whose serialiser gives nothing is skipped; a block with no CF leaves no CFEX.
  fake.SilentPriority = 1;
  // The CONDFMT still appears even though its one rule produced nothing. The fake keeps
  // SilentPriority between calls, so it has to be set back to -1 before the later writes that use
  // priority 1.
  records = SheetWriterWrite({RuleOf(TConditionalFormatKind::CellIs, 1)}, {TExcelRange(1, 1, 2, 2)}, fake);
  EXPECT_EQ(SheetWriterIds(records), (std::vector<int32_t>{CondFmt}));
  // A format without rules writes nothing; ranges past the BIFF8 sheet are clipped.
  fake.SilentPriority = -1;
  EXPECT_TRUE(SheetWriterWrite({}, {TExcelRange(1, 1, 2, 2)}, fake).empty());
  // The limits of the sheet clip a range, unlike the "only" area, which drops it. The first row
  // 70000 becomes 65535 (offset 14) and the first column 300 becomes 255 (offset 18).
  records = SheetWriterWrite({RuleOf(TConditionalFormatKind::CellIs, 1)},
                             {TExcelRange(70000, 300, 80000, 400)}, fake);
  EXPECT_EQ(records[0].Word(14), 65535);
  EXPECT_EQ(records[0].Word(18), 255);
  // Only CF positions 0..2 exist.
  TPendingCFEx pending;
  EXPECT_THROW(pending.SetCFRule(3, nullptr), EVadiDazException);
}

// The rule serialisers: what CFData, CF12Data and CFExData write reads back as the same rule.
TEST(CFRuleWriter, RulesReadBackThroughTheRecordReaders) {
  TDXFRecordList dxfs;
  TRecordPtr<TDXFRecord> dxf = TDXFRecord::CreateEmpty();
  dxf->Font = TWbFont::CreateDefault();
  dxf->FontFlags = TWbApplyFont::Create();
  // The mask lists the style bits this format decides. Bold is masked and set, italic is masked
  // but not set, so the format says "bold and explicitly not italic"; both halves must survive the
  // trip.
  dxf->FontFlags.StyleMask = TWbFontStyle::Bold | TWbFontStyle::Italic;
  dxf->Font.Style = TWbFontStyle::Bold;
  dxf->FontFlags.Color = true;
  dxf->Font.Color = TExcelColor::FromBiffIndex(10);
  dxf->Fill = TWbFillPattern::Create();
  // The background colour flag stays off on purpose: the read-back check expects a setting that
  // was not applied to come back as not applied.
  dxf->FillFlags.Pattern = dxf->FillFlags.FgColor = true;
  dxf->Fill.Pattern = 2;
  dxf->Fill.FgColor = TExcelColor::FromBiffIndex(13);
  dxf->SetNumberFormat(TFormatRecord::Create(u"0.0\"x\"", 170, false, u""));
  // The record moves into the list as entry 0, the index the rules below refer to; dxf must not be
  // used after this line.
  dxfs.Add(std::move(dxf));
  TBiff8CFRuleWriter writer(&dxfs);
  TFormatRecordList formats;
  TConditionalFormatDXF format;

  // CF: a cell-value rule between two numbers with its format.
  TConditionalFormatRuleDXF between = RuleOf(TConditionalFormatKind::CellIs, 1, 0);
  between.Operator = 1;
  between.Formula1 = TRuleFormula::FromNumber(1);
  between.Formula2 = TRuleFormula::FromNumber(5);
  // CreateRule files the format it reads in this list, so cf.DxfIndex counts in "own" and not in
  // "dxfs".
  TDXFRecordList own;
  const TConditionalFormatRuleDXF cf = TCFRecord(writer.CFData(format, between)).CreateRule(own, formats);
  EXPECT_EQ(cf.RuleType, TConditionalFormatKind::CellIs);
  EXPECT_EQ(cf.Operator, 1);
  EXPECT_TRUE(cf.Formula1 == between.Formula1);
  EXPECT_TRUE(cf.Formula2 == between.Formula2);
  const TDXFRecord& back = *own.GetItem(cf.DxfIndex);
  EXPECT_TRUE(back.FontFlags.Color);
  EXPECT_EQ(back.Font.Color.ToBiffIndex(nullptr, 0), 10);
  // Masking with both bits and expecting Bold alone proves that italic came back off, not just
  // that bold came back on.
  EXPECT_EQ(back.Font.Style & (TWbFontStyle::Bold | TWbFontStyle::Italic), TWbFontStyle::Bold);
  EXPECT_FALSE(back.FontFlags.Size);
  EXPECT_TRUE(back.FillFlags.Pattern && back.FillFlags.FgColor && !back.FillFlags.BgColor);
  EXPECT_EQ(back.Fill.Pattern, 2);
  EXPECT_EQ(back.Fill.FgColor.ToBiffIndex(nullptr, 0), 13);
  ASSERT_TRUE(back.NumberFormat);
  EXPECT_EQ(back.NumberFormat->Text, u"0.0\"x\"");
  EXPECT_TRUE(writer.DxfHasNumberFormat(0));
  // The list has one entry, so index 1 lies past its end and the answer is false instead of a
  // failure.
  EXPECT_FALSE(writer.DxfHasNumberFormat(1));

  // CF12 and CFEX: the kinds that travel by template come back with their settings.
  struct Case {
    const char* what;
    TConditionalFormatRuleDXF rule;
  };
  std::vector<Case> cases;
  {
    TConditionalFormatRuleDXF r = RuleOf(TConditionalFormatKind::Top10, 3, 0);
    r.Rank = 7;
    r.Percent = true;
    r.Bottom = true;
    r.StopIfTrue = false;
    cases.push_back({"bottom 7 percent", std::move(r)});
  }
  {
    // No DXF index is given, so this case also covers a rule that carries no format of its own.
    TConditionalFormatRuleDXF r = RuleOf(TConditionalFormatKind::AboveAverage, 4);
    r.BelowAverage = true;
    r.EqualAverage = true;
    cases.push_back({"below or equal to the average", std::move(r)});
  }
  for (int32_t period : {0, 4, 9}) {
    TConditionalFormatRuleDXF r = RuleOf(TConditionalFormatKind::TimePeriod, 5);
    r.TimePeriod = period;
    cases.push_back({"time period", std::move(r)});
  }
  cases.push_back({"duplicates", RuleOf(TConditionalFormatKind::DuplicateValues, 6)});
  cases.push_back({"blanks", RuleOf(TConditionalFormatKind::ContainsBlanks, 6)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // CF12Data gives what follows the 12-byte record header, while TCF12Record takes the whole
    // body. The zeros stand in for that header, without which every field would be read 12 bytes
    // too early.
    std::vector<uint8_t> cf12(12, 0);
    const std::vector<uint8_t> body = writer.CF12Data(format, c.rule);
    cf12.insert(cf12.end(), body.begin(), body.end());
    TDXFRecordList own12;
    const std::optional<TConditionalFormatRuleDXF> r = TCF12Record(cf12).CreateRule(own12, formats);
    // CreateRule may answer with no rule, so this has to stop the test before r is dereferenced
    // below.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->RuleType, c.rule.RuleType);
    EXPECT_EQ(r->Priority, c.rule.Priority);
    EXPECT_EQ(r->StopIfTrue, c.rule.StopIfTrue);
    EXPECT_EQ(r->Rank, c.rule.Rank);
    EXPECT_EQ(r->Percent, c.rule.Percent);
    EXPECT_EQ(r->Bottom, c.rule.Bottom);
    EXPECT_EQ(r->BelowAverage, c.rule.BelowAverage);
    EXPECT_EQ(r->EqualAverage, c.rule.EqualAverage);
    EXPECT_EQ(r->TimePeriod, c.rule.TimePeriod);

    // A CFEX naming CF position 2 of block 4.
    std::vector<uint8_t> ex(12, 0);
    // Four words behind the header: flag 0 at offset 12 (an existing CF is meant), 0 at 14, block
    // id 4 at 16 and CF position 2 at 18. The bytes of CFExData then start at offset 20.
    for (int v : {0, 0, 0, 0, 4, 0, 2, 0}) ex.push_back(static_cast<uint8_t>(v));
    const std::vector<uint8_t> tail = writer.CFExData(format, c.rule);
    ex.insert(ex.end(), tail.begin(), tail.end());
    const TCFExRecord record(ex);
    EXPECT_EQ(record.Id(), 4);
    EXPECT_EQ(record.RuleIndex(), 2);
    // Starts as a default rule, so the kind, priority and period compared below have to be
    // supplied by the CFEX bytes.
    TConditionalFormatRuleDXF applied;
    TDXFRecordList ownEx;
    record.ApplyToRule(applied, ownEx, formats);
    EXPECT_EQ(applied.Priority, c.rule.Priority);
    EXPECT_EQ(applied.RuleType, c.rule.RuleType);
    EXPECT_EQ(applied.TimePeriod, c.rule.TimePeriod);
  }
}

// The alignment block of a rule's format: each setting the format applies comes back, and only those
// (an indent above 15 travels in the block's whole-indent field).
TEST(CFRuleWriter, AlignmentOfARuleFormatReadsBack) {
  struct Case {
    const char* what;
    // Each case sets a value together with its apply flag, since a value without its flag is not
    // part of the rule's format.
    std::function<void(TWbCellAlignment&, TWbApplyCellAlignment&)> set;
  };
  const std::vector<Case> cases = {
      {"centred and wrapped",
       [](TWbCellAlignment& a, TWbApplyCellAlignment& f) {
         a.HAlignment = THWbAlignment::Center;
         a.WrapText = true;
         f.HAlignment = f.WrapText = true;
       }},
      {"vertical, rotated, justified last line",
       [](TWbCellAlignment& a, TWbApplyCellAlignment& f) {
         a.VAlignment = TVWbAlignment::Center;
         a.Rotation = 45;
         a.JustifyLastLine = true;
         f.VAlignment = f.Rotation = f.JustifyLastLine = true;
       }},
      {"indent 3, shrink to fit",
       [](TWbCellAlignment& a, TWbApplyCellAlignment& f) {
         a.HAlignment = THWbAlignment::Left;
         a.Indent = 3;
         a.ShrinkToFit = true;
         f.HAlignment = f.Indent = f.ShrinkToFit = true;
       }},
      {"indent 20",
       [](TWbCellAlignment& a, TWbApplyCellAlignment& f) {
         a.Indent = 20;
         f.Indent = true;
       }},
      {"right to left",
       [](TWbCellAlignment& a, TWbApplyCellAlignment& f) {
         a.ReadingOrder = 2;
         f.ReadingOrder = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDXFRecordList dxfs;
    TRecordPtr<TDXFRecord> dxf = TDXFRecord::CreateEmpty();
    // Given a value but no flag. The comparison at the end takes the whole alignment, unflagged
    // fields included, so this has to agree with what the reader leaves there. It must precede
    // c.set, because the vertical case replaces it with Center.
    dxf->Alignment.VAlignment = TVWbAlignment::Top;
    c.set(dxf->Alignment, dxf->AlignmentFlags);
    // Copies are taken here because the record is moved into the list two lines further on.
    const TWbCellAlignment written = dxf->Alignment;
    const TWbApplyCellAlignment writtenFlags = dxf->AlignmentFlags;
    dxfs.Add(std::move(dxf));
    TBiff8CFRuleWriter writer(&dxfs);
    TConditionalFormatRuleDXF rule = RuleOf(TConditionalFormatKind::Expression, 1, 0);
    rule.Formula1 = TRuleFormula::FromNumber(1);
    TDXFRecordList own;
    TFormatRecordList formats;
    const TConditionalFormatRuleDXF back =
        TCFRecord(writer.CFData(TConditionalFormatDXF(), rule)).CreateRule(own, formats);
    // A negative index would mean that no format was read back, and GetItem below needs a real
    // one.
    ASSERT_GE(back.DxfIndex, 0);
    const TDXFRecord& read = *own.GetItem(back.DxfIndex);
    // Comparing the full set of flags also catches a setting that comes back applied although the
    // case left it out.
    EXPECT_TRUE(read.AlignmentFlags.Equals(writtenFlags));
    EXPECT_TRUE(read.Alignment.Equals(written));
  }
}

// Colour scales, data bars and icon sets go out with their definitions (value objects, colours,
// flags) and read back as the same rules.
TEST(CFRuleWriter, ScaleBarAndIconDefinitionsReadBack) {
  // No DXF list is needed: the rules of this test keep DXF index -1 and so refer to no format.
  TBiff8CFRuleWriter writer(nullptr);
  TFormatRecordList formats;
  TConditionalFormatDXF format;
  // Minimum and maximum take their value from the cells, so they get no formula and the number
  // passed for them is ignored.
  auto value = [](TCfvoType kind, double number, bool greaterOrEqual = true) {
    TConditionalFormatValueObjectDXF v;
    v.ValueType = kind;
    if (kind != TCfvoType::Min && kind != TCfvoType::Max) v.Formula = TRuleFormula::FromNumber(number);
    v.GreaterOrEqual = greaterOrEqual;
    return v;
  };
  auto readBack = [&](const TConditionalFormatRuleDXF& rule) {
    std::vector<uint8_t> cf12(12, 0);
    const std::vector<uint8_t> body = writer.CF12Data(format, rule);
    cf12.insert(cf12.end(), body.begin(), body.end());
    TDXFRecordList own;
    std::optional<TConditionalFormatRuleDXF> r = TCF12Record(cf12).CreateRule(own, formats);
    // An ASSERT macro returns without a value and cannot be used in this lambda. If no rule was
    // read, the default rule returned below lacks its definition and the caller's ASSERT_TRUE
    // stops the test.
    EXPECT_TRUE(r.has_value());
    return r.value_or(TConditionalFormatRuleDXF());
  };

  TConditionalFormatRuleDXF scale = RuleOf(TConditionalFormatKind::ColorScale, 2);
  scale.ColorScaleDef = std::make_unique<TConditionalFormatDefColorScaleDXF>();
  scale.ColorScaleDef->Values = {value(TCfvoType::Min, 0), value(TCfvoType::Percentile, 50),
                                 value(TCfvoType::Max, 0)};
  // Mixes ARGB and theme colours. The tints 0, -0.25 and 0.5 are exact in binary, so they can be
  // compared with == after the round trip.
  scale.ColorScaleDef->Colors = {TExcelColor::FromArgbTint(0xFFF8696B, 0),
                                 TExcelColor::FromThemeTint(4, -0.25),
                                 TExcelColor::FromArgbTint(0xFF63BE7B, 0.5)};
  const TConditionalFormatRuleDXF s = readBack(scale);
  ASSERT_TRUE(s.ColorScaleDef);
  EXPECT_EQ(s.RuleType, TConditionalFormatKind::ColorScale);
  EXPECT_EQ(s.Priority, 2);
  EXPECT_TRUE(s.ColorScaleDef->Values == scale.ColorScaleDef->Values);
  EXPECT_TRUE(s.ColorScaleDef->Colors == scale.ColorScaleDef->Colors);

  TConditionalFormatRuleDXF bar = RuleOf(TConditionalFormatKind::DataBar, 3);
  bar.DataBarDef = std::make_unique<TConditionalFormatDefDataBarDXF>();
  bar.DataBarDef->Direction = 2;
  bar.DataBarDef->ShowValue = false;
  bar.DataBarDef->MinLength = 5;
  bar.DataBarDef->MaxLength = 95;
  bar.DataBarDef->FillColor = TExcelColor::FromArgbTint(0xFF638EC6, 0);
  bar.DataBarDef->Values = {value(TCfvoType::Number, 10), value(TCfvoType::Percent, 80)};
  const TConditionalFormatRuleDXF b = readBack(bar);
  ASSERT_TRUE(b.DataBarDef);
  EXPECT_EQ(b.DataBarDef->Direction, 2);
  EXPECT_FALSE(b.DataBarDef->ShowValue);
  EXPECT_EQ(b.DataBarDef->MinLength, 5);
  EXPECT_EQ(b.DataBarDef->MaxLength, 95);
  EXPECT_TRUE(b.DataBarDef->FillColor == bar.DataBarDef->FillColor);
  EXPECT_TRUE(b.DataBarDef->Values == bar.DataBarDef->Values);

  TConditionalFormatRuleDXF icons = RuleOf(TConditionalFormatKind::IconSet, 4);
  icons.IconSetDef = std::make_unique<TConditionalFormatDefIconSetDXF>();
  icons.IconSetDef->IconSet = static_cast<TCondFmtIconSet>(5);
  icons.IconSetDef->ShowValue = false;
  icons.IconSetDef->Reverse = true;
  // The second value alone has GreaterOrEqual off, so the flag has to be stored for each value and
  // not once for the set.
  icons.IconSetDef->Values = {value(TCfvoType::Percent, 0), value(TCfvoType::Percent, 33, false),
                              value(TCfvoType::Number, 67)};
  const TConditionalFormatRuleDXF i = readBack(icons);
  ASSERT_TRUE(i.IconSetDef);
  EXPECT_EQ(i.IconSetDef->IconSet, icons.IconSetDef->IconSet);
  EXPECT_FALSE(i.IconSetDef->ShowValue);
  EXPECT_TRUE(i.IconSetDef->Reverse);
  EXPECT_TRUE(i.IconSetDef->Values == icons.IconSetDef->Values);
}

// Columns, page setup, protection and notes of a sheet written and read back by the sheet itself.
TEST(SheetWriters, PartsReadBackThroughTheSheet) {
  TWorkbookGlobals globals;
  TWorkSheet sheet(&globals);
  sheet.EnsureDefaults();
  sheet.Columns.SetColWidth(2, 4, 5000);
  sheet.Columns.SetColHidden(7, 7, true);
  sheet.Columns.DefColWidthChars = 10;
  sheet.PageSetup.HeaderAndFooter.SetAllHeaders(u"&LLeft&RRight");
  sheet.PageSetup.HeaderAndFooter.SetAllFooters(u"Page &P");
  sheet.PageSetup.LeftMargin = 1.25;
  sheet.PageSetup.BottomMargin = 0.5;
  sheet.PageSetup.HCenter = true;
  sheet.Protection.Protect = 1;
  sheet.Protection.Password = 0xCE4B;
  sheet.Protection.ObjProtect = 1;
  // The row and column words in these bytes are zero; the note's place is the 4, 2 given to
  // AddNote. Behind them come options 2, object id 9, the author's length 3, a zero byte for 8-bit
  // characters and "Ann".
  sheet.Notes.AddNote(4, 2, TNoteRecord::CreateFromBiff({0, 0, 0, 0, 2, 0, 9, 0, 3, 0, 0, 'A', 'n', 'n'}));

  TSheetWriterCapture capture;
  sheet.SaveToStream(capture);
  TWorkSheet back(&globals);
  for (TRecord& r : capture.Records) {
    // BOF and EOF frame the sheet's records; the test feeds just what lies between them to
    // LoadRecord.
    if (r.Id == 0x0809 || r.Id == 0x000A) continue;
    // Notes are filed by the test itself, using the row and column read from the record, so the
    // saved bytes must hold the real position 4, 2 and not the zeros the note was created from.
    if (r.Id == 0x001C) {  // NOTE
      ASSERT_GE(r.Data.size(), 8u);
      back.Notes.AddNote(r.Word(0), r.Word(2), TNoteRecord::CreateFromBiff(r.Data));
      continue;
    }
    // The bytes are moved out, so the captured records cannot be inspected after this loop.
    back.LoadRecord(r.Id, std::move(r.Data), nullptr);
  }
  // Columns 2 and 4 are the ends of the widened run, 7 is the hidden one, and 0 and 5 were left
  // alone and must keep the default.
  for (int32_t c : {0, 2, 4, 5, 7}) {
    EXPECT_EQ(back.GetColWidth(c, false), sheet.GetColWidth(c, false)) << c;
    EXPECT_EQ(back.Columns.GetColHidden(c), sheet.Columns.GetColHidden(c)) << c;
  }
  EXPECT_EQ(back.Columns.DefColWidthChars, 10);
  EXPECT_EQ(back.PageSetup.GetHeader(), u"&LLeft&RRight");
  EXPECT_EQ(back.PageSetup.GetFooter(), u"Page &P");
  EXPECT_EQ(back.PageSetup.LeftMargin, 1.25);
  EXPECT_EQ(back.PageSetup.BottomMargin, 0.5);
  // -1 marks a margin that was not set, as it does for ScenProtect below. Reading it back as 0
  // would turn "not given" into a real value.
  EXPECT_EQ(back.PageSetup.RightMargin, -1);
  EXPECT_TRUE(back.PageSetup.HCenter);
  EXPECT_FALSE(back.PageSetup.VCenter);
  EXPECT_EQ(back.Protection.Protect, 1);
  EXPECT_EQ(back.Protection.Password, 0xCE4B);
  EXPECT_EQ(back.Protection.ObjProtect, 1);
  EXPECT_EQ(back.Protection.ScenProtect, -1);
  const TNoteRecord* read = back.Notes.GetNote(4, 2);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Author, u"Ann");
  EXPECT_EQ(read->ObjectId, 9);
  EXPECT_EQ(read->OptionFlags, 2);
}

// Before a save each linked note asks the drawing to move its box to the note's cell.
// DEFCOLWIDTH, COLINFO and STANDARDWIDTH carry 16-bit widths: a default width that was never set
// (negative) goes out as 8 characters, widths past the field are clamped, never wrapped.
TEST(SheetWriters, ColumnWidthsStayInTheirFields) {
  struct Case {
    int32_t defChars, standard, colWidth;
    int32_t wantDef, wantStandard, wantCol;
  };
  const std::vector<Case> cases = {
      {10, 3000, 4000, 10, 3000, 4000},
      {-1, 70000, 90000, 8, 65535, 65535},
      {8, -1, 0, 8, -1, 0},
  };
  // In the second case 70000 and 90000 must both become 65535; cut to 16 bits they would turn into
  // 4464 and 24464.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defChars);
    TColInfoList columns(true);
    columns.DefColWidthChars = c.defChars;
    columns.StandardWidth = c.standard;
    columns.AddColInfo(TColInfo(2, 3, c.colWidth, 0, 0, false));
    TSheetWriterCapture capture;
    TSaveData save;
    WriteColumns(columns, capture, nullptr, save, true);
    WriteStandardWidth(columns, capture);
    ASSERT_GE(capture.Records.size(), 2u);
    EXPECT_EQ(capture.Records[0].Id, TColInfoList::DefColWidthId);
    EXPECT_EQ(capture.Records[0].Word(0), c.wantDef);
    EXPECT_EQ(capture.Records[1].Id, TColInfoList::ColInfoId);
    // A COLINFO holds its first and last column in the words at 0 and 2, so the width is at 4.
    EXPECT_EQ(capture.Records[1].Word(4), c.wantCol);
    // A negative standard width stands for "not set" and writes no record, which leaves
    // DEFCOLWIDTH and COLINFO alone.
    if (c.wantStandard < 0) {
      EXPECT_EQ(capture.Records.size(), 2u);
    } else {
      ASSERT_EQ(capture.Records.size(), 3u);
      EXPECT_EQ(capture.Records[2].Word(0), c.wantStandard);
    }
  }
}

TEST(SheetWriters, NotesToDrawingMovesLinkedBoxes) {
  struct TFakeDrawing : INoteDrawing {
    TEscherClientDataRecord* shape = reinterpret_cast<TEscherClientDataRecord*>(&anchor);
    std::pair<int32_t, int32_t> anchor{-1, -1};
    // Object id 9 is the one the drawing knows. The second note below carries id 5, gets null and
    // so stays without a box.
    TEscherClientDataRecord* FindClientData(int32_t id) override { return id == 9 ? shape : nullptr; }
    TRichString GetText(TEscherClientDataRecord*) override { return {}; }
    void SetText(TEscherClientDataRecord*, const TRichString&) override {}
    TEscherClientDataRecord* CopyShape(TEscherClientDataRecord*, TRecordCopyContext*, int32_t&) override {
      return nullptr;
    }
    void RemoveShape(TEscherClientDataRecord*) override {}
    void UpdateNoteAnchor(TEscherClientDataRecord* s, int32_t row, int32_t col) override {
      if (s == shape) anchor = {row, col};
    }
  } drawing;
  TWorkbookGlobals globals;
  TWorkSheet sheet(&globals);
  sheet.Notes.AddNote(6, 3, TNoteRecord::CreateFromBiff({0, 0, 0, 0, 0, 0, 9, 0, 1, 0, 0, 'A'}));
  sheet.Notes.AddNote(8, 1, TNoteRecord::CreateFromBiff({0, 0, 0, 0, 0, 0, 5, 0, 1, 0, 0, 'B'}));
  // Links the notes to their shapes by object id; NotesToDrawing can move just the boxes found
  // here, so this has to run first.
  sheet.Notes.FixUp(&drawing);
  sheet.NotesToDrawing();
  // Still -1, -1 would mean that no box was moved; 8, 1 would mean that the note without a shape
  // had moved the box of another.
  EXPECT_EQ(drawing.anchor, std::make_pair(6, 3));
}

// A CONDFMT read with more CF records after it than it counts keeps them all with its block: the save
// writes them right after their CONDFMT, counted there, and no CF anywhere else.
TEST(SheetWriters, CFRecordsPastTheirCountStayWithTheirBlock) {
  TWorkbookGlobals globals;
  TWorkSheet sheet(&globals);
  const auto load = [&sheet](int32_t id, std::vector<uint8_t> data) {
    sheet.LoadRecord(id, std::move(data), nullptr);
  };
  // CONDFMT: one rule announced, block 1, bounds and one range A1:A1.
  load(CondFmt, {1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Three expression rules without formulas or formats.
  for (int i = 0; i < 3; ++i) load(CF, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  sheet.FinishLoad(nullptr);
  // Asserted because GetItem(0) below needs an entry. All three rules belong to this one format
  // although the CONDFMT announced a single rule.
  ASSERT_EQ(sheet.ConditionalFormats.Count(), 1);
  EXPECT_EQ(sheet.ConditionalFormats.GetItem(0).Rules.size(), 3u);

  TFakeRules fake;
  TSheetWriterCapture capture;
  sheet.SaveToStream(capture, &fake);
  const std::vector<int32_t> ids = SheetWriterIds(capture.Records);
  const auto at = std::find(ids.begin(), ids.end(), CondFmt);
  ASSERT_NE(at, ids.end());
  const size_t head = static_cast<size_t>(at - ids.begin());
  // The count is made anew from the rules held, so the 1 that was loaded goes out as 3.
  EXPECT_EQ(capture.Records[head].Word(0), 3);
  // Three CF in total, together with the loop below finding them at the three places behind the
  // CONDFMT, leaves none anywhere else in the stream.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), CF), 3);
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(ids.at(head + i), CF) << i;
}

}  // namespace
}  // namespace workbook
