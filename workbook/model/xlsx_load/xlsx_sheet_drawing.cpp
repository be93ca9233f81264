#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"

#include <algorithm>
#include <unordered_map>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/note_record.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/comment_properties.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_comments_load.h"
#include "workbook/model/xlsx_load/xlsx_legacy_info.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/vml_values.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"

namespace workbook {

namespace {

void TraceSheetDrawing(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoverySkippedObject>(message, u"drawing object"));
}

}  // namespace

TXlsxLoadingSheetSizes::TXlsxLoadingSheetSizes(const TSheet& sheet, const TWorkbookStyles& styles)
    : sheet_(sheet), styles_(styles) {}

TWbFont TXlsxLoadingSheetSizes::GetDefaultFont() const {
  TWbFont font = styles_.GetDefaultFont();
  // Without a font measurer (the program installs one; tools and tests may not) a font whose digit
  // width is not known is measured as the default Calibri 11, so that anchors are still placed.
  if (!GetFontMeasuring()) {
    font.Name = u"Calibri";
    font.Size20 = 220;
    font.Style = 0;
  }
  return font;
}

double TXlsxLoadingSheetSizes::GetDefaultRowHeightTwips() const { return sheet_.GetDefaultRowHeight(); }

bool TXlsxLoadingSheetSizes::RowHasNoRecord(int32_t row) const {
  return row < 1 || !sheet_.Cells.HasRowRecord(row - 1);
}

double TXlsxLoadingSheetSizes::GetRowHeightTwips(int32_t row, bool hiddenAsZero) const {
  return row < 1 ? GetDefaultRowHeightTwips() : sheet_.GetRowHeight(row - 1, hiddenAsZero);
}

double TXlsxLoadingSheetSizes::GetColWidth(int32_t col, bool hiddenAsZero) const {
  return col < 1 ? GetDefaultColWidth() : sheet_.GetColWidth(col - 1, hiddenAsZero);
}

double TXlsxLoadingSheetSizes::GetDefaultColWidth() const { return sheet_.GetDefaultColWidth(); }

namespace {

constexpr int32_t kPibProp = 260;

// The shape container that holds a shape's own records (a group's is its first child).
TEscherSpContainerRecord* OwnShapeOf(TEscherContainerRecord* c) {
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c)) return sp;
  if (c && c->ContainedRecords.GetCount() > 0)
    return dynamic_cast<TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
  return nullptr;
}

// The shapes and groups below a group container, in order.
std::vector<TEscherContainerRecord*> EscherMembersOf(TEscherContainerRecord* group) {
  std::vector<TEscherContainerRecord*> out;
  if (!dynamic_cast<TEscherSpgrContainerRecord*>(group)) return out;
  for (int32_t i = 1; i < group->ContainedRecords.GetCount(); ++i) {
    TEscherRecord* r = group->ContainedRecords.GetItem(i);
    if (dynamic_cast<TEscherSpContainerRecord*>(r) || dynamic_cast<TEscherSpgrContainerRecord*>(r))
      out.push_back(static_cast<TEscherContainerRecord*>(r));
  }
  return out;
}

}  // namespace

// One object read from a drawing part. The escher shape it was added as (nil when it could not be
// added) stores its picture: the bytes handed out are those of the drawing group's blip store.
class TXlsxDrawingShape final : public IDrawingShape {
 public:
  TXlsxDrawingShape(std::unique_ptr<TXlsxDrawingObject> object, const TXlsxDrawingShape* top,
                    TEscherContainerRecord* container)
      : object_(std::move(object)), top_(top), container_(container) {
    // The escher members pair with the object's members only when none was left out.
    std::vector<TEscherContainerRecord*> escher = EscherMembersOf(container);
    const bool paired = escher.size() == object_->Children.size();
    for (size_t i = 0; i < object_->Children.size(); ++i)
      members_.push_back(std::make_unique<TXlsxDrawingShape>(std::move(object_->Children[i]),
                                                             top ? top : this, paired ? escher[i] : nullptr));
    object_->Children.clear();
  }

