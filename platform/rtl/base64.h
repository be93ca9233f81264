// Base64 of RFC 4648 (the "+/" alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// With line breaks, CR LF follows every 76 characters.
std::string Base64Encode(std::span<const uint8_t> bytes, bool lineBreaks = false);

enum class Base64Padding {
  // Blanks (tab, LF, CR, space) are skipped; the data ends at the end of the text or at "=" in the third
  // or fourth place of a group. What follows is ignored, but a character outside the alphabet there
  // still refuses the text.
  Lenient,
  // As Lenient, and the text must be whole groups of four: at most two "=", nothing but "=" and blanks
  // after the first.
  Strict,
};

// False (and bytes untouched) when the text is refused.
bool TryBase64Decode(std::string_view text, std::vector<uint8_t>& bytes,
                     Base64Padding padding = Base64Padding::Lenient);
bool TryBase64Decode(std::u16string_view text, std::vector<uint8_t>& bytes,
                     Base64Padding padding = Base64Padding::Lenient);

}  // namespace rtl
