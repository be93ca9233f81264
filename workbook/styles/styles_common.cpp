#include "workbook/styles/styles_common.h"

#include <cstring>

#include "workbook/foundations/platform_errors.h"

namespace workbook::styles_detail {

namespace {
void Need(const Bytes& data, int64_t offset, int64_t count) {
  if (offset < 0 || count < 0 || offset > static_cast<int64_t>(data.size()) ||
      static_cast<int64_t>(data.size()) - offset < count)
    RaiseRangeError();
}
}  // namespace

uint8_t Byte(const Bytes& data, int64_t offset) {
  Need(data, offset, 1);
  return data[static_cast<size_t>(offset)];
}

uint16_t Word(const Bytes& data, int64_t offset) {
  Need(data, offset, 2);
  const size_t o = static_cast<size_t>(offset);
  return static_cast<uint16_t>(data[o] | (data[o + 1] << 8));
}

uint32_t DWord(const Bytes& data, int64_t offset) {
  Need(data, offset, 4);
  const size_t o = static_cast<size_t>(offset);
  return uint32_t(data[o]) | (uint32_t(data[o + 1]) << 8) | (uint32_t(data[o + 2]) << 16) |
         (uint32_t(data[o + 3]) << 24);
}

double Double(const Bytes& data, int64_t offset) {
  Need(data, offset, 8);
  uint64_t bits = uint64_t(DWord(data, offset)) | (uint64_t(DWord(data, offset + 4)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::u16string ReadUtf16(const Bytes& data, int64_t offset, int64_t count) {
  Need(data, offset, count * 2);
  std::u16string s;
  s.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) s.push_back(static_cast<char16_t>(Word(data, offset + 2 * i)));
  return s;
}

std::u16string ReadBiff8String(const Bytes& data, int64_t& offset, bool longCount) {
  int64_t count;
  if (longCount) {
    count = Word(data, offset);
    offset += 2;
  } else {
    count = Byte(data, offset);
    offset += 1;
  }
  const uint8_t options = Byte(data, offset);
  offset += 1;
  int64_t runs = 0, extension = 0;
  if (options & 0x08) {
    runs = Word(data, offset);
    offset += 2;
  }
  if (options & 0x04) {
    extension = DWord(data, offset);
    offset += 4;
  }
  std::u16string s;
  if (options & 0x01) {
    s = ReadUtf16(data, offset, count);
    offset += count * 2;
  } else {
    Need(data, offset, count);
    s.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
      s.push_back(static_cast<char16_t>(data[static_cast<size_t>(offset + i)]));
    offset += count;
  }
  offset += runs * 4 + extension;
  return s;
}

}  // namespace workbook::styles_detail

#include "workbook/foundations/messages.h"

namespace workbook {
void TReadOnlyRecord::SaveToStream(IRecordWriter&, TRecordSaveContext*) const {
  RaiseCoreError(TCoreError::InternalError);
}
}  // namespace workbook
