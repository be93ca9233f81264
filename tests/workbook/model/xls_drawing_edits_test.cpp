// Changing the drawing objects of an .xls through the workbook interface: names, texts and picture
// settings of objects read from the file, the settings and OBJ of a picture added, scroll bars whose
// values are put in order when written, the turn of a comment's text, and controls added to a sheet
// whose drawing came from an xlsx package.
#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <string>
#include <vector>

#include "tests/workbook/cells/fixed_font_measuring.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/model/comment_properties.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/object_formula_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;

namespace {

std::string XlsDrawingEditsFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

// The OBJ of the shape that holds the top-level object (1-based) of the active sheet.
TMsObj* ObjOf(TXlsFile& xls, int32_t objectIndex) {
  TSheet& sheet = workbook::TXlsFileInternals::Workbook(xls).Sheet(xls.GetActiveSheet() - 1);
  IDrawingShape* shape = sheet.DrawingObjects->Object(objectIndex - 1);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape->EscherContainer());
  TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
  return cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
}

// The text box of the shape that holds the top-level object.
TEscherClientTextBoxRecord* TextBoxOf(TXlsFile& xls, int32_t objectIndex) {
  TSheet& sheet = workbook::TXlsFileInternals::Workbook(xls).Sheet(xls.GetActiveSheet() - 1);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(
      sheet.DrawingObjects->Object(objectIndex - 1)->EscherContainer());
  for (int32_t i = 0; sp && i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i))) return box;
  return nullptr;
}

// The OBJ as written and read again.
std::unique_ptr<TMsObj> Written(const TMsObj& obj) {
  return std::make_unique<TMsObj>(TObjRecord::CreateFromBiff8(obj.Obj().ToBiff8()));
}

std::vector<uint8_t> RedPng() {
  std::vector<uint8_t> b;
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  int32_t type = 9;
  xls.GetImageData(1, u"", type, b);
  return b;
}

}  // namespace

// Names, descriptions and texts of objects read from an .xls change in place; the picture list and
// the other objects stay as they were.
TEST(XlsDrawingEdits, NamesDescriptionsAndTextsOfObjectsReadFromAFile) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const int32_t objects = xls.GetObjectCount();
  const int32_t picture = xls.ObjectIndexOfImage(1);
  xls.SetObjectName(picture, u"", u"Renamed");
  EXPECT_EQ(xls.GetObjectName(picture), u"Renamed");
  EXPECT_EQ(xls.ObjectPathFromName(u"Renamed"), u"@Renamed");

  IImageProperties p = xls.GetImageProperties(2);
  ASSERT_TRUE(p);
  auto changed = std::make_shared<TImageProperties>(*p);
  changed->ShapeName = u"Second";
  changed->Description = u"A blue picture";
  xls.SetImageProperties(2, changed);
  EXPECT_EQ(xls.GetImageName(2), u"Second");
  EXPECT_EQ(xls.GetImageProperties(2)->Description, u"A blue picture");
  EXPECT_TRUE(xls.GetImageProperties(2)->Anchor.Equals(p->Anchor));

  // The rectangle of the group takes a text, then a rich one.
  const std::u16string rectangle = u"\\6\\3";
  xls.SetObjectText(6, rectangle, u"plain");
  EXPECT_EQ(xls.GetObjectText(6, rectangle).Text(), u"plain");
  TWbFont bold = TWbFont::CreateDefault();
  bold.Style = TWbFontStyle::Bold;
  xls.SetObjectRichText(6, rectangle, TRichString::CreateWithRuns(u"rich", {TRTFRun::Create(1, bold)}));
  const TRichString rich = xls.GetObjectText(6, rectangle);
  EXPECT_EQ(rich.Text(), u"rich");
  ASSERT_GE(rich.RunCount(), 1);
  EXPECT_TRUE(rich.GetRun(rich.RunCount() - 1).Font.Style & TWbFontStyle::Bold);

  EXPECT_EQ(xls.GetObjectCount(), objects);
  EXPECT_EQ(xls.GetImageCount(), 5);
  EXPECT_EQ(xls.GetCommentTextAt(1, 1).Text(), u"alpha");
}

