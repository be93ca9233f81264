/*
 * Builds and edits workbook settings records whose values stay in the raw record bytes, so getters
 * decode fixed offsets and setters write them in place. Constructors that pad short data with
 * zeros make those offsets valid for later calls; the other setters check the length themselves.
 */
#include "workbook/model/workbook_settings_records.h"

#include <algorithm>

#include "workbook/foundations/messages.h"

namespace workbook {

namespace {
std::vector<uint8_t> PaddedRecord(std::vector<uint8_t> data, size_t size) {
  if (data.size() < size) data.resize(size, 0);
  return data;
}
}  // namespace

TRecordPtr<TRecalcIdRecord> TRecalcIdRecord::CreateWithCalcId(uint32_t calcId) {
  auto r = MakeRecord<TRecalcIdRecord>(RecalcIdId, std::vector<uint8_t>(8, 0));
  r->SetCalcId(calcId);
  return r;
}

void TRecalcIdRecord::SetCalcId(uint32_t calcId) {
  // Bytes 4 to 7 must exist before the value is written, so a short record is extended and given
  // its id at offset 0.
  if (Data.size() < 8) {
    Data.resize(8, 0);
    SetWord(0, RecalcIdId);
  }
  SetCardinal(4, calcId);
}

// Versions 2 and 9 share one id. A version outside 2 to 9 raises InternalError.
uint32_t TRecalcIdRecord::CalcIdOfVersion(int32_t version) {
  switch (version) {
    case 2:
    case 9:
      return 191029;
    case 3:
      return 114210;
    case 4:
      return 125725;
    case 5:
      return 145621;
    case 6:
      return 152511;
    case 7:
      return 171027;
    case 8:
      return 179021;
    default:
      RaiseCoreError(TCoreError::InternalError);
  }
}

TRecordPtr<TBookExtRecord> TBookExtRecord::CreateDefault() {
  std::vector<uint8_t> d(22, 0);
  auto r = MakeRecord<TBookExtRecord>(BookExtId, std::move(d));
  r->SetWord(0, BookExtId);
  // This 22 is the size of the data allocated above, so the two must change together.
  r->SetCardinal(12, 22);
  r->Data[20] = 2;
  return r;
}

void TBookExtRecord::SetFlag(int32_t bit, bool value) {
  // The flag word occupies bytes 16 and 17. A shorter record is left unchanged, not extended.
  if (Data.size() < 18) return;
  const uint16_t w = GetWord(16);
  SetWord(16, static_cast<uint16_t>(value ? (w | (1u << bit)) : (w & ~(1u << bit))));
}

void TBookExtRecord::SetByteFlag(size_t offset, int32_t bit, bool value) {
  if (offset >= Data.size()) return;
  Data[offset] = static_cast<uint8_t>(value ? (Data[offset] | (1u << bit)) : (Data[offset] & ~(1u << bit)));
}

TBookBoolRecord::TBookBoolRecord(int32_t id, std::vector<uint8_t> data)
    : TxBaseRecord(id, PaddedRecord(std::move(data), 2)) {}

void TBookBoolRecord::SetUpdateLinks(int32_t mode) {
  // The mode occupies bits 5 and 6, and other values are ignored. Mode 2 turns 0x61 into 0x01 |
  // 0x40 = 0x41.
  if (mode < 0 || mode > 2) return;
  Data[0] = static_cast<uint8_t>((Data[0] & ~0x60) | (mode << 5));
}

TMTRSettingsRecord::TMTRSettingsRecord(int32_t id, std::vector<uint8_t> data)
    : TxBaseRecord(id, PaddedRecord(std::move(data), 24)) {
  // A stored count of 0 becomes 1, because GetRecalcThreads already uses 0 for a record whose
  // field at offset 12 is not 1.
  if (Data[20] == 0 && Data[21] == 0) Data[20] = 1;
}

TRecordPtr<TMTRSettingsRecord> TMTRSettingsRecord::CreateDefault() {
  std::vector<uint8_t> d(24, 0);
  d[0] = static_cast<uint8_t>(MtrSettingsId & 0xFF);
  d[1] = static_cast<uint8_t>(MtrSettingsId >> 8);
  d[12] = 1;
  d[20] = 1;
  return MakeRecord<TMTRSettingsRecord>(MtrSettingsId, std::move(d));
}

// The result has three forms, which SetRecalcThreads writes back: 0 when the field at 12 is not 1,
// -1 when only the field at 16 is not 1, otherwise the explicit count.
int32_t TMTRSettingsRecord::GetRecalcThreads() const {
  if (GetCardinal(12) != 1) return 0;
  if (GetCardinal(16) != 1) return -1;
  return GetWord(20);
}

void TMTRSettingsRecord::SetRecalcThreads(int32_t threads) {
  if (threads == 0) {
    SetCardinal(12, 0);
    SetCardinal(16, 0);
    SetCardinal(20, 1);
  } else if (threads == -1) {
    SetCardinal(12, 1);
    SetCardinal(16, 0);
    SetCardinal(20, 1);
  } else {
    SetCardinal(12, 1);
    SetCardinal(16, 1);
    // Explicit counts are limited to 1 to 1024, so 5000 is stored as 1024 and -5 as 1.
    SetCardinal(20, static_cast<uint32_t>(std::clamp(threads, 1, 1024)));
  }
}

TFrtFlagRecord::TFrtFlagRecord(int32_t id, std::vector<uint8_t> data)
    : TxBaseRecord(id, PaddedRecord(std::move(data), 16)) {}

std::vector<uint8_t> TFrtFlagRecord::Default(int32_t id, uint32_t flag) {
  std::vector<uint8_t> d(16, 0);
  d[0] = static_cast<uint8_t>(id & 0xFF);
  d[1] = static_cast<uint8_t>(id >> 8);
  // Only the low byte of the flag is stored, so it must fit in 8 bits.
  d[12] = static_cast<uint8_t>(flag);
  return d;
}

}  // namespace workbook
