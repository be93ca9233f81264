// A hand-made package with what an xlsx holds beside its cells: external links with cached values,
// document properties, custom XML items, a VBA project, a pivot table and a table part the package
// lacks. The workbook opens and each part reaches the model.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/data_connections.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/xml_map.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_external_link.h"
#include "workbook/xlsx/xlsx_properties_reader.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// The common start of the relationship types used below, with its closing slash, so a type is made
// by adding a word: kRel + "table". Types from the Microsoft and package namespaces do not begin
// this way and are written out in full.
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The link part that two tests read, one through the workbook and one through the link reader
// alone. Its names carry no formula text, two of them belong to the sheet with sheetId 0 and one
// to no sheet. Row 1 has a cell for each of six cases; row 2 leaves out the cell references, so
// its cells are placed by their order. Changing a cell or name here changes expected values in
// both tests.
std::string ExternalLink() {
  // The chain starts from a std::string because two bare character literals cannot be joined with
  // a plus sign.
  return std::string("<externalLink xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
         "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/><sheetName val=\"More\"/>"
         "</sheetNames><definedNames><definedName name=\"Local\" sheetId=\"0\"/><definedName "
         "name=\"Global\"/><definedName name=\"Rate\" sheetId=\"0\"/>"
         "</definedNames><sheetDataSet><sheetData sheetId=\"0\">"
         "<row r=\"1\"><cell r=\"A1\"><v>5</v></cell><cell r=\"B1\" t=\"b\"><v>1</v></cell>"
         "<cell r=\"C1\" t=\"e\"><v>#N/A</v></cell><cell r=\"D1\" t=\"str\"><v>text</v></cell>"
         "<cell r=\"E1\" t=\"s\"><v>0</v></cell><cell r=\"F1\" t=\"e\"><v>#BAD!</v></cell></row>"
         "<row r=\"2\"><cell><v>7</v></cell><cell><v>8</v></cell><cell "
         "t=\"d\"><v>2024-01-02T00:00:00</v></cell></row>"
         "</sheetData></sheetDataSet></externalBook><extLst><ext uri=\"x\"/></extLst></externalLink>";
}

// The package as pairs of part path and content. Four relationships point at parts that are not in
// the list: an external link, a pivot cache, a table and a query table; a further query table is
// cut off in mid-element. Relationship ids are local to their .rels part: rId12 is a pivot cache
// for the workbook but a timeline for the sheet, so an id must be looked up beside the part that
// uses it.
std::vector<std::pair<std::string, std::string>> Parts() {
  const std::string main = kMainNs;
  // Targets are relative to the folder of the part that owns the relationship: from
  // xl/workbook.xml, "../customXml/item1.xml" is customXml/item1.xml. The sheet refers to its
  // timelines as rId12, then rId11, the reverse of their order in the .rels part, so that a test
  // can tell the two orders apart.
  return {
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + kRNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><externalReferences>"
           "<externalReference r:id=\"rId2\"/><externalReference "
           "r:id=\"rId3\"/></externalReferences><pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId7\"/>"
           "<pivotCache cacheId=\"2\" r:id=\"rId12\"/></pivotCaches></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", kRel + "worksheet", "worksheets/sheet1.xml"},
             {"rId2", kRel + "externalLink", "externalLinks/externalLink1.xml"},
             {"rId3", kRel + "externalLink", "externalLinks/missing.xml"},
             {"rId4", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"},
             {"rId5", kRel + "customXml", "../customXml/item1.xml"},
             {"rId6", kRel + "customXml", "../customXml/item2.xml"},
             {"rId7", kRel + "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"},
             {"rId12", kRel + "pivotCacheDefinition", "pivotCache/missing.xml"},
             {"rId10", kRel + "xmlMaps", "xmlMaps.xml"},
             {"rId11", kRel + "connections", "connections.xml"}})},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + kRNs +
           "\"><sheetData><row r=\"1\"><c r=\"A1\"><f>[1]Data!A1*2</f><v>10</v></c>"
           "<c r=\"B1\"><f>[1]Data!Rate*2</f><v>1</v></c><c r=\"C1\"><f>[1]!Global+1</f><v>1</v></c></row>"
           "</sheetData>"
           "<tableParts count=\"1\"><tablePart r:id=\"rId9\"/></tableParts><extLst><ext "
           "uri=\"{7E03D99C-DC04-49d9-9315-930204A7B6E9}\" "
           "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\"><x15:timelineRefs>"
           "<x15:timelineRef r:id=\"rId12\"/><x15:timelineRef "
           "r:id=\"rId11\"/></x15:timelineRefs></ext></extLst>"
           "</worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Rels({{"rId8", kRel + "pivotTable", "../pivotTables/pivotTable1.xml"},
             {"rId9", kRel + "table", "../tables/table1.xml"},
             {"rId10", kRel + "tableSingleCells", "../tables/tableSingleCells1.xml"},
             {"rId11", "http://schemas.microsoft.com/office/2011/relationships/timeline",
              "../timelines/t1.xml"},
             {"rId12", "http://schemas.microsoft.com/office/2011/relationships/timeline",
              "../timelines/t2.xml"},
             {"rId13", kRel + "queryTable", "../queryTables/queryTable1.xml"},
             {"rId14", kRel + "queryTable", "../queryTables/gone.xml"},
             {"rId15", kRel + "queryTable", "../queryTables/queryTable3.xml"}})},
      {"xl/queryTables/queryTable1.xml",
       "<queryTable xmlns=\"" + main +
           "\" name=\"Orders\" connectionId=\"1\"><queryTableRefresh nextId=\"2\"/></queryTable>"},
      {"xl/queryTables/queryTable3.xml", "<queryTable name=\"Cut\"><queryTableRefresh"},
      {"xl/timelines/t1.xml", "<timelines><timeline name=\"First\"/></timelines>"},
      {"xl/timelines/t2.xml", "<timelines><timeline name=\"Second\"/></timelines>"},
      {"xl/tables/tableSingleCells1.xml",
       "<singleXmlCells xmlns=\"" + main +
           "\"><singleXmlCell id=\"9\" r=\"B2\" connectionId=\"0\"><xmlCellPr id=\"1\" uniqueName=\"x\">"
           "<xmlPr mapId=\"1\" xpath=\"/Root/x\" xmlDataType=\"string\"/></xmlCellPr></singleXmlCell>"
           "</singleXmlCells>"},
      {"xl/pivotCache/pivotCacheDefinition1.xml",
       "<pivotCacheDefinition xmlns=\"" + main + "\" xmlns:r=\"" + kRNs +
           "\" r:id=\"rId1\" refreshOnLoad=\"1\" recordCount=\"10\"><cacheSource type=\"worksheet\">"
           "<worksheetSource ref=\"A1:C20\" sheet=\"S\"/></cacheSource><cacheFields count=\"1\"><cacheField "
           "name=\"a\"/></cacheFields></pivotCacheDefinition>"},
      {"xl/xmlMaps.xml",
       "<MapInfo xmlns=\"" + main +
           "\" SelectionNamespaces=\"xmlns:ns1='urn:x'\"><Schema ID=\"Schema1\" Namespace=\"urn:x\">"
           "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/></Schema><Map ID=\"1\" "
           "Name=\"Root_Map\" RootElement=\"Root\" SchemaID=\"Schema1\" AutoFit=\"true\"><DataBinding "
           "FileBinding=\"true\" FileBindingName=\"data.xml\" DataBindingLoadMode=\"1\"/></Map></MapInfo>"},
      {"xl/connections.xml",
       "<connections xmlns=\"" + main +
           "\"><connection id=\"1\" name=\"Db\" type=\"1\" refreshedVersion=\"3\"><dbPr connection=\"DSN=x\" "
           "command=\"SELECT 1\"/></connection></connections>"},
      {"xl/pivotTables/pivotTable1.xml", "<pivotTableDefinition xmlns=\"" + main +
                                             "\" name=\"P\" cacheId=\"1\"><location ref=\"A3:C20\" "
                                             "firstHeaderRow=\"1\"/></pivotTableDefinition>"},
      {"xl/externalLinks/externalLink1.xml", ExternalLink()},
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       Rels({{"rId1", kRel + "externalLinkPath", "file:///C:/My%20Docs/b.xlsx", true}})},
      {"[Content_Types].xml", ContentTypes("<Override PartName=\"/xl/vbaProject.bin\" "
                                           "ContentType=\"application/vnd.ms-office.vbaProject\"/>")},
      {"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 vba bytes", 14)},
      {"customXml/item1.xml", "<a>1</a>"},
      {"customXml/item2.xml", "<b>2</b>"},
      {"docProps/core.xml",
       "<cp:coreProperties "
       "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "xmlns:dcterms=\"http://purl.org/dc/terms/\"><dc:title>Sales "
       "&amp; "
       "more</dc:title><dc:creator>Ann</dc:creator><dcterms:created>2024-01-02T03:04:05Z</dcterms:created>"
       "<dc:identifier>urn:isbn:0451450523</dc:identifier><dc:language>en-GB</dc:language>"
       "</cp:coreProperties>"},
      {"docProps/app.xml",
       "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
       "<Application>Maker</Application><Company>Example Ltd</Company><TitlesOfParts/></Properties>"},
      {"docProps/custom.xml",
       "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
       "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
       "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" "
       "name=\"Text\"><vt:lpwstr>abc</vt:lpwstr>"
       "</property><property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" name=\"Empty\"/>"
       "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"4\" "
       "name=\"Number\"><vt:r8>2.5</vt:r8>"
       "</property><property pid=\"5\" name=\"List\"><vt:vector size=\"1\" baseType=\"lpwstr\"><vt:lpwstr>x"
       "</vt:lpwstr></vt:vector></property></Properties>"},
      {"_rels/.rels",
       Rels({{"rId1", kOfficeDocRel, "xl/workbook.xml"},
             {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
              "docProps/core.xml"},
             {"rId3", kRel + "extended-properties", "docProps/app.xml"},
             {"rId4", kRel + "custom-properties", "docProps/custom.xml"}})},
  };
}

