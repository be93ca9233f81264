/*
 * Checks that a TRichString keeps its text and its font runs in step while it is cut, trimmed,
 * joined, replaced, compared and turned into BIFF run bytes and back. A typical test builds a
 * string from text and runs, applies one operation and passes the result to RichStringExpectRuns,
 * which compares the start and the font name of each run. The fonts made here differ in nothing
 * but their name, so one letter or digit tells which run survived. The BIFF test resolves font
 * indexes through FakeFonts, which maps an index to a name and the name back to a number.
 */
#include "workbook/cells/rich_string.h"

#include <gtest/gtest.h>

#include <vector>

#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

TWbFont F(const char16_t* name) {
  return TWbFont::Create(name, 200, TExcelColor::Automatic(), 0, TWbUnderline::None, 0, 0, TFontScheme::None);
}

// Fonts by index: "F<index>"; AddFont answers the number in the name.
class FakeFonts : public IWorkbookFonts {
 public:
  TWbFont GetFont(int32_t index) const override {
    return TWbFont::Create(u"F" + std::u16string(1, char16_t(u'0' + index % 10)), 200,
                           TExcelColor::Automatic(), 0, TWbUnderline::None, 0, 0, TFontScheme::None);
  }
  // A name of one character, such as F(u"A") gives, answers 0 instead of reading past its end;
  // "F5" gives '5' - '0' = 5.
  int32_t AddFont(const TWbFont& font) override { return font.Name.size() > 1 ? font.Name[1] - u'0' : 0; }
};

struct RichStringRunSpec {
  int32_t first;
  const char16_t* font;
};

void RichStringExpectRuns(const TRichString& s, std::vector<RichStringRunSpec> runs) {
  // A wrong count leaves this helper at once, so the loop never asks for a run that is not there;
  // the calling test goes on.
  ASSERT_EQ(s.RunCount(), static_cast<int32_t>(runs.size()));
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(s.GetRun(int32_t(i)).FirstChar, runs[i].first) << i;
    EXPECT_EQ(s.GetRun(int32_t(i)).Font.Name, runs[i].font) << i;
  }
}

TRichString Abcdef() {
  return TRichString::CreateWithRuns(u"abcdef", {TRTFRun::Create(0, F(u"A")), TRTFRun::Create(3, F(u"B"))});
}

}  // namespace

TEST(RichString, Substrings) {
  TRichString s = Abcdef();
  TRichString a = s.Substring(0, 3);
  EXPECT_EQ(a.AsString(), u"abc");
  // Run B starts exactly where the cut ends and is kept, though no character of "abc" uses it.
  RichStringExpectRuns(a, {{0, u"A"}, {3, u"B"}});
  TRichString b = s.Substring(2, 3);
  EXPECT_EQ(b.AsString(), u"cde");
  // The cut begins inside run A, which moves up to 0; B goes from 3 to 3 - 2 = 1.
  RichStringExpectRuns(b, {{0, u"A"}, {1, u"B"}});
  TRichString c = s.SubstringFrom(4);
  EXPECT_EQ(c.AsString(), u"ef");
  RichStringExpectRuns(c, {{0, u"B"}});
  TRichString past = s.Substring(4, 100);
  EXPECT_EQ(past.AsString(), u"ef");
  EXPECT_EQ(s.Substring(10, 2).AsString(), u"");
}

TEST(RichString, TrimEnd) {
  TRichString s = TRichString::CreateWithRuns(u"ab  \t", {TRTFRun::Create(1, F(u"A"))});
  TRichString t = s.TrimEnd();
  EXPECT_EQ(t.AsString(), u"ab");
  RichStringExpectRuns(t, {{1, u"A"}});
  EXPECT_TRUE(TRichString::Create(u"   ").TrimEnd().IsEmpty());
}

TEST(RichString, Concat) {
  TRichString runsOnly = TRichString::CreateWithRuns(u"", {TRTFRun::Create(0, F(u"X"))});
  TRichString cd = TRichString::Create(u"cd");
  TRichString r1 = TRichString::Concat(runsOnly, cd);
  EXPECT_EQ(r1.AsString(), u"cd");
  // The runs of a left part without text are dropped, not carried over to "cd".
  EXPECT_EQ(r1.RunCount(), 0);
  TRichString ab = TRichString::CreateWithRuns(u"ab", {TRTFRun::Create(0, F(u"F"))});
  TRichString r2 = TRichString::Concat(ab, cd);
  EXPECT_EQ(r2.AsString(), u"abcd");
  RichStringExpectRuns(r2, {{0, u"F"}});
  TRichString r3 = TRichString::Concat(cd, ab);
  // Runs of the right part move by the length of the left one: 0 + 2 = 2.
  RichStringExpectRuns(r3, {{2, u"F"}});
}

