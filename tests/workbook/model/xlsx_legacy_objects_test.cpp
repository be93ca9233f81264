// The objects of xlsx legacy (VML) drawings through the workbook interface: form controls counted,
// named and read like the drawing parts' objects (the project's fixtures and a file LibreOffice wrote),
// and what a shape says of its look, its alternative text and its flags kept on its object; picture
// shapes that stand for an ActiveX control or show a range of cells become objects too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/file_bytes.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/theme_format_scheme.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

std::string Notes(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/" + name;
}

std::vector<int32_t> ObjectTypes(TXlsFile& xls) {
  std::vector<int32_t> types;
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) types.push_back(xls.GetObjectType(i));
  return types;
}

TEST(XlsxLegacyObjects, FormControlsOfLegacyDrawingsAreObjectsOfTheSheet) {
  struct Case {
    const char* File;
    std::vector<int32_t> Types;  // in object order
  };
  // 30: a shape of a drawing part.
  const Case cases[] = {
      {"notes.xlsx", {7}},               // the button; the notes' boxes are no objects of their own
      {"notes-checkbox.xlsx", {7, 11}},  // and the check box added by hand
      {"notes-loose.xlsx", {7}},         // the button's text as Excel's loose HTML
      // LibreOffice: its option button and list box are plain shapes of the drawing part, then the
      // check box and the button (each from its legacy shape, its control properties and its
      // DrawingML shape, made once).
      {"lo-controls.xlsx", {30, 30, 11, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    xls.Open(Notes(c.File));
    xls.SetActiveSheet(1);
    EXPECT_EQ(ObjectTypes(xls), c.Types);
  }
}

// A button whose text is the loose HTML Excel writes ("<br>" never closed, a value without quotes, an
// entity of HTML) keeps its text, lines and bold run; a legacy drawing that still cannot be read is
// traced by its part's name, and the notes keep their texts without its boxes.
TEST(XlsxLegacyObjects, LooseTextBoxesReadAndUnreadableDrawingsAreTraced) {
  std::vector<std::u16string> unreadable;
  const xlsxtest::TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
    if (const auto* part = dynamic_cast<const TXlsxUnreadablePartError*>(&info))
      unreadable.push_back(part->PartName);
  });
  TXlsFile loose;
  loose.Open(Notes("notes-loose.xlsx"));
  loose.SetActiveSheet(1);
  ASSERT_EQ(loose.GetObjectCount(), 1);
  const TRichString text = loose.GetObjectText(1);
  // The HTML's line breaks end the lines, the blank after each goes as HTML has it, the entity is a
  // space.
  EXPECT_EQ(text.Text(), u"Multi\nLine\nText ");
  ASSERT_GE(text.RunCount(), 1);
  EXPECT_NE(text.GetRun(text.RunCount() - 1).Font.Style & TWbFontStyle::Bold, 0);
  EXPECT_TRUE(unreadable.empty());

  TXlsFile bad;
  bad.Open(Notes("notes-badvml.xlsx"));
  bad.SetActiveSheet(1);
  EXPECT_EQ(bad.GetObjectCount(), 0);
  EXPECT_EQ(bad.GetCommentText(3, 1).Text(), u"Hi there");
  EXPECT_EQ(unreadable, std::vector<std::u16string>{u"/xl/drawings/vmlDrawing1.vml"});
}

TEST(XlsxLegacyObjects, ControlsAnswerTheObjectQueries) {
  TXlsFile xls;
  xls.Open(Notes("notes-checkbox.xlsx"));
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetObjectCount(), 2);
  // "[0]!Greet": the macro Greet of this workbook.
  EXPECT_EQ(xls.GetObjectMacroName(1), u"Greet");
  EXPECT_EQ(xls.GetObjectText(1).Text(), u"Go");
  // Anchor 5, 0, 1, 0, 6, 0, 2, 0: F2 to G3, handed out 1-based.
  const TClientAnchor button = xls.GetObjectAnchor(1);
  EXPECT_EQ((std::vector<int32_t>{button.Row1, button.Col1, button.Row2, button.Col2}),
            (std::vector<int32_t>{2, 6, 3, 7}));
  EXPECT_EQ(xls.GetCheckboxState(2), TCheckboxState::Checked);
  EXPECT_EQ(xls.GetObjectLinkedCell(2), TCellAddress::CreateWithFlags(1, 1, true, true));
  EXPECT_EQ(xls.GetObjectText(2).Text(), u"Tick me");

  TXlsFile lo;
  lo.Open(Notes("lo-controls.xlsx"));
  lo.SetActiveSheet(1);
  ASSERT_EQ(lo.GetObjectCount(), 4);
  EXPECT_EQ(lo.GetCheckboxState(3), TCheckboxState::Checked);
  const TCellAddress linked = lo.GetObjectLinkedCell(3);
  EXPECT_EQ(linked.Sheet, u"Controls");
  EXPECT_EQ((std::vector<int32_t>{linked.Row, linked.Col}), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(lo.GetObjectText(4).Text(), u"Go");
}

