// Compiled number formats give the text of the full engine, byte for byte, and the common formats
// take their plans rather than the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "tests/support/build_sized.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/number_format.h"
#include "workbook/cells/number_format_internal.h"

namespace workbook {
namespace {

// The format settings are global to the process, so both ends of a test set them to US English.
// One test here changes the separators and would otherwise affect those that follow.
class CompiledNumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
  void TearDown() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
};

// Keeps the low byte of each UTF-16 unit, which is the exact text for ASCII and enough for
// readable failure messages.
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Values that reach the edges: halves at the decimals, carries, tiny and huge values, whole numbers,
// times of day and dates.
std::vector<double> Values(size_t randomCount, uint32_t seed) {
  // Many of these sit next to a decision. 2.675 has no exact binary form, so rounding to two
  // decimals is delicate; 999.995 can carry into a new digit; 43831.99999999 is a hair before the
  // next day. Serial 60 is the 29 February 1900 that Excel counts, and 2958465 is the last day of
  // 9999. 5e-324 is the smallest positive double.
  std::vector<double> v = {
      0,         -0.0,     1,           -1,        0.5,          -0.5,           0.005,         0.015,
      0.025,     2.675,    -2.675,      999.995,   9999.995,     0.0049999,      0.995,         1e-7,
      -1e-7,     123456.5, 1234567.891, 99999.999, 1e13,         -1e13,          9.99999e13,    1e14,
      1e15,      1e20,     -1e300,      5e-324,    0.125,        0.375,          1.005,         1.015,
      100.0 / 3, -2.0 / 3, 59.99999,    43831.5,   43831.999994, 43831.99999999, 2958465.99999, 2958466,
      60,        61,       0.999999994, 48.925,    -7.725};
  // A fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> expo(-9, 14);
  for (size_t i = 0; i < randomCount; ++i) {
    // Drawn for every value, even where cases 2 and 3 replace it below. The exponent spreads
    // magnitudes from tiny fractions to just under 1e14; one value in five is kept as drawn.
    double x = unit(rng) * std::pow(10.0, expo(rng));
    switch (i % 5) {
      case 0:
        x = std::round(x * 1000) / 1000;  // three decimals: halves at two
        break;
      case 1:
        x = -x;
        break;
      case 2:
        x = unit(rng) * 73000;  // dates up to 2099 with times
        break;
      case 3:
        x = std::round(unit(rng) * 86400) / 86400 + std::floor(unit(rng) * 50000);  // whole seconds
        break;
      default:
        break;
    }
    v.push_back(x);
  }
  return v;
}

const std::vector<std::u16string>& TableFormats() {
  // Built once and shared by the tests through a reference. The entries cover one to four
  // sections, conditions, colours, literals, fractions, exponents, dates, elapsed time and text.
  static const std::vector<std::u16string> formats = {
      u"General",
      u"",
      u"0",
      u"0.00",
      u"#,##0",
      u"#,##0.00",
      u"0%",
      u"0.00%",
      u"0.0000000000",
      u"000.0",
      u"$#,##0_);($#,##0)",
      u"$#,##0.00_);[Red]($#,##0.00)",
      u"#,##0.00;-#,##0.00;\"zero\"",
      u"\"USD \"#,##0.00\" net\"",
      u"[Blue]0.00;[Red]-0.00",
      u"[>=100]0.0;[<0]\\-0.00;0",
      u"0.00E+00",
      u"# ?/?",
      u"m/d/yyyy",
      u"d-mmm-yy",
      u"d-mmm",
      u"mmm-yy",
      u"yyyy-mm-dd",
      u"yyyy\\-mm\\-dd",
      u"d\\ mmm\\,\\ yyyy h:mm",
      u"dd\\/mm\\/yyyy",
      u"dd/mm/yyyy hh:mm",
      u"m/d/yyyy h:mm",
      u"h:mm",
      u"h:mm:ss",
      u"mm:ss",
      u"hh:mm:ss",
      u"dddd, mmmm d, yyyy",
      u"h:mm AM/PM",
      u"[h]:mm:ss",
      u"mm:ss.0",
      u"@",
      u"0.00;@",
      u"General;-General",
      u"#,##0;-#,##0;\"-\"",
      u"0;;",
      u"[=0]\"zero\";0.00",
      u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
      u"0.00\\ \"kg\"",
      u"+0.0;-0.0;0",
      u"#,##0.00 \u20ac",
  };
  return formats;
}

TEST_F(CompiledNumberFormatTest, EveryFormatGivesTheEngineText) {
  const std::vector<std::u16string>& formats = TableFormats();
  // The smaller count is for the slower build, since the work is formats times values.
  const std::vector<double> values = Values(tess_test::SizedForBuild<size_t>(20000, 4000), 7);
  for (const auto& f : formats) {
    // Compiled once and used for all the values, so something left behind by one call would show
    // up in the next.
    const TCompiledNumberFormat compiled(f);
    for (double x : values) {
      const std::u16string expected = TWbNumberFormat::FormatValue(TFormatValue::FromNumber(x), f);
      // The full engine serves as the reference, so the test carries no expected texts of its own.
      // The first difference ends the test and names the format and the value.
      ASSERT_EQ(Utf8(compiled.FormatNumber(x)), Utf8(expected)) << Utf8(f) << " of " << x;
    }
  }
}

// The rich text of a cell through its compiled format is the rich text of the full engine (text, runs
// and colour), and its text is the plain shown text, for every format of the table and every kind of
// cell value, with and without a workbook's settings.
TEST_F(CompiledNumberFormatTest, RichTextsAreTheEngineRichTextsAndThePlainTexts) {
  // A copy, because more formats are added to it and the shared table must stay as it is.
  std::vector<std::u16string> formats = TableFormats();
  for (const char16_t* f : {u"[Red]General", u"[Blue]@", u"\"<\"@\">\"", u"0;0;0;[Green]@", u"[Color10]0.0",
                            u"[$-F800]dddd", u"[=1]\"one\";0", u"General;General;General;\"t:\"@"})
    formats.push_back(f);
  const TWbFont font = TWbFont::CreateDefault();
  // One cell for each branch of the value: empty, plain, blank and rich text, boolean, error,
  // date, and formulas whose results are a number, a text and a boolean. Numbers are added below.
  std::vector<TCellValue> cells = {
      TCellValue(),
      TCellValue::FromString(u"text"),
      TCellValue::FromString(u""),
      TCellValue::FromRichString(TRichString::CreateWithRuns(u"rich text", {TRTFRun::Create(2, font)})),
      TCellValue::FromBoolean(true),
      TCellValue::FromError(7),
      TCellValue::FromDateTime(43831.25),
      TCellValue::FromFormula(
          TFormula::Create(u"=A1/2", TSingleFormulaValue::FromNumber(-0.5), TFormulaSpan())),
      TCellValue::FromFormula(
          TFormula::Create(u"=B1", TSingleFormulaValue::FromString(u"res"), TFormulaSpan())),
      TCellValue::FromFormula(
          TFormula::Create(u"=C1", TSingleFormulaValue::FromBoolean(false), TFormulaSpan())),
  };
  for (double x : Values(40, 11)) cells.push_back(TCellValue::FromNumber(x));
  struct Book : INumberFormatWorkbook {
    bool dates1904 = false, hideZero = false;
    bool GetDates1904() const override { return dates1904; }
    bool GetHideZeroValues() const override { return hideZero; }
    uint32_t GetPaletteColorArgb(int32_t index) const override {
      // Every palette index gives its own colour, so looking up a wrong index shows as a different
      // value.
      return 0xFF000000u + static_cast<uint32_t>(index);
    }
  } plainBook, hidingBook;
  // Both settings are on at once, while the plain book has both off and the null pointer stands
  // for no workbook.
  hidingBook.dates1904 = hidingBook.hideZero = true;
  for (const auto& f : formats) {
    const TCompiledNumberFormat compiled(f);
    for (const TCellValue& cell : cells) {
      for (const INumberFormatWorkbook* book : {static_cast<const INumberFormatWorkbook*>(nullptr),
                                                static_cast<const INumberFormatWorkbook*>(&plainBook),
                                                static_cast<const INumberFormatWorkbook*>(&hidingBook)}) {
        // Both colours begin empty, so a format that sets none has to leave both the same.
        TUIColor expectedColor = TUIColor::Empty(), color = TUIColor::Empty();
        const TRichString expected = TWbNumberFormat::FormatValueRich(cell, f, expectedColor, book);
        const TRichString rich = compiled.FormatValueRich(cell, color, book);
        SCOPED_TRACE(Utf8(f) + " of " + Utf8(cell.ToString()));
        EXPECT_TRUE(rich == expected) << Utf8(rich.Text()) << " / " << Utf8(expected.Text());
        EXPECT_EQ(color.Value, expectedColor.Value);
        EXPECT_EQ(Utf8(rich.Text()), Utf8(compiled.FormatValue(TWbNumberFormat::ToFormatValue(cell), book)));
      }
    }
  }
}

TEST_F(CompiledNumberFormatTest, RandomFormatsGiveTheEngineText) {
  // Formats put together from the pieces real formats are made of, odd mixtures included.
  const std::vector<std::u16string> pieces = {
      u"0",   u"#",       u",",     u".",         u"%",       u"\"x y\"", u"\\-",    u"_)",  u"*-",
      u"$",   u"(",       u")",     u" ",         u"[Red]",   u"[>100]",  u"[<=-5]", u"d",   u"m",
      u"y",   u"h",       u"s",     u":",         u"/",       u"-",       u"E+",     u"?",   u"@",
      u";",   u"General", u"AM/PM", u"00",        u"#,##0",   u".00",     u"yyyy",   u"mmm", u"dd",
      u"[h]", u"\u20ac",  u"+",     u"'",         u"[$-409]", u"\"",      u"[",      u"]",   u"e",
      u"\\",  u"*",       u"_",     u"[Color10]", u"1"};
  std::mt19937 rng(99);
  // The upper bound of this distribution is included, hence the size less one.
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  const std::vector<double> values = Values(60, 3);
  const int formatCount = tess_test::SizedForBuild(4000, 1000);
  for (int n = 0; n < formatCount; ++n) {
    std::u16string f;
    // The length is drawn once, as the loop starts, and joins one to eight pieces: "0", ".00" and
    // "%" would make "0.00%".
    for (int k = length(rng); k > 0; --k) f += pieces[piece(rng)];
    const TCompiledNumberFormat compiled(f);
    for (double x : values) {
      const std::u16string expected = TWbNumberFormat::FormatValue(TFormatValue::FromNumber(x), f);
      ASSERT_EQ(Utf8(compiled.FormatNumber(x)), Utf8(expected)) << Utf8(f) << " of " << x;
    }
  }
}

// The other comparisons would pass even if everything went to the engine, so this test checks
// separately that the fast path is taken.
TEST_F(CompiledNumberFormatTest, CommonFormatsTakeTheirPlans) {
  struct Case {
    std::u16string format;
    double value;
  };
  // The value matters as well as the format, because it picks the section: -5 uses the bracketed
  // second section, and 0 uses the third section with the dash.
  const Case cases[] = {
      {u"General", 1234.5},       {u"0.00", -3.125},
      {u"#,##0.00", 1234567.891}, {u"0%", 0.25},
      {u"$#,##0_);($#,##0)", -5}, {u"m/d/yyyy", 43831},
      {u"h:mm:ss", 0.75},         {u"d-mmm-yy", 40000.5},
      {u"[Red]0.00", 2},          {u"#,##0;-#,##0;\"-\"", 0},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(TCompiledNumberFormat(c.format).HasPlanFor(c.value)) << Utf8(c.format);
  // Values past 14 significant digits and exponent formats go to the engine.
  EXPECT_FALSE(TCompiledNumberFormat(u"0.00").HasPlanFor(1e13));
  EXPECT_FALSE(TCompiledNumberFormat(u"0.00E+00").HasPlanFor(1));
}

TEST_F(CompiledNumberFormatTest, OtherSeparatorsAndWorkbookSettings) {
  auto fs = rtl::TFormatSettings::EnUS();
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'.';
  rtl::SetUserFormatSettings(fs);
  // Compiled once and kept across the next change of settings. The second result shows that
  // separators are read when a number is formatted and not when the format is compiled.
  const TCompiledNumberFormat money(u"#,##0.00");
  EXPECT_EQ(Utf8(money.FormatNumber(1234567.891)), "1.234.567,89");
  // The slash in a format stands for the date separator of the settings, here a full stop. Serial
  // 43831 is 1 January 2020.
  EXPECT_EQ(Utf8(TCompiledNumberFormat(u"m/d/yyyy").FormatNumber(43831)), "1.1.2020");
  // A null character as the thousand separator means that digits are not grouped, although the
  // format asks for it.
  fs.ThousandSeparator = u'\0';
  rtl::SetUserFormatSettings(fs);
  EXPECT_EQ(Utf8(money.FormatNumber(1234567.891)), "1234567,89");

  struct Book : INumberFormatWorkbook {
    bool dates1904 = false, hideZero = false;
    bool GetDates1904() const override { return dates1904; }
    bool GetHideZeroValues() const override { return hideZero; }
    uint32_t GetPaletteColorArgb(int32_t) const override { return 0xFF000000u; }
  } book;
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  book.hideZero = true;
  // Hiding zeros gives an empty text in place of "0.00".
  EXPECT_EQ(Utf8(money.FormatNumber(0, &book)), "");
  book.hideZero = false;
  book.dates1904 = true;
  const TCompiledNumberFormat date(u"m/d/yyyy");
  // Zero and a negative serial are included because the 1904 date system treats them differently
  // from the default one; the engine again supplies the expected text.
  for (double x : {0.0, 1.0, -400.0, 43831.0})
    EXPECT_EQ(Utf8(date.FormatNumber(x, &book)),
              Utf8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(x), u"m/d/yyyy", &book)));
}

