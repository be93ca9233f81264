#include "workbook/xlsx/vml_reader.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

constexpr std::u16string_view kVml = u"urn:schemas-microsoft-com:vml";
constexpr std::u16string_view kOffice = u"urn:schemas-microsoft-com:office:office";
constexpr std::u16string_view kExcel = u"urn:schemas-microsoft-com:office:excel";

// A value of the part that cannot be read: the shape goes, the part is read on.
class EVmlShapeError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

bool In(const TOpenXmlReader& reader, std::u16string_view ns) { return reader.GetNamespaceUri() == ns; }

std::u16string Trimmed(std::u16string s) {
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
  return s.substr(i);
}

double GetVmlNumberAttribute(const TOpenXmlReader& reader, std::u16string_view name, double defaultValue) {
  double v = 0;
  return ParseVmlNumber(reader.GetAttribute(name), v) ? v : defaultValue;
}

using TShapeTypes = std::unordered_map<int32_t, TLegacyShapeType>;

TLegacyShapeType ShapeTypeOf(const TOpenXmlReader& reader, const TShapeTypes& types) {
  auto it = types.find(ParseVmlShapeTypeRef(reader.GetAttribute(u"type")));
  return it == types.end() ? TLegacyShapeType() : it->second;
}

// o:lock: the aspect-ratio flag.
bool ReadLock(TOpenXmlReader& reader, bool defaultValue) {
  const bool value = ParseVmlBool(reader.GetAttribute(u"aspectratio"), defaultValue);
  reader.ReadOuterXml();
  return value;
}

void ReadShapeType(TOpenXmlReader& reader, TShapeTypes& types) {
  int64_t number = 0;
  const std::u16string spt = reader.GetAttributeNs(u"spt", kOffice);
  double parsed = 0;
  bool ok = false;
  try {
    ok = !spt.empty() && ParseVmlNumber(spt, parsed) && parsed == std::floor(parsed) &&
         std::abs(parsed) <= 2147483647.0 && spt.find_first_of(u".f%eE") == std::u16string::npos;
  } catch (const rtl::EConvertError&) {
    ok = false;
  }
  if (!ok) {
    reader.ReadOuterXml();
    return;
  }
  number = static_cast<int64_t>(parsed);
  TLegacyShapeType type;
  if (!reader.GetAttribute(u"stroked").empty())
    type.Stroked = ParseVmlBool(reader.GetAttribute(u"stroked"), true);
  if (!reader.GetAttribute(u"filled").empty())
    type.Filled = ParseVmlBool(reader.GetAttribute(u"filled"), true);
  if (reader.IsEmptyElement()) {
    // A shape type without children is not registered.
    reader.Read();
    return;
  }
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"lock" && In(reader, kOffice))
      type.LockAspectRatio = ReadLock(reader, false);
    else
      reader.ReadOuterXml();
  });
  types[static_cast<int32_t>(number)] = type;
}

std::vector<TVmlGradientStop> ParseVmlGradientStops(std::u16string colors, const TVmlColor& first,
                                                    const TVmlColor& last) {
  std::vector<TVmlGradientStop> stops;
  stops.push_back({0.0, first});
  if (!colors.empty()) {
    for (char16_t& c : colors)
      if (c == u',') c = u';';
    double lastPosition = 0;
    size_t start = 0;
    while (start <= colors.size()) {
      size_t semi = colors.find(u';', start);
      if (semi == std::u16string::npos) semi = colors.size();
      const std::u16string part = Trimmed(colors.substr(start, semi - start));
      start = semi + 1;
      const size_t blank = part.find(u' ');
      if (blank == std::u16string::npos || blank < 1) continue;
      double position = 0;
      if (!ParseVmlNumber(part.substr(0, blank), position)) continue;
      TVmlColor color;
      if (!ParseVmlColor(Trimmed(part.substr(blank + 1)), color, TVmlColor::Rgb(255, 255, 255))) continue;
      if (position <= lastPosition || position >= 1.0) continue;
      stops.push_back({position, color});
      lastPosition = position;
    }
  }
  stops.push_back({1.0, last});
  return stops;
}

std::u16string RelIdOf(const TOpenXmlReader& reader) {
  std::u16string id = reader.GetAttributeNs(u"relid", kOffice);
  if (id.empty()) id = reader.GetRelAttribute(u"id");
  return id;
}

