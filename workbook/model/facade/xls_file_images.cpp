// Pictures and drawing objects of the active sheet through the workbook interface: addressing by
// image index, object index, object path, name and shape id; anchors 1-based here and 0-based in the
// drawing; the rendering hand-overs, which end in an error since the program has no renderer.
#include <charconv>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/object_formula_reader.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {

// A shape of the drawing with where it lies: its top-level object (1-based) and its member positions
// (1-based) in the groups below.
struct TPlacedShape {
  // Not owned: the shape belongs to the drawing, and the pointer is of no use once the drawing
  // deletes it.
  IDrawingShape* Shape = nullptr;
  int32_t Object = 0;
  // Empty for a top-level object. {2, 1} is the first member of the second member of the object.
  std::vector<int32_t> Members;
};

// Every shape, depth first in drawing order. Group nesting is bounded by the drawing's own tree; the
// walk stops at a depth no file reaches.
void Collect(IDrawingShape* shape, TPlacedShape place, std::vector<TPlacedShape>& out, int32_t depth) {
  // A null shape is left out, but its position still counts, so the numbers of the shapes after it
  // agree with those that Resolve walks.
  if (!shape) return;
  place.Shape = shape;
  // The shape is listed before its members, which gives the depth-first order that image numbers
  // rest on.
  out.push_back(place);
  // A shape at depth 64 is still listed; its members are not.
  if (depth >= 64) return;
  for (int32_t i = 0; i < shape->MemberCount(); ++i) {
    // Each member starts from a copy of its parent's place, so the numbers pushed for one member
    // do not leak into the next.
    TPlacedShape member = place;
    member.Members.push_back(i + 1);
    Collect(shape->Member(i), member, out, depth + 1);
  }
}

std::vector<TPlacedShape> AllShapes(ISheetDrawing* drawing) {
  std::vector<TPlacedShape> out;
  if (!drawing) return out;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    Collect(drawing->Object(i), {nullptr, i + 1, {}}, out, 0);
  return out;
}

// The list behind image numbers: image n is entry n - 1. With allBlips, shapes that have only a
// fill picture count too, so the same number can mean another shape than without it. Indexes must
// be read with the flag they were made with.
std::vector<TPlacedShape> Pictures(ISheetDrawing* drawing, bool allBlips) {
  std::vector<TPlacedShape> out;
  for (TPlacedShape& p : AllShapes(drawing))
    if (p.Shape->HasPicture() || (allBlips && p.Shape->HasFillPicture())) out.push_back(std::move(p));
  return out;
}

// Paths that begin with one of these signs name the shape by themselves, so the object index
// passed along plays no part. Other paths start from that index, which must then be in range.
bool PathSkipsIndexCheck(const std::u16string& path) {
  return !path.empty() && (path[0] == u'\\' || path[0] == u'@' || path[0] == u'|');
}

// A decimal number of the path; false for anything else.
bool ParseNumber(std::u16string_view text, int64_t& value) {
  // Text longer than the 19 digits of the largest int64_t is refused before it is read.
  if (text.empty() || text.size() > 19) return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(text);
  if (!digits.WholeOf(text.size())) return false;
  value = digits.Value;
  return true;
}

[[noreturn]] void PathNotFound(const std::u16string& path) {
  RaiseXlsAdapterError(TXlsAdapterError::ObjectPathNotFound, {path});
}

// The members list "a\b\c" from the shape.
IDrawingShape* WalkMembers(IDrawingShape* shape, std::u16string_view rest, const std::u16string& path) {
  // Each part goes one level down: "2\1" is the first member of the second member. A part of 0
  // stays on the same shape, an empty part between two signs is an error, and a single sign at the
  // end is accepted.
  while (!rest.empty()) {
    const size_t cut = rest.find(u'\\');
    int64_t position = 0;
    if (!ParseNumber(rest.substr(0, cut), position)) PathNotFound(path);
    if (position > 0) {
      // Compared as a 64-bit number before the cast, so a huge position is reported as not found
      // and cannot wrap into a valid one.
      if (position > shape->MemberCount()) PathNotFound(path);
      shape = shape->Member(static_cast<int32_t>(position - 1));
      if (!shape) PathNotFound(path);
    }
    rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
  }
  return shape;
}

