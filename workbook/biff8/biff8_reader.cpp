/*
 * Reads the workbook stream of an .xls file into a TBiff8Workbook. LoadXlsBytes takes the stream
 * out of the compound file, LoadBiff8Workbook sets up the loader and the dispatcher, and
 * LoadWorkbook walks the substreams: globals first, then the sheets. The loader holds the header
 * of the next record, and each branch must consume that record to move on. Cells, merges, columns
 * and row data are decoded, while records without a branch of their own are kept as read. Globals
 * must come first because sheet cells look up their shared strings there.
 */
#include "workbook/biff8/biff8_reader.h"

#include <algorithm>

#include "workbook/cells/excel_string.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Columns are zero-based, so 255 is the 256th and last column of a BIFF8 sheet.
constexpr int32_t kMaxBiff8Col = 255;

// Packs the row into the high 32 bits and the column into the low 32: row 2, column 3 gives
// 0x200000003. The unsigned cast keeps a negative column from spreading its sign bits over the
// row.
int64_t CellKey(int32_t row, int32_t col) {
  return (static_cast<int64_t>(row) << 32) | static_cast<uint32_t>(col);
}

// The BOF kinds of the substreams.
constexpr int32_t kGlobalsKind = 0x0005, kWorksheetKind = 0x0010, kChartKind = 0x0020, kMacroKind = 0x0040;

}  // namespace

TBiff8Workbook::TBiff8Workbook() = default;
TBiff8Workbook::~TBiff8Workbook() {
  // Cells go before the globals whose shared strings they refer to.
  Sheets.clear();
}

// An index outside the directory gives an empty name instead of an error.
std::u16string TBiff8Workbook::GetSheetName(int32_t sheet) const {
  if (sheet < 0 || sheet >= SheetCount()) return {};
  return Directory[static_cast<size_t>(sheet)].Name;
}

// The comparison is exact, including case, and the first match wins. A missing name raises error 4
// or returns -1, as the caller chooses.
int32_t TBiff8Workbook::GetSheetIndex(const std::u16string& name, bool raise) const {
  for (size_t i = 0; i < Directory.size(); ++i)
    if (Directory[i].Name == name) return static_cast<int32_t>(i);
  if (raise) RaiseXlsAdapterError(4);
  return -1;
}

void TBiff8Workbook::GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                                        std::u16string& firstSheet, std::u16string& lastSheet) {
  outside = false;
  fileName.clear();
  firstSheet = lastSheet = GetSheetName(externSheet);
}

// Both ends of a range are inclusive. At most one range can hold the cell, because AddMergedRange
// refuses overlaps, so the first hit is the answer; a cell outside every range gets a
// default-constructed range.
TXlsCellRange TBiff8Sheet::MergedBounds(int32_t row, int32_t col) const {
  for (const TXlsCellRange& r : MergedCells)
    if (row >= r.Top && row <= r.Bottom && col >= r.Left && col <= r.Right) return r;
  return TXlsCellRange();
}

// Adds a range unless it is inverted, starts past the last column or overlaps one already held;
// returns false in those cases. mergedSpans_ maps each column to its spans, first row to last row,
// which spares a comparison with every earlier range. With rows 2 to 5 held in a column, a new
// range over rows 4 to 8 finds the span starting at 2, sees 5 >= 4 and is refused.
bool TBiff8Sheet::AddMergedRange(const TXlsCellRange& r) {
  if (r.Top > r.Bottom || r.Left > r.Right || r.Left > kMaxBiff8Col) return false;
  // A range running past the last column is cut there and not refused; the kept copy below gets
  // the same right edge.
  const int32_t right = std::min(r.Right, kMaxBiff8Col);
  for (int32_t c = r.Left; c <= right; ++c) {
    auto col = mergedSpans_.find(c);
    if (col == mergedSpans_.end()) continue;
    // The span starting at or before the range's last row, nearest to it, is the only one that can
    // overlap: spans of one column never overlap each other.
    auto it = col->second.upper_bound(r.Bottom);
    // No span of this column starts at or above the range's last row, so nothing here can overlap.
    if (it == col->second.begin()) continue;
    --it;
    if (it->second >= r.Top) return false;
  }
  // Spans are entered only after every column has passed the test, so a refused range leaves no
  // trace in the index.
  for (int32_t c = r.Left; c <= right; ++c) mergedSpans_[c][r.Top] = r.Bottom;
  TXlsCellRange kept = r;
  kept.Right = right;
  MergedCells.push_back(kept);
  return true;
}

