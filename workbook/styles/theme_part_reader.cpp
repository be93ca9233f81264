#include "workbook/styles/theme_part_reader.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/rtl/unicode.h"
#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/styles/drawing_fills.h"

namespace workbook {

namespace {

void TraceTheme(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"theme"));
}

std::u16string What(const std::exception& e) {
  if (const auto* v = dynamic_cast<const EVadiDazException*>(&e)) return v->Message();
  return rtl::Utf8ToUtf16(e.what());
}

int32_t SchemeSlotOfName(std::u16string_view name) {
  static constexpr std::u16string_view kSlots[12] = {u"lt1",     u"dk1",     u"lt2",     u"dk2",
                                                     u"accent1", u"accent2", u"accent3", u"accent4",
                                                     u"accent5", u"accent6", u"hlink",   u"folHlink"};
  for (int32_t i = 0; i < 12; ++i)
    if (kSlots[i] == name) return i;
  return -1;
}

// Pattern numbers in the order of the DrawingML preset pattern names.
int32_t PatternOfName(std::u16string_view name) {
  static constexpr std::u16string_view kPatterns[] = {
      u"pct5",      u"pct10",     u"pct20",    u"pct25",      u"pct30",      u"pct40",      u"pct50",
      u"pct60",     u"pct70",     u"pct75",    u"pct80",      u"pct90",      u"horz",       u"vert",
      u"ltHorz",    u"ltVert",    u"dkHorz",   u"dkVert",     u"narHorz",    u"narVert",    u"dashHorz",
      u"dashVert",  u"cross",     u"dnDiag",   u"upDiag",     u"ltDnDiag",   u"ltUpDiag",   u"dkDnDiag",
      u"dkUpDiag",  u"wdDnDiag",  u"wdUpDiag", u"dashDnDiag", u"dashUpDiag", u"diagCross",  u"smCheck",
      u"lgCheck",   u"smGrid",    u"lgGrid",   u"dotGrid",    u"smConfetti", u"lgConfetti", u"horzBrick",
      u"diagBrick", u"solidDmnd", u"openDmnd", u"dotDmnd",    u"plaid",      u"sphere",     u"weave",
      u"divot",     u"shingle",   u"wave",     u"trellis",    u"zigZag"};
  for (size_t i = 0; i < std::size(kPatterns); ++i)
    if (kPatterns[i] == name) return static_cast<int32_t>(i);
  return 22;  // cross
}

bool IsFillName(std::u16string_view name) {
  return name == u"noFill" || name == u"solidFill" || name == u"gradFill" || name == u"blipFill" ||
         name == u"pattFill" || name == u"grpFill";
}

TFlipMode FlipOfName(std::u16string_view name) {
  if (name == u"x") return TFlipMode::Horizontal;
  if (name == u"y") return TFlipMode::Vertical;
  if (name == u"xy") return TFlipMode::Both;
  return TFlipMode::None;
}

class TThemeReader {
 public:
  TThemeReader(TXmlReader& reader, ITheme& theme, TThemeKeptXml& kept)
      : r_(reader), theme_(theme), kept_(kept) {}

  void Read() {
    while (r_.Read()) {
      if (r_.IsEndElement()) continue;
      if (r_.LocalName() == u"theme") {
        ReadTheme();
        return;
      }
      r_.Skip();
    }
  }

