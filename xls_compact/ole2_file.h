// The compound file (OLE2 structured storage) that holds a workbook: reading its streams, and rewriting
// one named stream while every other stream of the file is carried over unchanged.
//
// Reading: construct on a stream positioned at the compound file, SelectStream, then ReadMem / NextEof.
// Writing: PrepareForWrite (output stream, stream name) copies the rest of the file to the output, then
// WriteMem / Write16 / WriteRaw append the new stream's bytes and FinishWrite (also run by the
// destructor) completes the padding, DIFAT, FAT, header and the stream's directory entry.
//
// Input is treated as hostile: table sizes are bounded by the file size, every chain walk is bounded and a
// cycle is an error; a broken file raises rtl::Exception ("Error reading Excel records. File invalid"),
// ERangeError for a sector number outside its table, or "The file "%s" is invalid".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/compound_file_layout.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

// ---- Constants of the format (the published layout, rtl::cfb) ----
inline constexpr uint32_t ENDOFCHAIN = rtl::cfb::kEndOfChain;
inline constexpr uint32_t DIFSECT = rtl::cfb::kDifSect;
inline constexpr uint32_t FATSECT = rtl::cfb::kFatSect;
inline constexpr uint32_t FREESECT = rtl::cfb::kFreeSect;
inline constexpr uint32_t HEADER_DIFAT_COUNT =
    rtl::cfb::header::kDifatCount;  // sector numbers held in the header
inline constexpr uint32_t HEADER_DIFAT_BYTES = rtl::cfb::header::kDifatBytes;
inline constexpr uint32_t HEADER_DATA_BYTES =
    rtl::cfb::header::kFieldBytes;  // header bytes before the header DIFAT
inline constexpr uint32_t HEADER_SIZE = rtl::cfb::header::kSize;
inline constexpr uint32_t DIR_ENTRY_SIZE = rtl::cfb::entry::kSize;

enum : uint8_t {
  STGTY_INVALID = 0,
  STGTY_STORAGE = 1,
  STGTY_STREAM = 2,
  STGTY_LOCKBYTES = 3,
  STGTY_PROPERTY = 4,
  STGTY_ROOT = 5
};
enum : uint8_t { DECOLOR_RED = 0, DECOLOR_BLACK = 1 };

// Reads len bytes at the stream position pos; bytes past the stream's end read as zeros.
void Ole2ReadBlock(TStream& stream, int64_t pos, uint8_t* out, size_t len);

// Names of the compound file compare ordinally, case-insensitively for the ASCII letters A-Z only.
bool Ole2NamesEqual(std::u16string_view a, std::u16string_view b);

class TOle2Header {
 public:
  static constexpr const uint8_t (&FileSignature)[8] = rtl::cfb::kSignature;

  // Reads the header of the compound file at the stream's position; raises "The file "%s" is invalid"
  // when fewer than 76 bytes are there, the signature differs or the sector sizes are unusable.
  // fileName: named by the error a stream that is no compound file raises.
  explicit TOle2Header(TStream& stream, std::u16string_view fileName = {});

  uint8_t Data[HEADER_DATA_BYTES] = {};
  int32_t StartOfs = 0;
  uint32_t SectorSize = 512;
  int32_t uSectorShift = 9;
  uint32_t ulMiniSectorCutoff = 4096;

  uint16_t uMiniSectorShift() const;
  uint32_t MiniSectorSize() const { return 1u << uMiniSectorShift(); }
  int32_t uDIFEntryShift() const { return uSectorShift - 2; }
  uint32_t EntriesPerSector() const { return SectorSize / 4; }

  uint32_t csectFat() const;
  void SetcsectFat(uint32_t v);
  uint32_t sectDirStart() const;
  void SetsectDirStart(uint32_t v);
  uint32_t FulMiniSectorCutoff() const;
  uint32_t sectMiniFatStart() const;
  void SetsectMiniFatStart(uint32_t v);
  uint32_t csectMiniFat() const;
  void SetcsectMiniFat(uint32_t v);
  uint32_t sectDifStart() const;
  void SetsectDifStart(uint32_t v);
  uint32_t csectDif() const;
  void SetcsectDif(uint32_t v);

