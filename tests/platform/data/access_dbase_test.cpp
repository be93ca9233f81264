/*
 * Checks that Access and dBase files can be read through TConnection and TTable, and that changes
 * and damaged or missing files end in the expected errors. ConnectAccess and ConnectDBase fill in
 * the parameter lines and open the connection; a test then names a table, opens it and compares
 * counts, types, values or messages. Row counts of Access tables come from the mdb-export command,
 * which has to be installed. The fixtures are read where they lie, while the test of shared memo
 * blocks builds its own files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "tests/platform/data/test_util.h"

using namespace datatest;
using data::TConnection;
using data::TTable;

namespace {

const std::string kAccess = std::string(TESS_FIXTURES_DIR) + "/real/access/";
const std::string kDbase = std::string(TESS_FIXTURES_DIR) + "/real/dbase";
const std::string kGenerated = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/data";

// Has a marker written after each row and counts the markers instead of the lines, because a text
// value may itself contain line breaks. An export that fails prints no marker and so counts as 0.
int MdbExportCount(const std::string& file, const std::string& table) {
  const std::string out =
      Shell("mdb-export -H -R '@@ROW@@' " + Sh(file) + " " + Sh(table) + " | grep -a -o '@@ROW@@' | wc -l");
  return std::atoi(out.c_str());
}

// Opens an Access file through the connection.
void ConnectAccess(TConnection& c, const std::string& file) {
  c.Params().Add(u"DriverID=MSAcc");
  c.Params().Add(U("Database=" + file));
  c.Open();
}

// The lines the windows add for a ".DBF" file: the ODBC dBase set, then "Database=" the folder.
void ConnectDBase(TConnection& c, const std::string& folder, const std::string& file) {
  c.Params().Clear();
  c.Params().Add(u"DriverID=ODBC");
  c.Params().Add(u"ODBCDriver={Driver do Microsoft dBase (*.dbf)}");
  c.Params().Add(u"DataSource=dBase Files");
  c.Params().Add(
      U("ODBCAdvanced = CollatingSequence=ASCII;DefaultDir=" + folder +
        ";Deleted=0;DriverId=277;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;SafeTransactions=0;"
        "Statistics=0;Threads=3;UserCommitSync=Yes"));
  c.Params().Add(U("Database=" + folder));
  // A later line replaces an earlier one with the same key, so this path to the file is
  // overwritten by the folder on the next line, and the folder is what stands when Open runs.
  c.Params().Add(U("Database=" + folder + "/" + file));
  c.Params().Add(U("Database=" + folder));
  c.Open();
}

}  // namespace

TEST(Access, ListsTablesAndReadsTheRowCountsOfMdbExport) {
  const std::string file = kAccess + "nwind.mdb";
  TConnection c;
  ConnectAccess(c, file);
  EXPECT_TRUE(c.ReadOnly());
  const auto names = c.GetTableNames();
  EXPECT_NE(std::find(names.begin(), names.end(), u"Ums\u00e4tze"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), u"Order Details"), names.end());
  // Keeps the loop below from passing on an empty or shortened list.
  ASSERT_GE(names.size(), 9u);
  for (const auto& name : names) {
    TTable t(&c);
    t.SetTableName(name);
    t.Open();
    EXPECT_EQ(t.RecordCount(), MdbExportCount(file, U8(name))) << U8(name);
  }
}

TEST(Access, ChangesFailWithTheReadOnlyMessage) {
  TConnection c;
  ConnectAccess(c, kAccess + "nwind.mdb");
  TTable t(&c);
  t.SetTableName(u"Shippers");
  t.Open();
  ASSERT_GT(t.RecordCount(), 0);
  const std::string expected = data::kAccessReadOnlyMessage;
  EXPECT_EQ(ErrorOf([&] { t.Edit(); }), expected);
  EXPECT_EQ(ErrorOf([&] { t.Append(); }), expected);
  EXPECT_EQ(ErrorOf([&] { t.Delete(); }), expected);
  TTable n(&c);
  n.SetTableName(u"New");
  // With a field defined, the refusal cannot be a complaint about a table without fields.
  n.FieldDefs().Add(u"a", cds::ftInteger);
  EXPECT_EQ(ErrorOf([&] { n.CreateTable(false); }), expected);
}

TEST(DBase, ReadsEveryValueThroughTheConnection) {
  TConnection c;
  ConnectDBase(c, kGenerated, "memo_db3.dbf");
  TTable t(&c);
  t.SetTableName(u"memo_db3.dbf");
  t.Open();
  ASSERT_EQ(t.FieldCount(), 6);
  EXPECT_EQ(t.Fields(0).DataType(), cds::ftString);
  EXPECT_EQ(t.Fields(1).DataType(), cds::ftInteger);
  EXPECT_EQ(t.Fields(2).DataType(), cds::ftFloat);
  EXPECT_EQ(t.Fields(3).DataType(), cds::ftDate);
  EXPECT_EQ(t.Fields(4).DataType(), cds::ftBoolean);
  EXPECT_EQ(t.Fields(5).DataType(), cds::ftMemo);
  ASSERT_EQ(t.RecordCount(), 3);  // the deleted record is skipped
  std::vector<std::u16string> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::u16string line;
    for (int f = 0; f < 5; ++f) line += t.Fields(f).AsString() + u"|";
    // The memo is cut to ten characters, which keeps a long one from swelling the line.
    rows.push_back(line + t.Fields(5).AsString().substr(0, 10));
  }
  // Nine characters reach just past the decimal point, so the digits of the fraction are not
  // compared here.
  EXPECT_EQ(rows[0].substr(0, 9), u"Zo\u00eb|3|12.");
  // After the loop the table still stands on its last record, so this is the memo of the third
  // one. Its 700 characters are more than a 512-byte dBase III memo block can hold, unlike the
  // short memo read after First.
  EXPECT_EQ(t.FieldByName(u"NOTES").AsString().size(), 700u);
  t.First();
  EXPECT_EQ(t.FieldByName(u"NOTES").AsString(), u"first memo\r\nsecond line");
  // Days count from 1899-12-30, which makes 36525 the date 1999-12-31.
  EXPECT_EQ(t.FieldByName(u"BORN").AsDateTime(), 36525);
  EXPECT_EQ(ErrorOf([&] { t.Edit(); }), std::string(data::kDBaseReadOnlyMessage));
  EXPECT_NE(std::find(c.GetTableNames().begin(), c.GetTableNames().end(), u"memo_db3.dbf"),
            c.GetTableNames().end());
}

TEST(DBase, BadFilesEndWithClearErrors) {
  struct Case {
    std::string folder, file, message;
  } cases[] = {
      {kDbase, "invalid_value.dbf", "field \"BIRTHDATE\""},
      {kDbase, "no_memofile.dbf", "memo file"},
      {kGenerated, "truncated.dbf", "truncated"},
      {kGenerated, "absent.dbf", "absent.dbf"},
      {kGenerated, "../data/memo_db3.dbf", "not a table of the dBase folder"},
  };
  // The last case names a file that other tests read without trouble: the path leaves the folder
  // and comes back to it, and is refused for its form, not for its content.
  for (const auto& c : cases) {
    TConnection conn;
    // This call is outside ErrorOf, so connecting has to succeed even for the absent file; the
    // error is expected from opening the table.
    ConnectDBase(conn, c.folder, c.file);
    TTable t(&conn);
    t.SetTableName(U(c.file));
    const std::string msg = ErrorOf([&] { t.Open(); });
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.file << ": " << msg;
    EXPECT_FALSE(t.Active());
  }
  TConnection conn;
  ConnectDBase(conn, kDbase, "memotest.dbf");
  TTable t(&conn);
  t.SetTableName(u"memotest.dbf");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  t.Last();
  EXPECT_EQ(t.FieldByName(u"MEMO").AsString(), u"Bob memo");
}

TEST(DBase, OrderAndFilterAreMadeOverTheFetchedRecords) {
  TConnection c;
  ConnectDBase(c, kGenerated, "memo_db3.dbf");
  TTable t(&c);
  t.SetTableName(u"memo_db3.dbf");
  t.SetIndexFieldNames(u"BORN;NAME");
  t.Open();
  std::vector<std::u16string> names;
  for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName(u"NAME").AsString());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"M\u00fcller", u"Zo\u00eb", u"Bob"}));  // a null date first
  // Set on the open table, the filter takes effect without reopening: RecordCount drops from three
  // to one, and the current record is the one that matches.
  t.SetFilter(u"QTY < 5 AND OK = TRUE");
  t.SetFiltered(true);
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName(u"NAME").AsString(), u"Zo\u00eb");
}

TEST(Access, OrderIsMadeOverTheFetchedRecords) {
  TConnection c;
  ConnectAccess(c, kAccess + "nwind.mdb");
  TTable t(&c);
  t.SetTableName(u"Shippers");
  t.SetIndexFieldNames(u"Phone");
  t.Open();
  std::vector<std::u16string> phones;
  for (t.First(); !t.Eof(); t.Next()) phones.push_back(t.FieldByName(u"Phone").AsString());
  // An empty list would count as sorted, so the number of rows is checked first.
  ASSERT_EQ(phones.size(), 3u);
  EXPECT_TRUE(std::is_sorted(phones.begin(), phones.end()));
  EXPECT_EQ(t.FieldByName(u"ShipperID").DataType(), cds::ftInteger);
}

TEST(Access, DatesTheDriverCannotGiveReadAsNullAndAreNamed) {
  TConnection c;
  ConnectAccess(c, kAccess + "DateTestDatabase.mdb");
  TTable t(&c);
  t.SetTableName(u"DateTest");
  t.Open();
  ASSERT_EQ(t.RecordCount(), MdbExportCount(kAccess + "DateTestDatabase.mdb", "DateTest"));
  EXPECT_EQ(t.FieldByName(u"DateTimeCol").AsDateTime(), 44532);  // 2021-12-02
  // Record numbers start at 1; the warning checked below uses the same numbering.
  t.SetRecNo(2);
  EXPECT_TRUE(t.FieldByName(u"DateTimeCol").IsNull());
  EXPECT_EQ(t.FieldByName(u"LongTextCol").AsString(), u"Year 9999");
  ASSERT_FALSE(t.Warnings().empty());
  EXPECT_NE(t.Warnings()[0].find("record 2, field \"DateTimeCol\""), std::string::npos) << t.Warnings()[0];
  // Reading as text must work for every value of every record, including the nulls that stand in
  // for dates.
  for (t.First(); !t.Eof(); t.Next())
    for (int f = 0; f < t.FieldCount(); ++f) EXPECT_NO_THROW(t.Fields(f).AsString());
}

namespace {

TEST(DBase, MemoBlocksSharedByManyRecordsAreADamagedFile) {
  // Every record of the table names block 1 of a 32 KB memo: read record by record that would take
  // a thousand times the memo file. A table whose memos take far more than its memo file holds is
  // refused as damaged, naming the file; distinct memos still read (see the tests above).
  TempDir dir;
  constexpr int kRecords = 1000;
  constexpr size_t kMemo = 32 * 1024;
  std::vector<uint8_t> dbf(32, 0);
  dbf[0] = 0x83;  // dBase III with a memo file
  // The header is a 32-byte file description, one 32-byte field description and a closing 0x0D, 65
  // bytes in all. A record is a deletion mark and ten characters of block number, 11 bytes. Both
  // lengths fit in one byte, so their high bytes stay zero.
  const uint16_t header = 32 + 32 + 1, reclen = 1 + 10;
  // The record count is stored low byte first: 1000 is 0x3E8, giving 0xE8 and then 0x03.
  dbf[4] = kRecords & 0xFF;
  dbf[5] = kRecords >> 8;
  dbf[8] = header & 0xFF;
  dbf[10] = reclen;
  std::vector<uint8_t> desc(32, 0);
  std::memcpy(desc.data(), "NOTES", 5);
  desc[11] = 'M';
  desc[16] = 10;
  dbf.insert(dbf.end(), desc.begin(), desc.end());
  dbf.push_back(0x0D);
  for (int r = 0; r < kRecords; ++r) {
    // The first blank is the mark of a record that is not deleted; the other ten characters are
    // block number 1, aligned right. Copying 11 bytes leaves out the terminating zero of the
    // literal.
    const char rec[] = "          1";
    dbf.insert(dbf.end(), rec, rec + 11);
  }
  dbf.push_back(0x1A);
  std::vector<uint8_t> dbt(512, 0);
  dbt[0] = 2;  // next free block
  // Block 1 starts right after the 512-byte header and its text runs on to the two 0x1A bytes.
  // Read once per record it would come to 1000 * 32768 = 32,768,000 bytes, from a memo file of
  // 33,282.
  dbt.insert(dbt.end(), kMemo, 'x');
  dbt.push_back(0x1A);
  dbt.push_back(0x1A);
  {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before the connection opens.
    std::ofstream(dir / "shared.dbf", std::ios::binary)
        .write(reinterpret_cast<const char*>(dbf.data()), dbf.size());
    std::ofstream(dir / "shared.dbt", std::ios::binary)
        .write(reinterpret_cast<const char*>(dbt.data()), dbt.size());
  }
  TConnection c;
  ConnectDBase(c, dir.path(), "shared.dbf");
  TTable t(&c);
  t.SetTableName(u"shared.dbf");
  const std::string msg = ErrorOf([&] { t.Open(); });
  EXPECT_NE(msg.find("\"shared.dbf\""), std::string::npos) << msg;
  EXPECT_NE(msg.find("memo"), std::string::npos) << msg;
  EXPECT_FALSE(t.Active());
}

}  // namespace