// Opens the whole package anew for each test and keeps the messages reported meanwhile. A test can
// then check both what reached the model and what was reported as passed over, without seeing
// changes another test made to the workbook.
class PackageParts : public ::testing::Test {
 protected:
  // The order matters: the handler and the recovery mode must both be in place before the package
  // is opened, since the messages the tests look for are raised during opening.
  void SetUp() override {
    // The handler holds a pointer to this fixture object, so it must not stay installed after the
    // object is gone.
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { trace.push_back(info.Message); },
                         nullptr);
    // The parts a package lacks are traced, not raised, when recovering.
    xls.RecoveryMode = true;
    // All reading happens in this call; the tests only look at its results.
    xls.OpenBytes(BuildPackage(Parts()));
    // From here on nothing is added to the trace, so it holds the messages of opening and none
    // from calls made by a test.
    SetErrorTraceHandler(nullptr, nullptr);
  }
  // Looks for the text anywhere inside a message, so a test can ask for a relationship id or part
  // name without depending on the wording around it. Letter case counts.
  bool Traced(const std::u16string& text) const {
    for (const std::u16string& m : trace)
      if (m.find(text) != std::u16string::npos) return true;
    return false;
  }
  // Messages in the order they were reported, filled while the package opens.
  std::vector<std::u16string> trace;
  TXlsFile xls;
};

