/*
 * Turns chart model references into formula text and cached point lists, and walks the formula
 * records a chart holds. The text and cache functions only read the model and give an empty result
 * where a part of the path from series to formula or cache is null. The two ForEach functions
 * share the Visit helpers, which test each optional owner before going deeper and hand the visitor
 * the stored record itself, so changes the visitor makes stay in the model.
 */
#include "workbook/charts/xlsx_chart_refs.h"

#include <charconv>

#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

// Without a format argument, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1", and 100000 gives "1e+05" because that is shorter. The
// result is plain ASCII, so each char can be widened directly, and 64 chars hold any double in
// this form.
std::u16string ShortestNumber(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::u16string(buf, r.ptr);
}

// A date goes the way of a number, so its text is the numeric value and not a formatted date.
// AsStringValue is reached only after numbers, dates, errors and empty values are ruled out.
std::u16string PointText(const TCellValue& value) {
  if (value.IsNumber() || value.IsDateTime()) return ShortestNumber(value.AsNumber());
  if (value.IsError()) return ErrorCodeToText(value.AsError());
  if (value.IsEmpty()) return {};
  return value.AsStringValue();
}

// Each point keeps its own Idx, so gaps in the cache survive: points 0 and 2 stay 0 and 2 and are
// not renumbered.
std::vector<TXlsxCachedPoint> NumPoints(const TXlsxChartNumData* data) {
  std::vector<TXlsxCachedPoint> out;
  if (!data) return out;
  for (const TXlsxChartNumVal& p : data->Points) out.push_back({p.Idx, PointText(p.Value)});
  return out;
}

std::vector<TXlsxCachedPoint> StrPoints(const std::vector<TXlsxChartStrVal>& points) {
  std::vector<TXlsxCachedPoint> out;
  out.reserve(points.size());
  for (const TXlsxChartStrVal& p : points) out.push_back({p.Idx, p.Value});
  return out;
}

}  // namespace

std::u16string XlsxChartFormulaText(const TXlsxChartFormulaRecord* formula, IFormulaWorkbook* workbook) {
  if (!formula || !formula->Tokens || !workbook || formula->Tokens->Count() == 0) return {};
  TFormulaTextOptions options;
  options.NoEquals = true;
  std::u16string text =
      TFormulaConvertInternalToText::TokensToText(*formula->Tokens, 0, 0, workbook, nullptr, options);
  // Callers get "A1:A3" and not "=A1:A3", even if the writer puts the sign in despite NoEquals.
  if (!text.empty() && text.front() == u'=') text.erase(0, 1);
  return text;
}

TChartSeriesRefs GetXlsxSeriesRefs(const TXlsxChartSerBaseWithAxis& series, IFormulaWorkbook* workbook) {
  TChartSeriesRefs refs;
  if (series.Tx) {
    // A string reference wins over the literal name. If its formula yields no text, the name stays
    // empty; Value is not used as a fallback.
    refs.Name = series.Tx->StrRef ? XlsxChartFormulaText(series.Tx->StrRef->Formula.get(), workbook)
                                  : series.Tx->Value;
  }
  if (series.Cat && series.Cat->Ref)
    refs.Categories = XlsxChartFormulaText(series.Cat->Ref->Formula.get(), workbook);
  if (series.Val && series.Val->Ref)
    refs.Values = XlsxChartFormulaText(series.Val->Ref->Formula.get(), workbook);
  return refs;
}

std::vector<TXlsxCachedPoint> XlsxCachedCategories(const TXlsxChartSerBaseWithAxis& series) {
  if (!series.Cat || !series.Cat->Ref) return {};
  const TXlsxChartRef* ref = series.Cat->Ref.get();
  // The reference's dynamic type decides where its points lie. A string reference without a cache
  // ends here with an empty list.
  if (auto* s = dynamic_cast<const TXlsxChartStrRef*>(ref))
    return s->Cache ? StrPoints(s->Cache->Points) : std::vector<TXlsxCachedPoint>();
  if (auto* n = dynamic_cast<const TXlsxChartNumRef*>(ref)) return NumPoints(n->Cache.get());
  // Only the first level of a multi-level cache is returned; a missing cache or one without levels
  // falls through to the empty result.
  if (auto* m = dynamic_cast<const TXlsxChartMultiLvlStrRef*>(ref))
    if (m->Cache && !m->Cache->Levels.empty()) return StrPoints(m->Cache->Levels.front().Points);
  return {};
}

