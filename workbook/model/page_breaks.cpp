/*
 * Holds a sheet's manual page breaks, moves them as rows or columns are inserted or deleted, and
 * converts them from and to BIFF8 page-break records. Lookups go through Find, which sorts while
 * Sorted is false and gives the match or the insertion place that the editing methods build on.
 * The horizontal and vertical lists supply the break type, the index limits and the side of a cell
 * range that applies. Saving first picks a run of indices in position order and then writes that
 * run, so the list must not change between the two steps.
 */
#include "workbook/model/page_breaks.h"

#include <algorithm>

#include "workbook/cells/excel_range.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
using record_bytes::Put16;
// Returns its argument so that the limit check can sit inside the Put16 calls, before the value is
// narrowed to 16 bits.
int32_t CheckedRow(int32_t row) {
  CheckBiff8Row(row);
  return row;
}
int32_t CheckedCol(int32_t col) {
  CheckBiff8Col(col);
  return col;
}
}  // namespace

// The announced count is limited by the entries the data can hold: 14 bytes hold (14 - 2) / 6 = 2
// entries, so an announced 5 gives 2. Data too short for the count word gives 0.
int32_t TBiff8PageBreakRecord::Count() const {
  if (Data.size() < 2) return 0;
  return std::min<int32_t>(GetWord(0), static_cast<int32_t>((Data.size() - 2) / 6));
}

THPageBreak::THPageBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool expand,
                         bool staysOnInsert)
    : TPageBreak(staysOnInsert),
      Position(position),
      RangeStart(rangeStart),
      RangeEnd(expand ? ExpandBiff8LastCol(rangeEnd) : rangeEnd) {}

std::vector<uint8_t> THPageBreak::GetBiff8Bytes() const {
  std::vector<uint8_t> d;
  Put16(d, CheckedRow(Position));
  Put16(d, CheckedCol(RangeStart));
  // The end is capped at 255 before the conversion, so a break spanning a wider sheet is not
  // refused here; reading the record with expand turns 255 back into the engine's last column. The
  // position and the range start are not capped but checked.
  Put16(d, ShrinkToBiff8Col(std::min(RangeEnd, 255)));
  return d;
}

// expand is false because the range is already in engine terms: with true, a break that really
// ends at column 255 would grow to the last column when copied.
std::unique_ptr<TPageBreak> THPageBreak::Clone() const {
  return std::make_unique<THPageBreak>(Position, RangeStart, RangeEnd, false, StaysOnInsert);
}

TVPageBreak::TVPageBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool expand,
                         bool staysOnInsert)
    : TPageBreak(staysOnInsert),
      Position(position),
      RangeStart(rangeStart),
      RangeEnd(expand ? ExpandBiff8LastRow(rangeEnd) : rangeEnd) {}

std::vector<uint8_t> TVPageBreak::GetBiff8Bytes() const {
  std::vector<uint8_t> d;
  // The roles are swapped against a horizontal break: the position is checked as a column and the
  // range as rows.
  Put16(d, CheckedCol(Position));
  Put16(d, CheckedRow(RangeStart));
  Put16(d, ShrinkToBiff8Row(RangeEnd));
  return d;
}

std::unique_ptr<TPageBreak> TVPageBreak::Clone() const {
  return std::make_unique<TVPageBreak>(Position, RangeStart, RangeEnd, false, StaysOnInsert);
}

void TPageBreakList::Sort() {
  // The sort is stable, so breaks sharing a position keep their relative order.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const auto& a, const auto& b) { return a->GetPosition() < b->GetPosition(); });
  Sorted = true;
}

bool TPageBreakList::Find(int32_t position, int32_t& index) {
  if (!Sorted) Sort();
  auto it = std::lower_bound(items_.begin(), items_.end(), position,
                             [](const auto& b, int32_t p) { return b->GetPosition() < p; });
  // lower_bound gives the first break not before the position. With breaks at 3 and 10, looking
  // for 7 returns false with index 1, the place where inserting keeps the order; looking for 20
  // gives index 2, which equals Count and must not be dereferenced.
  index = static_cast<int32_t>(it - items_.begin());
  return it != items_.end() && (*it)->GetPosition() == position;
}

void TPageBreakList::AddBreak(int32_t position, bool staysOnInsert) {
  int32_t i;
  if (Find(position, i)) return;
  // SpanEnd is already the engine's last index, so there is nothing to expand.
  items_.insert(items_.begin() + i, MakeBreak(position, 0, SpanEnd(), false, staysOnInsert));
}

