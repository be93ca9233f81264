// Objects a sheet drawing makes itself: the OBJ templates, comment boxes, form controls with their
// captions and formulas, autofilter buttons, and header and footer pictures by section.
#include <gtest/gtest.h>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/obj_templates.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/foundations/error_trace.h"

using namespace workbook;

namespace {

class Fonts : public IWorkbookFonts {
 public:
  // A negative index becomes a huge size_t in the cast, so at() throws for it just as for an index
  // past the end, and a bad font index fails the test instead of reading stray memory.
  TWbFont GetFont(int32_t index) const override { return list.at(static_cast<size_t>(index)); }
  int32_t AddFont(const TWbFont& font) override {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].Equals(font)) return static_cast<int32_t>(i);
    list.push_back(font);
    return static_cast<int32_t>(list.size()) - 1;
  }
  // The default font sits at index 0 from the start, so the first different font added gets index
  // 1 and adding the default again returns 0.
  std::vector<TWbFont> list{TWbFont::CreateDefault()};
};

// Fixture with a fresh drawing group, one sheet drawing and a font table. Members are destroyed in
// reverse order, so the drawing goes before the group it was used with. The shape pointers it
// hands out belong to the drawing and must not outlive it.
struct Drawn {
  TDrawingGroup group{TDrawing::MsoDrawingId, 0};
  TDrawing drawing{TDrawing::MsoDrawingId, 0};
  Fonts fonts;
  // Follows the tree and its cache without null checks, so a test has to add an object before it
  // asks for shapes.
  TEscherContainerRecord* Patriarch() { return drawing.Tree()->Cache()->Patriarch; }
  // The shape containers under the patriarch, its own shape left out.
  std::vector<TEscherSpContainerRecord*> Shapes() {
    std::vector<TEscherSpContainerRecord*> out;
    TEscherContainerRecord* p = Patriarch();
    // Record 0 is the patriarch's own shape, so starting at 1 is what leaves it out. The cast
    // passes over records of other kinds, and the order of the result is the order of the records,
    // which the tests use to match shapes to what they added.
    for (int32_t i = 1; i < p->ContainedRecords.GetCount(); ++i)
      if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(p->ContainedRecords.GetItem(i)))
        out.push_back(sp);
    return out;
  }
};

// Gives null for a null shape, for a shape without client data and for client data that is not an
// OBJ, so tests that need the object assert on the result first.
const TMsObj* ObjOf(const TEscherSpContainerRecord* sp) {
  const TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
  return cd ? dynamic_cast<const TMsObj*>(cd->ClientData.get()) : nullptr;
}

// Unlike ObjOf this needs a non-null shape. The first text box record decides the answer; a second
// one would go unnoticed, which is why a later test counts them separately.
const TTXO* TxoOf(const TEscherSpContainerRecord* sp) {
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* b = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)))
      return dynamic_cast<const TTXO*>(b->ClientData.get());
  return nullptr;
}

// The shape type is stored in the instance field of the Sp record's header, not in its data. The
// tests expect 202 for comment boxes and 201 for form controls and autofilter buttons.
int32_t ShapeType(const TEscherSpContainerRecord* sp) { return static_cast<int32_t>(sp->Sp->Instance()); }

// Builds the least a control needs: a shape type and an anchor with zero offsets. Rows and columns
// count from 1 here, while the anchor stored by AddFormControl counts from 0, so 3, 2, 5, 4 is
// read back as 2, 1, 4, 3.
TObjectProperties Control(int32_t type, int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  TObjectProperties p;
  p.ShapeProperties = std::make_shared<TShapeProperties>();
  p.ShapeProperties->ShapeType = type;
  p.Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, row1, 0, col1, 0, row2, 0, col2, 0);
  return p;
}

}  // namespace

