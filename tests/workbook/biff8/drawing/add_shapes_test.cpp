// Shapes built from object properties into an empty sheet drawing: pictures (shared pictures, the
// one-pixel bitmap for empty bytes, EXIF orientation, undecodable bytes), a filled rectangle with
// text, a gradient, nested groups; and the escher fill and colour conversions both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "tests/workbook/cells/calibri_sheet.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_child_anchor.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_preset_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/streams.h"
#include "workbook/styles/drawing_fills.h"

using namespace workbook;
using namespace escher_test;

namespace {

// The PNG signature followed by filler, so the bytes are recognised by their start but hold no
// real image. The seed and the length make the contents differ, which matters because equal
// pictures are shared. With seed 1 the first filler byte is 8 * 31 + 1 = 249. The result has n
// bytes when n is at least 8.
Bytes Png(size_t n, uint8_t seed) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  while (b.size() < n) b.push_back(static_cast<uint8_t>(b.size() * 31 + seed));
  return b;
}

// A JPEG whose EXIF block gives the orientation.
Bytes JpegWithOrientation(uint16_t orientation) {
  // The smallest TIFF block that can carry the tag: little-endian mark, a directory at offset 8
  // with one entry, tag 0x0112 of type SHORT and count 1. The value fills the first two bytes of
  // its four-byte field, a zero pads the rest, and the last zero says no directory follows.
  Bytes tiff = {'I', 'I', 42, 0};
  Put32(tiff, 8);
  Put16(tiff, 1);
  Put16(tiff, 0x0112);
  Put16(tiff, 3);
  Put32(tiff, 1);
  Put16(tiff, orientation);
  Put16(tiff, 0);
  Put32(tiff, 0);
  Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length is big-endian and counts its own two bytes but not the marker. The block
  // has 6 + 26 = 32 bytes, so the length written is 34.
  Bytes b = {0xFF,
             0xD8,
             0xFF,
             0xE1,
             static_cast<uint8_t>((app1.size() + 2) >> 8),
             static_cast<uint8_t>(app1.size() + 2)};
  b.insert(b.end(), app1.begin(), app1.end());
  // Filler between the segment and the end marker. The values 0 to 63 contain no 0xFF, so none of
  // them looks like a marker.
  for (int i = 0; i < 64; ++i) b.push_back(static_cast<uint8_t>(i));
  b.push_back(0xFF);
  b.push_back(0xD9);
  return b;
}

// Comparing digests keeps a failure message down to 32 bytes where the picture itself may have a
// thousand.
Bytes Sha256(const Bytes& b) {
  return TEncryptionFactory::GetInstance().CreateHash(THashKind::SHA256)->ComputeHash(b);
}

// An anchor three rows high and two columns wide with zero offsets: Cells(5, 1) runs from row 5,
// column 1 to row 8, column 3. The arguments of Create go row, row offset, column, column offset,
// first for the top left corner and then for the bottom right.
TClientAnchor Cells(int32_t row, int32_t col) {
  return TClientAnchor::Create(TWbAnchorType::MoveAndResize, row, 0, col, 0, row + 3, 0, col + 2, 0);
}

IObjectProperties Picture(const Bytes& bytes, const std::u16string& name, const TClientAnchor& anchor) {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->SetPictureBytes(bytes, u"");
  p->ShapeName = name;
  p->Anchor = anchor;
  return p;
}

// A group member has no cell anchor of its own. Its place is a rectangle of left, top, width and
// height in the coordinates of the group, so the client anchor stays null.
IObjectProperties Member(const Bytes& bytes, double left) {
  IObjectProperties p = Picture(bytes, u"member", TClientAnchor::CreateNull());
  p->ChildAnchorRect = TAnchorRect{left, 0, 100, 100};
  return p;
}

// The inner coordinate space and the group's own rectangle are both 1000 by 1000, so a group
// nested in another one fills it without scaling. The anchor counts for the outermost group;
// nested ones are passed a null anchor and use the rectangle.
IObjectProperties Group(std::vector<IObjectProperties> members, const TClientAnchor& anchor) {
  IObjectProperties g = TObjectProperties::NewAsInterface();
  g->Anchor = anchor;
  g->ChildOffset = TDrawingPoint{0, 0};
  g->ChildExtent = TDrawingSize{1000, 1000};
  g->ChildAnchorRect = TAnchorRect{0, 0, 1000, 1000};
  for (IObjectProperties& m : members) g->AddChild(std::move(m));
  return g;
}

// The opacity is a transform on the colour and not part of its RGB value, so a comparison with
// Red(0.5) also checks that the alpha came back.
TDrawingColor Red(double alpha) {
  return TDrawingColor::AddTransforms(TDrawingColor::FromRgb(255, 0, 0),
                                      {TColorTransform::Create(TColorTransformType::Alpha, alpha)});
}

IObjectProperties Shape(int32_t shapeType, IFillStyle fill, const TClientAnchor& anchor) {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->ShapeProperties = TShapeProperties::CreateShapeProperties();
  p->ShapeProperties->ShapeType = shapeType;
  p->Fill = TShapeFill::CreateShapeFill(true, std::move(fill));
  p->Anchor = anchor;
  return p;
}

std::vector<TDrawingGradientStop> ThreeStops() {
  return {TDrawingGradientStop::Create(0, TDrawingColor::FromRgb(255, 0, 0)),
          TDrawingGradientStop::Create(0.5, TDrawingColor::FromRgb(0, 255, 0)),
          TDrawingGradientStop::Create(1, TDrawingColor::FromRgb(0, 0, 255))};
}

// The property table hangs directly below its shape container. The cast gives null for a table
// with another parent, and callers use the result without a check.
TEscherSpContainerRecord* ShapeOf(TEscherOPTRecord* opt) {
  return dynamic_cast<TEscherSpContainerRecord*>(opt->Parent);
}

// The group stores the pictures and the drawing refers to them. Members are destroyed in reverse
// order of declaration, so the drawing goes before the group it was filled with; keep this order.
struct Fixture {
  TDrawingGroup group{TDrawing::MsoDrawingId, 0};
  TDrawing drawing{TDrawing::MsoDrawingId, 0};
  TEscherSheetDrawing& Tree() { return *drawing.Tree(); }
  Bytes Image(int32_t index) {
    TMemoryStream s;
    TXlsImgType type = TXlsImgType::Unknown;
    Tree().GetImage(index, s, type);
    return s.Bytes();
  }
  // Finds a shape by the name stored as property 896 of its table. The first match wins, so names
  // must be unique within a test, and an unknown name gives null.
  TEscherOPTRecord* OptNamed(const std::u16string& name) {
    for (TEscherOPTRecord* o : Tree().Cache()->OptByNameCache->Items)
      if (o->GetString(896) == name) return o;
    return nullptr;
  }
};

}  // namespace

