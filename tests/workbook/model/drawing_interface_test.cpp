// The drawing objects of real files through the workbook interface: texts linked to cells, shape
// hyperlinks, the places of group members, objects found by name, geometry given as text and picture
// fills of shapes read from DrawingML.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

using namespace workbook;

namespace {

std::string DrawingInterfaceFixture(const std::string& folder, const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name;
}

// The property table of the top-level object (1-based) of the active sheet.
TEscherOPTRecord* OptOf(TXlsFile& xls, int32_t objectIndex) {
  TSheet& sheet = TXlsFileInternals::Workbook(xls).Sheet(xls.GetActiveSheet() - 1);
  TEscherContainerRecord* c = sheet.DrawingObjects->Object(objectIndex - 1)->EscherContainer();
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c);
  if (!sp && c && c->ContainedRecords.GetCount() > 0)
    sp = dynamic_cast<TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
  return sp ? sp->Opt : nullptr;
}

int32_t ObjectNamed(TXlsFile& xls, const std::u16string& name) {
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (xls.GetObjectName(i) == name) return i;
  return -1;
}

// The OBJ of every top-level object of the sheet (0-based) in drawing order; nil for one without.
std::vector<TMsObj*> ObjectsOf(TXlsFile& xls, int32_t sheet) {
  std::vector<TMsObj*> out;
  TSheet& s = TXlsFileInternals::Workbook(xls).Sheet(sheet);
  for (int32_t i = 0; s.DrawingObjects && i < s.DrawingObjects->ObjectCount(); ++i) {
    TEscherContainerRecord* c = s.DrawingObjects->Object(i)->EscherContainer();
    auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c);
    if (!sp && c && c->ContainedRecords.GetCount() > 0)
      sp = dynamic_cast<TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
    TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
    out.push_back(cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr);
  }
  return out;
}

const TDrawingTextRun* FirstRun(const TDrawingRichString& text) {
  if (text.ParagraphCount() == 0 || text.GetParagraph(0).GetRunCount() == 0) return nullptr;
  return &text.GetParagraph(0).GetRun(0);
}

}  // namespace

// A text box linked to a cell: its DrawingML text holds the cell's text in a "TxLink" field, with a
// new identifier each time it is asked for; an unlinked one holds plain runs.
TEST(DrawingInterface, TextLinkedToACellIsATxLinkField) {
  TXlsFile xls;
  xls.Open(DrawingInterfaceFixture("workbook", "shapes.xls"));
  xls.SetCellValue(1, 1, TCellValue::FromString(u"hello"));
  xls.SetObjectText(2, u"", u"plain");
  xls.SetObjectTextFormula(1, u"", u"A1");
  const IShapeProperties first = xls.GetObjectProperties(1, u"", false);
  const IShapeProperties again = xls.GetObjectProperties(1, u"", false);
  const TDrawingTextRun* run = FirstRun(first->Text);
  const TDrawingTextRun* runAgain = FirstRun(again->Text);
  ASSERT_TRUE(run && runAgain);
  EXPECT_EQ(run->FieldType, u"TxLink");
  EXPECT_EQ(run->Text, u"hello");
  ASSERT_EQ(run->FieldId.size(), 38u);
  EXPECT_EQ(run->FieldId.front(), u'{');
  EXPECT_NE(run->FieldId, runAgain->FieldId);
  // The cell changes: the field shows the new text.
  xls.SetCellValue(1, 1, TCellValue::FromString(u"changed"));
  const IShapeProperties changed = xls.GetObjectProperties(1, u"", false);
  ASSERT_TRUE(FirstRun(changed->Text));
  EXPECT_EQ(FirstRun(changed->Text)->Text, u"changed");
  const IShapeProperties unlinked = xls.GetObjectProperties(2, u"", false);
  const TDrawingTextRun* plain = FirstRun(unlinked->Text);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->IsField());
  EXPECT_EQ(plain->Text, u"plain");

  // Shapes read from DrawingML: the text box linked to $A$1 keeps its own runs, the first showing the
  // cell's text; a text given since is the shape's text.
  TXlsFile book;
  book.Open(DrawingInterfaceFixture("drawingml", "dml-shapes.xlsx"));
  const IShapeProperties linked = book.GetObjectProperties(ObjectNamed(book, u"Linked"), u"", false);
  ASSERT_TRUE(FirstRun(linked->Text));
  EXPECT_EQ(FirstRun(linked->Text)->Text, book.GetStringFromCellOnSheet(1, 1, 1));
  EXPECT_NE(FirstRun(linked->Text)->Text, u"stale");
  const int32_t shape = ObjectNamed(book, u"Gradient");
  book.SetObjectText(shape, u"", u"given");
  const IShapeProperties given = book.GetObjectProperties(shape, u"", false);
  ASSERT_TRUE(FirstRun(given->Text));
  EXPECT_EQ(given->Text.Text(), u"given");
}

