#include "workbook/foundations/ole2/ole2_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/package/buffered_streams.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

namespace hdr = rtl::cfb::header;
namespace ent = rtl::cfb::entry;
const auto& kSignature = rtl::cfb::kSignature;
// Storages inside storages: far deeper than any file nests them.
constexpr size_t kMaxStorageDepth = 256;

[[noreturn]] void Invalid() { RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords); }
[[noreturn]] void InvalidOperation(std::u16string_view name) {
  RaiseXlsAdapterError(TXlsAdapterError::InvalidOleStreamOperation, {std::u16string(name)});
}

// Reads up to count bytes; returns how many arrived.
int64_t ReadUpTo(TStream& s, void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t r = s.Read(p + done, count - done);
    if (r <= 0) break;
    done += r;
  }
  return done;
}

std::u16string SlotName(const uint8_t* slot) {
  const int len = slot[ent::kNameBytes];
  if (len < 2 || len > 64) return {};
  const int chars = (len - 2) / 2;
  std::u16string name;
  name.reserve(static_cast<size_t>(chars));
  for (int i = 0; i < chars; ++i) name.push_back(rtl::LoadLE<char16_t>(slot + 2 * i));
  return name;
}

bool SameName(std::u16string_view a, std::u16string_view b) { return StrEqualsMode(a, b, 1); }

// The bit set of the link check that runs while a table loads (TOleCycleDetector).
class CycleDetector {
 public:
  explicit CycleDetector(size_t size) : bits_(size, false) {}
  void Mark(uint32_t s) {
    if (s < bits_.size()) bits_[s] = true;
  }
  void CheckLink(uint32_t v, uint32_t e, std::set<uint32_t>& bad) {
    if (Ole2IsSpecial(v)) return;
    if (v == e || v >= bits_.size() || bits_[v]) {
      bad.insert(e);
      return;
    }
    bits_[v] = true;
  }

 private:
  std::vector<bool> bits_;
};

// Marks every entry that lies on a closed loop of links as bad. The link test of the loading misses a
// loop that no second link points into (a chain whose last sector links back to its first); a chain
// that enters a loop would never end.
void MarkLoops(const UInt32List& links, std::set<uint32_t>& bad) {
  const size_t n = static_cast<size_t>(links.Count());
  std::vector<uint8_t> state(n, 0);  // 0 not yet walked, 1 on the current walk, 2 done
  std::vector<uint32_t> walk;
  for (size_t i = 0; i < n; ++i) {
    if (state[i] != 0) continue;
    walk.clear();
    uint32_t s = static_cast<uint32_t>(i);
    bool loop = false;
    while (true) {
      state[s] = 1;
      walk.push_back(s);
      const uint32_t v = links.Get(static_cast<int32_t>(s));
      if (Ole2IsSpecial(v) || v >= n || state[v] == 2) break;
      if (state[v] == 1) {
        loop = true;
        s = v;
        break;
      }
      s = v;
    }
    if (loop) {
      uint32_t x = s;
      do {
        bad.insert(x);
        x = links.Get(static_cast<int32_t>(x));
      } while (x != s);
    }
    for (uint32_t x : walk) state[x] = 2;
  }
}

}  // namespace

// ---- header and directory entries ----

uint32_t TOle2Header::U32(int offset) const { return rtl::LoadLE<uint32_t>(Data + offset); }
void TOle2Header::SetU32(int offset, uint32_t v) { rtl::StoreLE<uint32_t>(Data + offset, v); }

std::u16string TOle2Directory::Name() const { return SlotName(Data); }
int32_t TOle2Directory::Left() const {
  return static_cast<int32_t>(rtl::LoadLE<uint32_t>(Data + ent::kLeft));
}
int32_t TOle2Directory::Right() const {
  return static_cast<int32_t>(rtl::LoadLE<uint32_t>(Data + ent::kRight));
}
int32_t TOle2Directory::Child() const {
  return static_cast<int32_t>(rtl::LoadLE<uint32_t>(Data + ent::kChild));
}
uint32_t TOle2Directory::StartSector() const { return rtl::LoadLE<uint32_t>(Data + ent::kStartSector); }
void TOle2Directory::SetStartSector(uint32_t s) { rtl::StoreLE<uint32_t>(Data + ent::kStartSector, s); }
int64_t TOle2Directory::Size() const { return rtl::LoadLE<uint32_t>(Data + ent::kSizeLow); }
void TOle2Directory::SetSize(int64_t size) {
  rtl::StoreLE<uint32_t>(Data + ent::kSizeLow, static_cast<uint32_t>(size));
}

uint32_t TOle2Table::GetNextSector(uint32_t s) const {
  if (s >= static_cast<uint32_t>(Count()) || BadSectors.count(s)) Invalid();
  return Get(static_cast<int32_t>(s));
}

namespace {
// The one walk along a chain of whole sectors (directory, MiniFAT, a copied stream): each sector goes to
// visit until visit says stop or the chain reaches a special sector; every link is checked, and a chain
// longer than maxSectors is a damaged file. Returns the number of sectors visited.
template <class Visit>
uint64_t ForEachChainSector(const TOle2Table& table, uint32_t start, uint64_t maxSectors, Visit visit) {
  uint64_t walked = 0;
  for (uint32_t s = start; !Ole2IsSpecial(s); s = table.GetNextSector(s)) {
    if (++walked > maxSectors) Invalid();
    if (!visit(s)) break;
  }
  return walked;
}
}  // namespace

