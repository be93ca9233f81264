/*
 * Turns data validations between the texts callers use, the parsed rules a sheet keeps and the
 * records or attributes of a file, and tests cell values against a rule. RuleFromInfo and
 * InfoFromRule convert between text and rule. File data waits in pending lists until
 * ResolvePending has a workbook to parse formulas with, then joins the list through Append or Add.
 * The list groups ranges under equal rules, and structural edits change those ranges and drop
 * validations that have none left. DataValidationPasses takes a rule, a value and a context that
 * supplies the workbook, cell values and perhaps an evaluator.
 */
#include "workbook/model/data_validation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/range_reference.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/data_validation_writer.h"

namespace workbook {

namespace {

// Counted in UTF-16 units, a leading "=" included: a text of 255 is accepted from the interface
// and one of 256 raises. ParseFormula uses the same number to choose how an explicit list is
// stored.
constexpr size_t kMaxFormulaLength = 255;

// Reports the message without raising, so ResolvePending can leave out one validation and go on
// with the next.
void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
}

// The body of a formula text without its "=".
std::u16string Body(const std::u16string& text) {
  return !text.empty() && text[0] == u'=' ? text.substr(1) : text;
}

// The text between the quotes of `"..."` with doubled quotes made single; false for other texts.
bool Unquote(const std::u16string& body, std::u16string& out) {
  // At least two characters are needed, so that a lone quote is not taken as both the opening and
  // the closing one.
  if (body.size() < 2 || body.front() != u'"' || body.back() != u'"') return false;
  out.clear();
  for (size_t k = 1; k + 1 < body.size(); ++k) {
    if (body[k] == u'"') {
      // A quote inside must be followed by another that is not the closing one: `"a""b"` gives
      // a"b, while `"a"b"` and `"a""` are refused.
      if (k + 2 < body.size() && body[k + 1] == u'"') {
        out += u'"';
        ++k;
        continue;
      }
      return false;
    }
    out += body[k];
  }
  return true;
}

// An empty text gives a default formula. An explicit list that is one quoted text is stored as its
// unquoted items; an explicit list in any other form, such as a reference, is parsed like an
// ordinary formula.
TRuleFormula ParseFormula(const std::u16string& text, IFormulaWorkbook& workbook, int32_t row, int32_t col,
                          bool explicitList) {
  if (text.empty()) return {};
  const std::u16string body = Body(text);
  std::u16string items;
  if (explicitList && Unquote(body, items)) {
    if (items.size() <= kMaxFormulaLength) return TRuleFormula::FromText(items);
    // A list longer than a BIFF8 text constant holds (a file may have one): kept as a parsed constant.
    TParsedTokenListBuilder list;
    list.Add(MakeToken<TStrDataToken>(items));
    return TRuleFormula::FromTokens(list.ToParsedTokenList());
  }
  bool externSheets = false;
  // Body took off a leading "=" and one is put back here, so "A1" and "=A1" parse alike. The
  // externSheets result is not used.
  return ParseRuleFormula(&workbook, u"=" + body, row, col, false, externSheets);
}

// A rule's formula as text; a file's explicit list may be longer than a formula's text constants.
std::u16string ValidationFormulaText(const TRuleFormula& formula, IFormulaWorkbook& workbook, int32_t row,
                                     int32_t col) {
  return RuleFormulaText(formula, workbook, row, col, 0);
}

// Upper case by invariant rules keeps the boolean and list comparisons below the same under every
// user locale.
std::u16string Upper(std::u16string_view text) { return StrToUpperInvariant(text); }

// A constant formula body: a number, a quoted text or a boolean.
bool ConstantValue(const std::u16string& body, TCellValue& value) {
  std::u16string text;
  // Quoted text is tried first, so `"TRUE"` and `"12"` stay texts while TRUE and 12 become a
  // boolean and a number.
  if (Unquote(body, text)) {
    value = TCellValue::FromString(text);
    return true;
  }
  const std::u16string upper = Upper(body);
  if (upper == u"TRUE" || upper == u"FALSE") {
    value = TCellValue::FromBoolean(upper == u"TRUE");
    return true;
  }
  double d = 0;
  // The invariant settings match how formula text writes numbers: 1.5 is read with a point
  // whatever the user's decimal symbol is.
  if (!body.empty() && rtl::TryStrToFloat(body, d, rtl::InvariantFormatSettings())) {
    value = TCellValue::FromNumber(d);
    return true;
  }
  return false;
}

// The value a cell holds for the check: a formula's cached result.
TCellValue PlainValue(const TCellValue& value) {
  // A formula cell is judged by its stored result; nothing is recalculated here.
  if (value.IsFormula()) return TCellValue::FromFormulaValue(value.AsFormula().Result);
  return value;
}

// The cached values of a plain reference into this workbook ("$E$1:$E$3", "Sheet2!A1"): false when
// the formula is something else or the cells cannot be read. Rows past those in use hold nothing.
bool ReferencedValues(const std::u16string& body, const TDataValidationContext& c,
                      std::vector<TCellValue>& values) {
  if (!c.CellValue || !c.UsedRows) return false;
  TRangeReference r;
  // A reference into another file is refused, since the context's CellValue takes just a sheet, a
  // row and a column.
  if (!TryParseRangeReference(c.Workbook, body, c.Sheet, r) || !r.FileName.empty()) return false;
  if (r.FirstSheet < 1 || r.LastSheet < r.FirstSheet) return false;
  values.clear();
  for (int32_t sheet = r.FirstSheet; sheet <= r.LastSheet; ++sheet) {
    // The last row is cut to the rows in use, so a whole-column reference on a sheet with 3 used
    // rows reads 3 cells per column instead of every row of the sheet. The reference counts rows
    // and columns from 1 and CellValue from 0, hence the subtractions below.
    const int32_t lastRow = std::min(r.LastRow, c.UsedRows(sheet));
    for (int32_t row = r.FirstRow; row <= lastRow; ++row)
      for (int32_t col = r.FirstCol; col <= r.LastCol; ++col)
        values.push_back(PlainValue(c.CellValue(sheet, row - 1, col - 1)));
  }
  // An empty range still stands for its cells: one empty value.
  if (values.empty()) values.emplace_back();
  return true;
}

// The value of a stored formula at the cell: a constant as it stands, else what the evaluator gives,
// else the cells of a plain reference. False when the formula cannot be read or the evaluator cannot
// evaluate it; a formula that needs a calculation with no evaluator installed raises
// ECalculationNotAvailable (the program has no calculation of its own). With cellsFirst the cells of
// a plain reference are read before the evaluator is asked (a list over cells needs no calculation).
bool FormulaValues(const TRuleFormula& formula, int32_t row, int32_t col, const TDataValidationContext& c,
                   std::vector<TCellValue>& values, bool cellsFirst = false) {
  values.clear();
  if (!formula.Present || !c.Workbook) return false;
  std::u16string text;
  try {
    // The text is made for the tested cell, so relative references in the rule point from that
    // cell and not from the one the rule was entered for.
    text = ValidationFormulaText(formula, *c.Workbook, row, col);
  } catch (const EVadiDazException&) {
    return false;
  }
  TCellValue v;
  // Constants are settled before the evaluator is looked at, so a limit such as 10 works with no
  // evaluator installed.
  if (ConstantValue(Body(text), v)) {
    values.push_back(v);
    return true;
  }
  if (cellsFirst && ReferencedValues(Body(text), c, values)) return true;
  // An evaluator that succeeds but returns no values counts as a failure. Callers rely on this
  // when they read the first value without checking the size.
  if (c.Evaluator) return c.Evaluator->Evaluate(text, c.Sheet, row, col, values) && !values.empty();
  if (ReferencedValues(Body(text), c, values)) return true;
  throw ECalculationNotAvailable();
}

// Numbers and dates give their number and an empty cell gives 0; booleans, texts and errors give
// false. A caller for which an empty value must not count as 0 has to test IsEmpty first, as the
// limit checks in DataValidationPasses do.
bool AsNumber(const TCellValue& v, double& d) {
  if (v.IsNumber()) {
    d = v.AsNumber();
    return true;
  }
  if (v.IsDateTime()) {
    d = v.AsDateTime();
    return true;
  }
  if (v.IsEmpty()) {
    d = 0;
    return true;
  }
  return false;
}

// The two limits may come in either order: Between with 10 and 1 accepts 5, because min gives 1
// and max gives 10. Both ends belong to Between, so NotBetween refuses them. The second limit is
// ignored by the other conditions.
bool Compare(TDataValidationConditionType c, double v, double a, double b) {
  switch (c) {
    case TDataValidationConditionType::Between:
      return std::min(a, b) <= v && v <= std::max(a, b);
    case TDataValidationConditionType::NotBetween:
      return v < std::min(a, b) || v > std::max(a, b);
    case TDataValidationConditionType::EqualTo:
      return v == a;
    case TDataValidationConditionType::NotEqualTo:
      return v != a;
    case TDataValidationConditionType::GreaterThan:
      return v > a;
    case TDataValidationConditionType::LessThan:
      return v < a;
    case TDataValidationConditionType::GreaterThanOrEqualTo:
      return v >= a;
    case TDataValidationConditionType::LessThanOrEqualTo:
      return v <= a;
  }
  // Reached for a number that is none of the enum's values; such a condition lets the value pass.
  return true;
}

// The conditions that read a second limit. RuleFromInfo uses this to demand the formula and
// DataValidationPasses to decide whether to evaluate it.
bool NeedsSecond(TDataValidationConditionType c) {
  return c == TDataValidationConditionType::Between || c == TDataValidationConditionType::NotBetween;
}

// Two numbers or dates match by value, so a date equals a plain number with the same serial. An
// empty value on either side never matches. Other pairs compare their texts without regard to
// case, unlike the exact match used for explicit lists.
bool SameItem(const TCellValue& a, const TCellValue& b) {
  double x = 0, y = 0;
  if ((a.IsNumber() || a.IsDateTime()) && (b.IsNumber() || b.IsDateTime()))
    return AsNumber(a, x) && AsNumber(b, y) && x == y;
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return Upper(a.ToString()) == Upper(b.ToString());
}

}  // namespace

