// Shapes built from object properties: a new drawing's tree, pictures, groups, autoshapes,
// connectors and chart frames, each as a shape container with its shape atom, property table,
// anchor and OBJ, so that pictures of an xlsx sheet are stored, numbered and found like those of an
// .xls sheet.
#include <algorithm>
#include <cmath>
#include <limits>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_child_anchor.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_preset_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/obj_templates.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/drawing_rich_convert.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Turns object descriptions into escher records and hangs them in the sheet's tree. AddShapeAt
// makes sure the tree and groupCache_ exist, then picks a builder by what the object carries. The
// builder prepares a container and a property table and hands both to AddShapeRecords, which
// assigns the shape id, adds anchor and client data and links the container into its parent.
// Options and properties are written afterwards through raw pointers taken before the move. The
// builders rely on tree_ and groupCache_, so CreateEmptyDrawing comes first. Connector ends stay
// DrawingML ids until BindConnectorRules runs after the last shape.
constexpr int32_t kPictureFrame = 75, kHostControl = 201;
// The rotation property is a 16.16 fixed-point number of degrees: 90 degrees is stored as 90 << 16
// = 5898240.
constexpr int32_t kPropRotation = 4, kPropDescription = 897;
// The text-fit, lock-aspect and hidden properties pack several flags in one value. They go through
// SetFlags with a mask, so the neighbouring flags survive; the connector style is a plain value
// and goes through SetValue.
constexpr int32_t kPropConnectorStyle = 0x0303, kPropTextFit = 0x00BF;
constexpr int32_t kPropLockAspect = 0x007F, kPropTextFlow = 0x0088, kPropHidden = 0x03BF;
// The system colour (infoBk) standing in for colours that have no escher form.
constexpr TSystemColor kDefaultColorCode = 21;

// Reports a problem the drawing can live with. Callers go on after it with a reduced result, such
// as a picture without bytes or a group without its deepest members.
void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"drawing"));
}

// The text a slicer, table slicer or timeline shows in place of itself; empty for other objects.
std::u16string ExtensionPlaceholderText(const TObjectProperties& p) {
  // AddShapeAt takes an empty result as "build this object as usual", so objects without an
  // extension, and kinds without a text here such as charts, must give an empty string.
  if (!p.Extension) return {};
  switch (p.Extension->Kind) {
    case TExtensionType::Slicer:
      return u"This shape represents a slicer. Slicers are supported in Excel 2010 or later. If the shape "
             u"was "
             u"modified in an earlier version of Excel, or if the workbook was saved in Excel 2003 or "
             u"earlier, "
             u"the slicer cannot be used.";
    case TExtensionType::TableSlicer:
      return u"This shape represents a table slicer. Table slicers are supported in Excel 2013 or later. If "
             u"the shape was modified in an earlier version of Excel, or if the workbook was saved in Excel "
             u"2007 or earlier, the slicer can't be used.";
    case TExtensionType::Timeline:
      return u"Timeline: Works in Excel or higher. Do not move or resize.";
    default:
      return {};
  }
}

// Accepts nil because header and footer pictures are built without an OBJ; nil counts as not a
// comment.
bool IsCommentObject(const TMsObj* obj) { return obj && obj->GetObjectType() == ObjType::Comment; }

// The shape's own rotation, 0 when there are no options or the property is missing.
// AddShapeRecords uses it just for child anchors; the property itself is written later by
// ApplyShapeOptions.
double ObjectRotation(const TShapeProperties* shape) {
  if (!shape || !shape->ShapeOptions) return 0;
  return shape->ShapeOptions->GetFixed(kPropRotation, 0.0);
}

}  // namespace

// ---- the tree

TBytes EmptyPicture() {
  // A 40-byte bitmap header followed by the 3 bytes of one pixel. The numbers are little-endian
  // and all fit in their low byte, so setting single bytes in a zeroed buffer is enough.
  TBytes b(43, 0);
  b[0] = 40;
  b[4] = 1;   // width
  b[8] = 1;   // height
  b[12] = 1;  // planes
  // Bits per pixel. At 24 the bitmap is not over the limit AddImageAt tests, so it is stored
  // without being converted.
  b[14] = 24;
  b[20] = 4;  // image size
  b[40] = b[41] = b[42] = 0xFF;
  return b;
}

