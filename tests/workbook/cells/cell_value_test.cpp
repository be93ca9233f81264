/*
 * Tests how workbook values hold, convert, compare and print their contents at three levels:
 * TCellValue for a cell, TSingleFormulaValue for one formula result, and TFormulaValue for either
 * one result or a two-dimensional array of them. Values move between the levels through
 * conversions such as FromFormulaValue and FromCalcValue, and several tests pin what survives that
 * step. The tests share no state: each builds its own values, some through the small helpers at
 * the top. Where many inputs follow one rule they sit in a table that a loop walks.
 */
#include "workbook/cells/cell_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "workbook/cells/calc_value.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

// Calls the getter through a member pointer, so one helper serves AsNumber and AsDateTime alike.
// It also expects error code 0. An exception of another type is not caught here and fails the
// calling test.
std::u16string WrongKindMessage(const TCellValue& v, double (TCellValue::*getter)() const) {
  try {
    (v.*getter)();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
    return e.Message();
  }
  // Reached only when the getter returned normally. The text matches none of the expected
  // messages, so a getter that stops throwing fails the caller's comparison.
  return u"(no exception)";
}

// The cached number becomes the formula's stored result; nothing is calculated from the text, so a
// test can pair one text with different results.
TFormula Formula(const char16_t* text, double cached, TFormulaSpan span = TFormulaSpan::CreateSingleCell()) {
  return TFormula::Create(text, TSingleFormulaValue::FromNumber(cached), span);
}

// Addresses on a diagonal, A1, B2, C3 and D4, so row and column are equal in each. Their order
// matters to AddressTexts, which joins neighbours into ranges.
std::vector<TAddress> FourAddresses() {
  return {TAddress::Create(nullptr, 0, 1, 1), TAddress::Create(nullptr, 0, 2, 2),
          TAddress::Create(nullptr, 0, 3, 3), TAddress::Create(nullptr, 0, 4, 4)};
}

}  // namespace

TEST(CellValue, WrongKindMessages) {
  EXPECT_EQ(WrongKindMessage(TCellValue::FromBoolean(true), &TCellValue::AsNumber),
            u"The TCellValue contains a Boolean and it can't be automatically converted to Number");
  EXPECT_EQ(WrongKindMessage(TCellValue::FromDateTime(45000), &TCellValue::AsNumber),
            u"The TCellValue contains a DateTime and it can't be automatically converted to Number");
  EXPECT_EQ(WrongKindMessage(TCellValue::FromNumber(1), &TCellValue::AsDateTime),
            u"The TCellValue contains a Number and it can't be automatically converted to DateTime");
  // A default-constructed value reports its kind as Empty. The comparison is exact, so the wording
  // "a Empty" is part of what is pinned.
  EXPECT_EQ(WrongKindMessage(TCellValue(), &TCellValue::AsNumber),
            u"The TCellValue contains a Empty and it can't be automatically converted to Number");
  EXPECT_THROW(TCellValue::FromNumber(1).AsFormula(), EVadiDazCoreException);
  EXPECT_THROW(TCellValue::FromNumber(1).AsRichString(), EVadiDazCoreException);
  // RawNumber skips the kind check that makes AsNumber throw on the same boolean, and reads true
  // as 1.0.
  EXPECT_EQ(TCellValue::FromBoolean(true).RawNumber(), 1.0);
}

