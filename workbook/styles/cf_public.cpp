/*
 * Translates conditional formats between the stored form, with zero-based ranges, formula tokens
 * and an index into a DXF list, and the public form, with one-based ranges, formula text and
 * definition objects. ToConditionalFormat and FromConditionalFormat hand each rule to ToRule or
 * FromRule, which treat data bars, icon sets and colour scales themselves and take the other kinds
 * through a standard definition. The DXF list of the context serves both directions: one looks
 * indexes up in it, the other adds to it. Cloning, validation and equality of the public classes
 * are here too, the derived comparisons building on their base's.
 */
#include "workbook/styles/cf_public.h"

#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/format_record.h"

namespace workbook {

namespace {

bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return IgnoreCaseStringComparer()(a, b);
}

// The running hash goes into the sum as well, so the order of the calls matters and GetHashCode
// has to mix in a fixed order.
void Mix(size_t& h, size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

// A side of style 0 hashes to 0 whatever its colour, so a leftover colour on such a side does not
// change the hash.
size_t BorderSideHash(const TWbOneBorder& b) { return b.Style == 0 ? 0 : b.GetHashCode(); }

}  // namespace

const TConditionalFormatValueObject& TConditionalFormatValueList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(index)];
}

TConditionalFormatCustomIconDef MakeConditionalFormatIcon(TCondFmtIconSet iconSet, int32_t index) {
  return TConditionalFormatCustomIconDef{iconSet, index};
}

// ---- Definitions

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefStandard::DoClone() const {
  // The fill pattern is replaced by its own Clone after the copy construction. A member added
  // later that needs the same care has to be handled here as well.
  auto copy = std::make_unique<TConditionalFormatDefStandard>(*this);
  copy->FillPattern = FillPattern.Clone();
  return copy;
}

// Font, number format and border values count only where their flag is on: two definitions with
// ApplyFontSize off can be equal with FontSize 200 and 240. A property added here needs the same
// condition in GetHashCode, or equal definitions could hash differently.
bool TConditionalFormatDefStandard::Equals(const TConditionalFormatDef& other) const {
  auto* o = dynamic_cast<const TConditionalFormatDefStandard*>(&other);
  if (!o) return false;
  if (ApplyFontSize != o->ApplyFontSize || ApplyFontColor != o->ApplyFontColor ||
      ApplyFontStyle != o->ApplyFontStyle || ApplyStrikeOut != o->ApplyStrikeOut ||
      ApplySubSuperscript != o->ApplySubSuperscript || ApplyUnderline != o->ApplyUnderline)
    return false;
  if (ApplyFontSize && FontSize != o->FontSize) return false;
  if (ApplyFontColor && FontColor.Differs(o->FontColor)) return false;
  // Three flags share the one FontStyle word, so it is compared whole as soon as one of them is
  // on. A difference in a bit whose own flag is off then counts too.
  if ((ApplyFontStyle || ApplyStrikeOut || ApplySubSuperscript) && FontStyle != o->FontStyle) return false;
  if (ApplyUnderline && FontUnderline != o->FontUnderline) return false;
  if (HasNumberFormat != o->HasNumberFormat) return false;
  if (HasNumberFormat && NumberFormat != o->NumberFormat) return false;
  if (ApplyPattern != o->ApplyPattern || ApplyFgColor != o->ApplyFgColor || ApplyBgColor != o->ApplyBgColor)
    return false;
  // The pattern is compared even when the three fill flags are off, unlike the font and border
  // values; GetHashCode mixes it in without a condition for the same reason.
  if (!FillPattern.Equals(o->FillPattern)) return false;
  if (ApplyLeftBorder != o->ApplyLeftBorder || ApplyTopBorder != o->ApplyTopBorder ||
      ApplyRightBorder != o->ApplyRightBorder || ApplyBottomBorder != o->ApplyBottomBorder)
    return false;
  using styles_detail::SameBorderSide;
  if (ApplyLeftBorder && !SameBorderSide(LeftBorder, o->LeftBorder)) return false;
  if (ApplyTopBorder && !SameBorderSide(TopBorder, o->TopBorder)) return false;
  if (ApplyRightBorder && !SameBorderSide(RightBorder, o->RightBorder)) return false;
  if (ApplyBottomBorder && !SameBorderSide(BottomBorder, o->BottomBorder)) return false;
  return true;
}

