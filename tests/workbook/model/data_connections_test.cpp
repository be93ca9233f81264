/*
 * Checks reading connections XML into an object tree and writing that tree back as text.
 * ReadDataConnections yields a shared collection whose connections own optional parts for
 * database, OLAP, text import, web query and parameters, and the tests inspect those parts
 * directly or send them through WriteDataConnections. One shared document, kEveryKind, feeds both
 * the reading test and the round trip, so a change to it touches both. The smaller tests build
 * their XML through ReadOne or their objects through Plain. The remaining cases cover namespaces,
 * enumerated words, defaults left out on writing, and equality together with hash codes.
 */
#include "workbook/model/data_connections.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/unicode.h"

namespace workbook {
namespace {

// Everything but the id is constant, so two calls with the same id give connections that compare
// equal and hash alike, which the equality test relies on. The caller owns the result and hands it
// over with a move to Add or SetItem.
std::unique_ptr<TDataConnection> Plain(int64_t id) {
  auto c = std::make_unique<TDataConnection>();
  c->Id = id;
  c->Name = u"Query";
  c->ConnectionType = 1;
  c->ReconnectionMethod = 1;
  return c;
}

// Positions and counts in this text are asserted by index, so entries can't be reordered freely.
// Some attributes are absent so that defaults show up: the second connection has no
// reconnectionMethod or credentials, and the OLAP part lacks its server flags. The unknown element
// nests a second dbPr that must not replace the real one.
const char16_t* const kEveryKind =
    u"<connections xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    u"<connection id=\"1\" name=\"Db\" type=\"1\" refreshedVersion=\"3\" credentials=\"stored\" "
    u"reconnectionMethod=\"2\" interval=\"15\">"
    u"<dbPr connection=\"DSN=x\" command=\"SELECT 1\" commandType=\"3\"/>"
    u"<olapPr localRefresh=\"0\" rowDrillCount=\"7\"/>"
    u"<unknown><dbPr connection=\"ignored\"/></unknown></connection>"
    u"<connection id=\"2\" name=\"Text\" type=\"6\" refreshedVersion=\"3\">"
    u"<textPr prompt=\"0\" fileType=\"dos\" firstRow=\"2\" sourceFile=\"C:\\a.csv\" comma=\"1\" tab=\"0\" "
    u"qualifier=\"none\" decimal=\",\" thousands=\".\"><textFields count=\"3\"><textField type=\"text\"/>"
    u"<textField type=\"skip\" position=\"4\"/><textField type=\"YMD\" position=\"9\"/></textFields></textPr>"
    u"</connection>"
    u"<connection id=\"3\" name=\"Web\" type=\"4\" refreshedVersion=\"3\">"
    u"<webPr xl2000=\"1\" url=\"https://example.com/q\" htmlTables=\"1\" htmlFormat=\"all\">"
    u"<tables count=\"3\"><s v=\"Prices\"/><x v=\"2\"/><m/></tables></webPr>"
    u"<parameters count=\"3\"><parameter name=\"a\" parameterType=\"value\" boolean=\"0\"/>"
    u"<parameter name=\"b\" parameterType=\"value\" integer=\"0\"/>"
    u"<parameter name=\"c\" parameterType=\"value\" double=\"0.5\" sqlType=\"8\"/></parameters>"
    u"</connection></connections>";

// Takes the three connections by zero-based index and compares what was given in the XML as well
// as what was left out. The ASSERT lines guard pointers and counts that the following lines
// dereference or index.
TEST(DataConnections, ReadsEveryKindWithItsDefaults) {
  std::shared_ptr<IDataConnections> all = ReadDataConnections(kEveryKind, false);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->Count(), 3);
  const TDataConnection& db = all->GetItem(0);
  EXPECT_EQ(db.Credentials, TDataConnectionCredentialMethod::Stored);
  EXPECT_EQ(db.ReconnectionMethod, 2);
  EXPECT_EQ(db.Interval, 15);
  ASSERT_TRUE(db.DbProperties);
  // The dbPr nested in the unknown element has no command, so if the reader took it instead of the
  // real one, this text would come out empty.
  EXPECT_EQ(db.DbProperties->Command, u"SELECT 1");
  EXPECT_EQ(db.DbProperties->CommandType, 3);
  ASSERT_TRUE(db.OlapProperties);
  EXPECT_FALSE(db.OlapProperties->LocalRefresh);
  EXPECT_TRUE(db.OlapProperties->ServerFill) << "absent server flags read as true";
  EXPECT_EQ(db.OlapProperties->RowDrillCount, 7);

