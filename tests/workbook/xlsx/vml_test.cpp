// Legacy drawing parts: the value conversions, the shape reader (shape types, fills, client data,
// anchors, text boxes, header and footer pictures) and the comments part.
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/errors.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/xlsx/vml_reader.h"
#include "workbook/xlsx/vml_values.h"
#include "workbook/xlsx/vml_words.h"
#include "workbook/xlsx/xlsx_comments_reader.h"

namespace workbook {
namespace {

using xlsxtest::XmlFixture;

// Each text goes through both conversions. A unit scales the number: a point is 12700 EMU, an inch
// 914400, a pixel 9525. A number with no unit passes unchanged through both, so "3" is 3 EMU and
// also 3 pixels. Text with no readable number or with an unknown unit gives 0 instead of throwing.
// Pixels are cut, not rounded: 2pt is 25400 EMU, 25400 / 9525 is about 2.67, and the result is 2.
TEST(VmlValues, Lengths) {
  struct Case {
    const char16_t* text;
    int64_t emu;
    int64_t pixels;
  } cases[] = {
      {u"2pt", 25400, 2},      {u"1in", 914400, 96}, {u"3", 3, 3},
      {u"1.5", 0, 0},  // ".5" taken as the unit
      {u"10emu", 0, 0},        {u"  ", 0, 0},        {u"72pt", 914400, 96},
      {u"2.54cm", 914400, 96}, {u"1px", 9525, 1},    {u"5", 5, 5},
      {u"xpt", 0, 0},
  };
  for (const Case& c : cases) {
    // The streamed text names the failing row, since the rows share one assertion; it is converted
    // to UTF-8 so that it prints readably.
    EXPECT_EQ(VmlLengthToEmu(c.text), c.emu) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(VmlLengthToPixels(c.text), c.pixels) << rtl::Utf16ToUtf8(c.text);
  }
}

TEST(VmlValues, NumbersAndFixedPoint) {
  double v = -1;
  // The suffix "f" marks a count of 65536ths, so 32768f is 32768 / 65536 = 0.5, the same value
  // that 50% gives below.
  EXPECT_TRUE(ParseVmlNumber(u"32768f", v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  EXPECT_TRUE(ParseVmlNumber(u"50%", v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  EXPECT_TRUE(ParseVmlNumber(u" .25 ", v));
  EXPECT_DOUBLE_EQ(v, 0.25);
  // Blank text is an absent value and not an error: the call returns false and writes 0 over the
  // 0.25 left by the previous call.
  EXPECT_FALSE(ParseVmlNumber(u"  ", v));
  EXPECT_EQ(v, 0);
  // Text that is there but is no number throws, with or without a suffix, so callers must expect
  // an exception as well as a false result.
  EXPECT_THROW(ParseVmlNumber(u"x%", v), rtl::EConvertError);
  EXPECT_THROW(ParseVmlNumber(u"x", v), rtl::EConvertError);

  // The result is a 16.16 fixed-point integer: 0.5 * 65536 = 32768. With the suffix "f" the number
  // already counts 65536ths and is taken as it stands. The second argument is the default for
  // empty or unreadable text, so unlike ParseVmlNumber this call does not throw on "abc".
  EXPECT_EQ(ParseVmlFixed(u"0.5", 7), 32768);
  EXPECT_EQ(ParseVmlFixed(u"1000f", 7), 1000);
  EXPECT_EQ(ParseVmlFixed(u"abc", 7), 7);
  EXPECT_EQ(ParseVmlFixed(u"", 7), 7);
  // 40000 * 65536 is 2621440000, above the int32_t maximum of 2147483647. The result stops at the
  // limit of the type instead of wrapping round to the other sign, and the next line checks the
  // same at the negative end.
  EXPECT_EQ(ParseVmlFixed(u"40000", 7), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ParseVmlFixed(u"-40000", 7), std::numeric_limits<int32_t>::min());
}

TEST(VmlValues, BooleansEnumsAndLists) {
  // The second argument answers for empty text only. Text that is present but is not a spelling of
  // true, such as "1", gives false even when the default is true.
  EXPECT_TRUE(ParseVmlBool(u"", true));
  EXPECT_FALSE(ParseVmlBool(u"f", true));
  EXPECT_FALSE(ParseVmlBool(u"1", true));
  EXPECT_TRUE(ParseVmlBool(u"True", false));
  // VmlElementBool works the other way round from ParseVmlBool: an element counts as true by being
  // there, and only an exact false spelling turns it off. "FALSE" is not one of those spellings,
  // so it stays true.
  EXPECT_TRUE(VmlElementBool(u""));
  EXPECT_FALSE(VmlElementBool(u"False"));
  EXPECT_TRUE(VmlElementBool(u"FALSE"));

  // The list holds 1-based item numbers and becomes one flag per item, as long as the highest
  // number needs: "1,3" gives three flags with the second one clear.
  EXPECT_EQ(ParseVmlIndexList(u"1,3"), (std::vector<bool>{true, false, true}));
  // Item numbers start at 1, so 0 selects nothing and adds no flag.
  EXPECT_TRUE(ParseVmlIndexList(u"0").empty());
  // An entry that is no number is passed over without losing the others: the 2 still sets the
  // second flag.
  EXPECT_EQ(ParseVmlIndexList(u"2,x"), (std::vector<bool>{false, true}));
  EXPECT_TRUE(ParseVmlIndexList(u"").empty());
  // A hostile count is bounded by the sheet's rows, not allocated as written.
  EXPECT_EQ(ParseVmlIndexList(u"2000000000").size(), 0u + 1048576u);

  // The line style words return an optional, so an unknown word can be told from a real style with
  // the number 0. The selection and alignment words further down return a plain number and fall
  // back to a default.
  EXPECT_EQ(ParseVmlDashStyle(u"1 1"), 2);
  EXPECT_EQ(ParseVmlDashStyle(u"Dash"), std::nullopt);  // exact letter case
  EXPECT_EQ(ParseVmlEndCap(u"flat"), 2);
  EXPECT_EQ(ParseVmlJoinStyle(u"miter"), 1);
  EXPECT_EQ(ParseVmlLineStyle(u"thickBetweenThin"), 4);
  EXPECT_EQ(ParseVmlSelType(u"Multi"), 1);
  // The two selection parsers expect different letter case: the drawing's client data writes
  // "Multi", the control properties write "extend". A word in the wrong case falls back to 0, so
  // the two must not be swapped or merged.
  EXPECT_EQ(ParseVmlSelType(u"multi"), 0);
  EXPECT_EQ(ParseCtrlPropSelType(u"extend"), 2);
  EXPECT_EQ(ParseVmlTextHAlign(u"Distributed"), 7);
  EXPECT_EQ(ParseVmlTextHAlign(u"Left"), 1);
  EXPECT_EQ(ParseVmlTextVAlign(u"Top"), 0);
  EXPECT_EQ(ParseVmlTextVAlign(u"Justify"), 3);
}

TEST(VmlValues, StylesAndIds) {
  // Blanks around the property name and its value are trimmed and the property may stand anywhere
  // in the style, but the value itself must match in exact case, as the next line shows.
  EXPECT_TRUE(IsVmlStyleHidden(u"position:absolute;margin-left:2pt; visibility : hidden "));
  EXPECT_FALSE(IsVmlStyleHidden(u"visibility:Hidden"));
  EXPECT_FALSE(IsVmlStyleHidden(u""));
  // "_x0000_" is the escaped form of a NUL character. An id may arrive with the escape or already
  // decoded, and both forms must give the same number. Text without that prefix, such as a
  // control's own name, gives -1.
  EXPECT_EQ(LegacyShapeIdNumber(u"_x0000_s1025"), 1025);
  // The NUL is added through the string's count constructor because a literal passed as a pointer
  // would end at its first NUL and arrive empty.
  EXPECT_EQ(LegacyShapeIdNumber(std::u16string(1, u'\0') + u"s2049"), 2049);
  EXPECT_EQ(LegacyShapeIdNumber(u"Button 1"), -1);
  EXPECT_EQ(ParseVmlShapeTypeRef(u"#_x0000_t202"), 202);
  EXPECT_EQ(ParseVmlShapeTypeRef(std::u16string(u"#") + u'\0' + u"t201"), 201);
  // The marker before "t202" is required, whether escaped or decoded; a plain "#t202" is not taken
  // as a reference to a shape type.
  EXPECT_EQ(ParseVmlShapeTypeRef(u"#t202"), -1);
  int32_t section = -1, kind = -1;
  // The two letters give the section, 0 to 2 for left, centre and right of the header and 3 to 5
  // for the footer. The suffix gives the kind: none is 0, FIRST is 1, EVEN is 2. "RHEVEN" is
  // therefore section 2, kind 2.
  EXPECT_TRUE(ParseHeaderFooterId(u"RHEVEN", section, kind));
  EXPECT_EQ(section, 2);
  EXPECT_EQ(kind, 2);
  EXPECT_TRUE(ParseHeaderFooterId(u"CH", section, kind));
  EXPECT_EQ(section, 1);
  EXPECT_EQ(kind, 0);
  // The whole id must match: a valid "LH" followed by anything but a known suffix is refused, not
  // read as its first two letters.
  EXPECT_FALSE(ParseHeaderFooterId(u"LHX", section, kind));
  EXPECT_FALSE(ParseHeaderFooterId(u"ZZ", section, kind));
}

TEST(VmlValues, Colours) {
  // An unusual default colour, so that a fallback to it cannot be mistaken for a parsed colour or
  // for an empty TVmlColor.
  const TVmlColor def = TVmlColor::Rgb(1, 2, 3);
  TVmlColor c;
  EXPECT_TRUE(ParseVmlColor(u"#ffffe1", c, def));
  EXPECT_EQ(c, TVmlColor::Rgb(255, 255, 225));
  // System colour names compare without letter case, whatever case the file writes.
  for (const char16_t* text : {u"infoBackground [80]", u"INFOBACKGROUND [80]", u"infobackground"}) {
    EXPECT_TRUE(ParseVmlColor(text, c, def)) << rtl::Utf16ToUtf8(text);
    EXPECT_EQ(c, TVmlColor::System(21)) << rtl::Utf16ToUtf8(text);
  }
  // The return value says whether there is a colour to use. "none" returns false and clears the
  // output, while an unknown name such as "mauve" returns true and gives the default.
  EXPECT_FALSE(ParseVmlColor(u"none", c, def));
  EXPECT_EQ(c, TVmlColor());
  EXPECT_TRUE(ParseVmlColor(u"mauve", c, def));
  EXPECT_EQ(c, def);
  EXPECT_FALSE(ParseVmlColor(u"", c, def));
  // When the text before the brackets is "none", the number inside them decides the colour. 9
  // comes back as a palette index and 80 as a BIFF system index, so the kind must be kept together
  // with the number.
  EXPECT_TRUE(ParseVmlIndexedColor(u"none [9]", c, def));
  EXPECT_EQ(c, (TVmlColor{TVmlColor::TKind::Palette, 9}));
  EXPECT_TRUE(ParseVmlIndexedColor(u"none [80]", c, def));
  EXPECT_EQ(c, (TVmlColor{TVmlColor::TKind::BiffSystem, 80}));
  // An index that cannot be read returns false but still writes a colour, system colour 28, which
  // is the number that the name "window" gives.
  EXPECT_FALSE(ParseVmlIndexedColor(u"none [x]", c, def));
  EXPECT_EQ(c, TVmlColor::System(28));
  // A real colour before the brackets wins and the index is ignored: the result is pure red, not
  // palette entry 9.
  EXPECT_TRUE(ParseVmlIndexedColor(u"red [9]", c, def));
  EXPECT_EQ(c, TVmlColor::Rgb(255, 0, 0));
  EXPECT_FALSE(ParseVmlIndexedColor(u"red ]9[", c, def));
}

// Opens the root element and binds the prefixes v, o and x that the snippets in the tests use. It
// is left unclosed on purpose: whoever adds the body must also add the closing tag, as ReadVml
// does.
constexpr const char* kHead =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";

// The XML fixture lives only for this call, while the tests inspect the drawing after it has gone,
// so whatever the reader stores in the drawing must not point into the fixture.
TVmlDrawing ReadVml(const std::string& body) {
  XmlFixture f(std::string(kHead) + body + "</xml>");
  TVmlDrawing d;
  ReadVmlDrawing(*f.reader, d);
  return d;
}

// Builds one note shape. The children come before the client data, and the arguments are pasted in
// unescaped, so they must already be well-formed XML.
std::string Note(const std::string& attributes, const std::string& children, const std::string& client) {
  return "<v:shape " + attributes + ">" + children + "<x:ClientData ObjectType=\"Note\">" + client +
         "</x:ClientData></v:shape>";
}

TEST(VmlReader, NoteShapeWithAnchorCellAndText) {
  const TVmlDrawing d = ReadVml(
      Note("id=\"_x0000_s1025\" type=\"#_x0000_t202\" fillcolor=\"#ffffe1\" strokeweight=\"1pt\" "
           "style=\"position:absolute;margin-left:107pt;visibility:hidden\"",
           "<v:shadow on=\"t\" color=\"black\"/><v:textbox "
           "style=\"layout-flow:vertical\"><div>Hi</div></v:textbox>",
           "<x:MoveWithCells/><x:SizeWithCells/><x:Anchor>1,15,0,10,3,15,4,16</x:Anchor><x:Row>2</x:Row>"
           "<x:Column>1</x:Column>"));
  ASSERT_EQ(d.Shapes.size(), 1u);
  const TVmlShape& s = d.Shapes[0];
  EXPECT_EQ(s.ObjectType, 25);
  // The client data's cell is 0-based: B3 is row 2, column 1.
  EXPECT_EQ(s.NoteRow, 2);
  EXPECT_EQ(s.NoteCol, 1);
  ASSERT_TRUE(s.Anchor.has_value());
  // The eight numbers run column, offset, row, offset for the top left corner and then the same
  // for the bottom right: "1,15,0,10" starts in column 1 at offset 15 and row 0 at offset 10.
  EXPECT_EQ(s.Anchor->LeftCol, 1);
  EXPECT_EQ(s.Anchor->LeftOffset, 15);
  EXPECT_EQ(s.Anchor->TopRow, 0);
  EXPECT_EQ(s.Anchor->TopOffset, 10);
  EXPECT_EQ(s.Anchor->RightCol, 3);
  EXPECT_EQ(s.Anchor->RightOffset, 15);
  EXPECT_EQ(s.Anchor->BottomRow, 4);
  EXPECT_EQ(s.Anchor->BottomOffset, 16);
  EXPECT_EQ(s.Anchor->AnchorType, 3);                    // MoveWithCells and SizeWithCells
  EXPECT_EQ(LegacyShapeIdNumber(s.LegacyIdText), 1025);  // the escape arrives decoded
  // An id in the generated "_x0000_s" form is kept as the legacy id and gives no name; an id such
  // as "Spinner" in the ControlValues test does become the name.
  EXPECT_TRUE(s.Name.empty());
  EXPECT_TRUE(s.Hidden);
  EXPECT_EQ(s.FillColor, TVmlColor::Rgb(255, 255, 225));
  // Stroke weight is stored in EMU: 1pt is 12700.
  EXPECT_EQ(s.StrokeWeight, 12700);
  EXPECT_EQ(s.Shadow, TVmlColor::Rgb(0, 0, 0));
  EXPECT_EQ(s.TextRotation, 2);  // vertical without an alternative flow
  EXPECT_NE(s.TextHtml.find(u"Hi"), std::u16string::npos);
}

TEST(VmlReader, AnchorsAndObjectTypesThatGiveNoObject) {
  struct Case {
    const char* client;
    size_t shapes;
  } cases[] = {
      {"<x:Anchor>1,2,3,4,5,6,7</x:Anchor>", 0},           // 7 numbers
      {"<x:Anchor>1,2,3,4,5,6,7,8,9</x:Anchor>", 0},       // 9 numbers
      {"<x:Anchor>1, 2, 3, 4, 5, 6, 7, 8</x:Anchor>", 1},  // blanks around the numbers
      {"", 0},                                             // no anchor
  };
  // A note needs an anchor of exactly eight numbers to become a shape. With seven, nine or none,
  // the shape list stays empty and the read itself does not fail.
  for (const Case& c : cases) EXPECT_EQ(ReadVml(Note("", "", c.client)).Shapes.size(), c.shapes) << c.client;
  // The anchor here is good, so the unknown object type alone is what keeps the shape out.
  EXPECT_TRUE(ReadVml("<v:shape><x:ClientData ObjectType=\"Blob\"><x:Anchor>1,2,3,4,5,6,7,8</x:Anchor>"
                      "</x:ClientData></v:shape>")
                  .Shapes.empty());
  // Size with cells alone: move but do not size.
  const TVmlDrawing d = ReadVml(Note("", "", "<x:SizeWithCells/><x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>"));
  ASSERT_EQ(d.Shapes.size(), 1u);
  // Compare the note test above, where MoveWithCells and SizeWithCells together give 3; the lone
  // SizeWithCells gives 2.
  EXPECT_EQ(d.Shapes[0].Anchor->AnchorType, 2);
}

// An anchor of other than eight values never goes unsaid: a note is left out with a problem entry (its
// comment keeps the standard box), a control takes the default place from A1 to C3 with a trace entry.
TEST(VmlReader, AnAnchorOfOtherThanEightValuesIsSaid) {
  struct Case {
    const char* Type;
    const char* Anchor;
    const char* Place;  // the kept shape's anchor; empty when it is left out
    const char* Said;   // the problem of a shape left out, the trace of one kept
  } cases[] = {
      {"Note", "1,2,3,4,5,6,7", "", "its anchor \"1,2,3,4,5,6,7\" holds 7 values, not 8."},
      {"Note", "1,2,3,4,5,6,7,8,9", "", "its anchor \"1,2,3,4,5,6,7,8,9\" holds 9 values, not 8."},
      {"Button", "1, 15, 0", "0,0,0,0,2,0,2,0",
       "The legacy drawing shape \"Ctl\" is kept: its anchor \"1, 15, 0\" holds 3 values, not 8; it is "
       "placed "
       "from A1 to C3."},
      {"Checkbox", "1,2,3,4,5,6,7,8,9,10", "0,0,0,0,2,0,2,0",
       "The legacy drawing shape \"Ctl\" is kept: its anchor \"1,2,3,4,5,6,7,8,9,10\" holds 10 values, not "
       "8; "
       "it is placed from A1 to C3."},
      {"Button", "1,2,3,4,5,6,7,8", "1,2,3,4,5,6,7,8", ""},
  };
  // Writes the anchor back in the order in which the file lists its values, so that a kept shape
  // can be compared with the text of its table row.
  const auto place = [](const TVmlAnchor& a) {
    std::string t;
    for (int32_t v : {a.LeftCol, a.LeftOffset, a.TopRow, a.TopOffset, a.RightCol, a.RightOffset, a.BottomRow,
                      a.BottomOffset})
      t += (t.empty() ? "" : ",") + std::to_string(v);
    return t;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Anchor);
    std::vector<std::string> traced;
    TVmlDrawing d;
    {
      // The handler is confined to this inner block, so that it listens only while the drawing is
      // read. The drawing and the message list are declared outside it because the checks below
      // need them afterwards.
      const xlsxtest::TTraceHandler trace(
          [&](const TVadiDazErrorInfo& info) { traced.push_back(rtl::Utf16ToUtf8(info.Message)); });
      d = ReadVml(std::string("<v:shape id=\"Ctl\"><x:ClientData ObjectType=\"") + c.Type + "\"><x:Anchor>" +
                  c.Anchor + "</x:Anchor></x:ClientData></v:shape>");
    }
    std::vector<std::string> problems;
    for (const TVmlProblem& p : d.Problems)
      problems.push_back(rtl::Utf16ToUtf8(p.ShapeId) + ": " + rtl::Utf16ToUtf8(p.Message));
    // An empty Place marks a row whose shape must be left out. The test on its first character
    // picks the branch: a kept shape is checked for its place, problems and trace, a dropped one
    // for its problem entry.
    if (*c.Place) {
      ASSERT_EQ(d.Shapes.size(), 1u);
      EXPECT_EQ(place(*d.Shapes[0].Anchor), c.Place);
      EXPECT_EQ(problems, std::vector<std::string>{});
      // The Button row with eight proper values has an empty Said, so there the expected trace is
      // an empty list: a good anchor must not be reported.
      EXPECT_EQ(traced, *c.Said ? std::vector<std::string>{c.Said} : std::vector<std::string>{});
    } else {
      EXPECT_TRUE(d.Shapes.empty());
      EXPECT_EQ(problems, std::vector<std::string>{std::string("Ctl: ") + c.Said});
    }
  }
}

TEST(VmlReader, ShapeTypesApplyToLaterShapesOnly) {
  const std::string shape =
      "<v:shape type=\"#_x0000_t77\"><x:ClientData ObjectType=\"Button\"><x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>"
      "</x:ClientData></v:shape>";
  const std::string type =
      "<v:shapetype o:spt=\"77\" stroked=\"f\"><o:lock aspectratio=\"t\"/></v:shapetype>";
  // The shape comes first and its type second. Shapes are resolved as they are met, so the later
  // type changes nothing and the defaults stay: stroked, with no aspect ratio lock.
  TVmlDrawing before = ReadVml(shape + type);
  ASSERT_EQ(before.Shapes.size(), 1u);
  EXPECT_TRUE(before.Shapes[0].Stroked);
  EXPECT_FALSE(before.Shapes[0].LockAspectRatio);
  TVmlDrawing after = ReadVml(type + shape);
  ASSERT_EQ(after.Shapes.size(), 1u);
  EXPECT_FALSE(after.Shapes[0].Stroked);
  // The type says nothing about filling, so this default stays true while the stroke and the lock
  // are taken from the type.
  EXPECT_TRUE(after.Shapes[0].Filled);
  EXPECT_TRUE(after.Shapes[0].LockAspectRatio);
  EXPECT_EQ(after.Shapes[0].ObjectType, 7);
  // A shape type without children is not registered.
  TVmlDrawing empty = ReadVml("<v:shapetype o:spt=\"77\" stroked=\"f\"/>" + shape);
  EXPECT_TRUE(empty.Shapes[0].Stroked);
}

TEST(VmlReader, ControlValues) {
  const TVmlDrawing d = ReadVml(
      "<v:shape id=\"Spinner\"><x:ClientData ObjectType=\"Spin\"><x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>"
      "<x:Val>5</x:Val><x:Dx>0</x:Dx><x:Min>1</x:Min><x:FmlaLink>$A$1</x:FmlaLink><x:FmlaMacro>[0]!M</"
      "x:FmlaMacro>"
      "<x:Horiz/></x:ClientData></v:shape>"
      "<v:shape><x:ClientData "
      "ObjectType=\"List\"><x:Anchor>0,0,0,0,1,0,1,0</x:Anchor><x:SelType>Multi</x:SelType>"
      "<x:MultiSel>1,3</x:MultiSel><x:FmlaRange>$A$10:$A$14</x:FmlaRange></x:ClientData></v:shape>");
  ASSERT_EQ(d.Shapes.size(), 2u);
  const TVmlShape& spin = d.Shapes[0];
  EXPECT_EQ(spin.Name, u"Spinner");
  EXPECT_EQ(spin.ObjectType, 16);
  // Dx 0 leaves every range value unset, so Min starts again from the defaults: the value is lost.
  EXPECT_EQ(spin.Spin.Value, 0);
  EXPECT_EQ(spin.Spin.Min, 1);
  // The Dx of 0 in the file is not stored, so this 16 is the default step and not a value that was
  // read.
  EXPECT_EQ(spin.Spin.Dx, 16);
  // The empty Horiz element is enough to set the flag; the same element with content makes the
  // whole shape fail, as the BadValuesDropTheirShapeOnly test checks.
  EXPECT_TRUE(spin.Spin.Horizontal);
  // Links, macros and ranges are kept as the text in the file, with no formula parsed at this
  // stage.
  EXPECT_EQ(spin.LinkedCellText, u"$A$1");
  EXPECT_EQ(spin.Macro, u"[0]!M");
  const TVmlShape& list = d.Shapes[1];
  EXPECT_EQ(list.SelectionType, 1);
  EXPECT_EQ(list.SelectedItems, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(list.ListFillRangeText, u"$A$10:$A$14");
}

TEST(VmlReader, BadValuesDropTheirShapeOnly) {
  const std::string good =
      Note("id=\"good\"", "", "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor><x:Row>0</x:Row><x:Column>0</x:Column>");
  struct Case {
    const char* what;
    std::string shape;
  } cases[] = {
      {"Horiz with content",
       Note("id=\"bad\"", "", "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor><x:Horiz>1</x:Horiz>")},
      {"opacity no number",
       Note("id=\"bad\"", "<v:fill opacity=\"x\"/>", "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>")},
      {"row no number", Note("id=\"bad\"", "", "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor><x:Row>two</x:Row>")},
      {"anchor no number", Note("id=\"bad\"", "", "<x:Anchor>a,0,0,0,1,0,1,0</x:Anchor>")},
  };
  for (const Case& c : cases) {
    // The bad shape comes before the good one, so finding the good one proves that the reader
    // recovers and goes on with the next shape after an error.
    const TVmlDrawing d = ReadVml(c.shape + good);
    ASSERT_EQ(d.Shapes.size(), 1u) << c.what;
    EXPECT_EQ(d.Shapes[0].Name, u"good") << c.what;
    ASSERT_EQ(d.Problems.size(), 1u) << c.what;
    // The problem entry carries the id of the dropped shape, which is the only trace of it left in
    // the drawing.
    EXPECT_EQ(d.Problems[0].ShapeId, u"bad") << c.what;
  }
}

TEST(VmlReader, FillsAndImageData) {
  const TVmlDrawing d = ReadVml(
      Note("fillcolor=\"infoBackground [80]\"",
           "<v:fill type=\"gradient\" color2=\"blue\" colors=\"0 red;.5 blue;1 green\" opacity=\"32768f\"/>"
           "<v:imagedata o:relid=\"rId3\" o:title=\"pic\" gain=\"2\" cropleft=\"0.5\"/>",
           "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>"));
  ASSERT_EQ(d.Shapes.size(), 1u);
  const TVmlShape& s = d.Shapes[0];
  EXPECT_EQ(s.FillColor, TVmlColor::System(21));
  ASSERT_TRUE(s.Fill.has_value());
  // Opacity is 16.16 fixed point like the other fractions here: 32768 of 65536 is one half.
  EXPECT_EQ(s.Fill->Opacity, 32768);
  // The stops at 0 and 1 are the gradient's ends; only the middle one is kept between them.
  ASSERT_EQ(s.Fill->Stops.size(), 3u);
  EXPECT_DOUBLE_EQ(s.Fill->Stops[1].Position, 0.5);
  EXPECT_EQ(s.Fill->Stops[1].Color, TVmlColor::Rgb(0, 0, 255));
  // The first stop takes its colour from the shape's fillcolor attribute, system colour 21, and
  // not from the "0 red" entry of the colour list.
  EXPECT_EQ(s.Fill->Stops[0].Color, TVmlColor::System(21));
  ASSERT_TRUE(s.ImageData.has_value());
  EXPECT_EQ(s.ImageData->RelId, u"rId3");
  EXPECT_EQ(s.ImageData->Title, u"pic");
  // 2 * 65536 = 131072; the crop below is likewise 0.5 * 65536 = 32768.
  EXPECT_EQ(s.ImageData->Gain, 131072);
  EXPECT_EQ(s.ImageData->CropLeft, 32768);

  const TVmlDrawing off =
      ReadVml(Note("", "<v:fill on=\"f\" color=\"red\"/>", "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>"));
  // A fill that is switched off is still recorded, with On false, so it can be told from a shape
  // that has no fill element at all.
  ASSERT_TRUE(off.Shapes[0].Fill.has_value());
  EXPECT_FALSE(off.Shapes[0].Fill->On);
}

// "rotate" of gradient and picture fills (false when missing); a solid fill reads none.
TEST(VmlReader, FillsTurnWithTheShapeWhenTheySaySo) {
  const struct {
    const char* fill;
    bool rotate;
  } cases[] = {{"<v:fill type=\"gradient\" rotate=\"t\"/>", true},
               {"<v:fill type=\"gradientRadial\" rotate=\"true\"/>", true},
               {"<v:fill type=\"gradient\"/>", false},
               {"<v:fill type=\"tile\" o:relid=\"rId1\" rotate=\"t\"/>", true},
               {"<v:fill type=\"frame\" o:relid=\"rId1\" rotate=\"f\"/>", false},
               {"<v:fill type=\"pattern\" o:relid=\"rId1\" rotate=\"True\"/>", true},
               {"<v:fill color=\"red\" rotate=\"t\"/>", false}};
  for (const auto& c : cases) {
    const TVmlDrawing d = ReadVml(Note("", c.fill, "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>"));
    ASSERT_EQ(d.Shapes.size(), 1u) << c.fill;
    ASSERT_TRUE(d.Shapes[0].Fill.has_value()) << c.fill;
    // The last row has no type and is therefore solid, so its rotate="t" must not come through.
    EXPECT_EQ(d.Shapes[0].Fill->Rotate, c.rotate) << c.fill;
  }
}

TEST(VmlReader, HeaderFooterPictures) {
  XmlFixture f(std::string(kHead) +
               "<v:shape id=\"CH\" style=\"width:72pt;height:1in\"><v:imagedata o:relid=\"rId1\"/></v:shape>"
               "<v:shape id=\"LHFIRST\"><v:imagedata o:relid=\"rId2\"/></v:shape>"
               "<v:shape id=\"LHX\"><v:imagedata o:relid=\"rId3\"/></v:shape>"
               "<v:shape id=\"RF\"/></xml>");
  TVmlDrawing d;
  // These shapes carry no client data and are known by their id alone, so they go through a reader
  // of their own and not through ReadVmlDrawing.
  ReadVmlHeaderFooterDrawing(*f.reader, d);
  // Two of the four shapes count: "LHX" is no valid picture id, and "RF" is valid but has no image
  // data.
  ASSERT_EQ(d.HeaderFooterPictures.size(), 2u);
  EXPECT_EQ(d.HeaderFooterPictures[0].Section, 1);
  // Both sizes are stored in pixels: 72pt and 1in are the same length, 96 pixels.
  EXPECT_EQ(d.HeaderFooterPictures[0].Width, 96);
  EXPECT_EQ(d.HeaderFooterPictures[0].Height, 96);
  EXPECT_EQ(d.HeaderFooterPictures[1].Section, 0);
  EXPECT_EQ(d.HeaderFooterPictures[1].Kind, 1);
}

// An element of another namespace is never the VML, office or Excel element of its local name; the
// same elements in their own namespaces are read.
TEST(VmlReader, ElementsOfAnotherNamespaceAreNotRead) {
  const std::string anchor = "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>";
  // The prefix q is not bound by kHead, so each foreign element has to declare it itself; without
  // this the XML would not be well-formed.
  const std::string q = " xmlns:q=\"urn:x\"";
  const struct {
    std::string Body;
    size_t Shapes;
    int32_t Row;
    bool Fill, Lock;
  } cases[] = {
      {Note("", "<v:fill type=\"gradient\"/><o:lock aspectratio=\"t\"/>", anchor + "<x:Row>4</x:Row>"), 1, 4,
       true, true},
      {"<q:shape" + q + "><x:ClientData ObjectType=\"Note\">" + anchor + "</x:ClientData></q:shape>", 0, -1,
       false, false},
      {"<v:shape><q:ClientData" + q + " ObjectType=\"Note\">" + anchor + "</q:ClientData></v:shape>", 0, -1,
       false, false},
      {"<v:shape><v:ClientData ObjectType=\"Note\">" + anchor + "</v:ClientData></v:shape>", 0, -1, false,
       false},
      {Note("", "", "<q:Anchor" + q + ">0,0,0,0,1,0,1,0</q:Anchor>"), 0, -1, false, false},
      {Note("", "", anchor + "<q:Row" + q + ">4</q:Row>"), 1, -1, false, false},
      {Note("", "<q:fill" + q + " type=\"gradient\"/>", anchor), 1, -1, false, false},
      {Note("", "<o:fill type=\"gradient\"/><v:lock aspectratio=\"t\"/>", anchor), 1, -1, false, false},
      {Note("", "<q:lock" + q + " aspectratio=\"t\"/>", anchor), 1, -1, false, false},
  };
  for (const auto& c : cases) {
    const TVmlDrawing d = ReadVml(c.Body);
    ASSERT_EQ(d.Shapes.size(), c.Shapes) << c.Body;
    // Rows that expect no shape stop here, because the checks below index the first shape.
    if (!c.Shapes) continue;
    EXPECT_EQ(d.Shapes[0].NoteRow, c.Row) << c.Body;
    EXPECT_EQ(d.Shapes[0].Fill.has_value(), c.Fill) << c.Body;
    EXPECT_EQ(d.Shapes[0].LockAspectRatio, c.Lock) << c.Body;
  }
  // A shape type's lock in another namespace says nothing either.
  const std::string shape = "<v:shape type=\"#_x0000_t77\"><x:ClientData ObjectType=\"Button\">" + anchor +
                            "</x:ClientData></v:shape>";
  // The same type with a proper lock must work first; only then does the false result of the next
  // check show that the namespace made the difference.
  EXPECT_TRUE(ReadVml("<v:shapetype o:spt=\"77\"><o:lock aspectratio=\"t\"/></v:shapetype>" + shape)
                  .Shapes[0]
                  .LockAspectRatio);
  EXPECT_FALSE(ReadVml("<v:shapetype o:spt=\"77\"><q:lock" + q + " aspectratio=\"t\"/></v:shapetype>" + shape)
                   .Shapes[0]
                   .LockAspectRatio);
}

TEST(VmlValues, ObjectAndFillTypeWords) {
  const struct {
    const char16_t* Word;
    int32_t Type;
  } objects[] = {{u"Button", 7}, {u"Pict", 8},    {u"Checkbox", 11}, {u"Radio", 12}, {u"Label", 14},
                 {u"Spin", 16},  {u"Scroll", 17}, {u"List", 18},     {u"GBox", 19},  {u"Drop", 20},
                 {u"Note", 25},  {u"note", -1},   {u"Edit", -1},     {u"", -1},      {u"Notes", -1}};
  // Words must match whole and in exact case: "note" and "Notes" both give -1, the value for an
  // object type that is not supported.
  for (const auto& c : objects) EXPECT_EQ(VmlObjectType(c.Word), c.Type) << rtl::Utf16ToUtf8(c.Word);
  const struct {
    const char16_t* Word;
    TVmlFillType Type;
  } fills[] = {{u"gradient", TVmlFillType::Gradient}, {u"gradientRadial", TVmlFillType::GradientRadial},
               {u"frame", TVmlFillType::Frame},       {u"tile", TVmlFillType::Tile},
               {u"pattern", TVmlFillType::Pattern},   {u"solid", TVmlFillType::Solid},
               {u"Gradient", TVmlFillType::Solid},    {u"", TVmlFillType::Solid}};
  // An unknown, empty or differently cased fill type is not an error but counts as solid.
  for (const auto& c : fills) EXPECT_EQ(VmlFillType(c.Word), c.Type) << rtl::Utf16ToUtf8(c.Word);
  // Each word is tried on both axes, though some belong to one only. On the wrong axis it falls
  // back to that axis's default, 1 across and 0 down: "Right" is 3 across but 0 down, and "Bottom"
  // is 1 across but 2 down.
  const struct {
    const char16_t* Word;
    int32_t H, V;
  } aligns[] = {{u"Left", 1, 0},   {u"Center", 2, 1},  {u"Right", 3, 0},       {u"Top", 1, 0},
                {u"Bottom", 1, 2}, {u"Justify", 5, 3}, {u"Distributed", 7, 4}, {u"center", 1, 0}};
  for (const auto& c : aligns) {
    EXPECT_EQ(ParseVmlTextHAlign(c.Word), c.H) << rtl::Utf16ToUtf8(c.Word);
    EXPECT_EQ(ParseVmlTextVAlign(c.Word), c.V) << rtl::Utf16ToUtf8(c.Word);
  }
  // The same word has different numbers in different properties: "round" is 0 as an end cap but 2
  // as a join, so the tables cannot be shared.
  EXPECT_EQ(ParseVmlEndCap(u"round"), 0);
  EXPECT_EQ(ParseVmlJoinStyle(u"round"), 2);
  EXPECT_EQ(ParseVmlEndCap(u"bevel"), std::nullopt);
  EXPECT_EQ(ParseVmlLineStyle(u"single"), 0);
  EXPECT_EQ(ParseVmlLineStyle(u"double"), std::nullopt);
  EXPECT_EQ(ParseVmlDashStyle(u"longDashDotDot"), 10);
  EXPECT_EQ(ParseCtrlPropSelType(u"extend"), 2);
  EXPECT_EQ(ParseCtrlPropSelType(u"Extend"), 0);
}

// The words of legacy drawing values: length units, boolean spellings, style properties, system
// colour names and header and footer picture ids, each with what it gives; other words give nothing.
TEST(VmlValues, StyleAndValueWords) {
  // Units match in exact case, so "1PT" gives 0. The font-relative units em and ex also give 0. A
  // pica is 12 points: 12 * 12700 = 152400.
  const struct {
    const char16_t* Text;
    int64_t Emu;
  } lengths[] = {{u"1pt", 12700}, {u"1px", 9525}, {u"1pc", 152400}, {u"1cm", 360000}, {u"1in", 914400},
                 {u"1mm", 36000}, {u"1PT", 0},    {u"1em", 0},      {u"1ex", 0}};
  for (const auto& c : lengths) EXPECT_EQ(VmlLengthToEmu(c.Text), c.Emu) << rtl::Utf16ToUtf8(c.Text);
  // The two readings list opposite sides: IsVmlTrue knows the spellings of true and rejects the
  // rest, while VmlElementBool knows those of false and accepts the rest. They differ on words
  // found in neither list, such as "yes", "TRUE", "F" and the empty text.
  const struct {
    const char16_t* Word;
    bool True, ElementTrue;
  } bools[] = {{u"t", true, true},       {u"T", true, true},       {u"true", true, true},
               {u"True", true, true},    {u"TRUE", false, true},   {u"f", false, false},
               {u"false", false, false}, {u"False", false, false}, {u"F", false, true},
               {u"FALSE", false, true},  {u"yes", false, true},    {u"", false, true}};
  for (const auto& c : bools) {
    EXPECT_EQ(IsVmlTrue(c.Word), c.True) << rtl::Utf16ToUtf8(c.Word);
    EXPECT_EQ(VmlElementBool(c.Word), c.ElementTrue) << rtl::Utf16ToUtf8(c.Word);
  }
  const struct {
    const char16_t* Style;
    bool Hidden;
  } styles[] = {{u"visibility:hidden", true},
                {u"Visibility:hidden", false},
                {u"visibility:visible", false},
                {u"display:hidden", false},
                {u"x:1;visibility:hidden;y:2", true}};
  for (const auto& c : styles) EXPECT_EQ(IsVmlStyleHidden(c.Style), c.Hidden) << rtl::Utf16ToUtf8(c.Style);
  const struct {
    const char16_t* Name;
    uint32_t Number;  // 0: no system colour
  } systems[] = {{u"buttonFace", 7},   {u"buttonhighlight", 8}, {u"ButtonShadow", 9}, {u"buttonText", 10},
                 {u"highlight", 15},   {u"infoBackground", 21}, {u"scrollbar", 27},   {u"window", 28},
                 {u"windowFrame", 29}, {u"windowText", 30},     {u"menu", 0},         {u"windows", 0}};
  const TVmlColor def = TVmlColor::Rgb(1, 2, 3);
  for (const auto& c : systems) {
    TVmlColor color;
    // The call returns true even for a name that is no system colour; such a name shows only in
    // the colour, which is then the default.
    EXPECT_TRUE(ParseVmlSystemColor(c.Name, color, def)) << rtl::Utf16ToUtf8(c.Name);
    EXPECT_EQ(color, c.Number ? TVmlColor::System(c.Number) : def) << rtl::Utf16ToUtf8(c.Name);
  }
  // Starts as the default colour, so that the check below proves "None" clears the output and does
  // not merely leave it untouched.
  TVmlColor none = def;
  EXPECT_FALSE(ParseVmlSystemColor(u"None", none, def));
  EXPECT_EQ(none, TVmlColor());
  const struct {
    const char16_t* Id;
    int32_t Section, Kind;  // -1: no header or footer picture
  } ids[] = {{u"LH", 0, 0},      {u"CH", 1, 0},     {u"RH", 2, 0},   {u"LF", 3, 0},
             {u"CFFIRST", 4, 1}, {u"RFEVEN", 5, 2}, {u"lh", -1, -1}, {u"LHfirst", -1, -1},
             {u"LHODD", -1, -1}, {u"XH", -1, -1},   {u"L", -1, -1}};
  for (const auto& c : ids) {
    int32_t section = -1, kind = -1;
    const bool read = ParseHeaderFooterId(c.Id, section, kind);
    EXPECT_EQ(read, c.Section >= 0) << rtl::Utf16ToUtf8(c.Id);
    // A refused id has no section or kind to compare, so its row ends with the check of the return
    // value.
    if (!read) continue;
    EXPECT_EQ(section, c.Section) << rtl::Utf16ToUtf8(c.Id);
    EXPECT_EQ(kind, c.Kind) << rtl::Utf16ToUtf8(c.Id);
  }
}

// A text box's style: its flow makes the text vertical, turned as its alternative flow says; and it
// may fit the shape to the text.
TEST(VmlReader, TextBoxStyleWords) {
  const std::string anchor = "<x:Anchor>0,0,0,0,1,0,1,0</x:Anchor>";
  // The rotation depends on both properties. Vertical flow alone, or with an unknown alternative,
  // is 2; bottom-to-top makes it 1 and top-to-bottom 3. The alternative without vertical flow
  // counts for nothing and gives 0. Names and values must match in exact case.
  const struct {
    const char* Style;
    int32_t Rotation;
    bool Fit;
  } cases[] = {
      {"layout-flow:vertical", 2, false},
      {"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top", 1, false},
      {"layout-flow:vertical;mso-layout-flow-alt:top-to-bottom", 3, false},
      {"mso-layout-flow-alt:bottom-to-top", 0, false},
      {"layout-flow:Vertical", 0, false},
      {"layout-flow:horizontal;mso-fit-shape-to-text:t", 0, true},
      {"Layout-Flow:vertical;mso-fit-shape-to-text:yes", 0, false},
      {"layout-flow:vertical;mso-layout-flow-alt:left-to-right", 2, false},
  };
  for (const auto& c : cases) {
    const TVmlDrawing d = ReadVml(
        Note("", std::string("<v:textbox style=\"") + c.Style + "\"><div>Hi</div></v:textbox>", anchor));
    ASSERT_EQ(d.Shapes.size(), 1u) << c.Style;
    EXPECT_EQ(d.Shapes[0].TextRotation, c.Rotation) << c.Style;
    EXPECT_EQ(d.Shapes[0].FitShapeToText, c.Fit) << c.Style;
  }
}

TEST(XlsxCommentsPart, AuthorsCellsAndRuns) {
  XmlFixture f(
      "<comments "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>Ann</author>"
      "<author>Bo</author></authors><commentList>"
      "<comment ref=\"B3\" authorId=\"1\" shapeId=\"0\"><text><r><rPr><b/></rPr><t>Bo:</t></r><r><t "
      "xml:space=\"preserve\"> hi</t></r></text></comment>"
      "<comment ref=\"A1\" authorId=\"5\"><text><t>lost author</t></text></comment>"
      "<comment authorId=\"0\"><text><t>no cell</t></text></comment>"
      "</commentList><extLst><ext uri=\"x\"/></extLst></comments>");
  TXlsxCommentsPart part;
  ReadXlsxCommentsPart(*f.reader, part);
  EXPECT_EQ(part.Authors, (std::vector<std::u16string>{u"Ann", u"Bo"}));
  // Three comments are in the file, but the one without a cell reference has nowhere to go and is
  // left out. An author index out of range costs only the author's name, not the comment.
  ASSERT_EQ(part.Comments.size(), 2u);
  // Rows and columns are 1-based here, so B3 is row 3, column 2. The note shape of the drawing
  // part gives the same cell as row 2, column 1, so one side must be shifted before the two are
  // matched.
  EXPECT_EQ(part.Comments[0].Row, 3);
  EXPECT_EQ(part.Comments[0].Col, 2);
  EXPECT_EQ(part.Comments[0].Author, u"Bo");
  EXPECT_EQ(part.Comments[0].ShapeId, 0);
  // The text joins both runs. The blank before "hi" must survive, as xml:space="preserve" asks.
  EXPECT_EQ(part.Comments[0].Text.Text(), u"Bo: hi");
  EXPECT_GE(part.Comments[0].Text.RunCount(), 1);
  EXPECT_EQ(part.Comments[1].Author, u"");  // authorId 5 of 2 authors
  // A missing shapeId gives -1, which keeps it apart from the 0 that the first comment really
  // holds.
  EXPECT_EQ(part.Comments[1].ShapeId, -1);
  // The one kept element is the extLst, which the reader does not interpret but holds on to.
  EXPECT_EQ(part.KeptElements.size(), 1u);
}

// An element of another namespace is never the comments element of its local name.
TEST(XlsxCommentsPart, ElementsOfAnotherNamespaceAreNotRead) {
  const std::string q = " xmlns:q=\"urn:x\"";
  // The root binds the default namespace to the spreadsheet one, so unprefixed elements are real
  // ones even inside a q element. The author within q:authors is thus missed only because its
  // parent is not entered.
  const auto part = [](const std::string& authors, const std::string& comment) {
    return "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + authors +
           "<commentList>" + comment + "</commentList></comments>";
  };
  const std::string authors = "<authors><author>Ann</author></authors>";
  const std::string comment = "<comment ref=\"B3\" authorId=\"0\"><text><t>hi</t></text></comment>";
  const struct {
    std::string Xml;
    size_t Authors, Comments;
    bool Text;
  } cases[] = {
      {part(authors, comment), 1, 1, true},
      {part("<q:authors" + q + "><author>Ann</author></q:authors>", comment), 0, 1, true},
      {part("<authors><q:author" + q + ">Ann</q:author></authors>", comment), 0, 1, true},
      {part(authors, "<q:comment" + q + " ref=\"B3\" authorId=\"0\"><text><t>hi</t></text></q:comment>"), 1,
       0, false},
      {part(authors, "<comment ref=\"B3\" authorId=\"0\"><q:text" + q + "><t>hi</t></q:text></comment>"), 1,
       1, false},
      {"<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + authors +
           "<q:commentList" + q + ">" + comment + "</q:commentList></comments>",
       1, 0, false},
  };
  for (const auto& c : cases) {
    XmlFixture f(c.Xml);
    TXlsxCommentsPart read;
    ReadXlsxCommentsPart(*f.reader, read);
    EXPECT_EQ(read.Authors.size(), c.Authors) << c.Xml;
    // This check must stop the test on a mismatch, because the first comment is indexed right
    // after it.
    ASSERT_EQ(read.Comments.size(), c.Comments) << c.Xml;
    if (c.Comments) {
      // Text tells whether "hi" is expected. With a foreign text element the comment is still
      // listed, but its text must not be "hi".
      EXPECT_EQ(read.Comments[0].Text.Text() == u"hi", c.Text) << c.Xml;
    }
  }
}

}  // namespace
}  // namespace workbook
