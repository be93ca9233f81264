// The overlap rule of merged ranges: a range that overlaps one kept before it is dropped, whatever
// the number of ranges, their widths or their order, checked against a plain pairwise comparison.
#include "workbook/model/disjoint_ranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace workbook;

namespace {

bool Meet(const TXlsCellRange& a, const TXlsCellRange& b) {
  return a.Top <= b.Bottom && b.Top <= a.Bottom && a.Left <= b.Right && b.Left <= a.Right;
}

struct TRandom {
  uint64_t state;
  int32_t Below(int32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(n));
  }
};

// Ranges of the given shapes in a window of the sheet; both sides keep the same ones.
void CompareWithPairwise(uint64_t seed, int32_t count, int32_t rowWindow, int32_t maxHeight,
                         int32_t maxWidth) {
  TRandom random{seed};
  TDisjointRanges index;
  std::vector<TXlsCellRange> kept;
  int32_t added = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t top = random.Below(rowWindow), left = random.Below(256);
    const int32_t bottom = std::min(top + random.Below(maxHeight), 65535);
    const int32_t right = std::min(left + random.Below(maxWidth), 255);
    const TXlsCellRange r = TXlsCellRange::Create(top, left, bottom, right);
    bool free = true;
    for (const TXlsCellRange& k : kept) free = free && !Meet(k, r);
    ASSERT_EQ(index.Overlaps(r), !free) << i;
    ASSERT_EQ(index.AddIfFree(r), free) << i << " " << top << "," << left << " " << bottom << "," << right;
    if (free) {
      kept.push_back(r);
      ++added;
    }
    ASSERT_TRUE(index.Overlaps(r));
  }
  EXPECT_GT(added, count / 20);
  EXPECT_LT(added, count);
}

TEST(DisjointRanges, AgreesWithPairwiseComparison) {
  struct Shape {
    int32_t count, rowWindow, maxHeight, maxWidth;
  };
  const std::vector<Shape> shapes = {
      {3000, 2000, 3, 3},       // small blocks, dense
      {3000, 65536, 40, 256},   // wide and tall over the whole sheet
      {3000, 400, 1, 256},      // single rows, wide
      {2000, 65536, 65536, 2},  // tall columns
      {2000, 65530, 8, 256},    // near the last row
  };
  uint64_t seed = 1;
  for (const Shape& s : shapes) CompareWithPairwise(seed++, s.count, s.rowWindow, s.maxHeight, s.maxWidth);
}

TEST(DisjointRanges, EdgesAndClipping) {
  TDisjointRanges index;
  EXPECT_TRUE(index.AddIfFree(TXlsCellRange::Create(0, 0, 0, 255)));             // the whole first row
  EXPECT_FALSE(index.AddIfFree(TXlsCellRange::Create(0, 255, 3, 255)));          // shares IV1
  EXPECT_TRUE(index.AddIfFree(TXlsCellRange::Create(1, 255, 65535, 255)));       // IV2 to the last row
  EXPECT_FALSE(index.AddIfFree(TXlsCellRange::Create(65535, 200, 65535, 300)));  // clipped to IV, taken
  EXPECT_TRUE(index.AddIfFree(TXlsCellRange::Create(65535, 0, 65535, 254)));
  EXPECT_FALSE(index.AddIfFree(TXlsCellRange::Create(70000, 0, 80000, 3)));  // nothing left after clipping
  EXPECT_FALSE(index.Overlaps(TXlsCellRange::Create(1, 0, 65534, 254)));
  EXPECT_TRUE(index.Overlaps(TXlsCellRange::Create(1, 0, 65535, 0)));
  index.Clear();
  EXPECT_FALSE(index.Overlaps(TXlsCellRange::Create(0, 0, 65535, 255)));
}

}  // namespace
