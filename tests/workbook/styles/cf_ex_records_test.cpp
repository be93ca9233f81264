// CF12 and CFEX records built by hand: the rule kinds, blocks and value objects of a CF12, the
// templates and formatting blocks of a CFEX, and how the sheet loader matches them to their formats.
#include "workbook/styles/cf_ex_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/workbook/formulas/test_workbook.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/cf_records.h"

using namespace workbook;

namespace {

using Bytes = std::vector<uint8_t>;

void U8(Bytes& v, uint32_t x) { v.push_back(uint8_t(x)); }
void U16(Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void U32(Bytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void F64(Bytes& v, double d) {
  uint8_t b[8];
  std::memcpy(b, &d, 8);
  v.insert(v.end(), b, b + 8);
}
void Append(Bytes& v, const Bytes& w) { v.insert(v.end(), w.begin(), w.end()); }

// Tokens.
const Bytes kInt1 = {0x1E, 1, 0}, kInt5 = {0x1E, 5, 0};
Bytes Str(const char* s) {
  Bytes v;
  U8(v, 0x17);
  U8(v, uint32_t(std::strlen(s)));
  U8(v, 0);
  for (const char* c = s; *c; ++c) U8(v, uint8_t(*c));
  return v;
}
const Bytes kRefA1 = {0x24, 0, 0, 0, 0xC0};
const Bytes kSearch = {0x42, 2, 82, 0}, kIsError = {0x41, 3, 0}, kNot = {0x41, 38, 0};
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes v;
  for (const auto& p : parts) Append(v, p);
  return v;
}

// A formatting block: no parts, or a font part with italic set (and nothing else specified).
Bytes Dxfn(bool font) {
  Bytes v;
  U32(v, font ? (1u << 26) : 0u);
  U16(v, 0);
  if (font) {
    Bytes f(118, 0);
    for (int i = 64; i < 68; ++i) f[size_t(i)] = 0xFF;
    f[68] = 2;  // italic
    f[72] = 0x90;
    f[73] = 0x01;
    for (int i = 80; i < 84; ++i) f[size_t(i)] = 0xFF;
    f[92] = 1;
    f[96] = 1;
    Append(v, f);
  }
  return v;
}

// A version-12 block: size, the formatting block and extension properties.
Bytes Dxfn12(const Bytes& dxfn, const std::vector<Bytes>& props) {
  Bytes body = dxfn;
  if (!props.empty()) {
    body.insert(body.end(), 6, 0);
    U16(body, uint32_t(props.size()));
    for (const auto& p : props) Append(body, p);
  }
  Bytes v;
  U32(v, uint32_t(body.size()));
  if (body.empty()) U16(v, 0);
  Append(v, body);
  return v;
}

Bytes Prop(uint32_t type, const Bytes& data) {
  Bytes v;
  U16(v, type);
  U16(v, uint32_t(4 + data.size()));
  Append(v, data);
  return v;
}

Bytes ExtColourRgb(uint32_t rgb) {
  Bytes v;
  U16(v, 2);
  U16(v, 0);
  U32(v, rgb);
  v.insert(v.end(), 8, 0);
  return v;
}

// A CF12 record.
Bytes Cf12(uint8_t type, uint8_t op, const Bytes& dxfn12, const Bytes& f1, const Bytes& f2,
           const Bytes& active, uint8_t flags, uint16_t priority, uint16_t templ, const Bytes& params,
           const Bytes& block) {
  Bytes v(12, 0);
  U8(v, type);
  U8(v, op);
  U16(v, uint32_t(f1.size()));
  U16(v, uint32_t(f2.size()));
  Append(v, dxfn12);
  Append(v, f1);
  Append(v, f2);
  U16(v, uint32_t(active.size()));
  Append(v, active);
  U8(v, flags);
  U16(v, priority);
  U16(v, templ);
  U8(v, uint32_t(params.size()));
  Append(v, params);
  Append(v, block);
  return v;
}

// A CFEX record for a CF rule (or an announcement of a CF12 when cf12 is set).
Bytes CfEx(bool cf12, uint16_t id, uint16_t index, uint8_t op, uint8_t templ, uint16_t priority,
           uint8_t flags, const Bytes* dxfn12, const Bytes& params) {
  Bytes v(12, 0);
  U32(v, cf12 ? 1 : 0);
  U16(v, id);
  if (cf12) return v;
  U16(v, index);
  U8(v, op);
  U8(v, templ);
  U16(v, priority);
  U8(v, flags);
  U8(v, dxfn12 ? 1 : 0);
  if (dxfn12) Append(v, *dxfn12);
  U8(v, uint32_t(params.size()));
  Append(v, params);
  return v;
}

Bytes Params(std::initializer_list<uint8_t> first) {
  Bytes p(16, 0);
  size_t i = 0;
  for (uint8_t b : first) p[i++] = b;
  return p;
}

Bytes CondFmt(int id, int row) {
  Bytes v;
  U16(v, 1);
  U16(v, uint32_t(id << 1) | 1);
  v.insert(v.end(), 8, 0);
  U16(v, 1);
  for (int w : {row, row, 0, 0}) U16(v, uint32_t(w));
  return v;
}

Bytes Cf(uint8_t type, const Bytes& f1) {
  Bytes v = {type, 0};
  U16(v, uint32_t(f1.size()));
  U16(v, 0);
  Append(v, Dxfn(false));
  Append(v, f1);
  return v;
}

Bytes ValueObject(uint8_t type, const Bytes& formula, double number = 0) {
  Bytes v = {type};
  U16(v, uint32_t(formula.size()));
  Append(v, formula);
  if (formula.empty() && type != 2 && type != 3) F64(v, number);
  return v;
}

Bytes Cf12Colour(uint32_t rgb) {
  Bytes v;
  U32(v, 2);
  U32(v, rgb);
  F64(v, 0);
  return v;
}

TConditionalFormatRuleDXF Rule(const Bytes& cf12, TDXFRecordList& own) {
  TFormatRecordList formats;
  auto r = TCF12Record(cf12).CreateRule(own, formats);
  EXPECT_TRUE(r.has_value());
  return r ? std::move(*r) : TConditionalFormatRuleDXF();
}

}  // namespace

TEST(Cf12Record, RuleKindsAndFormulas) {
  TFormatRecordList formats;
  TDXFRecordList own;
  // Condition type 7: no rule and no DXF.
  EXPECT_FALSE(TCF12Record(Cf12(7, 0, Dxfn12({}, {}), {}, {}, {}, 2, 1, 0, {}, {})).CreateRule(own, formats));
  EXPECT_EQ(own.Count(), 0);

  // Cell value between 1 and 5 with a font part, priority 4, stop if true.
  TConditionalFormatRuleDXF between =
      Rule(Cf12(1, 1, Dxfn12(Dxfn(true), {}), kInt1, kInt5, {}, 2, 4, 0, {}, {}), own);
  EXPECT_EQ(between.RuleType, TConditionalFormatKind::CellIs);
  EXPECT_EQ(between.Operator, 1);
  EXPECT_EQ(between.Priority, 4);
  EXPECT_TRUE(between.StopIfTrue);
  EXPECT_EQ(between.Formula1.Tokens, kInt1);
  EXPECT_EQ(between.Formula2.Tokens, kInt5);
  ASSERT_EQ(own.Count(), 1);
  EXPECT_EQ(between.DxfIndex, 0);
  EXPECT_TRUE(own.GetItem(0)->Font.Style & TWbFontStyle::Italic);

  // An active formula replaces the first one.
  TConditionalFormatRuleDXF active = Rule(Cf12(2, 0, Dxfn12({}, {}), kInt1, {}, kInt5, 0, 1, 1, {}, {}), own);
  EXPECT_EQ(active.RuleType, TConditionalFormatKind::Expression);
  EXPECT_EQ(active.Formula1.Tokens, kInt5);
  EXPECT_FALSE(active.StopIfTrue);

  // A parameter size of 0 skips the template: the filter block follows directly.
  Bytes filter;
  U16(filter, 4);
  U8(filter, 0);
  U8(filter, 2);  // bottom, percent
  U16(filter, 15);
  TConditionalFormatRuleDXF top = Rule(Cf12(5, 0, Dxfn12({}, {}), {}, {}, {}, 0, 1, 5, {}, filter), own);
  EXPECT_EQ(top.RuleType, TConditionalFormatKind::Top10);
  EXPECT_TRUE(top.Bottom);
  EXPECT_TRUE(top.Percent);
  EXPECT_EQ(top.Rank, 15);

  // A record that runs short is a range error.
  Bytes cut = Cf12(1, 1, Dxfn12({}, {}), kInt1, kInt5, {}, 0, 1, 0, {}, {});
  cut.resize(cut.size() - 4);
  EXPECT_THROW(TCF12Record(cut).CreateRule(own, formats), ERangeError);
}

// A rule read from a CF12 record leaves its other-sheets flag unset, whatever its formulas refer to
// (only its value objects say whether theirs do).
TEST(Cf12Record, RuleFormulasLeaveTheOtherSheetsFlagUnset) {
  TFormatRecordList formats;
  TDXFRecordList own;
  const Bytes otherSheet = {0x3A, 1, 0, 0, 0, 0, 0xC0};
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    TConditionalFormatRuleDXF rule =
        Rule(Cf12(type, 3, Dxfn12({}, {}), otherSheet, otherSheet, {}, 0, 1, 0, {}, {}), own);
    EXPECT_EQ(rule.Formula1.Tokens, otherSheet);
    EXPECT_FALSE(rule.UsesExternSheets);
  }
}

