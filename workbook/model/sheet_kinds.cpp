/*
 * Reads chart sheets, macro sheets and sheets of other kinds from the record stream, and builds
 * charts from chart sheets and from objects embedded in a sheet. A chart definition can hold raw
 * records, a tree built from such records and a ChartSpace; the style and layout queries look at
 * the tree. For embedded charts a sheet has two lists, EmbeddedCharts and EmbeddedChartObjects,
 * paired by index. LoadEmbeddedChartsAtOpen fills them, and the lookup by shape and the removal
 * rely on that pairing.
 */
#include "workbook/model/sheet_kinds.h"

#include <algorithm>
#include <functional>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/charts/biff8_chart_options.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/charts/crtmlfrt_queries.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/chart_series_data.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {}  // namespace

void TChartDef::LoadChartRecords(TBiffRecordStream& stream, std::vector<uint8_t> chartData,
                                 const TChartLoadContext& context) {
  // Records may already hold an earlier chart, so the tree is built from this index on. Once Chart
  // is set, later blocks only add their records.
  const size_t first = Records.size();
  Records.push_back(MakeRecord<TxBaseRecord>(ChartId, std::move(chartData)));
  int32_t depth = 0;
  for (;;) {
    // The sheet's EOF (or the stream's end) closes a chart whose blocks are still open.
    const int32_t peek = stream.PeekId();
    // The id is peeked rather than read, so the EOF stays in the stream for the caller.
    if (peek < 0 || peek == Biff8Id::Eof) break;
    std::vector<uint8_t> data;
    TContinueChain chain;
    int32_t id = stream.Next(data, chain);
    Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
    if (id == BeginId) {
      ++depth;
      if (depth > MaxDepth) MaxDepth = depth;
    } else if (id == EndId) {
      // Begin, Begin, End, End takes the depth through 1, 2, 1, 0 and stops at the last. Records
      // before the first Begin do not end the chart at depth 0, as the test is made only on an
      // End.
      --depth;
      if (depth <= 0) break;
    }
  }
  if (!Chart) BuildChart(first, context);
}

void TChartDef::BuildChart(size_t first, const TChartLoadContext& context) {
  Chart = LoadChartTreeOrDrop(Records, first, context, u"chart");
}

bool TChartDef::LoadFromSubstream(const std::vector<TRecordPtr<TxBaseRecord>>& substream,
                                  const TChartLoadContext& context) {
  for (size_t i = 0; i < substream.size(); ++i) {
    if (substream[i]->Id() != ChartId) continue;
    Chart = LoadChartTreeOrDrop(substream, i, context, u"embedded chart");
    return Chart != nullptr;
  }
  return false;
}

namespace {

// Every record of the chart tree, children after their parent; stops when visit answers true.
bool VisitChartRecords(const TChartRecordList* list, const std::function<bool(const TBaseRecord&)>& visit,
                       int32_t depth) {
  if (!list || depth > 64) return false;
  for (const TRecordPtr<TBaseRecord>& r : list->Records()) {
    if (!r) continue;
    if (visit(*r)) return true;
    if (const auto* chart = dynamic_cast<const TChartBaseRecord*>(r.get()))
      if (VisitChartRecords(chart->Children(), visit, depth + 1)) return true;
  }
  return false;
}

}  // namespace

int32_t TChartDef::GetChartStyle(int32_t defaultStyle) const {
  int32_t style = defaultStyle;
  VisitChartRecords(
      Chart.get(),
      [&](const TBaseRecord& r) {
        const auto* x = dynamic_cast<const TxBaseRecord*>(&r);
        // The first CrtMlFrt record of chain kind 2 settles the style; without one, or without a
        // chart tree, defaultStyle comes back.
        if (!x || x->Id() != ChartIds::CrtMlFrt || CrtMlFrtChainKind(x->Data) != 2) return false;
        style = CrtMlFrtChartStyle(x->Data, defaultStyle);
        return true;
      },
      0);
  return style;
}