// A picture added keeps its colour settings, and its OBJ is the picture's: common data, clipboard
// format, picture options, end.
TEST(XlsDrawingEdits, APictureAddedKeepsItsSettingsAndThePictureObj) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 2, 0, 34, 0, 4, 0);
  IImageProperties p = TImageProperties::CreateImageProperties(at, u"", u"Tuned");
  p->Brightness = 12345;
  p->Contrast = 70000;
  p->Gamma = 3;
  p->TransparentColor = 0x00FF00;
  xls.AddImage(RedPng(), 3, p);
  const int32_t index = xls.GetImageCount();
  const IImageProperties back = xls.GetImageProperties(index);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Brightness, 12345);
  EXPECT_EQ(back->Contrast, 70000);
  EXPECT_EQ(back->Gamma, 3);
  EXPECT_EQ(back->TransparentColor, 0x00FF00);
  TMsObj* obj = ObjOf(xls, xls.ObjectIndexOfImage(index));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Obj().SubrecordIds(), (std::vector<int32_t>{0x15, 0x07, 0x08, 0x00}));
  EXPECT_TRUE(obj->GetAutoPict());
}

// A picture goes onto a sheet that has no drawing yet (a new workbook of either version, an opened
// sheet without objects): the sheet gets its drawing, the picture its shape.
TEST(XlsDrawingEdits, APictureAddedToASheetWithoutADrawing) {
  const std::vector<uint8_t> png = RedPng();
  struct Case {
    const char* What;
    std::function<void(TXlsFile&)> Open;
  };
  const Case cases[] = {
      {"new workbook", [](TXlsFile& x) { x.NewFile(1); }},
      {"new xlsx workbook", [](TXlsFile& x) { x.NewFile(2, TExcelFileFormat::v2007); }},
      {"five_sheets.xls", [](TXlsFile& x) { x.Open(XlsDrawingEditsFixture("five_sheets.xls")); }},
      {"five_sheets.xlsx", [](TXlsFile& x) { x.Open(XlsDrawingEditsFixture("five_sheets.xlsx")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TXlsFile xls;
    c.Open(xls);
    xls.SetActiveSheet(1);
    ASSERT_EQ(xls.GetObjectCount(), 0);
    const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 3, 0, 2, 0, 6, 0, 4, 0);
    xls.AddImage(png, 3, TImageProperties::CreateImageProperties(at, u"", u"First"));
    ASSERT_EQ(xls.GetImageCount(), 1);
    EXPECT_EQ(xls.GetObjectCount(), 1);
    EXPECT_EQ(xls.GetImageName(1), u"First");
    int32_t type = 9;
    std::vector<uint8_t> bytes;
    xls.GetImageData(1, u"", type, bytes);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(bytes, png);
    const TClientAnchor back = xls.GetObjectAnchor(1);
    EXPECT_EQ((std::vector<int32_t>{back.Row1, back.Col1, back.Row2, back.Col2}),
              (std::vector<int32_t>{3, 2, 6, 4}));
    // A second picture and a shape join the same drawing.
    xls.AddImage(png, 3, TImageProperties::CreateImageProperties(at, u"", u"Second"));
    IShapeProperties box = TShapeProperties::CreateShapeProperties();
    box->ShapeType = 1;
    box->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 8, 0, 2, 0, 9, 0, 3, 0);
    box->ShapeOptions = CreateShapeOptionList();
    xls.AddAutoShape(box);
    EXPECT_EQ(xls.GetImageCount(), 2);
    EXPECT_EQ(xls.GetObjectCount(), 3);
    EXPECT_EQ(xls.ObjectPathFromName(u"Second"), u"@Second");
  }
}

// What a picture's properties answer: the object's flags and picture options from its OBJ; from its
// property table the alternative text (the file name without one), the resize and aspect locks and
// the colour modes, each counted only where its use bit says it is given.
TEST(XlsDrawingEdits, PicturePropertiesComeFromTheObjAndThePropertyTable) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 2, 0, 34, 0, 4, 0);
  IImageProperties given = TImageProperties::CreateImageProperties(at, u"red.png", u"Settings");
  given->Lock = false;
  given->Print = false;
  given->Published = true;
  given->Disabled = true;
  given->DefaultSize = true;
  given->AutoPict = false;
  given->PreferRelativeResize = false;
  given->LockAspectRatio = false;
  xls.AddImage(RedPng(), 3, given);
  const int32_t index = xls.GetImageCount();
  const int32_t object = xls.ObjectIndexOfImage(index);
  TMsObj* obj = ObjOf(xls, object);
  ASSERT_NE(obj, nullptr);
  obj->SetObjFlag(TMsObj::FlagAutoFill, !obj->GetAutoFill());
  obj->SetObjFlag(TMsObj::FlagAutoLine, !obj->GetAutoLine());
  const bool autoFill = obj->GetAutoFill(), autoLine = obj->GetAutoLine();

  IImageProperties p = xls.GetImageProperties(index);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Lock);
  EXPECT_FALSE(p->Print);
  EXPECT_TRUE(p->Published);
  EXPECT_TRUE(p->Disabled);
  EXPECT_TRUE(p->DefaultSize);
  EXPECT_FALSE(p->AutoPict);
  EXPECT_EQ(p->AutoFill, autoFill);
  EXPECT_EQ(p->AutoLine, autoLine);
  EXPECT_FALSE(p->PreferRelativeResize);
  EXPECT_FALSE(p->LockAspectRatio);
  EXPECT_EQ(p->Description, u"red.png");
  // Given back unchanged, the file name does not become the alternative text.
  xls.SetImageProperties(index, p);
  EXPECT_EQ(xls.GetObjectProperties(object, u"", true)->ShapeOptions->GetString(0x0381, u"-"), u"-");
  const std::u16string alt = u"A red square";
  xls.SetObjectStringOption(object, u"", 0x0381, &alt);
  EXPECT_EQ(xls.GetImageProperties(index)->Description, u"A red square");

  // The colour modes: bi-level (bit 1) and greyscale (bit 2) only with their use bits (17 and 18).
  struct Case {
    int32_t Flags;
    bool BiLevel, Grayscale;
  };
  for (const Case& c : {Case{0x0006, false, false}, Case{0x20006, true, false}, Case{0x40006, false, true},
                        Case{0x60006, true, true}, Case{0x60000, false, false}}) {
    xls.SetObjectIntOption(object, u"", 0x013F, c.Flags);
    p = xls.GetImageProperties(index);
    EXPECT_EQ(p->BiLevel, c.BiLevel) << std::hex << c.Flags;
    EXPECT_EQ(p->Grayscale, c.Grayscale) << std::hex << c.Flags;
  }
  // A picture read from the file answers the flags its OBJ holds: locked and printed.
  p = xls.GetImageProperties(1);
  EXPECT_TRUE(p->Lock);
  EXPECT_TRUE(p->Print);
}

