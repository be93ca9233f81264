// Small sheet-wide records: GUTS (outline areas and levels), DEFAULTROWHEIGHT, SYNC (the cell of a
// synchronised-scrolling window) and LPR (kept as read). Short data of the kept-byte records is padded
// with zeros when they are made, so every field reads as 0 rather than past the data.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TGutsRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t GutsId = Biff8Id::Guts;
  // Read from a file: NeedsRecalc false.
  TGutsRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  // A new record: 8 zero bytes, NeedsRecalc true.
  static TRecordPtr<TGutsRecord> Create();
  int32_t GetRowOutlineLevels() const { return GetWord(4); }
  int32_t GetColOutlineLevels() const { return GetWord(6); }
  int32_t GetRowGutterSize() const { return GetWord(0); }
  int32_t GetColGutterSize() const { return GetWord(2); }
  // From the deepest level L: size 0 and levels 0 for L <= 0, 29 + 12 L and L + 1 up to 7, then those of 7.
  void SetRowOutlineLevels(int32_t deepestLevel) { SetLevels(0, 4, deepestLevel); }
  void SetColOutlineLevels(int32_t deepestLevel) { SetLevels(2, 6, deepestLevel); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  bool NeedsRecalc = false;

 private:
  void SetLevels(int64_t sizeOffset, int64_t levelOffset, int32_t level);
};

class TDefaultRowHeightRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t DefaultRowHeightId = Biff8Id::DefaultRowHeight;
  // Option bits: explicit height, rows hidden, thick top, thick bottom.
  static constexpr uint16_t CustomHeight = 0x1, ZeroHeight = 0x2, ThickTop = 0x4, ThickBottom = 0x8;
  TDefaultRowHeightRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  // Options 0, height 255.
  static TRecordPtr<TDefaultRowHeightRecord> Create();
  uint16_t GetOptions() const { return GetWord(0); }
  void SetOptions(uint16_t v) { SetWord(0, v); }
  int32_t GetHeight() const { return GetWord(2); }
  // Negative heights store 0, heights above 8190 twips store 8190.
  void SetHeight(int32_t h);
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
};

class TSyncRecord final : public TBaseRecord {
 public:
  static constexpr int32_t SyncId = Biff8Id::Sync;
  static TRecordPtr<TSyncRecord> CreateFromData(const std::vector<uint8_t>& data);
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return SyncId; }
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override { return 8; }
  int64_t TotalSizeNoHeaders() const override { return 4; }
  uint16_t Row = 0;
  uint16_t Column = 0;
};

class TLprRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t LprId = Biff8Id::Lpr;
  using TxBaseRecord::TxBaseRecord;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TLprRecord>(id_, Data); }
};

}  // namespace workbook
