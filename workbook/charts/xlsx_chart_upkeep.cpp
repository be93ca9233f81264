// The formula upkeep of an xlsx chart (its references follow structural edits of the workbook, table
// renames and sheet copies, through the token operations every formula of the workbook shares) and
// the chart interface's services that add and remove series and groups.
#include <algorithm>
#include <memory>

#include "workbook/cells/structural_edit.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// Visits every formula of the chart and hands op each token list that holds tokens. The visit
// doesn't stop at the first change, because op also does the editing and must reach the later
// formulas.
bool TXlsxChartSpace::EditFormulas(const std::function<bool(TParsedTokenList&)>& op) {
  bool changed = false;
  try {
    ForEachXlsxChartFormula(*this, [&](TXlsxChartFormulaRecord& formula) {
      if (formula.Tokens && formula.Tokens->Count() > 0 && op(*formula.Tokens)) changed = true;
    });
  } catch (const TTokenFailure& failure) {
    // The failure ends the visit part-way. Formulas edited before it keep their new tokens, as
    // nothing here rolls them back.
    RaiseXlsAdapterError(TXlsAdapterError::ErrorInChartFormula, {failure.TokenId});
  }
  return changed;
}

// SheetNumber counts from 1 and the place from 0, so a chart on sheet 3 is arranged as a formula
// of sheet 2.
bool TXlsxChartSpace::ArrangeInsertRange(const TStructuralEdit& edit, IFormulaWorkbook* workbook) {
  // The chart's formulas belong to its sheet and to no cell.
  const TFormulaPlace place{SheetNumber - 1};
  return EditFormulas([&](TParsedTokenList& t) { return ArrangeTokens(t, edit, place, workbook); });
}

bool TXlsxChartSpace::ArrangeMoveRange(const TStructuralEdit& edit, IFormulaWorkbook* workbook) {
  return ArrangeInsertRange(edit, workbook);
}

bool TXlsxChartSpace::ArrangeRenameTable(const std::u16string& oldName, const std::u16string& newName) {
  return EditFormulas([&](TParsedTokenList& t) {
    // The rename's effect is found by comparing with a copy, which therefore has to be taken
    // before RenameTable edits the list in place.
    const std::unique_ptr<TParsedTokenList> before = t.Clone(false, nullptr);
    t.RenameTable(oldName, newName);
    return !before->SameTokens(&t);
  });
}

bool TXlsxChartSpace::ArrangeCopySheet(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook* workbook) {
  return EditFormulas(
      [&](TParsedTokenList& t) { return ArrangeCopiedSheetTokens(t, fromSheet, toSheet, workbook); });
}

bool TXlsxChartSpace::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset) {
  // A copy onto the same position moves nothing, so it answers false without visiting a formula.
  // For other offsets each list handed over counts as changed, with no comparison of tokens.
  if (rowOffset == 0 && colOffset == 0) return false;
  return EditFormulas([&](TParsedTokenList& t) {
    ArrangeCopiedTokens(t, rowOffset, colOffset);
    return true;
  });
}

bool TXlsxChartSpace::HasExternRefs() const {
  bool found = false;
  // The visitor takes only a mutable chart, hence the cast. The callback must stay read-only, or
  // this const method would change the chart.
  ForEachXlsxChartFormula(const_cast<TXlsxChartSpace&>(*this), [&](TXlsxChartFormulaRecord& formula) {
    if (formula.Tokens && UsesExternSheets(*formula.Tokens, false)) found = true;
  });
  return found;
}

