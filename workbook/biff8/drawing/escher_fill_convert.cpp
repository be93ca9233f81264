/*
 * Translates fills, lines, shadows and text-box settings between an escher property table and the
 * DrawingML style objects. Reading begins at GetEscherFill, which picks a builder by fill type;
 * the builders decode colours through DecodeEscherColor, and a colour may refer back to another
 * property of the same table. Gradients also pass through ShadeColorsToStops, whose direction
 * flags must agree with what the gradient writer stores. Writing splits a colour into its value
 * and a separate opacity property. SetEscherFill also keeps the given fill in the table, and a
 * later GetEscherFill returns a clone of it instead of decoding.
 */
#include "workbook/biff8/drawing/escher_fill_convert.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/graphics.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/styles/drawing_fills.h"
#include "workbook/styles/palette.h"

namespace workbook {

using namespace escher_props;

namespace {

// Bounds chains of colours that refer to each other. A fill colour naming the line colour while
// the line colour names the fill colour would otherwise recurse without end; past this depth the
// colour is empty.
constexpr int32_t kMaxColorDepth = 20;

// Red is in the low byte, so 0x0000FF is red; the top byte is ignored.
TDrawingColor Rgb(uint32_t v) {
  return TDrawingColor::FromRgb(static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                static_cast<uint8_t>(v >> 16));
}

TDrawingColor WithAlpha(const TDrawingColor& c, double opacity) {
  // Full opacity adds no transform, so opaque colours stay as they were.
  if (opacity >= 1.0) return c;
  return TDrawingColor::AddTransforms(c, {TColorTransform::Create(TColorTransformType::Alpha, opacity)});
}

// The system colours by escher system index 0..19.
constexpr TSystemColor kSystemColors[20] = {7,  30, 23, 15, 16, 11, 4,  8,  9,  10,
                                            14, 19, 20, 21, 22, 26, 27, 28, 29, 2};

TUIColor Resolve(const TDrawingColor& c, const IWorkbookColors* colors) {
  try {
    return c.ToUIColor(colors);
  } catch (const std::exception&) {
    // A colour that cannot be converted becomes Empty, which callers test instead of catching.
    return TUIColor::Empty();
  }
}

uint8_t Clamp8(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

TDrawingColor DecodeSystemIndex(const TEscherOPTRecord* opt, uint32_t value, const IWorkbookColors* colors,
                                int32_t depth) {
  if (depth > kMaxColorDepth) return TDrawingColor::EmptyColor();
  // The low byte names the base colour, bits 8 to 11 an operation on it, bits 16 to 23 the operand
  // p, and bits 13 and 14 two inversions applied afterwards.
  const uint32_t b0 = value & 0xFF;
  TDrawingColor color = TDrawingColor::EmptyColor();
  if (b0 <= 20)
    color = b0 < 20 ? TDrawingColor::FromSystemColor(kSystemColors[b0]) : TDrawingColor::EmptyColor();
  // Bit 15 sets mid grey, but a case of the switch below that matches still replaces it.
  if (value & 0x8000) color = TDrawingColor::FromRgb(128, 128, 128);
  // Reads another property of the same table together with its opacity. The depth grows by one
  // here, which is what makes kMaxColorDepth work. An opacityId of 0 means opaque, and without a
  // table the default colour is used.
  const auto prop = [&](int32_t id, uint32_t def, int32_t opacityId) {
    if (!opt) return Rgb(def);
    const double opacity = opacityId ? opt->GetFixed(opacityId, 1.0) : 1.0;
    return GetEscherColorProperty(*opt, id, def, opacity, colors, true, depth + 1);
  };
  switch (b0) {
    case 0xF0:
    case 0xF7:
      color = prop(FillColor, 0, FillOpacity);
      break;
    case 0xF1:
      // Follows the line colour while the line is on, and falls back to the fill colour when it is
      // off.
      if (opt && opt->GetFlag(LineFlags, 0x08, true))
        color = prop(LineColor, 0x808080, LineOpacity);
      else
        color = prop(FillColor, 0, FillOpacity);
      break;
    case 0xF2:
      color = prop(LineColor, 0, LineOpacity);
      break;
    case 0xF3:
      color = prop(ShadowColor, 0, ShadowOpacity);
      break;
    case 0xF5:
      color = prop(FillBackColor, 0, FillBackOpacity);
      break;
    case 0xF6:
      color = prop(LineBackColor, 0, 0);
      break;
    case 0xFF:
      color = TDrawingColor::FromRgb(static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                                     static_cast<uint8_t>(value >> 24));
      break;
    default:
      break;
  }
  const uint32_t modifier = (value >> 8) & 0x0F;
  const bool invert128 = (value & 0x4000) != 0, invert = (value & 0x2000) != 0;
  // An unmodified colour is returned as it is, so a system colour stays one. A modified colour has
  // to become plain RGB, and one that cannot be resolved is left unmodified.
  if (modifier == 0 && !invert128 && !invert) return color;
  const TUIColor ui = Resolve(color, colors);
  if (ui.IsEmpty()) return color;
  const int64_t p = (value >> 16) & 0xFF;
  int64_t ch[3] = {ui.R(), ui.G(), ui.B()};
  for (int64_t& c : ch) {
    switch (modifier) {
      case 1:
        // Darkens towards black: channel 200 with p = 128 gives 25600 / 255 = 100.
        c = c * p / 255;
        break;
      case 2:
        // Lightens towards white: channel 200 with p = 128 gives 255 - 55 * 128 / 255 = 255 - 27 =
        // 228.
        c = 255 - (255 - c) * p / 255;
        break;
      case 3:
      case 5:
        c = c + p;
        break;
      case 4:
        c = c - p;
        break;
      case 6:
        // A threshold: the channel becomes 0 below p and 255 from p on.
        c = c < p ? 0 : 255;
        break;
      default:
        break;
    }
    // The clamp must come before the inversions, which expect 0 to 255. The first moves the
    // channel by half the range, 200 to 72 and 10 to 138; the second mirrors it, 72 to 183.
    c = Clamp8(c);
    if (invert128) c = (c - 128 + 256) % 256;
    if (invert) c = 255 - c;
  }
  // The transforms are carried over so that an opacity added by prop is not lost with the base
  // colour.
  return TDrawingColor::WithTransforms(TDrawingColor::FromRgb(Clamp8(ch[0]), Clamp8(ch[1]), Clamp8(ch[2])),
                                       color.Transforms());
}

}  // namespace

TDrawingColor DecodeEscherColor(const TEscherOPTRecord* opt, uint32_t value, const IWorkbookColors* colors,
                                bool blackOrWhite, int32_t depth) {
  uint32_t flags = value >> 24;
  // A top byte of 0xFF counts as no flags, so 0xFFFFFFFF decodes as plain white and not as an
  // index.
  if (flags == 0xFF) flags = 0;
  if (flags & 0x01) return Rgb(value);
  if (flags & 0x08) {
    // Index ranges: 0 to 7 fixed colours, 8 to 63 the palette, 64 to 80 system colours. Anything
    // higher becomes white or black, as blackOrWhite says.
    const uint32_t d = value & 0xFFFF;
    if (d <= 7) return TDrawingColor::FromLegacyColorIndex(static_cast<int32_t>(d));
    if (d <= 63) {
      // The workbook's palette counts from 1 and the default palette from 0: index 8 asks for
      // entry 1 here and entry 0 below.
      if (colors) return TDrawingColor::FromUIColor(colors->GetPaletteColor(static_cast<int32_t>(d) - 7));
      return TDrawingColor::FromUIColor(DefaultPalette().GetColor(static_cast<int32_t>(d) - 8));
    }
    if (d <= 80) return TDrawingColor::FromBiffSystemIndex(static_cast<int32_t>(d));
    return blackOrWhite ? TDrawingColor::FromRgb(255, 255, 255) : TDrawingColor::FromRgb(0, 0, 0);
  }
  if (flags & 0x10) return DecodeSystemIndex(opt, value, colors, depth);
  return Rgb(value);
}

TDrawingColor GetEscherColorProperty(const TEscherOPTRecord& opt, int32_t id, uint32_t defaultValue,
                                     double opacity, const IWorkbookColors* colors, bool blackOrWhite,
                                     int32_t depth) {
  // A missing property yields the default, which runs through the same decoding, so a default may
  // use the flag byte too.
  const uint32_t value = static_cast<uint32_t>(opt.GetValue(id, static_cast<int32_t>(defaultValue)));
  return WithAlpha(DecodeEscherColor(&opt, value, colors, blackOrWhite, depth), opacity);
}

uint32_t EncodeEscherColor(const IWorkbookColors* colors, TSystemColor fallback, const TDrawingColor& color) {
  if (color.ColorType() == TDrawingColorType::System) {
    int32_t index = TDrawingColor::SystemColorToBiffIndex(color.System());
    // A system colour with no BIFF index takes the fallback's. The mask keeps a negative index
    // from overwriting the flag byte.
    if (index < 0) index = TDrawingColor::SystemColorToBiffIndex(fallback);
    return 0x08000000u | (static_cast<uint32_t>(index) & 0xFFFFFFu);
  }
  const TUIColor ui = Resolve(color, colors);
  // An unresolvable colour is written as 0, which reads back as black. Otherwise red goes into the
  // low byte: (255, 128, 0) becomes 0x0080FF. Alpha is not stored here; fills write it to an
  // opacity property.
  if (ui.IsEmpty()) return 0;
  return uint32_t(ui.R()) | (uint32_t(ui.G()) << 8) | (uint32_t(ui.B()) << 16);
}

void SetEscherColorProperty(TEscherOPTRecord& opt, const IWorkbookColors* colors, int32_t id,
                            TSystemColor fallback, const TDrawingColor& color) {
  opt.SetValue(id, static_cast<int32_t>(EncodeEscherColor(colors, fallback, color)), std::nullopt);
}

// ---- escher fills as DrawingML fills

namespace {

bool GetFilled(const TEscherOPTRecord& opt, bool filledDefault) {
  return opt.GetFlag(FillFlags, 0x10, filledDefault);
}

IShapeFill GetSolidFill(const TEscherOPTRecord& opt, const IWorkbookColors* colors, bool filled) {
  const TDrawingColor c =
      GetEscherColorProperty(opt, FillColor, 0xFFFFFF, opt.GetFixed(FillOpacity, 1.0), colors, true);
  return TShapeFill::CreateShapeFill(filled, TSolidFill::CreateFillStyle(c));
}

IShapeFill GetPatternFill(const TEscherOPTRecord& opt, const IWorkbookColors* colors, bool filled) {
  const TDrawingColor fore =
      GetEscherColorProperty(opt, FillColor, 0xFFFFFF, opt.GetFixed(FillOpacity, 1.0), colors, true);
  const TDrawingColor back =
      GetEscherColorProperty(opt, FillBackColor, 0xFFFFFF, opt.GetFixed(FillBackOpacity, 1.0), colors, true);
  return TShapeFill::CreateShapeFill(filled, std::make_shared<TPatternFill>(fore, back, 1));
}

std::u16string ContentTypeOf(TXlsImgType type) {
  switch (type) {
    case TXlsImgType::Emf:
      return u"image/x-emf";
    case TXlsImgType::Wmf:
      return u"image/x-wmf";
    case TXlsImgType::Jpeg:
      return u"image/jpeg";
    case TXlsImgType::Png:
      return u"image/png";
    case TXlsImgType::Bmp:
      return u"image/bmp";
    case TXlsImgType::Pict:
      return u"image/pict";
    case TXlsImgType::Tiff:
      return u"image/tiff";
    case TXlsImgType::Gif:
      return u"image/gif";
    case TXlsImgType::Svg:
      return u"image/svg+xml";
    default:
      // An empty string tells GetPictureFill that the picture cannot be used.
      return {};
  }
}

// Patterns and textures repeat their picture; every other picture fill stretches it over the shape.
std::unique_ptr<TBlipFillMode> GetBlipFillMode(int32_t fillType) {
  if (fillType == 1 || fillType == 2) return std::make_unique<TBlipFillTile>();
  return std::make_unique<TBlipFillStretch>(TDrawingRelativeRect::Empty());
}

IShapeFill GetPictureFill(const TEscherOPTRecord& opt, const IWorkbookColors* colors, bool filled) {
  // Every failure returns this unfilled NoFill, whatever the table's filled flag says.
  IShapeFill empty = TShapeFill::CreateShapeFill(false, TNoFill::CreateFillStyle());
  TMemoryStream stream;
  TXlsImgType type = TXlsImgType::Unknown;
  try {
    opt.GetImageData(stream, type, FillBlip);
  } catch (const std::exception&) {
    // Unreadable image data is treated like a missing picture, so one bad fill does not stop the
    // drawing.
    type = TXlsImgType::Unknown;
  }
  const std::u16string contentType = ContentTypeOf(type);
  if (contentType.empty() || stream.GetSize() <= 0) {
    // A fill picture of a type no content type names: an empty fill rather than a failed drawing.
    if (type != TXlsImgType::Unknown || stream.GetSize() > 0)
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"A fill picture of an unknown type was left out.", u"drawing"));
    return empty;
  }
  TBytes bytes = stream.Bytes();
  const int32_t fillType = opt.GetValue(FillType, 0);
  if (fillType == 1) {
    // A pattern's bitmap in the pattern's two colours.
    const double opacity = opt.GetFixed(FillOpacity, 1.0);
    const TUIColor fore =
        Resolve(GetEscherColorProperty(opt, FillColor, 0xFFFFFFFF, opacity, colors, true), colors);
    const TUIColor back =
        Resolve(GetEscherColorProperty(opt, FillBackColor, 0xFFFFFFFF, opacity, colors, true), colors);
    bytes = RecolorPattern(bytes, back, fore);
  }
  std::unique_ptr<TBlipTransformList> transforms = opt.GetFillTransforms();
  TBlipParts parts;
  parts.Data = std::move(bytes);
  parts.ContentType = contentType;
  // The parts hold a plain pointer into transforms, which must therefore stay in scope until the
  // blip is created.
  parts.Transforms = transforms.get();
  parts.BlipStorePosition = opt.GetBlipPosition(FillBlip);
  return TShapeFill::CreateShapeFill(
      filled, TBlipFill::CreateFillStyle(0, true, TBlip::CreateBlipFull(std::move(parts)), std::nullopt,
                                         GetBlipFillMode(fillType)));
}

void SwapColors(TShadeStopsInput& in) {
  // Colours and opacities must move together, or each end would fade with the other's opacity.
  std::swap(in.Color1, in.Color2);
  std::swap(in.Opacity1, in.Opacity2);
}

IShapeFill GetGradientFill(const TEscherOPTRecord& opt, const IWorkbookColors* colors, bool filled) {
  const int32_t fillType = opt.GetValue(FillType, 0);
  TShadeStopsInput in;
  in.Opacity1 = opt.GetFixed(FillOpacity, 1.0);
  in.Opacity2 = opt.GetFixed(FillBackOpacity, 1.0);
  in.Color1 = GetEscherColorProperty(opt, FillColor, 0xFFFFFF, in.Opacity1, colors, true);
  in.Color2 = GetEscherColorProperty(opt, FillBackColor, 0xFFFFFF, in.Opacity2, colors, true);
  const bool path = fillType == 5 || fillType == 6;
  double angle = path ? 0.0 : opt.GetFixed(FillAngle, 0.0);
  while (angle <= -360) angle += 360;
  while (angle >= 360) angle -= 360;
  // With a linear fill at angle 0, focus 0 gives Middle 1, which is set to 0 and turns Swap off:
  // first colour to second. Focus 100 gives Middle 0 with Swap still on: the other way round.
  // Focus 50 gives Middle 0.5, a gradient mirrored at its centre. A negative focus is moved up by
  // 100 and flips both flags.
  double focus = std::clamp<double>(opt.GetValue(FillFocus, 0), -100, 100);
  in.Swap = !path;
  if (focus < 0) {
    focus += 100;
    in.Swap = !in.Swap;
    in.Negative = !in.Negative;
  }
  in.Middle = 1 - focus / 100;
  if (in.Middle >= 1) {
    in.Middle = 0;
    in.Swap = !in.Swap;
  }
  // A negative angle reverses the direction once more, so this must follow the focus steps and
  // precede the colour swap.
  if (angle < 0) in.Swap = !in.Swap;
  if (in.Swap) SwapColors(in);
  std::unique_ptr<TDrawingGradientDef> def;
  if (path) {
    // Right and bottom are the complements of left and top, so the inner rectangle shrinks to a
    // point: 0.5 and 0.5 put it in the middle.
    const double l = opt.GetFixed(FillToLeft, 0), t = opt.GetFixed(FillToTop, 0);
    def = std::make_unique<TDrawingPathGradient>(
        NullableTDrawingRelativeRect::FromValue(TDrawingRelativeRect::Create(l, t, 1 - l, 1 - t)),
        TDrawingPathType::Rect);
  } else {
    def = std::make_unique<TDrawingLinearGradient>(-90 - angle, fillType == 7);
  }
  in.ShadeColors = opt.GetComplex(FillShadeColors);
  in.Alphas = opt.ShadeAlphas;
  std::vector<TDrawingGradientStop> stops = ShadeColorsToStops(&opt, in, colors);
  return TShapeFill::CreateShapeFill(
      filled, TGradientFill::CreateFillStyle(NullableTDrawingRelativeRect{}, true, TDrawingTileFlip::XY,
                                             std::move(stops), std::move(def)));
}

TDrawingGradientStop Stop(double position, const TDrawingColor& color) {
  return TDrawingGradientStop::Create(std::clamp(position, 0.0, 1.0), color);
}

// A gradient begins at 0 and ends at 1: the end colours stand in where the shade colours stop short.
void AddEndStops(std::vector<TDrawingGradientStop>& stops, const TDrawingColor& first,
                 const TDrawingColor& last) {
  // The order makes back() valid below: an empty list has received its first stop by then.
  if (stops.empty() || stops.front().Position() != 0) stops.insert(stops.begin(), Stop(0, first));
  if (stops.back().Position() != 1) stops.push_back(Stop(1, last));
}

// The stops in the other direction: reversed order, every position p at 1 - p.
void ReverseStops(std::vector<TDrawingGradientStop>& stops) {
  std::reverse(stops.begin(), stops.end());
  for (TDrawingGradientStop& s : stops) s = Stop(1 - s.Position(), s.Color());
}

// n stops become 2n - 1: the gradient squeezed into [0, x] backwards and into [x, 1] forwards.
void MirrorStops(std::vector<TDrawingGradientStop>& stops, double x) {
  const size_t count = stops.size();
  if (count == 0) return;
  // Two stops A at 0 and B at 1 with x = 0.5 become B at 0, A at 0.5, B at 1. The last turn of the
  // loop writes the middle slot twice with the same stop, which is why there are 2n - 1 and not
  // 2n.
  std::vector<TDrawingGradientStop> mirrored(2 * count - 1);
  for (size_t i = 0; i < count; ++i) {
    const TDrawingGradientStop& s = stops[count - 1 - i];
    mirrored[i] = Stop((1 - s.Position()) * x, s.Color());
    mirrored[2 * count - 2 - i] = Stop(x + s.Position() * (1 - x), s.Color());
  }
  stops = std::move(mirrored);
}

}  // namespace

