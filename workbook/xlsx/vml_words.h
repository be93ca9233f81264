// The words of legacy drawing parts that stand for numbers: a client data's object type and a fill's
// type, each looked up by its tag.
#pragma once

#include <cstdint>
#include <string_view>

namespace workbook {

// The "type" of a v:fill; a missing or unknown type is solid.
enum class TVmlFillType : int32_t { Solid, Gradient, GradientRadial, Frame, Tile, Pattern };

// The BIFF object type of a client data's "ObjectType" word ("Note" 25, ...); -1 for another word.
int32_t VmlObjectType(std::u16string_view word);
// The fill type of a v:fill's "type" word.
TVmlFillType VmlFillType(std::u16string_view word);

}  // namespace workbook