std::vector<TXlsxCachedPoint> XlsxCachedValues(const TXlsxChartSerBaseWithAxis& series) {
  if (!series.Val || !series.Val->Ref) return {};
  return NumPoints(series.Val->Ref->Cache.get());
}

namespace {

using TFormulaVisit = std::function<void(TXlsxChartFormulaRecord&)>;

// The visitor takes a reference, so a source without a formula record is passed over here, which
// spares the callers that test.
void VisitRef(TXlsxChartRef* ref, const TFormulaVisit& visit) {
  if (ref && ref->Formula) visit(*ref->Formula);
}

void VisitTx(TXlsxChartTx* tx, const TFormulaVisit& visit) {
  if (tx) VisitRef(tx->StrRef.get(), visit);
}

void VisitTitle(TXlsxChartTitle* title, const TFormulaVisit& visit) {
  if (title) VisitTx(title->Tx.get(), visit);
}

void VisitNumSource(TXlsxChartNumDataSource* source, const TFormulaVisit& visit) {
  if (source) VisitRef(source->Ref.get(), visit);
}

void VisitLabel(TXlsxChartDLbl* label, const TFormulaVisit& visit) {
  if (label) VisitTx(label->Group.Tx.get(), visit);
}

void VisitLabels(TXlsxChartDLbls* labels, const TFormulaVisit& visit) {
  if (!labels) return;
  for (const std::unique_ptr<TXlsxChartDLbl>& label : labels->DLblList) VisitLabel(label.get(), visit);
}

// Visits in a fixed order: name, categories, values, label range, single labels, error bars,
// trendline label, bubble sizes. The two type tests are separate and not alternatives, so a series
// matching both has both sets of formulas visited.
void VisitSeries(TXlsxChartSerBaseWithAxis& series, const TFormulaVisit& visit) {
  if (series.Tx) VisitRef(series.Tx->StrRef.get(), visit);
  if (series.Cat) VisitRef(series.Cat->Ref.get(), visit);
  VisitNumSource(series.Val.get(), visit);
  VisitRef(series.DataLabelsRange.get(), visit);
  VisitLabels(series.DLbls.get(), visit);
  if (auto* withBars = dynamic_cast<TXlsxChartSerBaseWithAxisAndErrBars*>(&series)) {
    for (const std::unique_ptr<TXlsxChartErrBars>& bars : withBars->ErrBars) {
      if (!bars) continue;
      VisitNumSource(bars->Plus.get(), visit);
      VisitNumSource(bars->Minus.get(), visit);
    }
    if (withBars->Trendline && withBars->Trendline->TrendlineLbl)
      VisitTx(withBars->Trendline->TrendlineLbl->Tx.get(), visit);
  }
  if (auto* bubble = dynamic_cast<TXlsxChartBubbleSer*>(&series))
    VisitNumSource(bubble->BubbleSize.get(), visit);
}

}  // namespace

void ForEachXlsxSeriesFormula(TXlsxChartSerBaseWithAxis& series,
                              const std::function<void(TXlsxChartFormulaRecord&)>& visit) {
  VisitSeries(series, visit);
}

void ForEachXlsxChartFormula(TXlsxChartSpace& chart,
                             const std::function<void(TXlsxChartFormulaRecord&)>& visit) {
  TXlsxChartChartRecord* c = chart.Chart.get();
  if (!c) return;
  VisitTitle(c->Title.get(), visit);
  if (c->PivotFmts)
    for (const std::unique_ptr<TXlsxChartPivotFmt>& f : c->PivotFmts->Items)
      if (f) VisitLabel(f->DLbl.get(), visit);
  // Without a plot area the walk ends after the title and pivot formats, as groups and axes both
  // hang from it.
  if (!c->PlotArea) return;
  for (const std::unique_ptr<TXlsxChartDefinition>& group : c->PlotArea->ChartGroups) {
    if (!group) continue;
    // The labels set on the group come before those of its series.
    VisitLabels(group->DLbls.get(), visit);
    for (const std::unique_ptr<TXlsxChartSerBaseWithAxis>& series : group->Series)
      if (series) VisitSeries(*series, visit);
  }
  for (const std::unique_ptr<TXlsxChartAxis>& axis : c->PlotArea->Axes) {
    if (!axis) continue;
    VisitTitle(axis->Title.get(), visit);
    VisitTx(axis->DispUnitsLabelTx(), visit);
  }
}

}  // namespace workbook
