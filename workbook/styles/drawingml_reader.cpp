/*
 * Turns the DrawingML element under the cursor c_ into colours, fills, pictures, line styles and
 * effects. ReadFill picks a fill method by tag, and the fill methods use ReadColor and the
 * attribute methods for their parts. Attributes have to be read before ChildTags walks the
 * children, because the walk moves the cursor. A child has to be consumed by Skip, OuterXml or a
 * walk of its own. An unreadable number, angle, length or boolean is reported and replaced by a
 * fallback, and an unreadable colour is traced and dropped, so reading goes on; a gradient stop
 * list without stops raises instead.
 */
#include "workbook/styles/drawingml_reader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "workbook/cells/excel_color.h"
#include "workbook/cells/keywords.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/drawing_values.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/styles/drawing_fills.h"

namespace workbook {

namespace {

constexpr std::u16string_view kDrawing2010Namespace =
    u"http://schemas.microsoft.com/office/drawing/2010/main";
// ReadBlip compares an ext's uri with these two exactly, case included; an ext with another uri is
// kept as raw XML.
constexpr std::u16string_view kImagePropertiesUri = u"{BEBA8EAE-BF5A-486C-A8C5-ECC9F3942E4B}";
constexpr std::u16string_view kSvgBlipUri = u"{96DAC541-7B7A-43D3-8B79-37D633B846F1}";

namespace T = TXlsxTag;

// ReadFill, ReadFillStyleList and the fill overlay share this set. A tag added here also needs its
// own branch in ReadFill, whose last branch takes whatever is left as a picture fill.
const TTagSwitch& FillTags() {
  static const TTagSwitch s{T::noFill, T::solidFill, T::gradFill, T::blipFill, T::pattFill, T::grpFill};
  return s;
}

// ReadColor finds colour children with this set and ReadColorElement branches on it. A kind added
// here without a branch there would be walked over with neither a colour nor a trace.
const TTagSwitch& ColorKindTags() {
  static const TTagSwitch s{T::srgbClr, T::scrgbClr, T::hslClr, T::sysClr, T::schemeClr, T::prstClr};
  return s;
}

// The colour transforms by tag, in the order of their kinds.
constexpr int32_t kTransformTags[] = {T::tint,     T::shade,    T::comp,   T::inv,      T::gray,     T::alpha,
                                      T::alphaOff, T::alphaMod, T::hue,    T::hueOff,   T::hueMod,   T::sat,
                                      T::satOff,   T::satMod,   T::lum,    T::lumOff,   T::lumMod,   T::red,
                                      T::redOff,   T::redMod,   T::green,  T::greenOff, T::greenMod, T::blue,
                                      T::blueOff,  T::blueMod,  T::gamma_, T::invGamma};

// The preset colour of a name in any of its spellings: dark, light, medium for dk, lt, med; Grey for Gray.
TPresetColor PresetColorOfSpelling(std::u16string name) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kPrefixes[] = {
      {u"dark", u"dk"}, {u"light", u"lt"}, {u"medium", u"med"}};
  // The size test leaves a bare "dark" alone, since nothing would follow the prefix. "lightGrey"
  // becomes "ltGrey" here and "ltGray" below.
  for (const auto& [longForm, shortForm] : kPrefixes)
    if (name.size() > longForm.size() && name.compare(0, longForm.size(), longForm) == 0)
      name = std::u16string(shortForm) + name.substr(longForm.size());
  name = StrReplace(name, u"Grey", u"Gray");
  // The replacement above looks for a capital G, so the plain name "grey" needs its own test.
  if (name == u"grey") name = u"gray";
  return PresetColorOfName(name);
}

const TTagSwitch& TransformTags() {
  // Built from the same table that TransformOfTag searches, so a tag recognised here also has a
  // kind there.
  static const TTagSwitch s{std::span<const int32_t>(kTransformTags)};
  return s;
}

// The position in kTransformTags is the kind: tint is 0 and hue is 8. An entry inserted in the
// middle would shift the kinds after it, so the table and TColorTransformType must change
// together. kind is left untouched when the tag is not found.
bool TransformOfTag(int32_t tag, TColorTransformType& kind) {
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kTransformTags)); ++k) {
    if (kTransformTags[k] == tag) {
      kind = static_cast<TColorTransformType>(k);
      return true;
    }
  }
  return false;
}

// Hue and hueOff are angles; hueMod, like every other transform with a value, a fraction.
bool IsAngleKind(TColorTransformType k) {
  return k == TColorTransformType::Hue || k == TColorTransformType::HueOff;
}

// These transforms take no val. ReadColorElement stores 0 for them without looking at the
// attribute, so a stray val is neither used nor reported.
bool IsValuelessKind(TColorTransformType k) {
  return k == TColorTransformType::Comp || k == TColorTransformType::Inv || k == TColorTransformType::Gray ||
         k == TColorTransformType::Gamma || k == TColorTransformType::InvGamma;
}

