#include "workbook/model/biff8_load/biff8_reader.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
#include "platform/rtl/convert.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/filepass_record.h"
#include "workbook/biff8/loaders/old_record_loaders.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/rich_string.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/col_info_record.h"
#include "workbook/model/virtual_cells.h"
#include "workbook/model/window_records.h"
#include "workbook/model/workbook_loader.h"
#include "workbook/styles/xf_list.h"

namespace workbook {

namespace {

constexpr int32_t kMaxBiff8Col = 255;
// Substreams inside substreams (a chart in a drawing in a chart...) end the read past this depth.
constexpr int32_t kMaxSubstreamDepth = 4;
// The workbook hears of the rows read after about this many cell records.
constexpr int32_t kCellsBetweenRowReports = 4096;

// Whether a record right after this one is still part of a sheet's drawing: a drawing record, or an
// object or text box of it (their CONTINUE records are read with them).
bool InDrawing(int32_t lastRecordId) {
  return lastRecordId == Biff8Id::MsoDrawing || lastRecordId == Biff8Id::Obj ||
         lastRecordId == Biff8Id::Txo || lastRecordId == Biff8Id::Continue;
}

bool IsCellRecord(int32_t id) {
  switch (id) {
    case Biff8Id::Number:
    case Biff8Id::Rk:
    case Biff8Id::Blank:
    case Biff8Id::BoolErr:
    case Biff8Id::Label:
    case Biff8Id::LabelSst:
    case Biff8Id::RString:
    case Biff8Id::MulRk:
    case Biff8Id::MulBlank:
    case Biff8Id::Formula:
    case Biff8Id::FormulaBiff4:
      return true;
    default:
      return false;
  }
}

// The cell a record's body names ("B3"), its row ("row 3") when it ends before the column, or nothing.
std::u16string BodyCell(const TRecordBody& body) {
  if (body.Size() >= 4)
    return ColumnToLetters(body.Reader().At<uint16_t>(2) + 1) +
           rtl::IntToStr(body.Reader().At<uint16_t>(0) + 1);
  if (body.Size() >= 2) return u"row " + rtl::IntToStr(body.Reader().At<uint16_t>(0) + 1);
  return {};
}

std::u16string CellName(int32_t row, int32_t col) {
  return ColumnToLetters(col + 1) + rtl::IntToStr(row + 1);
}

std::u16string ByteCount(size_t count) {
  return rtl::IntToStr(static_cast<int64_t>(count)) + (count == 1 ? u" byte" : u" bytes");
}

// The damage a record cut short shows: the bytes it has and those its layout needs.
std::u16string CutShort(size_t has, size_t due) {
  return u"cut short, " + ByteCount(has) + u" where " + rtl::IntToStr(static_cast<int64_t>(due)) +
         u" are due";
}

const char16_t* CellRecordName(int32_t id) {
  switch (id) {
    case Biff8Id::Number:
      return u"NUMBER";
    case Biff8Id::Rk:
      return u"RK";
    case Biff8Id::Blank:
      return u"BLANK";
    case Biff8Id::BoolErr:
      return u"BOOLERR";
    case Biff8Id::Label:
      return u"LABEL";
    case Biff8Id::LabelSst:
      return u"LABELSST";
    case Biff8Id::RString:
      return u"RSTRING";
    case Biff8Id::MulRk:
      return u"MULRK";
    case Biff8Id::MulBlank:
      return u"MULBLANK";
    default:
      return u"FORMULA";
  }
}

// The rows a sheet's DIMENSIONS record says it has (its first unused row); 0 without the record.
int32_t DimensionRows(const TSheet& sheet) {
  if (sheet.Dimensions.size() < 8) return 0;
  const uint32_t rows = rtl::LoadLE<uint32_t>(sheet.Dimensions.data() + 4);
  return rows <= 65536 ? static_cast<int32_t>(rows) : 0;
}

// The globals keep the drawing-group records as read; the groups are read from them. A group that
// cannot be read is dropped with an error-trace entry and the workbook loads.
void LoadGlobalsDrawingGroups(TWorkbookGlobals& globals) {
  std::vector<const TxBaseRecord*> records;
  bool any = false;
  for (const TRecordPtr<TxBaseRecord>& r : globals.KeptRecords) {
    if (!r) continue;
    records.push_back(r.get());
    any = any || r->Id() == Biff8Id::MsoDrawingGroup || r->Id() == TDrawingGroup::HeaderGroupRecordId;
  }
  if (!any) return;
  globals.DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  LoadDrawingGroupsFromRecords(*globals.DrawingGroups, records, nullptr);
}

}  // namespace

TRecordDispatcher::~TRecordDispatcher() = default;

void TRecordDispatcher::LoadWorkbook() {
  loader_.ReadHeader();
  if (loader_.AtEnd() || loader_.RecordHeader.Id != Biff8Id::Bof)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TRecordBody bof = loader_.ReadBody(nullptr);
  bof.Require(4);
  if (bof.Reader().At<uint16_t>(0) != TBOFRecord::Biff8Version)
    RaiseXlsAdapterError(TXlsAdapterError::OldUnsupportedExcelVersion);
  if (bof.Reader().At<uint16_t>(2) != Biff8BofKind::Globals)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  LoadGlobals(TBOFRecord::CreateFromData(bof.Copy()));
  // The globals' bytes are read: a workbook whose globals are most of the stream lets them go now.
  loader_.ReleaseReadBytes();

  TWorkbookGlobals& globals = *book_.Globals;
  const int32_t expected = globals.GetBoundSheetCount();
  if (expected == 0) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TVirtualCellReading* virtualReading = book_.VirtualReading;
  if (virtualReading) {
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(expected));
    for (int32_t i = 0; i < expected; ++i) names.push_back(globals.GetBoundSheetName(i));
    virtualReading->Start(names);
  }
  while (book_.SheetCount() < expected && !loader_.AtEnd()) {
    if (loader_.RecordHeader.Id != Biff8Id::Bof) {
      loader_.SkipRecordData();  // records between substreams belong to no sheet
      continue;
    }
    TRecordBody sheetBof = loader_.ReadBody(nullptr);
    sheetBof.Require(4);
    const int32_t kind = sheetBof.Reader().At<uint16_t>(2);
    // A sheet BOF of another version is made anew when the sheet completes.
    TRecordPtr<TBOFRecord> bofRecord(sheetBof.Reader().At<uint16_t>(0) == TBOFRecord::Biff8Version
                                         ? TBOFRecord::CreateFromData(sheetBof.Copy())
                                         : nullptr);
    std::unique_ptr<TSheet> sheet = CreateSheetForSubstream(&globals, kind);
    sheet->TolerantLoading = book_.TolerantLoading();
    globals.SheetCount = book_.SheetCount();
    if (virtualReading && !virtualReading->BeginSheet(book_.SheetCount(), &sheet->Cells)) {
      // A sheet the reading passes over: an empty worksheet in its place.
      std::vector<TRecordPtr<TxBaseRecord>> skipped;
      KeepSubstream(skipped, 1);
      sheet = std::make_unique<TWorkSheet>(&globals);
      sheet->FinishLoad(nullptr);
    } else if (kind == Biff8BofKind::Worksheet || kind == Biff8BofKind::MacroSheet) {
      virtualReader_ = virtualReading;
      loadingSheet_ = &sheet;
      LoadSheet(*sheet);
      loadingSheet_ = nullptr;
      virtualReader_ = nullptr;
      sheet->FinishLoad(std::move(bofRecord));
      if (kind == Biff8BofKind::Worksheet) LoadEmbeddedChartsAtOpen(*sheet, &book_);
      if (virtualReading) virtualReading->EndSheet();
    } else {
      LoadSheetFromStream(*sheet, std::move(bofRecord));
      if (virtualReading) virtualReading->EndSheet();  // a chart or other sheet: no cells
    }
    book_.Sheets.push_back(std::move(sheet));
  }
  if (book_.SheetCount() != expected) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  globals.SheetCount = book_.SheetCount();
}

