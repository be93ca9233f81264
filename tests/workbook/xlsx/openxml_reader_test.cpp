/*
 * Exercises TOpenXmlReader at three levels: finding and selecting parts of a package, walking the
 * XML of the selected part, and fetching the bytes or trees of related parts. The tests build
 * packages and XML in memory or take fixture files. The usual path is to select a part, Read to
 * the root, and loop over the children until AtEndOf, with SkipElement or a typed read moving on.
 * The reader keeps its position between calls, so their order matters. Reports on missing parts go
 * through a global trace handler, which TraceCatcher records.
 */
#include "workbook/xlsx/openxml_reader.h"

#include <gtest/gtest.h>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// Reads the workbook part and lists the names of the sheet elements in it.
std::vector<std::u16string> SheetNames(TOpenXmlReader& r) {
  std::vector<std::u16string> names;
  // Read stands on end tags too, so without the check a sheet with a separate end tag would be
  // listed twice. The loop uses up the part.
  while (r.Read()) {
    if (!r.IsEndElement() && r.GetElementName() == u"sheet") names.push_back(r.GetAttribute(u"name"));
  }
  return names;
}

TEST(OpenXmlPackage, LibreOfficeWorkbookIsTransitionalWithMainPartInXl) {
  PackageFixture f(ReadFileBytes(FixturePath("lo_plain.xlsx")));
  ASSERT_FALSE(f.reader->NotAPackage());
  EXPECT_EQ(f.reader->MainPartName(), u"/xl/workbook.xml");
  EXPECT_FALSE(f.strict);
  EXPECT_FALSE(f.reader->Namespaces().IsStrict());
  bool macro = true, tmpl = true;
  f.reader->OpenMainPart(macro, tmpl);
  EXPECT_FALSE(macro);
  EXPECT_FALSE(tmpl);
  ASSERT_TRUE(f.reader->Read());
  EXPECT_EQ(f.reader->GetElementName(), u"workbook");
  EXPECT_EQ(SheetNames(*f.reader), std::vector<std::u16string>{u"lo_plain"});
  f.reader->SelectSharedStringsPart();
  ASSERT_TRUE(f.reader->Read());
  EXPECT_EQ(f.reader->GetElementName(), u"sst");
}

TEST(OpenXmlPackage, StrictRewriteIsRecognisedAndReadWithTheStrictNamespaces) {
  PackageFixture f(ReadFileBytes(FixturePath("lo_strict.xlsx")));
  EXPECT_EQ(f.reader->MainPartName(), u"/xl/workbook.xml");
  EXPECT_TRUE(f.strict);
  EXPECT_TRUE(f.reader->Namespaces().IsStrict());
  bool macro, tmpl;
  f.reader->OpenMainPart(macro, tmpl);
  ASSERT_TRUE(f.reader->Read());
  // The strict spreadsheet namespace is the default one: names come without a namespace.
  EXPECT_EQ(f.reader->GetElementName(), u"workbook");
  EXPECT_EQ(SheetNames(*f.reader).size(), 1u);
  f.reader->SelectSharedStringsPart();
  ASSERT_TRUE(f.reader->Read()) << "the strict sharedStrings relationship type finds the part";
  EXPECT_EQ(f.reader->GetElementName(), u"sst");
}

TEST(OpenXmlPackage, XlsFileIsNotAPackageWithoutAnException) {
  TBytes xls = ReadFileBytes(FixturePath("lo_props.xls"));
  TReadOnlyMemoryStream s(xls);
  bool strict = false;
  std::unique_ptr<TOpenXmlReader> r;
  ASSERT_NO_THROW(r = TOpenXmlReader::CreateOnPackage(s, true, nullptr, u"x.xls", 127, false, true, strict));
  // A reader object exists even for such a file, so callers have to ask NotAPackage: Package is
  // null and Read just returns false. The source position is 0, so another loader can start on the
  // same stream.
  EXPECT_TRUE(r->NotAPackage());
  EXPECT_EQ(r->Package(), nullptr);
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_FALSE(r->Read());
}