TEST(AddShapesTest, ObjectsOfAnEmptyDrawingAreStoredNumberedAndReadBack) {
  Fixture f;
  const Bytes png = Png(1024, 1), jpeg = JpegWithOrientation(6), inner1 = Png(300, 2), inner2 = Png(400, 3);
  f.drawing.AddShapeFromProperties(f.group, *Picture(png, u"png", Cells(1, 1)));
  f.drawing.AddShapeFromProperties(f.group, *Picture(jpeg, u"jpeg", Cells(5, 1)));

  // Text with a line break and a half-transparent fill on one shape lets the same object check the
  // text record and the opacity entry.
  IObjectProperties rect = Shape(1, TSolidFill::CreateFillStyle(Red(0.5)), Cells(10, 1));
  rect->ShapeName = u"rect";
  rect->TextBody.Text = TDrawingRichString::CreateFromText(u"ab\ncd");
  TEscherClientDataRecord* rectData = f.drawing.AddShapeFromProperties(f.group, *rect);
  ASSERT_NE(rectData, nullptr);

  IObjectProperties gradient =
      Shape(1,
            TGradientFill::CreateFillStyle(NullableTDrawingRelativeRect{}, true, TDrawingTileFlip::None,
                                           ThreeStops(), std::make_unique<TDrawingLinearGradient>(0, false)),
            Cells(14, 1));
  gradient->ShapeName = u"gradient";
  f.drawing.AddShapeFromProperties(f.group, *gradient);

  // The pictures sit two groups deep. The inner group is placed by its rectangle and just the
  // outer one is anchored to cells.
  f.drawing.AddShapeFromProperties(
      f.group,
      *Group({Group({Member(inner1, 0), Member(inner2, 500)}, TClientAnchor::CreateNull())}, Cells(20, 1)));

  // Four pictures in document order, each a picture frame with its picture.
  ASSERT_EQ(f.Tree().GetImageCount(), 4);
  // The picture index follows the order of adding, with group members counted at the point where
  // their group was added.
  const Bytes inserted[] = {png, jpeg, inner1, inner2};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Sha256(f.Image(i)), Sha256(inserted[i]));
    TEscherOPTRecord* opt = f.Tree().GetImageOpt(i);
    ASSERT_TRUE(opt->HasPicture());
    TEscherSpRecord* sp = ShapeOf(opt)->Sp;
    EXPECT_EQ(sp->GetShapeType(), 75);
    // Members of a group inside the patriarch carry fChild besides fHaveAnchor and fHaveSpt.
    EXPECT_EQ(sp->GetFlags() &
                  ~uint32_t(TEscherSpRecord::FChild | TEscherSpRecord::FFlipH | TEscherSpRecord::FFlipV),
              0x0A00u);
    // Pictures 0 and 1 lie directly on the sheet; 2 and 3 are the members of the nested group.
    EXPECT_EQ((sp->GetFlags() & TEscherSpRecord::FChild) != 0, i >= 2);
  }
  EXPECT_EQ(f.Tree().GetImageAnchor(0).Row1, 1);

  // The JPEG stored with orientation 6 is turned a quarter, not mirrored.
  TEscherOPTRecord* jpegOpt = f.Tree().GetImageOpt(1);
  // Angles are 16.16 fixed point, so 90 degrees is 90 * 65536 = 0x005A0000.
  EXPECT_EQ(static_cast<uint32_t>(jpegOpt->GetValue(4, 0)), 0x005A0000u);
  EXPECT_EQ(ShapeOf(jpegOpt)->Sp->GetFlags() & (TEscherSpRecord::FFlipH | TEscherSpRecord::FFlipV), 0u);

  // The rectangle: red at half opacity in the table, read back as the same fill, with its text.
  TEscherOPTRecord* rectOpt = f.OptNamed(u"rect");
  ASSERT_NE(rectOpt, nullptr);
  // Colours are stored with red in the lowest byte, which makes pure red 0x000000FF. The opacity
  // in the next entry is 16.16 fixed point as well: 0.5 * 65536 = 0x8000.
  EXPECT_EQ(static_cast<uint32_t>(rectOpt->GetValue(385, -1)), 0x000000FFu);
  EXPECT_EQ(rectOpt->GetValue(386, -1), 0x8000);
  EXPECT_TRUE(rectOpt->GetFlag(447, 0x10, false));
  rectOpt->ShapeFill = nullptr;  // read the table, not the DrawingML kept beside it
  IShapeFill back = GetEscherFill(*rectOpt, nullptr, false, false);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->GetFilled());
  EXPECT_TRUE(back->GetFill(nullptr)->Equals(*TSolidFill::CreateFillStyle(Red(0.5))));
  TTXO* txo = nullptr;
  // The text is not in the property table but in a text box record inside the shape container,
  // whose client data is the TXO record. The loop searches the children, so their order does not
  // matter.
  for (int32_t i = 0; i < ShapeOf(rectOpt)->ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(ShapeOf(rectOpt)->ContainedRecords.GetItem(i)))
      txo = dynamic_cast<TTXO*>(box->ClientData.get());
  ASSERT_NE(txo, nullptr);
  EXPECT_EQ(txo->Text(), u"ab\ncd");

  // The gradient: a linear shade at 90 degrees with three shade colours that read back as the same
  // colours in the same places.
  TEscherOPTRecord* gradOpt = f.OptNamed(u"gradient");
  ASSERT_NE(gradOpt, nullptr);
  EXPECT_EQ(gradOpt->GetValue(384, -1), 4);
  EXPECT_EQ(static_cast<uint32_t>(gradOpt->GetValue(395, -1)), 0x005A0000u);
  // The shade colours are an array with a six-byte header and eight bytes for a stop, a colour and
  // a position of four bytes each: 6 + 3 * 8 = 30.
  EXPECT_EQ(gradOpt->GetComplex(407).size(), 30u);
  gradOpt->ShapeFill = nullptr;
  IShapeFill gradBack = GetEscherFill(*gradOpt, nullptr, false, false);
  ASSERT_TRUE(gradBack);
  const auto* g = dynamic_cast<const TGradientFill*>(gradBack->GetFill(nullptr).get());
  ASSERT_NE(g, nullptr);
  const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(g->GetGradient());
  ASSERT_NE(linear, nullptr);
  // Read back from the other end: stops reversed, direction turned half round.
  EXPECT_NEAR(std::fmod(linear->Angle + 360.0, 360.0), 180.0, 1e-9);
  const std::vector<TDrawingGradientStop> stops = ThreeStops();
  ASSERT_EQ(g->GetStops().size(), stops.size());
  for (size_t i = 0; i < stops.size(); ++i) {
    // Stop i is compared with its mirror image: the last stop read, at position 1, must match the
    // first one inserted, at 1 - 1 = 0.
    const TDrawingGradientStop& s = g->GetStops()[stops.size() - 1 - i];
    EXPECT_NEAR(1 - s.Position(), stops[i].Position(), 1e-6);
    EXPECT_EQ(s.Color().ToUIColor(nullptr).Value, stops[i].Color().ToUIColor(nullptr).Value);
  }
}

