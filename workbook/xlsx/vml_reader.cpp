/*
 * Turns a legacy VML drawing part into a TVmlDrawing, either as sheet objects placed by their
 * client data or as header and footer pictures known by their id. Both public readers go through
 * ReadVmlRoot, which walks the children of the xml root in document order, collects shape types
 * and hands each shape, re-read from its own text, to a callback. A shape takes its defaults from
 * the types gathered so far, so a type counts only for the shapes after it. The helpers share one
 * rule: attributes are read first, then the element is consumed, because consuming it moves the
 * reader on. A value that cannot be accepted is either replaced by a default or thrown, and a
 * throw inside a shape ends up as an entry in Problems while the walk goes on.
 */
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
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/vml_words.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// A legacy drawing part is read with the VML namespace as its default: a VML element is known by its
// local name, an element of the office or Excel namespace by that namespace, ":" and its local name.
constexpr std::u16string_view kVml = u"urn:schemas-microsoft-com:vml";
constexpr std::u16string_view kOffice = TESS_NS_O;

// A value of the part that cannot be read: the shape goes, the part is read on.
class EVmlShapeError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// Strips blanks, tabs and line ends from both ends. Text made only of these is emptied by the
// first loop, so the second one stops at once and the result is empty.
std::u16string Trimmed(std::u16string s) {
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
  return s.substr(i);
}

// The parser's output counts only when it reports success; otherwise the caller's default is
// returned, so a default outside the valid range (such as -1 for opacity) can stand for "not
// given".
double GetVmlNumberAttribute(const TOpenXmlReader& reader, std::u16string_view name, double defaultValue) {
  double v = 0;
  return ParseVmlNumber(reader.GetAttribute(name), v) ? v : defaultValue;
}

using TShapeTypes = std::unordered_map<int32_t, TLegacyShapeType>;

// Returns a copy, so a shape without a known type gets a default-constructed record and callers
// need no separate check.
TLegacyShapeType ShapeTypeOf(const TOpenXmlReader& reader, const TShapeTypes& types) {
  auto it = types.find(ParseVmlShapeTypeRef(reader.GetAttribute(u"type")));
  return it == types.end() ? TLegacyShapeType() : it->second;
}

// o:lock: the aspect-ratio flag.
bool ReadLock(TOpenXmlReader& reader, bool defaultValue) {
  // The attribute has to be taken before ReadOuterXml, which consumes the element and leaves the
  // reader on what follows it.
  const bool value = ParseVmlBool(reader.GetAttribute(u"aspectratio"), defaultValue);
  reader.ReadOuterXml();
  return value;
}

// Registers a shape type under its o:spt number, the key ShapeTypeOf looks up. An element without
// a usable number is skipped, and a later type with the same number replaces the earlier one.
void ReadShapeType(TOpenXmlReader& reader, TShapeTypes& types) {
  int64_t number = 0;
  const std::u16string spt = reader.GetAttributeNs(u"spt", kOffice);
  double parsed = 0;
  bool ok = false;
  // Shape types are read outside the try block that ReadVmlRoot puts around each shape, so a
  // conversion error is caught here and costs this type only.
  try {
    // Accepts plain whole numbers only. The value test alone would let "3.0" through, so the
    // spelling is checked too and a point, "f", "%" or an exponent is refused. The bound of
    // 2147483647 on either side of zero keeps the later cast to int32_t exact.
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
  // An absent attribute must leave the default of TLegacyShapeType alone, hence the test for empty
  // text; once given, the word is parsed with true as its fallback.
  if (!reader.GetAttribute(u"stroked").empty())
    type.Stroked = ParseVmlBool(reader.GetAttribute(u"stroked"), true);
  if (!reader.GetAttribute(u"filled").empty())
    type.Filled = ParseVmlBool(reader.GetAttribute(u"filled"), true);
  if (reader.IsEmptyElement()) {
    // A shape type without children is not registered.
    reader.Read();
    return;
  }
  static const TTagSwitch kChildren{T::o_lock};
  ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
    if (child == T::o_lock)
      type.LockAspectRatio = ReadLock(reader, false);
    else
      reader.ReadOuterXml();
  });
  // Stored only after the children are read, so that the entry includes the aspect-ratio lock.
  types[static_cast<int32_t>(number)] = type;
}