TEST(OpenXmlPackage, MainPartRules) {
  const std::string strictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
  const std::string wb = std::string("<workbook xmlns=\"") + kMainNs + "\"/>";
  // Both relationships: the transitional one is looked up first.
  {
    // The strict relationship comes first in the list, so taking the first match in file order
    // would give the wrong part.
    PackageFixture f(BuildPackage({{"_rels/.rels", Rels({{"rId1", strictRel, "xl/strict.xml"},
                                                         {"rId2", kOfficeDocRel, "xl/workbook.xml"}})},
                                   {"xl/workbook.xml", wb}}));
    EXPECT_FALSE(f.strict);
    EXPECT_EQ(f.reader->MainPartName(), u"/xl/workbook.xml");
  }
  // No officeDocument relationship: error 4 when the main part is required ...
  TBytes none = BuildPackage({{"_rels/.rels", Rels({})}, {"xl/workbook.xml", wb}});
  EXPECT_EQ(AdapterErrorCode([&] { PackageFixture f(none); }), 4);
  // ... else a reader whose OpenMainPart raises error 88 with an empty part name.
  PackageFixture f(none, 127, false, false);
  EXPECT_TRUE(f.reader->MainPartName().empty());
  try {
    bool m, t;
    f.reader->OpenMainPart(m, t);
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 88);
    EXPECT_STREQ(e.what(), "The file \"book.xlsx\" doesn't contain the part \"\".");
  }
}

TEST(OpenXmlPackage, SelectionsAndTheStateStack) {
  // rId1 is used in the workbook, for the sheet, and in the sheet, for the drawing. Ids belong to
  // the part that lists them, so the same id leads elsewhere depending on the part selected.
  const std::string wbRels = Rels({{"rId1", std::string(kRNs) + "/worksheet", "worksheets/sheet1.xml"},
                                   {"rId2", std::string(kRNs) + "/styles", "NULL"},
                                   {"rId3", std::string(kRNs) + "/theme", "theme/missing.xml"}});
  const std::string sheet = std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
                            "\"><sheetData/><drawing r:id=\"rId1\"/><after/></worksheet>";
  const std::string sheetRels = Rels({{"rId1", std::string(kRNs) + "/drawing", "../drawings/drawing1.xml"}});
  PackageFixture f(BuildPackage({{"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\"/>"},
                                 {"xl/_rels/workbook.xml.rels", wbRels},
                                 {"xl/worksheets/sheet1.xml", sheet},
                                 {"xl/worksheets/_rels/sheet1.xml.rels", sheetRels},
                                 {"xl/drawings/drawing1.xml", "<wsDr><a/></wsDr>"}}));
  TOpenXmlReader& r = *f.reader;
  // A "NULL" target and a missing part leave no part selected and reading ends at once.
  r.SelectStylesPart();
  EXPECT_EQ(r.CurrentPart(), nullptr);
  EXPECT_FALSE(r.Read());
  // With no part selected AtEndOf returns true even for a name that occurs nowhere, so an element
  // loop over an absent part ends at once.
  EXPECT_TRUE(r.AtEndOf(u"anything"));
  r.SelectThemePart();
  EXPECT_EQ(r.CurrentPart(), nullptr);
  EXPECT_FALSE(r.ThemePartExists());
  EXPECT_THROW(r.SelectWorkbookRelatedPart(u"rId9"), EKeyNotFoundException);
  EXPECT_EQ(AdapterErrorCode([&] { r.SelectPartByUri(u"/xl/none.xml", u""); }), 88);

  r.SelectWorkbookRelatedPart(u"rId1");
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.GetElementName(), u"worksheet");
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.GetElementName(), u"sheetData");
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.GetElementName(), u"drawing");
  // The first call gives the target as written in the relationship. The second looks up by type
  // and gives names resolved against the sheet's folder, from /xl/worksheets to /xl/drawings.
  EXPECT_EQ(r.GetRelationshipTarget(u"rId1"), u"../drawings/drawing1.xml");
  EXPECT_EQ(r.GetRelatedPartUris(std::u16string(rtl::Utf8ToUtf16(kRNs)) + u"/drawing"),
            std::vector<std::u16string>{u"/xl/drawings/drawing1.xml"});
  // The drawing is read in the middle of the sheet. The push keeps the sheet's position, and the
  // matching PopState must come before the sheet is read on.
  r.PushRelatedPart(r.GetRelAttribute(u"id"), u"");
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.GetElementName(), u"wsDr");
  r.PopState();
  // Back on the same node of the sheet.
  EXPECT_EQ(r.GetElementName(), u"drawing");
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.GetElementName(), u"after");
}