// The workbook's own book is at index 0, the readable link at 1 and the link without a part at 2.
// The formulas of the sheet are then read back to see that their bracketed link numbers were
// resolved against these books.
TEST_F(PackageParts, ExternalLinksBecomeSupBooksAfterTheLocalOne) {
  const TReferences& refs = TXlsFileInternals::Workbook(xls).Globals->References;
  // Three is the local book plus the two external references. Dropping the unreadable one would
  // shift the number of any link that came after it, and formulas refer to links by number.
  ASSERT_EQ(refs.SupBookCount(), 3) << "the missing link keeps its place";
  // The local book is not a linked file, so this count is one less than the number of books.
  EXPECT_EQ(xls.GetLinkedFileCount(), 2);
  EXPECT_EQ(xls.GetLinkedFileName(1), u"C:\\My Docs\\b.xlsx");
  const TSupBookRecord& book = *refs.SupBook(1);
  EXPECT_EQ(book.SheetCount(), 2);
  // The part's extension list after the link stays with the link, as written.
  ASSERT_EQ(book.KeptElements.size(), 1u);
  EXPECT_NE(book.KeptElements[0].find(u"<ext uri=\"x\""), std::u16string::npos)
      << rtl::Utf16ToUtf8(book.KeptElements[0]);
  // Later lines index this list, so a wrong size has to stop the test here.
  ASSERT_EQ(book.ExternNames().size(), 3u);
  // A name of a sheet keeps its sheet (its sheet word counts the book's sheets from 1).
  EXPECT_EQ(book.ExternNames()[0].SheetWord, 1);
  // Zero marks a name that belongs to the link as a whole, which is why the sheets are counted
  // from 1: "Global" has no sheetId, while "Local" with sheetId 0 gets 1.
  EXPECT_EQ(book.ExternNames()[1].SheetWord, 0);
  for (const TExternNameRecord& n : book.ExternNames()) {
    EXPECT_EQ(n.Options, 0);
    // The formula is optional, and an absent one would not equal these two bytes. This is where
    // names of a workbook link differ from OLE items, which have no formula at all.
    EXPECT_EQ(n.Formula, (std::vector<uint8_t>{0, 0})) << "an empty formula, as the builder lays it out";
  }
  // Receives the last argument of the cell calls; no check depends on it. The other arguments are
  // sheet, row and column, counted from 1, so (1, 1, 2) is cell B1.
  int32_t xf = 0;
  const TCellValue a1 = xls.GetCellValueOnSheet(1, 1, 1, xf);
  // Stops the test before AsFormula is asked of a value that is not a formula.
  ASSERT_TRUE(a1.IsFormula());
  // "[1]" of the package is its first external link: the formula names the linked file.
  EXPECT_EQ(a1.AsFormula().Text, u"='C:\\My Docs\\[b.xlsx]Data'!A1*2");
  EXPECT_EQ(book.SheetCount(), 2) << "the sheet was the link's own, not a new one";
  // The link whose part is not in the package is reported under its relationship id.
  EXPECT_TRUE(Traced(u"rId3"));
  // A sheet's name and a workbook's name of the link read back as written, found among the link's names.
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 1, 2, xf).AsFormula().Text, u"='C:\\My Docs\\[b.xlsx]Data'!Rate*2");
  // A name without a sheet has just the quoted path before the exclamation mark, with no brackets:
  // "[1]!Global" becomes 'C:\My Docs\b.xlsx'!Global.
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 1, 3, xf).AsFormula().Text, u"='C:\\My Docs\\b.xlsx'!Global+1");
  EXPECT_EQ(book.ExternNames().size(), 3u) << "no name was added for them";
}

// Reads the same link part directly by its relationship id, without opening a workbook. Rows and
// columns of the cached data are counted from 0 here, so A1 is (0, 0) and C2 is (1, 2).
TEST(ExternalLinkReader, CachedValuesOfEveryType) {
  PackageFixture f(BuildPackage(Parts()), 0);
  TXlsxExternalLink link = ReadXlsxExternalLink(*f.reader, u"rId2", false);
  ASSERT_NE(link.Book, nullptr);
  // The lookup gives a null pointer when a sheet has no data, so it is checked before it is
  // dereferenced below.
  ASSERT_NE(link.Book->SheetDataSet().FindSheetData(0), nullptr);
  const TExternalSheetData& cells = *link.Book->SheetDataSet().FindSheetData(0);
  // Turns an absent cell into a marker text, so a comparison fails with a readable value instead
  // of following a null pointer. The marker also keeps an absent cell distinct from a stored cell
  // that has no value.
  const auto at = [&cells](int32_t row, int32_t col) {
    const TCellValue* v = cells.Find(row, col);
    return v ? *v : TCellValue::FromString(u"(none)");
  };
  EXPECT_EQ(at(0, 0), TCellValue::FromNumber(5));
  EXPECT_EQ(at(0, 1), TCellValue::FromBoolean(true));
  // "#N/A" is a known error text and becomes an error value, in contrast to "#BAD!" in F1.
  EXPECT_TRUE(at(0, 2).IsError());
  EXPECT_EQ(at(0, 3), TCellValue::FromString(u"text"));
  // Two outcomes are kept apart here: E1 is stored but holds no value, while F1 is not stored at
  // all. Code that walks the cached cells has to allow for both.
  ASSERT_NE(cells.Find(0, 4), nullptr);
  EXPECT_FALSE(at(0, 4).HasValue()) << "a shared-string type stores no value";
  EXPECT_EQ(cells.Find(0, 5), nullptr) << "an unknown error text is left out";
  // Cells without "r" take the next columns from A.
  EXPECT_EQ(at(1, 0), TCellValue::FromNumber(7));
  EXPECT_EQ(at(1, 1), TCellValue::FromNumber(8));
  // The date 2024-01-02 becomes its serial number in the 1900 date system; the time is midnight,
  // so there is no fraction.
  EXPECT_EQ(at(1, 2), TCellValue::FromNumber(45293));
  EXPECT_EQ(link.Book->KeptElements.size(), 1u);
}

