// The workbook engine's OLE2 compound file reader, and the copy of the
// container that is kept after every open (one stream emptied, every other stream and storage kept).
//
// Mended against the platform's reader: every sector read is checked for its count; following a chain
// applies the bad-entry test also when a sector is found by walking; a chain that ends (or leaves the
// file) before the stream's size is TXlsAdapterError::ErrorReadingRecords; the directory walks remember the
// entries they visited; the FAT, mini FAT and DIFAT counts are bounded by the file's size; files with
// 4096-byte sectors are read by the published layout (sector n at (n + 1) x sector size).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/compound_file_layout.h"
#include "workbook/foundations/integer_lists.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/streams.h"

namespace workbook {

inline constexpr uint32_t Ole2FreeSector = rtl::cfb::kFreeSect;
inline constexpr uint32_t Ole2EndOfChain = rtl::cfb::kEndOfChain;
inline constexpr uint32_t Ole2FatSector = rtl::cfb::kFatSect;
inline constexpr uint32_t Ole2DifatSector = rtl::cfb::kDifSect;

inline bool Ole2IsSpecial(uint32_t v) { return static_cast<int32_t>(v) < 0; }

// The first 76 bytes of a compound file and what is taken from them.
struct TOle2Header {
  uint8_t Data[76] = {};
  int64_t StartPosition = 0;
  int32_t SectorShift = 9;
  int32_t MiniSectorShift = 6;
  uint32_t SectorSize = 512;
  uint32_t MiniSectorSize = 64;
  uint32_t MiniStreamCutoff = 4096;
  bool NotOle2 = false;

  uint32_t U32(int offset) const;
  void SetU32(int offset, uint32_t v);
  uint32_t FatSectorCount() const { return U32(rtl::cfb::header::kFatSectors); }
  uint32_t FirstDirectorySector() const { return U32(rtl::cfb::header::kFirstDirectorySector); }
  uint32_t FirstMiniFatSector() const { return U32(rtl::cfb::header::kFirstMiniFatSector); }
  uint32_t MiniFatSectorCount() const { return U32(rtl::cfb::header::kMiniFatSectors); }
  uint32_t FirstDifatSector() const { return U32(rtl::cfb::header::kFirstDifatSector); }
  uint32_t DifatSectorCount() const { return U32(rtl::cfb::header::kDifatSectors); }
  // Position of sector n in the caller's stream.
  int64_t SectorPosition(uint32_t n) const {
    return StartPosition + (static_cast<int64_t>(n) + 1) * static_cast<int64_t>(SectorSize);
  }
};

// One 128-byte directory entry.
struct TOle2Directory {
  uint8_t Data[128] = {};
  std::u16string Name() const;
  uint8_t Type() const { return Data[rtl::cfb::entry::kType]; }
  uint8_t Colour() const { return Data[rtl::cfb::entry::kColour]; }
  int32_t Left() const;
  int32_t Right() const;
  int32_t Child() const;
  uint32_t StartSector() const;
  void SetStartSector(uint32_t s);
  int64_t Size() const;  // the low 32 bits
  void SetSize(int64_t size);
};

// A sector allocation table (FAT or mini FAT): one link per sector, with the entries whose links are
// broken.
class TOle2Table : public UInt32List {
 public:
  std::set<uint32_t> BadSectors;
  // The next sector of s; TXlsAdapterError::ErrorReadingRecords for a bad entry or an s outside the table.
  uint32_t GetNextSector(uint32_t s) const;
};

// The last walk along a chain: where it started, how many links it followed and the sector it
// reached. It starts consistent: no links from the free marker lead to the free marker.
struct TChainWalk {
  uint32_t Start = Ole2FreeSector;
  int64_t Steps = 0;
  uint32_t Sector = Ole2FreeSector;
};

// What a directory walk found: one stream or storage with its path below the root.
struct TOle2EntryInfo {
  std::vector<std::u16string> Path;  // names below the root
  uint8_t Type = 0;
  int64_t Size = 0;
  int32_t Index = 0;
};

class TOle2File {
 public:
  // Opens the compound file that begins at the stream's current position; raises on a file that is not
  // one. The stream must outlive the object.
  static std::unique_ptr<TOle2File> CreateOnStream(TStream& stream);
  // With the tolerant flag a stream that is not a compound file only sets NotOle2 and puts the stream
  // back at the position it had.
  static std::unique_ptr<TOle2File> CreateTolerant(TStream& stream, bool tolerant);
  ~TOle2File();
  TOle2File(const TOle2File&) = delete;
  TOle2File& operator=(const TOle2File&) = delete;

  bool NotOle2() const { return header_.NotOle2; }
  const TOle2Header& Header() const { return header_; }

  // Names compare ignoring case. A name that begins with U+0000 is a path: U+0000, the root's name,
  // U+0000, a storage's name ... down to the stream.
  bool TrySelectStream(std::u16string_view name, bool tolerant);
  void SelectStream(std::u16string_view name) { TrySelectStream(name, false); }
  bool HasOpenStream() const { return open_ != nullptr; }
  // The workbook stream: "Workbook" (Excel 97 and later) when there is one, else "Book" (Excel 5 and
  // 95); false when neither exists.
  bool TrySelectWorkbookStream();

