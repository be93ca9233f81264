/*
 * Edits BIFF records that hold formula tokens directly in their raw little-endian bytes: cell
 * formulas, the TABLE and ARRAY blocks behind them, shared formulas and defined names. A formula
 * record owns its TABLE or ARRAY follower and carries row and column moves, sizes and saving
 * through to it. The token work is left to the arrange functions, which take a start and end
 * offset within the record, so lengths are checked against the data first. A token they can't
 * handle arrives as an exception, which formulas and names mostly turn into an error naming the
 * cell or the name. The list of names applies the same edits to its members and drops, renumbers
 * or duplicates names as sheets are deleted, inserted or copied.
 */
#include "xls_compact/records/formula_records.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "xls_compact/records/excel_string.h"
#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

// ---------------------------------------------------------------- TABLE, ARRAY, SHRFMLA

namespace {
// A first and last bound moved for rows or columns inserted (count above 0) or deleted (below 0) at pos;
// limit is the sheet's last row or column, where a bound stays.
bool MoveBounds(int& first, int& last, int pos, int count, int limit) {
  // Insertion moves each bound on its own: inserting inside the block moves only the last bound,
  // which stretches the block, while inserting at or above the first bound shifts both.
  if (count >= 0) {
    if (first >= pos && first != limit) first += count;
    if (last >= pos && last != limit) last += count;
  } else {
    const int k = -count;
    // Deleting 3 at 7 covers 7 to 9. A first bound of 12 becomes 9, one of 8 falls back to 7, the
    // position that now holds what followed the gap, and one of 5 stays.
    if (first != limit) first = first >= pos + k ? first - k : std::min(first, pos);
    // A last bound inside the gap retreats to just before it: a block of 5 to 9 with 7 to 9
    // deleted ends at 6. The outer max keeps the block from inverting: 7 to 8 would give 7 to 6,
    // and collapses to 7 to 7 instead.
    if (last != limit) last = std::max(last >= pos + k ? last - k : std::min(last, pos - 1), first);
  }
  // The bounds may already hold values outside the sheet when this returns false, so the caller
  // must not store them; MoveRange uses them only for its message.
  return first >= 0 && first <= limit && last >= 0 && last <= limit;
}

// A TABLE input cell (row and column words at off) follows rows or columns inserted or deleted at a
// position (a count below 0 deletes); one deleted or moved out of the sheet becomes absent (both words
// 0xFFFF), as is one that was absent.
void MoveInput(uint8_t* d, size_t off, int rowPos, int rowCount, int colPos, int colCount) {
  const uint16_t row = rtl::LoadLE<uint16_t>(d + off), colWord = rtl::LoadLE<uint16_t>(d + off + 2);
  // Absence is tested on both words together, since a row of 0xFFFF alone is the last row of the
  // sheet.
  if (row == 0xFFFF && colWord == 0xFFFF) return;
  auto moved = [](int v, int pos, int count, int limit) {
    if (v == limit || v < pos) return v;
    // With pos 4 and count -3 the deleted span is 4 to 6: 5 gives -1, and 10 becomes 7. The same
    // test catches a copy upwards with pos 0, where row 2 moved by -3 would leave the sheet.
    if (count < 0 && v < pos - count) return -1;  // deleted
    return v + count;
  };
  const int newRow = moved(row, rowPos, rowCount, 0xFFFF),
            newCol = moved(colWord & 0xFF, colPos, colCount, 255);
  if (newRow < 0 || newRow > 65535 || newCol < 0 || newCol > 255) {
    BiffSetWord(d, off, 0xFFFF);
    BiffSetWord(d, off + 2, 0xFFFF);
    return;
  }
  BiffSetWord(d, off, static_cast<uint32_t>(newRow));
  // Only the low byte is the column; the high byte is carried over unchanged.
  BiffSetWord(d, off + 2, static_cast<uint32_t>((colWord & 0xFF00) | newCol));
}
}  // namespace

// Works on local copies of the four bounds and stores them only after both the row and the column
// check have passed, so a raised error leaves the record as it was. Rows are words at 0 and 2,
// columns single bytes at 4 and 5.
void TCellBlockRecord::MoveRange(int aRowPos, int aRowCount, int aColPos, int aColCount) {
  CheckSize(6);
  int r1 = FirstRow(), r2 = LastRow(), c1 = FirstCol(), c2 = LastCol();
  if (!MoveBounds(r1, r2, aRowPos, aRowCount, 65535))
    RaiseMessage(ErrTooManyEntries, {std::max(r1, r2), 65535});
  if (!MoveBounds(c1, c2, aColPos, aColCount, 255)) RaiseMessage(ErrTooManyEntries, {std::max(c1, c2), 255});
  SetW(0, static_cast<uint32_t>(r1));
  SetW(2, static_cast<uint32_t>(r2));
  Data[4] = static_cast<uint8_t>(c1);
  Data[5] = static_cast<uint8_t>(c2);
}

