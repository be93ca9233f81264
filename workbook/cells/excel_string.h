// BIFF8 unicode strings, and the readers of record data that goes on in CONTINUE records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/rich_string.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

class TBaseRecordLoader;

// The bodies of a record and of the CONTINUE records after it, read where they lie (nothing is
// copied; the bytes must outlive the pieces). The bytes left from any place are known without a walk.
class TRecordPieces {
 public:
  // A place in the pieces: a piece and an offset in it.
  struct Place {
    size_t Piece = 0;
    int64_t Offset = 0;
  };

  void Add(const uint8_t* data, size_t size);
  // No pieces (the room for them stays, for the next record).
  void Clear() {
    pieces_.clear();
    total_ = 0;
  }
  size_t Count() const { return pieces_.size(); }
  const uint8_t* Data(size_t piece) const { return pieces_[piece].Data; }
  int64_t Size(size_t piece) const { return pieces_[piece].Size; }
  // The bytes from the place to the end of the last piece (0 past it).
  int64_t BytesLeft(const Place& at) const;
  // Reads count bytes into destination (a null destination skips them), moving on from piece to piece;
  // running out is TXlsAdapterError::ErrorReadingRecord.
  void Read(Place& at, uint8_t* destination, int64_t count) const;

 private:
  struct Piece {
    const uint8_t* Data;
    int64_t Size;
    int64_t Start;  // the bytes of the pieces before it
  };
  std::vector<Piece> pieces_;
  int64_t total_ = 0;
};

// A BIFF8 string as stored: count width, option byte (0x01 16-bit characters, 0x04 phonetic data,
// 0x08 rich text), text, run bytes, phonetic bytes, and the hash of the text. The buffers move with
// the value.
struct TExcelString {
  int32_t CountWidth = 0;
  uint8_t Options = 0;
  std::u16string Text;
  std::vector<uint8_t> Runs;
  int32_t RunsSize = 0;
  std::vector<uint8_t> PhoneticData;
  int32_t PhoneticSize = 0;
  uint32_t Hash = 0;

  // Reads a stored string at the chain position, which moves past it. Without keepBuffers the runs
  // and phonetic data are neither kept nor skipped: reading stops after the characters. A count, run
  // block or phonetic block that the chain cannot hold is TXlsAdapterError::ErrorReadingRecord, checked
  // before anything is allocated.
  static TExcelString CreateFromRecord(int32_t countWidth, TxBaseRecord*& record, int64_t& position,
                                       bool keepBuffers);
  // Reads a stored string with a 16-bit count and its run and phonetic bytes at the place, which
  // moves past it; characters going on in the next piece start it with their option byte. The same
  // checks as above, each in constant time.
  static TExcelString CreateFromPieces(const TRecordPieces& pieces, TRecordPieces::Place& at);
  // The characters alone of a stored string with a 16-bit count at the place, into text (its room
  // reused): the same checks, the runs and phonetic bytes neither read nor skipped.
  static void ReadTextFromPieces(const TRecordPieces& pieces, TRecordPieces::Place& at, std::u16string& text);
  // A string to store; count width 1 with more than 255 characters is TXlsAdapterError::InvalidString. Runs
  // are sorted, one per position, their fonts indexed through the workbook.
  static TExcelString CreateFromText(int32_t countWidth, std::u16string_view text,
                                     const std::vector<TRTFRun>& runs, bool force16Bit,
                                     IWorkbookFonts* workbook);
  static TExcelString CreateEmpty() { return TExcelString(); }
  void Clear() { *this = TExcelString(); }
  void FreeBuffers();

  int64_t StoredSize() const;
  // Writes at the position; the array must hold StoredSize bytes from there (less the count width
  // without count). A character above 255 in an 8-bit string is TXlsAdapterError::InvalidString.
  void WriteToBytes(std::vector<uint8_t>& bytes, int64_t position, bool withCount) const;
  void CopyToBytes(std::vector<uint8_t>& bytes, int64_t position) const {
    WriteToBytes(bytes, position, true);
  }

  bool SameAs(const TExcelString& other) const;
  uint32_t GetHash() const { return Hash; }
  bool IsEmpty() const { return Text.empty(); }
  bool IsNotEmpty() const { return !Text.empty(); }
  bool HasRuns() const { return (Options & 0x08) != 0; }
  bool HasPhoneticData() const { return (Options & 0x04) != 0; }
  int32_t CharSize() const { return (Options & 0x01) ? 2 : 1; }
};

// The bytes from the position to the end of the chain.
int64_t RecordChainBytesLeft(const TxBaseRecord* record, int64_t position);
// True when the chain holds at least count bytes from the position; walks no further than they lie.
bool RecordChainHolds(const TxBaseRecord* record, int64_t position, int64_t count);

// Reads count bytes into destination + offset (a null destination skips them), moving along the
// chain; when the chain ends and a loader is given, the loader's next record, which must have the
// same id, is attached and read (from offset 14 for HFPICTURE). Running out is
// TXlsAdapterError::ErrorReadingRecord.
void ReadRecordChainData(TxBaseRecord*& record, int64_t& position, uint8_t* destination, int64_t offset,
                         int64_t count, TBaseRecordLoader* loader);
void ReadRecordChainBytesAt(TxBaseRecord*& record, int64_t& position, std::vector<uint8_t>& destination,
                            int64_t offset, int64_t count, TBaseRecordLoader* loader);
void ReadRecordChainBytes(TxBaseRecord*& record, int64_t& position, std::vector<uint8_t>& destination);

// Appends count characters read in pieces across CONTINUE records; each continuing record starts
// with the option byte of its piece, and a 16-bit piece sets bit 0 of the string's option byte.
void ReadExcelUnicodeStringAcrossContinue(TxBaseRecord*& record, int64_t& position, std::u16string& text,
                                          uint8_t pieceOptions, uint8_t& stringOptions, int64_t count);

// Writes each character as one byte; false, with writing stopped, at the first character above 255.
bool CompressToLatin1Bytes(std::u16string_view text, std::vector<uint8_t>& bytes, int64_t offset);
bool StringNeedsUnicode(std::u16string_view text);

// Adds delta to the counter; a result outside 0..maximum raises the xls error with result + 1 and
// maximum + 1 and leaves the counter unchanged.
void IncAndCheckLimit(int32_t& counter, int32_t delta, int32_t maximum, TXlsAdapterError error);
// The same for an unsigned 16-bit counter in record data; returns the new value.
int32_t IncWordAndCheckLimit(std::vector<uint8_t>& data, int64_t offset, int32_t delta, int32_t maximum,
                             TXlsAdapterError error);

}  // namespace workbook
