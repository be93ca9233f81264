/*
 * Steps and stores little-endian numbers inside record bytes, and measures and decodes BIFF8
 * strings. Reading, appending and sizing a string all start in MeasureString, which walks the
 * string's header and checks that the whole string fits, so the copy loops that follow need no
 * checks of their own. The vector overloads of the counters and string functions end in the
 * pointer forms, after a range check or with the vector's size passed along.
 */
#include "xls_compact/vocabulary/biff_buffer.h"

#include "platform/rtl/byte_reader.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// Takes no arguments so that it can be handed to rtl::WriteLE as its overrun callback.
void RaiseReadingRecord() { RaiseMessage(ErrReadingRecord); }

namespace {

// The offset is tested first because bufferSize - offset would wrap if it were larger. With 10
// bytes, offset 9 and count 2 raise since only 1 byte is left; offset 10 with count 0 passes.
void CheckRange(size_t bufferSize, size_t offset, size_t count) {
  if (offset > bufferSize || count > bufferSize - offset) RaiseReadingRecord();
}

// Callers pass the sum in 64 bits, so 65535 + 1 arrives as 65536 and not as 0. The maximum must
// itself fit the counter's field, because callers narrow the value after this check.
void CheckCounter(int64_t newValue, int32_t maximum) {
  if (newValue < 0 || newValue > maximum) RaiseMessage(ErrTooManyEntries, {newValue, maximum});
}

struct StringLayout {
  uint64_t count = 0;  // characters
  bool wide = false;
  uint64_t charsPos = 0;   // offset of the first character
  uint64_t totalSize = 0;  // bytes from the string's offset
};

// Finds where the characters start and how many bytes the string takes, without reading the
// characters. An 8-bit count of 3 with option byte 0x09 and one run has its characters at offset +
// 4 (1 count, 1 option, 2 run count) and a total of 4 + 6 + 4 = 14 bytes.
StringLayout MeasureString(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                           bool lengthGiven, uint32_t givenLength) {
  StringLayout l;
  uint64_t pos = offset;
  if (lengthGiven) {
    l.count = givenLength;
  } else if (twoByteLength) {
    CheckRange(bufferSize, offset, 2);
    l.count = rtl::LoadLE<uint16_t>(buffer + offset);
    pos += 2;
  } else {
    CheckRange(bufferSize, offset, 1);
    l.count = buffer[offset];
    pos += 1;
  }
  // The option byte is required even for a string of zero characters.
  CheckRange(bufferSize, pos, 1);
  uint8_t options = buffer[pos];
  pos += 1;
  l.wide = (options & 0x01) != 0;
  uint64_t runs = 0;
  uint64_t farEast = 0;
  // The run count comes before the far-east size, so these two blocks must keep their order.
  if (options & 0x08) {
    CheckRange(bufferSize, pos, 2);
    runs = rtl::LoadLE<uint16_t>(buffer + pos);
    pos += 2;
  }
  if (options & 0x04) {
    CheckRange(bufferSize, pos, 4);
    farEast = rtl::LoadLE<uint32_t>(buffer + pos);
    pos += 4;
  }
  l.charsPos = pos;
  // The sum is done in 64 bits, so large 32-bit counts and sizes from the record cannot wrap and
  // slip past the comparison below.
  uint64_t end = pos + (l.wide ? 2 * l.count : l.count) + 4 * runs + farEast;
  if (end > bufferSize) RaiseMessage(ErrReadingRecord);
  l.totalSize = end - offset;
  return l;
}

}  // namespace

void BiffSetWord(uint8_t* buffer, size_t offset, uint32_t value) {
  rtl::StoreLE<uint16_t>(buffer + offset, static_cast<uint16_t>(value));
}
void BiffSetDWord(uint8_t* buffer, size_t offset, uint32_t value) {
  rtl::StoreLE<uint32_t>(buffer + offset, value);
}

void BiffSetWord(ArrayOfByte& buffer, size_t offset, uint32_t value) {
  rtl::WriteLE<uint16_t>(buffer, static_cast<int64_t>(offset), static_cast<uint16_t>(value),
                         RaiseReadingRecord);
}
void BiffSetDWord(ArrayOfByte& buffer, size_t offset, uint32_t value) {
  rtl::WriteLE<uint32_t>(buffer, static_cast<int64_t>(offset), value, RaiseReadingRecord);
}

// The sum is checked before the store, so a refused change leaves the buffer as it was.
void BiffIncWordChecked(uint8_t* buffer, size_t offset, int32_t delta, int32_t maximum) {
  int64_t v = static_cast<int64_t>(rtl::LoadLE<uint16_t>(buffer + offset)) + delta;
  CheckCounter(v, maximum);
  BiffSetWord(buffer, offset, static_cast<uint32_t>(v));
}

void BiffIncByteChecked(uint8_t* buffer, size_t offset, int32_t delta, int32_t maximum) {
  int64_t v = static_cast<int64_t>(buffer[offset]) + delta;
  CheckCounter(v, maximum);
  buffer[offset] = static_cast<uint8_t>(v);
}

void IncWordChecked(uint16_t& value, int32_t delta, int32_t maximum) {
  int64_t v = static_cast<int64_t>(value) + delta;
  CheckCounter(v, maximum);
  value = static_cast<uint16_t>(v);
}