TEST(AddShapesTest, APictureAddedTwiceSharesItsPictureAndEmptyBytesGiveTheOnePixelBitmap) {
  Fixture f;
  const Bytes png = Png(1024, 7);
  f.drawing.AddShapeFromProperties(f.group, *Picture(png, u"a", Cells(1, 1)));
  TEscherBSERecord* bse = f.Tree().GetImageOpt(0)->GetBlip(TEscherOPTRecord::PropPib);
  ASSERT_NE(bse, nullptr);
  // Taken after the first insertion and compared as a difference, so the test does not depend on
  // the number a new picture starts with.
  const int32_t refs = bse->GetReferences();
  f.drawing.AddShapeFromProperties(f.group, *Picture(png, u"b", Cells(5, 1)));
  // The same record pointer, and not merely equal bytes, shows that the second picture was stored
  // as a further reference.
  EXPECT_EQ(f.Tree().GetImageOpt(1)->GetBlip(TEscherOPTRecord::PropPib), bse);
  EXPECT_EQ(bse->GetReferences(), refs + 1);
  EXPECT_EQ(f.group.PictureCount(), 1);

  TImageProperties empty;
  empty.Anchor = Cells(9, 1);
  // The caller says Png, yet with no bytes to store the substitute bitmap decides the type that is
  // read back.
  f.drawing.AddImage(f.group, {}, TXlsImgType::Png, empty);
  ASSERT_EQ(f.Tree().GetImageCount(), 3);
  EXPECT_EQ(f.Tree().GetImageType(2), TXlsImgType::Bmp);
  const Bytes file = f.Image(2);
  ASSERT_EQ(file.size(), 14u + 43u);  // the bitmap with its file header rebuilt
  // Skips the 14-byte file header. What remains is a 40-byte info header, whose first field is its
  // own size and whose bit count at offset 14 is 24, and then the three bytes of one white pixel.
  const Bytes dib(file.begin() + 14, file.end());
  EXPECT_EQ(dib[0], 40);
  EXPECT_EQ(dib[14], 24);
  EXPECT_EQ(Bytes(dib.end() - 3, dib.end()), (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(AddShapesTest, OrientationsTurnOrMirrorThePicture) {
  // Orientations 2 and 4 just mirror, 3, 6 and 8 just turn, and 5 needs both: a turn of 270
  // degrees and a vertical flip. Rotation is 16.16 fixed point, hence the shift by 16.
  struct Case {
    uint16_t Exif;
    uint32_t Rotation;
    bool FlipH, FlipV;
  } cases[] = {{1, 0, false, false},        {2, 0, true, false},          {3, 180u << 16, false, false},
               {4, 0, false, true},         {6, 90u << 16, false, false}, {8, 270u << 16, false, false},
               {5, 270u << 16, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Exif);
    Fixture f;
    f.drawing.AddShapeFromProperties(f.group, *Picture(JpegWithOrientation(c.Exif), u"j", Cells(1, 1)));
    TEscherOPTRecord* opt = f.Tree().GetImageOpt(0);
    // The default 0 lets an upright picture pass whether its table holds a zero rotation or no
    // rotation entry.
    EXPECT_EQ(static_cast<uint32_t>(opt->GetValue(4, 0)), c.Rotation);
    const uint32_t flags = ShapeOf(opt)->Sp->GetFlags();
    EXPECT_EQ((flags & TEscherSpRecord::FFlipH) != 0, c.FlipH);
    EXPECT_EQ((flags & TEscherSpRecord::FFlipV) != 0, c.FlipV);
  }
}

TEST(AddShapesTest, UndecodablePictureBytesAreKeptWithoutBytesWhileReadingAndFailAnEdit) {
  Fixture f;
  const Bytes webp = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
  int traces = 0;
  // The handler holds a reference to the local counter, so it must be removed before the test can
  // return. That is why the reset comes ahead of the first ASSERT.
  SetErrorTraceHandler([&traces](void*, const TVadiDazErrorInfo&) { ++traces; }, nullptr);
  // With the last argument true the picture is being read from a file: the shape is kept in its
  // place, with an unknown type and no bytes, and the problem is traced. The same bytes passed to
  // AddImage below with false must throw.
  f.drawing.AddShapeFromProperties(f.group, *Picture(webp, u"webp", Cells(1, 1)), nullptr, true);
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(f.Tree().GetImageCount(), 1);
  EXPECT_EQ(f.Tree().GetImageType(0), TXlsImgType::Unknown);
  EXPECT_TRUE(f.Image(0).empty());
  EXPECT_GE(traces, 1);

  TImageProperties props;
  props.Anchor = Cells(3, 1);
  EXPECT_ANY_THROW(f.drawing.AddImage(f.group, webp, TXlsImgType::Unknown, props, nullptr, false));
}

TEST(AddShapesTest, GroupsNestedPastTheLimitAreLeftOutWithATrace) {
  Fixture f;
  IObjectProperties deepest = Picture(Png(200, 4), u"deep", TClientAnchor::CreateNull());
  // Wraps the picture from the inside out in five groups more than the limit. Just the last group
  // made, the outermost, gets a cell anchor, because the others are members of another group.
  for (int i = 0; i < MaxShapeNesting + 5; ++i)
    deepest = Group({deepest}, i == MaxShapeNesting + 4 ? Cells(1, 1) : TClientAnchor::CreateNull());
  int traces = 0;
  SetErrorTraceHandler([&traces](void*, const TVadiDazErrorInfo&) { ++traces; }, nullptr);
  f.drawing.AddShapeFromProperties(f.group, *deepest);
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_EQ(f.Tree().GetImageCount(), 0);
  // A single trace for the whole nest, although several levels lie beyond the limit.
  EXPECT_EQ(traces, 1);
}

TEST(AddShapesTest, ChildAnchorTurnedAQuarterAroundItsCentre) {
  // The bounds passed below are left 100, top 200, height 50 and width 300, so the centre is (250,
  // 225). A quarter turn swaps the sides around it: left 250 - 25 = 225, top 225 - 150 = 75, right
  // 275, bottom 375. The angles 135 and 315 lie on the border and keep the sides as they are.
  struct Case {
    double Rotation;
    int64_t Left, Top, Right, Bottom;
  } cases[] = {{90, 225, 75, 275, 375},    {-90, 225, 75, 275, 375},  {0, 100, 200, 400, 250},
               {44.9, 100, 200, 400, 250}, {135, 100, 200, 400, 250}, {315, 100, 200, 400, 250},
               {-45, 100, 200, 400, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rotation);
    TEscherSpContainerRecord sp(TEscherRecordHeader::Create(0x0F, 0xF004, 0), nullptr, nullptr, nullptr);
    auto a = TEscherChildAnchorRecord::CreateFromBounds(nullptr, nullptr, &sp, 100, 200, 50, 300, c.Rotation);
    EXPECT_EQ(a->GetBounds(), (std::array<int64_t, 4>{c.Left, c.Top, c.Right, c.Bottom}));
    // Creating the anchor also registers it with its shape container.
    EXPECT_EQ(sp.ChildAnchor, a.get());
  }
  // Halves round to the even neighbour: the new left 99.5 gives 100, the new top 0.5 gives 0.
  TEscherSpContainerRecord sp(TEscherRecordHeader::Create(0x0F, 0xF004, 0), nullptr, nullptr, nullptr);
  auto a = TEscherChildAnchorRecord::CreateFromBounds(nullptr, nullptr, &sp, 100, 0, 2, 1, 90);
  // Right and bottom are the rounded corner plus the size: 100 + 2 = 102 and 0 + 1 = 1. Rounding
  // the bottom edge 1.5 by itself would have given 2.
  EXPECT_EQ(a->GetBounds(), (std::array<int64_t, 4>{100, 0, 102, 1}));
}

namespace {

// Puts the requested index into the red component, so a decoded colour tells which palette entry
// was looked up.
class PaletteColors : public IWorkbookColors {
 public:
  TUIColor GetPaletteColor(int32_t index) const override {
    return TUIColor::FromRgb(static_cast<uint8_t>(index), 1, 2);
  }
  int32_t GetNearestPaletteIndex(TUIColor) const override { return 1; }
  TUIColor GetThemeColor(TThemeColor) const override { return TUIColor::FromRgb(0, 0, 0); }
  int32_t GetCustomPaletteCount() const override { return 0; }
};

// An empty property table without a shape or caches around it, enough for the conversions that
// read and write entries. InitProperties comes before the first entry is set.
std::unique_ptr<TEscherOPTRecord> NewOpt() {
  auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(0x03, 0xF00B, 0), nullptr,
                                                nullptr, nullptr);
  opt->InitProperties();
  return opt;
}

}  // namespace

TEST(EscherColorTest, ReferencesDecodeAndEncode) {
  PaletteColors palette;
  std::unique_ptr<TEscherOPTRecord> owned = NewOpt();
  TEscherOPTRecord& opt = *owned;
  // The top byte 0x08 marks a palette reference. Its numbering has eight fixed colours ahead of
  // the palette proper, and the palette counts from 1, so 10 becomes entry 10 - 7 = 3.
  EXPECT_EQ(DecodeEscherColor(&opt, 0x0800000A, &palette, false).ToUIColor(nullptr).Value,
            TUIColor::FromRgb(3, 1, 2).Value);
  EXPECT_EQ(DecodeEscherColor(&opt, 0x08000040, &palette, false), TDrawingColor::FromBiffSystemIndex(64));
  // For the same reference the last argument decides between black and white.
  EXPECT_EQ(DecodeEscherColor(&opt, 0x08000051, &palette, false), TDrawingColor::FromRgb(0, 0, 0));
  EXPECT_EQ(DecodeEscherColor(&opt, 0x08000051, &palette, true), TDrawingColor::FromRgb(255, 255, 255));

  opt.SetValue(385, 0x000000FF, std::nullopt);
  opt.SetValue(386, 0x8000, std::nullopt);
  // 0xF0 in the low byte refers to the shape's own fill colour, so the result takes both the
  // colour in 385 and the opacity in 386.
  EXPECT_EQ(DecodeEscherColor(&opt, 0x100000F0, &palette, false), Red(0.5));
  // Darkened by 2/255: red becomes RGB(2, 0, 0).
  const TUIColor dark = DecodeEscherColor(&opt, 0x100201F0, &palette, false).ToUIColor(nullptr);
  EXPECT_EQ(dark.R(), 2);
  EXPECT_EQ(dark.G(), 0);
  EXPECT_EQ(dark.B(), 0);
  // A fill colour that refers to itself ends with the empty colour.
  opt.SetValue(385, 0x100000F0, std::nullopt);
  // The opacity goes as well, since the expected result is the plain empty colour.
  opt.DeleteProperty(386);
  EXPECT_EQ(DecodeEscherColor(&opt, 0x100000F0, &palette, false), TDrawingColor::EmptyColor());
  EXPECT_EQ(DecodeEscherColor(&opt, 0x10000014, &palette, false), TDrawingColor::EmptyColor());
  EXPECT_EQ(DecodeEscherColor(&opt, 0x10000011, &palette, false), TDrawingColor::FromSystemColor(28));

  EXPECT_EQ(EncodeEscherColor(&palette, 21, TDrawingColor::FromSystemColor(28)), 0x08000041u);
  // An RGB colour is written with its bytes reversed, red lowest: 12 34 56 becomes 0x00563412.
  EXPECT_EQ(EncodeEscherColor(&palette, 21, TDrawingColor::FromRgb(0x12, 0x34, 0x56)), 0x00563412u);
}

namespace {

// Reduces a table to positions and plain RGB values; the mask drops the alpha byte. A fill that is
// not a gradient gives an empty list, which the size check in the test then reports.
std::vector<std::pair<double, uint32_t>> StopsOf(TEscherOPTRecord& opt) {
  IShapeFill fill = GetEscherFill(opt, nullptr, true, false);
  const auto* g = dynamic_cast<const TGradientFill*>(fill->GetFill(nullptr).get());
  std::vector<std::pair<double, uint32_t>> out;
  if (!g) return out;
  for (const TDrawingGradientStop& s : g->GetStops())
    out.push_back({s.Position(), static_cast<uint32_t>(s.Color().ToUIColor(nullptr).Value & 0xFFFFFF)});
  return out;
}

}  // namespace

TEST(EscherFillTest, GradientFocusSwapAndMirrorGiveTheirStops) {
  // These are in the order of the UI colour value, red highest, while the table entries set below
  // have red lowest. That is why C is 0xFF0000 but is stored as 0x000000FF.
  constexpr uint32_t C = 0xFF0000, B = 0x0000FF;  // fillColor red, fillBackColor blue (as RGB values)
  struct Case {
    int32_t Focus;
    double Angle;
    std::vector<std::pair<double, uint32_t>> Stops;
  } cases[] = {
      {0, 0, {{0, C}, {1, B}}},
      {100, 0, {{0, B}, {1, C}}},
      {50, 0, {{0, C}, {0.5, B}, {1, C}}},
      {-50, 0, {{0, B}, {0.5, C}, {1, B}}},
      {0, -450, {{0, B}, {1, C}}},
  };
  // Focus 0 runs from the fill colour to the back colour and 100 runs the other way. Focus 50 puts
  // the back colour in the middle with the fill colour at both ends, and -50 swaps the two. An
  // angle of -450 with focus 0 also starts from the back colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Focus);
    SCOPED_TRACE(c.Angle);
    std::unique_ptr<TEscherOPTRecord> owned = NewOpt();
    TEscherOPTRecord& opt = *owned;
    opt.SetValue(384, 4, std::nullopt);
    opt.SetValue(385, 0x000000FF, std::nullopt);
    opt.SetValue(387, 0x00FF0000, std::nullopt);
    opt.SetValue(396, c.Focus, std::nullopt);
    opt.SetFixed(395, c.Angle, std::nullopt);
    const auto stops = StopsOf(opt);
    ASSERT_EQ(stops.size(), c.Stops.size());
    for (size_t i = 0; i < stops.size(); ++i) {
      EXPECT_NEAR(stops[i].first, c.Stops[i].first, 1e-9) << i;
      EXPECT_EQ(stops[i].second, c.Stops[i].second) << i;
    }
  }
}

TEST(EscherFillTest, NoFillInformationGivesNothingUnlessForced) {
  std::unique_ptr<TEscherOPTRecord> owned = NewOpt();
  TEscherOPTRecord& opt = *owned;
  // A table with no fill entries gives a null fill, so a caller can tell "nothing said" from "no
  // fill". With the last argument true it gets the default, solid white.
  EXPECT_FALSE(GetEscherFill(opt, nullptr, true, false));
  IShapeFill forced = GetEscherFill(opt, nullptr, true, true);
  ASSERT_TRUE(forced);
  EXPECT_TRUE(
      forced->GetFill(nullptr)->Equals(*TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(255, 255, 255))));
}