TVmlFill ReadVmlFill(TOpenXmlReader& reader, const std::optional<TVmlColor>& source) {
  TVmlFill fill;
  const double opacity = GetVmlNumberAttribute(reader, u"opacity", -1.0);
  if (opacity >= 0) fill.Opacity = static_cast<int32_t>(std::lround(std::min(opacity, 32767.0) * 65536));
  fill.On = ParseVmlBool(reader.GetAttribute(u"on"), true);
  if (!fill.On) {
    reader.ReadOuterXml();
    return fill;
  }
  const TVmlColor white = TVmlColor::Rgb(255, 255, 255);
  const TVmlColor defaultColor = source ? *source : white;
  fill.Type = reader.GetAttribute(u"type");
  if (fill.Type == u"gradient" || fill.Type == u"gradientRadial") {
    fill.Rotate = ParseVmlBool(reader.GetAttribute(u"rotate"), false);
    if (!ParseVmlColor(reader.GetAttribute(u"color"), fill.Color, defaultColor) &&
        !ParseVmlColor(reader.GetAttribute(u"color1"), fill.Color, defaultColor))
      fill.Color = defaultColor;
    if (!ParseVmlColor(reader.GetAttribute(u"color2"), fill.Color2, white)) fill.Color2 = white;
    fill.Angle = GetVmlNumberAttribute(reader, u"angle", 0);
    fill.Focus = GetVmlNumberAttribute(reader, u"focus", 0);
    fill.Stops = ParseVmlGradientStops(reader.GetAttribute(u"colors"), fill.Color, fill.Color2);
  } else if (fill.Type == u"frame" || fill.Type == u"pattern" || fill.Type == u"tile") {
    fill.Rotate = ParseVmlBool(reader.GetAttribute(u"rotate"), false);
    fill.PictureRelId = RelIdOf(reader);
  } else if (ParseVmlColor(reader.GetAttribute(u"color"), fill.Color, white)) {
    fill.ColorGiven = true;
  } else {
    fill.Color = defaultColor;
  }
  reader.ReadOuterXml();
  return fill;
}

TVmlImageData ReadVmlImageData(TOpenXmlReader& reader) {
  TVmlImageData image;
  image.RelId = RelIdOf(reader);
  image.Title = reader.GetAttributeNs(u"title", kOffice);
  image.CropTop = ParseVmlFixed(reader.GetAttribute(u"croptop"), 0);
  image.CropBottom = ParseVmlFixed(reader.GetAttribute(u"cropbottom"), 0);
  image.CropLeft = ParseVmlFixed(reader.GetAttribute(u"cropleft"), 0);
  image.CropRight = ParseVmlFixed(reader.GetAttribute(u"cropright"), 0);
  if (image.CropTop < 0 && image.CropBottom < 0 && image.CropLeft < 0 && image.CropRight < 0)
    image.CropTop = image.CropBottom = image.CropLeft = image.CropRight = 0;
  image.BlackLevel = ParseVmlFixed(reader.GetAttribute(u"blacklevel"), 0);
  image.Gain = ParseVmlFixed(reader.GetAttribute(u"gain"), 65536);
  image.Gamma = ParseVmlFixed(reader.GetAttribute(u"gamma"), 0);
  image.Grayscale = IsVmlTrue(reader.GetAttribute(u"grayscale"));
  image.BiLevel = IsVmlTrue(reader.GetAttribute(u"bilevel"));
  TVmlColor key;
  if (ParseVmlColor(reader.GetAttribute(u"chromakey"), key, TVmlColor::Rgb(255, 255, 255)))
    image.ChromaKey = key;
  reader.ReadOuterXml();
  return image;
}

int32_t AnchorValue(const std::vector<std::u16string>& parts, size_t index) {
  const std::u16string t = Trimmed(parts[index]);
  if (t.empty()) return 0;
  int64_t v = 0;
  if (!rtl::TryStrToInt(t, v) || v < INT32_MIN || v > INT32_MAX)
    throw EVmlShapeError("The anchor value \"" + rtl::Utf16ToUtf8(t) + "\" is no number.");
  return static_cast<int32_t>(v);
}