  const TDataConnection& text = all->GetItem(1);
  EXPECT_EQ(text.ReconnectionMethod, 1) << "absent: 1";
  // No credentials attribute is present on this connection; the absent value reads as Integrated,
  // which the word table further down pins to the number 0.
  EXPECT_EQ(text.Credentials, TDataConnectionCredentialMethod::Integrated);
  ASSERT_TRUE(text.TextImportProperties);
  const TDataConnectionTextImportProperties& t = *text.TextImportProperties;
  EXPECT_FALSE(t.Prompt);
  EXPECT_EQ(t.FileType, TDataConnectionFileType::Dos);
  EXPECT_EQ(t.FirstRow, 2);
  // The textPr element has no delimited attribute, so true here is the default and not something
  // read.
  EXPECT_TRUE(t.Delimited);
  EXPECT_EQ(t.DecimalSymbol, u",");
  EXPECT_EQ(t.Qualifier, TDataConnectionQualifier::None);
  ASSERT_EQ(t.Fields->Count(), 3);
  EXPECT_EQ(t.Fields->GetItem(0).FieldType, TDataConnectionFieldType::Text);
  // Position comes from the attribute and is independent of the index: the entry at index 1
  // carries position 4.
  EXPECT_EQ(t.Fields->GetItem(1).Position, 4);
  EXPECT_EQ(t.Fields->GetItem(2).FieldType, TDataConnectionFieldType::YMD);

