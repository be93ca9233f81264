/*
 * Builds, compares and copies the body properties of DrawingML text and converts its run
 * properties between a mutable and a final form. A body record is empty or set, and the private
 * flag set_ tells which: both factories raise it, and comparing and copying test it before they
 * read other fields. Run properties start from the fields of the empty value, are changed in
 * place, and leave as one finished value through ToProperties.
 */
#include "workbook/drawingml/text_body.h"

#include <utility>

namespace workbook {

TBodyPr TBodyPr::Create(NullableTDrawingCoordinate leftInset, NullableTDrawingCoordinate topInset,
                        NullableTDrawingCoordinate rightInset, NullableTDrawingCoordinate bottomInset,
                        TTextAnchoringType anchor, bool anchorCenter, bool upright,
                        TTextVerticalType vertical, std::optional<double> rotation, std::u16string xml,
                        bool shapeAutoFit, bool wrap, TTextVertOverflow vertOverflow,
                        TTextHorzOverflow horzOverflow) {
  TBodyPr b;
  b.LeftInset = leftInset;
  b.TopInset = topInset;
  b.RightInset = rightInset;
  b.BottomInset = bottomInset;
  b.Anchor = anchor;
  b.AnchorCenter = anchorCenter;
  b.Upright = upright;
  b.Vertical = vertical;
  b.Rotation = rotation;
  // Must come before the move on the next line, which may leave xml empty and the flag false.
  b.ReadFromXml = !xml.empty();
  b.Xml = std::move(xml);
  b.ShapeAutoFit = shapeAutoFit;
  b.Wrap = wrap;
  b.VertOverflow = vertOverflow;
  b.HorzOverflow = horzOverflow;
  b.set_ = true;
  return b;
}

// Fields not passed here keep their member defaults, such as top anchoring and Wrap true, and the
// record still counts as set.
TBodyPr TBodyPr::CreateOverflow(TTextVertOverflow vertOverflow, TTextHorzOverflow horzOverflow) {
  TBodyPr b;
  b.VertOverflow = vertOverflow;
  b.HorzOverflow = horzOverflow;
  b.set_ = true;
  return b;
}

bool TBodyPr::Equals(const TBodyPr& o) const {
  if (!set_ || !o.set_) return set_ == o.set_;
  if (ReadFromXml && o.ReadFromXml && Xml != o.Xml) return false;
  return LeftInset.CompareTo(o.LeftInset) == 0 && TopInset.CompareTo(o.TopInset) == 0 &&
         RightInset.CompareTo(o.RightInset) == 0 && BottomInset.CompareTo(o.BottomInset) == 0 &&
         Anchor == o.Anchor && AnchorCenter == o.AnchorCenter && Upright == o.Upright &&
         Vertical == o.Vertical && Rotation == o.Rotation && ShapeAutoFit == o.ShapeAutoFit &&
         Wrap == o.Wrap && VertOverflow == o.VertOverflow && HorzOverflow == o.HorzOverflow;
}

int32_t TBodyPr::EscherTextAnchor() const {
  // Justified and Distributed give 0, as Top does. Bottom centred across gives 2 + 3 = 5, so the
  // result stays within 0..5.
  int32_t result = Anchor == TTextAnchoringType::Center ? 1 : Anchor == TTextAnchoringType::Bottom ? 2 : 0;
  if (AnchorCenter) result += 3;
  return result;
}

void TTxPr::FromObjectText(const TTxPr& source, TTxPr& destination) {
  // Source and destination must be different objects, because clearing comes before the first read
  // of source. An unset source body leaves the destination's body empty.
  destination.Clear();
  destination.Text = source.Text;
  destination.ListStyle = source.ListStyle;
  if (source.BodyPr.IsSet()) {
    const TBodyPr& b = source.BodyPr;
    destination.BodyPr = TBodyPr::Create(b.LeftInset, b.TopInset, b.RightInset, b.BottomInset, b.Anchor,
                                         b.AnchorCenter, b.Upright, b.Vertical, b.Rotation, b.Xml,
                                         b.ShapeAutoFit, b.Wrap, b.VertOverflow, b.HorzOverflow);
  }
}

TMutableDrawingTextProperties TMutableDrawingTextProperties::CreateFromEmpty() {
  const TDrawingTextProperties e = TDrawingTextProperties::Empty();
  TMutableDrawingTextProperties m;
  m.Clear();
  m.Fill = e.Fill;
  m.Line = e.Line;
  m.Effects = e.Effects;
  m.Highlight = e.Highlight;
  m.UnderlineFormat = e.UnderlineFormat;
  m.Latin = e.Latin;
  m.EastAsian = e.EastAsian;
  m.ComplexScript = e.ComplexScript;
  m.Symbol = e.Symbol;
  m.HyperlinkClick = e.HyperlinkClick;
  m.HyperlinkMouseOver = e.HyperlinkMouseOver;
  m.RightToLeft = e.RightToLeft;
  m.Attributes = e.Attributes;
  return m;
}

TDrawingTextProperties TMutableDrawingTextProperties::ToProperties() const {
  // Values are matched by position, so their order has to follow TDrawingTextProperties.
  return TDrawingTextProperties{
      Fill,          Line,   Effects,        Highlight,          UnderlineFormat, Latin,     EastAsian,
      ComplexScript, Symbol, HyperlinkClick, HyperlinkMouseOver, RightToLeft,     Attributes};
}

}  // namespace workbook