// Builds a stop list that starts at 0 with the first color, ends at 1 with the last, and rises
// strictly in between. For "0 red;0.5 blue;0.25 green;1 white" the entry at 0 is dropped as not
// above the start, 0.5 is kept, 0.25 is dropped as not above 0.5, and 1 is dropped because the
// closing stop takes that place: the stops are 0, 0.5 and 1.
std::vector<TVmlGradientStop> ParseVmlGradientStops(std::u16string colors, const TVmlColor& first,
                                                    const TVmlColor& last) {
  std::vector<TVmlGradientStop> stops;
  stops.push_back({0.0, first});
  if (!colors.empty()) {
    // Commas separate entries just as semicolons do; the parameter is a copy, so it can be
    // rewritten in place.
    for (char16_t& c : colors)
      if (c == u',') c = u';';
    double lastPosition = 0;
    size_t start = 0;
    // The bound includes the text's length so that the piece after a trailing separator is visited
    // too; it is empty, has no blank and is skipped. After the last piece start is one past the
    // length, which ends the loop.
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
      // lastPosition moves only when a stop is kept, so a refused entry has no influence on the
      // ones after it.
      if (position <= lastPosition || position >= 1.0) continue;
      stops.push_back({position, color});
      lastPosition = position;
    }
  }
  stops.push_back({1.0, last});
  return stops;
}

// The office namespace's relid wins; the ordinary relationship attribute id is asked only when
// that is missing or empty. The result is empty when neither is there.
std::u16string RelIdOf(const TOpenXmlReader& reader) {
  std::u16string id = reader.GetAttributeNs(u"relid", kOffice);
  if (id.empty()) id = reader.GetRelAttribute(u"id");
  return id;
}

// Reads the fill child of a shape. The source is the shape's own fill color, which stands in where
// the fill element names none; without a source white is used.
TVmlFill ReadVmlFill(TOpenXmlReader& reader, const std::optional<TVmlColor>& source) {
  TVmlFill fill;
  const double opacity = GetVmlNumberAttribute(reader, u"opacity", -1.0);
  // Opacity is stored in 65536ths, so 0.5 becomes 32768. Capping at 32767 first gives at most
  // 2147418112, which still fits int32_t. A missing or negative opacity leaves the field at its
  // default.
  if (opacity >= 0) fill.Opacity = static_cast<int32_t>(std::lround(std::min(opacity, 32767.0) * 65536));
  fill.On = ParseVmlBool(reader.GetAttribute(u"on"), true);
  // A fill that is switched off keeps its opacity and nothing more; type, colors and picture are
  // not read.
  if (!fill.On) {
    reader.ReadOuterXml();
    return fill;
  }
  const TVmlColor white = TVmlColor::Rgb(255, 255, 255);
  const TVmlColor defaultColor = source ? *source : white;
  fill.Type = reader.GetAttribute(u"type");
  const TVmlFillType type = VmlFillType(fill.Type);
  if (type == TVmlFillType::Gradient || type == TVmlFillType::GradientRadial) {
    fill.Rotate = ParseVmlBool(reader.GetAttribute(u"rotate"), false);
    // The start color is looked for in color, then in color1, and last falls back to the shape's
    // color. It must be settled before the stops are built, since it becomes the stop at 0.
    if (!ParseVmlColor(reader.GetAttribute(u"color"), fill.Color, defaultColor) &&
        !ParseVmlColor(reader.GetAttribute(u"color1"), fill.Color, defaultColor))
      fill.Color = defaultColor;
    if (!ParseVmlColor(reader.GetAttribute(u"color2"), fill.Color2, white)) fill.Color2 = white;
    fill.Angle = GetVmlNumberAttribute(reader, u"angle", 0);
    fill.Focus = GetVmlNumberAttribute(reader, u"focus", 0);
    fill.Stops = ParseVmlGradientStops(reader.GetAttribute(u"colors"), fill.Color, fill.Color2);
  } else if (type != TVmlFillType::Solid) {
    fill.Rotate = ParseVmlBool(reader.GetAttribute(u"rotate"), false);
    fill.PictureRelId = RelIdOf(reader);
  } else if (ParseVmlColor(reader.GetAttribute(u"color"), fill.Color, white)) {
    // Marks a color the element itself names; one taken over from the shape or from the white
    // default leaves the mark unset.
    fill.ColorGiven = true;
  } else {
    fill.Color = defaultColor;
  }
  reader.ReadOuterXml();
  return fill;
}

