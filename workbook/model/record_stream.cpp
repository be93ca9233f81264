#include "workbook/model/record_stream.h"

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

int32_t TBiffRecordStream::PeekId() const {
  if (pos_ + 2 > size_) return -1;
  return data_[pos_] | (data_[pos_ + 1] << 8);
}

int32_t TBiffRecordStream::Next(std::vector<uint8_t>& data, TContinueRecord*& chain) {
  chain = nullptr;
  if (AtEnd()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TRecordHeader h = TRecordHeader::Read(data_ + pos_, size_ - pos_);
  pos_ += TRecordHeader::ByteSize;
  data = ReadRecordData(h, data_ + pos_, size_ - pos_);
  pos_ += data.size();
  TContinueRecord* last = nullptr;
  while (PeekId() == XlsConsts::ContinueId) {
    TRecordHeader ch = TRecordHeader::Read(data_ + pos_, size_ - pos_);
    pos_ += TRecordHeader::ByteSize;
    std::vector<uint8_t> cd;
    try {
      cd = ReadRecordData(ch, data_ + pos_, size_ - pos_);
    } catch (...) {
      TBaseRecord::FreeRecord(chain);
      chain = nullptr;
      throw;
    }
    pos_ += cd.size();
    auto* c = new TContinueRecord(std::move(cd));
    if (!chain)
      chain = c;
    else
      last->AddContinue(c);
    last = c;
  }
  return h.Id;
}

}  // namespace workbook
