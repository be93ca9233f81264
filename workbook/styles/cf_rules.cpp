/*
 * Builds, compares, reads and moves the formulas of conditional format rules, keeps a sheet's
 * formats in step with structural edits and copies, and finds the rules that cover a cell. A
 * formula lives as BIFF8 bytes or as parsed tokens; bytes are parsed when tokens are needed, and
 * an edit or transfer that rewrites a formula leaves it in parsed form. List changes set dirty
 * flags and raise version_; FindRulesForCell then settles the priorities, rebuilds the range index
 * and looks up, in that order. Merging x14 rules needs RegisterRuleIds before MergeX14Rules.
 */
#include "workbook/styles/cf_rules.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/range_values_list.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_transfer.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/styles/cf_records.h"

namespace workbook {

// The table is indexed by the enum's value, so its order must follow TConditionalFormatKind: 5
// gives "top10". A value outside 0 to 17 gives an empty string, not a null pointer.
const char* ConditionalFormatKindName(TConditionalFormatKind kind) {
  static const char* const names[] = {"expression",     "cellIs",
                                      "colorScale",     "dataBar",
                                      "iconSet",        "top10",
                                      "uniqueValues",   "duplicateValues",
                                      "containsText",   "notContainsText",
                                      "beginsWith",     "endsWith",
                                      "containsBlanks", "notContainsBlanks",
                                      "containsErrors", "notContainsErrors",
                                      "timePeriod",     "aboveAverage"};
  const int32_t k = static_cast<int32_t>(kind);
  return k >= 0 && k < 18 ? names[k] : "";
}

// Indexed by the value of TCfvoType, so the order is max before min, as in the enum; an unknown
// value gives an empty string.
const char* CfvoTypeName(TCfvoType type) {
  static const char* const names[] = {"num",     "percent",    "max",     "min",
                                      "formula", "percentile", "autoMin", "autoMax"};
  const int32_t k = static_cast<int32_t>(type);
  return k >= 0 && k < 8 ? names[k] : "";
}

// Slot 0 is null because TCondFmtIconSet::None has no name, so callers must test the result before
// reading it. A new set needs its name at the position of its enum value and a higher upper limit
// below.
const char* IconSetName(TCondFmtIconSet set) {
  static const char* const names[] = {
      nullptr,      "3Arrows",        "3ArrowsGray", "3Flags",      "3TrafficLights1", "3TrafficLights2",
      "3Signs",     "3Symbols",       "3Symbols2",   "4Arrows",     "4ArrowsGray",     "4RedToBlack",
      "4Rating",    "4TrafficLights", "5Arrows",     "5ArrowsGray", "5Rating",         "5Quarters",
      "3Triangles", "3Stars",         "5Boxes"};
  const int32_t k = static_cast<int32_t>(set);
  return k >= 0 && k <= 20 ? names[k] : nullptr;
}

// Takes the count from the digit that starts the name: "4Rating" gives '4' - '0' = 4. A set
// without a name gives 0. This holds as long as each name starts with a single digit.
int32_t IconSetIconCount(TCondFmtIconSet set) {
  const char* name = IconSetName(set);
  return name ? name[0] - '0' : 0;
}

TRuleFormula TRuleFormula::FromNumber(double value) {
  TRuleFormula f;
  // One byte for the token id and eight for the double, stored low byte first whatever the
  // machine's byte order.
  f.Tokens.resize(9);
  f.Tokens[0] = 0x1F;  // number constant
  rtl::StoreLE<double>(f.Tokens.data() + 1, value);
  f.Present = true;
  return f;
}

TRuleFormula TRuleFormula::FromText(const std::u16string& text) {
  // The token keeps its length in a single byte, so a longer text would have its count cut off by
  // the cast below.
  if (text.size() > 255) RaiseCoreError(TCoreError::StringConstantTooLong, {text, text});
  TRuleFormula f;
  // The characters follow these three bytes, low byte first: "Hi" becomes 17 02 01 48 00 69 00,
  // seven bytes in hexadecimal. GetTextRuleText relies on this layout to get the text back.
  f.Tokens = {0x17, static_cast<uint8_t>(text.size()), 1};  // text constant, 16-bit characters
  for (char16_t c : text) {
    f.Tokens.push_back(static_cast<uint8_t>(c & 0xFF));
    f.Tokens.push_back(static_cast<uint8_t>(c >> 8));
  }
  f.Present = true;
  return f;
}

TRuleFormula TRuleFormula::FromTokens(std::unique_ptr<TParsedTokenList> tokens) {
  TRuleFormula f;
  // The result keeps Present false here, so the other functions treat it as no formula.
  if (!tokens || tokens->IsEmpty()) return f;
  f.Parsed = std::shared_ptr<const TParsedTokenList>(tokens.release());
  f.Present = true;
  return f;
}

// Parsed may be shared with copies of this rule, so the shift works on a clone and then swaps the
// pointer; shifting in place would move the references of those copies too.
void TRuleFormula::ShiftRelativeRefs(int32_t rowDelta, int32_t colDelta) {
  if (!Parsed) return;
  std::unique_ptr<TParsedTokenList> copy(Parsed->Clone(false, nullptr));
  workbook::ShiftRelativeRefs(*copy, rowDelta, colDelta, 2);
  Parsed = std::shared_ptr<const TParsedTokenList>(std::move(copy));
}

bool TRuleFormula::operator==(const TRuleFormula& o) const {
  if (Present != o.Present || Tokens != o.Tokens) return false;
  // Two formulas in byte form have been compared by now and are equal when neither has parsed
  // tokens. If one side alone is parsed they count as different, even if both would read as the
  // same formula.
  if (!Parsed || !o.Parsed) return !Parsed && !o.Parsed;
  return Parsed->SameTokens(o.Parsed.get());
}

// The text is parsed as if typed in the cell (row, col), so the converter must be given that cell
// before Parse runs. Without a workbook the sheet number falls back to 1.
TRuleFormula ParseRuleFormula(IFormulaWorkbook* workbook, const std::u16string& text, int32_t row,
                              int32_t col, bool fromXlsx, bool& usesExternSheets) {
  // usesExternSheets is left as it was here, as it is for a formula without sheet references.
  if (text.empty()) return {};
  const int32_t sheet = workbook ? workbook->GetActiveSheet() : 1;
  // The "=" that xlsx text lacks is put in front here; other callers pass it as part of the text.
  std::unique_ptr<TFormulaConvertTextToInternal> converter = TFormulaConvertTextToInternal::CreateForReader(
      workbook, sheet, fromXlsx ? u"=" + text : text, true, true);
  converter->SetCellRowCol(row, col);
  if (fromXlsx) converter->SetPendingStructRefs(nullptr);
  converter->UseExternalFileNames();
  converter->Parse();
  std::unique_ptr<TParsedTokenList> tokens(converter->ExtractTokens());
  // The flag is raised but not reset, so one variable can collect the answer over several
  // formulas; the caller sets it to false before the first.
  if (tokens && UsesExternSheets(*tokens, false)) usesExternSheets = true;
  return TRuleFormula::FromTokens(std::move(tokens));
}

std::shared_ptr<const TParsedTokenList> RuleFormulaTokens(const TRuleFormula& formula,
                                                          IFormulaWorkbook& workbook) {
  if (!formula.Present) return nullptr;
  // Parsed tokens win over bytes and are handed out shared, without a copy, so a caller that wants
  // to change them must clone them first. The byte form is parsed anew on each call.
  if (formula.Parsed) return formula.Parsed;
  if (formula.Tokens.empty()) return nullptr;
  TBiff8FormulaInput in;
  in.Data = formula.Tokens.data();
  in.DataSize = formula.Tokens.size();
  in.Length = formula.Tokens.size();
  // Offsets from the tested cell are the normal reading; AbsoluteRefs turns it off for formulas
  // whose bytes hold absolute coordinates.
  in.RelativeMode = !formula.AbsoluteRefs;
  return std::shared_ptr<const TParsedTokenList>(ParseBiff8Formula(workbook, in).release());
}

TRuleFormula TransferRuleFormula(const TRuleFormula& formula, const TFormulaTransfer& transfer) {
  // Both workbooks are needed: the source to read the bytes, the destination to restate their
  // sheets and names.
  if (transfer.Source == nullptr || transfer.Dest == nullptr) RaiseCoreError(TCoreError::InternalError);
  const std::shared_ptr<const TParsedTokenList> parsed = RuleFormulaTokens(formula, *transfer.Source);
  if (!parsed) return {};
  // The tokens may belong to the source rule itself, so the transfer rewrites a clone and the
  // source keeps its formula.
  std::unique_ptr<TParsedTokenList> copy = parsed->Clone(false, nullptr);
  TransferTokens(*copy, transfer);
  TRuleFormula result = TRuleFormula::FromTokens(std::move(copy));
  // FromTokens starts with AbsoluteRefs false, so the flag is carried over by hand.
  result.AbsoluteRefs = formula.AbsoluteRefs;
  return result;
}

// Parses bytes itself instead of calling RuleFormulaTokens, because here the reader is also given
// the cell the text is meant for. The parsed form needs no such step: the cell goes to
// TokensToText, which places the relative references.
std::u16string RuleFormulaText(const TRuleFormula& formula, IFormulaWorkbook& workbook, int32_t row,
                               int32_t col, int32_t maxStringLength, bool r1c1) {
  if (!formula.Present || (formula.Tokens.empty() && !formula.Parsed)) return {};
  std::shared_ptr<const TParsedTokenList> tokens;
  if (formula.Parsed) {
    tokens = formula.Parsed;
  } else {
    TBiff8FormulaInput in;
    in.Data = formula.Tokens.data();
    in.DataSize = formula.Tokens.size();
    in.Length = formula.Tokens.size();
    in.Row = row;
    in.Col = col;
    in.RelativeMode = !formula.AbsoluteRefs;
    tokens = std::shared_ptr<const TParsedTokenList>(ParseBiff8Formula(workbook, in).release());
  }
  if (!tokens) return {};
  TFormulaTextOptions options;
  options.MaxStringLength = maxStringLength;
  options.R1C1 = r1c1;
  return TFormulaConvertInternalToText::TokensToText(*tokens, row, col, &workbook, nullptr, options);
}

namespace {
template <class T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& p) {
  // Makes a separate definition of equal content, or null for null. A unique_ptr cannot be copied,
  // and sharing the object would let changes to one rule's thresholds show in another.
  return p ? std::make_unique<T>(*p) : nullptr;
}
}  // namespace

