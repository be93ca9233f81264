// Value cells that are not text: BLANK, BOOLERR, NUMBER, RK, and the MULRK / MULBLANK records that a
// sheet splits into single cells on load and that rows form again on save.
#pragma once

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

// RK numbers. EncodeRK gives the RK form of x only when decoding it gives x back bit for bit.
double DecodeRK(uint32_t rk);
// The caller must test the result, since rk is set only on success.
bool EncodeRK(double x, uint32_t& rk);

// A cell with a format but no value: its six bytes of data are row, column and XF.
class TBlankRecord : public TCellRecord {
 public:
  TBlankRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TBlankRecord)
  static std::unique_ptr<TBlankRecord> CreateFromData(int row, int col, int xf) {
    return TCellRecord::CreateFromData<TBlankRecord>(RecordId::Blank, 6, row, col, xf);
  }
  bool CanJoinNext(const TCellRecord* next, int maxCol) const override;
  void SaveFirstMul(TBiffStream& stream, uint16_t joinedSize) override;
  void SaveMidMul(TBiffStream& stream) override;
  void SaveLastMul(TBiffStream& stream) override;
  // These sizes must match what the three save methods write. The first includes the 4-byte header
  // and the last includes the closing column, so three blanks take 10 + 2 + 4 = 16 bytes instead
  // of 30.
  int64_t TotalSizeFirst() const override { return 10; }
  int64_t TotalSizeMid() const override { return 2; }
  int64_t TotalSizeLast() const override { return 4; }
};

// Byte 6 holds the Boolean or the error code and byte 7 tells which of them it is, so both must
// change together.
class TBoolErrRecord : public TCellRecord {
 public:
  TBoolErrRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TBoolErrRecord)
  static std::unique_ptr<TBoolErrRecord> CreateFromData(int row, int col, int xf) {
    return TCellRecord::CreateFromData<TBoolErrRecord>(RecordId::BoolErr, 8, row, col, xf);
  }
  TXlsVariant GetValue() const override;
  void AssignValue(const TXlsVariant& v) override;
};

// Holds a full 8-byte double at offset 6, so it takes numbers that RK refuses. It does not
// override the joining methods.
class TNumberRecord : public TCellRecord {
 public:
  TNumberRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TNumberRecord)
  static std::unique_ptr<TNumberRecord> CreateFromData(int row, int col, int xf) {
    return TCellRecord::CreateFromData<TNumberRecord>(RecordId::Number, 14, row, col, xf);
  }
  TXlsVariant GetValue() const override { return TXlsVariant::FromDouble(GetDouble(6)); }
  void AssignValue(const TXlsVariant& v) override { SetDouble(6, v.AsDouble()); }
};

// Holds a number in four bytes at offset 6, and only one that the RK form gives back exactly.
class TRKRecord : public TCellRecord {
 public:
  TRKRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TRKRecord)
  static std::unique_ptr<TRKRecord> CreateFromData(int row, int col, int xf) {
    return TCellRecord::CreateFromData<TRKRecord>(RecordId::Rk, 10, row, col, xf);
  }
  TXlsVariant GetValue() const override { return TXlsVariant::FromDouble(DecodeRK(GetDW(6))); }
  void AssignValue(const TXlsVariant& v) override;
  bool CanJoinNext(const TCellRecord* next, int maxCol) const override;
  void SaveFirstMul(TBiffStream& stream, uint16_t joinedSize) override;
  void SaveMidMul(TBiffStream& stream) override;
  void SaveLastMul(TBiffStream& stream) override;
  // Three neighbouring RK cells take 14 + 6 + 8 = 28 bytes joined, against 42 as single records.
  int64_t TotalSizeFirst() const override { return 14; }
  int64_t TotalSizeMid() const override { return 6; }
  int64_t TotalSizeLast() const override { return 8; }
};

// A one-way cursor over the cells of a joined record: test Eof, call ExtractOneRecord, and repeat.
// It is not itself a cell record, so it cannot stand in a row.
class TMultipleValueRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  virtual bool Eof() const = 0;
  virtual std::unique_ptr<TCellRecord> ExtractOneRecord() = 0;

 protected:
  // Counts the cells already taken out, from 0; the sheet column is the record's first column plus
  // this.
  int CurrentCol = 0;
};

class TMulRKRecord : public TMultipleValueRecord {
 public:
  TMulRKRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TMulRKRecord)
  bool Eof() const override { return CurrentCol >= (DataSize() - 6) / 6; }
  std::unique_ptr<TCellRecord> ExtractOneRecord() override;
};

// Each cell adds just a 2-byte XF, so 12 bytes of data hold (12 - 6) / 2 = 3 blanks. With 6 bytes
// Eof is true at once.
class TMulBlankRecord : public TMultipleValueRecord {
 public:
  TMulBlankRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TMulBlankRecord)
  bool Eof() const override { return CurrentCol >= (DataSize() - 6) / 2; }
  std::unique_ptr<TCellRecord> ExtractOneRecord() override;
};

}  // namespace xls_compact