// The picture that fills a shape, asked through its shape properties with the workbook as the source
// of pictures, is the one the workbook gives for the fill picture of that number.
TEST(XlsDrawingEdits, AShapesFillPictureComesFromTheWorkbook) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const std::vector<uint8_t> png = RedPng();
  IShapeProperties box = TShapeProperties::CreateShapeProperties();
  box->ShapeType = 1;
  box->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 6, 0, 32, 0, 8, 0);
  box->ShapeOptions = CreateShapeOptionList();
  box->ShapeFill = TShapeFill::CreateShapeFill(
      true, TBlipFill::CreateFillStyle(0, true, TBlip::CreateBlip(0, png, u"", u"image/png"), std::nullopt,
                                       nullptr));
  const int32_t object = xls.AddAutoShape(box);
  const IShapeProperties back = xls.GetObjectProperties(object, u"", true);
  ASSERT_TRUE(back && back->ShapeOptions);
  const TShapeOptionValue reference = back->ShapeOptions->GetValue(0x0186);
  ASSERT_TRUE(reference.IsPictureReference());
  double width = -1, height = -1;
  const TBytes fill = back->GetFillPicture(&xls, width, height);
  EXPECT_EQ(fill, png);
  int32_t type = 9;
  std::vector<uint8_t> expected;
  xls.GetImageData(static_cast<int32_t>(reference.AsNumber()), u"", type, expected, false, true, true);
  EXPECT_EQ(fill, expected);
  EXPECT_EQ(back->ShapeOptions->GetPictureBytes(&xls, u"", 0x0186), png);
  // A picture of the sheet answers its own picture by its number in the same list.
  const IShapeProperties picture = xls.GetObjectProperties(xls.ObjectIndexOfImage(1), u"", true);
  ASSERT_TRUE(picture && picture->ShapeOptions);
  const TShapeOptionValue own = picture->ShapeOptions->GetValue(0x0104);
  ASSERT_TRUE(own.IsPictureReference());
  xls.GetImageData(1, u"", type, expected);
  EXPECT_EQ(picture->ShapeOptions->GetPictureBytes(&xls, u"", 0x0104), expected);
}

