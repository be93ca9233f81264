/*
 * Checks how the bytes of a custom XML part become text, and how the stores holding such parts
 * give back their id, schema list and related parts. The encoding tests come first: one looks at
 * the leading bytes alone, the next adds the name declared in the XML. The store tests then go
 * from single stores, made from a part or from text, to two lists filled from a whole package. The
 * last test turns to extLst, where extensions the caller does not recognise are kept and
 * recognised ones go to a callback.
 */
#include "workbook/xlsx/custom_xml.h"

#include <gtest/gtest.h>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_encoding.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// Each UTF-16 unit is written low byte first by shifting, so the result does not depend on the
// byte order of the machine: u"<" gives 3C 00. A surrogate pair is simply two units, four bytes.
TBytes Utf16LE(std::u16string_view s, bool bom) {
  TBytes b;
  if (bom) b = {0xFF, 0xFE};
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}

// The rows cover byte order marks, then the zero-byte pattern that a leading '<' leaves in each
// encoding, then plain bytes. The first and last rows differ in length alone: four bytes of '<?xm'
// are too few to decide, while five bytes of '<?xml' give UTF-8.
TEST(XmlEncoding, SniffingTable) {
  struct Case {
    TBytes bytes;
    int32_t codePage;  // 0: the default (none)
    int32_t bom;
    // Bytes that follow the non-zero byte of an ASCII character within its code unit. '<' is 3C 00
    // 00 00 in UTF-32LE, so 3, and 3C 00 in UTF-16LE, so 1. Big-endian forms and UTF-8 end on the
    // character's own byte, so 0.
    int32_t tail;
  };
  // FF FE 00 00 begins with the UTF-16LE mark FF FE, yet has to come out as UTF-32LE (12000), so
  // the four-byte marks must be told apart before the two-byte ones.
  const std::vector<Case> cases = {
      {{'<', '?', 'x', 'm'}, 0, 0, 0},
      {{0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00}, 12001, 4, 0},
      {{0xFF, 0xFE, 0x00, 0x00, 0x3C, 0x00}, 12000, 4, 3},
      {{0xFE, 0xFF, 0x00, 0x3C, 0x00}, 0, 0, 0},  // FE FF then a zero byte: no UTF-16 mark; zero first byte
      {{0xFE, 0xFF, 0x4E, 0x3C, 0x00}, 1201, 2, 0},
      {{0xFF, 0xFE, 0x3C, 0x00, 0x3F}, 1200, 2, 1},
      {{0xEF, 0xBB, 0xBF, '<', '?'}, 65001, 3, 0},
      {{0x00, 0x00, 0x00, 0x3C, 0x00}, 12001, 0, 0},
      {{0x3C, 0x00, 0x00, 0x00, 0x3F}, 12000, 0, 3},
      {{0x00, 0x3C, 0x00, 0x3F, 0x00}, 1201, 0, 0},
      {{0x3C, 0x00, 0x3F, 0x00, 0x78}, 1200, 0, 1},
      {{'<', '?', 'x', 'm', 'l'}, 65001, 0, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Passing no default makes "undecided" visible: the result then has no encoding, which is what
    // a codePage of 0 in a row stands for.
    TSniffedEncoding s = SniffXmlEncoding(cases[i].bytes, std::nullopt);
    // The numbers in row 3 are not compared. The index is tied to the row order, so a row inserted
    // before it must move this check too.
    if (i == 3) {
      // FE FF 00: neither mark; byte 0 is not zero and byte 1 is not zero: UTF-8.
      ASSERT_TRUE(s.Encoding.has_value());
      EXPECT_EQ(s.Encoding->CodePage(), 65001);
      continue;
    }
    if (cases[i].codePage == 0) {
      EXPECT_FALSE(s.Encoding.has_value()) << i;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(s.Encoding.has_value()) << i;
      EXPECT_EQ(s.Encoding->CodePage(), cases[i].codePage) << i;
    }
    EXPECT_EQ(s.BomLength, cases[i].bom) << i;
    EXPECT_EQ(s.Tail, cases[i].tail) << i;
  }
}

TEST(XmlEncoding, DeclarationsAndFallbacks) {
  // A UTF-8 mark followed by a declaration of ISO-8859-1.
  TBytes latin = {0xEF, 0xBB, 0xBF};
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"))
    latin.push_back(static_cast<uint8_t>(c));
  // The mark and the declaration disagree here. The mark still counts towards BomLength, so its 3
  // bytes can be skipped, but the declared name decides the encoding.
  TSniffedEncoding d = DetectXmlEncoding(latin, TTextEncoding::Utf8());
  EXPECT_EQ(d.BomLength, 3);
  // A lone E9 is not valid UTF-8, so getting U+00E9 back shows that the declared single-byte
  // encoding is in use.
  EXPECT_EQ(d.Encoding->GetString(TBytes{0xE9}), u"\u00e9");

  struct Case {
    std::u16string text;
    int32_t codePage;
    // Empty when the text must come back unchanged.
    std::u16string rewritten;
  };
  // The default, UTF-8, is returned when the name is absent or empty, when a space precedes the
  // declaration, and when the attribute is merely similar ("encodings"). An unknown name also
  // gives the default, but then the declaration is rewritten to "utf-8" so that text and encoding
  // agree. A leading U+FEFF is removed from the text.
  const std::vector<Case> cases = {
      {u"<?xml version='1.0'?><a/>", 65001, u""},
      {u"<?xml version='1.0' encoding=''?><a/>", 65001, u""},
      {u"<?xml version='1.0' encoding = 'windows-1250' ?><a/>", 1250, u""},
      {u"<?xml version='1.0' encoding=\"no-such-codec\"?><a/>", 65001,
       u"<?xml version='1.0' encoding=\"utf-8\"?><a/>"},
      {u" <?xml version='1.0' encoding='windows-1250'?><a/>", 65001, u""},
      {u"<?xml version='1.0' encodings='windows-1250'?><a/>", 65001, u""},
      {u"\uFEFF<?xml version='1.0' encoding='utf-16'?><a/>", 1200,
       u"<?xml version='1.0' encoding='utf-16'?><a/>"},
  };
  for (const auto& c : cases) {
    // ParseDeclaredEncoding edits its argument in place, so it gets a copy and c.text stays
    // available for the comparison.
    std::u16string text = c.text;
    std::optional<TTextEncoding> e = ParseDeclaredEncoding(text, TTextEncoding::Utf8());
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->CodePage(), c.codePage) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(text, c.rewritten.empty() ? c.text : c.rewritten) << rtl::Utf16ToUtf8(c.text);
  }
}

