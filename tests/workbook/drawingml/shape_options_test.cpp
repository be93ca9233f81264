/*
 * Checks the option list of a shape, which stores numbers, flags, texts, bytes and pictures under
 * numeric ids and returns the caller's default when an id is absent. The plain setters drop an
 * entry that equals its default, while the checked setters first compare the option's declared
 * type and raise on a mismatch. Flags do not have entries of their own: FlagPosition maps them to
 * bits in the number of a shared group. The last test covers clones, equality and hashes of whole
 * lists.
 */
#include "workbook/drawingml/shape_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

// Returns -1 when nothing is thrown and then leaves the message untouched. Exceptions of other
// classes pass through and fail the test.
int32_t CoreErrorOf(const std::function<void()>& f, std::u16string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    if (message) *message = e.Message();
    return e.ErrorCode();
  }
  return -1;
}

TEST(ShapeOptions, NumbersDeleteAtTheirDefault) {
  TShapeOptionList list;
  list.SetNumber(0x181, 6, 5);
  EXPECT_EQ(list.GetNumber(0x181, int64_t{5}), 6);
  // Writing the default removes the entry, so the list holds only what differs.
  list.SetNumber(0x181, 5, 5);
  EXPECT_TRUE(list.GetValue(0x181).IsEmpty());
  EXPECT_EQ(list.GetNumber(0x181, int64_t{5}), 5);
  list.SetNumber(0x181, 7, 5);
  // The checked setter takes no default and treats 0 as one, so the stored 7 is removed.
  list.SetNumberChecked(0x181, 0);
  EXPECT_TRUE(list.Options().empty());
  // All 32 bits set are stored as they are. Reading them as a signed value gives -1.
  list.SetNumber(0x181, 0xFFFFFFFFLL, 0);
  EXPECT_EQ(list.GetInt32(0x181, 0), -1);
  // The type of the default picks the overload: a signed -1 stays -1 when widened, while the same
  // bits unsigned become 4294967295.
  EXPECT_EQ(list.GetNumber(0x300, int32_t{-1}), -1);
  EXPECT_EQ(list.GetNumber(0x300, uint32_t{0xFFFFFFFF}), 0xFFFFFFFFLL);
  // The fraction is cut off, not rounded: 12.9 gives 12.
  list.SetNumberChecked(0x80, 12.9);
  EXPECT_EQ(list.GetNumber(0x80, int64_t{0}), 12);
  // The ids come back in ascending order, although 0x181 was set first.
  EXPECT_EQ(list.Options(), (std::vector<TShapeOption>{0x80, 0x181}));
}

TEST(ShapeOptions, FlagGroups) {
  // A group is named after its highest id, and the bit is the distance down from there: 0x7F -
  // 0x78 = 7. An id that is no flag, such as 0x181, is its own group with bit 0.
  EXPECT_EQ(FlagPosition(0x7F).Group, 0x7F);
  EXPECT_EQ(FlagPosition(0x7F).Bit, 0);
  EXPECT_EQ(FlagPosition(0x78).Group, 0x7F);
  EXPECT_EQ(FlagPosition(0x78).Bit, 7);
  EXPECT_EQ(FlagPosition(0x3BE).Group, 0x3BF);
  EXPECT_EQ(FlagPosition(0x3BE).Bit, 1);
  EXPECT_EQ(FlagPosition(0x181).Group, 0x181);
  EXPECT_EQ(FlagPosition(0x181).Bit, 0);

  TShapeOptionList list;
  list.SetBool(0x78, true);
  EXPECT_EQ(list.Options(), std::vector<TShapeOption>{0x7F});
  // Bit 7 sets 0x80 for the value and 0x800000, 16 bits higher, to mark the flag as in use.
  EXPECT_EQ(list.GetNumber(0x7F, int64_t{0}), 0x00800080);
  EXPECT_TRUE(list.GetBool(0x78, false));
  EXPECT_TRUE(list.GetBool(0x79, true));  // not in use: the default
  list.SetBool(0x79, false);
  // Flag 0x79 is bit 6. Setting it to false adds only its in-use bit, 0x400000, and leaves the
  // neighbour alone.
  EXPECT_EQ(list.GetNumber(0x7F, int64_t{0}), 0x00C00080);
  EXPECT_FALSE(list.GetBool(0x79, true));
  list.SetBool(0x78, false);
  EXPECT_EQ(list.GetNumber(0x7F, int64_t{0}), 0x00C00000);  // a flag set to false is kept
}