TEST(Cf12Record, ColourScaleDataBarIconSet) {
  TDXFRecordList own;
  // Colour scale with 3 points; the gradient-colour count byte (2) is not used.
  Bytes scale = {0, 0, 0, 3, 2, 0};
  Append(scale, ValueObject(2, {}));
  scale.insert(scale.end(), 8, 0);
  Append(scale, ValueObject(5, {}, 50));
  scale.insert(scale.end(), 8, 0);
  Append(scale, ValueObject(3, {}));
  scale.insert(scale.end(), 8, 0);
  for (uint32_t rgb : {0x0000FFu, 0x00FFFFu, 0x00FF00u}) {
    scale.insert(scale.end(), 8, 0);
    Append(scale, Cf12Colour(rgb));
  }
  TConditionalFormatRuleDXF cs = Rule(Cf12(3, 0, Dxfn12({}, {}), {}, {}, {}, 0, 2, 2, {}, scale), own);
  EXPECT_EQ(own.Count(), 0);
  EXPECT_EQ(cs.RuleType, TConditionalFormatKind::ColorScale);
  EXPECT_EQ(cs.DxfIndex, -1);
  ASSERT_NE(cs.ColorScaleDef, nullptr);
  ASSERT_EQ(cs.ColorScaleDef->Values.size(), 3u);
  ASSERT_EQ(cs.ColorScaleDef->Colors.size(), 3u);
  EXPECT_EQ(cs.ColorScaleDef->Values[0].ValueType, TCfvoType::Min);
  EXPECT_FALSE(cs.ColorScaleDef->Values[0].Formula.Present);
  EXPECT_EQ(cs.ColorScaleDef->Values[1].ValueType, TCfvoType::Percentile);
  EXPECT_EQ(cs.ColorScaleDef->Values[1].Formula, TRuleFormula::FromNumber(50));
  EXPECT_EQ(cs.ColorScaleDef->Colors[1], TExcelColor::FromRgbTint(0xFF, 0xFF, 0, 0));

  // Data bar with flags 3: right to left, value hidden; gradient on whatever the file says.
  Bytes bar = {0, 0, 0, 3, 5, 95};
  Append(bar, Cf12Colour(0xC68E63));
  Append(bar, ValueObject(2, {}));
  Append(bar, ValueObject(7, {0x3A, 1, 0, 0, 0, 0, 0xC0}));  // a cell of another sheet
  TConditionalFormatRuleDXF db = Rule(Cf12(4, 0, Dxfn12({}, {}), {}, {}, {}, 0, 3, 3, {}, bar), own);
  ASSERT_NE(db.DataBarDef, nullptr);
  EXPECT_EQ(db.DataBarDef->Direction, 2);
  EXPECT_FALSE(db.DataBarDef->ShowValue);
  EXPECT_TRUE(db.DataBarDef->Gradient);
  EXPECT_EQ(db.DataBarDef->AxisPosition, 2);
  EXPECT_EQ(db.DataBarDef->MinLength, 5);
  EXPECT_EQ(db.DataBarDef->MaxLength, 95);
  ASSERT_EQ(db.DataBarDef->Values.size(), 2u);
  EXPECT_FALSE(db.DataBarDef->Values[0].UsesExternSheets);
  EXPECT_EQ(db.DataBarDef->Values[1].ValueType, TCfvoType::Formula);
  EXPECT_TRUE(db.DataBarDef->Values[1].UsesExternSheets);
  // Value-object formulas read their 3-D references absolutely, rule formulas as offsets from the cell.
  test::FakeWorkbook wb;
  wb.ExternSheets.push_back({0, u"Sheet2", u"Sheet2"});
  wb.ExternSheets.push_back({0, u"Other", u"Other"});
  EXPECT_EQ(RuleFormulaText(db.DataBarDef->Values[1].Formula, wb, 5, 5), u"=Other!A1");
  const Bytes relative3d = {0x3A, 1, 0, 0, 0, 0, 0xC0};
  EXPECT_EQ(RuleFormulaText(TRuleFormula::FromBytes(relative3d.data(), relative3d.size()), wb, 5, 5),
            u"=Other!F6");

  // Icon set: byte 4 = 3 gives icon set 4; a state byte of 2 gives greater-or-equal false.
  Bytes icons = {0, 0, 0, 3, 3, 4};
  for (uint8_t ge : {1, 2, 1}) {
    Append(icons, ValueObject(4, {}, 33));
    icons.push_back(ge);
    icons.insert(icons.end(), 4, 0);
  }
  TConditionalFormatRuleDXF is = Rule(Cf12(6, 0, Dxfn12({}, {}), {}, {}, {}, 0, 4, 4, {}, icons), own);
  ASSERT_NE(is.IconSetDef, nullptr);
  EXPECT_EQ(is.IconSetDef->IconSet, TCondFmtIconSet::TrafficLights13);
  EXPECT_TRUE(is.IconSetDef->ShowValue);
  EXPECT_TRUE(is.IconSetDef->Reverse);
  ASSERT_EQ(is.IconSetDef->Values.size(), 3u);
  EXPECT_TRUE(is.IconSetDef->Values[0].GreaterOrEqual);
  EXPECT_FALSE(is.IconSetDef->Values[1].GreaterOrEqual);
  EXPECT_EQ(is.IconSetDef->Values[2].ValueType, TCfvoType::Percent);
}

