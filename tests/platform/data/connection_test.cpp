/*
 * Tests what lies beneath the tables: parameter lines, quoting of identifiers, the mapping between
 * field kinds and column types, the stored database password, and how a connection opens, refuses
 * and closes. Quoting and mapping are plain functions, checked with lists of cases and no
 * database. The connections that do open use SQLite files in a temporary folder, so no database
 * server is needed. Parameter lines and connection are tied together: changing the lines closes a
 * live connection, and Open must be called again to use the new ones.
 */
#include "platform/data/connection.h"

#include <gtest/gtest.h>

#include "platform/data/backend.h"
#include "platform/data/params.h"
#include "platform/data/settings.h"
#include "tests/platform/data/test_util.h"

using namespace datatest;
using data::TBackend;
using data::TConnection;

TEST(ConnectionParams, LaterLineReplacesEarlierAndBlanksAroundKeysAreIgnored) {
  data::TConnectionParams p;
  p.Add(u"DriverID=ODBC");
  p.Add(u"Database=/a/b.dbf");
  // Only the first equals sign parts key from value, so the value keeps its own, and the blanks
  // around that first sign are dropped.
  p.Add(u"ODBCAdvanced = CollatingSequence=ASCII;DefaultDir=/a");
  // Keys are compared without regard to case, so this replaces the path given above: five lines
  // added, a count of 4.
  p.Add(u"database=/a");
  p.Add(u"Password=secret");
  EXPECT_EQ(p.Value(u"Database"), u"/a");
  EXPECT_EQ(p.Value(u"ODBCAdvanced"), u"CollatingSequence=ASCII;DefaultDir=/a");
  EXPECT_EQ(p.Value(u"Server"), u"");
  EXPECT_EQ(p.Count(), 4);
  const auto shown = p.DisplayLines();
  // The line itself must stay visible with its value masked, hence one check that the clear text
  // is gone and one that the stars are there.
  EXPECT_EQ(std::find(shown.begin(), shown.end(), u"Password=secret"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), u"Password=*****"), shown.end());
}

TEST(Identifiers, QuotedPerBackendOrRefused) {
  struct Case {
    // The quote character of the backend is doubled inside a name: a`b becomes `a``b` for MySQL,
    // where a double quote passes unchanged. Firebird names are measured in UTF-8 bytes, so 16
    // two-byte letters are refused just as 32 plain ones are. The name with a zero character is
    // built with an explicit length, since the literal alone would end at the zero.
    TBackend backend;
    std::u16string name, quoted;  // empty quoted: refused
  } cases[] = {
      {TBackend::SQLite, u"x\"; DROP TABLE a; --", u"\"x\"\"; DROP TABLE a; --\""},
      {TBackend::Firebird, u"x\"; DROP TABLE a; --", u"\"x\"\"; DROP TABLE a; --\""},
      {TBackend::MySQL, u"x\"; DROP TABLE a; --", u"`x\"; DROP TABLE a; --`"},
      {TBackend::MySQL, u"a`b", u"`a``b`"},
      {TBackend::Access, u"Ums\u00e4tze", u"[Ums\u00e4tze]"},
      {TBackend::Access, u"a]; DROP", u""},
      {TBackend::SQLite, u"", u""},
      {TBackend::SQLite, u"a\nb", u""},
      {TBackend::SQLite, std::u16string(u"a\0b", 3), u""},
      {TBackend::Firebird, std::u16string(32, u'a'), u""},
      {TBackend::Firebird, std::u16string(16, u'\u00e4'), u""},  // 32 bytes in UTF-8
      {TBackend::Firebird, u"trailing ", u""},
      {TBackend::MySQL, std::u16string(65, u'a'), u""},
      {TBackend::MySQL, u"emoji\U0001F600", u""},
  };
  for (const auto& c : cases) {
    // Empty can stand for a refusal because a quoted name has at least its two quote characters.
    if (c.quoted.empty()) {
      EXPECT_THROW(data::QuoteIdentifier(c.backend, c.name), cds::EDatabaseError) << U8(c.name);
    } else {
      EXPECT_EQ(data::QuoteIdentifier(c.backend, c.name), c.quoted);
    }
  }
}