TEST(ShapeOptions, StringsByEncoding) {
  TShapeOptionList list;
  // The id decides the encoding: 0x380 uses two bytes per character with a two-byte terminator,
  // 0xC1 one byte for these letters, and 0x30C UTF-8. The terminator is part of the stored bytes
  // and is removed on reading.
  list.SetString(0x380, u"ab");
  EXPECT_EQ(list.GetBytes(0x380), (TBytes{0x61, 0, 0x62, 0, 0, 0}));
  EXPECT_EQ(list.GetString(0x380, u"x"), u"ab");
  list.SetString(0xC1, u"ab");
  EXPECT_EQ(list.GetBytes(0xC1), (TBytes{0x61, 0x62, 0}));
  EXPECT_EQ(list.GetString(0xC1, u""), u"ab");
  list.SetString(0x30C, u"\u00e9");
  EXPECT_EQ(list.GetBytes(0x30C), (TBytes{0xC3, 0xA9, 0}));
  EXPECT_EQ(list.GetString(0x30C, u""), u"\u00e9");
  list.SetBytes(0x381, TBytes{0x63, 0, 0, 0, 0, 0, 0}, false);  // several NULs and an odd byte
  EXPECT_EQ(list.GetString(0x381, u""), u"c");
  // An empty text counts as the default and deletes the entry, so the next read returns the
  // caller's text.
  list.SetString(0x380, u"");
  EXPECT_TRUE(list.GetValue(0x380).IsEmpty());
  EXPECT_EQ(list.GetString(0x380, u"dflt"), u"dflt");
}

TEST(ShapeOptions, FixedPoint) {
  TShapeOptionList list;
  // Fixed-point numbers have 16 fraction bits: 0x18000 / 65536 = 1.5. The next value is negative
  // when read as 32-bit signed, -16384 / 65536 = -0.25.
  list.SetNumber(0x4, 0x18000, 0);
  EXPECT_DOUBLE_EQ(list.GetFixed(0x4, 0), 1.5);
  list.SetNumber(0x4, 0xFFFFC000LL, 0);
  EXPECT_DOUBLE_EQ(list.GetFixed(0x4, 0), -0.25);
  EXPECT_EQ(FloatToFixed(1.5), 0x18000);
  EXPECT_EQ(FloatToFixed(-0.25), -16384);
  list.SetFixed(0x4, 2.25, 0);
  EXPECT_EQ(list.GetNumber(0x4, int64_t{0}), 0x24000);
  list.SetNumberChecked(0x4, 0);
  EXPECT_TRUE(list.GetValue(0x4).IsEmpty());
  // A zero is not stored, so reading it back gives whatever default the caller passes, here 9.5.
  EXPECT_DOUBLE_EQ(list.GetFixed(0x4, 9.5), 9.5);
}

TEST(ShapeOptions, CheckedSettersNameTheOption) {
  TShapeOptionList list;
  std::u16string message;
  EXPECT_EQ(CoreErrorOf([&] { list.SetNumberChecked(0x380, 1); }, &message), 198);
  EXPECT_EQ(message, u"Value type is invalid for ShapeOption \"wzName\".");
  // This option has a name but no known type, so even a setter of the fitting kind is refused.
  EXPECT_EQ(CoreErrorOf([&] { list.SetBoolChecked(0x1F9, true); }, &message), 198);
  EXPECT_EQ(message, u"Value type is invalid for ShapeOption \"fInsetPen\".");
  EXPECT_EQ(CoreErrorOf([&] { list.SetStringChecked(0x181, u"x"); }), 198);
  EXPECT_EQ(CoreErrorOf([&] { list.SetBytesChecked(0x104, {1}); }), 198);
  EXPECT_EQ(CoreErrorOf([&] { list.SetPictureChecked(0x145, {1}); }), 198);
  EXPECT_EQ(CoreErrorOf([&] { list.SetNumberChecked(0x5000, 1); }, &message), 198);
  EXPECT_EQ(message, u"Value type is invalid for ShapeOption \"\".");

  list.SetPictureChecked(0x104, {1, 2});
  // GetBytes yields nothing for a picture. Its bytes are reached through GetValue, which also
  // tells pictures from plain bytes.
  EXPECT_TRUE(list.GetBytes(0x104).empty());
  EXPECT_TRUE(list.GetValue(0x104).IsImageByteArray());
  EXPECT_EQ(list.GetValue(0x104).GetBytes(), (TBytes{1, 2}));
  std::u16string kinds;
  EXPECT_EQ(CoreErrorOf([&] { list.GetValue(0x104).AsNumber(); }, &kinds), 194);
  EXPECT_EQ(kinds, u"Incompatible Types: Value is of type ImageByteArray and should be of type Number.");
}