// ---- opening ----

TOle2File::TOle2File(TStream& stream) : stream_(stream) {}

TOle2File::~TOle2File() {
  try {
    Close();
  } catch (...) {
  }
}

std::unique_ptr<TOle2File> TOle2File::CreateOnStream(TStream& stream) {
  return CreateTolerant(stream, false);
}

std::unique_ptr<TOle2File> TOle2File::CreateTolerant(TStream& stream, bool tolerant) {
  std::unique_ptr<TOle2File> f(new TOle2File(stream));
  f->Open(tolerant);
  return f;
}

void TOle2File::Open(bool tolerant) {
  const int64_t p = stream_.GetPosition();
  streamSize_ = stream_.GetSize();
  header_.StartPosition = p;
  bool ok = streamSize_ - p >= 76;
  if (ok) {
    stream_.SetPosition(p);
    ok = ReadUpTo(stream_, header_.Data, 76) == 76 && std::memcmp(header_.Data, kSignature, 8) == 0;
  }
  if (!ok) {
    if (tolerant) {
      header_.NotOle2 = true;
      stream_.SetPosition(p);
      return;
    }
    throw rtl::Exception(rtl::Utf16ToUtf8(FormatXlsAdapterMessage(TXlsAdapterError::NotXls2OrUp)));
  }
  const int shift = rtl::LoadLE<uint16_t>(header_.Data + hdr::kSectorShift);
  const int miniShift = rtl::LoadLE<uint16_t>(header_.Data + hdr::kMiniSectorShift);
  // Implausible shifts are a broken file, not an arithmetic accident.
  if (shift < 7 || shift > 16 || miniShift < 1 || miniShift > shift) Invalid();
  header_.SectorShift = shift;
  header_.MiniSectorShift = miniShift;
  header_.SectorSize = 1u << shift;
  assert((header_.SectorSize & (header_.SectorSize - 1)) == 0);
  header_.MiniSectorSize = 1u << miniShift;
  header_.MiniStreamCutoff = header_.U32(hdr::kMiniStreamCutoff);
  const int64_t body = streamSize_ - p - static_cast<int64_t>(header_.SectorSize);
  fileSectors_ = body <= 0 ? 0
                           : static_cast<uint32_t>(std::min<int64_t>(
                                 (body + header_.SectorSize - 1) / header_.SectorSize, 0x7FFFFFF0));
  sector_.assign(header_.SectorSize, 0);
  LoadFat();
  TBytes first;
  ReadSectorWhole(header_.FirstDirectorySector(), first);
  std::memcpy(root_.Data, first.data(), 128);
}

void TOle2File::ReadSectorWhole(uint32_t s, TBytes& buffer) {
  if (Ole2IsSpecial(s) || s >= fileSectors_) Invalid();
  buffer.assign(header_.SectorSize, 0);
  stream_.SetPosition(header_.SectorPosition(s));
  ReadWhole(buffer);
}

void TOle2File::ReadWhole(TBytes& buffer) {
  // A file that ends inside a sector it names is broken, not a short read to go on with.
  try {
    StreamReadWriteBytes(stream_, buffer, 0, static_cast<int64_t>(buffer.size()), false);
  } catch (const EReadError&) {
    Invalid();
  }
}

void TOle2File::LoadFat() {
  const uint32_t e = header_.SectorSize / 4;
  // Counts are bounded by what the file can hold: the FAT count only sizes the table, and the DIFAT
  // chain is followed at most once through every sector of the file.
  const uint64_t capacity =
      static_cast<uint64_t>(std::min(header_.FatSectorCount(), fileSectors_ + 1)) * e + 109 + 16;
  // No valid link can point past the file's last sector, and no entry past it is ever needed.
  const size_t limit = static_cast<size_t>(fileSectors_) + e;
  fat_.SetCapacity(static_cast<int32_t>(std::min<uint64_t>({capacity, limit, INT32_MAX})));
  CycleDetector detector(std::max<size_t>(fileSectors_, 1));
  detector.Mark(header_.FirstDirectorySector());
  if (header_.FirstDifatSector() > 0) detector.Mark(header_.FirstDifatSector());
  if (header_.FirstMiniFatSector() > 0) detector.Mark(header_.FirstMiniFatSector());

  TBytes sector;
  auto loadEntries = [&](const uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = rtl::LoadLE<uint32_t>(p + 4 * i);
      if (v == Ole2EndOfChain) return;
      if (static_cast<size_t>(fat_.Count()) >= limit) continue;  // entries past the file are never needed
      if (v == Ole2FreeSector) {
        fat_.AddRepeated(Ole2FreeSector, static_cast<int32_t>(e));
        continue;
      }
      ReadSectorWhole(v, sector);
      for (uint32_t k = 0; k < e; ++k) {
        const uint32_t link = rtl::LoadLE<uint32_t>(sector.data() + 4 * k);
        const auto entry = static_cast<uint32_t>(fat_.Add(link));
        detector.CheckLink(link, entry, fat_.BadSectors);
      }
    }
  };
  TBytes headerDifat(436);
  stream_.SetPosition(header_.StartPosition + hdr::kDifat);
  ReadWhole(headerDifat);
  loadEntries(headerDifat.data(), 109);
  uint32_t s = header_.FirstDifatSector();
  TBytes difat;
  const uint32_t difatCount = std::min(header_.DifatSectorCount(), fileSectors_);
  for (uint32_t i = 0; i < difatCount; ++i) {
    if (s == Ole2EndOfChain) Invalid();
    ReadSectorWhole(s, difat);
    loadEntries(difat.data(), e - 1);
    s = rtl::LoadLE<uint32_t>(difat.data() + header_.SectorSize - 4);
  }
  MarkLoops(fat_, fat_.BadSectors);
}