  int32_t MemberCount() const override { return static_cast<int32_t>(members_.size()); }
  IDrawingShape* Member(int32_t index) override {
    if (index < 0 || index >= MemberCount()) return nullptr;
    return members_[static_cast<size_t>(index)].get();
  }
  // The object as a drawing part gives it, its members below it again.
  std::unique_ptr<TXlsxDrawingObject> CopyObject() const {
    auto copy = std::make_unique<TXlsxDrawingObject>(*object_);
    copy->Children.clear();
    for (const std::unique_ptr<TXlsxDrawingShape>& m : members_) copy->Children.push_back(m->CopyObject());
    return copy;
  }
  std::u16string Name() const override { return object_->ShapeName(); }
  void SetName(const std::u16string& name) override {
    object_->Properties->ShapeName = name;
    // The escher shape is found by its name too.
    if (TEscherOPTRecord* opt = Opt()) opt->SetShapeNameProperty(name);
  }
  int64_t ShapeId() const override { return object_->ShapeId(); }
  bool HasPicture() const override {
    if (object_->Kind != TXlsxDrawingObjectKind::Picture || !object_->HasPicture()) return false;
    // A picture kept without bytes (they could not be decoded) has nothing to show.
    const TEscherOPTRecord* opt = Opt();
    return !opt || opt->FindBlip(kPibProp) != nullptr;
  }
  bool HasFillPicture() const override { return object_->FillPicture() != nullptr; }
  bool HasSvg() const override { return !Svg(false).empty(); }
  TDrawingPicture Picture(bool fill, bool preferSvg) const override {
    TDrawingPicture p;
    if (preferSvg && !Svg(fill).empty()) {
      p.Type = static_cast<int32_t>(TXlsImgType::Svg);
      p.Bytes = Svg(fill);
      return p;
    }
    if (TEscherOPTRecord* opt = Opt(); opt && !fill && opt->FindBlip(kPibProp)) {
      TMemoryStream stream;
      TXlsImgType type = TXlsImgType::Unknown;
      opt->GetImageData(stream, type, kPibProp);
      p.Type = static_cast<int32_t>(type);
      p.Bytes = stream.Bytes();
      return p;
    }
    if (fill) {
      if (const TBlipFill* picture = object_->FillPicture()) {
        p.Bytes = picture->GetBlip()->GetData();
        p.Type = static_cast<int32_t>(GetImageType(TByteView(p.Bytes.data(), p.Bytes.size())));
      }
      return p;
    }
    p.Type = object_->PictureType;
    p.Bytes = object_->PictureBytes();
    return p;
  }
  bool IsLinkedToRange() const override { return object_->Properties->HasLinkedRange; }
  TClientAnchor Anchor() const override {
    // A member lies where the top-level group lies.
    return top_ ? top_->object_->Anchor() : object_->Anchor();
  }
  void SetAnchor(const TClientAnchor& anchor) override {
    if (top_) RaiseEscherNotSupported();
    object_->Properties->Anchor = anchor;
  }
  IImageProperties ImageProperties() const override {
    const TObjectProperties& o = *object_->Properties;
    auto p = std::make_shared<TImageProperties>();
    p->Anchor = Anchor();
    p->IsPicture = HasPicture();
    p->FileName = o.FileName;
    p->ShapeName = o.ShapeName;
    p->Description = o.Description;
    p->Title = o.AltTitle;
    p->Lock = o.Lock;
    p->Print = o.Print;
    p->Published = o.Published;
    p->Macro = o.Macro;
    p->PreferRelativeResize = o.PreferRelativeResize;
    p->LockAspectRatio = o.LockAspectRatio;
    p->HasLinkedRange = o.HasLinkedRange;
    if (const IBlipFill& fill = o.GetPictureFill(); fill && fill->GetSourceRect()) {
      try {
        p->SetCropArea(CropAreaOfSourceRect(*fill->GetSourceRect()));
      } catch (const std::exception&) {
        // A crop past what 16.16 fractions hold is no crop here.
      }
    }
    return p;
  }
  void SetImageProperties(const TImageProperties& properties) override {
    TObjectProperties& o = *object_->Properties;
    if (!top_) o.Anchor = properties.Anchor;
    o.ShapeName = properties.ShapeName;
    o.Description = properties.Description;
  }
  void SetPicture(const TDrawingPicture& picture) override {
    TObjectProperties& o = *object_->Properties;
    const IBlipFill& old = o.GetPictureFill();
    const IBlip& oldBlip = old ? old->GetBlip() : nullptr;
    IBlip blip = TBlip::CreateBlip(0, picture.Bytes, oldBlip ? oldBlip->GetTarget() : std::u16string(),
                                   oldBlip ? oldBlip->GetContentType() : std::u16string());
    o.SetPicture(
        TBlipFill::CreateFillStyle(old ? old->GetDpi() : 0, old ? old->GetRotateWithShape() : true, blip,
                                   old ? old->GetSourceRect() : std::nullopt,
                                   old && old->GetFillMode() ? old->GetFillMode()->Clone() : nullptr));
    object_->PictureType = picture.Type;
    // The picture store hands out the bytes of a picture it holds: it takes the new ones too.
    if (TEscherOPTRecord* opt = Opt(); opt && opt->FindBlip(kPibProp) && !picture.Bytes.empty())
      opt->ReplacePicture(picture.Bytes, static_cast<TXlsImgType>(picture.Type));
  }
  void SetPictureSvg(const std::vector<uint8_t>& svg) override { svg_ = svg; }
  void SetText(const TRichString& text) override {
    object_->Properties->TextBody.Text = TDrawingRichString::CreateFromText(text.AsString());
    object_->HasText = true;
    // The escher shape's properties tell the new text too.
    if (TEscherOPTRecord* opt = Opt()) opt->SetTextString(text.AsString());
  }
  std::u16string DrawingKind() const override {
    if (object_->Kind == TXlsxDrawingObjectKind::Shape && object_->TextBox) return u"textbox";
    return XlsxDrawingObjectKindName(object_->Kind);
  }
  std::u16string Text() const override { return object_->Text(); }
  // The escher options the shape was added with (made from its DrawingML), else what DrawingML gave
  // as options itself.
  const TShapeOptionList* ShapeOptions() const override {
    if (TEscherOPTRecord* opt = Opt()) {
      options_ = GetShapeOptions(*opt);
      return options_.get();
    }
    return &object_->Options();
  }
  TEscherContainerRecord* EscherContainer() const override { return container_; }
  IObjectProperties ObjectProperties() const override { return XlsxDrawingObjectToProperties(*object_); }
  const TXlsxDrawingObject& Object() const { return *object_; }
  const std::shared_ptr<TXlsxChartSpace>& Chart() const { return chart_; }
  void SetChart(std::shared_ptr<TXlsxChartSpace> chart) { chart_ = std::move(chart); }
  bool IsChartFrame() const {
    return object_->Kind == TXlsxDrawingObjectKind::GraphicFrame && object_->ExtensionKind() == 1;
  }
  std::vector<std::unique_ptr<TXlsxDrawingShape>>& Members() { return members_; }
  // This object and the members below it, in document order.
  void CollectChartFrames(std::vector<TXlsxDrawingShape*>& frames) {
    if (IsChartFrame()) frames.push_back(this);
    for (auto& m : members_) m->CollectChartFrames(frames);
  }

