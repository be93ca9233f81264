/*
 * Gives each shape and group of a sheet's Escher record tree a wrapper through which callers read
 * and edit names, pictures, anchors and texts. The wrappers copy nothing: they point into the
 * tree, so tree and wrapper list have to change together. Building takes the members of the
 * patriarch in tree order, an added shape is wrapped right after the drawing has put it last, and
 * removing or exchanging changes both sides. When a sheet loads, its drawing records become a tree
 * first, shape packages are applied to it, and then it is wrapped and its anchor positions are
 * saved.
 */
#include "workbook/model/biff8_sheet_drawing.h"

#include <algorithm>
#include <optional>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/shape_packages.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/font_record.h"

namespace workbook {

namespace {

// Shape properties read for pictures.
constexpr int32_t kCropTop = 256, kCropBottom = 257, kCropLeft = 258, kCropRight = 259, kPib = 260,
                  kPibName = 261, kTransparent = 263, kContrast = 264, kBrightness = 265, kGamma = 266,
                  kFillBlip = 390, kShapeName = 896, kDescription = 897;

// Lets callers treat a shape and a group alike: a shape container answers itself, a group its
// first child. The result is null for a null container, an empty group, or a group whose first
// child is no shape container.
TEscherSpContainerRecord* OwnShape(TEscherContainerRecord* c) {
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c)) return sp;
  if (c && c->ContainedRecords.GetCount() > 0)
    return dynamic_cast<TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
  return nullptr;
}

// Shapes and groups below a group (its first child is the group's own shape).
std::vector<TEscherContainerRecord*> MembersOf(TEscherContainerRecord* group) {
  std::vector<TEscherContainerRecord*> out;
  // Counting starts at 1 to skip the group's own shape. The patriarch is laid out the same way, so
  // Build uses this for the top level too.
  for (int32_t i = 1; i < group->ContainedRecords.GetCount(); ++i) {
    TEscherRecord* r = group->ContainedRecords.GetItem(i);
    // Other record kinds among the children are passed over, so a position in the result can
    // differ from the position in ContainedRecords.
    if (dynamic_cast<TEscherSpContainerRecord*>(r) || dynamic_cast<TEscherSpgrContainerRecord*>(r))
      out.push_back(static_cast<TEscherContainerRecord*>(r));
  }
  return out;
}

// Answers the null anchor when there is no shape, when its anchor is of another type, and when
// GetAnchor throws, so one unreadable anchor does not stop the reading of the other properties.
TClientAnchor AnchorOf(TEscherContainerRecord* c) {
  TEscherSpContainerRecord* sp = OwnShape(c);
  auto* anchor = sp ? dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor) : nullptr;
  if (!anchor) return TClientAnchor::CreateNull();
  try {
    return anchor->GetAnchor();
  } catch (const std::exception&) {
    return TClientAnchor::CreateNull();
  }
}

// The client data and the text box are children of the same shape container, so the search goes up
// to the parent and then through its children. The first text box decides: if its data is no text
// object the answer is null, even if another box follows.
TTXO* TextOf(TEscherClientDataRecord* shape) {
  auto* sp = shape ? dynamic_cast<TEscherSpContainerRecord*>(shape->Parent) : nullptr;
  if (!sp) return nullptr;
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)))
      return dynamic_cast<TTXO*>(box->ClientData.get());
  return nullptr;
}

}  // namespace

// One shape or group of the tree, with a group's members wrapped below it. It owns the member
// wrappers but none of the records, so it must not be used once its container has left the tree.
class TBiff8DrawingShape final : public IDrawingShape {
 public:
  // The sheet's drawing (may be nil) makes text boxes for shapes that have none; fonts (may be nil)
  // give the runs of texts; sizes (may be nil) measure the sheet for anchors that keep their size;
  // topLevel: the object lies in the patriarch (a member of a group has no cell anchor of its own).
  TBiff8DrawingShape(TEscherContainerRecord* container, TDrawing* drawing, TFontRecordList* fonts,
                     const IAnchorSheetSizes* sizes, bool topLevel)
      : Container(container), Drawing(drawing), Fonts(fonts), Sizes(sizes), TopLevel(topLevel) {
    // The recursion wraps the whole subtree at once. Passing false marks every member as lying
    // inside a group, which later makes SetAnchor refuse it.
    if (dynamic_cast<TEscherSpgrContainerRecord*>(container))
      for (TEscherContainerRecord* m : MembersOf(container))
        Members.push_back(std::make_unique<TBiff8DrawingShape>(m, drawing, fonts, sizes, false));
  }

