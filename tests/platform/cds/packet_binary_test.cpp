// Binary data packets: a packet built byte by byte from the format notes, round trips, and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/cds/client_dataset.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/memory.h"
#include "tests/support/hostile_files.h"

namespace {

using namespace cds;

// Writes packet bytes by hand, independently of the library's writer.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) {
    u8(v & 0xFF);
    return u8(v >> 8);
  }
  Bytes& u32(uint32_t v) {
    u16(v & 0xFFFF);
    return u16(v >> 16);
  }
  Bytes& u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    return u32(static_cast<uint32_t>(v >> 32));
  }
  Bytes& f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return u64(v);
  }
  Bytes& raw(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& name(const std::string& s) {
    u8(static_cast<uint8_t>(s.size()));
    return raw(s);
  }
  // A field descriptor with its properties.
  Bytes& field(const std::string& n, uint16_t size, uint16_t type, uint16_t attrs, int width = -1,
               const std::string& subtype = {}) {
    name(n).u16(size).u16(type).u16(attrs);
    u16((width >= 0 ? 1 : 0) + (subtype.empty() ? 0 : 1));
    if (width >= 0) name("WIDTH").u16(2).u16(2).u16(static_cast<uint16_t>(width));  // unsigned 16-bit
    if (!subtype.empty()) name("SUBTYPE").u16(1).u16(0x49).name(subtype);           // 8-bit, varying
    return *this;
  }
};

constexpr int kFields = 16;

const char* const kNames[kFields] = {"Small", "Int",   "Large", "ID",   "Flag",  "Amount", "Price", "Day",
                                     "When",  "Stamp", "Name",  "Wide", "Notes", "WNotes", "Data",  "Pic"};