 private:
  TEscherOPTRecord* Opt() const {
    TEscherSpContainerRecord* sp = OwnShapeOf(container_);
    return sp ? sp->Opt : nullptr;
  }
  // The SVG form of the picture (or of the fill picture): one given since, else the file's.
  const TBytes& Svg(bool fill) const {
    static const TBytes kNone;
    if (!fill && !svg_.empty()) return svg_;
    const IBlipFill picture = fill ? nullptr : object_->BlipFill();
    const TBlip* blip = fill ? (object_->FillPicture() ? object_->FillPicture()->GetBlip().get() : nullptr)
                             : (picture ? picture->GetBlip().get() : nullptr);
    return blip ? blip->GetSvgBlip().Data : kNone;
  }

  std::unique_ptr<TXlsxDrawingObject> object_;
  TBytes svg_;
  mutable IShapeOptionList options_;
  const TXlsxDrawingShape* top_;
  TEscherContainerRecord* container_;
  std::shared_ptr<TXlsxChartSpace> chart_;
  std::vector<std::unique_ptr<TXlsxDrawingShape>> members_;
};

TXlsxSheetDrawing::TXlsxSheetDrawing() = default;
TXlsxSheetDrawing::~TXlsxSheetDrawing() = default;

IDrawingShape* TXlsxSheetDrawing::Add(std::unique_ptr<TXlsxDrawingObject> object,
                                      TEscherContainerRecord* container) {
  objects_.push_back(std::make_unique<TXlsxDrawingShape>(std::move(object), nullptr, container));
  return objects_.back().get();
}

IDrawingShape* TXlsxSheetDrawing::AddEscherObject(TEscherContainerRecord* container, TDrawing* drawing,
                                                  TFontRecordList* fonts) {
  objects_.push_back(NewEscherDrawingShape(container, drawing, fonts));
  return objects_.back().get();
}

std::vector<TXlsxDrawingShape*> TXlsxSheetDrawing::ChartFrames() {
  std::vector<TXlsxDrawingShape*> frames;
  for (auto& o : objects_)
    if (auto* x = dynamic_cast<TXlsxDrawingShape*>(o.get())) x->CollectChartFrames(frames);
  return frames;
}

std::shared_ptr<TXlsxChartSpace> TXlsxSheetDrawing::ChartOfFrame(int32_t index) {
  std::vector<TXlsxDrawingShape*> frames = ChartFrames();
  if (index < 0 || static_cast<size_t>(index) >= frames.size()) return nullptr;
  return frames[static_cast<size_t>(index)]->Chart();
}

void TXlsxSheetDrawing::SetChartOf(IDrawingShape* shape, std::shared_ptr<TXlsxChartSpace> chart) {
  for (TXlsxDrawingShape* frame : ChartFrames())
    if (frame == shape) frame->SetChart(std::move(chart));
}