void TDataValidationInfo::Create(TDataValidationDataType validationType,
                                 TDataValidationConditionType condition, std::u16string firstFormula,
                                 std::u16string secondFormula, bool ignoreEmptyCells, bool inCellDropDown,
                                 bool explicitList, bool displayErrorBox, std::u16string errorBoxCaption,
                                 std::u16string errorBoxText, bool displayInputBox,
                                 std::u16string inputBoxCaption, std::u16string inputBoxText,
                                 TDataValidationIcon errorIcon) {
  // Clear comes first because ImeMode has no parameter here; without it a reused object would keep
  // the mode set earlier.
  Clear();
  ValidationType = validationType;
  Condition = condition;
  FirstFormula = std::move(firstFormula);
  SecondFormula = std::move(secondFormula);
  IgnoreEmptyCells = ignoreEmptyCells;
  InCellDropDown = inCellDropDown;
  ExplicitList = explicitList;
  DisplayErrorBox = displayErrorBox;
  ErrorBoxCaption = std::move(errorBoxCaption);
  ErrorBoxText = std::move(errorBoxText);
  DisplayInputBox = displayInputBox;
  InputBoxCaption = std::move(inputBoxCaption);
  InputBoxText = std::move(inputBoxText);
  ErrorIcon = errorIcon;
}

