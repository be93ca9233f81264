/*
 * Keeps the workbook's shared strings in one byte buffer and ties text cells to them by counted
 * references. An entry is named by its offset in the buffer, which stays valid when the buffer
 * grows or items_ is reordered. Load appends the strings in file order, cells attach by their file
 * index, and then Sort prepares items_ for the binary search behind AddString. Saving numbers the
 * entries and stores each number in its entry's header, where the cells pick it up, so the table
 * has to be saved or measured before the cells are written.
 */
#include "xls_compact/records/sst.h"

#include <algorithm>
#include <cstring>

#include "xls_compact/records/excel_string.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

namespace {
constexpr size_t kRecordBuffer = 8228;  // 4-byte header and at most 8,224 data bytes

// EXTSST: one bucket per B strings, B = entries / 128 + 1 and at least 8.
size_t ExtSSTPerBucket(size_t entries) { return std::max<size_t>(entries / 128 + 1, 8); }
// Rounds up: 1,000 strings give 8 per bucket and 125 buckets. As a bucket grows with the table,
// there are at most 128, so the EXTSST record stays small.
size_t ExtSSTBuckets(size_t entries) {
  return entries == 0 ? 0 : (entries - 1) / ExtSSTPerBucket(entries) + 1;
}
}  // namespace

// Adds the bytes behind a zeroed entry header and returns the entry's offset; putting it into
// items_ is left to the caller. stringBytes must not point into the buffer, which may move here.
size_t TSST::Append(const uint8_t* stringBytes, size_t n) {
  const size_t need = MemSST.UsedSize + kHeaderSize + n;
  if (need > MemSST.Buffer.size()) {
    // Small tables start small; large ones grow in big steps so they are seldom copied.
    size_t grow = MemSST.Buffer.size();
    while (grow < need) grow += std::clamp<size_t>(grow, kFirstBlock, kBlockStep);
    // The size doubles until a step reaches kBlockStep, then grows by that step. The lower clamp
    // also gets an empty buffer started, where doubling zero would loop forever.
    MemSST.Buffer.resize(grow);
  }
  const size_t at = MemSST.UsedSize;
  std::memset(&MemSST.Buffer[at], 0, kHeaderSize);
  std::memcpy(&MemSST.Buffer[at + kHeaderSize], stringBytes, n);
  MemSST.UsedSize = need;
  return at;
}

// Works the size out from the string's own bytes: option bit 1 means two bytes a character, 8
// formatting runs, 4 far-east data. A one-byte "abc" with one run takes 3 + 3 + 2 + 4 = 12 bytes
// plus the entry header.
size_t TSST::EntrySize(int64_t entry) const {
  const uint8_t* p = &MemSST.Buffer[static_cast<size_t>(entry) + kHeaderSize];
  const size_t count = rtl::LoadLE<uint16_t>(p);
  const uint8_t options = p[2];
  size_t size = 3 + count * ((options & 1) ? 2 : 1);
  size_t extra = 3;
  if (options & 8) {
    size += 2 + 4u * rtl::LoadLE<uint16_t>(p + extra);
    extra += 2;
  }
  if (options & 4) size += 4 + rtl::LoadLE<uint32_t>(p + extra);
  return kHeaderSize + size;
}

// Orders by size first and then by bytes, so "b" comes before "aa"; this is a search order, not an
// alphabetical one. The entry headers are left out because counts and positions differ between
// equal strings. Equal means the same text, width and runs.
int TSST::Compare(int64_t a, int64_t b) const {
  const size_t sa = EntrySize(a), sb = EntrySize(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  const int c = std::memcmp(&MemSST.Buffer[static_cast<size_t>(a) + kHeaderSize],
                            &MemSST.Buffer[static_cast<size_t>(b) + kHeaderSize], sa - kHeaderSize);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
// A string stored with two bytes a character whose characters all fit in one byte is held with one byte
// a character, the form a save writes it in: so a text read from a file and the same text set later are
// one entry, and a saved file reads back into the same table order.
void CompressLatin1(std::vector<uint8_t>& b) {
  if (b.size() < 3 || !(b[2] & 1)) return;
  const size_t count = rtl::LoadLE<uint16_t>(b.data());
  // The text starts after the count and option byte, and after the run count and far-east size
  // where their bits are set.
  const size_t at = 3 + ((b[2] & 8) ? 2 : 0) + ((b[2] & 4) ? 4 : 0);
  if (b.size() < at + 2 * count) return;
  for (size_t i = 0; i < count; ++i)
    if (b[at + 2 * i + 1] != 0) return;
  // Copying forward in place works because the target i never lies beyond the source 2 * i. The
  // erase then closes the gap before any runs: 02 00 01 41 00 42 00 becomes 02 00 00 41 42.
  for (size_t i = 0; i < count; ++i) b[at + i] = b[at + 2 * i];
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + count),
          b.begin() + static_cast<std::ptrdiff_t>(at + 2 * count));
  b[2] = static_cast<uint8_t>(b[2] & ~1);
}
}  // namespace