void TCellBlockRecord::OffsetRange(int DeltaRow, int DeltaCol) {
  CheckSize(6);
  // Bounds at the sheet's end stay; the others move, all checked before the record changes.
  uint16_t bounds[4] = {FirstRow(), LastRow(), FirstCol(), LastCol()};
  for (int i = 0; i < 4; ++i) {
    const int limit = i < 2 ? 65535 : 255;
    // Row bounds take the row offset and column bounds the column offset, each with its own limit.
    // Whole-column blocks, which end at row 65535, therefore keep that end when copied.
    if (bounds[i] != limit) IncWordChecked(bounds[i], i < 2 ? DeltaRow : DeltaCol, limit);
  }
  SetW(0, bounds[0]);
  SetW(2, bounds[1]);
  Data[4] = static_cast<uint8_t>(bounds[2]);
  Data[5] = static_cast<uint8_t>(bounds[3]);
}

TTableRecord::TTableRecord(uint16_t id, TRecordData data) : TCellBlockRecord(id, std::move(data)) {
  // The two input cells take four bytes each, at 8 and 12, which is where the 16 comes from.
  CheckSize(16);
  Data[6] |= 0x03;  // calculate always and when opened
}

void TTableRecord::ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount) {
  CheckSize(16);
  // The block goes first: if it can't move, the error is raised before either input cell has been
  // altered.
  MoveRange(aRowPos, aRowCount, aColPos, aColCount);
  MoveInput(Data.data(), 8, aRowPos, aRowCount, aColPos, aColCount);
  MoveInput(Data.data(), 12, aRowPos, aRowCount, aColPos, aColCount);
}

void TTableRecord::ArrangeCopyRowsAndCols(int DeltaRow, int DeltaCol) {
  CheckSize(16);
  OffsetRange(DeltaRow, DeltaCol);
  // Position 0 makes the whole sheet count as after the insertion point, so the input cell shifts
  // by the plain offset; one that would land outside the sheet becomes absent.
  MoveInput(Data.data(), 8, 0, DeltaRow, 0, DeltaCol);
  MoveInput(Data.data(), 12, 0, DeltaRow, 0, DeltaCol);
}

TArrayRecord::TArrayRecord(uint16_t id, TRecordData data) : TCellBlockRecord(id, std::move(data)) {
  // The first check makes the token length at 12 readable, the second makes sure that the tokens
  // it announces are present.
  CheckSize(14);
  CheckSize(14 + static_cast<size_t>(GetW(12)));
}

// Tokens run from 14 to the returned offset. The length is checked again on each call because the
// result is handed on as the limit for edits in place.
size_t TArrayRecord::TokenEnd() const {
  CheckSize(14);
  const size_t end = 14 + static_cast<size_t>(GetW(12));
  CheckSize(end);
  return end;
}

void TArrayRecord::ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                            const TSheetInfo& SheetInfo) {
  const size_t end = TokenEnd();
  // The block lies on the formula's own sheet, so it moves only when that sheet is the one
  // changed. The tokens are arranged in either case, since they may refer to the changed sheet
  // from another one.
  if (SheetInfo.InsSheet >= 0 && SheetInfo.FormulaSheet == SheetInfo.InsSheet)
    MoveRange(aRowPos, aRowCount, aColPos, aColCount);
  ArrangeTokensInsertRowsAndCols(Data.data(), 14, end, aRowPos, aRowCount, 0, aColPos, aColCount, 0,
                                 SheetInfo, true);
}

void TArrayRecord::ArrangeCopyRowsAndCols(int DeltaRow, int DeltaCol) {
  static const TSheetInfo ownSheet;
  const size_t end = TokenEnd();
  OffsetRange(DeltaRow, DeltaCol);
  // Both insert counts are 0 and only the offsets are set, so the insert routine serves here as a
  // plain shift of references for a copied formula.
  ArrangeTokensInsertRowsAndCols(Data.data(), 14, end, 0, 0, DeltaRow, 0, 0, DeltaCol, ownSheet, true);
}

void TArrayRecord::ArrangeCopySheet(const TSheetInfo& SheetInfo) {
  ArrangeTokensCopySheet(Data.data(), 14, TokenEnd(), SheetInfo);
}

