/*
 * Cuts a BIFF8 byte stream into records: the position moves past each header and its data in turn,
 * so a call starts where the last one stopped.
 */
#include "workbook/model/record_stream.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

int32_t TBiffRecordStream::PeekId() const {
  if (pos_ + 2 > size_) return -1;
  return rtl::LoadLE<uint16_t>(data_ + pos_);
}

int32_t TBiffRecordStream::Next(std::vector<uint8_t>& data, TContinueChain& chain) {
  chain = nullptr;
  if (AtEnd()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TRecordHeader h = TRecordHeader::Read(data_ + pos_, size_ - pos_);
  pos_ += TRecordHeader::ByteSize;
  data = ReadRecordData(h, data_ + pos_, size_ - pos_);
  pos_ += data.size();
  TChainBuilder links;
  // PeekId gives -1 when fewer than two bytes are left, which never matches, so the loop also
  // stops at the end.
  while (PeekId() == XlsConsts::ContinueId) {
    TRecordHeader ch = TRecordHeader::Read(data_ + pos_, size_ - pos_);
    pos_ += TRecordHeader::ByteSize;
    std::vector<uint8_t> cd = ReadRecordData(ch, data_ + pos_, size_ - pos_);
    pos_ += cd.size();
    links.Append(MakeRecord<TContinueRecord>(std::move(cd)));
  }
  chain = links.Take();
  return h.Id;
}

}  // namespace workbook
