/*
 * Exercises the byte-level helpers for BIFF records: little-endian numbers, checked and clamped
 * counters, string sizing and decoding, and conversion between 8-bit and 16-bit text. The tests
 * build small byte arrays by hand, call a helper at a given offset and compare the resulting
 * bytes, values or error text. Failures are observed through MessageOf, which turns a raised
 * exception into a comparable string. The tests share no state, so their order does not matter.
 */
#include "xls_compact/vocabulary/biff_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"

namespace xls_compact {
namespace {

// Catches rtl::Exception alone; another exception type escapes and fails the test. The "(no
// error)" result lets a table compare success and failure the same way.
std::string MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BiffBuffer, LittleEndianValues) {
  ArrayOfByte b(8, 0);
  BiffSetWord(b, 1, 0x12345);  // low 16 bits only
  BiffSetDWord(b, 3, 0xA1B2C3D4u);
  EXPECT_EQ(b, (ArrayOfByte{0, 0x45, 0x23, 0xD4, 0xC3, 0xB2, 0xA1, 0}));
  EXPECT_EQ(rtl::ReadLE<uint16_t>(b, 1, RaiseReadingRecord), 0x2345);
  EXPECT_EQ(rtl::ReadLE<uint32_t>(b, 3, RaiseReadingRecord), 0xA1B2C3D4u);
  // The low byte overflows, 0xD4 + 0x2C = 0x100, so the carry must reach the next byte: C3D4
  // becomes C400.
  BiffIncDWord(b, 3, 0x2C);
  EXPECT_EQ(rtl::ReadLE<uint32_t>(b, 3, RaiseReadingRecord), 0xA1B2C400u);
  // Four bytes from offset 5 would end at index 8, one past the last index, 7.
  EXPECT_EQ(MessageOf([&] { rtl::ReadLE<uint32_t>(b, 5, RaiseReadingRecord); }), "Error reading record");
  EXPECT_EQ(MessageOf([&] { BiffSetWord(b, 7, 1); }), "Error reading record");
}

TEST(BiffBuffer, CheckedCountersRaiseAndKeepTheValue) {
  struct Case {
    uint16_t start;
    int32_t delta;
    int32_t max;
    const char* message;  // nullptr: stored
    uint16_t result;
  };
  // The message shows the true sum, 65536 or -1, not one wrapped to 16 bits. The last case shows
  // that a value already above the maximum is refused even with a delta of 0.
  const Case cases[] = {
      {65534, 1, 65535, nullptr, 65535},
      {65534, 2, 65535, "Too many entries for this kind of record (65536 out of a maximum of 65535)", 65534},
      {3, -3, 100, nullptr, 0},
      {3, -4, 100, "Too many entries for this kind of record (-1 out of a maximum of 100)", 3},
      {10, 0, 5, "Too many entries for this kind of record (10 out of a maximum of 5)", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + c.delta);
    ArrayOfByte b(4, 0);
    BiffSetWord(b, 1, c.start);
    std::string m = MessageOf([&] { BiffIncWordChecked(b, 1, c.delta, c.max); });
    EXPECT_EQ(m, c.message ? c.message : "(no error)");
    EXPECT_EQ(rtl::ReadLE<uint16_t>(b, 1, RaiseReadingRecord), c.result);
    // Bytes 0 and 3 flank the word at offsets 1 and 2; a change here means a write outside it.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[3], 0);

    uint16_t v = c.start;
    EXPECT_EQ(MessageOf([&] { IncWordChecked(v, c.delta, c.max); }), m);
    EXPECT_EQ(v, c.result);
  }
  // The refused 250 + 6 must leave 250 behind, or the following + 5 would not land exactly on 255.
  ArrayOfByte b = {250};
  EXPECT_EQ(MessageOf([&] { BiffIncByteChecked(b, 0, 6, 255); }),
            "Too many entries for this kind of record (256 out of a maximum of 255)");
  EXPECT_EQ(b[0], 250);
  BiffIncByteChecked(b, 0, 5, 255);
  EXPECT_EQ(b[0], 255);
}

TEST(BiffBuffer, ClampedCounter) {
  struct Case {
    uint16_t start;
    int32_t delta;
    uint16_t result;
  };
  // The limits are 120 and 10: 150 drops to 120, 5 rises to 10, and 120 itself is kept.
  for (Case c : {Case{100, 50, 120}, Case{100, -95, 10}, Case{100, 5, 105}, Case{100, 20, 120}}) {
    uint16_t v = c.start;
    IncWordClamped(v, c.delta, 120, 10);
    EXPECT_EQ(v, c.result) << c.delta;
  }
}

// "abc" with a 16-bit count, in the four shapes a BIFF8 string can take.
TEST(BiffBuffer, StringSizesAndTexts) {
  struct Case {
    const char* what;
    ArrayOfByte bytes;
    size_t size;
  };
  // Sizes add up from a 2-byte count, an option byte and the characters. Option 0x08 adds a 2-byte
  // run count and 4 bytes per run; 0x04 adds a 4-byte length and that many trailing bytes. "both"
  // gives 9 + 2 + 4 + 4 + 2 = 21.
  const Case cases[] = {
      {"compressed", {3, 0, 0x00, 'a', 'b', 'c'}, 6},
      {"16-bit", {3, 0, 0x01, 'a', 0, 'b', 0, 'c', 0}, 9},
      {"rich, 2 runs", {3, 0, 0x08, 2, 0, 'a', 'b', 'c', 1, 0, 1, 0, 2, 0, 2, 0}, 6 + 2 + 8},
      {"far-east 10", {3, 0, 0x04, 10, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6 + 4 + 10},
      {"both", {3, 0, 0x0D, 1, 0, 2, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 9, 9, 9, 9, 7, 7}, 9 + 2 + 4 + 4 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArrayOfByte buf(c.bytes.size() + 1, 0xEE);  // the string starts at offset 1
    std::copy(c.bytes.begin(), c.bytes.end(), buf.begin() + 1);
    EXPECT_EQ(BiffStringSize(true, buf, 1, false, 0), c.size);
    std::u16string text;
    size_t size = 0;
    BiffReadString(true, buf, 1, false, 0, text, size);
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(size, c.size);
    // Every byte counts: one byte less is a read error, not a read past the buffer.
    ArrayOfByte cut(buf.begin(), buf.end() - 1);
    EXPECT_EQ(MessageOf([&] { BiffStringSize(true, cut, 1, false, 0); }), "Error reading record");
    EXPECT_EQ(MessageOf([&] { BiffReadString(true, cut, 1, false, 0, text, size); }), "Error reading record");
  }
}

TEST(BiffBuffer, StringLengthForms) {
  std::u16string text;
  size_t size = 0;
  ArrayOfByte one = {2, 0x01, 0xE9, 0x00, 0x3A, 0x04};  // 8-bit count, 16-bit characters
  BiffReadString(false, one, 0, false, 0, text, size);
  EXPECT_EQ(text, u"\u00e9\u043a");
  EXPECT_EQ(size, 6u);
  ArrayOfByte given = {0x00, 'x', 0xE9};  // the caller knows the count: only the option byte precedes
  BiffReadString(false, given, 0, true, 2, text, size);
  EXPECT_EQ(text, u"x\u00e9");
  EXPECT_EQ(size, 3u);
  // A count far beyond the record.
  ArrayOfByte huge = {0xFF, 0xFF, 0x01, 'a', 0};
  // 65535 wide characters need 131070 bytes, but two follow the header. Offsets 5 and 99, at and
  // beyond the buffer's end, must raise the same error.
  EXPECT_EQ(MessageOf([&] { BiffStringSize(true, huge, 0, false, 0); }), "Error reading record");
  EXPECT_EQ(MessageOf([&] { BiffStringSize(true, huge, 5, false, 0); }), "Error reading record");
  EXPECT_EQ(MessageOf([&] { BiffStringSize(true, huge, 99, false, 0); }), "Error reading record");
}

TEST(BiffBuffer, CompressedForms) {
  const std::u16string text = u"a\u00e9\u20ac";
  EXPECT_TRUE(IsWideString(text));
  EXPECT_FALSE(IsWideString(u"a\u00e9\u00ff"));
  // Here U+20AC keeps just its low byte, 0xAC, whereas WideToCompressedAt below writes '?' for it.
  EXPECT_EQ(WideToCompressed(text), std::string("a\xe9\xac"));
  ArrayOfByte b(5, 0);
  WideToCompressedAt(text, b, 1);
  EXPECT_EQ(b, (ArrayOfByte{0, 'a', 0xE9, '?', 0}));
  EXPECT_EQ(MessageOf([&] { WideToCompressedAt(text, b, 3); }), "Error reading record");
  // The explicit length 3 keeps the embedded zero, which would otherwise end the literal early.
  EXPECT_EQ(CompressedToWide(std::string("\xe9\x00\x7f", 3)), std::u16string(u"\u00e9\0\u007f", 3));
}

}  // namespace
}  // namespace xls_compact
