// The reader of a DrawingML theme part (a package's theme, or one of the built-in theme streams):
// the theme's name, its colour scheme, font scheme and format scheme (fill, line, effect and
// background fill style lists). What the theme does not interpret is kept as XML texts, by the level
// it was found at, so that the part can be written back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/drawingml/theme.h"

namespace workbook {

// The elements of a theme part kept unread, as self-contained XML texts in document order.
struct TThemeKeptXml {
  std::vector<std::u16string> Theme;        // children of theme other than themeElements
  std::vector<std::u16string> Elements;     // children of themeElements other than the three schemes
  std::vector<std::u16string> ColorScheme;  // children of clrScheme that are not colour slots
  std::vector<std::u16string> FontScheme;   // children of fontScheme other than majorFont and minorFont
  std::vector<std::u16string> MajorFont;    // children of majorFont other than latin, ea, cs and font
  std::vector<std::u16string> MinorFont;    // the same inside minorFont
  bool Empty() const {
    return Theme.empty() && Elements.empty() && ColorScheme.empty() && FontScheme.empty() &&
           MajorFont.empty() && MinorFont.empty();
  }
};

// Reads the theme part's XML into the theme. Colour slots, fonts and names the part does not mention
// keep what they held; a format scheme in the part replaces all four style lists. A colour slot, font,
// fill, line or effect style that cannot be read is left out with a trace entry and the rest is read.
// kept (may be nil) receives the elements passed over. XML that is not well-formed raises the XML
// reader's error.
void ReadThemePartXml(const std::vector<uint8_t>& xml, ITheme& theme, TThemeKeptXml* kept);

}  // namespace workbook