// OLE and DDE links: their items take the option bits their builders give them.
TEST(ExternalLinkReader, OleAndDdeItemsCarryTheirOptionBits) {
  // The first item sets all three flags, the second none, so comparing their option words shows
  // which bits the flags add. The first item's name is a single apostrophe.
  const std::string link =
      std::string("<externalLink xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
      "\"><oleLink r:id=\"rId1\" progId=\"Word.Document.8\"><oleItems><oleItem name=\"'\" icon=\"1\" "
      "advise=\"1\" preferPic=\"1\"/><oleItem name=\"Plain\"/></oleItems></oleLink></externalLink>";
  // A DDE link names its service and topic in attributes and has no r:id, so its part needs no
  // .rels part in the package below. As with the OLE items, one item has flags and the other has
  // none.
  const std::string dde =
      std::string("<externalLink xmlns=\"") + kMainNs +
      "\"><ddeLink ddeService=\"Excel\" ddeTopic=\"Book1\"><ddeItems><ddeItem name=\"R1C1\" ole=\"1\" "
      "advise=\"1\"><values><value><val>1</val></value></values></ddeItem><ddeItem "
      "name=\"StdDocumentName\"/></ddeItems></ddeLink></externalLink>";
  // The workbook element is empty: the reader is called with a relationship id of the workbook
  // part, so neither sheets nor an externalReferences list is needed to reach the links.
  PackageFixture f(BuildPackage({
                       {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(kMainNs) + "\"/>"},
                       {"xl/_rels/workbook.xml.rels",
                        Rels({{"rId1", kRel + "externalLink", "externalLinks/externalLink1.xml"},
                              {"rId2", kRel + "externalLink", "externalLinks/externalLink2.xml"}})},
                       {"xl/externalLinks/externalLink1.xml", link},
                       {"xl/externalLinks/_rels/externalLink1.xml.rels",
                        Rels({{"rId1", kRel + "oleObject", "file:///C:/docs/a.doc", true}})},
                       {"xl/externalLinks/externalLink2.xml", dde},
                   }),
                   0);
  const TXlsxExternalLink ole = ReadXlsxExternalLink(*f.reader, u"rId1", false);
  ASSERT_NE(ole.Book, nullptr);
  ASSERT_EQ(ole.Book->ExternNames().size(), 2u);
  // The plain item's 0x7FF0 plus 0x8006: 0x8000 for the icon, 0x0004 for the preferred picture and
  // 0x0002 for advise.
  EXPECT_EQ(ole.Book->ExternNames()[0].Options, 0xFFF6);
  // With no flags set an OLE item still has 0x7FF0. It differs from a plain DDE item, 0x7FE0, by
  // the bit 0x0010, the mark of an OLE link.
  EXPECT_EQ(ole.Book->ExternNames()[1].Options, 0x7FF0);
  EXPECT_FALSE(ole.Book->ExternNames()[1].IsNotOleLink());
  EXPECT_FALSE(ole.Book->ExternNames()[1].Formula.has_value()) << "a link item has no formula";
  const TXlsxExternalLink ddeLink = ReadXlsxExternalLink(*f.reader, u"rId2", false);
  ASSERT_NE(ddeLink.Book, nullptr);
  ASSERT_EQ(ddeLink.Book->ExternNames().size(), 2u);
  // 0x7FE0 plus 0x000A: 0x0008 for the ole attribute and 0x0002 for advise, the same advise bit as
  // in an OLE item.
  EXPECT_EQ(ddeLink.Book->ExternNames()[0].Options, 0x7FEA);
  EXPECT_EQ(ddeLink.Book->ExternNames()[1].Options, 0x7FE0);
  EXPECT_TRUE(ddeLink.Book->ExternNames()[1].IsNotOleLink());
  EXPECT_EQ(ddeLink.Book->ExternNames()[1].Name, u"StdDocumentName");
}

// An element of another namespace is never the external link element of its local name; an OLE item
// of the x14 namespace is one.
TEST(ExternalLinkReader, ElementsOfAnotherNamespaceAreNotRead) {
  // The leading space lets this declaration be added straight after an element name, so each
  // foreign element declares its own prefix.
  const std::string q = " xmlns:q=\"urn:x\"";
  // Wraps the lists in a link of the main namespace, so a case built this way differs just in the
  // body it passes.
  const auto book = [](const std::string& body) {
    return std::string("<externalLink xmlns=\"") + kMainNs + "\"><externalBook>" + body +
           "</externalBook></externalLink>";
  };
  const std::string sheets = "<sheetNames><sheetName val=\"S\"/></sheetNames>";
  const std::string names = "<definedNames><definedName name=\"N\" refersTo=\"=S!$A$1\"/></definedNames>";
  const std::string data =
      "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>5</v></cell>"
      "</row></sheetData></sheetDataSet>";
  // The first case is the control, with everything in the main namespace. The next four move one
  // element of a list to the foreign namespace: that list must come out empty and the other one
  // must still be read. Where the outer list element moves, its child stays in the main namespace,
  // so the child must be skipped along with its parent. The last two move the whole book, and one
  // of two OLE items.
  const struct {
    std::string Xml;
    // Sheets the book must have. A foreign sheetNames gives 0 here while the name after it still
    // counts, which shows that reading goes on behind the skipped element.
    int32_t Sheets;
    // External names the book must have. OLE items count as names too: the last case has two items
    // and expects 1, the x14 one.
    size_t Names;
  } cases[] = {
      {book(sheets + names + data), 1, 1},
      {book("<q:sheetNames" + q + "><sheetName val=\"S\"/></q:sheetNames>" + names), 0, 1},
      {book("<sheetNames><q:sheetName" + q + " val=\"S\"/></sheetNames>" + names), 0, 1},
      {book(sheets + "<definedNames><q:definedName" + q + " name=\"N\"/></definedNames>"), 1, 0},
      {book(sheets + "<q:definedNames" + q + "><definedName name=\"N\"/></q:definedNames>"), 1, 0},
      {std::string("<externalLink xmlns=\"") + kMainNs + "\"><q:externalBook" + q + ">" + sheets + names +
           "</q:externalBook></externalLink>",
       0, 0},
      {std::string("<externalLink xmlns=\"") + kMainNs + "\" xmlns:x14=\"" +
           "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><oleLink progId=\"P\"><oleItems>"
           "<x14:oleItem name=\"A\"/><q:oleItem" +
           q + " name=\"B\"/></oleItems></oleLink></externalLink>",
       0, 1},
  };
  for (const auto& c : cases) {
    // Each case gets a package of its own, with the link always under the same path and id.
    PackageFixture f(BuildPackage({
                         {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(kMainNs) + "\"/>"},
                         {"xl/_rels/workbook.xml.rels",
                          Rels({{"rId1", kRel + "externalLink", "externalLinks/externalLink1.xml"}})},
                         {"xl/externalLinks/externalLink1.xml", c.Xml},
                     }),
                     0);
    const TXlsxExternalLink link = ReadXlsxExternalLink(*f.reader, u"rId1", false);
    // A book is expected even where the externalBook element itself is foreign; it is then a book
    // with no sheets and no names.
    ASSERT_NE(link.Book, nullptr) << c.Xml;
    EXPECT_EQ(link.Book->SheetCount(), c.Sheets) << c.Xml;
    EXPECT_EQ(link.Book->ExternNames().size(), c.Names) << c.Xml;
  }
}

TEST(ExternalLinkReader, TargetsLoseTheFilePrefixAndTheirEscapes) {
  // All three slashes of the prefix go, so the name begins at the drive letter. The slashes stay
  // forward here.
  EXPECT_EQ(XlsxLinkTargetToFileName(u"file:///C:/My%20Docs/b.xlsx"), u"C:/My Docs/b.xlsx");
  // A target without the prefix is just unescaped: "%2F" becomes a slash, and the closing "%2"
  // stays because it has one digit.
  EXPECT_EQ(XlsxLinkTargetToFileName(u"other%2Fname%2"), u"other/name%2");
  // A "%" without two hexadecimal digits stays; the escapes around it are read; one character a byte.
  EXPECT_EQ(XlsxLinkTargetToFileName(u"%%41%4%42%zz%C3%A9"), u"%A%4B%zz\u00C3\u00A9");
}

// The type words of a cached cell: each its kind of value, the string types and a word of no type
// (letter case counts) no value, no type a number.
TEST(ExternalLinkReader, CachedCellTypeWords) {
  // One row per type word. The value is checked by kind and by a printed form, so numbers, truth
  // values, errors and texts fit in a single table.
  const struct {
    const char16_t* Type;
    const char16_t* Text;
    // The date system that serial numbers are counted in. 2020-01-01 is 43831 in the 1900 system
    // and 42369 in the 1904 one, which is 1462 days less.
    bool Dates1904;
    TCellValueType Kind;
    // The expected value as text: a number as a stream prints it, 1 or 0 for a truth value, the
    // numeric code for an error (42 for "#N/A"), and nothing for an empty value.
    const char* Shown;
  } cases[] = {
      {u"", u"5", false, TCellValueType::Number, "5"},
      {u"n", u"2.5", false, TCellValueType::Number, "2.5"},
      {u"b", u"1", false, TCellValueType::Boolean, "1"},
      {u"d", u"2020-01-01T00:00:00", false, TCellValueType::Number, "43831"},
      {u"d", u"2020-01-01T00:00:00", true, TCellValueType::Number, "42369"},
      {u"e", u"#N/A", false, TCellValueType::Error, "42"},
      {u"str", u"x", false, TCellValueType::StringValue, "x"},
      {u"s", u"3", false, TCellValueType::Empty, ""},
      {u"inlineStr", u"x", false, TCellValueType::Empty, ""},
      {u"N", u"5", false, TCellValueType::Empty, ""},
      {u"Str", u"x", false, TCellValueType::Empty, ""},
      {u"number", u"5", false, TCellValueType::Empty, ""},
      {u"n", u"", false, TCellValueType::Empty, ""},
  };
  for (const auto& c : cases) {
    // Names the type word in a failure, since the checks below are shared by all rows.
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.Type));
    const TCellValue v = XlsxCachedCellValue(c.Type, c.Text, c.Dates1904);
    EXPECT_EQ(v.Kind(), c.Kind);
    // Stays empty unless one of the four kinds below fills it, which is what the rows for empty
    // values expect.
    std::string shown;
    // A stream prints 2.5 as "2.5", where std::to_string would give "2.500000".
    std::ostringstream number;
    // AsNumber is asked of numbers alone; for the other kinds a zero is written and then not used.
    number << (v.Kind() == TCellValueType::Number ? v.AsNumber() : 0);
    if (v.Kind() == TCellValueType::Number) shown = number.str();
    if (v.Kind() == TCellValueType::Boolean) shown = v.AsBoolean() ? "1" : "0";
    if (v.Kind() == TCellValueType::Error) shown = std::to_string(v.AsError());
    if (v.Kind() == TCellValueType::StringValue) shown = rtl::Utf16ToUtf8(v.AsStringValue());
    EXPECT_EQ(shown, c.Shown);
  }
  // Text that is no number raises an exception under a numeric type, while empty text under the
  // same type gives an empty value, as the last row of the table shows.
  EXPECT_THROW(XlsxCachedCellValue(u"n", u"abc", false), rtl::Exception);
}