// Exponents print without a plus sign or padding, as in 1E20. The double sum 0.1 + 0.2 is slightly
// above 0.3 but prints as 0.3, so the text is rounded rather than exact. A formula prints its
// cached result, here 2, and not its own text.
TEST(CellValue, Texts) {
  const struct {
    TCellValue value;
    const char16_t* text;
  } cases[] = {
      {TCellValue(), u""},
      {TCellValue::FromNumber(2), u"2"},
      {TCellValue::FromNumber(0.5), u"0.5"},
      {TCellValue::FromNumber(-1234.25), u"-1234.25"},
      {TCellValue::FromNumber(1e20), u"1E20"},
      {TCellValue::FromNumber(1e-6), u"1E-6"},
      {TCellValue::FromNumber(0.1 + 0.2), u"0.3"},
      {TCellValue::FromString(u"abc"), u"abc"},
      {TCellValue::FromBoolean(false), u"FALSE"},
      {TCellValue::FromError(7), u"#DIV/0!"},
      {TCellValue::FromError(42), u"#N/A"},
      {TCellValue::FromFormula(Formula(u"=1+1", 2)), u"2"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  EXPECT_EQ(TCellValue::FromError(7).AsError(), 7);
}

// Serial 45292 is 1 January 2024 and the added 0.5 is noon. Only the year and the colon are looked
// for, so the test does not fix the order or separators of the date parts.
TEST(CellValue, DateTimeTextLeavesOutMidnight) {
  const std::u16string midnight = TCellValue::FromDateTime(45292).ToString();
  const std::u16string noon = TCellValue::FromDateTime(45292.5).ToString();
  EXPECT_NE(midnight.find(u"2024"), std::u16string::npos);
  EXPECT_EQ(midnight.find(u':'), std::u16string::npos);
  // With start position 0, rfind can match only at the very beginning, which makes this a prefix
  // test.
  EXPECT_EQ(noon.rfind(midnight, 0), 0u);  // the same date, then the time
  EXPECT_NE(noon.find(u':'), std::u16string::npos);
}

// Formula cells compare by text and span. The cached result is left out: 1 and 99 under the same
// text are equal, and so must hash alike.
TEST(CellValue, FormulaEquality) {
  TCellValue a = TCellValue::FromFormula(Formula(u"=A1", 1));
  TCellValue b = TCellValue::FromFormula(Formula(u"=A1", 99));
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // Same text and result as the first value, but spanning two rows by one column, so only the span
  // can make them differ.
  TCellValue wide = TCellValue::FromFormula(Formula(u"=A1", 1, TFormulaSpan::Create(2, 1, true)));
  EXPECT_FALSE(a.Equals(wide));
  // Formula text is compared with case, so =a1 is not =A1.
  EXPECT_FALSE(a.Equals(TCellValue::FromFormula(Formula(u"=a1", 1))));
  // The cached result plays no part in equality but is still kept, and comes back with the
  // formula.
  TFormula back = a.AsFormula();
  EXPECT_EQ(back.Text, u"=A1");
  EXPECT_DOUBLE_EQ(back.Result.AsNumber(), 1);
}

TEST(CellValue, StringsWithRuns) {
  TWbFont f = TWbFont::CreateDefault();
  TCellValue plain = TCellValue::FromString(u"abc");
  TCellValue rich = TCellValue::FromRichString(TRichString::CreateWithRuns(u"abc", {TRTFRun::Create(1, f)}));
  EXPECT_FALSE(plain.Equals(rich));
  // Unequal values may share a hash code; only equal ones must. Here the formatting run counts for
  // equality but not for the hash.
  EXPECT_EQ(plain.GetHashCode(), rich.GetHashCode());
  // Converting to a formula value keeps the characters as a plain string, whereas ToRichString
  // below still has the run.
  TSingleFormulaValue s = rich.ToFormulaValue();
  EXPECT_TRUE(s.IsString());
  EXPECT_EQ(s.AsString(), u"abc");
  EXPECT_EQ(rich.ToRichString().RunCount(), 1);
}

// Kinds with no cell counterpart, such as address pairs, averages and 3D ranges, become Empty, as
// does a missing argument. A single cell address is the exception and turns into its text.
TEST(CellValue, FromFormulaValue) {
  TAddress a1 = TAddress::Create(nullptr, 0, 1, 1);
  const struct {
    TSingleFormulaValue result;
    TCellValueType kind;
  } cases[] = {
      {TSingleFormulaValue(), TCellValueType::Empty},
      {TSingleFormulaValue::MissingArg(), TCellValueType::Empty},
      {TSingleFormulaValue::FromNumber(3), TCellValueType::Number},
      {TSingleFormulaValue::FromDateTime(3), TCellValueType::DateTime},
      {TSingleFormulaValue::FromString(u"x"), TCellValueType::StringValue},
      {TSingleFormulaValue::FromBoolean(true), TCellValueType::Boolean},
      {TSingleFormulaValue::FromError(23), TCellValueType::Error},
      {TSingleFormulaValue::FromCellAddress(a1), TCellValueType::StringValue},
      {TSingleFormulaValue::FromAddressPair(a1, a1, true), TCellValueType::Empty},
      {TSingleFormulaValue::FromAverage(TAverageValue{3, 2}), TCellValueType::Empty},
      {TSingleFormulaValue::FromRange3D(TXls3DRange::Create(0, 1, 1, 1, 2, 2)), TCellValueType::Empty},
  };
  for (const auto& c : cases) EXPECT_EQ(TCellValue::FromFormulaValue(c.result).Kind(), c.kind);
  EXPECT_EQ(TCellValue::FromFormulaValue(TSingleFormulaValue::FromCellAddress(a1)).AsStringValue(), u"A1");
}

// Reset does not return a value to its freshly constructed state. Both are empty, but a reset
// value has a 0 by 0 span and is not top left, while a new one spans one row and is top left.
TEST(CellValue, ResetSpan) {
  TCellValue v = TCellValue::FromNumber(3);
  v.Reset();
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v.RawSpan().GetRowSpan(), 0);
  EXPECT_EQ(v.RawSpan().GetColSpan(), 0);
  EXPECT_FALSE(v.RawSpan().IsTopLeft());
  TCellValue fresh;
  EXPECT_EQ(fresh.RawSpan().GetRowSpan(), 1);
  EXPECT_TRUE(fresh.RawSpan().IsTopLeft());
}

// The list is in ascending order: numbers, strings, booleans, errors, then empty. Each of the 9
// values is compared with each of the 9, itself included, so both directions of a pair are
// checked.
TEST(CellValue, SortOrder) {
  std::vector<TCellValue> ordered = {
      TCellValue::FromNumber(-5),        TCellValue::FromNumber(2),      TCellValue::FromString(u"apple"),
      TCellValue::FromString(u"Banana"), TCellValue::FromBoolean(false), TCellValue::FromBoolean(true),
      TCellValue::FromError(7),          TCellValue::FromError(42),      TCellValue(),
  };
  for (size_t i = 0; i < ordered.size(); ++i)
    for (size_t j = 0; j < ordered.size(); ++j) {
      // The positions alone give the expected result, so a new value must be inserted at its
      // sorted place. CompareTo has to return exactly -1, 0 or 1, not just the right sign.
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(ordered[i].CompareTo(ordered[j]), expected) << i << " " << j;
    }
  // Strings are ordered without regard to case, which is also why "apple" precedes "Banana" above;
  // by character code the capital B would come first.
  EXPECT_EQ(TCellValue::FromString(u"ABC").CompareTo(TCellValue::FromString(u"abc")), 0);
  // A formula is ordered by its cached result, so one holding 3 ties with the plain number 3.
  EXPECT_EQ(TCellValue::FromFormula(Formula(u"=1", 3)).CompareTo(TCellValue::FromNumber(3)), 0);
}

TEST(SingleFormulaValue, AddressTexts) {
  // With the flag true, neighbours are joined in twos: A1 with B2, then C3 with D4. With false,
  // each address stands alone.
  EXPECT_EQ(TSingleFormulaValue::FromAddressList(FourAddresses(), true).ToString(), u"A1:B2, C3:D4");
  EXPECT_EQ(TSingleFormulaValue::FromAddressList(FourAddresses(), false).ToString(), u"A1, B2, C3, D4");
  EXPECT_EQ(TSingleFormulaValue::FromAddressList({}, false).ToString(), u"");
  EXPECT_EQ(TSingleFormulaValue::FromLambda(nullptr).ToString(), u"<Lambda>");
  // The average holds a sum and a count and divides only when asked for text: 3 over 2 gives 1.5,
  // and a count of 0 gives the error text instead.
  EXPECT_EQ(TSingleFormulaValue::FromAverage(TAverageValue{3, 2}).ToString(), u"1.5");
  EXPECT_EQ(TSingleFormulaValue::FromAverage(TAverageValue{3, 0}).ToString(), u"#DIV/0!");
}

TEST(SingleFormulaValue, KindsAndEquality) {
  try {
    TSingleFormulaValue::FromString(u"x").AsNumber();
    // FAIL reports and returns from the test, so a missing exception cannot pass unnoticed.
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.Message(), u"Formula value is of type StringValue and should be of type Number");
  }
  // Six different numbers, so that two swapped fields would show up in the comparison.
  TXls3DRange r = TXls3DRange::Create(1, 2, 3, 4, 5, 6);
  EXPECT_TRUE(TSingleFormulaValue::FromRange3D(r).AsRange3D().Equals(r));
  EXPECT_TRUE(TSingleFormulaValue::FromString(u"a").Equals(TSingleFormulaValue::FromString(u"a")));
  EXPECT_FALSE(TSingleFormulaValue::FromString(u"a").Equals(TSingleFormulaValue::FromString(u"A")));
  EXPECT_TRUE(TSingleFormulaValue::MissingArg().Equals(TSingleFormulaValue::MissingArg()));
  // A missing argument and an empty value stay distinct here, although FromFormulaValue turns both
  // into an empty cell.
  EXPECT_FALSE(TSingleFormulaValue::MissingArg().Equals(TSingleFormulaValue()));
  TSingleFormulaValue shortRange;
  // Setting Kind directly leaves a value that claims to be a range but has no range data behind
  // it. The getter must throw rather than return a range.
  shortRange.Kind = TFormulaValueType::Range3D;
  EXPECT_ANY_THROW(shortRange.AsRange3D());
}