std::string Memo1000() {
  std::string s;
  for (int i = 0; i < 1000; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::vector<uint8_t> Blob20() {
  std::vector<uint8_t> v;
  for (int i = 0; i < 20; ++i) v.push_back(static_cast<uint8_t>(i * 13 + 1));
  v[5] = 0;  // an embedded NUL must survive
  return v;
}

// 2024-02-29 13:45:30.250 as days since 1899-12-30 and as the file's milliseconds.
const double kWhen = 45351.0 + (13 * 3600 + 45 * 60 + 30.25) / 86400.0;
const double kWhenMs = (45351.0 + 693594.0) * 86400000.0 + (13 * 3600 + 45 * 60 + 30) * 1000.0 + 250.0;

std::vector<uint8_t> HandBuiltPacket() {
  Bytes p;
  p.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u32(1).u32(18).u16(kFields).u32(2).u32(3).u16(0);
  p.field("Small", 2, 1, 0);
  p.field("Int", 4, 1, 0);
  p.field("Large", 8, 1, 0);
  p.field("ID", 4, 1, 0x02, -1, "Autoinc");
  p.field("Flag", 2, 3, 0);
  p.field("Amount", 8, 4, 0);
  p.field("Price", 8, 4, 0, -1, "Money");
  p.field("Day", 4, 6, 0);
  p.field("When", 8, 8, 0);
  p.field("Stamp", 8, 8, 0);
  p.field("Name", 1, 9 | 0x40, 0x04, 30);
  p.field("Wide", 2, 10 | 0x40, 0, 20);
  p.field("Notes", 4, 11 | 0x40, 0, -1, "Text");
  p.field("WNotes", 4, 11 | 0x40, 0, -1, "WideText");
  p.field("Data", 4, 11 | 0x40, 0, -1, "Binary");
  p.field("Pic", 4, 11 | 0x40, 0, -1, "Graphics");
  // Data-set properties: an empty change log and a locale, which the reader skips.
  p.u16(2);
  p.name("CHANGE_LOG").u16(4).u16(0x80 | 2).u32(0);
  p.name("LCID").u16(4).u16(2).u32(1033);
  uint16_t header = static_cast<uint16_t>(p.b.size());
  p.b[22] = header & 0xFF;
  p.b[23] = header >> 8;

  // Record 1: every field has a value.
  p.u8(0).u32(0);  // status, 16 fields x 2 bits = 4 bytes of field status, all zero
  p.u16(static_cast<uint16_t>(-1234));
  p.u32(static_cast<uint32_t>(-2000000000));
  p.u64(static_cast<uint64_t>(-9000000000000000000LL));
  p.u32(7);
  p.u16(1);
  p.f64(3.25);
  p.f64(19.99);
  p.u32(45351 + 693594);  // 2024-02-29
  p.f64(kWhenMs);
  p.f64((1.0 + 693594.0) * 86400000.0 + 12 * 3600000.0);  // 1899-12-31 12:00
  p.name("Zoe").raw("");
  p.u16(6).u8('\xE9').u8(0).u8('t').u8(0).u8('e').u8(0);  // "ét" + "e" in UTF-16LE, length in bytes
  std::string memo = Memo1000();
  p.u32(static_cast<uint32_t>(memo.size())).raw(memo);
  p.u32(4).u8('H').u8(0).u8('i').u8(0);
  std::vector<uint8_t> blob = Blob20();
  p.u32(20);
  p.b.insert(p.b.end(), blob.begin(), blob.end());
  p.u32(2).u8(0x89).u8('P');
  // Record 2: every field null (bit 1 in each 2-bit slot).
  p.u8(0).u8(0x55).u8(0x55).u8(0x55).u8(0x55);
  return p.b;
}

void ExpectHandBuiltValues(TClientDataSet& ds) {
  ASSERT_EQ(ds.FieldCount(), kFields);
  for (int i = 0; i < kFields; ++i)
    EXPECT_EQ(ds.Fields(i).FieldName(), std::u16string(kNames[i], kNames[i] + std::strlen(kNames[i])));
  EXPECT_EQ(ds.FieldByName(u"Small").DataType(), ftSmallint);
  EXPECT_EQ(ds.FieldByName(u"ID").DataType(), ftAutoInc);
  EXPECT_EQ(ds.FieldByName(u"Price").DataType(), ftCurrency);
  EXPECT_EQ(ds.FieldByName(u"Name").DataType(), ftString);
  EXPECT_EQ(ds.FieldByName(u"Name").Size(), 30);
  EXPECT_TRUE(ds.FieldByName(u"Name").Required());
  EXPECT_EQ(ds.FieldByName(u"Wide").DataType(), ftWideString);
  EXPECT_EQ(ds.FieldByName(u"Wide").Size(), 20);
  EXPECT_EQ(ds.FieldByName(u"Notes").DataType(), ftMemo);
  EXPECT_EQ(ds.FieldByName(u"WNotes").DataType(), ftWideMemo);
  EXPECT_EQ(ds.FieldByName(u"Data").DataType(), ftBlob);
  EXPECT_EQ(ds.FieldByName(u"Pic").DataType(), ftGraphic);
  ASSERT_EQ(ds.RecordCount(), 2);

  ds.First();
  EXPECT_EQ(ds.FieldByName(u"Small").AsInteger(), -1234);
  EXPECT_EQ(ds.FieldByName(u"Int").AsInteger(), -2000000000);
  EXPECT_EQ(ds.FieldByName(u"Large").AsInteger(), -9000000000000000000LL);
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 7);
  EXPECT_TRUE(ds.FieldByName(u"Flag").AsBoolean());
  EXPECT_EQ(ds.FieldByName(u"Amount").AsFloat(), 3.25);
  EXPECT_DOUBLE_EQ(ds.FieldByName(u"Price").AsFloat(), 19.99);
  EXPECT_EQ(ds.FieldByName(u"Day").AsDateTime(), 45351.0);
  EXPECT_NEAR(ds.FieldByName(u"When").AsDateTime(), kWhen, 1e-9);
  EXPECT_NEAR(ds.FieldByName(u"Stamp").AsDateTime(), 1.5, 1e-9);
  EXPECT_EQ(ds.FieldByName(u"Name").AsString(), u"Zoe");
  EXPECT_EQ(ds.FieldByName(u"Wide").AsString(), u"\u00e9te");
  std::string memo = Memo1000();
  EXPECT_EQ(ds.FieldByName(u"Notes").AsString(), std::u16string(memo.begin(), memo.end()));
  EXPECT_EQ(ds.FieldByName(u"WNotes").AsString(), u"Hi");
  EXPECT_EQ(ds.FieldByName(u"Data").AsBytes(), Blob20());
  EXPECT_EQ(ds.FieldByName(u"Pic").AsBytes(), (std::vector<uint8_t>{0x89, 'P'}));
  for (int i = 0; i < kFields; ++i) EXPECT_FALSE(ds.Fields(i).IsNull()) << kNames[i];

  ds.Next();
  for (int i = 0; i < kFields; ++i) {
    EXPECT_TRUE(ds.Fields(i).IsNull()) << kNames[i];
    EXPECT_EQ(ds.Fields(i).AsString(), u"") << kNames[i];
  }
  ds.Next();
  EXPECT_TRUE(ds.Eof());
}

TEST(CdsBinaryPacket, HandBuiltPacketReadsExactly) {
  std::vector<uint8_t> p = HandBuiltPacket();
  TClientDataSet ds;
  ds.LoadFromBytes(p.data(), p.size(), "hand.cds");
  ExpectHandBuiltValues(ds);
  EXPECT_FALSE(ds.Changed());
}

TEST(CdsBinaryPacket, RoundTripsThroughBothForms) {
  std::vector<uint8_t> p = HandBuiltPacket();
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "xml" : "binary");
    TClientDataSet a;
    a.LoadFromBytes(p.data(), p.size(), "hand.cds");
    std::vector<uint8_t> out = a.SaveToBytes(xml);
    TClientDataSet b;
    b.LoadFromBytes(out.data(), out.size(), "again");
    ExpectHandBuiltValues(b);
    // Writing what was read gives the same bytes again.
    EXPECT_EQ(b.SaveToBytes(xml), out);
  }
}