// A scroll bar's values are put in order when it is written: a maximum below the minimum becomes the
// minimum, a value past the maximum the maximum, a minimum past 32767 becomes 0; the value a control
// without linked cell reports is put in order the same way.
TEST(XlsDrawingEdits, ScrollBarValuesArePutInOrderWhenWritten) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 40, 0, 2, 0, 41, 0, 3, 0);
  struct Case {
    int32_t Min, Max, Value;
    int32_t WrittenMin, WrittenMax, WrittenValue;
  };
  for (const Case& c :
       {Case{10, 5, 50, 10, 10, 10}, Case{40000, 20, 50, 0, 20, 20}, Case{0, 100, 7, 0, 100, 7}}) {
    SCOPED_TRACE(c.Min);
    TSpinProperties spin = TSpinProperties::CreateDefault();
    spin.Min = c.Min;
    spin.Max = c.Max;
    const int32_t index = xls.AddScrollBar(at, u"", TCellAddress(), spin);
    xls.SetSpinValue(index, u"", c.Value);
    EXPECT_EQ(xls.GetSpinValue(index), c.WrittenValue);
    const std::unique_ptr<TMsObj> written = Written(*ObjOf(xls, index));
    const TSpinProperties back = written->GetScrollProperties();
    EXPECT_EQ(back.Min, c.WrittenMin);
    EXPECT_EQ(back.Max, c.WrittenMax);
    EXPECT_EQ(written->GetScrollValue(), c.WrittenValue);
  }
}

// The turn of a comment's text is stored with the text object's own codes and read back as given.
TEST(XlsDrawingEdits, TheTurnOfACommentsTextKeepsItsMeaning) {
  tess_test::TFixedMeasuringInstalled measuring;
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  struct Case {
    TTextRotation Rotation;
    int32_t Stored;
  };
  int32_t row = 40;
  for (const Case& c : {Case{TTextRotation::None, 0}, Case{TTextRotation::Rotated90Ccw, 2},
                        Case{TTextRotation::Rotated90Cw, 3}, Case{TTextRotation::Vertical, 1}}) {
    SCOPED_TRACE(static_cast<int32_t>(c.Rotation));
    ++row;
    ICommentProperties box = TCommentProperties::CreateStandard(row, 2, xls);
    box->TextProperties->TextRotation = c.Rotation;
    xls.SetComment(row, 2, TRichString::Create(u"turned"), u"Tess", box);
    const int32_t object = xls.GetObjectCount();
    TEscherClientTextBoxRecord* text = TextBoxOf(xls, object);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->Txo(), nullptr);
    EXPECT_EQ(text->Txo()->Rotation, c.Stored);
    EXPECT_EQ(text->GetTextRotation(), static_cast<int32_t>(c.Rotation));
    const ICommentProperties read = xls.GetCommentPropertiesAt(row, 2);
    ASSERT_TRUE(read);
    ASSERT_NE(read->GetTextProperties(), nullptr);
    EXPECT_EQ(read->GetTextProperties()->TextRotation, c.Rotation);
  }
}

// Controls go into the escher drawing of a sheet whose objects came from an xlsx drawing part, after
// the objects read.
TEST(XlsDrawingEdits, ControlsAreAddedToASheetDrawnInAnXlsxPart) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("objects.xlsx"));
  const int32_t objects = xls.GetObjectCount();
  ASSERT_GT(objects, 0);
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 20, 0, 2, 0, 21, 0, 4, 0);
  const int32_t check =
      xls.AddCheckbox(at, TRichString::Create(u"Tick"), TCheckboxState::Checked, TCellAddress(), u"Tick");
  EXPECT_EQ(check, objects + 1);
  EXPECT_EQ(xls.GetObjectCount(), objects + 1);
  EXPECT_EQ(xls.GetObjectType(check), 11);
  EXPECT_EQ(xls.GetObjectName(check), u"Tick");
  EXPECT_EQ(xls.GetCheckboxState(check), TCheckboxState::Checked);
  EXPECT_EQ(xls.GetObjectText(check).Text(), u"Tick");
  const int32_t spinner =
      xls.AddSpinner(at, u"Spin", TCellAddress::Create(1, 1), TSpinProperties::CreateDefault());
  EXPECT_EQ(spinner, objects + 2);
  xls.SetSpinValue(spinner, u"", 42);
  EXPECT_EQ(xls.GetSpinValue(spinner), 42);
  EXPECT_EQ(xls.GetObjectLinkedCell(spinner).ToA1Text(), u"A1");
  // The pictures read are still there.
  EXPECT_EQ(xls.GetImageCount(), 2);
}

