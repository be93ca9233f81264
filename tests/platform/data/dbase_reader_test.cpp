/*
 * Checks the dBase reader on two kinds of input: table files on disk, opened by path, and tables
 * built byte by byte in memory and passed to FromBytes. The disk files show that names, dates,
 * memos, code pages and Visual FoxPro types come out as expected. The in-memory ones let a test
 * spoil a single header byte or field value and look at the error. Values are fetched by
 * zero-based record and field index, and a bad value throws when it is read, not when the table is
 * opened. Expected failures go through DbfErrorOf, which turns the exception into text to search.
 */
#include "platform/data/dbase_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/rtl/comma_locale.h"

using dbase::DbfError;
using dbase::DbfTable;
using dbase::MemoFormat;
using dbase::ValueKind;

namespace {

// Both directories end in a slash, so tests append a bare file name. They come from different
// build settings: the fixture directory and the source tree.
const std::string kReal = std::string(TESS_FIXTURES_DIR) + "/real/dbase/";
const std::string kGen = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/data/";

// Accepts a null value as well as text, so a caller that compares with an empty string does not
// tell an empty field from a null one.
std::u16string Text(const DbfTable& t, size_t rec, size_t field) {
  auto v = t.GetValue(rec, field);
  EXPECT_TRUE(v.kind == ValueKind::Text || v.kind == ValueKind::Null);
  return v.text;
}

// Catches DbfError alone; another exception type escapes and fails the test. When nothing is
// thrown the result is "(no error)", which contains none of the fragments the tests look for, so a
// missing error shows up as a failed search.
std::string DbfErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DbfError& e) {
    return e.what();
  }
  return "(no error)";
}

// A minimal dBase III table: one C(4) field "NAME" and one D field "DAY", the records given.
std::vector<uint8_t> SmallTable(const std::vector<std::string>& records, uint32_t announced) {
  std::vector<uint8_t> b(32, 0);
  b[0] = 0x03;
  // The header is 32 bytes, two 32-byte field descriptors and the 0x0D end mark, 97 in all. A
  // record is its deletion flag plus 4 and 8 data bytes, 13 in all. Both sizes change if a field
  // is added or widened below.
  const uint16_t header = 32 + 2 * 32 + 1, reclen = 1 + 4 + 8;
  // The announced count is written as given and is not compared with records.size(), so a caller
  // can describe a table whose count and data disagree.
  std::memcpy(&b[4], &announced, 4);
  b[8] = header & 0xFF;
  b[9] = header >> 8;
  b[10] = reclen & 0xFF;
  b[11] = reclen >> 8;
  // The descriptor starts zeroed, so a name shorter than its slot is ended by the zeros after it.
  // The type goes to byte 11, right behind the name, and the length to byte 16.
  auto field = [&](const char* name, char type, uint8_t len) {
    std::vector<uint8_t> d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = static_cast<uint8_t>(type);
    d[16] = len;
    b.insert(b.end(), d.begin(), d.end());
  };
  field("NAME", 'C', 4);
  field("DAY", 'D', 8);
  b.push_back(0x0D);
  // Records are copied raw. Each string must be exactly 13 bytes and begin with the deletion flag,
  // a space for a live record; a shorter one would shift all that follow.
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0x1A);
  return b;
}

}  // namespace