TEST(RichString, Replace) {
  TRichString banana =
      TRichString::CreateWithRuns(u"banana", {TRTFRun::Create(1, F(u"A")), TRTFRun::Create(2, F(u"B"))});
  TRichString r = banana.Replace(u"a", u"xyz");
  EXPECT_EQ(r.AsString(), u"bxyznxyznxyz");
  // Only the "a" at 1 lies before run B, so B moves once by 3 - 1 = 2, from 2 to 4. Run A starts
  // at the match itself and stays at 1.
  RichStringExpectRuns(r, {{1, u"A"}, {4, u"B"}});
  EXPECT_EQ(TRichString::Create(u"Hello hello").Replace(u"HELLO", u"x", true).AsString(), u"x x");
  EXPECT_EQ(TRichString::Create(u"Hello hello").Replace(u"HELLO", u"x").AsString(), u"Hello hello");
  // Removing a carriage return keeps the run that follows it in place.
  TRichString crlf = TRichString::CreateWithRuns(u"a\r\nb", {TRTFRun::Create(3, F(u"B"))});
  TRichString noCr = crlf.Replace(u"\r", u"");
  EXPECT_EQ(noCr.AsString(), u"a\nb");
  RichStringExpectRuns(noCr, {{2, u"B"}});
}

TEST(RichString, ReplaceOfEmptyTextLeavesTheStringUnchanged) {
  TRichString s = Abcdef();
  EXPECT_TRUE(s.Replace(u"", u"x").Equals(s));
  EXPECT_TRUE(s.Replace(u"", u"x", true).Equals(s));
}

TEST(RichString, BiffRuns) {
  FakeFonts fonts;
  // Four bytes make a run, low byte first: position 2, then font index 5. The two bytes left over
  // are no whole run and are ignored.
  std::vector<uint8_t> six = {2, 0, 5, 0, 9, 9};
  TRichString one = TRichString::CreateFromBiffRuns(u"ab", six, fonts);
  RichStringExpectRuns(one, {{2, u"F5"}});  // a run at or past the end is kept as it is
  EXPECT_EQ(TRichString::CreateFromBiffRuns(u"ab", {1, 0, 2}, fonts).RunCount(), 0);
  // Out of order and with two runs at 4: the bytes come out sorted by position with one run for
  // each position, so 3 runs of 4 bytes make 12.
  std::vector<TRTFRun> runs = {TRTFRun::Create(4, F(u"F3")), TRTFRun::Create(0, F(u"F1")),
                               TRTFRun::Create(4, F(u"F7")), TRTFRun::Create(0x1FFFF, F(u"F2"))};
  std::vector<uint8_t> bytes = RTFRunsToBiffRuns(runs, fonts);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[4], 4);
  EXPECT_TRUE(bytes[6] == 3 || bytes[6] == 7);
  EXPECT_EQ(bytes[8], 0xFF);
  EXPECT_EQ(bytes[9], 0xFF);  // low 16 bits of the position
}

TEST(RichString, QueriesAndRanges) {
  TRichString s = Abcdef();
  EXPECT_EQ(s.IndexOfRunAt(5), 1);
  EXPECT_EQ(s.IndexOfRunAt(3), 1);
  EXPECT_EQ(s.IndexOfRunAt(0), 0);
  TRichString late = TRichString::CreateWithRuns(u"abc", {TRTFRun::Create(2, F(u"A"))});
  // Before the first run no run applies, which is answered with -1.
  EXPECT_EQ(late.IndexOfRunAt(0), -1);
  EXPECT_EQ(TRichString::Create(u"x").IndexOfRunAt(0), -1);
  EXPECT_THROW(s.GetRun(s.RunCount()), ERangeError);
  EXPECT_THROW(s.CharAt(6), ERangeError);
  EXPECT_THROW(s.CharAt(-1), ERangeError);
  EXPECT_EQ(s.CharAt(5), u'f');
  EXPECT_FALSE(TRichString::CreateWithRuns(u"", {TRTFRun::Create(0, F(u"A"))}).IsEmpty());
  EXPECT_TRUE(TRichString::CreateEmpty().IsEmpty());
}

TEST(RichString, Equality) {
  TRichString a = Abcdef(), b = Abcdef();
  EXPECT_TRUE(a.Equals(b));
  b.SetRun(1, TRTFRun::Create(3, F(u"C")));
  EXPECT_FALSE(a.Equals(b));
  EXPECT_FALSE(a.Equals(TRichString::Create(u"abcdef")));
}