TEST(Cf12Record, ValueObjectSizes) {
  int64_t pos = 0;
  const Bytes min = ValueObject(2, {});
  ReadCf12ValueObject(min, pos);
  EXPECT_EQ(pos, 3);
  pos = 0;
  const Bytes num = ValueObject(1, {}, 2.5);
  TConditionalFormatValueObjectDXF v = ReadCf12ValueObject(num, pos);
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(v.Formula, TRuleFormula::FromNumber(2.5));
  EXPECT_TRUE(v.GreaterOrEqual);
  pos = 0;
  Bytes shortNum = num;
  shortNum.resize(7);
  EXPECT_THROW(ReadCf12ValueObject(shortNum, pos), ERangeError);
}

TEST(CfExRecord, Templates) {
  TFormatRecordList formats;
  TDXFRecordList own;
  auto apply = [&](const Bytes& cfex, TConditionalFormatRuleDXF rule) {
    TCFExRecord(cfex).ApplyToRule(rule, own, formats);
    return rule;
  };
  TConditionalFormatRuleDXF plain;
  plain.Formula1 = TRuleFormula::FromBytes(kInt1.data(), kInt1.size());
  plain.Formula2 = TRuleFormula::FromBytes(kInt5.data(), kInt5.size());

  const Bytes empty12 = Dxfn12({}, {});
  TConditionalFormatRuleDXF top = apply(CfEx(false, 1, 0, 0, 5, 7, 2, &empty12, Params({0, 10, 0})), plain);
  EXPECT_EQ(top.RuleType, TConditionalFormatKind::Top10);
  EXPECT_TRUE(top.Bottom);
  EXPECT_FALSE(top.Percent);
  EXPECT_EQ(top.Rank, 10);
  EXPECT_EQ(top.Priority, 7);
  EXPECT_TRUE(top.StopIfTrue);

  TConditionalFormatRuleDXF below = apply(CfEx(false, 1, 0, 0, 26, 1, 0, nullptr, Params({2, 0})), plain);
  EXPECT_EQ(below.RuleType, TConditionalFormatKind::AboveAverage);
  EXPECT_TRUE(below.BelowAverage);
  EXPECT_FALSE(below.EqualAverage);
  EXPECT_EQ(below.StdDev, 2);
  EXPECT_FALSE(below.StopIfTrue);

  TConditionalFormatRuleDXF dup = apply(CfEx(false, 1, 0, 0, 27, 1, 0, nullptr, Params({})), plain);
  EXPECT_EQ(dup.RuleType, TConditionalFormatKind::DuplicateValues);
  EXPECT_TRUE(dup.Formula1.Present);
  TConditionalFormatRuleDXF unique = apply(CfEx(false, 1, 0, 0, 7, 1, 0, nullptr, Params({})), plain);
  EXPECT_EQ(unique.RuleType, TConditionalFormatKind::UniqueValues);
  EXPECT_FALSE(unique.Formula1.Present || unique.Formula2.Present);

  TConditionalFormatRuleDXF today = apply(CfEx(false, 1, 0, 0, 17, 1, 0, nullptr, Params({})), plain);
  EXPECT_EQ(today.RuleType, TConditionalFormatKind::TimePeriod);
  EXPECT_EQ(today.TimePeriod, 1);  // yesterday

  // A parameter size of 15 leaves the template alone.
  Bytes fifteen = Params({0, 10});
  fifteen.resize(15);
  EXPECT_EQ(apply(CfEx(false, 1, 0, 0, 5, 1, 0, nullptr, fifteen), plain).RuleType,
            TConditionalFormatKind::Expression);

  // Text rules: NOT(ISERROR(SEARCH("abc",A1))) keeps only its text; ISERROR(SEARCH(...)) with type 0 stays.
  TConditionalFormatRuleDXF contains;
  const Bytes notIsError = Cat({Str("abc"), kRefA1, kSearch, kIsError, kNot});
  contains.Formula1 = TRuleFormula::FromBytes(notIsError.data(), notIsError.size());
  TConditionalFormatRuleDXF text = apply(CfEx(false, 1, 0, 0, 8, 1, 0, nullptr, Params({0})), contains);
  EXPECT_EQ(text.RuleType, TConditionalFormatKind::ContainsText);
  EXPECT_EQ(text.Formula1.Tokens, Str("abc"));
  test::FakeWorkbook wb;
  EXPECT_EQ(text.GetTextRuleText(wb, 0, 0), u"abc");
  TConditionalFormatRuleDXF other;
  const Bytes isError = Cat({Str("abc"), kRefA1, kSearch, kIsError});
  other.Formula1 = TRuleFormula::FromBytes(isError.data(), isError.size());
  TConditionalFormatRuleDXF same = apply(CfEx(false, 1, 0, 0, 8, 1, 0, nullptr, Params({0})), other);
  EXPECT_EQ(same.RuleType, TConditionalFormatKind::Expression);
  EXPECT_EQ(same.Formula1.Tokens, isError);
  EXPECT_EQ(apply(CfEx(false, 1, 0, 0, 8, 1, 0, nullptr, Params({1})), other).RuleType,
            TConditionalFormatKind::NotContainsText);
}

