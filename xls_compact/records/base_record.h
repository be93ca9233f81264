// The record base: every record the compact engine keeps owns its data bytes as read and the
// CONTINUE records that followed it; typed records read and write their fields in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls_compact/records/cell_variant.h"
#include "xls_compact/records/record_support.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

class TContinueRecord;
class TBaseRecordList;

using TRecordData = std::vector<uint8_t>;

class TBaseRecord {
 public:
  TBaseRecord(uint16_t id, TRecordData data);
  TBaseRecord(const TBaseRecord& other);  // deep copy, CONTINUE chain included
  TBaseRecord& operator=(const TBaseRecord&) = delete;
  virtual ~TBaseRecord();

  uint16_t Id = 0;
  TRecordData Data;
  std::unique_ptr<TContinueRecord> Continue;

  uint16_t DataSize() const { return static_cast<uint16_t>(Data.size()); }
  void AddContinue(std::unique_ptr<TContinueRecord> next);
  std::unique_ptr<TBaseRecord> CopyTo() const { return DoCopyTo(); }

  virtual std::unique_ptr<TBaseRecord> DoCopyTo() const;
  virtual void SaveToStream(TBiffStream& stream);
  virtual int64_t TotalSize() const;
  virtual int64_t TotalSizeNoHeaders() const;
  void SaveDataToStream(TBiffStream& stream, const uint8_t* data) const;

  // Records that take the record after them (a FORMULA its TABLE or ARRAY, a link its screen tip).
  virtual bool AcceptsFollower(uint16_t /*id*/) const { return false; }
  virtual void AttachFollower(std::unique_ptr<TBaseRecord> /*follower*/) {}
  // Records after which a STRING record may follow.
  virtual bool ProducesStringRecord() const { return false; }

  // Field access inside the data; an offset past the data raises "Record with ID 0x.. is invalid".
  void CheckSize(size_t bytes) const;
  uint8_t GetByte(size_t off) const {
    CheckSize(off + 1);
    return Data[off];
  }
  uint16_t GetW(size_t off) const {
    CheckSize(off + 2);
    return rtl::LoadLE<uint16_t>(&Data[off]);
  }
  uint32_t GetDW(size_t off) const {
    CheckSize(off + 4);
    return rtl::LoadLE<uint32_t>(&Data[off]);
  }
  void SetByte(size_t off, uint8_t v) {
    CheckSize(off + 1);
    Data[off] = v;
  }
  void SetW(size_t off, uint32_t v) {
    CheckSize(off + 2);
    rtl::StoreLE<uint16_t>(&Data[off], v);
  }
  void SetDW(size_t off, uint32_t v) {
    CheckSize(off + 4);
    rtl::StoreLE<uint32_t>(&Data[off], v);
  }
  double GetDouble(size_t off) const;
  void SetDouble(size_t off, double v);
};

#define XLS_RECORD_COPY(T) \
  std::unique_ptr<TBaseRecord> DoCopyTo() const override { return std::make_unique<T>(*this); }

class TContinueRecord : public TBaseRecord {
 public:
  explicit TContinueRecord(TRecordData data) : TBaseRecord(RecordId::Continue, std::move(data)) {}
  TContinueRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {}
  XLS_RECORD_COPY(TContinueRecord)
};

// A record a save leaves out.
class TIgnoreRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TIgnoreRecord)
  void SaveToStream(TBiffStream&) override {}
  int64_t TotalSize() const override { return 0; }
};

// Stands in a record list where a whole other list is written.
class TSubListRecord : public TBaseRecord {
 public:
  TSubListRecord() : TBaseRecord(0, {}) {}
  static std::unique_ptr<TSubListRecord> CreateAndAssign(TBaseRecordList* list);
  std::unique_ptr<TBaseRecord> DoCopyTo() const override { return std::make_unique<TSubListRecord>(); }
  void SaveToStream(TBiffStream& stream) override;
  int64_t TotalSize() const override { return 0; }
  TBaseRecordList* FSubList = nullptr;
};

// STRING: the text result after a formula; kept on load, never written.
class TStringRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TStringRecord)
  void SaveToStream(TBiffStream&) override {}
  int64_t TotalSize() const override { return 0; }
  std::u16string Value() const;
};

class TBaseRowColRecord : public TBaseRecord {
 public:
  TBaseRowColRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TBaseRowColRecord)
  uint16_t Row() const { return GetW(0); }
  void SetRow(uint32_t v) { SetW(0, v); }
  uint16_t Column() const { return GetW(2); }
  void SetColumn(uint32_t v) { SetW(2, v); }
  virtual void ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                        const TSheetInfo& info);
  virtual void ArrangeCopyRowsAndCols(int aRowOffset, int aColOffset);
  virtual int64_t FixTotalSize(bool /*NeedsRecalc*/) { return TotalSize(); }
};