TEST(ObjTemplates, EveryTemplateHasItsSizeTypeFlagsAndSubrecords) {
  // One expected template: its size in bytes, its object type and flags, and its subrecord ids in
  // order. The sizes can be checked against each other: a shape with only 0x15 and 0x00 takes 26
  // bytes, so the 38 of a picture leave 12 for 0x07 and 0x08.
  struct Case {
    TObjTemplate kind;
    size_t size;
    int32_t type;
    int32_t flags;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {TObjTemplate::Picture, 38, 8, 0x6011, {0x15, 0x07, 0x08, 0x00}},
      {TObjTemplate::Shape, 26, 30, 0x6011, {0x15, 0x00}},
      {TObjTemplate::Chart, 26, 5, 0x4011, {0x15, 0x00}},
      {TObjTemplate::Group, 32, 0, 0x6011, {0x15, 0x06, 0x00}},
      {TObjTemplate::Comment, 52, 25, 0x4011, {0x15, 0x0D, 0x00}},
      {TObjTemplate::AutoFilterDropDown, 70, 20, 0x2101, {0x15, 0x0C, 0x13}},
      {TObjTemplate::CheckBox, 54, 11, 0x0011, {0x15, 0x0A, 0x12, 0x00}},
      {TObjTemplate::RadioButton, 72, 12, 0x0011, {0x15, 0x0A, 0x0B, 0x12, 0x11, 0x00}},
      {TObjTemplate::GroupBox, 36, 19, 0x0011, {0x15, 0x0F, 0x00}},
      {TObjTemplate::Button, 26, 7, 0x4001, {0x15, 0x00}},
      {TObjTemplate::ComboBox, 70, 20, 0x0011, {0x15, 0x0C, 0x13}},
      {TObjTemplate::ListBox, 60, 18, 0x0011, {0x15, 0x0C, 0x13}},
      {TObjTemplate::Label, 26, 14, 0x0011, {0x15, 0x00}},
      {TObjTemplate::Spinner, 50, 16, 0x0011, {0x15, 0x0C, 0x00}},
      {TObjTemplate::ScrollBar, 50, 17, 0x0011, {0x15, 0x0C, 0x00}},
      {TObjTemplate::ActiveXControl, 38, 8, 0x2015, {0x15, 0x07, 0x08, 0x00}},
      {TObjTemplate::OleObject, 38, 8, 0x6011, {0x15, 0x07, 0x08, 0x00}},
      {TObjTemplate::LinkedPicture, 38, 8, 0x6011, {0x15, 0x07, 0x08, 0x00}},
  };
  // Makes a newly added template fail here until it gets a row of its own in the table.
  ASSERT_EQ(std::size(cases), static_cast<size_t>(ObjTemplateCount));
  int traces = 0;
  // The handler counts parse complaints, so a template that loads only with a traced error still
  // fails the test. It captures a local by reference and is shared state, so it has to be cleared
  // before the test returns.
  SetErrorTraceHandler([&traces](void*, const TVadiDazErrorInfo&) { ++traces; }, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const std::vector<uint8_t> bytes = ObjTemplateBytes(c.kind);
    EXPECT_EQ(bytes.size(), c.size);
    const auto obj = TObjRecord::CreateFromBiff8(bytes);
    EXPECT_EQ(obj->GetObjType(), c.type);
    // Templates carry the placeholder id 1; real ids are given out when an object enters a
    // drawing, as the comment test shows.
    EXPECT_EQ(obj->GetObjId(), 1);
    EXPECT_EQ(obj->GetCmoFlags(), c.flags);
    std::vector<int32_t> ids = obj->SubrecordIds();
    // A closing id 0 is dropped only for rows that do not end in 0 themselves. The lists ending in
    // 0x13 thus match whether or not the parser reports an end after it, while the other rows must
    // show their end.
    if (!ids.empty() && ids.back() == 0 && c.ids.back() != 0) ids.pop_back();
    EXPECT_EQ(ids, c.ids);
  }
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_EQ(traces, 0);
  // The autofilter template is the one the drop-down kind test knows; a combo box is a form control.
  EXPECT_TRUE(NewObjFromTemplate(TObjTemplate::AutoFilterDropDown, nullptr, false)->IsAutoFilterDropDown());
  EXPECT_TRUE(NewObjFromTemplate(TObjTemplate::ComboBox, nullptr, false)->IsFormControl());
  const auto spin = NewObjFromTemplate(TObjTemplate::Spinner, nullptr, false);
  EXPECT_EQ(spin->GetScrollProperties(), TSpinProperties::CreateDefault());
}