// A legacy drawing beside a DrawingML drawing: the drawing part's rectangle first, then, in the order
// of the legacy drawing, a button with its stroke, shadow, alternative text and flags, two option
// buttons of one group (the second hidden), an ActiveX control shown as its picture, a picture of a range of
// cells and a plain picture.
class LegacyDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    using xlsxtest::Rel;
    using xlsxtest::Rels;
    const std::string main = xlsxtest::kMainNs;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<v:shapetype id=\"_x0000_t201\" o:spt=\"201\"/>"
        "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\" alt=\"Press to go\" strokecolor=\"#FF0000\" "
        "strokeweight=\"2pt\" stroked=\"t\"><v:stroke dashstyle=\"dash\" endcap=\"round\" "
        "joinstyle=\"bevel\"/>"
        "<v:shadow on=\"t\" color=\"#00FF00\"/><o:lock v:ext=\"edit\" aspectratio=\"t\"/>"
        "<v:textbox style=\"mso-fit-shape-to-text:t\"><div>Go</div></v:textbox>"
        "<x:ClientData ObjectType=\"Button\"><x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor>"
        "<x:FmlaMacro>[0]!Go</x:FmlaMacro></x:ClientData></v:shape>"
        "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t201\"><v:textbox><div>One</div></v:textbox>"
        "<x:ClientData ObjectType=\"Radio\"><x:Anchor>1, 0, 5, 0, 3, 0, 6, "
        "0</x:Anchor><x:Checked>1</x:Checked>"
        "<x:FmlaLink>$A$1</x:FmlaLink></x:ClientData></v:shape>"
        "<v:shape id=\"_x0000_s1027\" type=\"#_x0000_t201\" style=\"position:absolute;visibility:hidden\">"
        "<v:textbox><div>Two</div></v:textbox>"
        "<x:ClientData ObjectType=\"Radio\"><x:Anchor>1, 0, 7, 0, 3, 0, 8, "
        "0</x:Anchor></x:ClientData></v:shape>"
        "<v:shape id=\"_x0000_s1028\"><v:imagedata o:relid=\"rId1\" o:title=\"control\"/>"
        "<x:ClientData ObjectType=\"Pict\"><x:Anchor>5, 0, 1, 0, 7, 0, 3, 0</x:Anchor><x:MapOCX/>"
        "</x:ClientData></v:shape>"
        "<v:shape id=\"_x0000_s1029\" alt=\"Prices\"><v:imagedata o:relid=\"rId1\"/>"
        "<x:ClientData ObjectType=\"Pict\"><x:Anchor>5, 0, 5, 0, 7, 0, 8, 0</x:Anchor><x:Camera/>"
        "<x:FmlaPict>$A$1:$B$3</x:FmlaPict></x:ClientData></v:shape>"
        "<v:shape id=\"_x0000_s1030\"><v:imagedata o:relid=\"rId1\"/>"
        "<x:ClientData ObjectType=\"Pict\"><x:Anchor>9, 0, 1, 0, 10, 0, 2, "
        "0</x:Anchor></x:ClientData></v:shape>"
        "</xml>";
    const std::string drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor>"
        "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0</"
        "xdr:rowOff>"
        "</xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>14</xdr:row><xdr:rowOff>0"
        "</xdr:rowOff></xdr:to><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" "
        "name=\"Box\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
        "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/>"
        "</xdr:twoCellAnchor></xdr:wsDr>";
    const TBytes png = tess_test::ReadFileBytes(Notes("notes.png"));
    bytes_ = xlsxtest::BuildPackage({
        {"[Content_Types].xml",
         xlsxtest::ContentTypes(
             "<Default Extension=\"vml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
             "<Override PartName=\"/xl/drawings/drawing1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>")},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", Rels({{"rId1", rel + "worksheet", "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
             "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><drawing r:id=\"rId1\"/>"
             "<legacyDrawing r:id=\"rId2\"/></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         Rels({{"rId1", rel + "drawing", "../drawings/drawing1.xml"},
               {"rId2", rel + "vmlDrawing", "../drawings/vmlDrawing1.vml"}})},
        {"xl/drawings/drawing1.xml", drawing},
        {"xl/drawings/vmlDrawing1.vml", vml},
        {"xl/drawings/_rels/vmlDrawing1.vml.rels", Rels({{"rId1", rel + "image", "../media/image1.png"}})},
        {"xl/media/image1.png", std::string(png.begin(), png.end())},
    });
    xls_.OpenBytes(bytes_);
    xls_.SetActiveSheet(1);
  }
  TBytes bytes_;
  TXlsFile xls_;
};