TEST(EscherFillTest, FillPictureOfUnknownTypeIsAnEmptyFill) {
  std::unique_ptr<TEscherOPTRecord> owned = NewOpt();
  TEscherOPTRecord& opt = *owned;
  opt.SetValue(384, 3, std::nullopt);
  const Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8};
  opt.SetComplex(390, &junk);
  IShapeFill fill = GetEscherFill(opt, nullptr, true, false);
  // The fill says picture but its bytes are of no known type. The result is a fill object that is
  // switched off, not null, so it differs from a table without fill information.
  ASSERT_TRUE(fill);
  EXPECT_FALSE(fill->GetFilled());
  EXPECT_EQ(fill->GetFill(nullptr)->Kind(), TFillStyleType::NoFill);
}

TEST(EscherFillTest, StopAlphasAndLineOffForAnEmptyLineFill) {
  std::vector<TDrawingGradientStop> stops = {TDrawingGradientStop::Create(0, TDrawingColor::FromRgb(1, 2, 3)),
                                             TDrawingGradientStop::Create(1, Red(0.5))};
  // A colour without an alpha transform counts as opaque, 255, and half opacity is 127.5, rounded
  // up to 128.
  EXPECT_EQ(StopsToAlphas(stops), (Bytes{255, 128}));

  std::unique_ptr<TEscherOPTRecord> owned = NewOpt();
  TEscherOPTRecord& opt = *owned;
  // The low half of the entry holds the values and the high half says which of them are set, so
  // 0x00080008 means the line bit is given and is on.
  opt.SetValue(511, 0x00080008, std::nullopt);  // line on
  SetEscherLine(opt,
                TShapeLine::CreateShapeLine(true, TLineStyle::CreateLineStyle(TNoFill::CreateFillStyle())),
                nullptr, nullptr, 21);
  // The default passed is true, so false can come just from the table. The check after it shows
  // that the line was turned off explicitly: the value bit is cleared while the bit marking it as
  // set remains.
  EXPECT_FALSE(opt.GetFlag(511, 0x08, true));
  EXPECT_EQ(opt.GetValue(511, 0) & 0x00080000, 0x00080000);
}

