/*
 * Checks the table component on SQLite files, using the sqlite3 command-line program as an
 * independent witness. A test typically prepares a file with sqlite3 or through TTable, changes it
 * through TTable, then reads it with sqlite3 or after reopening the data set, so that a value held
 * only in memory cannot pass for a stored one. The files live in a TempDir declared first in its
 * test, which therefore outlives the connection and the tables that use it. A table must likewise
 * be declared after its connection.
 */
#include <gtest/gtest.h>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "tests/platform/data/test_util.h"

using namespace datatest;
using data::TConnection;
using data::TTable;

namespace {

// Clears the parameters first, so a connection can be set up again from nothing. Without `create`
// the CreateDatabase parameter is left out altogether, and a missing file then makes Open fail.
void ConnectSQLite(TConnection& c, const std::string& file, bool create = false) {
  c.Params().Clear();
  c.Params().Add(u"DriverID=SQLite");
  if (create) c.Params().Add(u"CreateDatabase=yes");
  c.Params().Add(U("Database=" + file));
  c.Open();
}

}  // namespace

TEST(SQLite, ListsTablesInTheDatabaseOrder) {
  TempDir tmp;
  const std::string db = tmp / "abc.sdb";
  // B is created before A, so a list sorted by name would fail the check below; the view C has to
  // be listed along with the tables.
  Shell("sqlite3 " + Sh(db) + " 'CREATE TABLE B(x); CREATE TABLE A(y); CREATE VIEW C AS SELECT * FROM A;'");
  TConnection c;
  ConnectSQLite(c, db);
  EXPECT_EQ(c.GetTableNames(), (std::vector<std::u16string>{u"B", u"A", u"C"}));
}

TEST(SQLite, MissingFileIsNotCreatedWithoutCreateDatabase) {
  TempDir tmp;
  const std::string db = tmp / "missing.sdb";
  for (const char16_t* line : {u"CreateDatabase=no", u""}) {
    TConnection c;
    c.Params().Add(u"DriverID=SQLite");
    // An entry with no characters adds no parameter, so the default is tried as well as the
    // explicit "no".
    if (*line) c.Params().Add(line);
    c.Params().Add(U("Database=" + db));
    const std::string msg = ErrorOf([&] { c.Open(); });
    EXPECT_NE(msg.find("does not exist"), std::string::npos) << msg;
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(std::filesystem::exists(db));
  }
  TConnection c;
  // The same path opens once creation is asked for, which shows that the refusals above came from
  // the missing permission to create and not from the path.
  ConnectSQLite(c, db, true);
  EXPECT_TRUE(std::filesystem::exists(db));
}

TEST(SQLite, NotADatabaseFileFails) {
  TempDir tmp;
  const std::string db = tmp / "text.sdb";
  std::ofstream(db) << "this is not a database file, just some text that is long enough to matter\n";
  TConnection c;
  c.Params().Add(u"DriverID=SQLite");
  c.Params().Add(U("Database=" + db));
  const std::string msg = ErrorOf([&] { c.Open(); });
  // The message has to name the file, so that the user can tell which database was refused.
  EXPECT_NE(msg.find("text.sdb"), std::string::npos) << msg;
  EXPECT_FALSE(c.Connected());
}