TEST(FormulaValue, WrappingAndArrays) {
  TFormulaValue n = TFormulaValue::FromSingle(TSingleFormulaValue::FromNumber(3));
  EXPECT_EQ(n.Kind(), 1);
  EXPECT_EQ(n.ToArray()->size(), 1u);
  TFormulaValue s = TFormulaValue::FromSingle(TSingleFormulaValue::FromString(u"x"));
  EXPECT_EQ(s.Kind(), 7);
  EXPECT_EQ(s.ToSingle().AsString(), u"x");
  EXPECT_TRUE(s.IsString());
  EXPECT_FALSE(n.IsString());
  // The try block below has no FAIL, so this line is what proves that an exception is thrown; the
  // block then checks its text.
  EXPECT_THROW(s.AsNumber(), std::exception);
  try {
    s.AsNumber();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Wrong formula type.");
  }
  // A 1 by 1 array stands in for its only element, so the kind tests and getters look through it.
  TFormulaValue one = TFormulaValue::NewArray(1, 1);
  one.SetElement(0, 0, TSingleFormulaValue::FromNumber(3));
  EXPECT_TRUE(one.IsNumber());
  EXPECT_DOUBLE_EQ(one.AsNumber(), 3);
  // Two elements are enough to make it a true array, and the message differs from the one for a
  // wrong single kind.
  TFormulaValue two = TFormulaValue::NewArray(1, 2);
  try {
    two.AsNumber();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Formula value is an array. Expecting simple type.");
  }
  // Dimension 0 is rows and 1 is columns. A plain value counts as 1 by 1, and asking for dimension
  // 2 throws.
  TFormulaValue grid = TFormulaValue::NewArray(3, 4);
  EXPECT_EQ(grid.DimensionLength(0), 3);
  EXPECT_EQ(grid.DimensionLength(1), 4);
  EXPECT_EQ(n.DimensionLength(0), 1);
  EXPECT_EQ(n.DimensionLength(1), 1);
  EXPECT_THROW(grid.DimensionLength(2), std::exception);
  // Valid rows are 0 to 2, so row 3 is the first one out of range.
  EXPECT_ANY_THROW(grid.GetElement(3, 0));
}