// Written out because of the three unique_ptr members, which are copied in depth; parsed formula
// tokens stay shared, as they are replaced and not changed. A field added to the rule must be
// added here too, or copies would silently get its default value.
TConditionalFormatRuleDXF::TConditionalFormatRuleDXF(const TConditionalFormatRuleDXF& o)
    : RuleType(o.RuleType),
      DxfIndex(o.DxfIndex),
      Priority(o.Priority),
      StopIfTrue(o.StopIfTrue),
      UsesExternSheets(o.UsesExternSheets),
      DataBarDef(CopyOf(o.DataBarDef)),
      IconSetDef(CopyOf(o.IconSetDef)),
      ColorScaleDef(CopyOf(o.ColorScaleDef)),
      Formula1(o.Formula1),
      Formula2(o.Formula2),
      Operator(o.Operator),
      Bottom(o.Bottom),
      Percent(o.Percent),
      Rank(o.Rank),
      TimePeriod(o.TimePeriod),
      BelowAverage(o.BelowAverage),
      EqualAverage(o.EqualAverage),
      StdDev(o.StdDev),
      Id(o.Id) {}

TConditionalFormatRuleDXF& TConditionalFormatRuleDXF::operator=(const TConditionalFormatRuleDXF& o) {
  // Builds the full copy first and then move-assigns it. If copying throws, this rule is still
  // untouched.
  if (this != &o) *this = TConditionalFormatRuleDXF(o);
  return *this;
}