TEST(FieldKindMapping, EveryKindReadsBackFromItsColumnType) {
  const cds::TFieldType kinds[] = {
      cds::ftBlob,       cds::ftBoolean,  cds::ftDate,    cds::ftDateTime, cds::ftFloat,    cds::ftGraphic,
      cds::ftInteger,    cds::ftLargeint, cds::ftMemo,    cds::ftSmallint, cds::ftString,   cds::ftVariant,
      cds::ftWideString, cds::ftWideMemo, cds::ftAutoInc, cds::ftCurrency, cds::ftTimeStamp};
  // Firebird and MySQL have fewer column types than there are kinds: these read back as a neighbour.
  auto expected = [](TBackend b, cds::TFieldType k) {
    if (b == TBackend::SQLite) return k;
    // Reached only for Firebird and MySQL, since SQLite has returned above with the kind
    // unchanged.
    if (k == cds::ftAutoInc) return cds::ftInteger;
    if (k == cds::ftVariant) return cds::ftMemo;
    if (b == TBackend::Firebird && k == cds::ftGraphic) return cds::ftBlob;
    if (b == TBackend::Firebird && k == cds::ftTimeStamp) return cds::ftDateTime;
    return k;
  };
  for (TBackend b : {TBackend::SQLite, TBackend::Firebird, TBackend::MySQL}) {
    for (auto k : kinds) {
      // Starts at a value that is no valid size, so a size that was never filled in shows up in
      // the check for 40.
      int size = -1;
      const std::u16string type = data::ColumnTypeOf(b, k, 40);
      EXPECT_EQ(data::FieldKindOfColumnType(b, type, &size), expected(b, k))
          << U8(data::BackendName(b)) << " " << U8(type);
      // The size 40 is passed for every kind, but only kinds that take one must give it back from
      // the type text.
      if (cds::KindTakesSize(k)) {
        EXPECT_EQ(size, 40) << U8(type);
      }
    }
    EXPECT_THROW(data::ColumnTypeOf(b, cds::ftUnknown, 0), cds::EDatabaseError);
  }
  // Column types written by other programs.
  struct Foreign {
    // These types go one way only, from text to kind. The length matters in some: varchar(12) is a
    // string where TEXT is a memo, and tinyint(1) is read as a boolean. An empty type is a case of
    // its own, as SQLite allows columns declared without one.
    TBackend backend;
    const char16_t* type;
    cds::TFieldType kind;
  } foreign[] = {
      {TBackend::SQLite, u"TEXT", cds::ftWideMemo},
      {TBackend::SQLite, u"varchar(12)", cds::ftString},
      {TBackend::SQLite, u"", cds::ftVariant},
      {TBackend::SQLite, u"REAL", cds::ftFloat},
      {TBackend::MySQL, u"tinyint(1)", cds::ftBoolean},
      {TBackend::MySQL, u"int(11)", cds::ftInteger},
      {TBackend::Firebird, u"NUMERIC(15,2)", cds::ftFloat},
      {TBackend::Firebird, u"CHAR(3)", cds::ftString},
  };
  for (const auto& f : foreign)
    EXPECT_EQ(data::FieldKindOfColumnType(f.backend, f.type), f.kind) << U8(f.type);
}

TEST(Connection, UnsupportedDriversAreRefusedNamingTheFileType) {
  struct Case {
    std::vector<std::u16string> lines;
    std::string message;
  } cases[] = {
      {{u"DriverID=ODBC", u"ODBCAdvanced=Provider=MSDASQL.1;Driver={Microsoft Paradox Driver (*.db )}",
        u"Database=/tmp/x.db", u"Database=/tmp"},
       "Paradox tables (.DB)"},
      {{u"BaseDriverID=MSSQL", u"Database=/tmp/x.mfd"}, ".MFD"},
      {{u"Database=/tmp/notes.txt"}, ".TXT"},
      {{u"DriverID=ODBC", u"ODBCDriver={Some Other Driver}", u"Database=/tmp/y.xyz"}, "Some Other Driver"},
  };
  // In the first case the folder replaces the path to x.db, yet the message must still speak of
  // Paradox tables, which the driver in ODBCAdvanced names. In the last case the message has to
  // name the ODBC driver.
  for (const auto& c : cases) {
    TConnection conn;
    for (const auto& l : c.lines) conn.Params().Add(l);
    const std::string msg = ErrorOf([&] { conn.Open(); });
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    EXPECT_FALSE(conn.Connected());
  }
}

TEST(Connection, VendorLibIsKeptButNotLoaded) {
  TempDir tmp;
  TConnection c;
  c.SetVendorLib(U(tmp / "LibMySql.Dll"));
  c.Params().Add(u"DriverID=SQLite");
  c.Params().Add(u"VendorLib=/nonexistent/fbclient.dll");
  // The database file does not exist yet in the new folder; this line lets Open create it.
  c.Params().Add(u"CreateDatabase=yes");
  c.Params().Add(U("Database=" + (tmp / "v.sdb")));
  c.Open();  // the named libraries do not exist; the system ones serve
  EXPECT_TRUE(c.Connected());
  // The property keeps the value it was given, and the VendorLib parameter line does not overwrite
  // it.
  EXPECT_EQ(c.VendorLib(), U(tmp / "LibMySql.Dll"));
}

TEST(Settings, SysdbaPasswordIsASettingWithTheBuiltInDefault) {
  TempDir tmp;
  EXPECT_EQ(data::SysdbaPassword(tmp.path()), u"bluegrove");
  EXPECT_FALSE(std::filesystem::exists(tmp / "Database.ini"));  // reading creates nothing
  data::SetSysdbaPassword(tmp.path(), u"s3cret");
  EXPECT_EQ(data::SysdbaPassword(tmp.path()), u"s3cret");
  EXPECT_TRUE(std::filesystem::exists(tmp / "Database.ini"));
  // The file holds the password in clear: its owner alone may read it, also after it was wider.
  EXPECT_EQ(std::filesystem::status(tmp / "Database.ini").permissions(), std::filesystem::perms(0600));
  // A mode given when a file is created does nothing to one that already exists, so the second
  // write must narrow the permissions itself.
  std::filesystem::permissions(tmp / "Database.ini", std::filesystem::perms(0644));
  data::SetSysdbaPassword(tmp.path(), u"other");
  EXPECT_EQ(std::filesystem::status(tmp / "Database.ini").permissions(), std::filesystem::perms(0600));
}

TEST(Connection, ChangingTheLinesOfALiveConnectionClosesIt) {
  TempDir tmp;
  TConnection c;
  c.Params().Add(u"DriverID=SQLite");
  c.Params().Add(u"CreateDatabase=yes");
  c.Params().Add(U("Database=" + (tmp / "one.sdb")));
  c.Open();
  ASSERT_TRUE(c.Connected());
  // The connection closes at the change, not at the next Open, so it cannot go on using one.sdb
  // while its lines name two.sdb.
  c.Params().Add(U("Database=" + (tmp / "two.sdb")));
  EXPECT_FALSE(c.Connected());
  c.Open();
  // The new file shows that Open read the lines again; the driver and CreateDatabase lines were
  // still in force.
  EXPECT_TRUE(std::filesystem::exists(tmp / "two.sdb"));
  c.Params().Clear();
  EXPECT_FALSE(c.Connected());
}