void TSST::Load(const TSSTRecord& aSSTRecord) {
  const TBaseRecord* r = &aSSTRecord;
  // Skips the two 4-byte counts at the head of the record.
  size_t pos = 8;
  for (uint32_t i = 0; i < aSSTRecord.Count; ++i) {
    // A declared count larger than the strings stored (some writers count every use): the table ends
    // with its bytes; an index past it is refused where a cell uses it.
    if (pos >= r->Data.size() && !r->Continue) break;
    // The reader moves r and pos past the string, perhaps into a later CONTINUE record; the loop
    // relies on that to advance.
    TExcelString s(2, r, pos);
    auto bytes = s.Bytes();
    CompressLatin1(bytes);
    // Duplicates are kept, so that a cell's file index still matches its place in items_.
    // References stay at zero until cells attach.
    items_.push_back(static_cast<int64_t>(Append(bytes.data(), bytes.size())));
  }
}

// Returns the string's place in items_ with one reference already counted for the caller. That
// place can shift at the next insertion, so callers keep the entry offset instead. items_ must be
// sorted.
int TSST::AddString(std::u16string_view s, const TRTFRunList& runs) {
  // Both counts are stored in 16 bits.
  if (s.size() > 65535 || runs.size() > 65535) RaiseMessage(ErrInvalidStringRecord);
  const bool wide = IsWideString(s);
  std::vector<uint8_t> b;
  b.reserve(5 + s.size() * 2 + runs.size() * 4);
  b.push_back(static_cast<uint8_t>(s.size()));
  b.push_back(static_cast<uint8_t>(s.size() >> 8));
  b.push_back(static_cast<uint8_t>((wide ? 1 : 0) | (runs.empty() ? 0 : 8)));
  if (!runs.empty()) {
    b.push_back(static_cast<uint8_t>(runs.size()));
    b.push_back(static_cast<uint8_t>(runs.size() >> 8));
  }
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    if (wide) b.push_back(static_cast<uint8_t>(c >> 8));
  }
  for (const auto& run : runs) {
    b.push_back(static_cast<uint8_t>(run.FirstChar));
    b.push_back(static_cast<uint8_t>(run.FirstChar >> 8));
    b.push_back(static_cast<uint8_t>(run.FontIndex));
    b.push_back(static_cast<uint8_t>(run.FontIndex >> 8));
  }
  const size_t before = MemSST.UsedSize;
  // The candidate is appended first because Find compares entries by offset. When an equal one
  // exists, resetting UsedSize gives the space back.
  const int64_t entry = static_cast<int64_t>(Append(b.data(), b.size()));
  int index;
  if (Find(entry, index)) {
    AddRef(items_[static_cast<size_t>(index)]);
    MemSST.UsedSize = before;
    return index;
  }
  items_.insert(items_.begin() + index, entry);
  SetRef(entry, 1);
  return index;
}

bool TSST::Find(int64_t entry, int& index) const {
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = Compare(items_[static_cast<size_t>(mid)], entry);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      index = mid;
      return true;
    }
  }
  // On a miss this is the first place whose entry sorts after the new one, where an insertion
  // keeps the order.
  index = lo;
  return false;
}

// After this a file index no longer names its entry, so cells must be attached before. Equal
// entries keep their file order.
void TSST::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](int64_t a, int64_t b) { return Compare(a, b) < 0; });
}