// Builds the smallest valid tree: the Dg record, then the patriarch group holding its own shape.
// Later shapes are added behind that shape, inside the patriarch.
void TEscherSheetDrawing::CreateEmpty(TDrawingGroup& group) {
  // A tree that already has a root is left alone, which lets callers ask for a drawing before each
  // shape they add.
  if (root_) return;
  group.EnsureGroupRecords();
  // The group must be bound before cache_ is used below, and its records must exist before GetDgg
  // can give the Dgg record.
  BindGroup(group);
  TEscherDggRecord* dgg = group.GetDgg();
  if (!dgg) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  cache_->Destroying = false;
  TEscherDwgGroupCache* g = group.GroupCache();
  TEscherDwgCache* d = cache_.get();
  int32_t drawingId = 0, firstShapeId = 0;
  // The Dgg record hands out the drawing id and a cluster of shape ids, so that ids do not collide
  // between the sheets sharing the group.
  dgg->GetNewDgIdAndCluster(drawingId, firstShapeId);
  root_ = std::make_unique<TEscherContainerRecord>(
      TEscherRecordHeader::Create(0x0F, EscherId::DgContainer, 0), g, d, nullptr);
  // The Dg record starts one below the cluster's first id, so that the first IncMaxShapeId yields
  // that first id: with firstShapeId 1025 it starts at 1024 and the patriarch's shape becomes
  // 1025. It has to be added before d->Dg is used further down.
  root_->ContainedRecords.Add(TEscherDgRecord::CreateNew(0, drawingId, firstShapeId - 1, g, d, root_.get()));
  auto patriarch = std::make_unique<TEscherSpgrContainerRecord>(
      TEscherRecordHeader::Create(0x0F, EscherId::SpgrContainer, 0), g, d, root_.get());
  auto own = std::make_unique<TEscherSpContainerRecord>(
      TEscherRecordHeader::Create(0x0F, EscherId::SpContainer, 0), g, d, patriarch.get());
  // The group bounds come before the shape atom, the order AddGroup keeps for ordinary groups too.
  // The patriarch has no coordinate space of its own to describe, so the bounds are all 0.
  own->ContainedRecords.Add(TEscherBaseChildAnchorRecord::CreateGroupBounds(g, d, own.get(), 0, 0, 0, 0));
  const uint32_t spid = static_cast<uint32_t>(d->Dg->IncMaxShapeId());
  // 0x02 is shape type 0 with record version 2. The flags mark a group that is the patriarch, with
  // neither a shape type nor an anchor; shapes made by AddShapeRecords pass false for the
  // patriarch flag.
  own->ContainedRecords.Add(
      TEscherSpRecord::CreateShape(0x02, spid, g, d, own.get(), true, false, true, false, false, false));
  patriarch->ContainedRecords.Add(std::move(own));
  root_->ContainedRecords.Add(std::move(patriarch));
}

void TDrawing::CreateEmptyDrawing(TDrawingGroup& group) {
  // Every new shape may need what the group lacks: a group read without a picture store (a workbook
  // with comments only) gets one for the first picture.
  group.EnsureGroupRecords();
  // CreateEmpty returns early for a tree with a root, which is why the group's records are ensured
  // above and not left to it.
  if (!tree_) tree_ = std::make_shared<TEscherSheetDrawing>();
  tree_->CreateEmpty(group);
}

// Nil without a tree or cache, and also when the tree read has no patriarch; callers that add
// shapes depend on it being there.
TEscherContainerRecord* TDrawing::Patriarch() const {
  return tree_ && tree_->Cache() ? tree_->Cache()->Patriarch : nullptr;
}

// Needs tree_ and a current groupCache_. A nil parent becomes the patriarch, and the builders read
// the resolved parent back with GetParent. The container is not yet in the parent's list:
// AddShapeRecords does that.
std::unique_ptr<TEscherSpContainerRecord> TDrawing::NewShapeContainer(TEscherContainerRecord* parent) {
  TEscherDwgCache* d = tree_->Cache();
  return std::make_unique<TEscherSpContainerRecord>(
      TEscherRecordHeader::Create(0x0F, EscherId::SpContainer, 0), groupCache_, d,
      parent ? parent : Patriarch());
}

// An empty property table for the container. Its sizes start at 0 because nothing was loaded from
// a stream.
std::unique_ptr<TEscherOPTRecord> TDrawing::NewOpt(TEscherContainerRecord* container) {
  auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(0x03, EscherId::Opt, 0),
                                                groupCache_, tree_->Cache(), container);
  opt->InitProperties();
  opt->LoadedDataSize = 0;
  opt->TotalDataSize = 0;
  return opt;
}

