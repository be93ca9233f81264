// Small values of the workbook interface: cell-address ranges and their validity, DrawingML body and
// text properties with their equality, run properties gathered one at a time, and the engine's
// hyperlink factory with the legacy password verifier.
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/cells/cell_address_range.h"
#include "workbook/drawingml/text_body.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/hlink_factory.h"
#include "workbook/model/hyperlink_list.h"
#include "workbook/model/replace_action.h"
#include "workbook/model/svg_attribute.h"

using namespace workbook;

namespace {
// Starts from a legal address and then assigns the fields directly, so the cases below can hold
// rows such as 0 or 1048577 without passing them to Create.
TCellAddress At(int32_t row, int32_t col) {
  TCellAddress a = TCellAddress::Create(1, 1);
  a.Row = row;
  a.Col = col;
  return a;
}
}  // namespace

TEST(CellAddressRange, ValidityAndMissingCorners) {
  struct Case {
    TCellAddress From, To;
    bool Biff8;
    bool Valid;
  } cases[] = {
      {At(1, 1), At(1, 1), false, true},            // A1:A1
      {At(5, 2), At(4, 2), false, false},           // ends above its start
      {At(1, 2), At(1, 1), false, false},           // ends left of its start
      {At(1, 1), At(1048577, 1), false, false},     // past the last row
      {At(1, 1), At(1048576, 16384), false, true},  // the whole sheet
      {At(1, 1), At(65537, 1), true, false},        // past the last row of an .xls sheet
      {At(0, 1), At(3, 1), false, false},           // row 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.From.ToA1Text() + u":" + c.To.ToA1Text()));
    // Create accepts corners that are reversed or off the grid; only IsValid judges them. Its flag
    // picks the grid size: row 65537 fails with true, while row 1048576 passes with false.
    EXPECT_EQ(TCellAddressRange::Create(c.From, c.To).IsValid(c.Biff8), c.Valid);
  }
  EXPECT_TRUE(TCellAddressRange::Clear().IsEmpty());
  EXPECT_FALSE(TCellAddressRange::Clear().IsSet());
  try {
    // A missing corner, unlike a misplaced one, is refused at creation. ADD_FAILURE is reached
    // only if Create returns instead of throwing.
    TCellAddressRange::Create(At(1, 1), TCellAddress::Clear());
    ADD_FAILURE();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 171);
    EXPECT_EQ(e.Message(), u"The parameter \"BottomRight\" cannot be null.");
  }
  EXPECT_EQ(CoreErrorOf([] { TCellAddressRange::Create(TCellAddress::Clear(), At(1, 1)); }), 171);
}