size_t TConditionalFormatDefStandard::GetHashCode() const {
  size_t h = 0;
  // The flags are packed one bit each before mixing: size and underline together give 1 + 32 = 33.
  // Values whose flag is off are left out below, which keeps the hash in step with Equals.
  Mix(h, (ApplyFontSize ? 1 : 0) | (ApplyFontColor ? 2 : 0) | (ApplyFontStyle ? 4 : 0) |
             (ApplyStrikeOut ? 8 : 0) | (ApplySubSuperscript ? 16 : 0) | (ApplyUnderline ? 32 : 0));
  if (ApplyFontSize) Mix(h, static_cast<size_t>(FontSize));
  if (ApplyFontColor) Mix(h, FontColor.GetHashCode());
  if (ApplyFontStyle || ApplyStrikeOut || ApplySubSuperscript) Mix(h, FontStyle);
  if (ApplyUnderline) Mix(h, static_cast<size_t>(FontUnderline));
  Mix(h, HasNumberFormat ? 1 : 0);
  if (HasNumberFormat) Mix(h, std::hash<std::u16string>()(NumberFormat));
  Mix(h, (ApplyPattern ? 1 : 0) | (ApplyFgColor ? 2 : 0) | (ApplyBgColor ? 4 : 0));
  Mix(h, FillPattern.GetHashCode());
  Mix(h, (ApplyLeftBorder ? 1 : 0) | (ApplyTopBorder ? 2 : 0) | (ApplyRightBorder ? 4 : 0) |
             (ApplyBottomBorder ? 8 : 0));
  if (ApplyLeftBorder) Mix(h, BorderSideHash(LeftBorder));
  if (ApplyTopBorder) Mix(h, BorderSideHash(TopBorder));
  if (ApplyRightBorder) Mix(h, BorderSideHash(RightBorder));
  if (ApplyBottomBorder) Mix(h, BorderSideHash(BottomBorder));
  return h;
}

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefDataBar::DoClone() const {
  return std::make_unique<TConditionalFormatDefDataBar>(*this);
}

bool TConditionalFormatDefDataBar::Equals(const TConditionalFormatDef& other) const {
  auto* o = dynamic_cast<const TConditionalFormatDefDataBar*>(&other);
  return o && MinValue == o->MinValue && MaxValue == o->MaxValue && MinLength == o->MinLength &&
         MaxLength == o->MaxLength && ShowValue == o->ShowValue;
}

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefIconSet::DoClone() const {
  return std::make_unique<TConditionalFormatDefIconSet>(*this);
}

TCFCheck TConditionalFormatDefIconSet::Validate() const {
  if (IconSet == TCondFmtIconSet::None) return TCFCheck::IconSetNone;
  // The lowest threshold is implied and not listed, so a set of three icons needs two values: 2 +
  // 1 = 3. FromRule puts the implied one in front.
  if (Values.Count() + 1 != IconSetIconCount(IconSet)) return TCFCheck::IconValueCountMismatch;
  return TCFCheck::NoError;
}

bool TConditionalFormatDefIconSet::Equals(const TConditionalFormatDef& other) const {
  auto* o = dynamic_cast<const TConditionalFormatDefIconSet*>(&other);
  return o && Values == o->Values && IconSet == o->IconSet && Reverse == o->Reverse &&
         ShowValue == o->ShowValue;
}

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefColorScale::DoClone() const {
  return std::make_unique<TConditionalFormatDefColorScale>(*this);
}

// A scale needs at least two thresholds and one colour for each. Three values with two colours
// give ColorScaleCountMismatch, while a single value gives ColorScaleTooFewValues whatever the
// colours are.
TCFCheck TConditionalFormatDefColorScale::Validate() const {
  if (ValuesAndColors.Values.Count() < 2) return TCFCheck::ColorScaleTooFewValues;
  if (static_cast<int32_t>(ValuesAndColors.Colors.size()) != ValuesAndColors.Values.Count())
    return TCFCheck::ColorScaleCountMismatch;
  return TCFCheck::NoError;
}

bool TConditionalFormatDefColorScale::Equals(const TConditionalFormatDef& other) const {
  auto* o = dynamic_cast<const TConditionalFormatDefColorScale*>(&other);
  if (!o || !(ValuesAndColors.Values == o->ValuesAndColors.Values)) return false;
  const auto& a = ValuesAndColors.Colors;
  const auto& b = o->ValuesAndColors.Colors;
  if (a.size() != b.size()) return false;
  // Colours are compared by position, as each belongs to the threshold at the same index. The size
  // test above keeps b[i] in range.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Differs(b[i])) return false;
  return true;
}

// ---- Rules

bool TConditionalFormatRule::Equals(const TConditionalFormatRule& other) const {
  // The derived comparisons start from this one and add their own members. Priority is part of it,
  // so two rules alike in all but their priority are different.
  return ruleType_ == other.ruleType_ && priority_ == other.priority_ && stopIfTrue_ == other.stopIfTrue_;
}

