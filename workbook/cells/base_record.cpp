/*
 * Keeps records as raw bytes with an owned chain of CONTINUE links, and copies, measures and
 * writes them. Chains are walked with loops instead of recursion, so their length does not affect
 * stack depth. Reading goes in two steps: TRecordHeader::Read decodes the id and size, then
 * ReadRecordData checks that size before copying the body. The Pocket Excel writer sends its
 * output through Put, which turns a short write into an exception.
 */
#include "workbook/cells/base_record.h"

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TxBaseRecord::TxBaseRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : Data(std::move(data)), id_(id), continue_(std::move(chain)) {}

TxBaseRecord::TxBaseRecord(int32_t id, std::vector<uint8_t> data) : Data(std::move(data)), id_(id) {}

TxBaseRecord::~TxBaseRecord() {
  // Each step detaches the next link before the current one goes, so no link frees a chain.
  TContinueChain link = std::move(continue_);
  while (link) {
    TContinueChain next = std::move(link->continue_);
    link = std::move(next);
  }
}

std::vector<uint8_t> TxBaseRecord::CopyDataRange(int64_t offset, int64_t count) const {
  // Comparing count with the space left avoids the overflow that offset + count could have. For 10
  // bytes, offset 8 with count 3 raises because only 2 remain, while offset 10 with count 0 gives
  // an empty result.
  if (offset < 0 || count < 0 || offset > DataSize() || count > DataSize() - offset) RaiseRangeError();
  return std::vector<uint8_t>(Data.begin() + offset, Data.begin() + offset + count);
}

void TxBaseRecord::AddContinue(TContinueChain chain) {
  if (continue_) RaiseBrokenInvariant();
  continue_ = std::move(chain);
}

TContinueRecord* TxBaseRecord::LastContinue() const {
  TContinueRecord* link = continue_.get();
  while (link && link->continue_) link = link->continue_.get();
  return link;
}

TContinueChain TxBaseRecord::CopyChain() const {
  TChainBuilder copy;
  // NewInstanceCopy leaves the chain out, so each link is copied once. CopyTo would copy the rest
  // of the chain again at every link.
  for (const TContinueRecord* link = Continue(); link; link = link->Continue())
    copy.Append(RecordAs<TContinueRecord>(link->NewInstanceCopy()));
  return copy.Take();
}

TRecordPtr<TBaseRecord> TxBaseRecord::CopyTo(TRecordCopyContext*) const {
  TRecordPtr<TBaseRecord> copy = NewInstanceCopy();
  // The cast relies on each override of NewInstanceCopy in a derived class returning a
  // TxBaseRecord or a class derived from it. Id, data and chain are then set here, whatever that
  // override filled in.
  auto* x = static_cast<TxBaseRecord*>(copy.get());
  x->id_ = id_;
  x->Data = Data;
  x->continue_ = CopyChain();
  return copy;
}

void TChainBuilder::Append(TContinueChain link) {
  if (!link) return;
  // Taken before the move, which leaves link empty.
  TContinueRecord* added = link.get();
  if (tail_)
    tail_->AddContinue(std::move(link));  // the tail has no chain: AddContinue takes the link
  else
    head_ = std::move(link);
  // An appended link may bring a chain of its own, so the tail moves to the end of that chain.
  // LastContinue gives nil for a single link, which is then the tail itself.
  TContinueRecord* last = added->LastContinue();
  tail_ = last ? last : added;
}

void TxBaseRecord::WriteRecord(IRecordWriter& writer) const {
  writer.WriteHeader(id_, static_cast<int32_t>(Data.size()));
  if (!Data.empty()) writer.WriteBytes(Data.data(), Data.size());
}

void TxBaseRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  WriteRecord(writer);
  // Calls WriteRecord on each link because SaveToStream would write the links after it a second
  // time.
  for (const TContinueRecord* link = Continue(); link; link = link->Continue()) link->WriteRecord(writer);
}

int64_t TxBaseRecord::TotalSize() const {
  // Every link adds its own 4-byte header: 10 bytes of data with one 6-byte link make 14 + 10 =
  // 24, against 16 without headers.
  int64_t total = DataSize() + TRecordHeader::ByteSize;
  for (const TContinueRecord* link = Continue(); link; link = link->Continue())
    total += link->DataSize() + TRecordHeader::ByteSize;
  return total;
}

int64_t TxBaseRecord::TotalSizeNoHeaders() const {
  int64_t total = DataSize();
  for (const TContinueRecord* link = Continue(); link; link = link->Continue()) total += link->DataSize();
  return total;
}

// Decodes only; the size is not compared with the limit until CheckedSize. Bytes 09 08 10 00 give
// Id 0x0809 and Size 16.
TRecordHeader TRecordHeader::Read(const uint8_t* data, size_t available) {
  if (!data || available < static_cast<size_t>(ByteSize))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TRecordHeader h;
  h.Id = rtl::LoadLE<uint16_t>(data);
  h.Size = rtl::LoadLE<uint16_t>(data + 2);
  return h;
}

int32_t TRecordHeader::CheckedSize() const {
  if (Size > XlsConsts::MaxRecordDataSize) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return Size;
}

// Here data points just past the header and available counts from there. A null pointer is
// accepted only for a size of 0.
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
  // Tested before the range check, so a zero count is accepted with any offset, even one outside
  // the array.
  if (count == 0) return;
  const int64_t size = static_cast<int64_t>(data.size());
  if (offset < 0 || offset >= size || count < 0 || count > size - offset) RaiseRangeError();
  Put(data.data() + offset, count);
}

void TPxlStream::WriteWord(uint16_t value) {
  uint8_t b[2];
  rtl::StoreLE<uint16_t>(b, value);
  Put(b, 2);
}

namespace {
std::vector<uint8_t> Utf16Le(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  rtl::AppendUtf16LE(bytes, text);
  return bytes;
}
}  // namespace

void TPxlStream::WriteShortWideString(std::u16string_view text) {
  // The limit counts UTF-16 code units, so a surrogate pair takes two. Checking first means a text
  // that is too long writes nothing at all.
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
