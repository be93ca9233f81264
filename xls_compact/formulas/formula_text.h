// BIFF8 formula tokens to formula text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xls_compact {

class TCellList;

// The text of the tokens at position of data (dataSize bytes present): their 16-bit length stands in
// the two bytes before the position, the additional data of array constants follows them. The text
// starts with "=", or is "{=...}" for a cell of an array formula or a what-if table. Every read is
// checked against the bytes present; unreadable tokens raise the engine's token message.
std::u16string TokensToFormulaText(const uint8_t* data, size_t dataSize, size_t position,
                                   TCellList* cellList);

// Internal form with the nesting depth of array anchors (an anchor's formula is printed once).
std::u16string TokensToFormulaTextAt(const uint8_t* data, size_t dataSize, size_t position,
                                     TCellList* cellList, int depth);

}  // namespace xls_compact