IDrawingShape* TopObject(ISheetDrawing& drawing, int64_t objectIndex, const std::u16string& path) {
  if (objectIndex < 1 || objectIndex > drawing.ObjectCount()) PathNotFound(path);
  IDrawingShape* shape = drawing.Object(static_cast<int32_t>(objectIndex - 1));
  if (!shape) PathNotFound(path);
  return shape;
}

// Turns an index and a path into a shape, or raises ObjectPathNotFound. For "\3\2" it takes the
// second member of object 3 and ignores objectIndex; "2" with objectIndex 3 reaches the same
// shape; an empty path gives object 3 itself.
IDrawingShape* Resolve(ISheetDrawing& drawing, int32_t objectIndex, const std::u16string& path) {
  if (path.empty()) return TopObject(drawing, objectIndex, path);
  const std::u16string_view p(path);
  if (p[0] == u'@' || p[0] == u'|') {
    // The shape the drawing finds by the name (borne by no other shape, in any case) or the identifier.
    const std::u16string key(p.substr(1));
    IDrawingShape* found = p[0] == u'@' ? drawing.FindShapeByName(key) : drawing.FindShapeByIdText(key);
    if (!found) PathNotFound(path);
    return found;
  }
  if (p[0] == u'\\') {
    const size_t cut = p.find(u'\\', 1);
    int64_t n = 0;
    // The first part ends at the next sign or at the end of the path. A lone "\" leaves an empty
    // number and so is not found.
    if (!ParseNumber(p.substr(1, cut == std::u16string_view::npos ? std::u16string_view::npos : cut - 1), n))
      PathNotFound(path);
    IDrawingShape* top = TopObject(drawing, n, path);
    return cut == std::u16string_view::npos ? top : WalkMembers(top, p.substr(cut + 1), path);
  }
  return WalkMembers(TopObject(drawing, objectIndex, path), p, path);
}

// The bytes written whole into the stream.
void PutBytes(TStream& stream, const std::vector<uint8_t>& bytes) {
  const auto count = static_cast<int64_t>(bytes.size());
  // A short write counts as a failure. Empty data writes nothing and is no error.
  if (count > 0 && stream.Write(bytes.data(), count) != count) throw EWriteError("Stream write Error");
}

[[noreturn]] void NoImageRenderer() {
  throw EVadiDazException(u"The render engine has not been initialized.");
}

}  // namespace

// For callers that need a drawing: a sheet without one raises an error. The counting and searching
// methods read DrawingObjects themselves and take null as "no objects".
ISheetDrawing& TXlsFile::Drawing() const {
  TSheet& s = Active();
  if (!s.DrawingObjects) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
  return *s.DrawingObjects;
}

int32_t TXlsFile::GetImageCount() const {
  return static_cast<int32_t>(Pictures(Active().DrawingObjects.get(), false).size());
}

int32_t TXlsFile::GetObjectCount() const {
  const TSheet& s = Active();
  return s.DrawingObjects ? s.DrawingObjects->ObjectCount() : 0;
}

// The shape for an object index and path. With pathAware, paths that name their shape alone skip
// the index check; without it the index must be in range whatever the path says. On a sheet
// without a drawing the index check raises the empty-list error first.
IDrawingShape& TXlsFile::ObjectShape(int32_t objectIndex, const std::u16string& objectPath,
                                     bool pathAware) const {
  Active();
  if (!pathAware || !PathSkipsIndexCheck(objectPath))
    CheckIndexRange(objectIndex, 1, GetObjectCount(), u"ObjectIndex");
  return *Resolve(Drawing(), objectIndex, objectPath);
}

