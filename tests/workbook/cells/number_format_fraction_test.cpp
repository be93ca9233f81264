// Fractions with long denominators: the fraction shown reads back as the number itself whenever a
// fraction with that many denominator digits can.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/number_format.h"

using namespace workbook;

namespace {

class NumberFormatFractionTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
  void TearDown() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
};

std::string Fmt(double x, const std::u16string& format) {
  return rtl::Utf16ToUtf8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(x), format));
}

TEST_F(NumberFormatFractionTest, NineDigitDenominatorsShowTheFractionOfTheNumber) {
  struct Case {
    double value;
    const char16_t* format;
    const char* expected;
  };
  const Case cases[] = {
      // p / q with nine-digit q: the digits of p and q themselves, or those of a shorter fraction of
      // the same double.
      {64602483.0 / 175006691.0, u"?/?????????", "64602483/175006691"},
      {25008887.0 / 337384804.0, u"?/?????????", "25008887/337384804"},
      {40377582.0 / 939614681.0, u"?/?????????", "40377582/939614681"},
      {145139263.0 / 254892713.0, u"?/?????????", "120870325/212271748"},
      {4051.0 / 8750153.0, u"#\\ ?\?/?????????", " 4051/8750153  "},
      // With a whole part the rest keeps fewer bits: the smallest fraction that reads back as it.
      {3.074125706621926, u"#\\ ?\?/?????????", "3 32685409/440945665"},
      // Short denominators keep the best approximation, the semiconvergent included.
      {0.3, u"?/?", "2/7"},
      {0.1, u"?/?", "1/9"},
      {0.3, u"?\?/??", " 3/10"},
      {3.14159265358979, u"# ?\?/??", "3 14/99"},
      {3.14159265358979, u"# ??\?/???", "3  16/113"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fmt(c.value, c.format), c.expected) << rtl::Utf16ToUtf8(c.format) << " with " << c.value;
}

TEST_F(NumberFormatFractionTest, ContinuedFractionReadsBackAsTheNumber) {
  // Every p / q with q of up to n digits has a fraction of up to n digits equal to it as a double: the
  // answer must be one, with a denominator no larger than q.
  std::mt19937_64 random(20261214);
  for (int digits : {3, 6, 7, 9, 12, 15}) {
    int64_t maxDenominator = 1;
    for (int i = 0; i < digits; ++i) maxDenominator *= 10;
    --maxDenominator;
    int failures = 0;
    for (int i = 0; i < 2000; ++i) {
      const int64_t q = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(maxDenominator));
      const int64_t p = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(q));
      const double value = static_cast<double>(p) / static_cast<double>(q);
      const TContinuedFractionResult r = ContinuedFraction(value, static_cast<double>(maxDenominator));
      if (r.Numerator / r.Denominator != value || r.Denominator > static_cast<double>(q)) {
        if (++failures <= 3)
          ADD_FAILURE() << p << "/" << q << " gave " << r.Numerator << "/" << r.Denominator;
      }
    }
    EXPECT_EQ(failures, 0) << digits << " digits";
  }
}

TEST_F(NumberFormatFractionTest, ValuesWithoutAFractionGiveZeroOverOne) {
  for (double v :
       {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    const TContinuedFractionResult r = ContinuedFraction(v, 999999999);
    EXPECT_EQ(r.Numerator, 0) << v;
    EXPECT_EQ(r.Denominator, 1) << v;
  }
  // Numbers far beyond every denominator are whole.
  const TContinuedFractionResult big = ContinuedFraction(1e300, 999999999);
  EXPECT_EQ(big.Numerator, 1e300);
  EXPECT_EQ(big.Denominator, 1);
}

}  // namespace
