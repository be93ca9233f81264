// The DrawingML copy of a shape kept in an .xls (a package in the shape's tertiary property table):
// its fill and line reach the shape's escher properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/shape_packages.h"
#include "workbook/model/xls_shape_xml.h"

using namespace workbook;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `size` bytes of v, least significant first: 0x04034B50 with size 4 becomes 50 4B
// 03 04. size must stay within 4, since a shift by 32 bits or more is undefined here.
void ShapePackagePut(Bytes& b, uint32_t v, int size) {
  for (int k = 0; k < size; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The CRC-32 that zip files use, worked out bit by bit without a table. Empty text gives 0.
uint32_t Crc32(const std::string& text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : text) {
    // Without the cast, a char of 0x80 or above could be sign-extended and flip the upper 24 bits
    // as well.
    crc ^= static_cast<uint8_t>(c);
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A zip holding the one part, stored.
Bytes StoredZip(const std::string& name, const std::string& text) {
  const uint32_t crc = Crc32(text);
  const auto n = static_cast<uint32_t>(name.size()), size = static_cast<uint32_t>(text.size());
  Bytes z;
  ShapePackagePut(z, 0x04034B50, 4);
  ShapePackagePut(z, 20, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 2);  // stored
  ShapePackagePut(z, 0, 4);  // time and date
  ShapePackagePut(z, crc, 4);
  // Compressed and uncompressed size, equal because the part is stored. The central directory
  // repeats both, with the same CRC.
  ShapePackagePut(z, size, 4);
  ShapePackagePut(z, size, 4);
  ShapePackagePut(z, n, 2);
  ShapePackagePut(z, 0, 2);
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), text.begin(), text.end());
  // The central directory starts after the 30-byte local header, the name and the text: for
  // "drs/shapexml.xml" (16 bytes) holding 11 bytes of text, at 57.
  const auto central = static_cast<uint32_t>(z.size());
  ShapePackagePut(z, 0x02014B50, 4);
  ShapePackagePut(z, 20, 2);
  ShapePackagePut(z, 20, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 4);
  ShapePackagePut(z, crc, 4);
  ShapePackagePut(z, size, 4);
  ShapePackagePut(z, size, 4);
  ShapePackagePut(z, n, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 4);
  ShapePackagePut(z, 0, 4);  // the local header's offset
  z.insert(z.end(), name.begin(), name.end());
  // Measured before the end record is begun, or its bytes would be counted too. One entry takes 46
  // bytes plus the name, so 62 for a 16-byte name.
  const auto centralSize = static_cast<uint32_t>(z.size()) - central;
  ShapePackagePut(z, 0x06054B50, 4);
  ShapePackagePut(z, 0, 2);
  ShapePackagePut(z, 0, 2);
  // The number of entries, on this disk and in total.
  ShapePackagePut(z, 1, 2);
  ShapePackagePut(z, 1, 2);
  ShapePackagePut(z, centralSize, 4);
  ShapePackagePut(z, central, 4);
  ShapePackagePut(z, 0, 2);
  return z;
}

// Fill and line differ in colour, so a mix-up of the two shows, as does a wrong byte order: red
// would then read 0x00FF0000.
const char* const kRedRectangle =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<xdr:anchor xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><xdr:twoCellAnchor>)"
    R"(<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
    R"(<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
    R"(<xdr:sp macro="" textlink=""><xdr:nvSpPr><xdr:cNvPr id="2" name="Red"/><xdr:cNvSpPr/></xdr:nvSpPr>)"
    R"(<xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)"
    R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)"
    R"(<a:ln w="25400"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln></xdr:spPr>)"
    R"(</xdr:sp><xdr:clientData/></xdr:twoCellAnchor></xdr:anchor>)";

