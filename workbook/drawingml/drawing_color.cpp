/*
 * Builds, resolves, compares and hashes drawing colours that can be given as RGB, scRGB, HSL, a
 * preset, a system colour or a theme slot. The static factories funnel into one checked
 * constructor function, which keeps the value of the chosen kind plus an ordered list of
 * transforms. Painting goes the other way: the kind yields a base colour, from constant tables or
 * from the workbook's theme, and the transforms then run over it in list order. Preset and system
 * ids are 1-based positions in two tables, so table order, word-list order and the literal ids
 * used further down must stay in step.
 */
#include "workbook/drawingml/drawing_color.h"

#include <cmath>
#include <functional>

#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/drawing_utils.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

// One preset colour: its DrawingML name and its value as 0xRRGGBB without alpha. The id is not
// stored; it is the entry's position plus one.
struct TNamedRgb {
  const char16_t* Name;
  uint32_t Rgb;
};

// Entry i belongs to id i + 1, so black, the eighth entry, is id 8. Inserting or moving an entry
// renumbers those after it and breaks PresetColorWords and the ids listed in FromLegacyColorIndex.
// Some names share a value: aqua (3) and cyan (21) are both 0x00FFFF, yet they remain different
// ids and compare as different colours.
const TNamedRgb kPresets[140] = {{u"aliceBlue", 0xF0F8FF},      {u"antiqueWhite", 0xFAEBD7},
                                 {u"aqua", 0x00FFFF},           {u"aquamarine", 0x7FFFD4},
                                 {u"azure", 0xF0FFFF},          {u"beige", 0xF5F5DC},
                                 {u"bisque", 0xFFE4C4},         {u"black", 0x000000},
                                 {u"blanchedAlmond", 0xFFEBCD}, {u"blue", 0x0000FF},
                                 {u"blueViolet", 0x8A2BE2},     {u"brown", 0xA52A2A},
                                 {u"burlyWood", 0xDEB887},      {u"cadetBlue", 0x5F9EA0},
                                 {u"chartreuse", 0x7FFF00},     {u"chocolate", 0xD2691E},
                                 {u"coral", 0xFF7F50},          {u"cornflowerBlue", 0x6495ED},
                                 {u"cornsilk", 0xFFF8DC},       {u"crimson", 0xDC143C},
                                 {u"cyan", 0x00FFFF},           {u"deepPink", 0xFF1493},
                                 {u"deepSkyBlue", 0x00BFFF},    {u"dimGray", 0x696969},
                                 {u"dkBlue", 0x00008B},         {u"dkCyan", 0x008B8B},
                                 {u"dkGoldenrod", 0xB8860B},    {u"dkGray", 0xA9A9A9},
                                 {u"dkGreen", 0x006400},        {u"dkKhaki", 0xBDB76B},
                                 {u"dkMagenta", 0x8B008B},      {u"dkOliveGreen", 0x556B2F},
                                 {u"dkOrange", 0xFF8C00},       {u"dkOrchid", 0x9932CC},
                                 {u"dkRed", 0x8B0000},          {u"dkSalmon", 0xE9967A},
                                 {u"dkSeaGreen", 0x8FBC8B},     {u"dkSlateBlue", 0x483D8B},
                                 {u"dkSlateGray", 0x2F4F4F},    {u"dkTurquoise", 0x00CED1},
                                 {u"dkViolet", 0x9400D3},       {u"dodgerBlue", 0x1E90FF},
                                 {u"firebrick", 0xB22222},      {u"floralWhite", 0xFFFAF0},
                                 {u"forestGreen", 0x228B22},    {u"fuchsia", 0xFF00FF},
                                 {u"gainsboro", 0xDCDCDC},      {u"ghostWhite", 0xF8F8FF},
                                 {u"gold", 0xFFD700},           {u"goldenrod", 0xDAA520},
                                 {u"gray", 0x808080},           {u"green", 0x008000},
                                 {u"greenYellow", 0xADFF2F},    {u"honeydew", 0xF0FFF0},
                                 {u"hotPink", 0xFF69B4},        {u"indianRed", 0xCD5C5C},
                                 {u"indigo", 0x4B0082},         {u"ivory", 0xFFFFF0},
                                 {u"khaki", 0xF0E68C},          {u"lavender", 0xE6E6FA},
                                 {u"lavenderBlush", 0xFFF0F5},  {u"lawnGreen", 0x7CFC00},
                                 {u"lemonChiffon", 0xFFFACD},   {u"lime", 0x00FF00},
                                 {u"limeGreen", 0x32CD32},      {u"linen", 0xFAF0E6},
                                 {u"ltBlue", 0xADD8E6},         {u"ltCoral", 0xF08080},
                                 {u"ltCyan", 0xE0FFFF},         {u"ltGoldenrodYellow", 0xFAFAD2},
                                 {u"ltGray", 0xD3D3D3},         {u"ltGreen", 0x90EE90},
                                 {u"ltPink", 0xFFB6C1},         {u"ltSalmon", 0xFFA07A},
                                 {u"ltSeaGreen", 0x20B2AA},     {u"ltSkyBlue", 0x87CEFA},
                                 {u"ltSlateGray", 0x778899},    {u"ltSteelBlue", 0xB0C4DE},
                                 {u"ltYellow", 0xFFFFE0},       {u"magenta", 0xFF00FF},
                                 {u"maroon", 0x800000},         {u"medAquamarine", 0x66CDAA},
                                 {u"medBlue", 0x0000CD},        {u"medOrchid", 0xBA55D3},
                                 {u"medPurple", 0x9370DB},      {u"medSeaGreen", 0x3CB371},
                                 {u"medSlateBlue", 0x7B68EE},   {u"medSpringGreen", 0x00FA9A},
                                 {u"medTurquoise", 0x48D1CC},   {u"medVioletRed", 0xC71585},
                                 {u"midnightBlue", 0x191970},   {u"mintCream", 0xF5FFFA},
                                 {u"mistyRose", 0xFFE4E1},      {u"moccasin", 0xFFE4B5},
                                 {u"navajoWhite", 0xFFDEAD},    {u"navy", 0x000080},
                                 {u"oldLace", 0xFDF5E6},        {u"olive", 0x808000},
                                 {u"oliveDrab", 0x6B8E23},      {u"orange", 0xFFA500},
                                 {u"orangeRed", 0xFF4500},      {u"orchid", 0xDA70D6},
                                 {u"paleGoldenrod", 0xEEE8AA},  {u"paleGreen", 0x98FB98},
                                 {u"paleTurquoise", 0xAFEEEE},  {u"paleVioletRed", 0xDB7093},
                                 {u"papayaWhip", 0xFFEFD5},     {u"peachPuff", 0xFFDAB9},
                                 {u"peru", 0xCD853F},           {u"pink", 0xFFC0CB},
                                 {u"plum", 0xDDA0DD},           {u"powderBlue", 0xB0E0E6},
                                 {u"purple", 0x800080},         {u"red", 0xFF0000},
                                 {u"rosyBrown", 0xBC8F8F},      {u"royalBlue", 0x4169E1},
                                 {u"saddleBrown", 0x8B4513},    {u"salmon", 0xFA8072},
                                 {u"sandyBrown", 0xF4A460},     {u"seaGreen", 0x2E8B57},
                                 {u"seaShell", 0xFFF5EE},       {u"sienna", 0xA0522D},
                                 {u"silver", 0xC0C0C0},         {u"skyBlue", 0x87CEEB},
                                 {u"slateBlue", 0x6A5ACD},      {u"slateGray", 0x708090},
                                 {u"snow", 0xFFFAFA},           {u"springGreen", 0x00FF7F},
                                 {u"steelBlue", 0x4682B4},      {u"tan", 0xD2B48C},
                                 {u"teal", 0x008080},           {u"thistle", 0xD8BFD8},
                                 {u"tomato", 0xFF6347},         {u"turquoise", 0x40E0D0},
                                 {u"violet", 0xEE82EE},         {u"wheat", 0xF5DEB3},
                                 {u"white", 0xFFFFFF},          {u"whiteSmoke", 0xF5F5F5},
                                 {u"yellow", 0xFFFF00},         {u"yellowGreen", 0x9ACD32}};

