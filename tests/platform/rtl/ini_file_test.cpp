// INI files as written by hand or by other programs: number forms and odd lines.
#include "platform/rtl/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/rtl/files.h"

using namespace rtl;

namespace {

std::string IniFileTempDir() {
  char tmpl[] = "/tmp/tess_rtl_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

TEST(IniFile, IntegersInDecimalAndHexadecimalForms) {
  const std::string dir = IniFileTempDir();
  const std::string path = dir + "/numbers.ini";
  struct Case {
    const char* text;
    int64_t expected;  // 7 is the default, returned for texts that are no integer
  } const cases[] = {
      {" 42 ", 42},
      {"-17", -17},
      {"$FF", 255},
      {"0x10", 16},
      {"-$10", -16},
      {"$7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
      {"-$8000000000000000", std::numeric_limits<int64_t>::min()},
      {"-0x8000000000000000", std::numeric_limits<int64_t>::min()},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"-$FFFFFFFFFFFFFFFF", 1},
      {"$10000000000000000", 7},
      {"12x", 7},
      {"$", 7},
      {"0x", 7},
      {"", 7},
  };
  std::string text = "[N]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "k" + std::to_string(i) + "=" + cases[i].text + "\r\n";
  WriteFileAtomic(path, text.data(), text.size());
  TIniFile ini(path);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::u16string key = u"k";
    for (char c : std::to_string(i)) key += static_cast<char16_t>(c);
    EXPECT_EQ(ini.ReadInteger(u"N", key, 7), cases[i].expected) << cases[i].text;
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

TEST(IniFile, LargeFilesLoadWithTheFirstOfRepeatedNamesWinning) {
  // Hundreds of thousands of keys and tens of thousands of sections load (each name is looked up
  // once, not compared with every name before it); a key or section repeated in another letter
  // case is the first one.
  const std::string dir = IniFileTempDir();
  const std::string path = dir + "/large.ini";
  constexpr int kKeys = 200000, kSections = 20000;
  std::string text = "[Big]\nkey=first\nKEY=second\n";
  for (int i = 0; i < kKeys; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  for (int i = 0; i < kSections; ++i) text += "[s" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
  text += "[BIG]\nkey=third\nlate=1\n";
  WriteFileAtomic(path, text.data(), text.size());
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadSections().size(), static_cast<size_t>(kSections + 1));
  EXPECT_EQ(ini.ReadSection(u"Big").size(), static_cast<size_t>(kKeys + 2));
  EXPECT_EQ(ini.ReadString(u"big", u"Key", u""), u"first");
  EXPECT_EQ(ini.ReadInteger(u"Big", u"late", 0), 1);
  EXPECT_EQ(ini.ReadInteger(u"Big", u"k199999", 0), 199999);
  EXPECT_EQ(ini.ReadInteger(u"S19999", u"V", 0), 19999);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
