/*
 * Answers style lookups from one constant table by position; only the font size goes by name
 * instead.
 */
#include "app/style_list.h"

#include <array>

namespace app {

namespace {
// Position is the style's index, so StyleFileNames and StyleTextColor must keep sharing this
// order. ApplyStyleColors also recolours the sheet grids from index 16
// (MaterialOxfordBlueSE.Style) on, so an entry inserted earlier shifts that boundary.
constexpr std::array<StyleEntry, kStyleCount> kStyles = {{
    {"Air.Style", 0xFFFFFFFF},
    {"Amakrits.Style", 0xFFFFFFFF},
    {"AquaGraphite.style", 0xFFFFFFFF},
    {"Blend.Style", 0xFFFFFFFF},
    {"Dark.style", 0xFFFFFFFF},
    {"BlackLarge.style", 0xFF0000FF},
    {"BlueLarge.style", 0xFF0000FF},
    {"GreenLarge.style", 0xFF0000FF},
    {"GoldenGraphite.style", 0xFFFFA500},
    {"Copper.Style", 0xFF000000},
    {"MaterialOxfordBlue.Style", 0xFF000000},
    {"Light.Style", 0xFF000000},
    {"BeigeGreen.Style", 0xFF000080},
    {"GrayGraphite.Style", 0xFF000080},
    {"Win10ModernGreen.Style", 0xFF000080},
    {"RubyGraphite.style", 0xFFFF0000},
    {"MaterialOxfordBlueSE.Style", 0xFF8A2BE2},
    {"CoralCrystal.Style", 0xFFF0FBFF},
    {"CoralDark.Style", 0xFF000000},
    {"EmeraldCrystal.Style", 0xFF000000},
    {"EmeraldDark.Style", 0xFF000000},
    {"Diamond.Style", 0xFF000000},
    {"Jet.Style", 0xFFF0FBFF},
    {"Radiant.Style", 0xFF808080},
    {"Sterling.Style", 0xFF808080},
    {"Vapor.Style", 0xFFF0FBFF},
    {"Transparent.Style", 0xFFF0FBFF},
    {"Blue.Style", 0xFFF0FBFF},
    {"Gray.Style", 0xFFF0FBFF},
    {"Green.Style", 0xFFF0FBFF},
    {"Purple.Style", 0xFFF0FBFF},
    {"Modern.Style", 0xFF9400D3},
    {"Calypso.Style", 0xFFF0FBFF},
    {"PuertoRico.Style", 0xFF556B2F},
    {"Stellar.Style", 0xFFF0FBFF},
    {"WedgewoodLight.Style", 0xFF000080},
}};
}  // namespace

// Throws std::out_of_range outside the table; -1 becomes a huge size_t and throws too.
const StyleEntry& StyleAt(int index) { return kStyles.at(static_cast<size_t>(index)); }

QStringList StyleFileNames() {
  QStringList names;
  for (const auto& s : kStyles) names << QString::fromLatin1(s.fileName);
  return names;
}

QRgb StyleTextColor(int index) {
  // Must come before the unchecked [] below, as a list without a current row passes -1. The result
  // equals the colour of entries 0 to 4, so it can't serve as an error test.
  if (index < 0 || index >= kStyleCount) return kNoStyleTextColor;
  return kStyles[static_cast<size_t>(index)].textColor;
}

int StyleFontSize(const QString& entryText) {
  const QString name = entryText.trimmed();
  // Case counts: "BlackLarge.style" gives 17, "BlackLarge.Style" 13.
  if (name == QLatin1String("BlackLarge.style") || name == QLatin1String("BlueLarge.style") ||
      name == QLatin1String("GreenLarge.style")) {
    return kLargeStyleFontSize;
  }
  return kNormalStyleFontSize;
}

}  // namespace app