// Reads imageIndex in one of two ways. With byObject it is an object number used with the path,
// and the shape found need not hold a picture. Otherwise it is a position in the picture list, and
// the path is ignored.
IDrawingShape& TXlsFile::ImageShape(int32_t imageIndex, bool byObject, const std::u16string& objectPath,
                                    bool allBlips) const {
  TSheet& s = Active();
  if (byObject) {
    if (!PathSkipsIndexCheck(objectPath)) CheckIndexRange(imageIndex, 1, GetObjectCount(), u"ImageIndex");
    return *Resolve(Drawing(), imageIndex, objectPath);
  }
  const std::vector<TPlacedShape> list = Pictures(s.DrawingObjects.get(), allBlips);
  CheckIndexRange(imageIndex, 1, static_cast<int32_t>(list.size()), u"ImageIndex");
  // The list is local but holds only pointers to the drawing's shapes, so the reference stays good
  // after the list is gone.
  return *list[static_cast<size_t>(imageIndex - 1)].Shape;
}

void TXlsFile::GetImageData(int32_t imageIndex, const std::u16string& objectPath, int32_t& imageType,
                            std::vector<uint8_t>& bytes, bool byObject, bool fillPicture, bool allBlips,
                            bool preferSvg) const {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath, allBlips);
  // A picture linked to cells would be drawn from them; without a renderer its stored bytes stand.
  if (fillPicture ? !shape.HasFillPicture() : !shape.HasPicture()) return;
  // The SVG form is asked for only with the shape's own picture, not with a fill picture.
  TDrawingPicture picture = shape.Picture(fillPicture, preferSvg && !fillPicture);
  imageType = picture.Type;
  bytes = std::move(picture.Bytes);
}

void TXlsFile::GetImageData(int32_t imageIndex, const std::u16string& objectPath, TStream& stream,
                            bool fillPicture, bool preferSvg) {
  // These starting values are what remains when the shape has no such picture; the empty bytes
  // then write nothing to the stream.
  int32_t type = static_cast<int32_t>(TXlsImgType::Unknown);
  std::vector<uint8_t> bytes;
  // The options number the pictures among all the shapes with one, fill pictures too.
  GetImageData(imageIndex, objectPath, type, bytes, false, fillPicture, true, preferSvg);
  PutBytes(stream, bytes);
}

// Writes the picture held in a blip record as a picture of its kind: a bitmap gets its file form,
// metafiles go through their own writer, the rest are copied.
void TXlsFile::WriteEscherBlip(const TBytes& blip, TXlsImgType type, TStream& stream) {
  // The picture is first built in memory, so a record that fails halfway leaves the caller's
  // stream untouched.
  TMemoryStream picture;
  try {
    const int64_t start = BlipPictureStart(blip, 0, type);
    switch (type) {
      case TXlsImgType::Bmp: {
        PutBytes(picture, DibToBmpFile(TByteView(blip), start));
        break;
      }
      case TXlsImgType::Wmf:
      case TXlsImgType::Emf:
        XlsMetafiles::WriteMetafile(blip, start, picture, type == TXlsImgType::Emf);
        break;
      default:
        // The qualified name is needed, as the member function of the same name would hide the
        // free one. It is given position 0 and not start, unlike the two cases above.
        workbook::CopyBlipToStream(blip, 0, picture, type);
        break;
    }
  } catch (const std::exception& e) {
    // A picture record whose bytes hold no picture gives nothing.
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        FormatXlsAdapterMessage(TXlsAdapterError::ErrorProcessingEscherRecord) + u": " +
            rtl::Utf8ToUtf16(e.what()),
        u"BSE"));
    return;
  }
  // Outside the try block on purpose of order: a failure of the target stream reaches the caller
  // and is not reported as a bad picture record.
  PutBytes(stream, picture.Bytes());
}