std::vector<TDrawingGradientStop> ShadeColorsToStops(const TEscherOPTRecord* opt, const TShadeStopsInput& in,
                                                     const IWorkbookColors* colors) {
  const std::vector<uint8_t>& b = in.ShadeColors;
  // Entries of eight bytes follow a six-byte header, so 22 bytes hold 2. The number comes from the
  // size and not from the header, which keeps reads inside the buffer; shorter data gives no
  // stops.
  const int64_t n = b.size() >= 6 ? static_cast<int64_t>((b.size() - 6) / 8) : 0;
  std::vector<TDrawingGradientStop> stops;
  for (int64_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(6 + 8 * i);
    const uint32_t value = rtl::LoadLE<uint32_t>(b.data() + at);
    double alpha = 1.0;
    // Separate alphas count only when there is one per stop. Otherwise the opacity runs evenly
    // between the two ends, and a single stop stays opaque.
    if (static_cast<int64_t>(in.Alphas.size()) == n)
      alpha = in.Alphas[static_cast<size_t>(i)] / 255.0;
    else if (n > 1)
      alpha = in.Opacity1 + (in.Opacity2 - in.Opacity1) * static_cast<double>(i) / static_cast<double>(n - 1);
    // The stop's place is a 16.16 fraction: its middle two bytes are enough.
    const double position = rtl::LoadLE<uint16_t>(b.data() + at + 5) / 256.0;
    // For a place of 0x00008000 the middle two bytes read as 128, and 128 / 256 = 0.5.
    stops.push_back(Stop(position, WithAlpha(DecodeEscherColor(opt, value, colors, true), alpha)));
  }
  // The caller has already exchanged the colours when Swap is set, so they are exchanged back for
  // the unreversed list. With A then B in the table this gives A at 0 and B at 1, and ReverseStops
  // turns it into B at 0 and A at 1.
  AddEndStops(stops, in.Swap ? in.Color2 : in.Color1, in.Swap ? in.Color1 : in.Color2);
  if (in.Swap) ReverseStops(stops);
  // A Middle of 0 means no mirroring. With Middle 0.7 the mirror point is 0.7 when Negative and
  // Swap differ and 0.3 when they are equal. This runs after the reversal, as it works on the
  // final direction.
  if (in.Middle > 0 && in.Middle < 1)
    MirrorStops(stops, (in.Negative != in.Swap) ? in.Middle : 1 - in.Middle);
  return stops;
}