std::u16string TConditionalFormatRuleDXF::GetTextRuleText(IFormulaWorkbook& workbook, int32_t row,
                                                          int32_t col) const {
  const std::vector<uint8_t>& t = Formula1.Tokens;
  // One text constant filling the whole formula.
  if (Formula1.Present && t.size() >= 3 && t[0] == 0x17) {
    const size_t n = t[1];
    const bool wide = (t[2] & 1) != 0;
    if (t.size() == 3 + n * (wide ? 2 : 1)) {
      std::u16string text;
      for (size_t i = 0; i < n; ++i)
        text.push_back(wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(t.data() + 3 + 2 * i))
                            : static_cast<char16_t>(t[3 + i]));
      // A constant starting with "=" falls through and comes back as formula text, quotes
      // included, so it cannot be taken for a formula itself. An empty constant takes the same
      // way.
      if (!text.empty() && text[0] != u'=') return text;
    }
  }
  // The same shortcut for the parsed form: a single token that is a text constant.
  if (Formula1.Parsed && Formula1.Parsed->Count() == 1) {
    if (auto* str = dynamic_cast<const TStrDataToken*>(Formula1.Parsed->GetToken(0))) {
      const std::u16string& text = str->GetText();
      if (!text.empty() && text[0] != u'=') return text;
    }
  }
  return RuleFormulaText(Formula1, workbook, row, col);
}

