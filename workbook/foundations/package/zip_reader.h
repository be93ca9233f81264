// Read-only access to the entries of a zip archive held in a seekable stream: the central directory
// is read once; entries open as streams (stored entries as a window on the archive, deflated ones
// through raw inflation). Entry data is checked against the directory: its CRC-32, its sizes, and a
// cap on the bytes one archive may inflate in total.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

struct TZipFileInfo {
  std::u16string Name;  // backslashes replaced by "/"
  uint16_t CompressionMethod = 0;
  int64_t LocalHeaderOffset = 0;
  double ModificationDateTime = 0;
  uint32_t Crc32 = 0;
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
};

// Entries in directory order, with a name map: a later entry of the very same name wins; ignoring case
// when asked, a name written exactly so is found first, then the first entry equal to it ignoring case.
class TZipFileList {
 public:
  explicit TZipFileList(bool ignoreCase) : ignoreCase_(ignoreCase) {}
  void Add(std::unique_ptr<TZipFileInfo> entry);
  void Clear();
  const TZipFileInfo* Find(std::u16string_view name) const;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const TZipFileInfo& operator[](int32_t i) const { return *entries_[static_cast<size_t>(i)]; }

 private:
  bool ignoreCase_;
  std::vector<std::unique_ptr<TZipFileInfo>> entries_;
  std::unordered_map<std::u16string, const TZipFileInfo*> exact_;
  std::unordered_map<std::u16string, const TZipFileInfo*, TWbIStringComparer, TWbIStringComparer> folded_;
};

// Bytes that the entries of one archive may produce, and who is told as they come. The archive's data
// can give no more than Cap, each entry counted once (an entry read again counts only what it gives
// beyond what its earlier reads gave, so a part several readers share counts once); the work of all
// reads, reads again included, is bounded by WorkCap.
struct TInflateBudget {
  int64_t Spent = 0;
  int64_t Cap = 0;
  int64_t Work = 0;
  int64_t WorkCap = 0;
  // The bytes counted of each entry so far (by its local header's offset).
  std::unordered_map<int64_t, int64_t> Counted;
  // Told each time another Every bytes came out of the archive's entries, reads again included (nil: no
  // one is told); an exception it throws ends the read that gave those bytes.
  std::function<void()> OnProgress;
  int64_t Every = 0;
  int64_t UntilNext = 0;
};

class TZippyReader {
 public:
  // Every archive may produce at most this many times its own size (twice the ratio deflate can reach),
  // plus one mebibyte.
  static constexpr int64_t InflateRatioCap = 2064;
  // What one entry may inflate to until SetInflateLimits says otherwise.
  static constexpr int64_t DefaultEntryInflateLimit = int64_t{1} << 30;

  explicit TZippyReader(bool ignoreCase);
  ~TZippyReader();
  TZippyReader(const TZippyReader&) = delete;
  TZippyReader& operator=(const TZippyReader&) = delete;

  // Reads the directory. A directory that cannot be read raises TCoreError::InvalidZipFile "Invalid zip
  // file."; the reader is closed first when reading fails.
  void Open(TStream* stream, bool ownsStream);
  void Close();

  // Has onProgress told each time another `every` bytes came out of the archive's entries (nil: no
  // one). Reads of an exception it throws end with that exception.
  void SetReadProgress(std::function<void()> onProgress, int64_t every);

  // What one entry may inflate to (an entry that says it is larger is refused before a byte of it is
  // inflated: TCoreError::ZipEntryTooLarge), and all reads of the archive's entries together, reads of
  // an entry again included (TCoreError::ZipTooLarge once they give more; until set, the archive's own
  // cap); 0 leaves a limit as it is. For the readers of a load, whose memory bounds what its parts could
  // hold.
  void SetInflateLimits(int64_t entryLimit, int64_t totalLimit);
  int64_t EntryInflateLimit() const { return entryLimit_; }

  bool EntryExists(std::u16string_view name) const;
  // Backslashes become "/"; a missing entry raises EKeyNotFoundException.
  std::unique_ptr<TStream> OpenEntry(std::u16string_view name);
  std::unique_ptr<TStream> OpenEntryStream(const TZipFileInfo& entry);
  // The whole entry; the buffer grows as data arrives.
  TBytes ReadEntryBytes(std::u16string_view name);

  const TZipFileList& Entries() const { return entries_; }

 private:
  void ReadZipDirectory();
  // Backslashes become "/"; a missing entry raises EKeyNotFoundException.
  const TZipFileInfo& FindEntry(std::u16string_view name) const;
  int64_t SkipLocalHeader(const TZipFileInfo& entry);

  TZipFileList entries_;
  TStream* source_ = nullptr;
  bool ownsSource_ = false;
  std::shared_ptr<TInflateBudget> budget_;
  int64_t entryLimit_ = DefaultEntryInflateLimit;
};

// The date-time of a DOS date and time (out-of-range fields are clamped).
double DosDateTimeToDateTime(uint16_t dosDate, uint16_t dosTime);

}  // namespace workbook
