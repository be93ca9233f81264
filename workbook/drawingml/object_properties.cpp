#include "workbook/drawingml/object_properties.h"

namespace workbook {

bool TObjectTextProperties::Equals(const TObjectTextProperties* a, const TObjectTextProperties* b) {
  if (!a || !b) return a == b;
  return a->LockText == b->LockText && a->HAlignment == b->HAlignment && a->VAlignment == b->VAlignment &&
         a->TextRotation == b->TextRotation;
}

TObjectProperties::TObjectProperties()
    : TextProperties(std::make_unique<TObjectTextProperties>()), Effects(TEffectStyle::CreateEffectStyle()) {
  LockAspectRatio = false;
  IsPicture = false;
}

IObjectProperties TObjectProperties::NewWithAnchorAsInterface(const TClientAnchor& anchor,
                                                              const std::u16string& name) {
  auto p = std::make_shared<TObjectProperties>();
  p->Anchor = anchor.Clone();
  p->ShapeName = name;
  p->TextProperties.reset();
  return p;
}

void TObjectProperties::SetPictureBytes(TBytes bytes, const std::u16string& contentType) {
  PictureFill = TBlipFill::CreateFillStyle(0, false, TBlip::CreateBlip(0, std::move(bytes), u"", contentType),
                                           std::nullopt, nullptr);
}

IObjectProperties TObjectProperties::CloneObject() const {
  auto c = std::make_shared<TObjectProperties>();
  CopyBaseFieldsTo(*c);
  CopyImageFieldsTo(*c);
  c->PictureFill = PictureFill;
  c->ShapeProperties = ShapeProperties ? ShapeProperties->Clone() : nullptr;
  c->TextProperties = TextProperties ? TextProperties->Clone() : nullptr;
  c->Text = Text;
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
  c->AutoTextMargin = AutoTextMargin;
  c->VertOverflow = VertOverflow;
  c->HorzOverflow = HorzOverflow;
  c->HyperlinkClick = HyperlinkClick;
  c->HyperlinkHover = HyperlinkHover;
  c->Effects = Effects ? Effects->Clone() : TEffectStyle::CreateEffectStyle();
  c->FontReference = FontReference ? FontReference->Clone() : nullptr;
  c->Extension = Extension ? std::shared_ptr<TXlsxObjectExtension>(Extension->Clone()) : nullptr;
  c->CompatExtXml = CompatExtXml;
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

IBaseImageProperties TObjectProperties::Clone() const { return CloneObject(); }

}  // namespace workbook
