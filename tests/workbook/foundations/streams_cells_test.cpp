/*
 * Checks the buffered stream wrappers, the byte transfer helper, the bounds-checked byte
 * operations and the growing integer lists. The wrappers sit on CountingStream, a memory stream
 * that counts the seeks and writes reaching it, so a test can tell what was answered from the
 * buffer. Write tests look at the inner bytes only after the wrapper's scope has closed, because
 * its destructor still puts out pending bytes.
 */
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "workbook/cells/bit_ops.h"
#include "workbook/foundations/integer_lists.h"
#include "workbook/foundations/package/buffered_streams.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {

// Counts the calls that reach the inner stream; can refuse writes.
class CountingStream : public TMemoryStream {
 public:
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    ++seeks;
    return TMemoryStream::Seek(offset, origin);
  }
  int64_t Write(const void* b, int64_t n) override {
    ++writes;
    // Accepts nothing and reports 0 bytes without raising; the wrapper has to turn the short count
    // into EWriteError.
    if (refuse) return 0;
    return TMemoryStream::Write(b, n);
  }
  int seeks = 0, writes = 0;
  bool refuse = false;
};

TEST(BufferedStreamsTest, ReadWrapperAnswersPositionItself) {
  CountingStream inner;
  TBytes data(100, 7);
  inner.Write(data.data(), 100);
  // The wrapper starts where the inner stream stands: 10 plus the 30 bytes read gives position 40,
  // not 30.
  inner.Seek(10, TSeekOrigin::Begin);
  TBufferedReadStream r(inner);
  uint8_t buf[30];
  EXPECT_EQ(r.Read(buf, 30), 30);
  int seeks = inner.seeks;
  EXPECT_EQ(r.GetPosition(), 40);
  EXPECT_EQ(inner.seeks, seeks);
  inner.Write(data.data(), 50);  // the inner stream grows; the cached size does not
  EXPECT_EQ(r.GetSize(), 100);
}

TEST(BufferedStreamsTest, WriteWrapperKeepsOrderAndOverwrites) {
  CountingStream inner;
  {
    TBufferedWriteStream w(inner);
    uint8_t hundred[100];
    for (int i = 0; i < 10; ++i) {
      std::fill(hundred, hundred + 100, static_cast<uint8_t>(i));
      w.Write(hundred, 100);
    }
    // All 1000 bytes are still pending; the seek that follows forces them out before it moves.
    EXPECT_EQ(inner.GetSize(), 0);
    w.Seek(0, TSeekOrigin::Begin);
    EXPECT_EQ(inner.GetSize(), 1000);
    uint8_t x[3] = {9, 9, 9};
    w.Write(x, 3);  // replaces in place
    EXPECT_EQ(w.GetSize(), 1000);
    // Bytes 998 and 999 are replaced and byte 1000 is new, so the size becomes 1001.
    w.Seek(998, TSeekOrigin::Begin);
    w.Write(x, 3);  // one byte beyond the old end
    EXPECT_EQ(w.GetSize(), 1001);
    w.Seek(0, TSeekOrigin::End);
    TBytes big(20000, 5);
    w.Write(x, 2);
    w.Write(big.data(), 20000);  // straight through, after the pending bytes
    uint8_t tmp;
    EXPECT_THROW(w.Read(&tmp, 1), rtl::Exception);
  }
  const TBytes& b = inner.Bytes();
  // 1001 bytes, then the two small ones at 1001 and 1002, then 20000 fives starting at 1003.
  ASSERT_EQ(b.size(), 21003u);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b[999], 9);
  EXPECT_EQ(b[1000], 9);
  EXPECT_EQ(b[1001], 9);
  EXPECT_EQ(b[1003], 5);
}

// A seek past the end (the compound-file writer leaves the sectors of an empty stream unwritten) and
// a small write there: the stream then ends after those bytes, and a seek from the end finds it.
TEST(BufferedStreamsTest, WritesPastTheEndMoveTheEnd) {
  CountingStream inner;
  {
    TBufferedWriteStream w(inner);
    TBytes head(100, 1);
    w.Write(head.data(), 100);
    w.Seek(612, TSeekOrigin::Begin);
    TBytes tail(100, 2);
    w.Write(tail.data(), 100);
    EXPECT_EQ(w.GetSize(), 712);
    // The end counts the bytes written after the gap: 612 + 100 = 712. Bytes 100 to 611 were never
    // written and read as zero.
    EXPECT_EQ(w.Seek(0, TSeekOrigin::End), 712);
    EXPECT_EQ(w.GetPosition(), 712);
    uint8_t x[4] = {3, 3, 3, 3};
    w.Write(x, 4);
  }
  const TBytes& b = inner.Bytes();
  ASSERT_EQ(b.size(), 716u);
  EXPECT_EQ(b[99], 1);
  EXPECT_EQ(b[100], 0);
  EXPECT_EQ(b[612], 2);
  EXPECT_EQ(b[711], 2);
  EXPECT_EQ(b[712], 3);
}