namespace {
void ShiftValues(TConditionalFormatValueListDXF& values, int32_t rowDelta, int32_t colDelta) {
  for (TConditionalFormatValueObjectDXF& v : values) v.Formula.ShiftRelativeRefs(rowDelta, colDelta);
}
}  // namespace

void TConditionalFormatRuleDXF::OffsetFormulas(int32_t rowDelta, int32_t colDelta) {
  Formula1.ShiftRelativeRefs(rowDelta, colDelta);
  Formula2.ShiftRelativeRefs(rowDelta, colDelta);
  if (DataBarDef) ShiftValues(DataBarDef->Values, rowDelta, colDelta);
  if (IconSetDef) ShiftValues(IconSetDef->Values, rowDelta, colDelta);
  if (ColorScaleDef) ShiftValues(ColorScaleDef->Values, rowDelta, colDelta);
}

// source is not const because its value objects are moved out. Nothing is taken when the kinds
// differ or when either rule lacks the definition; the other kinds have nothing to take over.
void TConditionalFormatRuleDXF::CopyX14Settings(TConditionalFormatRuleDXF& source) {
  if (source.RuleType != RuleType) return;
  if (RuleType == TConditionalFormatKind::DataBar && DataBarDef && source.DataBarDef) {
    TConditionalFormatDefDataBarDXF& d = *DataBarDef;
    TConditionalFormatDefDataBarDXF& s = *source.DataBarDef;
    d.Border = s.Border;
    d.Gradient = s.Gradient;
    d.Direction = s.Direction;
    d.NegativeBarColorSameAsPositive = s.NegativeBarColorSameAsPositive;
    d.NegativeBarBorderColorSameAsPositive = s.NegativeBarBorderColorSameAsPositive;
    d.AxisPosition = s.AxisPosition;
    d.BorderColor = s.BorderColor;
    d.NegativeFillColor = s.NegativeFillColor;
    d.NegativeBorderColor = s.NegativeBorderColor;
    d.AxisColor = s.AxisColor;
    d.Values = std::move(s.Values);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    s.Values.clear();
    d.MinLength = s.MinLength;
    d.MaxLength = s.MaxLength;
  } else if (RuleType == TConditionalFormatKind::IconSet && IconSetDef && source.IconSetDef) {
    IconSetDef->IconSet = source.IconSetDef->IconSet;
    IconSetDef->CustomIcons = source.IconSetDef->CustomIcons;
  }
}

void TConditionalFormatDXF::UpdateBounds() {
  if (Ranges.empty()) {
    Bounds = TExcelRange();
    return;
  }
  // Starts from a real range rather than from zeros, which would pull the first row and column to
  // 0. Rows 3 to 5 and rows 10 to 12 give bounds of rows 3 to 12, so the bounds can hold cells
  // that no range does.
  Bounds = Ranges[0];
  for (const TExcelRange& r : Ranges) {
    Bounds.FirstRow = std::min(Bounds.FirstRow, r.FirstRow);
    Bounds.FirstCol = std::min(Bounds.FirstCol, r.FirstCol);
    Bounds.LastRow = std::max(Bounds.LastRow, r.LastRow);
    Bounds.LastCol = std::max(Bounds.LastCol, r.LastCol);
  }
}

const TConditionalFormatDXF& TConditionalFormatDXFList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(index)];
}

