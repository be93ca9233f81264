#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"

namespace {

struct Utf8Case {
  const char* bytes;
  std::u16string maximalPart;  // one U+FFFD for the longest start of a well-formed sequence
  std::u16string perByte;      // one U+FFFD for each byte of a bad sequence
};

const Utf8Case kUnicodeCodecCases[] = {
    {"a\xC3\xA9", u"a\u00E9", u"a\u00E9"},
    {"\xF0\x9F\x98\x80", u"\U0001F600", u"\U0001F600"},
    {"\xE2\x82"
     "A",
     u"\uFFFDA", u"\uFFFD\uFFFDA"},                                  // cut short by an ASCII byte
    {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},  // overlong
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    {"\xF0\x9F\x98", u"\uFFFD", u"\uFFFD\uFFFD\uFFFD"},                              // cut by the end
    {"\x80\xFF", u"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
};

TEST(Utf8Codec, BadSequencesBecomeReplacementCharacters) {
  for (const Utf8Case& c : kUnicodeCodecCases) {
    EXPECT_EQ(rtl::Utf8ToUtf16(c.bytes), c.maximalPart) << c.bytes;
    EXPECT_EQ(rtl::Utf8ToUtf16PerByte(c.bytes), c.perByte) << c.bytes;
  }
}

TEST(Utf8Codec, BlockDecodingStopsBeforeACutCharacterAndRefusesABadOne) {
  const std::string text = "ab\xC3\xA9\xE2\x82";
  char16_t out[8];
  size_t consumed = 0, produced = 0;
  ASSERT_TRUE(rtl::Utf8DecodeBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, consumed,
                                   produced));
  EXPECT_EQ(consumed, 4u);  // the cut euro sign waits for the next block
  EXPECT_EQ(std::u16string(out, produced), u"ab\u00E9");
  const std::string bad = "ab\xC0\xAF";
  EXPECT_FALSE(rtl::Utf8DecodeBlock(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), out, consumed,
                                    produced));
  EXPECT_EQ(consumed, 2u);
}

TEST(Utf8Codec, BlockDecodingOfLongTextsMatchesTheCharacterDecoder) {
  // ASCII runs are widened many bytes at a time: a multi-byte character at every place in and around
  // those steps, and a cut one at the end, must come out as the one-character decoder has them.
  const std::string ascii = "<c r=\"A1\"><v>0.25</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>";
  for (const std::string& wide :
       {std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"), std::string("\xF0\x9F\x98\x80")}) {
    for (size_t at = 0; at <= 40; ++at) {
      const std::string text = ascii.substr(0, at) + wide + ascii.substr(at);
      std::vector<char16_t> out(text.size() + 1);
      size_t consumed = 0, produced = 0;
      ASSERT_TRUE(rtl::Utf8DecodeBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data(),
                                       consumed, produced));
      EXPECT_EQ(consumed, text.size()) << at;
      EXPECT_EQ(std::u16string(out.data(), produced), rtl::Utf8ToUtf16(text)) << at;
      const std::string cut = text.substr(0, at + wide.size() - 1);
      ASSERT_TRUE(rtl::Utf8DecodeBlock(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), out.data(),
                                       consumed, produced));
      EXPECT_EQ(consumed, at) << at;
      EXPECT_EQ(std::u16string(out.data(), produced), rtl::Utf8ToUtf16(ascii.substr(0, at))) << at;
    }
  }
}

TEST(Utf8Codec, SurrogatePairsAreOneCharacter) {
  const std::u16string s = u"a\U0001F600\xD800z";
  size_t i = 0;
  EXPECT_EQ(rtl::ReadCodePoint(s, i), U'a');
  EXPECT_EQ(rtl::ReadCodePoint(s, i), U'\U0001F600');
  EXPECT_EQ(i, 3u);
  EXPECT_EQ(rtl::ReadCodePoint(s, i), U'\uFFFD');  // a lone surrogate
  EXPECT_EQ(rtl::Utf16ToUtf8(s), "a\xF0\x9F\x98\x80\xEF\xBF\xBDz");
  size_t length = 0;
  for (size_t k = 0; k < s.size();) length += rtl::Utf8Length(rtl::ReadCodePoint(s, k));
  EXPECT_EQ(length, rtl::Utf16ToUtf8(s).size());
}

}  // namespace