std::optional<int32_t> TChartDef::GetPlotEmptyCells() const {
  std::optional<int32_t> value;
  VisitChartRecords(
      Chart.get(),
      [&](const TBaseRecord& r) {
        const auto* x = dynamic_cast<const TxBaseRecord*>(&r);
        if (!x || x->Id() != ChartIds::CrtMlFrt) return false;
        value = CrtMlFrtPlotEmptyCells(x->Data);
        // A record that yields no value is passed over and the walk goes on, unlike the style
        // query, which stops at the first record of its kind.
        return value.has_value();
      },
      0);
  return value;
}

std::optional<TCrtLayoutRect> TChartDef::GetPlotAreaLayout() const {
  const TCrtLayout12ARecord* layout = Chart ? PlotAreaLayoutRecord(*Chart) : nullptr;
  // A missing tree, a missing layout record, a record without a layout and an automatic layout all
  // give the same answer.
  if (!layout || !layout->HasLayout() || layout->IsAutoLayout()) return std::nullopt;
  return layout->GetLayout();
}

std::unique_ptr<TChartDef> TChartDef::Clone(TRecordCopyContext* context) const {
  auto copy = std::make_unique<TChartDef>();
  // The target's function cache is handed over only for a copy into another workbook.
  if (ChartSpace)
    copy->ChartSpace =
        ChartSpace->Clone(context && !context->SameWorkbook() ? context->TargetFunctionCache() : nullptr);
  for (const TRecordPtr<TxBaseRecord>& r : Records)
    if (r) copy->Records.push_back(TRecordListFeed::CopyRecord(*r));
  // The records kept for saving (the chart is read again from them) name the target's fonts and formats.
  TranslateCopiedChartRecords(copy->Records, context);
  copy->MaxDepth = MaxDepth;
  if (Chart) {
    copy->Chart = TChartRecordList::Create();
    copy->Chart->CopyFrom(*Chart, context);
    copy->Chart->Cache().LinkAuxiliarySeries();
  }
  return copy;
}

void TWbChart::LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof) {
  while (!Eof()) {
    std::vector<uint8_t> data;
    TContinueChain chain;
    int32_t id = stream.Next(data, chain);
    if (id == TChartDef::ChartId) {
      // Has to be asked before LoadChartRecords adds records; it notes how many kept records came
      // before the chart.
      if (ChartDef.Empty()) KeptBeforeChart = KeptRecords.size();
      ChartDef.LoadChartRecords(stream, std::move(data), ChartLoadContextOf(Globals, FormulaBook));
      continue;
    }
    if (id == TChartSIIndexRecord::SIIndexId) {
      // A data set of the chart: the cell records after it are its cells. It stays among the kept
      // records, where it is written back in place with its cells.
      auto set = MakeRecord<TChartSIIndexRecord>(std::move(data));
      // The reference is taken before the move: ownership passes to KeptRecords, while the record
      // itself stays in place and can still load its cells.
      TChartSIIndexRecord& kept = *set;
      KeptRecords.push_back(std::move(set));
      kept.LoadCells(stream);
      continue;
    }
    if (id == TBOFRecord::BofId) {
      // A substream inside the chart sheet: kept to its matching EOF.
      KeptRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data)));
      // The BOF just stored counts as 1; a further BOF makes it 2, and two EOFs are then needed to
      // reach 0. A chart inside is kept as records and does not go into ChartDef.
      int32_t nesting = 1;
      while (nesting > 0) {
        int32_t inner = stream.Next(data, chain);
        KeptRecords.push_back(MakeRecord<TxBaseRecord>(inner, std::move(data), std::move(chain)));
        if (inner == TBOFRecord::BofId) ++nesting;
        if (inner == Biff8Id::Eof) --nesting;
      }
      continue;
    }
    LoadRecord(id, std::move(data), std::move(chain));
  }
  // The series data range: rows rwMic to rwMac - 1, columns colMic to colMac - 1 of DIMENSIONS.
  if (Dimensions.size() >= 12)
    seriesDataRange_ =
        TXlsCellRange::Create(static_cast<int32_t>(rtl::LoadLE<uint32_t>(Dimensions.data())),
                              rtl::LoadLE<uint16_t>(Dimensions.data() + 8),
                              static_cast<int32_t>(rtl::LoadLE<uint32_t>(Dimensions.data() + 4)) - 1,
                              rtl::LoadLE<uint16_t>(Dimensions.data() + 10) - 1);
  // Comes after the loop, so that data sets read from the stream are counted before empty ones are
  // added.
  EnsureDefaults();
  if (bof) SetBof(std::move(bof));
}

