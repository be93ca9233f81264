/*
 * Builds the default theme and tells whether a given theme still matches it. A theme holds
 * elements, which hold the colour, font and format schemes; Clone and IsDefault pass down this
 * chain. Constructors replace absent parts with defaults, so the chain is followed without null
 * checks. The default tables are built on first use and serve both to create default fonts and to
 * recognise them. Colour lookups at the end go through the theme's scheme, or straight to the
 * default colours when there is no theme.
 */
#include "workbook/drawingml/theme.h"

#include <map>

#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// Whether a theme's or a scheme's name is the built-in one.
bool IsOfficeName(std::u16string_view name) {
  static const TTagSwitch kNames{T::Office};
  return kNames(name) == T::Office;
}

// Indexed by theme colour number. The first two entries are not read, since DefaultThemeColor
// answers 0 and 1 with system colours; they keep the other positions aligned.
const uint32_t kDefaultRgb[12] = {0,        0,        0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                  0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

[[noreturn]] void RaiseThemeIndex() {
  RaiseCoreError(TCoreError::ColorValueNotInEnum, {std::u16string(u"Theme")});
}

const std::vector<TFontScriptDef>& ScriptTable(bool major) {
  static const std::vector<TFontScriptDef> kMajor = {
      {u"Jpan", u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"},
      {u"Hang", u"\uB9D1\uC740 \uACE0\uB515"},
      {u"Hans", u"\u5B8B\u4F53"},
      {u"Hant", u"\u65B0\u7D30\u660E\u9AD4"},
      {u"Arab", u"Times New Roman"},
      {u"Hebr", u"Times New Roman"},
      {u"Thai", u"Tahoma"},
      {u"Ethi", u"Nyala"},
      {u"Beng", u"Vrinda"},
      {u"Gujr", u"Shruti"},
      {u"Khmr", u"MoolBoran"},
      {u"Knda", u"Tunga"},
      {u"Guru", u"Raavi"},
      {u"Cans", u"Euphemia"},
      {u"Cher", u"Plantagenet Cherokee"},
      {u"Yiii", u"Microsoft Yi Baiti"},
      {u"Tibt", u"Microsoft Himalaya"},
      {u"Thaa", u"MV Boli"},
      {u"Deva", u"Mangal"},
      {u"Telu", u"Gautami"},
      {u"Taml", u"Latha"},
      {u"Syrc", u"Estrangelo Edessa"},
      {u"Orya", u"Kalinga"},
      {u"Mlym", u"Kartika"},
      {u"Laoo", u"DokChampa"},
      {u"Sinh", u"Iskoola Pota"},
      {u"Mong", u"Mongolian Baiti"},
      {u"Viet", u"Times New Roman"},
      {u"Uigh", u"Microsoft Uighur"},
      {u"Geor", u"Sylfaen"}};
  // The minor table is a copy of the major one in the same order, with only four typefaces
  // replaced: Arial for Arab, Hebr and Viet, DaunPenh for Khmr. It reads kMajor, which therefore
  // has to be declared first.
  static const std::vector<TFontScriptDef> kMinor = [] {
    std::vector<TFontScriptDef> t = kMajor;
    static const TTagSwitch kScripts{T::Arab, T::Hebr, T::Viet, T::Khmr};
    for (TFontScriptDef& d : t) {
      // The switch gives 0 for a script outside the four listed, and such an entry keeps its major
      // typeface.
      const int32_t script = kScripts(d.Script);
      if (script == T::Khmr)
        d.Typeface = u"DaunPenh";
      else if (script != 0)
        d.Typeface = u"Arial";
    }
    return t;
  }();
  return major ? kMajor : kMinor;
}

// The same table keyed by script. Holding strings instead of the table's character pointers makes
// lookups and comparisons go by text, not by address.
const std::map<std::u16string, std::u16string>& ScriptDictionary(bool major) {
  static const auto build = [](bool m) {
    std::map<std::u16string, std::u16string> d;
    for (const TFontScriptDef& s : ScriptTable(m)) d[s.Script] = s.Typeface;
    return d;
  };
  static const std::map<std::u16string, std::u16string> kMajor = build(true), kMinor = build(false);
  return major ? kMajor : kMinor;
}

// The default fonts are built once; each copy shares their typefaces per script until it changes them.
std::unique_ptr<TThemeFont> DefaultFont(bool major) {
  static const auto build = [](bool m) {
    // Serves as both the East Asian and the complex script font. Its empty texts and the values 0
    // and 1 agree with what IsDefaultThemeFont accepts as an empty font, so the two must change
    // together.
    const TThemeTextFont other = TThemeTextFont::Create(u"", u"", 0, 1);
    TThemeFont f(TThemeTextFont::Create(m ? u"Cambria" : u"Calibri",
                                        m ? u"020F0302020204030204" : u"020F0502020204030204", 0, 1),
                 other, other);
    for (const TFontScriptDef& s : ScriptTable(m)) f.SetFont(s.Script, s.Typeface);
    return f;
  };
  static const TThemeFont kMajor = build(true), kMinor = build(false);
  // Callers get a clone they own, so their edits do not reach the static default.
  return (major ? kMajor : kMinor).Clone();
}

// The check runs one way: each script of the font must be in the dictionary with the same
// typeface, but scripts the font lacks are not noticed. A font without script typefaces therefore
// matches.
bool ScriptFontsMatch(const TThemeFont& font, const std::map<std::u16string, std::u16string>& dictionary) {
  for (const std::u16string& script : font.GetScripts()) {
    auto it = dictionary.find(script);
    if (it == dictionary.end() || it->second != font.GetFont(script)) return false;
  }
  return true;
}

}  // namespace

TDrawingColor DefaultThemeColor(int32_t index) {
  if (index == 0) return TDrawingColor::FromSystemColor(28);
  if (index == 1) return TDrawingColor::FromSystemColor(30);
  if (index < 0 || index > 11) return TDrawingColor::EmptyColor();
  // The table holds three bytes per colour and the top byte is set here, so index 4 becomes
  // 0xFF4F81BD.
  return TDrawingColor::CreateFromUIColor(TUIColor::FromUInt32(0xFF000000u | kDefaultRgb[index]));
}

// ---- Colour scheme

TThemeColorScheme::TThemeColorScheme() { FillDefaultColors(); }

void TThemeColorScheme::FillDefaultColors() {
  // Brings the list back to exactly twelve entries, whatever length SetColors had given it.
  colors_.assign(12, TDrawingColor());
  for (int32_t i = 0; i < 12; ++i) colors_[static_cast<size_t>(i)] = DefaultThemeColor(i);
}

void TThemeColorScheme::Reset() {
  name_ = u"Office";
  FillDefaultColors();
}

std::shared_ptr<IThemeColorScheme> TThemeColorScheme::Clone() const {
  auto c = std::make_shared<TThemeColorScheme>();
  c->name_ = name_;
  c->colors_ = colors_;
  return c;
}

bool TThemeColorScheme::IsDefault() const {
  // The length is tested before the loop because SetColors accepts a list of any size, and the
  // loop reads twelve entries unchecked.
  if (!IsOfficeName(name_) || colors_.size() != 12) return false;
  for (int32_t i = 0; i < 12; ++i)
    if (!colors_[static_cast<size_t>(i)].Equals(DefaultThemeColor(i))) return false;
  return true;
}

void TThemeColorScheme::CheckIndex(int32_t index) const {
  // The last test matters when SetColors stored a short list: with five colours, index 5 raises
  // although it is below 12. In a longer list, entries past 11 cannot be reached by index.
  if (index < 0 || index > 11 || index >= static_cast<int32_t>(colors_.size())) RaiseThemeIndex();
}

TDrawingColor TThemeColorScheme::GetColor(int32_t index) const {
  CheckIndex(index);
  return colors_[static_cast<size_t>(index)];
}

void TThemeColorScheme::SetColor(int32_t index, const TDrawingColor& color) {
  CheckIndex(index);
  if (color.ColorType() == TDrawingColorType::Theme) RaiseCoreError(TCoreError::ThemedColorInTheme);
  colors_[static_cast<size_t>(index)] = color;
}

// ---- Fonts

const std::vector<TFontScriptDef>& DefaultMajorScriptFonts() { return ScriptTable(true); }
const std::vector<TFontScriptDef>& DefaultMinorScriptFonts() { return ScriptTable(false); }
std::unique_ptr<TThemeFont> DefaultMajorFont() { return DefaultFont(true); }
std::unique_ptr<TThemeFont> DefaultMinorFont() { return DefaultFont(false); }

bool IsDefaultThemeFont(const TThemeFont& font, const std::u16string& typeface, bool major) {
  auto empty = [](const TThemeTextFont& f) {
    return f.Typeface.empty() && f.PitchFamily == 0 && f.CharSet == 1 && f.Panose.empty();
  };
  return font.Latin.IsPlainFont(typeface) && empty(font.EastAsian) && empty(font.ComplexScript) &&
         ScriptFontsMatch(font, ScriptDictionary(major));
}

TThemeFontScheme::TThemeFontScheme() : major_(DefaultMajorFont()), minor_(DefaultMinorFont()) {}

TThemeFontScheme::TThemeFontScheme(const std::u16string& name, const TThemeFont* major,
                                   const TThemeFont* minor)
    : name_(name),
      major_(major ? major->Clone() : DefaultMajorFont()),
      minor_(minor ? minor->Clone() : DefaultMinorFont()) {}

std::shared_ptr<IThemeFontScheme> TThemeFontScheme::Clone() const {
  // The constructor clones both fonts, so passing the raw pointers still gives an independent copy
  // and ownership stays here.
  return std::make_shared<TThemeFontScheme>(name_, major_.get(), minor_.get());
}

void TThemeFontScheme::SetMajorFont(std::unique_ptr<TThemeFont> font) {
  // Replacing null with a default keeps major_ filled, so GetMajorFont has a font to return after
  // this call.
  major_ = font ? std::move(font) : DefaultMajorFont();
}

void TThemeFontScheme::SetMinorFont(std::unique_ptr<TThemeFont> font) {
  minor_ = font ? std::move(font) : DefaultMinorFont();
}

bool TThemeFontScheme::IsDefault() const {
  if (!IsOfficeName(name_)) return false;
  // The typeface and the flag must agree with what DefaultFont builds for the role: Cambria with
  // true, Calibri with false. Otherwise a fresh default scheme would not be recognised.
  if (major_ && !IsDefaultThemeFont(*major_, u"Cambria", true)) return false;
  return !minor_ || IsDefaultThemeFont(*minor_, u"Calibri", false);
}

// ---- Elements and theme

TThemeElements::TThemeElements()
    : colors_(TThemeColorScheme::CreateColorScheme()),
      fonts_(TThemeFontScheme::CreateFontScheme()),
      formats_(TThemeFormatScheme::CreateFormatScheme()) {}

// The schemes passed in are shared, not copied, so a change made through another holder shows here
// too. Clone avoids this by cloning each scheme first.
TThemeElements::TThemeElements(std::shared_ptr<IThemeColorScheme> colors,
                               std::shared_ptr<IThemeFontScheme> fonts,
                               std::shared_ptr<IThemeFormatScheme> formats)
    : colors_(colors ? std::move(colors) : TThemeColorScheme::CreateColorScheme()),
      fonts_(fonts ? std::move(fonts) : TThemeFontScheme::CreateFontScheme()),
      formats_(formats ? std::move(formats) : TThemeFormatScheme::CreateFormatScheme()) {}

std::shared_ptr<IThemeElements> TThemeElements::Clone() const {
  return std::make_shared<TThemeElements>(colors_->Clone(), fonts_->Clone(), formats_->Clone());
}

bool TThemeElements::IsDefault() const {
  return colors_->IsDefault() && fonts_->IsDefault() && formats_->IsDefault();
}

TTheme::TTheme() : elements_(TThemeElements::CreateThemeElements()) {}

TTheme::TTheme(int32_t version, std::shared_ptr<IThemeElements> elements, const std::u16string& name)
    : name_(name),
      version_(version),
      elements_(elements ? std::move(elements) : TThemeElements::CreateThemeElements()) {}

std::shared_ptr<ITheme> TTheme::Clone() const {
  return std::make_shared<TTheme>(version_, elements_->Clone(), name_);
}

bool TTheme::IsDefault() const {
  // The default version number settles the answer alone, without a look at name or elements: a
  // theme with edited colours still counts as default while its version is 124226. With another
  // version, both the name and the elements must match.
  if (version_ == DefaultThemeVersion) return true;
  static const TTagSwitch kNames{T::Office_Theme};
  return kNames(name_) == T::Office_Theme && elements_->IsDefault();
}

int32_t ThemeVersionOfExcelVersion(int32_t excelVersion) {
  switch (excelVersion) {
    case 1:
    case 2:
      return 124226;
    case 3:
      return 153222;
    case 4:
      return 164011;
    case 5:
    case 6:
      return 166925;
  }
  return -1;
}

TDrawingColor ThemeSchemeColor(const ITheme* theme, int32_t index) {
  // Folds the second numbering onto the first: 258 becomes 2, while 260 is left as it is and
  // raises on the next line.
  if (index >= 256 && index <= 259) index -= 256;
  if (index < 0 || index > 11) RaiseThemeIndex();
  TDrawingColor c =
      theme ? theme->GetElements()->GetColorScheme()->GetColor(index) : DefaultThemeColor(index);
  // A scheme never holds theme colours; one that got in through SetColors would never resolve.
  if (c.ColorType() == TDrawingColorType::Theme) RaiseBrokenInvariant();
  return c;
}

TUIColor ResolveThemeColor(const ITheme* theme, int32_t index) {
  // No theme is needed to resolve the colour, because ThemeSchemeColor has already refused a
  // colour that refers to a theme.
  return ThemeSchemeColor(theme, index).ToUIColor(nullptr);
}

}  // namespace workbook