void TOle2File::LoadMiniFat() {
  if (miniFatLoaded_) return;
  miniFatLoaded_ = true;
  const uint32_t count = header_.MiniFatSectorCount();
  if (count == 0) return;
  if (count > fileSectors_) Invalid();
  const uint32_t e = header_.SectorSize / 4;
  CycleDetector detector(static_cast<size_t>(count) * e + 16);
  if (static_cast<uint64_t>(count) * e > INT32_MAX) Invalid();
  miniFat_.SetCapacity(static_cast<int32_t>(count * e));
  TBytes sector;
  uint32_t read = 0;
  ForEachChainSector(fat_, header_.FirstMiniFatSector(), count, [&](uint32_t s) {
    ReadSectorWhole(s, sector);
    for (uint32_t k = 0; k < e; ++k) {
      const uint32_t link = rtl::LoadLE<uint32_t>(sector.data() + 4 * k);
      const auto entry = static_cast<uint32_t>(miniFat_.Add(link));
      detector.CheckLink(link, entry, miniFat_.BadSectors);
    }
    return ++read < count;
  });
  if (read < count) Invalid();  // the chain is shorter than the header's count
  assert(static_cast<size_t>(miniFat_.Count()) == static_cast<size_t>(count) * e);
  MarkLoops(miniFat_, miniFat_.BadSectors);
}

// ---- following chains ----

namespace {
// The sector reached after `steps` links from start. The walk goes on from where the last one stopped
// when it can: reading a stream in small pieces must not walk its chain from the start for every piece.
uint32_t WalkChain(const TOle2Table& table, TChainWalk& last, uint32_t start, int64_t steps) {
  uint32_t s = start;
  int64_t from = 0;
  if (start == last.Start && steps >= last.Steps) {
    s = last.Sector;
    from = last.Steps;
  }
  for (int64_t i = from; i < steps; ++i) {
    if (Ole2IsSpecial(s)) Invalid();  // the chain ended before the position
    s = table.GetNextSector(s);
  }
  last = TChainWalk{start, steps, s};
  return s;
}
}  // namespace

uint32_t TOle2File::FindSector(uint32_t start, int64_t steps) {
  return WalkChain(fat_, fatWalk_, start, steps);
}

uint32_t TOle2File::FindMiniSector(uint32_t start, int64_t steps) {
  LoadMiniFat();
  return WalkChain(miniFat_, miniWalk_, start, steps);
}

void TOle2File::LoadSector(uint32_t s) {
  if (holding_ && sectorHeld_ == s) return;
  if (Ole2IsSpecial(s) || s >= fileSectors_) Invalid();
  holding_ = false;
  stream_.SetPosition(header_.SectorPosition(s));
  const int64_t got = ReadUpTo(stream_, sector_.data(), header_.SectorSize);
  if (got <= 0) Invalid();
  sectorValid_ = static_cast<size_t>(got);
  sectorHeld_ = s;
  holding_ = true;
}

// ---- selecting streams ----

void TOle2File::RequireReading(std::u16string_view name) {
  if (writing_) InvalidOperation(name);
}

bool TOle2File::TrySelectStream(std::u16string_view name, bool tolerant) {
  RequireReading(name);
  open_.reset();
  position_ = 0;
  TOle2Directory found;
  const bool ok = !name.empty() && name[0] == 0 ? FindPath(name, found) : FindDir(name, found);
  if (!ok) {
    if (tolerant) return false;
    RaiseXlsAdapterError(TXlsAdapterError::NotXls2OrUp);
  }
  open_ = std::make_unique<TOle2Directory>(found);
  return true;
}

bool TOle2File::TrySelectWorkbookStream() {
  return TrySelectStream(u"Workbook", true) || TrySelectStream(u"Book", true);
}

bool TOle2File::WalkDirectory(const std::function<bool(const uint8_t* slot)>& visit) {
  TBytes sector;
  const uint32_t perSector = header_.SectorSize / 128;
  bool found = false;
  ForEachChainSector(fat_, header_.FirstDirectorySector(), uint64_t{fileSectors_} + 1, [&](uint32_t s) {
    ReadSectorWhole(s, sector);
    for (uint32_t k = 0; k < perSector && !found; ++k) found = visit(sector.data() + 128 * k);
    return !found;
  });
  return found;
}

bool TOle2File::FindDir(std::u16string_view name, TOle2Directory& out) {
  return WalkDirectory([&](const uint8_t* slot) {
    if (!SameName(SlotName(slot), name)) return false;
    std::memcpy(out.Data, slot, 128);
    return true;
  });
}

std::vector<TOle2Directory> TOle2File::ReadDirectory() {
  std::vector<TOle2Directory> all;
  WalkDirectory([&](const uint8_t* slot) {
    all.emplace_back();
    std::memcpy(all.back().Data, slot, 128);
    return false;
  });
  return all;
}

