// Pictures and drawing objects through the workbook interface, over a drawing double: image and
// object indexes, object paths, anchors 1-based outside, the rendering hand-overs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

// Drawing double that serves as a shape, or as a group once Members is filled. Picture type 9
// means no picture here; with another type, fillOnly decides whether it counts as the shape's
// picture or as its fill.
class TShape : public IDrawingShape {
 public:
  TShape(std::u16string name, int64_t id, int32_t pictureType = 9, bool fillOnly = false)
      : name_(std::move(name)), id_(id), fillOnly_(fillOnly) {
    picture_.Type = pictureType;
    // The first byte is the shape's id, which lets a test tell whose picture it got.
    if (pictureType != 9) picture_.Bytes = {static_cast<uint8_t>(id), 1, 2};
    // Stored 0-based, from row 0 and column 0 to row 3, with Dx1 20. Seen through the workbook,
    // Row1 is 1 and Row2 is 4, while Dx1 stays 20.
    anchor_ = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 0, 10, 0, 20, 3, 0, 2, 0);
  }
  std::vector<std::unique_ptr<TShape>> Members;
  int32_t MemberCount() const override { return static_cast<int32_t>(Members.size()); }
  // The pointer is borrowed: Members keeps ownership, and i has to be a valid 0-based index.
  IDrawingShape* Member(int32_t i) override { return Members[static_cast<size_t>(i)].get(); }
  std::u16string Name() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  int64_t ShapeId() const override { return id_; }
  bool HasPicture() const override { return picture_.Type != 9 && !fillOnly_; }
  bool HasFillPicture() const override { return picture_.Type != 9 && fillOnly_; }
  bool HasSvg() const override { return false; }
  TDrawingPicture Picture(bool, bool) const override { return picture_; }
  TClientAnchor Anchor() const override { return anchor_; }
  void SetAnchor(const TClientAnchor& a) override { anchor_ = a; }
  IImageProperties ImageProperties() const override {
    return TImageProperties::CreateImageProperties(anchor_, u"", name_);
  }
  // Takes over the anchor alone; the name and the other properties are ignored.
  void SetImageProperties(const TImageProperties& p) override { anchor_ = p.Anchor; }
  void SetPicture(const TDrawingPicture& p) override { picture_ = p; }
  void SetText(const TRichString&) override {}

 private:
  std::u16string name_;
  int64_t id_;
  bool fillOnly_;
  TDrawingPicture picture_;
  TClientAnchor anchor_;
};

// Keeps the top-level objects of a sheet and owns them. The comment box functions return null,
// empty text or do nothing, so tests over this double cannot rely on comments.
class TShapes : public ISheetDrawing {
 public:
  std::vector<std::unique_ptr<TShape>> Objects;
  int32_t ObjectCount() const override { return static_cast<int32_t>(Objects.size()); }
  IDrawingShape* Object(int32_t i) override { return Objects[static_cast<size_t>(i)].get(); }
  void DeleteObject(IDrawingShape* s) override {
    // Compares addresses among the top-level objects only, so a group member would not be found.
    // The shape is destroyed here, and s must not be used afterwards.
    std::erase_if(Objects, [s](const auto& o) { return o.get() == s; });
  }
  void AddPicture(const TDrawingPicture& p, const TImageProperties& props) override {
    // Only the name, type and anchor are taken over. The bytes are those the constructor makes
    // from id 99, not the ones passed in.
    auto s = std::make_unique<TShape>(props.ShapeName, 99, p.Type);
    s->SetAnchor(props.Anchor);
    Objects.push_back(std::move(s));
  }
  TEscherClientDataRecord* AddCommentBox(int32_t, int32_t, const TRichString&, const TCommentProperties&,
                                         int32_t&) override {
    return nullptr;
  }
  ICommentProperties GetCommentBox(TEscherClientDataRecord*) override { return nullptr; }
  TEscherClientDataRecord* FindClientData(int32_t) override { return nullptr; }
  TRichString GetText(TEscherClientDataRecord*) override { return {}; }
  void SetText(TEscherClientDataRecord*, const TRichString&) override {}
  TEscherClientDataRecord* CopyShape(TEscherClientDataRecord*, TRecordCopyContext*, int32_t&) override {
    return nullptr;
  }
  void RemoveShape(TEscherClientDataRecord*) override {}
};