// Checks the 1-based range, then hands it to the renderer. A range that is unassigned, reversed or
// beyond the sheet gives false and leaves the outputs as they were.
bool TXlsFile::GetLinkedRangeImage(int32_t& imageType, std::vector<uint8_t>* bytes,
                                   const TXlsCellRange& range) {
  if (!range.Assigned || range.Top < 1 || range.Left < 1 || range.Bottom < range.Top ||
      range.Right < range.Left || range.Bottom > WbConsts::MaxRowCount ||
      range.Right > WbConsts::MaxColumnCount)
    return false;
  // Cells may hold pictures of cells in turn. Past the limit a fixed picture is given back in
  // place of another rendering, which ends a chain that would otherwise call itself without end.
  if (PictureNesting > MaxLinkedImageNesting) {
    static const uint8_t kPlaceholder[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
        0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
        0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    if (bytes) bytes->assign(std::begin(kPlaceholder), std::end(kPlaceholder));
    imageType = 3;
    return true;
  }
  ++PictureNesting;
  // RenderCells leaves by an exception here, so the count has to come back through a scope exit; a
  // plain decrement after the call would be skipped and the nesting would grow with each attempt.
  const rtl::TScopeExit restore([this] { --PictureNesting; });
  RenderCells(range.Top, range.Left, range.Bottom, range.Right, GetLinkedImageResolution());
  return true;
}

// Gives the properties with 1-based cell references, or null if the shape has none. Two details
// are filled in on the way: the mark for a picture of cells, and the real place of a picture
// inside a group.
IImageProperties TXlsFile::GetImageProperties(int32_t imageIndex, bool byObject,
                                              const std::u16string& objectPath) const {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath);
  IImageProperties p = shape.ImageProperties();
  // A picture of cells says so when its picture formula names cells of this workbook.
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer());
  if (p && !p->HasLinkedRange && sp && sp->Opt &&
      !sp->Opt->GetLinkedRange(TWorkbookObjectFormulas(CheckOpen())).IsNull()) {
    // The change is made to a copy, as the properties handed out by the shape may be shared.
    auto marked = std::make_shared<TImageProperties>(*p);
    marked->HasLinkedRange = true;
    p = marked;
  }
  // A picture inside a group lies where its groups place it, not where the group starts.
  TEscherContainerRecord* c = shape.EscherContainer();
  // A container that is its own root is not in a group, and its anchor already holds.
  if (p && c && c->FindRoot() != c) {
    TSheetRowColSize sizes(*this);
    try {
      auto placed = std::make_shared<TImageProperties>(*p);
      placed->Anchor = GetShapeAbsoluteAnchor(c, &sizes);
      // Assigned only after the anchor was worked out, so an exception leaves p as it was.
      p = placed;
    } catch (const std::exception&) {
      // A place beyond the sheet keeps the group's anchor.
    }
  }
  return p ? p->IncCellRefs() : nullptr;
}

void TXlsFile::SetImageProperties(int32_t imageIndex, const IImageProperties& properties, bool byObject,
                                  const std::u16string& objectPath) {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath);
  // Cell references go back to the drawing's 0-based form. Null properties change nothing, though
  // a bad index or path has raised its error by then.
  if (properties) shape.SetImageProperties(*properties->DecCellRefs());
}

std::u16string TXlsFile::GetImageName(int32_t imageIndex, bool byObject,
                                      const std::u16string& objectPath) const {
  return ImageShape(imageIndex, byObject, objectPath).Name();
}

bool TXlsFile::ImageHasSvg(int32_t imageIndex, const std::u16string& objectPath, bool byObject) const {
  return ImageShape(imageIndex, byObject, objectPath).HasSvg();
}

// Adds a picture to the active sheet, first making a drawing if a worksheet or chart sheet has
// none. Where none can be made, Drawing raises its error before anything is added.
void TXlsFile::AddImage(const std::vector<uint8_t>& bytes, int32_t imageType,
                        const IImageProperties& properties) {
  TSheet& sheet = Active();
  const bool takesShapes =
      sheet.SheetType() == TSheetType::Worksheet || sheet.SheetType() == TSheetType::Chart;
  // All signs of a drawing must be missing, its records and tree as well as its objects; otherwise
  // a new empty drawing would take the place of data already there.
  if (takesShapes && !sheet.DrawingObjects && sheet.Drawing.Records.empty() && !sheet.Drawing.Tree() &&
      sheet.Globals) {
    // A sheet without a drawing gets one, with its drawing id and cluster in the workbook's group.
    if (!sheet.Globals->DrawingGroups)
      sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
    // The order matters: the group must exist to give the drawing its ids, and the drawing objects
    // are built from the sheet once it has its drawing.
    sheet.Drawing.CreateEmptyDrawing(sheet.Globals->DrawingGroups->Sheets);
    sheet.DrawingObjects = NewBiff8SheetDrawing(sheet);
    // The notes are shown through the sheet's drawing objects: they move to the new ones.
    sheet.Notes.FixUp(sheet.DrawingObjects.get(), nullptr);
  }
  ISheetDrawing& drawing = Drawing();
  // Without properties the picture is added with default ones.
  const IImageProperties zeroBased =
      properties ? properties->DecCellRefs() : std::make_shared<TImageProperties>();
  drawing.AddPicture({imageType, bytes}, *zeroBased);
  // A picture added with its properties is drawn over a chart sheet's chart like a shape.
  if (properties) AddUserShapeOfLastObject(Active());
}