TEST(CustomXml, ItemTextInAnyEncoding) {
  // The two non-ASCII characters differ in kind: U+00C4 fits in one byte, U+4E2D needs both bytes
  // of its unit, so a dropped or swapped high byte would show.
  const std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><root>\u00c4rger \u4e2d</root>";
  struct Case {
    const char* what;
    TBytes bytes;
  };
  std::string utf8 = rtl::Utf16ToUtf8(xml);
  TBytes withBom = {0xEF, 0xBB, 0xBF};
  std::string utf8Decl = rtl::Utf16ToUtf8(u"<?xml version=\"1.0\"?><root>\u00c4rger \u4e2d</root>");
  withBom.insert(withBom.end(), utf8Decl.begin(), utf8Decl.end());
  const Case cases[] = {{"UTF-16LE without a mark", Utf16LE(xml, false)},
                        {"UTF-16LE with a mark", Utf16LE(xml, true)}};
  for (const auto& c : cases) {
    auto store = TCustomDataStorage::CreateFromPart(u"/customXml/item1.xml", c.bytes);
    EXPECT_EQ(store->GetXmlText(), xml) << c.what;
  }
  auto bomStore = TCustomDataStorage::CreateFromPart(u"/customXml/item1.xml", withBom);
  // The UTF-8 mark must not survive as a U+FEFF at the start of the text. This declaration names
  // no encoding, so nothing in it points to UTF-8.
  EXPECT_EQ(bomStore->GetXmlText(), u"<?xml version=\"1.0\"?><root>\u00c4rger \u4e2d</root>");
}

