/*
 * Runs the connection and table classes against Firebird, first with embedded database files in a
 * temporary directory and then, in the FirebirdServer fixture, through a running server. Each test
 * fills the connection's parameter lines, opens it, creates a table from field definitions and
 * works on records through the table. Results are read back after closing and reopening, so that
 * they come from the database and not from records still in memory. The failure tests also check
 * that the connection stays closed or that no database file was left behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "tests/platform/data/test_util.h"
#include "tests/support/ci_required.h"

using namespace datatest;
using data::TConnection;
using data::TTable;

namespace {

// The lines the windows use for a new ".FDB" file, without a server.
void ConnectEmbedded(TConnection& c, const std::string& file, bool create) {
  // Starts from an empty list, so lines from an earlier use of the connection cannot mix with
  // these.
  c.Params().Clear();
  c.Params().Add(u"DriverID=FB");
  c.Params().Add(u"BaseDriverID=IB");
  c.Params().Add(u"User_Name=sysdba");
  c.Params().Add(u"Password=bluegrove");
  c.Params().Add(create ? u"CreateDatabase=yes" : u"CreateDatabase=no");
  c.Params().Add(U("Database=" + file));
  c.Open();
}

}  // namespace

TEST(Firebird, EmbeddedCreateFillListAndReadBack) {
  TempDir tmp;
  const std::string db = tmp / "shop.fdb";
  {
    // The inner scope ends the first connection before the file is opened again. The table is
    // declared after the connection and so is destroyed before it, which matters because it holds
    // a pointer to it.
    TConnection c;
    ConnectEmbedded(c, db, true);
    ASSERT_TRUE(std::filesystem::exists(db));
    EXPECT_TRUE(c.GetTableNames().empty());
    TTable t(&c);
    // Mixed case on purpose: Firebird folds unquoted names to upper case, so getting "Items" back
    // below shows that the case was kept.
    t.SetTableName(u"Items");
    t.FieldDefs().Add(u"Name", cds::ftString, 20);
    t.FieldDefs().Add(u"Wide", cds::ftWideString, 10);
    t.FieldDefs().Add(u"Qty", cds::ftInteger);
    t.FieldDefs().Add(u"Price", cds::ftCurrency);
    t.FieldDefs().Add(u"Day", cds::ftDate);
    t.FieldDefs().Add(u"At", cds::ftDateTime);
    t.FieldDefs().Add(u"Ok", cds::ftBoolean);
    t.FieldDefs().Add(u"Note", cds::ftMemo);
    t.FieldDefs().Add(u"Pic", cds::ftBlob);
    t.CreateTable(false);
    t.Open();
    struct Row {
      const char16_t* name;
      int qty;
      double price;
    } rows[] = {{u"tea", 3, 2.5}, {u"caf\u00e9", -1, 0.1}, {u"x\"'y", 0, 12345.6789}};
    // The three rows cover plain text, an accented letter and quote characters. Ok is true for tea
    // alone, the one row with a positive quantity, and the zero byte inside Pic would expose a
    // blob cut off at the first zero.
    for (const auto& r : rows) {
      t.Append();
      t.FieldByName(u"Name").SetAsString(r.name);
      t.FieldByName(u"Wide").SetAsString(u"\u00fc\u4e2d");
      t.FieldByName(u"Qty").SetAsInteger(r.qty);
      t.FieldByName(u"Price").SetAsFloat(r.price);
      t.FieldByName(u"Day").SetAsDateTime(45351);
      t.FieldByName(u"At").SetAsDateTime(45351.75);
      t.FieldByName(u"Ok").SetAsBoolean(r.qty > 0);
      t.FieldByName(u"Note").SetAsString(u"memo of " + std::u16string(r.name));
      t.FieldByName(u"Pic").SetAsBytes({1, 0, 2});
      t.Post();
    }
    // Edit the second record and delete the first through the data set.
    t.SetRecNo(2);
    // Record 2 is the café row, whose quantity goes from -1 to 42. Deleting the first record then
    // removes tea, which leaves two rows.
    t.Edit();
    t.FieldByName(u"Qty").SetAsInteger(42);
    t.Post();
    t.First();
    t.Delete();
  }
  TConnection c;
  ConnectEmbedded(c, db, false);
  EXPECT_EQ(c.GetTableNames(), (std::vector<std::u16string>{u"Items"}));
  TTable t(&c);
  t.SetTableName(u"Items");
  // Ordering by Qty puts the quoted name (0) ahead of café (42), so the checks below do not depend
  // on the order in which the rows were stored.
  t.SetIndexFieldNames(u"Qty");
  t.Open();
  // This table object was given no field definitions, so the types must come from the database:
  // text and wide text, or currency and plain numbers, have to remain distinguishable there.
  EXPECT_EQ(t.FieldByName(u"Name").DataType(), cds::ftString);
  EXPECT_EQ(t.FieldByName(u"Wide").DataType(), cds::ftWideString);
  EXPECT_EQ(t.FieldByName(u"Price").DataType(), cds::ftCurrency);
  EXPECT_EQ(t.FieldByName(u"Note").DataType(), cds::ftMemo);
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName(u"Name").AsString(), u"x\"'y");
  EXPECT_EQ(t.FieldByName(u"Price").AsFloat(), 12345.6789);
  EXPECT_FALSE(t.FieldByName(u"Ok").AsBoolean());
  t.Next();
  EXPECT_EQ(t.FieldByName(u"Name").AsString(), u"caf\u00e9");
  EXPECT_EQ(t.FieldByName(u"Wide").AsString(), u"\u00fc\u4e2d");
  EXPECT_EQ(t.FieldByName(u"Qty").AsInteger(), 42);
  EXPECT_EQ(t.FieldByName(u"Day").AsDateTime(), 45351);
  EXPECT_EQ(t.FieldByName(u"At").AsDateTime(), 45351.75);
  EXPECT_EQ(t.FieldByName(u"Note").AsString(), u"memo of caf\u00e9");
  EXPECT_EQ(t.FieldByName(u"Pic").AsBytes(), (std::vector<uint8_t>{1, 0, 2}));
}

TEST(Firebird, HostileTableNameRoundTrips) {
  TempDir tmp;
  const std::string db = tmp / "evil.fdb";
  TConnection c;
  ConnectEmbedded(c, db, true);
  TTable a(&c), t(&c);
  CreateBesideHostileTable(a, t, false);
  // Both tables are listed under their exact names, and table a still has its single column
  // further down: the odd name was taken as a name and did not act as SQL.
  EXPECT_EQ(c.GetTableNames(), (std::vector<std::u16string>{u"a", kHostileTableName}));
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.Fields(0).AsString(), u"ok");
  a.Open();
  EXPECT_EQ(a.FieldCount(), 1);
  // Longer than Firebird can hold: refused before any SQL is made.
  TTable longName(&c);
  // This name has 40 characters, over the limit of 31 bytes.
  longName.SetTableName(u"a_name_that_is_far_too_long_for_firebird");
  longName.FieldDefs().Add(u"v", cds::ftInteger);
  EXPECT_NE(ErrorOf([&] { longName.CreateTable(false); }).find("at most 31 bytes"), std::string::npos);
}

TEST(Firebird, MissingFileWithoutCreateFails) {
  TempDir tmp;
  TConnection c;
  // Any error will do here; what matters is that opening with CreateDatabase=no neither connects
  // nor leaves a new file.
  EXPECT_NE(ErrorOf([&] { ConnectEmbedded(c, tmp / "none.fdb", false); }), "(no error)");
  EXPECT_FALSE(c.Connected());
  EXPECT_FALSE(std::filesystem::exists(tmp / "none.fdb"));
}

// Against the server that tests/services/start-firebird.sh starts.
class FirebirdServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ServiceStarted("firebird.env"))
      TESS_SKIP_UNLESS_CI("the Firebird test server is not running (tests/services)");
    tmp_ = std::make_unique<TempDir>();
  }
  // The Server and Port lines send this through the server, unlike ConnectEmbedded. The password
  // is a parameter so that a test can pass a wrong one, and without create the CreateDatabase line
  // is left out altogether.
  void Connect(TConnection& c, const std::string& file, const std::string& password, bool create) {
    c.Params().Clear();
    c.Params().Add(u"DriverID=FB");
    c.Params().Add(u"BaseDriverID=IB");
    c.Params().Add(U("Server=" + ServiceValue("firebird", "HOST")));
    c.Params().Add(U("Port=" + ServiceValue("firebird", "PORT")));
    c.Params().Add(U("Database=" + file));
    c.Params().Add(U("Password=" + password));
    c.Params().Add(U("User_Name=" + ServiceValue("firebird", "USER")));
    if (create) c.Params().Add(u"CreateDatabase=yes");
    c.Open();
  }
  std::unique_ptr<TempDir> tmp_;
};

TEST_F(FirebirdServer, CreatesAndReadsThroughTheServer) {
  // The server is handed this path, so it must be able to reach the test's temporary directory.
  const std::string db = *tmp_ / "srv.fdb";
  TConnection c;
  Connect(c, db, ServiceValue("firebird", "PASSWORD"), true);
  TTable t(&c);
  t.SetTableName(u"T");
  t.FieldDefs().Add(u"s", cds::ftString, 10);
  t.CreateTable(false);
  t.Open();
  t.Append();
  t.Fields(0).SetAsString(u"served");
  t.Post();
  t.Close();
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.Fields(0).AsString(), u"served");
}

TEST_F(FirebirdServer, WrongPasswordFailsWithTheServersMessage) {
  const std::string db = *tmp_ / "pw.fdb";
  {
    // Creates the database with the right password first, so that the failure below comes from the
    // password and not from a missing file.
    TConnection c;
    Connect(c, db, ServiceValue("firebird", "PASSWORD"), true);
  }
  TConnection c;
  const std::string msg = ErrorOf([&] { Connect(c, db, "not-the-password", false); });
  EXPECT_NE(msg.find("user name and password are not defined"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("not-the-password"), std::string::npos) << msg;  // the password is never shown
  EXPECT_FALSE(c.Connected());
}

TEST(Firebird, InterBaseLinesOpenLocalFilesTheSameWay) {
  TempDir tmp;
  for (const char16_t* driver : {u"DriverID=IB", u"DriverID=IBLite"}) {
    // "DriverID=" is 9 characters long, so the rest gives IB.gdb and IBLite.gdb, a separate file
    // for each driver.
    const std::string db = tmp / (U8(driver).substr(9) + ".gdb");
    TConnection c;
    c.Params().Add(driver);
    c.Params().Add(u"User_Name=sysdba");
    c.Params().Add(u"Password=bluegrove");
    c.Params().Add(u"CharacterSet=utf8");
    c.Params().Add(u"CreateDatabase=yes");
    c.Params().Add(U("Database=" + db));
    c.Open();
    EXPECT_EQ(c.Backend(), data::TBackend::Firebird);
    TTable t(&c);
    t.SetTableName(u"T");
    t.FieldDefs().Add(u"s", cds::ftWideString, 5);
    t.CreateTable(false);
    t.Open();
    t.Append();
    t.Fields(0).SetAsString(u"\u4e2d\u6587");
    t.Post();
    t.Close();
    t.Open();
    EXPECT_EQ(t.Fields(0).AsString(), u"\u4e2d\u6587");
  }
}

TEST(Firebird, BadCharacterSetNameIsRefused) {
  TempDir tmp;
  TConnection c;
  c.Params().Add(u"DriverID=FB");
  // The value carries a second setting behind a semicolon. It must be refused as a character set
  // name before a database is created, hence the check that no file exists.
  c.Params().Add(u"CharacterSet=UTF8;ISC_DPB_SQL_ROLE_NAME=x");
  c.Params().Add(u"CreateDatabase=yes");
  c.Params().Add(U("Database=" + (tmp / "cs.fdb")));
  EXPECT_NE(ErrorOf([&] { c.Open(); }).find("Invalid character set name"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(tmp / "cs.fdb"));
}

TEST(Firebird, EditsReachTheRightRecordAmongLookAlikes) {
  // Two records that differ only in a memo: the edit and the delete must reach the one shown.
  TempDir tmp;
  TConnection c;
  ConnectEmbedded(c, tmp / "twins.fdb", true);
  TTable t(&c);
  CreateTwins(t);
  t.SetRecNo(2);
  t.Edit();
  t.Fields(1).SetAsString(u"second, edited");  // posted with the key returned by the insert
  t.Post();
  t.Close();
  t.Open();  // keys fetched with the records
  // Removing the third record must leave both others in place; a delete that matched on the fields
  // the look-alikes share could take the wrong one.
  t.SetRecNo(3);
  t.Delete();
  t.First();
  t.Edit();
  t.Fields(1).SetAsString(u"first, edited");
  t.Post();
  // Reopened once more so that the notes compared are the stored ones.
  t.Close();
  t.Open();
  EXPECT_EQ(Notes(t), (std::vector<std::u16string>{u"first, edited", u"second, edited"}));
}