TEST_F(LegacyDrawing, TheLegacyObjectsFollowTheDrawingPartsObjects) {
  EXPECT_EQ(ObjectTypes(xls_), (std::vector<int32_t>{30, 7, 12, 12, 8, 8, 8}));
  EXPECT_EQ(xls_.GetObjectName(1), u"Box");
}

TEST_F(LegacyDrawing, AButtonKeepsItsStrokeShadowAltTextAndFlags) {
  const IShapeProperties p = xls_.GetObjectProperties(2, u"", true);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->ShapeLine, nullptr);
  EXPECT_TRUE(p->ShapeLine->GetHasLine());
  EXPECT_EQ(p->ShapeLine->GetWidth(nullptr, 0), 25400);  // 2 pt
  EXPECT_EQ(p->ShapeLine->GetDashing(nullptr), TLineDashing::Dash);
  ASSERT_NE(p->ShapeLine->GetLineStyle(), nullptr);
  EXPECT_EQ(p->ShapeLine->GetLineStyle()->GetLineCap(), std::optional<TLineCap>(TLineCap::Round));
  EXPECT_EQ(p->ShapeLine->GetLineStyle()->GetLineJoin(), std::optional<TLineJoin>(TLineJoin::Bevel));
  ASSERT_NE(p->EffectStyle, nullptr);
  EXPECT_TRUE(p->EffectStyle->HasOuterShadow());
  // The drawing records' properties: line colour (red, R in the low byte), width, end cap and join,
  // shadow on, the alternative text, fit-shape-to-text and the aspect lock.
  ASSERT_NE(p->ShapeOptions, nullptr);
  const TShapeOptionList& o = *p->ShapeOptions;
  EXPECT_EQ(o.GetNumber(0x01C0, -1), 0x0000FF);
  EXPECT_EQ(o.GetNumber(0x01CB, -1), 25400);
  EXPECT_EQ(o.GetNumber(0x01D7, -1), 0);  // round
  EXPECT_EQ(o.GetNumber(0x01D6, -1), 0);  // bevel
  EXPECT_TRUE(o.GetFlagBit(0x023F, false, 1));
  EXPECT_EQ(o.GetString(0x0381, u""), u"Press to go");
  EXPECT_TRUE(o.GetFlagBit(0x00BF, false, 1));
  EXPECT_TRUE(o.GetFlagBit(0x007F, false, 7));
  EXPECT_TRUE(p->Visible);
  // A control without those says none of them; this one's style hides it.
  const IShapeProperties plain = xls_.GetObjectProperties(4, u"", true);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->Visible);
  ASSERT_NE(plain->ShapeOptions, nullptr);
  EXPECT_EQ(plain->ShapeOptions->GetString(0x0381, u""), u"");
  EXPECT_FALSE(plain->ShapeOptions->GetFlagBit(0x023F, false, 1));
}

TEST_F(LegacyDrawing, OptionButtonsOfTheLegacyDrawingFormAGroup) {
  EXPECT_EQ(xls_.GetRadioButtonGroup(3), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(xls_.GetRadioButtonIndex(4), 2);
  EXPECT_TRUE(xls_.GetRadioButtonState(3));
  EXPECT_FALSE(xls_.GetRadioButtonState(4));
  // The group's linked cell is its first button's.
  EXPECT_EQ(xls_.GetObjectLinkedCell(4), TCellAddress::CreateWithFlags(1, 1, true, true));
}

TEST_F(LegacyDrawing, PictureShapesBecomeAnActiveXControlAPictureOfCellsAndAPicture) {
  const IShapeProperties control = xls_.GetObjectProperties(5, u"", false);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->ObjectType, 8);
  // The range the picture of cells shows is its text.
  EXPECT_EQ(xls_.GetObjectText(6).Text(), u"$A$1:$B$3");
  // Each shows the shape's image; the plain picture (J2:K3) too.
  const TBytes png = tess_test::ReadFileBytes(Notes("notes.png"));
  for (int32_t i : {5, 6, 7}) {
    SCOPED_TRACE(i);
    int32_t type = 0;
    std::vector<uint8_t> bytes;
    xls_.GetImageData(i, u"", type, bytes, true);
    EXPECT_EQ(bytes, std::vector<uint8_t>(png.begin(), png.end()));
  }
  const TClientAnchor plain = xls_.GetObjectAnchor(7);
  EXPECT_EQ((std::vector<int32_t>{plain.Row1, plain.Col1}), (std::vector<int32_t>{2, 10}));
}

