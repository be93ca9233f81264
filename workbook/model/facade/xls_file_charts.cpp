// Charts through the file object: a chart of the active sheet handed over to the chart adapter, and a
// new DrawingML chart added to a worksheet.
#include <algorithm>

#include "platform/rtl/convert.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/charts/biff8_chart_options.h"
#include "workbook/charts/chart_options.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_series_blocks.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/chart_style.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/charts/xlsx_chart_options.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/range_reference.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/chart_series_data.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"

namespace workbook {

namespace {

[[noreturn]] void RaiseSeriesOutOfRange(int32_t series, int32_t count) {
  RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"series"), series, 0, count - 1});
}

// The cells of a block of one sheet (1-based), row by row. Whole rows and columns stop at the sheet's
// last cells.
TFormulaValueArray2 ReadCellBlock(const TWorkbook& book, const TRangeReference& r) {
  const TCellList& cells = book.Sheet(r.FirstSheet - 1).Cells;
  const int32_t lastRow = std::min(r.LastRow, std::max(cells.Count(), r.FirstRow));
  const int32_t lastCol = std::min(r.LastCol, std::max(cells.ColCount(), r.FirstCol));
  static const TFormulaTextSettings noTexts{false, true, nullptr};
  TFormulaValueArray2 values;
  for (int32_t row = r.FirstRow; row <= lastRow; ++row) {
    std::vector<TSingleFormulaValue>& line = values.emplace_back();
    for (int32_t col = r.FirstCol; col <= lastCol; ++col) {
      TCellValue value;
      int32_t xf = -1;
      cells.GetCellValueAndXF(row - 1, col - 1, -1, &noTexts, value, xf);
      line.push_back(value.ToFormulaValue());
    }
  }
  return values;
}

// The cells of a link formula that is one range of one sheet of the workbook; anything else needs a
// calculation.
TFormulaValueArray2 ReadLinkedRange(TWorkbook& book, int32_t sheet, const std::u16string& text) {
  TRangeReference r;
  if (!TryParseRangeReference(&book, text, sheet, r) || !r.FileName.empty() || r.FirstSheet != r.LastSheet ||
      r.FirstSheet < 1 || r.FirstSheet > book.SheetCount())
    throw ECalculationNotAvailable();
  return ReadCellBlock(book, r);
}

// The position in the table of the column a table reference names by its id; a reference whose column
// had no id when it was read finds it again by its name. -1 for a column the table does not have.
int32_t TableColumnPosition(TWorkbook& book, const TXlsxTable& table, int32_t sheet, int32_t id,
                            const std::u16string& name) {
  if (id < 0 && !name.empty())
    if (ITableDefinition* definition = book.GetTable(table.DisplayName))
      id = definition->ColumnByName(name, &book, sheet).Id;
  for (size_t i = 0; i < table.Columns.size(); ++i)
    if (table.Columns[i] && table.Columns[i]->Id == id) return static_cast<int32_t>(i);
  return -1;
}

// The cells a link formula that is one table reference of the workbook covers: the rows its item
// specifiers name (none: the data rows) over its columns. A header or totals row the table does not
// show, or a column it does not have, is #REF!. False for any other formula, and for a reference to
// the formula's own row, which a chart does not have.
bool ReadTableReference(TWorkbook& book, const TXlsxChartFormulaRecord* formula,
                        TFormulaValueArray2& values) {
  if (!formula || !formula->Tokens || formula->Tokens->Count() != 1) return false;
  const auto* ref = dynamic_cast<const TStructRefToken*>(formula->Tokens->GetToken(0));
  if (!ref || ref->ExternSheet >= 0) return false;
  for (int32_t s = 0; s < book.SheetCount(); ++s) {
    const TXlsxTableList& tables = book.Sheet(s).TableList;
    const int32_t index = tables.IndexOfName(ref->TableName);
    if (index < 0) continue;
    const TXlsxTable& t = tables.GetItem(index);
    const uint8_t items = ref->Args.Specifiers;
    const int32_t top = t.Range.FirstRow, bottom = t.Range.LastRow;
    const int32_t dataTop = top + t.HeaderRowCount, dataBottom = bottom - t.ShownTotalsRowCount();
    int32_t first = 0, last = -1;
    if (items & sref::All) {
      first = top;
      last = bottom;
    } else if ((items & sref::Data) || items == 0) {
      first = (items & sref::Headers) ? top : dataTop;
      last = (items & sref::Totals) ? bottom : dataBottom;
    } else if (items & sref::Headers) {
      first = top;
      last = dataTop - 1;
    } else if (items & sref::Totals) {
      first = dataBottom + 1;
      last = bottom;
    } else {
      return false;
    }
    const int32_t left =
        TableColumnPosition(book, t, s + 1, ref->Args.FirstColumn, ref->Args.FirstColumnName);
    const int32_t right = TableColumnPosition(
        book, t, s + 1, ref->Args.LastColumn,
        ref->Args.LastColumnName.empty() ? ref->Args.FirstColumnName : ref->Args.LastColumnName);
    if (first > last || left < 0 || right < left) {
      values = {{TSingleFormulaValue::FromError(23)}};
      return true;
    }
    TRangeReference r;
    r.FirstSheet = r.LastSheet = s + 1;
    r.FirstRow = first + 1;
    r.LastRow = last + 1;
    r.FirstCol = t.Range.FirstCol + left + 1;
    r.LastCol = t.Range.FirstCol + right + 1;
    values = ReadCellBlock(book, r);
    return true;
  }
  return false;
}