bool TOle2File::FindPath(std::u16string_view name, TOle2Directory& out) {
  // The names after the leading U+0000, separated by U+0000 (empty ones kept).
  const std::vector<std::u16string> parts = StrSplit(name.substr(1), std::u16string_view(u"\0", 1));
  const std::vector<TOle2Directory> dir = ReadDirectory();
  const int32_t n = static_cast<int32_t>(dir.size());
  std::vector<std::pair<int32_t, size_t>> stack{{0, 0}};
  std::unordered_set<int32_t> visited;
  while (!stack.empty()) {
    auto [e, d] = stack.back();
    stack.pop_back();
    if (e < 0 || e >= n) Invalid();
    if (!visited.insert(e).second) Invalid();  // a link cycle
    if (d >= parts.size()) continue;
    const TOle2Directory& entry = dir[static_cast<size_t>(e)];
    if (SameName(entry.Name(), parts[d])) {
      if (d + 1 == parts.size()) {
        out = entry;
        return true;
      }
      if (entry.Child() >= 0) stack.push_back({entry.Child(), d + 1});
      continue;
    }
    if (entry.Right() >= 0) stack.push_back({entry.Right(), d});
    if (entry.Left() >= 0) stack.push_back({entry.Left(), d});
  }
  return false;
}

std::vector<TOle2EntryInfo> TOle2File::ListEntries() {
  RequireReading();
  const std::vector<TOle2Directory> dir = ReadDirectory();
  const int32_t n = static_cast<int32_t>(dir.size());
  std::vector<TOle2EntryInfo> result;
  std::unordered_set<int32_t> visited{0};
  // In-order walk of each storage's sibling tree, without recursion.
  struct Frame {
    int32_t entry;
    std::vector<std::u16string> parent;
    bool expanded;
  };
  std::vector<Frame> stack;
  if (n > 0 && dir[0].Child() >= 0) stack.push_back({dir[0].Child(), {}, false});
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    if (f.entry < 0 || f.entry >= n) continue;
    const TOle2Directory& d = dir[static_cast<size_t>(f.entry)];
    if (!f.expanded) {
      if (!visited.insert(f.entry).second) continue;
      if (d.Right() >= 0) stack.push_back({d.Right(), f.parent, false});
      stack.push_back({f.entry, f.parent, true});
      if (d.Left() >= 0) stack.push_back({d.Left(), f.parent, false});
      continue;
    }
    TOle2EntryInfo info;
    info.Path = f.parent;
    info.Path.push_back(d.Name());
    info.Type = d.Type();
    info.Size = d.Size();
    info.Index = f.entry;
    if (d.Type() == 1 && d.Child() >= 0) {
      // Every entry carries its whole path: nesting without bound would make the list quadratic in
      // the directory's size.
      if (info.Path.size() >= kMaxStorageDepth) Invalid();
      stack.push_back({d.Child(), info.Path, false});
    }
    if (d.Type() == 1 || d.Type() == 2) result.push_back(std::move(info));
  }
  return result;
}

std::u16string TOle2File::PathOf(const TOle2EntryInfo& entry) const {
  std::u16string path(1, u'\0');
  path += root_.Name();
  for (const auto& n : entry.Path) {
    path.push_back(u'\0');
    path += n;
  }
  return path;
}

// ---- reading ----

int64_t TOle2File::GetPosition() const {
  if (writing_) return open_ ? open_->Size() : 0;
  return position_;
}

int64_t TOle2File::GetLength() const { return open_ && open_->Type() == 2 ? open_->Size() : 0; }

bool TOle2File::IsEndAfter(int64_t count) const {
  if (writing_) InvalidOperation(u"");
  return position_ + count >= GetLength();
}

void TOle2File::SetPosition(int64_t position) {
  if (writing_ || position_ < 0 || position_ > GetLength()) InvalidOperation(u"");
  position_ = position;
}

void TOle2File::SeekForward(int64_t position) {
  if (position < position_) Invalid();
  if (position == position_) return;
  Read(nullptr, position - position_);
}

void TOle2File::CheckReadable(int64_t count) const {
  if (writing_) InvalidOperation(u"");
  const int64_t size = open_->Size();
  if (position_ < 0 || position_ + count > size)
    RaiseXlsAdapterError(TXlsAdapterError::EndOfStreamReached, {position_ + count - size});
}

TBytes TOle2File::ReadBytes(int64_t count) {
  if (count > 0 && open_) {
    // Checked before the buffer exists: a declared size is no reason to allocate, and no chain can
    // deliver more bytes than the file holds.
    CheckReadable(count);
    if (count > streamSize_) Invalid();
  }
  TBytes b(static_cast<size_t>(count < 0 ? 0 : count));
  Read(b.data(), count);
  return b;
}