// Builds the stored rule from its text form. With loading false it raises on a formula that is too
// long or missing, before anything is parsed; with loading true it skips those checks, though
// parsing a formula may still raise. Relative references are read from row and col.
TDataValidationRule RuleFromInfo(const TDataValidationInfo& info, IFormulaWorkbook& workbook, int32_t row,
                                 int32_t col, bool loading) {
  // A rule a file holds is kept whole, however long its formulas (an explicit list may run past 255
  // characters); only a rule set through the interface is held to the limit.
  if (!loading && info.FirstFormula.size() > kMaxFormulaLength)
    RaiseXlsAdapterError(TXlsAdapterError::ValidationFirstFormulaTooLong, {info.FirstFormula});
  if (!loading && info.SecondFormula.size() > kMaxFormulaLength)
    RaiseXlsAdapterError(TXlsAdapterError::ValidationSecondFormulaTooLong, {info.SecondFormula});
  const TDataValidationDataType type = info.ValidationType;
  // The text is tested without its "=", so "=" alone counts as missing. AnyValue is the one type
  // that needs no first formula.
  if (!loading && Body(info.FirstFormula).empty() && type != TDataValidationDataType::AnyValue)
    RaiseXlsAdapterError(TXlsAdapterError::ValidationFirstFormulaNull);
  // A second formula is demanded for a number, date, time or length rule with Between or
  // NotBetween. Decimal with EqualTo needs none, and List and Custom need none whatever their
  // condition says.
  if (!loading && Body(info.SecondFormula).empty() && type != TDataValidationDataType::AnyValue &&
      type != TDataValidationDataType::List && type != TDataValidationDataType::Custom &&
      NeedsSecond(info.Condition))
    RaiseXlsAdapterError(TXlsAdapterError::ValidationSecondFormulaNull);
  TDataValidationRule r;
  r.ValidationType = type;
  r.Condition = info.Condition;
  // The flag affects parsing for the List type alone, but it is copied to the rule as given, so
  // InfoFromRule returns what was set.
  const bool list = info.ExplicitList && type == TDataValidationDataType::List;
  r.FirstFormula = ParseFormula(info.FirstFormula, workbook, row, col, list);
  r.SecondFormula = ParseFormula(info.SecondFormula, workbook, row, col, false);
  r.IgnoreEmptyCells = info.IgnoreEmptyCells;
  r.InCellDropDown = info.InCellDropDown;
  r.ExplicitList = info.ExplicitList;
  r.DisplayErrorBox = info.DisplayErrorBox;
  r.ErrorBoxCaption = info.ErrorBoxCaption;
  r.ErrorBoxText = info.ErrorBoxText;
  r.DisplayInputBox = info.DisplayInputBox;
  r.InputBoxCaption = info.InputBoxCaption;
  r.InputBoxText = info.InputBoxText;
  r.ErrorIcon = info.ErrorIcon;
  r.ImeMode = info.ImeMode;
  return r;
}

// The reverse of RuleFromInfo: relative references are written as seen from row and col, so a cell
// other than the one used for parsing gives different text for the same rule.
TDataValidationInfo InfoFromRule(const TDataValidationRule& r, IFormulaWorkbook& workbook, int32_t row,
                                 int32_t col) {
  TDataValidationInfo info;
  info.ValidationType = r.ValidationType;
  info.Condition = r.Condition;
  // The interface hands formulas out in the reference style it reads them in.
  const bool r1c1 = workbook.R1C1References();
  info.FirstFormula = RuleFormulaText(r.FirstFormula, workbook, row, col, 0, r1c1);
  info.SecondFormula = RuleFormulaText(r.SecondFormula, workbook, row, col, 0, r1c1);
  info.IgnoreEmptyCells = r.IgnoreEmptyCells;
  info.InCellDropDown = r.InCellDropDown;
  info.ExplicitList = r.ExplicitList;
  info.DisplayErrorBox = r.DisplayErrorBox;
  info.ErrorBoxCaption = r.ErrorBoxCaption;
  info.ErrorBoxText = r.ErrorBoxText;
  info.DisplayInputBox = r.DisplayInputBox;
  info.InputBoxCaption = r.InputBoxCaption;
  info.InputBoxText = r.InputBoxText;
  info.ErrorIcon = r.ErrorIcon;
  info.ImeMode = r.ImeMode;
  return info;
}