// Every AI of a BIFF8 chart in the order of its records (a parent before its block).
void CollectAIs(const TChartRecordList* list, std::vector<TChartAIRecord*>& out, int32_t depth) {
  if (!list || depth > 64) return;
  for (const TRecordPtr<TBaseRecord>& r : list->Records()) {
    if (auto* ai = dynamic_cast<TChartAIRecord*>(r.get())) out.push_back(ai);
    if (auto* chart = dynamic_cast<TChartBaseRecord*>(r.get())) CollectAIs(chart->Children(), out, depth + 1);
  }
}

// The adapter keeps what the choice holds: the chart and the cells (an empty store it owns when the
// chart is no worksheet's).
class TChartAdapter final : public IExcelChart {
 public:
  explicit TChartAdapter(TChartChoice choice) : choice_(std::move(choice)) {}
  bool IsXlsxChart() const override { return choice_.XlsxAdapter(); }
  TXlsxChartSpace* XlsxChart() const override { return choice_.XlsxChart.get(); }
  const TChartDef* Biff8Chart() const override { return choice_.XlsxChart ? nullptr : choice_.Biff8Chart; }
  TSheet& Cells() const override { return *choice_.Cells; }

  int32_t SeriesCount() const override {
    if (choice_.XlsxChart) return static_cast<int32_t>(choice_.XlsxChart->AllSeries().size());
    return static_cast<int32_t>(Biff8Series().size());
  }

  std::u16string GetSeriesLink(int32_t series, TChartLinkKind kind) const override {
    if (choice_.XlsxChart) {
      TXlsxChartSerBaseWithAxis& s = XlsxSeries(series);
      if (kind == TChartLinkKind::Title) {
        if (!s.Tx) return {};
        if (s.Tx->StrRef) return WithEquals(XlsxChartFormulaText(s.Tx->StrRef->Formula.get(), choice_.Book));
        return s.Tx->Value;
      }
      const TXlsxChartRef* ref = XlsxRef(s, kind);
      return ref ? WithEquals(XlsxChartFormulaText(ref->Formula.get(), choice_.Book)) : std::u16string();
    }
    TChartSeriesRecord& s = *Biff8Series().at(static_cast<size_t>(CheckSeries(series)));
    const TChartAIRecord* ai = Biff8Link(s, kind);
    return ai ? ai->GetText(choice_.Book, s.Children()) : std::u16string();
  }

  void SetSeriesLink(int32_t series, TChartLinkKind kind, const std::u16string& text) override {
    if (choice_.XlsxChart) {
      SetXlsxLink(XlsxSeries(series), kind, text);
      return;
    }
    TChartSeriesRecord& s = *Biff8Series().at(static_cast<size_t>(CheckSeries(series)));
    TChartCache& cache = choice_.Biff8Chart->Chart->Cache();
    TChartAIRecord* ai = Biff8Link(s, kind);
    if (!ai) {
      // A series without the link gets a new AI of its kind (the number format of the cells) in the
      // records a save writes; the typed chart is read again from them.
      const int32_t number = FileNumber(s);
      TChartCache scratch;
      TRecordPtr<TChartAIRecord> created = TChartAIRecord::CreateForText(
          choice_.Book, choice_.Sheet, static_cast<int32_t>(kind), text, &scratch, 0, true);
      InsertChartSeriesLink(Kept(), number, *created);
      Reread();
      return;
    }
    const int32_t ordinal = KeptOrdinal(*ai);
    ai->SetText(choice_.Book, choice_.Sheet, text, &cache, ai->NumberFormat, (ai->Flags & 1) == 0);
    // The literal the file kept beside the AI gives way to the AI's own.
    TChartRecordList& siblings = *s.ChildRecords;
    for (int32_t i = 0; i + 1 < siblings.Count(); ++i)
      if (siblings.GetItem(i) == ai) {
        while (i + 1 < siblings.Count() && dynamic_cast<TChartSeriesTextRecord*>(siblings.GetItem(i + 1)))
          siblings.Delete(i + 1);
        break;
      }
    WriteKept(ordinal, *ai);
  }