// Counts as a change even if the caller merely reads, so the next look-up rebuilds the index; use
// the const overload for reading. Bounds does not follow changes made through the reference: after
// altering Ranges, call UpdateBounds. The reference ends when the list grows or shrinks.
TConditionalFormatDXF& TConditionalFormatDXFList::GetItem(int32_t index) {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  indexDirty_ = true;  // the caller may change the ranges or rules
  ++version_;
  return items_[static_cast<size_t>(index)];
}

int32_t TConditionalFormatDXFList::Add(TConditionalFormatDXF format) {
  format.UpdateBounds();
  items_.push_back(std::move(format));
  // The new rules may repeat priorities already in the list; FixPriorities sorts that out at the
  // next look-up.
  prioritiesDirty_ = true;
  indexDirty_ = true;
  ++version_;
  return Count() - 1;
}

void TConditionalFormatDXFList::SetItem(int32_t index, TConditionalFormatDXF format) {
  // GetItem does the range check, so a bad index throws before anything is replaced.
  GetItem(index) = std::move(format);
  items_[static_cast<size_t>(index)].UpdateBounds();
  indexDirty_ = true;
  ++version_;
}

void TConditionalFormatDXFList::Delete(int32_t index) {
  // Called for its range check alone; erasing at a bad index would be undefined.
  GetItem(index);
  items_.erase(items_.begin() + index);
  // Erasing moves the later formats, and the index entries point at the rules inside them, so the
  // index must be rebuilt before its next use.
  indexDirty_ = true;
  ++version_;
}

void TConditionalFormatDXFList::Clear() {
  items_.clear();
  prioritiesDirty_ = false;
  indexDirty_ = true;
  ++version_;
}

int32_t TConditionalFormatDXFList::AddFromRules(bool pivot, std::vector<TConditionalFormatRuleDXF> rules,
                                                std::vector<TExcelRange> ranges) {
  TConditionalFormatDXF format;
  format.Pivot = pivot;
  format.Rules = std::move(rules);
  format.Ranges = std::move(ranges);
  return Add(std::move(format));
}

// Stores positions, not pointers, so the map survives growth of the list. Formats must not be
// removed between this and MergeX14Rules, since the positions would then name other formats.
void TConditionalFormatDXFList::RegisterRuleIds(int32_t formatIndex) {
  const std::vector<TConditionalFormatRuleDXF>& rules = GetItem(formatIndex).Rules;
  for (size_t i = 0; i < rules.size(); ++i)
    if (!rules[i].Id.empty())
      ruleIds_[StrToUpperInvariant(rules[i].Id)] = {formatIndex, static_cast<int32_t>(i)};
}

void TConditionalFormatDXFList::MergeX14Rules(bool pivot, std::vector<TExcelRange> ranges,
                                              std::vector<TConditionalFormatRuleDXF> rules) {
  std::vector<TConditionalFormatRuleDXF> kept;
  for (TConditionalFormatRuleDXF& rule : rules) {
    // Rules without an id are sent straight to the kept ones. The id is upper-cased exactly as in
    // RegisterRuleIds, which makes the match ignore case.
    auto it = rule.Id.empty() ? ruleIds_.end() : ruleIds_.find(StrToUpperInvariant(rule.Id));
    if (it != ruleIds_.end() && it->second.first < Count() &&
        it->second.second <
            static_cast<int32_t>(items_[static_cast<size_t>(it->second.first)].Rules.size())) {
      // Changes the rule in place and past GetItem: no range changes, so the index stays valid and
      // raising the version is enough. The x14 rule is used up by the match even if
      // CopyX14Settings takes nothing from it.
      items_[static_cast<size_t>(it->second.first)]
          .Rules[static_cast<size_t>(it->second.second)]
          .CopyX14Settings(rule);
      ++version_;
      continue;
    }
    kept.push_back(std::move(rule));
  }
  // The ranges serve the unmatched rules alone; a matched rule keeps the ranges of the format it
  // already belongs to.
  if (!kept.empty()) AddFromRules(pivot, std::move(kept), std::move(ranges));
}