TShrFmlaRecord::TShrFmlaRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  // The token length is the word at 8 and the tokens start at 10, a layout MixShared relies on
  // when it copies from offset 8.
  CheckSize(10);
  CheckSize(10 + static_cast<size_t>(GetW(8)));
}

int TShrFmlaRecordList::Add(std::unique_ptr<TShrFmlaRecord> r) {
  Sorted = false;
  return TBaseRecordList::Add(std::move(r));
}

// Reorders the list in place, so indexes obtained earlier no longer hold. Records with equal keys
// end up in no particular order.
void TShrFmlaRecordList::Sort() {
  std::sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return static_cast<TShrFmlaRecord*>(a.get())->Key < static_cast<TShrFmlaRecord*>(b.get())->Key;
  });
  Sorted = true;
}

// Sorts on demand after an Add, then searches for the lowest position whose key is not below the
// one wanted. On a miss, index is still set to where the key would belong: with keys 3, 7 and 9,
// looking for 8 returns false and index 2.
bool TShrFmlaRecordList::Find(uint32_t key, int& index) {
  if (!Sorted) Sort();
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (Item(mid)->Key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && Item(lo)->Key == key;
}

// ---------------------------------------------------------------- FORMULA

TFormulaRecord::TFormulaRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {
  CheckSize(20);
  // The result fills the eight bytes from 6. A top word of 0xFFFF marks a result that is not a
  // number; byte 6 then gives its kind and byte 8 the boolean or error code.
  if (GetW(12) == 0xFFFF) {
    switch (Data[6]) {
      case 0:
        // The characters are not in this record but in the STRING record after it, so the value
        // starts as an empty text.
        FormulaValue = TXlsVariant::FromText(u"");
        break;
      case 1:
        FormulaValue = TXlsVariant::FromBoolean(Data[8] == 1);
        break;
      case 2: {
        const std::u16string_view text = ErrorCodeToText(Data[8]);
        // A code without a known text leaves the value unset.
        if (!text.empty()) FormulaValue = TXlsVariant::FromError(std::u16string(text));
        break;
      }
      case 3:  // an empty text, with no STRING record after it
        FormulaValue = TXlsVariant::FromText(u"");
        break;
      default:
        break;
    }
  } else {
    FormulaValue = TXlsVariant::FromDouble(GetDouble(6));
  }
  Data[14] |= 0x02;  // calculate when the file is opened
}

// The followers are uniquely owned, so each is duplicated; sharing them would let an edit of one
// formula move the block of the other.
TFormulaRecord::TFormulaRecord(const TFormulaRecord& o) : TCellRecord(o), FormulaValue(o.FormulaValue) {
  if (o.FTableRecord) FTableRecord = std::make_unique<TTableRecord>(*o.FTableRecord);
  if (o.FArrayRecord) FArrayRecord = std::make_unique<TArrayRecord>(*o.FArrayRecord);
}

// Unlike the copy constructor, which keeps the cached result, a copy made this way loses it, since
// its references may be arranged to other cells afterwards.
std::unique_ptr<TBaseRecord> TFormulaRecord::DoCopyTo() const {
  auto copy = std::make_unique<TFormulaRecord>(*this);
  copy->ResetFormulaValue();
  return copy;
}

std::unique_ptr<TFormulaRecord> TFormulaRecord::CreateFromData(uint16_t aId, uint16_t aDataSize, int aRow,
                                                               int aCol, int aXF, const TXlsVariant& aValue,
                                                               bool Options1904) {
  // At least 22 bytes are asked for, so the fixed part and the token length word at 20 exist even
  // when the caller passes a smaller size.
  auto r =
      TCellRecord::CreateFromData<TFormulaRecord>(aId, std::max<uint16_t>(aDataSize, 22), aRow, aCol, aXF);
  switch (aValue.Kind()) {
    case TXlsVarKind::Int64:
    case TXlsVarKind::UInt64:
    case TXlsVarKind::Double:
    case TXlsVarKind::Currency:
    case TXlsVarKind::Date: {
      double v = aValue.AsDouble();
      // The 1904 date system starts 1462 days after the 1900 one, so a date of 44197 is stored as
      // 42735.
      if (aValue.Kind() == TXlsVarKind::Date && Options1904) v -= 1462;
      r->SetDouble(6, v);
      r->FormulaValue = TXlsVariant::FromDouble(v);
      break;
    }
    case TXlsVarKind::Text:
      // An empty text is a result kind of its own, with no STRING record after the formula.
      r->Data[6] = aValue.Text().empty() ? 3 : 0;
      r->SetW(12, 0xFFFF);
      r->FormulaValue = aValue;
      break;
    case TXlsVarKind::Boolean:
      r->Data[6] = 1;
      r->Data[7] = 0;
      r->Data[8] = aValue.AsBoolean() ? 1 : 0;
      r->SetW(12, 0xFFFF);
      r->FormulaValue = aValue;
      break;
    case TXlsVarKind::Error: {
      // A cached error keeps its code, so a saved file shows it before recalculation.
      const int code = ErrorTextToCode(aValue.Text());
      // A text that matches no error code leaves the result as the record was created.
      if (code >= 0) {
        r->Data[6] = 2;
        r->Data[8] = static_cast<uint8_t>(code);
        r->SetW(12, 0xFFFF);
        r->FormulaValue = aValue;
      }
      break;
    }
    default:
      break;
  }
  return r;
}

// Takes ownership of the follower, which must be a TABLE or an ARRAY record: any id other than
// Table is treated as an array.
void TFormulaRecord::AttachFollower(std::unique_ptr<TBaseRecord> follower) {
  if (follower->Id == RecordId::Table) {
    FTableRecord.reset(static_cast<TTableRecord*>(follower.release()));
  } else {
    FArrayRecord.reset(static_cast<TArrayRecord*>(follower.release()));
  }
}

size_t TFormulaRecord::TokenEnd() const {
  CheckSize(22);
  const size_t end = 22 + static_cast<size_t>(GetW(20));
  CheckSize(end);
  return end;
}

// Recognises a formula that is only a pointer to a block: 22 fixed bytes plus one 5-byte token,
// 0x01 or 0x02, holding a row word and a column word. On false the outputs are left untouched.
bool TFormulaRecord::BlockCell(int& firstRow, int& firstCol) const {
  if (Data.size() != 27 || GetW(20) != 5 || (Data[22] != 0x01 && Data[22] != 0x02)) return false;
  firstRow = GetW(23);
  firstCol = GetW(25);
  return true;
}

// Gives the array block if there is one, else the table block, else null. The formula keeps
// ownership.
const TCellBlockRecord* TFormulaRecord::Block() const {
  if (FArrayRecord) return FArrayRecord.get();
  return FTableRecord.get();
}

// Accepts only token 0x01, the one that points to a shared or array formula. Row 4 and column 2
// give the key 0x00020004.
bool TFormulaRecord::IsExp(uint32_t& Key) const {
  if (Data.size() != 27 || GetW(20) != 5 || Data[22] != 0x01) return false;
  Key = GetDW(23);  // the row in the low word, the column in the high
  return true;
}

void TFormulaRecord::RaiseBadFormula(int token) const {
  // Rows and columns are counted from 0 in the record and from 1 in the message.
  RaiseMessage(ErrBadFormula, {Row() + 1, Column() + 1, token});
}

// Replaces this cell's pointer token with the shared formula's own tokens, adjusted to this cell.
// PData is the body of the shared formula record.
void TFormulaRecord::MixShared(const uint8_t* PData, size_t aDataSize) {
  if (aDataSize < 10 || aDataSize > 0xFFFF - 12) RaiseMessage(ErrInvalidRecordId, {0x04BCu});
  // The first 20 bytes come from this cell and the rest from offset 8 of the shared record, so its
  // length word lands at 20 and its tokens at 22. A shared body of 17 bytes, 7 of them tokens,
  // gives 29.
  TRecordData d(aDataSize + 12);
  std::memcpy(d.data(), Data.data(), 20);
  std::memcpy(d.data() + 20, PData + 8, aDataSize - 8);
  const size_t len = rtl::LoadLE<uint16_t>(d.data() + 20);
  if (22 + len > d.size()) RaiseMessage(ErrInvalidRecordId, {0x04BCu});
  try {
    ArrangeTokensSharedFormula(d.data(), 22, 22 + len, Row(), Column());
  } catch (const ETokenException& e) {
    RaiseBadFormula(e.Token);
  }
  // Stored only once the tokens have been arranged, so a bad token leaves the cell's old formula
  // in place.
  Data = std::move(d);
}

void TFormulaRecord::ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                              const TSheetInfo& SheetInfo) {
  TCellRecord::ArrangeInsertRowsAndCols(aRowPos, aRowCount, aColPos, aColCount, SheetInfo);
  try {
    ArrangeTokensInsertRowsAndCols(Data.data(), 22, TokenEnd(), aRowPos, aRowCount, 0, aColPos, aColCount, 0,
                                   SheetInfo, true);
    // An array formula's references may point at any sheet; its block moves with its own sheet.
    if (FArrayRecord)
      FArrayRecord->ArrangeInsertRowsAndCols(aRowPos, aRowCount, aColPos, aColCount, SheetInfo);
  } catch (const ETokenException& e) {
    RaiseBadFormula(e.Token);
  }
  // A TABLE has no tokens that could refer to another sheet, so it needs moving only when its own
  // sheet changes.
  if (SheetInfo.InsSheet >= 0 && SheetInfo.FormulaSheet == SheetInfo.InsSheet && FTableRecord)
    FTableRecord->ArrangeInsertRowsAndCols(aRowPos, aRowCount, aColPos, aColCount);
}