// The drawing order: an object sent to the back or brought to the front passes every other one; one
// step changes places with the neighbour; past either end nothing changes.
TEST(XlsDrawingEdits, TheDrawingOrderChangesOnePlaceOrAll) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const auto names = [&xls] {
    std::vector<std::u16string> out;
    for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) out.push_back(xls.GetObjectName(i));
    return out;
  };
  const std::vector<std::u16string> start = names();
  ASSERT_EQ(start.size(), 6u);
  const int32_t last = static_cast<int32_t>(start.size());
  xls.BringObjectForward(last);
  EXPECT_EQ(names(), start);
  xls.SendObjectBackward(1);
  EXPECT_EQ(names(), start);
  xls.BringObjectForward(3);
  std::vector<std::u16string> expected = start;
  std::swap(expected[2], expected[3]);
  EXPECT_EQ(names(), expected);
  xls.BringObjectToFront(1);
  expected.push_back(expected.front());
  expected.erase(expected.begin());
  EXPECT_EQ(names(), expected);
  xls.SendObjectToBack(last);
  expected.insert(expected.begin(), expected.back());
  expected.pop_back();
  EXPECT_EQ(names(), expected);
  // The pictures are numbered in the order they were read; the comments still find their boxes.
  EXPECT_EQ(xls.GetImageCount(), 5);
  EXPECT_EQ(xls.GetCommentTextAt(3, 3).Text(), u"beta");
}

TEST(XlsDrawingEdits, ShapeOptionsOneByOne) {
  // 16.16 fixed point: the integer part in the upper half.
  EXPECT_EQ(TXlsFile::FixedOptionValue(1.5), 98304);
  EXPECT_EQ(TXlsFile::FixedOptionValue(-1.5), -98304);
  EXPECT_EQ(TXlsFile::FixedOptionValue(0.25), 16384);
  EXPECT_THROW(TXlsFile::FixedOptionValue(1e10), ERangeError);

  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const int32_t picture = xls.ObjectIndexOfImage(1);
  TSheet& sheet = workbook::TXlsFileInternals::Workbook(xls).Sheet(0);
  auto* sp =
      dynamic_cast<TEscherSpContainerRecord*>(sheet.DrawingObjects->Object(picture - 1)->EscherContainer());
  ASSERT_NE(sp, nullptr);
  ASSERT_NE(sp->Opt, nullptr);
  TEscherOPTRecord& opt = *sp->Opt;
  // A bit cleared still says it is set explicitly.
  xls.SetObjectBoolOptionBit(picture, u"", 0x01BF, 4, false);
  EXPECT_EQ(static_cast<uint32_t>(opt.GetValue(0x01BF, 0)) & 0x00100010u, 0x00100000u);
  xls.SetObjectBoolOptionBit(picture, u"", 0x01BF, 4, true);
  EXPECT_EQ(static_cast<uint32_t>(opt.GetValue(0x01BF, 0)) & 0x00100010u, 0x00100010u);
  // A boolean option by its own id: fLine (0x01FC) is bit 3 of 0x01FF.
  xls.SetObjectBoolOption(picture, u"", 0x01FC, true);
  EXPECT_EQ(static_cast<uint32_t>(opt.GetValue(0x01FF, 0)) & 0x00080008u, 0x00080008u);
  xls.SetObjectIntOption(picture, u"", 0x0181, 0x0000FF);
  EXPECT_EQ(opt.GetValue(0x0181, 0), 0x0000FF);
  xls.SetObjectFixedOption(picture, u"", 4, 1.5);
  EXPECT_EQ(opt.GetValue(4, 0), 98304);
  const std::u16string tip = u"A tip";
  xls.SetObjectStringOption(picture, u"", 0x0381, &tip);
  EXPECT_EQ(xls.GetImageProperties(1)->Description, u"A tip");
  xls.SetObjectStringOption(picture, u"", 0x0381, nullptr);
  EXPECT_FALSE(opt.HasProperty(0x0381));
  TDrawingHyperlink link;
  link.Target = u"https://example.com/";
  link.Tooltip = u"Example";
  xls.SetObjectHyperlinkOption(picture, u"", 898, link);
  // The property holds the link as HLINK data, the tool-tip goes beside the table.
  opt.Hyperlink = TDrawingHyperlink();
  const TDrawingHyperlink read = opt.GetHyperlink(u"");
  EXPECT_EQ(read.Target, link.Target);
  EXPECT_EQ(read.Tooltip, u"Example");
  xls.SetObjectHyperlinkOption(picture, u"", 898, TDrawingHyperlink());
  EXPECT_FALSE(opt.HasProperty(898));
  EXPECT_TRUE(opt.GetHyperlink(u"").IsEmpty());
}

