// The sheet kinds besides the worksheet: chart sheets (their chart records kept as a tree of BEGIN …
// END blocks), Excel 4 macro sheets and the sheets the model keeps without reading them; and the
// choice of kind by the substream type of a BOF.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/model/sheet.h"

namespace workbook {

class IDrawingShape;
class TXlsxChartSpace;
struct TStructuralEdit;
struct TDeletedRanges;

// The chart records of a chart: the CHART record and everything up to the END that closes it, with
// the depth of the BEGIN … END nesting.
class TChartDef : public TCoreChartDef {
 public:
  static constexpr int32_t ChartId = ChartIds::Chart;
  static constexpr int32_t BeginId = ChartIds::Begin;
  static constexpr int32_t EndId = ChartIds::End;
  static constexpr int32_t AIId = ChartIds::AI;

  // Reads the records after a CHART record (given) up to the END that brings the depth back to 0, an
  // END without its BEGIN, or the sheet's EOF (left in the stream), whichever comes first; then builds
  // the chart tree of them (BuildChart).
  void LoadChartRecords(TBiffRecordStream& stream, std::vector<uint8_t> chartData,
                        const TChartLoadContext& context = {});
  // The chart tree of the kept records from the CHART at first; a chart that fails is dropped with a
  // trace (Chart stays nil).
  void BuildChart(size_t first, const TChartLoadContext& context);
  // An embedded chart: the records of its substream (BOF … EOF, as the sheet keeps them) become the
  // chart. False when the substream holds no CHART record or its chart was dropped.
  bool LoadFromSubstream(const std::vector<TRecordPtr<TxBaseRecord>>& substream,
                         const TChartLoadContext& context);
  bool Empty() const { return Records.empty(); }
  // Runs every link formula of the chart through the pass: the AI records of the typed chart and of
  // the records kept for saving; true when one of the typed chart's changed.
  bool PassFormulas(IFormulaWorkbook& book, const std::function<bool(TParsedTokenList&)>& pass);
  // A copy for another sheet (of this workbook, or of another one through the context): the records
  // kept for saving and the typed chart with its cache.
  std::unique_ptr<TChartDef> Clone(TRecordCopyContext* context) const;
  // The chart's share of the structural edits (sheet: the 0-based sheet the chart belongs to); each
  // answers whether a formula of the typed chart changed. A token that cannot be handled is
  // TXlsAdapterError::ErrorInChartFormula.
  // Rows or columns inserted or deleted on a sheet, or a range moved with its references.
  bool ArrangeReferencesToInsert(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook& book);
  bool ArrangeReferencesToMove(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook& book);
  bool RenameTable(const std::u16string& oldName, const std::u16string& newName, IFormulaWorkbook& book);
  // The sheet fromSheet was copied to toSheet (0-based): references naming it alone name the copy.
  bool ArrangeCopySheet(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook& book);
  // The drawing object holding the chart was copied rowOffset rows and colOffset columns away.
  bool ArrangeCopyRowsAndCols(int32_t rowOffset, int32_t colOffset, IFormulaWorkbook& book);
  // The defined-name pass over the link formulas.
  void UpdateDeletedRanges(TDeletedRanges& ranges, IFormulaWorkbook& book);
  // The model caches no reference objects of the formulas: nothing to drop.
  void ClearCachedReferences() {}
  bool UsesExternSheets() const;

  // Settings the chart keeps in future records: its style (a CRTMLFRT of chain kind 2; the default
  // without one), how empty cells are plotted (CRTMLFRT of chain kind 5; no value without one), and the
  // manual layout of its plot area (the CRTLAYOUT12A of the inner plot area, else the outer one's; no
  // value without one or when it is automatic).
  int32_t GetChartStyle(int32_t defaultStyle) const;
  std::optional<int32_t> GetPlotEmptyCells() const;
  std::optional<TCrtLayoutRect> GetPlotAreaLayout() const;

