// UTF-8 <-> UTF-16 conversion at the boundaries (file names, XML bytes, Qt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// One UTF-8 character at in[i] (i < size).
struct Utf8Char {
  char32_t CodePoint = 0xFFFD;
  // Bytes of the character; for a bad sequence the longest start of a well-formed one it has (at least 1).
  size_t Length = 1;
  bool Valid = false;
  // The input ends inside the sequence its first byte starts, every byte so far a continuation byte.
  bool Truncated = false;
};
Utf8Char DecodeUtf8Char(const uint8_t* in, size_t size, size_t i);

// How a bad UTF-8 sequence becomes U+FFFD: once for the longest start of a well-formed sequence it has,
// or once for each of its bytes.
enum class Utf8Replacement { MaximalPart, EachByte };

// Invalid sequences become U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view utf8, Utf8Replacement replacement = Utf8Replacement::MaximalPart);
// Each byte of a bad sequence becomes one U+FFFD.
inline std::u16string Utf8ToUtf16PerByte(std::string_view utf8) {
  return Utf8ToUtf16(utf8, Utf8Replacement::EachByte);
}
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict decoding of a block: decodes the longest prefix of whole characters of in[0..size) into out
// (room for `size` units is enough). Stops before an incomplete sequence at the end. Returns false on
// an invalid sequence (overlong forms, surrogates, values above U+10FFFF, stray continuation bytes).
bool Utf8DecodeBlock(const uint8_t* in, size_t size, char16_t* out, size_t& consumed, size_t& produced);

// Appends a character (at most U+10FFFF) as UTF-8; the number of bytes it takes.
void AppendUtf8(std::string& out, char32_t cp);
inline size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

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
