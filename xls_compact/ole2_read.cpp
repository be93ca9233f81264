/*
 * Parses a compound file's header, sector tables and directory, then serves the bytes of one
 * selected stream. Construction reads the header, then the FAT, then the root entry; the header
 * comes first because positions and table bounds are computed from it. Selecting a stream finds
 * its directory entry and walks its chain once, so ReadMem only has to index the stored sector
 * list and copy through a one-sector buffer. A stream smaller than the header's cutoff needs a
 * second mapping, from its mini-sectors to the sectors of the root entry's stream. Chain walks
 * record a fault instead of raising it, and the fault surfaces when a caller needs the part that
 * is not there.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

namespace hdr = rtl::cfb::header;
namespace ent = rtl::cfb::entry;

[[noreturn]] void RaiseInvalidFile(std::u16string_view fileName) {
  RaiseMessage(ErrExcelInvalid, {std::u16string(fileName)});
}
[[noreturn]] void RaiseFileInvalid() { RaiseMessage(ErrWrongExcelRecords); }

// Numbers from 0x80000000 up are markers such as ENDOFCHAIN and FREESECT, not sectors.
// SectorsInFile is capped at 0x7FFFFFFF, so a sector that the file holds never has this bit set.
bool IsSpecial(uint32_t sector) { return (sector & 0x80000000u) != 0; }

}  // namespace

// Read may return less than was asked for, so the loop goes on until len bytes are in or a read
// gives 0. A 512-byte sector with 100 bytes left in the file yields those 100 and 412 zeros, which
// lets a cut last sector be read like a whole one. A position outside the stream gives only zeros
// and leaves the stream where it was.
void Ole2ReadBlock(TStream& stream, int64_t pos, uint8_t* out, size_t len) {
  size_t got = 0;
  if (pos >= 0 && pos < stream.Size()) {
    stream.SetPosition(pos);
    while (got < len) {
      size_t n = stream.Read(out + got, len - got);
      if (n == 0) break;
      got += n;
    }
  }
  if (got < len) std::memset(out + got, 0, len - got);
}

bool Ole2NamesEqual(std::u16string_view a, std::u16string_view b) { return rtl::SameTextAscii(a, b); }

// ---------------------------------------------------------------------------------------------------
// Header

TOle2Header::TOle2Header(TStream& stream, std::u16string_view fileName) {
  int64_t start = stream.Position();
  int64_t size = stream.Size();
  // StartOfs has 32 bits, so the range is checked before the cast below.
  if (start < 0 || start > INT32_MAX) RaiseInvalidFile(fileName);
  if (size - start < static_cast<int64_t>(HEADER_DATA_BYTES)) RaiseInvalidFile(fileName);
  StartOfs = static_cast<int32_t>(start);
  Ole2ReadBlock(stream, start, Data, HEADER_DATA_BYTES);
  if (std::memcmp(Data, FileSignature, sizeof FileSignature) != 0) RaiseInvalidFile(fileName);
  uSectorShift = rtl::ReadLE<uint16_t>(Data, hdr::kSectorShift, RaiseReadingRecord);
  // 512-byte sectors (version 3) and 4096-byte sectors (version 4) are the format's two sizes; other
  // sizes would make every position computation meaningless.
  if (uSectorShift != 9 && uSectorShift != 12) RaiseInvalidFile(fileName);
  SectorSize = 1u << uSectorShift;
  assert((SectorSize & (SectorSize - 1)) == 0 && SectorSize >= HEADER_SIZE);
  uint16_t mini = uMiniSectorShift();
  // The upper bound keeps uSectorShift minus the mini shift from going below zero; ReadMem uses
  // that difference as a shift count. Shifts of 9 and 6 give 3, that is 8 mini-sectors in a
  // sector.
  if (mini < 2 || mini > uSectorShift) RaiseInvalidFile(fileName);
  ulMiniSectorCutoff = rtl::ReadLE<uint32_t>(Data, hdr::kMiniStreamCutoff, RaiseReadingRecord);
  // A partial last sector counts as one: 1600 bytes with 512-byte sectors leave 1088 after the
  // header block, and (1088 + 511) / 512 = 3. A file no longer than the header block has 0
  // sectors.
  int64_t after = size - start - static_cast<int64_t>(SectorSize);
  int64_t sectors = after > 0 ? (after + SectorSize - 1) / SectorSize : 0;
  sectorsInFile_ = static_cast<uint32_t>(std::min<int64_t>(sectors, 0x7FFFFFFF));
}

// The accessors from here on work on the raw bytes in Data, so a value that was set is what the
// next get returns. SectorSize, uSectorShift and ulMiniSectorCutoff are copies taken by the
// constructor and do not follow later changes to Data.
uint16_t TOle2Header::uMiniSectorShift() const {
  return rtl::ReadLE<uint16_t>(Data, hdr::kMiniSectorShift, RaiseReadingRecord);
}
uint32_t TOle2Header::csectFat() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kFatSectors, RaiseReadingRecord);
}
void TOle2Header::SetcsectFat(uint32_t v) { BiffSetDWord(Data, hdr::kFatSectors, v); }
uint32_t TOle2Header::sectDirStart() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kFirstDirectorySector, RaiseReadingRecord);
}
void TOle2Header::SetsectDirStart(uint32_t v) { BiffSetDWord(Data, hdr::kFirstDirectorySector, v); }
uint32_t TOle2Header::FulMiniSectorCutoff() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kMiniStreamCutoff, RaiseReadingRecord);
}
uint32_t TOle2Header::sectMiniFatStart() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kFirstMiniFatSector, RaiseReadingRecord);
}
void TOle2Header::SetsectMiniFatStart(uint32_t v) { BiffSetDWord(Data, hdr::kFirstMiniFatSector, v); }
uint32_t TOle2Header::csectMiniFat() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kMiniFatSectors, RaiseReadingRecord);
}
void TOle2Header::SetcsectMiniFat(uint32_t v) { BiffSetDWord(Data, hdr::kMiniFatSectors, v); }
uint32_t TOle2Header::sectDifStart() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kFirstDifatSector, RaiseReadingRecord);
}
void TOle2Header::SetsectDifStart(uint32_t v) { BiffSetDWord(Data, hdr::kFirstDifatSector, v); }
uint32_t TOle2Header::csectDif() const {
  return rtl::ReadLE<uint32_t>(Data, hdr::kDifatSectors, RaiseReadingRecord);
}
void TOle2Header::SetcsectDif(uint32_t v) { BiffSetDWord(Data, hdr::kDifatSectors, v); }

// The sector number is widened before the multiplication, since positions can pass 32 bits: sector
// 8388608 of 512 bytes begins at 4 GiB + 512. startOfs is a parameter so that the same layout can
// be applied to a file that begins elsewhere.
int64_t TOle2Header::SectToStPos(uint32_t sector, int64_t startOfs) const {
  // The header occupies the first sector-size block; for 512-byte sectors this is 512 + k * 512.
  return startOfs + static_cast<int64_t>(SectorSize) + static_cast<int64_t>(sector) * SectorSize;
}

// ---------------------------------------------------------------------------------------------------
// FAT

TOle2FAT::TOle2FAT(TOle2Header& header, TStream& stream) : Header(&header) {
  const uint32_t E = header.EntriesPerSector();
  // Entries past the sectors the file holds describe nothing that can be read: the table never grows
  // beyond the file's sectors rounded up to whole FAT sectors, plus one sector of slack.
  const uint64_t maxEntries = (static_cast<uint64_t>(header.SectorsInFile()) + E - 1) / E * E + E;
  // csectFat is read from the file, so the reservation is held to maxEntries. With 300 sectors in
  // the file and E = 128, that bound is 384 + 128 = 512 entries, whatever the header claims.
  Entries.reserve(static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(header.csectFat()) * E + 125, maxEntries)));
  std::vector<uint8_t> sector(header.SectorSize);
  bool full = false;

  // Takes a block of FAT sector numbers and appends the E entries of each FAT sector in turn. The
  // order matters: the index of an entry in Entries is the number of the sector it describes.
  auto processBlock = [&](const uint8_t* block, uint32_t count) {
    for (uint32_t i = 0; i < count && !full; ++i) {
      uint32_t v = rtl::LoadLE<uint32_t>(block + static_cast<size_t>(i) * 4);
      // Ends this block only; the DIFAT sectors are still walked afterwards.
      if (v == ENDOFCHAIN) return;
      if (v == FREESECT) {
        // An unused slot still stands for E sectors. Without the filler, the entries of later FAT
        // sectors would move down: with E = 128, slot 2 has to begin at entry 256 even when slot 1
        // is free.
        Entries.insert(Entries.end(), E, FREESECT);
      } else if (IsSpecial(v)) {
        throw ERangeError();
      } else {
        Ole2ReadBlock(stream, header.SectToStPos(v), sector.data(), sector.size());
        for (uint32_t k = 0; k < E; ++k)
          Entries.push_back(rtl::LoadLE<uint32_t>(sector.data() + static_cast<size_t>(k) * 4));
      }
      // Entries grows by E at a time and maxEntries is a multiple of E, so the table stops exactly
      // at the bound.
      if (Entries.size() >= maxEntries) full = true;
    }
  };

  uint8_t headerDifat[HEADER_DIFAT_BYTES];
  Ole2ReadBlock(stream, header.StartOfs + HEADER_DATA_BYTES, headerDifat, sizeof headerDifat);
  processBlock(headerDifat, HEADER_DIFAT_COUNT);

  uint32_t difCount = header.csectDif();
  // Each DIFAT sector takes up a sector of the file, so a larger count cannot be true.
  if (difCount > header.SectorsInFile()) RaiseFileInvalid();
  uint32_t dif = header.sectDifStart();
  std::vector<bool> seen;
  // The chain is walked to its count even when the table is already complete, so damage shows.
  for (uint32_t i = 0; i < difCount; ++i) {
    if (dif == ENDOFCHAIN) RaiseFileInvalid();
    if (IsSpecial(dif)) throw ERangeError();
    // Must come before seen is indexed, as seen has one flag for each sector in the file.
    if (dif >= header.SectorsInFile()) throw ERangeError();
    if (seen.empty()) seen.resize(header.SectorsInFile());
    if (seen[dif]) RaiseFileInvalid();  // the DIFAT chain runs in a circle
    seen[dif] = true;
    std::vector<uint8_t> difSector(header.SectorSize);
    Ole2ReadBlock(stream, header.SectToStPos(dif), difSector.data(), difSector.size());
    // The last slot of a DIFAT sector is the number of the next DIFAT sector, not of a FAT sector,
    // so a 512-byte sector supplies 127 slots.
    processBlock(difSector.data(), E - 1);
    dif = rtl::LoadLE<uint32_t>(difSector.data() + static_cast<size_t>(E - 1) * 4);
  }
}

uint32_t TOle2FAT::GetNextSector(uint32_t sector) const {
  if (sector >= Entries.size()) throw ERangeError();
  return Entries[sector];
}

// Remembers one answer. A call with the same start and an equal or larger offset goes on from
// there: after offset 10, offset 11 follows a single link. A smaller offset or another start walks
// from the beginning again. The initial start of -1 never matches, because negative starts are
// refused first.
uint32_t TOle2FAT::FindSector(int64_t StartSect, int64_t SectOfs) {
  if (StartSect < 0 || SectOfs < 0) throw ERangeError();
  int64_t sector = StartSect;
  int64_t steps = SectOfs;
  if (StartSect == LastFindSectorStart && SectOfs >= LastFindSectorOfs) {
    sector = LastFindSectorRes;
    steps = SectOfs - LastFindSectorOfs;
  }
  // A chain visits every sector at most once: more steps than the table has entries means a cycle.
  if (steps > static_cast<int64_t>(Entries.size())) RaiseFileInvalid();
  for (int64_t i = 0; i < steps; ++i) {
    // In 64 bits ENDOFCHAIN stays a large positive number, so stepping beyond the end of a chain
    // is caught by the upper bound and raises ERangeError.
    if (sector < 0 || sector >= static_cast<int64_t>(Entries.size())) throw ERangeError();
    sector = Entries[static_cast<size_t>(sector)];
  }
  if (sector < 0 || sector >= static_cast<int64_t>(Entries.size())) throw ERangeError();
  // The cache is updated only once the result has passed its check, so a failed search leaves the
  // former answer usable.
  LastFindSectorStart = StartSect;
  LastFindSectorOfs = SectOfs;
  LastFindSectorRes = sector;
  return static_cast<uint32_t>(sector);
}

// ---------------------------------------------------------------------------------------------------
// MiniFAT

TOle2MiniFAT::TOle2MiniFAT(TOle2Header& header, TOle2FAT& fat, TStream& stream) {
  const uint32_t E = header.EntriesPerSector();
  uint32_t count = header.csectMiniFat();
  // A file without small streams may count a MiniFAT sector yet start it at end-of-chain: absent, empty.
  if (header.sectMiniFatStart() == ENDOFCHAIN) return;
  // Checked before the reservation, so the memory asked for is limited by the size of the file.
  if (count > header.SectorsInFile()) RaiseFileInvalid();
  Entries.reserve(static_cast<size_t>(count) * E + 16);
  std::vector<uint8_t> sector(header.SectorSize);
  std::vector<bool> seen;
  uint32_t s = header.sectMiniFatStart();
  for (uint32_t i = 0; i < count; ++i) {
    if (s == ENDOFCHAIN) RaiseFileInvalid();
    // A number outside the FAT has to be refused before it indexes seen, which has one flag for
    // each FAT entry.
    if (IsSpecial(s) || s >= fat.Count()) throw ERangeError();
    if (seen.empty()) seen.resize(fat.Count());
    // The FAT is made of whole sectors and can have more entries than the file has sectors, so
    // being inside the table does not prove that the sector exists.
    if (seen[s] || s >= header.SectorsInFile()) RaiseFileInvalid();
    seen[s] = true;
    Ole2ReadBlock(stream, header.SectToStPos(s), sector.data(), sector.size());
    for (uint32_t k = 0; k < E; ++k)
      Entries.push_back(rtl::LoadLE<uint32_t>(sector.data() + static_cast<size_t>(k) * 4));
    // The count ends the table, not ENDOFCHAIN: the link after the last counted sector is not
    // looked up.
    if (i + 1 < count) s = fat.GetNextSector(s);
  }
}

uint32_t TOle2MiniFAT::GetNextSector(uint32_t sector) const {
  if (sector >= Entries.size()) throw ERangeError();
  return Entries[sector];
}

// Unlike the FAT's version this keeps no cache, so each call walks from StartSect and costs
// SectOfs steps.
uint32_t TOle2MiniFAT::FindSector(int64_t StartSect, int64_t SectOfs) const {
  if (StartSect < 0 || SectOfs < 0) throw ERangeError();
  if (SectOfs > static_cast<int64_t>(Entries.size())) RaiseFileInvalid();
  int64_t sector = StartSect;
  for (int64_t i = 0; i < SectOfs; ++i) {
    if (sector >= static_cast<int64_t>(Entries.size())) throw ERangeError();
    sector = Entries[static_cast<size_t>(sector)];
  }
  if (sector >= static_cast<int64_t>(Entries.size())) throw ERangeError();
  return static_cast<uint32_t>(sector);
}

// ---------------------------------------------------------------------------------------------------
// Directory entry

TOle2Directory::TOle2Directory(const uint8_t* entry128) {
  std::memcpy(Data, entry128, DIR_ENTRY_SIZE);
  // ulSize is a working copy of the size field. A change to it does not show in Data, nor in
  // xulSize(), until Save stores it.
  ulSize = GetSize(Data, 0);
}

// The stored length is in bytes and includes the closing zero character: a length of 18 gives (18
// - 2) / 2 = 8 characters. A length below 2 or above 64, the size of the name field, gives an
// empty name, so the loop stays inside the entry.
std::u16string TOle2Directory::GetName(const uint8_t* data, size_t startPos) {
  uint8_t n = GetNameSize(data, startPos);
  if (n < 2 || n > 64) return {};
  size_t chars = (n - 2u) / 2u;
  std::u16string name(chars, u'\0');
  for (size_t i = 0; i < chars; ++i)
    name[i] = static_cast<char16_t>(rtl::LoadLE<uint16_t>(data + startPos + 2 * i));
  return name;
}

uint8_t TOle2Directory::GetNameSize(const uint8_t* data, size_t startPos) {
  return data[startPos + ent::kNameBytes];
}
uint8_t TOle2Directory::GetType(const uint8_t* data, size_t startPos) { return data[startPos + ent::kType]; }
uint8_t TOle2Directory::GetColor(const uint8_t* data, size_t startPos) {
  return data[startPos + ent::kColour];
}
// None of these accessors checks bounds: a whole 128-byte entry must lie at startPos. The
// directory loops below ensure this by testing off + DIR_ENTRY_SIZE against the sector's size.
uint32_t TOle2Directory::GetLeftSid(const uint8_t* data, size_t startPos) {
  return rtl::LoadLE<uint32_t>(data + startPos + ent::kLeft);
}
uint32_t TOle2Directory::GetRightSid(const uint8_t* data, size_t startPos) {
  return rtl::LoadLE<uint32_t>(data + startPos + ent::kRight);
}
uint32_t TOle2Directory::GetChildSid(const uint8_t* data, size_t startPos) {
  return rtl::LoadLE<uint32_t>(data + startPos + ent::kChild);
}
uint32_t TOle2Directory::GetSectStart(const uint8_t* data, size_t startPos) {
  return rtl::LoadLE<uint32_t>(data + startPos + ent::kStartSector);
}
uint32_t TOle2Directory::GetSize(const uint8_t* data, size_t startPos) {
  return rtl::LoadLE<uint32_t>(data + startPos + ent::kSizeLow);
}
void TOle2Directory::SetSectStart(uint8_t* data, size_t startPos, uint32_t v) {
  BiffSetDWord(data, startPos + ent::kStartSector, v);
}
void TOle2Directory::SetSize(uint8_t* data, size_t startPos, uint32_t v) {
  BiffSetDWord(data, startPos + ent::kSizeLow, v);
}
void TOle2Directory::SetLeftSid(uint8_t* data, size_t startPos, uint32_t v) {
  BiffSetDWord(data, startPos + ent::kLeft, v);
}
void TOle2Directory::SetRightSid(uint8_t* data, size_t startPos, uint32_t v) {
  BiffSetDWord(data, startPos + ent::kRight, v);
}
void TOle2Directory::SetChildSid(uint8_t* data, size_t startPos, uint32_t v) {
  BiffSetDWord(data, startPos + ent::kChild, v);
}
void TOle2Directory::SetColor(uint8_t* data, size_t startPos, uint8_t v) {
  data[startPos + ent::kColour] = v;
}

// Writes at the stream's current position, so the caller has to set that first.
void TOle2Directory::Save(TStream& stream) {
  SetSize(Data, 0, static_cast<uint32_t>(ulSize));
  stream.Write(Data, DIR_ENTRY_SIZE);
}

// ---------------------------------------------------------------------------------------------------
// Sector buffer

TSectorBuffer::TSectorBuffer(TOle2Header& header, TStream& stream)
    : Data(header.SectorSize), Header(&header), DataStream(&stream) {}

void TSectorBuffer::Load(uint32_t sector) {
  if (SectorId == static_cast<int64_t>(sector)) return;
  // Cleared before the read, so that if reading throws, a half-filled buffer is not taken for a
  // loaded sector on the next call.
  SectorId = -1;
  Ole2ReadBlock(*DataStream, Header->SectToStPos(sector), Data.data(), Data.size());
  SectorId = sector;
}

// Copies no further than the end of the loaded sector and reports the amount in nRead, so the
// caller has to loop. With StartPos 500, Count 100 and 512-byte sectors it copies 12 bytes and
// leaves 88 for the next sector. A start at or past the sector's end copies nothing.
void TSectorBuffer::ReadMem(uint8_t* aBuffer, int64_t BufferPos, int64_t& nRead, int64_t StartPos,
                            int64_t Count, int64_t SectorSize) const {
  nRead = std::min(SectorSize - StartPos, Count);
  if (nRead <= 0) {
    nRead = 0;
    return;
  }
  std::memcpy(aBuffer + BufferPos, Data.data() + StartPos, static_cast<size_t>(nRead));
}

// ---------------------------------------------------------------------------------------------------
// Compound file: reading

TOle2File::TOle2File(TStream* aStream, std::u16string fileName)
    : FStream(aStream), FFileName(std::move(fileName)) {
  FHeader = std::make_unique<TOle2Header>(*FStream, FFileName);
  FFAT = std::make_unique<TOle2FAT>(*FHeader, *FStream);
  // FindRoot reads into a buffer of its own, so it can run before FSectorBuffer exists.
  ROOT = FindRoot();
  FSectorBuffer = std::make_unique<TSectorBuffer>(*FHeader, *FStream);
  FEncryption = std::make_unique<TEncryptionData>();
}

// The count of exceptions in flight is compared with the one taken when the write began, not with
// zero. An object used entirely inside cleanup code, while an older exception is unwinding,
// therefore still completes its output (1 <= 1).
TOle2File::~TOle2File() {
  // Left by an exception, the write stays unfinished: without its header the output is no compound
  // file, so half a stream can never pass for a complete one.
  if (FPreparedForWrite && !finished_ && std::uncaught_exceptions() <= uncaughtAtPrepare_) {
    try {
      FinishWrite();
    } catch (...) {
      // A destructor cannot report; callers that need to know call FinishWrite themselves.
    }
  }
}

void TOle2File::RaiseChainFault(bool invalid) {
  if (invalid) RaiseFileInvalid();
  throw ERangeError();
}

void TOle2File::CheckNotPrepared(std::u16string_view name) const {
  if (FPreparedForWrite) RaiseMessage(ErrInvalidOleStreamOperation, {name});
}

TOle2File::Chain TOle2File::WalkChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t maxCount,
                                      uint64_t sectorLimit) {
  // The one walk of a chain: at most maxCount sectors, each sector at most once.
  Chain c;
  std::vector<bool> seen;
  uint32_t s = start;
  // With the table {1, 2, ENDOFCHAIN}, start 0 gives sectors 0, 1, 2 and next = ENDOFCHAIN. A
  // maxCount of 2 gives 0, 1 and next = 2, with no fault. If entry 2 pointed back to 0, the walk
  // would stop after three sectors and set invalid.
  while (c.sectors.size() < maxCount) {
    if (s >= table.size()) {
      // ENDOFCHAIN or another special value ends the walk; a sector number past the table names a
      // sector the file does not hold.
      c.invalid = !IsSpecial(s);
      break;
    }
    if (seen.empty()) seen.resize(table.size());
    if (seen[s] || s >= sectorLimit) {  // a cycle, or a sector the file does not hold
      c.invalid = true;
      break;
    }
    seen[s] = true;
    c.sectors.push_back(s);
    s = table[s];
  }
  // Nothing is raised here: the sectors before a fault stay in the list, so the undamaged
  // beginning of a stream can still be read.
  c.next = s;
  return c;
}

// Meant for walks without a count limit. A walk stopped by maxCount can leave an ordinary sector
// number in next, which BrokenEnd would report as a fault.
void TOle2File::RequireWhole(const Chain& c) const {
  if (c.invalid || c.BrokenEnd()) RaiseChainFault(c.invalid);
}

// SectorsInFile is the limit because the FAT, rounded up to whole sectors, can describe sectors
// beyond the end of the file.
TOle2File::Chain TOle2File::FatChain(uint32_t start, uint64_t maxCount) const {
  return WalkChain(FFAT->Entries, start, maxCount, FHeader->SectorsInFile());
}

TOle2MiniFAT& TOle2File::MiniFAT() {
  // Read when a small stream first needs it: a damaged MiniFAT only fails the streams that use it.
  if (!FMiniFAT) FMiniFAT = std::make_unique<TOle2MiniFAT>(*FHeader, *FFAT, *FStream);
  return *FMiniFAT;
}

TOle2File::Chain TOle2File::MiniChain(uint32_t start, uint64_t maxCount) {
  // Mini-sectors past the mini-stream's end are caught when the read maps them onto its sectors.
  return WalkChain(MiniFAT().Entries, start, maxCount, UINT64_MAX);
}

std::vector<uint32_t> TOle2File::DirectoryChain() const {
  // Even with this maxCount the walk ends, as it takes each sector of the table at most once.
  Chain c = FatChain(FHeader->sectDirStart(), UINT64_MAX);
  RequireWhole(c);
  return std::move(c.sectors);
}

const TOle2File::Chain& TOle2File::MiniStreamChain() {
  if (!miniStreamChainBuilt_) {
    if (ROOT) {
      // Rounded up to whole sectors: a root size of 5000 needs (5000 + 511) / 512 = 10 sectors.
      // Links after those are not followed.
      uint64_t need = (ROOT->ulSize + FHeader->SectorSize - 1) / FHeader->SectorSize;
      miniStreamChain_ = FatChain(ROOT->SectStart(), need);
    }
    // A flag is needed because an empty chain is a valid result. It is set after the walk, so the
    // chain is built once and a fault in it stays recorded for ReadMem to raise.
    miniStreamChainBuilt_ = true;
  }
  return miniStreamChain_;
}

// Bypasses FSectorBuffer, so a directory scan does not displace the stream sector held there. out
// must have room for SectorSize bytes.
void TOle2File::ReadSector(uint32_t sector, uint8_t* out) {
  Ole2ReadBlock(*FStream, FHeader->SectToStPos(sector), out, FHeader->SectorSize);
}

// The root is taken by its place, the first 128 bytes of the first directory sector, and not by
// name or type. Only the header is consulted, so the directory's chain is not checked here.
std::unique_ptr<TOle2Directory> TOle2File::FindRoot() {
  uint32_t s = FHeader->sectDirStart();
  if ((s & 0x80000000u) != 0) throw ERangeError();
  if (s >= FHeader->SectorsInFile()) RaiseFileInvalid();
  std::vector<uint8_t> sector(FHeader->SectorSize);
  ReadSector(s, sector.data());
  return std::make_unique<TOle2Directory>(sector.data());
}

// Scans the slots in order instead of following the left, right and child links, so wrong links
// cannot hide an entry or make the search run in a circle. The result has its own copy of the 128
// bytes and outlives the sector buffer.
std::unique_ptr<TOle2Directory> TOle2File::FindDir(std::u16string_view name) {
  std::vector<uint8_t> sector(FHeader->SectorSize);
  for (uint32_t s : DirectoryChain()) {
    ReadSector(s, sector.data());
    for (size_t off = 0; off + DIR_ENTRY_SIZE <= sector.size(); off += DIR_ENTRY_SIZE)
      if (Ole2NamesEqual(TOle2Directory::GetName(sector.data(), off), name))
        return std::make_unique<TOle2Directory>(sector.data() + off);
  }
  return nullptr;
}

std::vector<TOle2EntryInfo> TOle2File::ReadDirectory() {
  std::vector<TOle2EntryInfo> list;
  std::vector<uint8_t> sector(FHeader->SectorSize);
  uint32_t index = 0;
  for (uint32_t s : DirectoryChain()) {
    ReadSector(s, sector.data());
    // index advances for unused slots too, so that Index can be passed to SelectEntry as it is.
    for (size_t off = 0; off + DIR_ENTRY_SIZE <= sector.size(); off += DIR_ENTRY_SIZE, ++index) {
      const uint8_t* d = sector.data();
      TOle2EntryInfo e;
      e.Index = index;
      e.Name = TOle2Directory::GetName(d, off);
      e.Type = TOle2Directory::GetType(d, off);
      e.LeftSid = TOle2Directory::GetLeftSid(d, off);
      e.RightSid = TOle2Directory::GetRightSid(d, off);
      e.ChildSid = TOle2Directory::GetChildSid(d, off);
      e.SectStart = TOle2Directory::GetSectStart(d, off);
      e.Size = TOle2Directory::GetSize(d, off);
      list.push_back(std::move(e));
    }
  }
  return list;
}

void TOle2File::SelectDirectory(std::unique_ptr<TOle2Directory> dir) {
  DIR = std::move(dir);
  StreamPos = 0;
  // The size alone decides where a stream lives: with a cutoff of 4096, a stream of 4095 bytes is
  // looked up in the MiniFAT and one of 4096 bytes in the FAT.
  selMini_ = DIR->ulSize < FHeader->ulMiniSectorCutoff;
  if (selMini_) {
    uint64_t unit = FHeader->MiniSectorSize();
    // The walk is limited to the mini-sectors that the size calls for: 100 bytes in units of 64
    // need (100 + 63) / 64 = 2.
    selChain_ = MiniChain(DIR->SectStart(), (DIR->ulSize + unit - 1) / unit);
  } else {
    uint64_t unit = FHeader->SectorSize;
    selChain_ = FatChain(DIR->SectStart(), (DIR->ulSize + unit - 1) / unit);
  }
}

void TOle2File::SelectStream(std::u16string_view name) {
  CheckNotPrepared(name);
  // The former selection is dropped before the search, so a name that is not found leaves no
  // stream selected instead of the old one.
  DIR.reset();
  selChain_ = {};
  StreamPos = 0;
  auto dir = FindDir(name);
  if (!dir) RaiseMessage(ErrExcelInvalid, {FileName()});
  SelectDirectory(std::move(dir));
}

void TOle2File::SelectEntry(uint32_t index) {
  CheckNotPrepared(u"");
  DIR.reset();
  selChain_ = {};
  StreamPos = 0;
  const uint32_t perSector = FHeader->SectorSize / DIR_ENTRY_SIZE;
  std::vector<uint32_t> chain = DirectoryChain();
  // With 512-byte sectors there are 4 entries in each, so index 5 is slot 1 of the second sector
  // in the chain. An index past the last sector is refused before chain is indexed.
  if (index / perSector >= chain.size()) RaiseMessage(ErrExcelInvalid, {FileName()});
  std::vector<uint8_t> sector(FHeader->SectorSize);
  ReadSector(chain[index / perSector], sector.data());
  SelectDirectory(std::make_unique<TOle2Directory>(sector.data() + (index % perSector) * DIR_ENTRY_SIZE));
}

void TOle2File::ReadMem(void* buffer, uint32_t count) {
  if (!DIR) return;
  CheckNotPrepared(u"");
  const int64_t size = static_cast<int64_t>(DIR->ulSize);
  // A read past the end is refused as a whole, not shortened. The message gets the number of
  // missing bytes: position 90 plus 20 in a stream of 100 gives 10.
  if (StreamPos + count > size) RaiseMessage(ErrEofReached, {StreamPos + count - size});
  // Has to come before last is computed: at position 0 an empty read would make it -1, a huge
  // index once cast to unsigned.
  if (count == 0) return;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const int64_t last = StreamPos + count - 1;

  if (selMini_) {
    const uint32_t mshift = FHeader->uMiniSectorShift();
    const int64_t msize = FHeader->MiniSectorSize();
    const uint32_t diff = static_cast<uint32_t>(FHeader->uSectorShift) - mshift;
    const Chain& container = MiniStreamChain();
    // Check every sector the read needs before copying anything, so a refused read moves nothing.
    const uint64_t firstIdx = static_cast<uint64_t>(StreamPos) >> mshift;
    const uint64_t lastIdx = static_cast<uint64_t>(last) >> mshift;
    // Testing the last index is enough for the stream's own chain, as the earlier ones are
    // smaller. The mini-sector numbers in that chain can come in any order, so the loop below has
    // to test each one against the container.
    if (lastIdx >= selChain_.sectors.size()) RaiseChainFault(selChain_.invalid);
    for (uint64_t i = firstIdx; i <= lastIdx; ++i)
      if ((selChain_.sectors[i] >> diff) >= container.sectors.size()) RaiseChainFault(container.invalid);
    int64_t done = 0;
    while (done < count) {
      uint32_t m = selChain_.sectors[static_cast<size_t>(StreamPos >> mshift)];
      FSectorBuffer->Load(container.sectors[m >> diff]);
      // Example with 64-byte mini-sectors in 512-byte sectors: position 200 is entry 3 of the
      // chain, at offset 8. If that entry is mini-sector 21, the data is in container sector 21 >>
      // 3 = 2, at (21 & 7) * 64 + 8 = 328.
      int64_t inSector = static_cast<int64_t>(m & ((1u << diff) - 1)) * msize + StreamPos % msize;
      // Stops at the end of the mini-sector, because the next one in the chain may lie in another
      // sector.
      int64_t n = std::min<int64_t>(msize - StreamPos % msize, count - done);
      std::memcpy(out + done, FSectorBuffer->Data.data() + inSector, static_cast<size_t>(n));
      done += n;
      StreamPos += n;
    }
  } else {
    const int32_t shift = FHeader->uSectorShift;
    const int64_t ssize = FHeader->SectorSize;
    if ((static_cast<uint64_t>(last) >> shift) >= selChain_.sectors.size())
      RaiseChainFault(selChain_.invalid);
    int64_t done = 0;
    while (done < count) {
      // Position 1000 with 512-byte sectors is entry 1 of the chain at offset 488, so this pass
      // copies at most 24 bytes. The offset is always below the sector size, so each pass copies
      // at least one byte and the loop ends.
      FSectorBuffer->Load(selChain_.sectors[static_cast<size_t>(StreamPos >> shift)]);
      int64_t nRead = 0;
      FSectorBuffer->ReadMem(out, done, nRead, StreamPos % ssize, count - done, ssize);
      done += nRead;
      StreamPos += nRead;
    }
  }
  // What was read lay inside the chain: the chain covers the stream up to the position reached.
  assert(static_cast<uint64_t>(StreamPos) <=
         (static_cast<uint64_t>(selChain_.sectors.size())
          << (selMini_ ? FHeader->uMiniSectorShift() : FHeader->uSectorShift)));
}

// True also when the count bytes can still be read exactly but nothing follows them: position 96
// and count 4 in a stream of 100. With no stream selected the length is 0 and the answer is true.
bool TOle2File::NextEof(uint32_t count) const {
  CheckNotPrepared(u"");
  return StreamPos + static_cast<int64_t>(count) >= static_cast<int64_t>(Length());
}

uint64_t TOle2File::Length() const { return DIR ? DIR->ulSize : 0; }

std::vector<int64_t> TOle2File::RisingSectorOffsets(uint64_t fileSize) const {
  if (!DIR || selMini_ || FPreparedForWrite) return {};
  const uint64_t length = Length();
  const auto ssize = static_cast<uint64_t>(FHeader->SectorSize);
  if (length == 0 || ssize == 0) return {};
  const uint64_t count = (length + ssize - 1) / ssize;
  if (count > selChain_.sectors.size()) return {};
  std::vector<int64_t> offsets;
  offsets.reserve(static_cast<size_t>(count));
  // These conditions allow the sectors to be moved front to back within one buffer. Each sector
  // starts at least one sector after the one before it, and that one lay at or after its target,
  // so writing a sector to its place never covers one still to be moved.
  for (uint64_t i = 0; i < count; ++i) {
    const int64_t at = FHeader->SectToStPos(selChain_.sectors[static_cast<size_t>(i)]);
    // The last sector needs only the stream's tail: with a length of 5000, sector 9 needs 5000 -
    // 4608 = 392 bytes, so a file that ends right after them still qualifies.
    const uint64_t need = std::min(ssize, length - i * ssize);
    // Rising by whole sectors from at or after its place in the stream, inside the file.
    if (at < 0 || static_cast<uint64_t>(at) < i * ssize || (!offsets.empty() && at <= offsets.back()) ||
        static_cast<uint64_t>(at) + need > fileSize)
      return {};
    offsets.push_back(at);
  }
  return offsets;
}

bool TOle2File::Eof() const {
  CheckNotPrepared(u"");
  return StreamPos >= static_cast<int64_t>(Length());
}

int64_t TOle2File::CurrentStreamPos() const {
  // Once a write is prepared, the position comes from the size in the entry instead of StreamPos,
  // and is 0 when there is no entry.
  if (FPreparedForWrite) return DIR ? static_cast<int64_t>(DIR->ulSize) : 0;
  return StreamPos;
}

}  // namespace xls_compact
