/*
 * Feeds known texts to the MD5 function as a byte pointer with a length, and compares the digest,
 * spelled in hexadecimal, with its published value.
 */
#include "platform/rtl/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string Hex(const rtl::Md5Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  // The high four bits go first, so the byte 0xd4 appends "d4", the order in which digests are
  // published.
  for (uint8_t b : digest) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}

TEST(Md5, DigestsOfTheStandardExamples) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"}};
  for (const auto& [text, hex] : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(Hex(rtl::Md5({p, text.size()})), hex) << text;
  }
}

}  // namespace
