// UTF-8 <-> UTF-16 conversion at the boundaries (file names, XML bytes, Qt).
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Invalid sequences become U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ASCII-only case mapping and comparison helpers used across the layers.
std::u16string UpperCaseAscii(std::u16string_view s);
std::u16string LowerCaseAscii(std::u16string_view s);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

}  // namespace rtl