void TRecordDispatcher::LoadGlobals(TRecordPtr<TBOFRecord> bof) {
  TWorkbookGlobals& globals = *book_.Globals;
  TWorkbookLoader state(globals.Styles, &book_);
  while (!loader_.AtEnd()) {
    // Between two records no view of an earlier one is held: the pages passed can go.
    loader_.ReleasePassedPages();
    const int32_t id = loader_.RecordHeader.Id;
    if (id == Biff8Id::FilePass) {
      ApplyFilePass(loader_, book_.Encryption);  // the records after it are decoded in place
      continue;
    }
    if (id == Biff8Id::Bof) {
      // A substream inside the globals: kept whole.
      KeepSubstream(globals.KeptRecords, 0);
      continue;
    }
    if (id == Biff8Id::Sst) {
      LoadSharedStrings();
      continue;
    }
    std::vector<uint8_t> data;
    TContinueChain chain;
    loader_.ReadRecordParts(data, chain);
    globals.LoadRecord(state, id, std::move(data), std::move(chain));
    if (id == Biff8Id::Eof) break;
  }
  globals.FinishLoad(state, false);
  LoadGlobalsDrawingGroups(globals);
  const TBiff8XFMap& map = state.Styles.XFMap();
  cellXFs_.resize(static_cast<size_t>(map.PositionCount()));
  for (int32_t n = 0; n < map.PositionCount(); ++n) cellXFs_[static_cast<size_t>(n)] = map.GetCellXF(n);
  xfMap_ = std::make_unique<TBiff8XFMap>(map);
  globals.SetBof(std::move(bof));
}

void TRecordDispatcher::KeepSubstream(std::vector<TRecordPtr<TxBaseRecord>>& kept, int32_t depth) {
  // Iterative depth counting: nesting costs no stack. The end of the stream ends every open substream.
  do {
    if (loader_.AtEnd()) break;
    const int32_t id = loader_.RecordHeader.Id;
    kept.emplace_back(loader_.ReadRecord(nullptr));
    if (id == Biff8Id::Bof) {
      if (++depth > kMaxSubstreamDepth) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    } else if (id == Biff8Id::Eof)
      --depth;
  } while (depth > 0);
}