// Shows that the common flags follow the properties in both calls, while the third argument
// decides whether the fill and line settings count as well. A null properties pointer leaves the
// template as it is.
TEST(ObjTemplates, PropertiesSetTheCommonFlagsAndFillAndLineOnlyWhenAsked) {
  TImageProperties p;
  p.Lock = false;
  p.Print = false;
  p.Disabled = true;
  p.AutoFill = false;
  p.AutoLine = false;
  p.AutoPict = false;
  // The comment template starts at 0x4011. Clearing Lock and Print takes away 0x0011 and Disabled
  // adds 0x0080, giving 0x4080. With the last argument true, AutoFill and AutoLine being off also
  // removes 0x4000, which leaves 0x0080.
  EXPECT_EQ(NewObjFromTemplate(TObjTemplate::Comment, &p, false)->GetObjFlags(), 0x4080);
  EXPECT_EQ(NewObjFromTemplate(TObjTemplate::Comment, &p, true)->GetObjFlags(), 0x0080);
  const auto picture = NewObjFromTemplate(TObjTemplate::Picture, &p, false);
  // AutoPict lives in the picture's own flags, not the common ones, and is applied even though the
  // last argument is false. The null-properties case below shows that the template has the bit
  // set.
  EXPECT_FALSE(picture->Obj().GetPioFlag(0x0001));
  EXPECT_TRUE(NewObjFromTemplate(TObjTemplate::Picture, nullptr, false)->Obj().GetPioFlag(0x0001));
}

TEST(SheetObjects, CommentBoxesAreTextBoxesWithCommentObjectsFoundByTheirIds) {
  Drawn d;
  TImageProperties box;
  // Each corner is given as row, row offset, column, column offset, so the box starts at row 1
  // with offset 15 and column 2 with offset 10. These rows and columns are stored unchanged,
  // unlike those of a form control.
  box.Anchor = TClientAnchor::Create(TWbAnchorType::DontMoveDontResize, 1, 15, 2, 10, 5, 0, 4, 0);
  TEscherClientDataRecord* first =
      d.drawing.AddComment(d.group, box, nullptr, TRichString::Create(u"Hi there"), &d.fonts);
  TEscherClientDataRecord* second = d.drawing.AddComment(d.group, box, nullptr, TRichString(), &d.fonts);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Object ids must differ within a drawing, because a note finds its box by id alone; the lookups
  // below rely on it.
  EXPECT_EQ(second->GetObjId(), first->GetObjId() + 1);
  EXPECT_EQ(d.drawing.FindClientDataByObjId(first->GetObjId()), first);
  EXPECT_EQ(d.drawing.FindClientDataByObjId(second->GetObjId()), second);
  // The client data record is a child of the shape container, so the shape is reached through its
  // parent.
  const auto* sp = dynamic_cast<TEscherSpContainerRecord*>(first->GetParent());
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(ShapeType(sp), 202);
  EXPECT_EQ(ObjOf(sp)->GetObjType(), ObjType::Comment);
  ASSERT_NE(TxoOf(sp), nullptr);
  EXPECT_EQ(TxoOf(sp)->Text(), u"Hi there");
  const TClientAnchor anchor = sp->FindImageAnchor()->GetAnchor();
  EXPECT_EQ(anchor.Row1, 1);
  EXPECT_EQ(anchor.Col1, 2);
  EXPECT_EQ(anchor.Dy1, 15);
  // A box made before its note fills it has an empty text object.
  const auto* empty = dynamic_cast<TEscherSpContainerRecord*>(second->GetParent());
  ASSERT_NE(TxoOf(empty), nullptr);
  EXPECT_EQ(TxoOf(empty)->Text(), u"");
}