TEST(SQLite, PostedEditIsSeenBySqlite3) {
  TempDir tmp;
  const std::string db = tmp / "people.sdb";
  Shell("sqlite3 " + Sh(db) +
        " \"CREATE TABLE people(name VARCHAR(20), age INTEGER, born DATE, note TEXT); "
        "INSERT INTO people VALUES('Ann', 30, '1994-05-06', 'n1'); INSERT INTO people VALUES('Bob', 40, "
        "NULL, NULL);\"");
  TConnection c;
  ConnectSQLite(c, db);
  TTable t(&c);
  t.SetTableName(u"people");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName(u"name").DataType(), cds::ftString);
  EXPECT_EQ(t.FieldByName(u"name").Size(), 20);
  EXPECT_EQ(t.FieldByName(u"born").DataType(), cds::ftDate);
  EXPECT_EQ(t.FieldByName(u"age").AsInteger(), 30);
  EXPECT_EQ(t.FieldByName(u"born").AsDateTime(), 34460);  // 1994-05-06
  t.Next();
  t.Edit();
  // Holds a non-ASCII letter and both kinds of quote, so it covers the UTF-8 conversion as well as
  // the quoting of the value.
  t.FieldByName(u"name").SetAsString(u"Bo\u00df's \"x\"");
  t.FieldByName(u"born").SetAsDateTime(45351);  // 2024-02-29
  t.Post();
  t.Append();
  t.FieldByName(u"name").SetAsString(u"Cy");
  t.FieldByName(u"age").SetAsInteger(7);
  t.Post();
  // Bob keeps his age of 40 because the edit set just the name and the date; Cy's missing date
  // prints as nothing after the last bar. The bytes c3 9f are the UTF-8 form of the sharp s.
  EXPECT_EQ(Shell("sqlite3 " + Sh(db) +
                  " \"SELECT name || '|' || ifnull(age,'') || '|' || ifnull(born,'') FROM people\""),
            "Ann|30|1994-05-06\nBo\xc3\x9f's \"x\"|40|2024-02-29\nCy|7|\n");
  // Returns to Ann, the first row, so the deletion hits a record other than the one just posted.
  t.First();
  t.Delete();
  EXPECT_EQ(Shell("sqlite3 " + Sh(db) + " \"SELECT count(*) FROM people WHERE name = 'Ann'\""), "0\n");
  // The data set reads back what it wrote.
  t.Close();
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName(u"name").AsString(), u"Bo\u00df's \"x\"");
  EXPECT_EQ(t.FieldByName(u"born").AsDateTime(), 45351);
}

