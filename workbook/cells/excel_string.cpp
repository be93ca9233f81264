/*
 * Reads, builds and writes BIFF8 strings: a character count, an option byte, optional run and
 * phonetic sizes, the characters in 8 or 16 bits, then the run and phonetic bytes. One reader
 * walks a record and its CONTINUE chain, a parallel one walks a list of byte pieces; both advance
 * the caller's place and check the declared sizes against the bytes left before making buffers.
 * Characters that cross into a following record or piece start there with a fresh option byte,
 * whereas other data simply runs on, so separate routines read them. The last functions add to
 * limited counters.
 */
#include "workbook/cells/excel_string.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/record_loader.h"
#include "workbook/cells/text_hash.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

[[noreturn]] void ReadError() { RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord); }

// bytes is 1 to 4; the zero-filled buffer makes shorter values come out right in little-endian
// order, even when their bytes are split between two records.
uint32_t ReadUnsigned(TxBaseRecord*& record, int64_t& position, int bytes) {
  uint8_t b[4] = {0, 0, 0, 0};
  ReadRecordChainData(record, position, b, 0, bytes, nullptr);
  return rtl::LoadLE<uint32_t>(b);
}
}  // namespace

int64_t RecordChainBytesLeft(const TxBaseRecord* record, int64_t position) {
  if (!record) return 0;
  int64_t left = std::max<int64_t>(0, record->DataSize() - position);
  for (const TxBaseRecord* r = record->Continue(); r; r = r->Continue()) left += r->DataSize();
  return left;
}

bool RecordChainHolds(const TxBaseRecord* record, int64_t position, int64_t count) {
  if (count <= 0) return true;
  if (!record) return false;
  int64_t left = std::max<int64_t>(0, record->DataSize() - position);
  // Stops as soon as enough bytes are found, so the cost follows count and not the length of the
  // chain.
  for (const TxBaseRecord* r = record->Continue(); r && left < count; r = r->Continue())
    left += r->DataSize();
  return left >= count;
}

void TRecordPieces::Add(const uint8_t* data, size_t size) {
  // Start is the number of bytes in earlier pieces: pieces of 10 and 6 bytes start at 0 and 10.
  // The bytes are referenced, not copied, so they must stay alive while the pieces are read.
  pieces_.push_back(Piece{data, static_cast<int64_t>(size), total_});
  total_ += static_cast<int64_t>(size);
}

int64_t TRecordPieces::BytesLeft(const Place& at) const {
  if (at.Piece >= pieces_.size()) return 0;
  // For pieces of 10 and 6 bytes, offset 2 in the second leaves 16 - 10 - 2 = 4.
  return std::max<int64_t>(0, total_ - pieces_[at.Piece].Start - at.Offset);
}

void TRecordPieces::Read(Place& at, uint8_t* destination, int64_t count) const {
  while (count > 0) {
    if (at.Piece >= pieces_.size()) ReadError();
    const Piece& p = pieces_[at.Piece];
    const int64_t available = p.Size - at.Offset;
    if (available < 0) ReadError();
    // Moves on only when more bytes are wanted, so a read that ends exactly at a piece's end
    // leaves the place there. The character reader depends on this to find the option byte of the
    // next piece.
    if (available == 0) {
      ++at.Piece;
      at.Offset = 0;
      continue;
    }
    const int64_t take = std::min(count, available);
    // A null destination skips the bytes.
    if (destination) {
      std::memcpy(destination, p.Data + at.Offset, static_cast<size_t>(take));
      destination += take;
    }
    at.Offset += take;
    count -= take;
  }
}