class TCellRecord : public TBaseRowColRecord {
 public:
  using TBaseRowColRecord::TBaseRowColRecord;
  XLS_RECORD_COPY(TCellRecord)
  uint16_t XF() const { return GetW(4); }
  void SetXF(uint32_t v) { SetW(4, v); }
  TXlsVariant Value() const { return GetValue(); }
  virtual TXlsVariant GetValue() const { return {}; }
  virtual void AssignValue(const TXlsVariant& /*v*/) {}
  virtual bool CanJoinNext(const TCellRecord* /*next*/, int /*maxCol*/) const { return false; }
  virtual void SaveFirstMul(TBiffStream& stream, uint16_t /*joinedSize*/) { SaveToStream(stream); }
  virtual void SaveMidMul(TBiffStream&) {}
  virtual void SaveLastMul(TBiffStream&) {}
  virtual int64_t TotalSizeFirst() const { return TotalSize(); }
  virtual int64_t TotalSizeMid() const { return TotalSize(); }
  virtual int64_t TotalSizeLast() const { return TotalSize(); }
  virtual bool IsFormula() const { return false; }

  // A new cell of this class over dataSize zero bytes with row, column and XF set.
  template <class T>
  static std::unique_ptr<T> CreateFromData(uint16_t id, uint16_t dataSize, int row, int col, int xf) {
    auto r = std::make_unique<T>(id, TRecordData(dataSize, 0));
    r->SetRow(static_cast<uint32_t>(row));
    r->SetColumn(static_cast<uint32_t>(col));
    r->SetXF(static_cast<uint32_t>(xf));
    return r;
  }
};

// A record kept as bytes that owns the records that belong right after it (FORMULA with its TABLE,
// ARRAY or STRING; a hyperlink with its screen tip) until their own classes exist.
class TKeptFormulaRecord : public TCellRecord {
 public:
  TKeptFormulaRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {}
  TKeptFormulaRecord(const TKeptFormulaRecord& o);
  XLS_RECORD_COPY(TKeptFormulaRecord)
  bool AcceptsFollower(uint16_t id) const override { return id == RecordId::Table || id == RecordId::Array; }
  void AttachFollower(std::unique_ptr<TBaseRecord> follower) override;
  bool ProducesStringRecord() const override { return true; }
  bool IsFormula() const override { return true; }
  void SaveToStream(TBiffStream& stream) override;
  int64_t TotalSize() const override;
  const TBaseRecord* Follower() const { return follower_.get(); }

 private:
  std::unique_ptr<TBaseRecord> follower_;
};

// Records that only announce the STRING record after them (shared formula, array, table).
class TKeptStringSourceRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TKeptStringSourceRecord)
  bool ProducesStringRecord() const override { return true; }
};

// A hyperlink kept as bytes with its optional screen-tip record.
class TKeptLinkRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  TKeptLinkRecord(const TKeptLinkRecord& o);
  XLS_RECORD_COPY(TKeptLinkRecord)
  bool AcceptsFollower(uint16_t id) const override { return id == RecordId::HLinkTooltip; }
  void AttachFollower(std::unique_ptr<TBaseRecord> follower) override { tip_ = std::move(follower); }
  void SaveToStream(TBiffStream& stream) override;
  int64_t TotalSize() const override;
  const TBaseRecord* Tip() const { return tip_.get(); }

 private:
  std::unique_ptr<TBaseRecord> tip_;
};

// The record reader: reads the record whose header is pending and leaves the next header pending.
std::unique_ptr<TBaseRecord> ReadRecordById(TBiffStream& stream, TRecordHeader& header);

// Reads count bytes of record data at pos (following the CONTINUE chain) into dest, or skips them.
void ReadRecordBytes(const TBaseRecord*& record, size_t& pos, size_t count, uint8_t* dest);

// Reads the characters of a BIFF8 string across CONTINUE records (see the string reader). The buffer of
// the starting form (optionFlags bit 0) holds strLen characters; wideData is sized on a switch to 16 bits.
void ReadRecordChars(const TBaseRecord*& record, size_t& pos, std::string& shortData,
                     std::u16string& wideData, uint8_t& optionFlags, uint8_t& activeOptionFlags,
                     size_t& charsRead, size_t strLen);

}  // namespace xls_compact
