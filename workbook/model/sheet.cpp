/*
 * Loads, saves and completes one sheet. Loading takes records from a stream until the EOF record
 * is stored; each is offered in turn to the parts that may claim it, and a switch handles the
 * rest. FinishLoad then hands over the conditional formats, loads the drawing, links the notes to
 * it and fills in defaults. For several record kinds TolerantLoading decides whether a bad record
 * raises or is reported and passed over. Saving and size counting run through the same section
 * writer, and the last methods look after the window list and row measures.
 */
#include "workbook/model/sheet.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_records.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/code_name.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"
#include "workbook/xlsx/custom_xml.h"

namespace workbook {

TSheet::TSheet(TWorkbookGlobals* globals, bool isMacroSheet)
    : Globals(globals), Cells(globals, &Columns, &SheetGlobals, isMacroSheet) {
  Windows.push_back(std::make_unique<TWindow>());
  Cells.SetFormulaFactory(&FormulaFactory);
  // The drawing holds the address of a member of this sheet, so it is good only while the sheet
  // stays where it was built.
  Drawing.SheetSizes = &AnchorSizes;
  Guid = NewRandomGuid();
}

int64_t TSheetAnchorSizes::ColumnWidth(int32_t col) const { return sheet_.GetColWidth(col, true); }
int64_t TSheetAnchorSizes::RowHeight(int32_t row) const { return sheet_.GetRowHeight(row, true); }

TSheet::~TSheet() {
  // The drawing objects tell the sheet's chart lists of objects they lose, and the notes still take
  // their boxes out of them while the sheet goes, after those lists: the drawing tells no one then.
  if (auto* drawing = dynamic_cast<TBiff8SheetDrawing*>(DrawingObjects.get())) drawing->SetOnRemove(nullptr);
  if (auto* drawing = dynamic_cast<TXlsxSheetDrawing*>(DrawingObjects.get()))
    drawing->SetOnChartRemoved(nullptr);
}

void TSheet::LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof) {
  // LoadRecord stores the EOF record, which ends this loop. If the stream runs out before one
  // comes, Next raises.
  while (!Eof()) {
    std::vector<uint8_t> data;
    TContinueChain chain;
    int32_t id = stream.Next(data, chain);
    LoadRecord(id, std::move(data), std::move(chain));
    // Set after the load, so that while a record is being loaded LastRecordId still names the one
    // before it. The screen tip case depends on this.
    LastRecordId = id;
  }
  FinishLoad(std::move(bof));
}

void TSheet::FinishLoad(TRecordPtr<TBOFRecord> bof) {
  if (condFmtLoader_) {
    condFmtLoader_->FinishInto(Globals->Styles.Dxfs, ConditionalFormats);
    condFmtLoader_.reset();
  }
  // The drawing has to be loaded before LinkNotes, which returns at once when there are no drawing
  // objects.
  if (SheetType() == TSheetType::Worksheet) LoadDrawingObjects();
  LinkNotes();
  EnsureDefaults();
  if (bof) SetBof(std::move(bof));
}