TEST(CfExRecord, FormattingBlockAndExtensions) {
  TFormatRecordList formats;
  TDXFRecordList own;
  own.Add(TDXFRecord::CreateEmpty());
  TConditionalFormatRuleDXF rule;
  rule.DxfIndex = 0;
  // Font part with a font colour and the major scheme; a border colour without a border part and an
  // indent of 300 change nothing.
  Bytes scheme;
  U16(scheme, 1);
  Bytes indent;
  U16(indent, 300);
  const Bytes block = Dxfn12(Dxfn(true), {Prop(13, ExtColourRgb(0x0000FF)), Prop(14, scheme),
                                          Prop(7, ExtColourRgb(0x00FF00)), Prop(15, indent)});
  TCFExRecord(CfEx(false, 1, 0, 3, 0, 2, 0, &block, Params({}))).ApplyToRule(rule, own, formats);
  const TDXFRecord& d = *own.GetItem(0);
  EXPECT_EQ(rule.Operator, 3);
  EXPECT_EQ(d.Font.Color, TExcelColor::FromRgbTint(0xFF, 0, 0, 0));
  EXPECT_EQ(d.Font.Scheme, TFontScheme::Major);
  EXPECT_FALSE(d.Borders.HasValue());
  EXPECT_EQ(d.Alignment.Indent, 0);

  // A block of size 0 is followed by 2 reserved bytes, then the template size byte.
  const Bytes zero = Dxfn12({}, {});
  EXPECT_EQ(zero.size(), 6u);
  TConditionalFormatRuleDXF r2;
  TCFExRecord(CfEx(false, 1, 0, 0, 25, 1, 0, &zero, Params({3}))).ApplyToRule(r2, own, formats);
  EXPECT_EQ(r2.RuleType, TConditionalFormatKind::AboveAverage);
  EXPECT_EQ(r2.StdDev, 3);
}