void TRecordDispatcher::LoadSheetFromStream(TSheet& sheet, TRecordPtr<TBOFRecord> bof) {
  const size_t start = loader_.RecordStart();
  TBiffRecordStream stream(loader_.StreamData() + start, loader_.StreamSize() - start);
  if (auto* chart = dynamic_cast<TWbChart*>(&sheet)) chart->FormulaBook = &book_;
  sheet.LoadFromStream(stream, std::move(bof));
  loader_.SeekToOffset(static_cast<int64_t>(start + stream.Position()));
}

void TRecordDispatcher::LoadFormula(TSheet& sheet) {
  TRCX position;
  TRecordBody body = loader_.ReadBody(&position);
  lastFormula_ = nullptr;
  if (!HasBytes(body, 22, u"FORMULA")) {
    formulaLeftOut_ = true;
    return;
  }
  TXlsRecordLoader::SetCellPosition(position, body);
  if (!InSheet(u"FORMULA", position)) {
    formulaLeftOut_ = true;
    return;
  }
  // A cell of a shared formula read before: its expression is one pointer to the formula's first cell,
  // whose tokens it takes without an expression of its own to parse.
  const uint8_t* data = body.Data();
  const size_t size = body.Size();
  const int64_t sharedKey =
      size >= 27 && rtl::LoadLE<uint16_t>(data + 20) == 5 && data[22] == 0x01
          ? (int64_t{rtl::LoadLE<uint16_t>(data + 23)} << 32) | rtl::LoadLE<uint16_t>(data + 25)
          : -1;
  const auto shared = sharedKey >= 0 ? shared_.find(sharedKey) : shared_.end();
  // The records lie in the sheet's arena beside its rows: no heap block per formula cell.
  TCellArena& arena = sheet.Cells.Arena();
  std::unique_ptr<TFormulaRecord> formula = shared != shared_.end() && shared->second
                                                ? TFormulaRecord::CreateFromBiff8Result(data, size, &arena)
                                                : TFormulaRecord::CreateFromBiff8(book_, data, size, &arena);
  TFormulaRecord* f = formula.get();
  f->Row = position.Row;
  f->Col = position.Col;
  sheet.Cells.AddCell(TCell::Create(position.Col, CellXF(position.XF), formula.release()), position.Row,
                      virtualReader_);
  if (virtualReader_ && virtualReader_->IsReadingCancelled()) {
    // The reading wants no more cells of the sheet and let this one go: its parts go with it.
    formulaLeftOut_ = true;
    return;
  }
  lastFormula_ = f;
  lastFormulaRow_ = position.Row;
  lastFormulaCol_ = position.Col;
  int64_t key;
  lastFormulaKey_ = -1;
  if (shared != shared_.end() && shared->second) {
    lastFormulaKey_ = sharedKey;
    f->ApplySharedTokensAt(shared->second, lastFormulaRow_, lastFormulaCol_, 1);
  } else if (f->GetExpKey(key)) {
    lastFormulaKey_ = key;
    auto it = shared_.find(key);
    // The shared tokens are anchored at the formula's own cell, wherever the block's first cell is.
    if (it != shared_.end() && it->second)
      f->ApplySharedTokensAt(it->second, lastFormulaRow_, lastFormulaCol_, 1);
  }
}

void TRecordDispatcher::CellArrives(int32_t row, int32_t firstCol, int32_t lastCol) {
  if (lastFormula_ && (virtualReader_ ||
                       (row == lastFormulaRow_ && firstCol <= lastFormulaCol_ && lastFormulaCol_ <= lastCol)))
    lastFormula_ = nullptr;
}

void TRecordDispatcher::LoadMergedCells(TSheet& sheet) {
  std::vector<uint8_t> data;
  TContinueChain chain;
  const int32_t id = loader_.ReadRecordParts(data, chain);
  // The range list may run on into the CONTINUE records.
  TxBaseRecord record(id, std::move(data), std::move(chain));
  sheet.MergedCells.LoadFromRecord(&record);
}

void TRecordDispatcher::LoadSheet(TSheet& sheet) {
  shared_.clear();
  lastFormula_ = nullptr;
  formulaLeftOut_ = false;
  const int32_t index = book_.SheetCount();
  sheetName_ = index < book_.Globals->GetBoundSheetCount() ? book_.Globals->GetBoundSheetName(index) : u"";
  TRCX position;
  // Rows read so far, told to the workbook when a cell of a later row comes after enough cells (the
  // rows before it are read whole) and when the sheet ends.
  const bool report = book_.RowsRead && loadingSheet_ && !virtualReader_;
  int32_t highest = -1, cells = 0, cellsSinceLook = 0;
  for (;;) {
    if (loader_.AtEnd()) break;  // the stream ends the sheet
    // Every handler takes what it needs of its record (copies, parsed tokens, cell values) before it
    // returns, so between two records the pages passed can go.
    loader_.ReleasePassedPages();
    const int32_t id = loader_.RecordHeader.Id;
    LoadSheetRecord(sheet, id, position);
    if (IsCellRecord(id) && ++cellsSinceLook >= kCellsBetweenRowReports) {
      cellsSinceLook = 0;
      memory_.Check();
    }
    if (report && IsCellRecord(id)) {
      const int32_t row =
          id == Biff8Id::Formula || id == Biff8Id::FormulaBiff4 ? lastFormulaRow_ : position.Row;
      if (row > highest) {
        if (cells >= kCellsBetweenRowReports) {
          cells = 0;
          book_.ReportRowsRead(*loadingSheet_, row, DimensionRows(sheet));
        }
        highest = row;
      }
      ++cells;
    }
    if (id == Biff8Id::Eof) break;
    sheet.LastRecordId = id;
  }
  if (report) book_.ReportRowsRead(*loadingSheet_, highest + 1, DimensionRows(sheet));
}

