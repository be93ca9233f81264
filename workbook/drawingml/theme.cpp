#include "workbook/drawingml/theme.h"

#include <map>
#include <optional>

#include "platform/rtl/convert.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {

namespace {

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
  static const std::vector<TFontScriptDef> kMinor = [] {
    std::vector<TFontScriptDef> t = kMajor;
    for (TFontScriptDef& d : t) {
      const std::u16string s = d.Script;
      if (s == u"Arab" || s == u"Hebr" || s == u"Viet") d.Typeface = u"Arial";
      if (s == u"Khmr") d.Typeface = u"DaunPenh";
    }
    return t;
  }();
  return major ? kMajor : kMinor;
}

const std::map<std::u16string, std::u16string>& ScriptDictionary(bool major) {
  static const auto build = [](bool m) {
    std::map<std::u16string, std::u16string> d;
    for (const TFontScriptDef& s : ScriptTable(m)) d[s.Script] = s.Typeface;
    return d;
  };
  static const std::map<std::u16string, std::u16string> kMajor = build(true), kMinor = build(false);
  return major ? kMajor : kMinor;
}

std::unique_ptr<TThemeFont> DefaultFont(bool major) {
  const TThemeTextFont other = TThemeTextFont::Create(u"", u"", 0, 1);
  auto f = std::make_unique<TThemeFont>(
      TThemeTextFont::Create(major ? u"Cambria" : u"Calibri",
                             major ? u"020F0302020204030204" : u"020F0502020204030204", 0, 1),
      other, other);
  for (const TFontScriptDef& s : ScriptTable(major)) f->SetFont(s.Script, s.Typeface);
  return f;
}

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
  return TDrawingColor::CreateFromUIColor(TUIColor::FromUInt32(0xFF000000u | kDefaultRgb[index]));
}

// ---- Colour scheme

TThemeColorScheme::TThemeColorScheme() { FillDefaultColors(); }

void TThemeColorScheme::FillDefaultColors() {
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
  if (name_ != u"Office" || colors_.size() != 12) return false;
  for (int32_t i = 0; i < 12; ++i)
    if (!colors_[static_cast<size_t>(i)].Equals(DefaultThemeColor(i))) return false;
  return true;
}

void TThemeColorScheme::CheckIndex(int32_t index) const {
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
  return std::make_shared<TThemeFontScheme>(name_, major_.get(), minor_.get());
}

void TThemeFontScheme::SetMajorFont(std::unique_ptr<TThemeFont> font) {
  major_ = font ? std::move(font) : DefaultMajorFont();
}

void TThemeFontScheme::SetMinorFont(std::unique_ptr<TThemeFont> font) {
  minor_ = font ? std::move(font) : DefaultMinorFont();
}

bool TThemeFontScheme::IsDefault() const {
  if (name_ != u"Office") return false;
  if (major_ && !IsDefaultThemeFont(*major_, u"Cambria", true)) return false;
  return !minor_ || IsDefaultThemeFont(*minor_, u"Calibri", false);
}

// ---- Elements and theme

TThemeElements::TThemeElements()
    : colors_(TThemeColorScheme::CreateColorScheme()),
      fonts_(TThemeFontScheme::CreateFontScheme()),
      formats_(TThemeFormatScheme::CreateFormatScheme()) {}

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
  if (version_ == DefaultThemeVersion) return true;
  return name_ == u"Office Theme" && elements_->IsDefault();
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
  if (index >= 256 && index <= 259) index -= 256;
  if (index < 0 || index > 11) RaiseThemeIndex();
  TDrawingColor c =
      theme ? theme->GetElements()->GetColorScheme()->GetColor(index) : DefaultThemeColor(index);
  // A scheme never holds theme colours; one that got in through SetColors would never resolve.
  if (c.ColorType() == TDrawingColorType::Theme) RaiseBrokenInvariant();
  return c;
}

TUIColor ResolveThemeColor(const ITheme* theme, int32_t index) {
  return ThemeSchemeColor(theme, index).ToUIColor(nullptr);
}

// ---- Theme part reader

namespace {

bool ParseHex(const std::u16string& s, uint32_t& v) {
  if (s.size() != 6) return false;
  v = 0;
  for (char16_t c : s) {
    const int d = rtl::HexDigitValue(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

int32_t SchemeSlot(const std::u16string& name) {
  static const char16_t* const names[12] = {u"lt1",     u"dk1",     u"lt2",     u"dk2",
                                            u"accent1", u"accent2", u"accent3", u"accent4",
                                            u"accent5", u"accent6", u"hlink",   u"folHlink"};
  for (int32_t i = 0; i < 12; ++i)
    if (name == names[i]) return i;
  return -1;
}

int32_t IntAttribute(TXmlReader& reader, const char16_t* name, int32_t fallback) {
  const std::u16string s = reader.GetAttribute(name);
  if (s.empty()) return fallback;
  int32_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9' || v > 100000000) return fallback;
    v = v * 10 + (c - u'0');
  }
  return v;
}

TThemeTextFont ReadTextFont(TXmlReader& reader) {
  return TThemeTextFont::Create(reader.GetAttribute(u"typeface"), reader.GetAttribute(u"panose"),
                                IntAttribute(reader, u"pitchFamily", 0), IntAttribute(reader, u"charset", 1));
}

// A whole number attribute in 1/100000 (1/60000 of a degree for angles); nothing when absent or not a
// number.
std::optional<double> ScaledAttribute(TXmlReader& reader, const char16_t* name, double scale) {
  const std::u16string s = reader.GetAttribute(name);
  if (s.empty() || s.size() > 12) return std::nullopt;
  double v = 0;
  size_t i = s[0] == u'-' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return std::nullopt;
    v = v * 10 + (s[i] - u'0');
  }
  return (s[0] == u'-' ? -v : v) / scale;
}

void TraceTheme(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"theme"));
}