// The order of the tests matters: the first part that claims a record ends the search. Those
// offered it by reference before the switch must leave data and chain whole when they decline,
// because the next one reads the same bytes.
void TSheet::LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain) {
  if (IsSkippedBiff8Record(id)) return;
  // Validations are read against the workbook once it is loaded; the records stay kept as read.
  if (id == Biff8Id::Dv) DataValidations.KeepBiff8Record(data);
  if (id == Biff8Id::DVal) {
    if (data.size() >= TDValRecord::KeptSize) {
      DataValidations.KeepBiff8Header(data);
    } else {
      // Too short to hold the settings: the validations go on without a header of the file's.
      if (!TolerantLoading) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord), u"DVAL"));
    }
  }
  if (id == Biff8Id::Feat) {
    // A feature record may run on into CONTINUE records: read as one body.
    for (const TContinueRecord* c = chain.get(); c != nullptr; c = c->Continue())
      data.insert(data.end(), c->Data.begin(), c->Data.end());
    // The chain's bytes are now part of data; left in place, the chain would carry them a second
    // time.
    chain.reset();
  }
  if (LoadViewRecord(id, data, chain)) return;
  if (Globals && Globals->CalcOptions.LoadRecord(id, data)) return;
  if (Columns.LoadRecord(id, data)) return;
  if (SheetGlobals.LoadRecord(id, data)) {
    if (id == TSheetGlobals::WsBoolId && SheetGlobals.IsDialog()) {
      Columns.UsesStandardWidth = false;
      Columns.DialogSheetWidths = false;
    }
    return;
  }
  if (PageSetup.LoadRecord(id, data, chain)) return;
  const bool condFmt = id == TCondFmtRecord::CondFmtId || id == TCondFmtRecord::CondFmt12Id ||
                       id == TCFRecord::CFId || id == TCF12Record::CF12Id || id == TCFExRecord::CFExId;
  // Without Globals there are no workbook formats to read against, so these records go on to the
  // switch and are kept raw. The loader is made at the first such record and lives until
  // FinishLoad, because a rule record belongs to the header record before it.
  if (condFmt && Globals) {
    if (!condFmtLoader_) condFmtLoader_ = std::make_unique<TBiff8CondFmtLoader>(Globals->Styles.Formats);
    // Loading strictly a record out of place or that cannot be read ends the load; tolerantly its
    // format is dropped with an error-trace entry.
    if (TolerantLoading)
      condFmtLoader_->LoadRecordTolerant(id, data, chain);
    else
      condFmtLoader_->LoadRecord(id, data, chain);
    return;
  }
  switch (id) {
    case Biff8Id::Eof:
      SetEof(MakeRecord<TxBaseRecord>(id, std::move(data)));
      return;
    case Biff8Id::Row: {
      // The row index is read straight from the first two bytes, so they must be there. Bytes 05
      // 00 give row 5, counted from 0.
      if (data.size() < 2) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      int32_t row = rtl::LoadLE<uint16_t>(data.data());
      Cells.SetRowRecord(row, TRowRecord::CreateFromBiff(data, &Cells.Arena()));
      return;
    }
    case Biff8Id::Dimensions:
      Dimensions = std::move(data);
      return;
    case TWindow::Window2Id: {
      // The constructor's window takes the first WINDOW2 record, and each later one opens a new
      // window. The zoom, pane and selection records that follow go to the last window, so two
      // WINDOW2 records give two windows, each with its own settings.
      if (Windows.empty() || GetCurrentWindow().HasWindow2()) AddWindow();
      Windows.back()->SetWindow2(data, SheetType() == TSheetType::Chart);
      return;
    }
    case TWindow::SclId:
      GetCurrentWindow().SetScl(data);
      return;
    case TWindow::PlvId:
      GetCurrentWindow().SetPlv(data);
      return;
    case TWindow::PaneId:
      GetCurrentWindow().SetPane(data);
      return;
    case TWindow::SelectionId:
      GetCurrentWindow().AddSelection(data);
      return;
    case TMergedCellList::MergedCellsId: {
      TxBaseRecord record(id, std::move(data), std::move(chain));
      MergedCells.LoadFromRecord(&record);
      return;
    }
    case Biff8Id::CodeName:
      // The name may run on into CONTINUE records.
      CodeName = TCodeNameRecord(id, std::move(data), std::move(chain)).GetName();
      return;
    case Biff8Id::SheetExt:
      SheetExt = std::move(data);
      return;
    case Biff8Id::HLink: {
      // The link is read now: a record that cannot be read ends a strict load; loading tolerantly it
      // is kept as read (and written back so) but makes no link.
      THyperlinkRecords records{MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)), nullptr, {}};
      TSheetHyperLink link;
      std::u16string reason;
      // data has been moved into the kept record by now, so the link is parsed from there.
      if (ReadBiff8HyperLink(records.Link->Data, nullptr, link, reason)) {
        records.Parsed = std::move(link);
      } else {
        if (!TolerantLoading) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
        ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
            XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords, reason), u"HLINK"));
      }
      Hyperlinks.push_back(std::move(records));
      return;
    }
    case Biff8Id::HLinkTooltip:
      // A tip belongs to the link record directly before it, and a link takes only one. A link
      // that could not be parsed still keeps its tip record, but there is no parsed link to put
      // the text on.
      if (LastRecordId == Biff8Id::HLink && !Hyperlinks.empty() && !Hyperlinks.back().ScreenTip) {
        THyperlinkRecords& records = Hyperlinks.back();
        records.ScreenTip = MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain));
        if (records.Parsed) ReadBiff8ScreenTip(records.ScreenTip->Data, records.Parsed->Link);
        return;
      }
      if (!TolerantLoading) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      ReportRecoverableError(std::make_unique<TRecoveryInvalidNameError>(
          FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords), u"SCREENTIP", -1, u""));
      return;
    case Biff8Id::Bitmap: {
      const TRecordPtr<TxBaseRecord> record = MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain));
      BackgroundPicture = TBgPicRecord::Create(*record);
      return;
    }
    case Biff8Id::Note:
      LoadNote(data);
      return;
    case TScenarios::ScenManId:
      Scenarios.ScenarioManager = MakeRecord<TScenManRecord>(std::move(data), std::move(chain));
      return;
    case TScenarios::ScenarioId:
      Scenarios.ScenarioRecords.push_back(MakeRecord<TScenarioRecord>(std::move(data), std::move(chain)));
      return;
    case TDConn::DConId:
      DataConsolidation.ConsolidationRecord = MakeRecord<TDConRecord>(std::move(data), std::move(chain));
      return;
    case TDConn::DConRefId:
    case TDConn::DConNameId:
    case TDConn::DConBinId:
      DataConsolidation.SourceRecords.push_back(
          MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return;
    default:
      // Whatever nothing above claimed is kept with its CONTINUE records, in the order of the
      // file.
      KeptRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return;
  }
}