// A workbook whose only sheet has the legacy drawing alone: no drawing part, no control properties.
TBytes LegacyOnlyPackage(const std::string& shapes) {
  using xlsxtest::Rels;
  const std::string main = xlsxtest::kMainNs;
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shapetype id=\"_x0000_t201\" o:spt=\"201\"/>" +
      shapes + "</xml>";
  return xlsxtest::BuildPackage({
      {"[Content_Types].xml",
       xlsxtest::ContentTypes("<Default Extension=\"vml\" "
                              "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>")},
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels({{"rId1", rel + "worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                                       "<legacyDrawing r:id=\"rId1\"/></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Rels({{"rId1", rel + "vmlDrawing", "../drawings/vmlDrawing1.vml"}})},
      {"xl/drawings/vmlDrawing1.vml", vml},
  });
}

TMsObj* ObjOfObject(TXlsFile& xls, int32_t objectIndex) {
  TSheet& sheet = TXlsFileInternals::Workbook(xls).Sheet(xls.GetActiveSheet() - 1);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(
      sheet.DrawingObjects->Object(objectIndex - 1)->EscherContainer());
  TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
  return cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
}

// Lists the legacy drawing alone describes keep the state it gives: a drop-down its selection and
// lines, a list box the items it has selected; the automatic fill and line flags it states; and each
// is found by the name its shape gives.
TEST(XlsxLegacyObjects, ListsOfTheLegacyDrawingAloneKeepTheirState) {
  const std::string shapes =
      "<v:shape id=\"MyDrop\" o:spid=\"_x0000_s1025\" type=\"#_x0000_t201\">"
      "<x:ClientData ObjectType=\"Drop\"><x:Anchor>1, 0, 1, 0, 3, 0, 2, 0</x:Anchor>"
      "<x:AutoFill>False</x:AutoFill><x:AutoLine>False</x:AutoLine>"
      "<x:FmlaRange>$A$1:$A$5</x:FmlaRange><x:Sel>2</x:Sel><x:DropLines>3</x:DropLines>"
      "<x:DropStyle>Combo</x:DropStyle></x:ClientData></v:shape>"
      "<v:shape id=\"MyList\" o:spid=\"_x0000_s1026\" type=\"#_x0000_t201\">"
      "<x:ClientData ObjectType=\"List\"><x:Anchor>5, 0, 1, 0, 7, 0, 6, 0</x:Anchor>"
      "<x:FmlaRange>$A$1:$A$5</x:FmlaRange><x:SelType>Multi</x:SelType><x:MultiSel>1,3</x:MultiSel>"
      "</x:ClientData></v:shape>";
  TXlsFile xls;
  xls.OpenBytes(LegacyOnlyPackage(shapes));
  xls.SetActiveSheet(1);
  ASSERT_EQ(ObjectTypes(xls), (std::vector<int32_t>{20, 18}));

  EXPECT_EQ(xls.GetComboBoxSelection(1), 2);
  TMsObj* drop = ObjOfObject(xls, 1);
  ASSERT_NE(drop, nullptr);
  TComboBoxProperties list;
  ASSERT_TRUE(drop->GetComboBoxProperties(list));
  EXPECT_EQ(list.DropLines, 3);
  EXPECT_EQ(list.Selection, 2);
  EXPECT_FALSE(drop->GetAutoFill());
  EXPECT_FALSE(drop->GetAutoLine());

  TMsObj* box = ObjOfObject(xls, 2);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetSelectionType(), 1);
  EXPECT_EQ(box->GetSelectedItems(), (std::vector<bool>{true, false, true}));
  // Without the elements the list box keeps the flags of its kind.
  TXlsFile plain;
  plain.NewFile();
  const int32_t made =
      plain.AddListBox(TClientAnchor::Create(TWbAnchorType::MoveAndResize, 2, 0, 2, 0, 4, 0, 3, 0), u"",
                       TCellAddress(), TCellAddressRange(), TListBoxSelectionType::Multi, 0);
  EXPECT_EQ(box->GetAutoFill(), ObjOfObject(plain, made)->GetAutoFill());
  EXPECT_EQ(box->GetAutoLine(), ObjOfObject(plain, made)->GetAutoLine());

  for (const char16_t* name : {u"MyDrop", u"MyList"}) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(name));
    EXPECT_EQ(xls.ObjectPathFromName(name), std::u16string(u"@") + name);
  }
  EXPECT_EQ(xls.GetObjectType(0, u"@MyList"), 18);
  EXPECT_EQ(xls.GetComboBoxSelection(0, u"@MyDrop"), 2);
}

}  // namespace
}  // namespace workbook
