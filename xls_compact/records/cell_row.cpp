/*
 * Keeps a row's cells in a vector of packed values and writes them out as records. Loaded records
 * come in through AddRecord, which packs the simple kinds and keeps the others as objects. Each
 * text cell owns one reference in the shared string table, and the list, not the cell, has to give
 * it back. The flag sorted_ may be true only while columns rise strictly; methods that can break
 * the order clear it, and Find and SaveOrSizeRange sort again when needed. The same save code runs
 * with a stream to write and without one to compute the size.
 */
#include "xls_compact/records/cell_row.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_writer.h"
#include "xls_compact/records/cell_records.h"
#include "xls_compact/records/excel_string.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// Delegates first, so that the destructor frees the cells copied before a copy that fails.
TCellRecordList::TCellRecordList(const TCellRecordList& other) : TCellRecordList(other.FSST) {
  sorted_ = other.sorted_;
  // With the room reserved, push_back cannot fail after CopyCell has already taken a string
  // reference.
  cells_.reserve(other.cells_.size());
  for (int i = 0; i < other.Count(); ++i) cells_.push_back(other.CopyCell(i, other.Column(i)));
}

// A packed cell's destructor frees its record but knows no string table, so the references must be
// dropped here.
TCellRecordList::~TCellRecordList() { Clear(); }

// The cell is left unchanged, so this must run just once for each reference it holds. A negative
// entry stands for no reference.
void TCellRecordList::DropString(const TPackedCell& c) {
  if (c.Kind == TCellKind::Text && FSST && c.SSTEntry >= 0) FSST->DropRef(c.SSTEntry);
}

void TCellRecordList::Clear() {
  for (const auto& c : cells_) DropString(c);
  cells_.clear();  // the records go with their cells
}

// For a record cell the record's own XF counts, and SetXF therefore writes both places.
int TCellRecordList::XF(int i) const {
  const TPackedCell& c = At(i);
  return c.Kind == TCellKind::Record ? c.Record->XF() : c.XF;
}

void TCellRecordList::SetXF(int i, int xf) {
  TPackedCell& c = cells_[static_cast<size_t>(i)];
  if (c.Kind == TCellKind::Record) c.Record->SetXF(static_cast<uint32_t>(xf));
  c.XF = static_cast<uint16_t>(xf);
}

// runs is filled only for shared strings and TRStringRecord cells. For other kinds, and when the
// list has no string table, it keeps what the caller had in it.
TXlsVariant TCellRecordList::Value(int i, TRTFRunList* runs) const {
  const TPackedCell& c = At(i);
  switch (c.Kind) {
    case TCellKind::Blank:
      return {};
    case TCellKind::Number:
      return TXlsVariant::FromDouble(c.Number);
    case TCellKind::RK:
      return TXlsVariant::FromDouble(DecodeRK(c.RK));
    case TCellKind::Boolean:
      return TXlsVariant::FromBoolean(c.Small != 0);
    case TCellKind::Error: {
      const std::u16string_view text = ErrorCodeToText(c.Small);
      return TXlsVariant::FromError(std::u16string(text.empty() ? ErrCodeNull : text));
    }
    case TCellKind::Text: {
      if (!FSST) return TXlsVariant::FromText(u"");
      if (!runs) return TXlsVariant::FromText(FSST->GetString(c.SSTEntry));
      TRichString s = FSST->GetRichString(c.SSTEntry);
      if (runs) *runs = std::move(s.RTFRuns);
      return TXlsVariant::FromText(std::move(s.Value));
    }
    case TCellKind::Record: {
      if (const auto* r = dynamic_cast<const TRStringRecord*>(c.Record.get())) {
        TRichString s = r->AsRichString();
        if (runs) *runs = std::move(s.RTFRuns);
        return TXlsVariant::FromText(std::move(s.Value));
      }
      return c.Record->GetValue();
    }
  }
  return {};
}

void TCellRecordList::Sort() {
  if (sorted_) return;  // kept true only while the columns rise strictly
  std::stable_sort(cells_.begin(), cells_.end(),
                   [](const TPackedCell& a, const TPackedCell& b) { return a.Col < b.Col; });
  sorted_ = true;
}

void TCellRecordList::KeepLastOfEachColumn() {
  Sort();
  // The sort is stable: cells of one column keep the order they were read in, so the last one stays.
  for (int i = Count() - 2; i >= 0; --i) {
    // Going backwards, a deletion shifts only cells that were already compared. With columns 3, 3,
    // 5 the first 3 goes, together with its string reference.
    if (cells_[static_cast<size_t>(i)].Col == cells_[static_cast<size_t>(i) + 1].Col) Delete(i);
  }
}

