/*
 * Pins equality and hashing of a border side: with style 0 the colour counts for nothing, so
 * automatic and red sides compare equal and both hash to 0, while with style 1 red and blue differ
 * and an equal red matches.
 */
#include "workbook/formulas/border_side.h"

#include <gtest/gtest.h>

using namespace workbook;

TEST(BorderSide, SidesWithoutALineIgnoreTheirColour) {
  const TWbOneBorder noneAuto = CreateBorderSide(0, TExcelColor::Automatic());
  const TWbOneBorder noneRed = CreateBorderSide(0, TExcelColor::FromArgb(0xFFFF0000));
  EXPECT_TRUE(BorderSideCompare(noneAuto, noneRed));
  EXPECT_EQ(BorderSideGetHashCode(noneAuto), 0u);
  EXPECT_EQ(BorderSideGetHashCode(noneRed), 0u);
  const TWbOneBorder thinRed = CreateBorderSide(1, TExcelColor::FromArgb(0xFFFF0000));
  const TWbOneBorder thinBlue = CreateBorderSide(1, TExcelColor::FromArgb(0xFF0000FF));
  EXPECT_FALSE(BorderSideCompare(thinRed, thinBlue));
  EXPECT_TRUE(BorderSideNotEquals(thinRed, thinBlue));
  EXPECT_FALSE(BorderSideCompare(noneRed, thinRed));
  EXPECT_FALSE(BorderSideCompare(thinRed, noneRed));
  EXPECT_TRUE(BorderSideCompare(thinRed, CreateBorderSide(1, TExcelColor::FromArgb(0xFFFF0000))));
}
