// The hash of cell texts: MurmurHash3 (x86, 32-bit, seed 0) over the text's UTF-16LE bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace workbook {

uint32_t MurmurHash3X86_32(const uint8_t* data, size_t length, uint32_t seed = 0);
// An empty text hashes to 0.
uint32_t TextHash(std::u16string_view text);

}  // namespace workbook