TEST(SheetObjects, CheckBoxFromLegacyPropertiesIsObj11Shape201WithTahomaCaption) {
  Drawn d;
  TObjectProperties p = Control(ObjType::CheckBox, 3, 2, 5, 4);
  TFormControlData c;
  c.Checked = 1;
  c.Caption = TRichString::Create(u"Tick");
  c.LinkedCell = {0x24, 0x00, 0x00, 0x00, 0xC0};  // tRef A1
  // The first object added gives 0; a type that is not a control gives -1, as the next test shows.
  EXPECT_EQ(d.drawing.AddFormControl(d.group, p, c, &d.fonts), 0);
  const auto shapes = d.Shapes();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(ShapeType(shapes[0]), 201);
  const TMsObj* obj = ObjOf(shapes[0]);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetObjType(), ObjType::CheckBox);
  EXPECT_EQ(obj->GetCheckState(), 1);
  ASSERT_NE(obj->GetLinkFormula(), nullptr);
  EXPECT_EQ(obj->GetLinkFormula()->Tokens(), c.LinkedCell);
  const TClientAnchor a = shapes[0]->FindImageAnchor()->GetAnchor();
  EXPECT_EQ(a.Row1, 2);
  EXPECT_EQ(a.Col1, 1);
  EXPECT_EQ(a.Row2, 4);
  EXPECT_EQ(a.Col2, 3);
  const TTXO* txo = TxoOf(shapes[0]);
  ASSERT_NE(txo, nullptr);
  // The text object keeps font indexes, not fonts, so it must be read with the same table that
  // AddFormControl filled.
  const TRichString caption = txo->GetRichText(&d.fonts);
  EXPECT_EQ(caption.Text(), u"Tick");
  ASSERT_GE(caption.RunCount(), 1);
  EXPECT_EQ(caption.GetRun(0).FirstChar, 0);
  EXPECT_EQ(caption.GetRun(0).Font.Name, u"Tahoma");
  // Size20 counts twentieths of a point, so 160 is 8 pt.
  EXPECT_EQ(caption.GetRun(0).Font.Size20, 160);
}

TEST(SheetObjects, ControlKindsTakeTheirTemplatesAndOthersAddNothing) {
  Drawn d;
  // The order matters: shapes come back in the order they were added, and the checks below pair
  // shapes[i] with types[i].
  const int32_t types[] = {7, 11, 12, 14, 16, 17, 18, 19, 20};
  for (int32_t t : types) {
    TFormControlData c;
    c.Macro = {0x23, 0x01, 0x00, 0x00, 0x00};  // a name token
    // Every control is handed a list range, but the test looks for it only in the two list kinds,
    // 18 and 20.
    c.ListRange = {0x25, 0, 0, 0, 0, 0, 0, 0, 0};
    d.drawing.AddFormControl(d.group, Control(t, 1, 1, 2, 2), c, &d.fonts);
  }
  // Type 30 is a plain shape, not a control. The shape count below equals the number of types,
  // which proves that the refused call left nothing behind.
  EXPECT_EQ(d.drawing.AddFormControl(d.group, Control(30, 1, 1, 2, 2), {}, &d.fonts), -1);
  const auto shapes = d.Shapes();
  ASSERT_EQ(shapes.size(), std::size(types));
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(types[i]);
    const TMsObj* obj = ObjOf(shapes[i]);
    EXPECT_EQ(obj->GetObjType(), types[i]);
    ASSERT_NE(obj->GetMacroFormula(), nullptr);
    EXPECT_EQ(obj->GetMacroFormula()->Tokens().size(), 5u);
    if (types[i] == 18 || types[i] == 20) {
      EXPECT_NE(obj->GetInputRangeFormula(), nullptr);
    }
  }
  // Spinners and scroll bars look flat unless told otherwise.
  EXPECT_FALSE(ObjOf(shapes[4])->Get3DShading());
  // Index 1 is type 11, the check box; index 4 above is type 16, the spinner.
  EXPECT_TRUE(ObjOf(shapes[1])->Get3DShading());
}

TEST(SheetObjects, AutoFilterButtonsOnePerBlockAndOneSetAfterASecondCall) {
  Drawn d;
  // Each pair is a first and last column, both inclusive and counted from 0. A merged heading gets
  // one button across its whole block.
  const std::vector<std::pair<int32_t, int32_t>> blocks = {{1, 1}, {2, 3}, {4, 4}};  // B, C:D merged, E
  d.drawing.AddAutoFilterButtons(d.group, 0, blocks);
  d.drawing.AddAutoFilterButtons(d.group, 0, blocks);
  const auto shapes = d.Shapes();
  ASSERT_EQ(shapes.size(), 3u);
  // The anchor ends at the column after the block: {2, 3} gives Col1 2 and Col2 4, and the single
  // column {4, 4} gives 4 and 5. Rows work the same way, from 0 to 1.
  const int32_t firstCols[] = {1, 2, 4}, lastCols[] = {2, 4, 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(ObjOf(shapes[i])->IsAutoFilterDropDown());
    EXPECT_EQ(ShapeType(shapes[i]), 201);
    const TClientAnchor a = shapes[i]->FindImageAnchor()->GetAnchor();
    EXPECT_EQ(a.Col1, firstCols[i]);
    EXPECT_EQ(a.Col2, lastCols[i]);
    EXPECT_EQ(a.Row1, 0);
    EXPECT_EQ(a.Row2, 1);
  }
  d.drawing.RemoveAutoFilterButtons();
  EXPECT_TRUE(d.Shapes().empty());
}

