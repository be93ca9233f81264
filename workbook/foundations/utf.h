// UTF-8 and UTF-16 conversion of the engine's foundations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16Lenient(std::string_view text);
// Appends a code point (up to U+10FFFF) as one unit or a surrogate pair.
void AppendCodePoint(std::u16string& out, uint32_t cp);

// Strict decoding of a block: decodes the longest prefix of whole characters of in[0..size) into out
// (room for `size` units is enough). Stops before an incomplete sequence at the end. Returns false on
// an invalid sequence (overlong forms, surrogates, values above U+10FFFF, stray continuation bytes).
bool Utf8DecodeBlock(const uint8_t* in, size_t size, char16_t* out, size_t& consumed, size_t& produced);

}  // namespace workbook