// One system colour with the fixed RGB it is painted in, and its two outside identities: the
// colour index used in BIFF records and an older spelling of the name.
struct TSystemEntry {
  const char16_t* Name;
  uint32_t Rgb;
  // -1 where the colour has no BIFF index of its own; SystemColorToBiffIndex passes that -1 on to
  // its caller.
  int32_t BiffIndex;
  // An empty string where there is no older name, as for menuBar; it is never null, since
  // SystemColorLegacyName builds a string straight from it.
  const char16_t* Legacy;
};

// Like kPresets, the position plus one is the id: btnFace is the seventh entry and so id 7.
// FromBiffSystemIndex names these ids as literals, and its choices have to agree with the
// BiffIndex column here. The RGB values are constants, so a file looks the same whatever colours
// the running system uses.
const TSystemEntry kSystem[30] = {{u"3dDkShadow", 0xA0A0A0, -1, u"threeDDarkShadow"},
                                  {u"3dLight", 0xE3E3E3, -1, u"threeDFace"},
                                  {u"activeBorder", 0xB4B4B4, -1, u"activeBorder"},
                                  {u"activeCaption", 0x99B4D1, -1, u"activeCaption"},
                                  {u"appWorkspace", 0xABABAB, -1, u"appWorkspace"},
                                  {u"background", 0xF0F0F0, -1, u"background"},
                                  {u"btnFace", 0xF0F0F0, 67, u"buttonFace"},
                                  {u"btnHighlight", 0xFFFFFF, 69, u"buttonHighlight"},
                                  {u"btnShadow", 0xA0A0A0, 70, u"buttonShadow"},
                                  {u"btnText", 0x000000, 68, u"buttonText"},
                                  {u"captionText", 0x000000, -1, u"captionText"},
                                  {u"gradientActiveCaption", 0xB9D1EA, -1, u""},
                                  {u"gradientInactiveCaption", 0xD7E4F2, -1, u""},
                                  {u"grayText", 0x6D6D6D, -1, u"grayText"},
                                  {u"highlight", 0x0078D7, 71, u"highlight"},
                                  {u"highlightText", 0xFFFFFF, -1, u"highlightText"},
                                  {u"hotLight", 0xE3E3E3, -1, u"threeDHighlight"},
                                  {u"inactiveBorder", 0xF4F7FC, -1, u"inactiveBorder"},
                                  {u"inactiveCaption", 0xBFCDDB, -1, u"inactiveCaption"},
                                  {u"inactiveCaptionText", 0x434E54, -1, u"inactiveCaptionText"},
                                  {u"infoBk", 0xFFFFE1, 80, u"infoBackground"},
                                  {u"infoText", 0x000000, -1, u"infoText"},
                                  {u"menu", 0xF0F0F0, -1, u"menu"},
                                  {u"menuBar", 0xF0F0F0, -1, u""},
                                  {u"menuHighlight", 0x3399FF, -1, u""},
                                  {u"menuText", 0x000000, -1, u"menuText"},
                                  {u"scrollBar", 0xC8C8C8, 73, u"scrollbar"},
                                  {u"window", 0xFFFFFF, 65, u"window"},
                                  {u"windowFrame", 0x646464, 66, u"windowFrame"},
                                  {u"windowText", 0x000000, 64, u"windowText"}};