IShapeFill GetEscherFill(const TEscherOPTRecord& opt, const IWorkbookColors* colors, bool filledDefault,
                         bool force) {
  // A fill kept by SetEscherFill wins over the properties, and the clone protects it from changes
  // by the caller.
  if (opt.ShapeFill) return opt.ShapeFill->Clone();
  // Null means that the table says nothing about a fill, which differs from an unfilled shape;
  // force asks for the defaults instead.
  if (!force && !opt.HasProperty(FillType) && !opt.HasProperty(FillColor)) return nullptr;
  const bool filled = GetFilled(opt, filledDefault);
  switch (opt.GetValue(FillType, 0)) {
    case 1:
      // A pattern without picture data is still drawn from its two colours.
      if (!opt.GetComplex(FillBlip).empty()) return GetPictureFill(opt, colors, filled);
      return GetPatternFill(opt, colors, filled);
    case 2:
    case 3:
      return GetPictureFill(opt, colors, filled);
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return GetGradientFill(opt, colors, filled);
    default:
      return GetSolidFill(opt, colors, filled);
  }
}

// ---- DrawingML into the table

void SetEscherFlagBit(TEscherOPTRecord& opt, bool on, int32_t id, int32_t bit) {
  // A missing flag reads as the opposite of what is wanted, so it is written explicitly instead of
  // being left to a default.
  const bool current = opt.GetFlag(id, 1 << bit, !on);
  if (on && !current) {
    // Each flag has a partner 16 bits higher, set in both directions: bit 4 on writes 0x100010,
    // and bit 4 off clears 0x10 but still sets 0x100000.
    opt.SetFlags(id, 0x10001 << bit, false, true);
  } else if (!on && current) {
    const int32_t v = (opt.GetValue(id, 0) & ~(1 << bit)) | (0x10000 << bit);
    opt.SetValue(id, v, std::nullopt);
  }
}

