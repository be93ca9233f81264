// Copies of a sheet (into its own workbook or another one), emptying a sheet, and the hand-over of row
// and column settings from one sheet to another.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/scope_exit.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/xlsx/custom_xml.h"

namespace workbook {

namespace {

template <class T>
TRecordPtr<T> CopyRecord(const TRecordPtr<T>& record) {
  if (!record) return nullptr;
  TRecordPtr<TBaseRecord> copy = record->NewInstanceCopy();
  return TRecordPtr<T>(static_cast<T*>(copy.release()));
}

void CopySheetGlobals(const TSheetGlobals& from, TSheetGlobals& to) {
  to.HasDefaultRowHeight = from.HasDefaultRowHeight;
  to.DefaultRowOptions = from.DefaultRowOptions;
  to.DefaultRowHeight = from.DefaultRowHeight;
  to.HasWsBool = from.HasWsBool;
  to.WsBool = from.WsBool;
  to.OptionFlags = from.OptionFlags;
  to.HasGuts = from.HasGuts;
  to.Guts = CopyRecord(from.Guts);
  to.Sync = CopyRecord(from.Sync);
  to.Lpr = CopyRecord(from.Lpr);
  to.HPageBreaks.Clear();
  to.HPageBreaks.CopyFrom(from.HPageBreaks);
  to.VPageBreaks.Clear();
  to.VPageBreaks.CopyFrom(from.VPageBreaks);
  to.PrintHeaders = from.PrintHeaders;
  to.PrintGridLines = from.PrintGridLines;
  to.GridSet = from.GridSet;
}

void CopyProtection(const TSheetProtection& from, TSheetProtection& to) {
  to.Protect = from.Protect;
  to.Password = from.Password;
  to.ObjProtect = from.ObjProtect;
  to.ScenProtect = from.ScenProtect;
  to.HasSheetProtection = from.HasSheetProtection;
  to.SheetProtectionFlags = from.SheetProtectionFlags;
  to.SheetProtectionData = from.SheetProtectionData;
  to.AlgorithmName = from.AlgorithmName;
  to.HashValue = from.HashValue;
  to.SaltValue = from.SaltValue;
  to.SpinCount = from.SpinCount;
  to.ProtectedRanges = from.ProtectedRanges.Clone();
}

// The settings every copy takes: sheet globals, page setup, background picture, protection and the
// windows (none of them selected).
void CopySettings(const TSheet& from, TSheet& to) {
  CopySheetGlobals(from.SheetGlobals, to.SheetGlobals);
  to.PageSetup = from.PageSetup;
  to.BackgroundPicture = CopyRecord(from.BackgroundPicture);
  CopyProtection(from.Protection, to.Protection);
  to.SheetExt = from.SheetExt;
  to.Windows.clear();
  for (const std::unique_ptr<TWindow>& w : from.Windows) to.Windows.push_back(w->Clone());
  for (int32_t i = 0; i < to.WindowCount(); ++i) to.SetSheetSelected(i, false);
}

void CopyColumns(const TSheet& from, TSheet& to, const TSheetCopyContext& context) {
  to.Columns.ColInfos.Clear();
  to.Columns.AutofitInfos.Clear();
  to.Columns.KeepTogetherInfos.Clear();
  to.Columns.UsesStandardWidth = from.Columns.UsesStandardWidth;
  to.Columns.CopyFrom(from.Columns);
  for (int32_t i = 0; i < to.Columns.ColInfos.GetCount(); ++i) {
    auto* info = static_cast<TColInfo*>(to.Columns.ColInfos.GetItem(i));
    info->XF = context.Map(info->XF);
  }
}

// Rows (their ROW records with the formats mapped) and cells, each cell's format mapped.
void CopyCells(const TSheet& from, TSheet& to, const TSheetCopyContext& context) {
  const TCellList& source = from.Cells;
  for (int32_t r = 0; r < source.Count(); ++r) {
    const TCellAndRowRecordList* row = source.CellRow(r);
    if (!row) continue;
    if (const TRowRecord* record = row->RowRecord()) {
      TRecordPtr<TRowRecord> rowCopy = RecordAs<TRowRecord>(record->NewInstanceCopy());
      rowCopy->XF = static_cast<uint16_t>(context.Map(rowCopy->XF));
      to.Cells.SetRowRecord(r, std::move(rowCopy));
    }
    for (int32_t i = 0; i < row->Count(); ++i) {
      const int32_t col = row->GetItem(i).Col();
      to.Cells.CopyCell(source, r, col, r, col, 0, true);
      if (context.MapXF) to.Cells.SetCellXF(r, col, context.Map(source.GetCellXF(r, col)));
    }
  }
}

// Object ids of the source's drawing objects and of their copies.
using TObjectIds = std::vector<std::pair<int32_t, int32_t>>;

int32_t CopiedObjectId(const TObjectIds& ids, int32_t id) {
  for (const auto& [from, to] : ids)
    if (from == id) return to;
  return -1;
}

// The chart records the copied chart objects keep (they are saved, and the charts are read again from
// them) name the fonts and number formats of the copy's workbook.
void TranslateCopiedCharts(TDrawing& drawing, const TObjectIds& ids, TRecordCopyContext& records) {
  if (records.SameWorkbook()) return;
  for (const auto& [from, to] : ids) {
    TEscherClientDataRecord* copied = drawing.FindClientDataByObjId(to);
    if (auto* obj = copied ? dynamic_cast<TMsObj*>(copied->ClientData.get()) : nullptr)
      TranslateCopiedChartRecords(obj->ChartRecordsForEdit(), &records);
  }
}

// Notes keep their author and text; a note whose box the drawing's copy carries names the copied box
// (the copy's notes are linked to their boxes once the drawing is in place).
void CopyNotes(const TSheet& from, TSheet& to, const TObjectIds& boxes) {
  for (int32_t r = 0; r < from.Notes.Count(); ++r) {
    for (int32_t i = 0; i < from.Notes.CountInRow(r); ++i) {
      int32_t col = 0;
      const TNoteRecord* note = from.Notes.NoteAt(r, i, col);
      if (!note) continue;
      TRecordPtr<TNoteRecord> copy = TNoteRecord::CreateNew(note->Author);
      copy->OptionFlags = note->OptionFlags;
      const int32_t box = note->ClientData() ? CopiedObjectId(boxes, note->ObjectId) : -1;
      if (box >= 0)
        copy->ObjectId = static_cast<uint16_t>(box);
      else
        copy->SetText(note->GetText());
      to.Notes.AddNote(r, col, std::move(copy));
    }
  }
}

void TraceSheetCopy(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
}

// A formula that names other sheets or defined names means something else in another workbook.
bool NamesOtherParts(const TRuleFormula& f) { return f.Parsed && UsesExternSheets(*f.Parsed, true); }

bool RuleFitsAnotherWorkbook(const TConditionalFormatRuleDXF& rule) {
  if (rule.UsesExternSheets || NamesOtherParts(rule.Formula1) || NamesOtherParts(rule.Formula2)) return false;
  for (const TConditionalFormatValueListDXF* values :
       {rule.DataBarDef ? &rule.DataBarDef->Values : nullptr,
        rule.IconSetDef ? &rule.IconSetDef->Values : nullptr,
        rule.ColorScaleDef ? &rule.ColorScaleDef->Values : nullptr}) {
    if (!values) continue;
    for (const TConditionalFormatValueObjectDXF& v : *values)
      if (v.UsesExternSheets || NamesOtherParts(v.Formula)) return false;
  }
  return true;
}

// Conditional formats with their rules; into another workbook their differential formats come along,
// and a rule whose formulas name other sheets or defined names is left out with a trace entry.
void CopyConditionalFormats(const TSheet& from, TSheet& to) {
  const bool other = from.Globals && to.Globals && from.Globals != to.Globals;
  for (int32_t i = 0; i < from.ConditionalFormats.Count(); ++i) {
    TConditionalFormatDXF format = from.ConditionalFormats.GetItem(i);
    if (other) {
      std::vector<TConditionalFormatRuleDXF> kept;
      for (TConditionalFormatRuleDXF& rule : format.Rules) {
        if (!RuleFitsAnotherWorkbook(rule)) {
          TraceSheetCopy(u"A conditional format's rule names other sheets or names; the copy leaves it out.");
          continue;
        }
        rule.DxfIndex = to.Globals->ImportDxf(*from.Globals, rule.DxfIndex);
        kept.push_back(std::move(rule));
      }
      if (kept.empty()) continue;
      format.Rules = std::move(kept);
    }
    to.ConditionalFormats.Add(std::move(format));
  }
}

// The record copies of a sheet copy see the fonts and formats of both workbooks.
class TGlobalsCopyContext final : public TRecordCopyContext {
 public:
  TGlobalsCopyContext(TWorkbookGlobals* source, TWorkbookGlobals* target, TFunctionCache* targetCache)
      : source_(source), target_(target), targetCache_(targetCache) {}
  bool SameWorkbook() const override { return !source_ || !target_ || source_ == target_; }
  int32_t CopyChartFontIndex(int32_t fontIndex) override {
    if (SameWorkbook()) return fontIndex;
    return target_->Styles.Fonts.FindOrAddFont(source_->Styles.Fonts.GetWbFont(fontIndex));
  }
  int32_t FindOrAddFormat(int32_t formatIndex) override {
    if (SameWorkbook()) return formatIndex;
    return target_->Styles.Formats.FindOrAddFormat(source_->Styles.Formats.GetFormatString(formatIndex));
  }
  TFunctionCache* TargetFunctionCache() override { return SameWorkbook() ? nullptr : targetCache_; }