void TRecordDispatcher::LoadSheetRecord(TSheet& sheet, int32_t id, TRCX& position) {
  const bool formulaLeftOut = formulaLeftOut_;
  formulaLeftOut_ = false;
  if (formulaLeftOut && (id == Biff8Id::String || id == Biff8Id::ShrFmla || id == Biff8Id::Array ||
                         id == Biff8Id::ArrayBiff2 || id == Biff8Id::Table)) {
    // The parts of a formula left out, with their CONTINUE records: its trace entry names it.
    loader_.ReadRecord(nullptr);
    formulaLeftOut_ = true;
    return;
  }
  switch (id) {
    case Biff8Id::Eof:
      LoadSheetEof(sheet, id);
      break;
    case Biff8Id::Bof:
      // An embedded chart's substream stays with the OBJ before it.
      KeepSubstream(sheet.LastRecordId == Biff8Id::Obj ? sheet.Drawing.Records : sheet.KeptRecords, 0);
      break;
    case Biff8Id::Number:
      LoadNumber(sheet, position);
      break;
    case Biff8Id::Rk:
      LoadRk(sheet, position);
      break;
    case Biff8Id::Blank:
    case Biff8Id::BoolErr:
      LoadRowColCell(sheet, position);
      break;
    case Biff8Id::Label:
      LoadLabel(sheet, position);
      break;
    case Biff8Id::LabelSst:
      LoadLabelSst(sheet, position);
      break;
    case Biff8Id::RString:
      LoadRString(sheet, position);
      break;
    case Biff8Id::MulRk:
    case Biff8Id::MulBlank:
      LoadMultipleCells(sheet, id, position);
      break;
    case Biff8Id::Formula:
    case Biff8Id::FormulaBiff4:
      LoadFormula(sheet);
      break;
    case Biff8Id::String:
      LoadStringResult(sheet);
      break;
    case Biff8Id::ShrFmla:
      LoadSharedFormula();
      break;
    case Biff8Id::Array:
    case Biff8Id::ArrayBiff2:
      LoadArray();
      break;
    case Biff8Id::Table:
      LoadTable();
      break;
    case Biff8Id::Row:
      LoadRow(sheet);
      break;
    case Biff8Id::ColInfo:
      LoadColInfo(sheet, id);
      break;
    case Biff8Id::Window2:
      LoadWindow2(sheet, id);
      break;
    case Biff8Id::MergeCells:
      LoadMergedCells(sheet);
      break;
    case ChartIds::Chart:
      // Only a chart sheet's substream holds a chart definition at its own level.
      RecordOutOfPlace(u"CHART");
      LoadOtherSheetRecord(sheet, id);
      break;
    case Biff8Id::Index:
    case Biff8Id::DbCell:
      // Offsets into the stream as it was written: rebuilt on save.
      loader_.SkipRecordData();
      break;
    case Biff8Id::Obj:
    case Biff8Id::Txo:
      // Objects and text boxes belong to the drawing record before them.
      if (!InDrawing(sheet.LastRecordId)) RecordOutOfPlace(id == Biff8Id::Obj ? u"OBJ" : u"TXO");
      LoadOtherSheetRecord(sheet, id);
      break;
    default:
      // Columns, sheet settings, windows, page setup, protection, and what the model keeps as read
      // (objects, text boxes, drawings, charts, conditional formats, notes, hyperlinks, validations,
      // any record this reader does not know).
      LoadOtherSheetRecord(sheet, id);
      break;
  }
}

void TRecordDispatcher::LoadOtherSheetRecord(TSheet& sheet, int32_t id) {
  std::vector<uint8_t> data;
  TContinueChain chain;
  loader_.ReadRecordParts(data, chain);
  sheet.LoadRecord(id, std::move(data), std::move(chain));
}

void TRecordDispatcher::LoadSheetEof(TSheet& sheet, int32_t id) {
  LoadOtherSheetRecord(sheet, id);
  sheet.MergedCells.EndLoad();
  lastFormula_ = nullptr;
}

void TRecordDispatcher::LoadNumber(TSheet& sheet, TRCX& position) {
  TRecordBody body = loader_.ReadBody(&position);
  if (!HasBytes(body, 14, u"NUMBER")) return;
  TXlsRecordLoader::SetCellPosition(position, body);
  if (InSheet(u"NUMBER", position)) {
    CellArrives(position.Row, position.Col, position.Col);
    sheet.Cells.AddCell(TCell::CreateNumber(position.Col, CellXF(position.XF), body.Reader().At<double>(6)),
                        position.Row, virtualReader_);
  }
}