TEscherClientDataRecord* TDrawing::AddShapeRecords(
    std::unique_ptr<TEscherSpContainerRecord> container, TEscherContainerRecord* parent,
    TEscherContainerRecord* target, int32_t shapeType, const TClientAnchor& anchor,
    const std::optional<TDrawingSize>& headerAnchor, std::unique_ptr<TEscherOPTRecord> opt,
    std::unique_ptr<TMsObj> obj, const std::optional<TAnchorRect>& childRect, bool isGroup, double rotation,
    bool isConnector) {
  // Takes ownership of container, opt and obj. Their objects stay at the same address when moved,
  // so the raw pointers callers took beforehand remain usable afterwards.
  TEscherDwgCache* d = tree_->Cache();
  if (!d->Dg) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  const uint32_t spid = static_cast<uint32_t>(d->Dg->IncMaxShapeId());
  TEscherContainerRecord* patriarch = Patriarch();
  // parent decides whether the shape is a group member, target where its container is put. They
  // differ for a group's own shape: it is placed inside the new group but is a child only if that
  // group itself lies in another one.
  const bool child = parent && parent != patriarch;
  TEscherSpContainerRecord* sp = container.get();
  // The first argument packs the shape type above a 4-bit record version of 2: a picture frame,
  // type 75, gives (75 << 4) | 2 = 1202. Type 0, used for groups, also clears the flag that says
  // the shape has a type.
  sp->ContainedRecords.Add(TEscherSpRecord::CreateShape((shapeType << 4) | 2, spid, groupCache_, d, sp,
                                                        isGroup, child, false, shapeType != 0, true,
                                                        isConnector));
  TEscherOPTRecord* optRecord = opt.get();
  sp->ContainedRecords.Add(std::move(opt));
  // Exactly one anchor is added. A header anchor wins and holds just a width and a height in 8
  // bytes; a top-level shape with a cell anchor gets the 18-byte form; the rest get a child
  // rectangle.
  if (headerAnchor) {
    auto a = std::make_unique<TEscherHeaderAnchorRecord>(
        TEscherRecordHeader::Create(0, EscherId::ClientAnchor, 8), groupCache_, d, sp);
    a->LoadedDataSize = a->TotalDataSize = 8;
    a->SetSize(headerAnchor->Width, headerAnchor->Height);
    sp->ContainedRecords.Add(std::move(a));
  } else if (anchor.HasValue() && !child) {
    auto a = std::make_unique<TEscherImageAnchorRecord>(
        TEscherRecordHeader::Create(0, EscherId::ClientAnchor, 18), groupCache_, d, sp, false);
    a->LoadedDataSize = a->TotalDataSize = 18;
    a->SetAnchor(anchor);
    // Comment boxes do not get their position saved in fixed units. For other objects SheetSizes
    // may be nil, and then nothing is saved.
    if (!IsCommentObject(obj.get())) SaveAbsolutePosition(*a, SheetSizes);
    sp->ContainedRecords.Add(std::move(a));
  } else {
    // Group members come here even when they carry a cell anchor, since they are placed in their
    // group's coordinates. A top-level shape without an anchor comes here too; a missing rectangle
    // becomes an empty one. Note the argument order below: height before width.
    const TAnchorRect r = childRect.value_or(TAnchorRect{});
    sp->ContainedRecords.Add(TEscherChildAnchorRecord::CreateFromBounds(
        groupCache_, d, sp, static_cast<int64_t>(r.Left), static_cast<int64_t>(r.Top),
        static_cast<int64_t>(r.Height), static_cast<int64_t>(r.Width), rotation));
  }
  TEscherClientDataRecord* clientData = nullptr;
  if (obj) {
    auto cd = TEscherClientDataRecord::CreateNew(groupCache_, d, sp);
    // The object id is set while obj is still owned here; the next line moves it into the client
    // data. Ids follow the highest one the drawing's cache knows.
    obj->Obj().SetObjId(d->MaxObjId + 1);
    cd->AssignClientData(std::move(obj), true);
    clientData = cd.get();
    sp->ContainedRecords.Add(std::move(cd));
  }
  // The table may already be listed in the name cache, so it is looked up by pointer first; a
  // second entry would make the same shape appear twice.
  if (d->OptByNameCache && std::find(d->OptByNameCache->Items.begin(), d->OptByNameCache->Items.end(),
                                     optRecord) == d->OptByNameCache->Items.end()) {
    d->OptByNameCache->Add(optRecord);
    d->OptByNameCache->AddName(optRecord);
  }
  TEscherContainerRecord* into = target ? target : patriarch;
  // The container is linked in last, when its records are complete. If an earlier step throws, the
  // unfinished container is destroyed and never reaches the target, though its shape id has been
  // used up.
  into->ContainedRecords.Add(std::move(container));
  return clientData;
}

// ---- properties into the table

void TDrawing::ApplyShapeOptions(const TShapeProperties* shape, TEscherOPTRecord& opt,
                                 TEscherSpContainerRecord& container) {
  // Without shape properties nothing is touched, so an existing shape keeps its flips and options.
  if (!shape) return;
  if (container.Sp) {
    // Both flip bits are cleared before they are set, so that a shape that is no longer flipped
    // loses its old flag. The shape atom must already be in the container, so builders call this
    // after AddShapeRecords.
    uint32_t flags = container.Sp->GetFlags() & ~uint32_t(TEscherSpRecord::FFlipH | TEscherSpRecord::FFlipV);
    if (shape->FlipH) flags |= TEscherSpRecord::FFlipH;
    if (shape->FlipV) flags |= TEscherSpRecord::FFlipV;
    container.Sp->SetFlags(flags);
  }
  if (shape->ShapeOptions) {
    // Numbers are cut to 32-bit integers and byte arrays become complex data; values of other
    // kinds are skipped.
    for (TShapeOption id : shape->ShapeOptions->Options()) {
      const TShapeOptionValue v = shape->ShapeOptions->GetValue(id);
      if (v.IsNumber()) {
        opt.SetValue(id, static_cast<int32_t>(v.AsNumber()), std::nullopt);
      } else if (v.IsByteArray()) {
        const std::vector<uint8_t> bytes(v.GetBytes().begin(), v.GetBytes().end());
        opt.SetComplex(id, &bytes);
      }
    }
  }
  // Runs after the options are copied: a connector style given there wins, and the style derived
  // from the shape type fills in only when the table has none.
  if (!opt.HasProperty(kPropConnectorStyle)) {
    const TEscherConnectorType style = ConnectorTypeOfShapeType(shape->ShapeType);
    if (style != TEscherConnectorType::None)
      opt.SetValue(kPropConnectorStyle, static_cast<int32_t>(style), std::nullopt);
  }
}