 private:
  TWorkbookGlobals* source_;
  TWorkbookGlobals* target_;
  TFunctionCache* targetCache_;
};

// The palettes shapes copied from one sheet to the other pass between: none within one workbook.
TCopyPalettes ShapePalettes(const TSheet& from, const TSheet& to) {
  if (!from.Globals || !to.Globals || from.Globals == to.Globals) return {};
  return {&from.Globals->Styles, &to.Globals->Styles};
}

// A copy of a source workbook's drawings and comments begins: the shapes' copies of earlier copies no
// longer count. The stamp of this copy is given back.
TCopyStamp IncSourceChangeCount(TWorkbookGlobals* source) {
  if (!source) return UnsharedCopyStamp();
  source->CopyStamp.IncCopyCount();
  return source->CopyStamp;
}

// A chart copied inside a copy is an operation of its own: its records do not take the copies of the
// enclosing one, which goes on with its own stamp afterwards.
std::shared_ptr<TChartDef> CopyChart(const TChartDef& chart, TWorkbookGlobals* source,
                                     TRecordCopyContext& records) {
  if (!source) return std::shared_ptr<TChartDef>(chart.Clone(&records));
  const TCopyStamp saved = source->CopyStamp;
  source->CopyStamp.BeginNested();
  const rtl::TScopeExit restore([source, saved] { source->CopyStamp = saved; });
  return std::shared_ptr<TChartDef>(chart.Clone(&records));
}

// An .xls sheet's drawing: every top-level object of its escher drawing (a picture, a shape, a group
// with its members, a chart frame with its chart's records, a control, a comment box with its text)
// copied into the copy's drawing; then the charts of the copied chart objects. An object that cannot
// be copied is left out with a trace entry.
void CopyEscherDrawing(const TSheet& from, TSheet& to, TRecordCopyContext& records, TObjectIds& ids) {
  if (!to.Globals) return;
  if (!to.Globals->DrawingGroups) to.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  TDrawingGroup& group = to.Globals->DrawingGroups->Sheets;
  TShapeCopies copies(IncSourceChangeCount(from.Globals));
  copies.WholeDrawing = true;
  const TCopyPalettes palettes = ShapePalettes(from, to);
  for (int32_t i = 0; i < from.DrawingObjects->ObjectCount(); ++i) {
    const IDrawingShape* shape = from.DrawingObjects->Object(i);
    const TEscherContainerRecord* container = shape ? shape->EscherContainer() : nullptr;
    if (!container) continue;
    try {
      to.Drawing.CopyObject(group, *container, 0, 0, nullptr, &ids, &copies, &palettes);
    } catch (const EVadiDazException& e) {
      TraceSheetCopy(u"A drawing object is left out of the sheet's copy: " + e.Message());
    }
  }
  // Connectors stay joined to the copies of their shapes.
  try {
    to.Drawing.CopyRulesOfCopiedShapes(from.Drawing, copies);
  } catch (const EVadiDazException& e) {
    TraceSheetCopy(u"The rules of the drawing's shapes are left out of the sheet's copy: " + e.Message());
  }
  if (!to.Drawing.Tree()) return;
  TranslateCopiedCharts(to.Drawing, ids, records);
  to.DrawingObjects = NewBiff8SheetDrawing(to);
  for (size_t i = 0; i < from.EmbeddedCharts.size(); ++i) {
    const TEscherClientDataRecord* object =
        i < from.EmbeddedChartObjects.size() ? from.EmbeddedChartObjects[i] : nullptr;
    const int32_t copied = object ? CopiedObjectId(ids, object->GetObjId()) : -1;
    if (copied < 0) continue;
    const std::shared_ptr<TChartDef>& chart = from.EmbeddedCharts[i];
    to.EmbeddedCharts.push_back(chart ? CopyChart(*chart, from.Globals, records) : nullptr);
    to.EmbeddedChartObjects.push_back(to.Drawing.FindClientDataByObjId(copied));
  }
}

// An object of an xlsx sheet's drawing that lives in the escher drawing alone (a form control or an
// embedded object made from a legacy drawing or a control definition), copied into the other sheet's
// escher drawing at the offsets and joined to its drawing objects as the last one.
void CopyEscherObjectOfXlsx(TSheet& to, const IDrawingShape& shape, int32_t rowOffset, int32_t colOffset) {
  const TEscherContainerRecord* container = shape.EscherContainer();
  if (!container || !to.Globals) return;
  if (!to.Globals->DrawingGroups) to.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  TEscherContainerRecord* copy =
      to.Drawing.CopyObject(to.Globals->DrawingGroups->Sheets, *container, rowOffset, colOffset);
  if (!copy) return;
  if (!to.DrawingObjects) to.DrawingObjects = std::make_unique<TXlsxSheetDrawing>();
  if (auto* objects = dynamic_cast<TXlsxSheetDrawing*>(to.DrawingObjects.get())) {
    objects->SetEscherDrawing(&to.Drawing);
    objects->AddEscherObject(copy, &to.Drawing, &to.Globals->Styles.Fonts);
  }
}

// An xlsx sheet's drawing: every top-level object as its drawing part gave it (members, pictures,
// texts, control definitions) or, for a control, as its escher shape holds it, and a copy of each
// chart its frames show.
void CopyXlsxDrawing(const TSheet& from, TSheet& to, const TXlsxSheetDrawing& drawing,
                     const TSheetCopyContext& context) {
  to.ControlDefinitions = from.ControlDefinitions;
  for (int32_t i = 0; i < drawing.ObjectCount(); ++i) {
    try {
      if (std::unique_ptr<TXlsxDrawingObject> object = drawing.CopyOfObject(i))
        AddXlsxDrawingObject(to, std::move(object));
      else if (const IDrawingShape* shape = from.DrawingObjects->Object(i))
        CopyEscherObjectOfXlsx(to, *shape, 0, 0);
    } catch (const EVadiDazException& e) {
      TraceSheetCopy(u"A drawing object is left out of the sheet's copy: " + e.Message());
    }
  }
}

// The charts of an xlsx sheet (a chart sheet's own, those its drawing's frames show), each copied
// whole for the copy's place.
void CopyXlsxCharts(const TSheet& from, TSheet& to, const TSheetCopyContext& context) {
  TFunctionCache* cache = from.Globals != to.Globals ? context.DestFunctionCache : nullptr;
  for (const std::shared_ptr<TXlsxChartSpace>& chart : from.XlsxCharts) {
    std::shared_ptr<TXlsxChartSpace> copy =
        chart ? std::shared_ptr<TXlsxChartSpace>(chart->Clone(cache)) : nullptr;
    if (copy && context.DestSheetIndex >= 0) copy->SheetNumber = context.DestSheetIndex + 1;
    to.XlsxCharts.push_back(std::move(copy));
  }
  if (dynamic_cast<TXlsxSheetDrawing*>(to.DrawingObjects.get())) TieXlsxChartsToFrames(to);
}

// A chart sheet's own chart (its BIFF8 records; an xlsx chart sheet's chart is among its xlsx charts).
void CopyChartSheet(const TWbChart& from, TSheet& to, TRecordCopyContext& records) {
  auto* copy = dynamic_cast<TWbChart*>(&to);
  if (!copy) return;
  copy->ChartDef = std::move(*from.ChartDef.Clone(&records));
  copy->FormulaBook = from.FormulaBook;
  copy->KeptBeforeChart = from.KeptBeforeChart;
  copy->SetSeriesDataRange(from.SeriesDataRange());
}

// The tables a copy carries that took a new name: old name, new name.
using TTableRenames = std::vector<std::pair<std::u16string, std::u16string>>;

// Tables, each under a name no table of the destination workbook has (the registry makes it unique)
// and a new id; into another workbook their differential formats come along.
void CopyTables(const TSheet& from, TSheet& to, const TSheetCopyContext& context, TTableRenames& renames) {
  if (!to.Globals) return;
  for (int32_t i = 0; i < from.TableList.Count(); ++i) {
    std::unique_ptr<TXlsxTable> table = from.TableList.GetItem(i).Clone();
    table->SheetIndex = context.DestSheetIndex;
    table->Id = to.Globals->TableCache.NextId();
    if (from.Globals && from.Globals != to.Globals) {
      for (int32_t* dxf :
           {&table->HeaderRowDxfId, &table->DataDxfId, &table->TotalsRowDxfId, &table->HeaderRowBorderDxfId,
            &table->TableBorderDxfId, &table->TotalsRowBorderDxfId})
        *dxf = to.Globals->ImportDxf(*from.Globals, *dxf);
      for (const std::unique_ptr<TXlsxTableColumn>& c : table->Columns)
        for (int32_t* dxf : {&c->HeaderRowDxfId, &c->DataDxfId, &c->TotalsRowDxfId})
          *dxf = to.Globals->ImportDxf(*from.Globals, *dxf);
    }
    const std::u16string before = table->DisplayName;
    to.TableList.Add(std::move(table));
    TXlsxTable& added = to.TableList.Last();
    to.Globals->TableCache.AddTable(added, nullptr);
    if (added.DisplayName != before) renames.emplace_back(before, added.DisplayName);
  }
  to.SyncTableStyles();
}

// Points the structured references of a formula that name a table the copy carries under a new name
// at that name. Each reference is looked at once, so a new name that is also the old name of another
// copied table is not renamed again; references to a table of another workbook stay.
void RenameCopiedTables(TParsedTokenList* tokens, const TTableRenames& renames) {
  if (!tokens) return;
  for (TBaseParsedToken* token : tokens->Tokens()) {
    if (!token || token->GetKindId() != ptg::StructRef) continue;
    auto* reference = static_cast<TStructRefToken*>(token);
    if (reference->ExternSheet >= 0) continue;
    for (const auto& [oldName, newName] : renames) {
      if (!StrEqualsMode(reference->TableName, oldName, 1)) continue;
      reference->TableName = newName;
      break;
    }
  }
}

// The copy's formulas, and the names of its scope in the destination (those at the place the copy
// will take), name the copied tables.
void RenameCopiedTableReferences(TSheet& copy, const TSheetCopyContext& context,
                                 const TTableRenames& renames) {
  if (renames.empty()) return;
  TCellList& cells = copy.Cells;
  for (int32_t r = 0; r < cells.Count(); ++r) {
    TCellAndRowRecordList* row = cells.CellRow(r);
    for (int32_t i = 0; row != nullptr && i < row->Count(); ++i) {
      TFormulaCellRecord* f = row->At(i).FormulaRecord();
      if (f == nullptr) continue;
      RenameCopiedTables(f->Tokens(), renames);
      RenameCopiedTables(f->ArrayTokens(), renames);
    }
  }
  if (context.DestSheetIndex < 0 || !copy.Globals) return;
  TNameRecordList& names = copy.Globals->Names;
  for (int32_t i = 0; i < names.Count(); ++i) {
    TNameRecord* name = names.GetItem(i);
    if (name->SheetIndex == context.DestSheetIndex) RenameCopiedTables(&name->Tokens(), renames);
  }
}

std::unique_ptr<TSheet> MakeCopyShell(const TSheet& from, TSheetCopyContext& context) {
  TWorkbookGlobals* globals = context.DestGlobals ? context.DestGlobals : from.Globals;
  std::unique_ptr<TSheet> copy = from.CreateSameKind(globals, NewRandomGuid());
  if (context.DestWorkbook)
    copy->FormulaFactory.SetWorkbook(context.DestWorkbook, context.DestSheetIndex + 1);
  if (!context.DestSheet) context.DestSheet = copy.get();
  return copy;
}

}  // namespace

std::unique_ptr<TSheet> TSheet::CreateSameKind(TWorkbookGlobals* globals, const TGuid& guid) const {
  std::unique_ptr<TSheet> sheet;
  switch (SheetType()) {
    case TSheetType::Macro:
      sheet = std::make_unique<TMacroSheet>(globals);
      break;
    case TSheetType::Chart:
      sheet = std::make_unique<TWbChart>(globals);
      break;
    case TSheetType::Other:
      sheet = std::make_unique<TWbUnsupportedSheet>(globals);
      break;
    default:
      sheet = std::make_unique<TWorkSheet>(globals);
      break;
  }
  sheet->Guid = guid;
  return sheet;
}

std::unique_ptr<TSheet> TSheet::CopyTo(TSheetCopyContext& context) const {
  std::unique_ptr<TSheet> copy = MakeCopyShell(*this, context);
  CopySettings(*this, *copy);
  CopyColumns(*this, *copy, context);
  CopyCells(*this, *copy, context);
  TGlobalsCopyContext records(Globals, copy->Globals, context.DestFunctionCache);
  TObjectIds objectIds;
  if (dynamic_cast<const TBiff8SheetDrawing*>(DrawingObjects.get()))
    CopyEscherDrawing(*this, *copy, records, objectIds);
  else if (const auto* xlsx = dynamic_cast<const TXlsxSheetDrawing*>(DrawingObjects.get()))
    CopyXlsxDrawing(*this, *copy, *xlsx, context);
  CopyXlsxCharts(*this, *copy, context);
  CopyNotes(*this, *copy, objectIds);
  copy->LinkNotes();
  if (const auto* chartSheet = dynamic_cast<const TWbChart*>(this))
    CopyChartSheet(*chartSheet, *copy, records);
  copy->MergedCells.CopyFrom(MergedCells);
  copy->HLinks = HLinks;
  for (const THyperlinkRecords& h : Hyperlinks)
    copy->Hyperlinks.push_back({CopyRecord(h.Link), CopyRecord(h.ScreenTip), h.Parsed});
  copy->DataValidations = DataValidations;
  // The copy's drawing objects are numbered anew: the drop-down object of the validations is made again.
  copy->DataValidations.ClearDropDownObject();
  copy->SortAndFilter = std::move(*SortAndFilter.Clone());
  copy->SlicerList = SlicerList;
  copy->TableSlicerList = TableSlicerList;
  copy->KeptElements = CloneFutureStorage(KeptElements.get());
  copy->WorksheetExtLst = CloneFutureStorage(WorksheetExtLst.get());
  copy->CustomViews = std::move(*CustomViews.Clone());
  copy->Scenarios = std::move(*Scenarios.Clone());
  copy->QueryTables = std::move(*QueryTables.Clone());
  copy->DataConsolidation = std::move(*DataConsolidation.Clone());
  CopyConditionalFormats(*this, *copy);
  TTableRenames renames;
  CopyTables(*this, *copy, context, renames);
  RenameCopiedTableReferences(*copy, context, renames);
  // The copy has no code name.
  copy->CodeName.clear();
  copy->EnsureDefaults();
  for (int32_t i = 0; i < copy->WindowCount(); ++i) copy->SetSheetSelected(i, false);
  return copy;
}

void TSheet::ReplaceTablesFrom(const TSheet& other, int32_t sheetIndex) {
  if (&other == this || !Globals) return;
  for (int32_t i = 0; i < TableList.Count(); ++i) Globals->TableCache.Remove(TableList.GetItem(i).Name);
  TableList.Clear();
  TSheetCopyContext context;
  context.DestGlobals = Globals;
  context.DestSheetIndex = sheetIndex;
  TTableRenames renames;
  CopyTables(other, *this, context, renames);
  RenameCopiedTableReferences(*this, context, renames);
}

void TSheet::CopyTablesInRange(const TXlsCellRange& range, int32_t rowOffset, int32_t colOffset,
                               int32_t sheetIndex) {
  if (!Globals || (rowOffset == 0 && colOffset == 0)) return;
  const int32_t count = TableList.Count();
  for (int32_t i = 0; i < count; ++i) {
    const TXlsxTable& table = TableList.GetItem(i);
    const TXlsCellRange r = table.GetRange();
    if (!range.HasCell(r.Top, r.Left) || !range.HasCell(r.Bottom, r.Right)) continue;
    const int64_t lastRow = int64_t{r.Bottom} + rowOffset, lastCol = int64_t{r.Right} + colOffset;
    if (int64_t{r.Top} + rowOffset < 0 || int64_t{r.Left} + colOffset < 0 ||
        lastRow > WbConsts::MaxRowIndex || lastCol > WbConsts::MaxColumnIndex)
      continue;
    const TXlsCellRange moved = TXlsCellRange::Create(
        r.Top + rowOffset, r.Left + colOffset, static_cast<int32_t>(lastRow), static_cast<int32_t>(lastCol));
    bool overlaps = false;
    for (int32_t k = 0; k < TableList.Count() && !overlaps; ++k) {
      const TXlsCellRange o = TableList.GetItem(k).GetRange();
      overlaps =
          o.Top <= moved.Bottom && moved.Top <= o.Bottom && o.Left <= moved.Right && moved.Left <= o.Right;
    }
    if (overlaps) continue;
    std::unique_ptr<TXlsxTable> copy = table.Clone();
    copy->SetRange(moved);
    if (copy->HasAutoFilter && !copy->AutoFilterRange.IsNull())
      copy->AutoFilterRange = TXlsCellRange::Create(
          copy->AutoFilterRange.Top + rowOffset, copy->AutoFilterRange.Left + colOffset,
          copy->AutoFilterRange.Bottom + rowOffset, copy->AutoFilterRange.Right + colOffset);
    copy->SheetIndex = sheetIndex;
    copy->Id = Globals->TableCache.NextId();
    copy->SourceName = table.DisplayName;
    TableList.Add(std::move(copy));
    Globals->TableCache.AddTable(TableList.Last(), nullptr);
  }
  SyncTableStyles();
}

void TSheet::CopyObjectsFrom(const TSheet& other, const TXlsCellRange& range, int32_t rowOffset,
                             int32_t colOffset, bool all, int32_t limit) {
  if (!other.DrawingObjects || !Globals) return;
  const auto lies = [&](const IDrawingShape& shape) {
    const TClientAnchor a = shape.Anchor();
    if (!a.HasValue() || a.InChartCoordinates || shape.IsCommentBox()) return false;
    return range.HasCell(a.Row1, a.Col1) && (all || range.HasCell(a.Row2, a.Col2));
  };
  std::vector<int32_t> chosen;
  const int32_t count = other.DrawingObjects->ObjectCount();
  for (int32_t i = 0; i < (limit >= 0 ? std::min(limit, count) : count); ++i)
    if (const IDrawingShape* shape = other.DrawingObjects->Object(i); shape && lies(*shape))
      chosen.push_back(i);
  if (chosen.empty()) return;
  if (dynamic_cast<const TBiff8SheetDrawing*>(other.DrawingObjects.get()) &&
      (!DrawingObjects || dynamic_cast<TBiff8SheetDrawing*>(DrawingObjects.get()))) {
    if (!Globals->DrawingGroups) Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
    TGlobalsCopyContext records(other.Globals, Globals, nullptr);
    TObjectIds ids;
    std::vector<std::shared_ptr<TChartDef>> charts;
    TShapeCopies copies(IncSourceChangeCount(other.Globals));
    const TCopyPalettes palettes = ShapePalettes(other, *this);
    for (int32_t i : chosen) {
      const TEscherContainerRecord* container = other.DrawingObjects->Object(i)->EscherContainer();
      if (!container) continue;
      try {
        Drawing.CopyObject(Globals->DrawingGroups->Sheets, *container, rowOffset, colOffset, nullptr, &ids,
                           &copies, &palettes);
      } catch (const EVadiDazException& e) {
        TraceSheetCopy(u"A drawing object is left out of the copied range: " + e.Message());
      }
    }
    try {
      Drawing.CopyRulesOfCopiedShapes(other.Drawing, copies);
    } catch (const EVadiDazException& e) {
      TraceSheetCopy(u"The rules of the copied shapes are left out of the copied range: " + e.Message());
    }
    TranslateCopiedCharts(Drawing, ids, records);
    if (!DrawingObjects && Drawing.Tree())
      DrawingObjects = NewBiff8SheetDrawing(*this);
    else if (auto* drawing = dynamic_cast<TBiff8SheetDrawing*>(DrawingObjects.get()))
      drawing->Refresh();
    // The charts of the copied chart objects.
    const size_t known = other.EmbeddedCharts.size();
    for (size_t i = 0; i < known; ++i) {
      const TEscherClientDataRecord* object =
          i < other.EmbeddedChartObjects.size() ? other.EmbeddedChartObjects[i] : nullptr;
      const int32_t copied = object ? CopiedObjectId(ids, object->GetObjId()) : -1;
      if (copied < 0 || !other.EmbeddedCharts[i]) continue;
      std::shared_ptr<TChartDef> chart = CopyChart(*other.EmbeddedCharts[i], other.Globals, records);
      if (chart->Chart) chart->Chart->Cache().ArrangeCopyRowsAndCols(rowOffset, colOffset);
      EmbeddedCharts.push_back(std::move(chart));
      EmbeddedChartObjects.push_back(Drawing.FindClientDataByObjId(copied));
    }
    return;
  }
  const auto* source = dynamic_cast<const TXlsxSheetDrawing*>(other.DrawingObjects.get());
  if (!source || (DrawingObjects && !dynamic_cast<TXlsxSheetDrawing*>(DrawingObjects.get()))) {
    TraceSheetCopy(
        u"The drawing objects of the copied range are left out: the two sheets' drawings are of different "
        u"kinds.");
    return;
  }
  for (int32_t i : chosen) {
    std::unique_ptr<TXlsxDrawingObject> object = source->CopyOfObject(i);
    if (!object) {
      try {
        CopyEscherObjectOfXlsx(*this, *other.DrawingObjects->Object(i), rowOffset, colOffset);
      } catch (const EVadiDazException& e) {
        TraceSheetCopy(u"A drawing object is left out of the copied range: " + e.Message());
      }
      continue;
    }
    TClientAnchor& a = object->Properties->Anchor;
    a.Row1 = std::clamp(a.Row1 + rowOffset, 0, WbConsts::MaxRowIndex);
    a.Row2 = std::clamp(a.Row2 + rowOffset, 0, WbConsts::MaxRowIndex);
    a.Col1 = std::clamp(a.Col1 + colOffset, 0, WbConsts::MaxColumnIndex);
    a.Col2 = std::clamp(a.Col2 + colOffset, 0, WbConsts::MaxColumnIndex);
    // A chart frame's copy shows a copy of the chart.
    std::shared_ptr<TXlsxChartSpace> chart;
    if (auto* frames = const_cast<TXlsxSheetDrawing*>(source))
      chart = frames->ChartOf(other.DrawingObjects->Object(i));
    try {
      AddXlsxDrawingObject(*this, std::move(object));
    } catch (const EVadiDazException& e) {
      TraceSheetCopy(u"A drawing object is left out of the copied range: " + e.Message());
      continue;
    }
    if (!chart) continue;
    std::shared_ptr<TXlsxChartSpace> copy(chart->Clone(nullptr));
    copy->ArrangeCopyRange(rowOffset, colOffset);
    auto* drawing = static_cast<TXlsxSheetDrawing*>(DrawingObjects.get());
    drawing->SetChartOf(drawing->Object(drawing->ObjectCount() - 1), copy);
    XlsxCharts.push_back(std::move(copy));
  }
}

std::unique_ptr<TSheet> TSheet::CreatePartialCopy(TSheetCopyContext& context) const {
  std::unique_ptr<TSheet> copy = MakeCopyShell(*this, context);
  CopySettings(*this, *copy);
  copy->Columns.DefColWidthChars = Columns.DefColWidthChars;
  copy->Columns.StandardWidth = Columns.StandardWidth;
  copy->EnsureDefaults();
  return copy;
}

void TSheet::ClearContents() {
  Cells.Clear();
  Notes.Clear();
  DrawingObjects.reset();
  EmbeddedCharts.clear();
  EmbeddedChartObjects.clear();
  // A worksheet's xlsx charts are those its frames show; a chart sheet keeps its own.
  if (!IsChartSheet()) XlsxCharts.clear();
  for (TDrawing* d : {&Drawing, &HeaderImages}) d->Clear();
  if (Globals)
    for (int32_t i = 0; i < TableList.Count(); ++i) Globals->TableCache.Remove(TableList.GetItem(i).Name);
  TableList.Clear();
  Tables.clear();
}

std::unique_ptr<TSheet> TSheet::RecreateEmpty() {
  ClearContents();
  const std::u16string codeName = CodeName;
  std::unique_ptr<TSheet> sheet = CreateSameKind(Globals, Guid);
  sheet->EnsureDefaults();
  sheet->CodeName = codeName;
  return sheet;
}

void TSheet::TakeRowColFormatsFrom(TSheet& other) {
  if (&other == this) return;
  SheetGlobals.HasDefaultRowHeight = other.SheetGlobals.HasDefaultRowHeight;
  SheetGlobals.DefaultRowOptions = other.SheetGlobals.DefaultRowOptions;
  SheetGlobals.DefaultRowHeight = other.SheetGlobals.DefaultRowHeight;
  other.SheetGlobals.HasDefaultRowHeight = false;
  Columns.ColInfos.Clear();
  Columns.AutofitInfos.Clear();
  Columns.KeepTogetherInfos.Clear();
  Columns.CopyFrom(other.Columns);
  // The rows keep their numbers: this sheet's own rows make way, and the other sheet keeps none.
  Cells.Clear();
  Cells.TakeRowsFrom(other.Cells);
  other.Cells.Clear();
  if (other.Windows.empty()) return;
  EnsureWindow();
  TWindow& from = *other.Windows.front();
  TWindow& to = *Windows.front();
  to.TakeWindow2AndPane(from);
  to.Selection = std::move(from.Selection);
}

}  // namespace workbook
