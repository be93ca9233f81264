// The stored form of conditional formats: rule kinds and operators, the value objects ("cfvo") that
// set the thresholds of colour scales, data bars and icon sets, those three definitions, the rule a
// sheet keeps (formulas as BIFF8 token bytes relative to the format's first cell, the format as an
// index into the workbook's DXF list), a conditional format (ranges and rules) and the sheet's list of
// them with its range index. Also the check of a conditional format's ranges and rules.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_color.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/styles/quad_tree.h"

namespace workbook {

class IFormulaWorkbook;
class IFormulaCells;
class TParsedTokenList;
struct TFormulaTransfer;

enum class TConditionalFormatKind : int32_t {
  Expression = 0,
  CellIs = 1,
  ColorScale = 2,
  DataBar = 3,
  IconSet = 4,
  Top10 = 5,
  UniqueValues = 6,
  DuplicateValues = 7,
  ContainsText = 8,
  NotContainsText = 9,
  BeginsWith = 10,
  EndsWith = 11,
  ContainsBlanks = 12,
  NotContainsBlanks = 13,
  ContainsErrors = 14,
  NotContainsErrors = 15,
  TimePeriod = 16,
  AboveAverage = 17
};
// The name a kind has in xlsx files ("cellIs", "top10" ...).
const char* ConditionalFormatKindName(TConditionalFormatKind kind);

// 0 no operator, 1 between .. 8 less or equal (also the BIFF8 operator codes).
enum class TConditionType : int32_t {
  None = 0,
  Between = 1,
  NotBetween = 2,
  Equal = 3,
  NotEqual = 4,
  GreaterThan = 5,
  LessThan = 6,
  GreaterThanOrEqual = 7,
  LessThanOrEqual = 8
};

// 0 today .. 9 next week; -1 a period not known.
enum class TTimePeriod : int32_t {
  Unknown = -1,
  Today = 0,
  Yesterday = 1,
  Tomorrow = 2,
  Last7Days = 3,
  ThisMonth = 4,
  LastMonth = 5,
  NextMonth = 6,
  ThisWeek = 7,
  LastWeek = 8,
  NextWeek = 9
};

enum class TCfvoType : int32_t {
  Number = 0,
  Percent = 1,
  Max = 2,
  Min = 3,
  Formula = 4,
  Percentile = 5,
  AutoMin = 6,
  AutoMax = 7
};
const char* CfvoTypeName(TCfvoType type);

// Rule templates of the records that extend BIFF8 rules.
enum class TCondFmtTemplate : int32_t {
  CellValue = 0,
  Formula = 1,
  ColorScale = 2,
  DataBar = 3,
  IconSet = 4,
  Filter = 5,
  UniqueValues = 7,
  ContainsText = 8,
  ContainsBlanks = 9,
  ContainsNoBlanks = 10,
  ContainsErrors = 11,
  ContainsNoErrors = 12,
  Today = 15,
  Tomorrow = 16,
  Yesterday = 17,
  Last7Days = 18,
  LastMonth = 19,
  NextMonth = 20,
  ThisWeek = 21,
  NextWeek = 22,
  LastWeek = 23,
  ThisMonth = 24,
  AboveAverage = 25,
  BelowAverage = 26,
  DuplicateValues = 27,
  AboveOrEqualToAverage = 29,
  BelowOrEqualToAverage = 30
};

// A formula of a rule or value object: BIFF8 token bytes, relative to the first cell of the format;
// or, for a formula given as text (xlsx files, the workbook interface), its parsed tokens with the
// relative references as offsets from that cell (shared between copies, never changed).
struct TRuleFormula {
  std::vector<uint8_t> Tokens;
  std::shared_ptr<const TParsedTokenList> Parsed;
  bool Present = false;
  // The bytes read their 3-D references with absolute coordinates (the value objects of CF12 rules)
  // instead of as offsets from the cell tested.
  bool AbsoluteRefs = false;
  static TRuleFormula FromBytes(const uint8_t* data, size_t size) {
    return TRuleFormula{std::vector<uint8_t>(data, data + size), nullptr, size > 0};
  }
  // A one-token formula holding a number constant.
  static TRuleFormula FromNumber(double value);
  // A one-token formula holding a text constant (at most 255 characters, else
  // TCoreError::StringConstantTooLong).
  static TRuleFormula FromText(const std::u16string& text);
  // Takes the tokens over; nil or an empty list gives no formula.
  static TRuleFormula FromTokens(std::unique_ptr<TParsedTokenList> tokens);
  void Clear() {
    Tokens.clear();
    Parsed.reset();
    Present = false;
  }
  // The relative references of the parsed tokens moved by the deltas, wrapped into the sheet's rows
  // and columns (a new list; copies keep theirs). The byte form is left as it is.
  void ShiftRelativeRefs(int32_t rowDelta, int32_t colDelta);
  // The bytes, or the parsed tokens token by token.
  bool operator==(const TRuleFormula& o) const;
};

// A formula text parsed as a rule formula at the cell (row, col): with fromXlsx the text comes without
// its "=" (as xlsx files store it). An empty text gives no formula. usesExternSheets becomes true when
// the formula refers to other sheets. A text the formula reader rejects raises its error.
TRuleFormula ParseRuleFormula(IFormulaWorkbook* workbook, const std::u16string& text, int32_t row,
                              int32_t col, bool fromXlsx, bool& usesExternSheets);

// The formula's tokens with the relative references as offsets from the cell tested; nil without a
// formula. Bytes the formula reader cannot read raise its error.
std::shared_ptr<const TParsedTokenList> RuleFormulaTokens(const TRuleFormula& formula,
                                                          IFormulaWorkbook& workbook);

// The formula copied from the transfer's source workbook into its destination: its tokens, read on the
// source, said again in the destination's terms (TransferTokens: a sheet or name the destination lacks
// becomes #REF!). No formula stays no formula. Bytes the formula reader cannot read raise its error.
TRuleFormula TransferRuleFormula(const TRuleFormula& formula, const TFormulaTransfer& transfer);

// The text of a formula for the cell (0-based) the format is tested on, with its leading "=";
// empty without a formula. Bytes the formula reader cannot read raise its error, a text constant
// longer than maxStringLength (0: no limit) TCoreError::StringConstantTooLong. With r1c1 the references
// are written in R1C1 form.
std::u16string RuleFormulaText(const TRuleFormula& formula, IFormulaWorkbook& workbook, int32_t row,
                               int32_t col, int32_t maxStringLength = 255, bool r1c1 = false);

struct TConditionalFormatValueObjectDXF {
  bool GreaterOrEqual = false;
  TCfvoType ValueType = TCfvoType::Number;
  TRuleFormula Formula;
  bool UsesExternSheets = false;
  bool operator==(const TConditionalFormatValueObjectDXF& o) const {
    return GreaterOrEqual == o.GreaterOrEqual && ValueType == o.ValueType && Formula == o.Formula;
  }
};
using TConditionalFormatValueListDXF = std::vector<TConditionalFormatValueObjectDXF>;
using TConditionalFormatColorList = std::vector<TExcelColor>;

// The icon sets in file order; 0 is no icon set (custom icons only).
enum class TCondFmtIconSet : int32_t {
  None = 0,
  Arrows3 = 1,
  ArrowsGray3 = 2,
  Flags3 = 3,
  TrafficLights13 = 4,
  TrafficLights23 = 5,
  Signs3 = 6,
  Symbols3 = 7,
  Symbols23 = 8,
  Arrows4 = 9,
  ArrowsGray4 = 10,
  RedToBlack4 = 11,
  Rating4 = 12,
  TrafficLights4 = 13,
  Arrows5 = 14,
  ArrowsGray5 = 15,
  Rating5 = 16,
  Quarters5 = 17,
  Triangles3 = 18,
  Stars3 = 19,
  Boxes5 = 20
};
// "3Arrows" ...; nullptr outside the list.
const char* IconSetName(TCondFmtIconSet set);
int32_t IconSetIconCount(TCondFmtIconSet set);

struct TConditionalFormatCustomIconDef {
  TCondFmtIconSet IconSet = TCondFmtIconSet::None;
  int32_t Index = 0;
};

struct TConditionalFormatDefColorScaleDXF {
  TConditionalFormatValueListDXF Values;
  TConditionalFormatColorList Colors;
};

// 0 by context, 1 left to right, 2 right to left.
struct TConditionalFormatDefDataBarDXF {
  int32_t Direction = 0;
  bool ShowValue = true;
  int32_t MinLength = 10;
  int32_t MaxLength = 90;
  TExcelColor FillColor;
  TExcelColor BorderColor;
  TExcelColor NegativeFillColor;
  TExcelColor NegativeBorderColor;
  TExcelColor AxisColor;
  bool Border = false;
  bool Gradient = true;
  bool NegativeBarColorSameAsPositive = false;
  bool NegativeBarBorderColorSameAsPositive = true;
  int32_t AxisPosition = 0;  // 0 automatic, 1 middle, 2 none
  TConditionalFormatValueListDXF Values;
};

struct TConditionalFormatDefIconSetDXF {
  TCondFmtIconSet IconSet = TCondFmtIconSet::TrafficLights13;
  bool ShowValue = true;
  bool Reverse = false;
  TConditionalFormatValueListDXF Values;
  std::vector<TConditionalFormatCustomIconDef> CustomIcons;
};

// One rule as a sheet keeps it. A BIFF8 CF rule starts with Priority 0 and StopIfTrue true.
struct TConditionalFormatRuleDXF {
  TConditionalFormatRuleDXF() = default;
  TConditionalFormatRuleDXF(const TConditionalFormatRuleDXF& o);
  TConditionalFormatRuleDXF& operator=(const TConditionalFormatRuleDXF& o);
  TConditionalFormatRuleDXF(TConditionalFormatRuleDXF&&) = default;
  TConditionalFormatRuleDXF& operator=(TConditionalFormatRuleDXF&&) = default;