TEST(SheetObjects, HeaderPicturesBySectionKindAndNameWithoutCase) {
  EXPECT_EQ(HeaderFooterSectionName(0, 0), u"LH");
  // The first argument is the kind (0 plain, 1 first page, 2 even pages) and the second the
  // section, 0 to 5 with headers before footers. A section outside that range gives an empty name.
  EXPECT_EQ(HeaderFooterSectionName(1, 0), u"LHFIRST");
  EXPECT_EQ(HeaderFooterSectionName(2, 5), u"RFEVEN");
  EXPECT_EQ(HeaderFooterSectionName(0, 6), u"");
  TDrawingGroup group{TDrawingGroup::HeaderGroupRecordId, 14};
  TDrawing header{TDrawing::HeaderImageId, 14};
  // A bitmap without a file header: the 40-byte info header, then pixel bytes. Width, height and
  // planes are 1 at offsets 4, 8 and 12, and 24 bits per pixel is at 14.
  TBytes bmp(43, 0);
  bmp[0] = 40;
  bmp[4] = bmp[8] = bmp[12] = 1;
  bmp[14] = 24;
  bmp[20] = 4;
  TBytes other = bmp;
  // Byte 40 is the first after the header, so the two bitmaps differ only in their pixel.
  other[40] = 0x12;
  header.SetHeaderFooterImage(group, 0, 1, bmp, TXlsImgType::Bmp, {20, 10});
  // Same kind and section as the call before, so this replaces the picture: the count stays 1 and
  // the size becomes 30 by 15.
  header.SetHeaderFooterImage(group, 0, 1, other, TXlsImgType::Bmp, {30, 15});
  EXPECT_EQ(header.CountHeaderFooterImages(0, 1), 1);
  TBytes got;
  TXlsImgType type = TXlsImgType::Unknown;
  ASSERT_TRUE(header.GetHeaderFooterImage(0, 1, got, type));
  TDrawingSize size;
  ASSERT_TRUE(header.GetHeaderFooterImageSize(0, 1, size));
  EXPECT_EQ(size.Width, 30);
  EXPECT_EQ(size.Height, 15);
  // LH, LH FIRST and LH EVEN coexist; each kind finds its own.
  header.SetHeaderFooterImage(group, 0, 0, bmp, TXlsImgType::Bmp, {1, 1});
  header.SetHeaderFooterImage(group, 1, 0, bmp, TXlsImgType::Bmp, {2, 2});
  header.SetHeaderFooterImage(group, 2, 0, bmp, TXlsImgType::Bmp, {3, 3});
  for (int32_t kind = 0; kind < 3; ++kind) {
    ASSERT_TRUE(header.GetHeaderFooterImageSize(kind, 0, size));
    // Each kind was stored with a width of kind + 1, so a lookup that landed on another kind's
    // picture would show the wrong number.
    EXPECT_EQ(size.Width, kind + 1);
    EXPECT_EQ(header.CountHeaderFooterImages(kind, 0), 1);
  }
  // Deleting the first-page picture must leave the other two, although all three names begin with
  // LH.
  header.DeleteHeaderFooterImage(1, 0);
  EXPECT_FALSE(header.GetHeaderFooterImage(1, 0, got, type));
  EXPECT_TRUE(header.GetHeaderFooterImage(0, 0, got, type));
  EXPECT_TRUE(header.GetHeaderFooterImage(2, 0, got, type));
}