std::vector<uint8_t> StopsToShadeColors(const std::vector<TDrawingGradientStop>& stops,
                                        const IWorkbookColors* colors, TSystemColor fallback, bool reversed) {
  const size_t n = stops.size();
  std::vector<uint8_t> b(6 + 8 * n, 0);
  const auto put32 = [&](size_t at, uint32_t v) { rtl::StoreLE<uint32_t>(b.data() + at, v); };
  // This is the layout that ShadeColorsToStops reads: the count twice, the entry size 8, then a
  // colour and a fixed-point place per stop. Three stops take 6 + 24 = 30 bytes.
  rtl::StoreLE<uint16_t>(b.data(), static_cast<uint16_t>(n));
  rtl::StoreLE<uint16_t>(b.data() + 2, static_cast<uint16_t>(n));
  b[4] = 8;
  for (size_t i = 0; i < n; ++i) {
    const TDrawingGradientStop& s = reversed ? stops[n - 1 - i] : stops[i];
    put32(6 + 8 * i, EncodeEscherColor(colors, fallback, s.Color()));
    // Reversing changes both the order and the places, so the entries keep rising from 0 to 1.
    const double position = reversed ? 1 - s.Position() : s.Position();
    put32(10 + 8 * i, static_cast<uint32_t>(TEscherOPTRecord::FloatToFixed(position)));
  }
  return b;
}