TRecordDispatcher::~TRecordDispatcher() = default;

// Reads the first header, then handles one substream per turn. The first must be the globals; each
// later BOF opens a new entry in Sheets.
void TRecordDispatcher::LoadWorkbook() {
  loader_.ReadHeader();
  bool first = true;
  size_t sheetIndex = 0;
  while (!loader_.AtEndOfStream() || loader_.RecordHeader.Id != Biff8Id::Eof) {
    // A record id of zero ends the load quietly, keeping the sheets read so far.
    if (loader_.RecordHeader.Id == 0) break;
    if (loader_.RecordHeader.Id != Biff8Id::Bof) {
      if (first) RaiseXlsAdapterError(4);
      loader_.SkipRecordData();  // stray records between substreams
      if (loader_.AtEndOfStream() && loader_.RecordHeader.Id == Biff8Id::Eof) break;
      continue;
    }
    TRecordBody bof = loader_.ReadBody(nullptr);
    // Four bytes hold the two words used here, the version and the substream kind.
    bof.Require(4);
    const int32_t kind = bof.Word(2);
    if (first) {
      // Only BIFF8 (version word 0x0600) opening with a globals substream is accepted.
      if (bof.Word(0) != 0x0600 || kind != kGlobalsKind) RaiseXlsAdapterError(16);
      first = false;
      LoadGlobals();
      continue;
    }
    auto sheet = std::make_unique<TBiff8Sheet>(&book_.Globals);
    sheet->SubstreamKind = kind;
    // Substreams are paired with directory entries by order of arrival, not by the entry's
    // StreamOffset. A substream beyond the directory keeps its default entry.
    if (sheetIndex < book_.Directory.size()) sheet->Entry = book_.Directory[sheetIndex];
    ++sheetIndex;
    // Macro sheets hold cells in the same records as worksheets, so both are decoded. Other kinds,
    // such as charts, are kept whole.
    if (kind == kWorksheetKind || kind == kMacroKind)
      LoadSheet(*sheet);
    else
      KeepSubstream(sheet->KeptRecords, 1);
    book_.Sheets.push_back(std::move(sheet));
  }
  if (first) RaiseXlsAdapterError(4);
}

