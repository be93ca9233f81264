// The drawing parts of xlsx sheets: pictures with the bytes of their media parts at the cells their
// anchors start in, text boxes with their text and fill, and hand-broken drawing parts that cost only
// the object at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/file_bytes.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"

namespace workbook {
namespace {

std::string Dir() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/"; }

struct TXlsxDrawingTrace {
  TXlsxDrawingTrace() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  ~TXlsxDrawingTrace() { SetErrorTraceHandler(nullptr, nullptr); }
  bool Has(std::u16string_view part) const {
    if (part.empty()) return true;
    for (const std::u16string& m : Messages)
      if (m.find(part) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> Messages;
};

struct TPictureCase {
  const char* File;
  // Per picture: the inserted file and the 1-based cell the anchor starts in.
  std::vector<std::tuple<const char*, int32_t, int32_t>> Pictures;
};

class XlsxPictures : public ::testing::TestWithParam<TPictureCase> {};

TEST_P(XlsxPictures, CarryTheInsertedBytesAtTheirAnchors) {
  const TPictureCase& c = GetParam();
  TXlsFile xls;
  xls.Open(Dir() + c.File);
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetImageCount(), static_cast<int32_t>(c.Pictures.size()));
  for (size_t i = 0; i < c.Pictures.size(); ++i) {
    const auto& [inserted, row, col] = c.Pictures[i];
    int32_t type = 9;
    std::vector<uint8_t> bytes;
    xls.GetImageData(static_cast<int32_t>(i + 1), u"", type, bytes);
    EXPECT_EQ(bytes, tess_test::ReadFileBytes(Dir() + inserted)) << i;
    const IImageProperties p = xls.GetImageProperties(static_cast<int32_t>(i + 1));
    ASSERT_TRUE(p && p->Anchor.HasValue()) << i;
    EXPECT_EQ(p->Anchor.Row1, row) << i;
    EXPECT_EQ(p->Anchor.Col1, col) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, XlsxPictures,
    ::testing::Values(
        TPictureCase{"pictures-a.xlsx", {{"pictures_red.png", 2, 2}}},
        TPictureCase{"pictures-a-lo.xlsx", {{"pictures_red.png", 2, 2}}},
        TPictureCase{"pictures-b.xlsx", {{"pictures_blue.jpg", 3, 6}, {"pictures_green.gif", 10, 1}}},
        TPictureCase{"pictures-b-lo.xlsx", {{"pictures_blue.jpg", 3, 6}, {"pictures_green.gif", 10, 1}}}));

// The text box of pictures-a.xlsx: the shape after the picture.
IDrawingShape* TextBox(TXlsFile& xls) {
  ISheetDrawing* d = TXlsFileInternals::GetSheet(xls, 1).DrawingObjects.get();
  if (!d) return nullptr;
  for (int32_t i = 0; i < d->ObjectCount(); ++i)
    if (d->Object(i)->DrawingKind() == u"textbox") return d->Object(i);
  return nullptr;
}

constexpr TShapeOption kFillColor = 0x181;
constexpr TShapeOption kFilled = 0x1BB;

TEST(XlsxDrawing, TextBoxKeepsItsTextAnchorAndFillAsEscherOptions) {
  TXlsFile xls;
  xls.Open(Dir() + "pictures-a.xlsx");
  IDrawingShape* box = TextBox(xls);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text(), u"Hello");
  EXPECT_EQ(box->Anchor().Row1, 1);
  EXPECT_EQ(box->Anchor().Col1, 5);
  ASSERT_NE(box->ShapeOptions(), nullptr);
  // 336699 as an escher colour (blue, green, red from the low byte up).
  EXPECT_EQ(box->ShapeOptions()->GetNumber(kFillColor, -1), 0x996633);
  EXPECT_TRUE(box->ShapeOptions()->GetBool(kFilled, false));
  EXPECT_FALSE(box->HasPicture());
}

TEscherSpContainerRecord* EscherShape(IDrawingShape* shape) {
  return shape ? dynamic_cast<TEscherSpContainerRecord*>(shape->EscherContainer()) : nullptr;
}

TEST(XlsxDrawing, ObjectsBecomeEscherShapesWithTheirPicturesInTheBlipStore) {
  TXlsFile xls;
  xls.Open(Dir() + "pictures-a.xlsx");
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_NE(sheet.Drawing.Tree(), nullptr);
  // The text box: a text-box shape whose table holds its fill.
  TEscherSpContainerRecord* box = EscherShape(TextBox(xls));
  ASSERT_TRUE(box && box->Sp && box->Opt);
  EXPECT_EQ(box->Sp->GetShapeType(), 202);
  EXPECT_EQ(static_cast<uint32_t>(box->Opt->GetValue(TEscherOPTRecord::PropFillColor, -1)), 0x996633u);
  // The picture: a picture frame whose bytes come from the blip store.
  ISheetDrawing* d = sheet.DrawingObjects.get();
  IDrawingShape* picture = nullptr;
  for (int32_t i = 0; i < d->ObjectCount(); ++i)
    if (d->Object(i)->HasPicture()) picture = d->Object(i);
  TEscherSpContainerRecord* frame = EscherShape(picture);
  ASSERT_TRUE(frame && frame->Sp && frame->Opt);
  EXPECT_EQ(frame->Sp->GetShapeType(), 75);
  TEscherBSERecord* bse = frame->Opt->GetBlip(TEscherOPTRecord::PropPib);
  ASSERT_NE(bse, nullptr);
  EXPECT_EQ(bse->GetReferences(), 1);
  const TDrawingPicture bytes = picture->Picture(false, false);
  EXPECT_EQ(bytes.Bytes, tess_test::ReadFileBytes(Dir() + "pictures_red.png"));

  // The same picture added again shares the stored one.
  auto again = std::make_unique<TXlsxDrawingObject>();
  again->Kind = TXlsxDrawingObjectKind::Picture;
  again->Properties->SetPictureBytes(bytes.Bytes, u"");
  again->PictureType = bytes.Type;
  again->Properties->Anchor = picture->Anchor();
  AddXlsxDrawingObject(sheet, std::move(again));
  EXPECT_EQ(bse->GetReferences(), 2);
  EXPECT_EQ(xls.GetImageCount(), 2);
}

// Deleting a drawing object also takes its escher shape (and with a picture, its share of the stored
// picture) out of the sheet's escher drawing; a group member goes from its group's shape.
TEST(XlsxDrawing, DeletedObjectsLeaveTheEscherDrawing) {
  TXlsFile xls;
  xls.Open(Dir() + "pictures-a.xlsx");
  xls.SetActiveSheet(1);
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_TRUE(sheet.Drawing.Tree() && sheet.Drawing.Tree()->Cache());
  TEscherContainerRecord* patriarch = sheet.Drawing.Tree()->Cache()->Patriarch;
  ASSERT_NE(patriarch, nullptr);
  const int32_t shapes = patriarch->ContainedRecords.GetCount();
  IDrawingShape* box = TextBox(xls);
  ASSERT_NE(box, nullptr);
  TEscherContainerRecord* boxShape = box->EscherContainer();
  ASSERT_NE(boxShape, nullptr);
  ASSERT_GE(patriarch->ContainedRecords.IndexOf(boxShape), 0);
  const int32_t objects = xls.GetObjectCount();
  sheet.DrawingObjects->DeleteObject(box);
  EXPECT_EQ(xls.GetObjectCount(), objects - 1);
  EXPECT_EQ(patriarch->ContainedRecords.GetCount(), shapes - 1);
  EXPECT_EQ(TextBox(xls), nullptr);
  // The picture stays, with its bytes.
  EXPECT_EQ(xls.GetImageCount(), 1);

  // A group of two added by hand: deleting a member leaves the group's shape with one member.
  auto group = std::make_unique<TXlsxDrawingObject>();
  group->Kind = TXlsxDrawingObjectKind::Group;
  group->Properties->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 10, 0, 10, 0, 12, 0, 12, 0);
  for (int32_t i = 0; i < 2; ++i) {
    auto member = std::make_unique<TXlsxDrawingObject>();
    member->Kind = TXlsxDrawingObjectKind::Shape;
    member->Properties->ShapeProperties->ShapeType = 1;
    member->Properties->Offset = {i * 100, 0};
    member->Properties->Extent = {50, 50};
    group->Children.push_back(std::move(member));
  }
  group->Properties->Extent = {150, 50};
  group->Properties->ChildExtent = TDrawingSize{150, 50};
  AddXlsxDrawingObject(sheet, std::move(group));
  ISheetDrawing* d = sheet.DrawingObjects.get();
  IDrawingShape* added = d->Object(d->ObjectCount() - 1);
  ASSERT_EQ(added->MemberCount(), 2);
  TEscherContainerRecord* groupShape = added->EscherContainer();
  ASSERT_NE(groupShape, nullptr);
  const int32_t before = groupShape->ContainedRecords.GetCount();
  d->DeleteObject(added->Member(0));
  EXPECT_EQ(added->MemberCount(), 1);
  EXPECT_EQ(groupShape->ContainedRecords.GetCount(), before - 1);
  // The whole group goes with one delete.
  const int32_t top = patriarch->ContainedRecords.GetCount();
  d->DeleteObject(added);
  EXPECT_EQ(patriarch->ContainedRecords.GetCount(), top - 1);
}

// New PNG bytes with an SVG form for the second picture: the picture hands out the new bytes (also
// through the picture store that held the old ones) and its SVG form; nil bytes only check the index;
// an object found by path that holds no picture changes nothing.
TEST(XlsxDrawing, PictureBytesReplacedByPath) {
  TXlsFile xls;
  xls.Open(Dir() + "pictures-b.xlsx");
  xls.SetActiveSheet(1);
  const std::vector<uint8_t> red = tess_test::ReadFileBytes(Dir() + "pictures_red.png");
  const std::string svgText = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const std::vector<uint8_t> svg(svgText.begin(), svgText.end());
  EXPECT_TRUE(xls.SetImageDataByPath(2, &red, false, u"", svg));
  int32_t type = 9;
  std::vector<uint8_t> bytes;
  xls.GetImageData(2, u"", type, bytes);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(bytes, red);
  EXPECT_TRUE(xls.ImageHasSvg(2));
  xls.GetImageData(2, u"", type, bytes, false, false, false, true);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(bytes, svg);
  xls.GetImageData(1, u"", type, bytes);  // the other picture keeps its bytes
  EXPECT_EQ(bytes, tess_test::ReadFileBytes(Dir() + "pictures_blue.jpg"));

  EXPECT_TRUE(xls.SetImageDataByPath(1, nullptr, false, u""));
  EXPECT_EQ(CoreErrorOf([&] { xls.SetImageDataByPath(3, nullptr, false, u""); }), 5);

  TXlsFile boxes;
  boxes.Open(Dir() + "pictures-a.xlsx");
  boxes.SetActiveSheet(1);
  int32_t box = 0;
  for (int32_t i = 1; i <= boxes.GetObjectCount(); ++i)
    if (TXlsFileInternals::GetSheet(boxes, 1).DrawingObjects->Object(i - 1)->DrawingKind() == u"textbox")
      box = i;
  ASSERT_GT(box, 0);
  EXPECT_FALSE(boxes.SetImageDataByPath(box, &red, true, u""));
}

TEST(XlsxDrawing, UndecodablePicturesAreKeptWithoutBytesAndTraced) {
  TXlsxDrawingTrace trace;
  TXlsFile xls;
  xls.Open(Dir() + "pictures-a.xlsx");
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  auto damaged = std::make_unique<TXlsxDrawingObject>();
  damaged->Kind = TXlsxDrawingObjectKind::Picture;
  damaged->Properties->SetPictureBytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 1, 2, 3}, u"");
  damaged->Properties->Anchor = TClientAnchor::CreateNull();
  AddXlsxDrawingObject(sheet, std::move(damaged));
  ISheetDrawing* d = sheet.DrawingObjects.get();
  IDrawingShape* kept = d->Object(d->ObjectCount() - 1);
  EXPECT_NE(EscherShape(kept), nullptr);
  EXPECT_FALSE(kept->HasPicture());
  EXPECT_EQ(xls.GetImageCount(), 1);
  EXPECT_TRUE(trace.Has(u"kept without its bytes"));
}