// Collects the picture reference and its adjustments from the attributes; the element's content is
// skipped. RelId may be empty, and it is left to the caller to decide whether such an image
// counts.
TVmlImageData ReadVmlImageData(TOpenXmlReader& reader) {
  TVmlImageData image;
  image.RelId = RelIdOf(reader);
  image.Title = reader.GetAttributeNs(u"title", kOffice);
  image.CropTop = ParseVmlFixed(reader.GetAttribute(u"croptop"), 0);
  image.CropBottom = ParseVmlFixed(reader.GetAttribute(u"cropbottom"), 0);
  image.CropLeft = ParseVmlFixed(reader.GetAttribute(u"cropleft"), 0);
  image.CropRight = ParseVmlFixed(reader.GetAttribute(u"cropright"), 0);
  // Negative crops are reset only when all four sides are negative. With -100 at the top and 0
  // elsewhere, the values stay as read.
  if (image.CropTop < 0 && image.CropBottom < 0 && image.CropLeft < 0 && image.CropRight < 0)
    image.CropTop = image.CropBottom = image.CropLeft = image.CropRight = 0;
  image.BlackLevel = ParseVmlFixed(reader.GetAttribute(u"blacklevel"), 0);
  // Gain defaults to 65536 where the other adjustments default to 0: in 65536ths that is a factor
  // of 1, which leaves the contrast unchanged.
  image.Gain = ParseVmlFixed(reader.GetAttribute(u"gain"), 65536);
  image.Gamma = ParseVmlFixed(reader.GetAttribute(u"gamma"), 0);
  image.Grayscale = IsVmlTrue(reader.GetAttribute(u"grayscale"));
  image.BiLevel = IsVmlTrue(reader.GetAttribute(u"bilevel"));
  TVmlColor key;
  // ChromaKey stays unset unless a color could be read, so that no transparent color and a given
  // one can be told apart.
  if (ParseVmlColor(reader.GetAttribute(u"chromakey"), key, TVmlColor::Rgb(255, 255, 255)))
    image.ChromaKey = key;
  reader.ReadOuterXml();
  return image;
}

// One number of the anchor list; the index must lie within parts, which ParseAnchor makes sure of
// by checking the count first. An empty entry counts as 0, anything else that is no int32_t gives
// up the whole shape.
int32_t AnchorValue(const std::vector<std::u16string>& parts, size_t index) {
  const std::u16string t = Trimmed(parts[index]);
  if (t.empty()) return 0;
  int64_t v = 0;
  // Parsed in 64 bits so that a number too large for int32_t is noticed here and not cut by the
  // cast.
  if (!rtl::TryStrToInt(t, v) || v < INT32_MIN || v > INT32_MAX)
    throw EVmlShapeError("The anchor value \"" + rtl::Utf16ToUtf8(t) + "\" is no number.");
  return static_cast<int32_t>(v);
}