  TFormulaOrCellArray GetSeriesValues(int32_t series, TChartLinkKind kind) const override {
    const auto read = [this](const std::u16string& formula) {
      if (!choice_.Book) throw ECalculationNotAvailable();
      return ReadLinkedRange(*choice_.Book, choice_.Sheet, formula);
    };
    if (choice_.XlsxChart) {
      const std::u16string link = GetSeriesLink(series, kind);
      const TXlsxChartSerBaseWithAxis& s = XlsxSeries(series);
      if (link.empty()) return {};
      if (link.front() != GetFormulaSymbolChar(3))
        return TFormulaOrCellArray::FromCellArray({TCellValue::FromString(link)});
      TFormulaOrCellArray result;
      const TXlsxChartRef* ref =
          kind == TChartLinkKind::Title ? (s.Tx ? s.Tx->StrRef.get() : nullptr) : XlsxRef(s, kind);
      if (choice_.Book && ref && ReadTableReference(*choice_.Book, ref->Formula.get(), result.Array))
        return result;
      result.Array = read(link.substr(1));
      return result;
    }
    TChartSeriesRecord& s = *Biff8Series().at(static_cast<size_t>(CheckSeries(series)));
    const TChartAIRecord* ai = Biff8Link(s, kind);
    if (!ai) return {};
    return ai->GetValues(ai->ReferenceType, s.Children(), choice_.Book, read);
  }