namespace {

class GridSizes : public IAnchorSheetSizes {
 public:
  // Uniform sizes keep the expected numbers easy to work out. One column can be doubled in the
  // middle of a test to imitate a user widening it; -1 widens none.
  int64_t ColumnWidth(int32_t col) const override { return col == widened ? 20 : 10; }
  int64_t RowHeight(int32_t) const override { return 300; }
  int32_t widened = -1;
};

// An anchor from half of column 1 (512 of 1024) at the top of row 1 to the start of column 2, 128
// of 255 parts down row 3. The flags decide how it follows the cells: 0 moves and sizes, 2 moves
// without sizing, 3 stays where it is.
std::unique_ptr<TEscherImageAnchorRecord> AnchorOfType(int32_t flags) {
  auto a = std::make_unique<TEscherImageAnchorRecord>(TEscherRecordHeader::Create(0, 0xF010, 18), nullptr,
                                                      nullptr, nullptr, false);
  a->Flags = flags;
  a->Row1 = 1;
  a->Col1 = 1;
  a->Dx1 = 512;
  a->Dy1 = 0;
  a->Row2 = 3;
  a->Col2 = 2;
  a->Dx2 = 0;
  a->Dy2 = 128;
  return a;
}

}  // namespace

TEST(AbsoluteAnchorTest, SavedRectangleRestoresTheSizeAfterAColumnWidens) {
  GridSizes sheet;
  auto a = AnchorOfType(2);
  SaveAbsolutePosition(*a, &sheet);
  ASSERT_TRUE(a->AbsolutePosition);
  // Horizontal units are width times 1024ths and vertical ones height times 255ths, measured from
  // the anchor's first cell. Left is 512 * 10 = 5120, right 1024 * 10 = 10240, and bottom 2 * 300
  // * 255 + 128 * 300 = 191400.
  EXPECT_EQ(*a->AbsolutePosition, TAbsoluteAnchorRect::Create(2, 5120, 0, 10240, 191400));
  sheet.widened = 1;
  RestoreAbsolutePosition(*a, &sheet);
  // Column 1 is now 20 wide, so the saved left edge is 5120 / 20 = 256 and the right edge 10240 /
  // 20 = 512, still inside column 1. The rows did not change.
  EXPECT_EQ(a->Dx1, 256);
  EXPECT_EQ(a->Col2, 1);
  EXPECT_EQ(a->Dx2, 512);
  EXPECT_EQ(a->Row2, 3);
  EXPECT_EQ(a->Dy2, 128);

  // Moving-and-sizing anchors keep nothing; chart-sheet anchors are never converted.
  auto moving = AnchorOfType(0);
  SaveAbsolutePosition(*moving, &sheet);
  EXPECT_FALSE(moving->AbsolutePosition);
  auto chart = AnchorOfType(2);
  chart->IsChartSheetAnchor = true;
  SaveAbsolutePosition(*chart, &sheet);
  EXPECT_FALSE(chart->AbsolutePosition);
  // A chart-sheet anchor gives its column and row numbers as they stand, without multiplying by
  // the cell sizes.
  EXPECT_EQ(GetRelativeRect(*chart, sheet, 0, 0), TAbsoluteAnchorRect::Create(2, 1, 1, 2, 3));
}

