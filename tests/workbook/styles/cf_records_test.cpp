// BIFF8 conditional formats: CONDFMT and CF records, their formatting blocks and the sheet loader.
#include "workbook/styles/cf_records.h"

#include <gtest/gtest.h>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;

namespace {

// Builds record bodies byte by byte, low byte first, runs them through the sheet loader and checks
// the formats, rules and DXFs that come out. A formatting block is placed inside a CF body, and a
// CF belongs to the CONDFMT loaded before it, so the order of the LoadRecord calls matters. Finish
// hands over the sheet's formats and files their DXFs in the list that DxfIndex points into.
// Single blocks are also read directly through ReadDxfn, and the last test walks a whole workbook
// file.
void CfRecordsU16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void CfRecordsU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// With frt12 the body starts with 12 zero bytes, the form used with id 0x0879. The rule count is
// fixed at 1 and the bounding area at zeros, whatever follows: format 3 below gets two rules all
// the same. The id sits above the lowest bit, so 3 is written as 7.
std::vector<uint8_t> CfRecordsCondFmt(int id, const std::vector<TExcelRange>& ranges, bool frt12 = false) {
  std::vector<uint8_t> v(frt12 ? 12 : 0, 0);
  CfRecordsU16(v, 1);
  CfRecordsU16(v, uint32_t(id << 1) | 1);
  v.insert(v.end(), 8, 0);
  CfRecordsU16(v, uint32_t(ranges.size()));
  for (const auto& r : ranges) {
    // The record puts both rows before both columns, while TExcelRange is braced as first row,
    // first column, last row, last column: {2, 1, 65535, 255} goes out as 2, 65535, 1, 255.
    CfRecordsU16(v, uint32_t(r.FirstRow));
    CfRecordsU16(v, uint32_t(r.LastRow));
    CfRecordsU16(v, uint32_t(r.FirstCol));
    CfRecordsU16(v, uint32_t(r.LastCol));
  }
  return v;
}

// A formatting block with a font part (weight, italic unspecified or not, colour) and a pattern part.
std::vector<uint8_t> CfRecordsDxfn(bool font, uint16_t weight, bool italicUnspecified, uint32_t colour,
                                   bool pattern, uint16_t fg) {
  std::vector<uint8_t> v;
  uint32_t flags = 0;
  if (font) flags |= 1u << 26;
  if (pattern) flags |= (1u << 29) | (1u << 18);  // background unspecified
  // Four bytes of flags and two more make a six-byte head. The parts follow in a fixed order, font
  // before pattern, and a part whose flag is clear takes no bytes at all.
  CfRecordsU32(v, flags);
  CfRecordsU16(v, 0);
  if (font) {
    std::vector<uint8_t> f(118, 0);
    for (int i = 64; i < 68; ++i) f[size_t(i)] = 0xFF;  // no height
    // Weight 700 is 0x02BC, so byte 72 gets 0xBC and byte 73 gets 0x02.
    f[72] = uint8_t(weight);
    f[73] = uint8_t(weight >> 8);
    if (italicUnspecified) f[88] = 2;
    // A palette index such as 10 is stored as a plain 32-bit number; 0xFFFFFFFF stands for no
    // colour, which leaves FontFlags.Color clear.
    f[80] = uint8_t(colour);
    f[81] = uint8_t(colour >> 8);
    f[82] = uint8_t(colour >> 16);
    f[83] = uint8_t(colour >> 24);
    f[92] = 1;  // script not specified
    f[96] = 1;  // underline not specified
    v.insert(v.end(), f.begin(), f.end());
  }
  if (pattern) {
    v.insert(v.end(), {0, uint8_t(1 << 2)});  // solid
    // Two 7-bit colours share the word, the foreground in the low bits: 13 with background 64
    // gives 13 + 8192 = 0x200D.
    CfRecordsU16(v, fg | (64u << 7));
  }
  return v;
}

// Both formula sizes come before the formatting block, but the tokens come after it, so a reader
// has to get through the block to find the first formula.
std::vector<uint8_t> CfRecordsCf(uint8_t type, uint8_t op, const std::vector<uint8_t>& dxfn,
                                 const std::vector<uint8_t>& f1, const std::vector<uint8_t>& f2) {
  std::vector<uint8_t> v = {type, op};
  CfRecordsU16(v, uint32_t(f1.size()));
  CfRecordsU16(v, uint32_t(f2.size()));
  v.insert(v.end(), dxfn.begin(), dxfn.end());
  v.insert(v.end(), f1.begin(), f1.end());
  v.insert(v.end(), f2.begin(), f2.end());
  return v;
}

// An integer token: 0x1E, then the value as two bytes, low byte first.
const std::vector<uint8_t> kCfRecordsInt1 = {0x1E, 1, 0}, kCfRecordsInt5 = {0x1E, 5, 0};

}  // namespace