  // count bytes from the position; a null buffer skips. Past the end: TXlsAdapterError::EndOfStreamReached,
  // nothing read.
  void Read(void* buffer, int64_t count);
  TBytes ReadBytes(int64_t count);
  void SeekForward(int64_t position);
  void SetPosition(int64_t position);
  int64_t GetPosition() const;
  int64_t GetLength() const;
  bool IsEndAfter(int64_t count) const;
  // Overwrites bytes of the open stream at the position, through the stream's own chain, and writes
  // the changed sectors back to the caller's stream; the position does not move.
  void WriteInPlace(const TBytes& bytes);

  // Every stream and storage reachable from the root, in tree order (left subtree, entry, right
  // subtree; storages before their children). The walk stops at entries met twice; storages nested
  // more than 256 deep are TXlsAdapterError::ErrorReadingRecords.
  std::vector<TOle2EntryInfo> ListEntries();
  // The root entry's name (the head of every path), and the path that selects an entry of the list.
  std::u16string RootName() const { return root_.Name(); }
  std::u16string PathOf(const TOle2EntryInfo& entry) const;

  // Copies the compound file into output with the named stream (a direct child of the
  // root) emptied, and turns the object into the writer of that stream. Entries named in
  // namesToDelete are cleared with everything below them.
  void PrepareForWrite(TStream& output, std::u16string_view streamName,
                       const std::vector<std::u16string>& namesToDelete = {});
  // Appends bytes to the written stream (writing objects only: TXlsAdapterError::InvalidOleStreamOperation
  // otherwise).
  void WriteRaw(const void* data, int64_t count);
  // Completes the copy (also done by the destructor): pads the stream, writes its entry, the header,
  // the DIFAT and the FAT.
  void Close();
  bool IsWriting() const { return writing_; }
  // The entry number of a direct child of the root with that name, -1 when none;
  // TXlsAdapterError::ErrorReadingRecords for a directory whose links meet an entry twice.
  int32_t FindEntryIndex(std::u16string_view name);
  static int32_t CompareNames(std::u16string_view a, std::u16string_view b);

  TEncryptionData& Encryption() { return encryption_; }

 private:
  explicit TOle2File(TStream& stream);
  void Open(bool tolerant);
  // The whole buffer from the stream's position; TXlsAdapterError::ErrorReadingRecords when the file ends
  // first.
  void ReadWhole(TBytes& buffer);
  void LoadFat();
  void LoadMiniFat();
  void ReadSectorWhole(
      uint32_t s, TBytes& buffer);  // a structural sector: all of it or TXlsAdapterError::ErrorReadingRecords
  // Loads sector s into the sector buffer (keeping what was delivered); false when nothing could be read.
  void LoadSector(uint32_t s);
  uint32_t FindSector(uint32_t start, int64_t steps);
  uint32_t FindMiniSector(uint32_t start, int64_t steps);
  // Visits the directory's entries in chain order until visit returns true (then true).
  bool WalkDirectory(const std::function<bool(const uint8_t* slot)>& visit);
  bool FindDir(std::u16string_view name, TOle2Directory& out);
  bool FindPath(std::u16string_view name, TOle2Directory& out);
  std::vector<TOle2Directory> ReadDirectory();
  void RequireReading(std::u16string_view name = u"");
  // TXlsAdapterError::InvalidOleStreamOperation on a writing object, TXlsAdapterError::EndOfStreamReached
  // when count bytes from the position pass the stream's end.
  void CheckReadable(int64_t count) const;
  void CopyChain(uint32_t start, int64_t size, TBytes& slotData, int slotOffset, int64_t& sectorBudget);
  void WriteSectorOut(const uint8_t* data);
  uint32_t AppendNewFat(uint32_t value);

  TStream& stream_;
  int64_t streamSize_ = 0;
  uint32_t fileSectors_ = 0;  // sectors the file holds (a partial last one counted)
  TOle2Header header_;
  TOle2Table fat_, miniFat_;
  // The mini FAT loads when a stream below the cutoff is first read, so a broken mini FAT only fails
  // the streams that need it.
  bool miniFatLoaded_ = false;
  TOle2Directory root_;
  TEncryptionData encryption_;
  std::unique_ptr<TOle2Directory> open_;
  int64_t position_ = 0;
  // Sector buffer.
  TBytes sector_;
  uint32_t sectorHeld_ = Ole2FreeSector;
  bool holding_ = false;
  size_t sectorValid_ = 0;
  // The last walks of FindSector and FindMiniSector.
  TChainWalk fatWalk_, miniWalk_;
  // Writing.
  bool writing_ = false;
  TStream* out_ = nullptr;
  int64_t outStart_ = 0;
  int64_t outEntryPosition_ = -1;
  std::vector<uint32_t> newFat_;
};

// On the open road: a copy of the compound file in bytes with the named stream emptied
// (it keeps as many zero bytes as the cutoff).
// Entries named in namesToDelete go with everything below them.
TBytes CopyOle2ContainerWithEmptyStream(const TBytes& file, std::u16string_view streamName,
                                        const std::vector<std::u16string>& namesToDelete = {});
TBytes CopyOle2ContainerWithEmptyStream(const uint8_t* data, size_t size, std::u16string_view streamName,
                                        const std::vector<std::u16string>& namesToDelete = {});

}  // namespace workbook