  int32_t MemberCount() const override { return static_cast<int32_t>(Members.size()); }
  IDrawingShape* Member(int32_t index) override {
    if (index < 0 || index >= MemberCount()) return nullptr;
    return Members[static_cast<size_t>(index)].get();
  }
  std::u16string Name() const override { return Opt() ? Opt()->GetString(kShapeName) : std::u16string(); }
  void SetName(const std::u16string& name) override {
    TEscherOPTRecord* opt = Opt();
    if (!opt) RaiseEscherNotSupported();
    opt->SetShapeNameProperty(name);
  }
  // A group answers with the id of its own shape; -1 means that there is no shape atom to ask.
  int64_t ShapeId() const override {
    TEscherSpContainerRecord* sp = OwnShape(Container);
    return sp && sp->Sp ? static_cast<int64_t>(sp->Sp->GetShapeId()) : -1;
  }
  // IsShape keeps groups out: Opt would otherwise answer with the property record of the group's
  // own shape.
  bool HasPicture() const override { return IsShape() && Opt() && Opt()->HasPicture(); }
  bool HasFillPicture() const override { return IsShape() && Opt() && Opt()->FindBlip(kFillBlip) != nullptr; }
  bool HasSvg() const override { return HasPicture() && !Opt()->PictureExtra.Svg.IsEmpty(); }
  TDrawingPicture Picture(bool fill, bool preferSvg) const override {
    TDrawingPicture p;
    if (!Opt()) return p;
    // The SVG stands in only for the shape's picture. When the fill is asked for, preferSvg has no
    // effect and the stored fill image is returned.
    if (preferSvg && !fill && HasSvg()) {
      p.Type = static_cast<int32_t>(TXlsImgType::Svg);
      p.Bytes = Opt()->PictureExtra.Svg.Data;
      return p;
    }
    TMemoryStream stream;
    TXlsImgType type = TXlsImgType::Unknown;
    Opt()->GetImageData(stream, type, fill ? kFillBlip : kPib);
    p.Type = static_cast<int32_t>(type);
    p.Bytes = stream.Bytes();
    return p;
  }
  bool IsLinkedToRange() const override {
    const TMsObj* obj = Obj();
    return obj && obj->Obj().IsLinkedPicture();
  }
  TClientAnchor Anchor() const override {
    // A shape inside a group lies where the group at the top of the drawing lies.
    TEscherRecord* top = Container->FindRoot();
    auto* topContainer = dynamic_cast<TEscherContainerRecord*>(top);
    TClientAnchor a = AnchorOf(topContainer ? topContainer : Container);
    // The anchor of the topmost container wins; the shape's own is the fallback when that
    // container has none that can be read.
    return a.HasValue() ? a : AnchorOf(Container);
  }
  // The cell anchor of a top-level object (a group's is its own shape's) takes the new cells, offsets
  // and anchor type; an object that is no comment box keeps its rectangle in fixed units against the
  // sheet for later size changes. Members of groups lie where their group lies: they take none.
  void SetAnchor(const TClientAnchor& anchor) override {
    // A member of a group gets a null property record here, so the one test below raises for it
    // just as for a shape without properties.
    TEscherOPTRecord* opt = TopLevel ? Opt() : nullptr;
    if (!opt || anchor.IsNull() || !SetShapeAnchor(*opt, anchor, Sizes)) RaiseEscherNotSupported();
  }
  TEscherImageAnchorRecord* CellAnchor() const {
    TEscherSpContainerRecord* sp = OwnShape(Container);
    return sp ? dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor) : nullptr;
  }
  // Starts from the defaults of TImageProperties and overwrites what the shape's records hold. A
  // shape with neither a property record nor an object record still answers with its anchor and a
  // false IsPicture.
  IImageProperties ImageProperties() const override {
    auto p = std::make_shared<TImageProperties>();
    p->Anchor = Anchor();
    p->IsPicture = HasPicture();
    if (TEscherOPTRecord* opt = Opt()) {
      p->FileName = opt->GetString(kPibName);
      p->ShapeName = opt->GetString(kShapeName);
      p->Description = opt->GetString(kDescription);
      p->CropArea = TCropArea::Create(opt->GetValue(kCropTop, 0), opt->GetValue(kCropBottom, 0),
                                      opt->GetValue(kCropLeft, 0), opt->GetValue(kCropRight, 0));
      // The cast through uint32_t keeps a value with the top bit set positive: 0x80000000 becomes
      // 2147483648, not a negative number. That leaves -1 free to mean that no transparent colour
      // is given.
      p->TransparentColor = opt->HasProperty(kTransparent)
                                ? static_cast<int64_t>(static_cast<uint32_t>(opt->GetValue(kTransparent, 0)))
                                : -1;
      p->Contrast = opt->GetValue(kContrast, 65536);
      p->Brightness = opt->GetValue(kBrightness, 0);
      p->Gamma = opt->GetValue(kGamma, 0);
      // The alternative text, else the picture's file name; the title a DrawingML shape brought.
      p->Description = opt->GetDescription();
      p->Title = opt->Title;
      // Each boolean property counts where its use bit says it is given.
      p->Grayscale = opt->GetGrayscale();
      p->BiLevel = opt->GetBiLevel();
      p->PreferRelativeResize = opt->GetPreferRelativeResize();
      p->LockAspectRatio = opt->GetLockAspectRatio();
    }
    // The object's flags; a shape without OBJ keeps the defaults.
    if (const TMsObj* obj = Obj()) {
      p->Lock = obj->GetLocked();
      p->Print = obj->GetPrint();
      p->Published = obj->GetPublished();
      p->Disabled = obj->GetDisabled();
      p->DefaultSize = obj->GetDefaultSize();
      p->AutoFill = obj->GetAutoFill();
      p->AutoLine = obj->GetAutoLine();
      const TObjSubrecord* pio = obj->Obj().FindSubrecord(ObjFt::PioGrbit);
      // Word(4) needs bytes 4 and 5, so a missing subrecord or one under 6 bytes counts as true
      // without being read. Otherwise bit 0 decides: a word of 0x0003 gives true, 0x0002 gives
      // false.
      p->AutoPict = !pio || pio->Bytes.size() < 6 || (pio->Word(4) & 0x0001) != 0;
    }
    return p;
  }
  // Name and description; a top-level object moves when the anchor is another than its own (a group's
  // member lies where its group places it).
  void SetImageProperties(const TImageProperties& properties) override {
    TEscherOPTRecord* opt = Opt();
    if (!opt) RaiseEscherNotSupported();
    // Asks the tree itself instead of the TopLevel flag: the container has to hang directly below
    // the patriarch.
    const bool topLevel = Container->Parent && Container->Parent == Container->GetPatriarch();
    // An unchanged anchor is not written back, so properties that were read, given a new name and
    // set again do not touch the position. SetAnchor may raise, and it runs before the name and
    // description are changed.
    if (topLevel && properties.Anchor.HasValue() && !properties.Anchor.Equals(Anchor()))
      SetAnchor(properties.Anchor);
    opt->SetShapeNameProperty(properties.ShapeName);
    // The file name the properties answer for a missing alternative text is not made one.
    if (opt->HasProperty(kDescription) || properties.Description != opt->GetString(kPibName))
      opt->SetString(kDescription, properties.Description);
  }
  // The picture store takes the new bytes (a picture it holds already is shared) and the shape names
  // them; the entry of the old one goes when no shape names it any more.
  void SetPicture(const TDrawingPicture& picture) override {
    TEscherOPTRecord* opt = Opt();
    // This replaces a picture and cannot give one to a shape that has none: without a picture
    // entry under kPib, or with empty bytes, it raises before anything changes.
    if (!opt || !opt->FindBlip(kPib) || picture.Bytes.empty()) RaiseEscherNotSupported();
    opt->ReplacePicture(picture.Bytes, static_cast<TXlsImgType>(picture.Type));
  }
  void SetPictureSvg(const std::vector<uint8_t>& svg) override {
    TEscherOPTRecord* opt = Opt();
    // The SVG is an extra to an existing picture. A shape without one is left as it is and no
    // error is raised, unlike in SetPicture.
    if (!opt || !opt->HasPicture()) return;
    TSVGBlip blip;
    blip.Data = svg;
    blip.ContentType = u"image/svg+xml";
    opt->SetPictureSvg(blip);
  }
  // The shape's text box takes the text (one is made when the shape has none; an empty text takes
  // it away).
  void SetText(const TRichString& text) override {
    TEscherSpContainerRecord* sp = OwnShape(Container);
    if (!sp) RaiseEscherNotSupported();
    SetEscherShapeText(Drawing, Fonts, *sp, text);
  }

  TEscherContainerRecord* EscherContainer() const override { return Container; }
  bool IsCommentBox() const override {
    const TMsObj* obj = Obj();
    return obj && obj->GetObjectType() == ObjType::Comment;
  }

  bool IsShape() const { return dynamic_cast<TEscherSpContainerRecord*>(Container) != nullptr; }
  TEscherOPTRecord* Opt() const {
    TEscherSpContainerRecord* sp = OwnShape(Container);
    return sp ? sp->Opt : nullptr;
  }
  // Null when the shape has no client data or its client data holds something other than an object
  // record; callers test for this and fall back to defaults.
  const TMsObj* Obj() const {
    TEscherSpContainerRecord* sp = OwnShape(Container);
    TEscherClientDataRecord* data = sp ? sp->FindClientData() : nullptr;
    return data ? dynamic_cast<const TMsObj*>(data->ClientData.get()) : nullptr;
  }

  // Borrowed from the tree. It also serves as the identity of the object: removal and
  // ObjectIdentity go by this pointer, not by the wrapper's address.
  TEscherContainerRecord* Container;
  TDrawing* Drawing;
  TFontRecordList* Fonts;
  // May be null. It is taken when the wrapper is made, so a SheetSizes set on the drawing later
  // does not reach wrappers that exist already.
  const IAnchorSheetSizes* Sizes;
  bool TopLevel;
  // In tree order, without the group's own shape. EraseWrapper takes entries out when a member is
  // removed.
  std::vector<std::unique_ptr<TBiff8DrawingShape>> Members;
};