  int32_t AddSeries(int32_t group, const std::u16string& values, const std::u16string& categories,
                    const std::u16string& title) override {
    if (!choice_.XlsxChart) return AddBiff8Series(group, values, categories, title);
    TXlsxChartDefinition& g = XlsxGroup(group);
    // Series are numbered through the whole chart: the new one after every series of every group.
    int64_t next = 0;
    for (const TXlsxChartSerBaseWithAxis* s : choice_.XlsxChart->AllSeries())
      next = std::max({next, s->Idx + 1, s->Order + 1});
    TXlsxChartSerBaseWithAxis& added = g.AddSeries();
    added.Idx = std::max(added.Idx, next);
    added.Order = std::max(added.Order, next);
    try {
      SetXlsxLink(added, TChartLinkKind::Values, values);
      SetXlsxLink(added, TChartLinkKind::Categories, categories);
      SetXlsxLink(added, TChartLinkKind::Title, title);
    } catch (...) {
      g.Series.pop_back();
      throw;
    }
    const std::vector<const TXlsxChartSerBaseWithAxis*> all = choice_.XlsxChart->AllSeries();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == &added) return static_cast<int32_t>(i);
    return SeriesCount() - 1;
  }

  void DeleteSeries(int32_t series) override {
    CheckSeries(series);
    if (!choice_.XlsxChart) {
      DeleteBiff8Series(series);
      return;
    }
    int32_t left = series;
    for (const auto& group : choice_.XlsxChart->Chart->PlotArea->ChartGroups) {
      if (!group) continue;
      if (left < group->SeriesCount()) {
        group->DeleteSeries(left);
        return;
      }
      left -= group->SeriesCount();
    }
  }

  IChartSeries GetSeriesOptions(int32_t series) const override {
    if (choice_.XlsxChart) {
      const TXlsxChartPlotArea& plot = *choice_.XlsxChart->Chart->PlotArea;
      int32_t left = CheckSeries(series);
      for (size_t g = 0; g < plot.ChartGroups.size(); ++g) {
        const auto& group = plot.ChartGroups[g];
        if (!group) continue;
        if (left < group->SeriesCount())
          return XlsxChartSeriesOptions(*group->SeriesAt(left), static_cast<int32_t>(g), choice_.Book);
        left -= group->SeriesCount();
      }
      RaiseBrokenInvariant();
    }
    const TChartSeriesRecord& s = *Biff8Series().at(static_cast<size_t>(CheckSeries(series)));
    std::vector<TCellValue> values;
    try {
      for (const auto& row : GetSeriesValues(series, TChartLinkKind::Values).Array)
        for (const TSingleFormulaValue& v : row) values.push_back(TCellValue::FromFormulaValue(v));
    } catch (const ECalculationNotAvailable&) {
      values.clear();  // a link that is no range of the workbook: no values to hand out
    }
    return Biff8ChartSeriesOptions(s, choice_.Book, std::move(values));
  }

  IDataLabel GetSeriesDataLabels(int32_t series) const override {
    if (choice_.XlsxChart) {
      const TXlsxChartSerBaseWithAxis& s = XlsxSeries(series);
      return s.DLbls ? XlsxChartDataLabelOptions(*s.DLbls) : nullptr;
    }
    const TChartSeriesRecord& s = *Biff8Series().at(static_cast<size_t>(CheckSeries(series)));
    const IChartSeries data = Biff8ChartSeriesOptions(s, choice_.Book, {});
    return Biff8ChartDataLabelOptions(*choice_.Biff8Chart->Chart, s, data->SeriesIndex);
  }

  std::vector<IChartTrendline> GetSeriesTrendlines(int32_t series) const override {
    std::vector<IChartTrendline> out;
    if (!choice_.XlsxChart) {
      // A BIFF8 series' trendlines are auxiliary series naming it as their parent.
      const TChartSeriesRecord& s = *Biff8Series().at(static_cast<size_t>(CheckSeries(series)));
      for (const TChartSeriesRecord* auxiliary : s.AuxiliarySeries())
        if (IChartTrendline trendline =
                auxiliary ? Biff8ChartTrendlineOptions(*auxiliary, choice_.Book) : nullptr)
          out.push_back(std::move(trendline));
      return out;
    }
    const auto* s = dynamic_cast<const TXlsxChartSerBaseWithAxisAndErrBars*>(&XlsxSeries(series));
    if (s && s->Trendline) out.push_back(XlsxChartTrendlineOptions(*s->Trendline));
    return out;
  }

  std::vector<IChartOptions> GetChartOptions() const override {
    if (const TXlsxChartPlotArea* plot = XlsxPlot()) return XlsxChartGroupOptions(*plot);
    if (choice_.XlsxChart) return {};
    return Biff8ChartGroupOptions(*choice_.Biff8Chart->Chart);
  }

  std::vector<IChartAxis> GetChartAxes() const override {
    if (const TXlsxChartPlotArea* plot = XlsxPlot()) return XlsxChartAxesOptions(*plot);
    if (choice_.XlsxChart) return {};
    return Biff8ChartAxesOptions(*choice_.Biff8Chart->Chart);
  }

  IChartLegend GetLegend() const override {
    if (choice_.XlsxChart) {
      const TXlsxChartChartRecord* chart = choice_.XlsxChart->Chart.get();
      return chart && chart->Legend ? XlsxChartLegendOptions(*chart->Legend) : nullptr;
    }
    return Biff8ChartLegendOptions(*choice_.Biff8Chart->Chart);
  }

  IChart3DOptions Get3DOptions() const override {
    if (choice_.XlsxChart) {
      const TXlsxChartChartRecord* chart = choice_.XlsxChart->Chart.get();
      return chart && chart->View3D ? XlsxChart3DOptions(*chart->View3D) : nullptr;
    }
    return Biff8Chart3DOptions(*choice_.Biff8Chart->Chart);
  }

  IChartPlotArea GetPlotArea() const override {
    if (const TXlsxChartPlotArea* plot = XlsxPlot()) return XlsxChartPlotAreaOptions(*plot);
    if (choice_.XlsxChart) return std::make_shared<TChartPlotArea>(nullptr, TChartPlotAreaLayout(), 0);
    return Biff8ChartPlotAreaOptions(*choice_.Biff8Chart->Chart);
  }

  std::unique_ptr<TChartWallOptions> GetWall(TChartWall wall) const override {
    const TXlsxChartChartRecord* chart = choice_.XlsxChart ? choice_.XlsxChart->Chart.get() : nullptr;
    if (!chart) return nullptr;
    const TXlsxChartSurface* surface = wall == TChartWall::Back   ? chart->BackWall.get()
                                       : wall == TChartWall::Side ? chart->SideWall.get()
                                                                  : chart->Floor.get();
    return surface ? XlsxChartWallOptions(*surface) : nullptr;
  }

  void AddChartGroup(TChartType kind) override {
    if (!choice_.XlsxChart) {
      AddChartGroupWithAxes(Kept(), kind);
      Reread();
      return;
    }
    TXlsxChartSpace& chart = *choice_.XlsxChart;
    if (!chart.Chart) chart.Chart = std::make_unique<TXlsxChartChartRecord>();
    if (!chart.Chart->PlotArea) chart.Chart->PlotArea = std::make_unique<TXlsxChartPlotArea>();
    chart.Chart->PlotArea->AddGroupWithAxes(kind, ChartGroupElement(kind));
  }

 private:
  // ---- BIFF8 series and groups: the records a save writes change, and the typed chart is read
  // again from them, so the two never part.
  std::vector<TRecordPtr<TxBaseRecord>>& Kept() const {
    if (!choice_.Biff8Kept || !choice_.Biff8Chart || !choice_.Biff8Chart->Chart) RaiseEscherNotSupported();
    // The series the typed chart holds are those of the records: a chart whose two differ cannot
    // take an edit of its series.
    std::vector<TChartSeriesRecord*> typed;
    CollectSeries(choice_.Biff8Chart->Chart.get(), typed, 0);
    if (typed.size() != ChartSeriesSpans(*choice_.Biff8Kept).size())
      RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
    return *choice_.Biff8Kept;
  }

  static void CollectSeries(const TChartRecordList* list, std::vector<TChartSeriesRecord*>& out,
                            int32_t depth) {
    if (!list || depth > 64) return;
    for (const TRecordPtr<TBaseRecord>& r : list->Records()) {
      if (auto* series = dynamic_cast<TChartSeriesRecord*>(r.get())) out.push_back(series);
      if (auto* chart = dynamic_cast<TChartBaseRecord*>(r.get()))
        CollectSeries(chart->Children(), out, depth + 1);
    }
  }

  // The series' number in the file: its place among the SERIES records.
  int32_t FileNumber(const TChartSeriesRecord& series) const {
    std::vector<TChartSeriesRecord*> typed;
    CollectSeries(choice_.Biff8Chart->Chart.get(), typed, 0);
    for (size_t i = 0; i < typed.size(); ++i)
      if (typed[i] == &series) return static_cast<int32_t>(i);
    RaiseBrokenInvariant();
  }

  // The typed chart read again from the records a save writes (the chart sheet's from its CHART
  // record, an embedded chart's substream).
  void Reread() const {
    auto& def = const_cast<TChartDef&>(*choice_.Biff8Chart);
    const std::vector<TRecordPtr<TxBaseRecord>>& kept = *choice_.Biff8Kept;
    const size_t first = FindChartRecord(kept);
    std::unique_ptr<TChartRecordList> chart;
    if (first < kept.size())
      chart = LoadChartTreeOrDrop(kept, first, ChartLoadContextOf(choice_.Cells->Globals, choice_.Book),
                                  u"chart");
    if (!chart) RaiseBrokenInvariant();
    def.Chart = std::move(chart);
  }

  // The sheet's data cached for a chart sheet's series (nil for an embedded chart, whose cache is
  // among its records).
  TWbChart* ChartSheet() const {
    if (!choice_.Book || choice_.Biff8Kept != &choice_.Biff8Chart->Records) return nullptr;
    if (choice_.Sheet < 1 || choice_.Sheet > choice_.Book->SheetCount()) return nullptr;
    return dynamic_cast<TWbChart*>(&choice_.Book->Sheet(choice_.Sheet - 1));
  }

  int32_t AddBiff8Series(int32_t group, const std::u16string& values, const std::u16string& categories,
                         const std::u16string& title) {
    std::vector<TRecordPtr<TxBaseRecord>>& kept = Kept();
    const std::vector<int32_t> groups = ChartGroupNumbers(kept);
    const auto count = static_cast<int32_t>(groups.size());
    if (group < 0 || group >= count)
      RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"group"), group, 0, count - 1});
    for (const std::u16string* text : {&values, &categories})
      if (!text->empty() && text->front() != GetFormulaSymbolChar(3))
        RaiseCoreError(TCoreError::ParameterInvalid, {std::u16string(u"text"), *text});
    // Every link is read before anything changes: a text the engine cannot read raises here.
    TChartCache scratch;
    const std::u16string* texts[4] = {&title, &values, &categories, nullptr};
    TRecordPtr<TChartAIRecord> links[4];
    TNewChartSeries added;
    for (int32_t kind = 0; kind < 4; ++kind) {
      links[kind] =
          TChartAIRecord::CreateForText(choice_.Book, choice_.Sheet, kind,
                                        texts[kind] ? *texts[kind] : std::u16string(), &scratch, 0, true);
      added.Links[kind] = links[kind].get();
    }
    added.ValueCount = CellCount(values);
    added.CategoryCount = CellCount(categories);
    added.CategoryType = HoldsTexts(categories) ? 3 : 1;
    added.Group = groups[static_cast<size_t>(group)];
    const int32_t number = InsertChartSeries(kept, added);
    try {
      Reread();
    } catch (...) {
      DeleteChartSeries(kept, number);
      throw;
    }
    std::vector<TChartSeriesRecord*> typed;
    CollectSeries(choice_.Biff8Chart->Chart.get(), typed, 0);
    const std::vector<TChartSeriesRecord*> plotted = Biff8Series();
    for (size_t i = 0; i < plotted.size(); ++i)
      if (static_cast<size_t>(number) < typed.size() && plotted[i] == typed[static_cast<size_t>(number)])
        return static_cast<int32_t>(i);
    return SeriesCount() - 1;
  }

  void DeleteBiff8Series(int32_t series) {
    std::vector<TRecordPtr<TxBaseRecord>>& kept = Kept();
    const std::vector<int32_t> removed =
        DeleteChartSeries(kept, FileNumber(*Biff8Series()[static_cast<size_t>(series)]));
    if (TWbChart* sheet = ChartSheet())
      for (TChartSIIndexRecord* data : ChartSeriesData(*sheet))
        for (auto r = removed.rbegin(); r != removed.rend(); ++r) data->DeleteSeriesColumn(*r);
    Reread();
  }

  // The cells a link formula names when it is one range of the workbook (0 otherwise), at most what
  // a SERIES record counts.
  uint16_t CellCount(const std::u16string& text) const {
    TRangeReference r;
    if (text.empty() || !choice_.Book ||
        !TryParseRangeReference(choice_.Book, text.substr(1), choice_.Sheet, r))
      return 0;
    const int64_t cells = int64_t{r.LastRow - r.FirstRow + 1} * (r.LastCol - r.FirstCol + 1);
    return static_cast<uint16_t>(std::clamp<int64_t>(cells, 0, 0xFFFF));
  }

  // Whether a category range holds a text (the series' categories are then texts).
  bool HoldsTexts(const std::u16string& text) const {
    if (text.empty() || !choice_.Book) return false;
    try {
      for (const auto& line : ReadLinkedRange(*choice_.Book, choice_.Sheet, text.substr(1)))
        for (const TSingleFormulaValue& v : line)
          if (v.IsString()) return true;
    } catch (const ECalculationNotAvailable&) {
    }
    return false;
  }

  static std::u16string WithEquals(const std::u16string& formula) {
    return formula.empty() ? formula : GetFormulaSymbol(3) + formula;
  }

  int32_t CheckSeries(int32_t series) const {
    const int32_t count = SeriesCount();
    if (series < 0 || series >= count) RaiseSeriesOutOfRange(series, count);
    return series;
  }

  std::vector<TChartSeriesRecord*> Biff8Series() const {
    std::vector<TChartSeriesRecord*> out;
    if (!choice_.Biff8Chart || !choice_.Biff8Chart->Chart) return out;
    // The cache holds the records themselves; plot order only reads them.
    for (const TChartSeriesRecord* s : SeriesInPlotOrder(choice_.Biff8Chart->Chart->Cache()))
      out.push_back(const_cast<TChartSeriesRecord*>(s));
    return out;
  }

  static TChartAIRecord* Biff8Link(const TChartSeriesRecord& series, TChartLinkKind kind) {
    if (!series.Children()) return nullptr;
    for (const TRecordPtr<TBaseRecord>& r : series.Children()->Records())
      if (auto* ai = dynamic_cast<TChartAIRecord*>(r.get()); ai && ai->LinkKind == static_cast<int32_t>(kind))
        return ai;
    return nullptr;
  }

  // The position of the AI among the chart's AIs, which is its position among the AI records a save
  // writes; a chart whose two lists do not match (AI records of a damaged file that the chart does
  // not hold) cannot carry the edit into the file.
  int32_t KeptOrdinal(const TChartAIRecord& ai) const {
    std::vector<TChartAIRecord*> all;
    CollectAIs(choice_.Biff8Chart->Chart.get(), all, 0);
    int32_t kept = 0;
    if (choice_.Biff8Kept)
      for (const TRecordPtr<TxBaseRecord>& r : *choice_.Biff8Kept)
        if (r && r->Id() == ChartIds::AI) ++kept;
    if (kept != static_cast<int32_t>(all.size())) RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == &ai) return static_cast<int32_t>(i);
    RaiseBrokenInvariant();  // the AI is one of this chart's
  }

  // The kept AI at the ordinal takes the record's body; the SERIESTEXT after it, its literal.
  void WriteKept(int32_t ordinal, const TChartAIRecord& ai) {
    std::vector<TRecordPtr<TxBaseRecord>>& kept = *choice_.Biff8Kept;
    int32_t seen = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (!kept[i] || kept[i]->Id() != ChartIds::AI || seen++ != ordinal) continue;
      kept[i]->Data = ai.Body();
      while (i + 1 < kept.size() && kept[i + 1] && kept[i + 1]->Id() == ChartIds::SeriesText)
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      if (ai.ReferenceType == TChartAIRecord::RefLiteral && ai.Children())
        if (const TChartSeriesTextRecord* text = FindSeriesText(*ai.Children()))
          kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      TxBaseRecord::CreateFromData(ChartIds::SeriesText, text->Data));
      return;
    }
  }

  TXlsxChartSerBaseWithAxis& XlsxSeries(int32_t series) const {
    const std::vector<const TXlsxChartSerBaseWithAxis*> all = choice_.XlsxChart->AllSeries();
    if (series < 0 || series >= static_cast<int32_t>(all.size()))
      RaiseSeriesOutOfRange(series, static_cast<int32_t>(all.size()));
    // The chart space owns its series; the list only reads them.
    return const_cast<TXlsxChartSerBaseWithAxis&>(*all[static_cast<size_t>(series)]);
  }

  const TXlsxChartPlotArea* XlsxPlot() const {
    const TXlsxChartChartRecord* chart = choice_.XlsxChart ? choice_.XlsxChart->Chart.get() : nullptr;
    return chart ? chart->PlotArea.get() : nullptr;
  }

  TXlsxChartDefinition& XlsxGroup(int32_t group) const {
    const TXlsxChartChartRecord* chart = choice_.XlsxChart->Chart.get();
    const int32_t count =
        chart && chart->PlotArea ? static_cast<int32_t>(chart->PlotArea->ChartGroups.size()) : 0;
    if (group < 0 || group >= count || !chart->PlotArea->ChartGroups[static_cast<size_t>(group)])
      RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"group"), group, 0, count - 1});
    return *chart->PlotArea->ChartGroups[static_cast<size_t>(group)];
  }

  static TXlsxChartRef* XlsxRef(const TXlsxChartSerBaseWithAxis& s, TChartLinkKind kind) {
    switch (kind) {
      case TChartLinkKind::Values:
        return s.Val ? s.Val->Ref.get() : nullptr;
      case TChartLinkKind::Categories:
        return s.Cat ? s.Cat->Ref.get() : nullptr;
      case TChartLinkKind::BubbleSizes:
        if (auto* bubble = dynamic_cast<const TXlsxChartBubbleSer*>(&s))
          return bubble->BubbleSize ? bubble->BubbleSize->Ref.get() : nullptr;
        return nullptr;
      default:
        return nullptr;
    }
  }

  // Titles take literals; values, categories and bubble sizes only references (a literal there is
  // TCoreError::ParameterInvalid). The old cache goes with the old reference.
  void SetXlsxLink(TXlsxChartSerBaseWithAxis& s, TChartLinkKind kind, const std::u16string& text) const {
    const bool formula = !text.empty() && text.front() == GetFormulaSymbolChar(3);
    std::unique_ptr<TXlsxChartFormulaRecord> record;
    if (formula) {
      record = std::make_unique<TXlsxChartFormulaRecord>();
      record->Tokens = ParseChartLinkFormula(choice_.Book, choice_.Sheet, text);
    }
    if (kind == TChartLinkKind::Title) {
      if (text.empty()) {
        s.Tx.reset();
        return;
      }
      s.Tx = std::make_unique<TXlsxChartSerTx>();
      if (formula) {
        s.Tx->StrRef = std::make_unique<TXlsxChartStrRef>();
        s.Tx->StrRef->Formula = std::move(record);
      } else {
        s.Tx->Value = text;
      }
      return;
    }
    if (!text.empty() && !formula)
      RaiseCoreError(TCoreError::ParameterInvalid, {std::u16string(u"text"), text});
    switch (kind) {
      case TChartLinkKind::Values:
        if (!record) {
          s.Val.reset();
        } else {
          s.Val = std::make_unique<TXlsxChartNumDataSource>();
          s.Val->Kind = 1;
          s.Val->Ref = std::make_unique<TXlsxChartNumRef>();
          s.Val->Ref->Formula = std::move(record);
        }
        return;
      case TChartLinkKind::Categories:
        if (!record) {
          s.Cat.reset();
        } else {
          s.Cat = std::make_unique<TXlsxChartAxDataSource>();
          s.Cat->Kind = TAxDataSourceType::StrRef;
          s.Cat->Ref = std::make_unique<TXlsxChartStrRef>();
          s.Cat->Ref->Formula = std::move(record);
        }
        return;
      default: {
        auto* bubble = dynamic_cast<TXlsxChartBubbleSer*>(&s);
        if (!bubble)
          RaiseCoreError(TCoreError::ParameterInvalid, {std::u16string(u"kind"), static_cast<int32_t>(kind)});
        if (!record) {
          bubble->BubbleSize.reset();
        } else {
          bubble->BubbleSize = std::make_unique<TXlsxChartNumDataSource>();
          bubble->BubbleSize->Kind = 1;
          bubble->BubbleSize->Ref = std::make_unique<TXlsxChartNumRef>();
          bubble->BubbleSize->Ref->Formula = std::move(record);
        }
        return;
      }
    }
  }

  TChartChoice choice_;
};