  // Stream position of a sector's first byte (sector 0 follows the header's first sector-size block).
  int64_t SectToStPos(uint32_t sector) const { return SectToStPos(sector, StartOfs); }
  int64_t SectToStPos(uint32_t sector, int64_t startOfs) const;

  // Number of whole or partial sectors that the stream holds after the header.
  uint32_t SectorsInFile() const { return sectorsInFile_; }

 private:
  uint32_t sectorsInFile_ = 0;
};

// The sector allocation table.
class TOle2FAT {
 public:
  // Reads the FAT through the header DIFAT and the DIFAT sectors.
  TOle2FAT(TOle2Header& header, TStream& stream);
  // An empty table (the writer's new FAT).
  explicit TOle2FAT(TOle2Header& header) : Header(&header) {}

  TOle2Header* Header;
  std::vector<uint32_t> Entries;
  int64_t LastFindSectorStart = -1;
  int64_t LastFindSectorOfs = -1;
  int64_t LastFindSectorRes = 0;

  int32_t uFATEntryShift() const { return Header->uSectorShift - 2; }
  size_t Count() const { return Entries.size(); }
  // The table entry of a sector; ERangeError when the sector is outside the table.
  uint32_t GetNextSector(uint32_t sector) const;
  // The sector reached from StartSect after SectOfs steps along the chain (cached for sequential reads).
  uint32_t FindSector(int64_t StartSect, int64_t SectOfs);
};

// The allocation table of the mini-stream.
class TOle2MiniFAT {
 public:
  TOle2MiniFAT(TOle2Header& header, TOle2FAT& fat, TStream& stream);

  std::vector<uint32_t> Entries;
  size_t Count() const { return Entries.size(); }
  uint32_t GetNextSector(uint32_t sector) const;
  uint32_t FindSector(int64_t StartSect, int64_t SectOfs) const;
};

// One 128-byte directory entry.
class TOle2Directory {
 public:
  explicit TOle2Directory(const uint8_t* entry128);

  uint8_t Data[DIR_ENTRY_SIZE] = {};
  uint64_t ulSize = 0;

  // Accessors on an entry at byte offset startPos of a directory-sector buffer.
  static std::u16string GetName(const uint8_t* data, size_t startPos);
  static uint8_t GetNameSize(const uint8_t* data, size_t startPos);
  static uint8_t GetType(const uint8_t* data, size_t startPos);
  static uint8_t GetColor(const uint8_t* data, size_t startPos);
  static uint32_t GetLeftSid(const uint8_t* data, size_t startPos);
  static uint32_t GetRightSid(const uint8_t* data, size_t startPos);
  static uint32_t GetChildSid(const uint8_t* data, size_t startPos);
  static uint32_t GetSectStart(const uint8_t* data, size_t startPos);
  static uint32_t GetSize(const uint8_t* data, size_t startPos);
  static void SetSectStart(uint8_t* data, size_t startPos, uint32_t v);
  static void SetSize(uint8_t* data, size_t startPos, uint32_t v);
  static void SetLeftSid(uint8_t* data, size_t startPos, uint32_t v);
  static void SetRightSid(uint8_t* data, size_t startPos, uint32_t v);
  static void SetChildSid(uint8_t* data, size_t startPos, uint32_t v);
  static void SetColor(uint8_t* data, size_t startPos, uint8_t v);

  // The same on this entry's own bytes.
  std::u16string Name() const { return GetName(Data, 0); }
  uint8_t ObjType() const { return GetType(Data, 0); }
  uint8_t Color() const { return GetColor(Data, 0); }
  uint32_t LeftSid() const { return GetLeftSid(Data, 0); }
  uint32_t RightSid() const { return GetRightSid(Data, 0); }
  uint32_t ChildSid() const { return GetChildSid(Data, 0); }
  uint32_t SectStart() const { return GetSectStart(Data, 0); }
  void SetSectStart(uint32_t v) { SetSectStart(Data, 0, v); }
  uint32_t xulSize() const { return GetSize(Data, 0); }

  // Stores the low 32 bits of ulSize in bytes 120-123, then writes the 128 bytes.
  void Save(TStream& stream);
};