// The click hyperlink of a DrawingML shape goes into the property table as HLINK data, its tool-tip into
// the table beside it, so that both read back from the table alone.
TEST(DrawingInterface, AShapeHyperlinkFromDrawingMLIsStoredAsLinkData) {
  TXlsFile xls;
  xls.Open(DrawingInterfaceFixture("drawingml", "dml-shapes.xlsx"));
  const int32_t shape = ObjectNamed(xls, u"Gradient");
  ASSERT_GT(shape, 0);
  TEscherOPTRecord* opt = OptOf(xls, shape);
  ASSERT_NE(opt, nullptr);
  ASSERT_TRUE(opt->HasProperty(898));
  TEscherXlsxShapeRecord* beside = opt->GetXlsxShapeRecord();
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(beside->GetTooltip(), u"Go there");
  opt->Hyperlink = TDrawingHyperlink();  // what the shape came with is forgotten: the table answers
  const TDrawingHyperlink read = opt->GetHyperlink(u"");
  EXPECT_EQ(read.Target, u"http://example.com/a");
  EXPECT_EQ(read.Tooltip, u"Go there");
}

// A copy of an object keeps what the object was made from (its xlsx extension, the texts of its
// properties); a copy into another workbook, and any copy of an embedded object, is detached, and a
// detached embedded object is written as a plain shape (its storage stays with the original).
TEST(DrawingInterface, CopiesOfObjectsKeepTheirTextsAndKnowWhenTheyAreDetached) {
  TXlsFile xls;
  xls.Open(DrawingInterfaceFixture("real", "libxls/fuzz/corpus/xls2csv_ole_read_MSAT_body_637.xls"));
  const std::vector<TMsObj*> source = ObjectsOf(xls, 0);
  ASSERT_EQ(source.size(), 4u);
  ASSERT_TRUE(source[0] && source[3]);
  ASSERT_FALSE(source[0]->Obj().IsOleObject());
  ASSERT_TRUE(source[3]->Obj().IsOleObject());
  source[0]->PropertiesText = u"from the properties";
  source[0]->OleClassName = u"Class";
  source[0]->OleText2 = u"two";
  source[0]->OleText3 = u"three";
  source[0]->Extension = std::make_shared<TXlsxObjectExtension>();
  source[0]->Extension->Kind = TExtensionType::Slicer;
  source[0]->Extension->Xml = u"<slicer/>";

  xls.InsertAndCopySheets(1, 2, 1);
  const std::vector<TMsObj*> copies = ObjectsOf(xls, 1);
  ASSERT_EQ(copies.size(), 4u);
  ASSERT_TRUE(copies[0] && copies[3]);
  EXPECT_EQ(copies[0]->PropertiesText, u"from the properties");
  EXPECT_EQ(copies[0]->OleClassName, u"Class");
  EXPECT_EQ(copies[0]->OleText2, u"two");
  EXPECT_EQ(copies[0]->OleText3, u"three");
  ASSERT_TRUE(copies[0]->Extension);
  EXPECT_NE(copies[0]->Extension, source[0]->Extension);
  EXPECT_EQ(copies[0]->Extension->Kind, TExtensionType::Slicer);
  EXPECT_EQ(copies[0]->Extension->Xml, u"<slicer/>");
  EXPECT_FALSE(copies[0]->IsDetachedCopy) << "a picture copied within its workbook";
  EXPECT_TRUE(copies[3]->IsDetachedCopy) << "an embedded object";
  EXPECT_FALSE(copies[3]->Obj().GetObjType() == 30);

  // Written: the copied embedded object is a shape of its id, the original keeps its OBJ.
  const auto objTypes = [&](int32_t sheet) {
    TSheet& s = TXlsFileInternals::Workbook(xls).Sheet(sheet);
    s.Drawing.BeforeSave(true);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& r : s.Drawing.Records)
      if (r->Id() == 0x5D && r->Data.size() >= 8)
        out.emplace_back(r->Data[4] | (r->Data[5] << 8), r->Data[6] | (r->Data[7] << 8));
    return out;
  };
  const auto original = objTypes(0), copied = objTypes(1);
  ASSERT_EQ(original.size(), copied.size());
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(original.back().first, 8);
  EXPECT_EQ(copied.back().first, 30);
  EXPECT_EQ(copied.back().second, copies[3]->GetId());

  TXlsFile other;
  other.NewFile(1);
  other.InsertAndCopySheets(1, 1, 1, &xls);
  const std::vector<TMsObj*> elsewhere = ObjectsOf(other, 0);
  ASSERT_EQ(elsewhere.size(), 4u);
  for (TMsObj* obj : elsewhere) {
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->IsDetachedCopy) << "a copy into another workbook";
  }
}