// A frame showing the chart at the anchor (0-based) added to an .xls sheet's escher drawing as its last
// object: the frame's object holds the chart, as a chart read with the sheet's objects does.
void AddEscherChartFrame(TSheet& sheet, const TClientAnchor& anchor, std::shared_ptr<TXlsxChartSpace> chart) {
  auto& drawing = dynamic_cast<TBiff8SheetDrawing&>(*sheet.DrawingObjects);
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  TXlsxDrawingObject frame;
  frame.Kind = TXlsxDrawingObjectKind::GraphicFrame;
  auto extension = std::make_shared<TXlsxObjectExtension>();
  extension->Kind = TExtensionType::Chart;
  frame.Properties->Extension = std::move(extension);
  frame.Properties->Anchor = anchor;
  if (frame.Properties->ShapeProperties) frame.Properties->ShapeProperties->ShapeType = 201;
  const IObjectProperties properties = XlsxDrawingObjectToProperties(frame);
  sheet.Drawing.AddShapeFromProperties(sheet.Globals->DrawingGroups->Sheets, *properties, nullptr, true,
                                       sheet.Globals->Styles.GetTheme().Theme.get());
  drawing.Refresh();
  const IDrawingShape* added =
      drawing.ObjectCount() > 0 ? drawing.Object(drawing.ObjectCount() - 1) : nullptr;
  auto* sp = added ? dynamic_cast<TEscherSpContainerRecord*>(added->EscherContainer()) : nullptr;
  const TEscherClientDataRecord* own = sp ? sp->FindClientData() : nullptr;
  if (!own) RaiseBrokenInvariant();
  auto def = std::make_shared<TChartDef>();
  def->ChartSpace = std::move(chart);
  // The charts of objects come before those read from other records.
  const size_t at = std::min(sheet.EmbeddedChartObjects.size(), sheet.EmbeddedCharts.size());
  sheet.EmbeddedCharts.insert(sheet.EmbeddedCharts.begin() + static_cast<std::ptrdiff_t>(at), std::move(def));
  sheet.EmbeddedChartObjects.insert(sheet.EmbeddedChartObjects.begin() + static_cast<std::ptrdiff_t>(at),
                                    own);
}

}  // namespace