std::shared_ptr<TXlsxChartSpace> TXlsxSheetDrawing::ChartOf(const IDrawingShape* shape) {
  for (TXlsxDrawingShape* frame : ChartFrames())
    if (frame == shape) return frame->Chart();
  return nullptr;
}

namespace {

TEscherOptByNameCache* NameIndexOf(TDrawing* drawing) {
  const std::shared_ptr<TEscherSheetDrawing>& tree = drawing ? drawing->Tree() : nullptr;
  return tree && tree->Cache() ? tree->Cache()->OptByNameCache.get() : nullptr;
}

IDrawingShape* ShapeOfOwn(IDrawingShape* shape, const TEscherContainerRecord* own, int32_t depth) {
  if (!shape) return nullptr;
  if (OwnShapeOf(shape->EscherContainer()) == own) return shape;
  if (depth >= MaxEscherDepth) return nullptr;
  for (int32_t i = 0; i < shape->MemberCount(); ++i)
    if (IDrawingShape* found = ShapeOfOwn(shape->Member(i), own, depth + 1)) return found;
  return nullptr;
}

}  // namespace

IDrawingShape* TXlsxSheetDrawing::FindShapeByName(const std::u16string& name) {
  TEscherOptByNameCache* index = NameIndexOf(escher_);
  if (!index) return ISheetDrawing::FindShapeByName(name);
  const TEscherOPTRecord* opt = index->FindByName(name);
  const TEscherContainerRecord* own = opt ? opt->GetParent() : nullptr;
  for (int32_t i = 0; own && i < ObjectCount(); ++i)
    if (IDrawingShape* found = ShapeOfOwn(Object(i), own, 0)) return found;
  return nullptr;
}

std::u16string TXlsxSheetDrawing::NameReference(const std::u16string& name) {
  TEscherOptByNameCache* index = NameIndexOf(escher_);
  return index ? index->GetNameReference(name) : ISheetDrawing::NameReference(name);
}

IDrawingShape* TXlsxSheetDrawing::Object(int32_t index) {
  if (index < 0 || index >= ObjectCount()) return nullptr;
  return objects_[static_cast<size_t>(index)].get();
}

namespace {

// Takes the shape out of the list or the members below it; nil when it is in neither.
std::unique_ptr<TXlsxDrawingShape> ExtractShape(std::vector<std::unique_ptr<TXlsxDrawingShape>>& list,
                                                const IDrawingShape* shape, int32_t depth) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == shape) {
      std::unique_ptr<TXlsxDrawingShape> out = std::move(*it);
      list.erase(it);
      return out;
    }
    if (depth < MaxShapeNesting)
      if (auto out = ExtractShape((*it)->Members(), shape, depth + 1)) return out;
  }
  return nullptr;
}

// The same over the top-level objects, which may also be objects of the escher drawing alone.
std::unique_ptr<IDrawingShape> ExtractObject(std::vector<std::unique_ptr<IDrawingShape>>& list,
                                             const IDrawingShape* shape) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == shape) {
      std::unique_ptr<IDrawingShape> out = std::move(*it);
      list.erase(it);
      return out;
    }
    if (auto* x = dynamic_cast<TXlsxDrawingShape*>(it->get()))
      if (auto out = ExtractShape(x->Members(), shape, 1)) return out;
  }
  return nullptr;
}

}  // namespace

void TXlsxSheetDrawing::DeleteObject(IDrawingShape* shape) {
  std::unique_ptr<IDrawingShape> removed = ExtractObject(objects_, shape);
  if (!removed) return;
  if (auto* x = dynamic_cast<TXlsxDrawingShape*>(removed.get()); x && onChartRemoved_) {
    std::vector<TXlsxDrawingShape*> frames;
    x->CollectChartFrames(frames);
    for (TXlsxDrawingShape* frame : frames)
      if (frame->Chart()) onChartRemoved_(frame->Chart().get());
  }
  // The shape atoms going with the container clear themselves from the connector rules.
  TEscherContainerRecord* container = removed->EscherContainer();
  if (container && container->Parent) container->Parent->ContainedRecords.Remove(container);
}

void TXlsxSheetDrawing::ExchangeObjects(int32_t first, int32_t second) {
  if (first < 0 || second < 0 || first >= ObjectCount() || second >= ObjectCount() || first == second) return;
  ExchangeEscherObjects(objects_[static_cast<size_t>(first)]->EscherContainer(),
                        objects_[static_cast<size_t>(second)]->EscherContainer());
  std::swap(objects_[static_cast<size_t>(first)], objects_[static_cast<size_t>(second)]);
}