// The shape properties of a group and its members: every anchor that has a value 1-based, the members
// found by their shape ids too.
TEST(XlsDrawingEdits, ObjectPropertiesOfAGroupAndItsMembers) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const IShapeProperties group = xls.GetObjectProperties(6, u"", true);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->Anchor.Row1, xls.GetObjectAnchor(6).Row1);
  ASSERT_GE(group->GetChildCount(), 3);
  const IShapeProperties& member = group->GetChild(2);
  const IShapeProperties byId = xls.GetObjectPropertiesByShapeId(member->ShapeId, false);
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->ShapeId, member->ShapeId);
  EXPECT_EQ(byId->ObjectPath, member->ObjectPath);
  EXPECT_EQ(xls.GetObjectPropertiesByShapeId(99999, false), nullptr);
}

// A text box linked to a cell shows the cell's text; a picture takes the formula as its picture
// formula.
TEST(XlsDrawingEdits, TextFormulasLinkTextsAndPictures) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  xls.SetCellValue(1, 10, TCellValue::FromString(u"linked"));
  const std::u16string rectangle = u"\\6\\3";
  xls.SetObjectTextFormula(6, rectangle, u"$J$1");
  EXPECT_EQ(xls.GetObjectTextFormula(6, rectangle), u"$J$1");
  EXPECT_EQ(xls.GetObjectText(6, rectangle).Text(), u"linked");
  const int32_t picture = xls.ObjectIndexOfImage(1);
  xls.SetObjectTextFormula(picture, u"", u"$A$1:$B$2");
  EXPECT_EQ(xls.GetObjectTextFormula(picture, u""), u"$A$1:$B$2");
  EXPECT_TRUE(workbook::TXlsFileInternals::Workbook(xls)
                  .Sheet(0)
                  .DrawingObjects->Object(picture - 1)
                  ->IsLinkedToRange());
}

// A picture formula naming cells links the picture to them: the interface says so and the property
// table names the cells and the formula; the formula of a DDE link or of a control shows no cells.
TEST(XlsDrawingEdits, LinkedPicturesNameTheirCellsUnlessTheFormulaIsADdeLinkOrAControl) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const int32_t picture = xls.ObjectIndexOfImage(1);
  EXPECT_FALSE(xls.GetImageProperties(1)->HasLinkedRange);
  xls.SetObjectTextFormula(picture, u"", u"$B$2:$C$4");
  EXPECT_TRUE(xls.GetImageProperties(1)->HasLinkedRange);
  TMsObj* obj = ObjOf(xls, picture);
  ASSERT_NE(obj, nullptr);
  TSheet& sheet = workbook::TXlsFileInternals::Workbook(xls).Sheet(0);
  auto* sp =
      dynamic_cast<TEscherSpContainerRecord*>(sheet.DrawingObjects->Object(picture - 1)->EscherContainer());
  ASSERT_TRUE(sp && sp->Opt);
  const TWorkbookObjectFormulas formulas(workbook::TXlsFileInternals::Workbook(xls));
  std::u16string on = u"unset";
  const TXlsCellRange range = sp->Opt->GetLinkedRange(formulas, &on);
  EXPECT_FALSE(range.IsNull());
  EXPECT_EQ(range.Top, 2);
  EXPECT_EQ(range.Left, 2);
  EXPECT_EQ(range.Bottom, 4);
  EXPECT_EQ(range.Right, 3);
  EXPECT_EQ(on, u"");  // the picture's own sheet
  EXPECT_EQ(sp->Opt->GetLinkFormulaText(formulas), u"$B$2:$C$4");

  // The picture options the flags live in (this picture has none yet): ft, cb, no flag set.
  TObjSubrecord options;
  options.Id = ObjFt::PioGrbit;
  options.Bytes = {0x08, 0x00, 0x02, 0x00, 0x00, 0x00};
  ASSERT_TRUE(obj->Obj().AddSubrecord(options));
  EXPECT_EQ(sp->Opt->GetLinkFormulaText(formulas), u"$B$2:$C$4");
  for (const int32_t flag : {0x0002, 0x0010}) {  // a DDE link, a control
    SCOPED_TRACE(flag);
    obj->Obj().SetPioFlag(flag, true);
    EXPECT_TRUE(sp->Opt->GetLinkedRange(formulas).IsNull());
    EXPECT_EQ(sp->Opt->GetLinkFormulaText(formulas), u"");
    EXPECT_EQ(xls.GetObjectTextFormula(picture, u""), u"");
    obj->Obj().SetPioFlag(flag, false);
  }
  EXPECT_EQ(xls.GetObjectTextFormula(picture, u""), u"$B$2:$C$4");
}