// ---------------------------------------------------------------- AlternateContent

const char* kAcSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
    "<before/>"
    "<mc:AlternateContent><mc:Choice Requires=\"x14\"><x14:new a=\"1\"/><x14:newer/></mc:Choice>"
    "<mc:Fallback><old/><older><inner/></older></mc:Fallback></mc:AlternateContent>"
    "<after/></worksheet>";

// The element names the reader stands on, start tags only, inside the root.
std::vector<std::u16string> StartTags(TOpenXmlReader& r, std::vector<std::u16string>* needed = nullptr) {
  // Needs a reader at the start of its part: the first Read lands on the root, the second on its
  // first child. The reader opens alternate content itself, so the chosen children show up here as
  // if they stood directly in the root.
  std::vector<std::u16string> out;
  EXPECT_TRUE(r.Read());
  const std::u16string root = r.GetRawName();
  EXPECT_TRUE(r.Read());
  // AtEndOf looks for the root's end tag and SkipElement moves to the next sibling, so the loop
  // has no Read; one here would step over an element.
  while (!r.AtEndOf(root)) {
    out.push_back(r.GetLocalName());
    if (needed) needed->push_back(r.CurrentRequiresNamespace());
    r.SkipElement();
  }
  return out;
}

TEST(MarkupCompatibility, FallbackAt2007ChoiceAt2013) {
  {
    XmlFixture f(kAcSheet);
    EXPECT_EQ(f.reader->FileFormatLevel(), TExcelFileFormat::v2007);
    // x14 is not understood at the 2007 level, so the Fallback is taken. inner is not in the list
    // because SkipElement passes over older with its content.
    EXPECT_EQ(StartTags(*f.reader), (std::vector<std::u16string>{u"before", u"old", u"older", u"after"}));
    EXPECT_EQ(f.reader->AlternateContentDepth(), 0);
  }
  {
    XmlFixture f(kAcSheet);
    f.reader->PushFileFormatLevel(TExcelFileFormat::v2013);
    std::vector<std::u16string> needed;
    EXPECT_EQ(StartTags(*f.reader, &needed),
              (std::vector<std::u16string>{u"before", u"new", u"newer", u"after"}));
    // Elements from a Choice report the namespace its Requires prefix stands for; outside the
    // block the answer is empty again. Index 1 is new, index 3 is after.
    EXPECT_EQ(needed[1], u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main");
    EXPECT_EQ(needed[3], u"");
    f.reader->PopFileFormatLevel();
    EXPECT_EQ(f.reader->FileFormatLevel(), TExcelFileFormat::v2007);
  }
}

TEST(MarkupCompatibility, SkipCallbackSeesTheSkippedRemainder) {
  XmlFixture f(kAcSheet);
  f.reader->PushFileFormatLevel(TExcelFileFormat::v2013);
  std::vector<std::u16string> seen;
  f.reader->SkipCallback = [&](const std::u16string& name) { seen.push_back(name); };
  StartTags(*f.reader);
  // Once the Choice is used up, the callback sees each tag passed on the way out of the block: the
  // end of Choice, the start of Fallback, old, both tags of older around inner, and the end of
  // Fallback. The self-closing old and inner count once. Elements handed to the caller do not
  // appear.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Choice", u"Fallback", u"old", u"older", u"inner", u"older",
                                               u"Fallback"}));
}