void TDrawing::ApplyObjectProperties(const ITheme* theme, const TObjectProperties& p, TEscherOPTRecord& opt,
                                     bool fromXlsx) {
  // Most settings below are written only when the object carries them, so a table that already has
  // fill, line or effects keeps them when p says nothing. The name is written in each case, even
  // when empty.
  opt.SetShapeNameProperty(p.ShapeName);
  if (!p.Description.empty()) opt.SetString(kPropDescription, p.Description);
  // The mask has the flag's bit in both halves: the high half says the flag is given, the low half
  // holds its value. Just true settings are written; false leaves the table as it is. The same
  // goes for the aspect lock and hidden flags.
  if (p.TextFit) opt.SetFlags(kPropTextFit, 0x00020002, false, true);
  if (p.LockAspectRatio) opt.SetFlags(kPropLockAspect, 0x00800080, false, true);
  // Direction 0 and values out of range write no property, which also keeps the index inside the
  // array. Direction 3, for example, is stored as 5.
  if (p.TextDirection >= 1 && p.TextDirection <= 3) {
    static constexpr int32_t flow[] = {0, 2, 3, 5};
    opt.SetValue(kPropTextFlow, flow[p.TextDirection], std::nullopt);
  }
  if (p.Fill) SetEscherFill(opt, p.Fill, theme, nullptr, kDefaultColorCode, false);
  if (p.Line) SetEscherLine(opt, p.Line, theme, nullptr, kDefaultColorCode);
  if (p.Effects) {
    // The table gets its own clone, so later changes to the object's effects do not reach the
    // shape.
    opt.EffectStyle = p.Effects->Clone();
    // The outer shadow as the escher shadow: on, its colour and opacity.
    TEffectList* list =
        p.Effects->GetEffectProperties() ? p.Effects->GetEffectProperties()->GetEffectList() : nullptr;
    if (list && list->OuterShadow) {
      const TDrawingColor& color = list->OuterShadow->Color;
      // The shadow is fully opaque unless its colour has an alpha transform; with several, the
      // last one counts.
      double opacity = 1.0;
      for (const TColorTransform& t : color.Transforms())
        if (t.Kind == TColorTransformType::Alpha) opacity = t.Value;
      SetEscherShadow(opt, true, color, opacity, nullptr, kDefaultColorCode);
    }
  }
  if (p.ShapeProperties && p.ShapeProperties->ShapeGeom)
    opt.SetShapeGeometry(p.ShapeProperties->ShapeGeom, p.ShapeProperties.get());
  if (p.EffectStyleRef) opt.SetShapeEffects(p.EffectStyleRef);
  if (p.FontReference) opt.SetShapeFont(p.FontReference);
  if (!p.TextBody.IsEmpty()) {
    // The text given to the shape's text box stays the shape's DrawingML text.
    const TDrawingRichString text = opt.GetTextProperties().Text;
    // FromObjectText writes into opt.TextProperties, so the text has to be copied out before this
    // call and put back after it. This is why AddAutoShape sets the shape's text before it applies
    // the object properties.
    TTxPr::FromObjectText(p.TextBody, opt.TextProperties);
    if (!text.IsEmpty()) opt.SetTextRichString(text);
  }
  if (p.TextBody.BodyPr.IsSet()) SetEscherTextBody(opt, p.TextBody.BodyPr, true);
  if (!p.HyperlinkClick.IsEmpty()) {
    try {
      // The click hyperlink as HLINK data, its tool-tip beside the table.
      opt.SetHyperlink(p.HyperlinkClick);
    } catch (const std::exception&) {
      // A link that cannot be encoded does not cost the shape: it is stored on the table directly,
      // and the failure is traced.
      opt.Hyperlink = p.HyperlinkClick;
      Trace(u"A shape's hyperlink could not be written as link data; it is kept with the shape only.");
    }
  }
  if (!p.HyperlinkHover.IsEmpty()) opt.SetHoverHyperlink(p.HyperlinkHover);
  if (p.Hidden) opt.SetFlags(kPropHidden, 0x00020002, false, true);
}

// The picture's DrawingML transforms are kept with the table; a colour made transparent and a fixed
// opacity are also written as properties.
void TDrawing::ApplyPictureTransforms(TEscherOPTRecord& opt, const TBlip& blip) {
  // The SVG version is passed on even when the blip has none; the transforms are set only when
  // there is a list.
  opt.SetPictureSvg(blip.GetSvgBlip());
  if (const TBlipTransformList* list = blip.GetTransforms()) opt.SetPictureTransforms(list);
}

// ---- builders

TEscherClientDataRecord* TDrawing::AddShapeFromProperties(TDrawingGroup& group, const TObjectProperties& p,
                                                          TEscherContainerRecord* parent, bool fromXlsx,
                                                          const ITheme* theme) {
  // Nesting is counted from 0 at the object given, not from the depth of parent in the tree.
  return AddShapeAt(group, p, parent, fromXlsx, theme, 0);
}

