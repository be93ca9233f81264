// The DrawingML body properties of a shape's text (insets, anchoring, direction, overflow) and the text
// properties that hold them with the list style and the paragraphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/drawing_values.h"

namespace workbook {

enum class TTextVertOverflow : int32_t { Overflow = 0, Clip = 1, Ellipsis = 2 };
enum class TTextHorzOverflow : int32_t { Overflow = 0, Clip = 1 };
enum class TTextVerticalType : int32_t {
  Horz = 0,
  Vert = 1,
  Vert270 = 2,
  WordArtVert = 3,
  EaVert = 4,
  MongolianVert = 5,
  WordArtVertRtl = 6
};
enum class TTextAnchoringType : int32_t { Top = 0, Center = 1, Bottom = 2, Justified = 3, Distributed = 4 };

// Either empty (nothing set) or set; every constructor but the default one gives a set record.
class TBodyPr {
 public:
  TBodyPr() = default;
  static TBodyPr Create(NullableTDrawingCoordinate leftInset, NullableTDrawingCoordinate topInset,
                        NullableTDrawingCoordinate rightInset, NullableTDrawingCoordinate bottomInset,
                        TTextAnchoringType anchor, bool anchorCenter, bool upright,
                        TTextVerticalType vertical, std::optional<double> rotation, std::u16string xml,
                        bool shapeAutoFit, bool wrap, TTextVertOverflow vertOverflow,
                        TTextHorzOverflow horzOverflow);
  static TBodyPr CreateOverflow(TTextVertOverflow vertOverflow, TTextHorzOverflow horzOverflow);
  void Clear() { *this = TBodyPr(); }
  bool IsSet() const { return set_; }

  // Two empty records are equal, an empty and a set one are not; two set records are equal when
  // every field is, their XML texts compared only when both were read from XML.
  bool Equals(const TBodyPr& other) const;
  bool operator==(const TBodyPr& other) const { return Equals(other); }
  // The text anchor the BIFF8 drawing writes: 1 centre, 2 bottom, 0 else; 3 more when centred across.
  int32_t EscherTextAnchor() const;

  NullableTDrawingCoordinate LeftInset, TopInset, RightInset, BottomInset;
  TTextAnchoringType Anchor = TTextAnchoringType::Top;
  bool AnchorCenter = false;
  bool Upright = false;
  TTextVerticalType Vertical = TTextVerticalType::Horz;
  std::optional<double> Rotation;  // degrees
  std::u16string Xml;
  // The XML text is the bodyPr element as read from a file (Create with a non-empty text).
  bool ReadFromXml = false;
  bool ShapeAutoFit = false;
  bool Wrap = true;
  TTextVertOverflow VertOverflow = TTextVertOverflow::Overflow;
  TTextHorzOverflow HorzOverflow = TTextHorzOverflow::Overflow;

 private:
  bool set_ = false;
};

// The DrawingML text of a shape or chart element: body properties, the list style as XML, paragraphs.
struct TTxPr {
  TBodyPr BodyPr;
  std::u16string ListStyle;
  TDrawingRichString Text;

  void Clear() { *this = TTxPr(); }
  bool IsEmpty() const { return !BodyPr.IsSet() && ListStyle.empty() && Text.ParagraphCount() == 0; }
  bool Equals(const TTxPr& other) const {
    return BodyPr.Equals(other.BodyPr) && ListStyle == other.ListStyle && Text.Equals(other.Text);
  }
  // The destination cleared, then the text, the list style and set body properties copied.
  static void FromObjectText(const TTxPr& source, TTxPr& destination);
};

// Run properties gathered one element at a time while DrawingML text is read, then made into one value.
struct TMutableDrawingTextProperties {
  IFillStyle Fill;
  ILineStyle Line;
  IEffectProperties Effects;
  NullableTDrawingColor Highlight;
  TDrawingUnderline UnderlineFormat;
  NullableTThemeTextFont Latin, EastAsian, ComplexScript, Symbol;
  TDrawingHyperlink HyperlinkClick, HyperlinkMouseOver;
  bool RightToLeft = false;
  TDrawingTextAttributes Attributes;

  // Every field released: no fill, line or effects, nothing optional, empty texts, false, zero.
  void Clear() { *this = TMutableDrawingTextProperties(); }
  // Cleared, then every field of the empty run properties.
  static TMutableDrawingTextProperties CreateFromEmpty();
  TDrawingTextProperties ToProperties() const;
};

}  // namespace workbook