TEST(AbsoluteAnchorTest, PositionsOnEdgesAndOffsetsAreBounded) {
  GridSizes sheet;
  int32_t col = 0, dx = 0;
  int64_t start = 0;
  AnchorPosToColumn(sheet, 0, false, 10240, col, dx, start);  // the end of column 0
  EXPECT_EQ(col, 1);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(start, 10240);
  // A negative position walks to the left from column 3: column 2 starts at -10240 and column 1 at
  // -20480, so -15000 lies in column 1.
  AnchorPosToColumn(sheet, 3, false, -15000, col, dx, start);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(start, -20480);
  int32_t row = 0, dy = 0;
  // The distance would be 90000 / 300 = 300 parts of the row, and the offset stops at 255.
  AnchorPosToRow(sheet, 0, true, 300 * 300, row, dy, start);  // kept row: the offset is limited
  EXPECT_EQ(row, 0);
  EXPECT_EQ(dy, 255);

  auto a = AnchorOfType(3);
  SaveAbsolutePosition(*a, &sheet);
  const TAbsoluteAnchorRect saved = *a->AbsolutePosition;
  // Type 3 is measured from the corner of the sheet and not from its first cell, so the column and
  // the row ahead of the shape are part of the sums.
  EXPECT_EQ(saved, TAbsoluteAnchorRect::Create(3, 10240 + 5120, 300 * 255, 20480, 3 * 300 * 255 + 128 * 300));
  sheet.widened = 0;
  RestoreAbsolutePosition(*a, &sheet);
  // Column 0 doubled: the shape stays where it was on the page, now in column 0.
  EXPECT_EQ(a->Col1, 0);
  // Column 0 now spans 20480 units, so the left edge at 15360 falls inside it, at 15360 / 20 =
  // 768.
  EXPECT_EQ(a->Dx1, 768);
  EXPECT_EQ(*a->AbsolutePosition, saved);
}

TEST(PresetOptTest, NewTablesHoldTheirEntries) {
  struct Case {
    TPresetOpt Kind;
    size_t Entries;
    int32_t FirstId;
    uint32_t FirstValue;
  } cases[] = {{TPresetOpt::Picture, 3, 260, 0},
               {TPresetOpt::Comment, 9, 128, 0},
               {TPresetOpt::Shape, 2, 191, 0x00080008},
               {TPresetOpt::Group, 3, 4, 0},
               {TPresetOpt::Default, 3, 191, 0x00080008},
               {TPresetOpt::AutoFilter, 4, 127, 0x01040104},
               {TPresetOpt::CheckBox, 10, 127, 0x01000100},
               {TPresetOpt::Button, 10, 127, 0x01000100},
               {TPresetOpt::GroupBox, 8, 127, 0x01000100},
               {TPresetOpt::ComboBox, 5, 127, 0x01000100},
               {TPresetOpt::ListBox, 4, 127, 0x01000100},
               {TPresetOpt::Label, 9, 127, 0x01000100},
               {TPresetOpt::Spinner, 3, 127, 0x01040104},
               {TPresetOpt::ChartFrame, 5, 127, 0x01040104},
               {TPresetOpt::ControlPicture, 6, 191, 0x00080008},
               {TPresetOpt::OleObject, 8, 191, 0x00080008}};
  // The first identifier and value are checked together with the count, so an entry added in front
  // or missing from a table shows up under its kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    const auto entries = PresetOptEntries(c.Kind);
    ASSERT_EQ(entries.size(), c.Entries);
    EXPECT_EQ(entries[0].first, c.FirstId);
    EXPECT_EQ(entries[0].second, c.FirstValue);
  }
  EXPECT_EQ(PresetOptEntries(TPresetOpt::OleObject, false).back(), (std::pair<int32_t, uint32_t>{831, 0}));

  // A new check box's table reads like one from a file: ten entries, sixty bytes.
  auto box = NewPresetOpt(TPresetOpt::CheckBox, nullptr, nullptr, nullptr);
  // The header's instance field holds the number of entries, and an entry takes six bytes, two for
  // the identifier and four for the value: 10 * 6 = 60.
  EXPECT_EQ(box->Instance(), 10);
  EXPECT_EQ(box->TotalDataSize, 60);
  EXPECT_EQ(static_cast<uint32_t>(box->GetValue(127, 0)), 0x01000100u);
  EXPECT_EQ(static_cast<uint32_t>(box->GetValue(385, 0)), 0x08000041u);
  // The default passed is true, so the table itself must say that the box is not filled.
  EXPECT_FALSE(box->GetFlag(447, 0x10, true));
  // A comment box is hidden and filled with the info-background colour.
  auto comment = NewPresetOpt(TPresetOpt::Comment, nullptr, nullptr, nullptr);
  EXPECT_TRUE(comment->GetFlag(959, 0x02, false));
  EXPECT_EQ(
      DecodeEscherColor(comment.get(), static_cast<uint32_t>(comment->GetValue(385, 0)), nullptr, false),
      TDrawingColor::FromBiffSystemIndex(0x50));
}

