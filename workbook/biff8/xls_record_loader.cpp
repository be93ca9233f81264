/*
 * Walks the records of a BIFF8 stream held in memory. The loader stays one header ahead: ReadBody
 * takes the body that belongs to RecordHeader and at once reads the header after it, which lets
 * callers see whether CONTINUE records follow. A caller that needs the id must therefore save it
 * before reading. Bodies are views into the loader's buffer, so they must be copied or used before
 * passed bytes are released. Encrypted records are decoded in place ahead of the cursor.
 */
#include "workbook/biff8/xls_record_loader.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/filepass_record.h"
#include "workbook/cells/cell_records.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

void TRecordBody::Require(size_t count) const {
  if (size_ < count) Fail();
}

void TRecordBody::Fail() { RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords); }

// data_ and size_ are taken from the member after the move, not from the emptied parameter.
TXlsRecordLoader::TXlsRecordLoader(std::vector<uint8_t> stream, TSST* sst, TFunctionCache* functionCache)
    : TBaseRecordLoader(sst, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, functionCache),
      stream_(std::move(stream)),
      data_(stream_.data()),
      size_(stream_.size()) {}

TXlsRecordLoader::TXlsRecordLoader(rtl::TPageBuffer&& stream, TSST* sst, TFunctionCache* functionCache)
    : TBaseRecordLoader(sst, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, functionCache),
      pages_(std::move(stream)),
      data_(pages_.Data()),
      size_(pages_.Size()),
      nextRelease_(pages_.OwnPages() ? kReleaseStep : SIZE_MAX) {}

TXlsRecordLoader::~TXlsRecordLoader() = default;

void TXlsRecordLoader::ReadHeader() {
  // The end of the data is presented as an EOF record of size 0, so loops that wait for EOF also
  // stop on a stream that lacks one.
  if (AtEndOfStream()) {
    RecordHeader.Id = static_cast<uint16_t>(Biff8Id::Eof);
    RecordHeader.Size = 0;
    pos_ = size_;
    atEnd_ = true;
  } else {
    atEnd_ = false;
    RecordHeader = TRecordHeader::Read(data_ + pos_, size_ - pos_);
    // Called for its check alone; the value is not needed here.
    RecordHeader.CheckedSize();
    pos_ += TRecordHeader::ByteSize;
  }
  headerRead_ = true;
}

void TXlsRecordLoader::NextHeader() { ReadHeader(); }

TRecordBody TXlsRecordLoader::ReadBody(TRCX* position) {
  const size_t n = static_cast<size_t>(RecordHeader.CheckedSize());
  const size_t left = pos_ <= size_ ? size_ - pos_ : 0;
  // The error carries the number of missing bytes: a size of 20 with 12 left reports 8.
  if (n > left) RaiseXlsAdapterError(TXlsAdapterError::EndOfStreamReached, {static_cast<int64_t>(n - left)});
  lastId_ = RecordHeader.Id;
  TRecordBody body(data_ + pos_, n);
  pos_ += n;
  if (position) {
    // Only the row is known to be common here; the column and XF are filled in by SetCellPosition
    // once the record type is known.
    position->Row = n >= 3 ? body.Reader().At<uint16_t>(0) : 0;
    position->Col = 0;
    position->XF = 0;
  }
  // Overwrites RecordHeader but does not move the data, so body remains readable.
  NextHeader();
  return body;
}

TContinueChain TXlsRecordLoader::ReadContinueChain() {
  TChainBuilder links;
  while (IsContinueId(RecordHeader.Id)) {
    const int32_t id = RecordHeader.Id;
    TRecordBody body = ReadBody(nullptr);
    links.Append(MakeRecord<TContinueRecord>(body.Copy(), id));
  }
  return links.Take();
}

