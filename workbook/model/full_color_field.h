#pragma once
// The kind and value of a colour as the binary sheet records' full-colour fields store them: 1 an
// indexed colour (the value the record asks for), 2 RGB stored as R, G, B bytes with the top byte
// set, 3 a theme colour; any other colour is kind 0 with the value given for it. The reverse of
// TExcelColor::FromFullColorBytes.
#include <cstdint>

#include "workbook/cells/excel_color.h"

namespace workbook {

struct TFullColorField {
  uint32_t Kind = 0;
  uint32_t Value = 0;
};

inline TFullColorField FullColorField(const TExcelColor& color, uint32_t indexedValue, uint32_t otherValue) {
  switch (color.ColorType()) {
    case TColorType::Indexed:
      return {1, indexedValue};
    case TColorType::RGB: {
      const uint32_t rgb = color.RGB();
      return {2, ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u};
    }
    case TColorType::Theme:
      return {3, static_cast<uint32_t>(color.Theme())};
    default:
      return {0, otherValue};
  }
}

}  // namespace workbook
