#include "workbook/drawingml/theme.h"

#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {

namespace {
const uint32_t kDefaultColors[TTheme::ColorCount] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D,
                                                     0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2,
                                                     0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

TUIColor FromRgb(uint32_t v) { return TUIColor::FromRgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }

bool ParseHex(const std::u16string& s, uint32_t& v) {
  if (s.size() != 6) return false;
  v = 0;
  for (char16_t c : s) {
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

int32_t SchemeSlot(const std::u16string& name) {
  static const char16_t* const names[TTheme::ColorCount] = {u"lt1",     u"dk1",     u"lt2",     u"dk2",
                                                            u"accent1", u"accent2", u"accent3", u"accent4",
                                                            u"accent5", u"accent6", u"hlink",   u"folHlink"};
  for (int32_t i = 0; i < TTheme::ColorCount; ++i)
    if (name == names[i]) return i;
  return -1;
}
}  // namespace

ITheme TTheme::CreateDefault() {
  auto t = std::make_shared<TTheme>();
  for (int32_t i = 0; i < ColorCount; ++i) t->Colors[static_cast<size_t>(i)] = FromRgb(kDefaultColors[i]);
  return t;
}

TUIColor TTheme::GetColor(int32_t index) const {
  if (index < 0 || index >= ColorCount) return TUIColor::FromRgb(0, 0, 0);
  return Colors[static_cast<size_t>(index)];
}

void TTheme::SetColor(int32_t index, TUIColor color) {
  if (index >= 0 && index < ColorCount) Colors[static_cast<size_t>(index)] = color;
}

void ReadThemePart(const std::vector<uint8_t>& xml, TTheme& theme) {
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  TXmlReader reader(stream);
  int32_t slot = -1;
  int32_t fontGroup = 0;  // 1 major, 2 minor
  bool inColors = false, inFonts = false;
  while (reader.Read()) {
    const std::u16string& name = reader.LocalName();
    if (reader.IsEndElement()) {
      if (name == u"clrScheme")
        inColors = false;
      else if (name == u"fontScheme")
        inFonts = false;
      else if (name == u"majorFont" || name == u"minorFont")
        fontGroup = 0;
      else if (inColors && SchemeSlot(name) >= 0)
        slot = -1;
      continue;
    }
    if (name == u"theme") {
      theme.Name = reader.GetAttribute(u"name");
    } else if (name == u"clrScheme") {
      inColors = !reader.IsEmptyElement();
      theme.ColorSchemeName = reader.GetAttribute(u"name");
    } else if (inColors && SchemeSlot(name) >= 0) {
      slot = reader.IsEmptyElement() ? -1 : SchemeSlot(name);
    } else if (inColors && slot >= 0 && (name == u"srgbClr" || name == u"sysClr")) {
      uint32_t v;
      if (ParseHex(reader.GetAttribute(name == u"srgbClr" ? u"val" : u"lastClr"), v))
        theme.Colors[static_cast<size_t>(slot)] = FromRgb(v);
    } else if (name == u"fontScheme") {
      inFonts = !reader.IsEmptyElement();
    } else if (inFonts && (name == u"majorFont" || name == u"minorFont")) {
      fontGroup = reader.IsEmptyElement() ? 0 : (name == u"majorFont" ? 1 : 2);
    } else if (inFonts && fontGroup != 0 && name == u"latin") {
      (fontGroup == 1 ? theme.MajorLatin : theme.MinorLatin) = reader.GetAttribute(u"typeface");
    }
  }
}

}  // namespace workbook