TEST(TextBodyProperties, EqualityComparesTheFields) {
  const TBodyPr clip = TBodyPr::CreateOverflow(TTextVertOverflow::Clip, TTextHorzOverflow::Overflow);
  const TBodyPr ellipsis = TBodyPr::CreateOverflow(TTextVertOverflow::Ellipsis, TTextHorzOverflow::Overflow);
  EXPECT_FALSE(clip.Equals(ellipsis));  // different overflows differ, though neither has XML
  EXPECT_TRUE(clip.Equals(TBodyPr::CreateOverflow(TTextVertOverflow::Clip, TTextHorzOverflow::Overflow)));
  EXPECT_TRUE(TBodyPr().Equals(TBodyPr()));
  // Asked from both sides, since an equality that looked only at the fields its own object has set
  // could pass one way and fail the other.
  EXPECT_FALSE(TBodyPr().Equals(clip));
  EXPECT_FALSE(clip.Equals(TBodyPr()));

  // Only the XML text and the anchor vary here, so a difference between two results comes from one
  // of those two.
  auto read = [](const std::u16string& xml, TTextAnchoringType anchor) {
    return TBodyPr::Create({}, {}, {}, {}, anchor, false, false, TTextVerticalType::Horz, std::nullopt, xml,
                           false, true, TTextVertOverflow::Overflow, TTextHorzOverflow::Overflow);
  };
  // Both read from XML: their texts decide too; one built in memory: only the fields.
  EXPECT_FALSE(read(u"<a:bodyPr anchor=\"ctr\"/>", TTextAnchoringType::Center)
                   .Equals(read(u"<a:bodyPr anchor=\"ctr\" />", TTextAnchoringType::Center)));
  EXPECT_TRUE(read(u"<a:bodyPr anchor=\"ctr\"/>", TTextAnchoringType::Center)
                  .Equals(read(u"", TTextAnchoringType::Center)));
  // With no XML on either side the fields alone decide, and the anchors differ.
  EXPECT_FALSE(read(u"", TTextAnchoringType::Center).Equals(read(u"", TTextAnchoringType::Bottom)));

  EXPECT_EQ(read(u"", TTextAnchoringType::Center).EscherTextAnchor(), 1);
  TBodyPr centred = read(u"", TTextAnchoringType::Bottom);
  centred.AnchorCenter = true;
  // The Escher codes number top, middle and bottom 0 to 2, and their horizontally centred forms 3
  // to 5. Bottom is 2, so with AnchorCenter set it becomes 5.
  EXPECT_EQ(centred.EscherTextAnchor(), 5);
  // Justified has no code of its own among these and falls back to 0, the top anchor.
  EXPECT_EQ(read(u"", TTextAnchoringType::Justified).EscherTextAnchor(), 0);

  TTxPr empty, text;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Equals(TTxPr()));
  text.BodyPr = clip;
  text.Text = TDrawingRichString::CreateFromText(u"ab");
  TTxPr copy;
  // Fills its second argument. Comparing the result with both the source and an empty value shows
  // that the copy took place and that Equals can tell the two apart.
  TTxPr::FromObjectText(text, copy);
  EXPECT_TRUE(copy.Equals(text));
  EXPECT_FALSE(copy.Equals(empty));
}

TEST(TextBodyProperties, RunPropertiesGatheredOneAtATime) {
  TMutableDrawingTextProperties m = TMutableDrawingTextProperties::CreateFromEmpty();
  EXPECT_TRUE(m.ToProperties().IsEmpty());
  // A single field that has been set is enough to make the gathered properties count as non-empty.
  m.RightToLeft = true;
  EXPECT_FALSE(m.ToProperties().IsEmpty());
  m.Clear();
  EXPECT_TRUE(m.ToProperties().IsEmpty());
}

TEST(HyperlinkFactory, FilledOnceAndParsesHyperlinkBytes) {
  // The factory slot is shared by the whole process, so it is emptied first; otherwise a file
  // object created by an earlier test would already have filled it and the throw below would not
  // happen.
  THLinkFactory::ClearInstance();
  EXPECT_THROW(THLinkFactory::Instance(), rtl::Exception);
  TXlsFile first;
  // Creating the first file object filled the slot. The address is kept so that it can be compared
  // after the second one is created.
  THLinkFactory* factory = &THLinkFactory::Instance();
  TXlsFile second;
  EXPECT_EQ(&THLinkFactory::Instance(), factory);  // the second file object leaves the slot alone

  TSheetHyperLink link;
  link.Range = TXlsCellRange::Create(0, 0, 0, 0);
  link.Link = THyperLink::Create(THyperLinkType::Url, u"https://example.org/a", u"", u"", u"", u"");
  // A round trip: the link is written as record bytes and parsed back. The base is not part of
  // those bytes; it is handed in separately and comes out as HyperlinkBase.
  const THyperLink parsed = factory->ParseHLink(WriteBiff8HyperLink(link), u"base");
  EXPECT_EQ(parsed.Text, u"https://example.org/a");
  EXPECT_EQ(parsed.HyperlinkBase, u"base");
  EXPECT_EQ(XlsErrorOf([&] { factory->ParseHLink(TBytes{1, 2, 3}, u""); }), 79);
}

TEST(HyperlinkFactory, PasswordVerifier) {
  EXPECT_EQ(GetPasswordVerifier(u""), 0);
  EXPECT_EQ(GetPasswordVerifier(u"abcdefghijklmno"), GetPasswordVerifier(u"abcdefghijklmno"));
  EXPECT_NE(GetPasswordVerifier(u"abcdefghijklmno"), 0);
  // The password above has 15 characters and is accepted; this one has 16 and is refused with
  // error 53.
  EXPECT_EQ(XlsErrorOf([] { GetPasswordVerifier(u"abcdefghijklmnop"); }), 53);
}