TEST_F(PackageParts, PropertiesCustomXmlVbaAndPivots) {
  // The property sets of a compound file answer GetDocumentProperty; a package answers the standard ids.
  EXPECT_EQ(xls.GetDocumentProperty(TStandardPropertyId::Title), u"");
  // The escaped ampersand of the XML arrives as a plain character.
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::Title), u"Sales & more");
  // The author comes from the creator element of the core part; the company and application below
  // come from the separate app part.
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::Author), u"Ann");
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::Company), u"Example Ltd");
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::ApplicationName), u"Maker");
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::CreateDateTime), u"")
      << "creation dates are not read";
  const TFileProps* props = xls.GetXlsxProperties();
  ASSERT_NE(props, nullptr);
  // Identifier and language have no standard property id: they stay with the core properties.
  ASSERT_NE(props->Core, nullptr);
  EXPECT_EQ(props->Core->Identifier, u"urn:isbn:0451450523");
  EXPECT_EQ(props->Core->Language, u"en-GB");
  ASSERT_NE(props->Custom, nullptr);
  // Kind tells the type of the value element: 0 for the text here, 1 for the floating-point number
  // and 6 for the vector. PropId is the pid attribute of the property.
  const TDocumentCustomProperty text = props->Custom->GetProperty(u"Text");
  EXPECT_EQ(text.Kind, 0);
  EXPECT_EQ(text.PropId, 2);
  EXPECT_EQ(text.Value, u"abc");
  EXPECT_EQ(props->Custom->GetProperty(u"Number").Kind, 1);
  EXPECT_EQ(props->Custom->GetProperty(u"List").Kind, 6);
  // For a vector the element's name is kept beside the kind, and the text of its one entry becomes
  // the value.
  EXPECT_EQ(props->Custom->GetProperty(u"List").TypeName, u"vector");
  EXPECT_EQ(props->Custom->GetProperty(u"List").Value, u"x");
  // The part has four properties; "Empty" has no value element and is the one left out.
  EXPECT_EQ(props->Custom->GetPropertyNames().size(), 3u) << "a self-closing property adds nothing";

  // The pivot table and table counts below take no sheet argument, so the sheet is chosen first.
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetCustomXmlPartCount(), 2);
  const TBytes& vba = TXlsFileInternals::Workbook(xls).VbaProject;
  // The project must come through byte for byte. The length is given outright: 4 signature bytes
  // and 10 characters of text make 14.
  EXPECT_EQ(std::string(vba.begin(), vba.end()), std::string("\xD0\xCF\x11\xE0 vba bytes", 14));
  EXPECT_EQ(xls.GetPivotTableCount(), 1);
  ASSERT_EQ(TXlsFileInternals::Workbook(xls).XlsxPivotLocations.size(), 1u);
  // Ranges are counted from 0 and given as top, left, bottom, right: A3:C20 is rows 2 to 19 and
  // columns 0 to 2.
  EXPECT_EQ(TXlsFileInternals::Workbook(xls).XlsxPivotLocations[0].at(0), TXlsCellRange::Create(2, 0, 19, 2));
  EXPECT_EQ(xls.GetTableCount(), 0) << "the table part the package lacks is passed over";
}