void TFormulaRecord::ArrangeCopyRowsAndCols(int RowOffset, int ColOffset) {
  static const TSheetInfo ownSheet;
  try {
    ArrangeTokensInsertRowsAndCols(Data.data(), 22, TokenEnd(), 0, 0, RowOffset, 0, 0, ColOffset, ownSheet,
                                   true);
    if (FArrayRecord) FArrayRecord->ArrangeCopyRowsAndCols(RowOffset, ColOffset);
  } catch (const ETokenException& e) {
    RaiseBadFormula(e.Token);
  }
  if (FTableRecord) FTableRecord->ArrangeCopyRowsAndCols(RowOffset, ColOffset);
  // The cell itself moves last, so that a bad token in the steps above is reported at the cell's
  // original position.
  TCellRecord::ArrangeCopyRowsAndCols(RowOffset, ColOffset);
}

void TFormulaRecord::ArrangeCopySheet(const TSheetInfo& SheetInfo) {
  ArrangeTokensCopySheet(Data.data(), 22, TokenEnd(), SheetInfo);
  if (FArrayRecord) FArrayRecord->ArrangeCopySheet(SheetInfo);
}

void TFormulaRecord::SetAlwaysCalculate() {
  if (Data.size() > 14) Data[14] |= 0x02;
}