std::unique_ptr<TXlsxChartSerBaseWithAxis> NewXlsxChartSeries(TChartType kind) {
  switch (kind) {
    case TChartType::Area:
      return std::make_unique<TXlsxChartAreaSer>();
    case TChartType::Bar:
      return std::make_unique<TXlsxChartBarSer>();
    case TChartType::Line:
    case TChartType::Stock:
      return std::make_unique<TXlsxChartLineSer>();
    case TChartType::Pie:
      return std::make_unique<TXlsxChartPieSer>();
    case TChartType::Radar:
      return std::make_unique<TXlsxChartRadarSer>();
    case TChartType::Scatter:
      return std::make_unique<TXlsxChartScatterSer>();
    case TChartType::Surface:
      return std::make_unique<TXlsxChartSurfaceSer>();
    case TChartType::Bubble:
      return std::make_unique<TXlsxChartBubbleSer>();
    // An unmatched kind still gets an object, so AddSeries can use the result without a nil test.
    default:
      return std::make_unique<TXlsxChartSerBaseWithAxis>();
  }
}

// One number serves as both Idx and Order, one above the highest of either in the group. With
// series of Idx 0, Order 2 and Idx 4, Order 1 the new series gets 5 for both; an empty group
// starts at 0.
TXlsxChartSerBaseWithAxis& TXlsxChartDefinition::AddSeries() {
  int64_t next = 0;
  for (const std::unique_ptr<TXlsxChartSerBaseWithAxis>& s : Series)
    if (s) next = std::max({next, s->Idx + 1, s->Order + 1});
  std::unique_ptr<TXlsxChartSerBaseWithAxis> series = NewXlsxChartSeries(Kind);
  series->Idx = next;
  series->Order = next;
  Series.push_back(std::move(series));
  return *Series.back();
}

// The remaining series keep their Idx and Order, so a gap can stay in the numbering while later
// series move down one position. In an empty group each index is refused.
void TXlsxChartDefinition::DeleteSeries(int32_t index) {
  if (index < 0 || index >= SeriesCount())
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"index"), index, 0, SeriesCount() - 1});
  Series.erase(Series.begin() + index);
}

TXlsxChartDefinition& TXlsxChartPlotArea::AddGroupWithAxes(TChartType kind, const std::u16string& element) {
  auto group = std::make_unique<TXlsxChartDefinition>(kind, element);
  if (group->HasAxisIds()) {
    // Starting above the highest AxId keeps the two new ids unused: axes 5 and 9 give 10 and 11,
    // and a plot area without axes gives 1 and 2.
    int64_t next = 1;
    for (const std::unique_ptr<TXlsxChartAxis>& a : Axes)
      if (a) next = std::max(next, a->AxId + 1);
    const bool valuesOnBoth = kind == TChartType::Scatter || kind == TChartType::Bubble;
    auto first =
        std::make_unique<TXlsxChartAxis>(valuesOnBoth ? TChartAxisType::Value : TChartAxisType::Category);
    auto second = std::make_unique<TXlsxChartAxis>(TChartAxisType::Value);
    first->AxId = next;
    second->AxId = next + 1;
    first->CrossAx = second->AxId;
    second->CrossAx = first->AxId;
    first->AxPos = 3;   // bottom
    second->AxPos = 0;  // left
    first->Scaling = std::make_unique<TXlsxChartScaling>();
    second->Scaling = std::make_unique<TXlsxChartScaling>();
    // The ids must be read before the axes are moved into Axes, since the moves leave first and
    // second nil.
    group->AxisIds = {first->AxId, second->AxId};
    Axes.push_back(std::move(first));
    Axes.push_back(std::move(second));
  }
  ChartGroups.push_back(std::move(group));
  return *ChartGroups.back();
}

TXlsxChartSerBaseWithAxis* TXlsxChartPlotArea::SeriesAt(int32_t index) const {
  if (index < 0) return nullptr;
  for (const std::unique_ptr<TXlsxChartDefinition>& group : ChartGroups) {
    if (!group) continue;
    // The index is reduced by each group passed. With groups of 2 and 3 series, index 3 becomes 1
    // in the second group. Nil groups count as having no series.
    if (index < group->SeriesCount()) return group->SeriesAt(index);
    index -= group->SeriesCount();
  }
  return nullptr;
}

}  // namespace workbook