TEscherClientDataRecord* TDrawing::AddShapeAt(TDrawingGroup& group, const TObjectProperties& p,
                                              TEscherContainerRecord* parent, bool fromXlsx,
                                              const ITheme* theme, int32_t depth) {
  // Limits the recursion over group members. Each group level adds one, and an object at the limit
  // is left out with all it contains, while shapes already added stay.
  if (depth >= MaxShapeNesting) {
    Trace(u"A drawing group nests deeper than the drawing allows; its members were left out.");
    return nullptr;
  }
  CreateEmptyDrawing(group);
  // The container and table factories read groupCache_, so it has to match the group of this call
  // before a builder runs.
  groupCache_ = group.GroupCache();
  if (const std::u16string message = ExtensionPlaceholderText(p); !message.empty()) {
    // A slicer or timeline: a white box saying what it stands for, where the object is.
    IObjectProperties box = p.CloneObject();
    if (box->ShapeProperties) {
      // The shape properties are copied before they are changed, because the clone may share them
      // with p, whose text would otherwise be cleared as well.
      box->ShapeProperties = std::make_shared<TShapeProperties>(*box->ShapeProperties);
    } else {
      box->ShapeProperties = TShapeProperties::CreateShapeProperties();
      box->ShapeProperties->ShapeType = 1;
    }
    box->TextBody.Text = TDrawingRichString::CreateFromText(message);
    // The shape's own text is emptied so that the message in TextBody is the only text the box
    // carries.
    box->ShapeProperties->Text = TDrawingRichString();
    box->Fill =
        TShapeFill::CreateShapeFill(true, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(255, 255, 255)));
    box->Line = TShapeLine::CreateDefaultShapeLine();
    // The box is built as a plain autoshape, so the extension is taken off the clone and given to
    // the finished OBJ below.
    box->Extension.reset();
    TEscherClientDataRecord* cd = AddAutoShape(*box, parent, fromXlsx, theme);
    // The object keeps what it stands for, for saving.
    if (auto* obj = cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr) obj->Extension = p.Extension;
    return cd;
  }
  // Shape type 0 with members means a group. Type 0 without members still counts as a shape and is
  // built as an autoshape.
  const bool hasShape = p.ShapeProperties && !(p.ShapeProperties->ShapeType == 0 && !p.Children.empty());
  if (!hasShape && !p.HasPicture()) {
    // No shape, no picture and no members: there is nothing to draw and nothing is added.
    if (p.Children.empty()) return nullptr;
    // The group is already linked into the tree when its members are added. Passing it as their
    // parent gives them child anchors, and the order of p.Children becomes their order in the
    // group.
    TEscherContainerRecord* g = AddGroup(p, parent, theme);
    for (const IObjectProperties& child : p.Children)
      if (child) AddShapeAt(group, *child, g, fromXlsx, theme, depth + 1);
    return nullptr;
  }
  // Tested before the picture, so a chart frame that also carries a picture is built as a chart.
  if (p.Extension && p.Extension->Kind == TExtensionType::Chart) {
    AddChartFromProperties(p, parent, theme);
    return nullptr;
  }
  if (p.HasPicture()) {
    AddImageFromProperties(group, p, parent, fromXlsx, theme);
    return nullptr;
  }
  return AddAutoShape(p, parent, fromXlsx, theme);
}

void TDrawing::AddImageFromProperties(TDrawingGroup& group, const TObjectProperties& p,
                                      TEscherContainerRecord* parent, bool fromXlsx, const ITheme* theme,
                                      const TObjFormula* pictureFormula) {
  // Expects AddShapeAt to have prepared the tree and groupCache_ and p to have a picture fill;
  // AddImage prepares them itself.
  const IBlipFill& fill = p.GetPictureFill();
  TBytes bytes = fill->GetBlip()->GetData();
  TObjectProperties props;  // the crop of the picture fill replaces the one of the properties
  const std::optional<TDrawingRelativeRect>& crop = fill->GetSourceRect();
  // Without a source rectangle the picture is not cropped, whatever crop the object's own
  // properties hold.
  const TCropArea area = crop ? CropAreaOfSourceRect(*crop) : TCropArea::CreateEmpty();
  const TXlsImgType type = ImageTypeFromBytes(bytes, fill->GetBlip()->GetContentType());
  // Only a JPEG is searched for an orientation. This has to happen before bytes is moved into
  // AddImageAt.
  const TJpegOrientation orientation =
      type == TXlsImgType::Jpeg ? GetJpegExifOrientationSafe(bytes) : TJpegOrientation::Normal;
  AddImageAt(group, std::move(bytes), type, p, &p, area, parent, fromXlsx, orientation, theme,
             pictureFormula);
}

void TDrawing::AddImage(TDrawingGroup& group, TBytes bytes, TXlsImgType type,
                        const TImageProperties& properties, TEscherContainerRecord* parent, bool fromXlsx,
                        TJpegOrientation orientation, const TObjFormula* pictureFormula) {
  CreateEmptyDrawing(group);
  groupCache_ = group.GroupCache();
  // No object is passed on, so the picture takes its name and crop from the image properties and
  // gets no shape options or theme.
  AddImageAt(group, std::move(bytes), type, properties, nullptr, properties.GetCropArea(), parent, fromXlsx,
             orientation, nullptr, pictureFormula);
}

