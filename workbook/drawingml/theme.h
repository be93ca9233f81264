// The least of the DrawingML theme model that cell formats need: the theme's name and version, its 12
// scheme colours (lt1 0, dk1 1, lt2 2, dk2 3, accent1-6 4-9, hlink 10, folHlink 11) and its major and
// minor Latin fonts, with a reader of those parts of a theme part. The full model (script fonts, format
// scheme, drawing colours with transforms) completes this type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/ui_color.h"

namespace workbook {

class TTheme;
using ITheme = std::shared_ptr<TTheme>;

class TTheme {
 public:
  static constexpr int32_t ColorCount = 12;
  // "Office Theme", version 124226, the Office 2007-2010 colours, "Cambria" / "Calibri".
  static ITheme CreateDefault();
  ITheme Clone() const { return std::make_shared<TTheme>(*this); }
  // Colour 0..11; another index gives black.
  TUIColor GetColor(int32_t index) const;
  void SetColor(int32_t index, TUIColor color);

  std::u16string Name = u"Office Theme";
  int32_t Version = 124226;
  std::u16string ColorSchemeName = u"Office";
  std::array<TUIColor, ColorCount> Colors{};
  std::u16string MajorLatin = u"Cambria";
  std::u16string MinorLatin = u"Calibri";
};

// Reads the name, colour scheme and Latin fonts of a theme part (XML bytes) into the theme; other
// elements are passed over. Malformed XML raises the XML reader's engine error.
void ReadThemePart(const std::vector<uint8_t>& xml, TTheme& theme);

}  // namespace workbook