// Shares ownership of the groups and the tree, while fonts and drawing are plain pointers that
// have to outlive this object. Either of the two may be null, which limits what can be added and
// how texts are read.
TBiff8SheetDrawing::TBiff8SheetDrawing(std::shared_ptr<TWorkbookDrawingGroups> groups,
                                       std::shared_ptr<TEscherSheetDrawing> tree, TFontRecordList* fonts,
                                       TDrawing* drawing)
    : groups_(std::move(groups)), tree_(std::move(tree)), fonts_(fonts), drawing_(drawing) {
  Build();
}

// Defined here because the wrapper class is complete only in this source, and destroying the
// unique_ptr list needs the complete type.
TBiff8SheetDrawing::~TBiff8SheetDrawing() = default;

// The first group container directly below the root; null without a tree, without a root or
// without such a group.
TEscherContainerRecord* TBiff8SheetDrawing::Patriarch() const {
  TEscherContainerRecord* root = tree_ ? tree_->Root() : nullptr;
  if (!root) return nullptr;
  for (int32_t i = 0; i < root->ContainedRecords.GetCount(); ++i)
    if (auto* patriarch = dynamic_cast<TEscherSpgrContainerRecord*>(root->ContainedRecords.GetItem(i)))
      return patriarch;
  return nullptr;
}