TEST(CdsBinaryPacket, EveryTruncationFailsNamingTheFile) {
  std::vector<uint8_t> p = HandBuiltPacket();
  for (size_t cut = 0; cut < p.size(); cut += 7) {
    TClientDataSet ds;
    try {
      ds.LoadFromBytes(p.data(), cut, "/tmp/cut.cds");
      ADD_FAILURE() << "no error at cut " << cut;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("'/tmp/cut.cds'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(ds.Active());
  }
}

TEST(CdsBinaryPacket, AbsurdCountsAndSizesFail) {
  std::vector<uint8_t> good = HandBuiltPacket();
  size_t header = good[22] | (good[23] << 8);
  // Offset of the first field's property-free descriptor end, found from the layout: "Small" is the
  // first descriptor right after the header.
  size_t firstSize = 24 + 1 + 5;  // name length, "Small", then its size word
  size_t memoLen = 0;
  {
    // The memo's length prefix in record 1: search for the 1000 written as a 32-bit number.
    for (size_t i = header; i + 4 < good.size(); ++i)
      if (good[i] == 0xE8 && good[i + 1] == 0x03 && good[i + 2] == 0 && good[i + 3] == 0) {
        memoLen = i;
        break;
      }
    ASSERT_NE(memoLen, 0u);
  }
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"field count 65535", 12, {0xFF, 0xFF}},
      {"record count 2^31-1", 14, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"negative record count", 14, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"header size beyond the end", 22, {0xFF, 0xFF}},
      {"memo length 4 GB", memoLen, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"memo length past the end", memoLen, {0x00, 0x00, 0x01, 0x00}},
      {"negative field size", firstSize, {0xFE, 0xFF}},
      {"bad signature", 0, {0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> p = good;
    std::copy(c.bytes.begin(), c.bytes.end(), p.begin() + static_cast<std::ptrdiff_t>(c.offset));
    TClientDataSet ds;
    try {
      ds.LoadFromBytes(p.data(), p.size(), "bad.cds");
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("'bad.cds'"), std::string::npos) << e.what();
    }
  }
}

TEST(CdsBinaryPacket, ChangeLogRecordsResolve) {
  // Three slots: an original, its modified version with one field unchanged, and a deleted record.
  Bytes p;
  p.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u32(1).u32(18).u16(2).u32(3).u32(3).u16(0);
  p.field("A", 4, 1, 0);
  p.field("B", 1, 9 | 0x40, 0, 10);
  p.u16(0);
  uint16_t header = static_cast<uint16_t>(p.b.size());
  p.b[22] = header & 0xFF;
  p.b[23] = header >> 8;
  p.u8(0x01).u8(0x00).u32(1).name("old");   // original
  p.u8(0x08).u8(0x08).u32(2);               // modified: B unchanged (bits 2 in slot 1)
  p.u8(0x02).u8(0x00).u32(3).name("gone");  // deleted
  TClientDataSet ds;
  ds.LoadFromBytes(p.b.data(), p.b.size(), "log.cds");
  ASSERT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName(u"A").AsInteger(), 2);
  EXPECT_EQ(ds.FieldByName(u"B").AsString(), u"old");
}