// A tertiary table holding only the package, completing the given property table.
std::unique_ptr<TEscherXlsxShapeRecord> PackageRecord(const Bytes& package, TEscherOPTRecord* opt) {
  Bytes data;
  // One six-byte property entry, an id and the package's length, followed by the package bytes
  // themselves.
  ShapePackagePut(data, 0xC3A9, 2);
  ShapePackagePut(data, static_cast<uint32_t>(package.size()), 4);
  data.insert(data.end(), package.begin(), package.end());
  // The header's 0x13 is version 3 with instance 1, the count of properties. The record gets a
  // bare pointer to opt, so that table must outlive it; the tests declare opt first, which
  // destroys it last.
  auto r = std::make_unique<TEscherXlsxShapeRecord>(
      TEscherRecordHeader::Create((1 << 4) | 3, 0xF122, static_cast<int64_t>(data.size())), nullptr, nullptr,
      nullptr, opt);
  // The move comes last because the header above still needs data.size().
  r->SetCompleteData(std::move(data));
  return r;
}

// A property table with only a white fill colour set, so a test can tell a replaced fill from an
// untouched one.
std::unique_ptr<TEscherOPTRecord> WhiteShapeOpt() {
  auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(0x03, 0xF00B, 0), nullptr,
                                                nullptr, nullptr);
  opt->InitProperties();
  opt->SetValue(escher_props::FillColor, 0x00FFFFFF, std::nullopt);
  return opt;
}

}  // namespace

TEST(ShapePackage, ARedRectanglesPackageGivesTheShapeItsFillAndLine) {
  std::unique_ptr<TEscherOPTRecord> opt = WhiteShapeOpt();
  auto record = PackageRecord(StoredZip("drs/shapexml.xml", kRedRectangle), opt.get());
  record->AfterLoad(nullptr);
  // Stops here if the package yielded no part, rather than failing later on a colour.
  ASSERT_EQ(record->PackageParts.size(), 1u);
  ApplyShapePackage(*record, nullptr);
  // Red in the low byte; filled.
  EXPECT_EQ(static_cast<uint32_t>(opt->GetValue(escher_props::FillColor, -1)), 0x000000FFu);
  EXPECT_TRUE(opt->GetFlag(escher_props::FillFlags, 0x10, false));
  // Blue, 0000FF in the XML, lands in the third byte because red is the lowest one.
  EXPECT_EQ(static_cast<uint32_t>(opt->GetValue(escher_props::LineColor, -1)), 0x00FF0000u);
  // The width stays in EMU as the XML gives it; 25400 is 2 points.
  EXPECT_EQ(opt->GetValue(escher_props::LineWidth, -1), 25400);
  IShapeFill fill = GetEscherFill(*opt, nullptr, false, false);
  ASSERT_TRUE(fill);
  EXPECT_TRUE(fill->GetFilled());
  // Applied once: the record lets go of the table.
  EXPECT_EQ(record->PackageOpt, nullptr);
}

TEST(ShapePackage, AShapePartThatIsNoXmlLeavesThePropertiesAndIsTraced) {
  std::unique_ptr<TEscherOPTRecord> opt = WhiteShapeOpt();
  // The zip itself is well formed; only the XML inside breaks off in the middle of a tag.
  auto record = PackageRecord(StoredZip("drs/shapexml.xml", "<xdr:anchor"), opt.get());
  int traces = 0;
  // Set before AfterLoad so that traces from either call are counted.
  SetErrorTraceHandler([&traces](void*, const TVadiDazErrorInfo&) { ++traces; }, nullptr);
  record->AfterLoad(nullptr);
  EXPECT_NO_THROW(ApplyShapePackage(*record, nullptr));
  // The handler holds a reference to the local `traces`, so it must be removed before the test
  // returns.
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_GE(traces, 1);
  EXPECT_EQ(static_cast<uint32_t>(opt->GetValue(escher_props::FillColor, -1)), 0x00FFFFFFu);
}