void TOle2File::Read(void* buffer, int64_t count) {
  if (count <= 0 || !open_) return;
  CheckReadable(count);
  const int64_t size = open_->Size();
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  const int64_t ss = header_.SectorSize;
  if (static_cast<uint64_t>(size) >= header_.MiniStreamCutoff) {
    uint32_t s = FindSector(open_->StartSector(), position_ >> header_.SectorShift);
    while (done < count) {
      LoadSector(s);
      const int64_t off = position_ % ss;
      const int64_t n = std::min(count - done, ss - off);
      if (static_cast<size_t>(off + n) > sectorValid_) Invalid();  // the sector read came up short
      if (out) std::memcpy(out + done, sector_.data() + off, static_cast<size_t>(n));
      position_ += n;
      done += n;
      // The walk's cache holds the sector of the last byte read; the link after it is followed only
      // when more bytes are wanted, so a bad link after a stream's last sector never fails a read.
      fatWalk_ = TChainWalk{open_->StartSector(), (position_ - 1) >> header_.SectorShift, s};
      if (done < count) s = fat_.GetNextSector(s);
    }
    // The chain walked so far covers every byte read.
    assert(position_ <= (fatWalk_.Steps + 1) << header_.SectorShift);
    return;
  }
  // Through the mini stream.
  const int64_t ms = header_.MiniSectorSize;
  const int64_t k = int64_t{1} << (header_.SectorShift - header_.MiniSectorShift);
  const uint32_t rootStart = root_.StartSector();
  const int64_t miniStreamSize = root_.Size();
  uint32_t m = FindMiniSector(open_->StartSector(), position_ >> header_.MiniSectorShift);
  while (done < count) {
    if (Ole2IsSpecial(m)) Invalid();
    const uint32_t s = FindSector(rootStart, m / k);
    LoadSector(s);
    const int64_t inMini = position_ % ms;
    const int64_t off = static_cast<int64_t>(m % k) * ms + inMini;
    const int64_t n = std::min(count - done, ms - inMini);
    // The bytes must lie inside the mini stream and inside what the sector read delivered.
    if (static_cast<int64_t>(m) * ms + inMini + n > miniStreamSize) Invalid();
    if (static_cast<size_t>(off + n) > sectorValid_) Invalid();
    if (out) std::memcpy(out + done, sector_.data() + off, static_cast<size_t>(n));
    position_ += n;
    done += n;
    if (done < count) m = miniFat_.GetNextSector(m);
  }
}

void TOle2File::WriteInPlace(const TBytes& bytes) {
  if (!open_ || bytes.empty()) return;
  if (writing_) InvalidOperation(u"");
  const int64_t size = open_->Size();
  const int64_t count = static_cast<int64_t>(bytes.size());
  if (position_ + count > size)
    RaiseXlsAdapterError(TXlsAdapterError::EndOfStreamReached, {position_ + count - size});
  // Through the stream's own chain: each piece goes into its own sector, which is written back at once.
  const int64_t saved = position_;
  int64_t done = 0;
  while (done < count) {
    int64_t off, n;
    uint32_t s;
    if (static_cast<uint64_t>(size) >= header_.MiniStreamCutoff) {
      const int64_t ss = header_.SectorSize;
      s = FindSector(open_->StartSector(), position_ >> header_.SectorShift);
      off = position_ % ss;
      n = std::min(count - done, ss - off);
    } else {
      const int64_t ms = header_.MiniSectorSize;
      const int64_t k = int64_t{1} << (header_.SectorShift - header_.MiniSectorShift);
      const uint32_t m = FindMiniSector(open_->StartSector(), position_ >> header_.MiniSectorShift);
      if (Ole2IsSpecial(m)) Invalid();
      s = FindSector(root_.StartSector(), m / k);
      off = static_cast<int64_t>(m % k) * ms + position_ % ms;
      n = std::min(count - done, ms - position_ % ms);
    }
    LoadSector(s);
    if (static_cast<size_t>(off + n) > sectorValid_) Invalid();
    std::memcpy(sector_.data() + off, bytes.data() + done, static_cast<size_t>(n));
    stream_.SetPosition(header_.SectorPosition(s) + off);
    StreamWriteFully(stream_, bytes.data() + done, n);
    position_ += n;
    done += n;
  }
  position_ = saved;
}

// ---- the container copy ----

int32_t TOle2File::CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = CharToUpper(a[i]), y = CharToUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int32_t TOle2File::FindEntryIndex(std::u16string_view name) {
  const uint32_t perSector = header_.SectorSize / 128;
  const uint32_t first = header_.FirstDirectorySector();
  TBytes sector;
  ReadSectorWhole(first, sector);
  int64_t held = 0;
  int32_t e = static_cast<int32_t>(rtl::LoadLE<uint32_t>(sector.data() + ent::kChild));
  std::unordered_set<int32_t> visited;
  while (e >= 0) {
    if (!visited.insert(e).second) Invalid();
    const int64_t index = e / perSector;
    if (index != held) {
      ReadSectorWhole(FindSector(first, index), sector);
      held = index;
    }
    const uint8_t* slot = sector.data() + 128 * (e % perSector);
    const int32_t c = CompareNames(name, SlotName(slot));
    if (c == 0) return e;
    e = static_cast<int32_t>(rtl::LoadLE<uint32_t>(slot + (c < 0 ? 68 : 72)));
  }
  return -1;
}

uint32_t TOle2File::AppendNewFat(uint32_t value) {
  newFat_.push_back(value);
  return static_cast<uint32_t>(newFat_.size() - 1);
}

void TOle2File::WriteSectorOut(const uint8_t* data) {
  StreamWriteFully(*out_, data, header_.SectorSize);
  const int64_t expected =
      outStart_ + (static_cast<int64_t>(newFat_.size()) + 2) * static_cast<int64_t>(header_.SectorSize);
  if (out_->GetPosition() != expected) throw rtl::Exception("New Stream IO Error");
}