std::vector<uint8_t> StopsToAlphas(const std::vector<TDrawingGradientStop>& stops) {
  std::vector<uint8_t> alphas;
  for (const TDrawingGradientStop& s : stops) {
    // Each stop gets one byte, opaque by default, because the reader ignores the list unless its
    // length matches the stops. An alpha of 0.5 is 127.5, rounded to 128; with several alpha
    // transforms the last one counts.
    uint8_t a = 255;
    for (const TColorTransform& t : s.Color().Transforms())
      if (t.Kind == TColorTransformType::Alpha)
        a = static_cast<uint8_t>(std::nearbyint(std::clamp(t.Value, 0.0, 1.0) * 255.0));
    alphas.push_back(a);
  }
  return alphas;
}

namespace {

void SetOpacityFromTransforms(TEscherOPTRecord& opt, const TDrawingColor& color, bool back) {
  // A colour without an alpha transform writes nothing, so the opacity property stays as it
  // stands.
  for (const TColorTransform& t : color.Transforms())
    if (t.Kind == TColorTransformType::Alpha)
      opt.SetFixed(back ? FillBackOpacity : FillOpacity, t.Value, 1.0);
}

// The colour without its alpha transforms (the opacity goes into its own property).
TDrawingColor Opaque(const TDrawingColor& c) {
  std::vector<TColorTransform> kept;
  for (const TColorTransform& t : c.Transforms())
    if (t.Kind != TColorTransformType::Alpha) kept.push_back(t);
  return TDrawingColor::WithTransforms(c, kept);
}

}  // namespace

