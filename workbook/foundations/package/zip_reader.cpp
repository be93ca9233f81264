/*
 * Opens a zip archive from a seekable stream. Open reads the end record and the central directory
 * into a name-indexed entry list; opening an entry looks it up there, checks its local header and
 * returns a stream that copies or inflates the data on demand. The entry streams share the
 * archive's source and move its position, so each one checks that position before it reads, and
 * reads may alternate but not overlap. They also share one budget, made anew by each Open, which
 * counts what comes out of all entries. Streams keep only a reference to the source, so it must
 * outlive them.
 */
#include "workbook/foundations/package/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/zip_entry_error.h"

namespace workbook {

namespace {

// Indexed by the byte minus 0x80, so it must keep exactly 128 values: DecodeName comes here with
// bytes 0x80 to 0xFF and does no further range check.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The record marks as a little-endian load gives them: the bytes 50 4B 05 06 in the archive read
// as 0x06054B50.
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

// For faults of the directory or of the archive's total output; it carries no entry name, unlike
// the helpers below.
[[noreturn]] void InvalidZip() { RaiseCoreError(TCoreError::InvalidZipFile); }

// The fault of one entry, naming it.
[[noreturn]] void EntryFault(TCoreError code, const std::u16string& entry) {
  // Message, numeric code and entry name travel together, so a handler can tell which entry failed
  // without parsing the text.
  throw EZipEntryError(FormatErrorMessage(code), static_cast<int32_t>(code), entry);
}
[[noreturn]] void InvalidEntry(const std::u16string& entry) { EntryFault(TCoreError::InvalidZipFile, entry); }
[[noreturn]] void CompressionError(const std::u16string& entry) {
  EntryFault(TCoreError::CompressionEngineError, entry);
}

// Backslashes become slashes here and in FindEntry, so an entry stored as "xl\workbook.xml" is
// found under either spelling there. Bytes below 0x80 are taken as they are when the name is not
// UTF-8.
std::u16string DecodeName(const uint8_t* p, size_t n, bool utf8) {
  std::u16string name;
  if (utf8) {
    name = rtl::Utf8ToUtf16PerByte(std::string_view(reinterpret_cast<const char*>(p), n));
  } else {
    name.resize(n);
    for (size_t i = 0; i < n; ++i)
      name[i] = p[i] < 0x80 ? static_cast<char16_t>(p[i]) : kCp437High[p[i] - 0x80];
  }
  std::replace(name.begin(), name.end(), u'\\', u'/');
  return name;
}

// Leaves the source's position moved. Open entry streams cope with that because they compare the
// position with their own before reading.
void ReadAt(TStream& s, int64_t position, void* buffer, int64_t count) {
  s.Seek(position, TSeekOrigin::Begin);
  StreamReadFully(s, buffer, count);
}

// Rounds up, for error texts: 1 byte gives 1, 1048576 bytes give 1 and 1048577 give 2.
int64_t Megabytes(int64_t bytes) { return (bytes + (int64_t{1} << 20) - 1) >> 20; }

// n bytes came out of the entry (its local header at `entry`), up to `end` of its data.
void Spend(TInflateBudget& budget, int64_t entry, int64_t end, int64_t n) {
  // The furthest point of this entry's output counted so far. Spent grows only past that mark,
  // while Work grows with every byte delivered: reading to 100, going back and reading to 60
  // leaves Spent at 100 and Work at 160. Directory entries that name the same local header share
  // one mark.
  int64_t& counted = budget.Counted[entry];
  if (end > counted) {
    budget.Spent += end - counted;
    counted = end;
    if (budget.Spent > budget.Cap) InvalidZip();  // more than the archive's data can give
  }
  // Repeated reading is bounded here, as it does not add to Spent.
  budget.Work += n;
  if (budget.Work > budget.WorkCap) RaiseCoreError(TCoreError::ZipTooLarge, {Megabytes(budget.WorkCap)});
  // The countdown runs only while a callback is set. One large read gives one call, not several:
  // with Every at 1000, a read of 5000 bytes calls once and the countdown starts again at 1000.
  if (budget.OnProgress && (budget.UntilNext -= n) <= 0) {
    budget.UntilNext = budget.Every;
    budget.OnProgress();
  }
}

// A stored entry: a window on the source.
class TStoredStream : public TStream {
 public:
  // The window's length is the compressed size; OpenEntryStream has already checked that it equals
  // the uncompressed one.
  TStoredStream(TStream& source, int64_t start, const TZipFileInfo& entry,
                std::shared_ptr<TInflateBudget> budget)
      : source_(source),
        start_(start),
        size_(entry.CompressedSize),
        entry_(entry.LocalHeaderOffset),
        name_(entry.Name),
        expectedCrc_(entry.Crc32),
        budget_(std::move(budget)) {}
  int64_t GetSize() override { return size_; }
  int64_t Read(void* buffer, int64_t count) override {
    // Another entry stream may have moved the shared source since the last read. Comparing first
    // saves a seek when reading straight on.
    if (source_.GetPosition() != start_ + position_) source_.Seek(start_ + position_, TSeekOrigin::Begin);
    count = std::min(count, size_ - position_);
    if (count <= 0) return 0;
    int64_t n = source_.Read(buffer, count);
    if (n <= 0) InvalidEntry(name_);  // the window lies inside the source: a dry read is a damaged source
    Spend(*budget_, entry_, position_ + n, n);
    // A CRC needs its bytes in order, so only a read that starts exactly where the sum stopped
    // extends it. Bytes read again after a seek back are not summed twice, and after a skip ahead
    // the sum waits until reading resumes at the gap.
    if (position_ == crcPosition_) {
      crc_ = crc32_z(crc_, static_cast<const Bytef*>(buffer), static_cast<size_t>(n));
      crcPosition_ += n;
      // The mismatch shows only on the read that completes the sum; earlier reads have already
      // handed out their bytes.
      if (crcPosition_ == size_ && crc_ != expectedCrc_) InvalidEntry(name_);
    }
    position_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t p = origin == TSeekOrigin::Begin
                    ? offset
                    : (origin == TSeekOrigin::Current ? position_ + offset : size_ + offset);
    // A plain position query returns here, without touching the shared source.
    if (p == position_ && origin == TSeekOrigin::Current) return position_;
    // The end itself is a valid position: p equal to size_ passes, and a read there returns 0.
    if (p < 0 || p > size_) RaiseCoreError(TCoreError::ReadAfterEndOfStream);
    source_.Seek(start_ + p, TSeekOrigin::Begin);
    position_ = p;
    return p;
  }

