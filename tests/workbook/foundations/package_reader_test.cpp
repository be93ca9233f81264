/*
 * Opens workbook packages through TPackageReader and checks part lookup, content types,
 * relationships, target resolution and the two namespace sets. Two tests start from a real
 * three-sheet fixture, once as stored and once rewritten into the strict namespaces. Both go from
 * stream to package to FindMainDocumentPart, which also picks the namespace set, and then to
 * SheetParts, which turns relationship ids into part names. The tests of small and damaged
 * packages build zips in memory from one shared entry list, whose texts are chosen so that each
 * odd spelling exercises a rule. In each test the stream is declared before the package that reads
 * from it, so it is destroyed later.
 */
#include "workbook/foundations/package/package_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/zip_builder.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {
namespace {
using namespace testzip;

const std::string kLibreOffice =
    std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook_foundations/libreoffice_three_sheets.xlsx";

// Binary mode keeps the zip bytes unchanged on platforms that translate line ends. A file that
// cannot be opened gives an empty array here, so the error shows up only when the bytes are read
// as a zip.
TBytes FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be empty,
// since an empty one matches at every position.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The sheet parts that the main part's relationships name, in the order of its <sheet> elements.
std::vector<std::u16string> SheetParts(TPackageReader& package, const std::u16string& mainPart,
                                       const TOpenXmlNamespaces& ns) {
  auto part = package.GetPart(mainPart);
  // The ASSERT forms return without a value and so compile only in void functions; a helper that
  // returns a vector has to use EXPECT.
  EXPECT_NE(part, nullptr);
  std::vector<std::u16string> sheets;
  TXmlReader xml(part->GetStream());
  while (xml.Read()) {
    // Comparing local name and namespace URI makes the prefix irrelevant, and skipping end tags
    // keeps <sheet></sheet> from being counted twice.
    if (xml.LocalName() == u"sheet" && !xml.IsEndElement() && xml.GetNamespaceUri() == ns.MainNamespace()) {
      // The id is looked up in the relationships namespace, so the prefix bound to it doesn't
      // matter. An id without a relationship raises EKeyNotFoundException.
      TRelationship r = part->GetRelationship(xml.GetAttributeNs(u"id", ns.RelationshipsNamespace()));
      EXPECT_EQ(r.Type, ns.RelWorksheet());
      // Targets are relative to the folder of the main part: from /xl/workbook.xml,
      // worksheets/sheet1.xml becomes /xl/worksheets/sheet1.xml.
      sheets.push_back(TPackageReader::RelatedPartName(mainPart, r));
    }
  }
  return sheets;
}

TEST(PackageReaderTest, LibreOfficePackageFindsMainPartAndEverySheet) {
  TFileReadStream file(kLibreOffice);
  TPackageReader package(file);
  const TOpenXmlNamespaces* ns = nullptr;
  std::u16string main = FindMainDocumentPart(package, ns);
  EXPECT_EQ(main, u"/xl/workbook.xml");
  // The set is dereferenced from here on, so a null must end the test instead of only being
  // reported.
  ASSERT_NE(ns, nullptr);
  EXPECT_FALSE(ns->IsStrict());
  auto part = package.GetPart(main);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->ContentType, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  EXPECT_EQ(part->GetRelationshipsOfType(ns->RelWorksheet()).size(), 3u);
  std::vector<std::u16string> sheets = SheetParts(package, main, *ns);
  ASSERT_EQ(sheets.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The digit is made by adding to the character '1', so i = 2 gives sheet3.xml. This works for
    // at most nine sheets.
    EXPECT_EQ(sheets[i],
              u"/xl/worksheets/sheet" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u".xml");
    auto sheet = package.GetPart(sheets[i]);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ContentType,
              u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  }
}

TEST(PackageReaderTest, StrictFormOfTheSamePackageIsRecognised) {
  // Rewrite every part into the strict namespaces and relationship types.
  TBytes original = FileBytes(kLibreOffice);
  TReadOnlyMemoryStream in(original);
  TZippyReader zip(false);
  zip.Open(&in, false);
  std::vector<Entry> entries;
  for (int32_t i = 0; i < zip.Entries().Count(); ++i) {
    const TZipFileInfo& e = zip.Entries()[i];
    TBytes data = zip.ReadEntryBytes(e.Name);
    std::string text(data.begin(), data.end());
    text = Replace(text, "http://schemas.openxmlformats.org/officeDocument/2006/",
                   "http://purl.oclc.org/ooxml/officeDocument/");
    text = Replace(text, "http://schemas.openxmlformats.org/spreadsheetml/2006/",
                   "http://purl.oclc.org/ooxml/spreadsheetml/");
    entries.push_back({rtl::Utf16ToUtf8(e.Name), Text(text), true});
  }
  Built strict = Build(entries);
  TReadOnlyMemoryStream s(strict.bytes);
  TPackageReader package(s);
  const TOpenXmlNamespaces* ns = nullptr;
  // Finding nothing under the transitional type shows that the rewriting took hold, so the main
  // part found next can only have come through the strict type.
  EXPECT_EQ(package.GetPackageRelationshipTarget(OpenXmlNamespacesFor(false).RelOfficeDocument()), u"");
  std::u16string main = FindMainDocumentPart(package, ns);
  EXPECT_EQ(main, u"/xl/workbook.xml");
  ASSERT_NE(ns, nullptr);
  EXPECT_TRUE(ns->IsStrict());
  EXPECT_EQ(SheetParts(package, main, *ns).size(), 3u);
}

// The overrides are spelled unlike the names looked up later: one differs in case, the other lacks
// the leading slash. There is no default for xml, so both parts get their types from these
// overrides alone.
const char* kTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Override PartName=\"/XL/Workbook.xml\" ContentType=\"main+xml\"></Override>"
    "<Override PartName=\"xl/styles.xml\" ContentType=\"styles+xml\"/>"
    "</Types>";

// The external relationship comes first and has the same type as the internal one, so a lookup
// that took the first match without checking the mode would return the web address.
const char* kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rExt\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"http://example.com/x.xml\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"./xl/./workbook.xml\"/>"
    "</Relationships>";

// rId2 stands before rId1 so that file order and sorted order differ. The "NULL" target, the
// element without an Id and the lower-case "external" each set off a different rule in the test
// below.
const char* kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId2\" Type=\"T\" Target=\"media/image%201.PNG\"></Relationship>"
    "<Relationship Id=\"rId1\" Type=\"T\" Target=\"NULL\"/>"
    "<Relationship Id=\"rId3\" Type=\"U\" Target=\"../../../../etc/passwd\" TargetMode=\"external\"/>"
    "<Relationship Type=\"T\" Target=\"dropped.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"L\" Target=\"https://example.com/\" TargetMode=\"External\"/>"
    "</Relationships>";

// Entry names have no leading slash, unlike the part names passed to the reader. The content types
// must stay the first entry, because DamagedPartsRaise removes them by position.
std::vector<Entry> SmallPackage() {
  return {{"[Content_Types].xml", Text(kTypes), true},
          {"_rels/.rels", Text(kRootRels), true},
          {"xl/workbook.xml", Text("<workbook/>"), true},
          {"xl/_rels/workbook.xml.rels", Text(kWorkbookRels), true},
          {"xl/styles.xml", Text("<styleSheet/>"), false},
          {"xl/media/image 1.PNG", Text("png"), false},
          {"xl/noext", Text("x"), false},
          {"xl/dir.d/noext", Text("x"), false}};
}

TEST(PackageReaderTest, ContentTypesRelationshipsAndTargets) {
  Built built = Build(SmallPackage());
  TReadOnlyMemoryStream s(built.bytes);
  TPackageReader package(s);
  // "./" segments are dropped from targets; the external relationship is never taken as the main part.
  EXPECT_EQ(package.GetPackageRelationshipTarget(OpenXmlNamespacesFor(false).RelOfficeDocument()),
            u"/xl/workbook.xml");
  EXPECT_EQ(package.GetPackageRelationshipTarget(u"no such type"), u"");

  auto wb = package.GetPart(u"/xl/workbook.xml");
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->ContentType, u"main+xml");  // override compared without regard to case
  EXPECT_EQ(package.GetContentType(u"/xl/styles.xml"), u"styles+xml");
  // No override names this part, so its type comes from the default for "png", which has to match
  // the extension "PNG" in spite of the case.
  EXPECT_EQ(package.GetContentType(u"/xl/media/image 1.PNG"), u"image/png");
  // Neither part has an override or an extension. In the second the dot belongs to the folder
  // dir.d and must not be read as the start of an extension.
  for (const char16_t* name : {u"/xl/noext", u"/xl/dir.d/noext"}) {
    try {
      package.GetContentType(name);
      ADD_FAILURE();
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.Message(), u"File doesn't have a valid content-type");
    }
  }
  // A part that is not in the package is reported by a null pointer, not by an exception.
  EXPECT_EQ(package.GetPart(u"/xl/missing.xml"), nullptr);

  // Relationships: file order, NULL targets only by id, separate end tags, ids required.
  EXPECT_EQ(wb->Relationships().Items().size(), 4u);
  auto ofType = wb->GetRelationshipsOfType(u"T");
  // Three elements have type T. The one with the NULL target and the one without an Id drop out,
  // which leaves rId2.
  ASSERT_EQ(ofType.size(), 1u);
  EXPECT_EQ(ofType[0].Id, u"rId2");
  EXPECT_EQ(wb->GetRelationship(u"rId1").Target, u"NULL");
  EXPECT_THROW(wb->GetRelationship(u"rId9"), EKeyNotFoundException);
  TRelationship r;
  // The Try form reports an unknown id by its result and leaves the record empty, where
  // GetRelationship raises.
  EXPECT_FALSE(wb->TryGetRelationship(u"rId9", r));
  EXPECT_TRUE(r.Id.empty());
  auto sorted = wb->GetRelationshipsSorted();
  EXPECT_EQ(sorted[0].Id, u"rId1");
  EXPECT_EQ(sorted[3].Id, u"rId4");

  // Percent-escapes decoded; a TargetMode other than "External" exactly is internal, but can never
  // climb above the root; external targets are no parts.
  EXPECT_EQ(TPackageReader::RelatedPartName(wb->PartName, wb->GetRelationship(u"rId2")),
            u"/xl/media/image 1.PNG");
  // The target says image%201.PNG while the zip entry holds a real space, so the part is found
  // only if the name was decoded first.
  EXPECT_NE(package.GetPart(TPackageReader::RelatedPartName(wb->PartName, wb->GetRelationship(u"rId2"))),
            nullptr);
  EXPECT_EQ(wb->GetRelationship(u"rId3").TargetMode, 0);
  EXPECT_EQ(TPackageReader::RelatedPartName(wb->PartName, wb->GetRelationship(u"rId3")), u"/etc/passwd");
  EXPECT_EQ(TPackageReader::RelatedPartName(wb->PartName, wb->GetRelationship(u"rId4")), u"");
}