TEST(AddShapesTest, ChildAnchorAndGroupRectangleReadFromBytes) {
  TEscherDwgGroupCache group;
  auto dwg = TEscherDwgCache::CreateWithCaches();
  // Four little-endian 32-bit numbers: -1, 10, 100 and 200. The negative one shows that the
  // coordinates are read as signed. The group rectangle and the child anchor get the same bytes
  // and must give the same bounds.
  const Bytes bounds = {0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0, 0, 0, 0x64, 0, 0, 0, 0xC8, 0, 0, 0};
  const Bytes bytes = Container(0xF004, {Rec(1, 0, 0xF009, bounds), Rec(0, 0, 0xF00F, bounds)});
  auto rec = Biff(0xEC, bytes);
  TxBaseRecord* r = rec.get();
  // The container's own eight-byte header was already passed to the constructor, so loading starts
  // at its first child.
  int64_t position = 8;
  auto root = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader::FromBytes(bytes.data()), &group,
                                                         dwg.get(), nullptr);
  TEscherLoader::LoadContainer(nullptr, root.get(), r, position, false, false, nullptr, &group, dwg.get());
  ASSERT_EQ(root->ContainedRecords.GetCount(), 2);
  auto* rect = dynamic_cast<TEscherBaseChildAnchorRecord*>(root->ContainedRecords.GetItem(0));
  auto* child = dynamic_cast<TEscherChildAnchorRecord*>(root->ContainedRecords.GetItem(1));
  ASSERT_NE(rect, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetBounds(), (std::array<int64_t, 4>{-1, 10, 100, 200}));
  EXPECT_EQ(rect->GetBounds(), child->GetBounds());
  EXPECT_EQ(root->ChildAnchor, child);
  // Set before the records are released, while the caches they point to still exist, so the
  // records are torn down with the cache marked as being destroyed. Keep this order.
  dwg->Destroying = true;
  root.reset();
}

TEST(AddShapesTest, PictureTransformsAndAbsolutePositionsGoWithTheShape) {
  Fixture f;
  GridSizes sheet;
  // The sizes must be in place before the shape is added, since the absolute position is saved
  // during the insertion.
  f.drawing.SheetSizes = &sheet;
  IObjectProperties p = TObjectProperties::NewAsInterface();
  TBlipTransformList::Slots slots;
  // White is replaced by fully transparent white, which the table can express as one transparent
  // colour; the second transform halves the opacity of the picture.
  slots.push_back(std::make_unique<TColorChangeBlipTransform>(
      TDrawingColor::FromRgb(255, 255, 255),
      TDrawingColor::AddTransforms(TDrawingColor::FromRgb(255, 255, 255),
                                   {TColorTransform::Create(TColorTransformType::Alpha, 0)}),
      true));
  slots.push_back(std::make_unique<TAlphaModFixBlipTransform>(0.5));
  auto transforms = TBlipTransformList::CreateFromArray(std::move(slots), false);
  TBlipParts parts;
  parts.Data = Png(500, 9);
  // The parts hold a plain pointer to the list, so the owner must stay alive until the fill has
  // been created.
  parts.Transforms = transforms.get();
  p->SetPicture(
      TBlipFill::CreateFillStyle(0, false, TBlip::CreateBlipFull(std::move(parts)), std::nullopt, nullptr));
  p->Anchor = TClientAnchor::Create(TWbAnchorType::MoveDontResize, 1, 0, 1, 512, 3, 128, 2, 0);
  f.drawing.AddShapeFromProperties(f.group, *p);
  TEscherOPTRecord* opt = f.Tree().GetImageOpt(0);
  // Each transform has its counterpart in the table: 263 holds the colour made transparent, 386
  // the opacity. The full list is kept beside them.
  EXPECT_EQ(static_cast<uint32_t>(opt->GetValue(263, -1)), 0x00FFFFFFu);
  EXPECT_EQ(opt->GetValue(386, -1), 0x8000);
  ASSERT_TRUE(opt->GetPictureTransforms());
  EXPECT_EQ(opt->GetPictureTransforms()->Count(), 2);
  auto* anchor = ShapeOf(opt)->FindImageAnchor();
  ASSERT_NE(anchor, nullptr);
  ASSERT_TRUE(anchor->AbsolutePosition);
  // The anchor has the same cells and offsets as AnchorOfType(2), so the same rectangle is
  // expected.
  EXPECT_EQ(*anchor->AbsolutePosition, TAbsoluteAnchorRect::Create(2, 5120, 0, 10240, 191400));
}

namespace {

// Calibri 11 (7-pixel digits): rows of 20 pixels, columns of 200.
class WideColumns : public tess_test::TCalibriSheet {
 public:
  // Widths are in 256ths of a character, so 200 pixels at 7 pixels a digit are 200 / 7 * 256.
  double GetColWidth(int32_t, bool) const override { return 200 * 256.0 / 7; }
  double GetDefaultColWidth() const override { return 200 * 256.0 / 7; }
};

}  // namespace

TEST(AbsoluteAnchorTest, AChildFillingTheRightHalfOfAGroupLiesInItsRightHalf) {
  Fixture f;
  WideColumns sheet;
  IObjectProperties member = Picture(Png(200, 7), u"right", TClientAnchor::CreateNull());
  // Left 500 and width 500 in a group space of 1000 make the right half.
  member->ChildAnchorRect = TAnchorRect{500, 0, 500, 1000};
  // The group covers column B (200 pixels) and rows 1-2.
  const TClientAnchor groupAnchor =
      TClientAnchor::Create(TWbAnchorType::MoveAndResize, 0, 0, 1, 0, 2, 0, 2, 0);
  f.drawing.AddShapeFromProperties(f.group, *Group({member}, groupAnchor));
  auto* child = dynamic_cast<TEscherContainerRecord*>(f.Tree().GetImageOpt(0)->Parent);
  ASSERT_NE(child, nullptr);
  TEscherContainerRecord* group = child->Parent;
  ASSERT_NE(group, nullptr);

  double top = 0, left = 0, height = 0, width = 0;
  GetShapeAbsoluteAnchor(group, &sheet).IncCellRefs().CalcImageBounds(top, left, height, width, sheet);
  // One column of 200 pixels lies ahead of column B, so the group starts at 200.
  EXPECT_DOUBLE_EQ(left, 200);
  EXPECT_DOUBLE_EQ(width, 200);
  const TClientAnchor placed = GetShapeAbsoluteAnchor(child, &sheet);
  placed.IncCellRefs().CalcImageBounds(top, left, height, width, sheet);
  // The member starts half a group further on, 200 + 100 = 300, and is two rows of 20 pixels high.
  // Half a pixel is allowed because anchor offsets are whole fractions of a cell.
  EXPECT_NEAR(left, 300, 0.5);
  EXPECT_NEAR(width, 100, 0.5);
  EXPECT_NEAR(top, 0, 0.5);
  EXPECT_NEAR(height, 40, 0.5);
  // Without the sheet's sizes a member answers the default anchor.
  EXPECT_TRUE(GetShapeAbsoluteAnchor(child, nullptr).Equals(TClientAnchor::Init()));
}