// When the column is missing, index is the place where Insert would keep the order. With columns
// 2, 3, 7, column 3 is found directly at distance 1, column 7 by the binary search at 2, and
// column 5 gives false with index 2.
bool TCellRecordList::Find(int column, int& index) {
  if (!sorted_) Sort();
  // A row without gaps holds the column at its distance from the first cell.
  if (!cells_.empty() && column >= cells_.front().Col) {
    const auto guess = static_cast<size_t>(column - cells_.front().Col);
    // The test of the cell before keeps the answer at the first of equal columns: in 2, 4, 4 the
    // guess for 4 is index 2, but the search below returns 1.
    if (guess < cells_.size() && cells_[guess].Col == column &&
        (guess == 0 || cells_[guess - 1].Col < column)) {
      index = static_cast<int>(guess);
      return true;
    }
  }
  const auto it = std::lower_bound(cells_.begin(), cells_.end(), column,
                                   [](const TPackedCell& c, int col) { return c.Col < col; });
  index = static_cast<int>(it - cells_.begin());
  return it != cells_.end() && it->Col == column;
}

namespace {
// Columns count from 0, so a row has room for 256 cells.
constexpr int kLastColumn = 255;
constexpr size_t kFirstRoom = 8;

void CheckColumn(const TPackedCell& cell) {
  if (cell.Col > kLastColumn) RaiseMessage(ErrInvalidCol, {static_cast<int>(cell.Col)});
}

// Runs a step when the scope ends before Done: a refusal or a failed growth then gives the cell's string
// reference up (a vector insertion that throws has no effect, so the cell still holds what it brought; its
// record goes with it).
template <class F>
class TUnlessDone {
 public:
  explicit TUnlessDone(F step) : step_(std::move(step)) {}
  TUnlessDone(const TUnlessDone&) = delete;
  TUnlessDone& operator=(const TUnlessDone&) = delete;
  // The step may run while an exception is on its way, so it must not throw itself.
  ~TUnlessDone() {
    if (!done_) step_();
  }
  void Done() { done_ = true; }

 private:
  F step_;
  bool done_ = false;
};
}  // namespace

void TCellRecordList::Insert(int index, TPackedCell&& cell) {
  // Set up before the checks, so that every refusal below also gives the string reference back.
  TUnlessDone giveBack([this, &cell] { DropString(cell); });
  if (Count() > kLastColumn) RaiseMessage(ErrTooManyEntries, {Count() + 1, kLastColumn + 1});
  CheckColumn(cell);
  const size_t at = static_cast<size_t>(index);
  // Equal neighbours clear the flag too, because it promises strictly rising columns. Putting 5
  // between 3 and 9 keeps it; putting 5 between 5 and 9 does not.
  if ((at > 0 && cells_[at - 1].Col >= cell.Col) || (at < cells_.size() && cells_[at].Col <= cell.Col))
    sorted_ = false;
  cells_.insert(cells_.begin() + index, std::move(cell));
  // A text cell that was moved from still carries its entry, so without this call the guard would
  // drop the reference the list now owns.
  giveBack.Done();
}

// A loaded row may define a column twice until it keeps the last of each: only the column is checked.
void TCellRecordList::Append(TPackedCell&& cell) {
  TUnlessDone giveBack([this, &cell] { DropString(cell); });
  CheckColumn(cell);
  if (!cells_.empty() && cells_.back().Col >= cell.Col) sorted_ = false;
  // Loading appends and trims each row when it is done: a row starts with room for a few cells.
  if (cells_.size() == cells_.capacity()) cells_.reserve(std::max<size_t>(kFirstRoom, 2 * cells_.size()));
  cells_.push_back(std::move(cell));
  giveBack.Done();
}

void TCellRecordList::Delete(int index) {
  // Must come before the erase, which destroys the cell that names the string. Removing a cell
  // cannot disturb the order, so sorted_ stays as it is.
  DropString(cells_[static_cast<size_t>(index)]);
  cells_.erase(cells_.begin() + index);
}

// The other packed makers start from this cell and then set kind and value. Column and XF must fit
// in 16 bits.
TPackedCell TCellRecordList::MakeBlank(int col, int xf) {
  TPackedCell c;
  c.Col = static_cast<uint16_t>(col);
  c.XF = static_cast<uint16_t>(xf);
  return c;
}