// Makes the whole list anew, which destroys the old wrappers: pointers handed out by Object before
// this call are no longer valid.
void TBiff8SheetDrawing::Build() {
  objects_.clear();
  if (TEscherContainerRecord* patriarch = Patriarch())
    for (TEscherContainerRecord* c : MembersOf(patriarch))
      objects_.push_back(std::make_unique<TBiff8DrawingShape>(c, TreeDrawing(), fonts_, Sizes(), true));
}

void TBiff8SheetDrawing::TakeLastObject() {
  // A shape added goes last into the patriarch; the objects known before stay as they are.
  TEscherContainerRecord* patriarch = Patriarch();
  const std::vector<TEscherContainerRecord*> members =
      patriarch ? MembersOf(patriarch) : std::vector<TEscherContainerRecord*>();
  // Comparing the last member with the last wrapper shows whether a shape was really added. With
  // three wrappers and four members the fourth is wrapped; if the add made nothing, both ends
  // match and no duplicate appears. Just one shape is taken, so this has to follow each single
  // add.
  if (!members.empty() && (objects_.empty() || objects_.back()->Container != members.back()))
    objects_.push_back(
        std::make_unique<TBiff8DrawingShape>(members.back(), TreeDrawing(), fonts_, Sizes(), true));
}

const IAnchorSheetSizes* TBiff8SheetDrawing::Sizes() const {
  return drawing_ ? drawing_->SheetSizes : nullptr;
}

void TBiff8SheetDrawing::SaveAnchorPositions() {
  if (tree_) tree_->SaveAnchorPositions(Sizes());
}

// Works from what SaveAnchorPositions stored, measured with the sheet's current sizes, so the save
// must come before the change of row or column sizes.
void TBiff8SheetDrawing::UpdateAnchors() {
  if (tree_) tree_->RestoreAnchorPositions(Sizes());
}

namespace {
TEscherImageAnchorRecord* BoxAnchor(TEscherClientDataRecord* shape) {
  auto* sp = shape ? dynamic_cast<TEscherSpContainerRecord*>(shape->Parent) : nullptr;
  return sp ? dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor) : nullptr;
}
}  // namespace