TRecordPtr<TxBaseRecord> TXlsRecordLoader::ReadRecord(TRCX* position) {
  const int32_t id = RecordHeader.Id;
  TRecordBody body = ReadBody(position);
  std::vector<uint8_t> data = body.Copy();
  return MakeRecord<TxBaseRecord>(id, std::move(data), ReadContinueChain());
}

int32_t TXlsRecordLoader::ReadRecordParts(std::vector<uint8_t>& data, TContinueChain& chain) {
  const int32_t id = RecordHeader.Id;
  TRecordBody body = ReadBody(nullptr);
  data.assign(body.Data(), body.Data() + body.Size());
  chain = ReadContinueChain();
  return id;
}

// Walks the same chain as ReadContinueChain, but builds no record object for each link.
int32_t TXlsRecordLoader::ReadRecordPieces(TRecordPieces& pieces) {
  const int32_t id = RecordHeader.Id;
  TRecordBody body = ReadBody(nullptr);
  pieces.Add(body.Data(), body.Size());
  while (IsContinueId(RecordHeader.Id)) {
    TRecordBody link = ReadBody(nullptr);
    pieces.Add(link.Data(), link.Size());
  }
  return id;
}

void TXlsRecordLoader::ReleaseReadBytes() {
  if (!headerRead_ || atEnd_ || pos_ < TRecordHeader::ByteSize) return;
  if (data_ != stream_.data()) {
    // A stream in a page buffer: only pages of its own can go (a small one stays whole).
    if (pages_.OwnPages()) ReleasePassedPagesNow();
    return;
  }
  const size_t start = pos_ - TRecordHeader::ByteSize;
  // Copying waits until at least half of the buffer has been passed, so each copy is no larger
  // than what it frees and the total work stays in proportion to the stream.
  if (start < size_ / 2) return;
  // A new vector is needed because erasing the front would keep the old capacity. With 100 bytes
  // and pos_ at 64, start is 60, 40 bytes remain and pos_ becomes 4. Views of earlier bodies are
  // invalid afterwards.
  std::vector<uint8_t> rest(stream_.begin() + static_cast<std::ptrdiff_t>(start), stream_.end());
  stream_.swap(rest);
  std::vector<uint8_t>().swap(rest);
  data_ = stream_.data();
  size_ = stream_.size();
  pos_ -= start;
}

void TXlsRecordLoader::ReleasePassedPagesNow() {
  // Only whole large pages before the current record's header go: the record itself stays readable.
  const size_t start = RecordStart();
  if (start > size_) return;
  const size_t released = pages_.ReleaseBefore(start);
  nextRelease_ = released + kReleaseStep;
}

// Decrypts from the current record to the end without moving the cursor. Headers are stored in
// clear, so the walk needs no decoded data.
void TXlsRecordLoader::DecodeFollowingRecords(TEncryptionEngine& engine) {
  size_t p = RecordStart();
  TBytes body;
  while (p + TRecordHeader::ByteSize <= size_) {
    const int32_t id = rtl::LoadLE<uint16_t>(data_ + p);
    const size_t stored = rtl::LoadLE<uint16_t>(data_ + p + 2);
    const size_t start = p + TRecordHeader::ByteSize;
    // A last record that claims more bytes than the stream holds is decoded as far as it goes;
    // ReadBody raises the error later.
    const size_t length = std::min(stored, size_ - start);
    p = start + length;
    if (RecordBodyInClear(id) || length == 0) continue;
    body.assign(data_ + start, data_ + start + length);
    // The engine gets the body's stream position, which has to count the headers and the clear
    // records passed on the way.
    const TBytes plain = engine.DecodeBytes(body, static_cast<int64_t>(start), 0,
                                            static_cast<int32_t>(length), static_cast<int32_t>(length));
    // The sheet offset in the first 4 bytes of BOUNDSHEET is stored in clear. The whole body is
    // still decoded to keep the later bytes in step, but for 20 bytes only the last 16 are copied
    // back.
    const size_t keep = id == Biff8Id::BoundSheet ? std::min<size_t>(4, length) : 0;
    std::copy(plain.begin() + static_cast<std::ptrdiff_t>(keep), plain.end(), data_ + start + keep);
  }
}