void TPageBreakList::DeleteBreak(int32_t position) {
  int32_t i;
  if (Find(position, i)) items_.erase(items_.begin() + i);
}

void TPageBreakList::LoadFromBiff8Record(const TBiff8PageBreakRecord& record) {
  const int32_t n = record.Count();
  for (int32_t k = 0; k < n; ++k) {
    int32_t i;
    // The first entry for a position wins, even over a later one with a different range, and a
    // break already in the list wins over the record.
    if (Find(record.Position(k), i)) continue;
    // Entries come with BIFF8 ends, hence expand is true; BIFF8 breaks are loaded as ones that
    // move on insert.
    items_.insert(items_.begin() + i,
                  MakeBreak(record.Position(k), record.RangeStart(k), record.RangeEnd(k), true, false));
  }
}

void TPageBreakList::CopyFrom(const TPageBreakList& other) {
  // Appending to the vector while iterating over it would invalidate the loop's iterators.
  if (&other == this) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  for (const auto& b : other.items_) items_.push_back(b->Clone());
}

// Index of the first break an insert or delete at this position affects. With breaks at 2, 5 and 9
// and at = 5 the result is 1, or 2 when the break at 5 stays on insert. CheckInsert and
// InsertRowsOrColumns both start here, so they cover the same breaks.
int32_t TPageBreakList::StartIndex(int32_t at) {
  int32_t i;
  Find(at, i);
  if (i < Count() && items_[static_cast<size_t>(i)]->StaysOnInsert &&
      items_[static_cast<size_t>(i)]->GetPosition() == at)
    ++i;
  return i;
}

void TPageBreakList::CheckInsert(int32_t at, int32_t count) {
  for (int32_t i = StartIndex(at); i < Count(); ++i) {
    // The sum is taken in 64 bits so that a large count cannot overflow before it is compared.
    const int64_t moved = int64_t(items_[static_cast<size_t>(i)]->GetPosition()) + count;
    // The error carries sizes rather than indices, hence the + 1 on both: with a last index of 99,
    // a break moved to 100 reports 101 against 100.
    if (moved > LastIndex() || moved < 0)
      RaiseXlsAdapterError(TooManyError(),
                           {static_cast<int32_t>(std::min<int64_t>(moved + 1, INT32_MAX)), LastIndex() + 1});
  }
}

void TPageBreakList::InsertRowsOrColumns(int32_t at, int32_t count) {
  // Checking all breaks first means a refused insert leaves every position as it was; it also
  // makes the 32-bit addition below fit.
  CheckInsert(at, count);
  for (int32_t i = StartIndex(at); i < Count(); ++i) {
    TPageBreak& b = *items_[static_cast<size_t>(i)];
    b.SetPosition(static_cast<int32_t>(b.GetPosition() + count));
  }
}

void TPageBreakList::DeleteRowsOrColumns(int32_t at, int32_t count) {
  const int32_t first = StartIndex(at);
  // Runs backwards so that erasing an item does not shift the ones still to be visited. With at =
  // 5 and count = 3, ordinary breaks at 5 and 7 go, 8 becomes 5 and 10 becomes 7.
  for (int32_t i = Count() - 1; i >= first; --i) {
    TPageBreak& b = *items_[static_cast<size_t>(i)];
    if (int64_t(b.GetPosition()) < int64_t(at) + count)
      items_.erase(items_.begin() + i);
    else
      b.SetPosition(b.GetPosition() - count);
  }
}

void THPageBreakList::AppendBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd,
                                  bool staysOnInsert) {
  items_.push_back(std::make_unique<THPageBreak>(position, rangeStart, rangeEnd, false, staysOnInsert));
}

std::unique_ptr<TPageBreak> THPageBreakList::MakeBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd,
                                                       bool expand, bool staysOnInsert) const {
  return std::make_unique<THPageBreak>(position, rangeStart, rangeEnd, expand, staysOnInsert);
}

int32_t THPageBreakList::LastIndex() const { return WbConsts::MaxRowIndex; }
int32_t THPageBreakList::SpanEnd() const { return WbConsts::MaxColumnIndex; }

void TVPageBreakList::AppendBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd,
                                  bool staysOnInsert) {
  items_.push_back(std::make_unique<TVPageBreak>(position, rangeStart, rangeEnd, false, staysOnInsert));
}

