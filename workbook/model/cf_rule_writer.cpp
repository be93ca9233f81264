// The BIFF8 rule serialisers of conditional formats: the CF and CF12 record bodies of a rule, the
// tail of its CFEX record, and the DXFN formatting block of a differential format.
#include <algorithm>
#include <cstring>

#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/full_color_field.h"
#include "workbook/model/sheet_writer.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/format_record.h"

namespace workbook {

namespace {

using namespace record_bytes;

// The expression of a rule formula: the bytes it was read from, else its tokens encoded; empty
// without a formula. Tokens with no BIFF8 form (or array constants, whose values a rule record has no
// room for) stop the save with the token: a rule is never written with an empty formula in its place.
std::vector<uint8_t> FormulaBytes(const TRuleFormula& formula) {
  // Callers see an absent formula as an empty vector and write its size as 0.
  if (!formula.Present) return {};
  // Bytes kept from reading win over the parsed tokens, so a formula that has both goes out as it
  // was read.
  if (!formula.Tokens.empty()) return formula.Tokens;
  if (!formula.Parsed) return {};
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  // An encoder that gives no token to blame leaves a negative value, reported as 0. Success with
  // no bytes counts as a failure too.
  if (!EncodeBiff8Formula(*formula.Parsed, out, failed) || out.Tokens.empty())
    RaiseXlsAdapterError(TXlsAdapterError::BadConditionalFormatToken, {failed < 0 ? 0 : failed});
  if (!out.Extra.empty()) RaiseXlsAdapterError(TXlsAdapterError::BadConditionalFormatToken, {0x20});
  return std::move(out.Tokens);
}

int32_t ColorIndex(const TExcelColor& color, int32_t automatic) {
  // RGB and theme colours have no index here and take the caller's fallback, as does an automatic
  // colour of AutoKind 0. The fallback differs by use: 0x40 for lines and foregrounds, 0x41 for
  // fill backgrounds, 0x7FFF for fonts.
  if (color.Kind == TColorType::Indexed || color.Kind == TColorType::Automatic) {
    const int32_t index = color.ToBiffIndex(nullptr, 0);
    if (index >= 0 && index <= 0x7FFF && !(color.Kind == TColorType::Automatic && color.AutoKind == 0))
      return index;
  }
  return automatic;
}

int32_t UnderlineByte(TWbUnderline u) {
  switch (u) {
    case TWbUnderline::Single:
      return 0x01;
    case TWbUnderline::Double:
      return 0x02;
    case TWbUnderline::SingleAccounting:
      return 0x21;
    case TWbUnderline::DoubleAccounting:
      return 0x22;
    default:
      return 0;
  }
}

// A colour of the rule definitions: its kind, its value (an index, RGB as R, G, B bytes or a theme)
// and its tint as a double.
void PutCf12Color(std::vector<uint8_t>& d, const TExcelColor& color) {
  // The index serves both index arguments of FullColorField, so a colour without one falls back to
  // 0x40 in either place.
  const uint32_t index = static_cast<uint32_t>(ColorIndex(color, 0x40));
  const TFullColorField field = FullColorField(color, index, index);
  Put32(d, field.Kind);
  Put32(d, field.Value);
  PutDouble(d, color.Tint);
}

// A value object: its kind, its formula (a lone number constant as the number itself; minimum and
// maximum carry nothing).
void PutValueObject(std::vector<uint8_t>& d, const TConditionalFormatValueObjectDXF& v) {
  // Kind 1, a plain number, stands for every value type the switch does not name.
  int32_t kind = 1;
  switch (v.ValueType) {
    case TCfvoType::Min:
    case TCfvoType::AutoMin:
      kind = 2;
      break;
    case TCfvoType::Max:
    case TCfvoType::AutoMax:
      kind = 3;
      break;
    case TCfvoType::Percent:
      kind = 4;
      break;
    case TCfvoType::Percentile:
      kind = 5;
      break;
    case TCfvoType::Formula:
      kind = 7;
      break;
    default:
      break;
  }
  Put8(d, kind);
  // Minimum and maximum end after the zero formula size: no number follows, unlike the other kinds
  // with size 0. A formula present on them is ignored.
  if (kind == 2 || kind == 3) {
    Put16(d, 0);
    return;
  }
  const std::vector<uint8_t> f = FormulaBytes(v.Formula);
  // A number token is 0x1F and an 8-byte double, 9 bytes in all. Dropping the first byte leaves
  // the bare double, and the size 0 before it says that no formula follows. An integer token such
  // as 1E 32 00 has 3 bytes and goes out as a formula.
  if (f.size() == 9 && f[0] == 0x1F) {
    Put16(d, 0);
    d.insert(d.end(), f.begin() + 1, f.end());
  } else if (f.empty()) {
    // A value without a formula still needs its 8 bytes after size 0, so it is written as 0.0.
    Put16(d, 0);
    PutDouble(d, 0);
  } else {
    Put16(d, static_cast<int32_t>(f.size()));
    d.insert(d.end(), f.begin(), f.end());
  }
}

// The definition after a colour scale's, data bar's or icon set's parameters.
void PutRuleDefinition(std::vector<uint8_t>& d, const TConditionalFormatRuleDXF& rule) {
  using K = TConditionalFormatKind;
  if (rule.RuleType == K::ColorScale && rule.ColorScaleDef) {
    const auto& scale = *rule.ColorScaleDef;
    // Values and colours are paired by position; the surplus of the longer list is left out so
    // that both counts and both runs agree.
    const size_t n = std::min(scale.Values.size(), scale.Colors.size());
    Put16(d, 0);
    Put8(d, 0);
    Put8(d, static_cast<int32_t>(n));  // interpolation points
    Put8(d, static_cast<int32_t>(n));  // gradient points
    Put8(d, 0x03);                     // clamped, background
    for (size_t i = 0; i < n; ++i) {
      PutValueObject(d, scale.Values[i]);
      // Points are spread evenly from 0 to 1: three points give 0, 0.5 and 1. A single point gets
      // 0, which avoids a division by zero.
      PutDouble(d, n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0);
    }
    // The colours form a second run after all the values, repeating the same positions, so the two
    // loops cannot be merged.
    for (size_t i = 0; i < n; ++i) {
      PutDouble(d, n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0);
      PutCf12Color(d, scale.Colors[i]);
    }
  } else if (rule.RuleType == K::DataBar && rule.DataBarDef) {
    const auto& bar = *rule.DataBarDef;
    Put16(d, 0);
    Put8(d, 0);
    // Bit 0 is set for direction 2 and bit 1 when the value is hidden; a bar with direction 2 and
    // no value shown gives 3.
    Put8(d, (bar.Direction == 2 ? 1 : 0) | (bar.ShowValue ? 0 : 2));
    Put8(d, bar.MinLength);
    Put8(d, bar.MaxLength);
    PutCf12Color(d, bar.FillColor);
    // The record has room for exactly two ends. A missing first one is written as minimum and a
    // missing second as maximum, and further values are ignored.
    for (size_t i = 0; i < 2; ++i) {
      TConditionalFormatValueObjectDXF none;
      none.ValueType = i == 0 ? TCfvoType::Min : TCfvoType::Max;
      PutValueObject(d, i < bar.Values.size() ? bar.Values[i] : none);
    }
  } else if (rule.RuleType == K::IconSet && rule.IconSetDef) {
    const auto& icons = *rule.IconSetDef;
    Put16(d, 0);
    Put8(d, 0);
    Put8(d, static_cast<int32_t>(icons.Values.size()));
    // The set number goes out one lower than the enumeration's, with 0 as the floor.
    Put8(d, std::max(0, static_cast<int32_t>(icons.IconSet) - 1));
    // Bit 0 hides the cell values and bit 2 reverses the icons, so both together give 5.
    Put8(d, (icons.ShowValue ? 0 : 1) | (icons.Reverse ? 4 : 0));
    for (const auto& v : icons.Values) {
      PutValueObject(d, v);
      Put8(d, v.GreaterOrEqual ? 1 : 0);
      Put32(d, 0);
    }
  }
}

// The template of a CF12 or CFEX rule and its 16 parameter bytes.
int32_t TemplateOf(const TConditionalFormatRuleDXF& rule, std::vector<uint8_t>& params) {
  // Cleared first, so kinds that set no parameters still supply the 16 zero bytes both callers
  // announce.
  params.assign(16, 0);
  using K = TConditionalFormatKind;
  switch (rule.RuleType) {
    case K::CellIs:
      return 0;
    case K::Expression:
      return 1;
    case K::ColorScale:
      return 2;
    case K::DataBar:
      return 3;
    case K::IconSet:
      return 4;
    case K::Top10:
      // Bit 0 means top and bit 1 percent, followed by the rank, low byte first: the bottom 10
      // percent gives 02 0A 00.
      params[0] = static_cast<uint8_t>((rule.Bottom ? 0 : 1) | (rule.Percent ? 2 : 0));
      params[1] = static_cast<uint8_t>(rule.Rank & 0xFF);
      params[2] = static_cast<uint8_t>((rule.Rank >> 8) & 0xFF);
      return 5;
    case K::UniqueValues:
      return 7;
    case K::ContainsText:
    case K::NotContainsText:
    case K::BeginsWith:
    case K::EndsWith:
      // The parameter is the distance from ContainsText, so it depends on the enumeration order of
      // the text kinds.
      params[0] =
          static_cast<uint8_t>(static_cast<int32_t>(rule.RuleType) - static_cast<int32_t>(K::ContainsText));
      return 8;
    case K::ContainsBlanks:
      return 9;
    case K::NotContainsBlanks:
      return 10;
    case K::ContainsErrors:
      return 11;
    case K::NotContainsErrors:
      return 12;
    case K::TimePeriod: {
      // The table is indexed by the rule's own period number, and the templates are not in the
      // same order: period 1 gives 17 and period 2 gives 16. A number outside 0 to 9 takes 15.
      static const int32_t templates[] = {15, 17, 16, 18, 24, 19, 20, 21, 23, 22};
      return rule.TimePeriod >= 0 && rule.TimePeriod < 10 ? templates[rule.TimePeriod] : 15;
    }
    case K::AboveAverage:
      params[0] = static_cast<uint8_t>(rule.StdDev & 0xFF);
      params[1] = static_cast<uint8_t>((rule.StdDev >> 8) & 0xFF);
      // Templates 29 and 30 include the average itself, 25 and 26 leave it out; the second of each
      // pair is for values below.
      if (rule.EqualAverage) return rule.BelowAverage ? 30 : 29;
      return rule.BelowAverage ? 26 : 25;
    case K::DuplicateValues:
      return 27;
  }
  return 1;
}

// The CF12 rule type: 1 cell value, 2 expression, 3 colour scale, 4 data bar, 5 top 10, 6 icon set.
int32_t CF12Type(TConditionalFormatKind kind) {
  switch (kind) {
    case TConditionalFormatKind::CellIs:
      return 1;
    case TConditionalFormatKind::ColorScale:
      return 3;
    case TConditionalFormatKind::DataBar:
      return 4;
    case TConditionalFormatKind::Top10:
      return 5;
    case TConditionalFormatKind::IconSet:
      return 6;
    // Text, blank, error, date, average, unique and duplicate rules are all expressions here; the
    // template from TemplateOf keeps them apart.
    default:
      return 2;
  }
}

}  // namespace

bool TBiff8CFRuleWriter::DxfHasNumberFormat(int32_t dxfIndex) {
  // Without a list, or with an index outside it, the answer is false, so a rule with no format
  // needs no check beforehand.
  if (dxfs_ == nullptr || dxfIndex < 0 || dxfIndex >= dxfs_->Count()) return false;
  const TDXFRecord* dxf = dxfs_->GetItem(dxfIndex);
  return dxf && dxf->NumberFormat;
}

std::vector<uint8_t> TBiff8CFRuleWriter::Dxfn(int32_t dxfIndex) const {
  // Flags: bits 0-19 and 31 say "not changed"; bits 25-30 announce the blocks that follow.
  std::vector<uint8_t> d(6, 0);
  // Everything starts as "not changed"; each block below clears the bits of what it sets. The
  // blocks must stay in the order number format, font, alignment, border, fill, protection,
  // because the flags tell which are present but not where they start.
  uint32_t flags = 0x000FFFFFu | 0x80000000u;
  uint16_t flags2 = 0;
  const TDXFRecord* dxf =
      dxfs_ && dxfIndex >= 0 && dxfIndex < dxfs_->Count() ? dxfs_->GetItem(dxfIndex) : nullptr;
  // A missing format still yields the 6-byte head, with no block announced.
  if (dxf == nullptr) {
    WriteLE<uint32_t>(d, 0, flags);
    return d;
  }
  auto changed = [&flags](int bit) { flags &= ~(1u << bit); };
  if (dxf->NumberFormat) {
    flags |= 1u << 25;
    changed(19);
    const TFormatRecord& f = *dxf->NumberFormat;
    // A built-in format needs just a zero byte and its index. Other formats go out as text, even
    // with an index below 164 when no built-in text is known for it.
    if (f.Index < 164 && !TFormatRecordList::GetCFBuiltInFormat(f.Index).empty()) {
      Put8(d, 0);
      Put8(d, f.Index);
    } else {
      flags2 |= 1;
      // The size counts itself, the character count, the width byte and two bytes per character:
      // "0.00" gives 2 + 3 + 8 = 13.
      Put16(d, static_cast<int32_t>(2 + 3 + 2 * f.Text.size()));
      Put16(d, static_cast<int32_t>(f.Text.size()));
      Put8(d, 1);
      for (char16_t c : f.Text) Put16(d, c);
    }
  }
  if (dxf->FontFlags.Assigned) {
    flags |= 1u << 26;
    const size_t at = d.size();
    // The font block has a fixed length and is filled by offset; bytes not written below stay
    // zero.
    d.resize(at + 118, 0);
    const TWbApplyFont& a = dxf->FontFlags;
    const TWbFont& font = dxf->Font;
    // All ones mean the size is not changed; the colour at offset 80 uses the same mark.
    WriteLE<uint32_t>(d, at + 64, a.Size ? static_cast<uint32_t>(font.Size20) : 0xFFFFFFFFu);
    uint32_t style = 0, notStyle = 0x18;  // outline and shadow never set here
    // Bold and italic share one "changed" state. A format that sets just bold therefore also
    // writes italic as the font has it, normally off.
    const bool styles = (a.StyleMask & (TWbFontStyle::Bold | TWbFontStyle::Italic)) != 0;
    if (styles && (font.Style & TWbFontStyle::Italic)) style |= 2;
    if (!styles) notStyle |= 2;
    if (a.StyleMask & TWbFontStyle::StrikeOut) {
      if (font.Style & TWbFontStyle::StrikeOut) style |= 0x80;
    } else {
      notStyle |= 0x80;
    }
    WriteLE<uint32_t>(d, at + 68, style);
    // Bold is stored as a weight, 700 or 400, and 0xFFFF leaves the weight alone.
    const int32_t weight = styles ? ((font.Style & TWbFontStyle::Bold) ? 700 : 400) : 0xFFFF;
    d[at + 72] = static_cast<uint8_t>(weight & 0xFF);
    d[at + 73] = static_cast<uint8_t>(weight >> 8);
    const bool script = (a.StyleMask & (TWbFontStyle::Superscript | TWbFontStyle::Subscript)) != 0;
    const int32_t sss = (font.Style & TWbFontStyle::Superscript) ? 1
                        : (font.Style & TWbFontStyle::Subscript) ? 2
                                                                 : 0;
    d[at + 74] = static_cast<uint8_t>(script ? sss : 0);
    d[at + 76] = static_cast<uint8_t>(a.Underline ? UnderlineByte(font.Underline) : 0);
    WriteLE<uint32_t>(d, at + 80,
                      a.Color ? static_cast<uint32_t>(ColorIndex(font.Color, 0x7FFF)) : 0xFFFFFFFFu);
    WriteLE<uint32_t>(d, at + 88, notStyle);
    // These three fields work the other way round from the apply flags: 0 says the script,
    // underline or weight is set, 1 that it is not changed.
    WriteLE<uint32_t>(d, at + 92, script ? 0 : 1);
    WriteLE<uint32_t>(d, at + 96, a.Underline ? 0 : 1);
    WriteLE<uint32_t>(d, at + 100, styles ? 0 : 1);
    d[at + 116] = 1;
  }
  const TWbApplyCellAlignment& align = dxf->AlignmentFlags;
  if (align.HAlignment || align.VAlignment || align.WrapText || align.JustifyLastLine || align.Rotation ||
      align.Indent || align.ShrinkToFit || align.ReadingOrder) {
    // Horizontal alignment, wrap, vertical alignment and justify-last-line in the first byte; the
    // rotation; the indent (up to 15) with shrink-to-fit and the reading order; the whole indent.
    flags |= 1u << 27;
    // The whole block is written once a single alignment flag is set. Values that do not apply go
    // out too, and their bits left in flags mark them as not changed.
    const TWbCellAlignment& a = dxf->Alignment;
    if (align.HAlignment) changed(0);
    if (align.VAlignment) changed(1);
    if (align.WrapText) changed(2);
    if (align.Rotation) changed(3);
    if (align.JustifyLastLine) changed(4);
    if (align.Indent) changed(5);
    if (align.ShrinkToFit) changed(6);
    if (align.ReadingOrder) {
      // Reading order has its "not changed" bit at 31, apart from the other alignment bits, and is
      // also marked in the second flag word.
      changed(31);
      flags2 |= 0x8000;
    }
    const int32_t indent = std::min<int32_t>(a.Indent, 250);
    Put8(d, (static_cast<int32_t>(a.HAlignment) & 7) | (a.WrapText ? 8 : 0) |
                ((static_cast<int32_t>(a.VAlignment) & 7) << 4) | (a.JustifyLastLine ? 0x80 : 0));
    Put8(d, a.Rotation);
    // The four indent bits hold at most 15, so an indent of 20 is written as 15 here and in full
    // in the last field. That field is 0 when the indent does not apply.
    Put8(d, std::min(indent, 15) | (a.ShrinkToFit ? 0x10 : 0) | ((a.ReadingOrder & 3) << 6));
    Put8(d, 0);
    Put32(d, static_cast<uint32_t>(align.Indent ? indent : 0));
  }
  if (dxf->BorderFlags.Assigned) {
    flags |= 1u << 28;
    const TWbApplyBorders& a = dxf->BorderFlags;
    const TWbBorders& b = dxf->Borders;
    // Just the four sides can be cleared; bits 14 and 15 stay set, as this block carries no
    // diagonal lines.
    if (a.Left) changed(10);
    if (a.Right) changed(11);
    if (a.Top) changed(12);
    if (a.Bottom) changed(13);
    Put8(d, (b.Left.Style & 0x0F) | ((b.Right.Style & 0x0F) << 4));
    Put8(d, (b.Top.Style & 0x0F) | ((b.Bottom.Style & 0x0F) << 4));
    // Each colour takes 7 bits, at bits 0, 7, 16 and 23. Left 10 and right 12 give 10 + 12 * 128 =
    // 0x060A in the low half; the gaps between the halves stay zero.
    const uint32_t colours = static_cast<uint32_t>(ColorIndex(b.Left.Color, 0x40) & 0x7F) |
                             (static_cast<uint32_t>(ColorIndex(b.Right.Color, 0x40) & 0x7F) << 7) |
                             (static_cast<uint32_t>(ColorIndex(b.Top.Color, 0x40) & 0x7F) << 16) |
                             (static_cast<uint32_t>(ColorIndex(b.Bottom.Color, 0x40) & 0x7F) << 23);
    Put32(d, colours);
    Put16(d, 0);
  }
  const TWbApplyFillPattern& fill = dxf->FillFlags;
  if (fill.Pattern || fill.FgColor || fill.BgColor) {
    flags |= 1u << 29;
    if (fill.Pattern) changed(16);
    if (fill.FgColor) changed(17);
    if (fill.BgColor) changed(18);
    Put8(d, 0);
    // The pattern is stored one lower than the model's number and sits above two unused bits:
    // pattern 2 gives 1, written as 4.
    Put8(d, ((dxf->Fill.Pattern - 1) & 0x3F) << 2);
    // With both colours on their fallbacks the word is 0x40 + 0x41 * 128 = 0x20C0. The fallbacks
    // differ so that foreground and background stay distinct.
    Put16(d,
          (ColorIndex(dxf->Fill.FgColor, 0x40) & 0x7F) | ((ColorIndex(dxf->Fill.BgColor, 0x41) & 0x7F) << 7));
  }
  if (dxf->ProtectionFlags.Locked || dxf->ProtectionFlags.Hidden) {
    flags |= 1u << 30;
    if (dxf->ProtectionFlags.Locked) changed(8);
    if (dxf->ProtectionFlags.Hidden) changed(9);
    Put16(d, (dxf->Protection.Locked ? 1 : 0) | (dxf->Protection.Hidden ? 2 : 0));
  }
  // The head can be filled in only now, because each block above has changed the flags; its six
  // bytes were reserved at the start.
  WriteLE<uint32_t>(d, 0, flags);
  d[4] = static_cast<uint8_t>(flags2 & 0xFF);
  d[5] = static_cast<uint8_t>(flags2 >> 8);
  return d;
}

std::vector<uint8_t> TBiff8CFRuleWriter::CFData(const TConditionalFormatDXF&,
                                                const TConditionalFormatRuleDXF& rule) {
  const bool cellIs = rule.RuleType == TConditionalFormatKind::CellIs;
  // A CF record knows just cell-value and expression rules. Other kinds can go out as an
  // expression when they have a first formula; without one the empty result says there is no CF
  // body.
  if (!cellIs && rule.RuleType != TConditionalFormatKind::Expression && !rule.Formula1.Present) return {};
  const std::vector<uint8_t> f1 = FormulaBytes(rule.Formula1);
  const std::vector<uint8_t> f2 = cellIs ? FormulaBytes(rule.Formula2) : std::vector<uint8_t>();
  // A failed encoding raises inside FormulaBytes, so this is reached when a formula is marked
  // present but holds neither bytes nor parsed tokens.
  if (f1.empty() && rule.Formula1.Present) return {};  // tokens without a BIFF8 form
  std::vector<uint8_t> d;
  Put8(d, cellIs ? 1 : 2);
  Put8(d, cellIs ? rule.Operator : 0);
  // Both sizes come before the format block and the formulas after it, so the formulas have to be
  // encoded before anything is written.
  Put16(d, static_cast<int32_t>(f1.size()));
  Put16(d, static_cast<int32_t>(f2.size()));
  const std::vector<uint8_t> dxfn = Dxfn(rule.DxfIndex);
  d.insert(d.end(), dxfn.begin(), dxfn.end());
  d.insert(d.end(), f1.begin(), f1.end());
  d.insert(d.end(), f2.begin(), f2.end());
  return d;
}

std::vector<uint8_t> TBiff8CFRuleWriter::CF12Data(const TConditionalFormatDXF&,
                                                  const TConditionalFormatRuleDXF& rule) {
  const int32_t type = CF12Type(rule.RuleType);
  const std::vector<uint8_t> f1 = FormulaBytes(rule.Formula1);
  // A second formula belongs to cell-value rules alone; on other types it is dropped and its size
  // is 0.
  const std::vector<uint8_t> f2 = type == 1 ? FormulaBytes(rule.Formula2) : std::vector<uint8_t>();
  std::vector<uint8_t> d;
  Put8(d, type);
  Put8(d, type == 1 ? rule.Operator : 0);
  Put16(d, static_cast<int32_t>(f1.size()));
  Put16(d, static_cast<int32_t>(f2.size()));
  // DXFN12: its size, then the block; no format: size 0 and two reserved bytes.
  const bool hasDxf = (type == 1 || type == 2 || type == 5) && rule.DxfIndex >= 0;
  // Colour scales, data bars and icon sets carry their look in the rule definition and get no
  // format here. An index of 0 or more that is outside the list still writes a block: size 6 and
  // the bare head.
  if (hasDxf) {
    const std::vector<uint8_t> dxfn = Dxfn(rule.DxfIndex);
    Put32(d, static_cast<uint32_t>(dxfn.size()));
    d.insert(d.end(), dxfn.begin(), dxfn.end());
  } else {
    Put32(d, 0);
    Put16(d, 0);
  }
  d.insert(d.end(), f1.begin(), f1.end());
  d.insert(d.end(), f2.begin(), f2.end());
  Put16(d, 0);  // no active-cell formula
  std::vector<uint8_t> params;
  const int32_t templateId = TemplateOf(rule, params);
  // Bit 0 is always set, and StopIfTrue adds bit 1, giving 1 or 3.
  Put8(d, 1 | (rule.StopIfTrue ? 2 : 0));
  Put16(d, rule.Priority);
  Put16(d, templateId);
  // The parameters' length, which must match the array TemplateOf fills.
  Put8(d, 16);
  d.insert(d.end(), params.begin(), params.end());
  // Adds nothing for cell-value, expression and top-10 rules, whose data is complete without a
  // definition.
  PutRuleDefinition(d, rule);
  if (type == 5) {  // the filter: top or bottom, percent, rank
    // The 4 counts the bytes that follow: one zero, the flags and the two-byte rank. They repeat
    // what TemplateOf put in the parameters, so a change to one belongs in the other.
    Put16(d, 4);
    Put8(d, 0);
    Put8(d, (rule.Bottom ? 0 : 1) | (rule.Percent ? 2 : 0));
    Put16(d, rule.Rank);
  }
  return d;
}

std::vector<uint8_t> TBiff8CFRuleWriter::CFExData(const TConditionalFormatDXF&,
                                                  const TConditionalFormatRuleDXF& rule) {
  std::vector<uint8_t> params;
  const int32_t templateId = TemplateOf(rule, params);
  std::vector<uint8_t> d;
  Put8(d, rule.RuleType == TConditionalFormatKind::CellIs ? rule.Operator : 0);
  // The template takes one byte here but two in the CF12 body, so the two layouts cannot share
  // this code.
  Put8(d, templateId);
  Put16(d, rule.Priority);
  Put8(d, 1 | (rule.StopIfTrue ? 2 : 0));
  Put8(d, 0);  // the format went out with the CF record
  // With these 16 parameter bytes the tail is always 23 bytes long, whatever the rule.
  Put8(d, 16);
  d.insert(d.end(), params.begin(), params.end());
  return d;
}

}  // namespace workbook