 private:
  TStream& source_;
  // start_ is the absolute position of the data in the source; entry_ is the local header's offset
  // and serves as the key into the budget.
  int64_t start_, size_, entry_;
  std::u16string name_;
  int64_t position_ = 0;
  uint32_t expectedCrc_;
  uint32_t crc_ = 0;
  int64_t crcPosition_ = 0;  // bytes covered by crc_, read in order from the start
  std::shared_ptr<TInflateBudget> budget_;
};

// A deflated entry, inflated raw (no zlib header). The compressed input is limited to the entry's
// compressed size; the output must end exactly at the declared size with the right CRC-32.
class TXDecompressStream : public TStream {
 public:
  TXDecompressStream(TStream& source, int64_t start, const TZipFileInfo& entry,
                     std::shared_ptr<TInflateBudget> budget)
      : source_(source),
        start_(start),
        compressedSize_(entry.CompressedSize),
        size_(entry.UncompressedSize),
        entry_(entry.LocalHeaderOffset),
        name_(entry.Name),
        expectedCrc_(entry.Crc32),
        budget_(std::move(budget)) {
    // Null allocator fields make zlib use its own allocation functions, and no input is pending.
    std::memset(&zs_, 0, sizeof zs_);
    // Negative window bits select raw deflate, with a 32 KiB window and neither header nor
    // trailer. zlib therefore checks no sum itself, which is why the CRC-32 is kept here.
    if (inflateInit2(&zs_, -15) != Z_OK) CompressionError(name_);
    Restart();
  }
  ~TXDecompressStream() override { inflateEnd(&zs_); }
  // A copy would have zs_ pointing into the other object's input_, and both destructors would end
  // the same zlib state.
  TXDecompressStream(const TXDecompressStream&) = delete;
  TXDecompressStream& operator=(const TXDecompressStream&) = delete;