TEST(SheetObjects, ShapeTextFromDrawingTextReplacesTheTextObject) {
  Drawn d;
  TObjectProperties rect;
  rect.ShapeProperties = std::make_shared<TShapeProperties>();
  rect.ShapeProperties->ShapeType = 1;
  rect.Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1, 0, 1, 0, 3, 0, 3, 0);
  rect.TextBody.Text = TDrawingRichString::CreateFromText(u"old", TDrawingAlignment::Left);
  d.drawing.AddShapeFromProperties(d.group, rect);
  TObjectProperties check = Control(ObjType::CheckBox, 5, 2, 6, 4);
  d.drawing.AddFormControl(d.group, check, TFormControlData{}, &d.fonts);
  const auto shapes = d.Shapes();
  ASSERT_EQ(shapes.size(), 2u);
  // Counts text box records, since TxoOf stops at the first and would not notice an old one left
  // beside the new. Each comparison adds 0 or 1.
  const auto textBoxes = [](const TEscherSpContainerRecord* sp) {
    int32_t n = 0;
    for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i)
      n += dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)) != nullptr;
    return n;
  };

  // The shape's one text object takes the new text; the shape keeps the DrawingML text given.
  const TDrawingRichString fresh = TDrawingRichString::CreateFromText(u"new text", TDrawingAlignment::Left);
  d.drawing.SetShapeTextFromDrawingText(*shapes[0], fresh, nullptr, nullptr, nullptr, &d.fonts);
  EXPECT_EQ(textBoxes(shapes[0]), 1);
  ASSERT_NE(TxoOf(shapes[0]), nullptr);
  EXPECT_EQ(TxoOf(shapes[0])->Text(), u"new text");
  // The text is held twice, as the text object and as DrawingML text in the shape's options. Both
  // have to change together, so each step here checks both.
  EXPECT_EQ(shapes[0]->Opt->GetTextProperties().Text.Text(), u"new text");

  // A check box gets its caption, starting in Tahoma 8 pt, from the DrawingML text.
  d.drawing.SetShapeTextFromDrawingText(*shapes[1],
                                        TDrawingRichString::CreateFromText(u"Tick", TDrawingAlignment::Left),
                                        nullptr, nullptr, nullptr, &d.fonts);
  ASSERT_NE(TxoOf(shapes[1]), nullptr);
  const TRichString caption = TxoOf(shapes[1])->GetRichText(&d.fonts);
  EXPECT_EQ(caption.Text(), u"Tick");
  ASSERT_GE(caption.RunCount(), 1);
  EXPECT_EQ(caption.GetRun(0).Font.Name, u"Tahoma");
  EXPECT_EQ(shapes[1]->Opt->GetTextProperties().Text.Text(), u"Tick");

  // An empty text takes the text object away.
  d.drawing.SetShapeTextFromDrawingText(*shapes[0], TDrawingRichString(), nullptr, nullptr, nullptr,
                                        &d.fonts);
  EXPECT_EQ(textBoxes(shapes[0]), 0);
  EXPECT_TRUE(shapes[0]->Opt->GetTextProperties().Text.IsEmpty());
}

TEST(SheetObjects, HeaderPicturePropertiesOfItsSection) {
  TDrawingGroup group{TDrawingGroup::HeaderGroupRecordId, 14};
  TDrawing header{TDrawing::HeaderImageId, 14};
  TBytes bmp(43, 0);
  bmp[0] = 40;
  bmp[4] = bmp[8] = bmp[12] = 1;
  bmp[14] = 24;
  bmp[20] = 4;
  // With no picture for the section the result is a null pointer, so callers test it before use.
  EXPECT_FALSE(header.GetHeaderFooterImageProperties(0, 1));
  header.SetHeaderFooterImage(group, 2, 4, bmp, TXlsImgType::Bmp, {30, 15});
  const IHeaderOrFooterImageProperties p = header.GetHeaderFooterImageProperties(2, 4);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Size.Width, 30);
  EXPECT_EQ(p->Size.Height, 15);
  EXPECT_TRUE(p->GetCropArea().Equals(TCropArea::CreateEmpty()));
  EXPECT_EQ(p->TransparentColor, -1);
  // 65536 is 1.0 in 16.16 fixed point, which leaves the contrast unchanged; the other values are
  // likewise those of a picture stored with nothing but a size.
  EXPECT_EQ(p->Contrast, 65536);
  EXPECT_EQ(p->Brightness, 0);
  EXPECT_EQ(p->Gamma, 0);
  EXPECT_TRUE(p->AutoPict);
  EXPECT_FALSE(p->AutoFill);
  EXPECT_FALSE(p->Grayscale);
  // Another kind of the same section has none.
  EXPECT_FALSE(header.GetHeaderFooterImageProperties(0, 4));
}