// Runs until the Eof record of the globals and consumes it, leaving the loader at whatever
// follows. The loop has no other normal exit.
void TRecordDispatcher::LoadGlobals() {
  for (;;) {
    const int32_t id = loader_.RecordHeader.Id;
    switch (id) {
      case Biff8Id::Eof:
        loader_.SkipRecordData();
        return;
      // FilePass marks an encrypted workbook, whose following records cannot be read as plain
      // data, so loading stops with error 5.
      case Biff8Id::FilePass:
        RaiseXlsAdapterError(5, {std::u16string()});
      case Biff8Id::DateMode: {
        TRecordBody body = loader_.ReadBody(nullptr);
        body.Require(2);
        book_.Globals.Dates1904 = body.Word(0) == 1;
        break;
      }
      case Biff8Id::BoundSheet: {
        TRecordPtr<TxBaseRecord> record(loader_.ReadRecord(nullptr));
        TRecordBody body(record->Data.data(), record->Data.size());
        // Six fixed bytes come before the name, and the name itself needs at least its length byte
        // and its flags byte.
        body.Require(8);
        TSheetDirectoryEntry entry;
        entry.StreamOffset = body.Card(0);
        // Only the low two bits carry the visibility state; the rest are masked off.
        entry.Visibility = body.Byte(4) & 0x03;
        entry.Kind = body.Byte(5);
        TxBaseRecord* at = record.get();
        int64_t position = 6;
        // The sheet name has a one-byte character count, hence the 1; cell texts further down pass
        // 2 for a 16-bit count.
        entry.Name = TExcelString::CreateFromRecord(1, at, position, false).Text;
        book_.Directory.push_back(std::move(entry));
        // Kept equal to the directory's size after each entry, so the count is right at any point
        // of the load.
        book_.Globals.SheetCount = static_cast<int32_t>(book_.Directory.size());
        break;
      }
      case Biff8Id::Sst: {
        // The table is read as a record and not as a flat body, because its strings may run on
        // into Continue records.
        TRecordPtr<TxBaseRecord> record(loader_.ReadRecord(nullptr));
        book_.Globals.GetSST().Load(*record);
        break;
      }
      case Biff8Id::Bof:
        // A substream inside the globals: kept whole.
        KeepSubstream(book_.KeptGlobalRecords, 0);
        break;
      default:
        // Fonts, formats, XFs, names, links, styles, window and calculation settings: kept as read
        // until their readers take them.
        book_.KeptGlobalRecords.emplace_back(loader_.ReadRecord(nullptr));
        break;
    }
  }
}

// Appends records to kept until the substream is closed. Pass 0 when its BOF is still to be read
// and 1 when it has been consumed. From 0, the sequence BOF, BOF, EOF, EOF gives depths 1, 2, 1, 0
// and stops after the fourth record.
void TRecordDispatcher::KeepSubstream(std::vector<TRecordPtr<TBaseRecord>>& kept, int32_t depth) {
  // Iterative depth counting: nesting costs no stack. The end of the stream ends every open substream.
  do {
    // The id and the end-of-stream state are taken before ReadRecord, which moves the loader on to
    // the next header.
    const int32_t id = loader_.RecordHeader.Id;
    const bool atEnd = loader_.AtEndOfStream();
    kept.emplace_back(loader_.ReadRecord(nullptr));
    if (id == Biff8Id::Bof)
      ++depth;
    else if (id == Biff8Id::Eof)
      --depth;
    if (atEnd && id == Biff8Id::Eof) break;
  } while (depth > 0);
}

void TRecordDispatcher::AddCell(TBiff8Sheet& sheet, int32_t row, const TCell& cell) {
  sheet.Cells.AddCell(cell, row);
}

// Reads a formula cell and remembers it in lastFormula_, so that the String, ShrFmla, Array or
// Table record that follows can complete it.
void TRecordDispatcher::LoadFormula(TBiff8Sheet& sheet) {
  TRCX position;
  TRecordBody body = loader_.ReadBody(&position);
  // The fixed part up to the token array is 22 bytes: 6 for the cell, 8 for the cached result, 2
  // for flags, 4 reserved and 2 for the token length.
  body.Require(22);
  TXlsRecordLoader::SetCellPosition(position, body);
  // Cleared before the column test, so that a String record following a dropped formula does not
  // land on the formula before it.
  lastFormula_ = nullptr;
  if (position.Col > kMaxBiff8Col) {
    ++sheet.DroppedCells;
    return;
  }
  std::unique_ptr<TFormulaRecord> formula = TFormulaRecord::CreateFromBiff8(book_, body.Data(), body.Size());
  TFormulaRecord* f = formula.get();
  f->Row = position.Row;
  f->Col = position.Col;
  // Ownership of the record passes to the cell; the raw pointer f stays in use below and in
  // lastFormula_.
  AddCell(sheet, position.Row, TCell::Create(position.Col, position.XF, formula.release()));
  lastFormula_ = f;
  lastFormulaRow_ = position.Row;
  lastFormulaCol_ = position.Col;
  int64_t key;
  // Covers a cell whose shared formula has already been read. The cell next to the ShrFmla record
  // itself comes before it and is completed in that branch of LoadSheet.
  if (f->GetExpKey(key)) {
    auto it = shared_.find(key);
    // The shared tokens are anchored at the formula's own cell, wherever the block's first cell is.
    if (it != shared_.end() && it->second)
      f->ApplySharedTokensAt(*it->second, lastFormulaRow_, lastFormulaCol_, 1);
  }
}