TEST(PackageReaderTest, NameOperations) {
  // The folder _rels goes in before the last segment and .rels after it. The result has no leading
  // slash, which is the form zip entry names take.
  EXPECT_EQ(RelationshipsPartName(u"/xl/workbook.xml"), u"xl/_rels/workbook.xml.rels");
  EXPECT_EQ(RelationshipsPartName(u"/xl/worksheets/sheet1.xml"), u"xl/worksheets/_rels/sheet1.xml.rels");
  // An empty source stands for the package itself, whose relationships are in _rels/.rels.
  EXPECT_EQ(RelationshipsPartName(u""), u"_rels/.rels");
  EXPECT_EQ(PartExtension(u"/xl/media/image1.PNG"), u"PNG");
  EXPECT_EQ(PartExtension(u"/xl/dir.d/noext"), u"");
  EXPECT_EQ(EnsureLeadingSlash(u""), u"/");
  EXPECT_EQ(StripLeadingSlash(u"/a/b"), u"a/b");
  struct Case {
    const char16_t* source;
    const char16_t* target;
    const char16_t* expected;
  };
  // A target with a leading slash ignores the source folder, and ".." at the root has no effect.
  // From /xl, the first of four ".." removes xl and the other three change nothing. Escapes are
  // decoded as UTF-8, so %C3%A9 becomes the single character é, while a percent sign not followed
  // by two hex digits stays as it is.
  const Case cases[] = {
      {u"/xl/workbook.xml", u"worksheets/sheet1.xml", u"/xl/worksheets/sheet1.xml"},
      {u"/xl/workbook.xml", u"../customXml/item1.xml", u"/customXml/item1.xml"},
      {u"/xl/workbook.xml", u"/xl/styles.xml", u"/xl/styles.xml"},
      {u"", u"xl/workbook.xml", u"/xl/workbook.xml"},
      {u"/xl/worksheets/sheet1.xml", u"../media/image1.png", u"/xl/media/image1.png"},
      {u"/xl/workbook.xml", u"./worksheets/./sheet1.xml", u"/xl/worksheets/sheet1.xml"},
      {u"/xl/workbook.xml", u"../../../../etc/passwd", u"/etc/passwd"},
      {u"/xl/workbook.xml", u"/../../x.xml", u"/x.xml"},
      {u"/xl/workbook.xml", u"media/a%20b%C3%A9.png", u"/xl/media/a b\u00e9.png"},
      {u"/xl/workbook.xml", u"media/100%.png", u"/xl/media/100%.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolvePartTarget(c.source, c.target), c.expected) << rtl::Utf16ToUtf8(c.target);
}

TEST(PackageReaderTest, DamagedPartsRaise) {
  // The entry must be spelled exactly as in SmallPackage; otherwise nothing is replaced, the part
  // opens normally and the case fails.
  struct Case {
    const char* what;
    const char* entry;
    const char* xml;
    const char* message;
  };
  // Extensions are keyed without regard to case, so "xml" and "XML" collide. The duplicate cases
  // get as far as the dictionary error although their roots declare no namespace, so a missing
  // xmlns does not stop the reading.
  const Case cases[] = {
      {"rels root", "xl/_rels/workbook.xml.rels", "<Rels/>", "Invalid file."},
      {"rels child", "xl/_rels/workbook.xml.rels", "<Relationships><Other/></Relationships>",
       "Invalid file."},
      {"rels without end", "xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\"/>",
       "Invalid file."},
      {"duplicate id", "xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"a\"/><Relationship Id=\"a\"/></Relationships>",
       "Duplicated key in uDictionary"},
      {"types root", "[Content_Types].xml", "<Typos/>", "Invalid file."},
      {"types child", "[Content_Types].xml", "<Types><Foo/></Types>", "Invalid file."},
      {"duplicate default", "[Content_Types].xml",
       "<Types><Default Extension=\"xml\" ContentType=\"a\"/><Default Extension=\"XML\" "
       "ContentType=\"b\"/></Types>",
       "Duplicated key in uDictionary"},
      // A document type declaration is passed over; the entities it declares are never defined.
      {"declared entity", "xl/_rels/workbook.xml.rels",
       "<!DOCTYPE x [<!ENTITY a \"b\">]><Relationships><Relationship Id=\"&a;\"/></Relationships>",
       "Invalid XML file."},
  };
  for (const auto& c : cases) {
    std::vector<Entry> entries = SmallPackage();
    for (auto& e : entries)
      if (e.name == c.entry) e.data = Text(c.xml);
    Built built = Build(entries);
    TReadOnlyMemoryStream s(built.bytes);
    // The package is opened outside the try block, so damage must not raise here but only when
    // GetPart needs the content types or relationships.
    TPackageReader package(s);
    try {
      package.GetPart(u"/xl/workbook.xml");
      ADD_FAILURE() << c.what;
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  // No content types at all.
  std::vector<Entry> entries = SmallPackage();
  entries.erase(entries.begin());
  Built built = Build(entries);
  TReadOnlyMemoryStream s(built.bytes);
  TPackageReader package(s);
  // Absent content types raise a missing key error, unlike malformed ones, which raise "Invalid
  // file."
  EXPECT_THROW(package.GetPart(u"/xl/workbook.xml"), EKeyNotFoundException);
}

TEST(PackageReaderTest, NamespaceSets) {
  const TOpenXmlNamespaces& t = OpenXmlNamespacesFor(false);
  const TOpenXmlNamespaces& s = OpenXmlNamespacesFor(true);
  EXPECT_EQ(t.RelOfficeDocument(),
            u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
  EXPECT_EQ(s.RelOfficeDocument(), u"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");
  EXPECT_EQ(t.RelThumbnail(),
            u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail");
  // The two sets differ by more than a prefix: the transitional thumbnail type is under
  // /package/2006/, the strict one under officeDocument.
  EXPECT_EQ(s.RelThumbnail(), u"http://purl.oclc.org/ooxml/officeDocument/relationships/metadata/thumbnail");
  EXPECT_EQ(t.MainNamespace(), t.MainNamespaceAlias());
  EXPECT_EQ(s.MainNamespace(), u"http://purl.oclc.org/ooxml/spreadsheetml/main");
  // Positions in the set are fixed, so inserting a name before this one would break the check.
  EXPECT_EQ(t.IndexOf(t.MainNamespace()), 30);
  EXPECT_EQ(t.Get(7), u"");
  EXPECT_EQ(s.Get(7), u"");
  EXPECT_EQ(t.RelExtendedProperties(),
            u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties");
  EXPECT_EQ(s.CustomPropertiesNamespace(), u"http://purl.oclc.org/ooxml/officeDocument/customProperties");
}

}  // namespace
}  // namespace workbook
