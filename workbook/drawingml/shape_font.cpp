/*
 * Mixes the font index and colour hashes, the same two fields that Equals compares.
 */
#include "workbook/drawingml/shape_font.h"

#include <functional>

#include "workbook/drawingml/drawing_utils.h"

namespace workbook {

size_t TShapeFont::GetHashCode() const {
  return HashMix(std::hash<int32_t>()(static_cast<int32_t>(fontIndex_)), color_.GetHashCode());
}

}  // namespace workbook