TEST(MarkupCompatibility, BlocksThatContributeNothingOrFail) {
  const std::string head =
      "<r xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
      "xmlns:foo=\"urn:unknown\">";
  struct Case {
    std::string body;
    TExcelFileFormat level;
    std::vector<std::u16string> expected;
  };
  const std::vector<Case> cases = {
      // Only an unknown Choice, no Fallback: nothing.
      {"<mc:AlternateContent><mc:Choice Requires=\"foo\"><x/></mc:Choice></mc:AlternateContent><z/>",
       TExcelFileFormat::v2021,
       {u"z"}},
      // Self-closing block.
      {"<mc:AlternateContent/><z/>", TExcelFileFormat::v2013, {u"z"}},
      // Empty or missing Requires is never taken.
      {"<mc:AlternateContent><mc:Choice Requires=\"\"><x/></mc:Choice><mc:Choice><y/></mc:Choice>"
       "<mc:Fallback><w/></mc:Fallback></mc:AlternateContent>",
       TExcelFileFormat::v2013,
       {u"w"}},
      // Several prefixes, all understood.
      {"<mc:AlternateContent><mc:Choice Requires=\"x14 x14\"><x/></mc:Choice><mc:Fallback><w/></mc:Fallback>"
       "</mc:AlternateContent>",
       TExcelFileFormat::v2013,
       {u"x"}},
      // A Fallback before an understood Choice wins.
      {"<mc:AlternateContent><mc:Fallback><w/></mc:Fallback><mc:Choice Requires=\"x14\"><x/></mc:Choice>"
       "</mc:AlternateContent><z/>",
       TExcelFileFormat::v2013,
       {u"w", u"z"}},
      // A block nested in the skipped Fallback does not end the outer block early.
      {"<mc:AlternateContent><mc:Choice Requires=\"x14\"><x/></mc:Choice><mc:Fallback><mc:AlternateContent>"
       "<mc:Fallback><v/></mc:Fallback></mc:AlternateContent><late/></mc:Fallback></mc:AlternateContent><z/>",
       TExcelFileFormat::v2013,
       {u"x", u"z"}},
      // An empty Fallback.
      {"<mc:AlternateContent><mc:Choice "
       "Requires=\"foo\"><x/></mc:Choice><mc:Fallback/></mc:AlternateContent><z/>",
       TExcelFileFormat::v2007,
       {u"z"}},
  };
  // Each case gets its own reader, as StartTags needs one at the start of its part. The depth
  // check catches a block whose end was missed even though the names came out right.
  for (const auto& c : cases) {
    XmlFixture f(head + c.body + "</r>");
    f.reader->PushFileFormatLevel(c.level);
    EXPECT_EQ(StartTags(*f.reader), c.expected) << c.body;
    EXPECT_EQ(f.reader->AlternateContentDepth(), 0) << c.body;
  }
  // An undeclared first prefix fails, even at the 2007 level.
  XmlFixture f(head + "<mc:AlternateContent><mc:Choice Requires=\"nope\"/></mc:AlternateContent></r>");
  try {
    StartTags(*f.reader);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Namespace not found.");
  }
}

TEST(MarkupCompatibility, NestingDepthIsCapped) {
  auto nested = [](int n) {
    std::string s = "<r xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">";
    for (int i = 0; i < n; ++i) s += "<mc:AlternateContent><mc:Fallback>";
    s += "<leaf/>";
    for (int i = 0; i < n; ++i) s += "</mc:Fallback></mc:AlternateContent>";
    return s + "<z/></r>";
  };
  // 101 is the deepest nesting that reads and 102 the first that fails. A single Read goes from
  // the root through all 101 blocks to leaf, and z shows that the reader comes out of them again.
  XmlFixture ok(nested(101));
  EXPECT_EQ(StartTags(*ok.reader), (std::vector<std::u16string>{u"leaf", u"z"}));
  XmlFixture bad(nested(102));
  EXPECT_EQ(AdapterErrorCode([&] { StartTags(*bad.reader); }), 4);
}

// ---------------------------------------------------------------- element loop