TEST(CfExRecord, LoaderMatchesRecordsToFormats) {
  TFormatRecordList formats;
  TDXFRecordList dxfs;
  TBiff8CondFmtLoader loader(formats);
  const Bytes expr = Cf(2, kInt1);
  // A CFEX before its CONDFMT is applied at the end of the sheet.
  ASSERT_TRUE(loader.LoadRecord(0x087B, CfEx(false, 5, 0, 0, 25, 9, 0, nullptr, Params({1}))));
  loader.LoadRecord(0x01B0, CondFmt(5, 0));
  loader.LoadRecord(0x01B1, expr);
  loader.LoadRecord(0x01B0, CondFmt(5, 1));  // the same id again: CFEX records now go here
  loader.LoadRecord(0x01B1, expr);
  loader.LoadRecord(0x01B1, expr);
  loader.LoadRecord(0x087B, CfEx(false, 5, 1, 0, 27, 2, 0, nullptr, Params({})));
  loader.LoadRecord(0x087B, CfEx(false, 5, 3, 0, 7, 1, 0, nullptr, Params({})));  // no rule 3: nothing
  loader.LoadRecord(0x01B0, CondFmt(6, 2));
  loader.LoadRecord(0x087B, CfEx(true, 5, 0, 0, 0, 0, 0, nullptr, {}));  // the next CF12 joins id 5
  const Bytes cf12 = Cf12(2, 0, Dxfn12({}, {}), kInt5, {}, {}, 0, 1, 1, {}, {});
  loader.LoadRecord(0x087A, cf12);
  loader.LoadRecord(0x087A, cf12);  // and the one after that the last format
  auto sheet = loader.Finish(dxfs);
  ASSERT_EQ(sheet.size(), 3u);
  ASSERT_EQ(sheet[0].Rules.size(), 1u);
  ASSERT_EQ(sheet[1].Rules.size(), 3u);
  ASSERT_EQ(sheet[2].Rules.size(), 1u);
  // The waiting CFEX looked its id up at the end, when it named the second format.
  EXPECT_EQ(sheet[0].Rules[0].RuleType, TConditionalFormatKind::Expression);
  EXPECT_EQ(sheet[1].Rules[0].RuleType, TConditionalFormatKind::AboveAverage);
  EXPECT_EQ(sheet[1].Rules[0].StdDev, 1);
  EXPECT_EQ(sheet[1].Rules[1].RuleType, TConditionalFormatKind::DuplicateValues);
  EXPECT_EQ(sheet[1].Rules[2].Formula1.Tokens, kInt5);
  EXPECT_EQ(sheet[2].Rules[0].Formula1.Tokens, kInt5);
  // Priorities distinct: the CFEX priorities first in their order, then file order.
  EXPECT_EQ(sheet[0].Rules[0].Priority, 1);  // a CF rule without CFEX: 0
  EXPECT_EQ(sheet[1].Rules[2].Priority, 2);  // the CF12s: 1, in file order
  EXPECT_EQ(sheet[2].Rules[0].Priority, 3);
  EXPECT_EQ(sheet[1].Rules[1].Priority, 4);  // priority 2 from its CFEX
  EXPECT_EQ(sheet[1].Rules[0].Priority, 5);  // priority 9 from the waiting CFEX
  std::vector<int32_t> all;
  for (const auto& f : sheet)
    for (const auto& r : f.Rules) all.push_back(r.Priority);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // A CF12 before any CONDFMT or CFEX is error 33.
  TBiff8CondFmtLoader first(formats);
  EXPECT_EQ(XlsErrorOf([&] { first.LoadRecord(0x087A, cf12); }), 33);
}