  const TDataConnection& web = all->GetItem(2);
  ASSERT_TRUE(web.WebQueryProperties);
  const TDataConnectionTables& tables = *web.WebQueryProperties->Tables;
  ASSERT_EQ(tables.Count(), 3);
  EXPECT_EQ(tables.GetItem(0).Name, u"Prices");
  // The index is optional so that a missing one can be told from a real number. The x entry gives
  // 2, while the m entry below has neither a name nor an index.
  EXPECT_EQ(tables.GetItem(1).GetIndex(), std::optional<int32_t>(2));
  EXPECT_TRUE(tables.GetItem(2).Name.empty());
  EXPECT_FALSE(tables.GetItem(2).GetIndex());
  EXPECT_EQ(web.WebQueryProperties->HtmlFormat, TDataConnectionHtmlFormat::All);
  ASSERT_TRUE(web.Parameters);
  ASSERT_EQ(web.Parameters->Count(), 3);
  // A value of 0 in the XML has to arrive as a present false. An empty optional would mean that
  // the parameter has no boolean at all, and this comparison would fail.
  EXPECT_EQ(web.Parameters->GetItem(0).GetBooleanValue(), std::optional<bool>(false));
  EXPECT_EQ(web.Parameters->GetItem(1).GetIntegerValue(), std::optional<int32_t>(0));
  EXPECT_EQ(web.Parameters->GetItem(2).GetDoubleValue(), std::optional<double>(0.5));
  // The parameter holds 0.5 as a double, and asking for an integer gives nothing instead of a
  // truncated 0.
  EXPECT_FALSE(web.Parameters->GetItem(2).GetIntegerValue());
  // Indexes run from 0 to 2 for three parameters, so 3 is the first one past the end and throws.
  EXPECT_THROW(web.Parameters->GetItem(3), EArgumentOutOfRangeException);
}

// Wraps a fragment in a root that makes the spreadsheet namespace the default and binds the prefix
// q to a foreign one. Unprefixed elements in the fragment are therefore real ones, and q elements
// are strangers with the same local names. The fragment is pasted in as it stands and must be well
// formed.
std::shared_ptr<IDataConnections> ReadOne(const std::u16string& connection) {
  return ReadDataConnections(
      u"<connections xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:q=\"urn:x\">" +
          connection + u"</connections>",
      false);
}

// An element of another namespace is never the connections element of its local name.
TEST(DataConnections, ElementsOfAnotherNamespaceAreNotRead) {
  // The flags say which parts of the first connection must be non-null. Entries is compared just
  // for a web, text or parameters part, so it stays 0 in the other rows.
  const struct {
    std::u16string Xml;
    int32_t Connections;
    bool Db, Text, Web, Parameters;
    int32_t Entries;  // web tables, text fields or parameters
  } cases[] = {
      {u"<connection id=\"1\"><dbPr connection=\"c\" command=\"x\"/></connection>", 1, true, false, false,
       false, 0},
      {u"<q:connection id=\"1\"><dbPr connection=\"c\" command=\"x\"/></q:connection>", 0, false, false,
       false, false, 0},
      {u"<connection id=\"1\"><q:dbPr connection=\"c\" command=\"x\"/></connection>", 1, false, false, false,
       false, 0},
      {u"<connection id=\"1\"><webPr><tables><s v=\"a\"/><q:s v=\"b\"/><q:m/></tables></webPr></connection>",
       1, false, false, true, false, 1},
      {u"<connection id=\"1\"><webPr><q:tables><s v=\"a\"/></q:tables></webPr></connection>", 1, false, false,
       true, false, 0},
      {u"<connection "
       u"id=\"1\"><textPr><textFields><q:textField/><textField/></textFields></textPr></connection>",
       1, false, true, false, false, 1},
      {u"<connection id=\"1\"><q:parameters><parameter name=\"a\"/></q:parameters></connection>", 1, false,
       false, false, false, 0},
      {u"<connection id=\"1\"><parameters><q:parameter name=\"a\"/><parameter name=\"b\"/></parameters>"
       u"</connection>",
       1, false, false, false, true, 1},
  };
  for (const auto& c : cases) {
    std::shared_ptr<IDataConnections> all = ReadOne(c.Xml);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->Count(), c.Connections) << rtl::Utf16ToUtf8(c.Xml);
    // With the prefixed connection skipped the collection is empty, and there is no item 0 to look
    // at.
    if (!c.Connections) continue;
    const TDataConnection& one = all->GetItem(0);
    EXPECT_EQ(one.DbProperties != nullptr, c.Db) << rtl::Utf16ToUtf8(c.Xml);
    EXPECT_EQ(one.TextImportProperties != nullptr, c.Text) << rtl::Utf16ToUtf8(c.Xml);
    EXPECT_EQ(one.WebQueryProperties != nullptr, c.Web) << rtl::Utf16ToUtf8(c.Xml);
    EXPECT_EQ(one.Parameters != nullptr, c.Parameters) << rtl::Utf16ToUtf8(c.Xml);
    // A web part exists even when its tables element is foreign. Its Tables collection is then
    // still there with a count of 0, so it can be dereferenced without a null check.
    if (c.Web) {
      EXPECT_EQ(one.WebQueryProperties->Tables->Count(), c.Entries) << rtl::Utf16ToUtf8(c.Xml);
    }
    if (c.Text) {
      EXPECT_EQ(one.TextImportProperties->Fields->Count(), c.Entries) << rtl::Utf16ToUtf8(c.Xml);
    }
    if (c.Parameters) {
      // Stops on a wrong count because the next line reads item 0. The name b shows that the
      // surviving entry is the unprefixed parameter and not the foreign one called a.
      ASSERT_EQ(one.Parameters->Count(), c.Entries) << rtl::Utf16ToUtf8(c.Xml);
      EXPECT_EQ(one.Parameters->GetItem(0).Name, u"b");
    }
  }
  // The children are read in the root's namespace: those of another are none of its.
  std::shared_ptr<IDataConnections> foreign = ReadDataConnections(
      u"<q:connections xmlns:q=\"urn:x\" xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      u"<connection id=\"1\"/></q:connections>",
      false);
  // A root from another namespace still yields a collection, merely an empty one, in contrast to
  // empty input text, which yields a null pointer.
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->Count(), 0);
}

