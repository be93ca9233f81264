/*
 * Runs TConnection and TTable against a live MariaDB server and checks what comes back through
 * fresh reads. The fixture picks a random database stem in SetUp, Connect turns it into the
 * connection parameters, and TearDown drops that database with the command-line client, so the
 * tests share no tables. A test must pass create as true on its first Connect, because the
 * database does not exist until then.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "tests/platform/data/test_util.h"
#include "tests/support/ci_required.h"

using namespace datatest;
using data::TConnection;
using data::TTable;

// Against the server that tests/services/start-mariadb.sh starts.
class MariaDB : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ServiceStarted("mariadb.env"))
      TESS_SKIP_UNLESS_CI("the MariaDB test server is not running (tests/services)");
    std::random_device rd;
    stem_ = "tess_" + std::to_string(rd() % 1000000000u);
  }
  void TearDown() override {
    // Google Test calls TearDown even after a skipped SetUp; an empty stem means no database was
    // named, so there is nothing to drop.
    if (stem_.empty() || !ServiceStarted("mariadb.env")) return;
    Shell("mariadb --no-defaults -h127.0.0.1 -P" + ServiceValue("mariadb", "PORT") + " -u" +
          ServiceValue("mariadb", "USER") + " -p" + Sh(ServiceValue("mariadb", "PASSWORD")) + " -e " +
          Sh("DROP DATABASE IF EXISTS " + stem_) + " 2>/dev/null");
  }
  // The lines of a ".MYD" file: the "file" names the database by its stem.
  void Connect(TConnection& c, bool create) {
    c.Params().Clear();
    c.Params().Add(u"BaseDriverID=MySQL");
    c.Params().Add(u"DriverID=MySQL");
    c.Params().Add(u"Server=localhost");
    c.Params().Add(U("Port=" + ServiceValue("mariadb", "PORT")));
    c.Params().Add(U("User_Name=" + ServiceValue("mariadb", "USER")));
    c.Params().Add(U("Password=" + ServiceValue("mariadb", "PASSWORD")));
    if (create) c.Params().Add(u"CreateDatabase=yes");
    // The folder and extension are not part of the database name: with stem_ "tess_42" the
    // parameter ends in "tess_42.MYD" and TearDown drops "tess_42".
    c.Params().Add(U("Database=/home/user/data/" + stem_ + ".MYD"));
    c.Open();
  }
  std::string stem_;
};

TEST_F(MariaDB, CreateListAppendAndReadBack) {
  {
    TConnection c;
    Connect(c, true);
    TTable t(&c);
    t.SetTableName(u"People");
    t.FieldDefs().Add(u"Name", cds::ftString, 30);
    t.FieldDefs().Add(u"Age", cds::ftInteger);
    t.FieldDefs().Add(u"Born", cds::ftDate);
    t.FieldDefs().Add(u"Ok", cds::ftBoolean);
    t.FieldDefs().Add(u"Note", cds::ftMemo);
    t.CreateTable(false);
    t.Open();
    t.Append();
    t.FieldByName(u"Name").SetAsString(u"Z\u00f6e `x` 'y'");
    t.FieldByName(u"Age").SetAsInteger(31);
    // Day 36525 counted from 1899-12-30 is 1999-12-31.
    t.FieldByName(u"Born").SetAsDateTime(36525);
    t.FieldByName(u"Ok").SetAsBoolean(true);
    t.FieldByName(u"Note").SetAsString(u"line1\nline2");
    t.Post();
    t.Append();
    t.FieldByName(u"Name").SetAsString(u"Al");
    t.Post();
    // Back to the first record, so the edit updates a row already stored instead of the one just
    // appended.
    t.First();
    t.Edit();
    t.FieldByName(u"Age").SetAsInteger(32);
    t.Post();
  }
  TConnection c;
  Connect(c, false);
  EXPECT_EQ(c.GetTableNames(), (std::vector<std::u16string>{u"People"}));
  TTable t(&c);
  t.SetTableName(u"People");
  // Sorting by Name puts "Al" before the other record, the reverse of the order in which they were
  // appended.
  t.SetIndexFieldNames(u"Name");
  t.Open();
  EXPECT_EQ(t.FieldByName(u"Ok").DataType(), cds::ftBoolean);
  EXPECT_EQ(t.FieldByName(u"Born").DataType(), cds::ftDate);
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName(u"Name").AsString(), u"Al");
  EXPECT_TRUE(t.FieldByName(u"Age").IsNull());
  t.Next();
  EXPECT_EQ(t.FieldByName(u"Name").AsString(), u"Z\u00f6e `x` 'y'");
  EXPECT_EQ(t.FieldByName(u"Age").AsInteger(), 32);
  EXPECT_EQ(t.FieldByName(u"Born").AsDateTime(), 36525);
  EXPECT_TRUE(t.FieldByName(u"Ok").AsBoolean());
  EXPECT_EQ(t.FieldByName(u"Note").AsString(), u"line1\nline2");
}

TEST_F(MariaDB, HostileTableNameRoundTrips) {
  TConnection c;
  Connect(c, true);
  TTable a(&c), t(&c);
  CreateBesideHostileTable(a, t, true);
  const auto names = c.GetTableNames();
  EXPECT_NE(std::find(names.begin(), names.end(), kHostileTableName), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), u"a"), names.end());
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);
  // Table "a" still opens with its one field, so the DROP TABLE inside the other table's name was
  // not run as SQL.
  a.Open();
  EXPECT_EQ(a.FieldCount(), 1);
}

TEST_F(MariaDB, MissingDatabaseWithoutCreateFails) {
  TConnection c;
  const std::string msg = ErrorOf([&] { Connect(c, false); });
  EXPECT_NE(msg.find("Unknown database"), std::string::npos) << msg;
  EXPECT_FALSE(c.Connected());
}

TEST_F(MariaDB, EditsReachTheRightRecordAmongLookAlikes) {
  TConnection c;
  Connect(c, true);
  TTable t(&c);
  CreateTwins(t);
  // Record numbers start at 1, so this is "second"; the three records differ in their memo alone,
  // and an update matched on Name would hit them all.
  t.SetRecNo(2);
  t.Edit();
  t.Fields(1).SetAsString(u"second, edited");
  t.Post();
  t.SetRecNo(3);
  t.Delete();
  t.Close();
  t.SetIndexFieldNames(u"Note");
  t.Open();
  EXPECT_EQ(Notes(t), (std::vector<std::u16string>{u"first", u"second, edited"}));
}