void TRecordDispatcher::LoadRk(TSheet& sheet, TRCX& position) {
  TRecordBody body = loader_.ReadBody(&position);
  if (!HasBytes(body, 10, u"RK")) return;
  TXlsRecordLoader::SetCellPosition(position, body);
  if (InSheet(u"RK", position)) {
    CellArrives(position.Row, position.Col, position.Col);
    sheet.Cells.AddCell(TCell::CreateRK(position.Col, CellXF(position.XF),
                                        static_cast<int32_t>(body.Reader().At<uint32_t>(6))),
                        position.Row, virtualReader_);
  }
}

void TRecordDispatcher::LoadRowColCell(TSheet& sheet, TRCX& position) {
  const int32_t id = loader_.RecordHeader.Id;
  const size_t size = loader_.RecordHeader.Size;
  TRecordPtr<TBaseRowColRecord> record;
  try {
    record = loader_.LoadRowColRecord(position);
  } catch (const EVadiDazXlsAdapterException& e) {
    // The record is read past before its fields are: loading tolerantly the next record follows.
    if (!book_.TolerantLoading()) throw;
    ReportDamage(e.ErrorCode(), CellRecordName(id),
                 size >= 3 ? u"row " + rtl::IntToStr(position.Row + 1) : u"", u"cut short",
                 u"it is left out");
    return;
  }
  if (InSheet(CellRecordName(id), position)) {
    CellArrives(position.Row, position.Col, position.Col);
    sheet.Cells.AddCell(TCell::Create(position.Col, CellXF(position.XF), std::move(record)), position.Row,
                        virtualReader_);
  }
}

void TRecordDispatcher::LoadLabelSst(TSheet& sheet, TRCX& position) {
  TRecordBody body = loader_.ReadBody(&position);
  if (!HasBytes(body, 10, u"LABELSST")) return;
  TXlsRecordLoader::SetCellPosition(position, body);
  if (InSheet(u"LABELSST", position)) {
    TSST& sst = book_.Globals->GetSST();
    const uint32_t index = body.Reader().At<uint32_t>(6);
    // A string past the end of the table: a strict load ends; loading tolerantly the cell stays empty.
    if (index >= static_cast<uint32_t>(sst.LoadIndexCount()) && !book_.TolerantLoading())
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    TSSTEntry* entry = sst.GetEntry(index);
    CellArrives(position.Row, position.Col, position.Col);
    sheet.Cells.AddCell(TCell::Create(position.Col, CellXF(position.XF), entry), position.Row,
                        virtualReader_);
  }
}

void TRecordDispatcher::LoadLabel(TSheet& sheet, TRCX& position) {
  TRecordPtr<TxBaseRecord> record = loader_.ReadRecord(&position);
  TRecordBody body(record->Data.data(), record->Data.size());
  // Eight bytes are a whole record: an empty text written without its option byte.
  if (!HasBytes(body, 8, u"LABEL")) return;
  TXlsRecordLoader::SetCellPosition(position, body);
  if (!InSheet(u"LABEL", position)) return;
  // The text alone: a CONTINUE record behind a LABEL belongs to no string of it.
  TxBaseRecord label(Biff8Id::Label, std::move(record->Data));
  CellArrives(position.Row, position.Col, position.Col);
  TRichString text;
  if (ReadCellText(&label, false, u"LABEL", text))
    AddSharedString(sheet, position, text);
  else
    sheet.Cells.AddCell(TCell::CreateBlank(position.Col, CellXF(position.XF)), position.Row, virtualReader_);
}

void TRecordDispatcher::LoadRString(TSheet& sheet, TRCX& position) {
  TRecordPtr<TxBaseRecord> record = loader_.ReadRecord(&position);
  TRecordBody body(record->Data.data(), record->Data.size());
  if (!HasBytes(body, 8, u"RSTRING")) return;
  TXlsRecordLoader::SetCellPosition(position, body);
  if (!InSheet(u"RSTRING", position)) return;
  CellArrives(position.Row, position.Col, position.Col);
  TRichString text;
  if (ReadCellText(record.get(), true, u"RSTRING", text))
    AddSharedString(sheet, position, text);
  else
    sheet.Cells.AddCell(TCell::CreateBlank(position.Col, CellXF(position.XF)), position.Row, virtualReader_);
}

bool TRecordDispatcher::ReadCellText(TxBaseRecord* record, bool withRuns, const char16_t* name,
                                     TRichString& text) {
  TxBaseRecord* at = record;
  int64_t p = 6;
  TExcelString s;
  try {
    s = TExcelString::CreateFromRecord(2, at, p, false);
  } catch (const EVadiDazXlsAdapterException& e) {
    // Characters past the record: the file is damaged there; loading tolerantly the cell keeps only
    // its format.
    if (!book_.TolerantLoading()) throw;
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(e.Message(), name));
    return false;
  }
  std::vector<uint8_t> runs;
  if (withRuns && RecordChainBytesLeft(at, p) >= 2) {
    uint8_t count[2];
    ReadRecordChainData(at, p, count, 0, 2, nullptr);
    const int64_t n = int64_t{rtl::LoadLE<uint16_t>(count)} * 4;
    if (n <= RecordChainBytesLeft(at, p)) {
      runs.resize(static_cast<size_t>(n));
      ReadRecordChainData(at, p, runs.data(), 0, n, nullptr);
    }
  }
  IWorkbookFonts* fonts = book_.Globals->GetFonts();
  text = runs.empty() || !fonts ? TRichString::FromString(s.Text)
                                : TRichString::CreateFromBiffRuns(s.Text, runs, *fonts);
  return true;
}