TEST(XlsxDrawing, ChartFramesGetTheirCharts) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/WithThreeCharts.xlsx");
  int32_t tied = 0;
  for (int32_t n = 1; n <= xls.SheetCount(); ++n) {
    TSheet& sheet = TXlsFileInternals::GetSheet(xls, n);
    auto* d = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get());
    if (!d) continue;
    const size_t frames = d->ChartFrames().size();
    ASSERT_EQ(frames, sheet.XlsxCharts.size()) << n;
    for (size_t i = 0; i < frames; ++i) {
      EXPECT_NE(d->ChartOfFrame(static_cast<int32_t>(i)), nullptr);
      EXPECT_EQ(d->ChartOfFrame(static_cast<int32_t>(i)), sheet.XlsxCharts[i]);
      ++tied;
    }
  }
  EXPECT_GE(tied, 2);
}

// Hand-broken copies of pictures-a.xlsx: the cells load, the fault is traced, the rest stays.
struct TBrokenCase {
  const char* File;
  const char16_t* Trace;
  int32_t Pictures;
  bool TextBox;
  int64_t FillColor;  // -1: no fill colour
};

class XlsxBrokenDrawing : public ::testing::TestWithParam<TBrokenCase> {};

TEST_P(XlsxBrokenDrawing, CostsOnlyTheFaultyPieceAndIsTraced) {
  const TBrokenCase& c = GetParam();
  TXlsxDrawingTrace trace;
  TXlsFile xls;
  xls.Open(Dir() + c.File);
  xls.SetActiveSheet(1);
  int32_t xf = 0;
  EXPECT_EQ(xls.GetCellValueWithXF(1, 1, xf).ToString(), u"noted");
  EXPECT_EQ(xls.GetImageCount(), c.Pictures);
  EXPECT_TRUE(trace.Has(c.Trace)) << c.File;
  IDrawingShape* box = TextBox(xls);
  ASSERT_EQ(box != nullptr, c.TextBox);
  if (box) {
    EXPECT_EQ(box->Text(), u"Hello");
    EXPECT_EQ(box->ShapeOptions()->GetNumber(kFillColor, -1), c.FillColor);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, XlsxBrokenDrawing,
    ::testing::Values(TBrokenCase{"pictures-a-prstclr.xlsx", u"\"notAColour\"", 1, true, -1},
                      // A gradient without stops: the object is left out.
                      TBrokenCase{"pictures-a-gslst.xlsx", u"Error reading Excel records", 1, false, -1},
                      // A negative shape id: the picture is kept with an id of its own.
                      TBrokenCase{"pictures-a-negid.xlsx", u"has no id it can keep", 1, true, 0x996633},
                      // Palette entry 3 is red: 0000FF as an escher colour.
                      TBrokenCase{"pictures-a-legacy.xlsx", u"", 1, true, 0x0000FF},
                      TBrokenCase{"pictures-a-external.xlsx", u"not in the package", 0, true, 0x996633},
                      TBrokenCase{"pictures-a-deep.xlsx", u"nest too deep", 1, true, 0x996633}));

// dml-shapes.xlsx (make_dml_shapes.py): what DrawingML says of each shape reaches the object's
// properties and, where escher has a property for it, the property of the shape it was added as.
TEST(XlsxDrawing, DrawingMLReachesTheObjectAndItsEscherProperties) {
  TXlsFile xls;
  xls.Open(Dir() + "dml-shapes.xlsx");
  xls.SetActiveSheet(1);
  ISheetDrawing* d = TXlsFileInternals::GetSheet(xls, 1).DrawingObjects.get();
  ASSERT_TRUE(d && d->ObjectCount() == 4);
  const auto opt = [&](int32_t i) -> TEscherOPTRecord& {
    TEscherSpContainerRecord* sp = EscherShape(d->Object(i));
    if (!sp || !sp->Opt) throw std::runtime_error("no escher shape");
    return *sp->Opt;
  };

  // The crop: 16.16 fractions of the picture, both in the picture's properties and its table.
  const IImageProperties picture = xls.GetImageProperties(1);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetCropArea().CropFromLeft, 16384);
  EXPECT_EQ(picture->GetCropArea().CropFromTop, 6553);
  EXPECT_EQ(picture->GetCropArea().CropFromRight, 3276);
  EXPECT_EQ(picture->GetCropArea().CropFromBottom, 13107);
  EXPECT_EQ(opt(0).GetCrop().CropFromLeft, 16384);
  EXPECT_EQ(opt(0).GetCrop().CropFromBottom, 13107);

  // The gradient with every stop: fillType 4 (linear), the angle, the three shade colours.
  const IObjectProperties gradient = d->Object(1)->ObjectProperties();
  ASSERT_TRUE(gradient && gradient->Fill);
  const auto* fill = dynamic_cast<const TGradientFill*>(gradient->Fill->GetFillStyle().get());
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetStops().size(), 3u);
  EXPECT_EQ(opt(1).GetValue(384, -1), 4);
  EXPECT_DOUBLE_EQ(opt(1).GetFixed(395, -1), 45);
  EXPECT_EQ(opt(1).GetComplex(407).size(), 30u);
  // The click hyperlink with its tool-tip, on the object and on the shape.
  EXPECT_EQ(gradient->HyperlinkClick.Target, u"http://example.com/a");
  EXPECT_EQ(gradient->HyperlinkClick.Tooltip, u"Go there");
  EXPECT_EQ(opt(1).Hyperlink.Target, u"http://example.com/a");
  EXPECT_EQ(opt(1).HyperlinkHint, u"Go there");
  // The glow.
  ASSERT_TRUE(gradient->Effects && gradient->Effects->GetEffectProperties());
  const TEffectList* effects = gradient->Effects->GetEffectProperties()->GetEffectList();
  ASSERT_TRUE(effects && effects->Glow);
  EXPECT_EQ(effects->Glow->Radius, 63500);
  // The bold red 20 pt run, as the object's text.
  const TRichString text = xls.GetObjectText(2);
  EXPECT_EQ(text.Text(), u"Big red");
  ASSERT_GE(text.RunCount(), 1);
  const TWbFont font = text.GetRun(0).Font;
  EXPECT_EQ(font.Size20, 400);
  EXPECT_TRUE(font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(font.Color.ToColor(nullptr), TUIColor::FromRgb(255, 0, 0));

  // The text box linked to A1 shows the cell's text; its pattern fill and its text-box settings.
  EXPECT_EQ(xls.GetObjectText(3).Text(), u"linked text");
  const IObjectProperties linked = d->Object(2)->ObjectProperties();
  EXPECT_EQ(linked->LinkedRangeText, u"$A$1");
  ASSERT_TRUE(linked->Fill);
  EXPECT_EQ(linked->Fill->GetFillStyle()->Kind(), TFillStyleType::PatternFill);

  // The custom geometry, filled with the theme's dk1.
  const IObjectProperties custom = d->Object(3)->ObjectProperties();
  ASSERT_TRUE(custom->ShapeProperties && custom->ShapeProperties->ShapeGeom);
  EXPECT_EQ(custom->ShapeProperties->ShapeGeom->GetPaths().size(), 1u);
  EXPECT_NE(opt(3).ShapeGeometry, nullptr);
  const auto* dark = dynamic_cast<const TSolidFill*>(custom->Fill->GetFillStyle().get());
  ASSERT_NE(dark, nullptr);
  const IWorkbookColors& colors = TXlsFileInternals::Workbook(xls).Globals->Styles;
  EXPECT_EQ(dark->GetColor().ToUIColor(&colors), colors.GetThemeColor(static_cast<TThemeColor>(1)));
}

