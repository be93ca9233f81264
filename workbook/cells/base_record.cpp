#include "workbook/cells/base_record.h"

#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TxBaseRecord::TxBaseRecord(int32_t id, std::vector<uint8_t> data, TContinueRecord*& chain)
    : Data(std::move(data)), id_(id), continue_(chain) {
  chain = nullptr;
}

TxBaseRecord::TxBaseRecord(int32_t id, std::vector<uint8_t> data) : Data(std::move(data)), id_(id) {}

TxBaseRecord::~TxBaseRecord() {
  TContinueRecord* link = continue_;
  continue_ = nullptr;
  while (link) {
    TContinueRecord* next = link->continue_;
    link->continue_ = nullptr;
    link->Release();
    link = next;
  }
}

std::vector<uint8_t> TxBaseRecord::CopyDataRange(int64_t offset, int64_t count) const {
  if (offset < 0 || count < 0 || offset > DataSize() || count > DataSize() - offset) RaiseRangeError();
  return std::vector<uint8_t>(Data.begin() + offset, Data.begin() + offset + count);
}

void TxBaseRecord::AddContinue(TContinueRecord* record) {
  if (continue_) RaiseCoreError(TCoreError::InternalError);
  continue_ = record;
}

TContinueRecord* TxBaseRecord::LastContinue() const {
  TContinueRecord* link = continue_;
  while (link && link->continue_) link = link->continue_;
  return link;
}

TRecordPtr<TBaseRecord> TxBaseRecord::CopyTo(TRecordCopyContext*) const {
  TRecordPtr<TBaseRecord> copy = NewInstanceCopy();
  auto* x = static_cast<TxBaseRecord*>(copy.get());
  x->id_ = id_;
  x->Data = Data;
  // The chain is copied link by link, without recursion.
  TxBaseRecord* tail = x;
  for (const TContinueRecord* link = continue_; link; link = link->continue_) {
    auto c = RecordAs<TContinueRecord>(link->NewInstanceCopy());
    c->id_ = link->id_;
    c->Data = link->Data;
    tail->continue_ = c.release();
    tail = tail->continue_;
  }
  return copy;
}

void TxBaseRecord::WriteRecord(IRecordWriter& writer) const {
  writer.WriteHeader(id_, static_cast<int32_t>(Data.size()));
  if (!Data.empty()) writer.WriteBytes(Data.data(), Data.size());
}

void TxBaseRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  WriteRecord(writer);
  for (const TContinueRecord* link = continue_; link; link = link->continue_) link->WriteRecord(writer);
}

int64_t TxBaseRecord::TotalSize() const {
  int64_t total = DataSize() + TRecordHeader::ByteSize;
  for (const TContinueRecord* link = continue_; link; link = link->continue_)
    total += link->DataSize() + TRecordHeader::ByteSize;
  return total;
}

int64_t TxBaseRecord::TotalSizeNoHeaders() const {
  int64_t total = DataSize();
  for (const TContinueRecord* link = continue_; link; link = link->continue_) total += link->DataSize();
  return total;
}

TRecordHeader TRecordHeader::Read(const uint8_t* data, size_t available) {
  if (!data || available < static_cast<size_t>(ByteSize))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TRecordHeader h;
  h.Id = static_cast<uint16_t>(data[0] | (data[1] << 8));
  h.Size = static_cast<uint16_t>(data[2] | (data[3] << 8));
  return h;
}

int32_t TRecordHeader::CheckedSize() const {
  if (Size > XlsConsts::MaxRecordDataSize) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return Size;
}

std::vector<uint8_t> ReadRecordData(const TRecordHeader& header, const uint8_t* data, size_t available) {
  const int32_t size = header.CheckedSize();
  if (static_cast<size_t>(size) > available || (size > 0 && !data))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return std::vector<uint8_t>(data, data + size);
}

void TPxlStream::Put(const uint8_t* data, int64_t count) {
  if (count <= 0) return;
  if (stream_.Write(data, count) != count) throw EWriteError("Stream write error");
}

void TPxlStream::WriteByte(uint8_t value) { Put(&value, 1); }

void TPxlStream::WriteBytes(const std::vector<uint8_t>& data, int64_t offset, int64_t count) {
  if (count == 0) return;
  const int64_t size = static_cast<int64_t>(data.size());
  if (offset < 0 || offset >= size || count < 0 || count > size - offset) RaiseRangeError();
  Put(data.data() + offset, count);
}

void TPxlStream::WriteWord(uint16_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  Put(b, 2);
}

namespace {
std::vector<uint8_t> Utf16Le(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(uint8_t(c >> 8));
  }
  return bytes;
}
}  // namespace

void TPxlStream::WriteShortWideString(std::u16string_view text) {
  if (text.size() > 255) RaiseRangeError();
  WriteByte(static_cast<uint8_t>(text.size()));
  auto bytes = Utf16Le(text);
  Put(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TPxlStream::WriteWideString(std::u16string_view text) {
  if (text.size() > 65535) RaiseRangeError();
  WriteWord(static_cast<uint16_t>(text.size()));
  auto bytes = Utf16Le(text);
  Put(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace workbook