// Writes an error result with code 0 into the bytes while FormulaValue becomes empty. As the kind
// is no longer text, SaveStringRecord adds nothing for this formula until a new result is set.
void TFormulaRecord::ResetFormulaValue() {
  std::fill(Data.begin() + 6, Data.begin() + 14, 0);
  Data[6] = 2;
  SetW(12, 0xFFFF);
  std::fill(Data.begin() + 16, Data.begin() + 20, 0);
  FormulaValue = TXlsVariant();
}

// Writes the cached text as a STRING record plus CONTINUE records, and returns the byte count.
// With a null stream it only measures, so size and output come from the same splitting. The
// headers flag affects the count alone.
int64_t TFormulaRecord::SaveStringRecord(TBiffStream* stream, bool headers) const {
  // A text result tells readers that a STRING record follows: it always gets one, an empty one when the
  // text is empty (as a loaded file may hold it).
  if (GetW(12) != 0xFFFF || Data[6] != 0) return 0;
  static const std::u16string kNoText;
  const std::u16string& text = FormulaValue.Kind() == TXlsVarKind::Text ? FormulaValue.Text() : kNoText;
  // A cached text longer than a cell may hold is cut to the longest cell text.
  const std::u16string_view shown = std::u16string_view(text).substr(0, std::min<size_t>(text.size(), 32767));
  const std::vector<uint8_t> bytes = TExcelString(2, shown).Bytes(true);
  const uint8_t option = bytes[2];
  // The first part has 3 bytes ahead of the characters and each later part 1 option byte, leaving
  // 8216 and 8218 for characters. Both are even, so a two-byte character is never split across
  // records.
  const size_t first = std::min<size_t>(bytes.size(), 8219);
  int64_t total = static_cast<int64_t>(first) + (headers ? 4 : 0);
  if (stream) {
    WriteRecordHeader(*stream, RecordId::String, static_cast<uint16_t>(first));
    stream->WriteMem(bytes.data(), first);
  }
  size_t pos = first;
  while (pos < bytes.size()) {
    // For 32767 two-byte characters there are 65537 bytes: 8219 go first, and the other 57318 need
    // seven CONTINUE records, the last with 8010.
    const size_t n = std::min<size_t>(bytes.size() - pos, 8218);
    if (stream) {
      WriteRecordHeader(*stream, RecordId::Continue, static_cast<uint16_t>(n + 1));
      // Each CONTINUE record repeats the option byte, because a reader takes the character width
      // of that part from it.
      stream->WriteMem(&option, 1);
      stream->WriteMem(bytes.data() + pos, n);
    }
    total += static_cast<int64_t>(n + 1) + (headers ? 4 : 0);
    pos += n;
  }
  return total;
}

