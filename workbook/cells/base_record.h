// The bases of the engine's record classes, BIFF record headers and the Pocket Excel byte writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/cells/bit_ops.h"
#include "workbook/foundations/core_types.h"
#include "workbook/foundations/streams.h"

namespace workbook {

struct XlsConsts {
  static constexpr int32_t MaxRowHeight = 8190;  // twips
  static constexpr int32_t MaxRowXF = 65535;
  static constexpr int32_t MaxRecordDataSize = 8233;
  static constexpr int32_t ContinueId = 60;
};

class TFunctionCache;

// What a record copied from one workbook into another needs to know of the two: the copy's fonts and
// number formats in the target, and the function cache its formulas' tokens come from. The workbook
// model makes one for each copy; nil (or SameWorkbook) is a copy inside one workbook.
struct TRecordCopyContext {
  virtual ~TRecordCopyContext() = default;
  virtual bool SameWorkbook() const = 0;
  // A font of the source (its BIFF index, 4 skipped) as the BIFF index of an equal font of the target,
  // added there when none is equal.
  virtual int32_t CopyChartFontIndex(int32_t fontIndex) = 0;
  // A number format of the source (its index) as the index of the same format string in the target,
  // added there when missing.
  virtual int32_t FindOrAddFormat(int32_t formatIndex) = 0;
  // The target's function cache (nil: the formulas keep theirs).
  virtual TFunctionCache* TargetFunctionCache() { return nullptr; }
};
// The saving context, defined by the writers.
struct TRecordSaveContext;

// What saving a record needs of the record writer.
class IRecordWriter {
 public:
  virtual ~IRecordWriter() = default;
  virtual void WriteHeader(int32_t id, int32_t size) = 0;
  virtual void WriteBytes(const uint8_t* data, size_t count) = 0;
};

class TPxlStream;
class TBaseRecord;

// unique_ptr deleter that releases records.
struct TRecordRelease {
  void operator()(TBaseRecord* r) const;
};
template <class T>
using TRecordPtr = std::unique_ptr<T, TRecordRelease>;

// The base of every record. Owners let records go through Release, never by deleting them: a
// reference-counted record only drops a reference.
class TBaseRecord {
 public:
  TBaseRecord() = default;
  TBaseRecord(const TBaseRecord&) = delete;
  TBaseRecord& operator=(const TBaseRecord&) = delete;
  virtual ~TBaseRecord() = default;

  // A deep copy.
  virtual TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext* context) const = 0;
  // A new record of the same class holding what the class itself keeps (no chain).
  virtual TRecordPtr<TBaseRecord> NewInstanceCopy() const = 0;
  virtual int32_t Id() const = 0;
  virtual bool HasInvalidData() const { return false; }
  virtual void Release() { delete this; }
  virtual void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const = 0;
  virtual void SaveToPxl(TPxlStream&) const {}
  virtual int64_t TotalSize() const = 0;
  virtual int64_t TotalSizeNoHeaders() const = 0;
  virtual int32_t CompareTo(const TBaseRecord*) const { return 0; }

  static TRecordPtr<TBaseRecord> Clone(const TBaseRecord* record, TRecordCopyContext* context = nullptr) {
    return record ? record->CopyTo(context) : nullptr;
  }
  static void FreeRecord(TBaseRecord* record) {
    if (record) record->Release();
  }
};

inline void TRecordRelease::operator()(TBaseRecord* r) const { TBaseRecord::FreeRecord(r); }

// The one place where records are allocated; a class with private constructors befriends it.
struct TRecordFactory {
  template <class T, class... Args>
  static TRecordPtr<T> Make(Args&&... args) {
    return TRecordPtr<T>(new T(std::forward<Args>(args)...));
  }
};

// A new record of class T.
template <class T, class... Args>
TRecordPtr<T> MakeRecord(Args&&... args) {
  return TRecordFactory::Make<T>(std::forward<Args>(args)...);
}

// The owner of a record the caller knows to be of class T.
template <class T>
TRecordPtr<T> RecordAs(TRecordPtr<TBaseRecord> record) {
  return TRecordPtr<T>(static_cast<T*>(record.release()));
}

class TContinueRecord;
// The CONTINUE records after a record: the head owns the next link, and so on down the chain.
using TContinueChain = TRecordPtr<TContinueRecord>;