  TConditionalFormatKind RuleType = TConditionalFormatKind::Expression;
  int32_t DxfIndex = -1;
  int32_t Priority = 0;
  bool StopIfTrue = true;
  bool UsesExternSheets = false;
  std::unique_ptr<TConditionalFormatDefDataBarDXF> DataBarDef;
  std::unique_ptr<TConditionalFormatDefIconSetDXF> IconSetDef;
  std::unique_ptr<TConditionalFormatDefColorScaleDXF> ColorScaleDef;
  TRuleFormula Formula1;
  TRuleFormula Formula2;
  int32_t Operator = 0;  // TConditionType
  bool Bottom = false;
  bool Percent = false;
  int32_t Rank = 0;
  int32_t TimePeriod = -1;  // TTimePeriod
  bool BelowAverage = false;
  bool EqualAverage = false;
  int32_t StdDev = 0;
  std::u16string Id;

  // A text rule's text: the text of a one-token text constant that does not begin with "=", else the
  // formula text.
  std::u16string GetTextRuleText(IFormulaWorkbook& workbook, int32_t row, int32_t col) const;
  // Frees both formulas.
  void ClearFormulas() {
    Formula1.Clear();
    Formula2.Clear();
  }
  // Moves the relative references of both formulas and of every value object by the deltas (parsed
  // forms only; wrapped as in xlsx files).
  void OffsetFormulas(int32_t rowDelta, int32_t colDelta);
  // Takes over what an x14 extension rule of the same kind adds to this rule: for data bars the x14
  // options, the border, negative and axis colours, the value objects (moved out of source) and the
  // lengths (the bar colour and show-value stay); for icon sets the icon set and the custom icons.
  void CopyX14Settings(TConditionalFormatRuleDXF& source);
};

// One conditional format of a sheet: its ranges (0-based, inclusive) and rules in file order.
struct TConditionalFormatDXF {
  int32_t Id = 0;  // the CONDFMT id of a BIFF8 format
  bool Pivot = false;
  std::vector<TExcelRange> Ranges;
  TExcelRange Bounds;
  std::vector<TConditionalFormatRuleDXF> Rules;
  // The smallest range holding every range (all 0 without ranges).
  void UpdateBounds();
};

// An entry of the range index: one range of a format, with that format's rules (not owned).
struct TExcelRangeAndRules : TExcelRange {
  const std::vector<TConditionalFormatRuleDXF>* Rules = nullptr;
};

// A candidate of a look-up: a range and one rule of the format it belongs to.
struct TRuleAndExcelRange : TExcelRange {
  const TConditionalFormatRuleDXF* Rule = nullptr;
};

class TConditionalFormatDXFList {
 public:
  TConditionalFormatDXFList() : index_(true) {}
  TConditionalFormatDXFList(const TConditionalFormatDXFList&) = delete;
  TConditionalFormatDXFList& operator=(const TConditionalFormatDXFList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // "Index out of bounds" outside the list.
  const TConditionalFormatDXF& GetItem(int32_t index) const;
  TConditionalFormatDXF& GetItem(int32_t index);
  int32_t Add(TConditionalFormatDXF format);
  void SetItem(int32_t index, TConditionalFormatDXF format);
  void Delete(int32_t index);
  void Clear();

  // A new format of the rules and ranges, appended with Add.
  int32_t AddFromRules(bool pivot, std::vector<TConditionalFormatRuleDXF> rules,
                       std::vector<TExcelRange> ranges);

  // The x14 merge of an xlsx sheet. RegisterRuleIds enters the rules with an id of the format at the
  // index (ids compared without regard to case; a later rule replaces an earlier one with its id).
  // MergeX14Rules: each x14 rule whose id is registered completes that rule (CopyX14Settings) and is
  // dropped; the others, if any, become a new format of the ranges. ClearRuleIds ends the merge.
  void RegisterRuleIds(int32_t formatIndex);
  void MergeX14Rules(bool pivot, std::vector<TExcelRange> ranges,
                     std::vector<TConditionalFormatRuleDXF> rules);
  void ClearRuleIds() { ruleIds_.clear(); }

  // The formats follow a structural edit of their own sheet (edit.Sheet): each range moves, grows or
  // is cut as an area reference would be, and a format left without ranges goes. The references of
  // the rule formulas and value objects follow as those of a cell formula on the format's first cell
  // do (relative ones keep pointing at the same cells as seen from there). A formula that cannot be
  // read stays as it was, with a trace entry. workbook resolves 3-D references (nil leaves them).
  // Without formulas only the ranges follow (a move that leaves references where they were).
  void Arrange(const TStructuralEdit& edit, IFormulaWorkbook* workbook, bool formulas = true);
  // After the cells of block (0-based) were copied rowOffset rows and colOffset columns away on the
  // same sheet, over the cells there: the part of each range inside the block joins its format again at
  // the copy's place (the formulas, offsets from the cell tested, stay). What would leave the sheet is
  // left out.
  void CopyRanges(const TExcelRange& block, int32_t rowOffset, int32_t colOffset);
  // After room was made on the sheet for copies of the area (0-based, as it stood before: rowCount times
  // its height at destRow or colCount times its width at destCol) and the ranges followed the
  // insertion: a range next to the copies grows over them, any other range reaching into the source is
  // copied into the new cells (TRangeValuesList::ArrangeCopyRange).
  void ArrangeCopyRange(const TXlsCellRange& area, int32_t destRow, int32_t destCol, int32_t rowCount,
                        int32_t colCount);

  // The rules of the formats whose ranges hold the cell (0-based), lowest priority first; the
  // priorities of the sheet are made distinct first (equal ones keep their file order).
  std::vector<TRuleAndExcelRange> FindRulesForCell(int32_t row, int32_t col);
  // Counts the changes of the list (and InvalidateStatistics calls): what evaluated rules keep of
  // the cells is stale once it moved.
  int64_t Version() const { return version_; }
  void InvalidateStatistics() { ++version_; }

 private:
  int64_t version_ = 0;
  void FixPriorities();
  void RebuildIndex();
  std::vector<TConditionalFormatDXF> items_;
  // Upper-cased rule id -> format and rule index, while an xlsx sheet's x14 rules are merged.
  std::map<std::u16string, std::pair<int32_t, int32_t>> ruleIds_;
  bool prioritiesDirty_ = false;
  bool indexDirty_ = true;
  TQuadTree<TExcelRangeAndRules> index_;
};

// The range checks of a conditional format (1-based ranges): NoError, or the failing range check.
TCFCheck ValidateConditionalFormatRanges(const std::vector<TXlsCellRange>& ranges);

// The check of a conditional format given through the workbook interface: 1-based ranges and rule
// priorities. NoError when it is sound, else the failing check (its message through
// GetConditionalFormatCheckMessage or RaiseConditionalFormatError of the foundations' messages).
TCFCheck ValidateConditionalFormat(const std::vector<TXlsCellRange>& ranges,
                                   const std::vector<TConditionalFormatRuleDXF>& rules);

}  // namespace workbook