TEST(ConditionalFormats, CondFmtAndCfRecords) {
  TFormatRecordList formats;
  TDXFRecordList dxfs;
  TBiff8CondFmtLoader loader(formats);
  EXPECT_TRUE(loader.LoadRecord(0x01B0, CfRecordsCondFmt(3, {{0, 0, 9, 0}, {2, 1, 65535, 255}})));
  EXPECT_TRUE(loader.LoadRecord(0x01B1, CfRecordsCf(1, 1, CfRecordsDxfn(true, 700, false, 10, true, 13),
                                                    kCfRecordsInt1, kCfRecordsInt5)));
  EXPECT_TRUE(
      loader.LoadRecord(0x01B1, CfRecordsCf(2, 3, CfRecordsDxfn(true, 700, true, 0xFFFFFFFF, false, 0),
                                            kCfRecordsInt1, kCfRecordsInt5)));
  EXPECT_TRUE(loader.LoadRecord(0x0879, CfRecordsCondFmt(4, {{5, 5, 5, 5}}, true)));
  // The block is byte for byte that of the first rule of format 3, which is what lets the two
  // rules end up on one DXF. Both formula sizes are zero here, so neither formula is present.
  EXPECT_TRUE(
      loader.LoadRecord(0x01B1, CfRecordsCf(7, 0, CfRecordsDxfn(true, 700, false, 10, true, 13), {}, {})));
  // False tells the caller that the record is not one for this loader; it is not an error.
  EXPECT_FALSE(loader.LoadRecord(0x0203, {}));
  auto sheet = loader.Finish(dxfs);
  ASSERT_EQ(sheet.size(), 2u);
  EXPECT_EQ(sheet[0].Id, 3);
  ASSERT_EQ(sheet[0].Ranges.size(), 2u);
  EXPECT_EQ(sheet[0].Ranges[0].LastRow, 9);
  EXPECT_EQ(sheet[0].Ranges[1].LastRow, 1048575);  // the BIFF8 last row and column are widened
  EXPECT_EQ(sheet[0].Ranges[1].LastCol, 16383);
  const auto& between = sheet[0].Rules[0];
  EXPECT_EQ(between.RuleType, TConditionalFormatKind::CellIs);
  EXPECT_EQ(between.Operator, 1);
  EXPECT_EQ(between.Formula1.Tokens, kCfRecordsInt1);
  EXPECT_EQ(between.Formula2.Tokens, kCfRecordsInt5);
  EXPECT_EQ(between.Priority, 1);
  EXPECT_TRUE(between.StopIfTrue);
  // An expression rule ignores the second formula and the operator.
  const auto& expression = sheet[0].Rules[1];
  EXPECT_EQ(expression.RuleType, TConditionalFormatKind::Expression);
  EXPECT_EQ(expression.Operator, 0);
  EXPECT_FALSE(expression.Formula2.Present);
  EXPECT_EQ(sheet[1].Id, 4);
  EXPECT_FALSE(sheet[1].Rules[0].Formula1.Present);
  // Priorities run on through the sheet and do not restart with a format: the two rules of format
  // 3 take 1 and 2.
  EXPECT_EQ(sheet[1].Rules[0].Priority, 3);
  // Equal formats share one workbook DXF.
  EXPECT_EQ(dxfs.Count(), 2);
  EXPECT_EQ(sheet[0].Rules[0].DxfIndex, sheet[1].Rules[0].DxfIndex);
  const TDXFRecord& d = *dxfs.GetItem(sheet[0].Rules[0].DxfIndex);
  EXPECT_TRUE(d.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(d.Font.Color, TExcelColor::FromBiffIndex(10));
  EXPECT_TRUE(d.FontFlags.Color);
  EXPECT_FALSE(d.FontFlags.Size);
  EXPECT_TRUE(d.FillFlags.Pattern && d.FillFlags.FgColor && !d.FillFlags.BgColor);
  // The record holds 1 for solid, the DXF holds 2.
  EXPECT_EQ(d.Fill.Pattern, 2);
  EXPECT_EQ(d.Fill.FgColor, TExcelColor::FromBiffIndex(13));
  // Italic not specified: neither bold nor italic is flagged, whatever the weight.
  const TDXFRecord& e = *dxfs.GetItem(expression.DxfIndex);
  EXPECT_EQ(e.FontFlags.StyleMask & (TWbFontStyle::Bold | TWbFontStyle::Italic), 0);
  EXPECT_FALSE(e.FontFlags.Color);
}

TEST(ConditionalFormats, FormattingBlockParts) {
  TFormatRecordList formats;
  // No part: an empty DXF.
  std::vector<uint8_t> none;
  CfRecordsU32(none, 0);
  CfRecordsU16(none, 0);
  int64_t pos = 0;
  TRecordPtr<TDXFRecord> empty(TDXFRecord::CreateEmpty());
  ReadDxfn(formats, none, pos, *empty);
  // ReadDxfn moves pos past what it has read, here just the six-byte head.
  EXPECT_EQ(pos, 6);
  EXPECT_TRUE(empty->Font.IsNull());
  EXPECT_EQ(empty->Alignment.VAlignment, TVWbAlignment::Bottom);
  EXPECT_TRUE(empty->Protection.Locked);
  // User-defined number format, alignment with indent 255 / 251, protection with hidden only.
  for (int32_t indent : {255, 251}) {
    std::vector<uint8_t> v;
    // Bits 25, 27 and 30 announce the number format, alignment and protection parts. They must be
    // appended below in that same order.
    CfRecordsU32(v, (1u << 25) | (1u << 27) | (1u << 30) | (1u << 8));  // locked not specified
    CfRecordsU16(v, 1);
    const std::u16string text = u"0.0\"x\"";
    // The size counts itself, the two-byte character count and the flag byte: 2 + 3 + 6 = 11 for
    // this text.
    CfRecordsU16(v, uint32_t(2 + 3 + text.size()));
    CfRecordsU16(v, uint32_t(text.size()));
    v.push_back(0);
    for (char16_t c : text) v.push_back(uint8_t(c));
    // 0x11 holds left in its low bits and centre in its high half, 45 is the rotation, and 0x03
    // carries an indent of 3.
    v.insert(v.end(), {0x11, 45, 0x03, 0});
    CfRecordsU32(v, uint32_t(indent));
    CfRecordsU16(v, 2);
    pos = 0;
    TRecordPtr<TDXFRecord> d(TDXFRecord::CreateEmpty());
    ReadDxfn(formats, v, pos, *d);
    // Ending exactly on the last byte shows that the length of every part was counted right; a
    // slip in one would shift the parts after it.
    EXPECT_EQ(pos, int64_t(v.size()));
    ASSERT_NE(d->NumberFormat, nullptr);
    EXPECT_EQ(d->NumberFormat->Text, text);
    EXPECT_EQ(d->NumberFormat->Index, 164);  // added once, found the second time
    EXPECT_EQ(d->Alignment.HAlignment, THWbAlignment::Left);
    EXPECT_EQ(d->Alignment.VAlignment, TVWbAlignment::Center);
    EXPECT_EQ(d->Alignment.Rotation, 45);
    EXPECT_TRUE(d->AlignmentFlags.Indent);
    // With 255 the indent of 3 from the alignment bytes stands; with 251 the result is 0.
    EXPECT_EQ(d->Alignment.Indent, indent == 255 ? 3 : 0);
    EXPECT_FALSE(d->ProtectionFlags.Locked);
    // An empty DXF starts out locked, so the value was taken from the protection word even though
    // its flag says not specified.
    EXPECT_FALSE(d->Protection.Locked);
    EXPECT_TRUE(d->ProtectionFlags.Hidden);
    EXPECT_TRUE(d->Protection.Hidden);
  }
  // Both passes use the same format list, so the text takes slot 164 once and the count stops at
  // 165.
  EXPECT_EQ(formats.GetSlotCount(), 165);
  // A built-in conditional-format number format.
  std::vector<uint8_t> builtin;
  CfRecordsU32(builtin, 1u << 25);
  CfRecordsU16(builtin, 0);
  // The format number is the second byte. These numbers are not those of cell formats: 14 means
  // 0.00% here, but the short date in a cell.
  builtin.insert(builtin.end(), {0, 14});
  pos = 0;
  TRecordPtr<TDXFRecord> b(TDXFRecord::CreateEmpty());
  ReadDxfn(formats, builtin, pos, *b);
  ASSERT_NE(b->NumberFormat, nullptr);
  EXPECT_EQ(b->NumberFormat->Text, u"0.00%");
  // A part that runs past the data.
  std::vector<uint8_t> cut;
  CfRecordsU32(cut, 1u << 26);
  CfRecordsU16(cut, 0);
  // After the six-byte head 44 bytes are left, too few for the 118 of the font part.
  cut.resize(50);
  pos = 0;
  TRecordPtr<TDXFRecord> c(TDXFRecord::CreateEmpty());
  EXPECT_THROW(ReadDxfn(formats, cut, pos, *c), ERangeError);
}

TEST(ConditionalFormats, CfBeforeCondFmtIsError33AndTheTolerantRoadSkipsIt) {
  TFormatRecordList formats;
  TBiff8CondFmtLoader strict(formats);
  try {
    strict.LoadRecord(0x01B1,
                      CfRecordsCf(2, 0, CfRecordsDxfn(false, 0, false, 0, false, 0), kCfRecordsInt1, {}));
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 33);
    EXPECT_EQ(e.Message(), u"Invalid conditional format record.");
  }
  std::vector<std::u16string> reports;
  SetErrorTraceHandler([&reports](void*, const TVadiDazErrorInfo& info) { reports.push_back(info.Message); },
                       nullptr);
  // The trace switch outlives this test, so its state is kept and put back afterwards.
  const bool wasEnabled = ErrorTraceEnabled();
  SetErrorTraceEnabled(true);
  TBiff8CondFmtLoader tolerant(formats);
  const auto good = CfRecordsCf(2, 0, CfRecordsDxfn(false, 0, false, 0, false, 0), kCfRecordsInt1, {});
  auto bad = good;
  // Six bytes of CF head and two of the four flag bytes remain, so the cut falls inside the
  // formatting block.
  bad.resize(8);
  EXPECT_TRUE(tolerant.LoadRecordTolerant(0x01B1, good));  // no CONDFMT yet
  EXPECT_TRUE(tolerant.LoadRecordTolerant(0x01B0, CfRecordsCondFmt(1, {{0, 0, 0, 0}})));
  EXPECT_TRUE(tolerant.LoadRecordTolerant(0x01B1, bad));   // drops format 1
  EXPECT_TRUE(tolerant.LoadRecordTolerant(0x01B1, good));  // skipped with it
  EXPECT_TRUE(tolerant.LoadRecordTolerant(0x01B0, CfRecordsCondFmt(2, {{1, 1, 1, 1}})));
  EXPECT_TRUE(tolerant.LoadRecordTolerant(0x01B1, good));
  // The handler holds a reference to the local reports vector and must be gone before that vector
  // is.
  SetErrorTraceHandler(nullptr, nullptr);
  SetErrorTraceEnabled(wasEnabled);
  TDXFRecordList dxfs;
  auto sheet = tolerant.Finish(dxfs);
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(sheet[0].Id, 2);
  EXPECT_EQ(sheet[0].Rules.size(), 1u);
  // Three CF records are lost but two reports arrive: the one skipped along with an already
  // dropped format adds none.
  ASSERT_EQ(reports.size(), 2u);
  // The record's message once, when it is the reason itself.
  EXPECT_EQ(reports[0], u"Invalid conditional format record.");
}