  // The records as read, in order (what a save writes).
  std::vector<TRecordPtr<TxBaseRecord>> Records;
  int32_t MaxDepth = 0;
  // The typed chart: the CHART record with its block, and the cache of AI and SERIES records.
  std::unique_ptr<TChartRecordList> Chart;
  // A DrawingML chart the chart interface added to an .xls sheet's drawing object (no BIFF8 records
  // then); nil for a chart read from records.
  std::shared_ptr<TXlsxChartSpace> ChartSpace;
};

class TWbChart : public TSheet {
 public:
  explicit TWbChart(TWorkbookGlobals* globals) : TSheet(globals, false) {}
  TSheetType SheetType() const override { return TSheetType::Chart; }
  bool IsChartSheet() const override { return true; }
  void LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof) override;
  void EnsureDefaults() override;
  TChartDef ChartDef;
  // What the chart's AI formulas are read against (set by the workbook loader; nil: no formulas).
  IFormulaWorkbook* FormulaBook = nullptr;
  // How many of the kept records came before the chart definition (they are written before it).
  size_t KeptBeforeChart = 0;
  // The cells the series data sets cover (0-based): from the sheet's DIMENSIONS record once the sheet
  // is read, the all-zero range without one; the DIMENSIONS record a save writes.
  TXlsCellRange SeriesDataRange() const;
  void SetSeriesDataRange(const TXlsCellRange& range) { seriesDataRange_ = range; }

 private:
  std::optional<TXlsCellRange> seriesDataRange_;
};

class TMacroSheet : public TSheet {
 public:
  static constexpr int32_t IntlId = Biff8Id::Intl;
  explicit TMacroSheet(TWorkbookGlobals* globals) : TSheet(globals, true) {
    Columns.UsesStandardWidth = true;
  }
  TSheetType SheetType() const override { return TSheetType::Macro; }
  void LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain) override;
  bool International = false;
};

// Keeps its substream unread: every record after the BOF up to and with the EOF that closes it
// (nested BOF … EOF pairs included).
class TWbUnsupportedSheet : public TSheet {
 public:
  explicit TWbUnsupportedSheet(TWorkbookGlobals* globals) : TSheet(globals, false) {}
  TSheetType SheetType() const override { return TSheetType::Other; }
  void LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof) override;
};

// The charts embedded in a sheet, read from the chart substreams (BOF of type 0x0020 … its EOF) among
// the records the sheet keeps, in their order; a chart that fails is dropped with a trace (its Chart is nil).
std::vector<std::unique_ptr<TChartDef>> LoadEmbeddedCharts(const std::vector<TRecordPtr<TxBaseRecord>>& kept,
                                                           const TChartLoadContext& context);
// The charts embedded in a worksheet: those kept with its drawing objects, then any among its other
// records (a sheet whose drawing could not be read keeps them there).
std::vector<std::unique_ptr<TChartDef>> LoadEmbeddedCharts(const TSheet& sheet,
                                                           const TChartLoadContext& context);

// What the charts of a BIFF8 workbook are read with: formulas against the workbook, and an FBI record
// keeping its font out of the reuse of equal fonts.
TChartLoadContext ChartLoadContextOf(TWorkbookGlobals* globals, IFormulaWorkbook* workbook);
// Reads the charts embedded in a worksheet into its EmbeddedCharts: each chart object of its drawing
// hands over its substream; without a readable drawing the substreams kept with the drawing records
// are read; then those among the sheet's other records.
void LoadEmbeddedChartsAtOpen(TSheet& sheet, IFormulaWorkbook* workbook);
// The embedded chart of a BIFF8 worksheet that the drawing object shows; nil when the object is no
// chart object of the sheet's drawing or its chart could not be read (a chart added through the chart
// interface holds its DrawingML chart in ChartSpace).
const TChartDef* EmbeddedChartOfShape(const TSheet& sheet, const IDrawingShape& shape);
// The substream a save writes for that chart (the chart object's records), or nil.
std::vector<TRecordPtr<TxBaseRecord>>* EmbeddedChartRecordsOfShape(const TSheet& sheet,
                                                                   const IDrawingShape& shape);

// The sheet for a substream type: 0x0010 worksheet or dialog sheet, 0x0020 chart, 0x0040 macro
// sheet, any other type an unsupported sheet.
std::unique_ptr<TSheet> CreateSheetForSubstream(TWorkbookGlobals* globals, int32_t substreamType);

}  // namespace workbook