// Drops whatever sits in the top byte and sets alpha to 255, so the alpha-less table values do not
// come out transparent: 0xFF0000 becomes 0xFFFF0000.
TUIColor Opaque(uint32_t rgb) { return TUIColor::FromUInt32(0xFF000000u | (rgb & 0xFFFFFFu)); }

namespace T = TXlsxTag;

// The names of the preset and system colours as words, in the order of kPresets and kSystem.
const TWordValues& PresetColorWords() {
  // Built on the first call and kept for the life of the program, which makes the returned
  // reference safe to hold. The position of a word is what PresetColorOfName turns into an id, so
  // a word out of place would silently give a different colour.
  static const TWordValues w{T::aliceBlue,      T::antiqueWhite,
                             T::aqua,           T::aquamarine,
                             T::azure,          T::beige,
                             T::bisque,         T::black,
                             T::blanchedAlmond, T::blue,
                             T::blueViolet,     T::brown,
                             T::burlyWood,      T::cadetBlue,
                             T::chartreuse,     T::chocolate,
                             T::coral,          T::cornflowerBlue,
                             T::cornsilk,       T::crimson,
                             T::cyan,           T::deepPink,
                             T::deepSkyBlue,    T::dimGray,
                             T::dkBlue,         T::dkCyan,
                             T::dkGoldenrod,    T::dkGray,
                             T::dkGreen,        T::dkKhaki,
                             T::dkMagenta,      T::dkOliveGreen,
                             T::dkOrange,       T::dkOrchid,
                             T::dkRed,          T::dkSalmon,
                             T::dkSeaGreen,     T::dkSlateBlue,
                             T::dkSlateGray,    T::dkTurquoise,
                             T::dkViolet,       T::dodgerBlue,
                             T::firebrick,      T::floralWhite,
                             T::forestGreen,    T::fuchsia,
                             T::gainsboro,      T::ghostWhite,
                             T::gold,           T::goldenrod,
                             T::gray,           T::green,
                             T::greenYellow,    T::honeydew,
                             T::hotPink,        T::indianRed,
                             T::indigo,         T::ivory,
                             T::khaki,          T::lavender,
                             T::lavenderBlush,  T::lawnGreen,
                             T::lemonChiffon,   T::lime,
                             T::limeGreen,      T::linen,
                             T::ltBlue,         T::ltCoral,
                             T::ltCyan,         T::ltGoldenrodYellow,
                             T::ltGray,         T::ltGreen,
                             T::ltPink,         T::ltSalmon,
                             T::ltSeaGreen,     T::ltSkyBlue,
                             T::ltSlateGray,    T::ltSteelBlue,
                             T::ltYellow,       T::magenta,
                             T::maroon,         T::medAquamarine,
                             T::medBlue,        T::medOrchid,
                             T::medPurple,      T::medSeaGreen,
                             T::medSlateBlue,   T::medSpringGreen,
                             T::medTurquoise,   T::medVioletRed,
                             T::midnightBlue,   T::mintCream,
                             T::mistyRose,      T::moccasin,
                             T::navajoWhite,    T::navy,
                             T::oldLace,        T::olive,
                             T::oliveDrab,      T::orange,
                             T::orangeRed,      T::orchid,
                             T::paleGoldenrod,  T::paleGreen,
                             T::paleTurquoise,  T::paleVioletRed,
                             T::papayaWhip,     T::peachPuff,
                             T::peru,           T::pink,
                             T::plum,           T::powderBlue,
                             T::purple,         T::red,
                             T::rosyBrown,      T::royalBlue,
                             T::saddleBrown,    T::salmon,
                             T::sandyBrown,     T::seaGreen,
                             T::seaShell,       T::sienna,
                             T::silver,         T::skyBlue,
                             T::slateBlue,      T::slateGray,
                             T::snow,           T::springGreen,
                             T::steelBlue,      T::tan,
                             T::teal,           T::thistle,
                             T::tomato,         T::turquoise,
                             T::violet,         T::wheat,
                             T::white,          T::whiteSmoke,
                             T::yellow,         T::yellowGreen};
  // Callers ask for a position with -1 as the answer for an unknown word, and add one to reach the
  // 1-based id.
  return w;
}