std::unique_ptr<TPageBreak> TVPageBreakList::MakeBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd,
                                                       bool expand, bool staysOnInsert) const {
  return std::make_unique<TVPageBreak>(position, rangeStart, rangeEnd, expand, staysOnInsert);
}

int32_t TVPageBreakList::LastIndex() const { return WbConsts::MaxColumnIndex; }
int32_t TVPageBreakList::SpanEnd() const { return WbConsts::MaxRowIndex; }

// Selects nothing by default; the horizontal and vertical lists override it with their own side of
// the range.
void TPageBreakList::GetRangeToSave(const TXlsCellRange&, int32_t& first, int32_t& count) {
  Sort();
  first = -1;
  count = 0;
}

// Narrows the saved breaks from both ends. With positions 3, 10 and 20, the limits 5..15 give
// first 1 and count 1, while 11..15 leave f = 2 above last = 1, which means none.
void TPageBreakList::SavedRangeBetween(int32_t lo, int32_t hi, int32_t& first, int32_t& count) {
  Sort();
  const int32_t saved = SavedCount();
  int32_t f = 0;
  while (f < saved && items_[static_cast<size_t>(f)]->GetPosition() < lo) ++f;
  int32_t last = saved - 1;
  while (last >= 0 && items_[static_cast<size_t>(last)]->GetPosition() > hi) --last;
  if (f >= saved || last < 0 || last < f) {
    first = 0;
    count = 0;
  } else {
    first = f;
    count = last - f + 1;
  }
}

void THPageBreakList::GetRangeToSave(const TXlsCellRange& range, int32_t& first, int32_t& count) {
  SavedRangeBetween(range.Top, range.Bottom, first, count);
}

void TVPageBreakList::GetRangeToSave(const TXlsCellRange& range, int32_t& first, int32_t& count) {
  SavedRangeBetween(range.Left, range.Right, first, count);
}

// Without a range the full count is returned uncapped, which lets SaveToStream notice too many
// breaks. With a range the count comes from the first MaxSavedBreaks breaks and so cannot exceed
// that limit.
int32_t TPageBreakList::CountToSave(const TXlsCellRange* range, int32_t& first) {
  first = 0;
  if (!range) return Count();
  int32_t count = 0;
  GetRangeToSave(*range, first, count);
  return count;
}

int64_t TPageBreakList::TotalSize(const TXlsCellRange* range) {
  int32_t first = 0;
  const int32_t count = std::min(CountToSave(range, first), MaxSavedBreaks);
  // The 6 fixed bytes are the 4-byte record header and the 2-byte count, so 3 breaks take 24
  // bytes. This must agree with what SaveRangeToStream writes.
  return count <= 0 ? 0 : 6 * int64_t(count) + 6;
}

void TPageBreakList::SaveToStream(IRecordWriter& writer, bool raiseOnTooMany, const std::u16string& sheetName,
                                  const TXlsCellRange* range) {
  int32_t first = 0;
  int32_t count = CountToSave(range, first);
  if (count > MaxSavedBreaks) {
    if (raiseOnTooMany) RaiseXlsAdapterError(TXlsAdapterError::TooManyManualPageBreaks);
    count = MaxSavedBreaks;
    if (IsErrorTraceActive())
      ReportRecoverableError(std::make_unique<TXlsTooManyPageBreaksError>(
          FormatXlsAdapterMessage(TXlsAdapterError::TooManyManualPageBreaks), sheetName));
  }
  SaveRangeToStream(writer, first, count);
}

void TPageBreakList::SaveRangeToStream(IRecordWriter& writer, int32_t first, int32_t count) {
  // Accepts the -1 that the base GetRangeToSave sets for an empty selection.
  if (first < 0) first = 0;
  count = std::min(count, Count() - first);
  if (count <= 0) return;
  // Puts the breaks in position order when no range was given, so a capped save keeps those with
  // the lowest positions. After a range selection the order is already set, and the indices still
  // name the same breaks.
  Sort();
  std::vector<uint8_t> body;
  body.reserve(2 + 6 * static_cast<size_t>(count));
  Put16(body, count);
  for (int32_t i = first; i < first + count; ++i) {
    // An entry outside the BIFF8 limits raises here, while the body is still being built and
    // before the header has gone to the writer.
    const std::vector<uint8_t> entry = GetItem(i).GetBiff8Bytes();
    body.insert(body.end(), entry.begin(), entry.end());
  }
  writer.WriteHeader(RecordId, static_cast<int32_t>(body.size()));
  writer.WriteBytes(body.data(), body.size());
}

}  // namespace workbook