void TOle2File::CopyChain(uint32_t start, int64_t size, TBytes& dirSector, int slotOffset,
                          int64_t& sectorBudget) {
  if (Ole2IsSpecial(start) || size <= 0) {
    rtl::StoreLE<uint32_t>(dirSector.data() + slotOffset + ent::kStartSector, Ole2EndOfChain);
    return;
  }
  rtl::StoreLE<uint32_t>(dirSector.data() + slotOffset + ent::kStartSector,
                         static_cast<uint32_t>(newFat_.size()));
  int64_t copied = 0;
  TBytes data;
  ForEachChainSector(fat_, start, static_cast<uint64_t>(std::max<int64_t>(sectorBudget, 0)), [&](uint32_t s) {
    --sectorBudget;
    ReadSectorWhole(s, data);
    WriteSectorOut(data.data());
    copied += header_.SectorSize;
    // The link after the last sector the size needs is not followed.
    const uint32_t after = copied >= size ? Ole2EndOfChain : fat_.GetNextSector(s);
    AppendNewFat(Ole2IsSpecial(after) ? Ole2EndOfChain : static_cast<uint32_t>(newFat_.size()) + 1);
    return copied < size;
  });
  if (copied < size) Invalid();  // the chain ended before the entry's size
  assert(copied - size < static_cast<int64_t>(header_.SectorSize));  // the copy covers its stream exactly
}

namespace {

// Entries to clear (saving paths): the named entries with everything below them; the sibling trees
// that held them are rebuilt from the remaining entries (balanced, black with red deepest leaves).
struct TDirectoryEdits {
  std::unordered_set<int32_t> cleared;
  std::unordered_map<int32_t, std::array<uint32_t, 3>> relink;  // left, right, colour
  std::unordered_map<int32_t, uint32_t> newChild;
};

TDirectoryEdits PlanDeletion(const std::vector<TOle2Directory>& dir,
                             const std::vector<std::u16string>& namesToDelete) {
  TDirectoryEdits edits;
  std::unordered_set<int32_t>& cleared = edits.cleared;
  std::unordered_map<int32_t, std::array<uint32_t, 3>>& relink = edits.relink;
  std::unordered_map<int32_t, uint32_t>& newChild = edits.newChild;
  const int32_t count = static_cast<int32_t>(dir.size());
  auto valid = [&](int32_t x) { return x >= 0 && x < count; };
  auto siblings = [&](int32_t top) {
    std::vector<int32_t> members, work{top};
    std::unordered_set<int32_t> seen;
    while (!work.empty()) {
      int32_t x = work.back();
      work.pop_back();
      if (!valid(x) || !seen.insert(x).second) continue;
      members.push_back(x);
      work.push_back(dir[static_cast<size_t>(x)].Left());
      work.push_back(dir[static_cast<size_t>(x)].Right());
    }
    return members;
  };
  std::vector<int32_t> work;
  for (int32_t x = 1; x < count; ++x)
    for (const auto& nm : namesToDelete)
      if (dir[static_cast<size_t>(x)].Type() != 0 && SameName(dir[static_cast<size_t>(x)].Name(), nm))
        work.push_back(x);
  while (!work.empty()) {
    int32_t x = work.back();
    work.pop_back();
    if (!valid(x) || !cleared.insert(x).second) continue;
    if (dir[static_cast<size_t>(x)].Child() >= 0)
      for (int32_t y : siblings(dir[static_cast<size_t>(x)].Child())) work.push_back(y);
  }
  for (int32_t p = 0; p < count; ++p) {
    const TOle2Directory& pd = dir[static_cast<size_t>(p)];
    if (cleared.count(p) || (pd.Type() != ent::kTypeStorage && pd.Type() != ent::kTypeRoot) ||
        !valid(pd.Child()))
      continue;
    std::vector<int32_t> members = siblings(pd.Child());
    std::vector<int32_t> keep;
    for (int32_t x : members)
      if (!cleared.count(x)) keep.push_back(x);
    if (keep.size() == members.size()) continue;
    std::sort(keep.begin(), keep.end(), [&](int32_t a, int32_t b) {
      return TOle2File::CompareNames(dir[static_cast<size_t>(a)].Name(), dir[static_cast<size_t>(b)].Name()) <
             0;
    });
    int maxDepth = 0;
    for (size_t sz = keep.size(); sz > 0; sz /= 2) ++maxDepth;
    const bool perfect = ((keep.size() + 1) & keep.size()) == 0;
    std::function<int32_t(int64_t, int64_t, int)> build = [&](int64_t lo, int64_t hi, int depth) -> int32_t {
      if (lo > hi) return -1;
      const int64_t mid = (lo + hi) / 2;
      const int32_t x = keep[static_cast<size_t>(mid)];
      const int32_t l = build(lo, mid - 1, depth + 1);
      const int32_t r = build(mid + 1, hi, depth + 1);
      relink[x] = {static_cast<uint32_t>(l), static_cast<uint32_t>(r),
                   (!perfect && depth == maxDepth) ? 0u : 1u};
      return x;
    };
    const int32_t top = build(0, static_cast<int64_t>(keep.size()) - 1, 1);
    newChild[p] = static_cast<uint32_t>(top);
  }
  return edits;
}

// Applies the edits to directory entry i (128 bytes at slot); false when the entry is cleared.
bool ApplyDirectoryEdits(const TDirectoryEdits& edits, int32_t i, uint8_t* slot) {
  if (edits.cleared.count(i)) {
    std::memset(slot, 0, 128);
    rtl::StoreLE<uint32_t>(slot + ent::kLeft, Ole2FreeSector);
    rtl::StoreLE<uint32_t>(slot + ent::kRight, Ole2FreeSector);
    rtl::StoreLE<uint32_t>(slot + ent::kChild, Ole2FreeSector);
    return false;
  }
  if (auto it = edits.relink.find(i); it != edits.relink.end()) {
    rtl::StoreLE<uint32_t>(slot + ent::kLeft, it->second[0]);
    rtl::StoreLE<uint32_t>(slot + ent::kRight, it->second[1]);
    slot[ent::kColour] = static_cast<uint8_t>(it->second[2]);
  }
  if (auto it = edits.newChild.find(i); it != edits.newChild.end())
    rtl::StoreLE<uint32_t>(slot + ent::kChild, it->second);
  return true;
}

}  // namespace

