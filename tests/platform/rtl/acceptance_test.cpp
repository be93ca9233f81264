// The acceptance table for the run-time library layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/unicode.h"

using namespace rtl;

namespace {
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

std::string TempDir() {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/tess_rtl_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

struct FloatCase {
  const char16_t* format;
  double value;
  const char* expected;
};
}  // namespace

TEST(RtlAcceptance, FormatFloatTable) {
  const auto& en = InvariantFormatSettings();
  // Halves round away from zero: -2.25 gives 2.3, where rounding to even would give 2.2. Negative
  // values use the section after the semicolon, whose parentheses stand in for the minus sign.
  const FloatCase cases[] = {
      {u"#,##0.00", 1234.565, "1,234.57"},
      {u"0.00E+00", 1500, "1.50E+03"},
      {u"0.0;(0.0)", -2.25, "(2.3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(FormatFloat(c.format, c.value, en)), c.expected) << U8(c.format);
}

TEST(RtlAcceptance, FormatDateTimeTable) {
  const auto& en = InvariantFormatSettings();
  // Dates count days from 30 December 1899, and the fraction is the time of day, so .5 is noon.
  // After hh, "mm" means minutes: it gives 00 here, where the month would give 03.
  EXPECT_EQ(U8(FormatDateTime(u"dd mmm yyyy hh:mm:ss", 45000.5, en)), "15 Mar 2023 12:00:00");
  // "c" prints the time even when the fraction is zero.
  EXPECT_EQ(U8(FormatDateTime(u"c", 0, en)), "12/30/1899 12:00:00 AM");
}

TEST(RtlAcceptance, FloatToStrOfPointOnePlusPointTwo) {
  // The sum is not exactly 0.3 and shows as 0.30000000000000004 at 17 significant digits, so the
  // conversion must use fewer.
  EXPECT_EQ(U8(FloatToStr(0.1 + 0.2, InvariantFormatSettings())), "0.3");
  EXPECT_EQ(U8(FloatToStrInvariant(0.1 + 0.2)), "0.3");
}

TEST(RtlAcceptance, StrToFloat) {
  EXPECT_DOUBLE_EQ(StrToFloat(u" 12.5", InvariantFormatSettings()), 12.5);
  double v = 0;
  // The C library's strtod would take "inf" and "0x10" whole and the "1" of "1e"; here the entire
  // text must be a plain decimal number.
  for (const char16_t* bad : {u"inf", u"1e", u"0x10"}) {
    EXPECT_FALSE(TryStrToFloat(bad, v, InvariantFormatSettings())) << U8(bad);
  }
  EXPECT_THROW(StrToFloat(u"inf", InvariantFormatSettings()), EConvertError);
}

TEST(RtlAcceptance, IniWithTwoSectionsRoundTrips) {
  const std::string dir = TempDir();
  const std::string path = dir + "/settings.ini";
  {
    // The block ends the writer's life before the file is opened again, so the values below are
    // read from disk.
    TIniFile ini(path);
    ini.WriteString(u"General", u"Name", u"Tesselyn ☃");
    ini.WriteInteger(u"General", u"Count", 42);
    ini.WriteBool(u"Window", u"Maximized", true);
    ini.WriteString(u"Window", u"Caption", u"a=b");
  }
  TIniFile back(path);
  EXPECT_EQ(back.ReadSections(), (std::vector<std::u16string>{u"General", u"Window"}));
  // Section names match without regard to case, while key names come back in the order and
  // spelling they were written.
  EXPECT_EQ(back.ReadSection(u"general"), (std::vector<std::u16string>{u"Name", u"Count"}));
  EXPECT_EQ(U8(back.ReadString(u"General", u"Name", u"")), "Tesselyn ☃");
  EXPECT_EQ(back.ReadInteger(u"General", u"Count", 0), 42);
  EXPECT_TRUE(back.ReadBool(u"Window", u"Maximized", false));
  // Only the first "=" separates key from value, so a value may hold more of them.
  EXPECT_EQ(U8(back.ReadString(u"Window", u"Caption", u"")), "a=b");
  auto bytes = ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  // Fixes the exact bytes: UTF-8 without a byte order mark, CRLF line ends, and an empty line
  // between sections but not after the last.
  EXPECT_EQ(text,
            "[General]\r\nName=Tesselyn ☃\r\nCount=42\r\n\r\n[Window]\r\nMaximized=1\r\nCaption=a=b\r\n");
  std::system(("rm -rf " + dir).c_str());
}

TEST(RtlAcceptance, Utf16LeFileStartsWithBom) {
  const std::string dir = TempDir();
  const std::string path = dir + "/u16.txt";
  WriteUtf16LeFile(path, u"A€");
  auto bytes = ReadFileBytes(path);
  // Two bytes of byte order mark plus two for each of the two characters. The euro sign is U+20AC,
  // stored low byte first as AC 20.
  ASSERT_EQ(bytes.size(), 6u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(bytes[2], 'A');
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[4], 0xAC);
  EXPECT_EQ(bytes[5], 0x20);
  std::system(("rm -rf " + dir).c_str());
}