void ReadRecordChainData(TxBaseRecord*& record, int64_t& position, uint8_t* destination, int64_t offset,
                         int64_t count, TBaseRecordLoader* loader) {
  // On return record and position stand just after the last byte read, possibly in a later record
  // of the chain. Running out of records raises ErrorReadingRecord, by which time the earlier
  // parts are already in destination.
  while (count > 0) {
    if (!record) ReadError();
    int64_t available = record->DataSize() - position;
    if (available < 0) ReadError();
    if (available == 0) {
      TxBaseRecord* next = record->Continue();
      // With a loader, a chain that ends early is extended from the input. The loaded record must
      // have the same id as the current one and is attached to the chain before reading moves into
      // it; for HfPicture its first 14 bytes are skipped.
      if (!next && loader) {
        TRecordPtr<TxBaseRecord> loaded = loader->LoadContinue();
        if (loaded) {
          if (loaded->Id() != record->Id()) ReadError();
          record->AddContinue(MakeRecord<TContinueRecord>(std::move(loaded->Data), loaded->Id()));
          loaded.reset();
          record = record->Continue();
          position = record->Id() == Biff8Id::HfPicture ? 14 : 0;
          continue;
        }
      }
      if (!next) ReadError();
      record = next;
      position = 0;
      continue;
    }
    int64_t take = std::min(count, available);
    if (destination)
      std::memcpy(destination + offset, record->Data.data() + position, static_cast<size_t>(take));
    position += take;
    offset += take;
    count -= take;
  }
}

void ReadRecordChainBytesAt(TxBaseRecord*& record, int64_t& position, std::vector<uint8_t>& destination,
                            int64_t offset, int64_t count, TBaseRecordLoader* loader) {
  if (count == 0) return;
  if (offset < 0 || count < 0 || offset + count > static_cast<int64_t>(destination.size())) RaiseRangeError();
  ReadRecordChainData(record, position, destination.data(), offset, count, loader);
}

void ReadRecordChainBytes(TxBaseRecord*& record, int64_t& position, std::vector<uint8_t>& destination) {
  ReadRecordChainBytesAt(record, position, destination, 0, static_cast<int64_t>(destination.size()), nullptr);
}

void ReadExcelUnicodeStringAcrossContinue(TxBaseRecord*& record, int64_t& position, std::u16string& text,
                                          uint8_t pieceOptions, uint8_t& stringOptions, int64_t count) {
  while (count > 0) {
    if (!record) ReadError();
    if (position > record->DataSize()) ReadError();
    // Tested only while characters are still due, so a string ending exactly at a record's end
    // does not touch the next record. Ten 8-bit characters with 6 bytes left take 6 here; if the
    // next record starts with option 1, the other 4 are read from the 8 bytes after it.
    if (position == record->DataSize()) {
      TxBaseRecord* next = record->Continue();
      if (!next || next->DataSize() < 1) ReadError();
      record = next;
      pieceOptions = record->Data[0];
      position = 1;
      // pieceOptions sets the width for this record; stringOptions just gathers bit 0, so one
      // 16-bit part marks the whole string as 16-bit.
      if ((pieceOptions & 1) && !(stringOptions & 1)) stringOptions |= 1;
      continue;
    }
    const int charSize = (pieceOptions & 1) ? 2 : 1;
    int64_t available = record->DataSize() - position;
    int64_t chars = std::min(count, available / charSize);
    if (chars == 0) ReadError();  // half a 16-bit character at the end of a record
    const uint8_t* p = record->Data.data() + position;
    size_t old = text.size();
    text.resize(old + static_cast<size_t>(chars));
    if (charSize == 1) {
      for (int64_t i = 0; i < chars; ++i) text[old + i] = p[i];
    } else {
      for (int64_t i = 0; i < chars; ++i) text[old + i] = char16_t(rtl::LoadLE<uint16_t>(p + 2 * i));
    }
    position += chars * charSize;
    count -= chars;
  }
}