void TOle2File::PrepareForWrite(TStream& output, std::u16string_view streamName,
                                const std::vector<std::u16string>& namesToDelete) {
  if (writing_) InvalidOperation(u"");
  // The written stream is padded to the cutoff: a cutoff beyond every stream this file could hold is
  // damage, not a size to allocate and write.
  if (header_.MiniStreamCutoff > std::max<uint64_t>(4096, static_cast<uint64_t>(streamSize_))) Invalid();
  // A sound file copies each of its sectors once. Entries that share a chain copy it again; the copy
  // may not grow beyond twice the file, however many entries point at one chain.
  int64_t sectorBudget = 2 * static_cast<int64_t>(fileSectors_);
  outEntryPosition_ = -1;
  newFat_.clear();
  open_.reset();
  out_ = &output;
  outStart_ = output.GetPosition();
  const int32_t t = FindEntryIndex(streamName);

  TDirectoryEdits edits;
  if (!namesToDelete.empty()) edits = PlanDeletion(ReadDirectory(), namesToDelete);

  // The header sector first (written last), then sector 0 of the copy.
  {
    TBytes zeros(header_.SectorSize, 0);
    output.SetPosition(outStart_);
    StreamWriteFully(output, zeros.data(), static_cast<int64_t>(zeros.size()));
  }
  const uint32_t perSector = header_.SectorSize / 128;
  uint32_t s = header_.FirstDirectorySector();
  int32_t i = 0;
  bool found = false;
  int64_t prevDir = -1;
  TBytes sector;
  // Writes the sector buffer as the next sector of a chain copied as it stands: linked after the
  // chain's previous sector, or named by the header field at headerOffset when it is the first.
  auto appendChainSector = [&](int64_t& prev, int headerOffset) {
    WriteSectorOut(sector.data());
    const uint32_t mine = AppendNewFat(Ole2EndOfChain);
    if (prev < 0)
      header_.SetU32(headerOffset, mine);
    else
      newFat_[static_cast<size_t>(prev)] = mine;
    prev = mine;
  };
  for (uint32_t guard = 0; !Ole2IsSpecial(s); ++guard) {
    if (guard > fileSectors_) Invalid();
    ReadSectorWhole(s, sector);
    int noted = -1;
    for (uint32_t k = 0; k < perSector; ++k, ++i) {
      const int off = static_cast<int>(128 * k);
      uint8_t* slot = sector.data() + off;
      if (!ApplyDirectoryEdits(edits, i, slot)) continue;
      const uint8_t type = slot[ent::kType];
      const int64_t size = rtl::LoadLE<uint32_t>(slot + ent::kSizeLow);
      if (i == t && type == ent::kTypeStream) {
        rtl::StoreLE<uint32_t>(slot + ent::kStartSector, Ole2EndOfChain);
        rtl::StoreLE<uint32_t>(slot + ent::kSizeLow, 0);
        open_ = std::make_unique<TOle2Directory>();
        std::memcpy(open_->Data, slot, 128);
        noted = off;
        found = true;
      } else if (type == ent::kTypeRoot ||
                 (type == ent::kTypeStream && static_cast<uint64_t>(size) >= header_.MiniStreamCutoff)) {
        CopyChain(rtl::LoadLE<uint32_t>(slot + ent::kStartSector), size, sector, off, sectorBudget);
      }
    }
    if (noted >= 0) outEntryPosition_ = output.GetPosition() + noted;
    appendChainSector(prevDir, hdr::kFirstDirectorySector);
    s = fat_.GetNextSector(s);
  }
  if (!found) InvalidOperation(u"");

  // The mini FAT chain.
  uint32_t m = header_.FirstMiniFatSector();
  int64_t prevMini = -1;
  for (uint32_t n = 0; n < header_.MiniFatSectorCount() && !Ole2IsSpecial(m); ++n) {
    ReadSectorWhole(m, sector);
    appendChainSector(prevMini, hdr::kFirstMiniFatSector);
    m = fat_.GetNextSector(m);
  }

  header_.StartPosition = outStart_;
  holding_ = false;
  writing_ = true;
  open_->SetStartSector(static_cast<uint32_t>(newFat_.size()));
  open_->SetSize(0);
}

void TOle2File::WriteRaw(const void* data, int64_t count) {
  if (!writing_) InvalidOperation(u"");
  if (!open_ || count <= 0) return;
  out_->Seek(0, TSeekOrigin::End);
  StreamWriteFully(*out_, data, count);
  open_->SetSize(open_->Size() + count);
}