TPackedCell TCellRecordList::MakeNumber(int col, int xf, double v) {
  TPackedCell c = MakeBlank(col, xf);
  c.Kind = TCellKind::Number;
  c.Number = v;
  return c;
}

TPackedCell TCellRecordList::MakeRK(int col, int xf, uint32_t rk) {
  TPackedCell c = MakeBlank(col, xf);
  c.Kind = TCellKind::RK;
  c.RK = rk;
  return c;
}

TPackedCell TCellRecordList::MakeBoolErr(int col, int xf, uint8_t value, bool isError) {
  TPackedCell c = MakeBlank(col, xf);
  c.Kind = isError ? TCellKind::Error : TCellKind::Boolean;
  c.Small = value;
  return c;
}

// Adds no reference: the caller must already hold one for the entry, and Insert or Append takes it
// over.
TPackedCell TCellRecordList::MakeText(int col, int xf, int64_t entry) {
  TPackedCell c = MakeBlank(col, xf);
  c.Kind = TCellKind::Text;
  c.SSTEntry = entry;
  return c;
}

// The record must not be null, since the packed cell reads its column and XF at once.
void TCellRecordList::InsertRecord(int index, std::unique_ptr<TCellRecord> record) {
  Insert(index, TPackedCell(std::move(record)));
}

void TCellRecordList::AppendRecord(std::unique_ptr<TCellRecord> record) {
  Append(TPackedCell(std::move(record)));
}

// Packed kinds copy their value out, and the record object is freed on return. A record of another
// kind, or a label that is not tied to this list's string table, is kept whole.
void TCellRecordList::AddRecord(std::unique_ptr<TCellRecord> record) {
  const int col = record->Column(), xf = record->XF();
  switch (record->Id) {
    case RecordId::Blank:
      Append(MakeBlank(col, xf));
      return;
    case RecordId::Number:
      Append(MakeNumber(col, xf, record->GetDouble(6)));
      return;
    case RecordId::Rk:
      Append(MakeRK(col, xf, record->GetDW(6)));
      return;
    case RecordId::BoolErr:
      Append(MakeBoolErr(col, xf, record->GetByte(6), record->GetByte(7) != 0));
      return;
    case RecordId::LabelSst: {
      auto* label = static_cast<TLabelSSTRecord*>(record.get());
      if (label->SST && label->SST == FSST && label->pSSTEntry >= 0) {
        // The reference is added before Append because a refused Append gives one up; the count
        // then balances either way.
        FSST->AddRef(label->pSSTEntry);  // the record drops its own reference when it goes
        Append(MakeText(col, xf, label->pSSTEntry));
        return;
      }
      break;
    }
    default:
      break;
  }
  AppendRecord(std::move(record));
}

TPackedCell TCellRecordList::CopyCell(int i, int column) const {
  const TPackedCell& source = At(i);
  if (source.Kind == TCellKind::Record) {
    std::unique_ptr<TCellRecord> record(static_cast<TCellRecord*>(source.Record->CopyTo().release()));
    // The record moves itself by the difference in columns, for example by 4 when going from
    // column 3 to 7.
    record->ArrangeCopyRowsAndCols(0, column - record->Column());
    return TPackedCell(std::move(record));
  }
  TPackedCell c;
  c.CopyFields(source);
  c.Col = static_cast<uint16_t>(column);
  // Source and copy now hold one reference each. The copy has to be handed to a list, since its
  // destructor does not give the reference up.
  if (c.Kind == TCellKind::Text && FSST && c.SSTEntry >= 0) FSST->AddRef(c.SSTEntry);
  return c;
}

void TCellRecordList::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                               const TSheetInfo& info) {
  for (auto& c : cells_) {
    if (c.Kind == TCellKind::Record) {
      // A record decides for itself whether and how far it moves, so its packed column is read
      // back afterwards.
      c.Record->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
      c.Col = c.Record->Column();
      continue;
    }
    // Packed cells hold no references to other cells, so they move only when the insertion is in
    // their own sheet.
    if (info.InsSheet < 0 || info.FormulaSheet != info.InsSheet) continue;
    if (c.Col >= colPos) {
      // With colPos 5 and colCount 3, a cell in column 10 goes to 13 and one in column 4 stays. A
      // result outside 0 to 255 raises an error.
      const int v = c.Col + colCount;
      if (v < 0 || v > 255) RaiseMessage(ErrTooManyEntries, {v, 255});
      c.Col = static_cast<uint16_t>(v);
    }
  }
  sorted_ = false;  // records and packed cells may have moved differently
}