TExcelString TExcelString::CreateFromRecord(int32_t countWidth, TxBaseRecord*& record, int64_t& position,
                                            bool keepBuffers) {
  TExcelString s;
  s.CountWidth = countWidth;
  int64_t count = ReadUnsigned(record, position, countWidth == 1 ? 1 : 2);
  if (count == 0 && !record->Continue() && record->DataSize() == 8) return s;  // LABEL without option byte
  s.Options = static_cast<uint8_t>(ReadUnsigned(record, position, 1));
  int64_t runsSize = 0, phoneticSize = 0;
  if (s.HasRuns()) {
    runsSize = 4 * int64_t(ReadUnsigned(record, position, 2));
    s.RunsSize = static_cast<int32_t>(runsSize);
  }
  if (s.HasPhoneticData()) {
    phoneticSize = ReadUnsigned(record, position, 4);
    // Checked against the bytes the chain still holds, before any buffer is made: this also turns away
    // sizes with the top bit set.
    if (!RecordChainHolds(record, position, phoneticSize)) ReadError();
    s.PhoneticSize = static_cast<int32_t>(phoneticSize);
  }
  // The characters, runs and phonetic bytes must all fit in what is left. The walk goes no further
  // than the bytes the string is about to read: a table of many strings over many CONTINUE records is
  // read in linear time.
  if (!RecordChainHolds(record, position, count + runsSize + phoneticSize)) ReadError();
  // The test above counts a character as one byte, the least it can take; a 16-bit string too long
  // for the chain raises while its characters are read.
  s.Text.reserve(static_cast<size_t>(count));
  uint8_t stringOptions = s.Options;
  ReadExcelUnicodeStringAcrossContinue(record, position, s.Text, s.Options, stringOptions, count);
  s.Options = stringOptions;
  // Without keepBuffers the run and phonetic sizes are recorded, but their bytes are not read and
  // position stays right after the characters.
  if (keepBuffers) {
    if (runsSize > 0) {
      s.Runs.resize(static_cast<size_t>(runsSize));
      ReadRecordChainData(record, position, s.Runs.data(), 0, runsSize, nullptr);
    }
    if (phoneticSize > 0) {
      s.PhoneticData.resize(static_cast<size_t>(phoneticSize));
      ReadRecordChainData(record, position, s.PhoneticData.data(), 0, phoneticSize, nullptr);
    }
  }
  s.Hash = TextHash(s.Text);
  return s;
}

namespace {

// The header of a stored string with a 16-bit count in pieces: the place moves to its first character.
// The characters, runs and phonetic bytes must all lie in the pieces.
struct TPiecesHeader {
  int64_t Count = 0;
  uint8_t Options = 0;
  // Byte counts, held in 64 bits because the phonetic size is a full unsigned 32-bit value and is
  // added to the others.
  int64_t RunsSize = 0, PhoneticSize = 0;
};

TPiecesHeader ReadPiecesHeader(const TRecordPieces& pieces, TRecordPieces::Place& at) {
  auto readUnsigned = [&](int bytes) {
    uint8_t b[4] = {0, 0, 0, 0};
    pieces.Read(at, b, bytes);
    return rtl::LoadLE<uint32_t>(b);
  };
  TPiecesHeader h;
  h.Count = readUnsigned(2);
  h.Options = static_cast<uint8_t>(readUnsigned(1));
  if (h.Options & 0x08) h.RunsSize = 4 * int64_t(readUnsigned(2));
  if (h.Options & 0x04) {
    h.PhoneticSize = readUnsigned(4);
    if (h.PhoneticSize > pieces.BytesLeft(at)) ReadError();
  }
  if (h.Count + h.RunsSize + h.PhoneticSize > pieces.BytesLeft(at)) ReadError();
  return h;
}

// The count characters from the place into out; a character piece going on in the next piece starts
// with its option byte. Returns the string's options, bit 0 set when any piece is 16-bit.
uint8_t ReadPiecesCharacters(const TRecordPieces& pieces, TRecordPieces::Place& at, uint8_t options,
                             int64_t count, char16_t* out) {
  uint8_t pieceOptions = options;
  int64_t done = 0;
  while (done < count) {
    if (at.Piece >= pieces.Count()) ReadError();
    const int64_t size = pieces.Size(at.Piece);
    if (at.Offset > size) ReadError();
    if (at.Offset == size) {
      // The characters go on in the next piece, which starts with their option byte.
      ++at.Piece;
      // An empty piece has no option byte to give the width, so it raises.
      if (at.Piece >= pieces.Count() || pieces.Size(at.Piece) < 1) ReadError();
      pieceOptions = pieces.Data(at.Piece)[0];
      at.Offset = 1;
      if (pieceOptions & 1) options |= 1;
      continue;
    }
    const int charSize = (pieceOptions & 1) ? 2 : 1;
    const int64_t chars = std::min(count - done, (size - at.Offset) / charSize);
    if (chars == 0) ReadError();  // half a 16-bit character at the end of a piece
    const uint8_t* p = pieces.Data(at.Piece) + at.Offset;
    char16_t* to = out + done;
    if (charSize == 1) {
      for (int64_t i = 0; i < chars; ++i) to[i] = p[i];
    } else {
      for (int64_t i = 0; i < chars; ++i) to[i] = char16_t(rtl::LoadLE<uint16_t>(p + 2 * i));
    }
    at.Offset += chars * charSize;
    done += chars;
  }
  return options;
}

}  // namespace