void SetEscherGradientFill(TEscherOPTRecord& opt, const TFillStyle& fill, const IWorkbookColors* colors,
                           TSystemColor fallback) {
  const auto* g = dynamic_cast<const TGradientFill*>(&fill);
  if (!g) return;
  // Cleared first, because the list is filled again only for more than two stops.
  opt.ShadeAlphas.clear();
  // On reading, a focus of 100 reverses a linear gradient whose angle is not negative, and the
  // angle written at the end allows for that. Path gradients start with Swap off and keep their
  // direction.
  opt.SetValue(FillFocus, 100, std::nullopt);
  const std::vector<TDrawingGradientStop>& stops = g->GetStops();
  const auto colours = [&]() {
    if (stops.empty()) return;
    SetEscherColorProperty(opt, colors, FillColor, fallback, Opaque(stops.front().Color()));
    SetOpacityFromTransforms(opt, stops.front().Color(), false);
    SetEscherColorProperty(opt, colors, FillBackColor, fallback, Opaque(stops.back().Color()));
    SetOpacityFromTransforms(opt, stops.back().Color(), true);
    // Two stops are fully described by the two fill colours; the shade list is needed only for the
    // stops between them.
    if (stops.size() > 2) {
      const std::vector<uint8_t> shades = StopsToShadeColors(stops, colors, fallback, false);
      opt.SetComplex(FillShadeColors, &shades);
      opt.ShadeAlphas = StopsToAlphas(stops);
    }
  };
  if (const auto* path = dynamic_cast<const TDrawingPathGradient*>(g->GetGradient())) {
    if (path->FillToRect.HasValue()) {
      const TDrawingRelativeRect& r = path->FillToRect.Value();
      opt.SetFixed(FillToLeft, r.Left, 0.0);
      // Right and bottom take the left and top values, which reduces the rectangle to a point.
      // GetGradientFill reads left and top alone.
      opt.SetFixed(FillToRight, r.Left, 0.0);
      opt.SetFixed(FillToTop, r.Top, 0.0);
      opt.SetFixed(FillToBottom, r.Top, 0.0);
    }
    colours();
    opt.SetValue(FillType, 5, std::nullopt);
    return;
  }
  const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(g->GetGradient());
  // A fill without a linear definition is written as type 7, the type that reads back as scaled.
  opt.SetValue(FillType, !linear || linear->Scaled ? 7 : 4, std::nullopt);
  colours();
  if (linear) {
    // Angle 0 is stored as 90. Reading gives -90 - 90 = -180 with the stops reversed, which is the
    // same gradient. The modulo keeps the stored angle non-negative, since a negative one would
    // flip the direction.
    opt.SetFixed(FillAngle, PositiveModulo(90 - linear->Angle, 360.0), 0.0);
  }
}