void TXlsxSheetDrawing::AddPicture(const TDrawingPicture& picture, const TImageProperties& properties) {
  auto o = std::make_unique<TXlsxDrawingObject>();
  o->Kind = TXlsxDrawingObjectKind::Picture;
  o->Properties->SetPictureBytes(picture.Bytes, u"");
  o->PictureType = picture.Type;
  o->Properties->Anchor = properties.Anchor;
  o->Properties->ShapeName = properties.ShapeName;
  o->Properties->Description = properties.Description;
  Add(std::move(o));
}

TEscherClientDataRecord* TXlsxSheetDrawing::AddCommentBox(int32_t, int32_t, const TRichString&,
                                                          const TCommentProperties&, int32_t& objectId) {
  objectId = 0;
  return nullptr;
}

namespace {

// Adds the object to the sheet's escher drawing, in the workbook's sheet drawing group, so that its
// picture is stored in the group's blip store (shared with equal pictures) and it gets its shape and
// object ids. The container added; nil when the object was not added.
TEscherContainerRecord* AddToEscherDrawing(TSheet& sheet, const TXlsxDrawingObject& object,
                                           const ITheme* theme) {
  if (!sheet.Globals || object.Kind == TXlsxDrawingObjectKind::None) return nullptr;
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  TDrawingGroup& group = sheet.Globals->DrawingGroups->Sheets;
  TDrawing& drawing = sheet.Drawing;
  try {
    drawing.CreateEmptyDrawing(group);
    TEscherContainerRecord* patriarch =
        drawing.Tree() && drawing.Tree()->Cache() ? drawing.Tree()->Cache()->Patriarch : nullptr;
    if (!patriarch) return nullptr;
    const int32_t before = patriarch->ContainedRecords.GetCount();
    IObjectProperties properties = XlsxDrawingObjectToProperties(object);
    // A picture whose bytes are not in the package is a picture frame without a picture.
    if (object.Kind == TXlsxDrawingObjectKind::Picture && !object.HasPicture())
      properties->SetPicture(nullptr);
    drawing.AddShapeFromProperties(group, *properties, nullptr, true, theme);
    const int32_t after = patriarch->ContainedRecords.GetCount();
    if (after <= before) return nullptr;
    return dynamic_cast<TEscherContainerRecord*>(patriarch->ContainedRecords.GetItem(after - 1));
  } catch (const EVadiDazXlsAdapterException&) {
    throw;
  } catch (const std::exception& e) {
    TraceSheetDrawing(u"A drawing object is kept without its shape: " + rtl::Utf8ToUtf16(e.what()));
    return nullptr;
  }
}

}  // namespace

namespace {

// The sheet's DrawingML objects, made on first use; a chart frame taken out of a worksheet's objects
// takes its chart out of the sheet's charts.
void EnsureXlsxSheetDrawing(TSheet& sheet) {
  if (sheet.DrawingObjects) return;
  auto drawing = std::make_unique<TXlsxSheetDrawing>();
  drawing->SetOnChartRemoved([&sheet](const TXlsxChartSpace* chart) {
    // A chart sheet keeps its own chart.
    if (sheet.IsChartSheet()) return;
    std::erase_if(sheet.XlsxCharts,
                  [chart](const std::shared_ptr<TXlsxChartSpace>& c) { return c.get() == chart; });
  });
  sheet.DrawingObjects = std::move(drawing);
}

}  // namespace

void AddXlsxDrawingObject(TSheet& sheet, std::unique_ptr<TXlsxDrawingObject> object, const ITheme* theme) {
  EnsureXlsxSheetDrawing(sheet);
  auto* drawing = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get());
  if (!drawing) {
    TraceSheetDrawing(u"A drawing object is left out: the sheet's drawing takes no DrawingML objects.");
    return;
  }
  TEscherContainerRecord* container = AddToEscherDrawing(sheet, *object, theme);
  drawing->SetEscherDrawing(&sheet.Drawing);
  drawing->Add(std::move(object), container);
}

namespace {

// The largest shape id of the object and its members (0 without one).
int64_t LargestShapeId(IDrawingShape* shape, int32_t depth) {
  if (!shape || depth > 64) return 0;
  int64_t id = std::max<int64_t>(shape->ShapeId(), 0);
  for (int32_t i = 0; i < shape->MemberCount(); ++i)
    id = std::max(id, LargestShapeId(shape->Member(i), depth + 1));
  return id;
}

}  // namespace

int64_t FreshXlsxShapeId(const TSheet& sheet) {
  int64_t largest = 1;
  if (auto* drawing = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get()))
    for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
      largest = std::max(largest, LargestShapeId(drawing->Object(i), 0));
  return largest + 1;
}