// The body must have at least 6 bytes; callers check this with Require first.
void TXlsRecordLoader::SetCellPosition(TRCX& position, const TRecordBody& body) {
  position.Col = body.Reader().At<uint16_t>(2);
  position.XF = body.Reader().At<uint16_t>(4);
}

void TXlsRecordLoader::LoadRecord(TCellList*, bool) { ReadRecord(nullptr); }

// Consumes the whole body even when size is smaller. A null data only checks the size and moves
// on.
void TXlsRecordLoader::ReadRecordData(uint8_t* data, int32_t size) {
  TRecordBody body = ReadBody(nullptr);
  if (size < 0 || static_cast<size_t>(size) > body.Size())
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  if (data && size > 0) std::memcpy(data, body.Data(), static_cast<size_t>(size));
}

void TXlsRecordLoader::SkipRecordData() { ReadBody(nullptr); }

TRecordPtr<TxBaseRecord> TXlsRecordLoader::LoadContinue() { return ReadRecord(nullptr); }

TRecordPtr<TBaseRecord> TXlsRecordLoader::LoadTxoRecord() {
  const int32_t id = RecordHeader.Id;
  TRecordPtr<TxBaseRecord> record = ReadRecord(nullptr);
  // Tested after reading, so the cursor moves past the record even when null is returned.
  if (id != Biff8Id::Obj && id != Biff8Id::Txo) return nullptr;
  return record;
}

TRecordPtr<TBaseRecord> TXlsRecordLoader::LoadBofRecord() {
  const int32_t id = RecordHeader.Id;
  TRecordPtr<TxBaseRecord> record = ReadRecord(nullptr);
  if (id != Biff8Id::Bof) return nullptr;
  return record;
}

// Reads one cell with a fixed layout. For any other id the body is consumed and null returned,
// with only the row set in position.
TRecordPtr<TBaseRowColRecord> TXlsRecordLoader::LoadRowColRecord(TRCX& position) {
  const int32_t id = RecordHeader.Id;
  TRecordBody body = ReadBody(&position);
  switch (id) {
    case Biff8Id::Blank:
      body.Require(6);
      SetCellPosition(position, body);
      return TRecordPtr<TBaseRowColRecord>(TBlankRecord::Instance());  // shared: its release does nothing
    case Biff8Id::Number:
      body.Require(14);
      SetCellPosition(position, body);
      return MakeRecord<TNumberRecord>(body.Reader().At<double>(6));
    case Biff8Id::Rk:
      body.Require(10);
      SetCellPosition(position, body);
      return MakeRecord<TRKRecord>(static_cast<int32_t>(body.Reader().At<uint32_t>(6)));
    case Biff8Id::BoolErr:
      body.Require(8);
      SetCellPosition(position, body);
      // Byte 7 tells an error from a boolean, and byte 6 holds the error code or the truth value.
      return body.Reader().At<uint8_t>(7) ? TBoolErrRecord::CreateError(body.Reader().At<uint8_t>(6))
                                          : TBoolErrRecord::CreateBoolean(body.Reader().At<uint8_t>(6) != 0);
    default:
      return nullptr;
  }
}

// Moves forward only. The current position counts from the header already read, so seeking to the
// current record reads its header again; an offset equal to the size gives the EOF of ReadHeader.
void TXlsRecordLoader::SeekToOffset(int64_t offset) {
  const size_t current = headerRead_ ? pos_ - TRecordHeader::ByteSize : pos_;
  if (offset < 0 || static_cast<uint64_t>(offset) < current || static_cast<uint64_t>(offset) > size_)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  pos_ = static_cast<size_t>(offset);
  ReadHeader();
}

}  // namespace workbook