namespace {

// The formula's references after the edit; the bytes of a BIFF8 rule become parsed tokens when
// something changed.
void ArrangeRuleFormula(TRuleFormula& formula, const TStructuralEdit& edit, const TFormulaPlace& place,
                        IFormulaWorkbook* workbook) {
  if (!formula.Present || (formula.Tokens.empty() && !formula.Parsed)) return;
  std::shared_ptr<const TParsedTokenList> tokens = formula.Parsed;
  if (!tokens) {
    // Bytes cannot be read without a workbook, so such a formula stays as it is.
    if (!workbook) return;
    tokens = RuleFormulaTokens(formula, *workbook);
    if (!tokens) return;
  }
  std::unique_ptr<TParsedTokenList> copy = tokens->Clone(false, nullptr);
  // When the edit touches no reference the clone is dropped, and a BIFF8 formula keeps its
  // original bytes.
  if (!ArrangeTokens(*copy, edit, place, workbook)) return;
  formula.Parsed = std::shared_ptr<const TParsedTokenList>(std::move(copy));
  // The bytes still describe the references before the edit. Left in place they would disagree
  // with Parsed and spoil comparisons.
  formula.Tokens.clear();
}

void ArrangeValueFormulas(TConditionalFormatValueListDXF& values, const TStructuralEdit& edit,
                          const TFormulaPlace& place, IFormulaWorkbook* workbook) {
  for (TConditionalFormatValueObjectDXF& v : values) ArrangeRuleFormula(v.Formula, edit, place, workbook);
}

// A cell of the format that the edit keeps, as it was before the edit: its first cell when that stays,
// else a corner of one of its ranges. Offsets seen from a cell that goes would turn a format's
// reference to its own cells into an error.
TFormulaPlace KeptCell(const TConditionalFormatDXF& format, const TStructuralEdit& edit) {
  // Candidates in order of preference. With one range over rows 0 to 4 and rows 0 and 1 deleted,
  // the first cell and both top corners go, so the bottom left corner in row 4 is chosen.
  std::vector<std::pair<int32_t, int32_t>> cells{{format.Bounds.FirstRow, format.Bounds.FirstCol}};
  for (const TExcelRange& r : format.Ranges) {
    cells.emplace_back(r.FirstRow, r.FirstCol);
    cells.emplace_back(r.FirstRow, r.LastCol);
    cells.emplace_back(r.LastRow, r.FirstCol);
    cells.emplace_back(r.LastRow, r.LastCol);
  }
  for (const auto& [row, col] : cells) {
    // ArrangeCell gets copies because it may move the coordinates, while the caller needs the
    // place as it was before the edit.
    int32_t r = row, c = col;
    if (ArrangeCell(edit, r, c) != TEditResult::Deleted) return {edit.Sheet, row, col};
  }
  // No candidate survives; the first cell serves as the place all the same.
  return {edit.Sheet, format.Bounds.FirstRow, format.Bounds.FirstCol};
}

}  // namespace

void TConditionalFormatDXFList::Arrange(const TStructuralEdit& edit, IFormulaWorkbook* workbook,
                                        bool formulas) {
  if (edit.IsEmpty() || items_.empty()) return;
  // Runs from the end so that erasing a format does not shift those still to be visited.
  for (size_t i = items_.size(); i-- > 0;) {
    TConditionalFormatDXF& format = items_[i];
    // Relative references are offsets from the cell tested; seen from a cell of the format they name
    // cells of the sheet, and those cells follow the edit.
    const TFormulaPlace place = KeptCell(format, edit);
    for (TConditionalFormatRuleDXF& rule : format.Rules) {
      if (!formulas) break;
      // One try for each rule: a formula that fails also ends the work on the later formulas of
      // its rule, but the other rules, and the ranges, still follow the edit.
      try {
        ArrangeRuleFormula(rule.Formula1, edit, place, workbook);
        ArrangeRuleFormula(rule.Formula2, edit, place, workbook);
        if (rule.DataBarDef) ArrangeValueFormulas(rule.DataBarDef->Values, edit, place, workbook);
        if (rule.IconSetDef) ArrangeValueFormulas(rule.IconSetDef->Values, edit, place, workbook);
        if (rule.ColorScaleDef) ArrangeValueFormulas(rule.ColorScaleDef->Values, edit, place, workbook);
      } catch (const EVadiDazException& e) {
        ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
            0, u"A conditional format's formula did not follow the edit: " + e.Message()));
      }
    }
    std::vector<TExcelRange>& ranges = format.Ranges;
    for (size_t k = ranges.size(); k-- > 0;) {
      TExcelRange& r = ranges[k];
      // Moves or cuts the range in place through the references; a range that is wholly deleted is
      // taken out, again from the end backwards.
      if (ArrangeArea(edit, r.FirstRow, r.FirstCol, r.LastRow, r.LastCol) == TEditResult::Deleted)
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (ranges.empty())
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      format.UpdateBounds();
  }
  indexDirty_ = true;
  ++version_;
}

