// The client data set's record operations, files and XML packets.
#include "platform/cds/client_dataset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/files.h"

namespace {

using namespace cds;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/cds_test_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<uint8_t> ReadAll(const std::string& path) { return rtl::ReadFileBytes(path); }

// The history layout: an auto-increment key and short strings.
void DefineHistory(TClientDataSet& ds) {
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(u"ID", ftAutoInc);
  ds.FieldDefs().Add(u"FileName", ftString, 50);
  ds.FieldDefs().Add(u"SentRecvd", ftString, 1, true);
  ds.FieldDefs().Add(u"DateCreated", ftString, 25);
}

void AddHistory(TClientDataSet& ds, const char16_t* file, const char16_t* mode, const char16_t* when) {
  ds.Append();
  ds.FieldByName(u"FileName").SetAsString(file);
  ds.FieldByName(u"SentRecvd").SetAsString(mode);
  ds.FieldByName(u"DateCreated").SetAsString(when);
  ds.Post();
}

TEST(CdsDataSet, AppendInsertEditCancelDeleteAndAutoInc) {
  TClientDataSet ds;
  DefineHistory(ds);
  ds.CreateDataSet();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 0);
  AddHistory(ds, u"a.cds", u"S", u"2");
  AddHistory(ds, u"b.cds", u"R", u"1");
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 2);  // assigned on post
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.Changed());

  ds.First();
  ds.Insert();  // before the current (first) record
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName(u"FileName").SetAsString(u"c.cds");
  ds.FieldByName(u"SentRecvd").SetAsString(u"SR");  // cut to the field's size
  ds.Post();
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 3);
  EXPECT_EQ(ds.FieldByName(u"SentRecvd").AsString(), u"S");
  EXPECT_EQ(ds.RecNo(), 1);

  std::vector<std::u16string> names;
  for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName(u"FileName").AsString());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"c.cds", u"a.cds", u"b.cds"}));

  ds.SetRecNo(2);
  ds.Edit();
  ds.FieldByName(u"FileName").SetAsString(u"changed");
  EXPECT_EQ(ds.FieldByName(u"FileName").AsString(), u"changed");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName(u"FileName").AsString(), u"a.cds");

  ds.Edit();
  ds.FieldByName(u"FileName").SetAsString(u"edited");
  ds.Next();  // moving posts the edit
  ds.Prior();
  EXPECT_EQ(ds.FieldByName(u"FileName").AsString(), u"edited");

  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName(u"FileName").AsString(), u"b.cds");  // the next record becomes current
  ds.Last();
  ds.Delete();
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_THROW(ds.Delete(), EDatabaseError);

  // Auto-increment keeps counting after deletes.
  AddHistory(ds, u"d.cds", u"S", u"3");
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 4);
}

TEST(CdsDataSet, ErrorsOfEditing) {
  TClientDataSet ds;
  DefineHistory(ds);
  ds.FieldDefs().Add(u"N", ftSmallint);
  ds.CreateDataSet();
  // Writing outside edit state.
  EXPECT_THROW(ds.FieldByName(u"FileName").SetAsString(u"x"), EDatabaseError);
  // Required field missing: the record stays in insert state.
  ds.Append();
  ds.FieldByName(u"FileName").SetAsString(u"x");
  try {
    ds.Post();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'SentRecvd' must have a value");
  }
  EXPECT_EQ(ds.State(), dsInsert);
  // Values the field cannot take.
  EXPECT_THROW(ds.FieldByName(u"N").SetAsInteger(40000), EDatabaseError);
  EXPECT_THROW(ds.FieldByName(u"N").SetAsString(u"12x"), rtl::EConvertError);
  ds.FieldByName(u"N").SetAsString(u"");  // empty text on a number field is null
  EXPECT_TRUE(ds.FieldByName(u"N").IsNull());
  EXPECT_THROW(ds.FieldByName(u"Nope"), EDatabaseError);
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 0);

  // Edit on an empty data set starts a new record.
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();

  // A kind with no packet type is refused at create, naming the field.
  TClientDataSet v;
  v.FieldDefs().Add(u"Any", ftVariant);
  try {
    v.CreateDataSet();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("'Any'"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Variant"), std::string::npos);
  }
  EXPECT_FALSE(v.Active());
}