TEST(SQLite, TableOfTheSeventeenKindsShowsMappedTypes) {
  TempDir tmp;
  const std::string db = tmp / "kinds.sdb";
  TConnection c;
  ConnectSQLite(c, db, true);
  TTable t(&c);
  t.SetTableName(u"kinds");
  const cds::TFieldType kinds[] = {
      cds::ftBlob,       cds::ftBoolean,  cds::ftDate,    cds::ftDateTime, cds::ftFloat,    cds::ftGraphic,
      cds::ftInteger,    cds::ftLargeint, cds::ftMemo,    cds::ftSmallint, cds::ftString,   cds::ftVariant,
      cds::ftWideString, cds::ftWideMemo, cds::ftAutoInc, cds::ftCurrency, cds::ftTimeStamp};
  int i = 0;
  // Fields are named by position, f0 to f16, so a field's index also finds its kind in `kinds`.
  // Just the kinds that take a size get 30, seen below in f10 and f12.
  for (auto k : kinds) t.FieldDefs().Add(U("f" + std::to_string(i++)), k, cds::KindTakesSize(k) ? 30 : 0);
  t.CreateTable(false);
  // The declared type names are what the kinds are read back from, so changing a name here also
  // changes what the reopened table reports.
  EXPECT_EQ(
      Shell("sqlite3 " + Sh(db) + " .schema"),
      "CREATE TABLE IF NOT EXISTS \"kinds\" (\"f0\" BLOB, \"f1\" BOOLEAN, \"f2\" DATE, \"f3\" DATETIME, "
      "\"f4\" DOUBLE, "
      "\"f5\" GRAPHIC, \"f6\" INTEGER, \"f7\" BIGINT, \"f8\" CLOB, \"f9\" SMALLINT, \"f10\" VARCHAR(30), "
      "\"f11\" VARIANT BLOB, \"f12\" NVARCHAR(30), \"f13\" NCLOB, \"f14\" AUTOINC, \"f15\" MONEY, "
      "\"f16\" TIMESTAMP);\n");
  // Reading the layout back gives the same kinds.
  t.FieldDefs().Clear();
  // With the definitions cleared, the field kinds have to come from the file and not from what the
  // test put in.
  t.Open();
  ASSERT_EQ(t.FieldCount(), 17);
  for (int f = 0; f < 17; ++f) EXPECT_EQ(t.Fields(f).DataType(), kinds[f]) << f;
  EXPECT_EQ(t.FieldByName(u"f10").Size(), 30);
  // One record through every kind.
  t.Append();
  t.Fields(0).SetAsBytes({0, 1, 2, 255});
  t.Fields(1).SetAsBoolean(true);
  t.Fields(2).SetAsDateTime(45351);
  // The half day is noon, so a time part lost on the way would show.
  t.Fields(3).SetAsDateTime(45351.5);
  t.Fields(4).SetAsFloat(2.25);
  t.Fields(6).SetAsInteger(-5);
  // 2 to the power 40 does not fit in 32 bits, so a narrowing anywhere on the way would change it.
  t.Fields(7).SetAsInteger(1LL << 40);
  t.Fields(8).SetAsString(u"00123");  // must stay text
  t.Fields(15).SetAsFloat(12.5);
  t.Post();
  t.Close();
  t.Open();
  EXPECT_EQ(t.Fields(0).AsBytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_TRUE(t.Fields(1).AsBoolean());
  EXPECT_EQ(t.Fields(2).AsDateTime(), 45351);
  EXPECT_EQ(t.Fields(3).AsDateTime(), 45351.5);
  EXPECT_EQ(t.Fields(4).AsFloat(), 2.25);
  // This field was never set; it has to come back as null and not as an empty picture.
  EXPECT_TRUE(t.Fields(5).IsNull());
  EXPECT_EQ(t.Fields(6).AsInteger(), -5);
  EXPECT_EQ(t.Fields(7).AsInteger(), 1LL << 40);
  // SQLite gives a column declared CLOB text affinity; with numeric affinity the value would have
  // come back as 123.
  EXPECT_EQ(t.Fields(8).AsString(), u"00123");
  // The currency text shows two decimals, so 12.5 reads "12.50".
  EXPECT_EQ(t.Fields(15).AsString(), u"12.50");
}

TEST(SQLite, HostileTableNameRoundTrips) {
  TempDir tmp;
  const std::string db = tmp / "evil.sdb";
  Shell("sqlite3 " + Sh(db) + " 'CREATE TABLE a(v); INSERT INTO a VALUES(1);'");
  const std::u16string evil = u"x\"; DROP TABLE a; --";
  TConnection c;
  ConnectSQLite(c, db);
  TTable t(&c);
  t.SetTableName(evil);
  // The field name carries a double quote too, so column names have to be quoted with the same
  // care as the table name.
  t.FieldDefs().Add(u"n\"ame", cds::ftString, 10);
  t.CreateTable(false);
  t.Open();
  t.Append();
  t.Fields(0).SetAsString(u"v'; --");
  t.Post();
  t.Close();
  EXPECT_EQ(c.GetTableNames(), (std::vector<std::u16string>{u"a", evil}));
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.Fields(0).AsString(), u"v'; --");
  // Table "a" still holds its row, so the name was taken as one identifier and its DROP TABLE did
  // not run.
  EXPECT_EQ(Shell("sqlite3 " + Sh(db) + " 'SELECT v FROM a'"), "1\n");
  // Recreating drops the old table first.
  t.Close();
  t.CreateTable(true);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(Shell("sqlite3 " + Sh(db) + " 'SELECT v FROM a'"), "1\n");
}

TEST(SQLite, FilterAndIndexFieldNames) {
  TempDir tmp;
  const std::string db = tmp / "f.sdb";
  Shell("sqlite3 " + Sh(db) +
        " \"CREATE TABLE t(city VARCHAR(10), name VARCHAR(10), qty INTEGER); "
        "INSERT INTO t VALUES('Oslo','Bob',5),('Bonn','Ann',1),('Oslo','Al',9),(NULL,'Zed',3);\"");
  TConnection c;
  ConnectSQLite(c, db);
  TTable t(&c);
  t.SetTableName(u"t");
  // The null city sorts first (Zed), then Bonn (Ann), then Oslo, where the second field puts Al
  // before Bob.
  t.SetIndexFieldNames(u"city;name");
  t.Open();
  std::vector<std::u16string> names;
  for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName(u"name").AsString());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Zed", u"Ann", u"Al", u"Bob"}));
  // Both Oslo rows pass, with quantities 9 and 5, and keep the index order. The brackets quote a
  // field name.
  t.SetFilter(u"[city] = 'Oslo' AND qty > 4");
  t.SetFiltered(true);
  names.clear();
  for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName(u"name").AsString());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Al", u"Bob"}));
  EXPECT_EQ(t.RecordCount(), 2);
  // A filter value that looks like SQL stays a value.
  t.SetFilter(u"name = 'x'' OR 1=1 --'");
  // The doubled quote stands for one quote inside the literal, so no name matches; if the text got
  // out of the literal, 1=1 would let all four rows through.
  EXPECT_EQ(t.RecordCount(), 0);
  // An unknown field is refused and the filter in force stays.
  EXPECT_NE(ErrorOf([&] { t.SetFilter(u"[nope] = 1"); }).find("Field 'nope' not found"), std::string::npos);
  EXPECT_EQ(t.Filter(), u"name = 'x'' OR 1=1 --'");
  EXPECT_EQ(t.RecordCount(), 0);
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_NE(ErrorOf([&] { t.SetIndexFieldNames(u"nope"); }).find("Field 'nope' not found"),
            std::string::npos);
}

