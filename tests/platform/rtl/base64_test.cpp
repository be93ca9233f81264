#include "platform/rtl/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DecodeCase {
  const char* text;
  bool lenient;  // accepted by the lenient form
  bool strict;   // accepted by the strict form
  const char* bytes;
};

// The two forms agree on whole groups and differ on what may follow or be missing.
const DecodeCase kCases[] = {
    {"Zm9vYmFy", true, true, "foobar"},
    {"Zm9v\r\nYmFy", true, true, "foobar"},
    {"Zg==", true, true, "f"},
    {"Zm8=", true, true, "fo"},
    {"", true, true, ""},
    {"Zm9", true, false, "fo"},      // a group cut short
    {"Z", true, false, ""},          // one symbol gives no byte
    {"Zg==Zm9v", true, false, "f"},  // symbols after the padding
    {"Zg===", true, false, "f"},     // three "="
    {"=Zg", false, false, ""},       // "=" first in a group
    {"Zm9v!", false, false, ""},     // outside the alphabet
    {"Zg== \xC3\xA9", false, false, ""},
};

TEST(Base64, DecodesTheLenientAndTheStrictForm) {
  for (const DecodeCase& c : kCases) {
    std::vector<uint8_t> lenient{9}, strict{9};
    EXPECT_EQ(rtl::TryBase64Decode(c.text, lenient), c.lenient) << c.text;
    EXPECT_EQ(rtl::TryBase64Decode(c.text, strict, rtl::Base64Padding::Strict), c.strict) << c.text;
    const std::string want(c.bytes);
    if (c.lenient) {
      EXPECT_EQ(std::string(lenient.begin(), lenient.end()), want) << c.text;
    } else {
      EXPECT_EQ(lenient, std::vector<uint8_t>{9}) << c.text;  // a refused text leaves the bytes alone
    }
    if (c.strict) {
      EXPECT_EQ(std::string(strict.begin(), strict.end()), want) << c.text;
    }
    const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    std::vector<uint8_t> fromWide;
    EXPECT_EQ(rtl::TryBase64Decode(wide, fromWide), c.lenient) << c.text;
  }
}

TEST(Base64, EncodesWithOptionalLineBreaks) {
  const std::vector<uint8_t> foob{'f', 'o', 'o', 'b'};
  EXPECT_EQ(rtl::Base64Encode(foob), "Zm9vYg==");
  EXPECT_EQ(rtl::Base64Encode(std::vector<uint8_t>(57, 0), true).find("\r\n"), 76u);
  EXPECT_EQ(rtl::Base64Encode(std::vector<uint8_t>(57, 0)).size(), 76u);
}

}  // namespace