// Reads one sheet up to its Eof. Branches that add other cells reset lastFormula_, so a later
// String record cannot reach back past them. ShrFmla, Array and Table leave it set, since the
// formula's String record may still follow them.
void TRecordDispatcher::LoadSheet(TBiff8Sheet& sheet) {
  // Shared formulas are keyed by cell position only, so those of the previous sheet would
  // otherwise match cells of this one.
  shared_.clear();
  lastFormula_ = nullptr;
  TRCX position;
  for (;;) {
    const int32_t id = loader_.RecordHeader.Id;
    switch (id) {
      case Biff8Id::Eof:
        loader_.SkipRecordData();
        lastFormula_ = nullptr;
        return;
      case Biff8Id::Bof:
        KeepSubstream(sheet.KeptRecords, 0);
        break;
      case Biff8Id::Blank:
      case Biff8Id::Number:
      case Biff8Id::Rk:
      case Biff8Id::BoolErr:
      case Biff8Id::Label: {
        TBaseRowColRecord* record = loader_.LoadRowColRecord(position);
        if (position.Col > kMaxBiff8Col) {
          // A dropped record never reaches a cell, so it has to be freed here.
          TBaseRecord::FreeRecord(record);
          ++sheet.DroppedCells;
        } else {
          AddCell(sheet, position.Row, TCell::Create(position.Col, position.XF, record));
        }
        lastFormula_ = nullptr;
        break;
      }
      case Biff8Id::LabelSst: {
        TRecordBody body = loader_.ReadBody(&position);
        // Six bytes of cell position and four bytes of index into the shared string table.
        body.Require(10);
        TXlsRecordLoader::SetCellPosition(position, body);
        if (position.Col > kMaxBiff8Col) {
          ++sheet.DroppedCells;
        } else {
          TSSTEntry* entry = book_.Globals.GetSST().GetEntry(body.Card(6));
          AddCell(sheet, position.Row, TCell::Create(position.Col, position.XF, entry));
        }
        lastFormula_ = nullptr;
        break;
      }
      case Biff8Id::RString: {
        TRecordPtr<TxBaseRecord> record(loader_.ReadRecord(&position));
        TRecordBody body(record->Data.data(), record->Data.size());
        body.Require(8);
        TXlsRecordLoader::SetCellPosition(position, body);
        // The cursor can move along the Continue chain while record keeps owning its head.
        TxBaseRecord* at = record.get();
        int64_t p = 6;
        TExcelString text = TExcelString::CreateFromRecord(2, at, p, false);
        std::vector<uint8_t> runs;
        // The formatting runs are optional: if the count is missing, or promises more bytes than
        // are left, the text is kept without runs.
        if (RecordChainBytesLeft(at, p) >= 2) {
          uint8_t count[2];
          ReadRecordChainData(at, p, count, 0, 2, nullptr);
          // Each run takes 4 bytes, so a count of 3 means 12 bytes.
          const int64_t n = int64_t(count[0] | (count[1] << 8)) * 4;
          if (n <= RecordChainBytesLeft(at, p)) {
            runs.resize(static_cast<size_t>(n));
            ReadRecordChainData(at, p, runs.data(), 0, n, nullptr);
          }
        }
        if (position.Col > kMaxBiff8Col)
          ++sheet.DroppedCells;
        else
          AddCell(sheet, position.Row,
                  TCell::Create(position.Col, position.XF,
                                new TRStringRecord(std::move(text.Text), std::move(runs))));
        lastFormula_ = nullptr;
        break;
      }
      case Biff8Id::MulRk:
      case Biff8Id::MulBlank: {
        TRecordBody body = loader_.ReadBody(&position);
        const std::vector<uint8_t> data = body.Copy();
        // One record covers several neighbouring cells of a single row; the id tells whether they
        // hold RK numbers or blanks.
        TMultipleValueRecord cells(id, data);
        sheet.Cells.AddMultipleCells(cells, cells.Row());
        lastFormula_ = nullptr;
        break;
      }
      case Biff8Id::Formula:
        LoadFormula(sheet);
        break;
      case Biff8Id::String: {
        // Read in any case to move the loader on; without a preceding formula the text is
        // discarded.
        TRecordPtr<TxBaseRecord> record(loader_.ReadRecord(nullptr));
        if (lastFormula_) {
          TxBaseRecord* at = record.get();
          int64_t p = 0;
          lastFormula_->SetStringResult(TExcelString::CreateFromRecord(2, at, p, false).Text);
        }
        break;
      }
      // The body holds the block's row and column bounds, then the token length at offset 8 and
      // the tokens from offset 10.
      case Biff8Id::ShrFmla: {
        TRecordBody body = loader_.ReadBody(nullptr);
        body.Require(10);
        TBiff8FormulaInput input;
        input.Data = body.Data();
        input.DataSize = body.Size();
        input.Start = 10;
        input.Length = body.Word(8);
        input.Row = body.Word(0);
        input.Col = body.Byte(4);
        // References are parsed as relative, so one token list can be anchored at each cell that
        // uses it.
        input.RelativeMode = true;
        // Require(10) above keeps this subtraction from wrapping below zero.
        if (input.Length > body.Size() - 10) RaiseXlsAdapterError(4);
        std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(book_, input);
        const int64_t key = CellKey(body.Word(0), body.Byte(4));
        // The formula just read came before its shared tokens, so it gets them now, provided it
        // points to this block.
        if (lastFormula_ && tokens) {
          int64_t formulaKey;
          if (lastFormula_->GetExpKey(formulaKey) && formulaKey == key)
            lastFormula_->ApplySharedTokensAt(*tokens, lastFormulaRow_, lastFormulaCol_,
                                              loader_.FileFormatKind());
        }
        // Moved only after use above, since the move empties tokens. The list may be null, which
        // LoadFormula checks for.
        shared_[key] = std::move(tokens);
        break;
      }
      case Biff8Id::Array: {
        TRecordBody body = loader_.ReadBody(nullptr);
        std::unique_ptr<TArrayRecord> array = TArrayRecord::CreateFromBiff8(book_, body.Data(), body.Size());
        // Ownership passes to the formula. An array record with no formula before it is dropped.
        if (lastFormula_ && array) lastFormula_->AttachArrayRecord(std::move(array));
        break;
      }
      case Biff8Id::Table: {
        TRecordBody body = loader_.ReadBody(nullptr);
        std::unique_ptr<TTableRecord> table = TTableRecord::CreateFromBiff8(body.Data(), body.Size());
        if (lastFormula_ && table) lastFormula_->AttachTableRecord(std::move(table));
        break;
      }
      case Biff8Id::Row: {
        TRecordBody body = loader_.ReadBody(nullptr);
        body.Require(16);
        sheet.Cells.SetRowRecord(body.Word(0), TRowRecord::CreateFromBiff(body.Copy()));
        break;
      }
      case Biff8Id::Dimensions: {
        // Row bounds are 32-bit values at offsets 0 and 4, column bounds 16-bit values at offsets
        // 8 and 10.
        TRecordBody body = loader_.ReadBody(nullptr);
        body.Require(14);
        sheet.FirstRow = static_cast<int32_t>(body.Card(0));
        sheet.RowEnd = static_cast<int32_t>(body.Card(4));
        sheet.FirstCol = body.Word(8);
        sheet.ColEnd = body.Word(10);
        break;
      }
      case Biff8Id::DefaultRowHeight: {
        TRecordBody body = loader_.ReadBody(nullptr);
        body.Require(4);
        sheet.Defaults.HasDefaultRowHeight = true;
        sheet.Defaults.DefaultRowOptions = body.Word(0);
        sheet.Defaults.DefaultRowHeight = body.Word(2);
        break;
      }
      case Biff8Id::ColInfo: {
        TRecordPtr<TxBaseRecord> record(loader_.ReadRecord(nullptr));
        TRecordBody body(record->Data.data(), record->Data.size());
        body.Require(10);
        TColumnInfo info;
        info.First = body.Word(0);
        info.Last = body.Word(2);
        info.Width = body.Word(4);
        info.XF = body.Word(6);
        info.Options = body.Word(8);
        // Last may point past the sheet: 250 to 256 becomes 250 to 255. An inverted range, or one
        // starting past column 255, is not decoded.
        if (info.First <= info.Last && info.First <= kMaxBiff8Col) {
          info.Last = std::min(info.Last, kMaxBiff8Col);
          sheet.ColInfos.Add(info.First, info.Last, info.XF);
          sheet.Columns.push_back(info);
        }
        // The raw record is kept whether or not its range was usable, so columns exist both
        // decoded and as read.
        sheet.KeptRecords.emplace_back(record.release());
        break;
      }
      case Biff8Id::MergeCells: {
        TRecordBody body = loader_.ReadBody(nullptr);
        body.Require(2);
        // A count past the body reads the ranges present.
        const size_t count = std::min<size_t>(body.Word(0), (body.Size() - 2) / 8);
        for (size_t i = 0; i < count; ++i) {
          const size_t at = 2 + i * 8;
          // The record stores top, bottom, left, right, while Create takes top, left, bottom,
          // right; hence the order of the offsets.
          const TXlsCellRange r =
              TXlsCellRange::Create(body.Word(at), body.Word(at + 4), body.Word(at + 2), body.Word(at + 6));
          // A refused range is counted and loading goes on.
          if (!sheet.AddMergedRange(r)) ++sheet.DroppedMerges;
        }
        break;
      }
      case Biff8Id::Index:
      case Biff8Id::DbCell:
        // Offsets into the stream as it was written: rebuilt on save.
        loader_.SkipRecordData();
        break;
      default:
        // Objects, text boxes, drawings, charts, conditional formats, notes, hyperlinks, validations,
        // page and window settings and any record this reader does not know: kept as read.
        sheet.KeptRecords.emplace_back(loader_.ReadRecord(nullptr));
        break;
    }
  }
}