void SetEscherFill(TEscherOPTRecord& opt, const IShapeFill& shapeFill, const ITheme* theme,
                   const IWorkbookColors* colors, TSystemColor fallback, bool filledDefault) {
  IFillStyle fill;
  // Without a shape fill only the filled flag is written, from the default, and the colours in the
  // table stay.
  bool filled = filledDefault;
  if (shapeFill) {
    fill = shapeFill->GetFill(theme);
    filled = shapeFill->GetFilled();
  }
  // Bit 4 is the 0x10 that GetFilled tests.
  SetEscherFlagBit(opt, filled, FillFlags, 4);
  if (fill) {
    if (const auto* solid = dynamic_cast<const TSolidFill*>(fill.get())) {
      SetEscherColorProperty(opt, colors, FillColor, fallback, Opaque(solid->GetColor()));
      SetOpacityFromTransforms(opt, solid->GetColor(), false);
    } else if (fill->Kind() == TFillStyleType::GradientFill) {
      SetEscherGradientFill(opt, *fill, colors, fallback);
    } else if (const auto* blip = dynamic_cast<const TBlipFill*>(fill.get())) {
      // A fill picture already in the table is not replaced, and a blip without data is passed
      // over.
      if (blip->GetBlip() && !blip->GetBlip()->GetData().empty() && !opt.HasProperty(FillBlip)) {
        try {
          // The picture stretched or tiled, with what DrawingML says of it besides.
          opt.SetFillBlip(*blip);
          opt.SetFillTransforms(blip->GetBlip()->GetTransforms());
          opt.SetFillPhotoLayer(blip->GetBlip()->GetPhotoLayer());
          opt.SetFillExtraStrings(blip->GetBlip()->GetExtensionXml());
        } catch (const std::exception&) {
          ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
              u"A fill picture that could not be stored was left out.", u"drawing"));
        }
      }
    }
  }
  // Kept even when no property could express the fill, so that GetEscherFill still returns it in
  // full.
  opt.ShapeFill = shapeFill;
}