// Each enumerated word reads as its value and is written back as the same word; a word of no value
// (letter case counts) reads as the attribute's default.
TEST(DataConnections, EnumeratedWordsReadAndWrittenAlike) {
  // Rows pair an input word with the number it must read as and whether the same attribute text
  // must appear after writing. For fileType the default is win, number 1, so mac is written
  // although its number is 0. The word unix is unknown, reads as 1 and is therefore left out.
  const struct {
    const char16_t* Element;  // the connection's child, or empty for the connection itself
    const char16_t* Attribute;
    const char16_t* Word;
    int32_t Value;
    bool Written;  // a default value is not written
  } cases[] = {
      {u"", u"credentials", u"integrated", 0, false},     {u"", u"credentials", u"none", 1, true},
      {u"", u"credentials", u"stored", 2, true},          {u"", u"credentials", u"prompt", 3, true},
      {u"", u"credentials", u"Stored", 0, false},         {u"webPr", u"htmlFormat", u"none", 0, false},
      {u"webPr", u"htmlFormat", u"rtf", 1, true},         {u"webPr", u"htmlFormat", u"all", 2, true},
      {u"webPr", u"htmlFormat", u"text", 0, false},       {u"textPr", u"fileType", u"mac", 0, true},
      {u"textPr", u"fileType", u"win", 1, false},         {u"textPr", u"fileType", u"dos", 2, true},
      {u"textPr", u"fileType", u"lin", 3, true},          {u"textPr", u"fileType", u"other", 4, true},
      {u"textPr", u"fileType", u"unix", 1, false},        {u"textPr", u"qualifier", u"doubleQuote", 0, false},
      {u"textPr", u"qualifier", u"singleQuote", 1, true}, {u"textPr", u"qualifier", u"none", 2, true},
      {u"textPr", u"qualifier", u"", 0, false},
  };
  for (const auto& c : cases) {
    // The same text serves as input and later as the search string, so the word has to come back
    // letter for letter to be found.
    const std::u16string attribute = std::u16string(c.Attribute) + u"=\"" + c.Word + u"\"";
    const std::u16string element = c.Element;
    const std::u16string xml =
        element.empty() ? u"<connection id=\"1\" " + attribute + u"/>"
                        : u"<connection id=\"1\"><" + element + u" " + attribute + u"/></connection>";
    std::shared_ptr<IDataConnections> all = ReadOne(xml);
    ASSERT_EQ(all->Count(), 1) << rtl::Utf16ToUtf8(xml);
    const TDataConnection& one = all->GetItem(0);
    int32_t value = -1;
    // Picks the field that the row is about. The textPr element has two attributes under test,
    // hence the extra look at the attribute name.
    if (element.empty())
      value = static_cast<int32_t>(one.Credentials);
    else if (element == u"webPr")
      value = static_cast<int32_t>(one.WebQueryProperties->HtmlFormat);
    else if (std::u16string_view(c.Attribute) == u"fileType")
      value = static_cast<int32_t>(one.TextImportProperties->FileType);
    else
      value = static_cast<int32_t>(one.TextImportProperties->Qualifier);
    EXPECT_EQ(value, c.Value) << rtl::Utf16ToUtf8(xml);
    const std::u16string written = WriteDataConnections(all.get(), false);
    // For an unknown word such as Stored the field has already fallen back to its default, and a
    // default is omitted, so the odd word can't reappear in the output.
    EXPECT_EQ(written.find(attribute) != std::u16string::npos, c.Written) << rtl::Utf16ToUtf8(written);
  }
  // Field and parameter types.
  std::shared_ptr<IDataConnections> all = ReadOne(
      u"<connection id=\"1\"><textPr><textFields><textField type=\"general\"/><textField type=\"EMD\"/>"
      u"<textField type=\"MYD\"/><textField type=\"ymd\"/></textFields></textPr><parameters>"
      u"<parameter parameterType=\"cell\"/><parameter parameterType=\"value\"/><parameter "
      u"parameterType=\"x\"/>"
      u"</parameters></connection>");
  const TDataConnection& one = all->GetItem(0);
  const TDataConnectionTextFields& fields = *one.TextImportProperties->Fields;
  EXPECT_EQ(fields.GetItem(0).FieldType, TDataConnectionFieldType::General);
  // EMD and MYD are pinned by number, 9 and 5, so renumbering the enumeration breaks this test
  // even if the names still match.
  EXPECT_EQ(static_cast<int32_t>(fields.GetItem(1).FieldType), 9);
  EXPECT_EQ(static_cast<int32_t>(fields.GetItem(2).FieldType), 5);
  // Lower-case ymd isn't the word YMD, so the field falls back to General.
  EXPECT_EQ(fields.GetItem(3).FieldType, TDataConnectionFieldType::General);
  EXPECT_EQ(one.Parameters->GetItem(0).ParameterType, TDataConnectionParameterType::Cell);
  EXPECT_EQ(one.Parameters->GetItem(1).ParameterType, TDataConnectionParameterType::Value);
  EXPECT_EQ(one.Parameters->GetItem(2).ParameterType, TDataConnectionParameterType::Prompt);
  const std::u16string written = WriteDataConnections(all.get(), false);
  for (const char16_t* w :
       {u"type=\"EMD\"", u"type=\"MYD\"", u"parameterType=\"cell\"", u"parameterType=\"value\""})
    EXPECT_NE(written.find(w), std::u16string::npos) << rtl::Utf16ToUtf8(w);
}

