/*
 * Checks XML maps first on their own, where creating, cloning, assigning and comparing are tried
 * on a small hand-built map, and then through an open workbook, which hands out its own object but
 * copies what it is given. Two further groups cover the removal of one stream from the compound
 * file a workbook keeps, and the packing of a cell position into a 64-bit key.
 */
#include "workbook/model/xml_map.h"

#include <gtest/gtest.h>

#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/cells/cell_row_and_col.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

// Later tests rely on these values: connection 7 and the name root_Map are what must still be
// there after a copy has been changed.
std::shared_ptr<IXmlMap> OneSchemaOneMap() {
  auto m = CreateXmlMap();
  m->SetSelectionNamespaces(u"xmlns:ns1='urn:a'");
  TXmlMapSchema& s = m->AddSchema();
  s.ID = u"Schema1";
  s.SchemaXml = u"<xsd:schema/>";
  TXmlMapMap& map = m->AddMap();
  map.ID = 1;
  map.Name = u"root_Map";
  map.DataBinding->ConnectionID = 7;
  return m;
}

TEST(XmlMap, NewMapIsEmptyAndIndexesAreChecked) {
  TWorkbookGlobals g;
  ASSERT_NE(g.XmlMaps, nullptr);
  EXPECT_TRUE(g.XmlMaps->IsEmpty());
  EXPECT_EQ(g.XmlMaps->SchemaCount(), 0);
  EXPECT_EQ(g.XmlMaps->MapCount(), 0);
  EXPECT_THROW(g.XmlMaps->GetSchema(0), EArgumentOutOfRangeException);
  EXPECT_THROW(g.XmlMaps->GetMap(-1), EArgumentOutOfRangeException);
  EXPECT_FALSE(g.XmlMaps->AddMap().AutoFit);
}

TEST(XmlMap, CloneEqualsUntilChangedAndAssignNilEmpties) {
  auto m = OneSchemaOneMap();
  auto c = m->Clone();
  EXPECT_TRUE(c->Equals(*m));
  EXPECT_EQ(c->GetHashCode(), m->GetHashCode());
  // The binding is reached through a pointer, so a clone that shared it would turn the 7 in m into
  // 8 as well.
  c->GetMap(0).DataBinding->ConnectionID = 8;
  EXPECT_FALSE(c->Equals(*m));
  EXPECT_EQ(m->GetMap(0).DataBinding->ConnectionID, 7);
  auto d = m->Clone();
  d->SetSelectionNamespaces(u"other");
  EXPECT_FALSE(d->Equals(*m));
  EXPECT_EQ(m->GetSelectionNamespaces(), u"xmlns:ns1='urn:a'");
  m->Assign(nullptr);
  EXPECT_TRUE(m->IsEmpty());
  m->Assign(d.get());
  EXPECT_TRUE(m->Equals(*d));
  // Assigning a map to itself must keep its content; clearing the target before copying would
  // leave no maps here.
  m->Assign(m.get());
  EXPECT_EQ(m->MapCount(), 1);
}

// The interface hands out the workbook's own maps and copies given maps into them.
TEST(XmlMap, TheWorkbookMapsThroughTheInterface) {
  TXlsFile xls;
  // With no file open both calls fail with error 2, even when the argument is null; after Open a
  // null argument is accepted and empties the maps.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.GetXmlMap(); }), 2);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.SetXmlMap(nullptr); }), 2);
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/links.xlsx");
  const std::shared_ptr<IXmlMap> read = xls.GetXmlMap();
  ASSERT_EQ(read->MapCount(), 1);
  EXPECT_EQ(read.get(), xls.GetXmlMap().get()) << "the workbook's own maps, not a copy";
  const std::shared_ptr<IXmlMap> given = OneSchemaOneMap();
  xls.SetXmlMap(given.get());
  EXPECT_TRUE(xls.GetXmlMap()->Equals(*given));
  EXPECT_NE(xls.GetXmlMap().get(), given.get()) << "copied in";
  given->GetMap(0).Name = u"changed later";
  EXPECT_EQ(xls.GetXmlMap()->GetMap(0).Name, u"root_Map");
  xls.SetXmlMap(nullptr);
  EXPECT_TRUE(xls.GetXmlMap()->IsEmpty());
}

// A shared workbook's "User Names" stream leaves the kept compound file; the other streams stay.
TEST(KeptCompoundFile, RemoveUserNamesDropsOnlyThatStream) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/user_names.xls");
  EXPECT_TRUE(xls.HasUserNames());
  xls.RemoveUserNames();
  EXPECT_FALSE(xls.HasUserNames());
  const TBytes kept = xls.GetKeptCompoundFile();
  TReadOnlyMemoryStream in(kept);
  std::unique_ptr<TOle2File> file = TOle2File::CreateTolerant(in, true);
  std::vector<std::u16string> names;
  // A path of one part is an entry at the root, so entries inside storages are not compared.
  for (const TOle2EntryInfo& e : file->ListEntries())
    if (e.Path.size() == 1) names.push_back(e.Path[0]);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Workbook"}));
  int32_t xf = 0;
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 400, 1, xf).AsNumber(), 399.5) << "the workbook itself read";
  xls.RemoveUserNames();  // nothing left to remove
  EXPECT_FALSE(xls.HasUserNames());
}

TEST(CellRowAndCol, KeyAndHashing) {
  TCellRowAndCol c{5, 7};
  // The second value fills the upper 32 bits and the first the lower: {5, 7} gives 7 * 4294967296
  // + 5 = 30064771077.
  EXPECT_EQ(c.ToKey(), 7 * (int64_t(1) << 32) + 5);
  TCellRowAndCol n{-1, 0};
  // A first value of -1 must enter as 0xFFFFFFFF without sign extension, or it would overwrite the
  // upper half that belongs to the second value.
  EXPECT_EQ(n.ToKey(), int64_t(0xFFFFFFFF));
  EXPECT_EQ(TCellRowAndColComparer()(c), TCellRowAndColComparer()(TCellRowAndCol{5, 7}));
}

}  // namespace
}  // namespace workbook