  int64_t GetSize() override { return size_; }
  int64_t Write(const void*, int64_t) override { return 0; }

  int64_t Read(void* buffer, int64_t count) override {
    int64_t total = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (total < count && produced_ < size_) {
      // Never asks for more than the declared size still allows, and caps a piece at 1 GiB so that
      // it fits zlib's unsigned avail_out.
      int64_t want = std::min<int64_t>({count - total, size_ - produced_, int64_t{1} << 30});
      int64_t n = Inflate(out + total, want);
      if (n == 0) break;
      crc_ = crc32_z(crc_, out + total, static_cast<size_t>(n));
      total += n;
      produced_ += n;
    }
    // Runs on the read that reaches the declared size, so a full read is verified without a
    // further call. An entry of declared size 0 comes here on its first Read.
    if (produced_ == size_ && !checked_) Finish();
    if (total > 0) Spend(*budget_, entry_, produced_, total);
    return total;
  }

  // Deflate data has no random access: going back starts over from the first byte, and going
  // forward inflates and discards. From 1000, a seek to 10000 reads 8192 and then 808 bytes; a
  // seek to 400 restarts and reads 400. The discarded bytes count towards the budget's Work.
  // Backward offsets from the current position, and any offset from the end but 0, raise.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin == TSeekOrigin::Current && offset == 0) return produced_;
    int64_t target;
    if (origin == TSeekOrigin::Begin)
      target = offset;
    else if (origin == TSeekOrigin::Current && offset > 0)
      target = produced_ + offset;
    else if (origin == TSeekOrigin::End && offset == 0)
      target = size_;
    else
      throw rtl::Exception("Invalid ZStream operation!");
    if (target < 0 || target > size_) throw rtl::Exception("Invalid ZStream operation!");
    if (target < produced_) Restart();
    uint8_t scratch[8192];
    while (produced_ < target) {
      int64_t n = Read(scratch, std::min<int64_t>(sizeof scratch, target - produced_));
      if (n == 0) break;
    }
    return produced_;
  }

 private:
  // Returns to the state before the first byte while keeping zlib's allocations. With avail_in at
  // 0 the next inflate step must call Refill, which seeks the source, so no seek is needed here.
  // The budget's mark for the entry stays, so output repeated afterwards is not counted as new.
  void Restart() {
    inflateReset(&zs_);
    zs_.avail_in = 0;
    inputPosition_ = start_;
    inputLeft_ = compressedSize_;
    produced_ = 0;
    crc_ = 0;
    ended_ = false;
    checked_ = false;
  }

  // Call only when avail_in is 0 and inputLeft_ is above 0: it overwrites input_, and a request
  // for 0 bytes would be taken for a damaged source. The limit of inputLeft_ keeps zlib from
  // seeing bytes that follow the entry.
  void Refill() {
    int64_t n = std::min<int64_t>(sizeof input_, inputLeft_);
    if (source_.GetPosition() != inputPosition_) source_.Seek(inputPosition_, TSeekOrigin::Begin);
    int64_t got = source_.Read(input_, n);
    if (got <= 0) InvalidEntry(name_);
    inputPosition_ += got;
    inputLeft_ -= got;
    zs_.next_in = input_;
    zs_.avail_in = static_cast<uInt>(got);
  }