bool TDataValidation::Contains(int32_t row, int32_t col) const {
  return std::any_of(Ranges.begin(), Ranges.end(),
                     [&](const TXlsCellRange& r) { return r.HasCell(row, col); });
}

// Searches from the last range back, so where ranges of one validation overlap the one added
// latest is returned. A cell outside all of them gives the null range.
TXlsCellRange TDataValidation::RangeOf(int32_t row, int32_t col) const {
  for (auto it = Ranges.rbegin(); it != Ranges.rend(); ++it)
    if (it->HasCell(row, col)) return *it;
  return TXlsCellRange::CreateNull();
}

// True means the value is accepted. A formula that cannot be read or evaluated also gives true, so
// callers cannot tell acceptance from a check that was not possible. ECalculationNotAvailable from
// FormulaValues passes through to the caller.
bool DataValidationPasses(const TDataValidationRule& rule, const TCellValue& cellValue, int32_t row,
                          int32_t col, const TDataValidationContext& c) {
  using T = TDataValidationDataType;
  const TCellValue value = PlainValue(cellValue);
  if (rule.ValidationType == T::AnyValue) return true;
  // A rule read from a file may lack a formula it needs: such a rule is obeyed, and nothing is evaluated.
  if (!rule.FirstFormula.Present) return true;
  // List and Custom may carry a leftover Between from a file; their missing second formula must
  // not turn the check off.
  const bool twoFormulas =
      rule.ValidationType != T::List && rule.ValidationType != T::Custom && NeedsSecond(rule.Condition);
  if (twoFormulas && !rule.SecondFormula.Present) return true;
  // Tested before any formula is evaluated, so an ignored empty cell passes even where no
  // evaluator is installed.
  if (value.IsEmpty() && rule.IgnoreEmptyCells) return true;
  std::vector<TCellValue> first, second;
  switch (rule.ValidationType) {
    case T::AnyValue:
      return true;
    case T::WholeNumber:
    case T::Decimal:
    case T::Date:
    case T::Time:
    case T::TextLength: {
      double v = 0;
      if (rule.ValidationType == T::TextLength) {
        // An error has no length to compare, so it breaks the rule instead of being measured by
        // its error text.
        if (value.IsError()) return false;
        // The length counts UTF-16 units, so a character outside the basic plane counts as 2.
        v = value.IsEmpty() ? 0 : static_cast<double>(value.ToString().size());
      } else if (value.IsBoolean()) {
        v = value.AsBoolean() ? 1 : 0;  // a boolean compares as 1 or 0
      } else if (!AsNumber(value, v)) {
        return false;
      }
      // The fraction test precedes the limits: 2.5 breaks a whole-number rule even when its
      // formulas cannot be evaluated. A date with a time part fails in the same way.
      if (rule.ValidationType == T::WholeNumber && v != std::floor(v)) return false;
      // A formula that cannot be evaluated lets the value pass; one that gives no number breaks the rule.
      double a = 0, b = 0;
      if (!FormulaValues(rule.FirstFormula, row, col, c, first)) return true;
      // An empty first limit lets the value pass when empty cells are ignored; otherwise the next
      // line refuses it, before AsNumber could read it as 0.
      if (first[0].IsEmpty() && rule.IgnoreEmptyCells) return true;
      if (first[0].IsEmpty() || !AsNumber(first[0], a)) return false;
      if (NeedsSecond(rule.Condition)) {
        if (!FormulaValues(rule.SecondFormula, row, col, c, second)) return true;
        if (second[0].IsEmpty() || !AsNumber(second[0], b)) return false;
      }
      return Compare(rule.Condition, v, a, b);
    }
    case T::List: {
      // Reached with an empty value when IgnoreEmptyCells is off, since the earlier test has
      // already accepted the other case.
      if (value.IsEmpty()) return false;
      // An explicit list is checked against its own text, with no evaluator. If its formula is not
      // a text constant or cannot be written as text, the value passes.
      if (rule.ExplicitList && rule.FirstFormula.Present && c.Workbook) {
        TCellValue items;
        try {
          if (!ConstantValue(Body(ValidationFormulaText(rule.FirstFormula, *c.Workbook, row, col)), items) ||
              !items.IsString())
            return true;
        } catch (const EVadiDazException&) {
          return true;
        }
        // The value's text against each piece, exactly (case included).
        const std::vector<std::u16string> pieces =
            StrSplit(items.AsStringValue(), std::u16string_view(u"\0", 1));
        // The items are separated by U+0000, so a list of Red, Green and Blue accepts "Red" and
        // refuses "red".
        return std::find(pieces.begin(), pieces.end(), value.ToString()) != pieces.end();
      }
      // The cells of a plain reference are read before the evaluator is asked, so a list over
      // cells works without a calculation engine. The value needs to match one of them by
      // SameItem.
      if (!FormulaValues(rule.FirstFormula, row, col, c, first, true)) return true;
      return std::any_of(first.begin(), first.end(), [&](const TCellValue& v) { return SameItem(value, v); });
    }
    case T::Custom: {
      if (!FormulaValues(rule.FirstFormula, row, col, c, first)) return true;
      const TCellValue& r = first[0];
      // A boolean result decides directly and a number passes unless it is 0. A text, an error or
      // an empty result breaks the rule.
      if (r.IsBoolean()) return r.AsBoolean();
      double d = 0;
      if (r.IsNumber() || r.IsDateTime()) return AsNumber(r, d) && d != 0;
      return false;
    }
  }
  return true;
}