// Object 1 a PNG "first"; object 2 a group "box" of a JPEG "dup" and a shape "dup"; object 3 a shape
// "solo" filled with a GIF.
struct TPictureBook {
  TXlsFile xls;
  // Borrowed view of the drawing that the sheet owns; it holds as long as the sheet keeps that
  // drawing.
  TShapes* shapes = nullptr;
  TPictureBook() {
    xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2016));
    auto d = std::make_unique<TShapes>();
    // Taken before the move at the end, which leaves d null but the drawing at the same address.
    shapes = d.get();
    d->Objects.push_back(std::make_unique<TShape>(u"first", 1, 3));
    auto group = std::make_unique<TShape>(u"box", 2);
    group->Members.push_back(std::make_unique<TShape>(u"dup", 3, 2));
    group->Members.push_back(std::make_unique<TShape>(u"dup", 4));
    d->Objects.push_back(std::move(group));
    d->Objects.push_back(std::make_unique<TShape>(u"solo", 5, 7, true));
    TXlsFileInternals::GetSheet(xls, 1).DrawingObjects = std::move(d);
  }
};

TEST(Images, IndexesAndTheirErrors) {
  TPictureBook b;
  TXlsFile& xls = b.xls;
  // The images are "first" and the JPEG inside the group; the GIF fill is not counted. Objects are
  // counted at the top level only, so the group is one.
  EXPECT_EQ(xls.GetImageCount(), 2);
  EXPECT_EQ(xls.GetObjectCount(), 3);
  int32_t type = 9;
  std::vector<uint8_t> bytes;
  xls.GetImageData(2, u"", type, bytes);
  EXPECT_EQ(type, 2);
  // The leading 3 is the id of the group's first member, so image 2 was found inside the group.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 1, 2}));
  // A fill picture is reached only through the all-blips list.
  type = 9;
  xls.GetImageData(3, u"", type, bytes, false, true, true);
  EXPECT_EQ(type, 7);

  // Index 3, valid in the longer list just above, is refused here because the plain list has two
  // images. The exception is caught by hand to check its message as well as its code.
  try {
    xls.GetImageData(3, u"", type, bytes);
    ADD_FAILURE();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.Message(), u"Invalid value for parameter \"ImageIndex\": 3 is not on the range 1 - 2");
  }
  TXlsFile none;
  none.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2016));
  EXPECT_EQ(none.GetImageCount(), 0);
  // Code 6 rather than 5: a sheet without images or objects is told apart from an index beyond the
  // end.
  EXPECT_EQ(CoreErrorOf([&] { none.GetImageData(1, u"", type, bytes); }), 6);
  EXPECT_EQ(CoreErrorOf([&] { none.GetObjectName(1); }), 6);
  // A path that skips the index check on a sheet without a drawing.
  EXPECT_EQ(XlsErrorOf([&] { none.GetImageName(1, true, u"\\1"); }), 20);
  TXlsFile closed;
  EXPECT_EQ(CoreErrorOf([&] { closed.GetImageCount(); }), 2);
}

TEST(Images, ObjectPaths) {
  TPictureBook b;
  TXlsFile& xls = b.xls;
  // An empty path means the object at Index. A leading backslash starts from the sheet, so the 9
  // is ignored in \2\1; a bare number is a member of the object at Index, and 0 is the object
  // itself. @ looks up a name and | a shape id, also inside groups, as |4 shows. @dup fails
  // because two shapes share the name; numbers out of range and text that is no number fail too.
  const struct {
    int32_t Index;
    std::u16string Path;
    std::u16string Name;  // empty: error 58
  } cases[] = {
      {1, u"", u"first"}, {2, u"", u"box"},       {9, u"\\2\\1", u"dup"}, {2, u"2", u"dup"},
      {2, u"0", u"box"},  {1, u"@solo", u"solo"}, {1, u"|4", u"dup"},     {1, u"@dup", u""},
      {2, u"3", u""},     {1, u"\\x", u""},       {1, u"\\2\\-1", u""},   {1, u"|77", u""},
      {1, u"\\4", u""},
  };
  for (const auto& c : cases) {
    if (c.Name.empty()) {
      EXPECT_EQ(XlsErrorOf([&] { xls.GetImageName(c.Index, true, c.Path); }), 58) << rtl::Utf16ToUtf8(c.Path);
    } else {
      EXPECT_EQ(xls.GetImageName(c.Index, true, c.Path), c.Name) << rtl::Utf16ToUtf8(c.Path);
    }
  }
  // Two shapes have this name, so no path by name can be given and the result is empty.
  EXPECT_EQ(xls.ObjectPathFromName(u"dup"), u"");
  EXPECT_EQ(xls.ObjectPathFromName(u"solo"), u"@solo");
  EXPECT_EQ(xls.ObjectPathOfImage(2), u"\\2\\1");
  EXPECT_EQ(xls.ObjectIndexOfImage(2), 2);
  EXPECT_EQ(xls.ImageIndexOfObject(1), 1);
  // 0 means no image: "solo" has a picture only as its fill.
  EXPECT_EQ(xls.ImageIndexOfObject(3), 0);
  EXPECT_EQ(xls.ImageIndexOfObjectPath(2, u"1"), 2);
  // A path that leads nowhere gives 0 here, whereas GetImageName throws for one.
  EXPECT_EQ(xls.ImageIndexOfObjectPath(2, u"7"), 0);
  EXPECT_EQ(xls.FindObjectByShapeId(5), 3);
  EXPECT_EQ(xls.FindObjectByShapeId(3), -1);  // a group member is no top-level object
  EXPECT_EQ(xls.GetObjectShapeId(2), 2);
}