// shapes.xls (tests/fixtures/workbook/make_shapes.py): rectangles at B2 and E2, an ellipse at B8.
TEST(ObjectsOfAFile, InRangeAndMacros) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/shapes.xls");
  ASSERT_EQ(xls.GetObjectCount(), 3);
  std::vector<TIdAndShapeId> found;
  // The arguments are top, left, bottom, right, counted from 1. Rows 1 to 6 take in the rectangles
  // in row 2 and leave out the ellipse in row 8, which the second range finds.
  xls.GetObjectsInRange(TXlsCellRange::Create(1, 1, 6, 8), found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Id, 1);
  EXPECT_EQ(found[1].Id, 2);
  EXPECT_EQ(found[0].ShapeId, xls.GetObjectShapeId(1));
  // Emptied so that the count below holds whether the call appends to the vector or replaces its
  // contents.
  found.clear();
  xls.GetObjectsInRange(TXlsCellRange::Create(7, 1, 20, 20), found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Id, 3);

  xls.SetObjectMacro(1, u"", u"1+2");
  EXPECT_EQ(xls.GetObjectMacro(1), u"1+2");
  // An empty macro text takes the place of the earlier one, and reading it back gives an empty
  // string.
  xls.SetObjectMacro(1, u"", u"");
  EXPECT_EQ(xls.GetObjectMacro(1), u"");
}

TEST(ReplaceCallback, TheCallbackMayChangeValueAndFormatOrWriteTheCellItself) {
  TXlsFile xls;
  xls.NewFile(1);
  // The lambda runs at once: it copies format 0, makes the font bold and hands the copy to
  // AddFormat, whose index the callback later assigns to XF.
  const int32_t bold = xls.AddFormat([&] {
    TWbFormat f = xls.GetFormat(0);
    f.Font.Style = TWbFontStyle::Bold;
    return f;
  }());
  xls.SetCellValue(1, 1, TCellValue::FromString(u"old"));
  xls.SetCellValue(2, 1, TCellValue::FromString(u"old"));
  // No callback: the new value is written, the format kept.
  xls.ReplaceCellValue(3, 1, 1, TCellValue::FromString(u"plain"), nullptr);
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 3, 1), u"plain");
  std::vector<TReplaceAction> seen;
  const TReplaceCallback callback = [&](TReplaceAction& a) {
    // Copied before the action is edited, so seen[0] still holds the proposed value "new" and an
    // unset Handled, although the cell ends up as "changed".
    seen.push_back(a);
    if (a.Row == 1) {
      a.Value = TCellValue::FromString(u"changed");
      a.XF = bold;
    } else {
      a.Handled = true;  // the callback keeps the cell as it is
    }
  };
  xls.ReplaceCellValue(1, 1, 1, TCellValue::FromString(u"new"), callback);
  // The third argument reaches the callback as ReplaceCount. This action is marked handled, so
  // nothing is written and row 2 still reads "old".
  xls.ReplaceCellValue(2, 1, 2, TCellValue::FromString(u"new"), callback);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Value, TCellValue::FromString(u"new"));
  EXPECT_EQ(seen[1].ReplaceCount, 2);
  EXPECT_EQ(seen[1].Col, 1);
  EXPECT_FALSE(seen[0].Handled) << "a new action is not handled";
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"changed");
  EXPECT_EQ(xls.GetCellFormat(1, 1), bold);
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 2, 1), u"old");
  // Rows count from 1, so row 0 is refused with error 3 even though a callback is supplied.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.ReplaceCellValue(0, 1, 1, TCellValue(), callback); }), 3);
}

TEST(SvgAttribute, CreateLeavesTheThirdTextEmpty) {
  const TSVGAttribute a = TSVGAttribute::Create(u"fill", u"#ff0000");
  EXPECT_EQ(a.Name, u"fill");
  EXPECT_EQ(a.Value, u"#ff0000");
  EXPECT_TRUE(a.Extra.empty());
}