// The row offset matters to records alone, as a packed cell does not store its row.
void TCellRecordList::ArrangeCopyRowsAndCols(int rowOffset, int colOffset) {
  for (auto& c : cells_) {
    if (c.Kind == TCellKind::Record) {
      c.Record->ArrangeCopyRowsAndCols(rowOffset, colOffset);
      c.Col = c.Record->Column();
    } else {
      const int v = c.Col + colOffset;
      if (v < 0 || v > 255) RaiseMessage(ErrTooManyEntries, {v, 255});
      c.Col = static_cast<uint16_t>(v);
    }
  }
  sorted_ = false;
}

namespace {

// Collects the bytes of packed cells so that the stream gets few, larger writes. A null stream
// means sizing only: Header then does nothing, but Word, DWord and Bytes still fill the buffer, so
// callers ask Writing first. Nothing is flushed on destruction.
class RowWriter {
 public:
  RowWriter(TBiffStream* stream, int row) : stream_(stream), row_(static_cast<uint16_t>(row)) {
    if (stream_) buf_.reserve(512);
  }
  void Header(uint16_t id, size_t size) {
    if (!stream_) return;
    Word(id);
    Word(static_cast<uint32_t>(size));
  }
  void Word(uint32_t v) { rtl::AppendLE<uint16_t>(buf_, static_cast<uint16_t>(v)); }
  void DWord(uint32_t v) { rtl::AppendLE<uint32_t>(buf_, v); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  void Flush() {
    if (stream_ && !buf_.empty()) stream_->WriteMem(buf_.data(), buf_.size());
    buf_.clear();
  }
  bool Writing() const { return stream_ != nullptr; }
  uint16_t Row() const { return row_; }

 private:
  TBiffStream* stream_;
  uint16_t row_;
  std::vector<uint8_t> buf_;
};

// A cell written as its value: NUMBER, BOOLERR, LABEL (a text cut to what one record holds) or BLANK.
int64_t SaveValue(RowWriter& w, int col, int xf, const TXlsVariant& v) {
  if (v.IsNumber()) {
    if (w.Writing()) {
      const double d = v.AsDouble();
      w.Header(RecordId::Number, 14);
      w.Word(w.Row());
      w.Word(static_cast<uint32_t>(col));
      w.Word(static_cast<uint32_t>(xf));
      w.Bytes(&d, 8);
    }
    return 18;
  }
  if (v.Kind() == TXlsVarKind::Boolean || v.Kind() == TXlsVarKind::Error) {
    if (w.Writing()) {
      const bool isError = v.Kind() == TXlsVarKind::Error;
      const int code = isError ? ErrorTextToCode(v.Text()) : (v.AsBoolean() ? 1 : 0);
      w.Header(RecordId::BoolErr, 8);
      w.Word(w.Row());
      w.Word(static_cast<uint32_t>(col));
      w.Word(static_cast<uint32_t>(xf));
      // An error text without a known code is written with 0x2A, so the save goes on.
      const uint8_t b[2] = {static_cast<uint8_t>(code < 0 ? 0x2A : code), static_cast<uint8_t>(isError)};
      w.Bytes(b, 2);
    }
    return 12;
  }
  if (v.Kind() == TXlsVarKind::Text) {
    // One record holds at most 8224 bytes of data. Less 6 for row, column and XF and 3 ahead of
    // the characters, 8215 bytes leave room for 4107 two-byte characters.
    constexpr size_t kMaxChars = (8224 - 6 - 3) / 2;
    const std::u16string text = v.Text().substr(0, kMaxChars);
    // Built even when only sizing, because the returned size depends on the encoded length.
    const std::vector<uint8_t> bytes = TExcelString(2, text).Bytes();
    if (w.Writing()) {
      w.Header(RecordId::Label, 6 + bytes.size());
      w.Word(w.Row());
      w.Word(static_cast<uint32_t>(col));
      w.Word(static_cast<uint32_t>(xf));
      w.Bytes(bytes.data(), bytes.size());
    }
    return 10 + static_cast<int64_t>(bytes.size());
  }
  if (w.Writing()) {
    w.Header(RecordId::Blank, 6);
    w.Word(w.Row());
    w.Word(static_cast<uint32_t>(col));
    w.Word(static_cast<uint32_t>(xf));
  }
  return 10;
}

}  // namespace

// Each branch adds to total outside the Writing test, so sizing and writing give the same figure.
// A new kind of cell must keep to this, or sizes computed beforehand would not match the bytes
// written.
int64_t TCellRecordList::SaveOrSizeRange(TBiffStream* stream, int row, const TXlsCellRange& range,
                                         bool needsRecalc, const TValueOnlyTest* valueOnly) {
  if (cells_.empty() || row < range.Top || row > range.Bottom) return 0;
  if (!sorted_) Sort();
  RowWriter w(stream, row);
  int64_t total = 0;
  const size_t n = cells_.size();
  size_t i = 0;
  while (i < n && cells_[i].Col < range.Left) ++i;
  while (i < n && cells_[i].Col <= range.Right) {
    const TPackedCell& c = cells_[i];
    // A run of blanks or of RK values in neighbouring columns inside the range joins into one record.
    if (c.Kind == TCellKind::Blank || c.Kind == TCellKind::RK) {
      // j stops one past the run. A gap, a repeated column, another kind or the range's right edge
      // ends it: blanks in 2, 3, 4 with Right = 3 join only 2 and 3.
      size_t j = i + 1;
      while (j < n && cells_[j].Kind == c.Kind && cells_[j].Col == cells_[j - 1].Col + 1 &&
             cells_[j].Col <= range.Right)
        ++j;
      const size_t count = j - i;
      if (count >= 2) {
        const size_t per = c.Kind == TCellKind::Blank ? 2 : 6;
        // Row, first column and last column take 6 bytes. Three RK cells give 6 + 18 = 24, and 28
        // with the header.
        const size_t size = 6 + per * count;
        total += 4 + static_cast<int64_t>(size);
        if (w.Writing()) {
          w.Header(c.Kind == TCellKind::Blank ? RecordId::MulBlank : RecordId::MulRk, size);
          w.Word(w.Row());
          w.Word(c.Col);
          for (size_t k = i; k < j; ++k) {
            w.Word(cells_[k].XF);
            if (c.Kind == TCellKind::RK) w.DWord(cells_[k].RK);
          }
          w.Word(cells_[j - 1].Col);
        }
        // The whole run is done, so the loop goes on at j and skips the single-cell code and its
        // step. A run of one falls through to the switch.
        i = j;
        continue;
      }
    }
    switch (c.Kind) {
      case TCellKind::Blank:
        total += 10;
        if (w.Writing()) {
          w.Header(RecordId::Blank, 6);
          w.Word(w.Row());
          w.Word(c.Col);
          w.Word(c.XF);
        }
        break;
      case TCellKind::RK:
        total += 14;
        if (w.Writing()) {
          w.Header(RecordId::Rk, 10);
          w.Word(w.Row());
          w.Word(c.Col);
          w.Word(c.XF);
          w.DWord(c.RK);
        }
        break;
      case TCellKind::Number:
        total += 18;
        if (w.Writing()) {
          w.Header(RecordId::Number, 14);
          w.Word(w.Row());
          w.Word(c.Col);
          w.Word(c.XF);
          w.Bytes(&c.Number, 8);
        }
        break;
      case TCellKind::Boolean:
      case TCellKind::Error:
        total += 12;
        if (w.Writing()) {
          w.Header(RecordId::BoolErr, 8);
          w.Word(w.Row());
          w.Word(c.Col);
          w.Word(c.XF);
          const uint8_t b[2] = {c.Small, static_cast<uint8_t>(c.Kind == TCellKind::Error ? 1 : 0)};
          w.Bytes(b, 2);
        }
        break;
      case TCellKind::Text:
        total += 14;
        if (w.Writing()) {
          w.Header(RecordId::LabelSst, 10);
          w.Word(w.Row());
          w.Word(c.Col);
          w.Word(c.XF);
          // The cell holds a block offset, while the record takes the index that SavedIndex
          // returns for it. A row without a string table writes 0.
          w.DWord(FSST ? FSST->SavedIndex(c.SSTEntry) : 0);
        }
        break;
      case TCellKind::Record:
        if (valueOnly && (*valueOnly)(*c.Record)) {
          // This path goes through the same buffer, so it needs no flush to stay in column order.
          total += SaveValue(w, c.Col, c.Record->XF(), c.Record->GetValue());
          break;
        }
        w.Flush();  // the bytes of the cells before it go first
        if (stream) c.Record->SaveToStream(*stream);
        total += c.Record->FixTotalSize(needsRecalc);
        break;
    }
    ++i;
  }
  // Writes what was collected since the last record cell; without this call those cells would be
  // counted in total but never reach the stream.
  w.Flush();
  return total;
}

}  // namespace xls_compact
