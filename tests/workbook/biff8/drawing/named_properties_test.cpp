// The named properties of a shape's property table (flags with their use bits, picture adjustments
// with their defaults, crop, names), the facts of its neighbouring records, and the drawing's index of
// property tables by name and by shape identifier.
#include <gtest/gtest.h>

#include "platform/rtl/unicode.h"
#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_txo_text.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

std::unique_ptr<TEscherOPTRecord> NamedPropertiesNewOpt() {
  auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(0x03, 0xF00B, 0), nullptr,
                                                nullptr, nullptr);
  opt->InitProperties();
  return opt;
}

IObjectProperties Rect(const std::u16string& name, int32_t row) {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->ShapeProperties = TShapeProperties::CreateShapeProperties();
  p->ShapeProperties->ShapeType = 1;
  p->ShapeName = name;
  p->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, row, 0, 1, 0, row + 2, 0, 3, 0);
  return p;
}

struct NamedPropertiesFixture {
  TDrawingGroup group{TDrawing::MsoDrawingId, 0};
  TDrawing drawing{TDrawing::MsoDrawingId, 0};
  TEscherOptByNameCache& Names() { return *drawing.Tree()->Cache()->OptByNameCache; }
  TEscherOPTRecord* Add(const std::u16string& name, int32_t row) {
    TEscherClientDataRecord* cd = drawing.AddShapeFromProperties(group, *Rect(name, row));
    auto* sp = cd ? dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent()) : nullptr;
    return sp ? sp->Opt : nullptr;
  }
};

}  // namespace