bool AddXlsxChartFrame(TSheet& sheet, const TClientAnchor& anchor, std::shared_ptr<TXlsxChartSpace> chart) {
  EnsureXlsxSheetDrawing(sheet);
  auto* drawing = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get());
  if (!drawing) return false;
  auto frame = std::make_unique<TXlsxDrawingObject>();
  frame->Properties->ShapeId = FreshXlsxShapeId(sheet);
  frame->Kind = TXlsxDrawingObjectKind::GraphicFrame;
  auto extension = std::make_shared<TXlsxObjectExtension>();
  extension->Kind = TExtensionType::Chart;
  frame->Properties->Extension = std::move(extension);
  frame->Properties->Anchor = anchor;
  if (frame->Properties->ShapeProperties) frame->Properties->ShapeProperties->ShapeType = 201;
  TEscherContainerRecord* container = AddToEscherDrawing(sheet, *frame, nullptr);
  drawing->SetEscherDrawing(&sheet.Drawing);
  auto* shape = static_cast<TXlsxDrawingShape*>(drawing->Add(std::move(frame), container));
  shape->SetChart(chart);
  sheet.XlsxCharts.push_back(std::move(chart));
  return true;
}

namespace {

std::u16string NoteCellName(const TOneCellRef& cell) {
  return ColumnToLetters(cell.Col + 1) + rtl::IntToStr(cell.Row + 1);
}

// Makes the shape the box of the note on the cell: the box takes the shape's anchor and name and the
// note's text, and the note names the box's object id. False when there is no note or no box was made.
bool MakeNoteBox(TSheet& sheet, const TXlsxDrawingObject& object, const TOneCellRef& cell) {
  TNoteRecord* note = sheet.Notes.GetNote(cell.Row, cell.Col);
  if (!note || !sheet.Globals || !object.Anchor().HasValue()) return false;
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  TCommentProperties box;
  box.Anchor = object.Anchor();  // already 0-based, as the drawing keeps it
  box.CropArea = TCropArea::CreateEmpty();
  box.ShapeName = object.ShapeName();
  box.Description = object.Properties->Description;
  TEscherClientDataRecord* cd =
      sheet.Drawing.AddComment(sheet.Globals->DrawingGroups->Sheets, box, nullptr,
                               TRichString::Create(note->GetText().Text()), nullptr);
  if (!cd) return false;
  note->ObjectId = static_cast<uint16_t>(cd->GetObjId());
  return true;
}

// A DrawingML shape that stands for a form control (its compatibility extension names the control's
// legacy shape id) is no object of its own: the control is built once, from its definition or its
// legacy drawing shape, and its definition keeps the shape's anchor. False for any other shape.
bool TakeControlShape(TSheet& sheet, const TXlsxDrawingObject& object, const TLegacyInfo* legacy) {
  if (object.Properties->SourceShapeId.empty()) {
    // A shape without the extension (as LibreOffice writes them) stands for the form control whose
    // definition has its shape id.
    const auto def = sheet.ControlDefinitions.find(static_cast<int32_t>(object.ShapeId()));
    if (object.ShapeId() < 0 || object.ShapeId() > INT32_MAX || def == sheet.ControlDefinitions.end() ||
        !def->second.IsControl || !def->second.FormControl ||
        !IsXlsxFormControlType(def->second.FormControl->ObjectType))
      return false;
    def->second.DrawingAnchor = object.Anchor();
    return true;
  }
  const int64_t id = LegacyShapeIdNumber(object.Properties->SourceShapeId);
  if (id < 0 || id > INT32_MAX) return false;
  const auto def = sheet.ControlDefinitions.find(static_cast<int32_t>(id));
  const bool defined = def != sheet.ControlDefinitions.end() && def->second.IsControl &&
                       def->second.FormControl && IsXlsxFormControlType(def->second.FormControl->ObjectType);
  bool drawn = false;
  if (legacy) {
    const int32_t at = legacy->ObjectProperties.IndexOf(id);
    drawn = at >= 0 && IsXlsxFormControlType(legacy->ObjectProperties.Shape(at).ObjectType);
  }
  // An ActiveX control or embedded object with a picture is made from its definition, where this
  // shape lies.
  const bool embedded = def != sheet.ControlDefinitions.end() && IsXlsxEmbeddedObject(def->second);
  if (!defined && !drawn && !embedded) return false;
  if (def != sheet.ControlDefinitions.end()) def->second.DrawingAnchor = object.Anchor();
  return true;
}

// The largest shape id of a read object and its members (0 without one).
int64_t LargestReadShapeId(const TXlsxDrawingObject& object, int32_t depth) {
  int64_t id = std::max<int64_t>(object.ShapeId(), 0);
  if (depth > TXlsxDrawingLoader::MaxGroupDepth) return id;
  for (const auto& member : object.Children)
    if (member) id = std::max(id, LargestReadShapeId(*member, depth + 1));
  return id;
}

void GiveFreshShapeIds(TXlsxDrawingObject& object, int64_t& next, int32_t depth) {
  if (object.ShapeId() < 0) {
    object.Properties->ShapeId = ++next;
    TraceSheetDrawing(u"The drawing object \"" + object.ShapeName() +
                      u"\" has no id it can keep: it is given " + rtl::IntToStr(next) + u".");
  }
  if (depth > TXlsxDrawingLoader::MaxGroupDepth) return;
  for (const auto& member : object.Children)
    if (member) GiveFreshShapeIds(*member, next, depth + 1);
}

// An object (or group member) whose id could not be read gets an id past every id of the sheet's
// drawings, notes and controls, so that it neither stands for another object nor clashes with one.
void GiveFreshShapeIds(std::vector<std::unique_ptr<TXlsxDrawingObject>>& objects, const TSheet& sheet,
                       const std::unordered_map<int64_t, TOneCellRef>& noteBoxes) {
  int64_t largest = 0;
  for (const auto& object : objects) largest = std::max(largest, LargestReadShapeId(*object, 0));
  for (const auto& [id, cell] : noteBoxes) largest = std::max(largest, id);
  if (!sheet.ControlDefinitions.empty())
    largest = std::max<int64_t>(largest, sheet.ControlDefinitions.rbegin()->first);
  for (const auto& object : objects) GiveFreshShapeIds(*object, largest, 0);
}

// A DrawingML object that stands for a legacy shape (a picture of cells, an object whose compatibility
// extension names the shape) is that shape's object: the legacy shape makes no second one.
void TakeLegacyShape(const TXlsxDrawingObject& object, TLegacyInfo* legacy) {
  if (!legacy || object.Properties->SourceShapeId.empty()) return;
  const int32_t at = legacy->ObjectProperties.IndexOf(LegacyShapeIdNumber(object.Properties->SourceShapeId));
  if (at >= 0) legacy->ObjectProperties.SetUsed(at);
}

}  // namespace