void TDrawing::AddImageAt(TDrawingGroup& group, TBytes bytes, TXlsImgType type, const TImageProperties& image,
                          const TObjectProperties* object, const TCropArea& crop,
                          TEscherContainerRecord* parent, bool fromXlsx, TJpegOrientation orientation,
                          const ITheme* theme, const TObjFormula* pictureFormula) {
  // Done before the type is examined, so missing bytes are not treated as a picture that cannot be
  // decoded.
  if (bytes.empty()) {
    bytes = EmptyPicture();
    type = TXlsImgType::Bmp;
  }
  // Set only while a file is read, since an editing call rethrows. In that case the failure comes
  // before the shape joins the tree.
  bool unknown = false;
  try {
    if (type == TXlsImgType::Unknown || (type == TXlsImgType::Bmp && IsBmpOver24Bits(bytes, 0)))
      PrepareImageData(bytes, type, true);
  } catch (const std::exception&) {
    // Bytes nobody can decode: an editing call fails; a file being read keeps the shape without a
    // picture to show.
    if (!fromXlsx) throw;
    Trace(u"A picture of the drawing could not be read; it is kept without its bytes.");
    unknown = true;
  }
  std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(parent);
  std::unique_ptr<TEscherOPTRecord> opt =
      NewPresetOpt(TPresetOpt::Picture, groupCache_, tree_->Cache(), container.get());
  TEscherOPTRecord& o = *opt;
  // The shape keeps its picture property but with no picture in it, so its position, name and
  // settings survive.
  if (unknown) {
    o.SetEmptyBlipProperty(TEscherOPTRecord::PropPib);
  } else {
    try {
      o.SetBlipPropertyTyped(TEscherOPTRecord::PropPib, bytes, type);
    } catch (const std::exception&) {
      // Storing can fail even after the bytes were prepared; the same rule applies as for
      // decoding.
      if (!fromXlsx) throw;
      Trace(u"A picture of the drawing could not be stored; it is kept without its bytes.");
      o.SetEmptyBlipProperty(TEscherOPTRecord::PropPib);
    }
  }
  // The picture's settings; an object read from a drawing part is named with its other properties.
  ApplyPictureSettings(o, image, object ? std::u16string() : image.ShapeName);
  if (object) o.Title = object->AltTitle;
  // Set after the picture settings so that the crop passed in is the one that stands; for an
  // object this is the crop of its picture fill.
  o.SetCrop(crop);
  if (object && object->HasPicture()) ApplyPictureTransforms(o, *object->GetPictureFill()->GetBlip());
  const TShapeProperties* shape = object ? object->ShapeProperties.get() : nullptr;
  const double rotation = ObjectRotation(shape);
  std::unique_ptr<TMsObj> obj;
  // Pictures with a header anchor have no OBJ, so they get no client data and no object id.
  if (!(object && object->HeaderAnchor)) {
    // A picture that shows a cell range names it in its picture formula.
    if (image.HasLinkedRange && pictureFormula && !pictureFormula->Empty()) {
      obj = NewObjFromTemplate(TObjTemplate::LinkedPicture, &image, false);
      obj->Obj().AddFormulaPictFmla(*pictureFormula);
    } else {
      // A picture marked as showing a range but given no formula, or an empty one, also becomes an
      // ordinary picture.
      obj = NewObjFromTemplate(TObjTemplate::Picture, &image, false);
    }
  }
  // Both pointers are taken before container is moved away; sp is needed again for the flips
  // below.
  TEscherSpContainerRecord* sp = container.get();
  TEscherContainerRecord* own = sp->GetParent();
  AddShapeRecords(std::move(container), own, own, kPictureFrame, image.Anchor,
                  object ? object->HeaderAnchor : std::nullopt, std::move(opt), std::move(obj),
                  object ? object->ChildAnchorRect : std::nullopt, false, rotation, false);
  ApplyShapeOptions(shape, o, *sp);
  if (object) ApplyObjectProperties(theme, *object, o, fromXlsx);
  // Comes last because the shape options may already have written a rotation and flips. The
  // rotation is replaced, while the flips are combined with those of the shape.
  if (orientation != TJpegOrientation::Normal) {
    const int32_t code = static_cast<int32_t>(orientation);
    int32_t degrees = 0;
    if (code == 2)
      degrees = 180;
    else if (code == 4 || code == 7)
      degrees = 270;
    else if (code == 5 || code == 6)
      degrees = 90;
    o.SetValue(kPropRotation, degrees << 16, std::nullopt);
    // A flip asked for by both the shape and the orientation cancels out: FlipH with code 1 gives
    // an unflipped picture. Code 6 turns the picture by 90 degrees and toggles the vertical flip.
    const bool flipH = (shape && shape->FlipH) != (code == 1);
    const bool flipV = (shape && shape->FlipV) != (code == 3 || code == 4 || code == 6);
    uint32_t flags = sp->Sp->GetFlags() & ~uint32_t(TEscherSpRecord::FFlipH | TEscherSpRecord::FFlipV);
    if (flipH) flags |= TEscherSpRecord::FFlipH;
    if (flipV) flags |= TEscherSpRecord::FFlipV;
    sp->Sp->SetFlags(flags);
  }
  (void)group;
}