TConditionalFormatStandardDefRule::TConditionalFormatStandardDefRule(
    const TConditionalFormatStandardDefRule& o)
    : TConditionalFormatRule(o) {
  // The definition is cloned, so changing the format of the copy does not reach the original.
  // Clone returns a pointer to the base type; release hands over the ownership, and the cast holds
  // because DoClone of a standard definition makes a standard definition.
  if (o.formatDef_)
    formatDef_.reset(static_cast<TConditionalFormatDefStandard*>(o.formatDef_->Clone().release()));
}

// Makes exactly this class. A derived rule needs its own override, or its clone would lose the
// members it adds, such as a formula.
IConditionalFormatRule TConditionalFormatStandardDefRule::Clone() const {
  return std::make_shared<TConditionalFormatStandardDefRule>(*this);
}

TCFCheck TConditionalFormatStandardDefRule::Validate() const {
  const TCFCheck code = TConditionalFormatRule::Validate();
  // The error of the base comes before that of the definition, and a rule without a definition is
  // judged by the base alone.
  return code != TCFCheck::NoError || !formatDef_ ? code : formatDef_->Validate();
}

bool TConditionalFormatStandardDefRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalFormatStandardDefRule*>(&other);
  if (!o || !TConditionalFormatRule::Equals(other)) return false;
  // Two missing definitions are equal; a missing and a present one are not, even if the present
  // one applies nothing.
  if (!formatDef_ || !o->formatDef_) return !formatDef_ && !o->formatDef_;
  return formatDef_->Equals(*o->formatDef_);
}

// A rule of another class makes the cast null, which decides before a member is read. Formula
// texts are compared without regard to case, so A1>5 and a1>5 make equal rules when the rest
// agrees.
bool TConditionalExpressionRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalExpressionRule*>(&other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && SameTextIgnoringCase(formula_, o->formula_);
}

bool TConditionalCellIsRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalCellIsRule*>(&other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && operator_ == o->operator_ &&
         SameTextIgnoringCase(formula1_, o->formula1_) && SameTextIgnoringCase(formula2_, o->formula2_);
}

bool TConditionalTopNRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalTopNRule*>(&other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && rank_ == o->rank_ &&
         bottom_ == o->bottom_ && percent_ == o->percent_;
}

// The text is compared exactly here, so "abc" and "ABC" make different rules, unlike the formulas
// of the other comparisons.
bool TConditionalBaseTextRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalBaseTextRule*>(&other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && text_ == o->text_;
}

bool TConditionalTimePeriodRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalTimePeriodRule*>(&other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && timePeriod_ == o->timePeriod_;
}

bool TConditionalAboveAverageRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalAboveAverageRule*>(&other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && belowAverage_ == o->belowAverage_ &&
         equalAverage_ == o->equalAverage_ && stdDev_ == o->stdDev_;
}

bool TConditionalFormatValuesRule::Equals(const TConditionalFormatRule& other) const {
  auto* o = dynamic_cast<const TConditionalFormatValuesRule*>(&other);
  return o && TConditionalFormatRule::Equals(other) && SameTextIgnoringCase(formula_, o->formula_);
}

IConditionalDataBarRule NewDataBarRule(int32_t priority, std::u16string formula) {
  return std::make_shared<TConditionalDataBarRule>(priority, std::move(formula));
}
IConditionalIconSetRule NewIconSetRule(int32_t priority, std::u16string formula) {
  return std::make_shared<TConditionalIconSetRule>(priority, std::move(formula));
}
IConditionalColorScaleRule NewColorScaleRule(int32_t priority, std::u16string formula) {
  return std::make_shared<TConditionalColorScaleRule>(priority, std::move(formula));
}

// Returns the first problem found, in this order: no ranges, no rules, bad ranges, then the rules
// from the front. A null entry counts as NoRules, and FromConditionalFormat relies on that, since
// it dereferences the rules after this check.
TCFCheck TConditionalFormat::Validate() const {
  if (Ranges.empty()) return TCFCheck::NoRanges;
  if (Rules.empty()) return TCFCheck::NoRules;
  if (const TCFCheck code = ValidateConditionalFormatRanges(Ranges); code != TCFCheck::NoError) return code;
  for (const IConditionalFormatRule& rule : Rules) {
    if (!rule) return TCFCheck::NoRules;
    if (const TCFCheck code = rule->Validate(); code != TCFCheck::NoError) return code;
  }
  return TCFCheck::NoError;
}

// ---- Conversions

TConditionalFormatValueObject ToValueObject(const TConditionalFormatValueObjectDXF& value,
                                            IFormulaWorkbook& workbook) {
  // The text is made with the same pair 0, 0 that FromValueObject parses with. The two have to
  // stay alike for a formula to come back unchanged.
  return TConditionalFormatValueObject{value.GreaterOrEqual, value.ValueType,
                                       RuleFormulaText(value.Formula, workbook, 0, 0)};
}