// A one-sector read cache.
class TSectorBuffer {
 public:
  TSectorBuffer(TOle2Header& header, TStream& stream);

  std::vector<uint8_t> Data;
  int64_t SectorId = -1;
  bool Changed = false;
  TOle2Header* Header;
  TStream* DataStream;

  void Load(uint32_t sector);
  void ReadMem(uint8_t* aBuffer, int64_t BufferPos, int64_t& nRead, int64_t StartPos, int64_t Count,
               int64_t SectorSize) const;
};

// Engine for encrypted streams: the compact engine has none and writes bytes as given.
class TEncryptionEngine {
 public:
  virtual ~TEncryptionEngine() = default;
};

class TEncryptionData {
 public:
  std::u16string ReadPassword;
  TEncryptionEngine* Engine = nullptr;
};

// A directory entry as listed by TOle2File::ReadDirectory.
struct TOle2EntryInfo {
  uint32_t Index = 0;  // position in the directory
  std::u16string Name;
  uint8_t Type = STGTY_INVALID;
  uint32_t LeftSid = 0, RightSid = 0, ChildSid = 0;
  uint32_t SectStart = 0;
  uint64_t Size = 0;
};

class TOle2File {
 public:
  // Opens the compound file that begins at the stream's position. The stream is not owned and must stay
  // open and unchanged while the object reads from it.
  // fileName is the name errors give the file (empty for data that came from no file).
  explicit TOle2File(TStream* aStream, std::u16string fileName = {});
  // Completes a pending write (errors are swallowed here: call FinishWrite to see them), unless the object
  // is destroyed by an exception: then the output is left without its header.
  ~TOle2File();
  TOle2File(const TOle2File&) = delete;
  TOle2File& operator=(const TOle2File&) = delete;

  // ---- Reading ----
  // Selects the first directory entry of that name (any type, anywhere in the tree); position 0.
  // Raises "The file "%s" is invalid" (FileName) when none has it.
  void SelectStream(std::u16string_view name);
  // Selects the directory entry at a directory index (see ReadDirectory).
  void SelectEntry(uint32_t index);
  // Copies count bytes of the selected stream into the buffer; nothing when no stream is selected.
  void ReadMem(void* buffer, uint32_t count);
  // True when position + count >= the stream size.
  bool NextEof(uint32_t count) const;
  uint64_t Length() const;
  // For a reader that holds the whole compound file in memory (fileSize bytes from the stream's start):
  // the offset of each sector of the selected stream that its bytes need, in stream order, when the
  // sectors lie in rising order wholly inside the file; the stream can then be put together in the
  // file's own bytes, each sector moving to a place before its own. Empty otherwise (no stream, a stream
  // in the mini stream, a chain shorter than the stream, a sector cut by the end of the file).
  std::vector<int64_t> RisingSectorOffsets(uint64_t fileSize) const;
  bool Eof() const;
  // The read position, or while writing the number of bytes written.
  int64_t CurrentStreamPos() const;
  const std::u16string& FileName() const { return FFileName; }
  TEncryptionData& Encryption() { return *FEncryption; }

  // A new entry object for the first entry of that name, or null. The caller owns it.
  std::unique_ptr<TOle2Directory> FindDir(std::u16string_view name);
  std::unique_ptr<TOle2Directory> FindRoot();
  // Every 128-byte slot of the directory, in chain order.
  std::vector<TOle2EntryInfo> ReadDirectory();

  // ---- Writing ----
  // Copies the open compound file to the output without the named stream's data and switches to writing.
  // storagesToDrop must be empty (no caller drops storages); a non-empty list raises.
  void PrepareForWrite(TStream* outStream, std::u16string_view streamName,
                       const std::vector<std::u16string>& storagesToDrop = {});
  void WriteMem(const void* buffer, uint32_t count);
  void WriteRawMem(const void* buffer, uint32_t count);
  void Write16(uint16_t value);
  void WriteRaw(const std::vector<uint8_t>& bytes, size_t start, size_t count);
  // Completes the output; nothing when not prepared or already finished.
  void FinishWrite();
  bool PreparedForWrite() const { return FPreparedForWrite; }

