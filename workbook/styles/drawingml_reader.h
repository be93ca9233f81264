// The one reader of DrawingML colours, fills (with the pictures of picture fills), lines and effects.
// The theme reader (the theme's style lists and colour slots) and the drawing-part reader (shapes,
// chart elements, text runs) both read through it, each over its own XML cursor; what it reads becomes
// the drawing model's values. Attribute values that do not parse read as their defaults, traced; names
// the vocabulary lacks are traced and left out; markup that breaks off raises (the caller decides what
// that costs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/theme_format_scheme.h"
#include "workbook/foundations/byte_utils.h"

namespace workbook {

class IWorkbookColors;
class TTagSwitch;

// The XML a DrawingML reader walks: the element it stands on and its children.
class IDrawingMLCursor {
 public:
  virtual ~IDrawingMLCursor() = default;
  virtual std::u16string LocalName() const = 0;
  // The tag the switch gives the element (0 for a name it does not know, an element of a namespace
  // other than the one the cursor reads among them).
  virtual int32_t Tag(const TTagSwitch& tags) = 0;
  // onChild gets each child element's tag and must move past the child; afterwards the cursor stands
  // past the element.
  virtual void ChildTags(const TTagSwitch& tags, const std::function<void(int32_t)>& onChild) = 0;
  // Moves past the element, giving its XML text.
  virtual std::u16string OuterXml() = 0;
  // Moves past the element when its text is not wanted.
  virtual void Skip() { (void)OuterXml(); }
  // The attribute by local name, nil when the element has none.
  virtual const std::u16string* Attribute(std::u16string_view name) const = 0;
  virtual std::u16string AttributeNs(std::u16string_view name, std::u16string_view namespaceUri) const = 0;
  // An attribute of the relationships namespace (r:embed, r:id); empty when absent.
  virtual std::u16string RelationshipAttribute(std::u16string_view name) const = 0;
  // The bytes of the part the relationship id names, with the part's content type and the relationship's
  // target; nothing for an external target or without relationships.
  virtual TBytes RelatedPartBytes(const std::u16string& id, std::u16string& contentType,
                                  std::u16string& target) = 0;
  // The trace entry of an attribute of the current element whose text is not the expected kind of
  // value ("a length"): it reads as its default.
  virtual void ReportInvalidAttribute(std::u16string_view name, std::u16string_view text,
                                      std::u16string_view expected) const = 0;
};

class TDrawingMLReader {
 public:
  using TTrace = std::function<void(const std::u16string&)>;
  // colors gives the palette of legacy colour indexes (nil: the default palette).
  TDrawingMLReader(IDrawingMLCursor& cursor, const IWorkbookColors* colors, TTrace trace)
      : c_(cursor), colors_(colors), trace_(std::move(trace)) {}

  // Scheme colours allowed (they are not in a theme's own colour slots).
  bool AllowSchemeColors = true;
  // A system colour given with the colour it last had (a theme's slots) is that RGB colour.
  bool SystemColorsAsLastColor = false;

  // The colour child of the current element (solidFill, fgClr, gs, a theme slot...): nothing without
  // one. With several the last one counts, with its own transforms.
  std::optional<TDrawingColor> ReadColor();
  // The same with the element's flag: present is false when it holds no colour.
  TDrawingColor ReadColor(bool& present);
  // When the current element is a fill element: reads it into fill (nil for a fill that yields none)
  // and answers true; otherwise false and nothing is read.
  bool ReadFill(IFillStyle& fill);
  // blipFill.
  IBlipFill ReadBlipFill();
  // The fill elements among the children of the current element, appended to the list.
  void ReadFillStyleList(TFillStyleList& list);
  // ln.
  ILineStyle ReadLineStyle();
  // effectLst; nil for an empty one.
  std::unique_ptr<TEffectList> ReadEffectList();
  // effectLst, effectDag, scene3d or sp3d into the effect style.
  void ReadEffectElement(TEffectStyle& style);

  // Attributes of the current element: a fraction (a number with a percent sign, else in 1/100000),
  // an angle (60000ths of a degree, as degrees), a length in EMU (a plain number or one with a unit),
  // an XML boolean; the fallback (none) when absent, and when it does not parse, traced through the
  // cursor: one bad value never costs the object that holds it.
  double Fraction(std::u16string_view name, double fallback) const;
  std::optional<double> NullableFraction(std::u16string_view name) const;
  double Angle(std::u16string_view name, double fallback) const;
  int64_t Length(std::u16string_view name, int64_t fallback) const;
  std::optional<int64_t> NullableLength(std::u16string_view name) const;
  bool Bool(std::u16string_view name, bool fallback) const;
  int64_t Whole(std::u16string_view name, int64_t fallback) const;
  std::u16string_view Text(std::u16string_view name) const;

 private:
  std::optional<TDrawingColor> ReadColorElement();
  IFillStyle ReadGradient();
  IFillStyle ReadPattern();
  IBlip ReadBlip();
  TBytes ReadEmbeddedPart(const std::u16string& id, std::u16string& contentType, std::u16string& target);
  void ReadBlipTransform(std::unique_ptr<TBlipTransformList>& list, int32_t tag);
  TDrawingRelativeRect RelativeRect() const;
  void Trace(const std::u16string& message) const {
    if (trace_) trace_(message);
  }

  IDrawingMLCursor& c_;
  const IWorkbookColors* colors_;
  TTrace trace_;
};

// A DrawingML fraction ("50%" 0.5, "50000" 0.5); rtl::EConvertError for anything else. (Lengths are
// TDrawingCoordinate::Parse.)
double ParseDrawingFraction(std::u16string_view text);

}  // namespace workbook