// Pattern numbers in the order of the DrawingML preset pattern names; 22 (cross) for others.
int32_t PatternOfName(std::u16string_view name) {
  // The position in this list is the pattern number, counted from 0: pct5 is 0, pct10 is 1 and
  // cross is 22. Reordering the words would change the patterns that are read.
  static const TWordValues kWords{
      T::pct5,      T::pct10,     T::pct20,    T::pct25,      T::pct30,      T::pct40,      T::pct50,
      T::pct60,     T::pct70,     T::pct75,    T::pct80,      T::pct90,      T::horz,       T::vert,
      T::ltHorz,    T::ltVert,    T::dkHorz,   T::dkVert,     T::narHorz,    T::narVert,    T::dashHorz,
      T::dashVert,  T::cross,     T::dnDiag,   T::upDiag,     T::ltDnDiag,   T::ltUpDiag,   T::dkDnDiag,
      T::dkUpDiag,  T::wdDnDiag,  T::wdUpDiag, T::dashDnDiag, T::dashUpDiag, T::diagCross,  T::smCheck,
      T::lgCheck,   T::smGrid,    T::lgGrid,   T::dotGrid,    T::smConfetti, T::lgConfetti, T::horzBrick,
      T::diagBrick, T::solidDmnd, T::openDmnd, T::dotDmnd,    T::plaid,      T::sphere,     T::weave,
      T::divot,     T::shingle,   T::wave,     T::trellis,    T::zigZag};
  return kWords.Value(name, 22);
}

// The flip of a tile or gradient: none, x, y, xy.
TFlipMode FlipOfName(std::u16string_view name) {
  // The position becomes the TFlipMode by a cast, so the words must keep the order of that enum.
  // ReadGradient casts the result once more to TDrawingTileFlip, which ties the numbers of the two
  // enums together.
  static const TWordValues kWords{T::none, T::x, T::y, T::xy};
  return static_cast<TFlipMode>(kWords.Value(name, 0));
}

// A path gradient's shape, a picture's compression state, a line end's kind and its length or width
// (medium unless small or large).
int32_t PathTypeOfName(std::u16string_view name) {
  // An absent or unknown name gives 0, the same as shape.
  static const TWordValues kWords{T::shape, T::circle, T::rect};
  return kWords.Value(name, 0);
}

int32_t CompressionStateOfName(std::u16string_view name) {
  static const TWordValues kWords{T::none, T::email, T::screen, T::print, T::hqprint};
  return kWords.Value(name, 0);
}

int32_t LineEndOfName(std::u16string_view name) {
  static const TWordValues kWords{T::none, T::triangle, T::stealth, T::diamond, T::oval, T::arrow};
  return kWords.Value(name, 0);
}

int32_t LineEndSizeOfName(std::u16string_view name) {
  static const TTagSwitch kWords{T::sm, T::lg};
  const int32_t tag = kWords(name);
  // Small is 0, medium 1 and large 2; a missing word or any other one lands on 1.
  return tag == T::sm ? 0 : tag == T::lg ? 2 : 1;
}

}  // namespace

// Reads both spellings of a fraction: "50%" is 50 / 100 = 0.5, and "50000" is 50000 / 100000 =
// 0.5. The emptiness test must come first, as back() on an empty view is undefined.
double ParseDrawingFraction(std::u16string_view text) {
  if (!text.empty() && text.back() == u'%')
    return StrToDoubleCulture(text.substr(0, text.size() - 1), 0) / 100.0;
  return StrToDoubleCulture(text, 0) / 100000.0;
}

// ---------------------------------------------------------------- attributes

std::u16string_view TDrawingMLReader::Text(std::u16string_view name) const {
  // An absent attribute and an empty one look the same to callers, and the attribute methods take
  // the fallback for both without a report. The view does not own its characters, so methods copy
  // it where they need a string of their own.
  const std::u16string* v = c_.Attribute(name);
  return v ? std::u16string_view(*v) : std::u16string_view();
}