void TSheet::SaveToStream(IRecordWriter& writer, ICFRuleWriter* rules, const TSaveData* save) {
  SaveSheetSection(*this, writer, nullptr, rules, save);
}

void TSheet::SaveRangeToStream(IRecordWriter& writer, const TXlsCellRange& range, ICFRuleWriter* rules,
                               const TSaveData* save) {
  SaveSheetSection(*this, writer, &range, rules, save);
}

// Runs a real save into a writer that only counts, so the size follows the save code without a
// second set of rules. A null range measures the whole sheet.
int64_t TSheet::SectionSize(const TXlsCellRange* range, ICFRuleWriter* rules, const TSaveData* save) {
  TSizeCountingWriter counter;
  SaveSheetSection(*this, counter, range, rules, save);
  return counter.Size;
}

void TSheet::LoadNote(const std::vector<uint8_t>& data) {
  try {
    TRecordPtr<TNoteRecord> note = TNoteRecord::CreateFromBiff(data);
    Notes.AddNote(rtl::LoadLE<uint16_t>(data.data()), rtl::LoadLE<uint16_t>(data.data() + 2),
                  std::move(note));
  } catch (const EVadiDazXlsAdapterException& e) {
    // Only adapter errors can be passed over; other exceptions leave the load even when it is
    // tolerant.
    if (!TolerantLoading) throw;
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(e.Message(), u"NOTE"));
  }
}

void TSheet::LinkNotes() {
  if (!DrawingObjects) return;
  std::vector<std::pair<int32_t, int32_t>> missing;
  Notes.FixUp(DrawingObjects.get(), &missing);
  // Rows and columns count from 0 here, and the report names the cell as users see it: row 4,
  // column 2 becomes "NOTE C5".
  for (const auto& [row, col] : missing)
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        FormatXlsAdapterMessage(TXlsAdapterError::ErrorLoadingEscherRecord),
        u"NOTE " + ColumnToLetters(col + 1) + rtl::IntToStr(row + 1)));
}

// The cell comes from where the note now sits in the list, its row index and column, so the
// anchors follow notes that have moved. Rows without a list are passed over.
void TSheet::NotesToDrawing() {
  for (int32_t row = 0; row < Notes.Count(); ++row) {
    const TBaseRowColRecordList* list = Notes.RowOrNull(row);
    if (list == nullptr) continue;
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* note = dynamic_cast<TNoteRecord*>(list->At(i).Record()))
        note->UpdateAnchorIfAny(row, list->At(i).Col());
  }
}

// SectionSize is not const because the section writer takes a sheet it may change, hence the cast.
int64_t TSheet::TotalSize() const { return const_cast<TSheet*>(this)->SectionSize(nullptr); }

void TSheet::FixRows() {
  const bool has = SheetGlobals.HasDefaultRowHeight;
  Cells.FixRows(has ? SheetGlobals.DefaultRowHeight : 255, has ? SheetGlobals.DefaultRowOptions : 0, &Notes);
}

// Recomputes the outline depth only when it is marked stale. A row's level is the low three bits
// of its flags, so it runs from 0 to 7: flags 0x43 give level 3. Rows without a record add
// nothing, and the mark is cleared last, so an exception on the way leaves the work still due.
void TSheet::FixGuts() {
  TGutsRecord* guts = SheetGlobals.Guts.get();
  if (!guts || !guts->NeedsRecalc) return;
  int32_t deepest = 0;
  for (int32_t row = 0; row < Cells.Count(); ++row)
    if (TCellAndRowRecordList* r = Cells.CellRow(row))
      if (const TRowRecord* record = r->RowRecord()) deepest = std::max(deepest, record->Flags & 7);
  guts->SetRowOutlineLevels(deepest);
  Columns.UpdateGutsColLevel(*guts);
  guts->NeedsRecalc = false;
}