void BiffIncWordChecked(ArrayOfByte& buffer, size_t offset, int32_t delta, int32_t maximum) {
  CheckRange(buffer.size(), offset, 2);
  BiffIncWordChecked(buffer.data(), offset, delta, maximum);
}

void BiffIncByteChecked(ArrayOfByte& buffer, size_t offset, int32_t delta, int32_t maximum) {
  CheckRange(buffer.size(), offset, 1);
  BiffIncByteChecked(buffer.data(), offset, delta, maximum);
}

void BiffIncDWord(uint8_t* buffer, size_t offset, int32_t delta) {
  // Unsigned addition makes a negative delta work modulo 2^32: 5 plus -1 is 5 + 0xFFFFFFFF, which
  // wraps to 4.
  BiffSetDWord(buffer, offset, rtl::LoadLE<uint32_t>(buffer + offset) + static_cast<uint32_t>(delta));
}

void BiffIncDWord(ArrayOfByte& buffer, size_t offset, int32_t delta) {
  CheckRange(buffer.size(), offset, 4);
  BiffIncDWord(buffer.data(), offset, delta);
}

void IncWordClamped(uint16_t& value, int32_t delta, int32_t maximum, int32_t minimum) {
  int64_t v = static_cast<int64_t>(value) + delta;
  if (v > maximum) v = maximum;
  // The minimum is applied last, so it wins if the two limits ever cross.
  if (v < minimum) v = minimum;
  value = static_cast<uint16_t>(v);
}

size_t BiffStringSize(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                      bool lengthGiven, uint32_t givenLength) {
  return static_cast<size_t>(
      MeasureString(twoByteLength, buffer, bufferSize, offset, lengthGiven, givenLength).totalSize);
}

size_t BiffStringSize(bool twoByteLength, const ArrayOfByte& buffer, size_t offset, bool lengthGiven,
                      uint32_t givenLength) {
  return BiffStringSize(twoByteLength, buffer.data(), buffer.size(), offset, lengthGiven, givenLength);
}

void BiffReadString(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                    bool lengthGiven, uint32_t givenLength, std::u16string& text, size_t& byteSize) {
  // Measuring comes before the allocation, so a count larger than the buffer raises here and
  // cannot cause a huge resize.
  StringLayout l = MeasureString(twoByteLength, buffer, bufferSize, offset, lengthGiven, givenLength);
  std::u16string result;
  result.resize(static_cast<size_t>(l.count));
  const uint8_t* p = buffer + l.charsPos;
  if (l.wide) {
    for (size_t i = 0; i < result.size(); ++i) result[i] = rtl::LoadLE<char16_t>(p + 2 * i);
  } else {
    for (size_t i = 0; i < result.size(); ++i) result[i] = static_cast<char16_t>(p[i]);
  }
  // The outputs are set only after decoding has finished; an error raised earlier leaves text and
  // byteSize unchanged.
  text = std::move(result);
  byteSize = static_cast<size_t>(l.totalSize);
}

void BiffAppendString(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                      std::u16string& text, size_t& byteSize) {
  const StringLayout l = MeasureString(twoByteLength, buffer, bufferSize, offset, false, 0);
  const size_t at = text.size();
  text.resize(at + static_cast<size_t>(l.count));
  const uint8_t* p = buffer + l.charsPos;
  // Taken after the resize, which may move the text's storage.
  char16_t* out = text.data() + at;
  if (l.wide) {
    for (size_t i = 0; i < l.count; ++i) out[i] = rtl::LoadLE<char16_t>(p + 2 * i);
  } else {
    for (size_t i = 0; i < l.count; ++i) out[i] = static_cast<char16_t>(p[i]);
  }
  byteSize = static_cast<size_t>(l.totalSize);
}

void BiffReadString(bool twoByteLength, const ArrayOfByte& buffer, size_t offset, bool lengthGiven,
                    uint32_t givenLength, std::u16string& text, size_t& byteSize) {
  BiffReadString(twoByteLength, buffer.data(), buffer.size(), offset, lengthGiven, givenLength, text,
                 byteSize);
}

bool IsWideString(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0xFF) return true;
  return false;
}

// Lossless only when IsWideString is false for the text: U+0141 is cut to 0x41, an "A", where
// WideToCompressedAt would write "?".
std::string WideToCompressed(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(static_cast<uint8_t>(text[i]));
  return out;
}

void WideToCompressedAt(std::u16string_view text, uint8_t* buffer, size_t offset) {
  for (size_t i = 0; i < text.size(); ++i)
    buffer[offset + i] = text[i] > 0xFF ? static_cast<uint8_t>('?') : static_cast<uint8_t>(text[i]);
}

void WideToCompressedAt(std::u16string_view text, ArrayOfByte& buffer, size_t offset) {
  // One byte is written per character, so the character count is also the byte count to check.
  CheckRange(buffer.size(), offset, text.size());
  WideToCompressedAt(text, buffer.data(), offset);
}

std::u16string CompressedToWide(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  // The step through uint8_t stops sign extension where char is signed: byte 0xE9 must give
  // U+00E9, not U+FFE9.
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
  return out;
}

}  // namespace xls_compact