void LoadXlsxSheetDrawings(TOpenXmlReader& reader, const std::u16string& sheetRelationshipId,
                           const std::vector<std::u16string>& drawingIds, TSheet& sheet,
                           TWorkbookStyles& styles, bool chartSheet, TLegacyInfo* legacy) {
  std::unordered_map<int64_t, TOneCellRef> noteBoxes;
  if (legacy) noteBoxes.swap(legacy->CommentBoxShapes);
  // Notes whose box no drawing holds keep the standard box the workbook gives a note without one.
  auto traceMissingBoxes = [&] {
    for (const auto& [id, cell] : noteBoxes)
      TraceSheetDrawing(u"The box of the note on " + NoteCellName(cell) + u" (shape " + rtl::IntToStr(id) +
                        u") is not in the sheet's drawing: the note keeps the standard box.");
  };
  if (drawingIds.empty() || !reader.Package()) {
    traceMissingBoxes();
    return;
  }
  // The sheet part again, as the current part whose relationships name the drawings.
  const TRelationship* rel =
      reader.Package()->GetPartRelationships(reader.MainPartName()).Find(sheetRelationshipId);
  if (!rel || rel->IsExternal()) {
    traceMissingBoxes();
    return;
  }
  const std::u16string sheetPart = ResolvePartTarget(reader.MainPartName(), rel->Target);
  try {
    reader.SelectPartByUri(sheetPart, reader.Namespaces().MainNamespace());
  } catch (const rtl::Exception& e) {
    TraceSheetDrawing(u"The drawings of a sheet cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    traceMissingBoxes();
    return;
  }
  TXlsxLoadingSheetSizes sizes(sheet, styles);
  TXlsxDrawingLoader loader(reader, &styles);
  const ITheme* theme = styles.GetTheme().Theme.get();
  // Every object is read first, so that one without an id can be given an id no other has.
  std::vector<std::unique_ptr<TXlsxDrawingObject>> objects;
  for (const std::u16string& id : drawingIds) {
    try {
      loader.LoadDrawingPart(id, &sizes, chartSheet, [&](std::unique_ptr<TXlsxDrawingObject> object) {
        // The chart frame of a chart sheet is the sheet's own chart, not an object on it.
        if (chartSheet && object->ExtensionKind() == 1) return;
        objects.push_back(std::move(object));
      });
    } catch (const EVadiDazXlsAdapterException&) {
      throw;  // a missing part when missing parts are errors
    } catch (const std::exception& e) {
      TraceSheetDrawing(u"The drawing part \"" + id + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()));
    }
  }
  GiveFreshShapeIds(objects, sheet, noteBoxes);
  for (std::unique_ptr<TXlsxDrawingObject>& object : objects) {
    if (const auto box = noteBoxes.find(object->ShapeId()); box != noteBoxes.end()) {
      const TOneCellRef cell = box->second;
      noteBoxes.erase(box);
      try {
        if (MakeNoteBox(sheet, *object, cell)) continue;
      } catch (const std::exception& e) {
        TraceSheetDrawing(u"The box of the note on " + NoteCellName(cell) + u" is left out: " +
                          rtl::Utf8ToUtf16(e.what()));
        continue;
      }
    }
    try {
      if (TakeControlShape(sheet, *object, legacy)) continue;
      TakeLegacyShape(*object, legacy);
      AddXlsxDrawingObject(sheet, std::move(object), theme);
    } catch (const EVadiDazXlsAdapterException&) {
      throw;
    } catch (const std::exception& e) {
      // An object that cannot join the sheet costs that object only.
      TraceSheetDrawing(u"A drawing object is left out: " + rtl::Utf8ToUtf16(e.what()));
    }
  }
  traceMissingBoxes();
  // Connectors find the shapes they join by the DrawingML ids the shapes were added with.
  try {
    sheet.Drawing.BindConnectorRules();
  } catch (const std::exception& e) {
    TraceSheetDrawing(u"The connector rules of a drawing are left out: " + rtl::Utf8ToUtf16(e.what()));
  }
}

