#include "platform/rtl/safe_file_name.h"

#include <gtest/gtest.h>

namespace {

struct SafeCase {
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
  EXPECT_EQ(rtl::NumberedFileName(u"archive.tar.gz", 12), u"archive.tar (12).gz");
  EXPECT_EQ(rtl::NumberedFileName(u"README", 2), u"README (2)");
}

}  // namespace