// Follows the remaining parts into the model, beginning with the pivot cache because the pivot
// table must point at it. Most lists are indexed by sheet from 0, so index 0 is the one sheet of
// the package.
TEST_F(PackageParts, PivotCachesXmlMapsSingleCellsTimelinesAndConnections) {
  const TWorkbook& book = TXlsFileInternals::Workbook(xls);
  // The cache keeps invalid="true" first, then its attributes but the dropped ones.
  const TXlsxPivotCacheList& caches = book.XlsxPivotCaches.Main;
  // The second cache keeps its place in the list although its part is not in the package, so both
  // pivotCache entries of the workbook are counted.
  ASSERT_EQ(caches.Count(), 2) << "a cache whose part is missing stays, empty";
  EXPECT_TRUE(Traced(u"missing.xml"));
  const TXlsxPivotCache& cache = caches.GetItem(0);
  // The definition part has r:id, refreshOnLoad and recordCount. The first two are dropped, and
  // with the added "invalid" in front two attributes remain.
  ASSERT_EQ(cache.Attributes.size(), 2u);
  EXPECT_EQ(cache.Attributes[0].LocalName, u"invalid");
  EXPECT_EQ(cache.Attributes[0].Value, u"true");
  EXPECT_EQ(cache.Attributes[1].LocalName, u"recordCount");
  EXPECT_TRUE(cache.InPivotCaches);
  // One record for the cacheSource element and one for cacheFields, in the order of the part.
  ASSERT_EQ(cache.Records.size(), 2u);
  // The records are held through a common base type, so the cast also checks that the first one is
  // of the source kind; it gives null otherwise.
  const auto* source = dynamic_cast<const TCacheSourceRecord*>(cache.Records[0].get());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->SourceType, u"worksheet");
  ASSERT_NE(source->WorksheetSource, nullptr);
  EXPECT_EQ(source->WorksheetSource->Ref, TXlsCellRange::Create(0, 0, 19, 2));
  EXPECT_EQ(source->WorksheetSource->Sheet, u"S");
  // The pivot table finds its cache by id; its location is rows 2-19, columns 0-2.
  ASSERT_EQ(book.XlsxPivotTables.at(0).Items.size(), 1u);
  const TXlsxPivotTable& pivot = *book.XlsxPivotTables[0].Items[0];
  // Compares addresses, not contents: the pivot table must point at the very cache in the
  // workbook's list, not at an equal copy.
  EXPECT_EQ(pivot.Cache, &cache);
  EXPECT_EQ(pivot.GetCacheId(), 1);
  ASSERT_NE(pivot.Location(), nullptr);
  EXPECT_EQ(pivot.Location()->Ref, TXlsCellRange::Create(2, 0, 19, 2));
  EXPECT_EQ(pivot.Location()->FirstHeaderRow, 1);
  // The location element has no firstDataRow attribute, and an absent one reads as 0.
  EXPECT_EQ(pivot.Location()->FirstDataRow, 0);

  const IXmlMap& maps = *book.Globals->XmlMaps;
  // The attribute value is kept whole, its inner single quotes included.
  EXPECT_EQ(maps.GetSelectionNamespaces(), u"xmlns:ns1='urn:x'");
  ASSERT_EQ(maps.SchemaCount(), 1);
  EXPECT_EQ(maps.GetSchema(0).Namespace, u"urn:x");
  // The schema inside the Schema element is kept as XML text, so the check looks for a word in it
  // instead of comparing a parsed form.
  EXPECT_NE(maps.GetSchema(0).SchemaXml.find(u"schema"), std::u16string::npos);
  ASSERT_EQ(maps.MapCount(), 1);
  EXPECT_EQ(maps.GetMap(0).RootElement, u"Root");
  EXPECT_TRUE(maps.GetMap(0).AutoFit);
  EXPECT_TRUE(maps.GetMap(0).DataBinding->FileBinding);
  EXPECT_EQ(maps.GetMap(0).DataBinding->DataBindingLoadMode, 1);

  const TTableSingleCellList& cells = book.XlsxSingleCells.at(0);
  ASSERT_EQ(cells.Items.size(), 1u);
  EXPECT_EQ(cells.Items[0].Id, 9);
  // Cell addresses are counted from 1, unlike the ranges above: B2 is row 2, column 2.
  EXPECT_EQ(cells.Items[0].Cell, TCellAddress::Create(2, 2));
  // The xmlCellPr child is kept as XML text beside the fields that are read.
  ASSERT_EQ(cells.Items[0].ChildXml.size(), 1u);
  // The sheet's one table part is not in the package, so the 9 can come from the single cell
  // alone.
  EXPECT_EQ(book.Globals->TableCache.MaxId, 9) << "the mapping's id raises the table ids";

  // Of three query-table relationships one names a part the package lacks and one a cut-off part.
  ASSERT_EQ(book.XlsxQueryTables.at(0).size(), 1u);
  const std::u16string& query = book.XlsxQueryTables[0][0].Xml;
  // A reverse search that starts at position 0 can match nowhere else, so this tests that the text
  // begins with the element.
  EXPECT_EQ(query.rfind(u"<queryTable", 0), 0u) << rtl::Utf16ToUtf8(query);
  EXPECT_NE(query.find(u"\"Orders\""), std::u16string::npos) << rtl::Utf16ToUtf8(query);
  // The search text stops before the end of the element, so it does not depend on how the empty
  // element is closed.
  EXPECT_NE(query.find(u"<queryTableRefresh nextId=\"2\""), std::u16string::npos) << "kept whole";
  EXPECT_TRUE(Traced(u"gone.xml"));
  // Badly formed XML is reported by part name just as an absent part is, and opening goes on.
  EXPECT_TRUE(Traced(u"queryTable3.xml"));

  ASSERT_EQ(book.XlsxTimelines.at(0).size(), 2u);
  // The sheet refers to rId12 first, which is t2.xml with "Second", although the .rels part lists
  // rId11 before it.
  EXPECT_NE(book.XlsxTimelines[0][0].Xml.find(u"Second"), std::u16string::npos) << "in reference order";
  EXPECT_NE(book.XlsxTimelines[0][1].Xml.find(u"First"), std::u16string::npos);

  std::shared_ptr<IDataConnections> connections = xls.GetDataConnections();
  // Checked with ASSERT because the pointer is used in the lines that follow.
  ASSERT_TRUE(connections);
  ASSERT_EQ(connections->Count(), 1);
  EXPECT_EQ(connections->GetItem(0).DbProperties->Command, u"SELECT 1");
  connections->GetItem(0).Name = u"Renamed";
  // The changed list is handed back through a raw pointer while the test keeps its shared pointer.
  // The list is then read again, and Equals compares all of it with the changed one.
  xls.SetDataConnections(connections.get());
  EXPECT_EQ(xls.GetDataConnections()->GetItem(0).Name, u"Renamed");
  EXPECT_TRUE(xls.GetDataConnections()->Equals(*connections));
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// LibreOffice's pivot table on A3:C20 (tests/fixtures/tables/make_pivot.py).
// Parts no reader interprets are kept as part trees for a later save; a thumbnail is not kept, and a
// relationship cycle ends the tree.
// An element of another namespace is never the property of its local name: a table over the three
// property parts, each with one element moved to another namespace.
TEST(DocumentPropertiesReader, ElementsOfAnotherNamespaceAreNotRead) {
  const std::string cp = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
  const std::string q = " xmlns:q=\"urn:x\"";
  // Declares both the cp and the dc prefix on the root, so a case can put an element in either of
  // them or in the foreign namespace.
  const auto core = [&](const std::string& body) {
    return "<cp:coreProperties xmlns:cp=\"" + cp + "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" + q +
           ">" + body + "</cp:coreProperties>";
  };
  const auto app = [](const std::string& body) {
    return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"" +
           std::string(" xmlns:q=\"urn:x\">") + body + "</Properties>";
  };
  // Makes a part with a single property "P" and varies just the value element inside it; the
  // property element itself stays in its own namespace.
  const auto custom = [](const std::string& value) {
    return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" "
           "xmlns:q=\"urn:x\">"
           "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"P\">" +
           value + "</property></Properties>";
  };
  // The three parts of one case, followed by what reading them must give. An empty expected text
  // means that the element was passed over.
  struct TCase {
    std::string Core, App, Custom;
    std::u16string Title, Keywords, Company;
    int32_t Kind;
  };
  // The first case is the control. The second moves the elements of all three parts to the foreign
  // namespace. The third swaps cp and dc in the core part, so both prefixes are known ones but
  // neither element is in the right place.
  const TCase cases[] = {
      {core("<dc:title>T</dc:title><cp:keywords>K</cp:keywords>"), app("<Company>C</Company>"),
       custom("<vt:lpwstr>v</vt:lpwstr>"), u"T", u"K", u"C", 0},
      {core("<q:title>T</q:title><q:keywords>K</q:keywords>"), app("<q:Company>C</q:Company>"),
       custom("<q:lpwstr>v</q:lpwstr>"), u"", u"", u"", static_cast<int32_t>(TCustomPropertyKind::Other)},
      // The Dublin Core names are no names of the part's own namespace.
      {core("<cp:title>T</cp:title><dc:keywords>K</dc:keywords>"), app("<Company>C</Company>"),
       custom("<vt:r8>2</vt:r8>"), u"", u"", u"C", 1},
  };
  for (const TCase& c : cases) {
    PackageFixture f(BuildPackage({
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\"/>"},
        {"docProps/core.xml", c.Core},
        {"docProps/app.xml", c.App},
        {"docProps/custom.xml", c.Custom},
        {"_rels/.rels",
         Rels({{"rId1", kOfficeDocRel, "xl/workbook.xml"},
               {"rId2",
                "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                "docProps/core.xml"},
               {"rId3", kRel + "extended-properties", "docProps/app.xml"},
               {"rId4", kRel + "custom-properties", "docProps/custom.xml"}})},
    }));
    // Starts empty for each case, so nothing read from an earlier package can satisfy a check.
    TFileProps props;
    LoadXlsxDocumentProperties(*f.reader, props);
    // Each part that is present gives its object, even when none of its elements were recognised;
    // the lines below rely on that.
    ASSERT_TRUE(props.Core && props.Extended && props.Custom) << c.Core;
    EXPECT_EQ(props.Core->Title, c.Title) << c.Core;
    EXPECT_EQ(props.Core->Keywords, c.Keywords) << c.Core;
    EXPECT_EQ(props.Extended->Company, c.Company) << c.App;
    // A foreign value element does not remove the property: it is still found by its name, with
    // the kind for other values.
    EXPECT_EQ(props.Custom->GetProperty(u"P").Kind, c.Kind) << c.Custom;
  }
}

