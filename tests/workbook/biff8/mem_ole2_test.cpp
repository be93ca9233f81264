// The in-memory record writer: little-endian records, the BIFF8 row and column limits, byte-array
// writes with their range checks, and the stream it writes into.
#include "workbook/biff8/mem_ole2.h"

#include <gtest/gtest.h>

#include <vector>

#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;

namespace {

// Gives the error code of the adapter exception thrown by f, or -1 when f returns normally, so a
// code of 0 still means it threw. Other exception types pass through and fail the test.
template <class F>
int32_t XlsError(F f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return -1;
}

}  // namespace

TEST(MemOle2, WritesLittleEndianValues) {
  MemOle2 m;
  m.WriteHeader(440, 300);
  m.WriteRow(65535);
  m.WriteCol(255);
  m.WriteColByte(7);
  m.WriteByte(0xAB);
  m.WriteWord(0x1234);
  m.WriteCardinal(0xDEADBEEF);
  m.WriteInteger(-2);
  const uint8_t raw[] = {9, 8};
  m.WriteRaw(raw, 2);
  // The header is 440 (B8 01) then 300 (2C 01). WriteCol stores 255 in two bytes, FF 00, while
  // WriteColByte stores 7 in one; -2 becomes FE FF FF FF.
  EXPECT_EQ(m.GetBytes(), (TBytes{0xB8, 0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 7,    0xAB, 0x34,
                                  0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF, 9,    8}));
  EXPECT_EQ(m.Position(), 22);
  EXPECT_EQ(m.Size(), 22);
  EXPECT_TRUE(m.FileName().empty());
  EXPECT_EQ(m.EncryptionData().Engine(), nullptr);
}

TEST(MemOle2, RowAndColumnLimits) {
  MemOle2 m;
  EXPECT_EQ(XlsError([&] { m.WriteRow(65536); }), 49);
  EXPECT_EQ(XlsError([&] { m.WriteRow(-1); }), 49);
  EXPECT_EQ(XlsError([&] { m.WriteCol(256); }), 50);
  // The one-byte form must refuse 256 too, since its low byte alone would read as column 0.
  EXPECT_EQ(XlsError([&] { m.WriteColByte(256); }), 50);
  // The message names the 1-based row or column.
  try {
    m.WriteRow(65536);
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.Message(),
              u"Too many rows (65537): The maximum number of rows supported by this file format is 65536.");
  }
  EXPECT_EQ(m.Size(), 0);  // nothing written by a refused value
}

TEST(MemOle2, ByteArraysAndTheirRanges) {
  MemOle2 m;
  const TBytes empty, bytes{1, 2, 3, 4};
  m.WriteBytes(empty, 0);  // count 0 writes nothing, even for an empty array
  m.WriteBytesAt(bytes, 9, 0);
  EXPECT_EQ(m.Size(), 0);
  EXPECT_THROW(m.WriteBytes(empty, 1), ERangeError);
  // Offset 4 is already one past the last byte; below, offset 2 is valid but 2 + 3 = 5 exceeds the
  // 4 bytes.
  EXPECT_THROW(m.WriteBytesAt(bytes, 4, 1), ERangeError);
  EXPECT_THROW(m.WriteBytesAt(bytes, 2, 3), ERangeError);
  m.WriteBytes(bytes, 2);
  m.WriteBytesAt(bytes, 2, 2);
  m.WriteRawBytesAt(bytes, 3, 1);
  // Bytes 1 2, then 3 4, then the 4 at index 3; the refused writes above left nothing behind.
  EXPECT_EQ(m.GetBytes(), (TBytes{1, 2, 3, 4, 4}));
  TBytes into(7, 0);
  // The 5 bytes land at offset 2 and exactly fill the 7; at offset 1 they would need 6, so an
  // array of 5 is refused.
  m.CopyTo(into, 2);
  EXPECT_EQ(into, (TBytes{0, 0, 1, 2, 3, 4, 4}));
  TBytes tooShort(5, 0);
  EXPECT_THROW(m.CopyTo(tooShort, 1), ERangeError);
}

TEST(MemOle2, CallersStreamOutlivesTheWriter) {
  TMemoryStream stream;
  {
    auto m = MemOle2::CreateOnStream(stream);
    m->WriteWord(0x0102);
    EXPECT_EQ(m->GetBytes(), (TBytes{2, 1}));
  }
  // The writer is destroyed by now, yet the caller's stream still holds its bytes.
  EXPECT_EQ(stream.Bytes(), (TBytes{2, 1}));
  TBytes data{5, 6};
  TReadOnlyMemoryStream readOnly(data);
  auto other = MemOle2::CreateOnStream(readOnly);
  EXPECT_EQ(XlsError([&] { other->GetBytes(); }), 0);  // not a memory stream
}