TEST(CdsDataSet, HooksLocateAndConversions) {
  TClientDataSet ds;
  ds.FieldDefs().Add(u"Name", ftString, 10);
  ds.FieldDefs().Add(u"Qty", ftInteger);
  ds.FieldDefs().Add(u"Price", ftCurrency);
  ds.FieldDefs().Add(u"Ok", ftBoolean);
  ds.CreateDataSet();
  int newRecords = 0;
  ds.OnNewRecord = [&](TDataSet& d) {
    ++newRecords;
    d.FieldByName(u"Qty").SetAsInteger(1);
  };
  ds.BeforePost = [](TDataSet& d) {
    if (d.FieldByName(u"Name").AsString() == u"bad") throw EDatabaseError("refused");
  };
  for (const char16_t* n : {u"x", u"y", u"bad"}) {
    ds.Append();
    ds.FieldByName(u"Name").SetAsString(n);
    ds.FieldByName(u"Price").SetValue(rtl::Variant::FromString(u"2.5"));
    ds.FieldByName(u"Ok").SetAsString(u"True");
    if (std::u16string(n) == u"bad") {
      EXPECT_THROW(ds.Post(), EDatabaseError);
      ds.Cancel();
    } else {
      ds.Post();
    }
  }
  EXPECT_EQ(newRecords, 3);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName(u"Qty").AsInteger(), 1);
  EXPECT_EQ(ds.FieldByName(u"Price").AsString(), u"2.50");
  EXPECT_EQ(ds.FieldByName(u"Ok").AsString(), u"True");
  EXPECT_EQ(ds.FieldByName(u"Qty").AsString(), u"1");

  EXPECT_TRUE(ds.Locate(u"Name", rtl::Variant::FromString(u"x")));
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_FALSE(ds.Locate(u"Name", rtl::Variant::FromString(u"X")));  // exact
  EXPECT_EQ(ds.RecNo(), 1);                                          // stays put
  EXPECT_TRUE(ds.Locate(u"name", rtl::Variant::FromString(u"y")));
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.Locate(u"Qty", rtl::Variant::FromString(u"1")));
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_THROW(ds.Locate(u"Nope", rtl::Variant::FromInteger(1)), EDatabaseError);
}

TEST(CdsFile, CloseWritesOnlyWhenChangedOrMissing) {
  TempDir dir;
  std::string path = dir.File("History.cds");
  {
    TClientDataSet ds;
    ds.SetFileName(path);
    DefineHistory(ds);
    ds.CreateDataSet();
    ds.Close();  // no file yet: written even without records
    EXPECT_TRUE(rtl::FileExists(path));
  }
  {
    TClientDataSet ds;
    ds.SetFileName(path);
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 4);
    AddHistory(ds, u"a.cds", u"S", u"now");
    ds.Close();  // changed: written
  }
  // Age the file, then open and close without changes: bytes and time stay.
  struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), old), 0);
  std::vector<uint8_t> before = ReadAll(path);
  {
    TClientDataSet ds;
    ds.SetFileName(path);
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(u"FileName").AsString(), u"a.cds");
    // Browsing, ordering and filtering are not changes.
    ds.SetIndexFieldNames(u"DateCreated");
    ds.SetFilter(u"[SentRecvd] = 'S'");
    ds.SetFiltered(true);
    ds.First();
    // A pending edit is discarded by Close.
    ds.Edit();
    ds.FieldByName(u"FileName").SetAsString(u"lost");
    ds.Close();
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(ReadAll(path), before);
}