// The anchor of eight values; none, with the number of values in count, for another number of them.
std::optional<TVmlAnchor> ParseAnchor(const std::u16string& text, int32_t anchorType, size_t& count) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Each comma yields one more value, empty ones included: empty text counts as one value, and
  // eight numbers followed by a comma count as nine and are refused.
  while (true) {
    const size_t comma = text.find(u',', start);
    parts.push_back(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  // Set before the check, because the caller names the count in its message when the anchor is
  // refused.
  count = parts.size();
  if (parts.size() != 8) return std::nullopt;
  TVmlAnchor a;
  // The order is left, top, right, bottom, each a cell index followed by an offset into that cell.
  // "1, 15, 0, 2, 3, 31, 4, 1" starts in column 1 at offset 15 and row 0 at offset 2, and ends in
  // column 3 at offset 31 and row 4 at offset 1.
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

// Reads and consumes the current element as an int32_t. Unlike AnchorValue it makes no allowance
// for empty text; what is not a number in range throws and costs the shape.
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
  // The first call sets Dx to 16, so the test normally fails on later calls and values already
  // stored survive; a reset comes again only if all five fields are back at 0.
  if (s.Min == 0 && s.Max == 0 && s.Inc == 0 && s.Page == 0 && s.Dx == 0) {
    s = TVmlSpin();
    s.Dx = 16;
  }
  s.Set = true;
}

// The record must be prepared before the field is stored, otherwise the reset would wipe the new
// value. Callers parse the value first, so a bad number throws before the record is touched.
void SpinValue(TVmlShape& shape, int32_t TVmlSpin::*field, int32_t value) {
  PrepareSpin(shape.Spin);
  shape.Spin.*field = value;
}

// The children of x:ClientData.
const TTagSwitch& ClientDataSwitch() {
  static const TTagSwitch s{
      T::xv_Anchor,    T::xv_AutoFill,  T::xv_AutoLine,      T::xv_AutoPict,    T::xv_Camera,
      T::xv_Checked,   T::xv_Column,    T::xv_Row,           T::xv_DefaultSize, T::xv_Disabled,
      T::xv_DropLines, T::xv_Dx,        T::xv_FmlaLink,      T::xv_FmlaPict,    T::xv_FmlaTxbx,
      T::xv_FmlaMacro, T::xv_FmlaRange, T::xv_Horiz,         T::xv_Inc,         T::xv_Locked,
      T::xv_LockText,  T::xv_MapOCX,    T::xv_Max,           T::xv_Min,         T::xv_MoveWithCells,
      T::xv_MultiSel,  T::xv_NoThreeD,  T::xv_NoThreeD2,     T::xv_Page,        T::xv_PrintObject,
      T::xv_Sel,       T::xv_SelType,   T::xv_SizeWithCells, T::xv_TextHAlign,  T::xv_TextVAlign,
      T::xv_Val,       T::xv_Visible};
  return s;
}

// A client-data child that holds a flag; false for another child.
bool ReadClientFlag(TOpenXmlReader& reader, TVmlShape& shape, int32_t child, int32_t& anchorType) {
  // Calling this consumes the element, so each case that returns true must do it exactly once. The
  // default case leaves the reader where it is, and ReadClientValue can then try the same element.
  const auto flag = [&] { return VmlElementBool(Trimmed(reader.ReadElementText())); };
  switch (child) {
    case T::xv_AutoFill:
      shape.AutoFill = flag();
      // Records that the flag was present, since its value alone cannot tell a given flag from the
      // default.
      shape.AutoFillGiven = true;
      return true;
    case T::xv_AutoLine:
      shape.AutoLine = flag();
      shape.AutoLineGiven = true;
      return true;
    case T::xv_AutoPict:
      shape.AutoPict = flag();
      return true;
    case T::xv_Camera:
      shape.Camera = flag();
      return true;
    case T::xv_DefaultSize:
      shape.DefaultSize = flag();
      return true;
    case T::xv_Disabled:
      shape.Disabled = flag();
      return true;
    case T::xv_Locked:
      shape.Locked = flag();
      return true;
    case T::xv_LockText:
      shape.LockText = flag();
      return true;
    case T::xv_MapOCX:
      shape.MapOcx = flag();
      return true;
    case T::xv_MoveWithCells:
      // Together with SizeWithCells this settles the anchor type in either order: size alone gives
      // 2, move alone gives 3, and both give 3 whichever comes first. A false flag changes
      // nothing.
      if (flag()) anchorType = 3;
      return true;
    case T::xv_NoThreeD:
    case T::xv_NoThreeD2:
      // The element says "no 3D", the field says "3D", hence the negation.
      shape.Shade3D = !flag();
      return true;
    case T::xv_PrintObject:
      shape.Printed = flag();
      return true;
    case T::xv_SizeWithCells:
      if (flag()) anchorType = anchorType == 0 ? 2 : 3;
      return true;
    case T::xv_Visible:
      shape.ClientVisible = flag();
      return true;
    default:
      return false;
  }
}

// A client-data child that holds a number or a text; false for another child.
bool ReadClientValue(TOpenXmlReader& reader, TVmlShape& shape, int32_t child, std::u16string& anchorText) {
  // As with the flags, a case that returns true has consumed the element, and the default case has
  // not touched it, so that ReadClientData can skip it.
  const auto text = [&] { return reader.ReadElementText(); };
  switch (child) {
    case T::xv_Anchor:
      anchorText = text();
      return true;
    case T::xv_Checked: {
      const int32_t v = ElementInt(reader);
      // Only 1 and 2 are stored; another number is read past and leaves the field at its default.
      if (v == 1 || v == 2) shape.Checked = v;
      return true;
    }
    case T::xv_Column:
      shape.NoteCol = ElementInt(reader);
      return true;
    case T::xv_Row:
      shape.NoteRow = ElementInt(reader);
      return true;
    case T::xv_DropLines:
      // Each child that belongs to a list or drop-down sets this mark, so one of them is enough
      // for the shape to count as having such data.
      shape.HasComboBox = true;
      shape.DropLines = ElementInt(reader);
      return true;
    case T::xv_Dx:
      SpinValue(shape, &TVmlSpin::Dx, ElementInt(reader));
      return true;
    case T::xv_FmlaLink:
    case T::xv_FmlaPict:
    case T::xv_FmlaTxbx:
      // The three formula elements share one field; if a part holds more than one of them, the
      // last one read stays.
      shape.LinkedCellText = text();
      return true;
    case T::xv_FmlaMacro:
      shape.Macro = text();
      return true;
    case T::xv_FmlaRange:
      shape.HasComboBox = true;
      shape.ListFillRangeText = text();
      return true;
    case T::xv_Horiz:
      // An empty marker: one with content is a broken part.
      if (!reader.IsEmptyElement() && !Trimmed(reader.ReadElementText()).empty())
        throw EVmlShapeError("x:Horiz has content.");
      if (reader.IsEmptyElement()) reader.Read();
      PrepareSpin(shape.Spin);
      shape.Spin.Horizontal = true;
      return true;
    case T::xv_Inc:
      SpinValue(shape, &TVmlSpin::Inc, ElementInt(reader));
      return true;
    case T::xv_Max:
      SpinValue(shape, &TVmlSpin::Max, ElementInt(reader));
      return true;
    case T::xv_Min:
      SpinValue(shape, &TVmlSpin::Min, ElementInt(reader));
      return true;
    case T::xv_MultiSel:
      shape.HasComboBox = true;
      shape.SelectedItems = ParseVmlIndexList(text());
      return true;
    case T::xv_Page:
      SpinValue(shape, &TVmlSpin::Page, ElementInt(reader));
      return true;
    case T::xv_Sel:
      shape.HasComboBox = true;
      shape.Selected = ElementInt(reader);
      return true;
    case T::xv_SelType:
      shape.HasComboBox = true;
      shape.SelectionType = ParseVmlSelType(text());
      return true;
    case T::xv_TextHAlign:
      shape.HAlignment = ParseVmlTextHAlign(text());
      return true;
    case T::xv_TextVAlign:
      shape.VAlignment = ParseVmlTextVAlign(text());
      return true;
    case T::xv_Val:
      SpinValue(shape, &TVmlSpin::Value, ElementInt(reader));
      return true;
    default:
      return false;
  }
}

// Must equal what VmlObjectType returns for Note, as ReadClientData compares the two.
constexpr int32_t kVmlNoteObjectType = 25;

// anchorFault is set when the anchor cannot place the object and it takes the default place.
void ReadClientData(TOpenXmlReader& reader, TVmlShape& shape, std::u16string& anchorFault) {
  // An unknown object type leaves the shape without an anchor, and ReadShape then drops it.
  shape.ObjectType = VmlObjectType(reader.AttributeView(u"ObjectType"));
  if (shape.ObjectType < 0 || reader.IsEmptyElement()) {
    reader.ReadOuterXml();
    return;
  }
  std::u16string anchorText;
  int32_t anchorType = 0;
  // Every child is consumed exactly once: by the flag reader, by the value reader, or here when
  // neither knows it.
  ForEachXlsxTag(reader, ClientDataSwitch(), [&](int32_t child) {
    if (!ReadClientFlag(reader, shape, child, anchorType) &&
        !ReadClientValue(reader, shape, child, anchorText))
      reader.ReadOuterXml();
  });
  if (anchorText.empty()) return;
  size_t count = 0;
  // The anchor text is kept until all children are read, because MoveWithCells and SizeWithCells
  // may follow it and the anchor type is final only now. A value that is no number throws from
  // here, whatever the object type.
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

// Takes text direction and fitting from the style and keeps the content as raw markup for later
// use. An empty text box leaves TextHtml untouched.
void ReadTextBox(TOpenXmlReader& reader, TVmlShape& shape) {
  bool vertical = false;
  int32_t rotation = 2;
  static const TTagSwitch kKeys{T::layout_flow, T::mso_fit_shape_to_text, T::mso_layout_flow_alt};
  static const TTagSwitch kFlows{T::vertical, T::bottom_to_top, T::top_to_bottom};
  for (const auto& [key, value] : SplitVmlStyle(reader.GetAttribute(u"style"))) {
    const int32_t property = kKeys(key);
    if (property == T::layout_flow) {
      vertical = kFlows(value) == T::vertical;
    } else if (property == T::mso_fit_shape_to_text) {
      shape.FitShapeToText = IsVmlTrue(value);
    } else if (property == T::mso_layout_flow_alt) {
      const int32_t flow = kFlows(value);
      if (flow == T::bottom_to_top)
        rotation = 1;
      else if (flow == T::top_to_bottom)
        rotation = 3;
    }
  }
  // Applied after the loop, so the order of the style entries does not matter. Vertical flow alone
  // gives 2, with bottom-to-top 1 and with top-to-bottom 3; the alternative flow without vertical
  // flow has no effect.
  if (vertical) shape.TextRotation = rotation;
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  shape.TextHtml = reader.ReadInnerXml();
}

// Fills a shape from its attributes, then from its children, and appends it as the last step. An
// exception on the way therefore leaves no half-read shape in the drawing.
void ReadShape(TOpenXmlReader& reader, const TShapeTypes& types, TVmlDrawing& drawing) {
  TVmlShape shape;
  std::u16string anchorFault;
  const std::u16string id = reader.GetAttribute(u"id");
  if (!id.empty()) {
    // A generated id is no name for the user: "_x0000_s1025" goes to LegacyIdText, "Button 1" to
    // Name. The search from position 0 is a prefix test, and the prefix may also appear as a raw
    // null character.
    if (id[0] == u'\0' || id.rfind(u"_x0000_", 0) == 0)
      shape.LegacyIdText = id;
    else
      shape.Name = id;
  }
  static const TTagSwitch kInsetModes{T::auto_};
  shape.AutoTextInset = kInsetModes(reader.GetAttributeNs(u"insetmode", kOffice)) == T::auto_;
  const std::u16string spid = reader.GetAttributeNs(u"spid", kOffice);
  // The office spid takes precedence over a legacy id found in the id attribute, so it has to be
  // stored after it.
  if (!spid.empty()) shape.LegacyIdText = spid;
  const TLegacyShapeType type = ShapeTypeOf(reader, types);
  shape.TypeRef = reader.GetAttribute(u"type");
  shape.AltText = reader.GetAttribute(u"alt");
  TVmlColor color;
  // Three outcomes: a readable color is taken, a missing one means white, and text that is there
  // but cannot be read leaves FillColor as it was.
  if (ParseVmlColor(reader.GetAttribute(u"fillcolor"), color, TVmlColor::Rgb(255, 255, 255)))
    shape.FillColor = color;
  else if (reader.GetAttribute(u"fillcolor").empty())
    shape.FillColor = TVmlColor::Rgb(255, 255, 255);
  // The shape's own attribute decides; the shape type supplies the value only as the fallback. The
  // same holds for stroked and for the aspect-ratio lock.
  shape.Filled = ParseVmlBool(reader.GetAttribute(u"filled"), type.Filled);
  if (!ParseVmlColor(reader.GetAttribute(u"strokecolor"), shape.StrokeColor, TVmlColor::Rgb(0, 0, 0)) &&
      reader.GetAttribute(u"strokecolor").empty())
    shape.StrokeColor = TVmlColor::Rgb(0, 0, 0);
  const int64_t weight = VmlLengthToEmu(reader.GetAttribute(u"strokeweight"));
  // The width is in EMU, 12700 to a point, so 0.75pt is 9525. Zero, negative or oversized widths
  // leave the default in place.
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
  static const TTagSwitch kChildren{T::imagedata, T::xv_ClientData, T::o_lock, T::fill,
                                    T::shadow,    T::stroke,        T::textbox};
  ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
    switch (child) {
      case T::imagedata:
        shape.ImageData = ReadVmlImageData(reader);
        break;
      case T::xv_ClientData:
        ReadClientData(reader, shape, anchorFault);
        break;
      case T::o_lock:
        shape.LockAspectRatio = ReadLock(reader, type.LockAspectRatio);
        break;
      case T::fill: {
        std::optional<TVmlColor> source;
        // The color comes from the attributes, read before any child, so the position of the fill
        // element among the children is of no account. An unfilled shape passes no color, and the
        // fill falls back to white.
        if (shape.Filled && shape.FillColor) source = shape.FillColor;
        shape.Fill = ReadVmlFill(reader, source);
        break;
      }
      case T::shadow: {
        TVmlColor shadow;
        // Shadow is set only if the shadow is switched on and its color can be read.
        if (IsVmlTrue(reader.GetAttribute(u"on")) &&
            ParseVmlColor(reader.GetAttribute(u"color"), shadow, TVmlColor::Rgb(128, 128, 128)))
          shape.Shadow = shadow;
        reader.ReadOuterXml();
        break;
      }
      case T::stroke:
        shape.EndCap = ParseVmlEndCap(reader.AttributeView(u"endcap"));
        shape.LineStyle = ParseVmlLineStyle(reader.AttributeView(u"linestyle"));
        shape.DashStyle = ParseVmlDashStyle(reader.AttributeView(u"dashstyle"));
        shape.JoinStyle = ParseVmlJoinStyle(reader.AttributeView(u"joinstyle"));
        reader.ReadOuterXml();
        break;
      case T::textbox:
        ReadTextBox(reader, shape);
        break;
      default:
        reader.ReadOuterXml();
    }
  });
  if (!shape.Anchor) return;  // no client data, an unknown object type or no anchor
  // Reached with a fault only when ReadClientData chose the default place, so the shape is both
  // reported and kept.
  if (!anchorFault.empty())
    ReportRecoverableError(std::make_unique<TRecoverySkippedObject>(u"The legacy drawing shape \"" + id +
                                                                        u"\" is kept: " + anchorFault +
                                                                        u"; it is placed from A1 to C3.",
                                                                    id));
  drawing.Shapes.push_back(std::move(shape));
}

