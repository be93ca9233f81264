// Applying the conditional formats of a sheet to one cell: which rules hold at the cell (tested in
// ascending priority, stopping after a matching rule with stop-if-true), their differential formats
// laid over the cell's format so that the lowest priority wins, and what colour scales, data bars and
// icon sets draw.
//
// This engine does not recalculate. Rule formulas are evaluated by a small evaluator that knows
// constants, references to cells of the same sheet (their values, a formula cell's cached result),
// the arithmetic, text and comparison operators and parentheses. A formula it cannot evaluate
// (functions, names, ranges, other sheets) makes its rule not apply; a threshold it cannot evaluate
// makes the colour scale, data bar or icon set draw nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/cells/excel_color.h"
#include "workbook/styles/cf_rules.h"

namespace workbook {

class TCellList;
class TDXFRecordList;

// What data bars and icon sets draw for a cell (colour scales change the fill of the format).
struct TConditionalFormatRuleResult {
  bool HasDataBar = false;
  double DataBarLength = 0;  // percent of the cell width
  bool DataBarNegative = false;
  TExcelColor DataBarFillColor;
  TExcelColor DataBarBorderColor;
  bool DataBarBorder = false;
  bool DataBarGradient = false;
  int32_t DataBarDirection = 0;  // 0 context, 1 left to right, 2 right to left
  bool HasIcon = false;
  TCondFmtIconSet IconSet = TCondFmtIconSet::None;  // None with an icon: no icon drawn (custom "none")
  int32_t IconIndex = 0;                            // 0-based within IconSet
  bool HideValue = false;                           // a data bar or icon set without its value
  void Clear() { *this = TConditionalFormatRuleResult(); }
};

// What applying needs of the sheet and the workbook.
struct TConditionalFormatApplyContext {
  IFormulaWorkbook* Workbook = nullptr;  // for reading rule formulas; nil: formulas never hold
  const TCellList* Cells = nullptr;
  const TDXFRecordList* Dxfs = nullptr;
  const IWorkbookColors* Colors = nullptr;  // resolves colours for colour-scale blending
  double Today = 0;                         // the date of time-period rules; 0 the current date
};

// Keeps, per rule, what the rule needs of all the cells of its format (ranks, averages, duplicate
// values, the thresholds of colour scales, data bars and icon sets). The statistics are computed on
// first use and kept until the list changes or Invalidate is called (after cells changed).
class TConditionalFormatEvaluator {
 public:
  TConditionalFormatEvaluator();
  ~TConditionalFormatEvaluator();
  TConditionalFormatEvaluator(const TConditionalFormatEvaluator&) = delete;
  TConditionalFormatEvaluator& operator=(const TConditionalFormatEvaluator&) = delete;

  // The base format with every conditional format that holds at the cell (0-based) applied, or the
  // unassigned empty format when none changes it. result (may be nil) gets data bars and icons; it
  // is not cleared here.
  TWbFormat ApplyToFormat(TConditionalFormatDXFList& list, const TConditionalFormatApplyContext& context,
                          const TWbFormat& base, int32_t row, int32_t col,
                          TConditionalFormatRuleResult* result);
  void Invalidate();

 private:
  struct TStatistics;
  // One cell's evaluation: the cell, and what the rule kinds that paint (colour scale, data bar, icon
  // set, each applied once per cell) leave for the format.
  struct TCellPass;
  // Whether the rule holds at the cell; the painting kinds fill the pass and the result instead.
  bool RuleHolds(const TConditionalFormatRuleDXF& rule, TCellPass& pass);
  bool Top10Holds(const TConditionalFormatRuleDXF& rule, TCellPass& pass);
  bool CountRuleHolds(const TConditionalFormatRuleDXF& rule, TCellPass& pass);  // unique, duplicate
  bool AboveAverageHolds(const TConditionalFormatRuleDXF& rule, TCellPass& pass);
  void ApplyColorScale(const TConditionalFormatRuleDXF& rule, TCellPass& pass);
  void ApplyDataBar(const TConditionalFormatRuleDXF& rule, TCellPass& pass);
  void ApplyIconSet(const TConditionalFormatRuleDXF& rule, TCellPass& pass);
  const TStatistics& StatisticsOf(const TConditionalFormatDXFList& list,
                                  const TConditionalFormatRuleDXF& rule,
                                  const TConditionalFormatApplyContext& context);
  int64_t listVersion_ = -1;
  std::unordered_map<const TConditionalFormatRuleDXF*, std::unique_ptr<TStatistics>> statistics_;
  std::unordered_map<const TConditionalFormatRuleDXF*, int32_t> formatOfRule_;
};

// A rule's formula evaluated at a cell (0-based): a number, text, boolean or error. False when the
// evaluator cannot evaluate it.
struct TConditionalFormatValue {
  enum class TKind { Empty, Number, Text, Boolean, Error } Kind = TKind::Empty;
  double Number = 0;
  std::u16string Text;
  int32_t Error = 0;
};
bool EvaluateRuleFormula(const TRuleFormula& formula, const TConditionalFormatApplyContext& context,
                         int32_t row, int32_t col, TConditionalFormatValue& value);

}  // namespace workbook