void TRecordDispatcher::AddSharedString(TSheet& sheet, const TRCX& position, const TRichString& text) {
  // Every string cell of a loaded workbook is a shared string, whatever record it came in.
  TSSTEntry* entry = book_.Globals->GetSST().AddString(text, book_.Globals->GetFonts());
  sheet.Cells.AddCell(TCell::Create(position.Col, CellXF(position.XF), entry), position.Row, virtualReader_);
}

void TRecordDispatcher::LoadMultipleCells(TSheet& sheet, int32_t id, TRCX& position) {
  TRecordBody body = loader_.ReadBody(&position);
  const char16_t* name = CellRecordName(id);
  if (!HasBytes(body, 6, name)) return;
  // The record's bytes in the buffer kept from record to record: no heap block per record.
  std::vector<uint8_t>& data = multipleData_;
  data.assign(body.Data(), body.Data() + body.Size());
  const size_t step = id == Biff8Id::MulRk ? 6 : 2;
  const int32_t row = body.Reader().At<uint16_t>(0), first = body.Reader().At<uint16_t>(2);
  // A whole record is its row and first column, its entries and the last column's word.
  const bool whole = (data.size() - 6) % step == 0;
  size_t entries = whole ? (data.size() - 6) / step : (data.size() - 4) / step;
  if (!whole) {
    // Cut short: loading strictly the read ends, as for every record cut short; loading tolerantly
    // the whole entries are read and what followed them is lost.
    DamagedRecord(TXlsAdapterError::ErrorReadingRecords, name, CellName(row, first), u"cut short",
                  entries == 0 ? u"it holds no whole cell; its cells are lost"
                               : u"the cells from " + CellName(row, first + static_cast<int32_t>(entries)) +
                                     u" on are lost");
  }
  const size_t inSheet = first > kMaxBiff8Col ? 0 : static_cast<size_t>(kMaxBiff8Col + 1 - first);
  if (entries > inSheet) {
    DamagedRecord(
        TXlsAdapterError::ErrorReadingRecords, name, CellName(row, first),
        u"cells past the sheet's last column",
        u"the cells from " + CellName(row, first + static_cast<int32_t>(inSheet)) + u" on are left out");
    entries = inSheet;
  }
  if (entries == 0) return;
  if (!whole || entries * step + 6 != data.size()) {
    // The entries kept, closed by their last column.
    data.resize(4 + entries * step);
    rtl::AppendLE<uint16_t>(data, static_cast<uint16_t>(first + static_cast<int32_t>(entries) - 1));
  }
  // Each entry's XF word to the model's cell XF.
  for (size_t at = 4; at + step + 2 <= data.size(); at += step) {
    const int32_t xf = CellXF(rtl::LoadLE<uint16_t>(data.data() + at));
    data[at] = static_cast<uint8_t>(xf);
    data[at + 1] = static_cast<uint8_t>(xf >> 8);
  }
  CellArrives(row, first, first + static_cast<int32_t>(entries) - 1);
  TMultipleValueRecord multiple(id, data);
  sheet.Cells.AddMultipleCells(multiple, multiple.Row(), virtualReader_);
}

void TRecordDispatcher::RecordOutOfPlace(const char16_t* name) {
  if (!book_.TolerantLoading()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords), name));
}

void TRecordDispatcher::ReportDamage(int32_t code, const char16_t* record, const std::u16string& cell,
                                     std::u16string_view damage, std::u16string_view outcome) {
  std::u16string text = XlsAdapterMessageWithDetail(static_cast<TXlsAdapterError>(code), record);
  text += u" of sheet \"" + sheetName_ + u"\"";
  if (!cell.empty()) text += u" at " + cell;
  text += u": ";
  text += damage;
  text += u"; ";
  text += outcome;
  text += u".";
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(std::move(text), record));
}

void TRecordDispatcher::DamagedRecord(TXlsAdapterError code, const char16_t* record,
                                      const std::u16string& cell, std::u16string_view damage,
                                      std::u16string_view outcome) {
  if (!book_.TolerantLoading()) {
    std::u16string text = FormatXlsAdapterMessage(code);
    text += u" (";
    text += record;
    text += u" of sheet \"" + sheetName_ + u"\"";
    if (!cell.empty()) text += u" at " + cell;
    text += u": ";
    text += damage;
    text += u")";
    throw EVadiDazXlsAdapterException(text, static_cast<int32_t>(code));
  }
  ReportDamage(static_cast<int32_t>(code), record, cell, damage, outcome);
}

bool TRecordDispatcher::HasBytes(const TRecordBody& body, size_t size, const char16_t* record,
                                 TXlsAdapterError code) {
  if (body.Size() >= size) return true;
  const std::u16string damage = CutShort(body.Size(), size);
  DamagedRecord(code, record, BodyCell(body), damage, u"it is left out");
  return false;
}