// The file names the records another reader finds in it while the data set is still open.
std::vector<std::u16string> FileNamesInFile(const std::string& path) {
  TClientDataSet reader;
  reader.SetFileName(path);
  reader.Open();
  std::vector<std::u16string> names;
  for (reader.First(); !reader.Eof(); reader.Next())
    names.push_back(reader.FieldByName(u"FileName").AsString());
  reader.SetFileName({});
  reader.Close();
  return names;
}

// A record posted is in the file at once, not only when the data set closes: a crash loses nothing
// posted. Edits and deletes are written the same way; a bulk change writes when its caller saves.
TEST(CdsFile, EveryPostAndDeleteReachesTheFileAtOnce) {
  TempDir dir;
  const std::string path = dir.File("EMailAddr.cds");
  TClientDataSet ds;
  ds.SetFileName(path);
  DefineHistory(ds);
  ds.CreateDataSet();
  AddHistory(ds, u"a", u"S", u"1");
  EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"a"}));
  AddHistory(ds, u"b", u"S", u"2");
  ds.First();
  ds.Edit();
  ds.FieldByName(u"FileName").SetAsString(u"a2");
  ds.Post();
  EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"a2", u"b"}));
  ds.Delete();
  EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"b"}));
  // A cancelled record never reaches the file.
  ds.Append();
  ds.FieldByName(u"FileName").SetAsString(u"dropped");
  ds.Cancel();
  EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"b"}));
  {
    TBulkChange bulk(ds);
    for (const char16_t* name : {u"c", u"d"}) AddHistory(ds, name, u"R", u"3");
    EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"b"}));
  }
  ds.SaveToFile();
  EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"b", u"c", u"d"}));

  // A write that fails is told by the post; the record stays, and the next write takes it along.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_THROW(AddHistory(ds, u"e", u"S", u"4"), EDatabaseError);
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.State(), dsBrowse);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  AddHistory(ds, u"f", u"S", u"5");
  EXPECT_EQ(FileNamesInFile(path), (std::vector<std::u16string>{u"b", u"c", u"d", u"e", u"f"}));
}

TEST(CdsFile, DestroyingAChangedDataSetWritesItsFile) {
  TempDir dir;
  std::string path = dir.File("EMailAddr.cds");
  {
    TClientDataSet ds;
    ds.SetFileName(path);
    DefineHistory(ds);
    ds.CreateDataSet();
    AddHistory(ds, u"kept", u"S", u"1");
    ds.AddListener([](TDataEvent) { FAIL() << "listener told during destruction"; });
  }
  TClientDataSet back;
  back.SetFileName(path);
  back.Open();
  EXPECT_EQ(back.FieldByName(u"FileName").AsString(), u"kept");
}

TEST(CdsFile, OpenErrorsNameTheFileAndSaveFormsFollowTheName) {
  TempDir dir;
  TClientDataSet ds;
  ds.SetFileName(dir.File("missing.cds"));
  try {
    ds.Open();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.cds"), std::string::npos);
  }
  std::ofstream(dir.File("junk.cds")) << "not a packet at all";
  ds.SetFileName(dir.File("junk.cds"));
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());

  ds.SetFileName(dir.File("out.cds"));
  DefineHistory(ds);
  ds.CreateDataSet();
  AddHistory(ds, u"a", u"S", u"1");
  ds.SaveToFile();
  ds.SaveToFile(dir.File("copy.XML"));
  EXPECT_FALSE(ds.Changed());
  std::vector<uint8_t> bin = ReadAll(dir.File("out.cds"));
  std::vector<uint8_t> xml = ReadAll(dir.File("copy.XML"));
  EXPECT_EQ(bin[0], 0x96);
  EXPECT_EQ(std::string(xml.begin(), xml.begin() + 5), "<?xml");
  // The XML copy opens as a data set with the same record.
  TClientDataSet back;
  back.SetFileName(dir.File("copy.XML"));
  back.Open();
  EXPECT_EQ(back.FieldByName(u"FileName").AsString(), u"a");
  EXPECT_EQ(back.FieldByName(u"ID").AsInteger(), 1);
}