int64_t TFormulaRecord::FixTotalSize(bool NeedsRecalc) {
  // The program calculates nothing: the last stored result is the best value it has. The formula is
  // marked to be calculated when the file is opened, so a spreadsheet recalculates it while every other
  // reader still sees a value.
  if (NeedsRecalc) SetAlwaysCalculate();
  return TotalSize();
}

// Must count exactly what SaveToStream writes, so a follower added to one has to be added to the
// other.
int64_t TFormulaRecord::TotalSize() const {
  return TCellRecord::TotalSize() + (FTableRecord ? FTableRecord->TotalSize() : 0) +
         (FArrayRecord ? FArrayRecord->TotalSize() : 0) + SaveStringRecord(nullptr, true);
}

int64_t TFormulaRecord::TotalSizeNoHeaders() const {
  return TCellRecord::TotalSizeNoHeaders() + (FTableRecord ? FTableRecord->TotalSizeNoHeaders() : 0) +
         (FArrayRecord ? FArrayRecord->TotalSizeNoHeaders() : 0) + SaveStringRecord(nullptr, false);
}

void TFormulaRecord::SaveToStream(TBiffStream& stream) {
  TCellRecord::SaveToStream(stream);
  // The followers come directly after the formula, with the STRING record last; a reader ties them
  // to the formula by this order.
  if (FArrayRecord) FArrayRecord->SaveToStream(stream);
  if (FTableRecord) FTableRecord->SaveToStream(stream);
  SaveStringRecord(&stream, true);
}

// ---------------------------------------------------------------- NAME

TNameRecord::TNameRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  CheckSize(14);
  // A name with characters has an option byte at 14, which FormulaOffset reads, so its presence is
  // checked before that call.
  if (GetByte(3) > 0) CheckSize(15);
  CheckSize(FormulaOffset() + FormulaLength());
}

// Makes the constructor's length checks on raw data but answers with a bool, so data can be tested
// before a record is built. Five one-byte characters and 7 formula bytes need 15 + 5 + 7 = 27
// bytes. Keep it in step with FormulaOffset.
bool TNameRecord::Holds(const TRecordData& data) {
  if (data.size() < 14) return false;
  const size_t chars = data[3];
  if (chars == 0) return 14 + size_t{rtl::LoadLE<uint16_t>(data.data() + 4)} <= data.size();
  if (data.size() < 15) return false;
  const size_t charSize = (data[14] & 1) ? 2 : 1;
  return 15 + chars * charSize + rtl::LoadLE<uint16_t>(data.data() + 4) <= data.size();
}

size_t TNameRecord::FormulaOffset() const {
  const size_t chars = GetByte(3);
  // An empty name has no option byte either, so the formula follows the fixed part at once. Three
  // two-byte characters would put it at 14 + 1 + 6 = 21.
  if (chars == 0) return 14;
  const size_t charSize = (GetByte(14) & 1) ? 2 : 1;
  return 14 + 1 + chars * charSize;
}

std::u16string TNameRecord::Name() const {
  const size_t chars = GetByte(3);
  if (chars == 0) return {};
  const bool wide = GetByte(14) & 1;
  CheckSize(15 + chars * (wide ? 2 : 1));
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    // A one-byte character is the low byte of its UTF-16 unit, with the high byte left out, so
    // widening it is enough.
    s += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(Data.data() + 15 + 2 * i))
              : static_cast<char16_t>(Data[15 + i]);
  }
  return s;
}

std::unique_ptr<TNameRecord> TNameRecord::CreateFromTokens(const TXlsNamedRange& Range,
                                                           const std::vector<uint8_t>& formula) {
  const TExcelString name(1, Range.Name);
  const std::vector<uint8_t> nameBytes = name.Bytes(false);  // option byte and characters
  TRecordData d(14 + nameBytes.size() + formula.size(), 0);
  BiffSetWord(d.data(), 0, static_cast<uint32_t>(Range.OptionFlags));
  d[3] = static_cast<uint8_t>(Range.Name.size());
  BiffSetWord(d.data(), 4, static_cast<uint32_t>(formula.size()));
  // Sheets are stored counting from 1. A negative index leaves both words 0, which makes the name
  // valid for the whole workbook.
  if (Range.NameSheetIndex >= 0) {
    BiffSetWord(d.data(), 6, static_cast<uint32_t>(Range.NameSheetIndex + 1));
    BiffSetWord(d.data(), 8, static_cast<uint32_t>(Range.NameSheetIndex + 1));
  }
  std::copy(nameBytes.begin(), nameBytes.end(), d.begin() + 14);
  std::copy(formula.begin(), formula.end(), d.begin() + 14 + static_cast<long>(nameBytes.size()));
  return std::make_unique<TNameRecord>(RecordId::Name, std::move(d));
}