TExcelString TExcelString::CreateFromPieces(const TRecordPieces& pieces, TRecordPieces::Place& at) {
  // On success the place ends after the phonetic bytes, where a following string would start.
  // Characters, runs, phonetic bytes is the stored order and has to stay.
  const TPiecesHeader h = ReadPiecesHeader(pieces, at);
  TExcelString s;
  s.CountWidth = 2;
  s.Options = h.Options;
  s.RunsSize = static_cast<int32_t>(h.RunsSize);
  s.PhoneticSize = static_cast<int32_t>(h.PhoneticSize);
  s.Text.resize(static_cast<size_t>(h.Count));
  s.Options = ReadPiecesCharacters(pieces, at, s.Options, h.Count, s.Text.data());
  if (h.RunsSize > 0) {
    s.Runs.resize(static_cast<size_t>(h.RunsSize));
    pieces.Read(at, s.Runs.data(), h.RunsSize);
  }
  if (h.PhoneticSize > 0) {
    s.PhoneticData.resize(static_cast<size_t>(h.PhoneticSize));
    pieces.Read(at, s.PhoneticData.data(), h.PhoneticSize);
  }
  s.Hash = TextHash(s.Text);
  return s;
}

void TExcelString::ReadTextFromPieces(const TRecordPieces& pieces, TRecordPieces::Place& at,
                                      std::u16string& text) {
  // Gets just the characters, reusing the capacity of text. The run and phonetic bytes are not
  // passed over: the place stays right after the characters.
  const TPiecesHeader h = ReadPiecesHeader(pieces, at);
  text.resize(static_cast<size_t>(h.Count));
  ReadPiecesCharacters(pieces, at, h.Options, h.Count, text.data());
}

TExcelString TExcelString::CreateFromText(int32_t countWidth, std::u16string_view text,
                                          const std::vector<TRTFRun>& runs, bool force16Bit,
                                          IWorkbookFonts* workbook) {
  TExcelString s;
  s.CountWidth = countWidth;
  if (countWidth == 1 && text.size() > 255) RaiseXlsAdapterError(TXlsAdapterError::InvalidString);
  if (force16Bit || StringNeedsUnicode(text)) s.Options |= 1;
  if (!runs.empty()) {
    // Converting the runs needs the workbook's fonts, so runs without a workbook raise
    // InternalError.
    if (!workbook) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
    s.Options |= 0x08;
    s.Runs = RTFRunsToBiffRuns(runs, *workbook);
    s.RunsSize = static_cast<int32_t>(s.Runs.size());
  }
  s.Text = std::u16string(text);
  s.Hash = TextHash(s.Text);
  return s;
}

void TExcelString::FreeBuffers() {
  Runs.clear();
  Runs.shrink_to_fit();
  PhoneticData.clear();
  PhoneticData.shrink_to_fit();
  // Options keeps its run and phonetic bits, so StoredSize and WriteToBytes still include the two
  // size fields, now holding zero.
  RunsSize = 0;
  PhoneticSize = 0;
}

int64_t TExcelString::StoredSize() const {
  // For a 2-byte count and three 8-bit characters this is 2 + 1 + 3 = 6; two runs add 2 + 8,
  // giving 16. The recorded sizes are used, not the buffers' lengths.
  int64_t size = CountWidth + 1 + static_cast<int64_t>(Text.size()) * CharSize();
  if (HasRuns()) size += 2 + RunsSize;
  if (HasPhoneticData()) size += 4 + PhoneticSize;
  return size;
}