TEST(Images, AnchorsAreOneBasedOutside) {
  TPictureBook b;
  TXlsFile& xls = b.xls;
  IImageProperties p = xls.GetImageProperties(1);
  EXPECT_EQ(p->Anchor.Row1, 1);
  EXPECT_EQ(p->Anchor.Col1, 1);
  EXPECT_EQ(p->Anchor.Dx1, 20);
  // Written back unchanged, the anchor returns to row 0 and column 0. The shift is not made in the
  // caller's object; otherwise setting the same properties twice would move the picture again.
  xls.SetImageProperties(1, p);
  const TClientAnchor stored = b.shapes->Objects[0]->Anchor();
  EXPECT_EQ(stored.Row1, 0);
  EXPECT_EQ(stored.Col1, 0);
  EXPECT_EQ(p->Anchor.Row1, 1);  // the caller's object stays 1-based
  EXPECT_EQ(xls.GetObjectAnchor(2, u"1").Row2, 4);
  TClientAnchor a = xls.GetObjectAnchor(3);
  a.Row1 = 10;
  xls.SetObjectAnchor(3, u"", a);
  EXPECT_EQ(b.shapes->Objects[2]->Anchor().Row1, 9);

  // The anchor a is still 1-based with Row1 10, so the new picture is also stored at row 9.
  xls.AddImage({1, 2, 3, 4}, 3, TImageProperties::CreateImageProperties(a, u"", u"added"));
  EXPECT_EQ(xls.GetImageCount(), 3);
  EXPECT_EQ(b.shapes->Objects.back()->Anchor().Row1, 9);
  // Image 3 is the one just added. Clearing swaps its picture for a small one of type 4 but keeps
  // the image, so index 3 can still be read below.
  xls.ClearImage(3);
  int32_t type = 9;
  std::vector<uint8_t> bytes;
  xls.GetImageData(3, u"", type, bytes);
  EXPECT_EQ(type, 4);
  ASSERT_EQ(bytes.size(), 43u);
  EXPECT_EQ(bytes[0], 40);
  EXPECT_EQ(bytes[14], 24);
  EXPECT_EQ(bytes[42], 0xFF);
  // Removes the whole object "first": images go from 3 to 2 and objects from 4 to 3.
  xls.DeleteImage(1);
  EXPECT_EQ(xls.GetImageCount(), 2);
  EXPECT_EQ(xls.GetObjectCount(), 3);
}