// Gives the box's rectangle relative to the cell at row and col. On false, which means no cell
// anchor, no sheet sizes or a chart sheet anchor, rect is left untouched.
bool TBiff8SheetDrawing::GetCommentBoxPlace(TEscherClientDataRecord* shape, int32_t row, int32_t col,
                                            TAbsoluteAnchorRect& rect) {
  TEscherImageAnchorRecord* a = BoxAnchor(shape);
  if (!a || !Sizes() || a->IsChartSheetAnchor) return false;
  rect = GetRelativeRect(*a, *Sizes(), row, col);
  return true;
}

// The reverse of GetCommentBoxPlace. A rectangle read against row 2 and set against row 5 places
// the box at the same offset from the new cell, so a box can follow its note.
void TBiff8SheetDrawing::SetCommentBoxPlace(TEscherClientDataRecord* shape, const TAbsoluteAnchorRect& rect,
                                            int32_t row, int32_t col) {
  TEscherImageAnchorRecord* a = BoxAnchor(shape);
  if (!a || !Sizes()) return;
  SetFromRelativeRect(*a, rect, *Sizes(), row, col);
  a->Normalize();
}

IDrawingShape* TBiff8SheetDrawing::Object(int32_t index) {
  if (index < 0 || index >= ObjectCount()) return nullptr;
  return objects_[static_cast<size_t>(index)].get();
}

// The container's address stays the same when the wrapper moves in the list or is made anew, so it
// can be compared across such changes, which an index or a wrapper pointer cannot.
const void* TBiff8SheetDrawing::ObjectIdentity(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(objects_.size())) return nullptr;
  return objects_[static_cast<size_t>(index)]->Container;
}

namespace {
// Erases the wrapper of the container from the list or the members below it; true when found.
bool EraseWrapper(std::vector<std::unique_ptr<TBiff8DrawingShape>>& list, TEscherContainerRecord* c,
                  int32_t depth) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->Container == c) {
      // The erase invalidates the iterator, so the loop has to be left at once.
      list.erase(it);
      return true;
    }
    // The top list is searched at depth 0. The limit bounds the recursion when groups are nested
    // very deeply.
    if (depth < MaxEscherDepth && EraseWrapper((*it)->Members, c, depth + 1)) return true;
  }
  return false;
}
}  // namespace

void TBiff8SheetDrawing::Remove(TEscherContainerRecord* container) {
  if (!container) return;
  // The listener is told first, while the container and everything below it are still in place for
  // it to look through.
  if (onRemove_) onRemove_(*container);
  // The shape atoms going with the container clear themselves from the connector rules.
  EraseWrapper(objects_, container, 0);
  // Comes last because the container may not be usable after it has left its parent's list. The
  // wrapper is gone by then, so none is left pointing at it.
  if (container->Parent) container->Parent->ContainedRecords.Remove(container);
}

// Changes the order of two siblings in their parent and keeps the anchor cache in the same order.
// Containers with different parents, or one container given twice, are left alone.
void ExchangeEscherObjects(TEscherContainerRecord* first, TEscherContainerRecord* second) {
  if (!first || !second || first == second || !first->Parent || first->Parent != second->Parent) return;
  TEscherRecordList& list = first->Parent->ContainedRecords;
  list.Exchange(list.IndexOf(first), list.IndexOf(second));
  TEscherSpContainerRecord* a = OwnShape(first);
  TEscherSpContainerRecord* b = OwnShape(second);
  TEscherDwgCache* cache = first->DwgCache;
  // The exchange in the tree is already done here. Without anchors or an anchor cache there is no
  // second order to keep.
  if (!a || !b || !a->ClientAnchor || !b->ClientAnchor || !cache || !cache->AnchorCache) return;
  std::vector<TEscherBaseClientAnchorRecord*>& anchors = cache->AnchorCache->Items;
  const auto i = std::find(anchors.begin(), anchors.end(), a->ClientAnchor);
  const auto j = std::find(anchors.begin(), anchors.end(), b->ClientAnchor);
  // The positions in the cache are looked up separately because they need not equal those in the
  // parent: children 2 and 5 may have their anchors at 1 and 4. If either is not found the cache
  // stays as it was.
  if (i != anchors.end() && j != anchors.end())
    cache->AnchorCache->Exchange(static_cast<int32_t>(i - anchors.begin()),
                                 static_cast<int32_t>(j - anchors.begin()));
}