void TNameRecord::RaiseBadName(int token) const { RaiseMessage(ErrBadName, {Name(), token}); }

void TNameRecord::ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                           const TSheetInfo& SheetInfo) {
  const size_t f = FormulaOffset();
  try {
    ArrangeTokensInsertRowsAndCols(Data.data(), f, f + FormulaLength(), aRowPos, aRowCount, 0, aColPos,
                                   aColCount, 0, SheetInfo, true);
  } catch (const ETokenException& e) {
    RaiseBadName(e.Token);
  }
}

void TNameRecord::ArrangeInsertSheets(int FirstSheet, int SheetCount) {
  // Only names local to a sheet at or after FirstSheet are renumbered; workbook-wide names have a
  // negative sheet and stay. The count may be negative: after deleting two sheets, DeleteSheets
  // passes -2.
  if (RangeSheet() >= 0 && RangeSheet() >= FirstSheet) BiffIncWordChecked(Data.data(), 8, SheetCount, 65001);
}

void TNameRecord::ArrangeCopySheet(const TSheetInfo& SheetInfo) {
  const size_t f = FormulaOffset();
  try {
    ArrangeTokensCopySheet(Data.data(), f, f + FormulaLength(), SheetInfo);
  } catch (const ETokenException& e) {
    RaiseBadName(e.Token);
  }
  // The copy becomes local to the new sheet even when the original was workbook-wide, so the two
  // can carry the same name.
  SetW(8, static_cast<uint32_t>(SheetInfo.InsSheet + 1));
}

// Looks at the first token only and returns 0x3A for a cell on a given sheet, 0x3B for an area, or
// 0 for anything else, including one cut short.
uint8_t TNameRecord::FirstRefToken() const {
  if (FormulaLength() == 0) return 0;
  const size_t f = FormulaOffset();
  const uint8_t t = GetByte(f);
  // Reference tokens come in three classes that differ in bits 5 and 6; this folds them together,
  // so 0x3A, 0x5A and 0x7A all give 0x3A.
  const uint8_t k = static_cast<uint8_t>((t & 0x1F) | 0x20);
  if (t >= 0x20 && t < 0x80 && (k == 0x3A || k == 0x3B)) {
    if (FormulaLength() < (k == 0x3A ? 7 : 11)) return 0;
    return k;
  }
  return 0;
}

int TNameRecord::GetR1() const {
  const uint8_t k = FirstRefToken();
  return k ? GetW(FormulaOffset() + 3) : -1;
}
int TNameRecord::GetR2() const {
  const uint8_t k = FirstRefToken();
  if (!k) return -1;
  // In an area the second row follows the first at 5. A single cell has only the row at 3, which
  // then serves as both ends.
  return GetW(FormulaOffset() + (k == 0x3B ? 5 : 3));
}
int TNameRecord::GetC1() const {
  const uint8_t k = FirstRefToken();
  if (!k) return -1;
  // Both rows precede the columns in an area, which puts its first column at 7 rather than 5. Only
  // the low byte is read, as the high byte holds the relative flags.
  return GetByte(FormulaOffset() + (k == 0x3B ? 7 : 5));
}
int TNameRecord::GetC2() const {
  const uint8_t k = FirstRefToken();
  if (!k) return -1;
  return GetByte(FormulaOffset() + (k == 0x3B ? 9 : 5));
}

int TNameRecord::RefersToSheet(const TGetSheet& GetSheet) const {
  if (!FirstRefToken() || !GetSheet) return -1;
  // The word after the token is an index that the callback resolves to a sheet.
  return GetSheet(GetW(FormulaOffset() + 1));
}

