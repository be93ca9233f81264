/*
 * Keeps the page breaks of one direction as a vector sorted by key, which every lookup relies on.
 * Loading and adding both place a break where Find points, so the order holds and no key occurs
 * twice. Inserting and deleting rows change keys in place without upsetting that order. Both ways
 * of saving end in SaveBreaks, which writes one stretch of the vector as a single record.
 */
#include "xls_compact/records/page_breaks.h"

#include <algorithm>

#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

// Binary search for the first break whose key is not below the one asked for. On false, index is
// where that key has to be inserted: with keys 3, 8, 12, looking for 9 gives index 2.
bool TPageBreakList::Find(int key, size_t& index) const {
  const auto it = std::lower_bound(FBreaks.begin(), FBreaks.end(), key,
                                   [](const std::array<uint16_t, 3>& b, int k) { return b[0] < k; });
  index = static_cast<size_t>(it - FBreaks.begin());
  return it != FBreaks.end() && (*it)[0] == key;
}

void TPageBreakList::LoadFromRecord(const TBaseRecord& record) {
  const TBaseRecord* r = &record;
  size_t pos = 0;
  uint8_t b[6];
  ReadRecordBytes(r, pos, 2, b);
  const size_t n = rtl::LoadLE<uint16_t>(b);
  for (size_t i = 0; i < n; ++i) {
    ReadRecordBytes(r, pos, 6, b);
    size_t at;
    // A key read a second time is dropped, so the first break read for it wins.
    if (Find(rtl::LoadLE<uint16_t>(b), at)) continue;
    FBreaks.insert(FBreaks.begin() + static_cast<std::ptrdiff_t>(at),
                   {rtl::LoadLE<uint16_t>(b), rtl::LoadLE<uint16_t>(b + 2), rtl::LoadLE<uint16_t>(b + 4)});
  }
}

void TPageBreakList::SaveToStream(TBiffStream& stream) const { SaveBreaks(stream, 0, FBreaks.size()); }

void TPageBreakList::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const {
  size_t first, last;
  if (RangeRun(range, first, last)) SaveBreaks(stream, first, last);
}

// Takes the same run and the same cut as SaveRangeToStream, so the size matches the bytes written.
int64_t TPageBreakList::TotalRangeSize(const TXlsCellRange& range) const {
  size_t first, last;
  return RangeRun(range, first, last) ? SizeOf(last - first) : 0;
}

// Both ends of the range count: keys 3, 8, 12 with rows 5 to 12 give first 1 and last 3.
bool TPageBreakList::RangeRun(const TXlsCellRange& range, size_t& first, size_t& last) const {
  const int lo = FHorizontal ? range.Top : range.Left;
  const int hi = FHorizontal ? range.Bottom : range.Right;
  first = 0;
  while (first < FBreaks.size() && FBreaks[first][0] < lo) ++first;
  last = first;
  while (last < FBreaks.size() && FBreaks[last][0] <= hi) ++last;
  return last > first;
}

void TPageBreakList::SaveBreaks(TBiffStream& stream, size_t first, size_t last) const {
  if (last <= first) return;
  const size_t n = std::min<size_t>(last - first, MaxBreaks);
  // Four bytes of record header and two of count come before the breaks; the length stored in the
  // header leaves out its own four bytes.
  std::vector<uint8_t> d(6 + 6 * n);
  rtl::StoreLE<uint16_t>(&d[0], FHorizontal ? RecordId::HorizontalPageBreaks : RecordId::VerticalPageBreaks);
  rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(2 + 6 * n));
  rtl::StoreLE<uint16_t>(&d[4], static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < 3; ++k) rtl::StoreLE<uint16_t>(&d[6 + 6 * i + 2 * k], FBreaks[first + i][k]);
  }
  stream.WriteMem(d.data(), d.size());
}

void TPageBreakList::AddBreak(int key) {
  if (Count() > MaxBreaks - 1) RaiseMessage(ErrTooManyPageBreaks);
  size_t at;
  if (Find(key, at)) return;
  // A new break spans the whole sheet across its direction: columns 0 to 255 for a horizontal one,
  // rows 0 to 65535 for a vertical one.
  FBreaks.insert(FBreaks.begin() + static_cast<std::ptrdiff_t>(at),
                 {static_cast<uint16_t>(key), 0, static_cast<uint16_t>(FHorizontal ? 255 : 65535)});
}

void TPageBreakList::DeleteBreak(int key) {
  size_t at;
  if (Find(key, at)) FBreaks.erase(FBreaks.begin() + static_cast<std::ptrdiff_t>(at));
}

bool TPageBreakList::HasPageBreak(int key) const {
  size_t at;
  return Find(key, at);
}

void TPageBreakList::InsertRows(int dest, int count) {
  // Every break is checked before any moves: a failure leaves the list as it was.
  std::vector<uint16_t> keys;
  keys.reserve(FBreaks.size());
  for (const auto& b : FBreaks) {
    uint16_t key = b[0];
    if (key >= dest) IncWordChecked(key, count, FHorizontal ? 65535 : 255);
    keys.push_back(key);
  }
  for (size_t i = 0; i < FBreaks.size(); ++i) FBreaks[i][0] = keys[i];
}

void TPageBreakList::DeleteRows(int first, int count) {
  // Runs backwards so that an erase doesn't move breaks still to be visited. Deleting 3 rows from
  // 5 on turns keys 4, 6, 9 into 4, 6: the old 6 goes and 9 becomes 6.
  for (size_t i = FBreaks.size(); i-- > 0;) {
    auto& b = FBreaks[i];
    if (b[0] < first) continue;
    if (b[0] < first + count)
      FBreaks.erase(FBreaks.begin() + static_cast<std::ptrdiff_t>(i));
    else
      b[0] = static_cast<uint16_t>(b[0] - count);
  }
}

}  // namespace xls_compact