void TBiff8SheetDrawing::ExchangeObjects(int32_t first, int32_t second) {
  if (first < 0 || second < 0 || first >= ObjectCount() || second >= ObjectCount() || first == second) return;
  ExchangeEscherObjects(objects_[static_cast<size_t>(first)]->Container,
                        objects_[static_cast<size_t>(second)]->Container);
  // The wrappers follow the tree so that an index still names the same place in both: exchanging 0
  // and 2 turns A, B, C into C, B, A.
  std::swap(objects_[static_cast<size_t>(first)], objects_[static_cast<size_t>(second)]);
}

// A wrapper of another drawing kind is ignored. Members of groups can be deleted too, since Remove
// searches below the top level.
void TBiff8SheetDrawing::DeleteObject(IDrawingShape* shape) {
  auto* s = dynamic_cast<TBiff8DrawingShape*>(shape);
  if (!s) return;
  // A comment's box goes with its note, never by itself: the note still points at it.
  const TMsObj* obj = s->Obj();
  if (obj && obj->GetObjectType() == ObjType::Comment) RaiseEscherNotSupported();
  // This destroys the wrapper passed in, so the caller's pointer must not be used afterwards.
  Remove(s->Container);
}

bool TBiff8SheetDrawing::CanAdd() const {
  // Shapes go into the tree this drawing shows: the sheet's drawing must hold that tree.
  return drawing_ && groups_ && tree_ && drawing_->Tree() == tree_;
}

// Raises when nothing can be added, before the picture store or the tree is touched.
void TBiff8SheetDrawing::AddPicture(const TDrawingPicture& picture, const TImageProperties& properties) {
  if (!CanAdd()) RaiseEscherNotSupported();
  drawing_->AddImage(groups_->Sheets, picture.Bytes, static_cast<TXlsImgType>(picture.Type), properties);
  TakeLastObject();
}

TEscherClientDataRecord* TBiff8SheetDrawing::AddCommentBox(int32_t, int32_t, const TRichString& text,
                                                           const TCommentProperties& box, int32_t& objectId) {
  objectId = 0;
  // Unlike AddPicture this answers null instead of raising, with objectId left at 0.
  if (!CanAdd()) return nullptr;
  std::optional<TFontListFonts> fonts;
  // The font adapter lives in this frame and is lent to the call by pointer; without a font list
  // the drawing gets null.
  if (fonts_) fonts.emplace(*fonts_);
  TEscherClientDataRecord* shape =
      drawing_->AddComment(groups_->Sheets, box, box.GetTextProperties(), text, fonts ? &*fonts : nullptr);
  TakeLastObject();
  if (shape) objectId = shape->GetObjId();
  return shape;
}

// Null when the client data has no shape container. A box without a property record or a text
// object still gives a result, with the name or the text settings at their defaults.
ICommentProperties TBiff8SheetDrawing::GetCommentBox(TEscherClientDataRecord* shape) {
  auto* sp = shape ? dynamic_cast<TEscherSpContainerRecord*>(shape->Parent) : nullptr;
  if (!sp) return nullptr;
  auto box = std::make_shared<TCommentProperties>();
  box->Anchor = AnchorOf(sp);
  if (sp->Opt) box->ShapeName = sp->Opt->GetString(kShapeName);
  // The text settings of the box's text object.
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* text = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i));
        text && text->Txo()) {
      box->TextProperties = std::make_unique<TObjectTextProperties>(
          text->GetLockText(), text->GetHAlignment(), text->GetVAlignment(),
          static_cast<TTextRotation>(text->GetTextRotation()));
      break;
    }
  return box;
}

TEscherClientDataRecord* TBiff8SheetDrawing::FindClientData(int32_t objectId) {
  return tree_ ? tree_->FindClientDataByObjId(objectId) : nullptr;
}

// No text object gives an empty text. Without a font list the text is still read, but nothing is
// there to look up the fonts of its runs.
TRichString TBiff8SheetDrawing::GetText(TEscherClientDataRecord* shape) {
  TTXO* txo = TextOf(shape);
  if (!txo) return TRichString();
  if (!fonts_) return txo->GetRichText(nullptr);
  TFontListFonts fonts(*fonts_);
  return txo->GetRichText(&fonts);
}

// The pointer leads into the text object and is good only while that lives. An empty formula is
// answered as null, so callers need just one test.
const TObjFormula* TBiff8SheetDrawing::GetTextLinkFormula(TEscherClientDataRecord* shape) {
  TTXO* txo = TextOf(shape);
  return txo && !txo->Formula.Empty() ? &txo->Formula : nullptr;
}