// The members of a group know their place within it (the fractions of the group's rectangle the
// fixture's script puts them at), in the .xls and the .xlsx LibreOffice wrote of the same sheet; a
// member asked for by its path knows it too.
TEST(DrawingInterface, GroupMembersHaveTheirChildAnchors) {
  const struct {
    double X1, Y1, X2, Y2;
  } expected[] = {{0, 0, 1.0 / 6, 1}, {1.0 / 3, 0, 0.5, 0.8}, {2.0 / 3, 0, 1, 1}};
  for (const char* file : {"drawing.xls", "drawing.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    xls.Open(DrawingInterfaceFixture("workbook", file));
    const int32_t group = ObjectNamed(xls, u"group");
    ASSERT_GT(group, 0);
    const IShapeProperties p = xls.GetObjectProperties(group, u"", false);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Anchor.HasValue());
    EXPECT_EQ(p->Anchor.Row1, 20);
    ASSERT_EQ(p->GetChildCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      const IShapeProperties& member = p->GetChild(i);
      const IShapeProperties alone = xls.GetObjectProperties(group, member->ObjectPath, false);
      ASSERT_TRUE(alone);
      EXPECT_EQ(alone->ShapeId, member->ShapeId);
      for (const TChildAnchor& c : {member->Anchor.ChildAnchor, alone->Anchor.ChildAnchor}) {
        ASSERT_TRUE(c.HasValue());
        EXPECT_NEAR(c.Dx1, expected[i - 1].X1, 0.01);
        EXPECT_NEAR(c.Dy1, expected[i - 1].Y1, 0.01);
        EXPECT_NEAR(c.Dx2, expected[i - 1].X2, 0.01);
        EXPECT_NEAR(c.Dy2, expected[i - 1].Y2, 0.01);
      }
    }
  }
}

// Names in object paths are found ignoring case, as the drawing's index of names files them; a name two
// shapes bear (in any case) finds none. A name given as the shape's string option is indexed too.
TEST(DrawingInterface, ObjectPathsByNameIgnoreCase) {
  TXlsFile xls;
  xls.Open(DrawingInterfaceFixture("workbook", "shapes.xls"));
  ASSERT_EQ(xls.GetObjectName(1), u"red");
  EXPECT_EQ(xls.ObjectPathFromName(u"RED"), u"@RED");
  EXPECT_EQ(xls.GetObjectProperties(1, u"@RED", false)->ShapeId, xls.GetObjectShapeId(1));
  EXPECT_EQ(xls.GetObjectProperties(3, u"@Blue", false)->ShapeId, xls.GetObjectShapeId(2));
  const std::string id = std::to_string(xls.GetObjectShapeId(3));
  const std::u16string byId = u"|" + std::u16string(id.begin(), id.end());
  EXPECT_EQ(xls.GetObjectProperties(1, byId, false)->ShapeName, u"yellow");

  xls.SetObjectName(2, u"", u"Red");
  EXPECT_EQ(xls.ObjectPathFromName(u"red"), u"");
  EXPECT_EQ(XlsErrorOf([&] { xls.GetObjectProperties(1, u"@RED", false); }), 58);
  const std::u16string other = u"Other";
  xls.SetObjectStringOption(2, u"", 896, &other);
  EXPECT_EQ(xls.ObjectPathFromName(u"red"), u"@red");
  EXPECT_EQ(xls.GetObjectProperties(1, u"@OTHER", false)->ShapeId, xls.GetObjectShapeId(2));
  EXPECT_EQ(XlsErrorOf([&] { xls.GetObjectProperties(1, u"@nobody", false); }), 58);
  EXPECT_EQ(XlsErrorOf([&] { xls.GetObjectProperties(1, u"|12x", false); }), 58);

  TXlsFile book;
  book.Open(DrawingInterfaceFixture("drawingml", "dml-shapes.xlsx"));
  EXPECT_EQ(book.ObjectPathFromName(u"gradient"), u"@gradient");
  EXPECT_EQ(book.GetObjectProperties(1, u"@GRADIENT", false)->ShapeName, u"Gradient");
}