// A new record is zero up to offset 10, so prompts are enabled and the window is at 0,0. The bytes
// from there on are all ones, the same state ClearDropDownObject leaves.
TDValRecord::TDValRecord() : data_(KeptSize, 0) { std::fill(data_.begin() + 10, data_.end(), 0xFF); }

// Keeps the first KeptSize bytes and drops what follows; shorter data raises. The accessors read
// fixed offsets and depend on this length.
TDValRecord TDValRecord::CreateFromData(const std::vector<uint8_t>& data) {
  if (data.size() < KeptSize) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  TDValRecord r;
  r.data_.assign(data.begin(), data.begin() + KeptSize);
  return r;
}

void TDValRecord::SetPromptsDisabled(bool value) {
  // Changes bit 0 and leaves the other bits of the byte as the file had them.
  data_[0] = static_cast<uint8_t>(value ? (data_[0] | 1) : (data_[0] & ~1));
}

// The position is stored as two unsigned 32-bit little-endian numbers, X at offset 2 and Y at 6.
// The wider return type keeps large stored values from turning negative.
int64_t TDValRecord::WindowX() const { return rtl::LoadLE<uint32_t>(data_.data() + 2); }
int64_t TDValRecord::WindowY() const { return rtl::LoadLE<uint32_t>(data_.data() + 6); }
void TDValRecord::SetWindowX(int64_t value) { SetWindow(2, value); }
void TDValRecord::SetWindowY(int64_t value) { SetWindow(6, value); }
// Reads 0xFFFFFFFF for a new record and after ClearDropDownObject.
uint32_t TDValRecord::DropDownObjectId() const { return rtl::LoadLE<uint32_t>(data_.data() + 10); }
void TDValRecord::ClearDropDownObject() { std::fill(data_.begin() + 10, data_.end(), 0xFF); }

// Accepts 0 to 65535 although the field is 32 bits wide, so a record read from a file may hold a
// larger position than can be set here.
void TDValRecord::SetWindow(size_t at, int64_t value) {
  if (value < 0 || value > 65535)
    RaiseCoreError(TCoreError::ParameterOutOfRange,
                   {std::u16string(u"xyWindow"), value, int32_t{0}, int32_t{65535}});
  rtl::StoreLE<uint32_t>(data_.data() + at, static_cast<uint32_t>(value));
}

std::vector<uint8_t> TDataValidationList::DefaultHeader() { return TDValRecord().Data(); }

// Without a header the result is a shared empty vector, which keeps the returned reference valid.
// With one, the reference points into the header and must not be used after the header is dropped
// or replaced.
const std::vector<uint8_t>& TDataValidationList::Header() const {
  static const std::vector<uint8_t> none;
  return dval_ ? dval_->Data() : none;
}

// Creates a default header at the first need and otherwise returns the present one unchanged.
TDValRecord& TDataValidationList::EnsureHeader() {
  if (!dval_) dval_.emplace();
  return *dval_;
}

// Counts validations, not ranges: one with three ranges inside the area adds 1. A range must lie
// wholly inside, so rows 5 to 12 do not count for an area of rows 1 to 10.
int32_t TDataValidationList::CountInArea(const TXlsCellRange& area) const {
  int32_t count = 0;
  for (const TDataValidation& v : items_)
    if (std::any_of(v.Ranges.begin(), v.Ranges.end(), [&](const TXlsCellRange& r) {
          return r.Top >= area.Top && r.Bottom <= area.Bottom && r.Left >= area.Left && r.Right <= area.Right;
        }))
      ++count;
  return count;
}

void TDataValidationList::Clear() {
  items_.clear();
  dval_.reset();
}

// Returns what is left of a range as at most four pieces that do not overlap: above, left, right
// and below. Cutting rows 3-4, columns 2-3 from rows 1-10, columns 1-5 leaves rows 1-2 whole,
// column 1 and columns 4-5 of rows 3-4, and rows 5-10 whole. A range fully covered gives no
// pieces, and one not touched comes back as it was.
std::vector<TXlsCellRange> SubtractRange(const TXlsCellRange& from, const TXlsCellRange& cut) {
  if (cut.Bottom < from.Top || cut.Top > from.Bottom || cut.Right < from.Left || cut.Left > from.Right)
    return {from};
  std::vector<TXlsCellRange> out;
  // The cut's rows are clipped to the range, so the left and right pieces cannot reach above or
  // below it.
  const int32_t top = std::max(from.Top, cut.Top), bottom = std::min(from.Bottom, cut.Bottom);
  if (from.Top < top) out.push_back(TXlsCellRange::Create(from.Top, from.Left, top - 1, from.Right));
  if (from.Left < cut.Left) out.push_back(TXlsCellRange::Create(top, from.Left, bottom, cut.Left - 1));
  if (from.Right > cut.Right) out.push_back(TXlsCellRange::Create(top, cut.Right + 1, bottom, from.Right));
  if (from.Bottom > bottom)
    out.push_back(TXlsCellRange::Create(bottom + 1, from.Left, from.Bottom, from.Right));
  return out;
}