TEST_F(CompiledNumberFormatTest, FifteenDigitsAsPrintfGivesThem) {
  // The digits of the fixed-decimal road, on millions of values of every magnitude (a tenth of them in
  // the slower sanitizer build).
  std::mt19937_64 rng(11);
  // Read as doubles, these bit patterns run from the smallest positive value to the largest finite
  // one, leaving out zero, infinities, NaN and negatives.
  std::uniform_int_distribution<uint64_t> bits(1, 0x7FEFFFFFFFFFFFFFull);
  std::uniform_real_distribution<double> unit(0.0, 1e6);
  const int valueCount = tess_test::SizedForBuild(2000000, 200000);
  for (int i = 0; i < valueCount; ++i) {
    double x = 0;
    // Even turns take a random bit pattern, so all magnitudes occur, denormals included. Odd turns
    // take amounts with two decimals, as cells usually hold.
    if (i % 2 == 0) {
      const uint64_t b = bits(rng);
      std::memcpy(&x, &b, sizeof x);
    } else {
      x = std::round(unit(rng) * 100) / 100;
    }
    // Rounding to two decimals can give 0, which has no leading digit to compare.
    if (!(x > 0)) continue;
    char expected[48];
    // One digit before the point and 14 after it make 15 significant digits: 1234.5 prints as
    // 1.23450000000000e+03.
    std::snprintf(expected, sizeof expected, "%.14e", x);
    char digits[24];
    const int32_t exp10 = numfmt::SignificantDigits15(x, digits);
    // Joins the first digit to the 14 after the point, skipping the point itself. For 1234.5 the
    // digits are 123450000000000 and the exponent is 3.
    std::string mant(expected, 1);
    mant.append(expected + 2, 14);
    // The length is given, so the digits need no terminating null.
    ASSERT_EQ(std::string(digits, 15), mant) << expected;
    ASSERT_EQ(exp10, std::atoi(std::strchr(expected, 'e') + 1)) << expected;
  }
}

TEST_F(CompiledNumberFormatTest, CacheCompilesOncePerKeyAndAgainWhenTheTextChanges) {
  TNumberFormatCache cache;
  const TCompiledNumberFormat& a = cache.Get(164, u"0.00");
  // The same address shows that the entry was reused and not compiled again.
  EXPECT_EQ(&cache.Get(164, u"0.00"), &a);
  // The same key with another text must give the new format, not the entry held for "0.00". 1.25
  // rounds its half upwards to 1.3.
  EXPECT_EQ(Utf8(cache.Get(164, u"0.0").FormatNumber(1.25)), "1.3");
  // A key beyond 16 bits and a negative one must work too, so callers need not check the index
  // first.
  EXPECT_EQ(Utf8(cache.Get(70000, u"0%").FormatNumber(0.5)), "50%");
  EXPECT_EQ(Utf8(cache.Get(-1, u"General").FormatNumber(0.5)), "0.5");
}

}  // namespace
}  // namespace workbook