// Same scheme as PresetColorWords, for the thirty system colours. The first two tags carry a
// leading n because a C++ identifier cannot start with a digit; the names in kSystem are
// 3dDkShadow and 3dLight.
const TWordValues& SystemColorWords() {
  static const TWordValues w{T::n3dDkShadow,
                             T::n3dLight,
                             T::activeBorder,
                             T::activeCaption,
                             T::appWorkspace,
                             T::background,
                             T::btnFace,
                             T::btnHighlight,
                             T::btnShadow,
                             T::btnText,
                             T::captionText,
                             T::gradientActiveCaption,
                             T::gradientInactiveCaption,
                             T::grayText,
                             T::highlight,
                             T::highlightText,
                             T::hotLight,
                             T::inactiveBorder,
                             T::inactiveCaption,
                             T::inactiveCaptionText,
                             T::infoBk,
                             T::infoText,
                             T::menu,
                             T::menuBar,
                             T::menuHighlight,
                             T::menuText,
                             T::scrollBar,
                             T::window,
                             T::windowFrame,
                             T::windowText};
  // Looked up only by the current names; the older spellings in kSystem are not among these words,
  // so SystemColorOfName does not search for them.
  return w;
}

}  // namespace

// Returns 0xRRGGBB, or -1 for an id outside 1..140. The signed 64-bit result keeps the failure
// value apart from every 32-bit colour; narrowing it before testing the sign would lose that
// difference.
int64_t PresetColorRgb(TPresetColor preset) {
  if (preset < 1 || preset > 140) return -1;
  return kPresets[preset - 1].Rgb;
}

// Reads the fixed table value, with -1 for an id outside 1..30. BaseColor relies on the negative
// result to answer with an empty colour.
int64_t SystemColorRgb(TSystemColor system) {
  if (system < 1 || system > 30) return -1;
  return kSystem[system - 1].Rgb;
}

// An id outside 1..140 gives an empty string instead of an error, so a caller that writes the name
// has to deal with the empty case.
std::u16string PresetColorName(TPresetColor preset) {
  if (preset < 1 || preset > 140) return {};
  return kPresets[preset - 1].Name;
}

// An unknown name gives -1 + 1 = 0, which is no valid id: PresetColorName(0) is empty and
// FromPreset(0) raises an error. For a known one, black is found at position 7 and becomes 8.
TPresetColor PresetColorOfName(const std::u16string& name) { return PresetColorWords().Value(name, -1) + 1; }

// The current DrawingML name, empty for an id outside 1..30.
std::u16string SystemColorName(TSystemColor system) {
  if (system < 1 || system > 30) return {};
  return kSystem[system - 1].Name;
}

// Works like PresetColorOfName: window sits at position 27 and gives 28, and an unknown name gives
// 0.
TSystemColor SystemColorOfName(const std::u16string& name) { return SystemColorWords().Value(name, -1) + 1; }