TEST(KeptPackageParts, TreesOfUnreadPartsWithoutTheThumbnail) {
  const std::string main = kMainNs;
  // A relationship type that stands for a kind of part no reader knows.
  const std::string other = "urn:example:other";
  // Several kinds of uninterpreted parts, each reached by its own relationship. Two of them have a
  // child part through a .rels part of their own, and other/a.bin and other/b.bin point at each
  // other to form the cycle. The targets are all present, because the recovery mode is not
  // switched on here.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + kRNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", kRel + "worksheet", "worksheets/sheet1.xml"},
             {"rId2", kRel + "powerPivotData", "model/item.data"},
             {"rId3", "http://schemas.microsoft.com/office/2007/relationships/customDataProps",
              "../customData/props1.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData/></worksheet>"},
      {"xl/model/item.data", "model"},
      {"customData/props1.xml", "<props/>"},
      {"customData/_rels/props1.xml.rels",
       Rels({{"rId1", "http://schemas.microsoft.com/office/2007/relationships/customData", "data1.bin"}})},
      {"customData/data1.bin", "data"},
      {"docProps/thumbnail.jpeg", "jpeg"},
      {"userCustomization/customUI.xml", "<customUI/>"},
      {"xl/webextensions/taskpanes.xml", "<taskpanes/>"},
      {"xl/webextensions/_rels/taskpanes.xml.rels",
       Rels({{"rId1", "http://schemas.microsoft.com/office/2011/relationships/webextension",
              "webextension1.xml"}})},
      {"xl/webextensions/webextension1.xml", "<webextension/>"},
      {"other/a.bin", "a"},
      {"other/_rels/a.bin.rels", Rels({{"rId1", other, "b.bin"}})},
      {"other/b.bin", "b"},
      {"other/_rels/b.bin.rels", Rels({{"rId1", other, "a.bin"}})},
      {"[Content_Types].xml",
       ContentTypes("<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>"
                    "<Default Extension=\"data\" ContentType=\"application/x-data\"/>"
                    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>")},
      {"_rels/.rels",
       Rels({{"rId1", kOfficeDocRel, "xl/workbook.xml"},
             {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
              "docProps/thumbnail.jpeg"},
             {"rId3", "http://schemas.microsoft.com/office/2006/relationships/ui/userCustomization",
              "userCustomization/customUI.xml"},
             {"rId4", "http://schemas.microsoft.com/office/2011/relationships/webextensiontaskpanes",
              "xl/webextensions/taskpanes.xml"},
             {"rId5", other, "other/a.bin"}})},
  };
  std::vector<std::u16string> trace;
  // The lambda refers to the local list, so the handler is removed right after opening, before the
  // list goes out of scope.
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { trace.push_back(info.Message); }, nullptr);
  TXlsFile xls;
  xls.OpenBytes(BuildPackage(parts));
  SetErrorTraceHandler(nullptr, nullptr);
  // Neither the cycle nor the parts without a reader may be reported. The message is built only
  // when the check fails, and the list then has a first entry.
  EXPECT_TRUE(trace.empty()) << rtl::Utf16ToUtf8(trace.front());
  const TWorkbookGlobals& g = *TXlsFileInternals::Workbook(xls).Globals;
  // A reference into the workbook, so it shows the state after the removal further down as well.
  const TKeptPackageParts& kept = g.KeptPackageParts;
  EXPECT_EQ(std::string(kept.UserCustomization.begin(), kept.UserCustomization.end()), "<customUI/>");
  ASSERT_EQ(kept.WebExtensionTaskPanes.size(), 1u);
  ASSERT_EQ(kept.WebExtensionTaskPanes[0]->ChildCount(), 1u);
  // The child keeps its relationship with the target as written, relative to its parent, not as a
  // full package path.
  EXPECT_EQ(kept.WebExtensionTaskPanes[0]->Child(0).Relationship.Target, u"webextension1.xml");
  ASSERT_EQ(kept.PowerPivotData.size(), 1u);
  // The bytes of the part are kept; "model" has 5.
  EXPECT_EQ(kept.PowerPivotData[0]->Data->size(), 5u);
  ASSERT_EQ(kept.OtherPackageParts.size(), 1u) << "only the part of an unknown kind; no thumbnail";
  const TPartsAndRelationships& a = *kept.OtherPackageParts[0];
  EXPECT_EQ(a.Relationship.Type, U(other));
  ASSERT_EQ(a.ChildCount(), 1u);
  // Part b has a relationship to a, but a is already on the path from the root. Following it again
  // would never end.
  EXPECT_EQ(a.Child(0).ChildCount(), 0u) << "b's way back to a is not followed";
  ASSERT_EQ(g.CustomDataProps.Count(), 1);
  ASSERT_EQ(g.CustomDataProps.Items(0).Props.size(), 1u);
  EXPECT_TRUE(xls.HasWebExtensionTaskPanes());
  // Removes the task panes alone; the line after next checks that a neighbouring list is
  // untouched.
  xls.RemoveWebExtensionTaskPanes();
  EXPECT_FALSE(xls.HasWebExtensionTaskPanes());
  EXPECT_EQ(kept.PowerPivotData.size(), 1u) << "the other kept parts stay";
}

