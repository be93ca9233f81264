/*
 * Checks the functions that reduce a given name to one path component, number it, or judge whether
 * a relative path stays in its folder. SafeBaseName is tried in byte and UTF-16 forms: both keep
 * what follows the last slash or backslash, strip control characters and outer blanks and dots,
 * and cut to 200 units. An empty result means that no usable name is left. FreePathInFolder joins
 * the pieces, since it reduces the name first and then numbers it until no file in the folder has
 * it.
 */
#include "platform/rtl/safe_file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

TEST(SafeBaseName, KeepsOnlyOneHarmlessComponent) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"report.xls", "report.xls"},
      {"../evil.txt", "evil.txt"},
      {"..\\..\\win.ini", "win.ini"},
      {"/etc/passwd", "passwd"},
      {"a/b/..", ""},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"  .hidden ", "hidden"},
      {"name.", "name"},
      {"bell\x07\nname.txt", "bellname.txt"},
      {"c:boot.ini", "c:boot.ini"},
      {"\xC3\xA9t\xC3\xA9.pdf", "\xC3\xA9t\xC3\xA9.pdf"},
  };
  // Only the last component counts: "a/b/.." gives nothing instead of being resolved to "a". A
  // colon is no separator here, so "c:boot.ini" stays whole.
  for (const auto& c : cases) EXPECT_EQ(rtl::SafeBaseName(c.in), c.out) << c.in;
}

TEST(SafeBaseName, CutsLongNamesOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xC3\xA9";  // 300 bytes of two-byte characters
  const std::string safe = rtl::SafeBaseName(name);
  EXPECT_LE(safe.size(), 200u);
  // Every character takes two bytes, so an odd size would mean that one was cut in half.
  EXPECT_EQ(safe.size() % 2, 0u);
}

TEST(SafeBaseName, Utf16FormKeepsAShortExtensionWhenCut) {
  EXPECT_EQ(rtl::SafeBaseName(std::u16string_view(u"..\\x/../\u00e9t\u00e9.cds ")), u"\u00e9t\u00e9.cds");
  EXPECT_EQ(rtl::SafeBaseName(std::u16string_view(u"..")), u"");
  const std::u16string longName = std::u16string(300, u'a') + u".xlsx";
  const std::u16string cut = rtl::SafeBaseName(std::u16string_view(longName));
  EXPECT_EQ(cut.size(), 200u);
  // The 305 units shrink to 200 by shortening the stem to 195, which leaves room for the five of
  // ".xlsx".
  EXPECT_EQ(cut.substr(195), u".xlsx");
  std::u16string pairs = u"c";
  // The leading "c" puts each pair at an odd index: one fills 197 and 198, the next 199 and 200. A
  // cut at 200 units would keep only the first half of the latter, so '_' stands in its place.
  for (int i = 0; i < 150; ++i) pairs += u"\xD83D\xDE00";
  const std::u16string cutPairs = rtl::SafeBaseName(std::u16string_view(pairs));
  ASSERT_EQ(cutPairs.size(), 200u);
  EXPECT_EQ(cutPairs[198], u'\xDE00');
  EXPECT_EQ(cutPairs.back(), u'_') << "half a pair is never left behind";
  EXPECT_EQ(rtl::NumberedFileName(u"orders.cds", 2), u"orders (2).cds");
  EXPECT_EQ(rtl::NumberedFileName(u"README", 3), u"README (3)");
  EXPECT_EQ(rtl::NumberedFileName(u"a.b", 0), u"a.b");
}

TEST(RelativeNameStaysInside, RefusesNamesThatClimbOut) {
  const struct {
    const char* in;
    bool inside;
  } cases[] = {
      {"a.txt", true}, {"dir/a.txt", true}, {"dir/../a.txt", true}, {"../x", false},  {"dir/../../x", false},
      {"/abs", false}, {"\\abs", false},    {"c:x", false},         {"..\\x", false}, {"./", false},
      {"", false},     {"a/./b", true},
  };
  // "dir/../a.txt" comes back to the folder and passes, while "dir/../../x" ends one level above
  // it. "./" and the empty name are refused too, as they name no file.
  for (const auto& c : cases) EXPECT_EQ(rtl::RelativeNameStaysInside(c.in), c.inside) << c.in;
}

TEST(FreePathInFolder, NumbersTheNameInsteadOfReplacingAFile) {
  const tess_test::TTempDir temp("tess_free_path");
  const std::string folder = temp.Path().string();
  EXPECT_EQ(rtl::FreePathInFolder(folder, "../orders.cds"), folder + "/orders.cds");
  std::ofstream(folder + "/orders.cds") << "1";
  // The first number given is 2, so the plain name counts as the first copy.
  EXPECT_EQ(rtl::FreePathInFolder(folder, "orders.cds"), folder + "/orders (2).cds");
  std::ofstream(folder + "/orders (2).cds") << "2";
  EXPECT_EQ(rtl::FreePathInFolder(folder, "orders.cds"), folder + "/orders (3).cds");
  // A name with nothing usable gives an empty path, not the path of the folder itself.
  EXPECT_EQ(rtl::FreePathInFolder(folder, ".."), "");
}

// The UTF-16 forms a peer's offer goes through.
struct SafeCase {
  // Strings with a length, not pointers: one case has a NUL inside, which would end a plain
  // literal after its first letter.
  std::u16string in;
  std::u16string out;
};

TEST(SafeBaseName, KeepsOnlyAHarmlessLastComponent) {
  const SafeCase cases[] = {
      {u"orders.cds", u"orders.cds"},
      {u"../x.cds", u"x.cds"},
      {u"..\\..\\x.cds", u"x.cds"},
      {u"/etc/passwd", u"passwd"},
      {u"C:\\Data\\orders.cds", u"orders.cds"},
      {u".bashrc", u"bashrc"},
      {u"  report .xls. ", u"report .xls"},
      {std::u16string(u"a\0b\nc.txt", 9), u"abc.txt"},
      {u"..", u""},
      {u".", u""},
      {u"", u""},
      {u"dir/", u""},
      {u"...", u""},
      {u"\x1F\x7F", u""},
  };
  for (const SafeCase& c : cases) {
    EXPECT_EQ(rtl::SafeBaseName(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST(SafeBaseName, LongNamesAreCutKeepingAShortExtension) {
  const std::u16string longStem(500, u'a');
  const std::u16string cut = rtl::SafeBaseName(longStem + u".cds");
  EXPECT_EQ(cut.size(), 200u);
  // 196 units of stem and the four of ".cds" make up the 200.
  EXPECT_EQ(cut.substr(cut.size() - 4), u".cds");
  // A pair of surrogates is never split by the cut.
  std::u16string pairs;
  for (int i = 0; i < 150; ++i) pairs += u"\xD83D\xDE00";
  const std::u16string cutPairs = rtl::SafeBaseName(u"c" + pairs);
  ASSERT_EQ(cutPairs.size(), 200u);
  EXPECT_EQ(cutPairs[198], u'\xDE00');
  EXPECT_EQ(cutPairs.back(), u'_');
}

TEST(NumberedFileName, NumbersBeforeTheExtension) {
  EXPECT_EQ(rtl::NumberedFileName(u"orders.cds", 0), u"orders.cds");
  EXPECT_EQ(rtl::NumberedFileName(u"orders.cds", 1), u"orders (1).cds");
  // Only the last extension is split off, so ".tar" stays with the stem.
  EXPECT_EQ(rtl::NumberedFileName(u"archive.tar.gz", 12), u"archive.tar (12).gz");
  EXPECT_EQ(rtl::NumberedFileName(u"README", 2), u"README (2)");
}

}  // namespace