namespace {

// Builds a record from raw data. The header packs the entry count as the instance above a version
// of 3, so two entries give 0x23. The length is taken before the data is moved into the record.
std::unique_ptr<TEscherXlsxShapeRecord> Tertiary(int32_t entries, std::vector<uint8_t> data) {
  auto r = std::make_unique<TEscherXlsxShapeRecord>(
      TEscherRecordHeader::Create((entries << 4) | 3, 0xF122, static_cast<int64_t>(data.size())), nullptr,
      nullptr, nullptr, nullptr);
  r->SetCompleteData(std::move(data));
  return r;
}

}  // namespace

TEST(TertiaryOpt, TooltipOfTheEntryAndItsEdits) {
  // Each entry is six bytes, a two-byte id and a four-byte length, both little-endian, and the
  // values follow after the whole table. Here the length 6 covers G, o and a terminating zero in
  // UTF-16.
  EXPECT_EQ(Tertiary(1, {0x8D, 0xC3, 6, 0, 0, 0, 0x47, 0, 0x6F, 0, 0, 0})->GetTooltip(), u"Go");
  // A length of 2 is the terminator alone, which reads as no tooltip.
  EXPECT_EQ(Tertiary(1, {0x8D, 0xC3, 2, 0, 0, 0, 0, 0})->GetTooltip(), u"");
  // The walk stops at the package: a tooltip after it is not read.
  auto afterPackage =
      Tertiary(2, {0xA9, 0xC3, 2, 0, 0, 0, 0x8D, 0xC3, 6, 0, 0, 0, 'P', 'K', 0x47, 0, 0x6F, 0, 0, 0});
  EXPECT_EQ(afterPackage->GetTooltip(), u"");
  // An entry table longer than the data.
  EXPECT_THROW(Tertiary(3, {0x8D, 0xC3, 2, 0, 0, 0, 0, 0})->GetTooltip(), std::exception);

  auto package = Tertiary(1, {0xA9, 0xC3, 2, 0, 0, 0, 'P', 'K'});
  package->SetTooltip(u"Hi");
  EXPECT_EQ(package->Instance(), 2);
  // The tooltip entry goes in front of the package entry, and its value in front of the package
  // bytes. The order is needed because reading stops at the package, so a tooltip placed after it
  // would be lost.
  EXPECT_EQ(package->Data, (std::vector<uint8_t>{0x8D, 0xC3, 6,   0, 0,   0, 0xA9, 0xC3, 2,   0,
                                                 0,    0,    'H', 0, 'i', 0, 0,    0,    'P', 'K'}));
  EXPECT_EQ(package->GetTooltip(), u"Hi");
  EXPECT_EQ(package->GetShapePackage(), (std::vector<uint8_t>{'P', 'K'}));
  package->SetTooltip(u"");
  // Setting an empty tooltip removes both its entry and its value and lowers the count, so the
  // record returns to its starting bytes.
  EXPECT_EQ(package->Instance(), 1);
  EXPECT_EQ(package->Data, (std::vector<uint8_t>{0xA9, 0xC3, 2, 0, 0, 0, 'P', 'K'}));

  const auto made = TEscherXlsxShapeRecord::CreateWithTooltip(u"Go", nullptr, nullptr, nullptr);
  EXPECT_EQ(made->Data, (std::vector<uint8_t>{0x8D, 0xC3, 6, 0, 0, 0, 0x47, 0, 0x6F, 0, 0, 0}));
  EXPECT_EQ(made->Version(), 3);
  EXPECT_EQ(made->Instance(), 1);
}

