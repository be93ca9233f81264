// Copies of a sheet (into its own workbook or another one), emptying a sheet, and the hand-over of row
// and column settings from one sheet to another.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_sheet_drawing.h"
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
      to.Cells.CopyCell(source, r, col, r, col, 0);
      if (context.MapXF) to.Cells.SetCellXF(r, col, context.Map(source.GetCellXF(r, col)));
    }
  }
}

// Notes keep their author and text; their boxes belong to the drawing, which the copy leaves out.
void CopyNotes(const TSheet& from, TSheet& to) {
  for (int32_t r = 0; r < from.Notes.Count(); ++r) {
    for (int32_t i = 0; i < from.Notes.CountInRow(r); ++i) {
      int32_t col = 0;
      const TNoteRecord* note = from.Notes.NoteAt(r, i, col);
      if (!note) continue;
      TRecordPtr<TNoteRecord> copy = TNoteRecord::CreateNew(note->Author);
      copy->SetText(note->GetText());
      to.Notes.AddNote(r, col, std::move(copy));
    }
  }
}

void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
}

// A differential format of the source workbook as one of the destination's (an equal one is shared);
// -1 stays -1.
int32_t CopyDxf(int32_t index, const TWorkbookGlobals& from, TWorkbookGlobals& to) {
  if (index < 0 || &from == &to) return index;
  if (index >= from.Styles.Dxfs.Count()) return -1;
  TRecordPtr<TDXFRecord> dxf = RecordAs<TDXFRecord>(from.Styles.Dxfs.GetItem(index)->NewInstanceCopy());
  return to.Styles.Dxfs.FindOrAdd(std::move(dxf));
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
          Trace(u"A conditional format's rule names other sheets or names; the copy leaves it out.");
          continue;
        }
        rule.DxfIndex = CopyDxf(rule.DxfIndex, *from.Globals, *to.Globals);
        kept.push_back(std::move(rule));
      }
      if (kept.empty()) continue;
      format.Rules = std::move(kept);
    }
    to.ConditionalFormats.Add(std::move(format));
  }
}

// The top-level pictures of the drawing, each with its bytes (and SVG form), anchor, name and
// description. Shapes, groups, charts, controls and comment boxes are not copied.
void CopyPictures(const TSheet& from, TSheet& to) {
  if (!from.DrawingObjects) return;
  for (int32_t i = 0; i < from.DrawingObjects->ObjectCount(); ++i) {
    const IDrawingShape* shape = from.DrawingObjects->Object(i);
    if (!shape || shape->MemberCount() > 0 || !shape->HasPicture()) continue;
    const TDrawingPicture picture = shape->Picture(false, false);
    if (picture.Bytes.empty()) continue;
    auto object = std::make_unique<TXlsxDrawingObject>();
    object->Kind = TXlsxDrawingObjectKind::Picture;
    object->BlipFill.Bytes = picture.Bytes;
    object->BlipFill.Type = picture.Type;
    if (shape->HasSvg()) object->BlipFill.SvgBytes = shape->Picture(false, true).Bytes;
    object->Anchor = shape->Anchor();
    object->ShapeName = shape->Name();
    if (const IImageProperties p = shape->ImageProperties()) object->Description = p->Description;
    try {
      AddXlsxDrawingObject(to, std::move(object));
    } catch (const EVadiDazException& e) {
      Trace(u"A picture is left out of the sheet's copy: " + e.Message());
    }
  }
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
        *dxf = CopyDxf(*dxf, *from.Globals, *to.Globals);
      for (const std::unique_ptr<TXlsxTableColumn>& c : table->Columns)
        for (int32_t* dxf : {&c->HeaderRowDxfId, &c->DataDxfId, &c->TotalsRowDxfId})
          *dxf = CopyDxf(*dxf, *from.Globals, *to.Globals);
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
  CopyNotes(*this, *copy);
  copy->MergedCells.CopyFrom(MergedCells);
  copy->HLinks = HLinks;
  for (const THyperlinkRecords& h : Hyperlinks)
    copy->Hyperlinks.push_back({CopyRecord(h.Link), CopyRecord(h.ScreenTip)});
  copy->DataValidations = DataValidations;
  copy->SortAndFilter = std::move(*SortAndFilter.Clone());
  copy->CustomViews = std::move(*CustomViews.Clone());
  copy->Scenarios = std::move(*Scenarios.Clone());
  copy->QueryTables = std::move(*QueryTables.Clone());
  copy->DataConsolidation = std::move(*DataConsolidation.Clone());
  CopyConditionalFormats(*this, *copy);
  CopyPictures(*this, *copy);
  TTableRenames renames;
  CopyTables(*this, *copy, context, renames);
  RenameCopiedTableReferences(*copy, context, renames);
  // Not copied: comment boxes (no drawing of the model makes one; the notes keep text and author),
  // shapes, groups, controls and charts (their records and series formulas have no copy in the model).
  // The copy has no code name.
  copy->CodeName.clear();
  copy->EnsureDefaults();
  for (int32_t i = 0; i < copy->WindowCount(); ++i) copy->SetSheetSelected(i, false);
  return copy;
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