// Reads a header or footer picture. The id alone says which section and page kind it belongs to,
// so a shape with another id is skipped before anything else is read.
void ReadHeaderFooterShape(TOpenXmlReader& reader, const TShapeTypes& types, TVmlDrawing& drawing) {
  TVmlHeaderFooterPicture picture;
  if (!ParseHeaderFooterId(reader.GetAttribute(u"id"), picture.Section, picture.Kind)) {
    reader.ReadOuterXml();
    return;
  }
  const TLegacyShapeType type = ShapeTypeOf(reader, types);
  static const TTagSwitch kKeys{T::width, T::height};
  for (const auto& [key, value] : SplitVmlStyle(reader.GetAttribute(u"style"))) {
    const int32_t property = kKeys(key);
    if (property == T::width)
      picture.Width = VmlLengthToPixels(value);
    else if (property == T::height)
      picture.Height = VmlLengthToPixels(value);
  }
  picture.PreferRelativeResize = ParseVmlBool(reader.GetAttributeNs(u"preferrelative", kOffice), true);
  picture.LockAspectRatio = type.LockAspectRatio;
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  bool hasImage = false;
  static const TTagSwitch kChildren{T::o_lock, T::imagedata};
  ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
    if (child == T::o_lock) {
      picture.LockAspectRatio = ReadLock(reader, type.LockAspectRatio);
    } else if (child == T::imagedata) {
      picture.Image = ReadVmlImageData(reader);
      hasImage = true;
    } else {
      reader.ReadOuterXml();
    }
  });
  // Without an image, or with one that has no relationship id, there is no picture to load and the
  // shape is dropped without an entry in Problems.
  if (hasImage && !picture.Image.RelId.empty()) drawing.HeaderFooterPictures.push_back(std::move(picture));
}

