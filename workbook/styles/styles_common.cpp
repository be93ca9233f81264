/*
 * Reads bytes, doubles and strings from little-endian record bodies, checking that the characters
 * fit before they are copied. ReadBiff8String moves the caller's offset along as it goes, so
 * consecutive fields can be read in turn. The read-only record's save method raises an internal
 * error.
 */
#include "workbook/styles/styles_common.h"

#include <cstring>

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook::styles_detail {

namespace {
void Need(const Bytes& data, int64_t offset, int64_t count) {
  // A negative count is refused before the cast, which would turn it into a huge unsigned value.
  if (count < 0 || !rtl::BytesFit(data.size(), offset, static_cast<size_t>(count))) RaiseRangeError();
}
}  // namespace

uint8_t Byte(const Bytes& data, int64_t offset) { return ReadLE<uint8_t>(data, offset); }
double Double(const Bytes& data, int64_t offset) { return ReadLE<double>(data, offset); }

std::u16string ReadUtf16(const Bytes& data, int64_t offset, int64_t count) {
  // Checked before reserve, so a false length raises instead of allocating.
  Need(data, offset, count * 2);
  std::u16string s;
  s.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) s.push_back(rtl::LoadLE<char16_t>(data.data() + offset + 2 * i));
  return s;
}

std::u16string ReadBiff8String(const Bytes& data, int64_t& offset, bool longCount) {
  int64_t count;
  if (longCount) {
    count = ReadLE<uint16_t>(data, offset);
    offset += 2;
  } else {
    count = Byte(data, offset);
    offset += 1;
  }
  const uint8_t options = Byte(data, offset);
  offset += 1;
  // The optional counts precede the characters, but their blocks follow them.
  int64_t runs = 0, extension = 0;
  if (options & 0x08) {
    runs = ReadLE<uint16_t>(data, offset);
    offset += 2;
  }
  if (options & 0x04) {
    extension = ReadLE<uint32_t>(data, offset);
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
  // Runs take 4 bytes each: 2 runs and a 10-byte extension skip 18 bytes.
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
