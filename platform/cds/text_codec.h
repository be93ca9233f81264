// Text helpers of the packet readers and writers: 8-bit text in and out (base64: rtl/base64.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cds::codec {

// Appends 8-bit text: valid UTF-8 as UTF-8, anything else byte by byte as Latin-1.
void AppendAnsi(std::u16string& out, const uint8_t* p, size_t n);
// Appends UTF-16LE bytes (an odd last byte is dropped).
void AppendUtf16Le(std::u16string& out, const uint8_t* p, size_t n);
// Appends the UTF-8 form (a lone surrogate becomes U+FFFD).
void AppendUtf8(std::vector<uint8_t>& out, std::u16string_view s);
size_t Utf8Length(std::u16string_view s);

}  // namespace cds::codec