TEST(BufferedStreamsTest, RefusedWritesRaise) {
  CountingStream inner;
  inner.refuse = true;
  TBufferedWriteStream w(inner);
  uint8_t x[10] = {};
  // Ten bytes fit the buffer, so the refusal shows only at the flush; the 20000 below reach the
  // inner stream within the call itself.
  w.Write(x, 10);
  EXPECT_THROW(w.Flush(), EWriteError);
  TBytes big(20000);
  EXPECT_THROW(w.Write(big.data(), 20000), EWriteError);
}

TEST(StreamTransferTest, ReadsEverythingOrRaises) {
  TMemoryStream s(TBytes{1, 2, 3, 4, 5});
  TBytes buf(8);
  StreamReadWriteBytes(s, buf, 2, 5, false);
  EXPECT_EQ(buf, (TBytes{0, 0, 1, 2, 3, 4, 5, 0}));
  // Two of the five bytes remain from position 3, so a request for four falls short by two.
  s.Seek(3, TSeekOrigin::Begin);
  try {
    StreamReadWriteBytes(s, buf, 0, 4, false);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "End of stream reached with 2 bytes left to read");
  }
  EXPECT_THROW(StreamReadWriteBytes(s, buf, 6, 3, false), ERangeError);
  TMemoryStream out;
  // The last argument true writes from the buffer. Its bytes 2 to 4 still hold 1, 2, 3, as the
  // failed read had only two bytes to put at offset 0.
  StreamReadWriteBytes(out, buf, 2, 3, true);
  EXPECT_EQ(out.Bytes(), (TBytes{1, 2, 3}));
}

TEST(BitOpsTest, BoundsAndArithmetic) {
  std::vector<uint8_t> d = {0xFF, 0xFF, 0, 0, 0};
  EXPECT_EQ(ReadLE<uint16_t>(d, 0), 65535);
  EXPECT_EQ(static_cast<int16_t>(ReadLE<uint16_t>(d, 0)), -1);
  EXPECT_THROW(ReadLE<uint16_t>(d, 4), ERangeError);
  EXPECT_THROW(ReadLE<uint32_t>(d, 2), ERangeError);
  EXPECT_THROW(BitOps::SetUInt32(d, 2, 1), ERangeError);
  BitOps::SetUInt32(d, 1, 0x7FFFFFFF);
  // The limit is that of a signed 32-bit value: 0x7FFFFFFF plus 1 raises although it would fit 32
  // unsigned bits.
  EXPECT_THROW(BitOps::IncUInt32(d, 1, 1), EIntOverflow);
  EXPECT_EQ(BitOps::AddClamped(5, 10, 12, 0), 12);
  EXPECT_EQ(BitOps::AddClamped(5, -10, 12, 0), 0);
  // Length decides before content, so two nines sort below three zeros; equal lengths compare byte
  // by byte.
  EXPECT_EQ(BitOps::CompareByteArrays({9, 9}, {0, 0, 0}), -1);
  EXPECT_EQ(BitOps::CompareByteArrays({1, 3}, {1, 2}), 1);
  EXPECT_EQ(BitOps::PackBools({true, false, true}), 5);
  EXPECT_TRUE(BitOps::CompareBytesAt({2, 3}, {1, 2, 3}, 1));
  EXPECT_FALSE(BitOps::CompareBytesAt({2, 3, 4}, {1, 2, 3}, 1));
}

TEST(IntegerListsTest, GrowthAndBounds) {
  UInt32List l;
  for (int i = 0; i < 4; ++i) l.Add(static_cast<uint32_t>(i));
  EXPECT_EQ(l.Capacity(), 4);
  l.Add(4);
  EXPECT_EQ(l.Capacity(), 8);
  while (l.Count() < 512) l.Add(0);
  EXPECT_EQ(l.Capacity(), 512);
  l.Add(0);
  EXPECT_EQ(l.Capacity(), 1024);
  while (l.Count() < 1024) l.Add(0);
  // Capacity doubles up to 1024 and then grows by 1000, giving 2024.
  l.Add(0);
  EXPECT_EQ(l.Capacity(), 2024);
  l.Clear();
  l.Add(1);
  EXPECT_EQ(l.Capacity(), 4);
  UInt32List m;
  m.SetCapacity(10);
  // Access is checked against the count, not the capacity: ten slots are reserved but none is
  // filled.
  EXPECT_THROW(m.Get(0), EArgumentOutOfRangeException);
  m.AddFromBytes({1, 0, 0, 0, 2, 0, 0, 0}, 0, 2);
  EXPECT_EQ(m.Get(1), 2u);
  EXPECT_THROW(m.AddFromBytes({1, 0, 0}, 0, 1), ERangeError);
  m.AddRepeated(7, 3);
  // The refused call above appended nothing: two values from bytes plus three sevens make five.
  EXPECT_EQ(m.Count(), 5);
  Int32List s;
  s.Add(-3);
  EXPECT_EQ(s[0], -3);
  EXPECT_THROW(s.Set(1, 0), EArgumentOutOfRangeException);
}

}  // namespace
}  // namespace workbook