namespace {

// The parses that raise on a text they cannot read, as a test.
template <typename T, typename Parse>
bool TryDrawingValue(std::u16string_view text, T& value, Parse parse) {
  // Only rtl::Exception counts as unreadable text; other exceptions pass through. value keeps what
  // it held when parse raises, as the assignment is not reached.
  try {
    value = parse(text);
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

// What the attribute should have held, in words for ReportInvalidAttribute.
constexpr char16_t kFraction[] = u"a percentage", kAngle[] = u"an angle", kLength[] = u"a length",
                   kBoolean[] = u"a boolean", kWhole[] = u"a whole number";

// DrawingML counts angles in 60000ths of a degree: 5400000 gives 90.
double AngleOf(std::u16string_view text) { return static_cast<double>(StrToInt64Culture(text, 0)) / 60000.0; }
// Lengths come out in EMU, of which 914400 make an inch.
int64_t LengthOf(std::u16string_view text) { return TDrawingCoordinate::Parse(text).Emu; }
int64_t WholeOf(std::u16string_view text) { return StrToInt64Culture(text, 0); }

}  // namespace

// The fallback stands in both for a missing attribute and for one just reported as invalid.
double TDrawingMLReader::Fraction(std::u16string_view name, double fallback) const {
  return NullableFraction(name).value_or(fallback);
}

std::optional<double> TDrawingMLReader::NullableFraction(std::u16string_view name) const {
  const std::u16string_view v = Text(name);
  double value = 0;
  if (v.empty()) return std::nullopt;
  // Infinity and NaN are refused even when they parse, and are reported like unreadable text, so
  // callers get finite numbers.
  if (TryDrawingValue(v, value, ParseDrawingFraction) && std::isfinite(value)) return value;
  c_.ReportInvalidAttribute(name, v, kFraction);
  return std::nullopt;
}

// Needs no finite test like the one in NullableFraction, because AngleOf divides a whole number by
// a constant.
double TDrawingMLReader::Angle(std::u16string_view name, double fallback) const {
  const std::u16string_view v = Text(name);
  double value = 0;
  if (v.empty()) return fallback;
  if (TryDrawingValue(v, value, AngleOf)) return value;
  c_.ReportInvalidAttribute(name, v, kAngle);
  return fallback;
}

int64_t TDrawingMLReader::Length(std::u16string_view name, int64_t fallback) const {
  return NullableLength(name).value_or(fallback);
}

// No value means that the length was absent or unreadable. ReadLineStyle relies on telling that
// apart from a width of 0.
std::optional<int64_t> TDrawingMLReader::NullableLength(std::u16string_view name) const {
  const std::u16string_view v = Text(name);
  int64_t value = 0;
  if (v.empty()) return std::nullopt;
  if (TryDrawingValue(v, value, LengthOf)) return value;
  c_.ReportInvalidAttribute(name, v, kLength);
  return std::nullopt;
}

bool TDrawingMLReader::Bool(std::u16string_view name, bool fallback) const {
  const std::u16string_view v = Text(name);
  if (v.empty()) return fallback;
  static const TTagSwitch kWords{T::true_, T::n1, T::on, T::false_, T::n0, T::off};
  const int32_t word = kWords(v);
  if (word == T::true_ || word == T::n1 || word == T::on) return true;
  // The true words are already dealt with, so a word that matched at all is one of the false ones;
  // 0 means that none matched.
  if (word != 0) return false;
  c_.ReportInvalidAttribute(name, v, kBoolean);
  return fallback;
}

// The number keeps its full 64 bits. A caller that needs fewer has to bound it, as ReadBlipFill
// does for dpi.
int64_t TDrawingMLReader::Whole(std::u16string_view name, int64_t fallback) const {
  const std::u16string_view v = Text(name);
  int64_t value = 0;
  if (v.empty()) return fallback;
  if (TryDrawingValue(v, value, WholeOf)) return value;
  c_.ReportInvalidAttribute(name, v, kWhole);
  return fallback;
}

// Sides are fractions and a missing one is 0: l="25000" alone gives 0.25, 0, 0, 0. The cursor
// stays on the element, so callers still have to Skip it.
TDrawingRelativeRect TDrawingMLReader::RelativeRect() const {
  return TDrawingRelativeRect::Create(Fraction(u"l", 0), Fraction(u"t", 0), Fraction(u"r", 0),
                                      Fraction(u"b", 0));
}

// ---------------------------------------------------------------- colours

std::optional<TDrawingColor> TDrawingMLReader::ReadColorElement() {
  // The branches read their attributes before the transform walk moves the cursor into the
  // children. A branch that finds nothing usable leaves color unset, but the walk still runs, so
  // the element is consumed either way.
  const int32_t kindTag = c_.Tag(ColorKindTags());
  std::optional<TDrawingColor> color;
  if (kindTag == T::srgbClr) {
    const std::u16string legacy = c_.AttributeNs(u"legacySpreadsheetColorIndex", kDrawing2010Namespace);
    int64_t n = 0;
    // An index that is absent, not a number or out of this range falls through to val.
    if (rtl::TryStrToInt(legacy, n) && n >= -0x7FFFFFFF && n <= 0x7FFFFFFF) {
      // The palette colour an older writer meant; val is ignored.
      static constexpr std::u16string_view kFixed[8] = {u"black", u"white",  u"red",     u"lime",
                                                        u"blue",  u"yellow", u"fuchsia", u"aqua"};
      // A negative index gives a colour that is present but empty, which differs from returning no
      // colour.
      if (n < 0) {
        color = TDrawingColor::EmptyColor();
      } else if (n <= 7) {
        color = TDrawingColor::FromPreset(PresetColorOfName(std::u16string(kFixed[n])));
      } else {
        // Indexes from 8 on map to palette entries from 1: 8 gives entry 1 and 63 gives entry 56,
        // the last. From 64 on, or without a palette in colors_, the colour is empty.
        const TUIColor c = colors_ && n - 7 <= 56 ? colors_->GetPaletteColor(static_cast<int32_t>(n - 7))
                                                  : TUIColor::Empty();
        color = c.IsEmpty() ? TDrawingColor::EmptyColor() : TDrawingColor::FromRgb(c.R(), c.G(), c.B());
      }
    } else {
      const std::u16string_view v = Text(u"val");
      int64_t rgb = 0;
      // One to eight hex digits are accepted, so the value fits the uint32_t below; the largest is
      // FFFFFFFF.
      bool ok = !v.empty() && v.size() <= 8;
      for (char16_t ch : v) {
        const int32_t d = ch >= u'0' && ch <= u'9'   ? ch - u'0'
                          : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                          : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                                     : -1;
        if (d < 0) ok = false;
        // Each digit moves the earlier ones up by four bits: "1A" gives 1 * 16 + 10 = 26. A bad
        // digit adds 0, and ok has already ruled the result out.
        rgb = rgb * 16 + std::max(d, 0);
      }
      if (ok)
        color = TDrawingColor::FromRgb(static_cast<uint32_t>(rgb));
      else
        Trace(u"An RGB colour \"" + std::u16string(v) + u"\" is left out.");
    }
  } else if (kindTag == T::schemeClr) {
    const std::u16string v(Text(u"val"));
    // -1 is still accepted as a theme colour below; only smaller numbers count as an unknown name.
    const int32_t n = SchemeColorOfName(v);
    // With AllowSchemeColors off even a known name is refused: color stays unset and the caller
    // sees no colour.
    if (!AllowSchemeColors)
      Trace(u"A theme colour slot names a scheme colour; the slot keeps its colour.");
    else if (n >= -1)
      color = TDrawingColor::FromTheme(n);
    else
      Trace(u"A scheme colour \"" + v + u"\" is left out.");
  } else if (kindTag == T::sysClr) {
    const std::u16string v(Text(u"val"));
    const TSystemColor n = SystemColorOfName(v);
    const std::u16string_view last = Text(u"lastClr");
    uint32_t lastRgb = 0;
    // lastClr counts only when SystemColorsAsLastColor is on and the text is exactly six hex
    // digits. It then wins even over an unknown val; otherwise the system colour's name decides.
    bool lastOk = SystemColorsAsLastColor && last.size() == 6;
    for (char16_t ch : last) {
      const int32_t d = ch >= u'0' && ch <= u'9'   ? ch - u'0'
                        : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                        : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                                   : -1;
      if (d < 0) lastOk = false;
      lastRgb = lastRgb * 16 + static_cast<uint32_t>(std::max(d, 0));
    }
    if (lastOk)
      color = TDrawingColor::FromRgb(lastRgb);
    else if (n > 0)
      color = TDrawingColor::FromSystemColor(n);
    else
      Trace(u"A system colour \"" + v + u"\" is left out.");
  } else if (kindTag == T::prstClr) {
    const std::u16string v(Text(u"val"));
    const TPresetColor n = PresetColorOfSpelling(v);
    // Zero or less means the name is unknown even after its spelling was adapted.
    if (n > 0)
      color = TDrawingColor::FromPreset(n);
    else
      Trace(u"A preset colour \"" + v + u"\" is left out.");
  } else if (kindTag == T::scrgbClr) {
    // Missing components count as 0, so an element without attributes is black and not an
    // unreadable colour.
    color = TDrawingColor::FromScRgb(Fraction(u"r", 0), Fraction(u"g", 0), Fraction(u"b", 0));
  } else if (kindTag == T::hslClr) {
    color = TDrawingColor::FromHsl(Angle(u"hue", 0), Fraction(u"sat", 0), Fraction(u"lum", 0));
  }
  // The transforms, in order.
  std::vector<TColorTransform> transforms;
  // Runs even when no colour was found, because the walk is also what takes the cursor past the
  // element.
  c_.ChildTags(TransformTags(), [&](int32_t child) {
    TColorTransformType kind{};
    if (TransformOfTag(child, kind)) {
      double value = 0;
      // The unit depends on the kind: val="600000" is 10 degrees for hueOff, while val="40000" is
      // 0.4 for lumMod.
      if (!IsValuelessKind(kind)) value = IsAngleKind(kind) ? Angle(u"val", 0) : Fraction(u"val", 0);
      // Document order is kept, since the same transforms applied in another order can give
      // another colour.
      transforms.push_back(TColorTransform::Create(kind, value));
    }
    c_.Skip();
  });
  if (color && !transforms.empty()) color = TDrawingColor::AddTransforms(*color, transforms);
  return color;
}

// The result starts out as an empty colour, so it can be used even when present comes back false,
// as ReadGradient does for a stop without a readable colour.
TDrawingColor TDrawingMLReader::ReadColor(bool& present) {
  present = false;
  TDrawingColor color = TDrawingColor::CreateFromUIColor(TUIColor::Empty());
  c_.ChildTags(ColorKindTags(), [&](int32_t child) {
    if (child == 0) {
      c_.Skip();
      return;
    }
    // No Skip is needed here, as ReadColorElement consumes the element itself. Of several colours
    // the last readable one wins; an unreadable one does not clear it.
    if (std::optional<TDrawingColor> c = ReadColorElement()) {
      color = *c;
      present = true;
    }
  });
  return color;
}

std::optional<TDrawingColor> TDrawingMLReader::ReadColor() {
  bool present = false;
  TDrawingColor color = ReadColor(present);
  if (!present) return std::nullopt;
  return color;
}

// ---------------------------------------------------------------- fills

bool TDrawingMLReader::ReadFill(IFillStyle& fill) {
  // False means the element is no fill and the cursor has not moved, so the caller must consume
  // it; ReadLineStyle counts on this to try its own tags next. True with a null fill means that a
  // fill element was there but gave nothing, as for a solidFill without a readable colour.
  const int32_t kind = c_.Tag(FillTags());
  if (kind == 0) return false;
  // Clears a fill left by an earlier element, so the last fill element decides even when it cannot
  // be read.
  fill = nullptr;
  if (kind == T::noFill) {
    c_.Skip();
    fill = TNoFill::CreateFillStyle();
  } else if (kind == T::solidFill) {
    if (std::optional<TDrawingColor> c = ReadColor()) fill = TSolidFill::CreateFillStyle(*c);
  } else if (kind == T::gradFill) {
    fill = ReadGradient();
  } else if (kind == T::pattFill) {
    fill = ReadPattern();
  } else if (kind == T::grpFill) {
    c_.Skip();
    fill = NewGroupFill();
  } else {
    fill = ReadBlipFill();
  }
  return true;
}

IFillStyle TDrawingMLReader::ReadGradient() {
  const auto flip = static_cast<TDrawingTileFlip>(FlipOfName(Text(u"flip")));
  const bool rotate = Bool(u"rotWithShape", true);
  std::vector<TDrawingGradientStop> stops;
  std::unique_ptr<TDrawingGradientDef> shade;
  NullableTDrawingRelativeRect tile;
  static const TTagSwitch kChildren{T::gsLst, T::lin, T::path, T::tileRect};
  static const TTagSwitch kStop{T::gs};
  static const TTagSwitch kPathChildren{T::fillToRect};
  c_.ChildTags(kChildren, [&](int32_t child) {
    if (child == T::gsLst) {
      c_.ChildTags(kStop, [&](int32_t stop) {
        if (stop != T::gs) {
          c_.Skip();
          return;
        }
        // The position is taken before ReadColor moves into the stop's children; "50000" is the
        // middle, 0.5. A stop without a readable colour is kept with an empty one.
        const double position = Fraction(u"pos", 0);
        bool present = false;
        const TDrawingColor color = ReadColor(present);
        stops.push_back(TDrawingGradientStop::Create(position, color));
      });
      // A stop list without stops is no gradient.
      if (stops.empty()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    } else if (child == T::lin) {
      // lin and path both set shade, so the later one wins; with neither, shade stays null.
      shade = std::make_unique<TDrawingLinearGradient>(Angle(u"ang", 0), Bool(u"scaled", false));
      c_.Skip();
    } else if (child == T::path) {
      const auto path = static_cast<TDrawingPathType>(PathTypeOfName(Text(u"path")));
      // Stays null without a fillToRect, which differs from a rectangle with four zero sides.
      NullableTDrawingRelativeRect to;
      c_.ChildTags(kPathChildren, [&](int32_t inner) {
        if (inner == T::fillToRect) to = NullableTDrawingRelativeRect::FromValue(RelativeRect());
        c_.Skip();
      });
      shade = std::make_unique<TDrawingPathGradient>(to, path);
    } else if (child == T::tileRect) {
      tile = NullableTDrawingRelativeRect::FromValue(RelativeRect());
      c_.Skip();
    } else {
      c_.Skip();
    }
  });
  return TGradientFill::CreateFillStyle(tile, rotate, flip, std::move(stops), std::move(shade));
}

IFillStyle TDrawingMLReader::ReadPattern() {
  const int32_t pattern = PatternOfName(Text(u"prst"));
  // Black on white unless the children say otherwise; a colour that cannot be read leaves its
  // default in place.
  TDrawingColor fg = TDrawingColor::FromRgb(0), bg = TDrawingColor::FromRgb(0xFFFFFF);
  static const TTagSwitch kChildren{T::fgClr, T::bgClr};
  c_.ChildTags(kChildren, [&](int32_t child) {
    if (child == T::fgClr) {
      if (std::optional<TDrawingColor> c = ReadColor()) fg = *c;
    } else if (child == T::bgClr) {
      if (std::optional<TDrawingColor> c = ReadColor()) bg = *c;
    } else {
      c_.Skip();
    }
  });
  return NewPatternFill(fg, bg, pattern);
}

IBlipFill TDrawingMLReader::ReadBlipFill() {
  // Clamped before the narrowing cast: -5 becomes 0 and 3000000000 becomes 2147483647, where a
  // bare cast would turn the latter negative.
  const auto dpi = static_cast<int32_t>(std::clamp<int64_t>(Whole(u"dpi", 0), 0, INT32_MAX));
  const bool rotate = Bool(u"rotWithShape", true);
  IBlip blip;
  std::optional<TDrawingRelativeRect> source;
  // Stays null when there is neither a tile nor a stretch with a fillRect; when both are there,
  // the later one wins.
  std::unique_ptr<TBlipFillMode> mode;
  static const TTagSwitch kChildren{T::blip, T::srcRect, T::stretch, T::tile};
  static const TTagSwitch kStretch{T::fillRect};
  c_.ChildTags(kChildren, [&](int32_t child) {
    if (child == T::blip) {
      blip = ReadBlip();
    } else if (child == T::srcRect) {
      source = RelativeRect();
      c_.Skip();
    } else if (child == T::stretch) {
      c_.ChildTags(kStretch, [&](int32_t inner) {
        if (inner == T::fillRect) mode = std::make_unique<TBlipFillStretch>(RelativeRect());
        c_.Skip();
      });
    } else if (child == T::tile) {
      // These arguments only read attributes and do not move the cursor, so the order in which
      // they are evaluated does not matter. The scales fall back to 1, full size, and not to 0.
      mode = std::make_unique<TBlipFillTile>(
          DrawingRectAlignOfName(std::u16string(Text(u"algn")), TDrawingRectAlign::TopLeft),
          FlipOfName(Text(u"flip")), Length(u"tx", 0), Length(u"ty", 0), Fraction(u"sx", 1),
          Fraction(u"sy", 1));
      c_.Skip();
    } else {
      c_.Skip();
    }
  });
  return TBlipFill::CreateFillStyle(dpi, rotate, blip, source, std::move(mode));
}

TBytes TDrawingMLReader::ReadEmbeddedPart(const std::u16string& id, std::u16string& contentType,
                                          std::u16string& target) {
  // Cleared first, so an empty id leaves no type or target of an earlier part behind.
  contentType.clear();
  target.clear();
  if (id.empty()) return TBytes();
  TBytes bytes = c_.RelatedPartBytes(id, contentType, target);
  // The target text NULL counts as a relationship that leads to no part. The bytes are dropped but
  // target keeps the word, which ReadBlip tests before it traces.
  if (target.empty() || target == u"NULL") return TBytes();
  return bytes;
}

// Append takes over the list and returns the one to go on with, so the result must be stored back
// each time. Each branch consumes the element, and the caller must not Skip it again.
void TDrawingMLReader::ReadBlipTransform(std::unique_ptr<TBlipTransformList>& list, int32_t tag) {
  if (tag == T::alphaModFix) {
    list = TBlipTransformList::Append(std::move(list),
                                      std::make_unique<TAlphaModFixBlipTransform>(Fraction(u"amt", 1)));
    c_.Skip();
  } else if (tag == T::clrChange) {
    const bool useAlpha = Bool(u"useA", true);
    std::optional<TDrawingColor> from, to;
    static const TTagSwitch kChildren{T::clrFrom, T::clrTo};
    c_.ChildTags(kChildren, [&](int32_t inner) {
      if (inner == T::clrFrom)
        from = ReadColor();
      else if (inner == T::clrTo)
        to = ReadColor();
      else
        c_.Skip();
    });
    // Only a change with both colours is one.
    if (from && to)
      list = TBlipTransformList::Append(std::move(list),
                                        std::make_unique<TColorChangeBlipTransform>(*from, *to, useAlpha));
  } else {
    // The name is taken first, because OuterXml consumes the element; that is also why no Skip
    // follows. Effects with an unknown tag are thus kept as XML and not lost.
    std::u16string name = c_.LocalName();
    std::u16string xml = c_.OuterXml();
    list = TBlipTransformList::Append(
        std::move(list), std::make_unique<TUnknownBlipTransform>(std::move(name), std::move(xml)));
  }
}

// Collects the picture's bytes, effects and extensions in parts and builds the blip from them at
// the end. Children other than extLst go to ReadBlipTransform, even those with an unknown tag.
IBlip TDrawingMLReader::ReadBlip() {
  TBlipParts parts;
  parts.CompressionState = CompressionStateOfName(Text(u"cstate"));
  const std::u16string embed = c_.RelationshipAttribute(u"embed");
  parts.Data = ReadEmbeddedPart(embed, parts.ContentType, parts.Target);
  // Traced only when the relationship names a real target whose bytes are absent; a picture
  // without embed or with a NULL target passes silently.
  if (!embed.empty() && parts.Data.empty() && !parts.Target.empty() && parts.Target != u"NULL")
    Trace(u"A picture's bytes are not in the package: \"" + embed + u"\" (" + parts.Target + u")");
  std::unique_ptr<TBlipTransformList> transforms;
  std::unique_ptr<TBlipPhotoLayer> layer;
  static const TTagSwitch kChildren{T::extLst, T::alphaModFix, T::clrChange};
  static const TTagSwitch kExt{T::ext};
  static const TTagSwitch kImageProperties{T::a14_imgProps};
  static const TTagSwitch kLayer{T::a14_imgLayer};
  static const TTagSwitch kSvg{T::asvg_svgBlip};
  c_.ChildTags(kChildren, [&](int32_t child) {
    if (child != T::extLst) {
      ReadBlipTransform(transforms, child);
      return;
    }
    c_.ChildTags(kExt, [&](int32_t ext) {
      // A child that is no ext gets an empty uri and so ends up in the last branch, kept as XML.
      const std::u16string uri(ext == T::ext ? Text(u"uri") : std::u16string_view());
      if (uri == kImagePropertiesUri) {
        c_.ChildTags(kImageProperties, [&](int32_t props) {
          if (props != T::a14_imgProps) {
            c_.Skip();
            return;
          }
          c_.ChildTags(kLayer, [&](int32_t layerName) {
            if (layerName != T::a14_imgLayer) {
              c_.Skip();
              return;
            }
            std::u16string contentType, target;
            // embed is read before the walk below leaves the layer element for its effects.
            TBytes bytes = ReadEmbeddedPart(c_.RelationshipAttribute(u"embed"), contentType, target);
            std::unique_ptr<TBlipTransformList> effects;
            c_.ChildTags(kChildren, [&](int32_t effect) {
              // Inside a layer an extLst is kept whole as one unknown effect, unlike the picture's
              // own extLst, whose entries are looked at one by one.
              if (effect == T::extLst) {
                std::u16string name = c_.LocalName();
                std::u16string xml = c_.OuterXml();
                effects = TBlipTransformList::Append(
                    std::move(effects),
                    std::make_unique<TUnknownBlipTransform>(std::move(name), std::move(xml)));
              } else {
                ReadBlipTransform(effects, effect);
              }
            });
            // The last layer wins.
            layer = std::make_unique<TBlipPhotoLayer>(std::move(bytes), std::move(target),
                                                      std::move(contentType), std::move(effects));
          });
        });
      } else if (uri == kSvgBlipUri) {
        c_.ChildTags(kSvg, [&](int32_t svg) {
          if (svg == T::asvg_svgBlip)
            parts.SvgBlip.Data = ReadEmbeddedPart(c_.RelationshipAttribute(u"embed"),
                                                  parts.SvgBlip.ContentType, parts.SvgBlip.Target);
          // Reading the related part does not move the cursor, so an svgBlip needs this Skip as
          // much as an unknown child does.
          c_.Skip();
        });
      } else {
        parts.ExtensionXml.push_back(c_.OuterXml());
      }
    });
  });
  // parts only borrows these two. The locals own them and free them when this method returns, so
  // they must live until CreateBlipEx is done.
  parts.Transforms = transforms.get();
  parts.PhotoLayer = layer.get();
  return TBlip::CreateBlipEx(std::move(parts));
}

void TDrawingMLReader::ReadFillStyleList(TFillStyleList& list) {
  c_.ChildTags(FillTags(), [&](int32_t) {
    IFillStyle fill;
    if (!ReadFill(fill)) {
      c_.Skip();
      return;
    }
    // A fill element that gave a null pointer is not added; ReadFill has consumed it already, so
    // only elements that are no fill need the Skip above.
    if (fill) list.Add(std::move(fill));
  });
}

// ---------------------------------------------------------------- lines and effects

ILineStyle TDrawingMLReader::ReadLineStyle() {
  TLineStyleProps props;
  // A width past 32 bits is no width.
  if (const std::optional<int64_t> w = NullableLength(u"w"); w && *w >= INT32_MIN && *w <= INT32_MAX)
    props.Width = static_cast<int32_t>(*w);
  static const TTagSwitch kPenAlignments{T::in, T::ctr};
  // The pen alignment is set only for the two known words; otherwise props keeps its own default.
  const int32_t algn = kPenAlignments(Text(u"algn"));
  if (algn == T::in) props.PenAlignment = TPenAlignment::Inset;
  if (algn == T::ctr) props.PenAlignment = TPenAlignment::Center;
  props.LineCap = LineCapOfName(std::u16string(Text(u"cap")));
  props.CompoundLineType = CompoundLineTypeOfName(std::u16string(Text(u"cmpd")));
  IFillStyle fill;
  std::vector<std::u16string> kept;
  static const TTagSwitch kChildren{T::prstDash, T::round_, T::bevel, T::miter, T::headEnd, T::tailEnd};
  c_.ChildTags(kChildren, [&](int32_t child) {
    // Must come first. Fill tags are not in kChildren, so a fill arrives here as an unknown child
    // and would otherwise end up in kept as raw XML.
    if (ReadFill(fill)) return;
    if (child == T::prstDash) {
      props.Dashing = LineDashingOfName(std::u16string(Text(u"val")));
      c_.Skip();
    } else if (child == T::round_ || child == T::bevel || child == T::miter) {
      props.LineJoin = child == T::round_  ? TLineJoin::Round
                       : child == T::bevel ? TLineJoin::Bevel
                                           : TLineJoin::Miter;
      // Drops the limit of an earlier miter, so a later round or bevel does not carry it. For a
      // miter, lim="800000" gives 8.
      props.MiterLimit.reset();
      if (child == T::miter) props.MiterLimit = NullableFraction(u"lim");
      c_.Skip();
    } else if (child == T::headEnd || child == T::tailEnd) {
      (child == T::headEnd ? props.HeadArrow : props.TailArrow) = TLineArrow::Create(
          LineEndOfName(Text(u"type")), LineEndSizeOfName(Text(u"len")), LineEndSizeOfName(Text(u"w")));
      c_.Skip();
    } else {
      // custDash, extLst and the like are kept as they are.
      kept.push_back(c_.OuterXml());
    }
  });
  return TLineStyle::CreateLineStyle(std::move(fill), props, std::move(kept));
}

// Returns null when the element has no children at all. An unknown child is skipped but still sets
// any, so a list of such children comes back empty and not null.
std::unique_ptr<TEffectList> TDrawingMLReader::ReadEffectList() {
  auto list = std::make_unique<TEffectList>();
  bool any = false;
  // Walks the children of the current effect and so moves the cursor. Callers put the attributes
  // in locals first, because C++ does not fix the order in which the arguments of one call are
  // evaluated.
  const auto color = [&]() { return ReadColor().value_or(TDrawingColor::EmptyColor()); };
  static const TTagSwitch kChildren{T::blur,      T::fillOverlay, T::glow,       T::innerShdw,
                                    T::outerShdw, T::prstShdw,    T::reflection, T::softEdge};
  c_.ChildTags(kChildren, [&](int32_t child) {
    any = true;
    if (child == T::blur) {
      list->Blur = std::make_unique<TBlurEffect>(Length(u"rad", 0), Bool(u"grow", true));
      c_.Skip();
    } else if (child == T::fillOverlay) {
      const TOverlayBlendMode blend = OverlayBlendModeOfName(std::u16string(Text(u"blend")));
      IFillStyle fill;
      // The last fill element decides. If it cannot be read, fill is null and an overlay set by an
      // earlier fillOverlay is dropped as well.
      c_.ChildTags(FillTags(), [&](int32_t) {
        if (!ReadFill(fill)) c_.Skip();
      });
      // No fill, no overlay.
      if (fill)
        list->FillOverlay = std::make_unique<TFillOverlayEffect>(fill, blend);
      else
        list->FillOverlay.reset();
    } else if (child == T::glow) {
      const int64_t radius = Length(u"rad", 0);
      list->Glow = std::make_unique<TGlowEffect>(color(), radius);
    } else if (child == T::innerShdw) {
      const int64_t blur = Length(u"blurRad", 0), dist = Length(u"dist", 0);
      const double dir = Angle(u"dir", 0);
      list->InnerShadow = std::make_unique<TInnerShadowEffect>(color(), blur, dist, dir);
    } else if (child == T::outerShdw) {
      const int64_t blur = Length(u"blurRad", 0), dist = Length(u"dist", 0);
      // A shadow without these attributes keeps the shape's size and is not skewed: sx and sy fall
      // back to 1, kx and ky to 0.
      const double dir = Angle(u"dir", 0), sx = Fraction(u"sx", 1), sy = Fraction(u"sy", 1);
      const double kx = Angle(u"kx", 0), ky = Angle(u"ky", 0);
      const TDrawingRectAlign algn =
          DrawingRectAlignOfName(std::u16string(Text(u"algn")), TDrawingRectAlign::Bottom);
      const bool rotate = Bool(u"rotWithShape", true);
      list->OuterShadow =
          std::make_unique<TOuterShadowEffect>(color(), blur, dist, dir, sx, sy, kx, ky, algn, rotate);
    } else if (child == T::prstShdw) {
      const TPresetShadowEffectType preset = PresetShadowOfName(std::u16string(Text(u"prst")));
      const int64_t dist = Length(u"dist", 0);
      const double dir = Angle(u"dir", 0);
      list->PresetShadow = std::make_unique<TPresetShadowEffect>(color(), preset, dist, dir);
    } else if (child == T::reflection) {
      // Without attributes the reflection fades from opaque at its start (alpha 1 at position 0)
      // to clear at its end (alpha 0 at position 1), with a fade direction of 90 degrees.
      auto e = std::make_unique<TReflectionEffect>();
      e->BlurRadius = Length(u"blurRad", 0);
      e->StartAlpha = Fraction(u"stA", 1);
      e->StartPosition = Fraction(u"stPos", 0);
      e->EndAlpha = Fraction(u"endA", 0);
      e->EndPosition = Fraction(u"endPos", 1);
      e->Distance = Length(u"dist", 0);
      e->Direction = Angle(u"dir", 0);
      e->FadeDirection = Angle(u"fadeDir", 90);
      e->ScaleX = Fraction(u"sx", 1);
      e->ScaleY = Fraction(u"sy", 1);
      e->SkewX = Angle(u"kx", 0);
      e->SkewY = Angle(u"ky", 0);
      e->Alignment = DrawingRectAlignOfName(std::u16string(Text(u"algn")), TDrawingRectAlign::Bottom);
      e->RotateWithShape = Bool(u"rotWithShape", true);
      list->Reflection = std::move(e);
      c_.Skip();
    } else if (child == T::softEdge) {
      list->SoftEdges = std::make_unique<TSoftEdgesEffect>(Length(u"rad", 0));
      c_.Skip();
    } else {
      c_.Skip();
    }
  });
  return any ? std::move(list) : nullptr;
}

// Has external linkage, unlike the tag sets above, so other code can test for the same elements. A
// tag added here needs a branch in ReadEffectElement, or it is skipped there.
const TTagSwitch& DrawingEffectElementTags() {
  static const TTagSwitch s{T::effectLst, T::effectDag, T::scene3d, T::sp3d};
  return s;
}

// Only effectLst is taken apart; effectDag, scene3d and sp3d are stored as XML. OuterXml consumes
// those, so Skip is left for other elements.
void TDrawingMLReader::ReadEffectElement(TEffectStyle& style) {
  const int32_t kind = c_.Tag(DrawingEffectElementTags());
  if (kind == T::effectLst) {
    // Must run before GetEffectProperties is dereferenced. The list set next is null for an
    // effectLst without children.
    style.EnsureEffectProperties();
    style.GetEffectProperties()->SetEffectList(ReadEffectList());
  } else if (kind == T::effectDag) {
    style.EnsureEffectProperties();
    style.GetEffectProperties()->SetEffectContainer(std::make_unique<TEffectContainer>(c_.OuterXml()));
  } else if (kind == T::scene3d) {
    style.SetScene3D(c_.OuterXml());
  } else if (kind == T::sp3d) {
    style.SetShape3D(c_.OuterXml());
  } else {
    c_.Skip();
  }
}

}  // namespace workbook
