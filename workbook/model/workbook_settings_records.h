// Small workbook-wide settings records of the globals substream, kept as their bytes and read and
// changed through typed properties: RECALCID, BOOKEXT, BOOKBOOL, MTRSETTINGS, FORCEFULLCALCULATION,
// COMPRESSPICTURES and COMPAT12. Short data of the fixed-layout records is padded with zeros when they
// are made (RECALCID and the BOOKEXT byte flags look at the length instead).
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TRecalcIdRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t RecalcIdId = Biff8Id::RecalcId;
  using TxBaseRecord::TxBaseRecord;
  static TRecordPtr<TRecalcIdRecord> CreateWithCalcId(uint32_t calcId);
  // 0 for data shorter than 8 bytes.
  uint32_t GetCalcId() const { return Data.size() < 8 ? 0 : GetCardinal(4); }
  // A shorter record first becomes 8 bytes long with its type at offset 0.
  void SetCalcId(uint32_t calcId);
  // The calculation engine id of a recalculation version code 2..9; others are TCoreError::InternalError.
  static uint32_t CalcIdOfVersion(int32_t version);
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TRecalcIdRecord>(id_, Data); }
};

class TBookExtRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t BookExtId = Biff8Id::BookExt;
  using TxBaseRecord::TxBaseRecord;
  static TRecordPtr<TBookExtRecord> CreateDefault();
  bool GetFlag(int32_t bit) const { return Data.size() >= 18 && (GetWord(16) & (1u << bit)) != 0; }
  void SetFlag(int32_t bit, bool value);
  // False (and setting does nothing) when the data does not reach the offset.
  bool GetByteFlag(size_t offset, int32_t bit) const {
    return offset < Data.size() && (Data[offset] & (1u << bit));
  }
  void SetByteFlag(size_t offset, int32_t bit, bool value);
  bool GetHidePivotFieldList() const { return GetFlag(1); }
  void SetHidePivotFieldList(bool v) { SetFlag(1, v); }
  bool GetFilterPrivacy() const { return GetFlag(2); }
  void SetFilterPrivacy(bool v) { SetFlag(2, v); }
  bool GetPromptedSolutions() const { return GetByteFlag(20, 0); }
  void SetPromptedSolutions(bool v) { SetByteFlag(20, 0, v); }
  bool GetShowInkAnnotation() const { return GetByteFlag(20, 1); }
  void SetShowInkAnnotation(bool v) { SetByteFlag(20, 1, v); }
  bool GetPublishItems() const { return GetByteFlag(21, 1); }
  void SetPublishItems(bool v) { SetByteFlag(21, 1, v); }
  bool GetShowPivotChartFilter() const { return GetByteFlag(21, 2); }
  void SetShowPivotChartFilter(bool v) { SetByteFlag(21, 2, v); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TBookExtRecord>(id_, Data); }
};

class TBookBoolRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t BookBoolId = Biff8Id::BookBool;
  TBookBoolRecord(int32_t id, std::vector<uint8_t> data);
  static TRecordPtr<TBookBoolRecord> CreateDefault() {
    return MakeRecord<TBookBoolRecord>(BookBoolId, std::vector<uint8_t>{0, 0});
  }
  bool GetSaveExternalLinkValues() const { return (GetWord(0) & 1) == 0; }
  void SetSaveExternalLinkValues(bool v) { SetFlag(1, !v); }
  // 0 the user decides, 1 never update, 2 always update.
  int32_t GetUpdateLinks() const { return (GetWord(0) >> 5) & 3; }
  // Modes other than 0..2 are ignored.
  void SetUpdateLinks(int32_t mode);
  bool GetFlag(uint16_t mask) const { return (GetWord(0) & mask) != 0; }
  void SetFlag(uint16_t mask, bool value) {
    SetWord(0, static_cast<uint16_t>(value ? (GetWord(0) | mask) : (GetWord(0) & ~mask)));
  }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TBookBoolRecord>(id_, Data); }
};

class TMTRSettingsRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t MtrSettingsId = Biff8Id::MtrSettings;
  // A thread count of 0 reads as 1.
  TMTRSettingsRecord(int32_t id, std::vector<uint8_t> data);
  static TRecordPtr<TMTRSettingsRecord> CreateDefault();
  // 0 not multi-threaded, -1 as many threads as processors, else the thread count.
  int32_t GetRecalcThreads() const;
  // 0 off, -1 automatic, else that many threads (at most 1024).
  void SetRecalcThreads(int32_t threads);
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TMTRSettingsRecord>(id_, Data);
  }
};

// A future record with one 32-bit flag at offset 12.
class TFrtFlagRecord : public TxBaseRecord {
 public:
  TFrtFlagRecord(int32_t id, std::vector<uint8_t> data);
  uint32_t Flag() const { return GetCardinal(12); }
  void SetFlagValue(uint32_t v) { SetCardinal(12, v); }

 protected:
  static std::vector<uint8_t> Default(int32_t id, uint32_t flag);
};

class TForceFullCalculationRecord final : public TFrtFlagRecord {
 public:
  static constexpr int32_t ForceFullCalculationId = Biff8Id::ForceFullCalculation;
  using TFrtFlagRecord::TFrtFlagRecord;
  static TRecordPtr<TForceFullCalculationRecord> CreateDefault() {
    return MakeRecord<TForceFullCalculationRecord>(ForceFullCalculationId,
                                                   Default(ForceFullCalculationId, 0));
  }
  bool GetForceFullCalculation() const { return Flag() == 1; }
  void SetForceFullCalculation(bool v) { SetFlagValue(v ? 1 : 0); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TForceFullCalculationRecord>(id_, Data);
  }
};

class TCompressPicturesRecord final : public TFrtFlagRecord {
 public:
  static constexpr int32_t CompressPicturesId = Biff8Id::CompressPictures;
  using TFrtFlagRecord::TFrtFlagRecord;
  static TRecordPtr<TCompressPicturesRecord> CreateDefault() {
    return MakeRecord<TCompressPicturesRecord>(CompressPicturesId, Default(CompressPicturesId, 1));
  }
  bool GetAutoCompressPictures() const { return Flag() == 1; }
  void SetAutoCompressPictures(bool v) { SetFlagValue(v ? 1 : 0); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TCompressPicturesRecord>(id_, Data);
  }
};

class TCompat12Record final : public TFrtFlagRecord {
 public:
  static constexpr int32_t Compat12Id = Biff8Id::Compat12;
  using TFrtFlagRecord::TFrtFlagRecord;
  static TRecordPtr<TCompat12Record> CreateDefault() {
    return MakeRecord<TCompat12Record>(Compat12Id, Default(Compat12Id, 0));
  }
  bool GetCheckCompatibility() const { return Flag() == 0; }
  void SetCheckCompatibility(bool v) { SetFlagValue(v ? 0 : 1); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TCompat12Record>(id_, Data); }
};

}  // namespace workbook