// DIMENSIONS holding rows 0 and 5 and columns 0 and 3 gives rows 0 to 4 and columns 0 to 2, as the
// upper bounds are exclusive. With fewer than 12 bytes of it, the answer is the range from 0, 0 to
// 0, 0.
TXlsCellRange TWbChart::SeriesDataRange() const {
  return seriesDataRange_ ? *seriesDataRange_ : TXlsCellRange::Create(0, 0, 0, 0);
}

void TWbChart::EnsureDefaults() {
  TSheet::EnsureDefaults();
  if (PageSetup.PrintSize < 0) PageSetup.PrintSize = 3;
  // A chart sheet holds a data set for each of values (1), categories (2) and bubble sizes (3); the
  // ones it lacks come empty, in that order.
  const std::vector<TChartSIIndexRecord*> sets = ChartSeriesData(*this);
  if (sets.size() >= 3) return;
  for (int32_t index = 1; index <= 3; ++index) {
    bool present = false;
    for (const TChartSIIndexRecord* s : sets) present = present || s->Index() == index;
    // A sheet that brought only set 2 gets 1 and then 3 after it. Growing KeptRecords moves the
    // owning pointers, not the records, so the pointers in sets stay valid.
    if (!present) KeptRecords.push_back(TChartSIIndexRecord::Create(index));
  }
}

void TMacroSheet::LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain) {
  // The record becomes a flag and is not passed on to the base class.
  if (id == IntlId) {
    International = true;
    return;
  }
  TSheet::LoadRecord(id, std::move(data), std::move(chain));
}

void TWbUnsupportedSheet::LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof) {
  // Starts at 1 for the sheet's own BOF, which arrives separately as bof. The records up to and
  // including the matching EOF are kept.
  int32_t nesting = 1;
  while (nesting > 0) {
    std::vector<uint8_t> data;
    TContinueChain chain;
    int32_t id = stream.Next(data, chain);
    KeptRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
    if (id == TBOFRecord::BofId) ++nesting;
    if (id == Biff8Id::Eof) --nesting;
  }
  EnsureDefaults();
  if (bof) SetBof(std::move(bof));
}

std::vector<std::unique_ptr<TChartDef>> LoadEmbeddedCharts(const std::vector<TRecordPtr<TxBaseRecord>>& kept,
                                                           const TChartLoadContext& context) {
  std::vector<std::unique_ptr<TChartDef>> charts;
  for (size_t i = 0; i < kept.size(); ++i) {
    // The substream type is the 16-bit word at offset 2 of the BOF. Substreams of other kinds are
    // stepped through record by record, so a chart nested in one is still found.
    if (kept[i]->Id() != TBOFRecord::BofId ||
        rtl::ReadLEOr<uint16_t>(kept[i]->Data, 2) != Biff8BofKind::Chart)
      continue;
    // The substream up to its matching EOF (nested pairs included).
    size_t end = i + 1;
    // Leaves end one past the matching EOF: with the BOF at 4 and its EOF at 20, end is 21.
    for (int32_t nesting = 1; end < kept.size() && nesting > 0; ++end) {
      if (kept[end]->Id() == TBOFRecord::BofId) ++nesting;
      if (kept[end]->Id() == Biff8Id::Eof) --nesting;
    }
    for (size_t k = i; k < end; ++k) {
      if (kept[k]->Id() != TChartDef::ChartId) continue;
      auto def = std::make_unique<TChartDef>();
      def->Chart = LoadChartTreeOrDrop(kept, k, context, u"embedded chart");
      charts.push_back(std::move(def));
      break;
    }
    // The loop's own step then lands on the record after the EOF, so nothing inside is taken for a
    // second chart.
    i = end - 1;
  }
  return charts;
}

