// The drawing-part reader's body properties, line details, outer shadow and line-style reference, read
// from a hand-made drawing part into escher options and the object's line.
#include "workbook/xlsx/xlsx_drawing_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/streams.h"
#include "workbook/styles/theme_record.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {
namespace {

std::vector<std::unique_ptr<TXlsxDrawingObject>> ReadPart(const std::string& shapes) {
  const std::string xml =
      "<xdr:wsDr xmlns:xdr='http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing' "
      "xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'>" +
      shapes + "</xdr:wsDr>";
  TReadOnlyMemoryStream stream(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
  TXlsxDrawingLoader loader(*reader, nullptr);
  std::vector<std::unique_ptr<TXlsxDrawingObject>> out;
  loader.ReadDrawingPartContent(nullptr, false,
                                [&](std::unique_ptr<TXlsxDrawingObject> o) { out.push_back(std::move(o)); });
  return out;
}

std::string Anchor(const std::string& spPr, const std::string& style, const std::string& body) {
  return "<xdr:absoluteAnchor><xdr:pos x='0' y='0'/><xdr:ext cx='100' cy='100'/><xdr:sp><xdr:nvSpPr>"
         "<xdr:cNvPr id='2' name='S'/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst='rect'/>" +
         spPr + "</xdr:spPr>" + style + body + "</xdr:sp><xdr:clientData/></xdr:absoluteAnchor>";
}

const char* const kStyle =
    "<xdr:style><a:lnRef idx='%'><a:schemeClr val='accent1'/></a:lnRef><a:fillRef idx='1'>"
    "<a:schemeClr val='accent1'/></a:fillRef><a:effectRef idx='0'><a:schemeClr val='accent1'/></a:effectRef>"
    "<a:fontRef idx='minor'/></xdr:style>";

std::string Style(int idx) {
  std::string s = kStyle;
  s.replace(s.find('%'), 1, std::to_string(idx));
  return s;
}

TEST(XlsxDrawingLoader, BodyInsetsLineDetailsAndShadowBecomeEscherOptions) {
  const auto objects = ReadPart(Anchor(
      "<a:ln w='12700' cap='sq'><a:solidFill><a:srgbClr val='00FF00'/></a:solidFill>"
      "<a:prstDash val='lgDash'/><a:bevel/><a:headEnd type='stealth' w='lg' len='sm'/></a:ln>"
      "<a:effectLst><a:outerShdw dist='38100' dir='5400000'><a:srgbClr val='FF0000'><a:alpha val='40000'/>"
      "</a:srgbClr></a:outerShdw></a:effectLst>",
      "",
      "<xdr:txBody><a:bodyPr lIns='0' tIns='12700' anchor='ctr' anchorCtr='1' wrap='none'/>"
      "<a:p><a:r><a:t>x</a:t></a:r></a:p></xdr:txBody>"));
  ASSERT_EQ(objects.size(), 1u);
  const TShapeOptionList& o = objects[0]->Options;
  struct Case {
    TShapeOption id;
    int64_t expected;
  } cases[] = {{0x081, 0}, {0x082, 12700}, {0x085, 2},     {0x087, 4},        {0x1CB, 12700},
               {0x1CE, 7}, {0x1D6, 0},     {0x1D7, 1},     {0x1D0, 2},        {0x1D2, 2},
               {0x1D3, 0}, {0x205, 0},     {0x206, 38100}, {0x201, 0x0000FF}, {0x204, 26214}};
  for (const Case& c : cases) EXPECT_EQ(o.GetNumber(c.id, -1), c.expected) << std::hex << c.id;
  EXPECT_TRUE(o.GetFlagBit(0x23F, false, 1));
  EXPECT_EQ(objects[0]->Text, u"x");
}

TEST(XlsxDrawingLoader, AnEmptyBodyKeepsTheDefaultInsetsTopAnchorAndWrapping) {
  const auto objects =
      ReadPart(Anchor("", "", "<xdr:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></xdr:txBody>"));
  ASSERT_EQ(objects.size(), 1u);
  const TShapeOptionList& o = objects[0]->Options;
  EXPECT_EQ(o.GetNumber(0x081, 91440), 91440);
  EXPECT_EQ(o.GetNumber(0x082, 45720), 45720);
  EXPECT_EQ(o.GetNumber(0x085, 0), 0);
  EXPECT_EQ(o.GetNumber(0x087, 0), 0);
  EXPECT_FALSE(o.GetFlagBit(0x23F, false, 1));
}

TEST(XlsxDrawingLoader, ALineGivenOnlyByItsStyleReferenceTakesTheThemesLineStyle) {
  TRecordPtr<TThemeRecord> theme(CloneBuiltinThemeRecord(124226));
  ASSERT_TRUE(theme);
  struct Case {
    int idx;
    const char* ownLine;
    bool referenced;
    int32_t width;
  } cases[] = {
      {3, "", true, 38100},                      // the theme's third line
      {1002, "", true, 25400},                   // above 1000: the second
      {2, "<a:ln w='12700'/>", true, 12700},     // the shape's own width stays
      {1000, "", false, 0},                      // no style
      {0, "", false, 0},                         // no style
      {2, "<a:ln><a:noFill/></a:ln>", false, 0}  // the shape says no line
  };
  for (const Case& c : cases) {
    const auto objects = ReadPart(Anchor(c.ownLine, Style(c.idx), ""));
    ASSERT_EQ(objects.size(), 1u) << c.idx;
    IObjectProperties p = XlsxDrawingObjectToProperties(*objects[0]);
    ASSERT_EQ(p->Line != nullptr, c.referenced) << c.idx << c.ownLine;
    if (!p->Line) continue;
    EXPECT_TRUE(p->Line->GetHasLine());
    EXPECT_EQ(p->Line->GetWidth(theme->Theme.get(), 0), c.width) << c.idx;
    ASSERT_TRUE(p->Line->GetColor().has_value());
    EXPECT_EQ(p->Line->GetColor()->Theme(), 4);
  }
}

}  // namespace
}  // namespace workbook