void TExcelString::WriteToBytes(std::vector<uint8_t>& bytes, int64_t position, bool withCount) const {
  // The vector is not grown: it must already have StoredSize bytes from position, less the count
  // when that is left out.
  int64_t need = StoredSize() - (withCount ? 0 : CountWidth);
  if (position < 0 || position + need > static_cast<int64_t>(bytes.size())) RaiseRangeError();
  if (withCount) {
    if (CountWidth == 1) {
      bytes[position++] = static_cast<uint8_t>(Text.size());
    } else if (CountWidth == 2) {
      BitOps::SetWord(bytes, position, static_cast<uint16_t>(Text.size()));
      position += 2;
    }
  }
  bytes[position++] = Options;
  if (HasRuns()) {
    BitOps::SetWord(bytes, position, static_cast<uint16_t>(RunsSize / 4));
    position += 2;
  }
  if (HasPhoneticData()) {
    BitOps::SetUInt32(bytes, position, static_cast<uint32_t>(PhoneticSize));
    position += 4;
  }
  if (CharSize() == 1) {
    // Raises when a string stored in 8 bits holds a character above 255; the header bytes have
    // been written by then.
    if (!CompressToLatin1Bytes(Text, bytes, position)) RaiseXlsAdapterError(TXlsAdapterError::InvalidString);
    position += static_cast<int64_t>(Text.size());
  } else {
    for (char16_t c : Text) {
      bytes[position++] = static_cast<uint8_t>(c);
      bytes[position++] = static_cast<uint8_t>(c >> 8);
    }
  }
  if (HasRuns() && RunsSize > 0) {
    // Copies no more than the buffer holds but moves on by RunsSize, so the phonetic bytes land
    // where the header says.
    std::copy(Runs.begin(), Runs.begin() + std::min<size_t>(Runs.size(), RunsSize), bytes.begin() + position);
    position += RunsSize;
  }
  if (HasPhoneticData() && PhoneticSize > 0) {
    std::copy(PhoneticData.begin(),
              PhoneticData.begin() + std::min<size_t>(PhoneticData.size(), PhoneticSize),
              bytes.begin() + position);
  }
}

bool TExcelString::SameAs(const TExcelString& other) const {
  // The same text kept in 8 and in 16 bits compares as different, since Options differs;
  // CountWidth and Hash play no part.
  return Options == other.Options && Text == other.Text && Runs == other.Runs &&
         PhoneticData == other.PhoneticData;
}

bool CompressToLatin1Bytes(std::u16string_view text, std::vector<uint8_t>& bytes, int64_t offset) {
  for (size_t i = 0; i < text.size(); ++i) {
    // On false, the characters before the first one above 255 are already in bytes.
    if (text[i] > 255) return false;
    bytes.at(static_cast<size_t>(offset) + i) = static_cast<uint8_t>(text[i]);
  }
  return true;
}

bool StringNeedsUnicode(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; });
}

void IncAndCheckLimit(int32_t& counter, int32_t delta, int32_t maximum, TXlsAdapterError error) {
  // Added in 64 bits so that the sum cannot wrap; counter is left as it was when the limit is
  // broken. With a maximum of 65535, raising 65535 by 1 reports 65537 and 65536.
  int64_t result = int64_t(counter) + delta;
  if (result < 0 || result > maximum)
    RaiseXlsAdapterError(error, {int64_t(result + 1), int64_t(maximum) + 1});
  counter = static_cast<int32_t>(result);
}

int32_t IncWordAndCheckLimit(std::vector<uint8_t>& data, int64_t offset, int32_t delta, int32_t maximum,
                             TXlsAdapterError error) {
  // The stored word is read as unsigned, and maximum must be at most 65535 or the cast below would
  // cut the result. The word is untouched if the check raises.
  int64_t result = int64_t(ReadLE<uint16_t>(data, offset)) + delta;
  if (result < 0 || result > maximum)
    RaiseXlsAdapterError(error, {int64_t(result + 1), int64_t(maximum) + 1});
  BitOps::SetWord(data, offset, static_cast<uint16_t>(result));
  return static_cast<int32_t>(result);
}

}  // namespace workbook