TEST(FormulaValue, TextsAndNumbers) {
  TFormulaValue grid = TFormulaValue::NewArray(2, 2);
  grid.SetElement(0, 0, TSingleFormulaValue::FromNumber(1));
  grid.SetElement(0, 1, TSingleFormulaValue::FromNumber(2));
  grid.SetElement(1, 0, TSingleFormulaValue::FromNumber(3));
  grid.SetElement(1, 1, TSingleFormulaValue::FromNumber(4));
  // Arrays print row by row with each row in its own parentheses, while a 1 by 1 array prints just
  // its element.
  EXPECT_EQ(grid.ToString(), u"{(1, 2), (3, 4)}");
  TFormulaValue one = TFormulaValue::NewArray(1, 1);
  one.SetElement(0, 0, TSingleFormulaValue::FromString(u"only"));
  EXPECT_EQ(one.ToString(), u"only");
  double v = 0;
  // The comma is taken as a thousands separator, so the text reads as 2500.
  EXPECT_TRUE(TFormulaValue::FromString(u"2,500").TryGetNumber(v, false));
  EXPECT_DOUBLE_EQ(v, 2500);
  EXPECT_FALSE(TFormulaValue::FromString(u"abc").TryGetNumber(v, false));
  EXPECT_FALSE(grid.TryGetNumber(v, false));
  TFormulaValue number = TFormulaValue::FromNumber(5);
  // On a plain value, position (0, 0) is the value itself, and writing there can change its kind.
  // Any other position, such as (0, 1) below, lies outside the 1 by 1 shape and throws.
  number.SetElement(0, 0, TSingleFormulaValue::FromBoolean(true));
  EXPECT_TRUE(number.IsBoolean());
  EXPECT_ANY_THROW(number.SetElement(0, 1, TSingleFormulaValue::FromNumber(1)));
  EXPECT_TRUE(TFormulaValue::FromNumber(2).Equals(TFormulaValue::FromNumber(2)));
  EXPECT_FALSE(TFormulaValue::FromNumber(2).Equals(TFormulaValue::FromDateTime(2)));
  TCellValue back = TCellValue::FromCalcValue(TFormulaValue::FromCellValue(TCellValue::FromString(u"q")));
  EXPECT_EQ(back.AsStringValue(), u"q");
}

