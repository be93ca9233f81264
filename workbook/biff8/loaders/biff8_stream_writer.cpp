/*
 * Lays out BIFF8 strings and record headers by appending to byte vectors held in memory.
 */
#include "workbook/biff8/loaders/biff8_stream_writer.h"

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr size_t kMaxBody = 8224;
}

void TBiff8Body::Characters(const std::u16string& text) {
  bool wide = false;
  // One option byte covers the whole string, so a single character above 0xFF makes each one take
  // two bytes; "é" (0xE9) alone still takes one.
  for (char16_t c : text) wide = wide || c > 0xFF;
  U8(wide ? 1 : 0);
  for (char16_t c : text) {
    if (wide)
      U16(c);
    else
      U8(static_cast<uint8_t>(c));
  }
}

void TBiff8Body::String16(const std::u16string& text) {
  const std::u16string kept = text.substr(0, 0xFFFF);
  U16(static_cast<uint16_t>(kept.size()));
  Characters(kept);
}

void TBiff8Body::String8(const std::u16string& text) {
  const std::u16string kept = text.substr(0, 0xFF);
  U8(static_cast<uint8_t>(kept.size()));
  Characters(kept);
}

void TBiff8StreamWriter::Record(uint16_t id, const uint8_t* body, size_t size) {
  // Checked before the header is appended, so a body that is too long leaves bytes_ unchanged.
  if (size > kMaxBody) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  rtl::AppendLE<uint16_t>(bytes_, id);
  rtl::AppendLE<uint16_t>(bytes_, static_cast<uint16_t>(size));
  if (size) bytes_.insert(bytes_.end(), body, body + size);
}

}  // namespace workbook