// The shape properties the workbook interface gives of a shape: for an .xls shape its line, geometry and
// fill from its escher properties; for an xlsx shape what its DrawingML said (line, effects, font).
TEST(XlsxDrawing, ObjectShapePropertiesGiveLineGeometryFontAndEffects) {
  TXlsFile xls;
  xls.Open(Dir() + "dml-shapes-lo.xls");
  xls.SetActiveSheet(1);
  const std::shared_ptr<TShapeProperties> escher = xls.GetObjectShapeProperties(2, u"", true);
  ASSERT_TRUE(escher && escher->ShapeLine);
  EXPECT_TRUE(escher->ShapeLine->GetHasLine());
  EXPECT_EQ(escher->ShapeLine->GetWidth(nullptr, 0), 12600);
  ASSERT_TRUE(escher->ShapeGeom);
  EXPECT_EQ(escher->ShapeGeom->GetName(), u"rect");
  ASSERT_TRUE(escher->ShapeFill && escher->ShapeFill->GetFillStyle());
  EXPECT_EQ(escher->ShapeFill->GetFillStyle()->Kind(), TFillStyleType::GradientFill);

  TXlsFile book;
  book.Open(Dir() + "dml-shapes.xlsx");
  book.SetActiveSheet(1);
  const std::shared_ptr<TShapeProperties> drawing = book.GetObjectShapeProperties(2, u"", true);
  ASSERT_TRUE(drawing && drawing->ShapeLine && drawing->ShapeLine->GetLineStyle());
  EXPECT_EQ(drawing->ShapeLine->GetLineStyle()->GetWidth(), 12700);
  ASSERT_TRUE(drawing->EffectStyle && drawing->EffectStyle->GetEffectProperties());
  EXPECT_TRUE(drawing->EffectStyle->GetEffectProperties()->GetEffectList()->Glow);
  ASSERT_TRUE(drawing->ShapeFont);
  EXPECT_EQ(drawing->ShapeFont->GetFontIndex(), TFontScheme::Minor);
  EXPECT_EQ(drawing->TextVertOverflow, static_cast<int32_t>(TTextVertOverflow::Clip));
}