void TOle2File::Close() {
  if (!writing_) return;
  writing_ = false;  // a failure below must not run again from the destructor
  int64_t size = open_->Size();
  if (static_cast<uint64_t>(size) < header_.MiniStreamCutoff) {
    TBytes zeros(static_cast<size_t>(header_.MiniStreamCutoff - static_cast<uint64_t>(size)), 0);
    writing_ = true;
    WriteRaw(zeros.data(), static_cast<int64_t>(zeros.size()));
    writing_ = false;
    size = open_->Size();
  }
  const int64_t ss = header_.SectorSize;
  if (size % ss > 0) {
    TBytes zeros(static_cast<size_t>(ss - size % ss), 0);
    out_->Seek(0, TSeekOrigin::End);
    StreamWriteFully(*out_, zeros.data(), static_cast<int64_t>(zeros.size()));
  }
  const int64_t n = size > 0 ? (size - 1) >> header_.SectorShift : 0;
  const int64_t C = static_cast<int64_t>(newFat_.size());
  const int64_t E = ss / 4;
  // The FAT and DIFAT sizes by fixed-point iteration.
  int64_t d = 0, f = 0;
  for (;;) {
    const int64_t T = C + n + 1 + d;
    f = (T + E - 1) / E;
    for (;;) {
      const int64_t nf = (T + f + E - 1) / E;
      if (nf == f) break;
      f = nf;
    }
    const int64_t nd = f > 109 ? (f - 109 + (E - 1) - 1) / (E - 1) : 0;
    if (nd == d) break;
    d = nd;
  }
  const int64_t D = C + n + 1;
  const int64_t F = D + d;
  header_.SetU32(hdr::kFatSectors, static_cast<uint32_t>(f));
  header_.SetU32(hdr::kDifatSectors, static_cast<uint32_t>(d));
  header_.SetU32(hdr::kFirstDifatSector, d > 0 ? static_cast<uint32_t>(D) : Ole2EndOfChain);
  // The written stream's entry; an empty stream has no chain, and its one sector of the layout stays free.
  if (size == 0) open_->SetStartSector(Ole2EndOfChain);
  if (outEntryPosition_ >= 0) {
    out_->SetPosition(outEntryPosition_);
    StreamWriteFully(*out_, open_->Data, 128);
  }
  // The header and the header DIFAT.
  uint8_t head[512];
  std::memcpy(head, header_.Data, 76);
  for (int64_t j = 0; j < hdr::kDifatCount; ++j)
    rtl::StoreLE<uint32_t>(head + hdr::kDifat + 4 * j, j < f ? static_cast<uint32_t>(F + j) : Ole2FreeSector);
  out_->SetPosition(outStart_);
  StreamWriteFully(*out_, head, 512);
  // The DIFAT sectors, then the FAT sectors, at the sector the layout gives them: the written stream
  // may fill fewer sectors than its chain counts (none at all with a cutoff of 0).
  out_->SetPosition(header_.SectorPosition(static_cast<uint32_t>(D)));
  TBytes sec(static_cast<size_t>(ss));
  for (int64_t j = 0; j < d; ++j) {
    std::fill(sec.begin(), sec.end(), 0xFF);
    for (int64_t k = 0; k < E - 1; ++k) {
      const int64_t idx = 109 + j * (E - 1) + k;
      if (idx < f) rtl::StoreLE<uint32_t>(sec.data() + 4 * k, static_cast<uint32_t>(F + idx));
    }
    rtl::StoreLE<uint32_t>(sec.data() + ss - 4,
                           j + 1 < d ? static_cast<uint32_t>(D + j + 1) : Ole2FreeSector);
    StreamWriteFully(*out_, sec.data(), ss);
  }
  std::vector<uint32_t> fat = newFat_;
  for (int64_t k = 0; k < n; ++k) fat.push_back(static_cast<uint32_t>(C + k + 1));
  fat.push_back(size > 0 ? Ole2EndOfChain : Ole2FreeSector);
  fat.insert(fat.end(), static_cast<size_t>(d), Ole2DifatSector);
  fat.insert(fat.end(), static_cast<size_t>(f), Ole2FatSector);
  fat.resize(static_cast<size_t>(f * E), Ole2FreeSector);
  TBytes fatBytes(fat.size() * 4);
  for (size_t k = 0; k < fat.size(); ++k) rtl::StoreLE<uint32_t>(fatBytes.data() + 4 * k, fat[k]);
  StreamWriteFully(*out_, fatBytes.data(), static_cast<int64_t>(fatBytes.size()));
  open_.reset();
}

TBytes CopyOle2ContainerWithEmptyStream(const TBytes& file, std::u16string_view streamName,
                                        const std::vector<std::u16string>& namesToDelete) {
  return CopyOle2ContainerWithEmptyStream(file.data(), file.size(), streamName, namesToDelete);
}

TBytes CopyOle2ContainerWithEmptyStream(const uint8_t* data, size_t size, std::u16string_view streamName,
                                        const std::vector<std::u16string>& namesToDelete) {
  TReadOnlyMemoryStream in(data, size);
  TMemoryStream out;
  {
    // The writer's many small writes reach the memory stream in pieces of up to 32 KB.
    TBufferedWriteStream buffered(out);
    auto ole = TOle2File::CreateOnStream(in);
    ole->PrepareForWrite(buffered, streamName, namesToDelete);
    ole->Close();
    buffered.Flush();
  }
  return out.Bytes();
}

}  // namespace workbook
