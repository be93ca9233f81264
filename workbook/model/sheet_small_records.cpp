/*
 * Builds, copies and writes small sheet-wide records. The GUTS and DEFAULTROWHEIGHT records keep
 * their bytes, padded on construction so that the word accessors at fixed offsets find data, while
 * the SYNC record holds two decoded fields and composes its bytes when saved. Copies are made from
 * the stored bytes or fields, and state outside the bytes has to be carried over by hand.
 */
#include "workbook/model/sheet_small_records.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"

namespace workbook {

namespace {
// Only ever grows the data: a longer body keeps its extra bytes.
std::vector<uint8_t> Padded(std::vector<uint8_t> data, size_t size) {
  if (data.size() < size) data.resize(size, 0);
  return data;
}
}  // namespace

TGutsRecord::TGutsRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, Padded(std::move(data), 8), std::move(chain)) {}

TRecordPtr<TGutsRecord> TGutsRecord::Create() {
  auto r = MakeRecord<TGutsRecord>(GutsId, std::vector<uint8_t>(8, 0), nullptr);
  r->NeedsRecalc = true;
  return r;
}

void TGutsRecord::SetLevels(int64_t sizeOffset, int64_t levelOffset, int32_t level) {
  if (level <= 0) {
    SetWord(sizeOffset, 0);
    SetWord(levelOffset, 0);
    return;
  }
  // Level 3 stores a size of 29 + 36 = 65 and a level word of 4; level 9 is cut to 7 and stores
  // 113 and 8.
  level = std::min(level, 7);
  SetWord(sizeOffset, static_cast<uint16_t>(29 + 12 * level));
  SetWord(levelOffset, static_cast<uint16_t>(level + 1));
}

TRecordPtr<TBaseRecord> TGutsRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TGutsRecord>(id_, Data, nullptr);
  // The flag is not part of Data, so the constructor cannot restore it.
  r->NeedsRecalc = NeedsRecalc;
  return r;
}

TDefaultRowHeightRecord::TDefaultRowHeightRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, Padded(std::move(data), 4), std::move(chain)) {}

TRecordPtr<TDefaultRowHeightRecord> TDefaultRowHeightRecord::Create() {
  auto r = MakeRecord<TDefaultRowHeightRecord>(DefaultRowHeightId, std::vector<uint8_t>(4, 0), nullptr);
  r->SetWord(2, 255);
  return r;
}

void TDefaultRowHeightRecord::SetHeight(int32_t h) {
  SetWord(2, static_cast<uint16_t>(h < 0 ? 0 : std::min(h, XlsConsts::MaxRowHeight)));
}

TRecordPtr<TBaseRecord> TDefaultRowHeightRecord::NewInstanceCopy() const {
  return MakeRecord<TDefaultRowHeightRecord>(id_, Data, nullptr);
}

TRecordPtr<TSyncRecord> TSyncRecord::CreateFromData(const std::vector<uint8_t>& data) {
  auto r = MakeRecord<TSyncRecord>();
  // Each field needs its own two bytes: three bytes of data set Row and leave Column at 0.
  if (data.size() >= 2) r->Row = rtl::LoadLE<uint16_t>(data.data());
  if (data.size() >= 4) r->Column = rtl::LoadLE<uint16_t>(data.data() + 2);
  return r;
}

TRecordPtr<TBaseRecord> TSyncRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TSyncRecord>();
  r->Row = Row;
  r->Column = Column;
  return r;
}

void TSyncRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  // The stored row, then the stored column.
  const uint8_t d[4] = {static_cast<uint8_t>(Row & 0xFF), static_cast<uint8_t>(Row >> 8),
                        static_cast<uint8_t>(Column & 0xFF), static_cast<uint8_t>(Column >> 8)};
  // The length must agree with TotalSizeNoHeaders (4) and, with the 4-byte header, TotalSize (8).
  writer.WriteHeader(SyncId, 4);
  writer.WriteBytes(d, 4);
}

}  // namespace workbook