std::unique_ptr<TXlsxDrawingObject> TXlsxSheetDrawing::CopyOfObject(int32_t index) const {
  if (index < 0 || index >= ObjectCount()) return nullptr;
  // Escher objects added to the sheet (controls) are no DrawingML objects: they have no copy here.
  const auto* shape = dynamic_cast<const TXlsxDrawingShape*>(objects_[static_cast<size_t>(index)].get());
  return shape ? shape->CopyObject() : nullptr;
}

void TieXlsxChartsToFrames(TSheet& sheet) {
  auto* drawing = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get());
  if (!drawing) return;
  std::vector<TXlsxDrawingShape*> frames = drawing->ChartFrames();
  if (frames.empty()) return;
  // The charts were read in the document order of the chart references of the sheet's drawings, the
  // order the frames are in.
  if (frames.size() != sheet.XlsxCharts.size()) {
    TraceSheetDrawing(u"The charts of a sheet are not tied to their frames: the drawings name " +
                      rtl::Utf8ToUtf16(std::to_string(sheet.XlsxCharts.size())) + u" charts for " +
                      rtl::Utf8ToUtf16(std::to_string(frames.size())) + u" chart frames.");
    return;
  }
  for (size_t i = 0; i < frames.size(); ++i) frames[i]->SetChart(sheet.XlsxCharts[i]);
}

namespace {

void LinkObject(TWorkbook& book, TSheet& sheet, int32_t sheetIndex, TXlsxDrawingShape& shape, int32_t depth) {
  const TXlsxDrawingObject& object = shape.Object();
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer());
  if (sp && !object.Properties->LinkedRangeText.empty()) {
    try {
      const std::vector<uint8_t> tokens =
          ParseObjectFormula(book, sheetIndex, object.Properties->LinkedRangeText, true);
      TEscherClientDataRecord* cd = sp->FindClientData();
      auto* obj = cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
      if (object.Kind == TXlsxDrawingObjectKind::Picture && object.Properties->HasLinkedRange) {
        // A picture of the cells: no picture options of its own, and the formula of the range.
        if (obj && !tokens.empty() && !obj->Obj().HasPictFmla()) {
          obj->Obj().SetPioFlag(0x0001, false);
          obj->Obj().AddFormulaPictFmla(TObjFormula::FromTokens(tokens));
        }
      } else if (object.Kind == TXlsxDrawingObjectKind::Shape) {
        sheet.Drawing.SetTextLinkFormula(*sp, tokens);
      }
    } catch (const std::exception& e) {
      TraceSheetDrawing(u"The link \"" + object.Properties->LinkedRangeText +
                        u"\" of a drawing object is left out: " + rtl::Utf8ToUtf16(e.what()));
    }
  }
  if (depth >= MaxShapeNesting) return;
  for (auto& member : shape.Members()) LinkObject(book, sheet, sheetIndex, *member, depth + 1);
}

}  // namespace

void LinkXlsxDrawingObjects(TWorkbook& book, TSheet& sheet, int32_t sheetIndex) {
  auto* drawing = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get());
  if (!drawing) return;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (auto* shape = dynamic_cast<TXlsxDrawingShape*>(drawing->Object(i)))
      LinkObject(book, sheet, sheetIndex, *shape, 0);
}

}  // namespace workbook