 private:
  // Calls onChild for each child element of the current element; onChild must move past the child.
  // Afterwards the reader stands past the element's end.
  template <class F>
  void Children(F&& onChild) {
    if (r_.IsEmptyElement()) {
      r_.Read();
      return;
    }
    if (!r_.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    while (!r_.IsEndElement()) {
      if (r_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      onChild(std::u16string(r_.LocalName()));
    }
    r_.Read();
  }

  void Keep(std::vector<std::u16string>& list) { list.push_back(r_.ReadOuterXml()); }

  // ---- attributes

  std::optional<int64_t> Whole(std::u16string_view name) {
    const std::u16string* s = r_.FindAttribute(name);
    if (!s || s->empty() || s->size() > 18) return std::nullopt;
    size_t i = (*s)[0] == u'-' || (*s)[0] == u'+' ? 1 : 0;
    if (i == s->size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s->size(); ++i) {
      const char16_t c = (*s)[i];
      if (c < u'0' || c > u'9') return std::nullopt;
      v = v * 10 + (c - u'0');
    }
    return (*s)[0] == u'-' ? -v : v;
  }
  int64_t Length(std::u16string_view name, int64_t fallback) { return Whole(name).value_or(fallback); }
  // Angles in 60000ths of a degree, read as degrees.
  double Angle(std::u16string_view name, double fallback) {
    const std::optional<int64_t> v = Whole(name);
    return v ? static_cast<double>(*v) / 60000.0 : fallback;
  }
  // A fraction: a number with a percent sign is a percentage, a plain number is in 1/100000.
  double Fraction(std::u16string_view name, double fallback) {
    const std::u16string* s = r_.FindAttribute(name);
    if (!s || s->empty()) return fallback;
    std::string text = rtl::Utf16ToUtf8(*s);
    const bool percent = text.back() == '%';
    if (percent) text.pop_back();
    try {
      size_t used = 0;
      const double v = std::stod(text, &used);
      if (used != text.size() || !std::isfinite(v)) return fallback;
      return percent ? v / 100.0 : v / 100000.0;
    } catch (const std::exception&) {
      return fallback;
    }
  }
  bool Bool(std::u16string_view name, bool fallback) {
    const std::u16string* s = r_.FindAttribute(name);
    if (!s) return fallback;
    if (*s == u"1" || *s == u"true") return true;
    if (*s == u"0" || *s == u"false") return false;
    return fallback;
  }
  std::u16string Text(std::u16string_view name) { return r_.GetAttribute(name); }

  // ---- colours

  static bool IsColorName(std::u16string_view name) {
    return name == u"srgbClr" || name == u"scrgbClr" || name == u"hslClr" || name == u"sysClr" ||
           name == u"schemeClr" || name == u"prstClr";
  }

  // The colour element at the reader with its transforms; nothing (traced) for a colour that names no
  // colour, and for a scheme colour where schemes are not allowed.
  std::optional<TDrawingColor> ReadColor(bool allowScheme) {
    const std::u16string name = r_.LocalName();
    std::optional<TDrawingColor> color;
    if (name == u"srgbClr" || name == u"sysClr") {
      const std::u16string hex = Text(name == u"srgbClr" ? u"val" : u"lastClr");
      uint32_t v = 0;
      bool ok = hex.size() == 6;
      for (char16_t c : hex) {
        const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
        if (d < 0) ok = false;
        v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
      }
      if (ok) {
        color = TDrawingColor::FromRgb(v);
      } else if (name == u"sysClr") {
        const TSystemColor system = SystemColorOfName(Text(u"val"));
        if (system != 0) color = TDrawingColor::FromSystemColor(system);
      }
    } else if (name == u"prstClr") {
      const TPresetColor preset = PresetColorOfName(Text(u"val"));
      if (preset != 0) color = TDrawingColor::FromPreset(preset);
    } else if (name == u"hslClr") {
      color = TDrawingColor::FromHsl(Angle(u"hue", 0), Fraction(u"sat", 0), Fraction(u"lum", 0));
    } else if (name == u"scrgbClr") {
      color = TDrawingColor::FromScRgb(Fraction(u"r", 0), Fraction(u"g", 0), Fraction(u"b", 0));
    } else if (name == u"schemeClr") {
      if (!allowScheme) {
        TraceTheme(u"A theme colour slot names a scheme colour; the slot keeps its colour.");
        r_.Skip();
        return std::nullopt;
      }
      const int32_t scheme = SchemeColorOfName(Text(u"val"));
      if (scheme >= -1) color = TDrawingColor::FromTheme(scheme);
    }
    if (!color) {
      TraceTheme(u"A theme's " + name + u" \"" + Text(u"val") + u"\" names no colour and is left out.");
      r_.Skip();
      return std::nullopt;
    }
    std::vector<TColorTransform> transforms;
    Children([&](const std::u16string& child) {
      for (int32_t k = 0; k <= static_cast<int32_t>(TColorTransformType::InvGamma); ++k) {
        const auto kind = static_cast<TColorTransformType>(k);
        if (ColorTransformName(kind) != child) continue;
        const bool hue = kind == TColorTransformType::Hue || kind == TColorTransformType::HueOff ||
                         kind == TColorTransformType::HueMod;
        transforms.push_back(TColorTransform::Create(kind, hue ? Angle(u"val", 0) : Fraction(u"val", 0)));
        break;
      }
      r_.Skip();
    });
    if (!transforms.empty()) color = TDrawingColor::AddTransforms(*color, transforms);
    return color;
  }

  // The first colour child of the current element.
  std::optional<TDrawingColor> ReadColorChild(bool allowScheme) {
    std::optional<TDrawingColor> color;
    bool seen = false;
    Children([&](const std::u16string& child) {
      if (!seen && IsColorName(child)) {
        seen = true;
        color = ReadColor(allowScheme);
      } else {
        r_.Skip();
      }
    });
    return color;
  }

  // ---- fills

  TDrawingRelativeRect RelativeRect() {
    TDrawingRelativeRect rect = TDrawingRelativeRect::Create(Fraction(u"l", 0), Fraction(u"t", 0),
                                                             Fraction(u"r", 0), Fraction(u"b", 0));
    r_.Skip();
    return rect;
  }

  // The fill element at the reader; nothing for an empty solidFill. Raises for a gradient with an empty
  // stop list.
  IFillStyle ReadFill() {
    const std::u16string name = r_.LocalName();
    if (name == u"noFill") {
      r_.Skip();
      return TNoFill::CreateFillStyle();
    }
    if (name == u"solidFill") {
      const std::optional<TDrawingColor> color = ReadColorChild(true);
      return color ? TSolidFill::CreateFillStyle(*color) : nullptr;
    }
    if (name == u"grpFill") {
      r_.Skip();
      return NewGroupFill();
    }
    if (name == u"pattFill") {
      const int32_t pattern = PatternOfName(Text(u"prst"));
      TDrawingColor fg = TDrawingColor::FromRgb(0), bg = TDrawingColor::FromRgb(0xFFFFFF);
      Children([&](const std::u16string& child) {
        if (child == u"fgClr") {
          if (auto c = ReadColorChild(true)) fg = *c;
        } else if (child == u"bgClr") {
          if (auto c = ReadColorChild(true)) bg = *c;
        } else {
          r_.Skip();
        }
      });
      return NewPatternFill(fg, bg, pattern);
    }
    if (name == u"gradFill") return ReadGradient();
    if (name == u"blipFill") return ReadBlipFill();
    r_.Skip();
    return nullptr;
  }

  IFillStyle ReadGradient() {
    const auto flip = static_cast<TDrawingTileFlip>(FlipOfName(Text(u"flip")));
    const bool rotate = Bool(u"rotWithShape", true);
    std::vector<TDrawingGradientStop> stops;
    std::unique_ptr<TDrawingGradientDef> shade;
    NullableTDrawingRelativeRect tile;
    Children([&](const std::u16string& child) {
      if (child == u"gsLst") {
        const bool empty = r_.IsEmptyElement();
        Children([&](const std::u16string& stop) {
          if (stop != u"gs") {
            r_.Skip();
            return;
          }
          const double position = Fraction(u"pos", 0);
          const std::optional<TDrawingColor> color = ReadColorChild(true);
          if (color) stops.push_back(TDrawingGradientStop::Create(position, *color));
        });
        if (empty || stops.empty()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      } else if (child == u"lin") {
        shade = std::make_unique<TDrawingLinearGradient>(Angle(u"ang", 0), Bool(u"scaled", false));
        r_.Skip();
      } else if (child == u"path") {
        const std::u16string kind = Text(u"path");
        const TDrawingPathType path = kind == u"circle" ? TDrawingPathType::Circle
                                      : kind == u"rect" ? TDrawingPathType::Rect
                                                        : TDrawingPathType::Shape;
        NullableTDrawingRelativeRect to;
        Children([&](const std::u16string& inner) {
          if (inner == u"fillToRect")
            to = NullableTDrawingRelativeRect::FromValue(RelativeRect());
          else
            r_.Skip();
        });
        shade = std::make_unique<TDrawingPathGradient>(to, path);
      } else if (child == u"tileRect") {
        tile = NullableTDrawingRelativeRect::FromValue(RelativeRect());
      } else {
        r_.Skip();
      }
    });
    return TGradientFill::CreateFillStyle(tile, rotate, flip, std::move(stops), std::move(shade));
  }

  // A theme's picture fill keeps its placement; the picture itself has no bytes here, as a theme is
  // read without the package's relationships.
  IFillStyle ReadBlipFill() {
    const auto dpi = static_cast<int32_t>(Whole(u"dpi").value_or(0));
    const bool rotate = Bool(u"rotWithShape", true);
    IBlip blip;
    std::optional<TDrawingRelativeRect> source;
    std::unique_ptr<TBlipFillMode> mode;
    Children([&](const std::u16string& child) {
      if (child == u"blip") {
        blip = TBlip::CreateBlip(0, {}, u"", u"");
        r_.Skip();
      } else if (child == u"srcRect") {
        source = RelativeRect();
      } else if (child == u"stretch") {
        Children([&](const std::u16string& inner) {
          if (inner == u"fillRect")
            mode = std::make_unique<TBlipFillStretch>(RelativeRect());
          else
            r_.Skip();
        });
      } else if (child == u"tile") {
        mode = std::make_unique<TBlipFillTile>(
            DrawingRectAlignOfName(Text(u"algn"), TDrawingRectAlign::TopLeft), FlipOfName(Text(u"flip")),
            Length(u"tx", 0), Length(u"ty", 0), Fraction(u"sx", 1), Fraction(u"sy", 1));
        r_.Skip();
      } else {
        r_.Skip();
      }
    });
    return TBlipFill::CreateFillStyle(dpi, rotate, blip, source, std::move(mode));
  }

  // ---- lines and effects

  static std::optional<TLineArrow> Arrow(TThemeReader& self) {
    const std::u16string type = self.Text(u"type");
    const int32_t style = type == u"triangle"  ? 1
                          : type == u"stealth" ? 2
                          : type == u"diamond" ? 3
                          : type == u"oval"    ? 4
                          : type == u"arrow"   ? 5
                                               : 0;
    auto size = [&](std::u16string_view attr) {
      const std::u16string v = self.Text(attr);
      return v == u"sm" ? 0 : v == u"lg" ? 2 : 1;
    };
    const TLineArrow arrow = TLineArrow::Create(style, size(u"len"), size(u"w"));
    self.r_.Skip();
    return arrow;
  }

  ILineStyle ReadLine() {
    TLineStyleProps props;
    if (const std::optional<int64_t> w = Whole(u"w"); w && *w >= INT32_MIN && *w <= INT32_MAX)
      props.Width = static_cast<int32_t>(*w);
    const std::u16string algn = Text(u"algn"), cap = Text(u"cap"), cmpd = Text(u"cmpd");
    if (algn == u"in") props.PenAlignment = TPenAlignment::Inset;
    if (algn == u"ctr") props.PenAlignment = TPenAlignment::Center;
    props.LineCap = LineCapOfName(cap);
    props.CompoundLineType = CompoundLineTypeOfName(cmpd);
    IFillStyle fill;
    std::vector<std::u16string> extra;
    Children([&](const std::u16string& child) {
      if (IsFillName(child)) {
        fill = ReadFill();
      } else if (child == u"prstDash") {
        props.Dashing = LineDashingOfName(Text(u"val"));
        r_.Skip();
      } else if (child == u"round" || child == u"bevel" || child == u"miter") {
        props.LineJoin = child == u"round"   ? TLineJoin::Round
                         : child == u"bevel" ? TLineJoin::Bevel
                                             : TLineJoin::Miter;
        if (child == u"miter" && r_.FindAttribute(u"lim")) props.MiterLimit = Fraction(u"lim", 0);
        r_.Skip();
      } else if (child == u"headEnd") {
        props.HeadArrow = Arrow(*this);
      } else if (child == u"tailEnd") {
        props.TailArrow = Arrow(*this);
      } else {
        extra.push_back(r_.ReadOuterXml());
      }
    });
    return TLineStyle::CreateLineStyle(std::move(fill), props, std::move(extra));
  }

  std::unique_ptr<TEffectList> ReadEffectList() {
    auto list = std::make_unique<TEffectList>();
    bool any = false;
    Children([&](const std::u16string& child) {
      any = true;
      if (child == u"blur") {
        list->Blur = std::make_unique<TBlurEffect>(Length(u"rad", 0), Bool(u"grow", true));
        r_.Skip();
      } else if (child == u"fillOverlay") {
        const std::u16string blend = Text(u"blend");
        const TOverlayBlendMode mode = blend == u"mult"      ? TOverlayBlendMode::Multiply
                                       : blend == u"screen"  ? TOverlayBlendMode::Screen
                                       : blend == u"darken"  ? TOverlayBlendMode::Darken
                                       : blend == u"lighten" ? TOverlayBlendMode::Lighten
                                                             : TOverlayBlendMode::Over;
        IFillStyle fill;
        Children([&](const std::u16string& inner) {
          if (IsFillName(inner))
            fill = ReadFill();
          else
            r_.Skip();
        });
        if (fill) list->FillOverlay = std::make_unique<TFillOverlayEffect>(fill, mode);
      } else if (child == u"glow") {
        const int64_t radius = Length(u"rad", 0);
        list->Glow = std::make_unique<TGlowEffect>(ReadColorChild(true).value_or(TDrawingColor()), radius);
      } else if (child == u"innerShdw") {
        const int64_t blur = Length(u"blurRad", 0), dist = Length(u"dist", 0);
        const double dir = Angle(u"dir", 0);
        list->InnerShadow = std::make_unique<TInnerShadowEffect>(
            ReadColorChild(true).value_or(TDrawingColor()), blur, dist, dir);
      } else if (child == u"outerShdw") {
        const int64_t blur = Length(u"blurRad", 0), dist = Length(u"dist", 0);
        const double dir = Angle(u"dir", 0), sx = Fraction(u"sx", 1), sy = Fraction(u"sy", 1);
        const double kx = Angle(u"kx", 0), ky = Angle(u"ky", 0);
        const TDrawingRectAlign algn = DrawingRectAlignOfName(Text(u"algn"), TDrawingRectAlign::Bottom);
        const bool rotate = Bool(u"rotWithShape", true);
        list->OuterShadow = std::make_unique<TOuterShadowEffect>(
            ReadColorChild(true).value_or(TDrawingColor()), blur, dist, dir, sx, sy, kx, ky, algn, rotate);
      } else if (child == u"prstShdw") {
        const TPresetShadowEffectType preset = PresetShadowOfName(Text(u"prst"));
        const int64_t dist = Length(u"dist", 0);
        const double dir = Angle(u"dir", 0);
        list->PresetShadow = std::make_unique<TPresetShadowEffect>(
            ReadColorChild(true).value_or(TDrawingColor()), preset, dist, dir);
      } else if (child == u"reflection") {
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
        e->Alignment = DrawingRectAlignOfName(Text(u"algn"), TDrawingRectAlign::Bottom);
        e->RotateWithShape = Bool(u"rotWithShape", true);
        list->Reflection = std::move(e);
        r_.Skip();
      } else if (child == u"softEdge") {
        list->SoftEdges = std::make_unique<TSoftEdgesEffect>(Length(u"rad", 0));
        r_.Skip();
      } else {
        r_.Skip();
      }
    });
    return any ? std::move(list) : nullptr;
  }

  IEffectStyle ReadEffectStyle() {
    IEffectStyle style = TEffectStyle::CreateEffectStyle();
    Children([&](const std::u16string& child) {
      if (child == u"effectLst") {
        style->EnsureEffectProperties();
        auto properties = style->GetEffectProperties();
        properties->SetEffectList(ReadEffectList());
      } else if (child == u"effectDag") {
        style->EnsureEffectProperties();
        auto properties = style->GetEffectProperties();
        properties->SetEffectContainer(std::make_unique<TEffectContainer>(r_.ReadOuterXml()));
      } else if (child == u"scene3d") {
        style->SetScene3D(r_.ReadOuterXml());
      } else if (child == u"sp3d") {
        style->SetShape3D(r_.ReadOuterXml());
      } else {
        r_.Skip();
      }
    });
    return style;
  }

  // ---- the theme tree

  // Reads one entry of a scheme (a colour slot, a fill, line or effect style) from its own copy of the
  // XML, so that a fault inside it costs that entry only and leaves this reader past it.
  template <class F>
  void Entry(const std::u16string& what, F&& read) {
    const std::string bytes = rtl::Utf16ToUtf8(r_.ReadOuterXml());
    try {
      TReadOnlyMemoryStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      TXmlReader sub(stream);
      while (sub.Read() && sub.IsEndElement()) {
      }
      TThemeReader inner(sub, theme_, kept_);
      read(inner);
    } catch (const std::exception& e) {
      TraceTheme(u"A theme's " + what + u" is left out: " + What(e));
    }
  }

  void ReadTheme() {
    theme_.SetName(Text(u"name"));
    Children([&](const std::u16string& child) {
      if (child == u"themeElements")
        ReadElements();
      else
        Keep(kept_.Theme);
    });
  }

  void ReadElements() {
    if (!r_.IsEmptyElement()) kept_.Theme.clear();
    const std::shared_ptr<IThemeElements>& elements = theme_.GetElements();
    Children([&](const std::u16string& child) {
      if (child == u"clrScheme")
        ReadColorScheme(*elements->GetColorScheme());
      else if (child == u"fontScheme")
        ReadFontScheme(*elements->GetFontScheme());
      else if (child == u"fmtScheme")
        ReadFormatScheme(*elements->GetFormatScheme());
      else
        Keep(kept_.Elements);
    });
  }

  void ReadColorScheme(IThemeColorScheme& scheme) {
    scheme.SetName(Text(u"name"));
    Children([&](const std::u16string& child) {
      const int32_t slot = SchemeSlotOfName(child);
      if (slot < 0) {
        Keep(kept_.ColorScheme);
        return;
      }
      Entry(u"colour " + child, [&](TThemeReader& entry) {
        if (const std::optional<TDrawingColor> color = entry.ReadColorChild(false))
          scheme.SetColor(slot, *color);
      });
    });
  }

  void ReadFontScheme(IThemeFontScheme& scheme) {
    scheme.SetName(Text(u"name"));
    Children([&](const std::u16string& child) {
      if (child == u"majorFont" || child == u"minorFont") {
        const bool major = child == u"majorFont";
        std::unique_ptr<TThemeFont> font = ReadFont(major ? kept_.MajorFont : kept_.MinorFont);
        if (major)
          scheme.SetMajorFont(std::move(font));
        else
          scheme.SetMinorFont(std::move(font));
      } else {
        Keep(kept_.FontScheme);
      }
    });
  }

  TThemeTextFont TextFont() {
    auto small = [&](std::u16string_view name, int32_t fallback) {
      const std::optional<int64_t> v = Whole(name);
      return v && *v >= 0 && *v <= 255 ? static_cast<int32_t>(*v) : fallback;
    };
    TThemeTextFont font = TThemeTextFont::Create(Text(u"typeface"), Text(u"panose"), small(u"pitchFamily", 0),
                                                 small(u"charset", 1));
    r_.Skip();
    return font;
  }

  // An empty font element gives no font (the scheme then falls back to its default for the role).
  std::unique_ptr<TThemeFont> ReadFont(std::vector<std::u16string>& keep) {
    if (r_.IsEmptyElement()) {
      r_.Read();
      return nullptr;
    }
    auto font = std::make_unique<TThemeFont>();
    Children([&](const std::u16string& child) {
      if (child == u"latin") {
        font->Latin = TextFont();
      } else if (child == u"ea") {
        font->EastAsian = TextFont();
      } else if (child == u"cs") {
        font->ComplexScript = TextFont();
      } else if (child == u"font") {
        font->SetFont(Text(u"script"), Text(u"typeface"));
        r_.Skip();
      } else {
        Keep(keep);
      }
    });
    return font;
  }

  void ReadFormatScheme(IThemeFormatScheme& scheme) {
    scheme.Clear();
    scheme.SetName(Text(u"name"));
    auto fills = [&](TFillStyleList& list, const std::u16string& what) {
      Children([&](const std::u16string& child) {
        if (!IsFillName(child)) {
          r_.Skip();
          return;
        }
        Entry(what, [&](TThemeReader& entry) {
          if (IFillStyle fill = entry.ReadFill()) list.Add(std::move(fill));
        });
      });
    };
    Children([&](const std::u16string& child) {
      if (child == u"fillStyleLst") {
        fills(scheme.GetFillStyles(), u"fill style");
      } else if (child == u"bgFillStyleLst") {
        fills(scheme.GetBackgroundFillStyles(), u"background fill style");
      } else if (child == u"lnStyleLst") {
        Children([&](const std::u16string& line) {
          if (line != u"ln") {
            r_.Skip();
            return;
          }
          Entry(u"line style", [&](TThemeReader& entry) { scheme.GetLineStyles().Add(entry.ReadLine()); });
        });
      } else if (child == u"effectStyleLst") {
        Children([&](const std::u16string& effect) {
          if (effect != u"effectStyle") {
            r_.Skip();
            return;
          }
          Entry(u"effect style",
                [&](TThemeReader& entry) { scheme.GetEffectStyles().Add(entry.ReadEffectStyle()); });
        });
      } else {
        r_.Skip();
      }
    });
  }

  TXmlReader& r_;
  ITheme& theme_;
  TThemeKeptXml& kept_;
};

}  // namespace

void ReadThemePartXml(const std::vector<uint8_t>& xml, ITheme& theme, TThemeKeptXml* kept) {
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  TXmlReader reader(stream);
  TThemeKeptXml scratch;
  TThemeReader(reader, theme, kept ? *kept : scratch).Read();
}

}  // namespace workbook
