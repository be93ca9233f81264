#include "workbook/model/xml_map.h"

#include <gtest/gtest.h>

#include "workbook/foundations/platform_errors.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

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
  m->Assign(m.get());
  EXPECT_EQ(m->MapCount(), 1);
}

TEST(CellRowAndCol, KeyAndHashing) {
  TCellRowAndCol c{5, 7};
  EXPECT_EQ(c.ToKey(), 7 * (int64_t(1) << 32) + 5);
  TCellRowAndCol n{-1, 0};
  EXPECT_EQ(n.ToKey(), int64_t(0xFFFFFFFF));
  EXPECT_EQ(TCellRowAndColComparer()(c), TCellRowAndColComparer()(TCellRowAndCol{5, 7}));
}

}  // namespace
}  // namespace workbook
