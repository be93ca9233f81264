// The BIFF8 record stream: record framing, the CONTINUE chains that follow a record, the position of
// the cell record being read, and the one bounds-checked reader every record body is read through.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/page_buffer.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/record_loader.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

// The position of the cell record being read. A sheet makes one when its substream starts.
struct TRCX {
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t XF = 0;
};

// A view of a record body. Every read is checked against the bytes present: a fixed-layout record
// too short for the field asked raises TXlsAdapterError::ErrorReadingRecords, whatever the record.
class TRecordBody {
 public:
  TRecordBody() = default;
  TRecordBody(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  // Raises TXlsAdapterError::ErrorReadingRecords unless the body holds count bytes.
  void Require(size_t count) const;

  // The fields of the body, read through the shared byte reader.
  rtl::ByteReader Reader() const { return rtl::ByteReader(std::span<const uint8_t>(data_, size_), Fail); }
  std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  [[noreturn]] static void Fail();
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Reads the records of a workbook stream held in memory. After a record is read the header of the
// following one is already in RecordHeader, so a handler can look at the next id.
class TBaseRowColRecord;
class TEncryptionEngine;

class TXlsRecordLoader : public TBaseRecordLoader {
 public:
  // The stream bytes are taken over. The SST and the function cache are the workbook's.
  TXlsRecordLoader(std::vector<uint8_t> stream, TSST* sst, TFunctionCache* functionCache);
  // A stream in a page buffer: the pages the reader has passed can be handed back as it goes
  // (ReleasePassedPages).
  TXlsRecordLoader(rtl::TPageBuffer&& stream, TSST* sst, TFunctionCache* functionCache);
  ~TXlsRecordLoader() override;

  int32_t FileFormatKind() const override { return FileFormatKindBiff8; }
  // Record objects are built by the dispatcher; here the current record is kept raw or dropped.
  void LoadRecord(TCellList* cells, bool globals) override;
  void ReadRecordData(uint8_t* data, int32_t size) override;
  void SkipRecordData() override;
  void ReadHeader() override;
  TRecordPtr<TBaseRecord> LoadRecordObject() override { return LoadContinue(); }
  TRecordPtr<TxBaseRecord> LoadContinue() override;
  TRecordPtr<TBaseRecord> LoadTxoRecord() override;
  TRecordPtr<TBaseRecord> LoadBofRecord() override;
  // A cell record (BLANK, NUMBER, BOOLERR, RK) as its record object with the position set; nil for other
  // ids (consumed).
  using TBaseRecordLoader::LoadRowColRecord;
  TRecordPtr<TBaseRowColRecord> LoadRowColRecord(TRCX& position);

  // True when fewer than 4 bytes are left where a header is due.
  bool AtEndOfStream() const { return pos_ + 3 >= size_; }
  // True when the current header is the EOF that stands in for the end of the stream.
  bool AtEnd() const { return atEnd_; }
  // The body of the current record, with the stream moved past it and the next header read; the view
  // stays valid until the bytes read are released (ReleaseReadBytes, ReleasePassedPages), which the
  // record dispatcher does only between two records: no handler keeps a view of its record after it
  // returns. With a position, Row is the body's first word (0 for a body of
  // fewer than 3 bytes), Col and XF 0.
  TRecordBody ReadBody(TRCX* position);
  // The current record and its CONTINUE chain as a record object.
  TRecordPtr<TxBaseRecord> ReadRecord(TRCX* position);
  // The current record as its id, a copy of its body and its CONTINUE chain (owned by the caller).
  int32_t ReadRecordParts(std::vector<uint8_t>& data, TContinueChain& chain);
  // The current record's body and its CONTINUE bodies as pieces that view the stream (valid as the
  // views of ReadBody); returns the id.
  int32_t ReadRecordPieces(TRecordPieces& pieces);
  // Col := word at 2, XF := word at 4.
  static void SetCellPosition(TRCX& position, const TRecordBody& body);
  // Moves forward to a stream offset; an offset behind the position is TXlsAdapterError::ErrorReadingRecords.
  void SeekToOffset(int64_t offset);
  int64_t Position() const { return static_cast<int64_t>(pos_); }
  // The stream offset of the current record's header (the end of the stream when none is left).
  size_t RecordStart() const {
    return headerRead_ && !atEnd_ && pos_ >= TRecordHeader::ByteSize ? pos_ - TRecordHeader::ByteSize : size_;
  }
  // Frees the bytes before the current record. A stream in a page buffer hands back the whole pages
  // before it; another stream frees them only when they are most of it (globals that hold most of a
  // workbook, such as a large string table): the rest moves to a buffer of its own and offsets count
  // from the new start. Views of earlier records become invalid.
  void ReleaseReadBytes();
  // For a stream in a page buffer, hands back the pages before the current record once a large page
  // or more of them is passed; a cheap test otherwise. Views of earlier records become invalid.
  void ReleasePassedPages() {
    if (pos_ >= nextRelease_) ReleasePassedPagesNow();
  }
  // The bytes of the stream released so far (their pages read as zero).
  size_t ReleasedBytes() const { return pages_.Released(); }
  const uint8_t* StreamData() const { return data_; }
  size_t StreamSize() const { return size_; }
  int32_t LastRecordId() const { return lastId_; }
  // Decodes in place the bodies of every record from the current one to the end of the stream (the
  // records after FILEPASS). Headers are never encoded; neither are the bodies of BOF, INTERFACEHDR and
  // the file-lock and revision records, nor the stream offset that starts a BOUNDSHEET body.
  void DecodeFollowingRecords(TEncryptionEngine& engine);

 private:
  TContinueChain ReadContinueChain();
  void NextHeader();
  void ReleasePassedPagesNow();

  // Pages are handed back a large page at a time.
  static constexpr size_t kReleaseStep = size_t(2) << 20;

  std::vector<uint8_t> stream_;  // the stream's bytes, when taken as a vector
  rtl::TPageBuffer pages_;       // ... or as a page buffer
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t nextRelease_ = SIZE_MAX;  // the position at which ReleasePassedPages looks again
  size_t pos_ = 0;                 // the first byte after the current header
  int32_t lastId_ = 0;
  bool headerRead_ = false;
  bool atEnd_ = false;  // the current header is the end-of-stream stand-in
};

}  // namespace workbook