TEST(ElementLoop, EmptyAndImmediatelyClosedElements) {
  XmlFixture f("<a><b/><b></b><x:b xmlns:x=\"urn:x\"></x:b><c>t</c></a>");
  TOpenXmlReader& r = *f.reader;
  // The two reads land on the root and on the self-closing b. SkipEmptyElement then moves to the
  // second b, which has separate start and end tags and so is not an empty element although it has
  // no content.
  ASSERT_TRUE(r.Read());
  ASSERT_TRUE(r.Read());
  EXPECT_TRUE(r.IsEmptyElement());
  r.SkipEmptyElement();
  EXPECT_FALSE(r.IsEmptyElement());
  EXPECT_EQ(r.GetRawName(), u"b");
  ASSERT_TRUE(r.Read());
  // AtEndOf does more than test: on the matching end tag it also moves past it, which is why the
  // next name is x:b. Calling it twice for one end tag would not give the same answer twice.
  EXPECT_TRUE(r.AtEndOf(u"b"));
  EXPECT_EQ(r.GetRawName(), u"x:b");
  ASSERT_TRUE(r.Read());
  // The reader stands on the end tag of x:b. Names are compared with their prefix, so b does not
  // match, and an end tag other than the expected one is error 4, not a plain false.
  EXPECT_EQ(AdapterErrorCode([&] { r.AtEndOf(u"b"); }), 4);
}

TEST(ElementLoop, SkipElementStopsAtTheFirstEndTagOfItsName) {
  XmlFixture f("<r><a><a/></a><next/><a><a></a><z/></a></r>");
  TOpenXmlReader& r = *f.reader;
  r.Read();
  r.Read();
  // SkipElement does not count nested elements of the same name. The inner a here is self-closing
  // and has no end tag, so the first one found belongs to the outer a and the reader comes to
  // next.
  r.SkipElement();
  EXPECT_EQ(r.GetRawName(), u"next");
  // The first call passes next; the second starts on the outer a and stops behind the end tag of
  // the inner one. That leaves the reader on z, still inside the outer a.
  r.SkipElement();
  r.SkipElement();
  EXPECT_EQ(r.GetRawName(), u"z");
}

TEST(ElementLoop, TruncatedPartIsErrorFourNeverALoop) {
  for (const char* xml : {"<r><a>", "<r><a/>", "<r><a x=\"1\"/><b/>"}) {
    XmlFixture f(xml);
    TOpenXmlReader& r = *f.reader;
    const int code = AdapterErrorCode([&] {
      r.Read();
      const std::u16string root = r.GetRawName();
      r.Read();
      // The guard bounds the loop for a reader that neither reaches the end nor throws, so the
      // test cannot hang.
      for (int guard = 0; guard < 100 && !r.AtEndOf(root); ++guard) r.SkipElement();
    });
    EXPECT_TRUE(code == 4 || code == -2) << xml << " gave " << code;
  }
}