bool TRecordDispatcher::HasFormulaPartBytes(const TRecordBody& body, size_t size, const char16_t* record,
                                            TXlsAdapterError code) {
  if (body.Size() >= size) return true;
  const std::u16string damage = CutShort(body.Size(), size);
  DamagedRecord(code, record, lastFormula_ ? CellName(lastFormulaRow_, lastFormulaCol_) : u"", damage,
                u"the formula keeps its cached value");
  return false;
}

bool TRecordDispatcher::InSheet(const char16_t* record, const TRCX& position) {
  if (position.Col <= kMaxBiff8Col) return true;
  ReportDamage(static_cast<int32_t>(TXlsAdapterError::ErrorReadingRecords), record,
               CellName(position.Row, position.Col), u"the cell is past the sheet's last column",
               u"it is left out");
  return false;
}

void TRecordDispatcher::LoadStringResult(TSheet& sheet) {
  // Read where it lies, its characters through the buffer kept from record to record; the formula keeps
  // them in the sheet's arena: no heap block per text result.
  stringPieces_.Clear();
  loader_.ReadRecordPieces(stringPieces_);
  if (!lastFormula_) {
    RecordOutOfPlace(u"STRING");
    return;
  }
  TRecordPieces::Place at;
  try {
    TExcelString::ReadTextFromPieces(stringPieces_, at, stringText_);
  } catch (const EVadiDazXlsAdapterException& e) {
    if (!book_.TolerantLoading()) throw;
    ReportDamage(e.ErrorCode(), u"STRING", CellName(lastFormulaRow_, lastFormulaCol_),
                 u"its text runs past the record", u"the formula keeps no text result");
    return;
  }
  lastFormula_->SetStringResult(stringText_, &sheet.Cells.Arena());
}

void TRecordDispatcher::LoadSharedFormula() {
  TRecordBody body = loader_.ReadBody(nullptr);
  if (!HasFormulaPartBytes(body, 10, u"SHRFMLA")) return;
  TBiff8FormulaInput input;
  input.Data = body.Data();
  input.DataSize = body.Size();
  input.Start = 10;
  input.Length = body.Reader().At<uint16_t>(8);
  input.Row = body.Reader().At<uint16_t>(0);
  input.Col = body.Reader().At<uint8_t>(4);
  input.RelativeMode = true;
  if (input.Length > body.Size() - 10) {
    DamagedRecord(TXlsAdapterError::ErrorReadingRecords, u"SHRFMLA", CellName(input.Row, input.Col),
                  u"its expression runs past the record", u"the cells that share it keep their values");
    return;
  }
  // The block is the one the formula just read points at (its key, not the record's own range); a
  // SHRFMLA behind anything else is out of place.
  const int64_t key = lastFormulaKey_;
  if (lastFormula_ == nullptr || key < 0) {
    RecordOutOfPlace(u"SHRFMLA");
    return;
  }
  std::shared_ptr<const TParsedTokenList> tokens = ParseBiff8FormulaPacked(book_, input);
  if (tokens)
    lastFormula_->ApplySharedTokensAt(tokens, lastFormulaRow_, lastFormulaCol_, loader_.FileFormatKind());
  shared_.try_emplace(key, std::move(tokens));  // the first block kept under a key stays
}

void TRecordDispatcher::LoadArray() {
  TRecordBody body = loader_.ReadBody(nullptr);
  if (!HasFormulaPartBytes(body, 14, u"ARRAY", TXlsAdapterError::ErrorReadingRecord)) return;
  TRecordPtr<TArrayRecord> array = TArrayRecord::CreateFromBiff8(book_, body.Data(), body.Size());
  if (!lastFormula_) {
    RecordOutOfPlace(u"ARRAY");
    return;
  }
  lastFormula_->AttachArrayRecord(std::move(array));
}

void TRecordDispatcher::LoadTable() {
  TRecordBody body = loader_.ReadBody(nullptr);
  if (!HasFormulaPartBytes(body, 16, u"TABLE", TXlsAdapterError::ErrorReadingRecord)) return;
  TRecordPtr<TTableRecord> table = TTableRecord::CreateFromBiff8(body.Data(), body.Size());
  if (!lastFormula_) {
    RecordOutOfPlace(u"TABLE");
    return;
  }
  lastFormula_->AttachTableRecord(std::move(table));
}

void TRecordDispatcher::LoadRow(TSheet& sheet) {
  TRecordBody body = loader_.ReadBody(nullptr);
  if (body.Size() < 16) {
    // The cells of the row keep it; it takes the default height and format.
    DamagedRecord(TXlsAdapterError::ErrorReadingRecords, u"ROW",
                  body.Size() >= 2 ? u"row " + rtl::IntToStr(body.Reader().At<uint16_t>(0) + 1) : u"",
                  u"cut short, " + ByteCount(body.Size()) + u" where 16 are due",
                  u"the row takes the default height and format");
    return;
  }
  // The row's format to the model's cell XF, like the cells'.
  TRecordPtr<TRowRecord> row =
      TRowRecord::CreateFromBiff(std::span<const uint8_t>(body.Data(), body.Size()), &sheet.Cells.Arena());
  row->XF = row->GetHasFormat() ? static_cast<uint16_t>(CellXF(row->XF)) : uint16_t{0};
  sheet.Cells.SetRowRecord(body.Reader().At<uint16_t>(0), std::move(row));
}

