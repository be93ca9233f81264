/*
 * Checks bounds-checked little-endian reads and writes over one nine-byte buffer, through free
 * functions and through a cursor. A table of width and offset pairs drives a parameterized test,
 * which picks an unsigned type by width and sends the case through the checked, optional and
 * defaulted reads. Overruns are told apart by exception: a hook that throws ends the call with its
 * own type, while a missing hook or one that returns ends in rtl::EByteOverrun. The hook's call
 * counter is shared state, so the test that uses it resets it first.
 */
#include "platform/rtl/byte_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Unrelated to rtl::EByteOverrun, so catching it proves that the hook itself ended the call.
struct EHookError : std::runtime_error {
  EHookError() : std::runtime_error("hook") {}
};
[[noreturn]] void RaiseHookError() { throw EHookError(); }
int returningHookCalls = 0;
void ReturningHook() { ++returningHookCalls; }

// Each byte is its index plus one, so a value shows where it was read: two bytes at offset 7 are
// 08 09 and give 0x0908.
const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

struct FitCase {
  size_t width;
  int64_t offset;
  bool fits;
};

// Each width at the last offset where it fits (it ends exactly at the end), one past it, a negative
// offset, and an offset beyond the end.
const FitCase kFitCases[] = {
    {1, 8, true},   {1, 9, false}, {1, -1, false},        {1, 100, false},       {2, 7, true}, {2, 8, false},
    {2, -1, false}, {4, 5, true},  {4, 6, false},         {4, -4, false},        {8, 1, true}, {8, 2, false},
    {8, 9, false},  {4, 9, false}, {8, INT64_MAX, false}, {2, INT64_MIN, false},
};

class ByteReaderFit : public ::testing::TestWithParam<FitCase> {};

// LoadLE gets only a pointer and no length, so it serves as the reference solely for cases that
// fit.
template <class T>
void ExpectCheckedRead(const FitCase& c) {
  const std::span<const uint8_t> bytes(kBytes);
  EXPECT_EQ(rtl::TryReadLE<T>(bytes, c.offset).has_value(), c.fits);
  if (c.fits) {
    const T v = rtl::ReadLE<T>(bytes, c.offset, RaiseHookError);
    EXPECT_EQ(v, rtl::LoadLE<T>(kBytes.data() + c.offset));
    // No fitting case in the table reads as 7, so a fallback returned by mistake would show.
    EXPECT_EQ(rtl::ReadLEOr<T>(bytes, c.offset, T{7}), v);
  } else {
    EXPECT_EQ(rtl::ReadLEOr<T>(bytes, c.offset), T{});
    EXPECT_EQ(rtl::ReadLEOr<T>(bytes, c.offset, T{7}), T{7});
    EXPECT_THROW(rtl::ReadLE<T>(bytes, c.offset, RaiseHookError), EHookError);
    EXPECT_THROW(rtl::ReadLE<T>(bytes, c.offset), rtl::EByteOverrun);
    // Four bytes at offset 6 would have room for three; comparing the whole copy shows that a
    // refused write stores not even those.
    std::vector<uint8_t> copy = kBytes;
    EXPECT_THROW(rtl::WriteLE<T>(copy, c.offset, T{}, RaiseHookError), EHookError);
    EXPECT_EQ(copy, kBytes);
  }
}

TEST_P(ByteReaderFit, EveryWidthIsCheckedAgainstTheEnd) {
  const FitCase c = GetParam();
  EXPECT_EQ(rtl::BytesFit(kBytes.size(), c.offset, c.width), c.fits);
  switch (c.width) {
    case 1:
      ExpectCheckedRead<uint8_t>(c);
      break;
    case 2:
      ExpectCheckedRead<uint16_t>(c);
      break;
    case 4:
      ExpectCheckedRead<uint32_t>(c);
      break;
    default:
      ExpectCheckedRead<uint64_t>(c);
      break;
  }
}

// Width and outcome repeat in the table, so the index keeps the names unique, as in
// Width1Case0Fits.
INSTANTIATE_TEST_SUITE_P(Table, ByteReaderFit, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& caseInfo) {
                           const FitCase& c = caseInfo.param;
                           return "Width" + std::to_string(c.width) + "Case" +
                                  std::to_string(caseInfo.index) + (c.fits ? "Fits" : "Overruns");
                         });

TEST(ByteReader, ValuesAreLittleEndianWhateverTheType) {
  EXPECT_EQ(rtl::LoadLE<uint16_t>(kBytes.data()), 0x0201);
  EXPECT_EQ(rtl::LoadLE<uint32_t>(kBytes.data() + 1), 0x05040302u);
  EXPECT_EQ(rtl::LoadLE<uint64_t>(kBytes.data()), 0x0807060504030201ull);
  // The 16-bit load takes just FE FF, which is 0xFFFE or -2; the 32-bit load needs all four bytes
  // for the same value.
  const uint8_t minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(rtl::LoadLE<int16_t>(minusTwo), -2);
  EXPECT_EQ(rtl::LoadLE<int32_t>(minusTwo), -2);
  const uint8_t twoAndAHalf[] = {0, 0, 0, 0, 0, 0, 0x04, 0x40};
  EXPECT_EQ(rtl::LoadLE<double>(twoAndAHalf), 2.5);
  uint8_t out[8] = {};
  rtl::StoreLE<double>(out, 2.5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(twoAndAHalf, twoAndAHalf + 8));
  rtl::StoreLE<uint32_t>(out, 0x05040302u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(kBytes.begin() + 1, kBytes.begin() + 5));
}

TEST(ByteReader, CursorReadsToTheExactEndAndNoFurther) {
  rtl::ByteReader r(kBytes, RaiseHookError);
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x0302);
  EXPECT_EQ(r.U32(), 0x07060504u);
  EXPECT_EQ(r.Remaining(), 2u);
  // Position 7 plus four bytes is 11, past the end at 9, though two bytes are still left.
  EXPECT_THROW(r.U32(), EHookError);
  EXPECT_EQ(r.Position(), 7u);  // a failed read does not move
  EXPECT_EQ(r.U16(), 0x0908);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.U8(), EHookError);
  EXPECT_THROW(r.Skip(1), EHookError);
  EXPECT_EQ(r.Take(0).size(), 0u);
  // At takes an absolute offset, so it still works with the cursor at the end.
  EXPECT_EQ(r.At<uint16_t>(7), 0x0908);
  EXPECT_THROW(r.At<uint16_t>(8), EHookError);
  EXPECT_THROW(r.Seek(10), EHookError);
  r.Seek(9);
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, ZeroLengthBufferHoldsNothingButAnEmptyRead) {
  const std::span<const uint8_t> empty;
  EXPECT_TRUE(rtl::BytesFit(0, 0, 0));
  EXPECT_FALSE(rtl::BytesFit(0, 0, 1));
  EXPECT_FALSE(rtl::TryReadLE<uint8_t>(empty, 0));
  EXPECT_THROW(rtl::ReadLE<uint16_t>(empty, 0, RaiseHookError), EHookError);
  rtl::ByteReader r(empty, RaiseHookError);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.Take(0).size(), 0u);
  EXPECT_THROW(r.U8(), EHookError);
  EXPECT_THROW(r.Take(1), EHookError);
}

TEST(ByteReader, AHookThatReturnsStillEndsTheRead) {
  returningHookCalls = 0;
  // Offset 6 plus four bytes ends at 10, one past the buffer.
  EXPECT_THROW(rtl::ReadLE<uint32_t>(kBytes, 6, ReturningHook), rtl::EByteOverrun);
  EXPECT_EQ(returningHookCalls, 1);
}

}  // namespace