TEST(CdsBinaryPacket, FailedLoadLeavesTheOpenDataSetAlone) {
  std::vector<uint8_t> p = HandBuiltPacket();
  TClientDataSet ds;
  ds.LoadFromBytes(p.data(), p.size(), "hand.cds");
  std::vector<uint8_t> bad(p.begin(), p.begin() + 40);
  EXPECT_THROW(ds.LoadFromBytes(bad.data(), bad.size(), "bad.cds"), EDatabaseError);
  // The old data is neither lost nor half replaced.
  ASSERT_TRUE(ds.Active());
  ExpectHandBuiltValues(ds);
}

}  // namespace

namespace {

TEST(CdsBinaryPacket, ValuesNoCalendarOrNumberHoldReadAsNull) {
  // NaN, infinity and day numbers outside 0001-01-01 .. 9999-12-31 are not values: they read as null;
  // a currency beyond the fixed-point range still reads and prints.
  Bytes p;
  p.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u32(1).u32(18).u16(4).u32(1).u32(3).u16(0);
  p.field("F", 8, 4, 0);
  p.field("G", 8, 4, 0);
  p.field("D", 4, 6, 0);
  p.field("M", 8, 4, 0, -1, "Money");
  p.u16(0);
  uint16_t header = static_cast<uint16_t>(p.b.size());
  p.b[22] = header & 0xFF;
  p.b[23] = header >> 8;
  p.u8(0).u8(0);
  p.f64(std::numeric_limits<double>::quiet_NaN());
  p.f64(std::numeric_limits<double>::infinity());
  p.u32(0);  // day 0: before 0001-01-01
  p.f64(1e300);
  TClientDataSet ds;
  ds.LoadFromBytes(p.b.data(), p.b.size(), "odd.cds");
  EXPECT_TRUE(ds.FieldByName(u"F").IsNull());
  EXPECT_TRUE(ds.FieldByName(u"G").IsNull());
  EXPECT_TRUE(ds.FieldByName(u"D").IsNull());
  EXPECT_EQ(ds.FieldByName(u"M").AsFloat(), 1e300);
  EXPECT_FALSE(ds.FieldByName(u"M").AsString().empty());
  // The same values are refused when typed in.
  ds.Edit();
  EXPECT_THROW(ds.FieldByName(u"F").SetAsFloat(std::numeric_limits<double>::quiet_NaN()), rtl::EConvertError);
  EXPECT_THROW(ds.FieldByName(u"D").SetAsDateTime(-700000.0), rtl::EConvertError);
  ds.Cancel();
}

}  // namespace

namespace {

TEST(CdsBinaryPacket, EmptyAndRepeatedFieldNamesSurviveBothForms) {
  Bytes p;
  p.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u32(1).u32(18).u16(3).u32(1).u32(3).u16(0);
  p.field("", 4, 1, 0);
  p.field("B", 4, 1, 0);
  p.field("B", 4, 1, 0);
  p.u16(0);
  uint16_t header = static_cast<uint16_t>(p.b.size());
  p.b[22] = header & 0xFF;
  p.b[23] = header >> 8;
  p.u8(0).u8(0).u32(5).u32(6).u32(7);
  TClientDataSet ds;
  ds.LoadFromBytes(p.b.data(), p.b.size(), "noname.cds");
  for (bool xml : {false, true}) {
    std::vector<uint8_t> out = ds.SaveToBytes(xml);
    TClientDataSet back;
    back.LoadFromBytes(out.data(), out.size(), "back");
    ASSERT_EQ(back.FieldCount(), 3);
    EXPECT_EQ(back.Fields(0).FieldName(), u"");
    EXPECT_EQ(back.Fields(2).FieldName(), u"B");
    EXPECT_EQ(back.Fields(0).AsInteger(), 5);
    EXPECT_EQ(back.Fields(1).AsInteger(), 6);
    EXPECT_EQ(back.Fields(2).AsInteger(), 7);
  }
}

}  // namespace