void TXlsFile::DeleteImage(int32_t imageIndex, bool byObject, const std::u16string& objectPath) {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath);
  // The user shape goes first, while the shape still exists: the reference must not be used after
  // DeleteObject.
  RemoveUserShapeOf(Active(), shape);
  Drawing().DeleteObject(&shape);
}

// Replaces the picture by a single white pixel and keeps the shape, so image and object numbers
// stay as they are, unlike after DeleteImage.
void TXlsFile::ClearImage(int32_t imageIndex, bool byObject, const std::u16string& objectPath) {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath);
  // A bitmap header (40 bytes: one 24-bit pixel, no compression, image size 4) and one white pixel.
  std::vector<uint8_t> white(43, 0);
  // The header fields are little-endian and small, so their low bytes are enough: header size at
  // 0, width at 4, height at 8, planes at 12, bits per pixel at 14, image size at 20. The pixel
  // starts at 40.
  white[0] = 40;
  white[4] = 1;
  white[8] = 1;
  white[12] = 1;
  white[14] = 24;
  white[20] = 4;
  white[40] = white[41] = white[42] = 0xFF;
  shape.SetPicture({4, std::move(white)});
}

// For a picture inside a group this is the number of the top-level object that holds it, so
// several images can share one object index. ObjectPathOfImage tells them apart.
int32_t TXlsFile::ObjectIndexOfImage(int32_t imageIndex) const {
  const std::vector<TPlacedShape> list = Pictures(Active().DrawingObjects.get(), false);
  CheckIndexRange(imageIndex, 1, static_cast<int32_t>(list.size()), u"ImageIndex");
  return list[static_cast<size_t>(imageIndex - 1)].Object;
}

// Finds the image number of a top-level object by comparing shape pointers. A group gives 0 even
// if pictures lie inside it, unless the group shape counts as a picture itself. The path argument
// is not used.
int32_t TXlsFile::ImageIndexOfObject(int32_t objectIndex, const std::u16string&) const {
  IDrawingShape& shape = ObjectShape(objectIndex, u"", false);
  const std::vector<TPlacedShape> list = Pictures(Active().DrawingObjects.get(), false);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Shape == &shape) return static_cast<int32_t>(i + 1);
  return 0;
}

std::u16string TXlsFile::ObjectPathOfImage(int32_t imageIndex) const {
  const std::vector<TPlacedShape> list = Pictures(Active().DrawingObjects.get(), false);
  CheckIndexRange(imageIndex, 1, static_cast<int32_t>(list.size()), u"ImageIndex");
  const TPlacedShape& p = list[static_cast<size_t>(imageIndex - 1)];
  // Builds a path that Resolve reads back without an index: the first picture in the second member
  // of object 3 gives "\3\2\1", and a top-level picture gives just "\3".
  std::u16string path = u"\\" + rtl::IntToStr(p.Object);
  for (int32_t m : p.Members) path += u"\\" + rtl::IntToStr(m);
  return path;
}

int32_t TXlsFile::ImageIndexOfObjectPath(int32_t objectIndex, const std::u16string& objectPath) const {
  Active();
  // Stands before the try block, so a bad object index raises an error while a path that leads
  // nowhere gives 0. The index is checked even for paths that would not need it.
  CheckIndexRange(objectIndex, 1, GetObjectCount(), u"ObjectIndex");
  IDrawingShape* shape = nullptr;
  try {
    shape = Resolve(Drawing(), objectIndex, objectPath);
  } catch (const EVadiDazXlsAdapterException&) {
    return 0;
  }
  const std::vector<TPlacedShape> list = Pictures(Active().DrawingObjects.get(), false);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Shape == shape) return static_cast<int32_t>(i + 1);
  // The path led to a shape, but one without a picture of its own; the result is the same 0 as for
  // a path not found.
  return 0;
}