// A connector read from an xlsx drawing names the shapes it joins by their DrawingML ids: once every
// shape is added, its rule names their shape atoms (an id no shape has leaves that end empty), the
// connector's own atom, and the sites; rules read the ids handed out so far.
TEST(AddShapesTest, XlsxConnectorsFindTheirShapesOnceEveryShapeIsAdded) {
  Fixture f;
  const auto box = [](int64_t id, int32_t row) {
    IObjectProperties p =
        Shape(1, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(0, 0, 255)),
              TClientAnchor::Create(TWbAnchorType::MoveAndResize, row, 0, 1, 0, row + 2, 0, 3, 0));
    p->ShapeId = id;
    return p;
  };
  IObjectProperties line = box(9, 10);
  line->ShapeProperties->ShapeType = 32;  // a straight connector
  line->ShapeProperties->IsConnector = true;
  line->ShapeProperties->StartConnection = TShapeConnector::Create(7, 2);
  // Nothing in the drawing has the id 99, so this end must stay open while the start finds its
  // shape.
  line->ShapeProperties->EndConnection = TShapeConnector::Create(99, 0);
  // The connector comes before the shape it starts at.
  f.drawing.AddShapeFromProperties(f.group, *line);
  f.drawing.AddShapeFromProperties(f.group, *box(7, 1));
  // Must follow the last insertion: shape 7 did not exist yet when the connector that names it was
  // added.
  f.drawing.BindConnectorRules();

  TEscherSolverContainerRecord* solver = f.Tree().Cache()->Solver;
  ASSERT_NE(solver, nullptr);
  ASSERT_EQ(solver->ContainedRecords.GetCount(), 1);
  auto* rule = dynamic_cast<TEscherConnectorRuleRecord*>(solver->ContainedRecords.GetItem(0));
  ASSERT_NE(rule, nullptr);
  TEscherContainerRecord* patriarch = f.Tree().Cache()->Patriarch;
  // Gives the n-th child of the patriarch. Index 0 is not one of the added shapes, so the
  // connector is 1 and the box it starts at is 2.
  const auto atom = [&](int32_t n) {
    return static_cast<TEscherSpContainerRecord*>(patriarch->ContainedRecords.GetItem(n))->Sp;
  };
  EXPECT_EQ(rule->GetRuleId(), 2u);
  EXPECT_EQ(rule->ConnectorShape(), atom(1));
  EXPECT_EQ(rule->StartShape(), atom(2));
  EXPECT_EQ(rule->GetShapeId(0), atom(2)->GetShapeId());
  EXPECT_EQ(rule->GetStartSite(), 2u);
  EXPECT_EQ(rule->EndShape(), nullptr);
  EXPECT_EQ(rule->GetShapeId(1), 0u);
  // The id waiting to be resolved is cleared once the rule points to the shape itself.
  EXPECT_EQ(rule->PendingStartId, 0);
  EXPECT_EQ(solver->FindConnectorRule(atom(1)->GetShapeId()), rule);

  // The shape properties of the connector say what it joins.
  const IShapeProperties p = ObjectShapeProperties(
      static_cast<TEscherContainerRecord*>(patriarch->ContainedRecords.GetItem(1)), nullptr, nullptr, true);
  ASSERT_TRUE(p);
  // What comes back is the id given out by this drawing, not the DrawingML id 7 the connector was
  // created with.
  EXPECT_EQ(p->StartConnection.ShapeId(), static_cast<int32_t>(atom(2)->GetShapeId()));
  EXPECT_EQ(p->StartConnection.SiteIndex(), 2);
  EXPECT_FALSE(p->EndConnection.IsConnected());
}

// A shape filled with a picture: a tiled picture is a texture (fill type 2), a stretched one a picture
// (3), and reads back placed the same way; the picture's transforms, photo layer and extension texts
// stay with the fill, and what the table can say of them is written to it.
TEST(AddShapesTest, PictureFillsAreTiledOrStretchedWithTheirExtras) {
  const struct {
    bool Tiled;
    int32_t FillType;
  } cases[] = {{true, 2}, {false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FillType);
    Fixture f;
    TBlipTransformList::Slots slots;
    slots.push_back(std::make_unique<TAlphaModFixBlipTransform>(0.5));
    auto transforms = TBlipTransformList::CreateFromArray(std::move(slots), false);
    // Declared ahead of the parts, which take its address; like the transform list, it must live
    // until the fill has been built.
    const TBlipPhotoLayer layer({1, 2, 3}, u"media/layer.png", u"image/png", nullptr);
    TBlipParts parts;
    parts.Data = Png(200, 7);
    parts.ContentType = u"image/png";
    parts.Transforms = transforms.get();
    parts.PhotoLayer = &layer;
    parts.ExtensionXml = {u"<a:ext uri=\"{X}\"/>"};
    std::unique_ptr<TBlipFillMode> mode;
    if (c.Tiled)
      mode = std::make_unique<TBlipFillTile>();
    else
      mode = std::make_unique<TBlipFillStretch>(TDrawingRelativeRect::Empty());
    IObjectProperties p = Shape(1,
                                TBlipFill::CreateFillStyle(0, true, TBlip::CreateBlipFull(std::move(parts)),
                                                           std::nullopt, std::move(mode)),
                                TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1, 0, 1, 0, 3, 0, 3, 0));
    p->ShapeName = u"Filled";
    f.drawing.AddShapeFromProperties(f.group, *p);
    TEscherOPTRecord* opt = f.OptNamed(u"Filled");
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->GetValue(384, 0), c.FillType);
    EXPECT_EQ(opt->GetValue(386, -1), 0x8000) << "the alpha of the picture as the fill's opacity";
    // The table entry holds the resulting opacity alone, so the transform list is kept as well for
    // what the table cannot say.
    ASSERT_TRUE(opt->GetFillTransforms());
    EXPECT_EQ(opt->GetFillTransforms()->Count(), 1);
    ASSERT_TRUE(opt->FillExtra.PhotoLayer);
    EXPECT_EQ(opt->FillExtra.PhotoLayer->Target, u"media/layer.png");
    EXPECT_EQ(opt->FillExtra.Strings, std::vector<std::u16string>{u"<a:ext uri=\"{X}\"/>"});
    // The table alone tells the fill again.
    opt->ShapeFill = nullptr;
    // With the kept fill removed, the picture and its placement must come from the table entries.
    const IShapeFill back = GetEscherFill(*opt, nullptr, true, false);
    ASSERT_TRUE(back);
    const IFillStyle style = back->GetFill(nullptr);
    const auto* picture = dynamic_cast<const TBlipFill*>(style.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetBlip()->GetData(), Png(200, 7));
    // The cast gives null for a stretched fill, so one comparison covers both cases.
    EXPECT_EQ(dynamic_cast<const TBlipFillTile*>(picture->GetFillMode()) != nullptr, c.Tiled);
  }
}