// The anchor of eight values; none, with the number of values in count, for another number of them.
std::optional<TVmlAnchor> ParseAnchor(const std::u16string& text, int32_t anchorType, size_t& count) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(u',', start);
    parts.push_back(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  count = parts.size();
  if (parts.size() != 8) return std::nullopt;
  TVmlAnchor a;
  a.LeftCol = AnchorValue(parts, 0);
  a.LeftOffset = AnchorValue(parts, 1);
  a.TopRow = AnchorValue(parts, 2);
  a.TopOffset = AnchorValue(parts, 3);
  a.RightCol = AnchorValue(parts, 4);
  a.RightOffset = AnchorValue(parts, 5);
  a.BottomRow = AnchorValue(parts, 6);
  a.BottomOffset = AnchorValue(parts, 7);
  a.AnchorType = anchorType;
  return a;
}

constexpr int32_t kVmlNoteObjectType = 25;

int32_t ObjectTypeOf(std::u16string_view t) {
  if (t == u"Button") return 7;
  if (t == u"Pict") return 8;
  if (t == u"Checkbox") return 11;
  if (t == u"Radio") return 12;
  if (t == u"Label") return 14;
  if (t == u"Spin") return 16;
  if (t == u"Scroll") return 17;
  if (t == u"List") return 18;
  if (t == u"GBox") return 19;
  if (t == u"Drop") return 20;
  if (t == u"Note") return 25;
  return -1;
}

int32_t ElementInt(TOpenXmlReader& reader) {
  const std::u16string t = Trimmed(reader.ReadElementText());
  int64_t v = 0;
  if (!rtl::TryStrToInt(t, v) || v < INT32_MIN || v > INT32_MAX)
    throw EVmlShapeError("The client data value \"" + rtl::Utf16ToUtf8(t) + "\" is no number.");
  return static_cast<int32_t>(v);
}

// A spin record none of whose ranges is set (the value does not count) starts again from its defaults
// before an element is stored in it.
void PrepareSpin(TVmlSpin& s) {
  if (s.Min == 0 && s.Max == 0 && s.Inc == 0 && s.Page == 0 && s.Dx == 0) {
    s = TVmlSpin();
    s.Dx = 16;
  }
  s.Set = true;
}

void SpinValue(TVmlShape& shape, int32_t TVmlSpin::*field, int32_t value) {
  PrepareSpin(shape.Spin);
  shape.Spin.*field = value;
}

void PlaceByAnchor(TVmlShape& shape, const std::u16string& anchorText, int32_t anchorType,
                   std::u16string& anchorFault);