std::vector<std::unique_ptr<TChartDef>> LoadEmbeddedCharts(const TSheet& sheet,
                                                           const TChartLoadContext& context) {
  std::vector<std::unique_ptr<TChartDef>> charts = LoadEmbeddedCharts(sheet.Drawing.Records, context);
  for (auto& chart : LoadEmbeddedCharts(sheet.KeptRecords, context)) charts.push_back(std::move(chart));
  return charts;
}

TChartLoadContext ChartLoadContextOf(TWorkbookGlobals* globals, IFormulaWorkbook* workbook) {
  TChartLoadContext context;
  context.Workbook = workbook;
  context.Globals = globals;
  if (globals) {
    TFontRecordList* fonts = &globals->Styles.Fonts;
    context.FontCount = fonts->Count();
    // The callback holds a bare pointer into globals, so the context must not outlive them.
    // FontCount is the count at this moment and does not follow later additions.
    context.MarkFontNotShareable = [fonts](int32_t position) { fonts->MarkNotShareable(position); };
  }
  return context;
}

namespace {

// The OBJ of a drawing object whose substream holds a chart; nil for any other object.
TMsObj* ChartObjectOf(TEscherClientDataRecord* record) {
  auto* obj = dynamic_cast<TMsObj*>(record->ClientData.get());
  if (!obj || !obj->HasChart()) return nullptr;
  for (const auto& r : obj->ChartRecords())
    if (r && r->Id() == TChartDef::ChartId) return obj;
  return nullptr;
}

}  // namespace

const TChartDef* EmbeddedChartOfShape(const TSheet& sheet, const IDrawingShape& shape) {
  auto* drawing = dynamic_cast<TBiff8SheetDrawing*>(sheet.DrawingObjects.get());
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer());
  TEscherClientDataRecord* own = sp ? sp->FindClientData() : nullptr;
  if (!drawing || !own) return nullptr;
  // Found by the object that holds it: positions shift once an object is deleted.
  for (size_t i = 0; i < sheet.EmbeddedChartObjects.size() && i < sheet.EmbeddedCharts.size(); ++i) {
    // EmbeddedCharts can run on past the objects with charts that have none; those cannot be found
    // through a shape.
    if (sheet.EmbeddedChartObjects[i] != own) continue;
    const TChartDef* def = sheet.EmbeddedCharts[i].get();
    // A chart read as a tree counts only while its object still holds a CHART record; one with a
    // ChartSpace does not need it.
    return def && (def->ChartSpace || (def->Chart && ChartObjectOf(own))) ? def : nullptr;
  }
  return nullptr;
}

namespace {

// The client data of every shape inside the container (its own, its members').
void CollectClientData(const TEscherContainerRecord& container,
                       std::vector<const TEscherClientDataRecord*>& out, int32_t depth) {
  if (depth > 64) return;
  if (const auto* sp = dynamic_cast<const TEscherSpContainerRecord*>(&container))
    if (const TEscherClientDataRecord* own = sp->FindClientData()) out.push_back(own);
  for (int32_t i = 0; i < container.ContainedRecords.GetCount(); ++i)
    if (const auto* child =
            dynamic_cast<const TEscherContainerRecord*>(container.ContainedRecords.GetItem(i)))
      CollectClientData(*child, out, depth + 1);
}

}  // namespace