int32_t Depth(IDrawingShape* shape) {
  int32_t depth = 0;
  while (shape && shape->MemberCount() > 0) {
    shape = shape->Member(0);
    ++depth;
  }
  return depth;
}

TEST(XlsxDrawing, GroupsNestAtMostAHundredLevels) {
  TXlsxDrawingTrace trace;
  TXlsFile xls;
  xls.Open(Dir() + "pictures-a-deep.xlsx");
  ISheetDrawing* d = TXlsFileInternals::GetSheet(xls, 1).DrawingObjects.get();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->ObjectCount(), 3) << rtl::Utf16ToUtf8(trace.Messages.empty() ? u"" : trace.Messages.back());
  IDrawingShape* group = d->Object(2);
  EXPECT_EQ(group->DrawingKind(), u"grpSp");
  // The top group and 99 nested ones; the members below are dropped.
  EXPECT_EQ(Depth(group), 99);
  // A member lies where its top-level group lies.
  EXPECT_EQ(group->Member(0)->Anchor().Col1, 10);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A text box whose text is linked to a cell (textlink) keeps the link as the formula of its text object.
TEST(XlsxDrawing, ATextLinkedToACellGivesItsTextBoxTheFormula) {
  TXlsFile xls;
  xls.Open(Dir() + "pictures-a-textlink.xlsx");
  xls.SetActiveSheet(1);
  int32_t box = 0;
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (TXlsFileInternals::Workbook(xls).Sheet(0).DrawingObjects->Object(i - 1)->DrawingKind() == u"textbox")
      box = i;
  ASSERT_GT(box, 0);
  EXPECT_EQ(xls.GetObjectTextFormula(box, u""), u"$A$1");
  // The same box without the link has none.
  TXlsFile plain;
  plain.Open(Dir() + "pictures-a.xlsx");
  plain.SetActiveSheet(1);
  EXPECT_EQ(plain.GetObjectTextFormula(box, u""), u"");
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The objects of the sheet's drawing as "name:id" with a group's members in brackets, and whether each
// picture has its image ("*").
std::string DrawnObjects(IDrawingShape* shape) {
  std::string line = rtl::Utf16ToUtf8(shape->Name()) + ":" + std::to_string(shape->ShapeId());
  if (shape->HasPicture()) line += "*";
  if (shape->MemberCount() == 0) return line;
  line += "[";
  for (int32_t i = 0; i < shape->MemberCount(); ++i) line += (i ? " " : "") + DrawnObjects(shape->Member(i));
  return line + "]";
}

std::string DrawnObjects(TXlsFile& xls) {
  ISheetDrawing* d = TXlsFileInternals::GetSheet(xls, 1).DrawingObjects.get();
  std::string all;
  for (int32_t i = 0; d && i < d->ObjectCount(); ++i) all += (i ? " " : "") + DrawnObjects(d->Object(i));
  return all;
}

// One value of a drawing object that cannot be read costs that value only: the object and the group
// it is a member of are kept, the value traced with its part. An id that is no number is traced and
// the object given an id no other object of the sheet has.
TEST(XlsxDrawing, AValueAnObjectCannotReadCostsTheValueOnly) {
  const std::string file = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/drawing.xlsx";
  const char* const kept = "red:0* blue:1* red again:2* group:3[green:4* grey:5* :6]";
  struct TCase {
    const char* From;
    const char* To;
    const char* Objects;
    const char* Traced;
  };
  const TCase cases[] = {
      {"<a:srgbClr val=\"729fcf\"/>", "<a:srgbClr val=\"729fcf\"><a:alpha val=\"x\"/></a:srgbClr>", kept,
       "The attribute \"val\" of <alpha> in /xl/drawings/drawing1.xml holds \"x\", which is not a "
       "percentage"},
      {"<a:ln w=\"0\"><a:solidFill>", "<a:ln w=\"th\"><a:solidFill>", kept,
       "The attribute \"w\" of <ln> in /xl/drawings/drawing1.xml holds \"th\", which is not a length"},
      {"<a:stretch/></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"848880\" y=\"3124800\"/>",
       "<a:stretch/></xdr:blipFill><xdr:spPr><a:xfrm rot=\"a\"><a:off x=\"848880\" y=\"3124800\"/>", kept,
       "\"rot\" of <xfrm>"},
      {"<xdr:cNvPr id=\"4\"", "<xdr:cNvPr id=\"four\"",
       "red:0* blue:1* red again:2* group:3[green:7* grey:5* :6]",
       "The drawing object \"green\" has no id it can keep: it is given 7."},
      {"<xdr:cNvPr id=\"4\"", "<xdr:cNvPr", "red:0* blue:1* red again:2* group:3[green:7* grey:5* :6]",
       "\"green\" has no id it can keep"},
      {"<a:blip r:embed=\"rId4\">", "<a:blip r:embed=\"rIdNone\">",
       "red:0* blue:1* red again:2* group:3[green:4 grey:5* :6]",
       "A picture names no relationship: \"rIdNone\" in /xl/drawings/drawing1.xml"},
  };
  {
    TXlsFile xls;
    xls.Open(file);
    ASSERT_EQ(DrawnObjects(xls), kept);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.To);
    TXlsxDrawingTrace trace;
    TXlsFile xls;
    xls.RecoveryMode = true;
    xls.OpenBytes(xlsxtest::EditedPackage(file, {{"xl/drawings/drawing1.xml", c.From, c.To}}));
    EXPECT_EQ(DrawnObjects(xls), c.Objects);
    EXPECT_TRUE(trace.Has(rtl::Utf8ToUtf16(c.Traced)));
    for (const std::u16string& m : trace.Messages)
      EXPECT_EQ(m.find(u"object is left out"), std::u16string::npos) << rtl::Utf16ToUtf8(m);
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

std::string FirstAnchor(TXlsFile& xls) {
  ISheetDrawing* d = TXlsFileInternals::GetSheet(xls, 1).DrawingObjects.get();
  if (!d || d->ObjectCount() == 0) return "none";
  const TClientAnchor a = d->Object(0)->Anchor();
  return std::to_string(a.Row1) + "/" + std::to_string(a.Dy1) + " " + std::to_string(a.Col1) + "/" +
         std::to_string(a.Dx1) + " " + std::to_string(a.Row2) + "/" + std::to_string(a.Dy2) + " " +
         std::to_string(a.Col2) + "/" + std::to_string(a.Dx2);
}

// A corner of an anchor whose cell index is negative or no number, or whose offset is no length: a
// tolerant open keeps the object with that value read as 0 (where the same anchor with 0 written puts
// it), traced with the part; a strict open leaves the object out, as it always did.
TEST(XlsxDrawing, AnAnchorValueNotOfItsKindReadsAsZero) {
  const std::string file = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/drawing.xlsx";
  const char* const kept = "red:0* blue:1* red again:2* group:3[green:4* grey:5* :6]";
  struct TCase {
    const char* From;  // the first corner value of the red picture
    const char* Bad;
    const char* Zero;
    const char* Traced;
  };
  const TCase cases[] = {
      {"<xdr:row>1</xdr:row>", "<xdr:row>-5</xdr:row>", "<xdr:row>0</xdr:row>",
       "The element <row> in /xl/drawings/drawing1.xml holds \"-5\", which is not a cell index of at least "
       "0; it reads as its default."},
      {"<xdr:col>1</xdr:col>", "<xdr:col>abc</xdr:col>", "<xdr:col>0</xdr:col>",
       "The element <col> in /xl/drawings/drawing1.xml holds \"abc\", which is not a cell index"},
      {"<xdr:row>1</xdr:row>", "<xdr:row>99999999999</xdr:row>", "<xdr:row>0</xdr:row>",
       "<row> in /xl/drawings/drawing1.xml holds \"99999999999\""},
      {"<xdr:colOff>36000</xdr:colOff>", "<xdr:colOff>3furlongs</xdr:colOff>", "<xdr:colOff>0</xdr:colOff>",
       "The element <colOff> in /xl/drawings/drawing1.xml holds \"3furlongs\", which is not a length; it "
       "reads as its default."},
      {"<xdr:rowOff>36000</xdr:rowOff>", "<xdr:rowOff>wide</xdr:rowOff>", "<xdr:rowOff>0</xdr:rowOff>",
       "<rowOff> in /xl/drawings/drawing1.xml holds \"wide\""},
  };
  const auto edited = [&](const std::string& from, const std::string& to) {
    return xlsxtest::EditedPackage(file, {{"xl/drawings/drawing1.xml", from, to}});
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bad);
    std::string zero;
    {
      TXlsFile xls;
      xls.OpenBytes(edited(c.From, c.Zero));
      zero = FirstAnchor(xls);
    }
    for (const bool tolerant : {true, false}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      TXlsxDrawingTrace trace;
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      xls.OpenBytes(edited(c.From, c.Bad));
      if (!tolerant) {
        EXPECT_EQ(DrawnObjects(xls), "blue:1* red again:2* group:3[green:4* grey:5* :6]");
        EXPECT_TRUE(trace.Has(u"A drawing object is left out"));
        continue;
      }
      EXPECT_EQ(DrawnObjects(xls), kept);
      EXPECT_EQ(FirstAnchor(xls), zero);
      EXPECT_TRUE(trace.Has(rtl::Utf8ToUtf16(c.Traced)));
      EXPECT_EQ(trace.Messages.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace workbook
