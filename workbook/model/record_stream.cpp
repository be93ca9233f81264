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
  // The chain is owned here until it is complete: a broken CONTINUE frees what was read before it.
  TRecordPtr<TContinueRecord> head;
  TContinueRecord* last = nullptr;
  while (PeekId() == XlsConsts::ContinueId) {
    TRecordHeader ch = TRecordHeader::Read(data_ + pos_, size_ - pos_);
    pos_ += TRecordHeader::ByteSize;
    std::vector<uint8_t> cd = ReadRecordData(ch, data_ + pos_, size_ - pos_);
    pos_ += cd.size();
    TRecordPtr<TContinueRecord> c(new TContinueRecord(std::move(cd)));
    TContinueRecord* added = c.get();
    if (!head)
      head = std::move(c);
    else
      last->AddContinue(c.release());  // the tail has no chain yet: AddContinue accepts it
    last = added;
  }
  chain = head.release();
  return h.Id;
}

}  // namespace workbook