TEST(CdsXml, ReadsTheDocumentedPacketAndEscapes) {
  std::string text =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
      "<DATAPACKET Version=\"2.0\">\n"
      "  <METADATA>\n"
      "    <FIELDS>\n"
      "      <FIELD attrname=\"ID\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>\n"
      "      <FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"30\"/>\n"
      "      <FIELD attrname=\"Price\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>\n"
      "      <FIELD attrname=\"Day\" fieldtype=\"date\"/>\n"
      "      <FIELD attrname=\"At\" fieldtype=\"dateTime\"/>\n"
      "      <FIELD attrname=\"Ok\" fieldtype=\"boolean\"/>\n"
      "      <FIELD attrname=\"Kids\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"X\" "
      "fieldtype=\"i4\"/></FIELDS></FIELD>\n"
      "    </FIELDS>\n"
      "    <PARAMS/>\n"
      "  </METADATA>\n"
      "  <ROWDATA>\n"
      "    <ROW ID=\"1\" Name=\"Ann &amp; &quot;Bo&quot; &lt;&#233;&#x1F600;&gt;\" Price=\"12.5\" "
      "Day=\"20240229\" "
      "At=\"20240229T13:45:30250\" Ok=\"TRUE\"/>\n"
      "    <ROW ID=\"2\" RowState=\"2\" Name=\"deleted\"/>\n"
      "    <ROW ID=\"3\" Name=\"Caf\xC3\xA9\"/>\n"
      "  </ROWDATA>\n"
      "</DATAPACKET>\n";
  TClientDataSet ds;
  ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "doc.xml");
  ASSERT_EQ(ds.FieldCount(), 6);  // the nested field is skipped
  EXPECT_EQ(ds.FieldByName(u"ID").DataType(), ftAutoInc);
  EXPECT_EQ(ds.FieldByName(u"Name").Size(), 30);
  EXPECT_EQ(ds.FieldByName(u"Price").DataType(), ftCurrency);
  ASSERT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName(u"Name").AsString(), u"Ann & \"Bo\" <\u00e9\U0001F600>");
  EXPECT_EQ(ds.FieldByName(u"Price").AsFloat(), 12.5);
  EXPECT_EQ(ds.FieldByName(u"Day").AsDateTime(), 45351.0);
  EXPECT_NEAR(ds.FieldByName(u"At").AsDateTime(), 45351.0 + (13 * 3600 + 45 * 60 + 30.25) / 86400.0, 1e-9);
  EXPECT_TRUE(ds.FieldByName(u"Ok").AsBoolean());
  ds.Next();
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 3);
  EXPECT_EQ(ds.FieldByName(u"Name").AsString(), u"Caf\u00e9");
  EXPECT_TRUE(ds.FieldByName(u"Price").IsNull());

  // Written back, the packet keeps every character (non-ASCII as references) and reads the same.
  std::vector<uint8_t> out = ds.SaveToBytes(true);
  for (uint8_t b : out) ASSERT_LT(b, 0x80);
  TClientDataSet back;
  back.LoadFromBytes(out.data(), out.size(), "back.xml");
  EXPECT_EQ(back.FieldByName(u"Name").AsString(), u"Ann & \"Bo\" <\u00e9\U0001F600>");
  EXPECT_EQ(back.RecordCount(), 2);

  // Every cut of the document fails with the file's name.
  for (size_t cut = 0; cut < text.size(); cut += 7) {
    TClientDataSet t;
    try {
      t.LoadFromBytes(reinterpret_cast<const uint8_t*>(text.data()), cut, "doc.xml");
      ADD_FAILURE() << "no error at cut " << cut;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("'doc.xml'"), std::string::npos) << e.what();
    }
  }
}