TEST(ShapeOptions, NamesAndTypes) {
  EXPECT_EQ(OptionName(0x0), u"None");
  EXPECT_EQ(OptionName(0x78), u"fLockAspectRatio");
  EXPECT_EQ(OptionName(0x382), u"pihlShape");
  EXPECT_EQ(OptionName(0x60F), u"lineBottomDashStyle");
  // Ids in the gaps or outside the table give an empty name or the type Unknown and do not raise,
  // also for negative ones.
  EXPECT_EQ(OptionName(0x1), u"");
  EXPECT_EQ(OptionType(0x382), TShapeOptionType::Hyperlink);
  EXPECT_EQ(OptionType(0x186), TShapeOptionType::Picture);
  EXPECT_EQ(OptionType(0x1D9), TShapeOptionType::Unsigned);
  EXPECT_EQ(OptionType(0x2D1), TShapeOptionType::Signed);
  EXPECT_EQ(OptionType(0x1F9), TShapeOptionType::Unknown);
  EXPECT_EQ(OptionType(-1), TShapeOptionType::Unknown);
  EXPECT_EQ(OptionType(0x610), TShapeOptionType::Unknown);
}

TEST(ShapeOptions, EqualityAndHashAgree) {
  // Puts a number, a flag, a text, bytes and shade alphas into the list, so equality and hash must
  // take in all these kinds.
  auto build = [] {
    IShapeOptionList l = CreateShapeOptionList();
    l->SetNumber(0x181, 0xFF0000, 0);
    l->SetBool(0x1BB, true);
    l->SetString(0x380, u"Picture 1");
    l->SetBytes(0x145, {1, 2, 3}, false);
    l->SetShadeAlphas({10, 20});
    return l;
  };
  const IShapeOptionList a = build();
  const IShapeOptionList b = build();
  EXPECT_TRUE(a->Equals(*b));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  const IShapeOptionList c = a->Clone();
  EXPECT_TRUE(c->Equals(*a));
  c->SetNumber(0x181, 0xFF, 0);
  EXPECT_FALSE(c->Equals(*a));
  EXPECT_EQ(a->GetNumber(0x181, int64_t{0}), 0xFF0000);  // the clone is independent
  b->SetShadeAlphas({10});
  EXPECT_FALSE(a->Equals(*b));

  EXPECT_TRUE(TShapeOptionValue::CreateEmpty().Equals(TShapeOptionValue::CreateEmpty()));
  EXPECT_FALSE(TShapeOptionValue::CreateEmpty().Equals(TShapeOptionValue::CreateNumber(0)));
  EXPECT_FALSE(TShapeOptionValue::CreateBytes({1}).Equals(TShapeOptionValue::CreateBytes({1}, true)));
  // The hash ignores the kind of value, so equal hashes do not prove equal values. Equals has to
  // decide.
  EXPECT_EQ(TShapeOptionValue::CreateNumber(5).Hash(), TShapeOptionValue::CreatePictureReference(5).Hash());

  std::unordered_set<size_t> hashes;
  for (int i = 0; i < 50; ++i) {
    TShapeOptionList l;
    // The default is -1 so that 0 is stored as well. With 0 as the default, the first list would
    // be empty.
    l.SetNumber(0x181, i, -1);
    hashes.insert(l.GetHashCode());
  }
  EXPECT_EQ(hashes.size(), 50u);
}

}  // namespace