// Takes the bare workbook stream, without its compound file. The loader and dispatcher work on the
// book's own tables and are gone when the function returns; an error thrown on the way also frees
// the partly built book.
std::unique_ptr<TBiff8Workbook> LoadBiff8Workbook(std::vector<uint8_t> workbookStream) {
  auto book = std::make_unique<TBiff8Workbook>();
  TXlsRecordLoader loader(std::move(workbookStream), &book->Globals.GetSST(), &book->GetFunctionCache());
  TRecordDispatcher dispatcher(loader, *book);
  dispatcher.LoadWorkbook();
  // Must follow LoadWorkbook, because LabelSst cells find their strings by index while the sheets
  // are read.
  book->Globals.GetSST().FreeLoadIndex();
  return book;
}

// Takes a whole .xls file and raises error 7 if the compound file has no workbook stream. The
// stream's content is read into its own buffer, which is then moved into the loader.
std::unique_ptr<TBiff8Workbook> LoadXlsBytes(const std::vector<uint8_t>& fileBytes) {
  TReadOnlyMemoryStream stream(fileBytes.data(), fileBytes.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  if (!ole->TrySelectWorkbookStream()) RaiseXlsAdapterError(7);
  std::vector<uint8_t> bytes = ole->ReadBytes(ole->GetLength());
  return LoadBiff8Workbook(std::move(bytes));
}

}  // namespace workbook