// anchorFault is set when the anchor cannot place the object and it takes the default place.
void ReadClientData(TOpenXmlReader& reader, TVmlShape& shape, std::u16string& anchorFault) {
  shape.ObjectType = ObjectTypeOf(reader.GetAttribute(u"ObjectType"));
  if (shape.ObjectType < 0 || reader.IsEmptyElement()) {
    reader.ReadOuterXml();
    return;
  }
  std::u16string anchorText;
  int32_t anchorType = 0;
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (!In(reader, kExcel)) {
      reader.ReadOuterXml();
      return;
    }
    auto boolValue = [&] { return VmlElementBool(Trimmed(reader.ReadElementText())); };
    auto text = [&] { return reader.ReadElementText(); };
    if (local == u"Anchor")
      anchorText = text();
    else if (local == u"AutoFill") {
      shape.AutoFill = boolValue();
      shape.AutoFillGiven = true;
    } else if (local == u"AutoLine") {
      shape.AutoLine = boolValue();
      shape.AutoLineGiven = true;
    } else if (local == u"AutoPict")
      shape.AutoPict = boolValue();
    else if (local == u"Camera")
      shape.Camera = boolValue();
    else if (local == u"Checked") {
      const int32_t v = ElementInt(reader);
      if (v == 1 || v == 2) shape.Checked = v;
    } else if (local == u"Column")
      shape.NoteCol = ElementInt(reader);
    else if (local == u"Row")
      shape.NoteRow = ElementInt(reader);
    else if (local == u"DefaultSize")
      shape.DefaultSize = boolValue();
    else if (local == u"Disabled")
      shape.Disabled = boolValue();
    else if (local == u"DropLines") {
      shape.HasComboBox = true;
      shape.DropLines = ElementInt(reader);
    } else if (local == u"Dx")
      SpinValue(shape, &TVmlSpin::Dx, ElementInt(reader));
    else if (local == u"FmlaLink" || local == u"FmlaPict" || local == u"FmlaTxbx")
      shape.LinkedCellText = text();
    else if (local == u"FmlaMacro")
      shape.Macro = text();
    else if (local == u"FmlaRange") {
      shape.HasComboBox = true;
      shape.ListFillRangeText = text();
    } else if (local == u"Horiz") {
      // An empty marker: one with content is a broken part.
      if (!reader.IsEmptyElement() && !Trimmed(reader.ReadElementText()).empty())
        throw EVmlShapeError("x:Horiz has content.");
      if (reader.IsEmptyElement()) reader.Read();
      PrepareSpin(shape.Spin);
      shape.Spin.Horizontal = true;
    } else if (local == u"Inc")
      SpinValue(shape, &TVmlSpin::Inc, ElementInt(reader));
    else if (local == u"Locked")
      shape.Locked = boolValue();
    else if (local == u"LockText")
      shape.LockText = boolValue();
    else if (local == u"MapOCX")
      shape.MapOcx = boolValue();
    else if (local == u"Max")
      SpinValue(shape, &TVmlSpin::Max, ElementInt(reader));
    else if (local == u"Min")
      SpinValue(shape, &TVmlSpin::Min, ElementInt(reader));
    else if (local == u"MoveWithCells") {
      if (boolValue()) anchorType = 3;
    } else if (local == u"MultiSel") {
      shape.HasComboBox = true;
      shape.SelectedItems = ParseVmlIndexList(text());
    } else if (local == u"NoThreeD" || local == u"NoThreeD2")
      shape.Shade3D = !boolValue();
    else if (local == u"Page")
      SpinValue(shape, &TVmlSpin::Page, ElementInt(reader));
    else if (local == u"PrintObject")
      shape.Printed = boolValue();
    else if (local == u"Sel") {
      shape.HasComboBox = true;
      shape.Selected = ElementInt(reader);
    } else if (local == u"SelType") {
      shape.HasComboBox = true;
      shape.SelectionType = ParseVmlSelType(text());
    } else if (local == u"SizeWithCells") {
      if (boolValue()) anchorType = anchorType == 0 ? 2 : 3;
    } else if (local == u"TextHAlign")
      shape.HAlignment = ParseVmlTextHAlign(text());
    else if (local == u"TextVAlign")
      shape.VAlignment = ParseVmlTextVAlign(text());
    else if (local == u"Val")
      SpinValue(shape, &TVmlSpin::Value, ElementInt(reader));
    else if (local == u"Visible")
      shape.ClientVisible = boolValue();
    else
      reader.ReadOuterXml();
  });
  if (!anchorText.empty()) PlaceByAnchor(shape, anchorText, anchorType, anchorFault);
}

// The shape's anchor from its text; an anchor of other than eight values places the shape as
// the fault says.
void PlaceByAnchor(TVmlShape& shape, const std::u16string& anchorText, int32_t anchorType,
                   std::u16string& anchorFault) {
  size_t count = 0;
  shape.Anchor = ParseAnchor(anchorText, anchorType, count);
  if (shape.Anchor) return;
  const std::u16string fault = u"its anchor \"" + anchorText + u"\" holds " +
                               rtl::IntToStr(static_cast<int64_t>(count)) + u" values, not 8";
  // A note without its box keeps the standard box the sheet gives it; another object takes the
  // default place, two columns wide and two rows high from A1.
  if (shape.ObjectType == kVmlNoteObjectType) throw EVmlShapeError(rtl::Utf16ToUtf8(fault) + ".");
  TVmlAnchor place;
  place.RightCol = 2;
  place.BottomRow = 2;
  place.AnchorType = anchorType;
  shape.Anchor = place;
  anchorFault = fault;
}

void ReadTextBox(TOpenXmlReader& reader, TVmlShape& shape) {
  bool vertical = false;
  int32_t rotation = 2;
  for (const auto& [key, value] : SplitVmlStyle(reader.GetAttribute(u"style"))) {
    if (key == u"layout-flow")
      vertical = value == u"vertical";
    else if (key == u"mso-fit-shape-to-text")
      shape.FitShapeToText = IsVmlTrue(value);
    else if (key == u"mso-layout-flow-alt") {
      if (value == u"bottom-to-top")
        rotation = 1;
      else if (value == u"top-to-bottom")
        rotation = 3;
    }
  }
  if (vertical) shape.TextRotation = rotation;
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  shape.TextHtml = reader.ReadInnerXml();
}