// A record kept as its bytes, with the chain of CONTINUE records that followed it.
class TxBaseRecord : public TBaseRecord {
 public:
  TxBaseRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  TxBaseRecord(int32_t id, std::vector<uint8_t> data);
  static TRecordPtr<TxBaseRecord> CreateFromData(int32_t id, std::vector<uint8_t> data) {
    return MakeRecord<TxBaseRecord>(id, std::move(data));
  }
  // Frees the chain one link at a time: constant stack depth for any length.
  ~TxBaseRecord() override;

  // Offsets outside the data raise ERangeError.
  uint16_t GetWord(int64_t offset) const { return ReadLE<uint16_t>(Data, offset); }
  int16_t GetSmallInt(int64_t offset) const { return static_cast<int16_t>(GetWord(offset)); }
  void SetWord(int64_t offset, uint16_t value) { BitOps::SetWord(Data, offset, value); }
  uint32_t GetCardinal(int64_t offset) const { return ReadLE<uint32_t>(Data, offset); }
  void SetCardinal(int64_t offset, uint32_t value) { BitOps::SetUInt32(Data, offset, value); }
  int64_t DataSize() const { return static_cast<int64_t>(Data.size()); }
  std::vector<uint8_t> CopyDataRange(int64_t offset, int64_t count) const;

  // Attaches the head of a chain; a record that has one raises TCoreError::InternalError (and the chain
  // passed is freed).
  void AddContinue(TContinueChain chain);
  TContinueRecord* Continue() const { return continue_.get(); }
  // The last link of the chain, or nil.
  TContinueRecord* LastContinue() const;
  // A copy of the chain, link by link without recursion; nil for a record without one.
  TContinueChain CopyChain() const;

  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext* context) const override;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TxBaseRecord>(id_, Data); }
  int32_t Id() const override { return id_; }
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override;
  int64_t TotalSizeNoHeaders() const override;

  std::vector<uint8_t> Data;

 protected:
  // Writes the header and the data of this record alone.
  void WriteRecord(IRecordWriter& writer) const;
  int32_t id_;

 private:
  TContinueChain continue_;
};

class TContinueRecord : public TxBaseRecord {
 public:
  explicit TContinueRecord(std::vector<uint8_t> data, int32_t id = XlsConsts::ContinueId)
      : TxBaseRecord(id, std::move(data)) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TContinueRecord>(Data, id_); }
};

// Builds a CONTINUE chain link after link, each appended at the tail in constant time.
class TChainBuilder {
 public:
  void Append(TContinueChain link);
  // The chain built so far; the builder starts over empty.
  TContinueChain Take() {
    tail_ = nullptr;
    return std::move(head_);
  }

 private:
  TContinueChain head_;
  TContinueRecord* tail_ = nullptr;
};

// The 4-byte header of a BIFF record: id and data size, both little-endian.
struct TRecordHeader {
  uint16_t Id = 0;
  uint16_t Size = 0;

  static constexpr int32_t ByteSize = 4;
  // Reads a header; fewer than 4 bytes left raise TXlsAdapterError::ErrorReadingRecords.
  static TRecordHeader Read(const uint8_t* data, size_t available);
  // The data size; 8234 or more raises TXlsAdapterError::ErrorReadingRecords.
  int32_t CheckedSize() const;
  void SetSize(int32_t size) { Size = static_cast<uint16_t>(size); }
};

// The data of a record whose header has been read: the size is checked against the limit and
// against the bytes present before anything is allocated (TXlsAdapterError::ErrorReadingRecords).
std::vector<uint8_t> ReadRecordData(const TRecordHeader& header, const uint8_t* data, size_t available);

// Writes the byte forms of the Pocket Excel save path over a stream it does not own.
class TPxlStream : public TVadiDazObject {
 public:
  explicit TPxlStream(TStream& stream) : stream_(stream) {}
  void WriteByte(uint8_t value);
  // Nothing for count 0; an offset or count outside the array raises ERangeError.
  void WriteBytes(const std::vector<uint8_t>& data, int64_t offset, int64_t count);
  void WriteWord(uint16_t value);
  // Count as one byte, then UTF-16LE; texts of more than 255 characters raise ERangeError.
  void WriteShortWideString(std::u16string_view text);
  // Count as 16 bits, then UTF-16LE; texts of more than 65535 characters raise ERangeError.
  void WriteWideString(std::u16string_view text);

 private:
  void Put(const uint8_t* data, int64_t count);
  TStream& stream_;
};

}  // namespace workbook