namespace {

TEST(CdsBinaryPacket, NumbersWithALengthPrefixReadOnlyWhenTheirLengthFits) {
  // A float and a date field flagged as varying: each value carries its own length. Only a length
  // of 4 or 8 bytes holds a float and one of 4 bytes a day number; any other length is no value
  // (null), and nothing beyond the value's bytes is ever read. The last value is empty and ends the
  // file.
  Bytes p;
  p.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u32(1).u32(18).u16(2).u32(4).u32(3).u16(0);
  p.field("D", 4, 6 | 0x40, 0);
  p.field("F", 4, 4 | 0x40, 0);
  p.u16(0);
  uint16_t header = static_cast<uint16_t>(p.b.size());
  p.b[22] = header & 0xFF;
  p.b[23] = header >> 8;
  float quarter = 0.25f;
  uint32_t qbits;
  std::memcpy(&qbits, &quarter, 4);
  p.u8(0).u8(0).u32(4).u32(45351 + 693594).u32(8).f64(2.5);
  p.u8(0).u8(0).u32(8).u64(0x8000000000000000ull).u32(4).u32(qbits);
  p.u8(0).u8(0).u32(2).u8(0x41).u8(0x42).u32(2).u8(0x41).u8(0x42);
  p.u8(0).u8(0).u32(0).u32(0);
  // The bytes end exactly with the packet, so a read past them is a read past the allocation.
  std::vector<uint8_t> exact(p.b.begin(), p.b.end());
  exact.shrink_to_fit();
  TClientDataSet ds;
  ds.LoadFromBytes(exact.data(), exact.size(), "varfloat.cds");
  ASSERT_EQ(ds.RecordCount(), 4);
  struct Row {
    bool dateNull;
    double date;
    bool floatNull;
    double value;
  } const want[] = {
      {false, 45351, false, 2.5}, {true, 0, false, 0.25}, {true, 0, true, 0}, {true, 0, true, 0}};
  ds.First();
  for (const Row& w : want) {
    SCOPED_TRACE(ds.RecNo());
    EXPECT_EQ(ds.FieldByName(u"D").IsNull(), w.dateNull);
    if (!w.dateNull) {
      EXPECT_EQ(ds.FieldByName(u"D").AsDateTime(), w.date);
    }
    EXPECT_EQ(ds.FieldByName(u"F").IsNull(), w.floatNull);
    if (!w.floatNull) {
      EXPECT_EQ(ds.FieldByName(u"F").AsFloat(), w.value);
    }
    ds.Next();
  }
}

// A wide packet of null fields takes no cell for them: 500 records of 65,535 null fields (295 MB as
// cells of every field) load within 64 MB, and a record's values, written into null fields and taken
// out again, stay each in its field through edits and both packet forms.
TEST(CdsBinaryPacket, NullFieldsTakeNoCellsAndEditsKeepEveryValue) {
  const std::string wide = hostile::WideNullPacket(65535, 500);
  TClientDataSet ds;
  ds.LoadMemoryLimit = 64 << 20;
  ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(wide.data()), wide.size(), "wide.cds");
  ASSERT_EQ(ds.RecordCount(), 500);
  ASSERT_EQ(ds.FieldDefs().Count(), 65535);
  ds.SetRecNo(3);
  EXPECT_TRUE(ds.FieldByName(u"F1").IsNull());
  ds.Edit();
  ds.FieldByName(u"F1").SetAsInteger(7);
  ds.FieldByName(u"F64").SetAsInteger(64);
  ds.FieldByName(u"F65535").SetAsInteger(9);
  ds.Post();
  ds.Edit();
  ds.FieldByName(u"F1").SetNull();  // no more values than before: the record keeps its place
  ds.FieldByName(u"F65").SetAsInteger(65);
  ds.Post();
  const auto expectRecord3 = [](TClientDataSet& d) {
    d.SetRecNo(3);
    EXPECT_TRUE(d.FieldByName(u"F1").IsNull());
    EXPECT_TRUE(d.FieldByName(u"F63").IsNull());
    EXPECT_EQ(d.FieldByName(u"F64").AsInteger(), 64);
    EXPECT_EQ(d.FieldByName(u"F65").AsInteger(), 65);
    EXPECT_TRUE(d.FieldByName(u"F66").IsNull());
    EXPECT_EQ(d.FieldByName(u"F65535").AsInteger(), 9);
    d.SetRecNo(4);
    EXPECT_TRUE(d.FieldByName(u"F64").IsNull());
  };
  expectRecord3(ds);
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "xml" : "binary");
    const std::vector<uint8_t> saved = ds.SaveToBytes(xml);
    TClientDataSet again;
    again.LoadFromBytes(saved.data(), saved.size(), "again");
    EXPECT_EQ(again.RecordCount(), 500);
    expectRecord3(again);
  }
  // Ordered by a field that is null in all records but one, that record comes last.
  ds.SetIndexFieldNames(u"F65535");
  ds.Last();
  EXPECT_EQ(ds.FieldByName(u"F65535").AsInteger(), 9);
}