TEST(CdsXml, BadValuesAndDeepNestingFail) {
  const char* bad[] = {
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
      "<ROWDATA><ROW A=\"12x\"/></ROWDATA></DATAPACKET>",
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA>"
      "<ROWDATA><ROW A=\"&bogus;\"/></ROWDATA></DATAPACKET>",
      "<OTHER/>",
      "<DATAPACKET></OTHER>",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    TClientDataSet ds;
    EXPECT_THROW(ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text), "bad.xml"),
                 EDatabaseError);
  }
  std::string deep = "<DATAPACKET>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TClientDataSet ds;
  EXPECT_THROW(ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(deep.data()), deep.size(), "deep.xml"),
               EDatabaseError);
}

TEST(CdsDataSet, RecordSizeAndTimeStampKind) {
  TClientDataSet ds;
  ds.FieldDefs().Add(u"I", ftInteger);
  ds.FieldDefs().Add(u"S", ftString, 50);
  ds.FieldDefs().Add(u"B", ftBoolean);
  ds.FieldDefs().Add(u"T", ftTimeStamp);
  ds.CreateDataSet();
  EXPECT_EQ(ds.RecordSize(), (1 + 4) + (1 + 51) + (1 + 2) + (1 + 8));
  // Known dates survive both forms, including one before 1899-12-30 with a time.
  const double dates[] = {0.0, 1.5, -1.25, 45351.75, -693593.0 /* 0001-01-01 */, 2958465.0 /* 9999-12-31 */};
  for (double d : dates) {
    ds.Append();
    ds.FieldByName(u"T").SetAsDateTime(d);
    ds.Post();
  }
  for (bool xml : {false, true}) {
    std::vector<uint8_t> out = ds.SaveToBytes(xml);
    TClientDataSet back;
    back.LoadFromBytes(out.data(), out.size(), "t");
    back.First();
    for (double d : dates) {
      EXPECT_NEAR(back.FieldByName(u"T").AsDateTime(), d, 1e-9) << d << (xml ? " xml" : " binary");
      back.Next();
    }
  }
}

}  // namespace