// A shape added with its geometry given only as DrawingML text takes that geometry; text that is no
// shapeGeom holding a prstGeom or custGeom is refused, naming what it holds instead.
TEST(DrawingInterface, GeometryGivenAsTextIsReadOrRefused) {
  const std::u16string ns = u" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  const struct {
    std::u16string Xml;
    int32_t Error;
    std::u16string Named;
  } cases[] = {
      {u"<a:shapeGeom" + ns + u"><a:prstGeom prst=\"triangle\"><a:avLst/></a:prstGeom></a:shapeGeom>", 0,
       u"triangle"},
      {u"<a:shapeGeom" + ns + u"><a:custGeom><a:pathLst/></a:custGeom></a:shapeGeom>", 0, u""},
      {u"<a:custGeom" + ns + u"><a:pathLst/></a:custGeom>", 199, u"custGeom"},
      {u"<a:shapeGeom" + ns + u"><a:ln/></a:shapeGeom>", 200, u"ln"},
      {u"<a:shapeGeom" + ns + u"/>", 200, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Xml.begin(), c.Xml.end()));
    TXlsFile xls;
    xls.Open(DrawingInterfaceFixture("workbook", "shapes.xls"));
    IShapeProperties shape = TShapeProperties::CreateShapeProperties();
    shape->ShapeType = 1;
    shape->ShapeName = u"Given";
    shape->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 12, 0, 2, 0, 14, 0, 4, 0);
    shape->ShapeOptions = CreateShapeOptionList();
    shape->SetShapeGeomXml(c.Xml);
    if (c.Error != 0) {
      try {
        xls.AddAutoShape(shape);
        ADD_FAILURE() << "no error";
      } catch (const EVadiDazCoreException& e) {
        EXPECT_EQ(e.ErrorCode(), c.Error);
        EXPECT_NE(e.Message().find(u"\"" + c.Named + u"\""), std::u16string::npos);
      }
      EXPECT_EQ(xls.GetObjectCount(), 3);
      continue;
    }
    const int32_t added = xls.AddAutoShape(shape);
    ASSERT_TRUE(shape->ShapeGeom) << "the geometry read is stored back";
    EXPECT_EQ(shape->ShapeGeom->GetName(), c.Named);
    const IShapeProperties read = xls.GetObjectProperties(added, u"", true);
    ASSERT_TRUE(read->ShapeGeom);
    EXPECT_EQ(read->ShapeGeom->GetName(), c.Named);
  }
}

// The autofilter's drop-downs follow the blocks of its header row: merging or unmerging header cells
// rebuilds them; a merge below the header row leaves them as they are.
TEST(DrawingInterface, AutoFilterDropDownsFollowMergesOfTheHeaderRow) {
  TXlsFile xls;
  xls.NewFile(1);
  for (int32_t col = 1; col <= 4; ++col) xls.SetCellValue(2, col, TCellValue::FromString(u"head"));
  xls.SetAutoFilter(2, 1, 6, 4);
  // The blocks the drop-downs stand over; each has its drop-down object in the drawing.
  const auto blocks = [&] {
    std::vector<std::pair<int32_t, int32_t>> out;
    const TDrawing& drawing = TXlsFileInternals::Workbook(xls).Sheet(0).Drawing;
    for (const auto& b : drawing.AutoFilterButtons) out.emplace_back(b.FirstCol, b.LastCol);
    size_t objects = 0;
    if (drawing.Tree() && drawing.Tree()->Cache()->ObjCache)
      for (TEscherClientDataRecord* cd : drawing.Tree()->Cache()->ObjCache->Items)
        if (const auto* obj = dynamic_cast<const TMsObj*>(cd->ClientData.get());
            obj && obj->IsAutoFilterDropDown())
          ++objects;
    EXPECT_EQ(objects, out.size());
    return out;
  };
  using TBlocks = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(blocks(), (TBlocks{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  xls.MergeCells(2, 2, 2, 3);
  EXPECT_EQ(blocks(), (TBlocks{{0, 0}, {1, 2}, {3, 3}}));
  xls.MergeCells(4, 1, 4, 4);
  EXPECT_EQ(blocks(), (TBlocks{{0, 0}, {1, 2}, {3, 3}}));
  xls.UnmergeCells(2, 2, 2, 3);
  EXPECT_EQ(blocks(), (TBlocks{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  xls.MergeCells(2, 3, 2, 4);
  xls.UnmergeCellsInRange(2, 1, 2, 4, false);
  EXPECT_EQ(blocks(), (TBlocks{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(xls.GetAutoFilterRange().Bottom, 6);
}