// The background picture: given bytes keep their type; none takes it away; a sheet without one gives
// empty bytes of type 9.
TEST(XlsDrawingEdits, BackgroundPictureSetReadAndRemoved) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  int32_t type = -1;
  EXPECT_TRUE(xls.GetBackgroundImage(type).empty());
  EXPECT_EQ(type, 9);
  const std::vector<uint8_t> png = RedPng();
  xls.SetBackgroundImage(png);
  EXPECT_EQ(xls.GetBackgroundImage(type), png);
  EXPECT_EQ(type, 3);
  xls.SetBackgroundImage({});
  EXPECT_TRUE(xls.GetBackgroundImage(type).empty());
  EXPECT_EQ(type, 9);
}

// A PNG with its SVG form: the bitmap by default, the SVG when asked.
TEST(XlsDrawingEdits, APictureWithItsSvgForm) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const std::string svgText = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const std::vector<uint8_t> svg(svgText.begin(), svgText.end());
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 2, 0, 34, 0, 4, 0);
  xls.AddImageWithSvg(RedPng(), TImageProperties::CreateImageProperties(at, u"", u"Vector"), svg);
  const int32_t index = xls.GetImageCount();
  EXPECT_TRUE(xls.ImageHasSvg(index));
  EXPECT_FALSE(xls.ImageHasSvg(1));
  int32_t type = 9;
  std::vector<uint8_t> bytes;
  xls.GetImageData(index, u"", type, bytes);
  EXPECT_EQ(type, 3);
  xls.GetImageData(index, u"", type, bytes, false, false, false, true);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(bytes, svg);
}

// An autoshape made of shape properties, and an object rebuilt from them; properties without shape
// options are refused.
TEST(XlsDrawingEdits, ObjectsAddedAndRebuiltFromShapeProperties) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const int32_t before = xls.GetObjectCount();
  IShapeProperties shape = TShapeProperties::CreateShapeProperties();
  shape->ShapeType = 1;
  shape->ShapeName = u"Box";
  shape->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 6, 0, 32, 0, 8, 0);
  shape->ShapeOptions = CreateShapeOptionList();
  const int32_t added = xls.AddAutoShape(shape);
  EXPECT_EQ(added, before + 1);
  EXPECT_EQ(xls.GetObjectCount(), before + 1);
  EXPECT_EQ(xls.GetObjectName(added), u"Box");
  EXPECT_EQ(xls.GetObjectType(added), 30);
  EXPECT_EQ(xls.GetObjectAnchor(added).Row1, 30);
  shape->ShapeName = u"Renamed box";
  xls.SetObjectProperties(added, u"", shape, false);
  EXPECT_EQ(xls.GetObjectName(added), u"Renamed box");
  shape->ShapeOptions = nullptr;
  try {
    xls.AddAutoShape(shape);
    ADD_FAILURE();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 171);
  }
  try {
    xls.AddAutoShape(nullptr);
    ADD_FAILURE();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 171);
  }
}