namespace {

TEST(CdsXml, FieldNamesThatAreNoXmlNamesRoundTrip) {
  const char16_t* names[] = {u"Customer Name", u"a_x1", u"_x0020_", u"Gr\u00f6\u00dfe",
                             u"1st",           u"Qty%", u"Name"};
  TClientDataSet ds;
  for (const char16_t* n : names) ds.FieldDefs().Add(n, ftString, 20);
  ds.CreateDataSet();
  ds.Append();
  for (int i = 0; i < ds.FieldCount(); ++i)
    ds.Fields(i).SetAsString(u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  ds.Post();
  std::vector<uint8_t> xml = ds.SaveToBytes(true);
  TClientDataSet back;
  back.LoadFromBytes(xml.data(), xml.size(), "names.xml");
  ASSERT_EQ(back.FieldCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(back.Fields(i).FieldName(), names[i]);
    EXPECT_EQ(back.Fields(i).AsString(), u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  }
}

}  // namespace

namespace {

TEST(CdsXml, ThousandsOfFieldsOfOneNameEachKeepTheirValue) {
  // A field name met again gets a numbered row attribute name; with thousands of repeats every
  // field still finds its own value, and a row naming attributes no field has reads as empty.
  constexpr int kCount = 6000;
  std::string text = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (int i = 0; i < kCount; ++i) text += "<FIELD attrname=\"A\" fieldtype=\"i4\"/>";
  text += "</FIELDS></METADATA><ROWDATA><ROW A=\"1\" A_x0023_2=\"2\" A_x0023_" + std::to_string(kCount) +
          "=\"9\"/><ROW";
  for (int i = 0; i < kCount; ++i) text += " B" + std::to_string(i) + "=\"5\"";
  text += "/></ROWDATA></DATAPACKET>";
  TClientDataSet ds;
  ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "many.xml");
  ASSERT_EQ(ds.FieldCount(), kCount);
  ASSERT_EQ(ds.RecordCount(), 2);
  ds.First();
  EXPECT_EQ(ds.Fields(0).AsInteger(), 1);
  EXPECT_EQ(ds.Fields(1).AsInteger(), 2);
  EXPECT_TRUE(ds.Fields(2).IsNull());
  EXPECT_EQ(ds.Fields(kCount - 1).AsInteger(), 9);
  ds.Next();
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(ds.Fields(i).IsNull()) << i;
}

}  // namespace

namespace {

TEST(CdsXml, TextsStayAsWrittenAndEightBitBytesReadAsLatin1) {
  // Texts that look like OpenXML escapes, control characters and markup come back as they were.
  const std::u16string texts[] = {u"_x0041_", u"a\u0001b\tc\nd\re\u001f", u"&amp; <b>",
                                  u"\u00e9\U0001F600_x"};
  TClientDataSet ds;
  ds.FieldDefs().Add(u"S", ftWideString, 40);
  ds.CreateDataSet();
  for (const auto& t : texts) {
    ds.Append();
    ds.FieldByName(u"S").SetAsString(t);
    ds.Post();
  }
  std::vector<uint8_t> xml = ds.SaveToBytes(true);
  TClientDataSet back;
  back.LoadFromBytes(xml.data(), xml.size(), "texts.xml");
  ASSERT_EQ(back.RecordCount(), 4);
  back.First();
  for (const auto& t : texts) {
    EXPECT_EQ(back.FieldByName(u"S").AsString(), t);
    back.Next();
  }

  // A packet whose 8-bit text is Latin-1: the field's name and its row attribute meet, and the value
  // is read (UTF-8 beside it still reads as UTF-8).
  const std::string latin1 =
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Gr\xF6\xDF"
      "e\" fieldtype=\"string\"/><FIELD attrname=\"N\" fieldtype=\"string\"/></FIELDS></METADATA>"
      "<ROWDATA><ROW Gr\xF6\xDF"
      "e=\"Caf\xE9\" N=\"\xC3\xA9t\xE9\"/></ROWDATA></DATAPACKET>";
  TClientDataSet l;
  l.LoadFromBytes(reinterpret_cast<const uint8_t*>(latin1.data()), latin1.size(), "latin1.xml");
  ASSERT_EQ(l.FieldCount(), 2);
  EXPECT_EQ(l.Fields(0).FieldName(), u"Gr\u00f6\u00dfe");
  ASSERT_EQ(l.RecordCount(), 1);
  EXPECT_EQ(l.Fields(0).AsString(), u"Caf\u00e9");
  EXPECT_EQ(l.Fields(1).AsString(), u"\u00e9t\u00e9");
}

TEST(CdsXml, MarkupErrorsNameTheFileAndTheByte) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"&bogus;\"/>",
       "Cannot read data packet file 'bad.xml': Invalid XML file. (byte 47)"},
      {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"&#12x;\"/>",
       "Cannot read data packet file 'bad.xml': '12x' is not a valid integer value"},
      {"<DATAPACKET><METADATA></DATAPACKET>",
       "Cannot read data packet file 'bad.xml': a misplaced end tag </DATAPACKET>"},
      {"<DATAPACKET><METADATA>", "Cannot read data packet file 'bad.xml': the file is cut short at byte 22"},
      {"<DATAPACKET><METADATA a=\"1></METADATA></DATAPACKET>",
       "Cannot read data packet file 'bad.xml': Invalid XML file. (byte 51)"},
  };
  for (const auto& c : cases) {
    TClientDataSet ds;
    try {
      ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text), "bad.xml");
      ADD_FAILURE() << c.text;
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

}  // namespace