TEscherContainerRecord* TDrawing::AddGroup(const TObjectProperties& p, TEscherContainerRecord* parent,
                                           const ITheme* theme) {
  // Makes the group container and its own shape, which must be the first entry. The caller adds
  // the members to the container returned, which belongs to the tree.
  TEscherDwgCache* d = tree_->Cache();
  TEscherContainerRecord* into = parent ? parent : Patriarch();
  auto group = std::make_unique<TEscherSpgrContainerRecord>(
      TEscherRecordHeader::Create(0x0F, EscherId::SpgrContainer, 0), groupCache_, d, into);
  TEscherContainerRecord* g = group.get();
  std::unique_ptr<TEscherSpContainerRecord> container = std::make_unique<TEscherSpContainerRecord>(
      TEscherRecordHeader::Create(0x0F, EscherId::SpContainer, 0), groupCache_, d, g);
  const TDrawingPoint off = p.GetChildOffset();
  const TDrawingSize ext = p.GetChildExtent();
  // The coordinate space in which the members' child rectangles are measured. The extent is passed
  // as height, then width.
  container->ContainedRecords.Add(TEscherBaseChildAnchorRecord::CreateGroupBounds(
      groupCache_, d, container.get(), off.X, off.Y, ext.Height, ext.Width));
  std::unique_ptr<TEscherOPTRecord> opt = NewPresetOpt(TPresetOpt::Group, groupCache_, d, container.get());
  TEscherOPTRecord& o = *opt;
  TEscherSpContainerRecord* sp = container.get();
  const TShapeProperties* shape = p.ShapeProperties.get();
  // into as parent decides the child flag, g as target receives the shape. Shape type 0 goes with
  // the group flag.
  AddShapeRecords(std::move(container), into, g, 0, p.Anchor, std::nullopt, std::move(opt),
                  NewObjFromTemplate(TObjTemplate::Group, &p, false), p.ChildAnchorRect, true,
                  ObjectRotation(shape), false);
  ApplyShapeOptions(shape, o, *sp);
  ApplyObjectProperties(theme, p, o, true);
  // Linked in only now, so an error while the group's shape is built leaves no half-made group in
  // the parent.
  into->ContainedRecords.Add(std::move(group));
  return g;
}

TEscherClientDataRecord* TDrawing::AddAutoShape(const TObjectProperties& p, TEscherContainerRecord* parent,
                                                bool fromXlsx, const ITheme* theme) {
  const TShapeProperties* shape = p.ShapeProperties.get();
  // Nil shape properties add nothing, since the shape type comes from them.
  if (!shape) return nullptr;
  std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(parent);
  std::unique_ptr<TEscherOPTRecord> opt =
      NewPresetOpt(TPresetOpt::Shape, groupCache_, tree_->Cache(), container.get());
  TEscherOPTRecord& o = *opt;
  TEscherSpContainerRecord* sp = container.get();
  TEscherContainerRecord* own = sp->GetParent();
  TEscherClientDataRecord* cd =
      AddShapeRecords(std::move(container), own, own, shape->ShapeType, p.Anchor, std::nullopt,
                      std::move(opt), NewObjFromTemplate(TObjTemplate::Shape, &p, false), p.ChildAnchorRect,
                      false, ObjectRotation(shape), shape->IsConnector);
  ApplyShapeOptions(shape, o, *sp);
  // The text body wins over the text in the shape properties, which is used only when the body's
  // text is empty.
  const TDrawingRichString& text = !p.TextBody.Text.IsEmpty() ? p.TextBody.Text : shape->Text;
  if (!text.IsEmpty()) SetShapeText(*sp, text);
  // The rule needs the shape id, which exists only once AddShapeRecords has added the shape atom.
  if (shape->IsConnector) AddConnectorRule(*shape, sp->Sp ? sp->Sp->GetShapeId() : 0);
  // Remembers the container under its DrawingML id so that BindConnectorRules can find it; a
  // negative id means the object has none.
  if (p.ShapeId >= 0) XlsxShapeIds.Add(static_cast<int32_t>(p.ShapeId), sp);
  // Must follow SetShapeText: it preserves a text already in the table while it takes over the
  // other text settings.
  ApplyObjectProperties(theme, p, o, fromXlsx);
  return cd;
}

void TDrawing::AddChartFromProperties(const TObjectProperties& p, TEscherContainerRecord* parent,
                                      const ITheme* theme) {
  std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(parent);
  std::unique_ptr<TEscherOPTRecord> opt =
      NewPresetOpt(TPresetOpt::ChartFrame, groupCache_, tree_->Cache(), container.get());
  TEscherOPTRecord& o = *opt;
  TEscherSpContainerRecord* sp = container.get();
  TEscherContainerRecord* own = sp->GetParent();
  // May be nil for a frame that came with a picture only; the rotation is then 0 and no options
  // are applied.
  const TShapeProperties* shape = p.ShapeProperties.get();
  AddShapeRecords(std::move(container), own, own, kHostControl, p.Anchor, std::nullopt, std::move(opt),
                  NewObjFromTemplate(TObjTemplate::Chart, &p, false), p.ChildAnchorRect, false,
                  ObjectRotation(shape), false);
  ApplyShapeOptions(shape, o, *sp);
  if (!p.TextBody.Text.IsEmpty()) SetShapeText(*sp, p.TextBody.Text);
  ApplyObjectProperties(theme, p, o, true);
  // The chart itself is not built here. The frame is noted with its extension for whoever reads
  // the chart; Container points into the tree and is valid only while the shape stays there.
  if (p.Extension) ChartFrames.push_back({sp, p.Extension});
}