// Header and footer pictures taken from another workbook land at the same places.
TEST(XlsDrawingEdits, HeaderAndFooterPicturesOfAnotherWorkbook) {
  TXlsFile source;
  source.Open(XlsDrawingEditsFixture("golden.xls"));
  const std::vector<uint8_t> png = RedPng();
  source.SetHeaderFooterImage(0, 1, png, TXlsImgType::Png, 40, 20);
  source.SetHeaderFooterImage(2, 5, png, TXlsImgType::Png, 30, 10);
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  xls.CopyHeaderFooterImages(source, source.GetActiveSheet() - 1);
  for (const auto& [kind, section] : {std::pair{0, 1}, std::pair{2, 5}}) {
    TBytes bytes;
    TXlsImgType type = TXlsImgType::Unknown;
    ASSERT_TRUE(xls.GetHeaderFooterImage(kind, section, bytes, type)) << kind << section;
    EXPECT_EQ(bytes, png);
  }
  TBytes none;
  TXlsImgType type = TXlsImgType::Unknown;
  EXPECT_FALSE(xls.GetHeaderFooterImage(0, 0, none, type));
}

// Spin settings through the interface: spinners and scroll bars take all of them, list boxes all but
// the minimum and maximum, other objects none; a value set goes into the control and its linked cell.
TEST(XlsDrawingEdits, SpinSettingsAndValuesOfControls) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 40, 0, 2, 0, 44, 0, 3, 0);
  const int32_t spinner =
      xls.AddSpinner(at, u"Spin", TCellAddress::Create(40, 6), TSpinProperties::CreateEmpty());
  const int32_t list =
      xls.AddListBox(at, u"List", TCellAddress(), TCellAddressRange(), TListBoxSelectionType::Single, 0);
  const TSpinProperties wanted{5, 50, 5, 10, true, 20};
  xls.SetObjectSpinProperties(spinner, u"", wanted);
  EXPECT_EQ(xls.GetObjectSpinProperties(spinner), wanted);
  const TSpinProperties listBefore = xls.GetObjectSpinProperties(list);
  // A list box's page: the lines of 193 twips its four rows show.
  int32_t twips = 0;
  for (int32_t row = 40; row < 44; ++row) twips += xls.GetRowHeight(row);
  ASSERT_GT(twips, 193 * 2);
  EXPECT_EQ(listBefore.Page, twips / 193);
  xls.SetObjectSpinProperties(list, u"", wanted);
  const TSpinProperties listAfter = xls.GetObjectSpinProperties(list);
  EXPECT_EQ(listAfter.Min, listBefore.Min);
  EXPECT_EQ(listAfter.Max, listBefore.Max);
  EXPECT_EQ(listAfter.Increment, 5);
  EXPECT_EQ(listAfter.Page, 10);
  EXPECT_TRUE(listAfter.Horizontal);
  EXPECT_EQ(listAfter.Width, 20);
  // Empty settings change nothing.
  xls.SetObjectSpinProperties(spinner, u"", TSpinProperties::CreateEmpty());
  EXPECT_EQ(xls.GetObjectSpinProperties(spinner), wanted);
  xls.SetSpinValue(spinner, u"", 30);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 40, 6, xf).AsNumber(), 30);
  EXPECT_EQ(xls.GetSpinValue(spinner), 30);
  EXPECT_EQ(ObjOf(xls, spinner)->GetScrollValue(), 30);
}

// The drawing group of the sheets' drawings lives while one sheet draws: a second sheet that draws
// keeps it when the first goes, and when the last sheet that draws is deleted the group is emptied (no
// picture store or Dgg is saved for a workbook without drawings).
TEST(XlsDrawingEdits, TheDrawingGroupGoesWithTheLastSheetThatDraws) {
  TXlsFile xls;
  xls.Open(XlsDrawingEditsFixture("drawing.xls"));
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  // A copy of the sheet that draws, and an empty sheet after both.
  book.InsertSheets(false, 0, 1, 1, nullptr, TExcelFileFormat::v2016);
  book.InsertSheets(false, -1, 2, 1, nullptr, TExcelFileFormat::v2016);
  ASSERT_EQ(book.SheetCount(), 3);
  ASSERT_NE(book.Globals->DrawingGroups, nullptr);
  const TDrawingGroup& group = book.Globals->DrawingGroups->Sheets;
  ASSERT_NE(group.Root(), nullptr);
  const int32_t pictures = group.PictureCount();
  ASSERT_GT(pictures, 0);
  book.DeleteSheets(0, 1);
  ASSERT_NE(group.Root(), nullptr);
  EXPECT_EQ(group.PictureCount(), pictures);
  EXPECT_FALSE(group.SaveToRecords().empty());
  book.DeleteSheets(0, 1);
  EXPECT_EQ(group.Root(), nullptr);
  EXPECT_TRUE(group.SaveToRecords().empty());
}