TEST(Images, RenderingNeedsARenderer) {
  TPictureBook b;
  TXlsFile& xls = b.xls;
  // No renderer is set in this test, yet the faulty arguments give their own codes: row 0, column
  // 16385 (one past Excel's last column) and object 4 of 3. Calls with valid arguments, further
  // down, fail for want of the renderer.
  EXPECT_EQ(CoreErrorOf([&] { xls.RenderCells(0, 1, 2, 2); }), 3);
  EXPECT_EQ(CoreErrorOf([&] { xls.RenderCells(1, 16385, 2, 2); }), 4);
  EXPECT_EQ(CoreErrorOf([&] { xls.RenderObject(4); }), 5);
  EXPECT_THROW(xls.RenderCells(1, 1, 2, 2), EVadiDazException);
  EXPECT_THROW(xls.ExportObjectToSvg(1), EVadiDazException);

  int32_t type = 9;
  std::vector<uint8_t> bytes;
  // A range whose last row lies before its first, like the default range after it, gives false and
  // does not reach the renderer.
  EXPECT_FALSE(xls.GetLinkedRangeImage(type, &bytes, TXlsCellRange::Create(2, 1, 1, 1)));
  EXPECT_FALSE(xls.GetLinkedRangeImage(type, &bytes, TXlsCellRange()));
  EXPECT_THROW(xls.GetLinkedRangeImage(type, &bytes, TXlsCellRange::Create(1, 1, 2, 2)), EVadiDazException);
  // The call above ended in an exception, so this shows that the nesting count is brought back on
  // that path too.
  EXPECT_EQ(xls.PictureNesting, 0);
  // Sets the depth by hand to one past the limit. The same range that threw above now succeeds
  // without a renderer, giving a small picture of type 3, which is what ends a chain of linked
  // ranges.
  xls.PictureNesting = TXlsFile::MaxLinkedImageNesting + 1;
  EXPECT_TRUE(xls.GetLinkedRangeImage(type, &bytes, TXlsCellRange::Create(1, 1, 2, 2)));
  EXPECT_EQ(type, 3);
  EXPECT_EQ(bytes.size(), 67u);
}

// A blip record in front of other bytes: header (instance, type), one or two identifiers, the tag byte
// of bitmaps, then the picture.
TEST(CopyBlip, ThePictureBytesComeOutWithoutTheRecordsHeader) {
  struct TCase {
    const char* What;
    TXlsImgType Kind;
    uint16_t Instance;
    size_t Skipped;  // bytes between the header and the picture
  };
  // Skipped is 16 bytes for each identifier plus the tag byte for bitmaps: 16 + 1 = 17, 2 * 16 + 1
  // = 33, and 16 for the EMF, which has no tag. In these rows an odd instance goes with two
  // identifiers.
  const TCase cases[] = {{"png, one identifier", TXlsImgType::Png, 0x6E0, 17},
                         {"png, two identifiers", TXlsImgType::Png, 0x6E1, 33},
                         {"emf, one identifier", TXlsImgType::Emf, 0x3D4, 16},
                         {"jpeg, two identifiers", TXlsImgType::Jpeg, 0x6E3, 33}};
  const std::vector<uint8_t> picture{0x89, 'P', 'N', 'G', 1, 2, 3};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The instance fills the upper 12 bits of the first header word: 0x6E1 becomes 0x6E10, stored
    // as 10 6E. The type bytes after it are the same in all rows, so the kind of picture is known
    // from the argument alone.
    const uint16_t pre = static_cast<uint16_t>(c.Instance << 4);
    std::vector<uint8_t> bytes(3, 0xAA);  // what comes before the record
    for (uint8_t b :
         {static_cast<uint8_t>(pre), static_cast<uint8_t>(pre >> 8), uint8_t{0x1E}, uint8_t{0xF0}})
      bytes.push_back(b);
    // The filler differs from the picture's bytes, so skipping too little or too much shows in the
    // output.
    bytes.resize(bytes.size() + 4 + c.Skipped, 0x55);  // size field (not read) and what is skipped
    for (uint8_t b : picture) bytes.push_back(b);
    TMemoryStream out;
    TXlsFile::CopyBlipToStream(bytes, 3, out, c.Kind);
    EXPECT_EQ(out.Bytes(), picture);
  }
  TMemoryStream out;
  // The header is whole and its instance 0x6E1 calls for 33 bytes before the picture, but only two
  // follow. Starting at 5 leaves five bytes, fewer than the header's eight.
  const std::vector<uint8_t> cut{0x10, 0x6E, 0x1E, 0xF0, 0, 0, 0, 0, 1, 2};
  EXPECT_ANY_THROW(TXlsFile::CopyBlipToStream(cut, 0, out, TXlsImgType::Png));
  EXPECT_ANY_THROW(TXlsFile::CopyBlipToStream(cut, 5, out, TXlsImgType::Png));
  // Both failures come before anything is written to the stream.
  EXPECT_TRUE(out.Bytes().empty());
}

}  // namespace
}  // namespace workbook