void TDataValidationList::ClearRange(const TXlsCellRange& range) {
  for (TDataValidation& v : items_) {
    std::vector<TXlsCellRange> kept;
    for (const TXlsCellRange& r : v.Ranges) {
      const std::vector<TXlsCellRange> left = SubtractRange(r, range);
      kept.insert(kept.end(), left.begin(), left.end());
    }
    v.Ranges = std::move(kept);
  }
  // A validation must have at least one range, so those cut down to nothing are removed, which
  // shifts the indices Find has given. When the last one goes, the header goes too.
  std::erase_if(items_, [](const TDataValidation& v) { return v.Ranges.empty(); });
  if (items_.empty()) dval_.reset();
}

// Adds the range to the first validation with an equal rule, or makes a new one. It does not look
// for overlaps, so cells may end up under two rules; Add is the call that prevents this.
void TDataValidationList::Append(const TXlsCellRange& range, TDataValidationRule rule) {
  for (TDataValidation& v : items_) {
    if (v.Rule == rule) {
      v.Ranges.push_back(range);
      return;
    }
  }
  TDataValidation v;
  v.Rule = std::move(rule);
  v.Ranges.push_back(range);
  items_.push_back(std::move(v));
  EnsureHeader();
}

// Takes the cells from every validation that holds them before giving them the new rule, so the
// newest rule wins. The range must not refer to one inside this list, because ClearRange replaces
// the stored ranges while the argument is still needed.
void TDataValidationList::Add(const TXlsCellRange& range, TDataValidationRule rule) {
  ClearRange(range);
  Append(range, std::move(rule));
}

// Gives the index of the earliest validation that covers the cell, or -1. The index holds until a
// validation is removed.
int32_t TDataValidationList::Find(int32_t row, int32_t col) const {
  for (size_t k = 0; k < items_.size(); ++k)
    if (items_[k].Contains(row, col)) return static_cast<int32_t>(k);
  return -1;
}

void TDataValidationList::KeepBiff8Header(const std::vector<uint8_t>& data) {
  // Data that is too short raises before the assignment, so the header held before stays.
  dval_ = TDValRecord::CreateFromData(data);
}

void TDataValidationList::KeepXlsxValidations(const TXlsxDataValidations& validations) {
  // Settings from the file replace the whole header, starting from the defaults. Without them the
  // present header is left alone.
  if (validations.HasSettings) {
    // The reader has left out a position out of range.
    dval_.emplace();
    SetPromptsDisabled(validations.DisablePrompts);
    SetWindowX(validations.XWindow);
    SetWindowY(validations.YWindow);
  }
  // Appended, so that several calls add up. The formulas stay as text until ResolvePending.
  pendingXlsx_.insert(pendingXlsx_.end(), validations.Items.begin(), validations.Items.end());
}

namespace {

// A BIFF8 unicode string with a 16-bit count; a lone U+0000 is the empty text files store.
bool ReadDvString(const std::vector<uint8_t>& d, size_t& at, std::u16string& text) {
  // The head is three bytes: a 16-bit count of characters and a flag byte whose bit 0 means two
  // bytes per character. With count 5 and the bit clear, the text takes 3 + 5 = 8 bytes; with it
  // set, 3 + 10 = 13.
  if (d.size() < at + 3) return false;
  const size_t count = rtl::LoadLE<uint16_t>(d.data() + at);
  const bool wide = (d[at + 2] & 1) != 0;
  at += 3;
  const size_t bytes = count * (wide ? 2 : 1);
  // Compares with the bytes left rather than adding to the position; the first check guarantees
  // that the subtraction does not go below zero.
  if (d.size() - at < bytes) return false;
  text.clear();
  for (size_t k = 0; k < count; ++k)
    text += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(d.data() + at + 2 * k))
                 : static_cast<char16_t>(d[at + k]);
  at += bytes;
  if (text.size() == 1 && text[0] == 0) text.clear();
  return true;
}

// The formula text of a DV formula (references as written for the rule's first cell).
bool ReadDvFormula(const std::vector<uint8_t>& d, size_t& at, IFormulaWorkbook& workbook, int32_t row,
                   int32_t col, std::u16string& text) {
  // Four bytes come before the tokens: the 16-bit length and two bytes that are skipped. A length
  // of 0 gives an empty text, meaning no formula.
  if (d.size() < at + 4) return false;
  const size_t length = rtl::LoadLE<uint16_t>(d.data() + at);
  at += 4;
  if (d.size() - at < length) return false;
  text.clear();
  if (length > 0) {
    TBiff8FormulaInput in;
    in.Data = d.data();
    // The parser gets the whole record with a start and a length, not a copy of the token bytes.
    in.DataSize = d.size();
    in.Start = at;
    in.Length = length;
    in.Row = row;
    in.Col = col;
    std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(workbook, in);
    if (!tokens) return false;
    TFormulaTextOptions options;
    options.MaxStringLength = 255;
    text = TFormulaConvertInternalToText::TokensToText(*tokens, row, col, &workbook, nullptr, options);
  }
  at += length;
  return true;
}

}  // namespace