// An array yields a number only when arrays are allowed and it is exactly 1 by 1. Among plain
// values, booleans count as 0 or 1 and empty or missing ones as 0, while errors and dates are
// refused.
TEST(FormulaValue, TryGetNumberAgreesWithTheSingleKind) {
  TFormulaValue grid = TFormulaValue::NewArray(2, 2);
  // The first element is a number on purpose: code that read only that element would wrongly
  // succeed with 7.
  grid.SetElement(0, 0, TSingleFormulaValue::FromNumber(7));
  TFormulaValue one = TFormulaValue::NewArray(1, 1);
  one.SetElement(0, 0, TSingleFormulaValue::FromNumber(7));
  // A single row is not enough either; this one fails because it has three columns.
  TFormulaValue row = TFormulaValue::NewArray(1, 3);
  row.SetElement(0, 0, TSingleFormulaValue::FromNumber(7));
  struct Case {
    const char* what;
    TFormulaValue value;
    bool allowArrays;
    bool ok;
    double number;
  };
  const Case cases[] = {
      {"2x2 array, arrays allowed", grid, true, false, 0},
      {"1x3 array, arrays allowed", row, true, false, 0},
      {"2x2 array, arrays refused", grid, false, false, 0},
      {"1x1 array, arrays allowed", one, true, true, 7},
      {"1x1 array, arrays refused", one, false, false, 0},
      {"empty array, arrays allowed", TFormulaValue::FromArray(std::make_shared<TFormulaValueArray2>()), true,
       false, 0},
      {"number", TFormulaValue::FromNumber(3), false, true, 3},
      {"boolean", TFormulaValue::FromBoolean(true), false, true, 1},
      {"empty", TFormulaValue(), false, true, 0},
      {"missing argument", TFormulaValue::MissingArg(), false, true, 0},
      {"error", TFormulaValue::FromError(7), false, false, 0},
      {"date", TFormulaValue::FromDateTime(2), false, false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a call that reports success without writing the number is caught.
    double v = -1;
    EXPECT_EQ(c.value.TryGetNumber(v, c.allowArrays), c.ok) << c.what;
    // The output is checked only on success; the 0 in the failing rows is a filler.
    if (c.ok) {
      EXPECT_EQ(v, c.number) << c.what;
      // The answer agrees with the single kind: a number only for the kinds that have one.
      EXPECT_NE(c.value.SingleKind(), TFormulaValue::ArrayKind) << c.what;
    }
  }
}

TEST(FormulaValue, EqualityWithoutArrays) {
  const double nan = std::nan("");
  // A value built from a null array reference. It compares as if its first element were empty.
  TFormulaValue noArray = TFormulaValue::FromArray(nullptr);
  // Element (0, 0) is left unset and the 4 goes beside it. The value still equals the one without
  // an array, so only the first element counts in that comparison.
  TFormulaValue firstEmpty = TFormulaValue::NewArray(1, 2);
  firstEmpty.SetElement(0, 1, TSingleFormulaValue::FromNumber(4));
  TFormulaValue firstNumber = TFormulaValue::NewArray(1, 1);
  firstNumber.SetElement(0, 0, TSingleFormulaValue::FromNumber(4));
  struct Case {
    const char* what;
    TFormulaValue a, b;
    bool equal;
  };
  const Case cases[] = {
      {"equal numbers", TFormulaValue::FromNumber(2), TFormulaValue::FromNumber(2), true},
      {"different numbers", TFormulaValue::FromNumber(2), TFormulaValue::FromNumber(3), false},
      {"NaN", TFormulaValue::FromNumber(nan), TFormulaValue::FromNumber(nan), false},
      {"number and date of one value", TFormulaValue::FromNumber(2), TFormulaValue::FromDateTime(2), false},
      {"true and the number 1", TFormulaValue::FromBoolean(true), TFormulaValue::FromNumber(1), false},
      {"true and true", TFormulaValue::FromBoolean(true), TFormulaValue::FromBoolean(true), true},
      {"true and false", TFormulaValue::FromBoolean(true), TFormulaValue::FromBoolean(false), false},
      {"equal errors", TFormulaValue::FromError(7), TFormulaValue::FromError(7), true},
      {"different errors", TFormulaValue::FromError(7), TFormulaValue::FromError(15), false},
      {"empty and empty", TFormulaValue(), TFormulaValue(), true},
      {"empty and missing argument", TFormulaValue(), TFormulaValue::MissingArg(), false},
      {"empty and a wrapped string", TFormulaValue(), TFormulaValue::FromString(u""), false},
      {"two values without arrays", noArray, TFormulaValue::FromArray(nullptr), true},
      {"no array and a first element empty", noArray, firstEmpty, true},
      {"a first element empty and no array", firstEmpty, noArray, true},
      {"no array and a first element 4", noArray, firstNumber, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.what;
    // NotEquals must be the exact opposite of Equals in each case, including NaN, which is not
    // equal to itself.
    EXPECT_EQ(c.a.NotEquals(c.b), !c.equal) << c.what;
  }
}

TEST(FormulaValue, LengthsOfEmptyArrays) {
  const TFormulaValueArrayRef noRows = std::make_shared<TFormulaValueArray2>();
  // The argument 1 creates one row that has no columns, unlike the line above, which has no rows.
  const TFormulaValueArrayRef emptyRow = std::make_shared<TFormulaValueArray2>(1);
  // The two helpers disagree on purpose about an array without rows: this one reports one row of
  // length 0, while ArrayDimensionNoCheck reports 0 rows.
  EXPECT_EQ(FormulaValueArrayDimension(noRows, 0), 1);
  EXPECT_EQ(FormulaValueArrayDimension(noRows, 1), 0);
  EXPECT_EQ(FormulaValueArrayDimension(emptyRow, 0), 1);
  EXPECT_EQ(FormulaValueArrayDimension(emptyRow, 1), 0);
  EXPECT_EQ(ArrayDimensionNoCheck(noRows, 0), 0);
  EXPECT_EQ(ArrayDimensionNoCheck(noRows, 1), 0);
  EXPECT_EQ(ArrayDimensionNoCheck(emptyRow, 0), 1);
  EXPECT_EQ(ArrayDimensionNoCheck(emptyRow, 1), 0);
  // The third entry is a null reference. Wrapped in a TFormulaValue, all three report 1 by 1,
  // whatever the helpers above say.
  for (const TFormulaValueArrayRef& a : {noRows, emptyRow, TFormulaValueArrayRef()}) {
    const TFormulaValue v = TFormulaValue::FromArray(a);
    EXPECT_EQ(v.DimensionLength(0), 1);
    EXPECT_EQ(v.DimensionLength(1), 1);
  }
  // The copy gains one empty row, which matches the row count of 1 that FormulaValueArrayDimension
  // gives for the source.
  EXPECT_EQ(CopyFormulaValueArray(noRows)->size(), 1u);
  EXPECT_TRUE((*CopyFormulaValueArray(noRows))[0].empty());
}

TEST(FormulaValue, ArrayHelpers) {
  EXPECT_EQ(FormulaValueArrayDimension(nullptr, 0), 1);
  EXPECT_EQ(FormulaValueArrayDimension(nullptr, 1), 0);
  EXPECT_EQ(ArrayDimensionNoCheck(nullptr, 0), 0);
  // For a null array the dimension number is not checked: even 5 gives 0 instead of an exception.
  EXPECT_EQ(ArrayDimensionNoCheck(nullptr, 5), 0);
  TFormulaValueArrayRef empty = CopyFormulaValueArray(nullptr);
  // ASSERT stops the test here, because the next line reads row 0 and must not run if there is
  // none.
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_TRUE((*empty)[0].empty());
  TFormulaValueArrayRef a = NewFormulaValueArray(2, 3);
  (*a)[1][2] = TSingleFormulaValue::FromNumber(9);
  // The copy is taken between two writes to the same element. It must keep 9 after the source
  // changes to 1, so the elements themselves are copied and not just the reference.
  TFormulaValueArrayRef copy = CopyFormulaValueArray(a);
  (*a)[1][2] = TSingleFormulaValue::FromNumber(1);
  EXPECT_DOUBLE_EQ((*copy)[1][2].AsNumber(), 9);
}

TEST(CellValue, FormulaSpansAndConstructors) {
  // Sizes are stored less one, 3 as 2 and 2 as 1, and the top-left flag is stored inverted. A
  // default span is therefore a single cell.
  const TFormulaSpan block = TFormulaSpan::Create(3, 2, false);
  EXPECT_EQ(block.RowsMinus1, 2);
  EXPECT_EQ(block.ColsMinus1, 1);
  EXPECT_EQ(block.NotTopLeft, 1);
  EXPECT_FALSE(block.IsOneCell());
  EXPECT_TRUE(block.NotEquals(TFormulaSpan::CreateSingleCell()));
  EXPECT_TRUE(TFormulaSpan::Create(1, 1, true).Equals(TFormulaSpan::CreateSingleCell()));
  EXPECT_TRUE(TFormulaSpan().IsOneCell());
  TFormulaSpan moved = block;
  moved.SetIsTopLeft(true);
  EXPECT_TRUE(moved.IsTopLeft());

  // A step of one past the 32-bit range is an error, never a wrapped span.
  EXPECT_THROW(TFormulaSpan::Create(INT32_MIN, 1, true), EIntOverflow);
  EXPECT_THROW(TFormulaSpan().SetColSpan(INT32_MIN), EIntOverflow);
  // Reading adds the one back, which cannot be done for a stored INT32_MAX. A span of INT32_MAX
  // itself still fits, since it is stored one lower.
  EXPECT_THROW((TFormulaSpan{INT32_MAX, 0, 0}.GetRowSpan()), EIntOverflow);
  EXPECT_EQ(TFormulaSpan::Create(INT32_MAX, 1, true).GetRowSpan(), INT32_MAX);

  EXPECT_TRUE(TFormula().Equals(TFormula::CreateEmpty()));
  EXPECT_TRUE(TFormula::CreateFromText(u"=A1").Equals(TFormula::CreateWithResult(u"=A1", {})));
  const TFormula withResult = TFormula::CreateWithResult(u"=B2", TSingleFormulaValue::FromNumber(4));
  EXPECT_DOUBLE_EQ(withResult.Result.AsNumber(), 4);
  EXPECT_TRUE(withResult.Span.Equals(TFormulaSpan::CreateSingleCell()));
  TFormula edited = withResult;
  edited.SetText(u"=C3");
  EXPECT_EQ(edited.Text, u"=C3");
  // Only the text is cleared; the stored result of 4 is still there on the next line.
  EXPECT_EQ(edited.ClearText().Text, u"");
  EXPECT_DOUBLE_EQ(edited.Result.AsNumber(), 4);
}
