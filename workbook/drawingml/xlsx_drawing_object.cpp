/*
 * Copies drawing objects read from an xlsx sheet, finds their picture data, and converts them to
 * the object properties the escher drawing works with. Groups make the structure a tree: copying
 * an object copies its member list, which copies each member in turn. The conversion walks the
 * same tree, works on clones so that the source stays unchanged, and hangs the converted members
 * under their group's properties.
 */
#include "workbook/drawingml/xlsx_drawing_object.h"

#include "workbook/drawingml/shape_geometry_reader.h"

namespace workbook {

// Defined here because the header declares the list while TXlsxDrawingObject is still incomplete,
// and destroying the owning pointers needs the full type.
TXlsxDrawingObjectList::~TXlsxDrawingObjectList() = default;

// The base starts empty on purpose: each member is copied deep below, never shared.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
TXlsxDrawingObjectList::TXlsxDrawingObjectList(const TXlsxDrawingObjectList& other)
    : std::vector<std::unique_ptr<TXlsxDrawingObject>>() {
  reserve(other.size());
  // A nil member is copied as nil, so the positions in the list stay the same.
  for (const std::unique_ptr<TXlsxDrawingObject>& member : other)
    push_back(member ? std::make_unique<TXlsxDrawingObject>(*member) : nullptr);
}

TXlsxDrawingObjectList& TXlsxDrawingObjectList::operator=(const TXlsxDrawingObjectList& other) {
  // The copy is finished before the move assignment replaces the old members, so a copy that
  // throws leaves this list as it was.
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

// Shape() and Options() dereference the shape properties without a check, so they are created
// along with the object.
TXlsxDrawingObject::TXlsxDrawingObject() : Properties(TObjectProperties::NewAsInterface()) {
  Properties->ShapeProperties = TShapeProperties::CreateShapeProperties();
}

bool TXlsxDrawingObject::HasPicture() const {
  const IBlipFill& fill = BlipFill();
  return fill && fill->GetBlip() && !fill->GetBlip()->GetData().empty();
}

const TBytes& TXlsxDrawingObject::PictureBytes() const {
  // Gives callers a reference that stays valid when there is no picture.
  static const TBytes kNone;
  const IBlipFill& fill = BlipFill();
  return fill && fill->GetBlip() ? fill->GetBlip()->GetData() : kNone;
}

// Looks at the shape's own fill, not the picture fill that BlipFill returns. Any other kind of
// fill, or a picture without bytes, gives nil.
const TBlipFill* TXlsxDrawingObject::FillPicture() const {
  const IShapeFill& fill = Properties->Fill;
  if (!fill || !fill->GetFillStyle()) return nullptr;
  const auto* blip = dynamic_cast<const TBlipFill*>(fill->GetFillStyle().get());
  return blip && blip->GetBlip() && !blip->GetBlip()->GetData().empty() ? blip : nullptr;
}

TXlsxDrawingObject::TXlsxDrawingObject(const TXlsxDrawingObject& other)
    : Kind(other.Kind),
      Properties(other.Properties ? other.Properties->CloneObject() : TObjectProperties::NewAsInterface()),
      TextBox(other.TextBox),
      HasText(other.HasText),
      PictureType(other.PictureType),
      Children(other.Children),
      RawAnchor(other.RawAnchor) {}

TXlsxDrawingObject& TXlsxDrawingObject::operator=(const TXlsxDrawingObject& other) {
  if (this != &other) *this = TXlsxDrawingObject(other);
  return *this;
}

int32_t TXlsxDrawingObject::ExtensionKind() const {
  return Properties->Extension ? static_cast<int32_t>(Properties->Extension->Kind) : 0;
}

namespace {

constexpr int32_t kPictureFrame = 75, kTextBox = 202, kHostControl = 201, kRectangle = 1;
constexpr int32_t kStraightConnector = 32;

IObjectProperties ToProperties(const TXlsxDrawingObject& o, int32_t depth) {
  IObjectProperties p = o.Properties->CloneObject();
  p->IsPicture = o.Kind == TXlsxDrawingObjectKind::Picture;
  if (!p->ShapeProperties) p->ShapeProperties = TShapeProperties::CreateShapeProperties();
  TShapeProperties& sp = *p->ShapeProperties;
  sp.ShapeType = XlsxDrawingObjectShapeType(o);
  // The shape properties repeat values held by the object, so they are filled from the clone here;
  // Visible is the opposite of Hidden.
  sp.ShapeName = p->ShapeName;
  sp.ShapeId = p->ShapeId;
  sp.Print = p->Print;
  sp.Locked = p->Lock;
  sp.Visible = !p->Hidden;
  sp.Anchor = p->Anchor;
  sp.Text = p->TextBody.Text;
  sp.ShapeFill = p->Fill;
  sp.ShapeLine = p->Line;
  // Absent effects must not wipe out an effect style the shape properties already carry. The font
  // works the other way round: the reference only fills a gap.
  if (p->Effects) sp.EffectStyle = p->Effects;
  sp.ShapeEffects = p->EffectStyleRef;
  if (!sp.ShapeFont) sp.ShapeFont = p->FontReference;
  if (o.Kind == TXlsxDrawingObjectKind::Group) {
    // The clone may have brought children of its own; they are dropped so that the members are
    // taken from the Children list alone.
    p->Children.clear();
    // The outermost object is at depth 0, so a group at depth MaxShapeNesting - 1 keeps its
    // properties but loses its members. This also bounds the recursion.
    if (depth + 1 < MaxShapeNesting)
      for (const std::unique_ptr<TXlsxDrawingObject>& child : o.Children) {
        if (!child) continue;
        IObjectProperties c = ToProperties(*child, depth + 1);
        // The child's offset and extent become its rectangle: offset 100, 200 with extent 300 by
        // 400 gives 100, 200, 300, 400.
        c->ChildAnchorRect =
            TAnchorRect{static_cast<double>(c->Offset.X), static_cast<double>(c->Offset.Y),
                        static_cast<double>(c->Extent.Width), static_cast<double>(c->Extent.Height)};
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
      const int32_t t = o.Shape().ShapeType;
      // A connector without a type of its own becomes a straight one.
      return t != 0 ? t : kStraightConnector;
    }
    case TXlsxDrawingObjectKind::Shape:
      break;
  }
  // The text box flag is tested first, so it wins over any geometry the shape has.
  if (o.TextBox) return kTextBox;
  const IShapeGeom& geometry = o.Shape().ShapeGeom;
  if (geometry && geometry->GetName().empty()) return 0;  // a custom geometry
  const int32_t t = o.Shape().ShapeType;
  // A shape that is no text box and has no type, whether its geometry is named or missing, is
  // taken as a rectangle.
  return t != 0 ? t : kRectangle;
}

IObjectProperties XlsxDrawingObjectToProperties(const TXlsxDrawingObject& object) {
  return ToProperties(object, 0);
}

}  // namespace workbook