// The shape part's anchors are known by namespace and name: a spreadsheet-drawing anchor of another
// namespace gives no shape, a chart-drawing anchor, corner or position of another namespace no child
// anchor.
TEST(ShapePackage, AnchorsOfAnotherNamespaceAreNotRead) {
  // The prefix q is bound to a namespace of its own, so the q elements stay well-formed XML and
  // differ from the real ones by namespace alone.
  const std::string head =
      R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
      R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
      R"(xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
      R"(xmlns:cdr="http://schemas.openxmlformats.org/drawingml/2006/chartDrawing" xmlns:q="urn:x">)";
  // Only the anchor element's name varies, in both its opening and closing tag; the content is
  // always a valid arrow.
  const auto shape = [](const std::string& anchor) {
    return "<" + anchor +
           R"(><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff>)"
           R"(</xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row>)"
           R"(<xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp macro="" textlink=""><xdr:nvSpPr><xdr:cNvPr id="2" )"
           R"(name="Arrow"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst="rightArrow"><a:avLst/>)"
           R"(</a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/></)" +
           anchor + ">";
  };
  const auto child = [](const std::string& anchor, const std::string& from, const std::string& x) {
    return "<" + anchor + "><" + from + "><" + x + ">0.25</" + x + "><cdr:y>0.5</cdr:y></" + from +
           "><cdr:to><cdr:x>0.75</cdr:x><cdr:y>1</cdr:y></cdr:to></" + anchor + ">";
  };
  const struct {
    std::string Anchors;
    bool Shape;
    // 0 means the anchor is there but its x was not read, as when the corner or the position is in
    // the wrong namespace.
    double ChildX1;  // -1: no child anchor
  } cases[] = {
      {"<xdr:anchor>" + shape("xdr:twoCellAnchor") + "</xdr:anchor><c:anchor>" +
           child("cdr:relSizeAnchor", "cdr:from", "cdr:x") + "</c:anchor>",
       true, 0.25},
      {"<q:anchor>" + shape("xdr:twoCellAnchor") + "</q:anchor>", false, -1},
      {"<xdr:anchor>" + shape("q:twoCellAnchor") + "</xdr:anchor>", false, -1},
      {"<xdr:anchor>" + shape("xdr:twoCellAnchor") + "</xdr:anchor><c:anchor>" +
           child("q:relSizeAnchor", "cdr:from", "cdr:x") + "</c:anchor>",
       true, -1},
      {"<xdr:anchor>" + shape("xdr:twoCellAnchor") + "</xdr:anchor><c:anchor>" +
           child("cdr:relSizeAnchor", "q:from", "cdr:x") + "</c:anchor>",
       true, 0},
      {"<xdr:anchor>" + shape("xdr:twoCellAnchor") + "</xdr:anchor><c:anchor>" +
           child("cdr:relSizeAnchor", "cdr:from", "q:x") + "</c:anchor>",
       true, 0},
  };
  for (const auto& c : cases) {
    // Kept in a variable because the stream is given just a pointer and a size.
    const Bytes zip = StoredZip("drs/shapexml.xml", head + c.Anchors + "</xdr:wsDr>");
    TReadOnlyMemoryStream stream(zip.data(), zip.size());
    const IObjectProperties p = LoadShapeXml(stream, nullptr);
    ASSERT_NE(p, nullptr) << c.Anchors;
    // Properties are expected even when no shape is read, so the name below is what tells the two
    // apart.
    ASSERT_NE(p->ShapeProperties, nullptr) << c.Anchors;
    EXPECT_EQ(p->ShapeProperties->ShapeName == u"Arrow", c.Shape) << c.Anchors;
    const TChildAnchor& anchor = p->ShapeProperties->ChildAnchor;
    // An expected 0 still counts as having an anchor; only -1 does not.
    EXPECT_EQ(anchor.HasValue(), c.ChildX1 >= 0) << c.Anchors;
    if (anchor.HasValue()) {
      EXPECT_DOUBLE_EQ(anchor.Dx1, c.ChildX1) << c.Anchors;
    }
  }
}
