/*
 * Builds, compares, hashes and deep-copies the description of a drawing object. The factories
 * start from the default constructor and overwrite what they are given. Copying makes an object of
 * the same run-time class, lets the base classes copy their share and then takes over the fields
 * of this class one by one, descending into the children. Equality begins with the comparison of
 * the bases, and the hash uses a part of what equality looks at, so the two have to be changed
 * together.
 */
#include "workbook/drawingml/object_properties.h"

#include <functional>

#include "workbook/drawingml/drawing_rich_convert.h"

namespace workbook {

bool TObjectTextProperties::Equals(const TObjectTextProperties* a, const TObjectTextProperties* b) {
  if (!a || !b) return a == b;
  return a->LockText == b->LockText && a->HAlignment == b->HAlignment && a->VAlignment == b->VAlignment &&
         a->TextRotation == b->TextRotation;
}

TObjectProperties::TObjectProperties()
    : TextProperties(std::make_unique<TObjectTextProperties>()), Effects(TEffectStyle::CreateEffectStyle()) {
  // The base class starts with the aspect ratio locked; a drawing object starts unlocked.
  LockAspectRatio = false;
  IsPicture = false;
}

IObjectProperties TObjectProperties::NewWithAnchorAsInterface(const TClientAnchor& anchor,
                                                              const std::u16string& name) {
  auto p = std::make_shared<TObjectProperties>();
  p->Anchor = anchor.Clone();
  p->ShapeName = name;
  // Drops the settings the constructor has just made, so code that reads TextProperties has to
  // expect null.
  p->TextProperties.reset();
  return p;
}

IObjectProperties TObjectProperties::NewFullAsInterface(TObjectPropertiesParts parts) {
  auto p = std::make_shared<TObjectProperties>();
  const IImageProperties image = TImageProperties::CreateImagePropertiesFull(parts.Image);
  // Assigns the base part alone; the owner recorded by enable_shared_from_this is not changed by
  // assignment. This also replaces the constructor's LockAspectRatio with the one from the parts
  // and brings the image's IsPicture along, so that flag is reset afterwards.
  static_cast<TImageProperties&>(*p) = *image;
  p->IsPicture = false;
  p->TextProperties =
      parts.TextProperties ? std::move(parts.TextProperties) : std::make_unique<TObjectTextProperties>();
  p->AutoSize = parts.AutoSize;
  p->Fill = std::move(parts.Fill);
  p->Line = std::move(parts.Line);
  p->Hidden = parts.Hidden;
  p->ThreeD = parts.ThreeD;
  // The parts hold plain values, so both overflows end up present, even when they are the default
  // Overflow.
  p->HorzOverflow = parts.HorzOverflow;
  p->VertOverflow = parts.VertOverflow;
  p->ShapeId = -1;
  return p;
}

TRichString TObjectProperties::GetText(const IDrawingTextWorkbook* workbook) const {
  if (TextBody.Text.ParagraphCount() == 0) return TRichString();
  // The font of the shape properties goes before the font reference. With neither set, a null
  // pointer is passed on.
  const TShapeFont* font =
      ShapeProperties && ShapeProperties->ShapeFont ? ShapeProperties->ShapeFont.get() : FontReference.get();
  return ToRichString(TextBody.Text, workbook, font);
}

// Creates the list values on first use. The reference holds until ComboBox is reset or replaced.
TComboBoxProperties& TObjectProperties::EnsureComboBox() {
  if (!ComboBox) ComboBox = std::make_unique<TComboBoxProperties>();
  return *ComboBox;
}

namespace {

// Two absent values are equal, an absent and a present one are not; two present ones are compared
// by content, not by pointer.
template <class T>
bool SameValue(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->Equals(b.get());
}

bool SameFont(const IShapeFont& a, const IShapeFont& b) {
  if (!a || !b) return !a && !b;
  return a->Equals(*b);
}

}  // namespace

// Children, shape id, OLE fields and control values take no part, so objects differing only in
// those are equal.
bool TObjectProperties::Equals(const TObjectProperties* o) const {
  if (!o || !SameAs(o)) return false;
  if (!TObjectTextProperties::Equals(TextProperties.get(), o->TextProperties.get())) return false;
  if (AutoSize != o->AutoSize) return false;
  if (!SameValue(Fill, o->Fill) || !SameValue(SecondFill, o->SecondFill) || !SameValue(Line, o->Line) ||
      !SameFont(FontReference, o->FontReference))
    return false;
  // Compares the pointers: two separate effect styles with the same content make the objects
  // unequal.
  if (Effects != o->Effects) return false;
  if (!HyperlinkClick.Equals(o->HyperlinkClick) || !HyperlinkHover.Equals(o->HyperlinkHover)) return false;
  if (!TextBody.Equals(o->TextBody)) return false;
  return VertOverflow == o->VertOverflow && HorzOverflow == o->HorzOverflow && Hidden == o->Hidden &&
         ThreeD == o->ThreeD;
}

size_t TObjectProperties::GetHashCode() const {
  // Only what equality compares by value and cheaply: equal objects hash alike.
  size_t h = std::hash<std::u16string>()(ShapeName);
  // Multiplying by 31 makes the position count. Starting from 0, AutoSize alone gives 1, 31, 961
  // over the three flags, while Hidden alone gives 0, 1, 31.
  const auto mix = [&h](size_t v) { h = h * 31 + v; };
  mix(AutoSize ? 1 : 0);
  mix(Hidden ? 1 : 0);
  mix(ThreeD ? 1 : 0);
  mix(Fill ? Fill->GetHashCode() : 0);
  mix(Line ? Line->GetHashCode() : 0);
  mix(HyperlinkClick.GetHashCode());
  mix(HyperlinkHover.GetHashCode());
  // Takes the plain text without its formatting, so texts that differ only in formatting share
  // this part of the hash.
  mix(std::hash<std::u16string>()(TextBody.Text.Text()));
  return h;
}

// Replaces the whole picture fill, so a crop or transform of the earlier one is not carried over.
// IsPicture stays as it was.
void TObjectProperties::SetPictureBytes(TBytes bytes, const std::u16string& contentType) {
  PictureFill = TBlipFill::CreateFillStyle(0, false, TBlip::CreateBlip(0, std::move(bytes), u"", contentType),
                                           std::nullopt, nullptr);
}

// A field added to this class has to be added here too, or clones get its default. The cast below
// relies on every override of NewSameClass returning a TObjectProperties; fields declared by a
// subclass are not copied here.
IObjectProperties TObjectProperties::CloneObject() const {
  // A copy of the same class: a comment box stays one.
  IObjectProperties c = std::static_pointer_cast<TObjectProperties>(NewSameClass());
  CopyBaseFieldsTo(*c);
  CopyImageFieldsTo(*c);
  // The picture fill is shared with the source, unlike the shape fills below, which are cloned.
  c->PictureFill = PictureFill;
  c->ShapeProperties = ShapeProperties ? ShapeProperties->Clone() : nullptr;
  c->TextProperties = TextProperties ? TextProperties->Clone() : nullptr;
  TTxPr::FromObjectText(TextBody, c->TextBody);
  c->AltTitle = AltTitle;
  c->AutoSize = AutoSize;
  c->Hidden = Hidden;
  c->Checked = Checked;
  c->LinkedCell = LinkedCell;
  c->ThreeD = ThreeD;
  c->ShapeId = ShapeId;
  c->FillIsStyleRef = FillIsStyleRef;
  c->FillFromStyle = FillFromStyle;
  c->LineIsStyleRef = LineIsStyleRef;
  c->LineFromStyle = LineFromStyle;
  c->Fill = Fill ? Fill->Clone() : nullptr;
  c->SecondFill = SecondFill ? SecondFill->Clone() : nullptr;
  c->Line = Line ? Line->Clone() : nullptr;
  c->HiddenFillOverNoFill = HiddenFillOverNoFill;
  c->HasHiddenFill = HasHiddenFill;
  c->HiddenLineOverNoLine = HiddenLineOverNoLine;
  c->HasHiddenLine = HasHiddenLine;
  c->OleDvAspectContent = OleDvAspectContent;
  c->OleProgId = OleProgId;
  c->OleLink = OleLink;
  c->OleUpdate = OleUpdate;
  c->OleAutoLoad = OleAutoLoad;
  c->Dde = Dde;
  c->AutoTextMargin = AutoTextMargin;
  c->VertOverflow = VertOverflow;
  c->HorzOverflow = HorzOverflow;
  c->HyperlinkClick = HyperlinkClick;
  c->HyperlinkHover = HyperlinkHover;
  // A clone gets an empty effect style where the source has none.
  c->Effects = Effects ? Effects->Clone() : TEffectStyle::CreateEffectStyle();
  c->EffectStyleRef = EffectStyleRef ? EffectStyleRef->Clone() : nullptr;
  c->FontReference = FontReference ? FontReference->Clone() : nullptr;
  c->Extension = Extension ? std::shared_ptr<TXlsxObjectExtension>(Extension->CloneDeep()) : nullptr;
  c->CompatExtXml = CompatExtXml;
  c->SourceShapeId = SourceShapeId;
  c->LinkedRangeText = LinkedRangeText;
  c->ComboBox = ComboBox ? ComboBox->Clone() : nullptr;
  c->Spin = Spin.IsSet() ? Spin.Copy() : Spin;
  // Each child is cloned with its own children, and a null entry keeps its place so that positions
  // match the source. The groups have to form a tree, since a cycle would never end.
  for (const IObjectProperties& child : Children)
    c->Children.push_back(child ? child->CloneObject() : nullptr);
  c->Offset = Offset;
  c->Extent = Extent;
  c->ChildOffset = ChildOffset;
  c->ChildExtent = ChildExtent;
  c->ChildAnchorRect = ChildAnchorRect;
  c->HeaderAnchor = HeaderAnchor;
  c->LegacyShapeId = LegacyShapeId;
  c->MatchedById = MatchedById;
  c->Used = Used;
  c->TextDirection = TextDirection;
  c->TextFit = TextFit;
  return c;
}

// Gives callers that hold only a base pointer the same deep copy.
IBaseImageProperties TObjectProperties::Clone() const { return CloneObject(); }

}  // namespace workbook