void TDrawing::ChangeObjectProperties(TEscherSpContainerRecord& container, const TObjectProperties& p,
                                      const ITheme* theme, IWorkbookFonts* fonts) {
  TEscherOPTRecord* opt = container.Opt;
  // A shape without a property table cannot take the settings, so the call fails before anything
  // is changed.
  if (!opt) RaiseEscherNotSupported();
  const TShapeProperties* shape = p.ShapeProperties.get();
  ApplyShapeOptions(shape, *opt, container);
  ApplyObjectProperties(theme, p, *opt, false);
  // The last branch returns the body's text again, which is empty at that point; it merely gives
  // the reference something to bind to when there are no shape properties.
  const TDrawingRichString& text = !p.TextBody.Text.IsEmpty() ? p.TextBody.Text
                                   : shape                    ? shape->Text
                                                              : p.TextBody.Text;
  if (!text.IsEmpty())
    SetShapeTextFromDrawingText(container, text, nullptr, shape, p.TextProperties.get(), fonts);
  else if (p.TextProperties)
    for (int32_t i = 0; i < container.ContainedRecords.GetCount(); ++i)
      if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(container.ContainedRecords.GetItem(i))) {
        // With no text given, the existing text stays and only the lock, alignment and rotation of
        // the shape's text boxes change.
        box->SetLockText(p.TextProperties->LockText);
        box->SetHAlignment(p.TextProperties->HAlignment);
        box->SetVAlignment(p.TextProperties->VAlignment);
        box->SetTextRotation(static_cast<int32_t>(p.TextProperties->TextRotation));
      }
}

void TDrawing::SetShapeText(TEscherSpContainerRecord& container, const TDrawingRichString& text) {
  // With neither fonts nor text properties the TXO takes the text plain.
  SetShapeTextFromDrawingText(container, text, nullptr, nullptr, nullptr, nullptr);
}

void TDrawing::AddConnectorRule(const TShapeProperties& shape, uint32_t connectorId) {
  TEscherDwgCache* d = tree_->Cache();
  // The solver container holds the drawing's connector rules and is fetched or made here; without
  // one the connector stays a shape with no rule.
  TEscherSolverContainerRecord* solver = TEscherSolverContainerRecord::Ensure(d, groupCache_);
  if (!solver) return;
  // The shapes joined are known by their DrawingML ids until every shape of the sheet is added.
  const TShapeConnector& start = shape.StartConnection;
  const TShapeConnector& end = shape.EndConnection;
  // A free end is written as shape 0, site 0. A connector from site 2 of shape 4 to nowhere gives
  // the shape ids 4 and 0 and the sites 2 and 0.
  solver->ContainedRecords.Add(TEscherConnectorRuleRecord::CreateForShapes(
      start.IsConnected() ? start.ShapeId() : 0, end.IsConnected() ? end.ShapeId() : 0, connectorId,
      start.IsConnected() ? start.SiteIndex() : 0, end.IsConnected() ? end.SiteIndex() : 0, true, groupCache_,
      d, solver));
}

void TDrawing::BindConnectorRules() {
  // A connector can be added before the shape it joins, so binding earlier could miss shapes not
  // yet in XlsxShapeIds. Without a solver there are no rules and nothing happens.
  TEscherDwgCache* d = tree_ ? tree_->Cache() : nullptr;
  if (!d || !d->Solver) return;
  if (d->ShapeCache) d->ShapeCache->Sort();
  d->Solver->ResolveXlsxIds(XlsxShapeIds);
}

// ---- picture types

TXlsImgType ImageTypeFromBytes(const TBytes& bytes, const std::u16string& contentType) {
  // The bytes are trusted over the declared type: a PNG labelled image/jpeg is still a PNG.
  const TXlsImgType type = GetImageType(TByteView(bytes));
  if (type != TXlsImgType::Unknown) return type;
  static const struct {
    const char16_t* ContentType;
    TXlsImgType Type;
  } table[] = {{u"image/bmp", TXlsImgType::Bmp},   {u"image/gif", TXlsImgType::Gif},
               {u"image/jpeg", TXlsImgType::Jpeg}, {u"image/pict", TXlsImgType::Pict},
               {u"image/png", TXlsImgType::Png},   {u"image/svg+xml", TXlsImgType::Svg},
               {u"image/tiff", TXlsImgType::Tiff}, {u"image/x-emf", TXlsImgType::Emf},
               {u"image/x-wmf", TXlsImgType::Wmf}};
  // The match is exact and case-sensitive, so "image/jpg" gives Unknown, and AddImageAt then tries
  // to decode the bytes.
  for (const auto& e : table)
    if (contentType == e.ContentType) return e.Type;
  return TXlsImgType::Unknown;
}

TJpegOrientation GetJpegExifOrientationSafe(const TBytes& bytes) {
  try {
    return GetJpegExifOrientation(TByteView(bytes));
  } catch (const std::exception&) {
    // A damaged EXIF header costs only the turn: the picture is still added, just not rotated or
    // mirrored.
    return TJpegOrientation::Normal;
  }
}

}  // namespace workbook
