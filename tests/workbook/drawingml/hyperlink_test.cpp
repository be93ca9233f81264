/*
 * Checks how link addresses are joined to a base and classified, how drawing links convert to
 * workbook links and back, and how a shape's option list hands out links and pictures. The first
 * tests compare plain values. The later ones put test doubles behind the code: a link factory
 * installed as the shared instance, a property source that supplies the base address, and a
 * picture source that writes its own call arguments as bytes, so the expected bytes show which
 * call was made. The factory has to be installed before a stored link is parsed, and the test that
 * installs it removes it again.
 */
#include "workbook/drawingml/hyperlink.h"

#include <gtest/gtest.h>

#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

// The base is cut after its last slash or backslash, but one without a path or any separator is
// kept whole and gets a slash, as in "book/page". A target with a leading slash keeps only the
// scheme and host of the base. An empty target stays empty instead of yielding the base, and ":x"
// is relative because nothing stands before its colon.
TEST(Hyperlinks, CombineWithTheBase) {
  const struct {
    const char16_t *base, *target, *expected;
  } cases[] = {
      {u"s://h/d/book.xlsx", u"page.htm", u"s://h/d/page.htm"},
      {u"s://h", u"page.htm", u"s://h/page.htm"},
      {u"s://h/d/book.xlsx", u"/top.htm", u"s://h/top.htm"},
      {u"s://h", u"/top.htm", u"s://h/top.htm"},
      {u"C:\\d\\book.xls", u"doc.txt", u"C:\\d\\doc.txt"},
      {u"", u"doc.txt", u"doc.txt"},
      {u"s://h/d/", u"x:/abs", u"x:/abs"},        // absolute: colon before the first slash
      {u"s://h/d/", u"a/b:c", u"s://h/d/a/b:c"},  // colon after a slash: relative
      {u"s://h/d/", u":x", u"s://h/d/:x"},
      {u"s://h/d/", u"", u""},
      {u"book", u"page", u"book/page"},
  };
  for (const auto& c : cases) EXPECT_EQ(CombineHyperlink(c.base, c.target), c.expected);
}

TEST(Hyperlinks, LinkTypesAndUrls) {
  const struct {
    const char16_t* address;
    THyperLinkType type;
  } cases[] = {
      {u"", THyperLinkType::CurrentWorkbook},
      {u"#Sheet2!A1", THyperLinkType::CurrentWorkbook},
      {u"file:///\\\\server\\share\\a.xls", THyperLinkType::Unc},
      {u"file:///C:/a.xls", THyperLinkType::LocalFile},
      {u"FILE:///C:/a.xls", THyperLinkType::Url},
      {u"s://h/x", THyperLinkType::Url},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkTypeOfAddress(c.address), c.type);
  // At least one character must stand before "://", whereas "mailto:" is accepted with nothing
  // after it, but only in lower case.
  EXPECT_FALSE(IsUrlOrMailto(u"://x"));
  EXPECT_TRUE(IsUrlOrMailto(u"s://x"));
  EXPECT_TRUE(IsUrlOrMailto(u"mailto:"));
  EXPECT_FALSE(IsUrlOrMailto(u"MAILTO:a"));
}

// The "#" is a mark of the drawing link only: it is dropped from Location and put back by
// FromHyperLink, so the two forms compare equal after the round trip.
TEST(Hyperlinks, CurrentWorkbookLinkRoundTrips) {
  const TDrawingHyperlink d =
      TDrawingHyperlink::Create(u"#Sheet2!A1", u"", u"_blank", u"tip", u"", false, true, false);
  const THyperLink h = d.ToHyperLink();
  EXPECT_EQ(h.LinkType, THyperLinkType::CurrentWorkbook);
  EXPECT_EQ(h.Text, u"");
  EXPECT_EQ(h.Location, u"Sheet2!A1");
  EXPECT_EQ(h.Hint, u"tip");
  EXPECT_EQ(h.TargetFrame, u"_blank");
  const TDrawingHyperlink back = TDrawingHyperlink::FromHyperLink(h);
  EXPECT_EQ(back.Target, u"#Sheet2!A1");
  EXPECT_TRUE(back.Equals(d));

  const THyperLink file =
      TDrawingHyperlink::Create(u"doc.txt#part", u"file:///C:/d/", u"", u"", u"", false, true, false)
          .ToHyperLink();
  EXPECT_EQ(file.LinkType, THyperLinkType::LocalFile);  // the full address decides
  EXPECT_EQ(file.Text, u"doc.txt");
  EXPECT_EQ(file.GetFullText(), u"file:///C:/d/doc.txt");
}