// The walk shared by both kinds of drawing; onShape gets a reader standing on the shape element
// and the types registered so far.
template <class F>
void ReadVmlRoot(TOpenXmlReader& reader, TVmlDrawing& drawing, F&& onShape) {
  static const TTagSwitch kRoot{T::xml};
  static const TTagSwitch kChildren{T::shapetype, T::shape};
  // Has to be set before the walk, since the tag words are compared with local names and VML
  // elements get those only when their namespace is the default.
  reader.SetDefaultNamespace(std::u16string(kVml));
  ForEachXlsxRoot(reader, [&](const std::u16string& root) {
    if (kRoot(root) != T::xml) {
      reader.ReadOuterXml();
      return;
    }
    // Lives for one root and is filled during the walk, so a shape sees just the types that stand
    // before it.
    TShapeTypes types;
    ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
      if (child == T::shapetype) {
        ReadShapeType(reader, types);
      } else if (child == T::shape) {
        // Taken before the element is consumed, so that a problem can still be reported under the
        // shape's id.
        const std::u16string id = reader.GetAttribute(u"id");
        // The shape is read whole first, so that a bad value inside it costs this shape only.
        const std::u16string xml = reader.ReadOuterXml();
        try {
          // Declared before the stream and the reader, which work on its bytes, so that it
          // outlives both.
          const std::string utf8 = rtl::Utf16ToUtf8(xml);
          TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
          std::unique_ptr<TOpenXmlReader> one = CreateXmlPartReader(stream, false);
          // The new reader does not share the settings of the outer one; without this the names
          // inside the shape would not match the tag words.
          one->SetDefaultNamespace(std::u16string(kVml));
          // Moves to the first node that is not an end element, hands it over once and stops,
          // since the text holds a single shape.
          while (one->Read())
            if (!one->IsEndElement()) {
              onShape(*one, types);
              break;
            }
        } catch (const rtl::Exception& e) {
          // Catches the shape errors thrown here as well as other library errors; the outer reader
          // is already past the shape, so the walk continues with the next child.
          drawing.Problems.push_back({id, rtl::Utf8ToUtf16(e.what())});
        }
      } else {
        reader.ReadOuterXml();
      }
    });
  });
}

}  // namespace