  TOle2Header& Header() { return *FHeader; }
  TOle2FAT& FAT() { return *FFAT; }
  // Read on first use.
  TOle2MiniFAT& MiniFAT();

 private:
  void CheckNotPrepared(std::u16string_view name) const;
  void SelectDirectory(std::unique_ptr<TOle2Directory> dir);
  // The sectors of a chain, at most maxCount of them. The walk stops early at ENDOFCHAIN, at another
  // special number, at a number past the table, at a sector met before (a cycle) or at a sector past
  // the end of the file; `invalid` is set for the last three, which make the file invalid rather than
  // out of range.
  struct Chain {
    std::vector<uint32_t> sectors;
    bool invalid = false;
    uint32_t next = ENDOFCHAIN;  // the link after the last sector walked (the start when none was)
    // The walk ended at a link that is neither a sector of the table nor ENDOFCHAIN.
    bool BrokenEnd() const { return !invalid && next != ENDOFCHAIN; }
  };
  static Chain WalkChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t maxCount,
                         uint64_t sectorLimit);
  Chain FatChain(uint32_t start, uint64_t maxCount) const;
  Chain MiniChain(uint32_t start, uint64_t maxCount);
  // Every chain of the file is walked by WalkChain; a chain that must be whole raises through
  // RaiseChainFault (a cycle or a sector past the file or its table: invalid; a special number where a
  // sector is needed: range).
  void RequireWhole(const Chain& c) const;
  // The directory sectors in chain order; a broken chain raises.
  std::vector<uint32_t> DirectoryChain() const;
  const Chain& MiniStreamChain();
  [[noreturn]] static void RaiseChainFault(bool invalid);
  void ReadSector(uint32_t sector, uint8_t* out);

  // PrepareForWrite's steps. The sectors copied to the output, numbered from the output's start, and
  // the FAT that chains them.
  struct TSectorCopy {
    TStream& out;
    const TOle2Header& header;
    int64_t start;
    std::vector<uint32_t> fat;
    uint32_t Write(const uint8_t* bytes);  // one sector; its number
    // Writes a sector as the new last link of a chain (head and prev are ENDOFCHAIN while it is empty).
    void Append(const uint8_t* bytes, uint32_t& head, uint32_t& prev);
  };
  // The directory as copied: where its chain starts, the entry of the stream to be written (none when
  // the file has no stream of that name) and where that entry lies in the output.
  struct TCopiedDirectory {
    uint32_t start = ENDOFCHAIN;
    std::unique_ptr<TOle2Directory> written;
    int64_t entryPos = -1;
  };
  // Copies the directory sectors, and the big streams and the root's mini-stream they point to; the
  // entry of the stream to be written is emptied.
  TCopiedDirectory CopyDirectory(TSectorCopy& copy, std::u16string_view streamName);
  uint32_t CopyMiniFat(TSectorCopy& copy);  // the copied MiniFAT's first sector
  void SwitchToWriting(TSectorCopy& copy, TCopiedDirectory& dir, uint32_t miniFatStart);

  TStream* FStream;
  std::u16string FFileName;
  std::unique_ptr<TOle2Header> FHeader;
  std::unique_ptr<TOle2FAT> FFAT;
  std::unique_ptr<TOle2MiniFAT> FMiniFAT;
  std::unique_ptr<TSectorBuffer> FSectorBuffer;
  std::unique_ptr<TOle2Directory> ROOT;
  std::unique_ptr<TEncryptionData> FEncryption;
  std::unique_ptr<TOle2Directory> DIR;
  int64_t StreamPos = 0;
  bool FPreparedForWrite = false;
  int32_t DIRStartPos = -1;

  // Reading: the selected stream's chain (FAT sectors, or mini-sectors when it lives in the mini-stream).
  Chain selChain_;
  bool selMini_ = false;
  Chain miniStreamChain_;
  bool miniStreamChainBuilt_ = false;

  // Writing.
  int64_t startPos_ = 0;
  uint32_t copiedSectors_ = 0;  // F: sectors copied by PrepareForWrite
  bool finished_ = false;
  int uncaughtAtPrepare_ = 0;  // exceptions in flight when the write began
};

}  // namespace xls_compact