namespace {

// The ranges of a format as the range list of its CONDFMT record keeps them (513 a record, single cells
// kept, the old format's limits converted, nothing joined, copies collected).
std::unique_ptr<TRangeValuesList> FormatAreas(const TConditionalFormatDXF& format) {
  // The list gets its own copy of each range, so working on it does not touch the format until the
  // callers write the result back.
  auto list = std::make_unique<TRangeValuesList>(TCondFmtRecord::MaxRangesPerRecord, true, true, false, true);
  for (const TExcelRange& r : format.Ranges) list->Add(std::make_unique<TExcelRange>(r));
  return list;
}

}  // namespace

void TConditionalFormatDXFList::CopyRanges(const TExcelRange& block, int32_t rowOffset, int32_t colOffset) {
  // Without an offset each copy would land on its own source and merely add duplicate ranges.
  if (rowOffset == 0 && colOffset == 0) return;
  bool changed = false;
  for (TConditionalFormatDXF& format : items_) {
    // Works from a separate list, so the ranges appended here are not copied again in the same
    // pass. A range over rows 0 to 9 with a block of rows 2 to 4 copied 20 rows down gains rows 22
    // to 24.
    for (const TXlsCellRange& r :
         FormatAreas(format)->CopiesOfArea(block.ToCellRange(false), rowOffset, colOffset)) {
      format.Ranges.emplace_back(r.Top, r.Left, r.Bottom, r.Right);
      changed = true;
    }
    format.UpdateBounds();
  }
  // With nothing added the index still fits, and the version stays, so what evaluated rules have
  // kept remains valid.
  if (!changed) return;
  indexDirty_ = true;
  ++version_;
}

void TConditionalFormatDXFList::ArrangeCopyRange(const TXlsCellRange& area, int32_t destRow, int32_t destCol,
                                                 int32_t rowCount, int32_t colCount) {
  if (items_.empty()) return;
  for (TConditionalFormatDXF& format : items_) {
    std::unique_ptr<TRangeValuesList> list = FormatAreas(format);
    // The call works with a copy of the bounds; the format's own are computed afresh from the new
    // ranges below.
    TExcelRange bounds = format.Bounds;
    list->ArrangeCopyRange(area, destRow, destCol, rowCount, colCount, bounds);
    // The arranged list holds the complete result, grown and copied ranges alike, so it replaces
    // the old ranges instead of being added to them.
    format.Ranges.clear();
    for (int32_t k = 0; k < list->Count(); ++k) format.Ranges.push_back(*list->GetItem(k));
    format.UpdateBounds();
  }
  indexDirty_ = true;
  ++version_;
}

// Does nothing until Add has marked the priorities. Afterwards the numbers are positive and
// distinct over the whole sheet, not merely within a format.
void TConditionalFormatDXFList::FixPriorities() {
  if (!prioritiesDirty_) return;
  prioritiesDirty_ = false;
  std::vector<TConditionalFormatRuleDXF*> rules;
  for (auto& f : items_)
    for (auto& r : f.Rules) rules.push_back(&r);
  // Must be a stable sort, as rules with equal priorities are told apart by their order in the
  // list.
  std::stable_sort(rules.begin(), rules.end(), [](auto* a, auto* b) { return a->Priority < b->Priority; });
  // The first at least 1; each following one above the one before it (gaps are kept).
  int32_t previous = 0;
  for (auto* r : rules) {
    // Priorities 0, 0, 5, 5 become 1, 2, 5, 6: both zeros are lifted, the first 5 already lies
    // above 2 and stays, and the second moves one up.
    if (r->Priority <= previous) r->Priority = previous + 1;
    previous = r->Priority;
  }
  indexDirty_ = true;
}