void TRecordDispatcher::LoadColInfo(TSheet& sheet, int32_t id) {
  std::vector<uint8_t> data;
  TContinueChain chain;
  loader_.ReadRecordParts(data, chain);
  constexpr size_t kColInfoFields = 10;  // the reserved word after the options is not needed
  if (data.size() < kColInfoFields) {
    DamagedRecord(TXlsAdapterError::ErrorReadingRecords, u"COLINFO", u"",
                  u"cut short, " + ByteCount(data.size()) + u" where 10 are due",
                  u"its columns take the default width and format");
    return;
  }
  // With the globals' XF map the columns' format is the model's cell XF, like the cells'.
  TRecordPtr<TColInfoRecord> record =
      MakeRecord<TColInfoRecord>(id, std::move(data), std::move(chain), xfMap_.get());
  sheet.Columns.AddRecord(*record);
}

void TRecordDispatcher::LoadWindow2(TSheet& sheet, int32_t id) {
  const size_t size = loader_.RecordHeader.Size;
  if (size != TWindow2Record::ShortSize && size != TWindow2Record::LongSize) {
    loader_.ReadRecord(nullptr);
    DamagedRecord(TXlsAdapterError::ErrorReadingRecords, u"WINDOW2", u"",
                  ByteCount(size) + u" where 10 or 18 are due",
                  u"the sheet's window takes the default settings");
    return;
  }
  LoadOtherSheetRecord(sheet, id);
}

void TRecordDispatcher::LoadSharedStrings() {
  // The string table is read where it lies in the stream: its texts are the only copy made.
  TRecordPieces table;
  loader_.ReadRecordPieces(table);
  TSST& sst = book_.Globals->GetSST();
  std::u16string failure;
  if (!sst.Load(table, book_.TolerantLoading() ? &failure : nullptr)) {
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        MessageWithDetail(failure, u"the string table ends after " + rtl::IntToStr(sst.LoadIndexCount()) +
                                       u" strings; the cells of the strings after them are left empty."),
        u"SST"));
    return;
  }
  const int64_t declared = table.Size(0) >= 8 ? rtl::LoadLE<uint32_t>(table.Data(0) + 4) : 0;
  if (declared > sst.LoadIndexCount())
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords,
                                    u"the string table declares " + rtl::IntToStr(declared) +
                                        u" strings and holds " + rtl::IntToStr(sst.LoadIndexCount()) + u"."),
        u"SST"));
}

void TWorkbook::LoadFromBiff8(std::vector<uint8_t> stream) {
  {
    // The stream goes as soon as its records are read.
    TXlsRecordLoader loader(std::move(stream), &Globals->GetSST(), &GetFunctionCache());
    TRecordDispatcher dispatcher(loader, *this);
    dispatcher.LoadWorkbook();
  }
  Globals->GetSST().FreeLoadIndex();
  for (const std::unique_ptr<TSheet>& sheet : Sheets) sheet->FixRows();
  SetSheetsWindowCount();
  BindSheets();
}

void TWorkbook::LoadFromBiff8(rtl::TPageBuffer&& stream) {
  {
    TXlsRecordLoader loader(std::move(stream), &Globals->GetSST(), &GetFunctionCache());
    TRecordDispatcher dispatcher(loader, *this);
    dispatcher.LoadWorkbook();
  }
  Globals->GetSST().FreeLoadIndex();
  for (const std::unique_ptr<TSheet>& sheet : Sheets) sheet->FixRows();
  SetSheetsWindowCount();
  BindSheets();
}

std::unique_ptr<TWorkbook> LoadBiff8Workbook(std::vector<uint8_t> workbookStream) {
  auto book = std::make_unique<TWorkbook>();
  book->LoadFromBiff8(std::move(workbookStream));
  return book;
}

std::unique_ptr<TWorkbook> LoadXlsBytes(const std::vector<uint8_t>& fileBytes) {
  // An Excel 2-4 worksheet is no compound file: the BIFF8 stream made from its records.
  if (TXls2_4RecordLoader::IsXls2_4Stream(fileBytes.data(), fileBytes.size()))
    return LoadBiff8Workbook(TXls2_4RecordLoader::Load(fileBytes, u"Sheet").Stream);
  TReadOnlyMemoryStream stream(fileBytes.data(), fileBytes.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  if (!ole->TrySelectStream(u"Workbook", true) && ole->TrySelectStream(u"Book", true)) {
    std::vector<uint8_t> book = ole->ReadBytes(ole->GetLength());
    if (TXls95RecordLoader::IsBiff5BookStream(book.data(), book.size()))
      return LoadBiff8Workbook(TXls95RecordLoader::Load(book).Stream);
    return LoadBiff8Workbook(std::move(book));
  }
  if (!ole->TrySelectWorkbookStream()) RaiseXlsAdapterError(TXlsAdapterError::NotXls2OrUp);
  return LoadBiff8Workbook(ole->ReadBytes(ole->GetLength()));
}

}  // namespace workbook