// Reads one validation from a BIFF8 record. On false, reason says why and the validation may be
// partly filled, so the caller must discard it. Formula parsing can also raise, which
// ResolvePending catches.
bool ReadBiff8DataValidation(const std::vector<uint8_t>& d, IFormulaWorkbook& workbook,
                             TDataValidation& validation, std::u16string& reason) {
  // The reason is set ahead of each stage, so every early return below already carries the right
  // text. After success its content means nothing.
  reason = u"The data validation record is too short.";
  if (d.size() < 4) return false;
  const uint32_t flags = rtl::LoadLE<uint32_t>(d.data());
  size_t at = 4;
  TDataValidationInfo info;
  if (!ReadDvString(d, at, info.InputBoxCaption) || !ReadDvString(d, at, info.ErrorBoxCaption) ||
      !ReadDvString(d, at, info.InputBoxText) || !ReadDvString(d, at, info.ErrorBoxText))
    return false;
  // The ranges follow the two formulas: find them first, since the formulas are read at the first cell.
  size_t f1 = at;
  if (d.size() < f1 + 4) return false;
  // Each formula is its 4-byte head plus its length: a first formula at offset 20 with length 5
  // puts the second at 29.
  size_t f2 = f1 + 4 + rtl::LoadLE<uint16_t>(d.data() + f1);
  if (d.size() < f2 + 4) return false;
  size_t refs = f2 + 4 + rtl::LoadLE<uint16_t>(d.data() + f2);
  if (d.size() < refs + 2) return false;
  const size_t count = rtl::LoadLE<uint16_t>(d.data() + refs);
  // Each range takes 8 bytes after the 2-byte count; with 20 bytes left there is room for 2, so a
  // count of 3 is refused.
  if ((d.size() - refs - 2) / 8 < count) return false;
  validation.Ranges.clear();
  for (size_t k = 0; k < count; ++k) {
    const size_t p = refs + 2 + 8 * k;
    const int32_t r1 = rtl::LoadLE<uint16_t>(d.data() + p), r2 = rtl::LoadLE<uint16_t>(d.data() + p + 2);
    const int32_t c1 = rtl::LoadLE<uint16_t>(d.data() + p + 4), c2 = rtl::LoadLE<uint16_t>(d.data() + p + 6);
    // The record stores both rows before both columns, while Create takes top, left, bottom,
    // right. Reversed ranges and columns beyond 255, the last of a BIFF8 sheet, are skipped
    // without failing the record.
    if (r2 < r1 || c2 < c1 || c1 > 255 || c2 > 255) continue;
    validation.Ranges.push_back(TXlsCellRange::Create(r1, c1, r2, c2));
  }
  reason = u"The data validation record names no cells.";
  if (validation.Ranges.empty()) return false;
  const int32_t row = validation.Ranges[0].Top, col = validation.Ranges[0].Left;
  reason = u"A formula of the data validation record cannot be read.";
  if (!ReadDvFormula(d, f1, workbook, row, col, info.FirstFormula) ||
      !ReadDvFormula(d, f2, workbook, row, col, info.SecondFormula))
    return false;
  // The flags pack all the options. For example 0x000C0103 gives type 3, icon 0, empty cells
  // ignored, both boxes shown and condition 0. Type, icon, mode and condition numbers outside
  // their enums fall back to 0.
  const uint32_t type = flags & 0x0F;
  info.ValidationType = static_cast<TDataValidationDataType>(type <= 7 ? type : 0);
  const uint32_t icon = (flags >> 4) & 0x07;
  info.ErrorIcon = static_cast<TDataValidationIcon>(icon <= 2 ? icon : 0);
  info.ExplicitList = (flags & 0x80) != 0;
  info.IgnoreEmptyCells = (flags & 0x100) != 0;
  // The stored bit hides the drop-down, so it is inverted here.
  info.InCellDropDown = (flags & 0x200) == 0;
  // Bit 10 is not read: the mode is bits 11-15.
  const uint32_t ime = (flags >> 11) & 0x1F;
  info.ImeMode = static_cast<TDataValidationImeMode>(ime <= 10 ? ime : 0);
  info.DisplayInputBox = (flags & 0x40000) != 0;
  info.DisplayErrorBox = (flags & 0x80000) != 0;
  const uint32_t op = (flags >> 20) & 0x0F;
  info.Condition = static_cast<TDataValidationConditionType>(op <= 7 ? op : 0);
  // Passing true for loading keeps a file's rule even if a formula is missing or longer than the
  // interface allows.
  validation.Rule = RuleFromInfo(info, workbook, row, col, true);
  return true;
}