// BOF, EOF and the first window are made only where absent, so what the file brought stays. The
// loop at the end covers windows that exist but never got a WINDOW2 record, such as the
// constructor's.
void TSheet::EnsureDefaults() {
  if (!Bof()) SetBof(TBOFRecord::CreateForSheetType(static_cast<int32_t>(SheetType())));
  if (!Eof()) SetEof(MakeRecord<TxBaseRecord>(Biff8Id::Eof, std::vector<uint8_t>{}));
  SheetGlobals.EnsureDefaults();
  EnsureWindow();
  for (const auto& w : Windows)
    if (w) w->EnsureWindow2(static_cast<int32_t>(SheetType()));
}

void TSheet::EnsureWindow() {
  if (Windows.empty()) {
    AddWindow();
    Windows.back()->EnsureWindow2(static_cast<int32_t>(SheetType()));
  }
}

void TSheet::SetCodeName(const std::u16string& name, bool check) {
  // An empty name skips validation, which lets a caller clear the code name.
  if (!name.empty() && check) ValidateCodeName(name, true);
  CodeName = name;
}

// Never fails on an empty list: after SetWindowCount(0) or the deletion of the last window, the
// next call makes a new default one.
TWindow& TSheet::GetCurrentWindow() {
  EnsureWindow();
  return *Windows.back();
}

// The index must lie below the workbook's window count; otherwise the call does nothing and the
// window passed in is destroyed. Without Globals that count is 0, so every call is ignored.
// Setting index 3 on a sheet with one window grows the list to four, and the empty slots 1 and 2
// get default windows, as does a null window passed in.
void TSheet::SetWindow(std::unique_ptr<TWindow> window, int32_t index) {
  const int32_t workbookWindows = Globals ? Globals->WindowCount() : 0;
  if (index < 0 || index >= workbookWindows) return;
  if (index >= WindowCount()) Windows.resize(static_cast<size_t>(index) + 1);
  Windows[static_cast<size_t>(index)] = std::move(window);
  for (auto& w : Windows) {
    if (!w) {
      w = std::make_unique<TWindow>();
      w->EnsureWindow2(static_cast<int32_t>(SheetType()));
    }
  }
}

// Shrinking drops windows from the end, growing adds default ones, and a negative count is taken
// as 0.
void TSheet::SetWindowCount(int32_t count) {
  count = std::max(count, 0);
  if (count == WindowCount()) return;
  Windows.resize(static_cast<size_t>(count));
  for (auto& w : Windows) {
    if (!w) {
      w = std::make_unique<TWindow>();
      w->EnsureWindow2(static_cast<int32_t>(SheetType()));
    }
  }
}

void TSheet::DeleteWindow(int32_t i) {
  if (i < 0 || i >= WindowCount()) return;
  Windows.erase(Windows.begin() + i);
}

static const TWindow& WindowAt(const std::vector<std::unique_ptr<TWindow>>& w, int32_t i) {
  // The sign is tested before the cast, since a negative index would turn into a huge size_t.
  // Unlike DeleteWindow, a bad index throws here.
  if (i < 0 || static_cast<size_t>(i) >= w.size()) throw ERangeError("Range check error");
  return *w[static_cast<size_t>(i)];
}

bool TSheet::GetSheetSelected(int32_t window) const {
  return (WindowAt(Windows, window).Options() & 0x200) != 0;
}

void TSheet::SetSheetSelected(int32_t window, bool selected) {
  TWindow& w = const_cast<TWindow&>(WindowAt(Windows, window));
  // Selecting sets bits 0x200 and 0x400 together and deselecting clears both, while
  // GetSheetSelected tests only 0x200. Options 0x00B6 become 0x06B6 and go back to 0x00B6, the
  // other bits untouched.
  w.SetOptions(static_cast<uint16_t>(selected ? (w.Options() | 0x600) : (w.Options() & ~0x600)));
}

int32_t TSheet::GetSheetZoom(int32_t window) const { return WindowAt(Windows, window).GetZoom(); }

int32_t TSheet::GetRowHeight(int32_t row, bool hiddenIsZero) const {
  int32_t h = Cells.GetRowHeight(row, hiddenIsZero);
  // A negative height or a row without a record falls back to the sheet's default. Zero is not
  // negative, so it stands as a real height.
  if (h < 0 || !Cells.HasRowRecord(row)) return GetDefaultRowHeight();
  return h;
}

bool TSheet::GetRowHidden(int32_t row) const {
  // A row without a record counts as visible, and the options are read only once a record is known
  // to exist.
  return Cells.HasRowRecord(row) && (Cells.GetRowOptions(row) & 0x20) != 0;
}

}  // namespace workbook