// Turns the 7-byte cell reference at the start of the formula into an 11-byte area covering the
// same cell. The caller must have found 0x3A with FirstRefToken.
void TNameRecord::WidenRefToArea() {
  const size_t f = FormulaOffset();
  TRecordData d(Data.size() + 4);
  std::copy(Data.begin(), Data.begin() + static_cast<long>(f + 7), d.begin());
  std::copy(Data.begin() + static_cast<long>(f + 7), Data.end(), d.begin() + static_cast<long>(f + 11));
  // Read before anything is rewritten, because the second row of the area takes the place of the
  // column at 5.
  const uint16_t row = rtl::LoadLE<uint16_t>(d.data() + f + 3), col = rtl::LoadLE<uint16_t>(d.data() + f + 5);
  // Adding 1 turns the cell token into the area token of the same class, for example 0x5A into
  // 0x5B.
  d[f] = static_cast<uint8_t>(d[f] + 1);
  BiffSetWord(d.data(), f + 5, row);
  BiffSetWord(d.data(), f + 7, col);
  BiffSetWord(d.data(), f + 9, col);
  BiffSetWord(d.data(), 4, static_cast<uint32_t>(rtl::LoadLE<uint16_t>(d.data() + 4) + 4));
  Data = std::move(d);
}

// Sets one bound of the name's leading reference. A single cell is widened to an area first, since
// it has no room for separate ends; a formula that starts with anything else is left alone.
void TNameRecord::SetField(int which, int value) {
  if (FormulaLength() == 0) return;
  uint8_t k = FirstRefToken();
  if (k == 0x3A) {
    WidenRefToArea();
    k = FirstRefToken();
  }
  if (k != 0x3B) return;
  const size_t f = FormulaOffset();
  switch (which) {
    case 0:
      SetW(f + 3, static_cast<uint32_t>(value));
      break;
    case 1:
      SetW(f + 5, static_cast<uint32_t>(value));
      break;
    case 2:
      // Writing the whole word also clears the high byte, so the relative flags for this corner's
      // row and column are dropped.
      SetW(f + 7, static_cast<uint32_t>(value & 0xFF));
      break;
    default:
      SetW(f + 9, static_cast<uint32_t>(value & 0xFF));
      break;
  }
}

void TNameRecord::SetR1(int value) { SetField(0, value); }
void TNameRecord::SetR2(int value) { SetField(1, value); }
void TNameRecord::SetC1(int value) { SetField(2, value); }
void TNameRecord::SetC2(int value) { SetField(3, value); }

// ---------------------------------------------------------------- the list of names

TNameRecord* TNameRecordList::Name(int i) const { return dynamic_cast<TNameRecord*>((*this)[i]); }

void TNameRecordList::ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                               const TSheetInfo& SheetInfo) {
  for (int i = 0; i < Count(); ++i) {
    if (TNameRecord* n = Name(i))
      n->ArrangeInsertRowsAndCols(aRowPos, aRowCount, aColPos, aColCount, SheetInfo);
  }
}

void TNameRecordList::DeleteSheets(int SheetIndex, int SheetCount) {
  // Runs backwards so that a deletion does not shift entries still to be visited. Deleting 2
  // sheets at 2 removes a name local to sheet 3, while one local to sheet 5 ends up on sheet 3.
  for (int i = Count() - 1; i >= 0; --i) {
    TNameRecord* n = Name(i);
    if (!n) continue;
    const int s = n->RangeSheet();
    if (s >= SheetIndex && s < SheetIndex + SheetCount)
      Delete(i);
    else
      n->ArrangeInsertSheets(SheetIndex, -SheetCount);
  }
}

void TNameRecordList::InsertSheets(int CopyFrom, int BeforeSheet, int SheetCount,
                                   const TSheetInfo& SheetInfo) {
  // The count is taken before copies are added at the end; otherwise the loop would reach them,
  // shift their sheet numbers and perhaps copy them again.
  const int present = Count();
  for (int i = 0; i < present; ++i) {
    TNameRecord* n = Name(i);
    if (!n) continue;
    // Names to copy are those local to the source sheet and the workbook-wide ones whose leading
    // reference is to the formula sheet. A negative CopyFrom means that new sheets get no names.
    const bool copy =
        CopyFrom >= 0 &&
        (n->RangeSheet() == CopyFrom ||
         (n->RangeSheet() < 0 && n->RefersToSheet(SheetInfo.GetSheet) == SheetInfo.FormulaSheet));
    if (copy) {
      for (int k = 0; k < SheetCount; ++k) {
        auto c = n->CopyTo();
        TSheetInfo info = SheetInfo;
        // Each new sheet gets its own copy, numbered from BeforeSheet upwards: three sheets before
        // 4 give copies local to 4, 5 and 6.
        info.InsSheet = BeforeSheet + k;
        static_cast<TNameRecord*>(c.get())->ArrangeCopySheet(info);
        Add(std::move(c));
      }
    }
    // The original is renumbered only after its sheet has been compared with CopyFrom, which
    // counts sheets as they stood before the insertion.
    n->ArrangeInsertSheets(BeforeSheet, SheetCount);
  }
}

}  // namespace xls_compact