TConditionalFormatValueObjectDXF FromValueObject(const TConditionalFormatValueObject& value,
                                                 IFormulaWorkbook* workbook) {
  TConditionalFormatValueObjectDXF v;
  v.GreaterOrEqual = value.GreaterOrEqual;
  v.ValueType = value.ValueType;
  // The use of other sheets is reported through the last argument, straight into the value object;
  // AddFromValueList and FromRule carry it on to the rule.
  v.Formula = ParseRuleFormula(workbook, value.Formula, 0, 0, false, v.UsesExternSheets);
  return v;
}

namespace {

// Stands for a data bar end that the public definition leaves unset: just the type is filled in,
// with no formula.
TConditionalFormatValueObjectDXF AutomaticEnd(TCfvoType type) {
  TConditionalFormatValueObjectDXF v;
  v.ValueType = type;
  return v;
}

// An enum variable can hold a number that has no name, so the range 0 to 17 is tested before
// ToRule and FromRule switch on the kind; -1 or 18 raises.
void CheckKind(TConditionalFormatKind kind) {
  const int32_t k = static_cast<int32_t>(kind);
  if (k < 0 || k > 17) RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
}

// The public rule's class must match its kind (a kind without its class cannot be converted).
template <class T>
const T& As(const TConditionalFormatRule& rule) {
  auto* r = dynamic_cast<const T*>(&rule);
  if (!r) RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
  return *r;
}

// Makes the rule without its format, which ToRule adds afterwards from the DXF. ToRule has dealt
// with data bars, icon sets and colour scales before; one that came here would raise.
IConditionalFormatRule NewStandardRule(const TConditionalFormatRuleDXF& rule, IFormulaWorkbook& workbook) {
  const int32_t p = rule.Priority;
  const bool stop = rule.StopIfTrue;
  using K = TConditionalFormatKind;
  switch (rule.RuleType) {
    case K::Expression:
      return std::make_shared<TConditionalExpressionRule>(p, stop, GetFormula1Text(rule, workbook));
    case K::CellIs:
      return std::make_shared<TConditionalCellIsRule>(p, stop, static_cast<TConditionType>(rule.Operator),
                                                      GetFormula1Text(rule, workbook),
                                                      GetFormula2Text(rule, workbook));
    case K::Top10:
      return std::make_shared<TConditionalTopNRule>(p, stop, rule.Rank, rule.Bottom, rule.Percent);
    case K::UniqueValues:
      return std::make_shared<TConditionalUniqueValuesRule>(p, stop);
    case K::DuplicateValues:
      return std::make_shared<TConditionalDuplicateValuesRule>(p, stop);
    case K::ContainsText:
      return std::make_shared<TConditionalContainsTextRule>(p, stop, rule.GetTextRuleText(workbook, 0, 0));
    case K::NotContainsText:
      return std::make_shared<TConditionalNotContainsTextRule>(p, stop, rule.GetTextRuleText(workbook, 0, 0));
    case K::BeginsWith:
      return std::make_shared<TConditionalBeginsWithTextRule>(p, stop, rule.GetTextRuleText(workbook, 0, 0));
    case K::EndsWith:
      return std::make_shared<TConditionalEndsWithTextRule>(p, stop, rule.GetTextRuleText(workbook, 0, 0));
    case K::ContainsBlanks:
      return std::make_shared<TConditionalContainsBlanksRule>(p, stop);
    case K::NotContainsBlanks:
      return std::make_shared<TConditionalNotContainsBlanksRule>(p, stop);
    case K::ContainsErrors:
      return std::make_shared<TConditionalContainsErrorsRule>(p, stop);
    case K::NotContainsErrors:
      return std::make_shared<TConditionalNotContainsErrorsRule>(p, stop);
    case K::TimePeriod:
      return std::make_shared<TConditionalTimePeriodRule>(p, stop, static_cast<TTimePeriod>(rule.TimePeriod));
    case K::AboveAverage:
      return std::make_shared<TConditionalAboveAverageRule>(p, stop, rule.BelowAverage, rule.EqualAverage,
                                                            rule.StdDev);
    default:
      RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
  }
}

void ToValueList(const TConditionalFormatValueListDXF& values, IFormulaWorkbook& workbook,
                 TConditionalFormatValueList& target, size_t start) {
  // Clearing first makes the target mirror the stored list instead of growing. start drops leading
  // values: three stored thresholds with start 1 leave two, and a list no longer than start leaves
  // the target empty.
  target.Clear();
  for (size_t i = start; i < values.size(); ++i) target.Add(ToValueObject(values[i], workbook));
}

void AddFromValueList(const TConditionalFormatValueList& source, IFormulaWorkbook* workbook,
                      TConditionalFormatValueListDXF& target, bool& usesExternSheets) {
  for (int32_t i = 0; i < source.Count(); ++i) {
    // Values are appended, so one that was put into the target before, like the implied start of
    // an icon set, stays in front.
    target.push_back(FromValueObject(source.GetItem(i), workbook));
    // The flag is raised here but not lowered, so one threshold that uses another sheet is enough,
    // and a flag already set by the rule's formula survives.
    if (target.back().UsesExternSheets) usesExternSheets = true;
  }
}

}  // namespace