// Reads, writes, reads again and writes again. Equal objects prove that no compared value was
// lost, and equal texts prove that a second pass through the writer changes nothing.
TEST(DataConnections, WrittenAndReadAgainGiveEqualConnectionsThatHashAlike) {
  std::shared_ptr<IDataConnections> first = ReadDataConnections(kEveryKind, false);
  const std::u16string text = WriteDataConnections(first.get(), false);
  std::shared_ptr<IDataConnections> again = ReadDataConnections(text, false);
  ASSERT_TRUE(again);
  EXPECT_TRUE(first->Equals(*again)) << rtl::Utf16ToUtf8(text);
  EXPECT_EQ(first->GetHashCode(), again->GetHashCode());
  EXPECT_EQ(text, WriteDataConnections(again.get(), false));
  // The present false and 0 values are written (they would read back as absent otherwise).
  EXPECT_NE(text.find(u"boolean=\"0\""), std::u16string::npos);
  EXPECT_NE(text.find(u"integer=\"0\""), std::u16string::npos);
  // Defaults are not written: the text import's "." and ",", an integrated credential.
  EXPECT_EQ(text.find(u"decimal=\".\""), std::u16string::npos);
  const std::u16string strict = WriteDataConnections(first.get(), true);
  EXPECT_NE(strict.find(u"http://purl.oclc.org/ooxml/spreadsheetml/main"), std::u16string::npos);
  // The strict flag has to agree between writer and reader. The tree read back equals the one from
  // the ordinary document, so the namespace chosen for writing isn't part of a connection's
  // equality.
  EXPECT_TRUE(first->Equals(*ReadDataConnections(strict, true)));
}

