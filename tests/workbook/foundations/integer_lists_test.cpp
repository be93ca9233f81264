/*
 * Pins how the integer lists grow, what Clear does to their capacity, and that a bad index raises
 * an error with a fixed text.
 */
#include "workbook/foundations/integer_lists.h"

#include <gtest/gtest.h>

#include "workbook/foundations/platform_errors.h"

using namespace workbook;

TEST(IntegerLists, GrowthSteps) {
  UInt32List list;
  EXPECT_EQ(list.Capacity(), 0);
  // The adds are running totals on one list. Capacity doubles from 4 up to 1024 and then grows by
  // 1000, so the 1025th element gives 2024.
  const struct {
    int32_t adds, capacity;
  } steps[] = {{1, 4}, {4, 4}, {5, 8}, {513, 1024}, {1025, 2024}, {2025, 3024}};
  int32_t done = 0;
  for (const auto& s : steps) {
    while (done < s.adds) {
      EXPECT_EQ(list.Add(uint32_t(done * 3)), done);
      ++done;
    }
    EXPECT_EQ(list.Capacity(), s.capacity) << s.adds;
  }
  EXPECT_EQ(list.Get(1000), 3000u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Add(1);
  EXPECT_EQ(list.Capacity(), 4);
}

TEST(IntegerLists, IndexChecks) {
  UInt32List list;
  // With room for ten and one element stored, index 1 shows that the limit is Count, not Capacity.
  list.SetCapacity(10);
  list.Add(7);
  EXPECT_THROW(list.Get(1), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Get(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Set(1, 3), EArgumentOutOfRangeException);
  Int32List signedList;
  signedList.Add(-5);
  signedList.Set(0, -6);
  EXPECT_EQ(signedList.Get(0), -6);
  try {
    signedList.Get(1);
    FAIL();
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_STREQ(e.what(), "Index out of bounds");
  }
}