TEST(ConditionalFormatList, ChecksAndLookups) {
  struct {
    std::vector<TXlsCellRange> ranges;
    int32_t priority;
    TCFCheck code;
  } cases[] = {
      {{}, 1, TCFCheck::NoRanges},
      {{TXlsCellRange::Create(0, 1, 1, 1)}, 1, TCFCheck::RangeTopNegative},
      {{TXlsCellRange::Create(1, 1, 1048577, 1)}, 1, TCFCheck::RangeBottomTooBig},
      {{TXlsCellRange::Create(3, 1, 2, 1)}, 1, TCFCheck::RangeTopAfterBottom},
      {{TXlsCellRange::Create(1, 0, 1, 1)}, 1, TCFCheck::RangeLeftNegative},
      {{TXlsCellRange::Create(1, 1, 1, 16385)}, 1, TCFCheck::RangeRightTooBig},
      {{TXlsCellRange::Create(1, 2, 1, 1)}, 1, TCFCheck::RangeLeftAfterRight},
      {{TXlsCellRange::Create(1, 1, 1, 1)}, 0, TCFCheck::PriorityNotPositive},
      {{TXlsCellRange::Create(1, 1, 1048576, 16384)}, 1, TCFCheck::NoError},
  };
  for (const auto& c : cases) {
    TConditionalFormatRuleDXF rule;
    rule.Priority = c.priority;
    EXPECT_EQ(ValidateConditionalFormat(c.ranges, {rule}), c.code) << static_cast<int32_t>(c.code);
  }
  EXPECT_EQ(ValidateConditionalFormat({TXlsCellRange::Create(1, 1, 1, 1)}, {}), TCFCheck::NoRules);
  EXPECT_EQ(GetConditionalFormatCheckMessage(TCFCheck::NoRules), u"There are no rules.");

  // Rules of overlapping formats come back lowest priority first.
  TConditionalFormatDXFList list;
  for (int32_t i = 0; i < 30; ++i) {
    TConditionalFormatDXF f;
    f.Ranges.push_back({i, 0, i + 2, 3});
    TConditionalFormatRuleDXF r;
    r.Priority = 100 - i;
    f.Rules.push_back(r);
    list.Add(std::move(f));
  }
  auto found = list.FindRulesForCell(5, 2);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_LT(found[0].Rule->Priority, found[1].Rule->Priority);
  EXPECT_EQ(found[0].FirstRow, 5);  // the latest format had the lowest priority
  EXPECT_TRUE(list.FindRulesForCell(5, 4).empty());
  list.Delete(5);
  EXPECT_EQ(list.FindRulesForCell(5, 2).size(), 2u);
  EXPECT_THROW(list.GetItem(29), EArgumentOutOfRangeException);
}
