// The fonts of a theme: a text font (typeface, panose, pitch family, character set), a theme font
// (latin, east-Asian and complex-script text fonts with typefaces per script) and the resolution of
// the references "+mj-lt", "+mn-ea" ... to typefaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/drawingml/drawing_values.h"

namespace workbook {

struct TThemeTextFont {
  std::u16string Typeface;
  std::u16string Panose;
  int32_t PitchFamily = 0;
  int32_t CharSet = 0;

  static TThemeTextFont Create(const std::u16string& typeface, const std::u16string& panose,
                               int32_t pitchFamily, int32_t charSet) {
    return TThemeTextFont{typeface, panose, pitchFamily, charSet};
  }
  static TThemeTextFont Empty() { return TThemeTextFont{}; }
  int32_t CompareTo(const TThemeTextFont& o) const;
  bool Equals(const TThemeTextFont& o) const { return CompareTo(o) == 0; }
  bool operator==(const TThemeTextFont& o) const { return Equals(o); }
  size_t GetHashCode() const;
  // The font says nothing but its name.
  bool IsPlainFont(const std::u16string& name) const {
    return Typeface == name && PitchFamily == 0 && CharSet == 1 && Panose.empty();
  }
};

struct NullableTThemeTextFont {
  TNullable<TThemeTextFont> Data;
  bool HasValue() const { return Data.HasValue(); }
  const TThemeTextFont& Value() const { return Data.Value("NullableTThemeTextFont"); }
};

class TThemeFont {
 public:
  TThemeFont() = default;
  TThemeFont(const TThemeTextFont& latin, const TThemeTextFont& eastAsian,
             const TThemeTextFont& complexScript)
      : Latin(latin), EastAsian(eastAsian), ComplexScript(complexScript) {}

  // A non-empty typeface (or a script not yet present) is stored, the script listed once in the
  // order first set; an empty typeface removes a present script.
  void SetFont(const std::u16string& script, const std::u16string& typeface);
  void AddScriptFont(const std::u16string& script, const std::u16string& typeface) {
    SetFont(script, typeface);
  }
  std::u16string GetFont(const std::u16string& script) const;
  const std::vector<std::u16string>& GetScripts() const;
  // A copy shares the typefaces per script with this font until one of the two changes them.
  std::unique_ptr<TThemeFont> Clone() const;
  // The text fonts and the script map (order of the scripts aside).
  bool Equals(const TThemeFont& o) const;
  size_t GetHashCode() const;

  TThemeTextFont Latin, EastAsian, ComplexScript;

 private:
  struct TScriptFonts {
    std::map<std::u16string, std::u16string> Fonts;
    std::vector<std::u16string> Scripts;  // in the order first set
  };
  // The table this font may change: its own, copied first while another font shares it.
  TScriptFonts& OwnScripts();

  // Nil for no scripts; shared by copies and never changed while shared.
  std::shared_ptr<TScriptFonts> scripts_;
};

// "+mj-" gives Major, "+mn-" Minor (case-sensitive), anything else None.
TFontScheme ThemeFontSchemeOfName(const std::u16string& name);
// "lt", "ea" or "cs" after the four-character prefix selects the text font.
NullableTThemeTextFont ResolveThemeTextFont(const std::u16string& name, const TThemeFont* font);

class ITheme;
// The typeface a reference stands for in the theme, or the name itself.
std::u16string ResolveThemeFontName(const std::u16string& name, const ITheme* theme);

}  // namespace workbook
