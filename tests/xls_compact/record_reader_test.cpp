/*
 * Builds small byte streams in memory and checks how the record layer parses, refuses, moves and
 * saves them. Stream tests assemble records from an id and a body, join them, and pull typed
 * records through a reader that holds the header of the record still to be read. Other tests build
 * records directly, to walk strings and byte reads across CONTINUE chains, to shift rows, or to
 * fill the record lists. Failures are compared by exact message text, so rewording an error in the
 * record layer breaks these tests.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/errors.h"
#include "xls_compact/records/base_record.h"
#include "xls_compact/records/cell_records.h"
#include "xls_compact/records/excel_string.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/records/structure_records.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays out one record: id and body size as 16-bit little-endian values, then the body. Rec(0x0203,
// 14 bytes) starts 03 02 0E 00. The size field holds 16 bits, so a body must stay below 65,536
// bytes for the header to match it.
Bytes Rec(uint16_t id, Bytes data) {
  Bytes r;
  r.reserve(4 + data.size());
  const uint32_t size = static_cast<uint32_t>(data.size());
  r.push_back(static_cast<uint8_t>(id & 0xFF));
  r.push_back(static_cast<uint8_t>(id >> 8));
  r.push_back(static_cast<uint8_t>(size & 0xFF));
  r.push_back(static_cast<uint8_t>(size >> 8));
  for (uint8_t b : data) r.push_back(b);
  return r;
}

Bytes RecordReaderCat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) {
    for (uint8_t b : p) out.push_back(b);
  }
  return out;
}

// A stream positioned after its first header, as the loaders hold it.
struct Reader {
  // Consumes the first four bytes as a header, so the stream must hold at least that many. The
  // body stays unread until Next().
  explicit Reader(Bytes bytes) : in(std::move(bytes)) {
    uint8_t h[4];
    in.ReadMem(h, 4);
    header.Id = static_cast<uint16_t>(h[0] | (h[1] << 8));
    header.Size = static_cast<uint16_t>(h[2] | (h[3] << 8));
  }
  // The header goes in describing the record to read and comes back describing the one after it,
  // which is why tests look at header right after a call.
  std::unique_ptr<TBaseRecord> Next() { return ReadRecordById(in, header); }
  TMemoryBiffStream in;
  TRecordHeader header;
};

// Turns a thrown rtl::Exception into its text. Any other exception type escapes and fails the
// test, and a call that does not throw yields a text that matches no expected message.
std::string RecordReaderMessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

Bytes SavedBytes(TBaseRecord& r) {
  TMemoryBiffStream out;
  r.SaveToStream(out);
  return out.Bytes();
}

TEST(RecordReader, UnknownRecordWithContinuesWritesBackAsRead) {
  const Bytes raw =
      RecordReaderCat({Rec(0x0042, {0xB0, 0x04}), Rec(0x003C, {1, 2, 3}), Rec(0x003C, {}), Rec(0x003C, {4})});
  Reader rd(RecordReaderCat({raw, Rec(0x000A, {})}));
  auto r = rd.Next();
  EXPECT_EQ(typeid(*r), typeid(TBaseRecord));
  // The three CONTINUE bodies count towards the total, and 16 is four headers of 4 bytes each.
  EXPECT_EQ(r->TotalSize(), 2 + 3 + 0 + 1 + 16);
  EXPECT_EQ(r->TotalSizeNoHeaders(), 6);
  EXPECT_EQ(SavedBytes(*r), raw);
  // The single Next() took all three CONTINUE records along with their owner, the empty one
  // included.
  EXPECT_EQ(rd.header.Id, 0x000A);
  // The copy must carry the whole CONTINUE chain, not just the first body.
  auto copy = r->CopyTo();
  EXPECT_EQ(SavedBytes(*copy), raw);
}

TEST(RecordReader, FollowersAndStringRecords) {
  Bytes formulaData(26, 0);
  formulaData[14] = 0x02;  // a loaded formula asks for recalculation on open
  const Bytes formula = Rec(0x0006, formulaData);
  const Bytes table = Rec(0x0236, Bytes(16, 1));
  // The TABLE is read as part of the formula before it, so two Next() calls cover three records.
  Reader rd(RecordReaderCat({formula, table, Rec(0x0207, {1, 0, 0, 'x'}), Rec(0x000A, {})}));
  auto f = rd.Next();
  EXPECT_EQ(rd.header.Id, 0x0207);  // the record after the TABLE
  Bytes tableSaved = table;
  // Skips the 4 header bytes to reach byte 6 of the body; the 1 stored there becomes 3.
  tableSaved[4 + 6] |= 0x03;  // a loaded table is calculated always and on open
  EXPECT_EQ(SavedBytes(*f), RecordReaderCat({formula, tableSaved}));
  auto s = rd.Next();
  ASSERT_NE(dynamic_cast<TStringRecord*>(s.get()), nullptr);
  EXPECT_EQ(static_cast<TStringRecord*>(s.get())->Value(), u"x");
  // The STRING record gives its text on reading but counts as zero bytes and writes nothing, so
  // size and output stay in step.
  EXPECT_EQ(s->TotalSize(), 0);
  EXPECT_TRUE(SavedBytes(*s).empty());
}

TEST(RecordReader, FormulaWithTheOlderIdIsAFormulaCell) {
  // 0x0406 is the FORMULA id of older versions that some writers still use: a formula cell, saved as 0x0006.
  Bytes body(26, 0);
  body[0] = 3;  // row 3
  body[2] = 2;  // column 2
  Reader rd(RecordReaderCat({Rec(0x0406, body), Rec(0x000A, {})}));
  auto f = rd.Next();
  auto* cell = dynamic_cast<TCellRecord*>(f.get());
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->IsFormula());
  EXPECT_EQ(cell->Row(), 3);
  EXPECT_EQ(cell->Column(), 2);
  EXPECT_EQ(f->Id, 0x0006);
  const Bytes saved = SavedBytes(*f);
  ASSERT_GE(saved.size(), 4u);
  // Only the header is compared: the id has changed to 0x0006 while the body size is still 26.
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), Bytes({0x06, 0x00, 26, 0}));
}

TEST(RecordReader, RecordsOutOfPlaceOrShortAreRefused) {
  struct Case {
    const char* what;
    Bytes stream;
    const char* message;
  };
  // The first four cases put a follower behind a record that cannot own it. The others damage a
  // body or its version: the PALETTE announces 56 entries but has 4 bytes left, and the last
  // stream promises 0x0E = 14 bytes and supplies 3, leaving 11.
  const Case cases[] = {
      {"TABLE after NUMBER", RecordReaderCat({Rec(0x0203, Bytes(14, 0)), Rec(0x0236, Bytes(16, 0))}),
       "Error reading Excel records. File invalid"},
      {"ARRAY after BLANK", RecordReaderCat({Rec(0x0201, Bytes(6, 0)), Rec(0x0221, Bytes(12, 0))}),
       "Error reading Excel records. File invalid"},
      {"screen tip after a NUMBER", RecordReaderCat({Rec(0x0203, Bytes(14, 0)), Rec(0x0800, Bytes(10, 0))}),
       "Error reading Excel records. File invalid"},
      {"STRING after RK", RecordReaderCat({Rec(0x027E, Bytes(10, 0)), Rec(0x0207, {0, 0, 0})}),
       "Error reading Excel records. File invalid"},
      {"BLANK of 3 bytes", Rec(0x0201, {0, 0, 0}), "Record with ID 0x201 is invalid"},
      {"NUMBER without its value", Rec(0x0203, Bytes(6, 0)), "Record with ID 0x203 is invalid"},
      {"ROW of 8 bytes", Rec(0x0208, Bytes(8, 0)), "Record with ID 0x208 is invalid"},
      {"MULRK with half a cell", Rec(0x00BD, Bytes(9, 0)), "Record with ID 0xBD is invalid"},
      {"XF of 12 bytes", Rec(0x00E0, Bytes(12, 0)), "Record with ID 0xE0 is invalid"},
      {"SST without counts", Rec(0x00FC, Bytes(4, 0)), "Record with ID 0xFC is invalid"},
      {"PALETTE shorter than its count", Rec(0x0092, {56, 0, 0, 0, 0, 0}), "Record with ID 0x92 is invalid"},
      {"encrypted workbook", Rec(0x002F, Bytes(6, 0)), "File is password protected"},
      {"BIFF5 BOF", Rec(0x0809, {0x00, 0x05, 0x05, 0x00, 0, 0, 0, 0}),
       "Template file is saved with an invalid Excel version"},
      {"stream ends inside a record", Bytes{0x03, 0x02, 0x0E, 0x00, 1, 2, 3},
       "End of stream reached with 11 bytes left to read"},
  };
  for (const auto& c : cases) {
    // Next() runs once per case, so a misplaced follower has to be refused while the record before
    // it is being read.
    EXPECT_EQ(RecordReaderMessageOf([&] {
                Reader rd(c.stream);
                rd.Next();
              }),
              c.message)
        << c.what;
  }
}

TEST(RecordReader, StreamEndingBetweenRecordsReadsAsEof) {
  // Three trailing bytes are too few for a header, so the reader reports an empty record 0x000A
  // instead of failing.
  Reader rd(RecordReaderCat({Rec(0x0042, {1, 2}), Bytes{0, 0, 0}}));
  rd.Next();
  EXPECT_EQ(rd.header.Id, 0x000A);
  EXPECT_EQ(rd.header.Size, 0);
}

TEST(RecordReader, StringsAcrossContinueRecords) {
  // 10 characters: 4 compressed in the record, 6 in a 16-bit CONTINUE segment.
  Bytes first{10, 0, 0, 'a', 'b', 'c', 'd'};
  // Each CONTINUE segment of a string opens with its own flag byte; 1 means two bytes per
  // character from here on.
  Bytes cont{1};
  for (char16_t c : std::u16string(u"\u0416fghij")) {
    cont.push_back(static_cast<uint8_t>(c));
    cont.push_back(static_cast<uint8_t>(c >> 8));
  }
  TBaseRecord r(0x0207, first);
  r.AddContinue(std::make_unique<TContinueRecord>(cont));
  const TBaseRecord* cur = &r;
  size_t pos = 0;
  // The 2 is the width in bytes of the length field. Both cur and pos are advanced by the
  // constructor.
  TExcelString s(2, cur, pos);
  EXPECT_EQ(s.Value(), u"abcd\u0416fghij");
  // One 16-bit segment is enough to make the whole string 16-bit, although it began compressed.
  EXPECT_EQ(s.OptionFlags & 1, 1);
  // Reading stops just behind the last character, inside the CONTINUE, so a caller can go on from
  // there.
  EXPECT_EQ(cur, r.Continue.get());
  EXPECT_EQ(pos, cont.size());

  // 16-bit first, then a compressed segment.
  TBaseRecord w(0x0207, {3, 0, 1, 0x16, 0x04});
  w.AddContinue(std::make_unique<TContinueRecord>(Bytes{0, 'x', 'y'}));
  cur = &w;
  pos = 0;
  // Length 3 with flag 1 takes 0x16 0x04 as U+0416; the CONTINUE's flag 0 then makes x and y one
  // byte each.
  EXPECT_EQ(TExcelString(2, cur, pos).Value(), u"\u0416xy");

  // Characters missing from the chain.
  TBaseRecord shortRec(0x0207, {5, 0, 0, 'a'});
  cur = &shortRec;
  pos = 0;
  EXPECT_EQ(RecordReaderMessageOf([&] { TExcelString(2, cur, pos); }), "Error reading record");
  // A string claiming 65,535 characters after its runs and far-east data.
  TBaseRecord huge(0x0207, {0xFF, 0xFF, 0x0C, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F});
  cur = &huge;
  pos = 0;
  // The far-east size reads as 0x7FFFFFFF and the data ends right after it, so the claimed lengths
  // must be checked against the chain.
  EXPECT_EQ(RecordReaderMessageOf([&] { TExcelString(2, cur, pos); }), "Error reading record");
}

TEST(RecordReader, ReadingBytesAcrossContinues) {
  TBaseRecord r(0x00EC, {1, 2, 3});
  r.AddContinue(std::make_unique<TContinueRecord>(Bytes{4, 5}));
  const TBaseRecord* cur = &r;
  // Position 3 is the end of the first body. A read of zero bytes must not step into the CONTINUE.
  size_t pos = 3;
  ReadRecordBytes(cur, pos, 0, nullptr);  // nothing wanted: stays at the end of the record
  EXPECT_EQ(cur, &r);
  pos = 1;
  uint8_t out[4] = {};
  // Takes 2 and 3 from the record, then 4 and 5 from the CONTINUE, leaving cur at the end of the
  // chain; the next one-byte read therefore fails.
  ReadRecordBytes(cur, pos, 4, out);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{2, 3, 4, 5}));
  EXPECT_EQ(RecordReaderMessageOf([&] { ReadRecordBytes(cur, pos, 1, out); }), "Error reading record");
  EXPECT_EQ(RecordReaderMessageOf([&] { r.AddContinue(std::make_unique<TContinueRecord>(Bytes{})); }),
            "Trying to add more than one CONTINUE record to the same record");
}

TEST(RecordReader, ArrangingRowsAndColumns) {
  TSheetInfo info;
  info.InsSheet = 2;
  info.FormulaSheet = 2;
  struct Case {
    int row, col, rowPos, rowCount;
    int expectRow;
  };
  // Inserting 5 rows at row 10 moves row 10 to 15 and leaves row 9 alone; a count of -5 moves row
  // 20 up to 15.
  const Case cases[] = {{10, 1, 10, 5, 15}, {9, 1, 10, 5, 9}, {20, 1, 10, -5, 15}};
  for (const auto& c : cases) {
    TRKRecord r(0x027E, Bytes(10, 0));
    r.SetRow(static_cast<uint32_t>(c.row));
    r.SetColumn(static_cast<uint32_t>(c.col));
    r.ArrangeInsertRowsAndCols(c.rowPos, c.rowCount, 0, 0, info);
    EXPECT_EQ(r.Row(), c.expectRow) << c.row;
  }
  TRKRecord other(0x027E, Bytes(10, 0));
  other.SetRow(10);
  TSheetInfo otherSheet = info;
  // The record now lies on sheet 3 while the insertion is on sheet 2, so its row must not move.
  otherSheet.FormulaSheet = 3;
  other.ArrangeInsertRowsAndCols(0, 5, 0, 0, otherSheet);
  EXPECT_EQ(other.Row(), 10);
  TRKRecord edge(0x027E, Bytes(10, 0));
  edge.SetRow(65534);
  EXPECT_EQ(RecordReaderMessageOf([&] { edge.ArrangeInsertRowsAndCols(0, 5, 0, 0, info); }),
            "Too many entries for this kind of record (65539 out of a maximum of 65535)");
  // The limit is checked before the row is written: 65534 + 5 is refused and the record keeps its
  // old row.
  EXPECT_EQ(edge.Row(), 65534);
}

TEST(RecordLists, RunningTotalFollowsAddsDeletesAndExtracts) {
  TBaseRecordList list;
  list.Add(std::make_unique<TBaseRecord>(0x0042, Bytes(14, 0)));
  list.Add(std::make_unique<TBaseRecord>(0x0042, Bytes(24, 0)));
  // Headers count: (14 + 4) + (24 + 4) = 46. Deleting the first record leaves 28.
  EXPECT_EQ(list.TotalSize(), 46);
  list.Delete(0);
  EXPECT_EQ(list.TotalSize(), 28);
  // Unlike Delete, Extract hands the record over and leaves the running total as it was.
  auto kept = list.Extract(0);
  EXPECT_EQ(list.TotalSize(), 28);
}

TEST(RecordLists, FindSortsAndSearchesByColumn) {
  TBaseRowColRecordList list;
  for (int c : {9, 5, 2, 5}) {
    auto r = std::make_unique<TBlankRecord>(0x0201, Bytes(6, 0));
    r->SetColumn(static_cast<uint32_t>(c));
    list.Add(std::move(r));
  }
  int index;
  // The columns were added unsorted and are searched as 2, 5, 5, 9. A hit gives the first of equal
  // columns; a miss gives the place to insert, here 3, before the 9.
  EXPECT_TRUE(list.Find(5, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(6, index));
  EXPECT_EQ(index, 3);
}

TEST(RecordLists, RowListKeepsRowsAtTheirIndex) {
  TRowRecordList rows;
  rows.AddRecord(TRowRecord::CreateStandard(10));
  // Storing row 10 stretches the list to 11 slots, with 0 to 9 empty. Height queries accept an
  // empty slot, but GetItems throws for it.
  EXPECT_EQ(rows.Count(), 11);
  EXPECT_FALSE(rows.HasRow(9));
  EXPECT_TRUE(rows.IsAutoRowHeight(3));
  EXPECT_EQ(rows.RowHeight(3), 0);
  EXPECT_EQ(RecordReaderMessageOf([&] { rows.GetItems(3); }), "Missing ROW Record for row 3");

  TSheetInfo info;
  info.InsSheet = 0;
  info.FormulaSheet = 0;
  TRowRecordList del;
  for (int r : {2, 3, 5}) del.AddRecord(TRowRecord::CreateStandard(r));
  // Removes rows 3 and 4, so row 5 slides to slot 3 and its stored row number changes too.
  del.DeleteRows(3, 2, info);
  EXPECT_TRUE(del.HasRow(2));
  ASSERT_TRUE(del.HasRow(3));
  EXPECT_EQ(del.GetItems(3)->Row(), 3);
  EXPECT_EQ(del.Count(), 4);

  TRowRecordList ins;
  for (int r : {1, 2, 6}) ins.AddRecord(TRowRecord::CreateStandard(r));
  // Copies rows 1 to 2 once in front of row 5: the copies land at 5 and 6, and old row 6 is pushed
  // to 8.
  ins.InsertAndCopyRows(1, 2, 5, 1, info);
  std::vector<int> have;
  for (int r = 0; r < ins.Count(); ++r) {
    if (ins.HasRow(r)) {
      have.push_back(r);
      EXPECT_EQ(ins.GetItems(r)->Row(), r);
    }
  }
  EXPECT_EQ(have, (std::vector<int>{1, 2, 5, 6, 8}));
}

TEST(RecordLists, SheetNamesAndVisibility) {
  TBoundSheetRecordList sheets;
  sheets.Add(TBoundSheetRecord::CreateNew(0, u"Sheet1"));
  // Six characters at one byte each plus 8 fixed bytes; doubling the name below therefore adds
  // exactly 6.
  EXPECT_EQ(sheets.Sheet(0)->DataSize(), 14);
  const int64_t before = sheets.TotalSize();
  sheets.SetSheetName(0, u"Sheet1Sheet1");
  EXPECT_EQ(sheets.TotalSize(), before + 6);
  EXPECT_EQ(sheets.GetSheetName(0), u"Sheet1Sheet1");
  // The low bits hold 3, which reads back as 0. Setting 2 replaces just those bits, and the 0x0200
  // above them survives.
  sheets.Sheet(0)->SetOptionFlags(0x0203);
  EXPECT_EQ(sheets.GetSheetVisible(0), 0);
  sheets.SetSheetVisible(0, 2);
  EXPECT_EQ(sheets.Sheet(0)->OptionFlags(), 0x0202);
  EXPECT_EQ(sheets.GetSheetVisible(0), 2);
}

}  // namespace
}  // namespace xls_compact