// Maps the ObjectType word to the number stored in the shape. -1 stands for an unknown or missing
// word and makes ReadClientData ignore the client data.
int32_t VmlObjectType(std::u16string_view word) {
  static const TTagSwitch kWords{T::Button, T::Pict, T::Checkbox, T::Radio, T::Label, T::Spin,
                                 T::Scroll, T::List, T::GBox,     T::Drop,  T::Note};
  switch (kWords(word)) {
    case T::Button:
      return 7;
    case T::Pict:
      return 8;
    case T::Checkbox:
      return 11;
    case T::Radio:
      return 12;
    case T::Label:
      return 14;
    case T::Spin:
      return 16;
    case T::Scroll:
      return 17;
    case T::List:
      return 18;
    case T::GBox:
      return 19;
    case T::Drop:
      return 20;
    case T::Note:
      return 25;
    default:
      return -1;
  }
}

// An unlisted or missing word means a solid fill. A type added here that is neither solid nor
// gradient is treated by ReadVmlFill as a picture fill.
TVmlFillType VmlFillType(std::u16string_view word) {
  static const TTagSwitch kWords{T::gradient, T::gradientRadial, T::frame, T::tile, T::pattern};
  switch (kWords(word)) {
    case T::gradient:
      return TVmlFillType::Gradient;
    case T::gradientRadial:
      return TVmlFillType::GradientRadial;
    case T::frame:
      return TVmlFillType::Frame;
    case T::tile:
      return TVmlFillType::Tile;
    case T::pattern:
      return TVmlFillType::Pattern;
    default:
      return TVmlFillType::Solid;
  }
}