void SetEscherLine(TEscherOPTRecord& opt, const IShapeLine& line, const ITheme* theme,
                   const IWorkbookColors* colors, TSystemColor fallback) {
  opt.ShapeLine = line;
  IFillStyle fill = line ? line->GetLineFill(theme) : nullptr;
  if (const auto* solid = dynamic_cast<const TSolidFill*>(fill.get()))
    SetEscherColorProperty(opt, colors, LineColor, fallback, Opaque(solid->GetColor()));
  // The line is on only if it exists, says so, and its fill is not NoFill. Bit 3 is the 0x08 that
  // DecodeSystemIndex tests when a colour refers to the line.
  const bool on = line && line->GetHasLine() && !(fill && fill->Kind() == TFillStyleType::NoFill);
  SetEscherFlagBit(opt, on, LineFlags, 3);
  // Without a line the flag is switched off, and width, dashes and arrows stay as they stand.
  if (!line) return;
  opt.SetValue(LineWidth, line->GetWidth(theme, TLineStyle::DefaultWidth), TLineStyle::DefaultWidth);
  opt.SetValue(LineDashing, static_cast<int32_t>(line->GetDashing(theme)), 0);
  // A missing arrow leaves the three properties of that end untouched.
  if (const std::optional<TLineArrow> head = line->GetHeadArrow(theme)) {
    opt.SetValue(LineStartArrowhead, head->Style, 0);
    opt.SetValue(LineStartArrowLength, head->Length, 1);
    opt.SetValue(LineStartArrowWidth, head->Width, 1);
  }
  if (const std::optional<TLineArrow> tail = line->GetTailArrow(theme)) {
    opt.SetValue(LineEndArrowhead, tail->Style, 0);
    opt.SetValue(LineEndArrowLength, tail->Length, 1);
    opt.SetValue(LineEndArrowWidth, tail->Width, 1);
  }
}

void SetEscherShadow(TEscherOPTRecord& opt, bool on, const TDrawingColor& color, double opacity,
                     const IWorkbookColors* colors, TSystemColor fallback) {
  SetEscherFlagBit(opt, on, ShadowFlags, 1);
  // The opacity comes from its own argument; an alpha transform on the colour is not consulted.
  opt.SetFixed(ShadowOpacity, opacity, std::nullopt);
  SetEscherColorProperty(opt, colors, ShadowColor, fallback, color);
}

void SetEscherTextInsets(TEscherOPTRecord& opt, std::optional<int64_t> left, std::optional<int64_t> top,
                         std::optional<int64_t> right, std::optional<int64_t> bottom, bool explicitMargins) {
  // The mask covers bit 3 and its partner 16 bits higher, so the flag is withdrawn altogether and
  // not set to off.
  if (!explicitMargins) opt.SetValue(TextFlags, opt.GetValue(TextFlags, 0) & ~0x80008, std::nullopt);
  const auto inset = [&](int32_t id, std::optional<int64_t> v, int32_t def) {
    // An unset inset removes the property, which is different from writing 0. The defaults are in
    // EMU, 914400 to the inch: 91440 is a tenth of an inch and 45720 half of that. Values are
    // clamped because the property holds 32 bits.
    if (!v) {
      opt.DeleteProperty(id);
      return;
    }
    opt.SetValue(id, static_cast<int32_t>(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX)), def);
  };
  inset(TextLeft, left, 91440);
  inset(TextTop, top, 45720);
  inset(TextRight, right, 91440);
  inset(TextBottom, bottom, 45720);
}

void SetEscherTextBody(TEscherOPTRecord& opt, const TBodyPr& body, bool explicitMargins) {
  const auto emu = [](const NullableTDrawingCoordinate& c) -> std::optional<int64_t> {
    if (!c.HasValue()) return std::nullopt;
    return c.Value().Emu;
  };
  SetEscherTextInsets(opt, emu(body.LeftInset), emu(body.TopInset), emu(body.RightInset),
                      emu(body.BottomInset), explicitMargins);
  // The insets are written or removed before this check, so a body that is not set still affects
  // them.
  if (!body.IsSet()) return;
  opt.SetValue(AnchorText, body.EscherTextAnchor(), 0);
  // Autofit is bit 1 with its partner bit 17. Switching it off clears both, but only in an
  // existing property, so that none is created just to hold zeros.
  if (body.ShapeAutoFit)
    opt.SetFlags(TextFlags, 0x20002, false, true);
  else if (opt.HasProperty(TextFlags))
    opt.SetValue(TextFlags, opt.GetValue(TextFlags, 0) & ~0x20002, std::nullopt);
  opt.SetValue(WrapText, body.Wrap ? 0 : 2, 0);
}

}  // namespace workbook