// A load that takes more memory than its limit (its own, else the program's) is refused naming the
// file and the limit, and the data set keeps what it held.
TEST(CdsBinaryPacket, ALoadPastItsMemoryLimitIsRefusedAndLeavesTheDataSetAlone) {
  TClientDataSet big;
  for (int f = 1; f <= 8; ++f)
    big.FieldDefs().Add(u"N" + std::u16string(1, static_cast<char16_t>(u'0' + f)), ftInteger);
  big.CreateDataSet();
  for (int r = 0; r < 200000; ++r) {
    big.Append();
    for (int f = 0; f < 8; ++f) big.Fields(f).SetAsInteger(r + f);
    big.Post();
  }
  const std::vector<uint8_t> packet = big.SaveToBytes(false);
  const std::vector<uint8_t> hand = HandBuiltPacket();
  const std::string refusal =
      "The file \"big.cds\" is too large to open: reading it would take more than the 2 MB of memory this "
      "computer can give it.";
  for (const bool ownLimit : {true, false}) {
    SCOPED_TRACE(ownLimit ? "its own limit" : "the program's limit");
    TClientDataSet ds;
    ds.LoadFromBytes(hand.data(), hand.size(), "hand.cds");
    if (ownLimit)
      ds.LoadMemoryLimit = 2 << 20;
    else
      rtl::SetLoadMemoryLimit(2 << 20);
    try {
      ds.LoadFromBytes(packet.data(), packet.size(), "big.cds");
      ADD_FAILURE() << "loaded";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), refusal);
    }
    rtl::SetLoadMemoryLimit(0);
    ASSERT_TRUE(ds.Active());
    ExpectHandBuiltValues(ds);
  }
}

// Records whose every field is unchanged from an original take two bits of the file a field but a
// cell of memory each: 4,000 such records of 8,192 fields (8 MB of file, 295 MB of cells) are refused
// once the load passes its limit, not after the whole file.
TEST(CdsBinaryPacket, RecordsOfUnchangedFieldsAreBoundedByTheLoadsMemory) {
  const std::string copies = hostile::UnchangedCopiesPacket(8192, 4000);
  TClientDataSet ds;
  ds.LoadMemoryLimit = 32 << 20;
  try {
    ds.LoadFromBytes(reinterpret_cast<const uint8_t*>(copies.data()), copies.size(), "copies.cds");
    ADD_FAILURE() << "loaded " << ds.RecordCount() << " records";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The file \"copies.cds\" is too large to open: reading it would take more than the 32 MB of "
              "memory this computer can give it.");
  }
  // The same records, fewer of them, read each field of the original.
  const std::string few = hostile::UnchangedCopiesPacket(8192, 3);
  TClientDataSet small;
  small.LoadFromBytes(reinterpret_cast<const uint8_t*>(few.data()), few.size(), "few.cds");
  ASSERT_EQ(small.RecordCount(), 3);
  small.SetRecNo(2);
  EXPECT_EQ(small.FieldByName(u"F1").AsInteger(), 1);
  EXPECT_EQ(small.FieldByName(u"F8192").AsInteger(), 8192);
}

}  // namespace