void SetEscherShapeText(TDrawing* drawing, TFontRecordList* fontList, TEscherSpContainerRecord& container,
                        const TRichString& text) {
  std::optional<TFontListFonts> fonts;
  if (fontList) fonts.emplace(*fontList);
  // A shared cache shows that the shape belongs to this drawing's tree. Only then does the drawing
  // set the text, which also covers a shape that has no text box yet.
  if (drawing && drawing->Tree() && drawing->Tree()->Cache() == container.DwgCache) {
    drawing->SetTxoText(container, text, fonts ? &*fonts : nullptr, nullptr);
    return;
  }
  // Without the sheet's drawing only a text box the shape has takes the text.
  for (int32_t i = 0; i < container.ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(container.ContainedRecords.GetItem(i)))
      if (TTXO* txo = box->Txo()) {
        txo->SetRichText(text, fonts ? &*fonts : nullptr);
        return;
      }
  // Reached when the shape has no text box with a text object and there is no matching drawing to
  // make one.
  RaiseEscherNotSupported();
}

// The caller owns this wrapper, and it is in no drawing's object list. It counts as top-level, so
// SetAnchor does not turn it away as a member of a group.
std::unique_ptr<IDrawingShape> NewEscherDrawingShape(TEscherContainerRecord* container, TDrawing* drawing,
                                                     TFontRecordList* fonts) {
  return std::make_unique<TBiff8DrawingShape>(container, drawing, fonts,
                                              drawing ? drawing->SheetSizes : nullptr, true);
}

// Null when the drawing holds another tree than the one wrapped here, so that wrappers never send
// their texts into a foreign tree.
TDrawing* TBiff8SheetDrawing::TreeDrawing() const {
  return drawing_ && drawing_->Tree() == tree_ ? drawing_ : nullptr;
}

void TBiff8SheetDrawing::SetText(TEscherClientDataRecord* shape, const TRichString& text) {
  TTXO* txo = TextOf(shape);
  // No text box is made here, in contrast to SetText of a wrapper: the shape must already have a
  // text object.
  if (!txo) RaiseEscherNotSupported();
  if (!fonts_) {
    txo->SetRichText(text, nullptr);
    return;
  }
  TFontListFonts fonts(*fonts_);
  txo->SetRichText(text, &fonts);
}

TEscherClientDataRecord* TBiff8SheetDrawing::CopyShape(TEscherClientDataRecord* shape, TRecordCopyContext*,
                                                       int32_t& objectId) {
  objectId = 0;
  const TEscherContainerRecord* container = shape ? shape->Parent : nullptr;
  // Only a top-level shape, a member of its drawing's patriarch, is copied (a note's box is one).
  const auto* patriarch =
      container ? dynamic_cast<const TEscherSpgrContainerRecord*>(container->Parent) : nullptr;
  // For a top-level shape the parents run shape, patriarch, root, and the root has no parent. A
  // shape inside a group has the group as its parent, so the third step finds the root instead of
  // nothing and the call raises.
  if (!CanAdd() || !patriarch || !patriarch->Parent || patriarch->Parent->Parent) RaiseEscherNotSupported();
  std::vector<std::pair<int32_t, int32_t>> ids;
  drawing_->CopyObject(groups_->Sheets, *container, 0, 0, nullptr, &ids);
  TakeLastObject();
  // Each pair holds an object id of the source and the id its copy received. The pair of the shape
  // itself is looked for, because copying may report more than one.
  for (const auto& [from, to] : ids)
    if (from == shape->GetObjId()) {
      objectId = to;
      return FindClientData(to);
    }
  // Without a pair for the shape the result is null and objectId stays 0.
  return nullptr;
}

void TBiff8SheetDrawing::RemoveShape(TEscherClientDataRecord* shape) {
  if (shape) Remove(dynamic_cast<TEscherContainerRecord*>(shape->Parent));
}

std::vector<TEscherClientDataRecord*> TBiff8SheetDrawing::ObjectsInReadingOrder() const {
  std::vector<TEscherClientDataRecord*> out;
  if (!tree_ || !tree_->Root() || !tree_->Cache() || !tree_->Cache()->ObjCache) return out;
  // The order is that of the object cache. Entries without client data are skipped before their
  // kind is asked for.
  for (TEscherClientDataRecord* r : tree_->Cache()->ObjCache->Items)
    if (r->ClientData && r->ClientData->GetClientKind() == 2) out.push_back(r);
  return out;
}

