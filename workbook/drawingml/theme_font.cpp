/*
 * Compares and hashes theme text fonts, keeps the typefaces a theme font has per script, and turns
 * theme references into typeface names. Copies of a theme font share one script table, and a
 * change goes through OwnScripts first, so a copy never sees the other's change. A reference is
 * resolved in two steps: the prefix picks the major or minor font, then the two letters after it
 * pick one of its text fonts. A name that fails either step comes back as it was given.
 */
#include "workbook/drawingml/theme_font.h"

#include <algorithm>
#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Orders by typeface, then panose, pitch family and character set. The string results are cut down
// to -1 or 1, as compare only promises a sign.
int32_t TThemeTextFont::CompareTo(const TThemeTextFont& o) const {
  if (int32_t c = Typeface.compare(o.Typeface)) return c < 0 ? -1 : 1;
  if (int32_t c = Panose.compare(o.Panose)) return c < 0 ? -1 : 1;
  if (int32_t c = CompareInt(PitchFamily, o.PitchFamily)) return c;
  return CompareInt(CharSet, o.CharSet);
}

size_t TThemeTextFont::GetHashCode() const {
  std::hash<std::u16string> h;
  return HashMix(HashMix(HashMix(h(Typeface), h(Panose)), std::hash<int32_t>()(PitchFamily)),
                 std::hash<int32_t>()(CharSet));
}

TThemeFont::TScriptFonts& TThemeFont::OwnScripts() {
  // A use count above 1 means another theme font still reads this table, so it is copied before
  // the caller writes to it.
  if (!scripts_)
    scripts_ = std::make_shared<TScriptFonts>();
  else if (scripts_.use_count() > 1)
    scripts_ = std::make_shared<TScriptFonts>(*scripts_);
  return *scripts_;
}

void TThemeFont::SetFont(const std::u16string& script, const std::u16string& typeface) {
  // An empty typeface therefore toggles: on a new script the first call lists it with no typeface,
  // and a second such call takes it off again.
  if (typeface.empty() && (!scripts_ || !scripts_->Fonts.contains(script))) {
    // A script not present is listed with no typeface.
    TScriptFonts& own = OwnScripts();
    own.Scripts.push_back(script);
    own.Fonts[script];
    return;
  }
  // The table must be made our own before the search, or the iterator would point into the table
  // still shared with other fonts.
  TScriptFonts& own = OwnScripts();
  auto it = own.Fonts.find(script);
  if (typeface.empty()) {
    // The iterator is valid here, because an empty typeface for an absent script has already
    // returned above.
    own.Fonts.erase(it);
    auto s = std::find(own.Scripts.begin(), own.Scripts.end(), script);
    if (s != own.Scripts.end()) own.Scripts.erase(s);
    return;
  }
  if (it == own.Fonts.end()) {
    own.Scripts.push_back(script);
    own.Fonts.emplace(script, typeface);
  } else {
    it->second = typeface;
  }
}

// An empty result means either an absent script or one listed without a typeface; GetScripts tells
// the two apart.
std::u16string TThemeFont::GetFont(const std::u16string& script) const {
  if (!scripts_) return std::u16string();
  auto it = scripts_->Fonts.find(script);
  return it == scripts_->Fonts.end() ? std::u16string() : it->second;
}

const std::vector<std::u16string>& TThemeFont::GetScripts() const {
  static const std::vector<std::u16string> kNone;
  return scripts_ ? scripts_->Scripts : kNone;
}

std::unique_ptr<TThemeFont> TThemeFont::Clone() const { return std::make_unique<TThemeFont>(*this); }

bool TThemeFont::Equals(const TThemeFont& o) const {
  if (!(Latin.Equals(o.Latin) && EastAsian.Equals(o.EastAsian) && ComplexScript.Equals(o.ComplexScript)))
    return false;
  // Covers copies that still share a table and two fonts without one. Past this point a missing
  // table counts as an empty one.
  if (scripts_ == o.scripts_) return true;
  const size_t count = scripts_ ? scripts_->Fonts.size() : 0;
  const size_t otherCount = o.scripts_ ? o.scripts_->Fonts.size() : 0;
  if (count != otherCount) return false;
  return count == 0 || scripts_->Fonts == o.scripts_->Fonts;
}

// The script typefaces are left out, so fonts that differ only there share a hash; equal fonts
// still hash alike, as Equals demands.
size_t TThemeFont::GetHashCode() const {
  return HashMix(HashMix(Latin.GetHashCode(), EastAsian.GetHashCode()), ComplexScript.GetHashCode());
}

TFontScheme ThemeFontSchemeOfName(const std::u16string& name) {
  if (name.compare(0, 4, u"+mj-") == 0 && name.size() >= 4) return TFontScheme::Major;
  if (name.compare(0, 4, u"+mn-") == 0 && name.size() >= 4) return TFontScheme::Minor;
  return TFontScheme::None;
}

NullableTThemeTextFont ResolveThemeTextFont(const std::u16string& name, const TThemeFont* font) {
  NullableTThemeTextFont r;
  if (name.size() <= 3 || !font) return r;
  // The prefix takes four characters, so "+mj-lt" leaves "lt", while a bare "+mj-" leaves nothing
  // and ends in the default case.
  const std::u16string rest = name.size() > 4 ? name.substr(4) : std::u16string();
  // The key packs two ASCII letters exactly ("lt" is 0x6C74); anything else has no text font.
  const bool twoLetters = rest.size() == 2 && rest[0] < 0x80 && rest[1] < 0x80;
  switch (twoLetters ? ShortNameKey(rest) : 0) {
    case 0x6C74:  // "lt"
      r.Data = font->Latin;
      break;
    case 0x6561:  // "ea"
      r.Data = font->EastAsian;
      break;
    case 0x6373:  // "cs"
      r.Data = font->ComplexScript;
      break;
    default:
      break;
  }
  return r;
}

std::u16string ResolveThemeFontName(const std::u16string& name, const ITheme* theme) {
  if (name.empty() || !theme) return name;
  const TFontScheme scheme = ThemeFontSchemeOfName(name);
  if (scheme == TFontScheme::None) return name;
  const auto& fonts = theme->GetElements()->GetFontScheme();
  const TThemeFont* font = scheme == TFontScheme::Major ? fonts->GetMajorFont() : fonts->GetMinorFont();
  const NullableTThemeTextFont r = ResolveThemeTextFont(name, font);
  // A text font that was found wins even when its typeface is empty; the name is the fallback only
  // when no text font was selected.
  return r.HasValue() ? r.Value().Typeface : name;
}

}  // namespace workbook