TEST(DbaseReader, ReadsLiveRecordsAndSkipsDeleted) {
  auto t = DbfTable::Open(kReal + "people.dbf");
  ASSERT_EQ(t.Fields().size(), 2u);
  EXPECT_EQ(t.Fields()[0].name, "NAME");
  EXPECT_EQ(t.Fields()[1].type, 'D');
  EXPECT_EQ(t.RecordCount(), 3u);
  // Live records are given as physical indexes, the same ones GetValue takes. Three records with 0
  // and 1 live means that record 2 is the deleted one, and it still counts in RecordCount.
  auto live = t.LiveRecords();
  ASSERT_EQ(live, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(Text(t, 0, 0), u"Alice");
  EXPECT_EQ(Text(t, 1, 0), u"Bob");
  auto d0 = t.GetValue(0, 1), d1 = t.GetValue(1, 1);
  EXPECT_EQ(d0.kind, ValueKind::Date);
  EXPECT_EQ(d0.number, 31837);  // 1987-03-01
  EXPECT_EQ(d1.number, 29537);  // 1980-11-12
}

TEST(DbaseReader, FoxProMemoFile) {
  // Open receives just the table's path, so finding the memo file that belongs to it is the
  // reader's work.
  auto t = DbfTable::Open(kReal + "memotest.dbf");
  ASSERT_TRUE(t.HasMemoFile());
  ASSERT_EQ(t.Fields().size(), 3u);
  EXPECT_EQ(t.Fields()[2].type, 'M');
  EXPECT_EQ(t.LiveRecords(), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(Text(t, 0, 2), u"Alice memo");
  EXPECT_EQ(Text(t, 1, 2), u"Bob memo");
  EXPECT_EQ(Text(t, 1, 0), u"Bob");
  EXPECT_EQ(t.GetValue(0, 1).number, 31837);
}

TEST(DbaseReader, MissingMemoFileIsNamedWhenAMemoIsRead) {
  auto t = DbfTable::Open(kReal + "no_memofile.dbf");
  EXPECT_EQ(Text(t, 0, 0), u"Alice");  // the other fields still read
  // Opening succeeded without the memo file; the error waits until a memo is asked for, so a table
  // with a lost memo file still gives its other columns.
  const std::string msg = DbfErrorOf([&] { t.GetValue(0, 2); });
  EXPECT_NE(msg.find("memo file"), std::string::npos) << msg;
  EXPECT_NE(msg.find("MEMO"), std::string::npos) << msg;
}

TEST(DbaseReader, InvalidDateNamesRecordAndField) {
  auto t = DbfTable::Open(kReal + "invalid_value.dbf");
  EXPECT_EQ(Text(t, 0, 0), u"Alice");
  // The message counts records from 1 while GetValue counts from 0, so index 0 is reported as
  // "record 1". It also quotes the raw text found in the field.
  const std::string msg = DbfErrorOf([&] { t.GetValue(0, 1); });
  EXPECT_NE(msg.find("record 1"), std::string::npos) << msg;
  EXPECT_NE(msg.find("BIRTHDATE"), std::string::npos) << msg;
  EXPECT_NE(msg.find("NotAYear"), std::string::npos) << msg;
  EXPECT_EQ(t.GetValue(1, 1).number, 29537);  // the next record is fine
}

TEST(DbaseReader, DBase3MemoAndCodePage) {
  auto t = DbfTable::Open(kGen + "memo_db3.dbf");
  EXPECT_EQ(t.CodePage(), "windows-1252");
  ASSERT_EQ(t.Fields().size(), 6u);
  // Record 2 is deleted and the rest keep their indexes, which is why the last live record is read
  // as 3 below and not as 2.
  ASSERT_EQ(t.LiveRecords(), (std::vector<size_t>{0, 1, 3}));
  EXPECT_EQ(Text(t, 0, 0), u"Zo\u00eb");
  EXPECT_EQ(Text(t, 3, 0), u"M\u00fcller");
  auto qty = t.GetValue(1, 1);
  // The kind decides which member carries the value: integer for Integer, number for Number and
  // for dates, boolean for Boolean.
  EXPECT_EQ(qty.kind, ValueKind::Integer);
  EXPECT_EQ(qty.integer, -42);
  auto price = t.GetValue(3, 2);
  EXPECT_EQ(price.kind, ValueKind::Number);
  EXPECT_DOUBLE_EQ(price.number, -7.75);
  EXPECT_DOUBLE_EQ(t.GetValue(0, 2).number, 12.5);
  // Dates are day numbers counted from 1899-12-30, so 36525 is 1999-12-31 and 45351 is 2024-02-29.
  EXPECT_EQ(t.GetValue(0, 3).number, 36525);
  EXPECT_EQ(t.GetValue(1, 3).number, 45351);  // a leap day
  EXPECT_TRUE(t.GetValue(3, 3).IsNull());
  EXPECT_TRUE(t.GetValue(0, 4).boolean);
  EXPECT_EQ(t.GetValue(1, 4).kind, ValueKind::Boolean);
  EXPECT_FALSE(t.GetValue(1, 4).boolean);
  EXPECT_TRUE(t.GetValue(3, 4).IsNull());
  EXPECT_EQ(Text(t, 0, 5), u"first memo\r\nsecond line");
  EXPECT_EQ(Text(t, 1, 5), u"");
  EXPECT_EQ(Text(t, 3, 5), std::u16string(700, u'x'));  // spans two blocks
}

TEST(DbaseReader, TruncatedFileGivesClearError) {
  const std::string msg = DbfErrorOf([] { DbfTable::Open(kGen + "truncated.dbf"); });
  EXPECT_NE(msg.find("truncated"), std::string::npos) << msg;
  EXPECT_NE(msg.find("truncated.dbf"), std::string::npos) << msg;
}

TEST(DbaseReader, MissingFileGivesClearError) {
  const std::string msg = DbfErrorOf([] { DbfTable::Open(kGen + "no_such_table.dbf"); });
  EXPECT_NE(msg.find("no_such_table.dbf"), std::string::npos) << msg;
}

TEST(DbaseReader, HostileHeadersEndWithErrors) {
  // Flag, "abcd" and the date make 13 bytes, so the whole file is 97 + 13 + 1 = 111 bytes. It must
  // open undamaged first; otherwise the errors below could come from the base table and not from
  // the damage.
  const std::vector<uint8_t> good = SmallTable({" abcd20240101"}, 1);
  ASSERT_NO_THROW(DbfTable::FromBytes(good));
  // Each case breaks one property of the good table. A record length of 5 cannot hold fields that
  // need 13 bytes, and a count of 200 asks for 2600 bytes of records where the file has 111.
  // Offset 32 + 16 is the length byte of the first descriptor.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  } cases[] = {
      {"too short", [](auto& b) { b.resize(20); }, "too short"},
      {"unknown version", [](auto& b) { b[0] = 0x07; }, "version"},
      {"header beyond file",
       [](auto& b) {
         b[8] = 0xFF;
         b[9] = 0xFF;
       },
       "header"},
      {"record length 0",
       [](auto& b) {
         b[10] = 0;
         b[11] = 0;
       },
       "record length"},
      {"fields longer than record", [](auto& b) { b[10] = 5; }, "longer than the record"},
      {"field of length 0", [](auto& b) { b[32 + 16] = 0; }, "length 0"},
      {"count beyond data", [](auto& b) { b[4] = 200; }, "truncated"},
      {"huge count", [](auto& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }, "truncated"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one case's damage does not carry into the next.
    auto bytes = good;
    c.damage(bytes);
    const std::string msg = DbfErrorOf([&] { DbfTable::FromBytes(bytes); });
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
  }
}

TEST(DbaseReader, BadValuesAreReportedNotInvented) {
  struct Case {
    std::string record;
    size_t field;
    const char* message;  // empty: the value is null
  } cases[] = {
      {" abcd20230229", 1, "invalid date \"20230229\""},  // no leap day in 2023
      {" abcd2024-1-1", 1, "invalid date"},
      {" abcd        ", 1, ""},
      {" abcd00000000", 1, ""},
  };
  for (const auto& c : cases) {
    auto t = DbfTable::FromBytes(SmallTable({c.record}, 1));
    // An empty message marks a value that must be null: a date of all blanks or all zeros counts
    // as not filled in, while other malformed dates are errors.
    if (*c.message == 0) {
      EXPECT_TRUE(t.GetValue(0, c.field).IsNull()) << c.record;
    } else {
      const std::string msg = DbfErrorOf([&] { t.GetValue(0, c.field); });
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.record << ": " << msg;
      EXPECT_NE(msg.find("field \"DAY\""), std::string::npos) << msg;
    }
  }
}

TEST(DbaseReader, MemoBlocksOutsideTheMemoFileAreErrors) {
  // One memo field (10 ASCII digits) pointing at blocks of a FoxPro memo file of 64-byte blocks.
  std::vector<uint8_t> b(32, 0);
  b[0] = 0x30;  // Visual FoxPro
  // 32 + 32 + 1 = 65 bytes of header and 11 bytes per record: the deletion flag and the ten-digit
  // block number.
  const uint16_t header = 32 + 32 + 1, reclen = 1 + 10;
  b[4] = 3;
  b[8] = header & 0xFF;
  b[9] = header >> 8;
  b[10] = reclen & 0xFF;
  std::vector<uint8_t> d(32, 0);
  std::memcpy(d.data(), "NOTE", 4);
  d[11] = 'M';
  d[16] = 10;
  b.insert(b.end(), d.begin(), d.end());
  b.push_back(0x0D);
  // The range r to r + 11 takes the record's characters without the literal's closing zero, which
  // would shift the next record by one byte.
  for (const char* r : {" 1         ", " 2         ", " 9         "}) b.insert(b.end(), r, r + 11);
  // Three blocks of 64 bytes make 192: block 0 is the memo file's header, blocks 1 and 2 hold
  // memos. Block 9 would begin at byte 576, past the end.
  std::vector<uint8_t> memo(64 * 3, 0);
  memo[7] = 64;  // block size
  memo[64 + 3] = 1;
  memo[64 + 7] = 2;  // block 1: text "hi"
  memo[64 + 8] = 'h';
  memo[64 + 9] = 'i';
  memo[128 + 3] = 1;
  // Memo lengths are stored high byte first, so 0x7F in the third of the four length bytes means
  // 0x7F00, or 32512 bytes.
  memo[128 + 6] = 0x7F;  // block 2: length far past the end
  auto t = DbfTable::FromBytes(b, memo, MemoFormat::FoxPro);
  EXPECT_EQ(t.GetValue(0, 0).text, u"hi");
  EXPECT_NE(DbfErrorOf([&] { t.GetValue(1, 0); }).find("longer than the memo file"), std::string::npos);
  EXPECT_NE(DbfErrorOf([&] { t.GetValue(2, 0); }).find("beyond the memo file"), std::string::npos);
}

TEST(DbaseReader, VisualFoxProTypesAndNullFlags) {
  auto t = DbfTable::Open(kGen + "vfp_types.dbf");
  ASSERT_EQ(t.Fields().size(), 7u);  // the hidden null-flags field is left out
  EXPECT_EQ(t.Fields()[6].name, "OK");
  struct Expect {
    size_t rec, field;
    ValueKind kind;
    double number;
    int64_t integer;
  } cases[] = {
      {0, 1, ValueKind::Integer, 0, -7},
      {1, 1, ValueKind::Integer, 0, 123456789},
      {0, 2, ValueKind::Currency, 0, 123455},
      {1, 2, ValueKind::Currency, 0, -15000},  // the generator truncates 12.3456
      {0, 3, ValueKind::DateTime, 45351.75, 0},
      {1, 3, ValueKind::Null, 0, 0},
      {0, 4, ValueKind::Number, 2.5, 0},
      {1, 4, ValueKind::Number, -0.125, 0},
      {1, 5, ValueKind::Null, 0, 0},
  };
  // Currency is held in integer as ten-thousandths, so 123455 is 12.3455 and -15000 is -1.5. The
  // date-time 45351.75 is 18:00 on 2024-02-29. The member a kind does not use is expected to stay
  // 0.
  for (const auto& c : cases) {
    auto v = t.GetValue(c.rec, c.field);
    EXPECT_EQ(v.kind, c.kind) << c.rec << "/" << c.field;
    EXPECT_EQ(v.number, c.number) << c.rec << "/" << c.field;
    EXPECT_EQ(v.integer, c.integer) << c.rec << "/" << c.field;
  }
  EXPECT_EQ(t.GetValue(0, 5).text, u"vfp memo");
  EXPECT_TRUE(t.GetValue(0, 6).boolean);
  EXPECT_EQ(t.GetValue(1, 0).kind, ValueKind::Text);

  // The same table with the first nullable field's flag set in the second record.
  std::ifstream in(kGen + "vfp_types.dbf", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t header = bytes[8] | (bytes[9] << 8), reclen = bytes[10] | (bytes[11] << 8);
  // The hidden null flags sit at the end of the record, so the last byte of the second record is
  // at header + 2 * reclen - 1. Its lowest bit belongs to the first nullable field.
  bytes[header + 2 * reclen - 1] |= 1;
  auto n = DbfTable::FromBytes(bytes);
  EXPECT_TRUE(n.GetValue(1, 0).IsNull());
  EXPECT_FALSE(n.GetValue(0, 0).IsNull());
}

TEST(DbaseReader, CodePageFromTheHeader) {
  auto t = DbfTable::Open(kGen + "cp866.dbf");
  EXPECT_EQ(t.CodePage(), "ibm-866");
  // The text arrives as UTF-16, already converted from the code page that the header names.
  EXPECT_EQ(t.GetValue(0, 0).text, u"\u041f\u0440\u0438\u0432\u0435\u0442");
}

namespace {

// A dBase III table with one N(10,2) field "AMOUNT", one record holding the text given.
std::vector<uint8_t> AmountTable(const std::string& text) {
  std::vector<uint8_t> b(32, 0);
  b[0] = 0x03;
  const uint16_t header = 32 + 32 + 1, reclen = 1 + 10;
  b[4] = 1;
  b[8] = header & 0xFF;
  b[10] = reclen & 0xFF;
  std::vector<uint8_t> d(32, 0);
  std::memcpy(d.data(), "AMOUNT", 6);
  d[11] = 'N';
  d[16] = 10;
  d[17] = 2;
  b.insert(b.end(), d.begin(), d.end());
  b.push_back(0x0D);
  // Pads on the left, as numeric fields are right-aligned. The text may have at most 10
  // characters, since the subtraction is unsigned and would wrap for a longer one.
  std::string rec = " " + std::string(10 - text.size(), ' ') + text;
  b.insert(b.end(), rec.begin(), rec.end());
  b.push_back(0x1A);
  return b;
}

}  // namespace

TEST(DbaseReader, NumbersAreDecimalTextWhateverTheCLocale) {
  // The C library's locale of a desktop session may use "," as its decimal separator; the numbers of
  // a table are read the same. Only decimal text is a number: hexadecimal, infinity and NaN are not.
  // (Where no such locale can be made, the table runs in the C locale.)
  tess_test::CommaDecimalLocale comma;
  // An empty message expects the value, "null" expects a null, and other text must occur in the
  // error. Asterisks, the usual filling for a number too wide for its field, read as null; 1e999
  // is too large for a double and must fail instead of becoming infinity.
  struct Case {
    const char* text;
    double value;  // when message is empty
    const char* message;
  } const cases[] = {
      {"1.50", 1.5, ""},
      {"-1234.25", -1234.25, ""},
      {"+2.5", 2.5, ""},
      {"3,75", 3.75, ""},
      {"1e3", 1000, ""},
      {"**********", 0, "null"},
      {".", 0, "null"},
      {"0x1A", 0, "invalid number"},
      {"0x1p3", 0, "invalid number"},
      {"inf", 0, "invalid number"},
      {"infinity", 0, "invalid number"},
      {"nan", 0, "invalid number"},
      {"1.5.2", 0, "invalid number"},
      {"1 5", 0, "invalid number"},
      {"1e999", 0, "invalid number"},
      {"--1", 0, "invalid number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = DbfTable::FromBytes(AmountTable(c.text));
    if (*c.message == 0) {
      const auto v = t.GetValue(0, 0);
      EXPECT_EQ(v.kind, ValueKind::Number);
      EXPECT_EQ(v.number, c.value);
    } else if (std::string(c.message) == "null") {
      EXPECT_TRUE(t.GetValue(0, 0).IsNull());
    } else {
      const std::string msg = DbfErrorOf([&] { t.GetValue(0, 0); });
      EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
      EXPECT_NE(msg.find("field \"AMOUNT\""), std::string::npos) << msg;
    }
  }
}

TEST(DbaseReader, MemoBudgetStopsMemosThatTakeManyTimesTheMemoFile) {
  const auto table =
      DbfTable::FromBytes(SmallTable({}, 0), std::vector<uint8_t>(512, 0), MemoFormat::DBase3, "shared.dbf");
  dbase::FieldDescriptor memo;
  memo.type = 'M';
  dbase::FieldDescriptor text;
  text.type = 'C';
  dbase::Value big;
  big.kind = dbase::ValueKind::Text;
  // 65536 characters per value, so a hundred of them are about 6.5 million characters against a
  // memo file of 512 bytes.
  big.text.assign(64 * 1024, u'x');
  dbase::MemoBudget budget(table, "shared.dbf");
  for (int i = 0; i < 100; ++i) budget.Add(text, big);  // not a memo: costs nothing
  // The error may come at any of the hundred calls; the test does not fix the exact limit.
  const std::string msg = DbfErrorOf([&] {
    for (int i = 0; i < 100; ++i) budget.Add(memo, big);
  });
  EXPECT_NE(msg.find("\"shared.dbf\" is damaged"), std::string::npos) << msg;
}
