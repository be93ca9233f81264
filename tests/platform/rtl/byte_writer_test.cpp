// Little-endian values appended to a buffer, and read back through the reader.
#include "platform/rtl/byte_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

TEST(ByteWriter, AppendsEachWidthLowByteFirst) {
  std::vector<uint8_t> out{0xEE};  // what is there stays in front
  rtl::AppendLE<uint8_t>(out, 0x7F);
  int32_t wide = 0x12345;              // not a constant, so that the narrowing is the writer's
  rtl::AppendLE<uint16_t>(out, wide);  // a wider value keeps its low bytes
  rtl::AppendLE<int16_t>(out, -2);
  rtl::AppendLE<uint32_t>(out, 0x0A0B0C0Du);
  rtl::AppendLE<int64_t>(out, -0x0102030405060708LL);
  rtl::AppendLE<double>(out, 1.5);
  const std::vector<uint8_t> want{0xEE, 0x7F, 0x45, 0x23, 0xFE, 0xFF, 0x0D, 0x0C, 0x0B,
                                  0x0A, 0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE,  // two's complement
                                  0,    0,    0,    0,    0,    0,    0xF8, 0x3F};
  EXPECT_EQ(out, want);

  rtl::ByteReader r(out);
  r.Skip(1);
  EXPECT_EQ(r.U8(), 0x7F);
  EXPECT_EQ(r.U16(), 0x2345);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U32(), 0x0A0B0C0Du);
  EXPECT_EQ(r.I64(), -0x0102030405060708LL);
  EXPECT_EQ(r.F64(), 1.5);
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteWriter, BigEndianStoresPutTheHighByteFirst) {
  uint8_t b[12] = {};
  rtl::StoreBE<uint32_t>(b, 0x01020304u);
  rtl::StoreBE<uint64_t>(b + 4, 0x1112131415161718ull);
  const uint8_t want[12] = {1, 2, 3, 4, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  EXPECT_TRUE(std::equal(std::begin(b), std::end(b), std::begin(want)));
  EXPECT_EQ(rtl::LoadBE<uint64_t>(b + 4), 0x1112131415161718ull);
}

TEST(ByteWriter, TextGoesAsTwoBytesACodeUnit) {
  std::vector<uint8_t> out;
  rtl::AppendUtf16LE(out, u"A\u00E9\u20AC\U0001F600");  // the last one a surrogate pair
  const std::vector<uint8_t> want{0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(out, want);
  rtl::AppendUtf16LE(out, u"");
  EXPECT_EQ(out.size(), want.size());
}

}  // namespace