// Null without a tree or a cache; the lookups by name and by id text then find nothing, and
// NameReference is empty.
TEscherOptByNameCache* TBiff8SheetDrawing::NameIndex() const {
  return tree_ && tree_->Cache() ? tree_->Cache()->OptByNameCache.get() : nullptr;
}

namespace {
TBiff8DrawingShape* WrapperOfShape(const std::vector<std::unique_ptr<TBiff8DrawingShape>>& list,
                                   const TEscherContainerRecord* own, int32_t depth) {
  for (const auto& s : list) {
    // Comparing own shapes lets a group be found by the property record of its first child, which
    // is where the group's name is kept. The group is tested before its members.
    if (OwnShape(s->Container) == own) return s.get();
    if (depth < MaxEscherDepth)
      if (TBiff8DrawingShape* found = WrapperOfShape(s->Members, own, depth + 1)) return found;
  }
  return nullptr;
}
}  // namespace

IDrawingShape* TBiff8SheetDrawing::ShapeOfOpt(const TEscherOPTRecord* opt) {
  // A lookup that finds nothing hands in a null record, and this turns it into a null result.
  const TEscherContainerRecord* own = opt ? opt->GetParent() : nullptr;
  return own ? WrapperOfShape(objects_, own, 0) : nullptr;
}

IDrawingShape* TBiff8SheetDrawing::FindShapeByName(const std::u16string& name) {
  TEscherOptByNameCache* index = NameIndex();
  return index ? ShapeOfOpt(index->FindByName(name)) : nullptr;
}

std::u16string TBiff8SheetDrawing::NameReference(const std::u16string& name) {
  TEscherOptByNameCache* index = NameIndex();
  return index ? index->GetNameReference(name) : std::u16string();
}

IDrawingShape* TBiff8SheetDrawing::FindShapeByIdText(const std::u16string& text) {
  TEscherOptByNameCache* index = NameIndex();
  return index ? ShapeOfOpt(index->FindByIdText(text)) : nullptr;
}

// Only top-level objects are compared, not the members of groups. The answer is an index into the
// object list, or -2 when no object has the id.
int32_t TBiff8SheetDrawing::FindObjectByShapeId(int64_t shapeId) const {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i]->ShapeId() == shapeId) return static_cast<int32_t>(i);
  return -2;
}

void TSheet::LoadDrawingObjects() {
  if (!Globals || !Globals->DrawingGroups) return;
  // While a workbook loads, the sheets before this one are counted in the globals.
  TDrawingReadPlace place;
  place.Tolerant = TolerantLoading;
  // With two sheets loaded the count is 2, which is the zero-based index of the third sheet's
  // name. Outside the directory's range the name is left unset.
  if (Globals->SheetCount >= 0 && Globals->SheetCount < Globals->GetBoundSheetCount())
    place.SheetName = Globals->GetBoundSheetName(Globals->SheetCount);
  // The header and footer pictures: a drawing of their own, found by section.
  if (!HeaderImages.Records.empty())
    HeaderImages.LoadFromStream(Globals->DrawingGroups->HeaderImages, false, place);
  // Tested after the header and footer pictures, so a sheet that has only those still gets them
  // loaded.
  if (Drawing.Records.empty()) return;
  Drawing.LoadFromStream(Globals->DrawingGroups->Sheets, false, place);
  if (!Drawing.Tree()) return;
  // Applied before the wrapping, because the wrappers are built from the tree as it stands at that
  // moment.
  ApplyShapePackages(Drawing.Tree()->Root(), &Globals->Styles);
  std::unique_ptr<TBiff8SheetDrawing> objects = NewBiff8SheetDrawing(*this);
  // The notes find their boxes after this; comment boxes never keep a fixed rectangle.
  objects->SaveAnchorPositions();
  DrawingObjects = std::move(objects);
}

// The sheet must have its Globals, which are used without a test. The result keeps pointers to the
// sheet's Drawing and to the workbook's fonts, so it must not outlive either.
std::unique_ptr<TBiff8SheetDrawing> NewBiff8SheetDrawing(TSheet& sheet) {
  auto drawing = std::make_unique<TBiff8SheetDrawing>(sheet.Globals->DrawingGroups, sheet.Drawing.Tree(),
                                                      &sheet.Globals->Styles.Fonts, &sheet.Drawing);
  // The callback holds the sheet by reference, so the sheet has to stay at its address. Remove
  // calls it before a container goes, and the sheet then forgets the charts embedded in it.
  drawing->SetOnRemove(
      [&sheet](const TEscherContainerRecord& removed) { sheet.ForgetEmbeddedChartsIn(removed); });
  return drawing;
}

}  // namespace workbook