TEST(Hyperlinks, EmptyLinks) {
  // A tooltip or hint without an address does not count as a link, and copying such a link drops
  // the tooltip too.
  TDrawingHyperlink onlyTooltip = TDrawingHyperlink::Empty();
  onlyTooltip.Tooltip = u"tip";
  EXPECT_TRUE(onlyTooltip.IsEmpty());
  EXPECT_EQ(TDrawingHyperlink::Copy(onlyTooltip).Tooltip, u"");
  EXPECT_TRUE(onlyTooltip.ToHyperLink().IsEmpty());
  THyperLink onlyHint = THyperLink::CreateEmpty();
  onlyHint.Hint = u"h";
  EXPECT_TRUE(onlyHint.IsEmpty());
  EXPECT_TRUE(TDrawingHyperlink::FromHyperLink(onlyHint).IsEmpty());
}

TEST(Hyperlinks, DrawingLinksOrderOrdinally) {
  // By code unit "B" (0x42) sorts before "a" (0x61); an order that ignored case would reverse the
  // two.
  const auto a = TDrawingHyperlink::Create(u"B", u"", u"", u"", u"", false, true, false);
  const auto b = TDrawingHyperlink::Create(u"a", u"", u"", u"", u"", false, true, false);
  EXPECT_EQ(a.CompareTo(b), -1);
  EXPECT_EQ(b.CompareTo(a), 1);
  // The copy differs in EndSound alone, so the flag has to take part in both the order, false
  // before true, and the hash.
  auto c = a;
  c.EndSound = true;
  EXPECT_EQ(a.CompareTo(c), -1);
  EXPECT_NE(a.GetHashCode(), c.GetHashCode());
}

// Parses the test's own simple form: the URL as UTF-16 after the 8-byte cell range.
class TFakeHLinkFactory : public THLinkFactory {
 public:
  THyperLink ParseHLink(const TBytes& data, const std::u16string& base) override {
    EXPECT_GE(data.size(), 8u);
    // The size expectation above does not stop the method when it fails, so both loops check the
    // size again before they read.
    for (size_t i = 0; i < 8 && i < data.size(); ++i) EXPECT_EQ(data[i], 0) << i;
    std::u16string text;
    // Each character is stored low byte first; an odd byte at the end is left out.
    for (size_t i = 8; i + 1 < data.size(); i += 2)
      text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // The type comes from the address joined to the base, while the link keeps the relative text
    // and the base apart.
    THyperLink h =
        THyperLink::Create(LinkTypeOfAddress(CombineHyperlink(base, text)), text, base, u"", u"", u"", u"");
    return h;
  }
  // Produces the form ParseHLink reads: eight zero bytes, then two bytes for each character. Only
  // Text is written; base, location and hint are not kept.
  TBytes WriteHLink(const THyperLink& link) override {
    TBytes data(8, 0);
    for (char16_t c : link.Text) {
      data.push_back(static_cast<uint8_t>(c));
      data.push_back(static_cast<uint8_t>(c >> 8));
    }
    return data;
  }
};

TEST(ShapeOptionHyperlinks, OwnLinkFirstThenTheParsedOption) {
  THLinkFactory::SetInstance(std::make_unique<TFakeHLinkFactory>());
  TShapeOptionList list;
  const TDrawingHyperlink fallback =
      TDrawingHyperlink::Create(u"#fallback", u"", u"", u"", u"", false, true, false);
  EXPECT_TRUE(list.GetHyperlink(0x382, fallback).Equals(fallback));

  // These six bytes are "p.h" in UTF-16 without the cell range. The fake factory expects eight
  // zero bytes in front, so the option list has to add them before it calls ParseHLink.
  list.SetBytes(0x382, TBytes{'p', 0, '.', 0, 'h', 0}, false);
  struct TBase : IDocumentPropertySource {
    rtl::Variant GetDocumentPropertyValue(int32_t id) override {
      return id == 65555 ? rtl::Variant::FromString(u"s://h/d/book.xlsx") : rtl::Variant();
    }
  } source;
  TDocumentProperties props(&source);
  const TDrawingHyperlink parsed = list.GetHyperlink(&props, 0x382, fallback);
  EXPECT_EQ(parsed.Target, u"p.h");
  EXPECT_EQ(parsed.GetFullAddress(), u"s://h/d/p.h");

  const TDrawingHyperlink own =
      TDrawingHyperlink::Create(u"#Sheet2!A1", u"", u"", u"", u"", false, true, false);
  list.SetHyperlinkChecked(0x382, own);
  EXPECT_TRUE(list.GetHyperlink(0x382, fallback).Equals(own));
  EXPECT_TRUE(list.Clone()->GetOwnHyperlink().IsEmpty());
  EXPECT_FALSE(list.Clone()->Equals(list));  // the own link is not copied, and counts for equality

  try {
    // Option 0x380 does not accept a link and must raise error 198; FAIL is reached only when
    // nothing is thrown.
    list.SetHyperlinkChecked(0x380, own);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 198);
  }
  THLinkFactory::ClearInstance();
  EXPECT_THROW(THLinkFactory::Instance(), rtl::Exception);
}

