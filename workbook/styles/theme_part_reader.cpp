#include "workbook/styles/theme_part_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <span>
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
#include "workbook/foundations/package/openxml_namespaces.h"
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

namespace T = TXlsxTag;

// The colour scheme's slots in the order of their numbers.
constexpr int32_t kSlotTags[12] = {T::lt1,     T::dk1,     T::lt2,     T::dk2,     T::accent1, T::accent2,
                                   T::accent3, T::accent4, T::accent5, T::accent6, T::hlink,   T::folHlink};

int32_t SchemeSlotOfTag(int32_t tag) {
  for (int32_t i = 0; i < 12; ++i)
    if (kSlotTags[i] == tag) return i;
  return -1;
}

// Whether the namespace is the DrawingML main one a theme part lies in (transitional or strict).
bool IsThemeNamespace(std::u16string_view ns) {
  return ns == OpenXmlNamespacesFor(false).DrawingMainNamespace() ||
         ns == OpenXmlNamespacesFor(true).DrawingMainNamespace();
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
      Passed();
      return;
    }
    // Left raised when onChild throws: the level counts the elements the reader still stands in.
    ++level_;
    if (!r_.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    while (!r_.IsEndElement()) {
      if (r_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      onChild(Tag(tags));
    }
    --level_;
    r_.Read();
    Passed();
  }
  std::u16string OuterXml() override {
    std::u16string xml = r_.ReadOuterXml();
    Passed();
    return xml;
  }
  void Skip() override {
    r_.Skip();
    Passed();
  }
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
  void ReportInvalidAttribute(std::u16string_view name, std::u16string_view text,
                              std::u16string_view expected) const override {
    if (!IsErrorTraceActive()) return;
    const std::u16string element = r_.LocalName();
    ReportRecoverableError(std::make_unique<TXlsxInvalidAttributeError>(
        u"The attribute \"" + std::u16string(name) + u"\" of <" + element + u"> in the theme holds \"" +
            std::u16string(text) + u"\", which is not " + std::u16string(expected) +
            u"; it reads as its default.",
        u"", element, std::u16string(name), std::u16string(text)));
  }

  // An entry of a scheme is read in place. When its reading fails, MovePastEntry brings the reader
  // past the rest of it: past the end of every element the failed reading stood in, or past the
  // entry itself when the reading never moved past its start.
  struct TEntryMark {
    int32_t Level;
    int64_t Passed;
  };
  TEntryMark MarkEntry() const { return {level_, passed_[LevelSlot()]}; }
  void MovePastEntry(const TEntryMark& mark) {
    if (level_ == mark.Level) {
      if (passed_[LevelSlot()] == mark.Passed) Skip();
      return;
    }
    while (level_ > mark.Level) {
      while (!r_.IsEndElement()) {
        if (r_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
        r_.Skip();
      }
      --level_;
      r_.Read();
    }
    Passed();
  }

 private:
  // Elements moved past, counted at each level of nesting (deeper levels share the last slot).
  static constexpr size_t kLevels = 16;
  size_t LevelSlot() const { return std::min(static_cast<size_t>(level_), kLevels - 1); }
  void Passed() { ++passed_[LevelSlot()]; }

  TXmlReader& r_;
  const std::u16string& ns_;
  std::u16string scratch_;
  int32_t level_ = 0;
  std::array<int64_t, kLevels> passed_{};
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

  // The theme root of the DrawingML namespace, whose namespace the part's elements are then known in.
  void Read() {
    while (r_.Read()) {
      if (r_.IsEndElement()) continue;
      static const TTagSwitch kRoot{T::theme};
      if (IsThemeNamespace(r_.NamespaceUri()) && kRoot(r_.LocalName()) == T::theme) {
        ns_ = r_.NamespaceUri();
        ReadTheme();
        return;
      }
      r_.Skip();
    }
  }

 private:
  // Calls onChild with the tag of each child element of the current element (0 for one the switch
  // does not know); onChild must move past the child. Afterwards the reader stands past the element's
  // end.
  void Children(const TTagSwitch& tags, const std::function<void(int32_t)>& onChild) {
    cursor_.ChildTags(tags, onChild);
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
    if (!elements_.ReadFill(fill)) cursor_.Skip();
    return fill;
  }

  ILineStyle ReadLine() { return elements_.ReadLineStyle(); }

  IEffectStyle ReadEffectStyle() {
    IEffectStyle style = TEffectStyle::CreateEffectStyle();
    static const TTagSwitch kChildren{T::effectLst, T::effectDag, T::scene3d, T::sp3d};
    Children(kChildren, [&](int32_t child) {
      if (child != 0)
        elements_.ReadEffectElement(*style);
      else
        cursor_.Skip();
    });
    return style;
  }

  // ---- the theme tree

  // Reads one entry of a scheme (a colour slot, a fill, line or effect style), so that a fault inside
  // it costs that entry only and leaves this reader past it. what and detail name the entry in the
  // trace.
  template <class F>
  void Entry(std::u16string_view what, std::u16string_view detail, F&& read) {
    const TThemeCursor::TEntryMark mark = cursor_.MarkEntry();
    try {
      read();
    } catch (const xml::EXmlError&) {
      throw;  // the part itself is not well-formed: no entry after it can be read
    } catch (const std::exception& e) {
      elements_.AllowSchemeColors = true;
      TraceTheme(u"A theme's " + std::u16string(what) + std::u16string(detail) + u" is left out: " + What(e));
      cursor_.MovePastEntry(mark);
    }
  }

  void ReadTheme() {
    theme_.SetName(Text(u"name"));
    static const TTagSwitch kChildren{T::themeElements};
    Children(kChildren, [&](int32_t child) {
      if (child == T::themeElements)
        ReadElements();
      else
        Keep(kept_.Theme);
    });
  }

  void ReadElements() {
    if (!r_.IsEmptyElement()) kept_.Theme.clear();
    const std::shared_ptr<IThemeElements>& elements = theme_.GetElements();
    static const TTagSwitch kChildren{T::clrScheme, T::fontScheme, T::fmtScheme};
    Children(kChildren, [&](int32_t child) {
      if (child == T::clrScheme)
        ReadColorScheme(*elements->GetColorScheme());
      else if (child == T::fontScheme)
        ReadFontScheme(*elements->GetFontScheme());
      else if (child == T::fmtScheme)
        ReadFormatScheme(*elements->GetFormatScheme());
      else
        Keep(kept_.Elements);
    });
  }

  void ReadColorScheme(IThemeColorScheme& scheme) {
    scheme.SetName(Text(u"name"));
    static const TTagSwitch kSlots{std::span<const int32_t>(kSlotTags)};
    Children(kSlots, [&](int32_t child) {
      const int32_t slot = SchemeSlotOfTag(child);
      if (slot < 0) {
        Keep(kept_.ColorScheme);
        return;
      }
      Entry(u"colour ", TagName(child), [&] {
        if (const std::optional<TDrawingColor> color = ReadColorChild(false)) scheme.SetColor(slot, *color);
      });
    });
  }

  void ReadFontScheme(IThemeFontScheme& scheme) {
    scheme.SetName(Text(u"name"));
    static const TTagSwitch kChildren{T::majorFont, T::minorFont};
    Children(kChildren, [&](int32_t child) {
      if (child == T::majorFont || child == T::minorFont) {
        const bool major = child == T::majorFont;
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
    static const TTagSwitch kChildren{T::latin, T::ea, T::cs, T::font};
    Children(kChildren, [&](int32_t child) {
      if (child == T::latin) {
        font->Latin = TextFont();
      } else if (child == T::ea) {
        font->EastAsian = TextFont();
      } else if (child == T::cs) {
        font->ComplexScript = TextFont();
      } else if (child == T::font) {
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
    static const TTagSwitch kFills{T::noFill,   T::solidFill, T::gradFill,
                                   T::blipFill, T::pattFill,  T::grpFill};
    static const TTagSwitch kChildren{T::fillStyleLst, T::bgFillStyleLst, T::lnStyleLst, T::effectStyleLst};
    static const TTagSwitch kLine{T::ln};
    static const TTagSwitch kEffect{T::effectStyle};
    auto fills = [&](TFillStyleList& list, std::u16string_view what) {
      Children(kFills, [&](int32_t child) {
        if (child == 0) {
          r_.Skip();
          return;
        }
        Entry(what, {}, [&] {
          if (IFillStyle fill = ReadFill()) list.Add(std::move(fill));
        });
      });
    };
    Children(kChildren, [&](int32_t child) {
      if (child == T::fillStyleLst) {
        fills(scheme.GetFillStyles(), u"fill style");
      } else if (child == T::bgFillStyleLst) {
        fills(scheme.GetBackgroundFillStyles(), u"background fill style");
      } else if (child == T::lnStyleLst) {
        Children(kLine, [&](int32_t line) {
          if (line != T::ln) {
            r_.Skip();
            return;
          }
          Entry(u"line style", {}, [&] { scheme.GetLineStyles().Add(ReadLine()); });
        });
      } else if (child == T::effectStyleLst) {
        Children(kEffect, [&](int32_t effect) {
          if (effect != T::effectStyle) {
            r_.Skip();
            return;
          }
          Entry(u"effect style", {}, [&] { scheme.GetEffectStyles().Add(ReadEffectStyle()); });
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