TEST(NamedShapeProperties, FlagsKeepTheirUseBits) {
  auto owned = NamedPropertiesNewOpt();
  TEscherOPTRecord& opt = *owned;
  EXPECT_TRUE(opt.GetVisible());
  opt.SetVisible(false);
  EXPECT_EQ(opt.GetValue(959, 0), 0x20002);
  EXPECT_FALSE(opt.GetVisible());
  opt.SetVisible(true);  // the use bit stays
  EXPECT_EQ(opt.GetValue(959, 0), 0x20000);
  EXPECT_TRUE(opt.GetVisible());

  struct Case {
    const char* Name;
    void (TEscherOPTRecord::*Set)(bool);
    bool (TEscherOPTRecord::*Get)() const;
    int32_t Id;
    uint32_t On, Off;
  } cases[] = {
      {"lock", &TEscherOPTRecord::SetLockAspectRatio, &TEscherOPTRecord::GetLockAspectRatio, 127, 0x800080,
       0x800000},
      {"relative", &TEscherOPTRecord::SetPreferRelativeResize, &TEscherOPTRecord::GetPreferRelativeResize,
       831, 0x100010, 0x100000},
      {"grey", &TEscherOPTRecord::SetGrayscale, &TEscherOPTRecord::GetGrayscale, 319, 0x40004, 0},
      {"bilevel", &TEscherOPTRecord::SetBiLevel, &TEscherOPTRecord::GetBiLevel, 319, 0x20002, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto o = NamedPropertiesNewOpt();
    (o.get()->*c.Set)(true);
    EXPECT_EQ(static_cast<uint32_t>(o->GetValue(c.Id, 0)), c.On);
    EXPECT_TRUE((o.get()->*c.Get)());
    (o.get()->*c.Set)(false);
    EXPECT_EQ(static_cast<uint32_t>(o->GetValue(c.Id, 0)), c.Off);
    EXPECT_FALSE((o.get()->*c.Get)());
  }
  // Without property 127 or 831 a picture locks its aspect and prefers relative sizes; a shape does not.
  auto picture = NamedPropertiesNewOpt();
  picture->BlipDefault = true;
  EXPECT_TRUE(picture->GetLockAspectRatio());
  EXPECT_TRUE(picture->GetPreferRelativeResize());
  EXPECT_FALSE(opt.GetLockAspectRatio());
  EXPECT_FALSE(opt.GetPreferRelativeResize());
}

TEST(NamedShapeProperties, AdjustmentsAtTheirDefaultsAreRemoved) {
  auto owned = NamedPropertiesNewOpt();
  TEscherOPTRecord& opt = *owned;
  EXPECT_EQ(opt.GetContrast(), 0x10000);
  EXPECT_EQ(opt.GetTransparentColor(), -1);
  opt.SetContrast(0x8000);
  opt.SetBrightness(100);
  opt.SetTransparentColor(0xFFFFFF);
  EXPECT_EQ(opt.Instance(), 3);
  opt.SetContrast(0x10000);
  opt.SetBrightness(0);
  opt.SetTransparentColor(-1);
  EXPECT_FALSE(opt.HasProperty(264));
  EXPECT_EQ(opt.Instance(), 0);
  EXPECT_EQ(opt.TotalDataSize, 0);
  EXPECT_EQ(opt.GetContrast(), 0x10000);

  opt.SetCrop(TCropArea::Create(0x1000, 0, 0x2000, 0));
  EXPECT_EQ(opt.Instance(), 2);  // sides at 0 are not stored
  EXPECT_TRUE(opt.GetCrop().Equals(TCropArea::Create(0x1000, 0, 0x2000, 0)));
  opt.SetCrop(TCropArea::CreateUnset());
  EXPECT_EQ(opt.Instance(), 0);

  opt.SetPictureName(u"photo.png");
  EXPECT_EQ(opt.GetDescription(), u"photo.png");
  opt.SetString(897, u"the description");
  EXPECT_EQ(opt.GetDescription(), u"the description");
  opt.SetFixed(4, 90.5, std::nullopt);
  EXPECT_DOUBLE_EQ(opt.GetRotation(), 90.5);
  // Without neighbours: no shape atom, object or text.
  EXPECT_EQ(opt.GetSpShapeType(), 4095);
  EXPECT_EQ(opt.GetShapeId(), -1);
  EXPECT_FALSE(opt.IsConnector());
  EXPECT_EQ(opt.GetClientObject(), nullptr);
  EXPECT_EQ(opt.GetTextObject(), nullptr);
}

TEST(NamedShapeProperties, NamesAndIdentifiersFindTheirTables) {
  NamedPropertiesFixture f;
  TEscherOPTRecord* a = f.Add(u"Alpha", 1);
  TEscherOPTRecord* b = f.Add(u"beta", 4);
  TEscherOPTRecord* twin1 = f.Add(u"twin", 7);
  TEscherOPTRecord* twin2 = f.Add(u"Twin", 10);
  ASSERT_TRUE(a && b && twin1 && twin2);
  TEscherOptByNameCache& names = f.Names();
  EXPECT_EQ(names.FindByName(u"ALPHA"), a);  // names ignore case
  EXPECT_EQ(names.GetNameReference(u"beta"), u"@beta");
  EXPECT_EQ(names.FindByName(u"twin"), nullptr);  // two shapes bear it
  EXPECT_EQ(names.GetNameReference(u"twin"), u"");
  EXPECT_EQ(names.GetNameReference(u""), u"");

  // Neighbours of a shape of the drawing.
  EXPECT_EQ(a->GetSpShapeType(), 1);
  EXPECT_GE(a->GetShapeId(), 1024);
  ASSERT_NE(a->GetClientObject(), nullptr);
  EXPECT_EQ(a->GetClientObject()->GetObjectType(), ObjType::Shape);

  EXPECT_EQ(names.FindById(a->GetShapeId()), a);
  EXPECT_EQ(names.FindByIdText(rtl::Utf8ToUtf16(std::to_string(b->GetShapeId()))), b);
  EXPECT_EQ(names.FindByIdText(u"12x"), nullptr);
  EXPECT_EQ(names.GetBlocks(), std::vector<int32_t>{static_cast<int32_t>(a->GetShapeId() / 1024)});

  // A new name moves the table; the same name again leaves the index alone.
  twin2->SetShapeNameProperty(u"gamma");
  EXPECT_EQ(names.FindByName(u"twin"), twin1);
  EXPECT_EQ(names.FindByName(u"gamma"), twin2);
  twin2->SetShapeNameProperty(u"gamma");
  EXPECT_EQ(names.FindByName(u"gamma"), twin2);
  EXPECT_EQ(twin2->GetShapeName(), u"gamma");

  // An identifier that leaves the index takes its block along only when it was the block's last.
  names.Remove(a->GetShapeId());
  EXPECT_EQ(names.FindById(a->GetShapeId()), nullptr);
  EXPECT_EQ(names.GetBlocks().size(), 1u);
}

TEST(TxoText, BecomesDrawingText) {
  TTXO txo;
  txo.SetRichText(TRichString::Create(u"from txo"), nullptr);
  const TDrawingRichString kept = TDrawingRichString::CreateFromText(u"kept");

  // A comment box takes the TXO's text even over text it has.
  TDrawingRichString comment = kept;
  EXPECT_TRUE(TxoTextToDrawingText(nullptr, nullptr, &txo, 25, false, TDrawingAlignment::Left, comment));
  EXPECT_EQ(comment.Text(), u"from txo");
  // Another shape keeps its text and only gains the alignment.
  TDrawingRichString shape = kept;
  EXPECT_TRUE(TxoTextToDrawingText(nullptr, nullptr, &txo, 2, false, TDrawingAlignment::Center, shape));
  EXPECT_EQ(shape.Text(), u"kept");
  ASSERT_TRUE(shape.GetParagraph(0).GetProperties().Alignment.HasValue());
  EXPECT_EQ(shape.GetParagraph(0).GetProperties().Alignment.Value(), TDrawingAlignment::Center);
  // An alignment already there stays.
  EXPECT_EQ(SetFirstParagraphAlignment(shape, TDrawingAlignment::Right)
                .GetParagraph(0)
                .GetProperties()
                .Alignment.Value(),
            TDrawingAlignment::Center);
  // Nothing to take and nothing there: no text.
  TDrawingRichString none;
  EXPECT_FALSE(TxoTextToDrawingText(nullptr, nullptr, nullptr, 2, false, TDrawingAlignment::Left, none));
  EXPECT_FALSE(TxoTextToDrawingText(nullptr, nullptr, nullptr, 2, true, TDrawingAlignment::Left, none));

  // Linked text over a shape without text: one TxLink field run, a new identifier each time.
  TDrawingRichString linked1, linked2;
  EXPECT_TRUE(TxoTextToDrawingText(nullptr, nullptr, &txo, 2, true, TDrawingAlignment::Left, linked1));
  EXPECT_TRUE(TxoTextToDrawingText(nullptr, nullptr, &txo, 2, true, TDrawingAlignment::Left, linked2));
  ASSERT_EQ(linked1.ParagraphCount(), 1);
  ASSERT_GE(linked1.GetParagraph(0).GetRunCount(), 1);
  const TDrawingTextRun& field = linked1.GetParagraph(0).GetRun(0);
  EXPECT_EQ(field.FieldType, u"TxLink");
  EXPECT_EQ(field.Text, u"from txo");
  EXPECT_NE(field.FieldId, linked2.GetParagraph(0).GetRun(0).FieldId);
  // Linked text over text with runs: the first run takes the TXO's text, the rest stays.
  TDrawingRichString two = TDrawingRichString::Create(
      {TDrawingTextParagraph::Create({TDrawingTextRun::Create(u"old", TDrawingTextProperties::Empty()),
                                      TDrawingTextRun::Create(u" tail", TDrawingTextProperties::Empty())},
                                     TDrawingParagraphProperties(), TDrawingTextProperties::Empty())});
  EXPECT_TRUE(TxoTextToDrawingText(nullptr, nullptr, &txo, 2, true, TDrawingAlignment::Left, two));
  EXPECT_EQ(two.Text(), u"from txo tail");
}

TEST(NamedShapeProperties, PictureTransformsWriteWhatTheTableCanSay) {
  auto owned = NamedPropertiesNewOpt();
  TEscherOPTRecord& opt = *owned;
  TBlipTransformList::Slots slots;
  slots.push_back(std::make_unique<TAlphaModFixBlipTransform>(0.5));
  auto half = TBlipTransformList::CreateFromArray(std::move(slots), false);
  opt.SetPictureTransforms(half.get());
  opt.SetPictureTransforms(half.get());  // twice: the opacities multiply
  EXPECT_DOUBLE_EQ(opt.GetFixed(386, 1.0), 0.25);
  ASSERT_TRUE(opt.GetPictureTransforms());
  EXPECT_EQ(opt.GetPictureTransforms()->Count(), 1);  // the list given, not one built from the table
  opt.SetPictureTransforms(nullptr);
  ASSERT_TRUE(opt.GetPictureTransforms());  // now built from the table's opacity
  EXPECT_EQ(opt.GetPictureTransforms()->Item(0)->TransformType, TBlipTransformType::AlphaModFix);

  TSVGBlip svg;
  opt.SetPictureSvg(svg);
  opt.SetPictureExtraStrings({u"a", u"b"});
  EXPECT_EQ(opt.PictureExtra.Strings.size(), 2u);
  opt.SetFillPhotoLayer(nullptr);
  EXPECT_EQ(opt.FillExtra.PhotoLayer, nullptr);
}

TEST(NamedShapeProperties, SlicersAndTimelinesBecomeWhiteBoxesSayingSo) {
  struct Case {
    TExtensionType Kind;
    const char16_t* Start;
  } cases[] = {{TExtensionType::Slicer, u"This shape represents a slicer."},
               {TExtensionType::TableSlicer, u"This shape represents a table slicer."},
               {TExtensionType::Timeline, u"Timeline: Works in Excel or higher."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    NamedPropertiesFixture f;
    IObjectProperties p = TObjectProperties::NewAsInterface();
    p->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 2, 0, 2, 0, 8, 0, 5, 0);
    p->ShapeName = u"Slicer 1";
    p->Extension = std::make_shared<TXlsxObjectExtension>();
    p->Extension->Kind = c.Kind;
    TEscherClientDataRecord* cd = f.drawing.AddShapeFromProperties(f.group, *p);
    ASSERT_NE(cd, nullptr);
    auto* sp = dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent());
    ASSERT_TRUE(sp && sp->Opt);
    EXPECT_EQ(sp->Opt->GetShapeNameProperty(), u"Slicer 1");
    EXPECT_EQ(sp->Opt->GetValue(385, 0), 0x00FFFFFF);  // solid white
    TTXO* text = sp->Opt->GetTextObject();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text().rfind(c.Start, 0), 0u) << rtl::Utf16ToUtf8(text->Text());
    EXPECT_NE(p->Extension, nullptr);  // the caller's properties are left as they were
  }
}