TEST(ElementLoop, ElementTextAndNames) {
  XmlFixture f(
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:q=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
      "<row/><q:row/><n xmlns=\"\"/><v> 7 </v><t>a&amp;b_x0041_\r\nc</t><e>#N/A</e><d>2.5</d></worksheet>");
  TOpenXmlReader& r = *f.reader;
  // Elements in this namespace are named without it. Elements in another get namespace, colon and
  // local name, and one in no namespace keeps the bare colon, as in :n.
  r.SetDefaultNamespace(u"http://schemas.openxmlformats.org/spreadsheetml/2006/main");
  r.Read();
  r.Read();
  EXPECT_EQ(r.GetElementName(), u"row");
  r.Read();
  EXPECT_EQ(r.GetElementName(), u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main:row");
  r.Read();
  EXPECT_EQ(r.GetElementName(), u":n");
  r.Read();
  EXPECT_EQ(r.GetLocalNameChar(), u'v');
  // The typed reads consume the whole element and stop on the next one, so there is no Read
  // between them. The spaces around 7 are ignored.
  EXPECT_EQ(r.ReadElementInt(), 7);
  EXPECT_EQ(r.ReadElementText(), u"a&bA\nc");
  TCellValue e = r.ReadElementCellValue();
  EXPECT_TRUE(e.IsError());
  TCellValue d = r.ReadElementCellValue();
  EXPECT_TRUE(d.IsNumber());
  EXPECT_DOUBLE_EQ(d.AsNumber(), 2.5);
}

TEST(TypedAttributes, ConversionsDefaultsAndFailures) {
  XmlFixture f(
      "<e rot=\"5400000\" p1=\"50000\" p2=\"50%\" c1=\"914400\" c2=\"1in\" c3=\"2.5cm\" c4=\"12pt\" "
      "c5=\"1PT\" "
      "ref=\"A1:B2\" sq=\"A1  C3:D4\" hex=\"FF8000\" b1=\"1\" b2=\"off\" b3=\"yes\" empty=\"\" n=\"12\" "
      "bad=\"1x\"/>");
  TOpenXmlReader& r = *f.reader;
  r.Read();
  // Angles are in 60000ths of a degree: 5400000 / 60000 = 90. Percentages come in 1000ths of a
  // percent, 50000 / 100000 = 0.5, or with a percent sign.
  EXPECT_DOUBLE_EQ(r.GetAttributeAngle(u"rot", 0), 90.0);
  EXPECT_DOUBLE_EQ(r.GetAttributePercent(u"p1", 1), 0.5);
  EXPECT_DOUBLE_EQ(r.GetAttributePercent(u"p2", 1), 0.5);
  EXPECT_DOUBLE_EQ(r.GetAttributePercent(u"none", 1), 1);
  EXPECT_FALSE(r.GetAttributeNullablePercent(u"none").has_value());
  // Plain coordinates are EMUs, 914400 to the inch, and values with a unit are converted: 2.5 cm *
  // 360000 = 900000 and 12 pt * 12700 = 152400. The unit must be in lower case, so 1PT is not
  // accepted.
  EXPECT_EQ(r.GetAttributeCoordinate(u"c1", 0), 914400);
  EXPECT_EQ(r.GetAttributeCoordinate(u"c2", 0), 914400);
  EXPECT_EQ(r.GetAttributeCoordinate(u"c3", 0), 900000);
  EXPECT_EQ(r.GetAttributeCoordinate(u"c4", 0), 152400);
  // A value not of its kind reads as the default (and is traced).
  EXPECT_EQ(r.GetAttributeCoordinate(u"c5", 0), 0);
  TXlsCellRange zero = r.GetAttributeRange(u"ref", false);
  EXPECT_EQ(zero.Top, 0);
  EXPECT_EQ(zero.Bottom, 1);
  EXPECT_EQ(zero.Right, 1);
  TXlsCellRange one = r.GetAttributeRange(u"ref", true);
  EXPECT_EQ(one.Top, 1);
  EXPECT_EQ(one.Right, 2);
  EXPECT_TRUE(r.GetAttributeRange(u"none", false).IsNull());
  EXPECT_EQ(r.GetAttributeRangeList(u"sq", false).value().size(), 2u);
  // FF8000 is 255 * 65536 + 128 * 256 = 16744448.
  EXPECT_EQ(r.GetAttributeHex(u"hex", -1), 16744448);
  EXPECT_TRUE(r.GetAttributeBool(u"b1", false));
  EXPECT_FALSE(r.GetAttributeBool(u"b2", true));
  EXPECT_TRUE(r.GetAttributeBool(u"empty", true));
  // "yes" is not a recognised word, so it yields the default passed in; trying both defaults tells
  // this apart from a fixed answer.
  EXPECT_FALSE(r.GetAttributeBool(u"b3", false));
  EXPECT_TRUE(r.GetAttributeBool(u"b3", true));
  EXPECT_EQ(r.GetAttributeInt(u"n", 0), 12);
  EXPECT_EQ(r.GetAttributeInt(u"empty", 5), 5);
  EXPECT_FALSE(r.GetAttributeNullableInt(u"empty").has_value());
  EXPECT_EQ(r.GetAttributeInt(u"bad", 3), 3);
}

// ---------------------------------------------------------------- bytes, trees, missing parts

struct TraceCatcher {
  // The handler is global and captures this object, so a second catcher would replace the first,
  // and the object must stay in place until its destructor has removed the handler.
  TraceCatcher() {
    SetErrorTraceEnabled(true);
    SetErrorTraceHandler(
        [this](void*, const TVadiDazErrorInfo& info) {
          kinds.push_back(info.ErrorKind);
          messages.push_back(info.Message);
          // parts grows for missing-part reports alone, so its indexes match those of kinds just
          // as long as no other kind of error has come in.
          if (auto* m = dynamic_cast<const TXlsxMissingPartError*>(&info)) parts.push_back(m->PartName);
        },
        nullptr);
  }
  ~TraceCatcher() { SetErrorTraceHandler(nullptr, nullptr); }
  std::vector<int32_t> kinds;
  std::vector<std::u16string> messages, parts;
};

// Builds a drawing with six pictures, each a different case: 0 points to an absent image, 1 to a
// ten-byte one, 2 to an external target, 3 to a NULL target, 4 to an id with no relationship, and
// 5 has no id attribute.
TBytes DrawingPackage() {
  const std::string rNs = kRNs;
  return BuildPackage(
      {{"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\"/>"},
       {"xl/_rels/workbook.xml.rels", Rels({{"rId1", rNs + "/worksheet", "worksheets/sheet1.xml"}})},
       {"xl/worksheets/sheet1.xml",
        "<worksheet xmlns:r=\"" + rNs + "\"><drawing r:id=\"rId1\"/></worksheet>"},
       {"xl/worksheets/_rels/sheet1.xml.rels",
        Rels({{"rId1", rNs + "/drawing", "../drawings/drawing1.xml"}})},
       {"xl/drawings/drawing1.xml",
        "<wsDr xmlns:r=\"" + rNs +
            "\"><pic r:embed=\"rId1\"/><pic r:embed=\"rId2\"/><pic r:embed=\"rId3\"/>"
            "<pic r:embed=\"rId4\"/><pic r:embed=\"rId9\"/><pic/></wsDr>"},
       {"xl/drawings/_rels/drawing1.xml.rels", Rels({{"rId1", rNs + "/image", "../media/missing.png"},
                                                     {"rId2", rNs + "/image", "../media/image1.png"},
                                                     {"rId3", rNs + "/image", "file:///etc/passwd", true},
                                                     {"rId4", rNs + "/image", "NULL"}})},
       {"xl/media/image1.png", "0123456789"}});
}

// Stands the reader on the n-th picture of the drawing (0-based).
void OnPicture(TOpenXmlReader& r, int n) {
  // Selecting the part again starts it from the top, however far the reader had come. The two
  // reads reach the first picture; the steps after that rely on the pictures being self-closing.
  r.SelectPartByUri(u"/xl/drawings/drawing1.xml", u"");
  r.Read();
  r.Read();
  for (int i = 0; i < n; ++i) r.SkipEmptyElement();
}

TEST(MissingParts, PictureMissingIsErrorOrOneReport) {
  TraceCatcher trace;
  std::u16string ct;
  TRelationship rel;
  {
    PackageFixture f(DrawingPackage(), 127, false);
    OnPicture(*f.reader, 0);
    EXPECT_EQ(AdapterErrorCode([&] { f.reader->ReadRelatedPartBytes(u"embed", 0, 0, ct, rel); }), 88);
  }
  EXPECT_TRUE(trace.kinds.empty());
  {
    PackageFixture f(DrawingPackage(), 127, true);
    OnPicture(*f.reader, 0);
    TBytes b = f.reader->ReadRelatedPartBytes(u"embed", 0, 0, ct, rel);
    EXPECT_TRUE(b.empty());
    ASSERT_EQ(trace.kinds.size(), 1u);
    EXPECT_EQ(trace.kinds[0], TXlsxMissingPartError::Kind);
    EXPECT_EQ(trace.parts[0], u"/xl/media/missing.png");
    EXPECT_EQ(trace.messages[0],
              u"The file \"book.xlsx\" doesn't contain the part \"/xl/media/missing.png\".");
  }
  {
    // No error action for missing parts: never an error.
    PackageFixture f(DrawingPackage(), 0, false);
    OnPicture(*f.reader, 0);
    EXPECT_TRUE(f.reader->ReadRelatedPartBytes(u"embed", 0, 0, ct, rel).empty());
    // The count runs over the whole test, so this is one report from the block before and one from
    // here.
    EXPECT_EQ(trace.kinds.size(), 2u);
  }
  SetErrorTraceEnabled(false);
  {
    PackageFixture f(DrawingPackage(), 0, false);
    OnPicture(*f.reader, 0);
    EXPECT_TRUE(f.reader->ReadRelatedPartBytes(u"embed", 0, 0, ct, rel).empty());
    EXPECT_EQ(trace.kinds.size(), 2u) << "nothing is reported while tracing is off";
  }
  SetErrorTraceEnabled(true);
}

TEST(PartBytes, PresentExternalNullUnknownAndAbsentIds) {
  TraceCatcher trace;
  PackageFixture f(DrawingPackage());
  std::u16string ct;
  TRelationship rel;
  OnPicture(*f.reader, 1);
  // Asks for 4 bytes of room in front of the data: 4 zeros and 10 bytes of image make 14. A caller
  // can fill in a header there without moving the image.
  TBytes b = f.reader->ReadRelatedPartBytes(u"embed", 4, 4, ct, rel);
  ASSERT_EQ(b.size(), 14u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string(4, '\0'));
  EXPECT_EQ(std::string(b.begin() + 4, b.end()), "0123456789");
  EXPECT_EQ(ct, u"image/png");
  EXPECT_EQ(rel.Id, u"rId2");
  // A header that would not fit before the data is refused.
  EXPECT_THROW(f.reader->ReadRelatedPartBytes(u"embed", 2, 4, ct, rel), rtl::Exception);
  for (int n : {2, 3, 4, 5}) {
    OnPicture(*f.reader, n);
    EXPECT_TRUE(f.reader->ReadRelatedPartBytes(u"embed", 0, 0, ct, rel).empty()) << n;
    EXPECT_TRUE(ct.empty());
  }
  EXPECT_TRUE(trace.kinds.empty()) << "external, NULL and unknown ids are no missing parts";
}

TEST(PartTrees, TreesStopAtCyclesAndQuietTreesSkipMissingParts) {
  TraceCatcher trace;
  const std::string rNs = kRNs;
  PackageFixture f(BuildPackage({{"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\"/>"},
                                 {"xl/_rels/workbook.xml.rels",
                                  Rels({{"rId1", rNs + "/a", "a.xml"}, {"rId2", rNs + "/b", "b.xml"}})},
                                 {"xl/a.xml", "<a/>"},
                                 {"xl/_rels/a.xml.rels",
                                  Rels({{"rId1", rNs + "/b", "b.xml"}, {"rId2", rNs + "/m", "gone.xml"}})},
                                 {"xl/b.xml", "<b/>"},
                                 {"xl/_rels/b.xml.rels", Rels({{"rId1", rNs + "/a", "a.xml"}})}}),
                   127, true);
  bool m, t;
  // Relationship ids are looked up in the selected part, so the workbook has to be open before
  // ReadRelatedPartTree is given rId1.
  f.reader->OpenMainPart(m, t);
  auto tree = f.reader->ReadRelatedPartTree(u"rId1");
  ASSERT_NE(tree->Data, nullptr);
  EXPECT_EQ(std::string(tree->Data->begin(), tree->Data->end()), "<a/>");
  ASSERT_EQ(tree->ChildCount(), 1u);  // b; the missing part has no node
  EXPECT_EQ(tree->Child(0).ChildCount(), 0u) << "b's relationship back to a is a cycle";
  EXPECT_EQ(trace.kinds.size(), 1u);
  // Leaves out the workbook's relationships of the given type, so of its two the one to a remains.
  // The filter stops there: b is still read as a child of a.
  auto trees = f.reader->ReadRelatedPartTreesExcept(u"/xl/workbook.xml", U(rNs + "/b"));
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(trees[0]->ChildCount(), 1u);
  EXPECT_EQ(trace.kinds.size(), 1u) << "quiet trees report nothing";
  EXPECT_THROW(f.reader->ReadRelatedPartTree(u"rId7"), EKeyNotFoundException);
}

}  // namespace
}  // namespace workbook