// The result is empty both for an id outside 1..30 and for a colour that has no older name, such
// as gradientActiveCaption (12); the caller cannot tell the two apart.
std::u16string SystemColorLegacyName(TSystemColor system) {
  if (system < 1 || system > 30) return {};
  return kSystem[system - 1].Legacy;
}

// The factories for each kind end here, so this is where the stored invariants are set: a valid id
// for preset and system kinds, opaque RGB, and finite scRGB and transform values. The fields that
// do not belong to the kind are stored too but are not read by the getters, the painting or the
// comparison.
TDrawingColor TDrawingColor::Create(TDrawingColorType kind, const THSLColor& hsl, uint32_t rgb,
                                    const TScRGBColor& scRgb, TPresetColor preset, TSystemColor system,
                                    TDrawingThemeColor theme, std::vector<TColorTransform> transforms) {
  // The ids are checked only for their own kind, because the other factories pass 0 for both.
  // Without that condition every RGB colour would be refused.
  if (kind == TDrawingColorType::Preset && (preset < 1 || preset > 140))
    RaiseCoreError(TCoreError::ColorValueNotInEnum, {std::u16string(u"Preset")});
  if (kind == TDrawingColorType::System && (system < 1 || system > 30))
    RaiseCoreError(TCoreError::ColorValueNotInEnum, {std::u16string(u"System")});
  TDrawingColor c;
  c.kind_ = kind;
  c.hsl_ = hsl;
  // Forces alpha to 255, so two RGB colours cannot differ in a byte that is not painted;
  // transparency is expressed by an Alpha transform instead.
  c.rgb_ = rgb | 0xFF000000u;
  // Values that cannot be painted are stored as 0, never as NaN.
  c.scRgb_ =
      TScRGBColor{std::isfinite(scRgb.Red) ? scRgb.Red : 0, std::isfinite(scRgb.Green) ? scRgb.Green : 0,
                  std::isfinite(scRgb.Blue) ? scRgb.Blue : 0};
  c.preset_ = preset;
  c.system_ = system;
  // Stored without a range check, unlike the two ids above. The non-theme factories pass -1, and a
  // theme number that fits no slot is reported only when ToUIColor resolves it.
  c.theme_ = theme;
  // The list was taken by value, so these changes do not reach the caller's copy. A NaN here would
  // also have no place in the ordering that CompareColorTransforms provides.
  for (TColorTransform& t : transforms)
    if (!std::isfinite(t.Value)) t.Value = 0;
  c.transforms_ = std::move(transforms);
  return c;
}

TDrawingColor TDrawingColor::FromRgb(uint8_t red, uint8_t green, uint8_t blue) {
  return FromRgbTransforms(red, green, blue, {});
}