// Turns the waiting file data into rules. A validation that cannot be read is reported and left
// out, and the rest continue. BIFF8 records are handled before xlsx items, each in the order kept.
void TDataValidationList::ResolvePending(IFormulaWorkbook& workbook) {
  // The pending lists are emptied before any work, so a second call does not add the same
  // validations again.
  std::vector<std::vector<uint8_t>> biff8 = std::move(pendingBiff8_);
  std::vector<TXlsxDataValidation> xlsx = std::move(pendingXlsx_);
  pendingBiff8_.clear();
  pendingXlsx_.clear();
  for (const std::vector<uint8_t>& data : biff8) {
    TDataValidation v;
    std::u16string reason;
    bool ok = false;
    try {
      ok = ReadBiff8DataValidation(data, workbook, v, reason);
    } catch (const EVadiDazException& e) {
      reason = e.Message();
    }
    if (!ok) {
      Trace(u"A data validation is left out: " + reason);
      continue;
    }
    // Append keeps overlaps between records as the file has them, and Find then prefers the
    // earlier validation. The xlsx branch uses Add, where the later one wins.
    for (const TXlsCellRange& r : v.Ranges) Append(r, v.Rule);
  }
  for (const TXlsxDataValidation& x : xlsx) {
    if (x.Ranges.empty()) {
      Trace(u"A data validation names no cells; it is left out.");
      continue;
    }
    TDataValidationInfo info;
    // These casts have no fallback like the one for BIFF8 flags, so the reader's numbers must
    // already match the enum values.
    info.ValidationType = static_cast<TDataValidationDataType>(x.Type);
    info.Condition = static_cast<TDataValidationConditionType>(x.Operator);
    info.ErrorIcon = static_cast<TDataValidationIcon>(x.ErrorStyle);
    info.ImeMode = static_cast<TDataValidationImeMode>(x.ImeMode);
    info.IgnoreEmptyCells = x.AllowBlank;
    // The attribute has the opposite sense to its name: when set, the in-cell drop-down is not
    // shown.
    info.InCellDropDown = !x.ShowDropDown;
    info.DisplayInputBox = x.ShowInputMessage;
    info.DisplayErrorBox = x.ShowErrorMessage;
    info.ErrorBoxCaption = x.ErrorTitle;
    info.ErrorBoxText = x.Error;
    info.InputBoxCaption = x.PromptTitle;
    info.InputBoxText = x.Prompt;
    info.ExplicitList = x.ExplicitList;
    info.FirstFormula = x.Formula1;
    info.SecondFormula = x.Formula2;
    try {
      // Cells the validation takes are taken from the validations before it, even when it cannot be
      // read itself.
      ClearRange(x.Ranges[0]);
      // Relative references are read from the anchor the reader supplies, which need not be the
      // corner of the first range.
      const TDataValidationRule rule = RuleFromInfo(info, workbook, x.AnchorRow, x.AnchorCol, true);
      // Add clears the cells of each range as it comes, so ranges of the same item that overlap do
      // not store a cell twice.
      for (const TXlsCellRange& one : x.Ranges) Add(one, rule);
    } catch (const EVadiDazException& e) {
      Trace(u"A data validation is left out: " + e.Message());
    }
  }
}

// Applies an insertion, deletion or move of cells to every range and removes the ranges it
// deletes, then the validations left with none. Both loops run backwards so that erasing an entry
// does not skip the next one.
void TDataValidationList::Arrange(const TStructuralEdit& edit) {
  for (size_t i = items_.size(); i-- > 0;) {
    std::vector<TXlsCellRange>& ranges = items_[i].Ranges;
    for (size_t k = ranges.size(); k-- > 0;) {
      TXlsCellRange& r = ranges[k];
      if (ArrangeArea(edit, r.Top, r.Left, r.Bottom, r.Right) == TEditResult::Deleted)
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (ranges.empty()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (items_.empty()) dval_.reset();
}

void TDataValidationList::CopyRanges(const TXlsCellRange& block, int32_t rowOffset, int32_t colOffset) {
  // With no offset the copies would land on their own source, so there is nothing to do.
  if (rowOffset == 0 && colOffset == 0) return;
  // Rules refer from the cell tested: a copied range joins the same rule.
  std::vector<std::pair<TXlsCellRange, TDataValidationRule>> copies;
  // The copies are gathered first because Add changes and may remove entries of the list this loop
  // is walking.
  for (const TDataValidation& v : items_) {
    const TDataValidationAreas areas(v);
    for (const TXlsCellRange& r : areas.Ranges->CopiesOfArea(block, rowOffset, colOffset))
      copies.emplace_back(r, v.Rule);
  }
  // Add takes the target cells from whatever rule held them. The copied rule normally still exists
  // in the list, so the range joins it instead of starting a new validation.
  for (auto& [range, rule] : copies) Add(range, std::move(rule));
}

// Each validation's ranges go through a TDataValidationAreas helper and are then read back in
// place of the old ones. Rules stay as they are; a validation whose ranges all vanish is removed,
// which is why the loop runs backwards.
void TDataValidationList::InsertAndCopyRange(const TXlsCellRange& area, int32_t destRow, int32_t destCol,
                                             int32_t rowCount, int32_t colCount, int32_t copyMode,
                                             int32_t insertMode) {
  for (size_t i = items_.size(); i-- > 0;) {
    TDataValidationAreas areas(items_[i]);
    areas.InsertAndCopyRange(area, destRow, destCol, rowCount, colCount, copyMode, insertMode, nullptr);
    items_[i].Ranges = areas.Areas();
    if (items_[i].Ranges.empty()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (items_.empty()) dval_.reset();
}

}  // namespace workbook