// The same checks on a file from disk instead of a hand-made package, opened without the recovery
// mode. The pivot table is on the second sheet, so its list index is 1.
TEST(PivotFixture, LibreOfficePivotTableAndItsCache) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/pivot.xlsx");
  const TWorkbook& book = TXlsFileInternals::Workbook(xls);
  ASSERT_EQ(book.XlsxPivotCaches.Main.Count(), 1);
  const TXlsxPivotCache& cache = book.XlsxPivotCaches.Main.GetItem(0);
  // Guards the access to the first attribute.
  ASSERT_FALSE(cache.Attributes.empty());
  EXPECT_EQ(cache.Attributes[0].LocalName, u"invalid");
  EXPECT_EQ(cache.Attributes[0].Value, u"true");
  // The relationship id of the definition has the local name "id" and must not be among the kept
  // attributes.
  for (const TXlsxAttribute& a : cache.Attributes) EXPECT_NE(a.LocalName, u"id");
  ASSERT_EQ(book.XlsxPivotTables.size(), 2u);
  ASSERT_EQ(book.XlsxPivotTables[1].Items.size(), 1u);
  const TXlsxPivotTable& pivot = *book.XlsxPivotTables[1].Items[0];
  EXPECT_EQ(pivot.Cache, &cache);
  ASSERT_NE(pivot.Location(), nullptr);
  EXPECT_EQ(pivot.Location()->Ref, TXlsCellRange::Create(2, 0, 19, 2));
  EXPECT_EQ(pivot.Location()->FirstHeaderRow, 1);
  // Here the attribute is present and is read as 2; the hand-made pivot table leaves it out and
  // gets 0.
  EXPECT_EQ(pivot.Location()->FirstDataRow, 2);
  EXPECT_EQ(pivot.Location()->FirstDataCol, 1);
  // The facade counts sheets from 1, so 2 is the sheet at index 1 in the list above.
  xls.SetActiveSheet(2);
  EXPECT_EQ(xls.GetPivotTableCount(), 1);
}

}  // namespace
}  // namespace workbook