  // Inflates up to want bytes; 0 only when the deflate data has ended.
  int64_t Inflate(uint8_t* out, int64_t want) {
    if (ended_) InvalidEntry(name_);  // the data ended before the declared size: a short entry
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(want);
    // One inflate call may use up its input before the output is full, so this goes on until want
    // bytes are there or the deflate data ends.
    while (zs_.avail_out > 0) {
      if (zs_.avail_in == 0 && inputLeft_ > 0) Refill();
      int r = inflate(&zs_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (r == Z_BUF_ERROR) {
        // No progress: only more input could help, and there is none left.
        if (zs_.avail_in == 0 && inputLeft_ <= 0) InvalidEntry(name_);  // compressed data cut short
        continue;
      }
      if (r != Z_OK) CompressionError(name_);
    }
    int64_t n = want - zs_.avail_out;
    // With 100 bytes declared and data that ends after 80, this raises at once instead of
    // returning the 80.
    if (ended_ && produced_ + n < size_) InvalidEntry(name_);
    return n;
  }

  // At the declared size the deflate data must end here, and the CRC-32 must match.
  void Finish() {
    // Makes the checks run once per pass over the data; Restart clears it, so a second pass is
    // checked again.
    checked_ = true;
    // The output can be full before zlib has consumed the end-of-data code, so ended_ may still be
    // false for a sound entry. The probe buffer gives inflate room to reach that code; a call that
    // only consumes input and yields nothing simply goes round again.
    if (!ended_) {
      uint8_t probe[64];
      while (!ended_) {
        zs_.next_out = probe;
        zs_.avail_out = sizeof probe;
        if (zs_.avail_in == 0 && inputLeft_ > 0) Refill();
        int r = inflate(&zs_, Z_NO_FLUSH);
        if (zs_.avail_out != sizeof probe) InvalidEntry(name_);  // more data than declared
        if (r == Z_STREAM_END) {
          ended_ = true;
        } else if (r == Z_BUF_ERROR) {
          if (zs_.avail_in == 0 && inputLeft_ <= 0) InvalidEntry(name_);
        } else if (r != Z_OK) {
          CompressionError(name_);
        }
      }
    }
    if (crc_ != expectedCrc_) InvalidEntry(name_);
  }

  TStream& source_;
  int64_t start_, compressedSize_, size_, entry_;
  std::u16string name_;
  uint32_t expectedCrc_;
  std::shared_ptr<TInflateBudget> budget_;
  z_stream zs_;
  // zs_.next_in points into this buffer between calls, so its contents must stay until avail_in is
  // 0.
  uint8_t input_[32768];
  int64_t inputPosition_ = 0, inputLeft_ = 0, produced_ = 0;
  uint32_t crc_ = 0;
  bool ended_ = false, checked_ = false;
};

}  // namespace

void TZipFileList::Add(std::unique_ptr<TZipFileInfo> entry) {
  // Taken before the move. The maps keep plain pointers, which stay good while the vector grows
  // because the entry itself does not move.
  const TZipFileInfo* p = entry.get();
  entries_.push_back(std::move(entry));
  exact_[p->Name] = p;
  if (!ignoreCase_) return;
  // Among spellings that differ in case the first stays; the same spelling again takes its place.
  auto [it, added] = folded_.emplace(p->Name, p);
  // Keeps the two maps in step: exact_ has just switched to the newest entry of this exact name.
  if (!added && it->second->Name == p->Name) it->second = p;
}

// Ends the life of every entry, and with it all pointers that Find has returned.
void TZipFileList::Clear() {
  exact_.clear();
  folded_.clear();
  entries_.clear();
}

// The exact spelling wins even where a different spelling came first; the folded map is only a
// fallback. The result is null when neither has the name.
const TZipFileInfo* TZipFileList::Find(std::u16string_view name) const {
  std::u16string key(name);
  if (auto it = exact_.find(key); it != exact_.end()) return it->second;
  if (!ignoreCase_) return nullptr;
  auto it = folded_.find(key);
  return it == folded_.end() ? nullptr : it->second;
}

TZippyReader::TZippyReader(bool ignoreCase) : entries_(ignoreCase) {}

TZippyReader::~TZippyReader() { Close(); }

// May be called repeatedly; Open and the destructor both rely on that. Open entry streams hold
// their own share of the budget but only a reference to the source, so once an owned source is
// deleted here they must not be read.
void TZippyReader::Close() {
  entries_.Clear();
  if (ownsSource_) delete source_;
  source_ = nullptr;
  ownsSource_ = false;
  budget_.reset();
}

// Has an effect only after Open, which creates the budget, and must be repeated after the next
// Open. Streams already open see the new callback, since they share the budget. An interval below
// 1 becomes 1.
void TZippyReader::SetReadProgress(std::function<void()> onProgress, int64_t every) {
  if (!budget_) return;
  budget_->Every = std::max<int64_t>(every, 1);
  budget_->UntilNext = budget_->Every;
  budget_->OnProgress = std::move(onProgress);
}

// Values of 0 or less leave a limit as it is. The entry limit belongs to the reader and survives
// another Open; the total belongs to the current budget and is lost with it.
void TZippyReader::SetInflateLimits(int64_t entryLimit, int64_t totalLimit) {
  if (entryLimit > 0) entryLimit_ = entryLimit;
  if (totalLimit > 0 && budget_) budget_->WorkCap = totalLimit;
}

// With ownsStream set, ownership passes at once: if the directory cannot be read, Close deletes
// the stream before the error goes on, and the caller must not delete it again.
void TZippyReader::Open(TStream* stream, bool ownsStream) {
  Close();
  source_ = stream;
  ownsSource_ = ownsStream;
  try {
    ReadZipDirectory();
  } catch (...) {
    Close();
    throw;
  }
}

void TZippyReader::ReadZipDirectory() {
  TStream& s = *source_;
  const int64_t size = s.GetSize();
  // Sources of 2 GiB or more are refused, which also keeps the later 64-bit products of entry
  // sizes from overflowing.
  if (size >= (int64_t{1} << 31)) RaiseRangeError();
  budget_ = std::make_shared<TInflateBudget>();
  // The extra 1 MiB gives very small archives some room. Both caps start equal; SetInflateLimits
  // can then change WorkCap alone.
  budget_->Cap = size * InflateRatioCap + (int64_t{1} << 20);
  budget_->WorkCap = budget_->Cap;
  // The end record alone takes 22 bytes.
  if (size < 22) InvalidZip();

  // The end record nearest the end whose comment length matches the bytes after it.
  const int64_t tailSize = std::min<int64_t>(size, 65535 + 22);
  // The archive comment's length is a 16-bit field, so the end record starts within the last 65535
  // + 22 bytes and one read covers all candidates.
  TBytes tail(static_cast<size_t>(tailSize));
  ReadAt(s, size - tailSize, tail.data(), tailSize);
  int64_t found = -1;
  // k is the comment length being tried. In a 1000-byte archive with a 10-byte comment, k = 10
  // looks at position 968, whose record ends at 989 and whose length field says 10. Requiring that
  // match passes over a signature that merely occurs inside the comment.
  for (int64_t k = 0; k <= 65535; ++k) {
    int64_t inTail = tailSize - 22 - k;
    if (inTail < 0) break;
    const uint8_t* p = tail.data() + inTail;
    if (rtl::LoadLE<uint32_t>(p) == kEndSignature && rtl::LoadLE<uint16_t>(p + 20) == k) {
      found = size - 22 - k;
      break;
    }
  }
  if (found < 0) InvalidZip();
  const int64_t P = found;
  // Turns the absolute position P back into an index into tail.
  const uint8_t* end = tail.data() + (P - (size - tailSize));
  uint64_t count = rtl::LoadLE<uint16_t>(end + 10);
  uint64_t dirOffset = rtl::LoadLE<uint32_t>(end + 16);
  // A field filled with ones means that the real value stands in the zip64 record, found through
  // the 20-byte locator just before the end record.
  if (dirOffset == 0xFFFFFFFFu || count == 0xFFFF) {
    if (P < 20) InvalidZip();
    uint8_t locator[20];
    ReadAt(s, P - 20, locator, 20);
    if (rtl::LoadLE<uint32_t>(locator) != kZip64LocatorSignature) InvalidZip();
    uint64_t recordPos = rtl::LoadLE<uint64_t>(locator + 8);
    // Compared by subtraction, because recordPos + 56 could wrap for a huge 64-bit position.
    if (recordPos > static_cast<uint64_t>(size) || static_cast<uint64_t>(size) - recordPos < 56) InvalidZip();
    uint8_t record[56];
    ReadAt(s, static_cast<int64_t>(recordPos), record, 56);
    if (rtl::LoadLE<uint32_t>(record) != kZip64EndSignature) InvalidZip();
    // Only a saturated field is replaced; the other keeps its value from the plain end record.
    if (dirOffset == 0xFFFFFFFFu) dirOffset = rtl::LoadLE<uint64_t>(record + 48);
    if (count == 0xFFFF) count = rtl::LoadLE<uint64_t>(record + 32);
  }
  // The position of the end record's last fixed byte. It lies below size, so a header that passes
  // the check against L also lies inside dir.
  const int64_t L = P + 21;
  if (dirOffset >= static_cast<uint64_t>(L)) InvalidZip();
  // The test for count above 0 keeps count - 1 from wrapping in an empty archive.
  if (count > 0 && count - 1 > static_cast<uint64_t>(INT32_MAX)) RaiseRangeError();
  // Each header takes 46 bytes at least: a count beyond what the directory can hold is no archive.
  if (count > (static_cast<uint64_t>(L) - dirOffset) / 46 + 1) InvalidZip();

  // Reads on to the end of the source, not just to the end of the directory. That is why the name
  // and extra field below can be checked against size. dirOffset is below L here, so the length is
  // positive.
  TBytes dir(static_cast<size_t>(size - static_cast<int64_t>(dirOffset)));
  ReadAt(s, static_cast<int64_t>(dirOffset), dir.data(), static_cast<int64_t>(dir.size()));
  const int64_t base = static_cast<int64_t>(dirOffset);
  int64_t pos = base;  // absolute position of the next header
  for (uint64_t i = 0; i < count; ++i) {
    if (pos + 46 > L) InvalidZip();
    const uint8_t* h = dir.data() + (pos - base);
    if (rtl::LoadLE<uint32_t>(h) != kCentralSignature) InvalidZip();
    uint16_t versionNeeded = rtl::LoadLE<uint16_t>(h + 6);
    uint16_t flags = rtl::LoadLE<uint16_t>(h + 8);
    auto entry = std::make_unique<TZipFileInfo>();
    entry->CompressionMethod = rtl::LoadLE<uint16_t>(h + 10);
    uint16_t dosTime = rtl::LoadLE<uint16_t>(h + 12), dosDate = rtl::LoadLE<uint16_t>(h + 14);
    entry->Crc32 = rtl::LoadLE<uint32_t>(h + 16);
    uint32_t compressed = rtl::LoadLE<uint32_t>(h + 20), uncompressed = rtl::LoadLE<uint32_t>(h + 24);
    uint16_t nameLength = rtl::LoadLE<uint16_t>(h + 28), extraLength = rtl::LoadLE<uint16_t>(h + 30),
             commentLength = rtl::LoadLE<uint16_t>(h + 32);
    uint32_t localOffset = rtl::LoadLE<uint32_t>(h + 42);
    pos += 46;
    if (pos + nameLength > size) InvalidZip();
    // Flag bit 11 marks a UTF-8 name.
    entry->Name = DecodeName(dir.data() + (pos - base), nameLength, (flags & 0x0800) != 0);
    pos += nameLength;
    if (pos + extraLength > size) InvalidZip();
    uint64_t z64[3] = {0, 0, 0};  // uncompressed, compressed, local header offset
    {
      const uint8_t* x = dir.data() + (pos - base);
      int64_t at = 0;
      // An extra record has a 2-byte id, a 2-byte length and then its data, so fewer than 5 bytes
      // left cannot hold a record with data.
      while (extraLength - at >= 5) {
        uint16_t id = rtl::LoadLE<uint16_t>(x + at);
        uint16_t dataSize = rtl::LoadLE<uint16_t>(x + at + 2);
        // A record that claims to run past the extra field ends the walk; pos still advances by
        // extraLength, so the next header is found all the same.
        if (at + 4 + dataSize > extraLength) break;
        if (id == 0x0001) {
          for (int k = 0; k < 3; ++k)
            if (dataSize >= 8 * (k + 1)) z64[k] = rtl::LoadLE<uint64_t>(x + at + 4 + 8 * k);
        }
        at += 4 + dataSize;
      }
    }
    pos += extraLength;
    if (pos + commentLength > L) InvalidZip();
    pos += commentLength;
    // Version 4.5 of the format brought zip64. For entries that ask for less, 0xFFFFFFFF is taken
    // as an ordinary 32-bit value.
    const bool zip64 = versionNeeded >= 45;
    entry->UncompressedSize =
        (zip64 && uncompressed == 0xFFFFFFFFu) ? static_cast<int64_t>(z64[0]) : uncompressed;
    entry->CompressedSize = (zip64 && compressed == 0xFFFFFFFFu) ? static_cast<int64_t>(z64[1]) : compressed;
    entry->LocalHeaderOffset =
        (zip64 && localOffset == 0xFFFFFFFFu) ? static_cast<int64_t>(z64[2]) : localOffset;
    // 64-bit values from 2^63 up turn negative in the cast and are stopped here, so later
    // arithmetic can count on sizes and offsets of 0 or more.
    if (entry->UncompressedSize < 0 || entry->CompressedSize < 0 || entry->LocalHeaderOffset < 0)
      InvalidZip();
    entry->ModificationDateTime = DosDateTimeToDateTime(dosDate, dosTime);
    entries_.Add(std::move(entry));
  }
}

bool TZippyReader::EntryExists(std::u16string_view name) const { return entries_.Find(name) != nullptr; }

// The reference points into the entry list and holds until Close or the next Open.
const TZipFileInfo& TZippyReader::FindEntry(std::u16string_view name) const {
  std::u16string n(name);
  std::replace(n.begin(), n.end(), u'\\', u'/');
  const TZipFileInfo* entry = entries_.Find(n);
  if (entry == nullptr) throw EKeyNotFoundException();
  return *entry;
}

std::unique_ptr<TStream> TZippyReader::OpenEntry(std::u16string_view name) {
  return OpenEntryStream(FindEntry(name));
}

// Uses the local header's own name and extra lengths, which may differ from the directory's. An
// offset of 100 with an 8-byte name and 20 extra bytes gives 100 + 30 + 8 + 20 = 158. Sizes and
// CRC still come from the directory.
int64_t TZippyReader::SkipLocalHeader(const TZipFileInfo& entry) {
  TStream& s = *source_;
  const int64_t size = s.GetSize();
  const int64_t at = entry.LocalHeaderOffset;
  if (at < 0 || at > size - 30) EntryFault(TCoreError::InvalidZipLocalHeader, entry.Name);
  uint8_t h[30];
  ReadAt(s, at, h, 30);
  if (rtl::LoadLE<uint32_t>(h) != kLocalSignature) EntryFault(TCoreError::InvalidZipLocalHeader, entry.Name);
  int64_t dataStart = at + 30 + rtl::LoadLE<uint16_t>(h + 26) + rtl::LoadLE<uint16_t>(h + 28);
  // Data that starts exactly at the end of the source is allowed, as an empty last entry has no
  // bytes.
  if (dataStart > size) EntryFault(TCoreError::InvalidZipLocalHeader, entry.Name);
  s.Seek(dataStart, TSeekOrigin::Begin);
  return dataStart;
}

std::unique_ptr<TStream> TZippyReader::OpenEntryStream(const TZipFileInfo& entry) {
  if (source_ == nullptr) RaiseCoreError(TCoreError::InvalidZipFile);
  int64_t start = SkipLocalHeader(entry);
  const int64_t size = source_->GetSize();
  // The entry's data must lie inside the archive.
  if (entry.CompressedSize > size - start) InvalidEntry(entry.Name);
  // The entry's data must end at the size it declares: one that declares more than an entry may take
  // is refused before any of it is read.
  if (entry.UncompressedSize > entryLimit_)
    RaiseCoreError(TCoreError::ZipEntryTooLarge,
                   {entry.Name, Megabytes(entry.UncompressedSize), Megabytes(entryLimit_)});
  // Method 0 stores the bytes unchanged, so differing sizes cannot both be true.
  if (entry.CompressionMethod == 0) {
    if (entry.CompressedSize != entry.UncompressedSize) InvalidEntry(entry.Name);
    return std::make_unique<TStoredStream>(*source_, start, entry, budget_);
  }
  // Method 8 is deflate. With 100 compressed bytes the bound below is 100 * 1032 + 1024 = 104224.
  if (entry.CompressionMethod == 8) {
    // Deflate cannot expand beyond about 1032 to 1: a larger declared size is a damaged entry.
    if (entry.UncompressedSize > entry.CompressedSize * 1032 + 1024) InvalidEntry(entry.Name);
    return std::make_unique<TXDecompressStream>(*source_, start, entry, budget_);
  }
  EntryFault(TCoreError::CompressionModeNotSupported, entry.Name);
}

TBytes TZippyReader::ReadEntryBytes(std::u16string_view name) {
  const TZipFileInfo& entry = FindEntry(name);
  std::unique_ptr<TStream> s = OpenEntryStream(entry);
  const int64_t size = s->GetSize();
  // Inflated straight into the result. The declared size alone does not decide the allocation: the
  // buffer starts at what 64 times the compressed bytes present (at least 16 MiB) can give, which
  // holds real documents whole, and doubles (up to the declared size) as more data arrives.
  const int64_t first = std::max<int64_t>(int64_t{1} << 24, entry.CompressedSize * 64);
  // For 1 MiB compressed and 200 MiB declared, the buffer starts at 64 MiB, then grows to 128 and
  // finally to 200.
  TBytes out(static_cast<size_t>(std::min<int64_t>(size, first)));
  int64_t have = 0;
  while (have < size) {
    if (have == static_cast<int64_t>(out.size()))
      out.resize(static_cast<size_t>(std::min<int64_t>(2 * have, size)));
    const int64_t n = s->Read(out.data() + have, static_cast<int64_t>(out.size()) - have);
    if (n <= 0) break;
    have += n;
  }
  if (have != size) InvalidEntry(entry.Name);
  // One more read lets the entry stream check that its data ends here (and its CRC-32).
  uint8_t probe;
  // For an empty deflated entry the loop above never runs, so this is the one Read and the one
  // that triggers Finish.
  if (s->Read(&probe, 1) != 0) InvalidEntry(entry.Name);
  return out;
}

// The date packs the year from 1980 in 7 bits, the month in 4 and the day in 5; the time packs 5,
// 6 and 5 bits. Values outside the calendar are clamped instead of raising, so a damaged timestamp
// does not keep an archive from opening.
double DosDateTimeToDateTime(uint16_t dosDate, uint16_t dosTime) {
  int year = (dosDate >> 9) + 1980;
  int month = (dosDate >> 5) & 0x0F;
  int day = dosDate & 0x1F;
  // Must come before DaysInMonth, which needs a real month; four bits can hold 0 and 13 to 15 as
  // well.
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  if (day == 0) day = 1;
  day = std::min(day, rtl::DaysInMonth(year, month));  // a day the month lacks becomes its last day
  int hour = std::min(dosTime >> 11, 23);
  int minute = std::min((dosTime >> 5) & 0x3F, 59);
  // Seconds are stored in steps of two, so the field's highest value, 31, would give 62.
  int second = std::min((dosTime & 0x1F) * 2, 59);
  const double days = static_cast<double>(rtl::DaysFromCivil(year, month, day) + rtl::kDateTimeToUnixDays);
  // Whole days plus the time as a fraction of a day: a dosTime of 0x6000 is hour 12 and adds 0.5.
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace workbook