TEST(DataConnections, WriterDefaultsAndDbPrRule) {
  // Null and empty text mirror each other: empty text reads as a null collection, and a null
  // collection writes as empty text.
  EXPECT_FALSE(ReadDataConnections(u"", false));
  EXPECT_EQ(WriteDataConnections(nullptr, false), u"");
  // Types 5 and 6 without a web part get an empty dbPr element on writing. Type 1 doesn't, and
  // type 5 loses it once a web part is present.
  struct Case {
    int32_t type;
    bool web;
    bool dbPr;
  } cases[] = {{5, false, true}, {6, false, true}, {1, false, false}, {5, true, false}};
  for (const Case& c : cases) {
    auto all = TDataConnections::NewAsInterface();
    auto conn = Plain(1);
    conn->ConnectionType = c.type;
    // The part is attached before Add, because the move leaves conn null.
    if (c.web) conn->SetWebQueryProperties(std::make_unique<TDataConnectionWebQueryProperties>());
    all->Add(std::move(conn));
    const std::u16string text = WriteDataConnections(all.get(), false);
    EXPECT_EQ(text.find(u"<dbPr connection=\"\" command=\"\"/>") != std::u16string::npos, c.dbPr)
        << c.type << " " << c.web;
  }
  // A text-import part read without decimal and thousands holds "." and ","; neither is written back.
  auto t =
      ReadDataConnections(u"<connections><connection id=\"1\"><textPr/></connection></connections>", false);
  // The root here declares no namespace, yet its connection is read, since children need only
  // share the namespace of their root.
  EXPECT_EQ(t->GetItem(0).TextImportProperties->DecimalSymbol, u".");
  EXPECT_EQ(t->GetItem(0).TextImportProperties->ThousandsSymbol, u",");
  EXPECT_EQ(WriteDataConnections(t.get(), false).find(u"thousands"), std::u16string::npos);
  // A table entry with both a name and an index is written as x; one with neither as m.
  auto web = TDataConnections::NewAsInterface();
  auto conn = Plain(1);
  auto props = std::make_unique<TDataConnectionWebQueryProperties>();
  auto both = std::make_unique<TDataConnectionTable>();
  both->Name = u"T";
  both->SetIndex(4);
  // Ownership passes inwards step by step: entries into the table list, the properties into the
  // connection, the connection into the collection. Each object is filled before it is moved on.
  props->Tables->Add(std::move(both));
  props->Tables->Add(std::make_unique<TDataConnectionTable>());
  conn->SetWebQueryProperties(std::move(props));
  web->Add(std::move(conn));
  EXPECT_NE(WriteDataConnections(web.get(), false).find(u"<tables count=\"2\"><x v=\"4\"/><m/></tables>"),
            std::u16string::npos);
}

TEST(DataConnections, EqualityAndHashes) {
  auto a = Plain(1);
  auto b = Plain(1);
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  // Even a part built with nothing but defaults makes the difference against a connection that has
  // none.
  b->SetDbProperties(std::make_unique<TDataConnectionDbProperties>());
  EXPECT_FALSE(a->Equals(b.get())) << "a nil part equals only a nil part";

  // Order counts in a collection.
  auto one = TDataConnections::NewAsInterface();
  auto two = TDataConnections::NewAsInterface();
  one->Add(Plain(1));
  one->Add(Plain(2));
  two->Add(Plain(2));
  two->Add(Plain(1));
  EXPECT_FALSE(one->Equals(*two));
  // Replaces by zero-based index, taking the ids from 2, 1 through 1, 1 to 1, 2. The previous
  // entries are dropped, not shifted.
  two->SetItem(0, Plain(1));
  two->SetItem(1, Plain(2));
  EXPECT_TRUE(one->Equals(*two));
  EXPECT_EQ(one->GetHashCode(), two->GetHashCode());
  two->Delete(0);
  EXPECT_EQ(two->Count(), 1);
  EXPECT_THROW(two->GetItem(1), EArgumentOutOfRangeException);

  TDataConnectionTable named, indexed, missing1, missing2;
  named.Name = u"A";
  indexed.SetIndex(1);
  EXPECT_FALSE(named.Equals(&indexed));
  // Entries with neither name nor index count as equal, so their hash codes have to agree too.
  EXPECT_TRUE(missing1.Equals(&missing2));
  EXPECT_EQ(missing1.GetHashCode(), missing2.GetHashCode());

  TDataConnectionParameter p, q;
  p.SetDoubleValue(0.1);
  // Takes the nearest double above 0.1, the smallest possible step, to show that doubles are
  // compared exactly and without a tolerance.
  q.SetDoubleValue(std::nextafter(0.1, 1.0));
  EXPECT_FALSE(p.Equals(&q));
  q.SetDoubleValue(0.1);
  EXPECT_TRUE(p.Equals(&q));
  q.SetBooleanValue(false);
  EXPECT_FALSE(p.Equals(&q)) << "a present false differs from no value";
  // Equals accepts an object of an unrelated class and answers false instead of raising an error.
  EXPECT_FALSE(p.Equals(&named)) << "another class";
}

}  // namespace
}  // namespace workbook