std::u16string GetFormula1Text(const TConditionalFormatRuleDXF& rule, IFormulaWorkbook& workbook) {
  return RuleFormulaText(rule.Formula1, workbook, 0, 0);
}

std::u16string GetFormula2Text(const TConditionalFormatRuleDXF& rule, IFormulaWorkbook& workbook) {
  return RuleFormulaText(rule.Formula2, workbook, 0, 0);
}

// Parts that the DXF lacks leave def untouched, so def should be freshly made; otherwise flags and
// values from earlier use would remain.
void DxfToFormatDef(const TDXFRecord& dxf, TConditionalFormatDefStandard& def) {
  if (dxf.FontFlags.HasValue() && dxf.Font.HasValue()) {
    const TWbApplyFont& f = dxf.FontFlags;
    def.ApplyFontSize = f.Size;
    def.FontSize = dxf.Font.Size20;
    def.ApplyFontColor = f.Color;
    def.FontColor = dxf.Font.Color;
    // One flag stands for bold and italic together and another for superscript and subscript. A
    // StyleMask of Bold and StrikeOut turns on ApplyFontStyle and ApplyStrikeOut, and FontStyle
    // takes the whole style word.
    def.ApplyFontStyle = (f.StyleMask & (TWbFontStyle::Bold | TWbFontStyle::Italic)) != 0;
    def.ApplyStrikeOut = (f.StyleMask & TWbFontStyle::StrikeOut) != 0;
    def.ApplySubSuperscript = (f.StyleMask & (TWbFontStyle::Superscript | TWbFontStyle::Subscript)) != 0;
    def.FontStyle = static_cast<uint16_t>(dxf.Font.Style);
    def.ApplyUnderline = f.Underline;
    def.FontUnderline = static_cast<int32_t>(dxf.Font.Underline);
  }
  if (dxf.NumberFormat) {
    def.HasNumberFormat = true;
    def.NumberFormat = dxf.NumberFormat->Text;
  }
  def.ApplyPattern = dxf.FillFlags.Pattern;
  def.ApplyFgColor = dxf.FillFlags.FgColor;
  def.ApplyBgColor = dxf.FillFlags.BgColor;
  def.FillPattern = dxf.Fill.Clone();
  if (dxf.BorderFlags.HasValue() && dxf.Borders.HasValue()) {
    def.ApplyLeftBorder = dxf.BorderFlags.Left;
    def.ApplyTopBorder = dxf.BorderFlags.Top;
    def.ApplyRightBorder = dxf.BorderFlags.Right;
    def.ApplyBottomBorder = dxf.BorderFlags.Bottom;
    def.LeftBorder = dxf.Borders.Left;
    def.TopBorder = dxf.Borders.Top;
    def.RightBorder = dxf.Borders.Right;
    def.BottomBorder = dxf.Borders.Bottom;
  }
}