void TSheet::ForgetEmbeddedChartsIn(const TEscherContainerRecord& container) {
  // The container must still be intact here, as the client data records to look for are gathered
  // from it.
  std::vector<const TEscherClientDataRecord*> removed;
  CollectClientData(container, removed, 0);
  // Goes backwards, so that an erase shifts only entries already looked at. Both lists lose the
  // same index: when B goes from objects A, B, C, then C and its chart both move to 1.
  for (size_t i = EmbeddedChartObjects.size(); i-- > 0;) {
    if (std::find(removed.begin(), removed.end(), EmbeddedChartObjects[i]) == removed.end()) continue;
    EmbeddedChartObjects.erase(EmbeddedChartObjects.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < EmbeddedCharts.size())
      EmbeddedCharts.erase(EmbeddedCharts.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool TSheet::HasExternRefs() const {
  // The last loop below skips objects that hold a chart, so EmbeddedCharts has to be filled before
  // this is asked.
  for (const std::shared_ptr<TChartDef>& chart : EmbeddedCharts)
    if (chart && chart->UsesExternSheets()) return true;
  if (const auto* chartSheet = dynamic_cast<const TWbChart*>(this);
      chartSheet && chartSheet->ChartDef.UsesExternSheets())
    return true;
  for (const std::shared_ptr<TXlsxChartSpace>& chart : XlsxCharts)
    if (chart && chart->HasExternRefs()) return true;
  if (auto* drawing = dynamic_cast<TBiff8SheetDrawing*>(DrawingObjects.get())) {
    for (TEscherClientDataRecord* record : drawing->ObjectsInReadingOrder()) {
      // The charts of the objects answered above, from their read series.
      if (ChartObjectOf(record) || !record->ClientData) continue;
      if (record->ClientData->UsesExternSheets()) return true;
    }
  }
  return false;
}

std::vector<TRecordPtr<TxBaseRecord>>* EmbeddedChartRecordsOfShape(const TSheet& sheet,
                                                                   const IDrawingShape& shape) {
  // A chart found here proves that the shape is an sp container with client data, so both are used
  // below without a test.
  if (!EmbeddedChartOfShape(sheet, shape)) return nullptr;
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer());
  TMsObj* obj = ChartObjectOf(sp->FindClientData());
  // Points into the object's own list, so edits reach the object and not the tree already built in
  // EmbeddedCharts.
  return obj ? &obj->ChartRecordsForEdit() : nullptr;
}

void LoadEmbeddedChartsAtOpen(TSheet& sheet, IFormulaWorkbook* workbook) {
  sheet.EmbeddedCharts.clear();
  sheet.EmbeddedChartObjects.clear();
  const TChartLoadContext context = ChartLoadContextOf(sheet.Globals, workbook);
  auto* drawing = dynamic_cast<TBiff8SheetDrawing*>(sheet.DrawingObjects.get());
  if (drawing) {
    for (TEscherClientDataRecord* record : drawing->ObjectsInReadingOrder()) {
      TMsObj* obj = ChartObjectOf(record);
      if (!obj) continue;
      auto def = std::make_shared<TChartDef>();
      // The result is not tested: a chart without a tree still takes its place, so that both lists
      // grow together.
      def->LoadFromSubstream(obj->ChartRecords(), context);
      // The weak pointer keeps the object from holding the chart alive after the sheet drops it.
      // Once the chart is gone the answer is true, the cautious one.
      obj->ChartUsesExternSheets = [chart = std::weak_ptr<TChartDef>(def)] {
        const std::shared_ptr<TChartDef> read = chart.lock();
        return !read || read->UsesExternSheets();
      };
      sheet.EmbeddedCharts.push_back(std::move(def));
      sheet.EmbeddedChartObjects.push_back(record);
    }
  } else {
    // No object goes with these charts, so EmbeddedChartObjects stays empty.
    for (auto& def : LoadEmbeddedCharts(sheet.Drawing.Records, context))
      sheet.EmbeddedCharts.push_back(std::move(def));
  }
  // These come last because they have no object; placed earlier they would push the paired charts
  // off their indices.
  for (auto& def : LoadEmbeddedCharts(sheet.KeptRecords, context))
    sheet.EmbeddedCharts.push_back(std::move(def));
}

std::unique_ptr<TSheet> CreateSheetForSubstream(TWorkbookGlobals* globals, int32_t substreamType) {
  switch (substreamType) {
    case Biff8BofKind::Worksheet:
      return std::make_unique<TWorkSheet>(globals);
    case Biff8BofKind::Chart:
      return std::make_unique<TWbChart>(globals);
    case Biff8BofKind::MacroSheet:
      return std::make_unique<TMacroSheet>(globals);
    default:
      // An unknown substream type is not refused: its sheet keeps the records as they come.
      return std::make_unique<TWbUnsupportedSheet>(globals);
  }
}

}  // namespace workbook
