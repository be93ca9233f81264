/*
 * Decodes rule records by byte offsets into one data buffer. For a CF12 body, CreateRule walks
 * front to back through the formatting block, the formulas, flags and priority, the template
 * parameters and then the definition of the rule's kind. A CFEX body instead patches a rule that
 * exists already, and both routes meet in ReadDxfn12 and ApplyRuleTemplate. Several readers take
 * the position by reference and must leave it just past what they consumed, or the next field is
 * read from the wrong place. Need raises ahead of a read that would run past the data.
 */
#include "workbook/styles/cf_ex_records.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/cf_records.h"
#include "workbook/styles/gradient.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

using namespace styles_detail;

namespace {
// The sum is taken in 64 bits, so a 16-bit size added to a position cannot wrap. A read that ends
// exactly at the end passes: with 20 bytes, pos 12 and count 8 are accepted, count 9 raises.
void Need(const std::vector<uint8_t>& data, int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(data.size())) RaiseRangeError();
}

TRuleFormula FormulaAt(const std::vector<uint8_t>& d, int64_t pos, int64_t size) {
  Need(d, pos, size);
  if (size == 0) return {};
  return TRuleFormula::FromBytes(d.data() + pos, static_cast<size_t>(size));
}

// kind (16 bits of a 32-bit field) at 0, value at 4, tint as a double at 8.
TExcelColor Cf12Color(const std::vector<uint8_t>& d, int64_t pos) {
  Need(d, pos, 16);
  return TExcelColor::FromFullColorBytes(d, pos, pos + 8, pos + 4, pos + 4, false, -1);
}