// A SQLite file the user may not write (mode 0444, also when the tests run as root) opens read-only:
// a change is refused in plain words and the file keeps its rows.
TEST(SQLite, ReadOnlyFileRefusesChangesInPlainWords) {
  TempDir tmp;
  const std::string db = tmp / "locked.sdb";
  Shell("sqlite3 " + Sh(db) + " \"CREATE TABLE t(name VARCHAR(20)); INSERT INTO t VALUES('Ann');\"");
  // The mode is changed after the row is in place and before the connection opens, since the file
  // has to be unwritable when it is opened.
  Shell("chmod 0444 " + Sh(db));
  TConnection c;
  ConnectSQLite(c, db);
  EXPECT_TRUE(c.ReadOnly());
  TTable t(&c);
  t.SetTableName(u"t");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  // The refusal comes from Edit itself, before the user has typed a change that could not be
  // saved.
  EXPECT_EQ(ErrorOf([&] { t.Edit(); }),
            "The database file " + db + " is read-only: the change was not saved.");
  EXPECT_EQ(t.FieldByName(u"name").AsString(), u"Ann");
  EXPECT_EQ(Shell("sqlite3 " + Sh(db) + " \"SELECT name FROM t\""), "Ann\n");
  Shell("chmod 0644 " + Sh(db));
}

// A view without a key finds its records by their values: an edit or a deletion of one of two rows
// with the same values is refused and changes nothing (it would change both).
TEST(SQLite, RecordFoundByValuesChangesOneRowOrNone) {
  TempDir tmp;
  const std::string db = tmp / "twins.sdb";
  // The triggers make the view editable and match on values, so an update or deletion of ('x', 1)
  // reaches both twins in t.
  Shell("sqlite3 " + Sh(db) +
        " \"CREATE TABLE t(a TEXT, b INTEGER); INSERT INTO t VALUES('x', 1), ('x', 1), ('y', 2); "
        "CREATE VIEW v AS SELECT a, b FROM t; "
        "CREATE TRIGGER vu INSTEAD OF UPDATE ON v BEGIN UPDATE t SET a = NEW.a, b = NEW.b "
        "WHERE a = OLD.a AND b = OLD.b; END; "
        "CREATE TRIGGER vd INSTEAD OF DELETE ON v BEGIN DELETE FROM t WHERE a = OLD.a AND b = OLD.b; END;\"");
  TConnection c;
  ConnectSQLite(c, db);
  TTable t(&c);
  t.SetTableName(u"v");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 3);
  // Reads the base table, joining each row's two values: ('x', 1) becomes "x1".
  const std::string all = "sqlite3 " + Sh(db) + " \"SELECT group_concat(a || b, ',') FROM t\"";
  struct TCase {
    const char* Name;
    std::function<void()> Change;
  };
  const TCase cases[] = {
      {"edit",
       [&] {
         t.First();
         t.Edit();
         t.FieldByName(u"a").SetAsString(u"z");
         t.Post();
       }},
      {"delete",
       [&] {
         t.First();
         t.Delete();
       }},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::string msg = ErrorOf(k.Change);
    EXPECT_NE(msg.find("cannot be told apart"), std::string::npos) << msg;
    EXPECT_EQ(Shell(all), "x1,x1,y2\n");
    // A refused Post can leave the data set in edit state; cancelling gives the next case a clean
    // start from browsing.
    if (t.State() != cds::dsBrowse) t.Cancel();
  }
}