void ReadShape(TOpenXmlReader& reader, const TShapeTypes& types, TVmlDrawing& drawing) {
  TVmlShape shape;
  std::u16string anchorFault;
  const std::u16string id = reader.GetAttribute(u"id");
  if (!id.empty()) {
    if (id[0] == u'\0' || id.rfind(u"_x0000_", 0) == 0)
      shape.LegacyIdText = id;
    else
      shape.Name = id;
  }
  shape.AutoTextInset = reader.GetAttributeNs(u"insetmode", kOffice) == u"auto";
  const std::u16string spid = reader.GetAttributeNs(u"spid", kOffice);
  if (!spid.empty()) shape.LegacyIdText = spid;
  const TLegacyShapeType type = ShapeTypeOf(reader, types);
  shape.TypeRef = reader.GetAttribute(u"type");
  shape.AltText = reader.GetAttribute(u"alt");
  TVmlColor color;
  if (ParseVmlColor(reader.GetAttribute(u"fillcolor"), color, TVmlColor::Rgb(255, 255, 255)))
    shape.FillColor = color;
  else if (reader.GetAttribute(u"fillcolor").empty())
    shape.FillColor = TVmlColor::Rgb(255, 255, 255);
  shape.Filled = ParseVmlBool(reader.GetAttribute(u"filled"), type.Filled);
  if (!ParseVmlColor(reader.GetAttribute(u"strokecolor"), shape.StrokeColor, TVmlColor::Rgb(0, 0, 0)) &&
      reader.GetAttribute(u"strokecolor").empty())
    shape.StrokeColor = TVmlColor::Rgb(0, 0, 0);
  const int64_t weight = VmlLengthToEmu(reader.GetAttribute(u"strokeweight"));
  if (weight >= 1 && weight <= 2147483646) shape.StrokeWeight = weight;
  shape.Stroked = ParseVmlBool(reader.GetAttribute(u"stroked"), type.Stroked);
  // The position and size in the style are not read: the client data's anchor places the object.
  shape.Hidden = IsVmlStyleHidden(reader.GetAttribute(u"style"));
  shape.LockAspectRatio = type.LockAspectRatio;
  if (reader.IsEmptyElement()) {
    // A shape without children has no anchor: nothing to keep.
    reader.Read();
    return;
  }
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    const bool vml = In(reader, kVml);
    if (vml && local == u"imagedata")
      shape.ImageData = ReadVmlImageData(reader);
    else if (local == u"ClientData" && In(reader, kExcel))
      ReadClientData(reader, shape, anchorFault);
    else if (local == u"lock" && In(reader, kOffice))
      shape.LockAspectRatio = ReadLock(reader, type.LockAspectRatio);
    else if (vml && local == u"fill") {
      std::optional<TVmlColor> source;
      if (shape.Filled && shape.FillColor) source = shape.FillColor;
      shape.Fill = ReadVmlFill(reader, source);
    } else if (vml && local == u"shadow") {
      TVmlColor shadow;
      if (IsVmlTrue(reader.GetAttribute(u"on")) &&
          ParseVmlColor(reader.GetAttribute(u"color"), shadow, TVmlColor::Rgb(128, 128, 128)))
        shape.Shadow = shadow;
      reader.ReadOuterXml();
    } else if (vml && local == u"stroke") {
      shape.EndCap = ParseVmlEndCap(reader.GetAttribute(u"endcap"));
      shape.LineStyle = ParseVmlLineStyle(reader.GetAttribute(u"linestyle"));
      shape.DashStyle = ParseVmlDashStyle(reader.GetAttribute(u"dashstyle"));
      shape.JoinStyle = ParseVmlJoinStyle(reader.GetAttribute(u"joinstyle"));
      reader.ReadOuterXml();
    } else if (vml && local == u"textbox")
      ReadTextBox(reader, shape);
    else
      reader.ReadOuterXml();
  });
  if (!shape.Anchor) return;  // no client data, an unknown object type or no anchor
  if (!anchorFault.empty())
    ReportRecoverableError(std::make_unique<TRecoverySkippedObject>(u"The legacy drawing shape \"" + id +
                                                                        u"\" is kept: " + anchorFault +
                                                                        u"; it is placed from A1 to C3.",
                                                                    id));
  drawing.Shapes.push_back(std::move(shape));
}