const char16_t* ChartGroupElement(TChartType kind) {
  switch (kind) {
    case TChartType::Area:
      return u"areaChart";
    case TChartType::Line:
      return u"lineChart";
    case TChartType::Pie:
      return u"pieChart";
    case TChartType::Radar:
      return u"radarChart";
    case TChartType::Scatter:
      return u"scatterChart";
    case TChartType::Surface:
      return u"surfaceChart";
    case TChartType::Stock:
      return u"stockChart";
    case TChartType::Bubble:
      return u"bubbleChart";
    default:
      return u"barChart";
  }
}

std::shared_ptr<IExcelChart> CreateChartAdapter(TChartChoice choice) {
  return std::make_shared<TChartAdapter>(std::move(choice));
}

std::shared_ptr<IExcelChart> TXlsFile::GetChart(int32_t objectIndex, const std::u16string& objectPath) const {
  std::optional<TChartChoice> choice = ChooseChart(objectIndex, objectPath);
  if (!choice) return nullptr;
  return CreateChartAdapter(std::move(*choice));
}

std::shared_ptr<IExcelChart> TXlsFile::AddChart(const TClientAnchor& anchor, const IChartOptions& options,
                                                int32_t chartStyle, bool roundedCorners) {
  TSheet& sheet = Active();
  if (sheet.SheetType() != TSheetType::Worksheet) RaiseCoreError(TCoreError::ChartOnlyInWorksheets);
  if (!anchor.HasValue()) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"anchor")});
  const int32_t before = GetObjectCount();

  auto chart = std::make_shared<TXlsxChartSpace>();
  chart->Date1904 = GetDates1904();
  chart->Style = StoredChartStyle(chartStyle);
  chart->RoundedCorners = roundedCorners;
  chart->SheetNumber = activeSheet_ + 1;
  chart->Chart = std::make_unique<TXlsxChartChartRecord>();
  chart->Chart->PlotArea = std::make_unique<TXlsxChartPlotArea>();
  if (options) {
    const TChartType kind =
        options->GetChartType() == TChartType::None ? TChartType::Bar : options->GetChartType();
    // The group with the axes it is plotted on.
    TXlsxChartDefinition& group = chart->Chart->PlotArea->AddGroupWithAxes(kind, ChartGroupElement(kind));
    group.VaryColors = options->VaryColors != 0;
  }
  // The drawing keeps its anchors counting rows and columns from 0.
  const TClientAnchor at = anchor.DecCellRefs();
  if (dynamic_cast<TBiff8SheetDrawing*>(sheet.DrawingObjects.get()))
    AddEscherChartFrame(sheet, at, chart);
  else if (!AddXlsxChartFrame(sheet, at, chart))
    RaiseEscherNotSupported();
  const int32_t after = GetObjectCount();
  if (after != before + 1) RaiseBrokenInvariant();
  IDrawingShape& added = ObjectShape(after, u"");
  if (added.Name().empty()) added.SetName(u"Chart " + rtl::IntToStr(added.ShapeId()));
  return GetChart(after, u"");
}

}  // namespace workbook