void TSST::FixRefs() {
  // Going backwards, an erase shifts only entries already looked at. The bytes stay in the buffer,
  // so other offsets hold.
  for (size_t i = items_.size(); i-- > 0;) {
    if (RefCount(items_[i]) == 0) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

namespace {
// Where an entry's characters start, how many there are, whether they take two bytes each and how many
// formatting runs follow them.
struct TEntryLayout {
  size_t Count = 0, TextOffset = 0, Runs = 0;
  bool Wide = false;
};

// p points past the entry header. With options 9 the text starts at 5, with options 4 at 7.
TEntryLayout LayoutOf(const uint8_t* p) {
  TEntryLayout l;
  l.Count = rtl::LoadLE<uint16_t>(p);
  const uint8_t options = p[2];
  l.TextOffset = 3;
  if (options & 8) {
    l.Runs = rtl::LoadLE<uint16_t>(p + l.TextOffset);
    l.TextOffset += 2;
  }
  if (options & 4) l.TextOffset += 4;
  l.Wide = (options & 1) != 0;
  return l;
}

std::u16string TextOf(const uint8_t* p, const TEntryLayout& l) {
  const uint8_t* text = p + l.TextOffset;
  if (!l.Wide) return std::u16string(text, text + l.Count);  // Latin-1 characters widen one by one
  std::u16string out(l.Count, u'\0');
  for (size_t i = 0; i < l.Count; ++i) out[i] = static_cast<char16_t>(rtl::LoadLE<uint16_t>(text + 2 * i));
  return out;
}
}  // namespace

std::u16string TSST::GetString(int64_t entry) const {
  const uint8_t* p = &MemSST.Buffer[static_cast<size_t>(entry) + kHeaderSize];
  return TextOf(p, LayoutOf(p));
}

TRichString TSST::GetRichString(int64_t entry) const {
  const uint8_t* p = &MemSST.Buffer[static_cast<size_t>(entry) + kHeaderSize];
  const TEntryLayout l = LayoutOf(p);
  TRichString r;
  r.Value = TextOf(p, l);
  // The runs follow the characters: four wide characters starting at 5 put the first run at 13.
  size_t off = l.TextOffset + (l.Wide ? 2 : 1) * l.Count;
  r.RTFRuns.reserve(l.Runs);
  for (size_t i = 0; i < l.Runs; ++i) {
    r.RTFRuns.push_back({rtl::LoadLE<uint16_t>(p + off), rtl::LoadLE<uint16_t>(p + off + 2)});
    off += 4;
  }
  return r;
}

// Without a stream it goes through the same steps and just adds up the size, so the measured and
// written sizes agree. Either way it renumbers the entries.
int64_t TSST::SaveOrSize(TBiffStream* stream) {
  std::vector<uint8_t> buf(kRecordBuffer);
  size_t used = 4;
  int64_t recordStart = stream ? stream->CurrentStreamPos() : 0;
  int64_t total = 0;

  // Completes the size field, writes the record and starts a CONTINUE in the same buffer. The
  // first four bytes are kept for the header, so used restarts at 4.
  auto close = [&]() {
    rtl::StoreLE<uint16_t>(&buf[2], static_cast<uint32_t>(used - 4));
    if (stream) stream->WriteMem(buf.data(), used);
    total += static_cast<int64_t>(used);
    recordStart += static_cast<int64_t>(used);
    rtl::StoreLE<uint16_t>(&buf[0], RecordId::Continue);
    rtl::StoreLE<uint16_t>(&buf[2], 0);
    used = 4;
  };
  auto put = [&](const uint8_t* p, size_t n) {
    std::memcpy(&buf[used], p, n);
    used += n;
  };

  uint32_t totalRefs = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    rtl::StoreLE<uint32_t>(&MemSST.Buffer[static_cast<size_t>(items_[i]) + 10], static_cast<uint32_t>(i));
    totalRefs += RefCount(items_[i]);
  }
  rtl::StoreLE<uint16_t>(&buf[0], RecordId::Sst);
  uint8_t head[8];
  rtl::StoreLE<uint32_t>(head, totalRefs);
  rtl::StoreLE<uint32_t>(head + 4, static_cast<uint32_t>(items_.size()));
  put(head, 8);

  for (int64_t entry : items_) {
    // A string's head takes at most 9 bytes (2 + 1 + 2 + 4), so this room keeps it from being
    // split between records.
    if (kRecordBuffer - used < 32) close();
    uint8_t* e = &MemSST.Buffer[static_cast<size_t>(entry)];
    // WriteExtSST reads these back: the string's position in the stream and its offset in the
    // record, header included.
    rtl::StoreLE<uint32_t>(e + 4, static_cast<uint32_t>(recordStart + static_cast<int64_t>(used)));
    rtl::StoreLE<uint16_t>(e + 8, static_cast<uint32_t>(used));

    const uint8_t* p = e + kHeaderSize;
    const size_t count = rtl::LoadLE<uint16_t>(p);
    const uint8_t options = p[2];
    size_t off = 3;
    size_t runBytes = 0, farEast = 0;
    if (options & 8) {
      runBytes = 4u * rtl::LoadLE<uint16_t>(p + off);
      off += 2;
    }
    if (options & 4) {
      farEast = rtl::LoadLE<uint32_t>(p + off);
      off += 4;
    }
    const bool wide = options & 1;
    const uint8_t* chars = p + off;

    // Count, option byte (its width bit set by the first segment), run count, far-east size.
    put(p, 2);
    size_t optionSlot = used;
    put(p + 2, off - 2);
    size_t done = 0;
    while (true) {
      const size_t left = count - done;
      const size_t free = kRecordBuffer - used;
      // c counts the characters that can go out in one byte each, stopping at the first above 255;
      // w counts those that fit with two bytes each. The form that takes more wins. With 10 left
      // and 8 bytes free, w is 4: a high third character gives c = 2 and a wide segment, while
      // all-low text gives c = 8 and a narrow one.
      size_t c = std::min(left, free);
      if (wide) {
        for (size_t k = 0; k < c; ++k) {
          if (rtl::LoadLE<uint16_t>(chars + 2 * (done + k)) > 255) {
            c = k;
            break;
          }
        }
      }
      const size_t w = std::min(left, free / 2);
      if (c < w) {
        buf[optionSlot] = static_cast<uint8_t>(buf[optionSlot] | 1);
        put(chars + 2 * done, 2 * w);
        done += w;
      } else {
        buf[optionSlot] = static_cast<uint8_t>(buf[optionSlot] & ~1);
        for (size_t k = 0; k < c; ++k) buf[used + k] = wide ? chars[2 * (done + k)] : chars[done + k];
        used += c;
        done += c;
      }
      if (done >= count) break;
      close();
      // A string continued in the next record starts there with an option byte of its own, so the
      // width can change between segments.
      optionSlot = used;
      buf[used++] = 0;
    }
    // Runs and far-east data, in pieces of whole 4-byte units where they must split.
    const uint8_t* tail = chars + count * (wide ? 2 : 1);
    for (size_t part = 0; part < 2; ++part) {
      size_t n = part == 0 ? runBytes : farEast;
      while (n > 0) {
        // Rounding down keeps a 4-byte run whole: with 7 bytes free, 4 are used.
        size_t room = (kRecordBuffer - used) / 4 * 4;
        if (room == 0) {
          close();
          room = (kRecordBuffer - used) / 4 * 4;
        }
        const size_t piece = std::min(n, room);
        put(tail, piece);
        tail += piece;
        n -= piece;
        if (n > 0) close();
      }
    }
  }
  // Writes the last record; an empty table still gets its 8-byte head.
  close();

  if (stream) WriteExtSST(*stream);
  return total + static_cast<int64_t>(6 + 8 * ExtSSTBuckets(items_.size()));
}

// Has to follow the loop in SaveOrSize that stores the positions. Each bucket takes 4 bytes of
// position and 2 of offset from its first string; its last 2 bytes stay zero.
void TSST::WriteExtSST(TBiffStream& stream) {
  const size_t perBucket = ExtSSTPerBucket(items_.size());
  const size_t buckets = ExtSSTBuckets(items_.size());
  std::vector<uint8_t> ext(6 + 8 * buckets, 0);
  rtl::StoreLE<uint16_t>(&ext[0], 0x00FF);
  rtl::StoreLE<uint16_t>(&ext[2], static_cast<uint32_t>(2 + 8 * buckets));
  rtl::StoreLE<uint16_t>(&ext[4], static_cast<uint32_t>(perBucket));
  for (size_t b = 0; b < buckets; ++b) {
    const uint8_t* e = &MemSST.Buffer[static_cast<size_t>(items_[b * perBucket])];
    std::memcpy(&ext[6 + 8 * b], e + 4, 4);
    std::memcpy(&ext[10 + 8 * b], e + 8, 2);
  }
  stream.WriteMem(ext.data(), ext.size());
}

// ---------------------------------------------------------------- LABELSST

TLabelSSTRecord::TLabelSSTRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {
  // Six bytes of cell head and the 4-byte table index.
  CheckSize(10);
}

TLabelSSTRecord::TLabelSSTRecord(const TLabelSSTRecord& o)
    : TCellRecord(o), pSSTEntry(o.pSSTEntry), SST(o.SST) {
  // The copy is a further user of the entry and needs its own count, since both destructors drop
  // one. The table must outlive its cells.
  if (SST && pSSTEntry >= 0) SST->AddRef(pSSTEntry);
}

TLabelSSTRecord::~TLabelSSTRecord() {
  if (SST && pSSTEntry >= 0) SST->DropRef(pSSTEntry);
}

std::unique_ptr<TLabelSSTRecord> TLabelSSTRecord::CreateFromData(int aRow, int aCol, int aXF, TSST* aSST) {
  auto r = TCellRecord::CreateFromData<TLabelSSTRecord>(RecordId::LabelSst, 10, aRow, aCol, aXF);
  r->SST = aSST;
  return r;
}

bool TLabelSSTRecord::AttachToSST(TSST* aSST) {
  const uint32_t index = GetDW(6);
  if (!aSST) RaiseMessage(ErrWrongExcelRecords);
  // An index past the table leaves the cell as it was and reports false, so the caller decides
  // what to do.
  if (index >= static_cast<uint32_t>(aSST->Count())) return false;
  if (SST && pSSTEntry >= 0) SST->DropRef(pSSTEntry);
  SST = aSST;
  pSSTEntry = aSST->Item(static_cast<int>(index));
  SST->AddRef(pSSTEntry);
  return true;
}

TRichString TLabelSSTRecord::AsRichString() const {
  if (!SST || pSSTEntry < 0) return {};
  return SST->GetRichString(pSSTEntry);
}

void TLabelSSTRecord::SetAsRichString(const TRichString& s) {
  if (!SST) RaiseMessage(ErrWrongExcelRecords);
  // AddString has already counted the new reference. The old one is dropped last, so setting the
  // same text again takes a count of 1 to 2 and back, not through zero.
  const int index = SST->AddString(s.Value, s.RTFRuns);
  const int64_t old = pSSTEntry;
  pSSTEntry = SST->Item(index);
  if (old >= 0) SST->DropRef(old);
}

void TLabelSSTRecord::SaveToStream(TBiffStream& stream) {
  // Replaces the index from the file with the one given by the latest save or measuring of the
  // table.
  if (SST && pSSTEntry >= 0) SetDW(6, SST->SavedIndex(pSSTEntry));
  TCellRecord::SaveToStream(stream);
}

// ---------------------------------------------------------------- LABEL, RSTRING

TLabelRecord::TLabelRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) { CheckSize(9); }

TXlsVariant TLabelRecord::GetValue() const {
  const TBaseRecord* r = this;
  size_t pos = 6;
  return TXlsVariant::FromText(TExcelString(2, r, pos).Value());
}

TRStringRecord::TRStringRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {
  CheckSize(9);
}

TXlsVariant TRStringRecord::GetValue() const { return TXlsVariant::FromText(AsRichString().Value); }

TRichString TRStringRecord::AsRichString() const {
  const TBaseRecord* r = this;
  size_t pos = 6;
  TRichString s;
  s.Value = TExcelString(2, r, pos).Value();
  uint8_t b[4];
  // The run count follows the text, possibly in a CONTINUE record, so r and pos carry on from
  // where the string ended.
  ReadRecordBytes(r, pos, 2, b);
  const size_t runs = rtl::LoadLE<uint16_t>(b);
  for (size_t i = 0; i < runs; ++i) {
    ReadRecordBytes(r, pos, 4, b);
    s.RTFRuns.push_back({rtl::LoadLE<uint16_t>(b), rtl::LoadLE<uint16_t>(b + 2)});
  }
  return s;
}

}  // namespace xls_compact