void ReadHeaderFooterShape(TOpenXmlReader& reader, const TShapeTypes& types, TVmlDrawing& drawing) {
  TVmlHeaderFooterPicture picture;
  if (!ParseHeaderFooterId(reader.GetAttribute(u"id"), picture.Section, picture.Kind)) {
    reader.ReadOuterXml();
    return;
  }
  const TLegacyShapeType type = ShapeTypeOf(reader, types);
  for (const auto& [key, value] : SplitVmlStyle(reader.GetAttribute(u"style"))) {
    if (key == u"width")
      picture.Width = VmlLengthToPixels(value);
    else if (key == u"height")
      picture.Height = VmlLengthToPixels(value);
  }
  picture.PreferRelativeResize = ParseVmlBool(reader.GetAttributeNs(u"preferrelative", kOffice), true);
  picture.LockAspectRatio = type.LockAspectRatio;
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  bool hasImage = false;
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"lock" && In(reader, kOffice))
      picture.LockAspectRatio = ReadLock(reader, type.LockAspectRatio);
    else if (local == u"imagedata" && In(reader, kVml)) {
      picture.Image = ReadVmlImageData(reader);
      hasImage = true;
    } else
      reader.ReadOuterXml();
  });
  if (hasImage && !picture.Image.RelId.empty()) drawing.HeaderFooterPictures.push_back(std::move(picture));
}

template <class F>
void ReadVmlRoot(TOpenXmlReader& reader, TVmlDrawing& drawing, F&& onShape) {
  ForEachXlsxRoot(reader, [&](const std::u16string& root) {
    if (root != u"xml") {
      reader.ReadOuterXml();
      return;
    }
    TShapeTypes types;
    ForEachXlsxChild(reader, [&](const std::u16string& local) {
      if (!In(reader, kVml)) {
        reader.ReadOuterXml();
        return;
      }
      if (local == u"shapetype") {
        ReadShapeType(reader, types);
      } else if (local == u"shape") {
        const std::u16string id = reader.GetAttribute(u"id");
        // The shape is read whole first, so that a bad value inside it costs this shape only.
        const std::u16string xml = reader.ReadOuterXml();
        try {
          const std::string utf8 = rtl::Utf16ToUtf8(xml);
          TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
          std::unique_ptr<TOpenXmlReader> one = CreateXmlPartReader(stream, false);
          while (one->Read())
            if (!one->IsEndElement()) {
              onShape(*one, types);
              break;
            }
        } catch (const rtl::Exception& e) {
          drawing.Problems.push_back({id, rtl::Utf8ToUtf16(e.what())});
        }
      } else {
        reader.ReadOuterXml();
      }
    });
  });
}

}  // namespace

int32_t ParseVmlShapeTypeRef(std::u16string_view text) {
  std::u16string_view rest;
  if (text.size() >= 3 && text[0] == u'#' && text[1] == u'\0' && text[2] == u't')
    rest = text.substr(3);
  else if (text.size() >= 9 && text.substr(0, 9) == u"#_x0000_t")
    rest = text.substr(9);
  else
    return -1;
  int64_t v = 0;
  if (!rtl::TryStrToInt(rest, v) || v < INT32_MIN || v > INT32_MAX) return -1;
  return static_cast<int32_t>(v);
}

bool ParseHeaderFooterId(std::u16string_view id, int32_t& section, int32_t& kind) {
  if (id.size() < 2) return false;
  static constexpr std::u16string_view kSections[] = {u"LH", u"CH", u"RH", u"LF", u"CF", u"RF"};
  section = -1;
  for (int32_t i = 0; i < 6; ++i)
    if (id.substr(0, 2) == kSections[i]) section = i;
  if (section < 0) return false;
  const std::u16string_view rest = id.substr(2);
  if (rest.empty())
    kind = 0;
  else if (rest == u"FIRST")
    kind = 1;
  else if (rest == u"EVEN")
    kind = 2;
  else
    return false;
  return true;
}

void ReadVmlDrawing(TOpenXmlReader& reader, TVmlDrawing& drawing) {
  ReadVmlRoot(reader, drawing,
              [&](TOpenXmlReader& one, const TShapeTypes& types) { ReadShape(one, types, drawing); });
}

void ReadVmlHeaderFooterDrawing(TOpenXmlReader& reader, TVmlDrawing& drawing) {
  ReadVmlRoot(reader, drawing, [&](TOpenXmlReader& one, const TShapeTypes& types) {
    ReadHeaderFooterShape(one, types, drawing);
  });
}

}  // namespace workbook
