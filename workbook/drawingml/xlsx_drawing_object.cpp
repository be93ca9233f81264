#include "workbook/drawingml/xlsx_drawing_object.h"

#include <limits>

#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_geometry_reader.h"

namespace workbook {

TXlsxDrawingObjectList::~TXlsxDrawingObjectList() = default;

TXlsxDrawingObjectList::TXlsxDrawingObjectList(const TXlsxDrawingObjectList& other)
    : std::vector<std::unique_ptr<TXlsxDrawingObject>>() {
  reserve(other.size());
  for (const std::unique_ptr<TXlsxDrawingObject>& member : other)
    push_back(member ? std::make_unique<TXlsxDrawingObject>(*member) : nullptr);
}

TXlsxDrawingObjectList& TXlsxDrawingObjectList::operator=(const TXlsxDrawingObjectList& other) {
  if (this != &other) *this = TXlsxDrawingObjectList(other);
  return *this;
}

std::u16string XlsxDrawingObjectKindName(TXlsxDrawingObjectKind kind) {
  switch (kind) {
    case TXlsxDrawingObjectKind::Shape:
      return u"sp";
    case TXlsxDrawingObjectKind::Picture:
      return u"pic";
    case TXlsxDrawingObjectKind::Connector:
      return u"cxnSp";
    case TXlsxDrawingObjectKind::GraphicFrame:
      return u"graphicFrame";
    case TXlsxDrawingObjectKind::Group:
      return u"grpSp";
    default:
      return u"";
  }
}

namespace {

constexpr int32_t kPictureFrame = 75, kTextBox = 202, kHostControl = 201, kRectangle = 1;
constexpr int32_t kStraightConnector = 32;

bool FitsInt32(int64_t v) { return v >= 0 && v < std::numeric_limits<int32_t>::max(); }

IObjectProperties ToProperties(const TXlsxDrawingObject& o, int32_t depth) {
  auto p = std::make_shared<TObjectProperties>();
  p->Anchor = o.Anchor;
  p->ShapeName = o.ShapeName;
  p->Description = o.Description;
  p->AltTitle = o.Title;
  p->Lock = o.Locked;
  p->Print = o.Print;
  p->Published = o.Published;
  p->Macro = o.Macro;
  p->PreferRelativeResize = o.PreferRelativeResize;
  p->LockAspectRatio = o.LockAspectRatio;
  p->HasLinkedRange = o.HasLinkedRange;
  p->Hidden = o.Hidden;
  p->ShapeId = o.ShapeId;
  p->FileName = o.BlipFill.Target;
  p->IsPicture = o.Kind == TXlsxDrawingObjectKind::Picture;
  if (p->IsPicture && o.BlipFill.HasPicture()) p->SetPictureBytes(o.BlipFill.Bytes, u"");
  if (o.HasText) p->Text = TDrawingRichString::CreateFromText(o.Text);
  p->CompatExtXml = o.CompatExtensionXml;

  IShapeProperties sp = TShapeProperties::CreateShapeProperties();
  sp->ShapeType = XlsxDrawingObjectShapeType(o);
  sp->ShapeName = o.ShapeName;
  sp->ShapeId = o.ShapeId;
  sp->ShapeOptions = o.Options.Clone();
  sp->FlipH = o.Transform.FlipH;
  sp->FlipV = o.Transform.FlipV;
  sp->Print = o.Print;
  sp->Locked = o.Locked;
  sp->Visible = !o.Hidden;
  sp->Anchor = o.Anchor;
  sp->IsConnector = o.Kind == TXlsxDrawingObjectKind::Connector;
  if (sp->IsConnector) {
    if (FitsInt32(o.StartConnectionId) && FitsInt32(o.StartConnectionIdx))
      sp->StartConnection = TShapeConnector::Create(static_cast<int32_t>(o.StartConnectionId),
                                                    static_cast<int32_t>(o.StartConnectionIdx));
    if (FitsInt32(o.EndConnectionId) && FitsInt32(o.EndConnectionIdx))
      sp->EndConnection = TShapeConnector::Create(static_cast<int32_t>(o.EndConnectionId),
                                                  static_cast<int32_t>(o.EndConnectionIdx));
  }
  p->ShapeProperties = sp;
  // A shape filled only through its style reference takes the theme's fill style with the reference's
  // colour; an explicit fill (or none) is already in the options.
  constexpr TShapeOption kFillColor = 0x181, kFilled = 0x1BB;
  const bool explicitFill = o.Options.GetValue(kFillColor).HasValue() ||
                            o.Options.GetBool(kFilled, true) == o.Options.GetBool(kFilled, false);
  if (!explicitFill && o.FillRefIdx >= 0 && o.FillRefColor && o.Kind != TXlsxDrawingObjectKind::Picture) {
    p->Fill = TShapeFill::CreateFromStyleRef(o.FillRefIdx, *o.FillRefColor);
    p->FillIsStyleRef = true;
  }
  // A line given only through its style reference (idx 1 to 999, or above 1000) takes the theme's line
  // style in the reference's colour; what the shape's own ln says (width, dashing, arrows) stays.
  constexpr TShapeOption kLineColor = 0x1C0, kLine = 0x1FC, kLineWidth = 0x1CB, kLineDashing = 0x1CE;
  constexpr TShapeOption kStartArrow = 0x1D0, kEndArrow = 0x1D1, kStartWidth = 0x1D2, kStartLength = 0x1D3,
                         kEndWidth = 0x1D4, kEndLength = 0x1D5;
  const bool explicitLine = o.Options.GetValue(kLineColor).HasValue() ||
                            o.Options.GetBool(kLine, true) == o.Options.GetBool(kLine, false);
  if (!explicitLine && o.LineRefIdx > 0 && o.LineRefIdx != 1000 && o.LineRefColor) {
    const int32_t index = (o.LineRefIdx > 1000 ? o.LineRefIdx - 1000 : o.LineRefIdx) - 1;
    TLineStyleProps own;
    const auto number = [&](TShapeOption id) { return static_cast<int32_t>(o.Options.GetNumber(id, 1)); };
    if (o.Options.GetValue(kLineWidth).HasValue()) own.Width = number(kLineWidth);
    if (o.Options.GetValue(kLineDashing).HasValue())
      own.Dashing = static_cast<TLineDashing>(number(kLineDashing));
    if (o.Options.GetValue(kStartArrow).HasValue())
      own.HeadArrow = TLineArrow::Create(number(kStartArrow), number(kStartLength), number(kStartWidth));
    if (o.Options.GetValue(kEndArrow).HasValue())
      own.TailArrow = TLineArrow::Create(number(kEndArrow), number(kEndLength), number(kEndWidth));
    p->Line = TShapeLine::CreateShapeLineRef(true, TLineStyle::CreateLineStyle(nullptr, own), *o.LineRefColor,
                                             index);
    p->LineIsStyleRef = true;
  }

  if (o.Kind == TXlsxDrawingObjectKind::GraphicFrame && o.ExtensionKind != 0) {
    auto e = std::make_shared<TXlsxObjectExtension>();
    e->Kind = static_cast<TExtensionType>(o.ExtensionKind);
    e->RelationshipId = o.ChartRelationshipId;
    e->Xml = o.ExtensionXml;
    p->Extension = std::move(e);
  }

  if (o.Kind == TXlsxDrawingObjectKind::Group) {
    p->Offset = {o.Transform.X, o.Transform.Y};
    p->Extent = {o.Transform.Cx, o.Transform.Cy};
    p->ChildOffset = TDrawingPoint{o.Transform.ChildX, o.Transform.ChildY};
    p->ChildExtent = TDrawingSize{o.Transform.ChildCx, o.Transform.ChildCy};
    if (depth + 1 < MaxShapeNesting)
      for (const std::unique_ptr<TXlsxDrawingObject>& child : o.Children) {
        if (!child) continue;
        IObjectProperties c = ToProperties(*child, depth + 1);
        c->ChildAnchorRect =
            TAnchorRect{static_cast<double>(child->Transform.X), static_cast<double>(child->Transform.Y),
                        static_cast<double>(child->Transform.Cx), static_cast<double>(child->Transform.Cy)};
        p->AddChild(std::move(c));
      }
  }
  return p;
}

}  // namespace

int32_t XlsxDrawingObjectShapeType(const TXlsxDrawingObject& o) {
  switch (o.Kind) {
    case TXlsxDrawingObjectKind::Picture:
      return kPictureFrame;
    case TXlsxDrawingObjectKind::GraphicFrame:
      return kHostControl;
    case TXlsxDrawingObjectKind::Group:
    case TXlsxDrawingObjectKind::None:
      return 0;
    case TXlsxDrawingObjectKind::Connector: {
      const int32_t t = PresetNameToShapeType(o.PresetGeometry);
      return t != 0 ? t : kStraightConnector;
    }
    case TXlsxDrawingObjectKind::Shape:
      break;
  }
  if (o.TextBox) return kTextBox;
  if (o.PresetGeometry == u"custom") return 0;
  const int32_t t = PresetNameToShapeType(o.PresetGeometry);
  return t != 0 ? t : kRectangle;
}

IObjectProperties XlsxDrawingObjectToProperties(const TXlsxDrawingObject& object) {
  return ToProperties(object, 0);
}

}  // namespace workbook