// Extracts the type number from a reference: "#_x0000_t75" gives 75, and so does the spelling with
// a raw null character in place of "_x0000_". Other text, or a number outside int32_t, gives -1.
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

// Splits the id into a two-letter section and a page-kind suffix: "LH" is a section with kind 0,
// "CHEVEN" is section CH with the kind of EVEN. On false the outputs may already hold -1 and must
// not be used.
bool ParseHeaderFooterId(std::u16string_view id, int32_t& section, int32_t& kind) {
  if (id.size() < 2) return false;
  static const TWordValues kSections{T::LH, T::CH, T::RH, T::LF, T::CF, T::RF};
  // No suffix for the odd pages, then the first and the even ones.
  static const TWordValues kKinds{0, T::FIRST, T::EVEN};
  section = kSections.Value(id.substr(0, 2), -1);
  if (section < 0) return false;
  const std::u16string_view rest = id.substr(2);
  kind = rest.empty() ? 0 : kKinds.Value(rest, -1);
  return kind >= 0;
}

// Appends the sheet objects to Shapes; the drawing is captured by reference because ReadVmlRoot
// adds to its Problems during the same walk.
void ReadVmlDrawing(TOpenXmlReader& reader, TVmlDrawing& drawing) {
  ReadVmlRoot(reader, drawing,
              [&](TOpenXmlReader& one, const TShapeTypes& types) { ReadShape(one, types, drawing); });
}

// The same walk for a header and footer part, filling HeaderFooterPictures instead; client data
// and anchors play no part here.
void ReadVmlHeaderFooterDrawing(TOpenXmlReader& reader, TVmlDrawing& drawing) {
  ReadVmlRoot(reader, drawing, [&](TOpenXmlReader& one, const TShapeTypes& types) {
    ReadHeaderFooterShape(one, types, drawing);
  });
}

}  // namespace workbook
