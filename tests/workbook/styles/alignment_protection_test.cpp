// The alignment and protection values of formats: their starting values, equality over every field
// and hashes that agree with equality.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "workbook/styles/xf_record.h"

using namespace workbook;

// Create and the default constructor differ in the vertical alignment, so code that swaps one for
// the other changes the value it starts from.
TEST(AlignmentValues, CreateStartsAtZeroAndTop) {
  const TWbCellAlignment a = TWbCellAlignment::Create();
  EXPECT_EQ(a.HAlignment, THWbAlignment::General);
  EXPECT_EQ(a.VAlignment, TVWbAlignment::Top);  // not bottom, the plain value's default
  EXPECT_EQ(TWbCellAlignment().VAlignment, TVWbAlignment::Bottom);
  EXPECT_EQ(a.Rotation + a.Indent + a.ReadingOrder + a.RelativeIndent, 0);
  EXPECT_FALSE(a.WrapText || a.JustifyLastLine || a.ShrinkToFit);
  const TWbProtection p = TWbProtection::Create();
  EXPECT_FALSE(p.Locked);
  EXPECT_FALSE(p.Hidden);
}

// Each step changes one field of a fresh copy, so a field left out of Equals or GetHashCode fails
// under its own index. A field added to the alignment needs its own entry in the list, with a
// value other than the one Create gives.
TEST(AlignmentValues, EveryFieldTakesPartInEqualityAndHash) {
  const std::vector<std::function<void(TWbCellAlignment&)>> changes = {
      [](TWbCellAlignment& a) { a.HAlignment = THWbAlignment::Center; },
      [](TWbCellAlignment& a) { a.VAlignment = TVWbAlignment::Distributed; },
      [](TWbCellAlignment& a) { a.Rotation = 255; },
      [](TWbCellAlignment& a) { a.WrapText = true; },
      [](TWbCellAlignment& a) { a.Indent = 3; },
      [](TWbCellAlignment& a) { a.JustifyLastLine = true; },
      [](TWbCellAlignment& a) { a.ShrinkToFit = true; },
      [](TWbCellAlignment& a) { a.ReadingOrder = 2; },
      [](TWbCellAlignment& a) { a.RelativeIndent = -1; },
  };
  const TWbCellAlignment base = TWbCellAlignment::Create();
  for (size_t i = 0; i < changes.size(); ++i) {
    TWbCellAlignment a = base;
    changes[i](a);
    EXPECT_TRUE(a.NotEquals(base)) << i;
    EXPECT_FALSE(a.Equals(base)) << i;
    // Unequal values may share a hash in general; these particular changes must not, which shows
    // that the field is folded in.
    EXPECT_NE(a.GetHashCode(), base.GetHashCode()) << i;
    // The same change made on a second copy must compare equal and hash alike, so both depend on
    // the field values and not on the object.
    TWbCellAlignment b = base;
    changes[i](b);
    EXPECT_TRUE(a.Equals(b)) << i;
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode()) << i;
  }
}

// Both values have exactly one flag set, so a hash that merely added or counted the flags could
// not tell them apart. The order in the braces is Locked, then Hidden.
TEST(AlignmentValues, ProtectionFlagsAreNotInterchangeable) {
  const TWbProtection locked{true, false}, hidden{false, true};
  EXPECT_TRUE(locked.NotEquals(hidden));
  EXPECT_NE(locked.GetHashCode(), hidden.GetHashCode());
  EXPECT_TRUE(locked.Equals(TWbProtection{true, false}));
  EXPECT_EQ(locked.GetHashCode(), (TWbProtection{true, false}).GetHashCode());
  EXPECT_TRUE(TWbProtection::Create().Equals(TWbProtection::CreateEmpty()));
}

// The hashes follow the ordered value hash: integers as themselves, booleans as 1 or 0, folded from
// the first field to the last (values worked by hand from the folding rule).
TEST(AlignmentValues, HashesFoldTheFieldsInOrder) {
  // The exact numbers pin the field order and the conversion of each field: a reordered fold can
  // still agree with equality and pass the tests above, but not this one. The fields set lie apart
  // and include a negative one, and the calls go through both the static and the member form.
  TWbCellAlignment a = TWbCellAlignment::Create();
  EXPECT_EQ(TWbCellAlignment::GetHashCode(a), 0u);  // every element 0 keeps the hash at 0
  a.HAlignment = THWbAlignment::Center;
  a.WrapText = true;
  a.Indent = 3;
  a.RelativeIndent = -1;
  EXPECT_EQ(a.GetHashCode(), 0x150EBBA0u);
  EXPECT_EQ(TWbProtection::GetHashCode(TWbProtection{true, false}), 0x779E7820u);
  EXPECT_EQ((TWbProtection{false, true}).GetHashCode(), 0x688990C0u);
}

// The static forms must agree with the members. Here b is a copy taken before the change, so the
// two differ until a gets the same flag.
TEST(AlignmentValues, TwoArgumentForms) {
  TWbCellAlignment a = TWbCellAlignment::Create(), b = a;
  b.JustifyLastLine = true;
  EXPECT_TRUE(TWbCellAlignment::NotEquals(a, b));
  EXPECT_FALSE(TWbCellAlignment::Equals(a, b));
  a.JustifyLastLine = true;
  EXPECT_TRUE(TWbCellAlignment::Equals(a, b));
  EXPECT_TRUE(TWbProtection::Equals(TWbProtection::Create(), TWbProtection{false, false}));
  EXPECT_TRUE(TWbProtection::NotEquals(TWbProtection{true, false}, TWbProtection{false, true}));
}
