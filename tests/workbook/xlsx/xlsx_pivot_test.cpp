// The pivot caches of a workbook and the pivot tables of a sheet know their elements by namespace and
// name: an element of another namespace with the local name of a known one is passed over.
#include <gtest/gtest.h>

#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// The tests append the last segment of a relationship type to this base: "worksheet",
// "pivotCacheDefinition" or "pivotTable". The trailing slash has to stay.
const std::string kPivotRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string kX15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
// Binds the prefix q to a namespace of no known element. The leading space lets the text follow
// another attribute directly, and any root that holds q: elements must carry it, or the XML would
// use an undeclared prefix.
const std::string kForeign = " xmlns:q=\"urn:x\"";

// Written without a prefix, so it takes the default namespace of the workbook root, the main one,
// even inside an x14 or x15 list. Its rId7 has to match the workbook relationships in
// PivotPackage, and its cacheId the one in Table.
const std::string kCache = "<pivotCache cacheId=\"1\" r:id=\"rId7\"/>";
const std::string kSource =
    "<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:C20\" sheet=\"S\"/></cacheSource>";

// A workbook of one sheet whose workbook part holds `caches` after its sheets, whose cache definition
// holds `definition` (its root included) and whose sheet has a pivot table part of `table`.
TBytes PivotPackage(const std::string& caches, const std::string& definition, const std::string& table) {
  const std::string main = kMainNs;
  const std::string ns = " xmlns=\"" + main + "\" xmlns:r=\"" + kRNs + "\"";
  // The sheet XML never mentions the pivot table: the sheet's relationship rId8 alone leads to it.
  // The cache is reached the other way, by the r:id of a pivotCache element in the workbook part,
  // so a list that is passed over leaves the definition part unused.
  return BuildPackage({
      {"xl/workbook.xml", "<workbook" + ns + " xmlns:x14=\"" + kX14 + "\" xmlns:x15=\"" + kX15 + "\"" +
                              kForeign + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
                              caches + "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", kPivotRel + "worksheet", "worksheets/sheet1.xml"},
             {"rId7", kPivotRel + "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet" + ns + "><sheetData/></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Rels({{"rId8", kPivotRel + "pivotTable", "../pivotTables/pivotTable1.xml"}})},
      {"xl/pivotCache/pivotCacheDefinition1.xml", definition},
      {"xl/pivotTables/pivotTable1.xml", table},
  });
}

// A root given as "q:pivotCacheDefinition" puts the root itself in the foreign namespace while its
// unprefixed children stay in the main one, as both namespaces are declared on it. The r:id is not
// among the attributes that the tests expect to be kept.
std::string Definition(const std::string& children, const std::string& root = "pivotCacheDefinition") {
  return "<" + root + " xmlns=\"" + kMainNs + "\"" + kForeign + " xmlns:r=\"" + kRNs +
         "\" r:id=\"rId1\" recordCount=\"10\">" + children + "</" + root + ">";
}

// The cacheId of 1 equals the one in kCache; that match ties the table to its cache. As in
// Definition, a prefixed root moves only the root out of the main namespace.
std::string Table(const std::string& location, const std::string& root = "pivotTableDefinition") {
  return "<" + root + " xmlns=\"" + kMainNs + "\"" + kForeign + " name=\"P\" cacheId=\"1\">" + location +
         "</" + root + ">";
}

const std::string kLocation = "<location ref=\"A3:C20\" firstHeaderRow=\"1\"/>";

// Opens the bytes and keeps the workbook alive while a test looks into it. Book() gives a
// reference into xls, so whatever a test takes from it is valid only as long as this object.
struct TOpened {
  TXlsFile xls;
  explicit TOpened(const TBytes& bytes) {
    // Has to be set before OpenBytes, since it governs how that open treats what it cannot read.
    xls.RecoveryMode = true;
    xls.OpenBytes(bytes);
  }
  const TWorkbook& Book() const { return TXlsFileInternals::Workbook(xls); }
};

// The list element and its entries are judged apart. An x14:pivotCaches with a main pivotCache
// gives one entry, while the same list with an x14:pivotCache gives a list that exists but is
// empty. An extension list counts only with extLst and ext in the main namespace. The x15 timeline
// list has no list of its own: its caches join Main with a flag.
TEST(XlsxPivotReader, CacheListsOfAnotherNamespaceAreNotRead) {
  const std::string ext = "<extLst><ext uri=\"{x}\">";
  const struct {
    std::string Caches;
    int32_t Main, X14, X15;  // -1: no list
    bool Timeline;
  } cases[] = {
      {"<pivotCaches>" + kCache + "</pivotCaches>", 1, -1, -1, false},
      {"<pivotCaches><q:pivotCache cacheId=\"1\" r:id=\"rId7\"/></pivotCaches>", 0, -1, -1, false},
      {"<q:pivotCaches>" + kCache + "</q:pivotCaches>", 0, -1, -1, false},
      {ext + "<x14:pivotCaches>" + kCache + "</x14:pivotCaches></ext></extLst>", 0, 1, -1, false},
      {ext + "<x15:pivotCaches>" + kCache + "</x15:pivotCaches></ext></extLst>", 0, -1, 1, false},
      {ext + "<q:pivotCaches>" + kCache + "</q:pivotCaches></ext></extLst>", 0, -1, -1, false},
      {ext + "<pivotCaches>" + kCache + "</pivotCaches></ext></extLst>", 0, -1, -1, false},
      {ext +
           "<x14:pivotCaches><x14:pivotCache cacheId=\"1\" r:id=\"rId7\"/></x14:pivotCaches></ext></extLst>",
       0, 0, -1, false},
      {ext + "<x15:timelineCachePivotCaches>" + kCache + "</x15:timelineCachePivotCaches></ext></extLst>", 1,
       -1, -1, true},
      {ext + "<x14:timelineCachePivotCaches>" + kCache + "</x14:timelineCachePivotCaches></ext></extLst>", 0,
       -1, -1, false},
      {"<q:extLst><ext uri=\"{x}\"><x14:pivotCaches>" + kCache + "</x14:pivotCaches></ext></q:extLst>", 0, -1,
       -1, false},
      {"<extLst><q:ext uri=\"{x}\"><x14:pivotCaches>" + kCache + "</x14:pivotCaches></q:ext></extLst>", 0, -1,
       -1, false},
  };
  for (const auto& c : cases) {
    const TOpened f(PivotPackage(c.Caches, Definition(kSource), Table(kLocation)));
    const TXlsxWorkbookPivotCaches& caches = f.Book().XlsxPivotCaches;
    // Stops the test on a wrong count, because the next check takes item 0 of the list.
    ASSERT_EQ(caches.Main.Count(), c.Main) << c.Caches;
    if (c.Main) {
      EXPECT_EQ(caches.Main.GetItem(0).InTimelineCaches, c.Timeline) << c.Caches;
    }
    // X14 and X15 are null when the workbook has no such list, which maps to -1; a list without
    // entries gives 0. The two must not be merged, as the case with x14:pivotCache expects 0 and
    // the plain main list expects -1.
    EXPECT_EQ(caches.X14 ? caches.X14->Count() : -1, c.X14) << c.Caches;
    EXPECT_EQ(caches.X15 ? caches.X15->Count() : -1, c.X15) << c.Caches;
  }
}

// A definition whose root or source is foreign still leaves one cache in Main, since the
// workbook's list made it; only its content is missing. A foreign child of the source is kept in
// FutureStorage, while a foreign rangeSets or rangeSet deeper down is not counted there.
TEST(XlsxPivotReader, DefinitionElementsOfAnotherNamespaceAreKeptNotRead) {
  // Placed on both sides of the foreign set in one case, which expects 2: the reading goes on
  // after an element it passes over.
  const std::string set = "<rangeSet i1=\"0\" ref=\"A1:B2\" sheet=\"S\"/>";
  const std::string foreignSet = "<q:rangeSet i1=\"0\" ref=\"A1:B2\" sheet=\"S\"/>";
  auto consolidation = [](const std::string& body) {
    return Definition("<cacheSource type=\"consolidation\">" + body + "</cacheSource>");
  };
  const struct {
    std::string Definition;
    size_t Attributes;  // invalid="true" and recordCount for a read root
    bool Source;        // the first record is the read cache source
    bool Worksheet;     // with its worksheet source
    size_t Future;      // the source's other children
    int32_t RangeSets;  // of its consolidation; -1 without one
  } cases[] = {
      {Definition(kSource), 2, true, true, 0, -1},
      {Definition("<q:cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:C20\"/></q:cacheSource>"), 2,
       false, false, 0, -1},
      {Definition("<cacheSource type=\"worksheet\"><q:worksheetSource ref=\"A1:C20\"/></cacheSource>"), 2,
       true, false, 1, -1},
      {Definition(kSource, "q:pivotCacheDefinition"), 0, false, false, 0, -1},
      {consolidation("<consolidation><rangeSets>" + set + foreignSet + set + "</rangeSets></consolidation>"),
       2, true, false, 0, 2},
      {consolidation("<consolidation><q:rangeSets>" + set + "</q:rangeSets></consolidation>"), 2, true, false,
       0, 0},
      {consolidation("<q:consolidation><rangeSets>" + set + "</rangeSets></q:consolidation>"), 2, true, false,
       1, -1},
  };
  for (const auto& c : cases) {
    const TOpened f(
        PivotPackage("<pivotCaches>" + kCache + "</pivotCaches>", c.Definition, Table(kLocation)));
    ASSERT_EQ(f.Book().XlsxPivotCaches.Main.Count(), 1) << c.Definition;
    const TXlsxPivotCache& cache = f.Book().XlsxPivotCaches.Main.GetItem(0);
    EXPECT_EQ(cache.Attributes.size(), c.Attributes) << c.Definition;
    // Null both when there are no records and when the first one is of another type, so the check
    // does not tell how a foreign cacheSource was kept.
    const auto* source =
        cache.Records.empty() ? nullptr : dynamic_cast<const TCacheSourceRecord*>(cache.Records[0].get());
    ASSERT_EQ(source != nullptr, c.Source) << c.Definition;
    // Without a source there is nothing more to check, and the lines below would go through a null
    // pointer.
    if (!source) continue;
    EXPECT_EQ(source->WorksheetSource != nullptr, c.Worksheet) << c.Definition;
    EXPECT_EQ(source->FutureStorage.size(), c.Future) << c.Definition;
    // A missing consolidation gives -1 and one without readable sets 0: q:consolidation expects
    // the first, q:rangeSets inside a known consolidation the second.
    EXPECT_EQ(source->Consolidation ? static_cast<int32_t>(source->Consolidation->RangeSets.size()) : -1,
              c.RangeSets)
        << c.Definition;
  }
}

TEST(XlsxPivotReader, SourceTypeWords) {
  // Only "external" keeps the source as it stands; any other word is a source read into its fields.
  const struct {
    const char* Type;
    bool Read;
  } cases[] = {{"external", false}, {"worksheet", true}, {"External", true}, {"", true}, {"scenario", true}};
  for (const auto& c : cases) {
    const std::string def = Definition(std::string("<cacheSource type=\"") + c.Type +
                                       "\"><worksheetSource ref=\"A1:B2\"/></cacheSource>");
    const TOpened f(PivotPackage("<pivotCaches>" + kCache + "</pivotCaches>", def, Table(kLocation)));
    const TXlsxPivotCache& cache = f.Book().XlsxPivotCaches.Main.GetItem(0);
    // The external source also leaves exactly one record; only the type of that record differs,
    // which the next check looks at.
    ASSERT_EQ(cache.Records.size(), 1u) << c.Type;
    EXPECT_EQ(dynamic_cast<const TCacheSourceRecord*>(cache.Records[0].get()) != nullptr, c.Read) << c.Type;
  }
}

// A foreign location costs the table only its location, while a foreign root costs the whole
// table.
TEST(XlsxPivotReader, TableLocationOfAnotherNamespaceIsNotRead) {
  const struct {
    std::string Table;
    size_t Tables;
    bool Location;
  } cases[] = {
      {Table(kLocation), 1, true},
      {Table("<q:location ref=\"A3:C20\" firstHeaderRow=\"1\"/>"), 1, false},
      {Table(kLocation, "q:pivotTableDefinition"), 0, false},
  };
  for (const auto& c : cases) {
    const TOpened f(PivotPackage("<pivotCaches>" + kCache + "</pivotCaches>", Definition(kSource), c.Table));
    // The sheet has its entry even if no table was read from it: with the q: root the entry is
    // there and its Items are empty.
    ASSERT_EQ(f.Book().XlsxPivotTables.size(), 1u) << c.Table;
    const auto& tables = f.Book().XlsxPivotTables[0].Items;
    ASSERT_EQ(tables.size(), c.Tables) << c.Table;
    if (!c.Tables) continue;
    // Compares addresses: the table must point at the very cache object held in the workbook's
    // list, not at an equal one.
    EXPECT_EQ(tables[0]->Cache, &f.Book().XlsxPivotCaches.Main.GetItem(0)) << c.Table;
    ASSERT_EQ(tables[0]->Location() != nullptr, c.Location) << c.Table;
    if (c.Location) {
      // Rows and columns count from 0 here: A3:C20 starts at row 2, column 0 and ends at row 19,
      // column 2.
      EXPECT_EQ(tables[0]->Location()->Ref, TXlsCellRange::Create(2, 0, 19, 2));
    }
  }
}

}  // namespace
}  // namespace workbook