// Whether a formula refers to other sheets: a 3-D reference, area or sheet-scoped error token.
bool UsesOtherSheets(const TRuleFormula& f) {
  for (size_t i = 0; i < f.Tokens.size(); ++i) {
    switch (f.Tokens[i] & 0x1F) {
      case 0x1A:  // 3-D reference
      case 0x1B:  // 3-D area
      case 0x1C:  // 3-D reference error
      case 0x1D:  // 3-D area error
        // The class bits tell sheet references from constants with the same low five bits. 0x3A
        // has base 0x1A and class 0x20, so it counts, while 0x1D, a boolean constant, shares the
        // base of a 3-D area error but has no class and does not count.
        if ((f.Tokens[i] & 0x60) != 0) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

TDXFRecord* RuleDxf(const TConditionalFormatRuleDXF& rule, TDXFRecordList& ownDxfs) {
  if (rule.DxfIndex < 0 || rule.DxfIndex >= ownDxfs.Count()) return nullptr;
  return ownDxfs.GetItem(rule.DxfIndex);
}

int32_t NewDxf(TDXFRecordList& ownDxfs) {
  ownDxfs.Add(TDXFRecord::CreateEmpty());
  return ownDxfs.Count() - 1;
}
}  // namespace

// Codes not listed become Number instead of raising. ReadCf12ValueObject looks at the result to
// decide whether a double follows, so a change here also changes how many bytes are consumed.
TCfvoType ValueObjectKindFromBiff(int32_t type) {
  switch (type) {
    case 4:
      return TCfvoType::Percent;
    case 3:
      return TCfvoType::Max;
    case 2:
      return TCfvoType::Min;
    case 7:
      return TCfvoType::Formula;
    case 5:
      return TCfvoType::Percentile;
    default:
      return TCfvoType::Number;
  }
}

// The header is one byte of kind and two of formula size. With a size above zero tokens follow;
// with size zero a Min or Max ends there and the other kinds carry an 8-byte double. So a percent
// without a formula takes 3 + 8 = 11 bytes, a minimum without one takes 3, and a formula of 5
// bytes takes 3 + 5 = 8.
TConditionalFormatValueObjectDXF ReadCf12ValueObject(const std::vector<uint8_t>& d, int64_t& pos) {
  TConditionalFormatValueObjectDXF v;
  Need(d, pos, 3);
  v.ValueType = ValueObjectKindFromBiff(Byte(d, pos));
  const uint16_t size = ReadLE<uint16_t>(d, pos + 1);
  pos += 3;
  v.GreaterOrEqual = true;
  if (size != 0) {
    v.Formula = FormulaAt(d, pos, size);
    v.Formula.AbsoluteRefs = true;
    pos += size;
  } else if (v.ValueType != TCfvoType::Min && v.ValueType != TCfvoType::Max) {
    Need(d, pos, 8);
    v.Formula = TRuleFormula::FromNumber(Double(d, pos));
    pos += 8;
  }
  v.UsesExternSheets = UsesOtherSheets(v.Formula);
  return v;
}

std::optional<TConditionalFormatRuleDXF> TCF12Record::CreateRule(TDXFRecordList& ownDxfs,
                                                                 TFormatRecordList& formats) const {
  Need(Data, 12, 6);
  const int32_t type = Byte(Data, 12);
  const int32_t op = Byte(Data, 13);
  const uint16_t size1 = ReadLE<uint16_t>(Data, 14), size2 = ReadLE<uint16_t>(Data, 16);
  TConditionalFormatRuleDXF rule;
  switch (type) {
    case 1:
      rule.RuleType = TConditionalFormatKind::CellIs;
      rule.Operator = op;
      break;
    case 2:
      rule.RuleType = TConditionalFormatKind::Expression;
      break;
    case 3:
      rule.RuleType = TConditionalFormatKind::ColorScale;
      rule.ColorScaleDef = std::make_unique<TConditionalFormatDefColorScaleDXF>();
      break;
    case 4:
      rule.RuleType = TConditionalFormatKind::DataBar;
      rule.DataBarDef = std::make_unique<TConditionalFormatDefDataBarDXF>();
      break;
    case 5:
      rule.RuleType = TConditionalFormatKind::Top10;
      break;
    case 6:
      rule.RuleType = TConditionalFormatKind::IconSet;
      rule.IconSetDef = std::make_unique<TConditionalFormatDefIconSetDXF>();
      break;
    default:
      return std::nullopt;
  }
  // The DXF goes to the list only once the whole record has been read.
  TDXFRecordList scratch;
  const bool hasDxf = type == 1 || type == 2 || type == 5;
  if (hasDxf) rule.DxfIndex = NewDxf(scratch);
  int64_t pos = 18;
  // For kinds without a DXF, scratch is still empty, so no index can match: the block is skipped
  // while pos still moves past it.
  ReadDxfn12(formats, Data, rule, pos, scratch);
  rule.Formula1 = FormulaAt(Data, pos, size1);
  pos += size1;
  rule.Formula2 = FormulaAt(Data, pos, size2);
  pos += size2;
  Need(Data, pos, 2);
  const uint16_t activeSize = ReadLE<uint16_t>(Data, pos);
  pos += 2;
  if (activeSize != 0) {
    rule.Formula1 = FormulaAt(Data, pos, activeSize);
    pos += activeSize;
  }
  // The rule's other-sheets flag stays unset here; value objects set their own.
  Need(Data, pos, 6);
  rule.StopIfTrue = (Byte(Data, pos) & 2) != 0;
  rule.Priority = ReadLE<uint16_t>(Data, pos + 1);
  const int32_t templateId = ReadLE<uint16_t>(Data, pos + 3);
  const int32_t paramSize = Byte(Data, pos + 5);
  pos += 6;
  // Only a 16-byte parameter block is interpreted, but paramSize is added whatever it is, so pos
  // lands on the definition either way. The template has to come after the formulas, because the
  // text template matches on Formula1 and others clear it.
  if (paramSize == 16) ApplyRuleTemplate(Data, rule, templateId, pos);
  pos += paramSize;
  if (pos < static_cast<int64_t>(Data.size())) ReadRuleDefinition(type, rule, pos);
  if (hasDxf) {
    // Scratch ends with this call, so its record is copied into ownDxfs, and the rule's index,
    // which was 0 in scratch, becomes the place in ownDxfs.
    ownDxfs.Add(RecordAs<TDXFRecord>(scratch.GetItem(0)->NewInstanceCopy()));
    rule.DxfIndex = ownDxfs.Count() - 1;
  }
  return rule;
}

// The definition objects must exist for kinds 3, 4 and 6; CreateRule makes them for the same type
// before it calls. pos is taken by value, since CreateRule reads nothing behind this block.
void TCF12Record::ReadRuleDefinition(int32_t type, TConditionalFormatRuleDXF& rule, int64_t pos) const {
  const std::vector<uint8_t>& d = Data;
  switch (type) {
    case 3: {
      Need(d, pos, 6);
      // n counts both lists: n value objects, each with 8 further bytes that are passed over, then
      // n entries of 24 bytes whose colour starts 8 bytes in. Two numeric thresholds without
      // formulas take 2 * (11 + 8) + 2 * 24 = 86 bytes after the 6-byte head.
      const int32_t n = Byte(d, pos + 3);
      int64_t p = pos + 6;
      for (int32_t i = 0; i < n; ++i) {
        rule.ColorScaleDef->Values.push_back(ReadCf12ValueObject(d, p));
        Need(d, p, 8);
        p += 8;
      }
      for (int32_t i = 0; i < n; ++i) {
        Need(d, p, 24);
        rule.ColorScaleDef->Colors.push_back(Cf12Color(d, p + 8));
        p += 24;
      }
      break;
    }
    case 4: {
      Need(d, pos, 22);
      auto& bar = *rule.DataBarDef;
      const uint8_t flags = Byte(d, pos + 3);
      bar.Direction = (flags & 1) ? 2 : 0;
      bar.ShowValue = (flags & 2) == 0;
      bar.MinLength = Byte(d, pos + 4);
      bar.MaxLength = Byte(d, pos + 5);
      bar.FillColor = Cf12Color(d, pos + 6);
      // The 22 bytes are the 6-byte head and the 16-byte fill colour. The low end comes first and
      // the high end second, the order in which ToRule reads them.
      int64_t p = pos + 22;
      bar.Values.push_back(ReadCf12ValueObject(d, p));
      bar.Values.push_back(ReadCf12ValueObject(d, p));
      bar.NegativeBarColorSameAsPositive = true;
      bar.NegativeBarBorderColorSameAsPositive = true;
      bar.Gradient = true;
      bar.AxisPosition = 2;
      break;
    }
    case 5: {
      Need(d, pos, 6);
      const uint8_t flags = Byte(d, pos + 3);
      rule.Bottom = (flags & 1) == 0;
      rule.Percent = (flags & 2) != 0;
      rule.Rank = ReadLE<uint16_t>(d, pos + 4);
      break;
    }
    case 6: {
      Need(d, pos, 6);
      auto& icons = *rule.IconSetDef;
      const int32_t n = Byte(d, pos + 3);
      // The stored number is one lower than the enum value: a stored 0 becomes 1.
      icons.IconSet = static_cast<TCondFmtIconSet>(Byte(d, pos + 4) + 1);
      const uint8_t flags = Byte(d, pos + 5);
      icons.ShowValue = (flags & 1) == 0;
      icons.Reverse = (flags & 4) != 0;
      int64_t p = pos + 6;
      for (int32_t i = 0; i < n; ++i) {
        TConditionalFormatValueObjectDXF v = ReadCf12ValueObject(d, p);
        // Behind each value object come 5 bytes. The first is 1 when equality meets the threshold,
        // and it replaces the default of true; the other 4 are passed over.
        Need(d, p, 5);
        v.GreaterOrEqual = Byte(d, p) == 1;
        p += 5;
        icons.Values.push_back(std::move(v));
      }
      break;
    }
    default:
      break;
  }
}

int32_t TCFExRecord::Id() const {
  if (Data.size() < 18) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return ReadLE<uint16_t>(Data, 16);
}

bool TCFExRecord::IsCF12() const {
  if (Data.size() < 16) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return ReadLE<uint32_t>(Data, 12) != 0;
}

// The announcement test comes first, so a 16-byte announcement gives -1 without needing the index
// bytes.
int32_t TCFExRecord::RuleIndex() const {
  if (IsCF12()) return -1;
  if (Data.size() < 20) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return ReadLE<uint16_t>(Data, 18);
}

// The rule must already hold what its CF record gave it: the text template needs Formula1, and the
// formatting goes into the DXF its index names. Unlike in CF12, the template number is a single
// byte, at 21.
void TCFExRecord::ApplyToRule(TConditionalFormatRuleDXF& rule, TDXFRecordList& ownDxfs,
                              TFormatRecordList& formats) const {
  Need(Data, 20, 6);
  rule.Operator = Byte(Data, 20);
  rule.Priority = ReadLE<uint16_t>(Data, 22);
  rule.StopIfTrue = (Byte(Data, 24) & 2) != 0;
  int64_t pos = 26;
  // When byte 25 is not 1 there is no block and the parameter size stands at 26 itself. A block of
  // size zero still takes 4 + 2 = 6 bytes, so pos then moves from 26 to 32.
  if (Byte(Data, 25) == 1) ReadDxfn12(formats, Data, rule, pos, ownDxfs);
  Need(Data, pos, 1);
  if (Byte(Data, pos) == 16) ApplyRuleTemplate(Data, rule, Byte(Data, 21), pos + 1);
}

void ReadDxfn12(TFormatRecordList& formats, const std::vector<uint8_t>& d,
                const TConditionalFormatRuleDXF& rule, int64_t& pos, TDXFRecordList& ownDxfs) {
  Need(d, pos, 4);
  const int64_t size = ReadLE<uint16_t>(d, pos);
  pos += 4;
  if (size == 0) {
    pos += 2;
    return;
  }
  const int64_t end = pos + size;
  Need(d, pos, size);
  if (TDXFRecord* dxf = RuleDxf(rule, ownDxfs)) {
    // The block's own bytes bound every read inside it.
    const std::vector<uint8_t> block(d.begin(), d.begin() + end);
    int64_t p = pos;
    ReadDxfn(formats, block, p, *dxf);
    if (p < end) ReadDxfExtensions(block, p, *dxf);
  }
  // The position goes to the stated end, even if the readers used less or no DXF was found.
  pos = end;
}

void ReadDxfExtensions(const std::vector<uint8_t>& d, int64_t& pos, TDXFRecord& dxf) {
  Need(d, pos, 8);
  const int32_t count = ReadLE<uint16_t>(d, pos + 6);
  pos += 8;
  for (int32_t i = 0; i < count; ++i) {
    Need(d, pos, 4);
    const int32_t type = ReadLE<uint16_t>(d, pos), cb = ReadLE<uint16_t>(d, pos + 2);
    // cb includes the 4-byte head, so a smaller value cannot be right; with 0 the loop would read
    // the same property again until count ran out.
    if (cb < 4) RaiseRangeError();
    Need(d, pos, cb);
    const int64_t p = pos + 4;
    auto colour = [&]() {
      Need(d, p, 16);
      return TExcelColor::FromFullColorExt(d, p);
    };
    switch (type) {
      case 4:
        dxf.Fill.FgColor = colour();
        break;
      case 5:
        dxf.Fill.BgColor = colour();
        break;
      case 6:
        dxf.Fill.SetGradient(TBiff8GradientConverter::ReadGradient(d, p));
        break;
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
        // Colours go only onto borders that are present already; a colour alone does not create
        // them. The font cases below keep the same rule.
        if (dxf.Borders.HasValue()) {
          const TExcelColor c = colour();
          TWbOneBorder* side = type == 7    ? &dxf.Borders.Top
                               : type == 8  ? &dxf.Borders.Bottom
                               : type == 9  ? &dxf.Borders.Left
                               : type == 10 ? &dxf.Borders.Right
                                            : &dxf.Borders.Diagonal;
          side->Color = c;
        }
        break;
      case 13:
        if (dxf.Font.HasValue()) dxf.Font.Color = colour();
        break;
      case 14:
        if (dxf.Font.HasValue()) {
          Need(d, p, 2);
          const uint16_t scheme = ReadLE<uint16_t>(d, p);
          dxf.Font.Scheme = scheme == 1   ? TFontScheme::Major
                            : scheme == 2 ? TFontScheme::Minor
                                          : TFontScheme::None;
        }
        break;
      case 15: {
        Need(d, p, 2);
        const uint16_t indent = ReadLE<uint16_t>(d, p);
        if (indent <= 250) dxf.Alignment.Indent = static_cast<uint8_t>(indent);
        break;
      }
      default:
        break;
    }
    pos += cb;
  }
}

void ApplyRuleTemplate(const std::vector<uint8_t>& d, TConditionalFormatRuleDXF& rule, int32_t templateId,
                       int64_t paramPos) {
  using K = TConditionalFormatKind;
  // The kind itself now carries the test, so the formulas that spelled it out are dropped.
  auto period = [&](int32_t p) {
    rule.RuleType = K::TimePeriod;
    rule.TimePeriod = p;
    rule.ClearFormulas();
  };
  auto average = [&](bool below, bool equal) {
    Need(d, paramPos, 2);
    rule.RuleType = K::AboveAverage;
    rule.BelowAverage = below;
    rule.EqualAverage = equal;
    rule.StdDev = ReadLE<uint16_t>(d, paramPos);
  };
  auto plain = [&](K kind) {
    rule.RuleType = kind;
    rule.ClearFormulas();
  };
  // Ids without a case leave the rule as it was. The period numbers do not run in step with the
  // ids (16 gives 2, 17 gives 1, 24 gives 4), so they cannot be computed from them.
  switch (templateId) {
    case 2:
      rule.RuleType = K::ColorScale;
      break;
    case 3:
      rule.RuleType = K::DataBar;
      break;
    case 4:
      rule.RuleType = K::IconSet;
      break;
    case 5: {
      Need(d, paramPos, 3);
      const uint8_t flags = Byte(d, paramPos);
      rule.RuleType = K::Top10;
      rule.Bottom = (flags & 1) == 0;
      rule.Percent = (flags & 2) != 0;
      rule.Rank = ReadLE<uint16_t>(d, paramPos + 1);
      break;
    }
    case 7:
      plain(K::UniqueValues);
      break;
    case 8:
      RecognizeTextRule(d, rule, paramPos);
      break;
    case 9:
      plain(K::ContainsBlanks);
      break;
    case 10:
      plain(K::NotContainsBlanks);
      break;
    case 11:
      plain(K::ContainsErrors);
      break;
    case 12:
      plain(K::NotContainsErrors);
      break;
    case 15:
      period(0);
      break;
    case 16:
      period(2);
      break;
    case 17:
      period(1);
      break;
    case 18:
      period(3);
      break;
    case 19:
      period(5);
      break;
    case 20:
      period(6);
      break;
    case 21:
      period(7);
      break;
    case 22:
      period(9);
      break;
    case 23:
      period(8);
      break;
    case 24:
      period(4);
      break;
    case 25:
      average(false, false);
      break;
    case 26:
      average(true, false);
      break;
    case 27:
      rule.RuleType = K::DuplicateValues;
      break;
    case 29:
      average(false, true);
      break;
    case 30:
      average(true, true);
      break;
    default:
      break;
  }
}

namespace {
// The tokens of a formula as (kind, start, size); kinds: 's' text, 'c' cell, 'f' function (id in
// Func), 'e' equals, '?' anything else (which ends the walk).
struct TShapeToken {
  char Kind;
  size_t Start, Size;
  int32_t Func = -1;
};

// A token cut short by the end of the data gives an empty list, which matches no shape in
// RecognizeTextRule.
std::vector<TShapeToken> Shape(const std::vector<uint8_t>& t) {
  std::vector<TShapeToken> out;
  size_t p = 0;
  while (p < t.size()) {
    const uint8_t id = t[p];
    const uint8_t base = id & 0x1F;
    if (id == 0x17) {
      if (p + 3 > t.size()) return {};
      // The length counts characters, and the low flag bit means two bytes each: a text of two
      // characters takes 3 + 2 = 5 bytes or 3 + 4 = 7.
      const size_t n = t[p + 1] * ((t[p + 2] & 1) ? 2u : 1u);
      if (p + 3 + n > t.size()) return {};
      out.push_back({'s', p, 3 + n});
      p += 3 + n;
    } else if (id == 0x0B) {
      out.push_back({'e', p, 1});
      p += 1;
    } else if (id >= 0x20 && (base == 0x04 || base == 0x0C)) {  // cell reference, relative form too
      if (p + 5 > t.size()) return {};
      out.push_back({'c', p, 5});
      p += 5;
    } else if (id >= 0x20 && base == 0x01) {  // fixed-argument function
      if (p + 3 > t.size()) return {};
      out.push_back({'f', p, 3, rtl::LoadLE<uint16_t>(t.data() + p + 1) & 0x7FFF});
      p += 3;
    } else if (id >= 0x20 && base == 0x02) {  // variable-argument function
      if (p + 4 > t.size()) return {};
      out.push_back({'f', p, 4, rtl::LoadLE<uint16_t>(t.data() + p + 2) & 0x7FFF});
      p += 4;
    } else {
      // The length of this token is not known, so the walk cannot go on. The extra entry still
      // matters: it makes the count differ, so a known shape followed by something else is not
      // taken for a match.
      out.push_back({'?', p, 0});
      return out;
    }
  }
  return out;
}

constexpr int32_t FnIsError = 3, FnLen = 32, FnNot = 38, FnSearch = 82, FnLeft = 115, FnRight = 116;
}  // namespace

// Tokens stand in postfix order, so NOT(ISERROR(SEARCH("x",A1))) appears as text, cell, SEARCH,
// ISERROR, NOT. The type byte and the shape must agree; otherwise the result is false and the rule
// keeps its kind and formula.
bool RecognizeTextRule(const std::vector<uint8_t>& d, TConditionalFormatRuleDXF& rule, int64_t paramPos) {
  if (!rule.Formula1.Present) return false;
  Need(d, paramPos, 1);
  const int32_t type = Byte(d, paramPos);
  const std::vector<TShapeToken> s = Shape(rule.Formula1.Tokens);
  auto is = [&](size_t i, char kind, int32_t func = -1) {
    return i < s.size() && s[i].Kind == kind && (func < 0 || s[i].Func == func);
  };
  size_t keep = 0;
  TConditionalFormatKind kind;
  if (type == 0 && s.size() == 5 && is(0, 's') && is(1, 'c') && is(2, 'f', FnSearch) &&
      is(3, 'f', FnIsError) && is(4, 'f', FnNot)) {
    kind = TConditionalFormatKind::ContainsText;
  } else if (type == 1 && s.size() == 4 && is(0, 's') && is(1, 'c') && is(2, 'f', FnSearch) &&
             is(3, 'f', FnIsError)) {
    kind = TConditionalFormatKind::NotContainsText;
  } else if ((type == 2 || type == 3) && s.size() == 6 && is(0, 'c') && is(1, 's') && is(2, 'f', FnLen) &&
             is(3, 'f', type == 2 ? FnLeft : FnRight) && is(4, 's') && is(5, 'e')) {
    kind = type == 2 ? TConditionalFormatKind::BeginsWith : TConditionalFormatKind::EndsWith;
    // LEFT(A1,LEN("x"))="x" gives cell, text, LEN, LEFT, text, equals, so the text to keep is at
    // index 1 here and at 0 in the search shapes.
    keep = 1;
  } else {
    return false;
  }
  const TShapeToken& text = s[keep];
  rule.Formula1 = TRuleFormula::FromBytes(rule.Formula1.Tokens.data() + text.Start, text.Size);
  rule.RuleType = kind;
  return true;
}

}  // namespace workbook
