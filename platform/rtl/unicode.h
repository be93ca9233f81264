// UTF-8 <-> UTF-16 conversion at the boundaries (file names, XML bytes, Qt).
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Invalid sequences become U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The character at s[i] (i < s.size()), moving i past it: a surrogate pair is one character, a lone
// surrogate is U+FFFD.
inline char32_t ReadCodePoint(std::u16string_view s, size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  return c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
}

// Appends a character (at most U+10FFFF) as one UTF-16 unit or a surrogate pair.
inline void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// ASCII-only case mapping and comparison helpers used across the layers.
std::u16string UpperCaseAscii(std::u16string_view s);
std::u16string LowerCaseAscii(std::u16string_view s);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

}  // namespace rtl