// The DXF list of the context must be set, as it is used without a test. Font and borders are
// filled in only when the definition applies something of them.
int32_t FormatDefToDxf(const TConditionalFormatDefStandard& def, const TConditionalFormatContext& context) {
  TRecordPtr<TDXFRecord> dxf = TDXFRecord::CreateEmpty();
  if (def.AppliesFont()) {
    // Nothing in the definition supplies a font name, so "." takes its place; the flags set below
    // are for size, colour, style bits and underline.
    dxf->Font = TWbFont::Create(u".", def.FontSize, def.FontColor, def.FontStyle,
                                static_cast<TWbUnderline>(def.FontUnderline), 0, 0, TFontScheme::None);
    TWbApplyFont flags = TWbApplyFont::Create();
    flags.Size = def.ApplyFontSize;
    flags.Color = def.ApplyFontColor;
    // Each flag turns on all the bits of its group: 3 for the font style, 4 for strike-out, 24 for
    // superscript and subscript. Strike-out and superscript together give 4 + 24 = 28.
    flags.StyleMask = static_cast<uint16_t>((def.ApplyFontStyle ? 3 : 0) | (def.ApplyStrikeOut ? 4 : 0) |
                                            (def.ApplySubSuperscript ? 24 : 0));
    flags.Underline = def.ApplyUnderline;
    dxf->FontFlags = flags;
  }
  // With an empty text, or without a format list in the context, the DXF gets no number format
  // even though HasNumberFormat is set.
  if (def.HasNumberFormat && !def.NumberFormat.empty() && context.Formats)
    dxf->SetNumberFormatText(def.NumberFormat, *context.Formats);
  TWbApplyFillPattern fill;
  fill.Pattern = def.ApplyPattern;
  fill.FgColor = def.ApplyFgColor;
  fill.BgColor = def.ApplyBgColor;
  // The pattern is stored with its flags even when they are all off, matching DxfToFormatDef,
  // which reads both without a test.
  dxf->SetFill(def.FillPattern, fill);
  if (def.AppliesBorders()) {
    // Flags and borders are created together, because DxfToFormatDef reads the sides only when
    // both hold a value. A side that does not apply is copied too, with its flag false.
    dxf->BorderFlags = TWbApplyBorders::Create();
    dxf->Borders = TWbBorders::Create();
    dxf->BorderFlags.Left = def.ApplyLeftBorder;
    dxf->Borders.Left = def.LeftBorder;
    dxf->BorderFlags.Top = def.ApplyTopBorder;
    dxf->Borders.Top = def.TopBorder;
    dxf->BorderFlags.Right = def.ApplyRightBorder;
    dxf->Borders.Right = def.RightBorder;
    dxf->BorderFlags.Bottom = def.ApplyBottomBorder;
    dxf->Borders.Bottom = def.BottomBorder;
  }
  // The record is moved into the call, so dxf must not be used afterwards. The index may be that
  // of a record already in the list, so it need not be the last one.
  return context.Dxfs->FindOrAdd(std::move(dxf));
}

IConditionalFormatRule ToRule(const TConditionalFormatRuleDXF& rule,
                              const TConditionalFormatContext& context) {
  CheckKind(rule.RuleType);
  // The workbook is dereferenced without a test and must be set, whereas FromRule passes the
  // pointer on as it is.
  IFormulaWorkbook& workbook = *context.Workbook;
  using K = TConditionalFormatKind;
  switch (rule.RuleType) {
    case K::DataBar: {
      // The three painting kinds are made from priority and formula without a stop-if-true value,
      // unlike the standard rules.
      IConditionalDataBarRule r = NewDataBarRule(rule.Priority, GetFormula1Text(rule, workbook));
      if (const TConditionalFormatDefDataBarDXF* s = rule.DataBarDef.get()) {
        TConditionalFormatDefDataBar& d = *r->GetFormatDef();
        // Each end is set only if it is stored: a list with one value fills MinValue alone.
        if (s->Values.size() > 0) d.MinValue = ToValueObject(s->Values[0], workbook);
        if (s->Values.size() > 1) d.MaxValue = ToValueObject(s->Values[1], workbook);
        d.Colors = TDataBarColors{s->FillColor, s->BorderColor, s->NegativeFillColor, s->NegativeBorderColor,
                                  s->AxisColor};
        d.MaxLength = s->MaxLength;
        d.MinLength = s->MinLength;
        d.ShowValue = s->ShowValue;
        d.Border = s->Border;
        d.Gradient = s->Gradient;
        d.Direction = s->Direction;
        d.NegativeBarColorSameAsPositive = s->NegativeBarColorSameAsPositive;
        d.NegativeBarBorderColorSameAsPositive = s->NegativeBarBorderColorSameAsPositive;
        d.AxisPosition = s->AxisPosition;
      }
      return r;
    }
    case K::IconSet: {
      IConditionalIconSetRule r = NewIconSetRule(rule.Priority, GetFormula1Text(rule, workbook));
      if (const TConditionalFormatDefIconSetDXF* s = rule.IconSetDef.get()) {
        TConditionalFormatDefIconSet& d = *r->GetFormatDef();
        // Starting at 1 skips the lowest threshold, which the public list does not hold: stored
        // thresholds 0, 33, 67 become 33, 67.
        ToValueList(s->Values, workbook, d.Values, 1);
        d.IconSet = s->IconSet;
        // Left unset when there are none, so that FromRule can tell an absent list from a given
        // one.
        if (!s->CustomIcons.empty()) d.CustomIcons = s->CustomIcons;
        d.Reverse = s->Reverse;
        d.ShowValue = s->ShowValue;
      }
      return r;
    }
    case K::ColorScale: {
      IConditionalColorScaleRule r = NewColorScaleRule(rule.Priority, GetFormula1Text(rule, workbook));
      if (const TConditionalFormatDefColorScaleDXF* s = rule.ColorScaleDef.get()) {
        TConditionalFormatDefColorScale& d = *r->GetFormatDef();
        ToValueList(s->Values, workbook, d.ValuesAndColors.Values, 0);
        d.ValuesAndColors.Colors = s->Colors;
      }
      return r;
    }
    default:
      break;
  }
  IConditionalFormatRule r = NewStandardRule(rule, workbook);
  // A negative index means the rule has no DXF. An index past the end, or a missing list, raises
  // instead of silently dropping the format.
  if (rule.DxfIndex >= 0) {
    if (!context.Dxfs || rule.DxfIndex >= context.Dxfs->Count())
      throw EArgumentOutOfRangeException("Index out of bounds");
    DxfToFormatDef(*context.Dxfs->GetItem(rule.DxfIndex),
                   *static_cast<TConditionalFormatStandardDefRule&>(*r).GetFormatDef());
  }
  return r;
}