// Makes one entry for each range, so a format with three ranges has three entries sharing one rule
// list.
void TConditionalFormatDXFList::RebuildIndex() {
  if (!indexDirty_) return;
  index_.Clear();
  for (const auto& f : items_)
    for (const TExcelRange& r : f.Ranges) {
      auto e = std::make_unique<TExcelRangeAndRules>();
      static_cast<TExcelRange&>(*e) = r;
      // Points into items_, so the entry is valid until the list is resized or a format moves.
      // Code that does either must set indexDirty_.
      e->Rules = &f.Rules;
      index_.Insert(std::move(e));
    }
  indexDirty_ = false;
}

std::vector<TRuleAndExcelRange> TConditionalFormatDXFList::FindRulesForCell(int32_t row, int32_t col) {
  // Comes before RebuildIndex because renumbering marks the index dirty again.
  FixPriorities();
  RebuildIndex();
  std::vector<TExcelRangeAndRules*> entries;
  TExcelRange region;
  std::vector<TRuleAndExcelRange> result;
  if (!index_.FindAt(row, col, entries, region)) return result;
  for (const TExcelRangeAndRules* e : entries) {
    // The tree may offer entries near the cell, so each range is tested itself before its rules
    // are taken.
    if (!e->Contains(row, col)) continue;
    for (const auto& rule : *e->Rules) {
      TRuleAndExcelRange c;
      static_cast<TExcelRange&>(c) = *e;
      // The result points at rules inside the list, so it must be used before the list changes. If
      // two ranges of a format both hold the cell, its rules appear once for each.
      c.Rule = &rule;
      result.push_back(c);
    }
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const auto& a, const auto& b) { return a.Rule->Priority < b.Rule->Priority; });
  return result;
}

// Stops at the first fault, range by range, rows before columns. Top 5 with Bottom 3 gives
// RangeTopAfterBottom; the limits themselves are allowed. An empty list passes here, and
// ValidateConditionalFormat reports it as NoRanges.
TCFCheck ValidateConditionalFormatRanges(const std::vector<TXlsCellRange>& ranges) {
  for (const TXlsCellRange& r : ranges) {
    if (r.Top < 1) return TCFCheck::RangeTopNegative;
    if (r.Bottom > WbConsts::MaxRowCount) return TCFCheck::RangeBottomTooBig;
    if (r.Bottom < r.Top) return TCFCheck::RangeTopAfterBottom;
    if (r.Left < 1) return TCFCheck::RangeLeftNegative;
    if (r.Right > WbConsts::MaxColumnCount) return TCFCheck::RangeRightTooBig;
    if (r.Right < r.Left) return TCFCheck::RangeLeftAfterRight;
  }
  return TCFCheck::NoError;
}

TCFCheck ValidateConditionalFormat(const std::vector<TXlsCellRange>& ranges,
                                   const std::vector<TConditionalFormatRuleDXF>& rules) {
  if (ranges.empty()) return TCFCheck::NoRanges;
  if (rules.empty()) return TCFCheck::NoRules;
  if (const TCFCheck code = ValidateConditionalFormatRanges(ranges); code != TCFCheck::NoError) return code;
  for (const auto& rule : rules) {
    // A rule left at the default priority 0 fails here, so the caller has to number its rules
    // first.
    if (rule.Priority <= 0) return TCFCheck::PriorityNotPositive;
    if (rule.IconSetDef) {
      // Tested before the count, since None has an icon count of 0 and a definition without values
      // would otherwise pass.
      if (rule.IconSetDef->IconSet == TCondFmtIconSet::None) return TCFCheck::IconSetNone;
      // One threshold for each icon: "4Rating" needs exactly four values.
      if (static_cast<int32_t>(rule.IconSetDef->Values.size()) != IconSetIconCount(rule.IconSetDef->IconSet))
        return TCFCheck::IconValueCountMismatch;
    }
    if (rule.ColorScaleDef) {
      // A scale needs at least two points to run between, and the next check asks for one colour
      // at each of them.
      if (rule.ColorScaleDef->Values.size() < 2) return TCFCheck::ColorScaleTooFewValues;
      if (rule.ColorScaleDef->Colors.size() != rule.ColorScaleDef->Values.size())
        return TCFCheck::ColorScaleCountMismatch;
    }
  }
  return TCFCheck::NoError;
}

}  // namespace workbook
