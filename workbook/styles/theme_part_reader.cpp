#include "workbook/styles/theme_part_reader.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/styles/drawing_fills.h"
#include "workbook/styles/drawingml_reader.h"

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

bool IsFillName(std::u16string_view name) {
  return name == u"noFill" || name == u"solidFill" || name == u"gradFill" || name == u"blipFill" ||
         name == u"pattFill" || name == u"grpFill";
}

// The theme part's XML as the DrawingML reader walks it, its elements known in the theme's namespace:
// a theme has no relationships, so its pictures have no bytes.
class TThemeCursor final : public IDrawingMLCursor {
 public:
  TThemeCursor(TXmlReader& reader, const std::u16string& ns) : r_(reader), ns_(ns) {}
  std::u16string LocalName() const override { return r_.LocalName(); }
  int32_t Tag(const TTagSwitch& tags) override {
    return ElementTagOf(tags, r_.NamespaceUri(), ns_, r_.LocalName(), scratch_);
  }
  void ChildTags(const TTagSwitch& tags, const std::function<void(int32_t)>& onChild) override {
    if (r_.IsEmptyElement()) {
      r_.Read();
      return;
    }
    if (!r_.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    while (!r_.IsEndElement()) {
      if (r_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      onChild(Tag(tags));
    }
    r_.Read();
  }
  std::u16string OuterXml() override { return r_.ReadOuterXml(); }
  const std::u16string* Attribute(std::u16string_view name) const override { return r_.FindAttribute(name); }
  std::u16string AttributeNs(std::u16string_view name, std::u16string_view ns) const override {
    return r_.GetAttributeNs(name, ns);
  }
  std::u16string RelationshipAttribute(std::u16string_view) const override { return {}; }
  TBytes RelatedPartBytes(const std::u16string&, std::u16string& contentType,
                          std::u16string& target) override {
    contentType.clear();
    target.clear();
    return {};
  }

 private:
  TXmlReader& r_;
  const std::u16string& ns_;
  std::u16string scratch_;
};

class TThemeReader {
 public:
  // ns: the theme's namespace (that of its root element).
  TThemeReader(TXmlReader& reader, ITheme& theme, TThemeKeptXml& kept, std::u16string ns = {})
      : r_(reader),
        theme_(theme),
        kept_(kept),
        ns_(std::move(ns)),
        cursor_(reader, ns_),
        elements_(cursor_, nullptr, &TraceTheme) {
    // A theme's system colours are the colours they last had.
    elements_.SystemColorsAsLastColor = true;
  }

  void Read() {
    while (r_.Read()) {
      if (r_.IsEndElement()) continue;
      if (r_.LocalName() == u"theme") {
        ns_ = r_.NamespaceUri();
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
    const rtl::TDigitRun digits = rtl::ReadDigits(*s, i);
    if (!digits.WholeOf(s->size(), i)) return std::nullopt;
    return (*s)[0] == u'-' ? -digits.Value : digits.Value;
  }
  std::u16string Text(std::u16string_view name) { return r_.GetAttribute(name); }

  // ---- colours, fills, lines and effects: the DrawingML reader the drawing parts read with too

  // The colour child of the current element; nothing (traced) for a colour that names no colour, and
  // for a scheme colour where schemes are not allowed.
  std::optional<TDrawingColor> ReadColorChild(bool allowScheme) {
    elements_.AllowSchemeColors = allowScheme;
    std::optional<TDrawingColor> color = elements_.ReadColor();
    elements_.AllowSchemeColors = true;
    return color;
  }

  IFillStyle ReadFill() {
    IFillStyle fill;
    if (!elements_.ReadFill(fill)) r_.Skip();
    return fill;
  }

  ILineStyle ReadLine() { return elements_.ReadLineStyle(); }

  IEffectStyle ReadEffectStyle() {
    IEffectStyle style = TEffectStyle::CreateEffectStyle();
    Children([&](const std::u16string& child) {
      if (child == u"effectLst" || child == u"effectDag" || child == u"scene3d" || child == u"sp3d")
        elements_.ReadEffectElement(*style);
      else
        r_.Skip();
    });
    return style;
  }

  // ---- the theme tree

  // Reads one entry of a scheme (a colour slot, a fill, line or effect style) from its own copy of the
  // XML, so that a fault inside it costs that entry only and leaves this reader past it.
  template <class F>
  void Entry(const std::u16string& what, F&& read) {
    // The entry's text keeps no declaration of a default namespace it inherited: it is bound here.
    const std::u16string inherited = r_.Prefix().empty() ? r_.NamespaceUri() : std::u16string();
    const std::string bytes = rtl::Utf16ToUtf8(r_.ReadOuterXml());
    try {
      TReadOnlyMemoryStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      TXmlReader sub(stream);
      if (!inherited.empty()) sub.DeclareOuterNamespace(u"", inherited);
      while (sub.Read() && sub.IsEndElement()) {
      }
      TThemeReader inner(sub, theme_, kept_, ns_);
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
  std::u16string ns_;
  TThemeCursor cursor_;
  TDrawingMLReader elements_;
};

}  // namespace

void ReadThemePartXml(const std::vector<uint8_t>& xml, ITheme& theme, TThemeKeptXml* kept) {
  TReadOnlyMemoryStream stream(xml.data(), xml.size());
  TXmlReader reader(stream);
  TThemeKeptXml scratch;
  TThemeReader(reader, theme, kept ? *kept : scratch).Read();
}

}  // namespace workbook