TConditionalFormatRuleDXF FromRule(const TConditionalFormatRule& rule,
                                   const TConditionalFormatContext& context) {
  CheckKind(rule.GetRuleType());
  IFormulaWorkbook* workbook = context.Workbook;
  TConditionalFormatRuleDXF r;
  r.RuleType = rule.GetRuleType();
  r.Priority = rule.GetPriority();
  r.StopIfTrue = rule.GetStopIfTrue();
  using K = TConditionalFormatKind;
  switch (rule.GetRuleType()) {
    case K::DataBar: {
      const auto& p = As<TConditionalDataBarRule>(rule);
      r.Formula1 = ParseRuleFormula(workbook, p.GetFormula(), 0, 0, false, r.UsesExternSheets);
      r.DataBarDef = std::make_unique<TConditionalFormatDefDataBarDXF>();
      TConditionalFormatDefDataBarDXF& s = *r.DataBarDef;
      if (const TConditionalFormatDefDataBar* d = p.GetFormatDef()) {
        // An unset end becomes AutoMin or AutoMax, so a definition gives exactly two values, the
        // low end first, in the order ToRule reads them.
        s.Values.push_back(d->MinValue ? FromValueObject(*d->MinValue, workbook)
                                       : AutomaticEnd(TCfvoType::AutoMin));
        s.Values.push_back(d->MaxValue ? FromValueObject(*d->MaxValue, workbook)
                                       : AutomaticEnd(TCfvoType::AutoMax));
        for (const auto& v : s.Values)
          if (v.UsesExternSheets) r.UsesExternSheets = true;
        s.FillColor = d->Colors.FillColor;
        s.BorderColor = d->Colors.BorderColor;
        s.NegativeFillColor = d->Colors.NegativeFillColor;
        s.NegativeBorderColor = d->Colors.NegativeBorderColor;
        s.AxisColor = d->Colors.AxisColor;
        s.MaxLength = d->MaxLength;
        s.MinLength = d->MinLength;
        s.ShowValue = d->ShowValue;
        s.Border = d->Border;
        s.Gradient = d->Gradient;
        s.Direction = d->Direction;
        s.NegativeBarColorSameAsPositive = d->NegativeBarColorSameAsPositive;
        s.NegativeBarBorderColorSameAsPositive = d->NegativeBarBorderColorSameAsPositive;
        s.AxisPosition = d->AxisPosition;
      } else {
        s = TConditionalFormatDefDataBarDXF{};
      }
      return r;
    }
    case K::IconSet: {
      const auto& p = As<TConditionalIconSetRule>(rule);
      r.Formula1 = ParseRuleFormula(workbook, p.GetFormula(), 0, 0, false, r.UsesExternSheets);
      r.IconSetDef = std::make_unique<TConditionalFormatDefIconSetDXF>();
      if (const TConditionalFormatDefIconSet* d = p.GetFormatDef()) {
        TConditionalFormatDefIconSetDXF& s = *r.IconSetDef;
        // The implied lowest threshold, 0 percent and met by equality, goes in front, so there are
        // as many values as icons: a public 33 and 67 are stored as 0, 33, 67.
        TConditionalFormatValueObjectDXF first;
        first.ValueType = TCfvoType::Percent;
        first.GreaterOrEqual = true;
        first.Formula = TRuleFormula::FromTokens(TParsedTokenList::FromToken(MakeToken<TIntDataToken>(0)));
        s.Values.push_back(std::move(first));
        AddFromValueList(d->Values, workbook, s.Values, r.UsesExternSheets);
        s.IconSet = d->IconSet;
        if (d->CustomIcons) s.CustomIcons = *d->CustomIcons;
        s.Reverse = d->Reverse;
        s.ShowValue = d->ShowValue;
      }
      return r;
    }
    case K::ColorScale: {
      const auto& p = As<TConditionalColorScaleRule>(rule);
      r.Formula1 = ParseRuleFormula(workbook, p.GetFormula(), 0, 0, false, r.UsesExternSheets);
      r.ColorScaleDef = std::make_unique<TConditionalFormatDefColorScaleDXF>();
      if (const TConditionalFormatDefColorScale* d = p.GetFormatDef()) {
        r.ColorScaleDef->Colors = d->ValuesAndColors.Colors;
        AddFromValueList(d->ValuesAndColors.Values, workbook, r.ColorScaleDef->Values, r.UsesExternSheets);
      }
      return r;
    }
    case K::Expression:
      r.Formula1 = ParseRuleFormula(workbook, As<TConditionalExpressionRule>(rule).GetFormula(), 0, 0, false,
                                    r.UsesExternSheets);
      break;
    case K::CellIs: {
      const auto& p = As<TConditionalCellIsRule>(rule);
      r.Formula1 = ParseRuleFormula(workbook, p.GetFormula1(), 0, 0, false, r.UsesExternSheets);
      r.Formula2 = ParseRuleFormula(workbook, p.GetFormula2(), 0, 0, false, r.UsesExternSheets);
      r.Operator = static_cast<int32_t>(p.GetOperator());
      break;
    }
    case K::Top10: {
      const auto& p = As<TConditionalTopNRule>(rule);
      r.Rank = p.GetRank();
      r.Bottom = p.GetBottom();
      r.Percent = p.GetPercent();
      break;
    }
    case K::TimePeriod:
      r.TimePeriod = static_cast<int32_t>(As<TConditionalTimePeriodRule>(rule).GetTimePeriod());
      break;
    case K::AboveAverage: {
      const auto& p = As<TConditionalAboveAverageRule>(rule);
      r.BelowAverage = p.GetBelowAverage();
      r.EqualAverage = p.GetEqualAverage();
      r.StdDev = p.GetStdDev();
      break;
    }
    case K::ContainsText:
    case K::NotContainsText:
    case K::BeginsWith:
    case K::EndsWith: {
      const std::u16string& text = As<TConditionalBaseTextRule>(rule).GetText();
      // A leading equals sign marks a formula: =B1 is parsed, while abc is kept as a text
      // constant. Empty text is kept as a constant too.
      if (text.empty() || text[0] != u'=')
        r.Formula1 = TRuleFormula::FromText(text);
      else
        r.Formula1 = ParseRuleFormula(workbook, text, 0, 0, false, r.UsesExternSheets);
      break;
    }
    // The kinds that end here, such as blanks, errors, unique and duplicate values, have no
    // settings of their own to copy; for them the class is checked just as a standard rule, below.
    default:
      break;
  }
  const auto& standard = As<TConditionalFormatStandardDefRule>(rule);
  // Without a definition the index is -1, which ToRule reads as no format. This step can add to
  // the DXF list, and it comes after the formulas, so a raise while parsing them adds nothing for
  // this rule.
  r.DxfIndex = standard.GetFormatDef() ? FormatDefToDxf(*standard.GetFormatDef(), context) : -1;
  return r;
}