TEST(TertiaryOpt, ADamagedPackageIsTracedAndTheShapeKeepsItsProperties) {
  // The package starts with the zip signature PK 3 4 but breaks off after two more bytes, so it
  // cannot be opened. Its declared length of 6 is right, so the entry table itself reads well.
  auto damaged = Tertiary(1, {0xA9, 0xC3, 6, 0, 0, 0, 'P', 'K', 3, 4, 0xFF, 0xFF});
  int traces = 0;
  SetErrorTraceHandler([&traces](void*, const TVadiDazErrorInfo&) { ++traces; }, nullptr);
  // Damage in the package must not stop the file from loading: the error goes to the trace handler
  // once, and the record is left with no parts and no linked options.
  EXPECT_NO_THROW(damaged->AfterLoad(nullptr));
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_EQ(traces, 1);
  EXPECT_TRUE(damaged->PackageParts.empty());
  EXPECT_EQ(damaged->LinkedOpt, nullptr);
}

// An ActiveX control and an OLE object shown as their pictures: each a picture of the drawing whose OBJ
// takes the template of its kind with the picture formula naming its class, kept parts and link
// formulas; the OLE object's flags from its definition. A drop-down takes its drop-down lines and
// selection.
TEST(SheetObjects, EmbeddedObjectsAreTheirPicturesWithTheirClassInThePictureFormula) {
  Drawn d;
  // Only the PNG signature and the start of the IHDR chunk; adding the picture does not need a
  // complete image.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                    0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // Kind 1 is the ActiveX control and kind 2 the OLE object. Both start from object type 8, a
  // picture, and are told apart by the control flag checked below.
  for (int32_t kind : {1, 2}) {
    TObjectProperties p = Control(8, 2, 2, 4, 4);
    p.SetPictureBytes(png, u"image/png");
    TFormControlData c;
    c.EmbeddedKind = kind;
    c.ProgId = kind == 1 ? u"Forms.CheckBox.1" : u"Package";
    c.ShowAsIcon = kind == 2;
    c.Dde = false;
    c.AutoLoad = kind == 2;
    c.LinkedCell = {0x24, 0, 0, 0, 0};
    EXPECT_GE(d.drawing.AddFormControl(d.group, p, c, &d.fonts), 0);
  }
  TObjectProperties drop = Control(20, 6, 1, 7, 3);
  TFormControlData c;
  c.DropLines = 12;
  c.Selection = 2;
  d.drawing.AddFormControl(d.group, drop, c, &d.fonts);

  const auto shapes = d.Shapes();
  ASSERT_EQ(shapes.size(), 3u);
  // Both embedded objects show their pictures.
  EXPECT_EQ(d.drawing.Tree()->GetImageCount(), 2);
  const TMsObj* activeX = ObjOf(shapes[0]);
  const TMsObj* ole = ObjOf(shapes[1]);
  ASSERT_TRUE(activeX && ole);
  EXPECT_EQ(activeX->GetObjType(), 8);
  EXPECT_TRUE(activeX->HasControlFlag());
  const TObjSubrecord* pict = activeX->Obj().FindSubrecord(ObjFt::PictFmla);
  ASSERT_NE(pict, nullptr);
  const std::vector<uint8_t>& name = pict->Formula.TrailingBytes();
  // Guards the iterators below. The class name is stored in 8-bit characters after four leading
  // bytes, and its 16 characters therefore fill positions 4 to 19.
  ASSERT_GE(name.size(), 20u);
  EXPECT_EQ(std::string(name.begin() + 4, name.begin() + 20), "Forms.CheckBox.1");
  ASSERT_NE(activeX->GetLinkFormula(), nullptr);
  EXPECT_EQ(activeX->GetLinkFormula()->Tokens(), (std::vector<uint8_t>{0x24, 0, 0, 0, 0}));
  EXPECT_FALSE(ole->HasControlFlag());
  EXPECT_TRUE(ole->Obj().IsOleObject());
  EXPECT_TRUE(ole->GetShowAsIcon());
  EXPECT_TRUE(ole->GetAutoLoad());
  EXPECT_FALSE(ole->GetDdeLink());
  EXPECT_EQ(ole->OleClassName, u"Package");
  TComboBoxProperties list;
  // The properties come back through the argument, and the return value tells whether the object
  // has any, so it is asserted before they are read.
  ASSERT_TRUE(ObjOf(shapes[2])->GetComboBoxProperties(list));
  EXPECT_EQ(list.DropLines, 12);
  EXPECT_EQ(ObjOf(shapes[2])->GetSelection(), 2);
}
