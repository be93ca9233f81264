// The BIFF8 record stream: record framing, the CONTINUE chains that follow a record, the position of
// the cell record being read, and the one bounds-checked reader every record body is read through.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "workbook/cells/record_loader.h"

namespace workbook {

// BIFF8 record ids the reader handles by name.
namespace Biff8Id {
inline constexpr int32_t Formula = 0x0006, Eof = 0x000A, CalcCount = 0x000C, CalcMode = 0x000D,
                         Precision = 0x000E, RefMode = 0x000F, Delta = 0x0010, Iteration = 0x0011,
                         Protect = 0x0012, Password = 0x0013, Header = 0x0014, Footer = 0x0015,
                         ExternSheet = 0x0017, Name = 0x0018, WindowProtect = 0x0019,
                         VerticalPageBreaks = 0x001A, HorizontalPageBreaks = 0x001B, Note = 0x001C,
                         Selection = 0x001D, DateMode = 0x0022, ExternName = 0x0023, LeftMargin = 0x0026,
                         RightMargin = 0x0027, TopMargin = 0x0028, BottomMargin = 0x0029,
                         PrintHeaders = 0x002A, PrintGridlines = 0x002B, FilePass = 0x002F, Font = 0x0031,
                         Continue = 0x003C, Window1 = 0x003D, Backup = 0x0040, Pane = 0x0041,
                         CodePage = 0x0042, DefColWidth = 0x0055, Obj = 0x005D, Scl = 0x00A0, Setup = 0x00A1,
                         ColInfo = 0x007D, Guts = 0x0080, WsBool = 0x0081, GridSet = 0x0082, HCenter = 0x0083,
                         VCenter = 0x0084, BoundSheet = 0x0085, WriteProt = 0x0086, Country = 0x008C,
                         HideObj = 0x008D, Sort = 0x0090, Palette = 0x0092, MulRk = 0x00BD, MulBlank = 0x00BE,
                         RString = 0x00D6, DbCell = 0x00D7, BookBool = 0x00DA, XF = 0x00E0,
                         InterfaceHdr = 0x00E1, InterfaceEnd = 0x00E2, MergeCells = 0x00E5,
                         MsoDrawingGroup = 0x00EB, MsoDrawing = 0x00EC, MsoDrawingSelection = 0x00ED,
                         Sst = 0x00FC, LabelSst = 0x00FD, ExtSst = 0x00FF, Txo = 0x01B6, Dv = 0x01BE,
                         DVal = 0x01B2, CondFmt = 0x01B0, Cf = 0x01B1, HLink = 0x01B8, Dimensions = 0x0200,
                         Blank = 0x0201, Number = 0x0203, Label = 0x0204, BoolErr = 0x0205, String = 0x0207,
                         Row = 0x0208, Index = 0x020B, Array = 0x0221, DefaultRowHeight = 0x0225,
                         Table = 0x0236, Window2 = 0x023E, Rk = 0x027E, Style = 0x0293, Format = 0x041E,
                         ShrFmla = 0x04BC, Bof = 0x0809, ContinueBigName = 0x043C, ContinueFrt = 0x0812,
                         ContinueFrt11 = 0x0875, ContinueFrt12 = 0x087F, CrtMlFrtContinue = 0x089F;
}

// True for the ids of the CONTINUE family, gathered into the chain of the record before them.
bool IsContinueId(int32_t id);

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

  uint8_t Byte(size_t offset) const {
    Check(offset, 1);
    return data_[offset];
  }
  uint16_t Word(size_t offset) const {
    Check(offset, 2);
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  uint32_t Card(size_t offset) const {
    Check(offset, 4);
    uint32_t v;
    std::memcpy(&v, data_ + offset, 4);
    return v;
  }
  double Double(size_t offset) const {
    Check(offset, 8);
    double v;
    std::memcpy(&v, data_ + offset, 8);
    return v;
  }
  std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  void Check(size_t offset, size_t count) const {
    if (!Has(offset, count)) Fail();
  }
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
  ~TXlsRecordLoader() override;

  int32_t FileFormatKind() const override { return FileFormatKindBiff8; }
  // Record objects are built by the dispatcher; here the current record is kept raw or dropped.
  void LoadRecord(TCellList* cells, bool globals) override;
  void ReadRecordData(uint8_t* data, int32_t size) override;
  void SkipRecordData() override;
  void ReadHeader() override;
  TBaseRecord* LoadRecordObject() override { return LoadContinue(); }
  TxBaseRecord* LoadContinue() override;
  TBaseRecord* LoadTxoRecord() override;
  TBaseRecord* LoadBofRecord() override;
  // A cell record (BLANK, NUMBER, LABEL, BOOLERR, RK, RSTRING) as its record object with the position
  // set; nil for other ids (consumed).
  using TBaseRecordLoader::LoadRowColRecord;
  TBaseRowColRecord* LoadRowColRecord(TRCX& position);

  // True when fewer than 4 bytes are left where a header is due.
  bool AtEndOfStream() const { return pos_ + 3 >= stream_.size(); }
  // True when the current header is the EOF that stands in for the end of the stream.
  bool AtEnd() const { return atEnd_; }
  // The body of the current record, with the stream moved past it and the next header read; the view
  // stays valid as long as the loader. With a position, Row is the body's first word (0 for a body of
  // fewer than 3 bytes), Col and XF 0.
  TRecordBody ReadBody(TRCX* position);
  // The current record and its CONTINUE chain as a record object (owned by the caller).
  TxBaseRecord* ReadRecord(TRCX* position);
  // The current record as its id, a copy of its body and its CONTINUE chain (owned by the caller).
  int32_t ReadRecordParts(std::vector<uint8_t>& data, TContinueRecord*& chain);
  // Col := word at 2, XF := word at 4.
  static void SetCellPosition(TRCX& position, const TRecordBody& body);
  // Moves forward to a stream offset; an offset behind the position is TXlsAdapterError::ErrorReadingRecords.
  void SeekToOffset(int64_t offset);
  int64_t Position() const { return static_cast<int64_t>(pos_); }
  // The stream offset of the current record's header (the end of the stream when none is left).
  size_t RecordStart() const {
    return headerRead_ && !atEnd_ && pos_ >= TRecordHeader::ByteSize ? pos_ - TRecordHeader::ByteSize
                                                                     : stream_.size();
  }
  const uint8_t* StreamData() const { return stream_.data(); }
  size_t StreamSize() const { return stream_.size(); }
  int32_t LastRecordId() const { return lastId_; }
  // Decodes in place the bodies of every record from the current one to the end of the stream (the
  // records after FILEPASS). Headers are never encoded; neither are the bodies of BOF, INTERFACEHDR and
  // the file-lock and revision records, nor the stream offset that starts a BOUNDSHEET body.
  void DecodeFollowingRecords(TEncryptionEngine& engine);

 private:
  TContinueRecord* ReadContinueChain();
  void NextHeader();

  std::vector<uint8_t> stream_;
  size_t pos_ = 0;  // the first byte after the current header
  int32_t lastId_ = 0;
  bool headerRead_ = false;
  bool atEnd_ = false;  // the current header is the end-of-stream stand-in
};

}  // namespace workbook