class TPictures : public IShapePictureSource {
 public:
  // Writes the index, the two flags and the length of the path, so index 3 with the path "\1" and
  // fill set reads {3, 1, 0, 2}.
  void GetImageData(int32_t index, const std::u16string& path, TStream& stream, bool fill,
                    bool svg) override {
    const uint8_t bytes[] = {static_cast<uint8_t>(index), fill, svg, static_cast<uint8_t>(path.size())};
    stream.Write(bytes, 4);
  }
  // The record's type and its last byte.
  void WriteEscherBlip(const TBytes& blip, TXlsImgType type, TStream& stream) override {
    const uint8_t bytes[] = {static_cast<uint8_t>(type), blip.back()};
    stream.Write(bytes, 2);
  }
};

// The picture a shape is filled with: a picture record kept in the option, or the workbook's picture
// the option numbers, with the fill's size in points; nothing for a record of no picture type or a
// number of 0.
TEST(ShapeFillPicture, FromTheOptionsRecordOrTheWorkbooksPicture) {
  TPictures pictures;
  TShapeProperties shape;
  shape.ObjectPath = u"\\1\\3";
  double width = -1, height = -1;
  // The first two bytes, low byte first, are 0x46A0; the instance is that value without its low
  // four bits, 0x46A. The last byte, 0x55, is what the fake writes back as proof that this record
  // was passed on.
  shape.ShapeOptions->SetBytes(0x186, TBytes{0xA0, 0x46, 0x1D, 0xF0, 0x55}, false);  // instance 0x46A: JPEG
  // At 12700 units to the point, 25400 gives a width of 2. The height option is not set, so height
  // must change from -1 to 0.
  shape.ShapeOptions->SetNumber(0x189, 25400, 0);
  EXPECT_EQ(shape.GetFillPicture(&pictures, width, height), (TBytes{2, 0x55}));
  EXPECT_DOUBLE_EQ(width, 2.0);
  EXPECT_DOUBLE_EQ(height, 0.0);
  shape.ShapeOptions->SetBytes(0x186, TBytes{0x00, 0x12, 0x1D, 0xF0}, false);  // instance 0x120: none
  EXPECT_TRUE(shape.GetFillPicture(&pictures, width, height).empty());
  // The width option still holds 25400, so a fill without a picture has to reset the size as well.
  EXPECT_DOUBLE_EQ(width, 0.0);
  shape.ShapeOptions->SetValue(0x186, TShapeOptionValue::CreatePictureReference(5));
  // The last byte is 1 although ObjectPath has four characters, so the source must receive a
  // shorter path than the shape's own.
  EXPECT_EQ(shape.GetFillPicture(&pictures, width, height), (TBytes{5, 1, 0, 1}));
  shape.ShapeOptions->SetValue(0x186, TShapeOptionValue::CreatePictureReference(0));
  EXPECT_TRUE(shape.GetFillPicture(&pictures, width, height).empty());
}

TEST(ShapeOptionPictures, BytesReferencesAndImageBlocks) {
  TShapeOptionList list;
  TPictures pictures;
  // The option decides the fill flag: 0x186 asks the source with fill set, 0x104 without it.
  list.SetValue(0x186, TShapeOptionValue::CreatePictureReference(3));
  list.SetValue(0x104, TShapeOptionValue::CreatePictureReference(2));
  list.SetBytes(0x1C5, TBytes{7, 8}, false);
  list.SetValue(0x10B, TShapeOptionValue::CreateNumber(4));  // a plain number, not a reference
  EXPECT_EQ(list.GetPictureBytes(&pictures, u"\\1", 0x186), (TBytes{3, 1, 0, 2}));
  EXPECT_EQ(list.GetPictureBytesSvg(&pictures, u"", 0x104), (TBytes{2, 0, 1, 0}));
  // Bytes stored in the option come back as they are, with no call to the picture source.
  EXPECT_EQ(list.GetPictureBytes(&pictures, u"", 0x1C5), (TBytes{7, 8}));
  TShapeOptionList images;
  images.SetPictureChecked(0x104, TBytes{9});  // an image block is not handed out
  EXPECT_TRUE(images.GetPictureBytes(&pictures, u"", 0x104).empty());
  EXPECT_TRUE(list.GetPictureBytes(&pictures, u"", 0x10B).empty());
  EXPECT_TRUE(list.GetPictureBytes(&pictures, u"", 0x200).empty());
}

}  // namespace