TConditionalFormat ToConditionalFormat(const TConditionalFormatDXF& format,
                                       const TConditionalFormatContext& context) {
  // Stored ranges are zero-based and public ones one-based, both with inclusive ends: rows 0 to 9
  // and columns 0 to 1 become Top 1, Bottom 10, Left 1, Right 2.
  std::vector<TXlsCellRange> ranges;
  ranges.reserve(format.Ranges.size());
  for (const TExcelRange& r : format.Ranges)
    ranges.push_back(TXlsCellRange::Create(r.FirstRow + 1, r.FirstCol + 1, r.LastRow + 1, r.LastCol + 1));
  std::vector<IConditionalFormatRule> rules;
  rules.reserve(format.Rules.size());
  for (const TConditionalFormatRuleDXF& rule : format.Rules) rules.push_back(ToRule(rule, context));
  return TConditionalFormat::Create(std::move(ranges), std::move(rules), format.Pivot);
}

TConditionalFormatDXF FromConditionalFormat(const TConditionalFormat& record,
                                            const TConditionalFormatContext& context) {
  // Validation runs before the conversion, so an invalid format raises before a DXF is added. It
  // also rules out null entries, which the loop over the rules depends on.
  if (const TCFCheck code = record.Validate(); code != TCFCheck::NoError) RaiseConditionalFormatError(code);
  TConditionalFormatDXF format;
  format.Pivot = record.Pivot;
  // The shift of ToConditionalFormat is undone: Top 1 and Bottom 10 become rows 0 and 9.
  for (const TXlsCellRange& r : record.Ranges)
    format.Ranges.push_back(TExcelRange{r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1});
  for (const IConditionalFormatRule& rule : record.Rules) format.Rules.push_back(FromRule(*rule, context));
  // The bounds are refreshed once the ranges are all in; code that adds a range later has to call
  // this again.
  format.UpdateBounds();
  return format;
}

}  // namespace workbook