#include "tests/workbook/styles/biff_walk.h"

// cf.xls, written by LibreOffice from cf.xlsx (tests/fixtures/styles/make_cf.py): the formats BIFF8 can
// hold come back as written; colour scale, data bar and icon set leave formats without rules.
TEST(ConditionalFormats, LibreOfficeCfXls) {
  using namespace styles_test;
  auto records = ReadRecords(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf.xls");
  // The loader works on the book's own formats, and Finish later fills the book's DXF list, so
  // rule indexes and palette colours resolve against the same book.
  auto book = LoadBook(records);
  TBiff8CondFmtLoader loader(book->Styles.Formats);
  int depth = 0, sheet = -1;
  bool globalsDone = false;
  for (const auto& r : records) {
    if (r.Id == 0x0809) {
      // A BOF at depth 0 starts a new sheet once the globals have ended; a BOF at greater depth
      // opens a nested stream and must not advance the sheet number.
      if (globalsDone && depth == 0) ++sheet;
      ++depth;
    } else if (r.Id == 0x000A) {
      --depth;
      globalsDone = true;
    } else if (sheet == 0 && depth == 1) {
      // The result is ignored because all the sheet's other records pass through here too. This is
      // the strict road, so a bad record raises and fails the test.
      loader.LoadRecord(r.Id, r.Data);
    }
  }
  auto formats = loader.Finish(book->Styles.Dxfs);
  struct Expected {
    const char* range;
    int firstRow, lastRow, col;
    int rules;
    TConditionalFormatKind kind;
    int op;
    int bold, italic;        // -1: not flagged
    const char* fontColour;  // "" when not flagged
    const char* fillColour;  // "" when no fill
  } expected[] = {
      {"A1:A10", 0, 9, 0, 1, TConditionalFormatKind::CellIs, 1, 1, 0, "FF0000", "FFFF00"},
      {"C1:C10", 0, 9, 2, 1, TConditionalFormatKind::Expression, 0, 0, 1, "0000FF", ""},
      {"B1:B20", 0, 19, 1, 1, TConditionalFormatKind::Expression, 0, -1, -1, "008000", ""},
      {"D1:D20", 0, 19, 3, 1, TConditionalFormatKind::Expression, 0, -1, -1, "", "FFFF00"},
      {"E1:E20", 0, 19, 4, 1, TConditionalFormatKind::Expression, 0, 1, 0, "FF0000", ""},
      {"F1:F20", 0, 19, 5, 0, TConditionalFormatKind::Expression, 0, -1, -1, "", ""},
      {"G1:G20", 0, 19, 6, 0, TConditionalFormatKind::Expression, 0, -1, -1, "", ""},
      {"H1:H20", 0, 19, 7, 0, TConditionalFormatKind::Expression, 0, -1, -1, "", ""},
  };
  // An assert, since the loop below indexes expected by the position in formats.
  ASSERT_EQ(formats.size(), std::size(expected));
  auto hex = [&](const TExcelColor& c) {
    const TUIColor u = c.ToColor(&book->Styles);
    char buf[8];
    snprintf(buf, sizeof buf, "%02X%02X%02X", u.R(), u.G(), u.B());
    return std::string(buf);
  };
  int priority = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    const Expected& e = expected[i];
    const auto& f = formats[i];
    SCOPED_TRACE(e.range);
    ASSERT_EQ(f.Ranges.size(), 1u);
    EXPECT_EQ(f.Ranges[0].FirstRow, e.firstRow);
    EXPECT_EQ(f.Ranges[0].LastRow, e.lastRow);
    EXPECT_EQ(f.Ranges[0].FirstCol, e.col);
    EXPECT_EQ(f.Ranges[0].LastCol, e.col);
    ASSERT_EQ(int(f.Rules.size()), e.rules);
    if (e.rules == 0) continue;
    const auto& rule = f.Rules[0];
    EXPECT_EQ(rule.RuleType, e.kind);
    EXPECT_EQ(rule.Operator, e.op);
    // The counter moves on just for formats with rules, so the five rules must be numbered 1 to 5
    // without gaps.
    EXPECT_EQ(rule.Priority, ++priority);
    EXPECT_TRUE(rule.Formula1.Present);
    if (e.kind == TConditionalFormatKind::CellIs) {
      EXPECT_EQ(rule.Formula1.Tokens, (std::vector<uint8_t>{0x1E, 1, 0}));
      EXPECT_EQ(rule.Formula2.Tokens, (std::vector<uint8_t>{0x1E, 5, 0}));
    }
    const TDXFRecord& d = *book->Styles.Dxfs.GetItem(rule.DxfIndex);
    if (e.bold >= 0) {
      ASSERT_TRUE(d.FontFlags.StyleMask & TWbFontStyle::Bold);
      EXPECT_EQ((d.Font.Style & TWbFontStyle::Bold) != 0, e.bold == 1);
      EXPECT_EQ((d.Font.Style & TWbFontStyle::Italic) != 0, e.italic == 1);
    }
    if (*e.fontColour) {
      ASSERT_TRUE(d.FontFlags.Color);
      EXPECT_EQ(hex(d.Font.Color), e.fontColour);
    } else {
      EXPECT_FALSE(d.FontFlags.HasValue() && d.FontFlags.Color);
    }
    if (*e.fillColour) {
      ASSERT_TRUE(d.FillFlags.FgColor || d.FillFlags.BgColor);
      // LibreOffice gives a solid fill's colour as the pattern background, which shows as the cell
      // colour once the format is laid over a cell.
      TWbFillPattern cell = TWbFillPattern::Create();
      d.ApplyFillTo(cell);
      EXPECT_EQ(cell.Pattern, 2);
      EXPECT_EQ(hex(cell.FgColor), e.fillColour);
    }
  }
}