// Packs the channels into 0xRRGGBB: 0x12, 0x34 and 0x56 give 0x123456, which Create stores as
// 0xFF123456. The zeros and the -1 fill the preset, system and theme fields that this kind does
// not use.
TDrawingColor TDrawingColor::FromRgbTransforms(uint8_t red, uint8_t green, uint8_t blue,
                                               std::vector<TColorTransform> transforms) {
  return Create(TDrawingColorType::RGB, THSLColor{}, (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue,
                TScRGBColor{}, 0, 0, -1, std::move(transforms));
}

// Each cast keeps the low eight bits, so the top byte is ignored: 0x00FF8000 and 0x80FF8000 both
// become red 255, green 128, blue 0.
TDrawingColor TDrawingColor::FromRgb(uint32_t rgb) {
  return FromRgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// An empty colour turns into opaque white, not into the transparent EmptyColor. Otherwise only the
// three channels are taken, so an alpha below 255 in the source is lost.
TDrawingColor TDrawingColor::FromUIColor(TUIColor color) {
  if (color.IsEmpty()) return FromRgb(255, 255, 255);
  return FromRgb(color.R(), color.G(), color.B());
}

TDrawingColor TDrawingColor::FromHsl(double hue, double saturation, double luminance) {
  return FromHsl(THSLColor::Create(hue, saturation, luminance));
}

// Rebuilds the value from hue, saturation and luminance alone. BaseColor paints from the Red,
// Green and Blue members of the stored value, so bytes that a caller filled in by hand must not be
// carried over.
TDrawingColor TDrawingColor::FromHsl(const THSLColor& hsl) {
  const THSLColor h = THSLColor::Create(hsl.Hue, hsl.Saturation, hsl.Luminance);
  return Create(TDrawingColorType::HSL, h, 0xFFFFFFFFu, TScRGBColor{}, 0, 0, -1, {});
}

// The channels stay doubles; conversion to a paintable colour waits until BaseColor. Create
// replaces an infinite or NaN channel with 0.
TDrawingColor TDrawingColor::FromScRgb(double red, double green, double blue) {
  return Create(TDrawingColorType::scRGB, THSLColor{}, 0xFFFFFFFFu, TScRGBColor{red, green, blue}, 0, 0, -1,
                {});
}

// Raises the error from Create for an id outside 1..140, including the 0 that PresetColorOfName
// returns for an unknown name.
TDrawingColor TDrawingColor::FromPreset(TPresetColor preset) {
  return Create(TDrawingColorType::Preset, THSLColor{}, 0xFFFFFFFFu, TScRGBColor{}, preset, 0, -1, {});
}

TDrawingColor TDrawingColor::FromSystemColor(TSystemColor system) {
  return Create(TDrawingColorType::System, THSLColor{}, 0xFFFFFFFFu, TScRGBColor{}, 0, system, -1, {});
}

// Accepts any number. Slots 0..11 and the aliases 256..259 can be painted later; others raise an
// error in ToUIColor.
TDrawingColor TDrawingColor::FromTheme(TDrawingThemeColor theme) {
  return Create(TDrawingColorType::Theme, THSLColor{}, 0xFFFFFFFFu, TScRGBColor{}, 0, 0, theme, {});
}

// Maps a BIFF colour index to a system colour, with several indexes folding into one. Going back
// is therefore not exact: 72 becomes windowText (30), and SystemColorToBiffIndex(30) gives 64. An
// index that is not listed yields the transparent EmptyColor rather than an error.
TDrawingColor TDrawingColor::FromBiffSystemIndex(int32_t biffIndex) {
  switch (biffIndex) {
    case 64:
    case 72:
    case 77:
      // Ids are positions in kSystem: 30 is windowText, 28 window and 29 windowFrame.
      return FromSystemColor(30);
    case 65:
    case 75:
    case 78:
      return FromSystemColor(28);
    case 66:
    case 76:
      return FromSystemColor(29);
    case 67:
      return FromSystemColor(7);
    case 68:
      return FromSystemColor(10);
    case 69:
      return FromSystemColor(8);
    case 70:
      return FromSystemColor(9);
    case 71:
      return FromSystemColor(15);
    case 73:
      return FromSystemColor(27);
    case 80:
      return FromSystemColor(21);
    case 81:
      // The one case that gives a plain RGB black instead of a system colour, so its kind is RGB
      // and it has no way back to a BIFF index.
      return FromRgb(0, 0, 0);
  }
  return EmptyColor();
}

// Gives the single index stored for the colour, or -1 when it has none or the id is out of range.
// For example, infoBk (21) gives 80 and menu (23) gives -1.
int32_t TDrawingColor::SystemColorToBiffIndex(TSystemColor system) {
  if (system < 1 || system > 30) return -1;
  return kSystem[system - 1].BiffIndex;
}

TDrawingColor TDrawingColor::FromLegacyColorIndex(int32_t index) {
  // Preset ids for indexes 0 to 7: black, white, red, lime, blue, yellow, fuchsia and aqua. Index
  // 3 picks 64, lime, which is the pure 0x00FF00; the preset called green is the darker 0x008000.
  static const TPresetColor kLegacy[8] = {8, 137, 114, 64, 10, 139, 46, 3};
  if (index < 0 || index > 7) return EmptyColor();
  return FromPreset(kLegacy[index]);
}

// Black with an Alpha transform of 0. It is an ordinary RGB colour with one transform, so it
// compares equal to any other colour built that way and needs no separate flag.
TDrawingColor TDrawingColor::EmptyColor() {
  return FromRgbTransforms(0, 0, 0, {TColorTransform::Create(TColorTransformType::Alpha, 0)});
}

// Replaces the whole list and leaves the source colour untouched. Values that are not finite
// become 0 here as well, because this path does not go through Create and would otherwise break
// its invariant.
TDrawingColor TDrawingColor::WithTransforms(const TDrawingColor& color,
                                            const std::vector<TColorTransform>& transforms) {
  TDrawingColor c = color;
  c.transforms_.clear();
  for (TColorTransform t : transforms) {
    if (!std::isfinite(t.Value)) t.Value = 0;
    c.transforms_.push_back(t);
  }
  return c;
}

// Puts the new transforms after the existing ones. The order counts, since each transform works on
// the result of the one before it. The joined list passes through WithTransforms, which also
// cleans the added values.
TDrawingColor TDrawingColor::AddTransforms(const TDrawingColor& color,
                                           const std::vector<TColorTransform>& transforms) {
  std::vector<TColorTransform> all = color.transforms_;
  all.insert(all.end(), transforms.begin(), transforms.end());
  return WithTransforms(color, all);
}

// Guards the getters below: reading the value of another kind raises an error that names the
// property, the colour's actual kind and the kind needed. Callers must test the kind first or use
// ToUIColor, which works from whichever kind is held.
void TDrawingColor::CheckKind(TDrawingColorType needed, const char16_t* property) const {
  if (kind_ == needed) return;
  RaiseCoreError(TCoreError::ColorPropertyWrongKind, {std::u16string(u"TDrawingColor.") + property,
                                                      DrawingColorTypeName(static_cast<int32_t>(kind_)),
                                                      DrawingColorTypeName(static_cast<int32_t>(needed))});
}

THSLColor TDrawingColor::HSL() const {
  CheckKind(TDrawingColorType::HSL, u"HSL");
  return hsl_;
}

// The top byte of a colour made by Create is 0xFF, so pure red reads as 0xFFFF0000, not 0xFF0000.
uint32_t TDrawingColor::RGB() const {
  CheckKind(TDrawingColorType::RGB, u"RGB");
  return rgb_;
}

TScRGBColor TDrawingColor::ScRGB() const {
  CheckKind(TDrawingColorType::scRGB, u"ScRGB");
  return scRgb_;
}

TPresetColor TDrawingColor::Preset() const {
  CheckKind(TDrawingColorType::Preset, u"Preset");
  return preset_;
}

TSystemColor TDrawingColor::System() const {
  CheckKind(TDrawingColorType::System, u"System");
  return system_;
}

// Returns the number as stored, so bg1 gives 256 and not slot 0; the folding happens only in
// ToUIColor.
TDrawingThemeColor TDrawingColor::Theme() const {
  CheckKind(TDrawingColorType::Theme, u"Theme");
  return theme_;
}

// The colour before its transforms. A theme colour comes back empty because its value depends on a
// workbook, which this method does not have; ToUIColor handles that kind itself.
TUIColor TDrawingColor::BaseColor() const {
  switch (kind_) {
    case TDrawingColorType::HSL:
      return TUIColor::FromRgb(hsl_.Red, hsl_.Green, hsl_.Blue);
    case TDrawingColorType::Preset:
      // The sign is tested before narrowing to 32 bits, where -1 would turn into white. Create
      // already refuses such ids, so the empty result only covers an object that did not get its
      // id there.
      return PresetColorRgb(preset_) < 0 ? TUIColor::Empty() : Opaque(uint32_t(PresetColorRgb(preset_)));
    case TDrawingColorType::RGB:
      return Opaque(rgb_);
    case TDrawingColorType::scRGB:
      return scRgb_.ToColor();
    case TDrawingColorType::System:
      return SystemColorRgb(system_) < 0 ? TUIColor::Empty() : Opaque(uint32_t(SystemColorRgb(system_)));
    case TDrawingColorType::Theme:
      break;
  }
  return TUIColor::Empty();
}

// Resolves the base colour, then applies the transforms. The workbook may be null, in which case
// theme slots are resolved without one; for the other kinds it is not used at all.
TUIColor TDrawingColor::ToUIColor(const IWorkbookColors* workbook) const {
  TUIColor c;
  if (kind_ == TDrawingColorType::Theme) {
    int32_t n = theme_;
    // The four aliases fold onto the first four slots: bg1 256 to lt1 0, tx1 257 to dk1 1, bg2 258
    // to lt2 2 and tx2 259 to dk2 3. This must come before the range check, which would reject
    // them.
    if (n >= 256 && n <= 259) n -= 256;
    if (n < 0 || n > 11) RaiseCoreError(TCoreError::ColorValueNotInEnum, {std::u16string(u"Theme")});
    c = workbook ? workbook->GetThemeColor(n) : ResolveThemeColor(nullptr, n);
  } else {
    c = BaseColor();
  }
  // An empty colour stays empty; running transforms over it could turn "no colour" into a real
  // one.
  if (c.IsEmpty()) return c;
  // Each result feeds the next transform, so swapping two entries can change the final colour.
  for (const TColorTransform& t : transforms_) c = t.Apply(c);
  return c;
}

// Hands out the resolved channels after transforms. Alpha is dropped, so a transparent colour
// cannot be told from an opaque one with the same bytes.
void TDrawingColor::GetRgbBytes(const IWorkbookColors* workbook, uint8_t& red, uint8_t& green,
                                uint8_t& blue) const {
  const TUIColor c = ToUIColor(workbook);
  red = c.R();
  green = c.G();
  blue = c.B();
}

// Swaps the placeholder for the actual colour. This colour's own transforms go after those the
// replacement already has, so they modify its finished result. A colour that is not a placeholder
// is returned unchanged.
TDrawingColor TDrawingColor::ReplacePlaceholder(const TDrawingColor& placeholder) const {
  if (!IsPlaceholder()) return *this;
  if (transforms_.empty()) return placeholder;
  return AddTransforms(placeholder, transforms_);
}

// Length decides first, so a list of one sorts before a list of two whatever they contain. Lists
// of equal length are compared entry by entry, by kind and then by rounded value; 0 means equal.
int32_t CompareColorTransforms(const std::vector<TColorTransform>& a, const std::vector<TColorTransform>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (int32_t c = CompareInt(static_cast<int32_t>(a[i].Kind), static_cast<int32_t>(b[i].Kind))) return c;
    if (int32_t c = CompareRounded(a[i].Value, b[i].Value)) return c;
  }
  return 0;
}

// Orders by kind, then transforms, then the value of that kind. It compares definitions, not
// appearance: preset red and RGB 0xFF0000 paint the same but are different here. Fields of other
// kinds are left out, as they hold only fillers.
int32_t TDrawingColor::CompareTo(const TDrawingColor& o) const {
  if (int32_t c = CompareInt(static_cast<int32_t>(kind_), static_cast<int32_t>(o.kind_))) return c;
  if (int32_t c = CompareColorTransforms(transforms_, o.transforms_)) return c;
  switch (kind_) {
    case TDrawingColorType::HSL:
      if (int32_t c = CompareRounded(hsl_.Hue, o.hsl_.Hue)) return c;
      if (int32_t c = CompareRounded(hsl_.Saturation, o.hsl_.Saturation)) return c;
      return CompareRounded(hsl_.Luminance, o.hsl_.Luminance);
    case TDrawingColorType::Preset:
      return CompareInt(preset_, o.preset_);
    case TDrawingColorType::RGB:
      return CompareInt(rgb_, o.rgb_);
    case TDrawingColorType::scRGB:
      if (int32_t c = CompareRounded(scRgb_.Red, o.scRgb_.Red)) return c;
      if (int32_t c = CompareRounded(scRgb_.Green, o.scRgb_.Green)) return c;
      return CompareRounded(scRgb_.Blue, o.scRgb_.Blue);
    case TDrawingColorType::System:
      return CompareInt(system_, o.system_);
    case TDrawingColorType::Theme:
      return CompareInt(theme_, o.theme_);
  }
  return 0;
}

// Mixes in the kind and the value but not the transforms, so colours that differ only in
// transforms share a hash and are told apart by CompareTo. The doubles are hashed rounded because
// CompareTo also rounds; a raw hash could separate colours that compare equal.
size_t TDrawingColor::GetHashCode() const {
  size_t h = std::hash<int32_t>()(static_cast<int32_t>(kind_));
  switch (kind_) {
    case TDrawingColorType::HSL:
      return HashMix(HashMix(HashMix(h, HashRounded(hsl_.Hue)), HashRounded(hsl_.Saturation)),
                     HashRounded(hsl_.Luminance));
    case TDrawingColorType::Preset:
      return HashMix(h, std::hash<int32_t>()(preset_));
    case TDrawingColorType::RGB:
      return HashMix(h, std::hash<uint32_t>()(rgb_));
    case TDrawingColorType::scRGB:
      return HashMix(HashMix(HashMix(h, HashRounded(scRgb_.Red)), HashRounded(scRgb_.Green)),
                     HashRounded(scRgb_.Blue));
    case TDrawingColorType::System:
      return HashMix(h, std::hash<int32_t>()(system_));
    case TDrawingColorType::Theme:
      return HashMix(h, std::hash<int32_t>()(theme_));
  }
  return h;
}

// Turns a scheme colour name into the number FromTheme takes. Positions 0 to 11 are the slots
// themselves, so accent1 gives 4; tx1 at position 13 gives 256 + 1 = 257, and phClr at 16 gives
// the placeholder.
TDrawingThemeColor SchemeColorOfName(std::u16string_view name) {
  // The twelve slots of a colour scheme, then the four that map onto them and the placeholder.
  static const TWordValues kWords{T::lt1,     T::dk1,     T::lt2,     T::dk2,     T::accent1, T::accent2,
                                  T::accent3, T::accent4, T::accent5, T::accent6, T::hlink,   T::folHlink,
                                  T::bg1,     T::tx1,     T::bg2,     T::tx2,     T::phClr};
  const int32_t i = kWords.Value(name, -1);
  // An unknown name gives -2, distinct from the -1 that the factories store when a colour has no
  // theme.
  if (i < 0) return -2;
  if (i < 12) return i;
  return i < 16 ? 256 + (i - 12) : PlaceholderSchemeColor;
}

}  // namespace workbook