std::u16string TXlsFile::GetObjectName(int32_t objectIndex) const {
  return ObjectShape(objectIndex, u"").Name();
}

int64_t TXlsFile::GetObjectShapeId(int32_t objectIndex) const {
  return ObjectShape(objectIndex, u"").ShapeId();
}

// A sheet without a drawing gives an empty string. Resolve would read that as the object itself,
// so callers should test for it before using it as a path.
std::u16string TXlsFile::ObjectPathFromName(const std::u16string& name) const {
  ISheetDrawing* drawing = Active().DrawingObjects.get();
  return drawing ? drawing->NameReference(name) : std::u16string();
}

// Searches top-level objects only, not the members of groups, and returns a 1-based object index.
// The miss is -1 here, not 0 as in the image lookups.
int32_t TXlsFile::FindObjectByShapeId(int64_t shapeId) const {
  ISheetDrawing* drawing = Active().DrawingObjects.get();
  if (!drawing) return -1;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (IDrawingShape* s = drawing->Object(i); s && s->ShapeId() == shapeId) return i + 1;
  return -1;
}

TClientAnchor TXlsFile::GetObjectAnchor(int32_t objectIndex, const std::u16string& objectPath) const {
  // pathAware is false, so objectIndex must be in range even when the path names the shape alone;
  // SetObjectAnchor does not pass this flag.
  const TClientAnchor a = ObjectShape(objectIndex, objectPath, false).Anchor();
  // An anchor without a value is returned as it is, as it has no cell references to move to
  // 1-based.
  return a.HasValue() ? a.IncCellRefs() : a;
}

void TXlsFile::SetObjectAnchor(int32_t objectIndex, const std::u16string& objectPath,
                               const TClientAnchor& anchor) {
  ObjectShape(objectIndex, objectPath).SetAnchor(anchor.DecCellRefs());
}

void TXlsFile::SetObjectName(int32_t objectIndex, const std::u16string& objectPath,
                             const std::u16string& name) {
  ObjectShape(objectIndex, objectPath).SetName(name);
}

void TXlsFile::SetObjectText(int32_t objectIndex, const std::u16string& objectPath,
                             const std::u16string& text) {
  // Plain text goes in as a rich string made from it, through the same SetText as in
  // SetObjectRichText.
  ObjectShape(objectIndex, objectPath).SetText(TRichString::Create(text));
}

void TXlsFile::SetObjectRichText(int32_t objectIndex, const std::u16string& objectPath,
                                 const TRichString& text) {
  ObjectShape(objectIndex, objectPath).SetText(text);
}

void TXlsFile::DeleteObject(int32_t objectIndex, const std::u16string& objectPath) {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  // Same order as in DeleteImage: the user shape is removed while the reference still points to a
  // living shape.
  RemoveUserShapeOf(Active(), shape);
  Drawing().DeleteObject(&shape);
}

// The resolution goes to the renderer with the range.
void TXlsFile::RenderCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2, double) const {
  // The checks run although nothing is drawn, so a bad row or column gets its own error before the
  // one about the renderer.
  Active();
  CheckRow(row1);
  CheckCol(col1);
  CheckRow(row2);
  CheckCol(col2);
  NoImageRenderer();
}

void TXlsFile::RenderObject(int32_t objectIndex, const std::u16string& objectPath) const {
  // Called only for its checks: a wrong index or path is reported as such, ahead of the renderer
  // error.
  ObjectShape(objectIndex, objectPath);
  NoImageRenderer();
}

void TXlsFile::ExportObjectToSvg(int32_t objectIndex, const std::u16string& objectPath) const {
  ObjectShape(objectIndex, objectPath);
  NoImageRenderer();
}

void TXlsFile::CopyBlipToStream(const std::vector<uint8_t>& blip, int64_t position, TStream& stream,
                                TXlsImgType kind) {
  // Without the namespace the call would find this member again, with the same arguments, and
  // never end.
  workbook::CopyBlipToStream(blip, position, stream, kind);
}

}  // namespace workbook