// The colour element of a scheme slot (srgbClr, sysClr, prstClr, hslClr, scrgbClr); nothing for one
// that names no colour, traced. A scheme colour cannot stand in the scheme that defines them.
std::optional<TDrawingColor> ReadSlotColor(TXmlReader& reader, const std::u16string& name) {
  if (name == u"srgbClr" || name == u"sysClr") {
    uint32_t v;
    if (ParseHex(reader.GetAttribute(name == u"srgbClr" ? u"val" : u"lastClr"), v))
      return TDrawingColor::FromRgb(v);
    if (name == u"sysClr") {
      const TSystemColor system = SystemColorOfName(reader.GetAttribute(u"val"));
      if (system != 0) return TDrawingColor::FromSystemColor(system);
    }
  } else if (name == u"prstClr") {
    const TPresetColor preset = PresetColorOfName(reader.GetAttribute(u"val"));
    if (preset != 0) return TDrawingColor::FromPreset(preset);
  } else if (name == u"hslClr") {
    return TDrawingColor::FromHsl(ScaledAttribute(reader, u"hue", 60000).value_or(0),
                                  ScaledAttribute(reader, u"sat", 100000).value_or(0),
                                  ScaledAttribute(reader, u"lum", 100000).value_or(0));
  } else if (name == u"scrgbClr") {
    return TDrawingColor::FromScRgb(ScaledAttribute(reader, u"r", 100000).value_or(0),
                                    ScaledAttribute(reader, u"g", 100000).value_or(0),
                                    ScaledAttribute(reader, u"b", 100000).value_or(0));
  } else if (name == u"schemeClr") {
    TraceTheme(u"A theme colour slot names a scheme colour; the slot keeps its colour.");
    return std::nullopt;
  } else {
    return std::nullopt;
  }
  TraceTheme(u"A theme colour slot's " + name + u" \"" + reader.GetAttribute(u"val") +
             u"\" names no colour; the slot keeps its colour.");
  return std::nullopt;
}

// The transform of an element name inside a colour ("lumMod", ...); false for other names.
bool ReadColorTransform(TXmlReader& reader, const std::u16string& name, TColorTransform& transform) {
  for (int32_t k = 0; k <= static_cast<int32_t>(TColorTransformType::InvGamma); ++k) {
    const auto kind = static_cast<TColorTransformType>(k);
    if (ColorTransformName(kind) != name) continue;
    const bool angle = kind == TColorTransformType::Hue || kind == TColorTransformType::HueOff;
    transform =
        TColorTransform::Create(kind, ScaledAttribute(reader, u"val", angle ? 60000 : 100000).value_or(0));
    return true;
  }
  return false;
}

}  // namespace

void ReadThemePart(const std::vector<uint8_t>& xml, ITheme& theme) {
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  TXmlReader reader(stream);
  IThemeColorScheme& colors = *theme.GetElements()->GetColorScheme();
  IThemeFontScheme& fonts = *theme.GetElements()->GetFontScheme();
  int32_t slot = -1;
  std::optional<TDrawingColor> slotColor;
  int32_t fontGroup = 0;  // 1 major, 2 minor
  std::unique_ptr<TThemeFont> font;
  bool inColors = false, inFonts = false;
  auto finishFont = [&]() {
    if (fontGroup == 1)
      fonts.SetMajorFont(std::move(font));
    else if (fontGroup == 2)
      fonts.SetMinorFont(std::move(font));
    font.reset();
    fontGroup = 0;
  };
  while (reader.Read()) {
    const std::u16string& name = reader.LocalName();
    if (reader.IsEndElement()) {
      if (name == u"clrScheme")
        inColors = false;
      else if (name == u"fontScheme")
        inFonts = false;
      else if (inFonts && (name == u"majorFont" || name == u"minorFont"))
        finishFont();
      else if (inColors && slot >= 0 && SchemeSlot(name) == slot) {
        if (slotColor) colors.SetColor(slot, *slotColor);
        slotColor.reset();
        slot = -1;
      }
      continue;
    }
    if (name == u"theme") {
      theme.SetName(reader.GetAttribute(u"name"));
    } else if (name == u"clrScheme") {
      inColors = !reader.IsEmptyElement();
      colors.SetName(reader.GetAttribute(u"name"));
    } else if (inColors && SchemeSlot(name) >= 0) {
      slot = reader.IsEmptyElement() ? -1 : SchemeSlot(name);
      slotColor.reset();
    } else if (inColors && slot >= 0 && !slotColor) {
      slotColor = ReadSlotColor(reader, name);
    } else if (inColors && slot >= 0 && slotColor) {
      TColorTransform transform;
      if (ReadColorTransform(reader, name, transform))
        slotColor = TDrawingColor::AddTransforms(*slotColor, {transform});
    } else if (name == u"fontScheme") {
      inFonts = !reader.IsEmptyElement();
      fonts.SetName(reader.GetAttribute(u"name"));
    } else if (inFonts && (name == u"majorFont" || name == u"minorFont")) {
      fontGroup = name == u"majorFont" ? 1 : 2;
      // An empty font element stands for the default font of its role.
      if (reader.IsEmptyElement())
        finishFont();
      else
        font = std::make_unique<TThemeFont>();
    } else if (font && (name == u"latin" || name == u"ea" || name == u"cs")) {
      (name == u"latin" ? font->Latin
       : name == u"ea"  ? font->EastAsian
                        : font->ComplexScript) = ReadTextFont(reader);
    } else if (font && name == u"font") {
      font->SetFont(reader.GetAttribute(u"script"), reader.GetAttribute(u"typeface"));
    }
  }
}

}  // namespace workbook