TEST(CustomXml, ItemIdsAndSchemas) {
  auto store = TCustomDataStorage::CreateFromPart(u"/customXml/item3.xml", Utf8("<a/>"));
  TGuid a, b;
  std::vector<std::u16string> schemas;
  store->GetItemIdAndSchemas(a, schemas);
  store->GetItemIdAndSchemas(b, schemas);
  EXPECT_FALSE(a == b) << "a store without properties gets a new id each time";
  EXPECT_TRUE(schemas.empty());

  // The elements around the references are noise on purpose: other and x must be passed over with
  // their children, an empty schemaRefs adds nothing, and a second filled schemaRefs adds to the
  // first. The schemas therefore come out as urn:one, urn:two, in document order.
  store->Props.push_back(TCustomDataStorageProp::CreateFromXml(
      u"/customXml/itemProps7.xml",
      u"<ds:datastoreItem ds:itemID=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" "
      u"xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\">"
      u"<ds:schemaRefs><ds:schemaRef ds:uri=\"urn:one\"/><other/></ds:schemaRefs><x><y/></x>"
      u"<ds:schemaRefs/><ds:schemaRefs><ds:schemaRef ds:uri=\"urn:two\"></ds:schemaRef></ds:schemaRefs>"
      u"</ds:datastoreItem>"));
  store->GetItemIdAndSchemas(a, schemas);
  // The id is written in upper case in the XML and formatted in lower case, so the ids are
  // compared by value and not by the spelling in the part.
  EXPECT_EQ(GuidToBracedString(a), u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  EXPECT_EQ(schemas, (std::vector<std::u16string>{u"urn:one", u"urn:two"}));

  TCustomDataStorageList list;
  EXPECT_EQ(list.MaxItemNumber(), 0);
  // The list takes ownership; store is empty from here on and must not be used again.
  list.Add(std::move(store));
  // The number comes from the part names, properties included: item3.xml gives 3 and
  // itemProps7.xml gives 7, and the larger one wins. An empty list gives 0.
  EXPECT_EQ(list.MaxItemNumber(), 7);
  // Indexes start at 0, so 1 is already past the end of a list with one store.
  EXPECT_THROW(list.Items(1), EArgumentOutOfRangeException);

  // A store made through the workbook interface reads back its id and schemas.
  TGuid id = GuidFromText(u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  const std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\u00e9</r>";
  // The ampersand in urn:b&c has to be escaped when the properties XML is written and unescaped
  // when it is read, or the schema comparison further down fails.
  auto made =
      TCustomDataStorage::CreateFromXml(id, text, {u"urn:a", u"urn:b&c"}, OpenXmlNamespacesFor(false));
  EXPECT_EQ(made->Bytes, Utf16LE(text, false)) << "UTF-16 as declared, no mark";
  EXPECT_NE(made->Props[0]->XmlText.find(u"{12345678-9abc-def0-1234-56789abcdef0}"), std::u16string::npos);
  TCustomXmlPart part;
  made->ToCustomXmlPart(part);
  EXPECT_TRUE(part.ItemId == id);
  EXPECT_EQ(part.SchemaRefs, (std::vector<std::u16string>{u"urn:a", u"urn:b&c"}));
  EXPECT_EQ(part.Xml, u"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\u00e9</r>");
  EXPECT_THROW(GuidFromText(u"{not a guid}"), rtl::Exception);
}

// The item properties are read in the custom XML namespace of either form only: an element of another
// namespace with one of their local names is none of them.
TEST(CustomXml, ItemPropertiesOfAnotherNamespaceAreNotRead) {
  const std::u16string transitional = u"http://schemas.openxmlformats.org/officeDocument/2006/customXml";
  const std::u16string strict = u"http://purl.oclc.org/ooxml/officeDocument/customXml";
  const std::u16string id = u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  const struct {
    std::u16string Root, Refs, Ref;  // the namespaces of the three elements
    // Whether the id in the XML is the one returned.
    bool Id;
    // A foreign element hides what lies below it: with a foreign root neither the id nor the
    // schemas are read, although the inner elements are in the right namespace. With a foreign
    // schemaRefs or schemaRef the id is still read and the schemas stay empty.
    std::vector<std::u16string> Schemas;
  } cases[] = {
      {transitional, transitional, transitional, true, {u"urn:one"}},
      {strict, strict, strict, true, {u"urn:one"}},
      {u"urn:x", transitional, transitional, false, {}},
      {transitional, u"urn:x", transitional, true, {}},
      {transitional, transitional, u"urn:x", true, {}},
  };
  for (const auto& c : cases) {
    // Each element declares its namespace as the default one, so the uri attribute stays in the
    // properties' own namespace through the ds prefix.
    const std::u16string xml = u"<datastoreItem xmlns=\"" + c.Root + u"\" xmlns:ds=\"" + transitional +
                               u"\" ds:itemID=\"" + id + u"\"><schemaRefs xmlns=\"" + c.Refs +
                               u"\"><schemaRef xmlns=\"" + c.Ref +
                               u"\" ds:uri=\"urn:one\"/></schemaRefs></datastoreItem>";
    auto store = TCustomDataStorage::CreateFromPart(u"/customXml/item1.xml", Utf8("<a/>"));
    store->Props.push_back(TCustomDataStorageProp::CreateFromXml(u"/customXml/itemProps1.xml", xml));
    TGuid got;
    std::vector<std::u16string> schemas;
    store->GetItemIdAndSchemas(got, schemas);
    EXPECT_EQ(GuidToBracedString(got) == u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", c.Id)
        << rtl::Utf16ToUtf8(xml);
    EXPECT_EQ(schemas, c.Schemas) << rtl::Utf16ToUtf8(xml);
  }
}

TEST(CustomXml, StoresReadFromAPackage) {
  const std::string cxRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
  const std::string propsRel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
  TBytes item = Utf16LE(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><data>x</data>", false);
  // The workbook names two custom XML items, but item2.xml is left out of the package to provoke
  // the missing part error. The custom data chain runs the other way round: the workbook points to
  // itemProps1.xml, which in turn points to data1.png.
  std::vector<testzip::Entry> entries = {
      {"[Content_Types].xml", Utf8(ContentTypes()), true},
      {"_rels/.rels", Utf8(Rels({{"rId1", kOfficeDocRel, "xl/workbook.xml"}})), true},
      {"xl/workbook.xml", Utf8(std::string("<workbook xmlns=\"") + kMainNs + "\"/>"), true},
      {"xl/_rels/workbook.xml.rels",
       Utf8(Rels({{"rId1", cxRel, "../customXml/item1.xml"},
                  {"rId2", cxRel, "../customXml/item2.xml"},
                  {"rId3", "http://schemas.microsoft.com/office/2007/relationships/customDataProps",
                   "customData/itemProps1.xml"}})),
       true},
      {"customXml/item1.xml", item, true},
      {"customXml/_rels/item1.xml.rels", Utf8(Rels({{"rId1", propsRel, "itemProps1.xml"}})), true},
      {"customXml/itemProps1.xml",
       Utf8("<?xml version=\"1.0\"?><ds:datastoreItem ds:itemID=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" "
            "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\"/>"),
       true},
      {"xl/customData/itemProps1.xml", Utf8("<props/>"), true},
      {"xl/customData/_rels/itemProps1.xml.rels",
       Utf8(Rels(
           {{"rId1", "http://schemas.microsoft.com/office/2007/relationships/customData", "data1.png"}})),
       true},
      {"xl/customData/data1.png", Utf8("PNG"), true},
  };
  PackageFixture f(testzip::Build(entries).bytes, 0, false);
  std::vector<int32_t> kinds;
  SetErrorTraceEnabled(true);
  // The handler collects the kinds of the reported errors, so the test can see that a missing part
  // is reported once while reading goes on.
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { kinds.push_back(info.ErrorKind); },
                       nullptr);
  TCustomDataStorageList customXml, customData;
  ReadCustomXmlStores(*f.reader, customXml, customData);
  // The handler refers to the local kinds, so it is removed before the first ASSERT below, which
  // could leave the test early.
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(customXml.Count(), 1) << "item2 is missing";
  EXPECT_EQ(kinds, std::vector<int32_t>{TXlsxMissingPartError::Kind});
  const TCustomDataStorage& s = customXml.Items(0);
  EXPECT_EQ(s.PartName, u"/customXml/item1.xml");
  EXPECT_EQ(s.GetXmlText(), u"<?xml version=\"1.0\" encoding=\"utf-16\"?><data>x</data>");
  ASSERT_EQ(s.Props.size(), 1u);
  TCustomXmlPart part;
  s.ToCustomXmlPart(part);
  EXPECT_EQ(GuidToBracedString(part.ItemId), u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  // In this list the properties part is the store itself and the data it points to sits in Props,
  // the reverse of the custom XML list above.
  ASSERT_EQ(customData.Count(), 1);
  ASSERT_EQ(customData.Items(0).Props.size(), 1u);
  EXPECT_EQ(customData.Items(0).Props[0]->ContentType, u"image/png");
  EXPECT_EQ(customData.Items(0).Props[0]->Bytes, Utf8("PNG"));
}

TEST(ExtLst, UnknownExtensionsAreKeptWithTheirUri) {
  XmlFixture f(std::string("<worksheet xmlns=\"") + kMainNs +
               "\"><extLst><ext uri=\"{AAA}\"><x/></ext><ext uri=\"{KNOWN}\"><k/></ext><other/></extLst><z/>"
               "</worksheet>");
  TOpenXmlReader& r = *f.reader;
  r.SetDefaultNamespace(U(kMainNs));
  // The first Read stops on worksheet, the second on extLst, where ReadExtLst expects to start.
  r.Read();
  r.Read();
  std::unique_ptr<TFutureStorage> storage;
  std::vector<std::u16string> known;
  ReadExtLst(
      r, storage, [](const std::u16string& uri) { return uri == u"{KNOWN}"; },
      [&](TOpenXmlReader& rd, const std::u16string& uri) {
        // The callback must consume the element it is given; SkipElement moves the reader past it,
        // so the loop over the list can go on with the next child.
        known.push_back(uri);
        rd.SkipElement();
      });
  // The reader ends on the element after extLst, not on its end tag.
  EXPECT_EQ(r.GetRawName(), u"z");
  EXPECT_EQ(known, std::vector<std::u16string>{u"{KNOWN}"});
  // Kept are {AAA} and the other element. The latter is not an ext and has no uri, so its uri
  // reads as empty; the known extension went to the callback and is not stored as well.
  ASSERT_EQ(storage->Count(), 2);
  EXPECT_EQ(storage->Items(0).GetExtensionUri(), u"{AAA}");
  EXPECT_EQ(storage->Items(1).GetExtensionUri(), u"");
  auto copy = storage->Clone();
  EXPECT_EQ(copy->Items(0).GetExtensionUri(), u"{AAA}");
  // The clone's records carry the default parent tag.
  EXPECT_EQ(copy->Items(0).GetParentTag(), TParentTag());
}

}  // namespace
}  // namespace workbook
