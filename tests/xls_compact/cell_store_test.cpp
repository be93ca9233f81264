/*
 * Checks a worksheet's cell store from both ends: values go in through the cell list or as
 * hand-built records, and come out as values or as the exact bytes of a save. Small fixtures own
 * the string table and the column list that the store is given pointers to, so a new fixture is a
 * new, empty sheet. Tests that add cell records by hand call FixRows after the last one and before
 * reading or saving. Later groups move rows and columns and compare a text dump, then drive the
 * row and column settings, which work on the same store and column list.
 */
#include "xls_compact/records/cell_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/rtl/errors.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns hex text into bytes. Spaces may stand between bytes but not inside one: two characters are
// taken at a time, so the digits must come in pairs. "0E00" gives 0x0E, 0x00, which is the
// little-endian 16-bit value 14.
Bytes Hex(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// The member order matters: cells is built from the addresses of sst and cols, so they must be
// constructed before it and destroyed after it.
struct Sheet {
  TSST sst;
  TColInfoList cols;
  TCells cells{&sst, &cols};
  // An xf of -1 asks for no particular format; the first test below sees such cells saved with XF
  // 15.
  void Set(int row, int col, const TXlsVariant& v, int xf = -1) {
    cells.CellList().SetValueX2(row, col, v, xf, nullptr, false);
  }
  // GetValueX2 returns the format and a flag through references, so both need a local even when
  // the caller wants only the value.
  TXlsVariant Get(int row, int col, int* xf = nullptr) {
    int x;
    bool f;
    auto v = cells.CellList().GetValueX2(row, col, x, f);
    if (xf) *xf = x;
    return v;
  }
  Bytes Save() {
    TMemoryBiffStream s;
    cells.SaveToStream(s);
    // Each save made through this helper also checks that TotalSize predicts the number of bytes
    // written, whatever the test itself is about.
    EXPECT_EQ(static_cast<int64_t>(s.Bytes().size()), cells.TotalSize());
    return s.Bytes();
  }
};

TEST(CellStore, FourCellsInARowSaveAsTheExpectedRecords) {
  Sheet sh;
  sh.Set(0, 0, TXlsVariant::FromInt64(5));
  sh.Set(0, 1, TXlsVariant::FromText(u"abc"));
  sh.Set(0, 2, TXlsVariant::FromBoolean(true));
  sh.Set(0, 3, TXlsVariant{}, 20);
  // A record is a 16-bit id, a 16-bit body length and the body, low byte first: "0002 0E00" is id
  // 0x0200 with 14 bytes. Column ends are one past the last used column, hence 4 for columns 0 to
  // 3. The RK bytes 00 00 14 40 are 0x40140000, the upper half of the double 5.0.
  const Bytes expected =
      Hex("0002 0E00 00000000 01000000 0000 0400 0000"         // DIMENSIONS rows 0..1, columns 0..4
          "0802 1000 0000 0000 0400 FF00 0000 0000 0001 0F00"  // ROW 0, columns 0..4, height 255, XF 15
          "7E02 0A00 0000 0000 0F00 00001440"                  // RK 5 (float form)
          "FD00 0A00 0000 0100 0F00 00000000"                  // LABELSST, string 0
          "0502 0800 0000 0200 0F00 0100"                      // BOOLERR TRUE
          "0102 0600 0000 0300 1400");                         // BLANK with XF 20
  EXPECT_EQ(sh.Save(), expected);
}

// A sheet without cells still writes DIMENSIONS, with a row end of 0 and a column end of 1, and no
// ROW record follows it.
TEST(CellStore, ClearingTheOnlyCellEmptiesTheSheet) {
  Sheet sh;
  sh.Set(0, 0, TXlsVariant::FromInt64(5));
  sh.Set(0, 0, TXlsVariant{});
  EXPECT_EQ(sh.cells.RowList().Count(), 0);
  EXPECT_EQ(sh.Save(), Hex("0002 0E00 00000000 00000000 0000 0100 0000"));
}

// Format 15 is what a cell has anyway, so an empty value with it creates neither cell nor row.
// Format 20 has to be remembered, and a blank cell is kept to hold it.
TEST(CellStore, EmptyValueLeavesABlankOnlyForANonDefaultFormat) {
  Sheet sh;
  sh.Set(2, 2, TXlsVariant{}, 15);
  EXPECT_EQ(sh.cells.RowList().Count(), 0);
  sh.Set(2, 2, TXlsVariant{}, 20);
  int xf;
  EXPECT_TRUE(sh.Get(2, 2, &xf).IsEmpty());
  EXPECT_EQ(xf, 20);
}

// Count is the last used row index plus one, not the number of filled rows: with row 100 gone, row
// 3 is the last and the count drops from 101 to 4.
TEST(CellStore, ClearingTheLastRowTrimsBackToTheLastUsedRow) {
  Sheet sh;
  sh.Set(3, 0, TXlsVariant::FromInt64(1));
  sh.Set(100, 0, TXlsVariant::FromInt64(2));
  sh.Set(100, 0, TXlsVariant{});
  EXPECT_EQ(sh.cells.RowList().Count(), 4);
}

// The hidden flag lives in the row's record, so dropping the record together with the last cell
// would show the row again. The column range, 4 to 5 while the cell existed, goes back to 0 and 0.
TEST(CellStore, HiddenRowKeepsItsRecordWhenItsLastCellGoes) {
  Sheet sh;
  sh.Set(5, 4, TXlsVariant::FromInt64(1));
  sh.cells.RowList().GetItems(5)->Hide(true);
  sh.Set(5, 4, TXlsVariant{});
  ASSERT_TRUE(sh.cells.RowList().HasRow(5));
  EXPECT_EQ(sh.cells.RowList().GetItems(5)->MinCol(), 0);
  EXPECT_EQ(sh.cells.RowList().GetItems(5)->MaxCol(), 0);
}

// Values that used to be lost or changed on the way into a cell.
TEST(CellStore, ValuesReadBackAsWritten) {
  // The value read back may differ in kind from the one written: unsigned integers and dates
  // return as doubles. recordId is the record type the value must take in the file.
  struct Case {
    const char* what;
    TXlsVariant in;
    TXlsVariant out;
    uint16_t recordId;
  };
  // RK holds 30 bits of a number plus two flags, one of them for a factor of 100. 45000.5 needs 17
  // significant bits and fits as a float, and 12345.67 fits as the integer 1234567 with the
  // factor. 0.07 * 100 comes out slightly above 7 in doubles, and 123456789012 has too many
  // significant bits, so both need a full NUMBER record.
  const Case cases[] = {
      {"error value", TXlsVariant::FromError(u"#DIV/0!"), TXlsVariant::FromError(u"#DIV/0!"), 0x0205},
      {"error #N/A", TXlsVariant::FromError(u"#N/A"), TXlsVariant::FromError(u"#N/A"), 0x0205},
      {"unsigned 64-bit", TXlsVariant::FromUInt64(123456789012ull), TXlsVariant::FromDouble(123456789012.0),
       0x0203},
      {"small unsigned", TXlsVariant::FromUInt64(7), TXlsVariant::FromDouble(7), 0x027E},
      {"number without exact RK form", TXlsVariant::FromDouble(0.07), TXlsVariant::FromDouble(0.07), 0x0203},
      {"RK with factor 100", TXlsVariant::FromDouble(12345.67), TXlsVariant::FromDouble(12345.67), 0x027E},
      {"date", TXlsVariant::FromDate(45000.5), TXlsVariant::FromDouble(45000.5), 0x027E},
      {"text", TXlsVariant::FromText(u"\u20ACuro"), TXlsVariant::FromText(u"\u20ACuro"), 0x00FD},
      {"false", TXlsVariant::FromBoolean(false), TXlsVariant::FromBoolean(false), 0x0205},
  };
  for (const auto& c : cases) {
    Sheet sh;
    sh.Set(1, 1, c.in);
    EXPECT_EQ(sh.Get(1, 1), c.out) << c.what;
    const Bytes saved = sh.Save();
    // DIMENSIONS (18) + ROW (20), then the cell record.
    ASSERT_GT(saved.size(), 40u) << c.what;
    // Row 0 is empty and gets no ROW record, so the cell's id starts at byte 18 + 20 = 38, low
    // byte first.
    EXPECT_EQ(saved[38] | (saved[39] << 8), c.recordId) << c.what;
  }
}

// For the double just below 0.1, multiplying by 100 rounds to 10.0, but 10.0 / 100 gives 0.1, one
// step above the start. A short hundredfold alone is therefore no proof that the RK form is exact.
TEST(CellStore, NumbersWhoseHundredfoldIsShortAreStoredExactly) {
  // x * 100 has a short form (10.0, 267.5) although x is not that number / 100: an RK would change x.
  for (const double x : {std::nextafter(0.1, 0.0), std::nextafter(2.675, 3.0), 0.1, 2.675}) {
    Sheet sh;
    sh.Set(0, 0, TXlsVariant::FromDouble(x));
    const double back = sh.Get(0, 0).AsDouble();
    // Comparing the eight raw bytes makes a difference in the very last bit fail the test.
    EXPECT_EQ(std::memcmp(&back, &x, 8), 0) << x;
  }
}

// The two date systems start 1462 days apart, so with the last argument true the serial 40000 is
// stored as 38538.
TEST(CellStore, DateIn1904ModeIsStored1462Smaller) {
  Sheet sh;
  sh.cells.CellList().SetValueX2(0, 0, TXlsVariant::FromDate(40000), -1, nullptr, true);
  EXPECT_EQ(sh.Get(0, 0).AsDouble(), 40000 - 1462);
}

// The refused write must not disturb what was there: the cell still answers 3 after the exception.
TEST(CellStore, UnknownErrorTextIsRefusedAndLeavesTheCell) {
  Sheet sh;
  sh.Set(0, 0, TXlsVariant::FromInt64(3));
  EXPECT_THROW(sh.Set(0, 0, TXlsVariant::FromError(u"#OOPS")), rtl::Exception);
  EXPECT_EQ(sh.Get(0, 0).AsDouble(), 3.0);
}

TEST(CellStore, PositionsOutsideTheSheetAreRefused) {
  Sheet sh;
  struct Case {
    int row, col;
    const char* message;
  };
  // Rows run from 0 to 65535 and columns from 0 to 255. The first two cases are the first
  // positions past each end, the third the last one before row 0.
  const Case cases[] = {
      {65536, 0, "Invalid Row (65536)"}, {0, 256, "Invalid Column (256)"}, {-1, 0, "Invalid Row (-1)"}};
  for (const auto& c : cases) {
    try {
      sh.Set(c.row, c.col, TXlsVariant::FromInt64(1));
      // Reached only when Set did not throw. ADD_FAILURE records the failure without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A copied cell the row refuses leaves nothing behind: the copy of a record goes (the sanitizer suite's
// leak check sees one that stays) and a text gives its string reference back.
TEST(CellStore, ACopiedCellTheRowRefusesLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool fullRow;  // a cell in every column
    int source;    // 0: the NUMBER record, 1: the text
    int column;
    bool append;
    const char* message;
  };
  // 257 is the count the row would reach with the copy: the 256 cells it holds plus one.
  const char* const full = "Too many entries for this kind of record (257 out of a maximum of 256)";
  const Case cases[] = {
      {"a record into a full row", true, 0, 0, false, full},
      {"a text into a full row", true, 1, 1, false, full},
      {"a text inserted past the last column", false, 1, 256, false, "Invalid Column (256)"},
      {"a text appended past the last column", false, 1, 256, true, "Invalid Column (256)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSST sst;
    TCellRecordList row(&sst);
    auto number = TNumberRecord::CreateFromData(0, 0, 15);
    // The value starts at offset 6 of the body, after row, column and XF at two bytes each.
    number->SetDouble(6, 2.5);
    row.AppendRecord(std::move(number));
    const int64_t entry = sst.Item(sst.AddString(u"x"));
    row.Append(TCellRecordList::MakeText(1, 15, entry));
    // Columns 0 and 1 are already taken by the number and the text, so the 254 blanks in 2 to 255
    // bring the row to exactly 256 cells.
    for (int col = 2; c.fullRow && col <= 255; ++col) row.Append(TCellRecordList::MakeBlank(col, 15));
    // Taken after the row's own text cell is in place, so the count compared below differs only if
    // the refused copy keeps a reference.
    const uint32_t refs = sst.RefCount(entry);
    try {
      if (c.append)
        row.Append(row.CopyCell(c.source, c.column));
      else
        row.Insert(row.Count(), row.CopyCell(c.source, c.column));
      ADD_FAILURE() << "taken";
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Count, values and references are checked together, so a row that changes before it refuses
    // the cell fails here as well.
    EXPECT_EQ(row.Count(), c.fullRow ? 256 : 2);
    EXPECT_EQ(sst.RefCount(entry), refs);
    EXPECT_EQ(row.Value(0).AsDouble(), 2.5);
    EXPECT_EQ(row.Value(1).AsText(), u"x");
  }
}

// Each block is its ROW records followed by the cells of those rows. The 41 rows give 32 ROW and
// 32 LABELSST records, then 9 and 9.
TEST(CellStore, RowsAreWrittenInBlocksOf32) {
  Sheet sh;
  for (int r = 0; r <= 40; ++r) sh.Set(r, 0, TXlsVariant::FromText(u"x"));
  const Bytes b = sh.Save();
  std::vector<uint16_t> ids;
  for (size_t p = 0; p + 4 <= b.size();) {
    ids.push_back(static_cast<uint16_t>(b[p] | (b[p + 1] << 8)));
    // Steps over the 4-byte header and the body, whose length is in bytes 2 and 3 of the header.
    p += 4 + (b[p + 2] | (b[p + 3] << 8));
  }
  std::vector<uint16_t> expected{0x0200};
  for (int i = 0; i < 32; ++i) expected.push_back(0x0208);
  for (int i = 0; i < 32; ++i) expected.push_back(0x00FD);
  for (int i = 0; i < 9; ++i) expected.push_back(0x0208);
  for (int i = 0; i < 9; ++i) expected.push_back(0x00FD);
  EXPECT_EQ(ids, expected);
}

// Columns 2, 3 and 4 join; column 6 stands alone after the gap and stays a plain RK. The blanks in
// 8 and 9 join although their formats differ, because each cell keeps its own XF inside the joined
// record.
TEST(CellStore, NeighbouringNumbersAndBlanksJoinIntoMulRecords) {
  Sheet sh;
  for (int c : {2, 3, 4, 6}) sh.Set(0, c, TXlsVariant::FromInt64(1));
  sh.Set(0, 8, TXlsVariant{}, 20);
  sh.Set(0, 9, TXlsVariant{}, 21);
  const Bytes b = sh.Save();
  const Bytes cells(b.begin() + 38, b.end());
  // The joined lengths follow from the cell count. Three numbers take 2 + 2 + 3 * 6 + 2 = 24 bytes
  // (0x18): row, first column, XF and RK for each cell, last column. Two blanks take 2 + 2 + 2 * 2
  // + 2 = 10.
  EXPECT_EQ(cells, Hex("BD00 1800 0000 0200 0F000000F03F 0F000000F03F 0F000000F03F 0400"
                       "7E02 0A00 0000 0600 0F00 0000F03F"
                       "BE00 0A00 0000 0800 1400 1500 0900"));
}

TEST(CellStore, LoadedCellsWithoutRowRecordKeepTheirPlaceOnSave) {
  // A loaded sheet whose only ROW record is for row 2 while rows 0 and 2 hold cells.
  Sheet sh;
  sh.cells.AddRow(TRowRecord::CreateStandard(2));
  auto a = TRKRecord::CreateFromData(0, 1, 15);
  // An RK with both flag bits clear is the upper half of a double, and 1.0 is 0x3FF0000000000000.
  a->SetDW(6, 0x3FF00000);  // 1
  sh.cells.AddCell(std::move(a), 0);
  auto b = TRKRecord::CreateFromData(2, 0, 15);
  b->SetDW(6, 0x40000000);  // 2
  sh.cells.AddCell(std::move(b), 2);
  // Comes after the last AddCell, because it gives row 0, which has cells but no ROW record, the
  // record that the save is expected to write.
  sh.cells.FixRows();

  EXPECT_EQ(sh.Get(0, 1).AsDouble(), 1);
  const Bytes saved = sh.Save();
  std::vector<std::pair<uint16_t, Bytes>> records;
  for (size_t p = 0; p + 4 <= saved.size();) {
    const size_t n = saved[p + 2] | (saved[p + 3] << 8);
    records.push_back({static_cast<uint16_t>(saved[p] | (saved[p + 1] << 8)),
                       Bytes(saved.begin() + static_cast<std::ptrdiff_t>(p + 4),
                             saved.begin() + static_cast<std::ptrdiff_t>(p + 4 + n))});
    p += 4 + n;
  }
  // DIMENSIONS, the ROW records of rows 0 and 2, and one RK for each. Row 1 has neither cells nor
  // a record and writes nothing.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].second, Hex("00000000 03000000 0000 0200 0000"));  // rows 0..2, columns 0..1
  EXPECT_EQ(records[1].first, 0x0208);
  // Only row number and column range are compared here: row 0, columns 1 up to but not including
  // 2.
  EXPECT_EQ(Bytes(records[1].second.begin(), records[1].second.begin() + 6), Hex("0000 0100 0200"));
  EXPECT_EQ(records[2].first, 0x0208);
  EXPECT_EQ(records[3], (std::pair<uint16_t, Bytes>{0x027E, Hex("0000 0100 0F00 0000F03F")}));
  EXPECT_EQ(records[4], (std::pair<uint16_t, Bytes>{0x027E, Hex("0200 0000 0F00 00000040")}));
}

// The records of a saved cell store: id and body.
std::vector<std::pair<uint16_t, Bytes>> Records(const Bytes& saved) {
  // Splits a save into its records in file order, so a CONTINUE shows up as an entry of its own
  // behind the record it belongs to. The input must be whole records back to back.
  std::vector<std::pair<uint16_t, Bytes>> records;
  for (size_t p = 0; p + 4 <= saved.size();) {
    const size_t n = saved[p + 2] | (saved[p + 3] << 8);
    records.push_back({static_cast<uint16_t>(saved[p] | (saved[p + 1] << 8)),
                       Bytes(saved.begin() + static_cast<std::ptrdiff_t>(p + 4),
                             saved.begin() + static_cast<std::ptrdiff_t>(p + 4 + n))});
    p += 4 + n;
  }
  return records;
}

TEST(CellStore, LoadedRowRangesThatMissTheirCellsAreWidenedOnSave) {
  // Real files carry ROW records whose column range leaves out cells of the row (a last column of 0,
  // or too small): the save must still write every cell, with a range that covers them.
  struct Case {
    int minCol, maxCol;  // as the ROW record reads
    int savedMin, savedMax;
  };
  // The cells sit in columns 1 and 3, so the range must reach from 1 to 4, the end being
  // exclusive. It is only ever widened: 3..3 grows at both sides to 1..4, while 2..9 moves its
  // start to 1 and keeps the 9.
  const Case cases[] = {{0, 0, 0, 4}, {1, 2, 1, 4}, {3, 3, 1, 4}, {2, 9, 1, 9}, {1, 4, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minCol) + ".." + std::to_string(c.maxCol));
    Sheet sh;
    auto row = TRowRecord::CreateStandard(0);
    row->SetMinCol(static_cast<uint32_t>(c.minCol));
    row->SetMaxCol(static_cast<uint32_t>(c.maxCol));
    sh.cells.AddRow(std::move(row));
    // The gap at column 2 keeps the two numbers from joining, which is why four records are
    // expected below.
    for (int col : {1, 3}) {
      auto n = TRKRecord::CreateFromData(0, col, 15);
      n->SetDW(6, 0x3FF00000);  // 1
      sh.cells.AddCell(std::move(n), 0);
    }
    sh.cells.FixRows();
    const auto records = Records(sh.Save());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].first, 0x0208);
    // Bytes 2 and 4 are the low bytes of the first and end column; that is enough for ends up to
    // 9.
    EXPECT_EQ(records[1].second[2], c.savedMin);
    EXPECT_EQ(records[1].second[4], c.savedMax);
    EXPECT_EQ(records[2], (std::pair<uint16_t, Bytes>{0x027E, Hex("0000 0100 0F00 0000F03F")}));
    EXPECT_EQ(records[3], (std::pair<uint16_t, Bytes>{0x027E, Hex("0000 0300 0F00 0000F03F")}));
  }
}

// A ROW record longer than its sixteen bytes, with a CONTINUE record after it, is written back whole:
// its fields as edited, the bytes past them and the CONTINUE as read, in copies of the row too.
TEST(CellStore, ALongerRowRecordIsSavedWholeWithItsEdits) {
  Sheet sh;
  // The body has 18 bytes: the sixteen of the known fields and AB CD behind them.
  auto row = std::make_unique<TRowRecord>(0x0208, Hex("0100 0000 0000 FF00 0000 0000 0001 0F00 ABCD"));
  row->AddContinue(std::make_unique<TContinueRecord>(Bytes{0x11, 0x22}));
  sh.cells.AddRow(std::move(row));
  sh.cells.AddRow(TRowRecord::CreateStandard(2));
  // 300 is 0x012C, seen as 2C01 in the saved row. Setting a height also changes the option bytes
  // from 0001 to 4001, which adds the bit 0x0040.
  sh.cells.RowList().SetRowHeight(1, 300);
  TSheetInfo info;
  info.InsSheet = 0;
  info.FormulaSheet = 0;
  sh.cells.InsertAndCopyRows(1, 1, 2, 1, info);  // row 1 copied to row 2, the old row 2 moves to 3
  const auto records = Records(sh.Save());
  // DIMENSIONS, then rows 1 and 2 each with its CONTINUE, then the plain row that moved to 3. Rows
  // without cells are saved too.
  ASSERT_EQ(records.size(), 6u);
  const std::pair<uint16_t, Bytes> continued{0x003C, Bytes{0x11, 0x22}};
  EXPECT_EQ(records[1],
            (std::pair<uint16_t, Bytes>{0x0208, Hex("0100 0000 0000 2C01 0000 0000 4001 0F00 ABCD")}));
  EXPECT_EQ(records[2], continued);
  EXPECT_EQ(records[3],
            (std::pair<uint16_t, Bytes>{0x0208, Hex("0200 0000 0000 2C01 0000 0000 4001 0F00 ABCD")}));
  EXPECT_EQ(records[4], continued);
  EXPECT_EQ(records[5], (std::pair<uint16_t, Bytes>{0x0208, Hex("0300 0000 0000 FF00 0000 0000 0001 0F00")}));
  // A copy of the sheet's rows is a copy: editing it leaves the first as it was.
  TRowRecordList copy;
  copy.CopyFrom(&sh.cells.RowList());
  copy.GetItems(1)->Hide(true);
  EXPECT_FALSE(sh.cells.RowList().GetItems(1)->IsHidden());
  // Header and 18 bytes of ROW plus header and 2 bytes of CONTINUE make 28, so the copy carries
  // the CONTINUE as well.
  EXPECT_EQ(copy.TotalSize(1), 4 + 18 + 4 + 2);
}

// The rows cover unbroken runs from column 0 and from a later column, gaps near the start, cells
// on the last column, and the two extreme columns alone with everything between them empty.
TEST(CellStore, EveryCellIsFoundInRowsWithAndWithoutGaps) {
  // Each row's columns, written out of order; every column of the row's span is asked for, the cells
  // answer with their column as their value and the gaps are empty.
  const std::vector<std::vector<int>> rows = {{0, 1, 2, 3}, {5, 6, 7}, {0, 2, 3, 4},           {4, 3, 1},
                                              {255},        {0, 255},  {9, 8, 7, 6, 5, 20, 21}};
  Sheet sh;
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c : rows[r]) sh.Set(static_cast<int>(r), c, TXlsVariant::FromDouble(c));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c <= 255; ++c) {
      const bool held = std::find(rows[r].begin(), rows[r].end(), c) != rows[r].end();
      const TXlsVariant v = sh.Get(static_cast<int>(r), c);
      // Because a cell's value is its column, a lookup that lands on a neighbour returns a wrong
      // number instead of passing unnoticed.
      if (held)
        EXPECT_EQ(v.AsDouble(), c) << "row " << r << " column " << c;
      else
        EXPECT_EQ(v.Kind(), TXlsVarKind::Empty) << "row " << r << " column " << c;
    }
  }
}

TEST(CellStore, APositionDefinedTwiceKeepsTheRecordReadLast) {
  // A MULBLANK over B1:D1, then a LABELSST on C1 and a NUMBER on B1 (as real files have it): the later
  // records answer and a save writes one record per position.
  Sheet sh;
  // Row 0, first column 1, the formats 0x14, 0x15 and 0x16, last column 3.
  TMulBlankRecord blanks(0x00BE, Hex("0000 0100 1400 1500 1600 0300"));
  sh.cells.AddMultipleCells(blanks);
  // The text is kept in the string table and not in the record, so the record needs the sheet's
  // table before it is given a string.
  auto label = TLabelSSTRecord::CreateFromData(0, 2, 15, &sh.sst);
  label->SetAsString(u"x");
  sh.cells.AddCell(std::move(label), 0);
  auto number = TNumberRecord::CreateFromData(0, 1, 17);
  number->SetDouble(6, 2.5);
  sh.cells.AddCell(std::move(number), 0);
  sh.cells.FixRows();

  int xf;
  EXPECT_EQ(sh.Get(0, 1, &xf).AsDouble(), 2.5);
  EXPECT_EQ(xf, 17);
  EXPECT_EQ(sh.Get(0, 2, &xf).AsText(), u"x");
  EXPECT_EQ(sh.Get(0, 3, &xf).Kind(), TXlsVarKind::Empty);
  EXPECT_EQ(xf, 0x16);
  const auto records = Records(sh.Save());
  // DIMENSIONS, ROW and one record for each of B1, C1 and D1. Only D1 is left of the three blanks,
  // and a lone blank is written as BLANK, not MULBLANK.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[2].first, 0x0203);
  EXPECT_EQ(records[3].first, 0x00FD);
  EXPECT_EQ(records[4], (std::pair<uint16_t, Bytes>{0x0201, Hex("0000 0300 1600")}));
}

TEST(CellStore, OnlyNeighboursOfOneKindInsideTheRangeJoin) {
  // The join rule of MULRK and MULBLANK: the next cell is of the same kind, in the next column, and
  // that column lies inside the range being written.
  auto rk = [](int col) { return TRKRecord::CreateFromData(0, col, 15); };
  auto blank = [](int col) { return TBlankRecord::CreateFromData(0, col, 15); };
  struct Case {
    const char* what;
    std::unique_ptr<TCellRecord> cur, next;
    int maxCol;
    bool joins;
  };
  // maxCol is inclusive here, unlike the end column of a ROW record: a next cell in column 4 joins
  // with a range end of 4 and not with 3. A null next cell stands for the end of the row.
  Case cases[] = {
      {"RK, RK next column", rk(3), rk(4), 255, true},
      {"RK, RK on the range's last column", rk(3), rk(4), 4, true},
      {"RK, RK past the range", rk(3), rk(4), 3, false},
      {"RK, RK with a gap", rk(3), rk(5), 255, false},
      {"RK, BLANK", rk(3), blank(4), 255, false},
      {"RK, none", rk(3), nullptr, 255, false},
      {"BLANK, BLANK next column", blank(3), blank(4), 255, true},
      {"BLANK, BLANK past the range", blank(3), blank(4), 3, false},
      {"BLANK, BLANK with a gap", blank(3), blank(5), 255, false},
      {"BLANK, RK", blank(3), rk(4), 255, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cur->CanJoinNext(c.next.get(), c.maxCol), c.joins) << c.what;
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// The sheet as "row:col=value" lines, with the ROW bounds, for comparing moves.
std::string Dump(TCells& cells) {
  std::string out;
  // Row records and cell rows are separate lists that may differ in length, so the loop runs to
  // the longer one.
  for (int r = 0; r < std::max(cells.RowList().Count(), cells.CellList().Count()); ++r) {
    if (cells.RowList().HasRow(r)) {
      auto* row = cells.RowList().GetItems(r);
      EXPECT_EQ(row->Row(), r);
      out += "R" + std::to_string(r) + "[" + std::to_string(row->MinCol()) + "," +
             std::to_string(row->MaxCol()) + ") ";
    }
    TCellRecordList* list = cells.CellList().Row(r);
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      // Record may give null for a cell, so the row number is checked only where there is a
      // record; column and value are read by index either way.
      if (const TCellRecord* c = list->Record(i)) {
        EXPECT_EQ(c->Row(), r);
      }
      out += std::to_string(r) + ":" + std::to_string(list->Column(i)) + "=" +
             std::to_string(static_cast<int>(list->Value(i).AsDouble())) + " ";
    }
  }
  return out;
}

TEST(CellStoreMoves, RowsAndColumnsMoveWithTheirCells) {
  TSheetInfo info;
  info.InsSheet = 0;
  info.FormulaSheet = 0;
  struct Case {
    const char* what;
    std::function<void(TCells&)> change;
    std::string expected;
  };
  // The start is 1 and 2 in row 0, 3 in row 1 and 4 in column 1 of row 3. Copying row 3 twice
  // before row 1 fills rows 1 and 2, pushes old row 1 to 3 and the source itself to 5. The second
  // argument of DeleteCols is a count: (0, 1) removes column 0 alone, and row 1, now without
  // cells, keeps its record with the range 0 to 0.
  const Case cases[] = {
      {"delete rows 1..2", [&](TCells& c) { c.DeleteRows(1, 2, info); },
       "R0[0,2) 0:0=1 0:1=2 R1[1,2) 1:1=4 "},
      {"copy rows 0..1 below row 3", [&](TCells& c) { c.InsertAndCopyRows(0, 1, 4, 1, info); },
       "R0[0,2) 0:0=1 0:1=2 R1[0,1) 1:0=3 R3[1,2) 3:1=4 R4[0,2) 4:0=1 4:1=2 R5[0,1) 5:0=3 "},
      {"copy row 3 twice before row 1", [&](TCells& c) { c.InsertAndCopyRows(3, 3, 1, 2, info); },
       "R0[0,2) 0:0=1 0:1=2 R1[1,2) 1:1=4 R2[1,2) 2:1=4 R3[0,1) 3:0=3 R5[1,2) 5:1=4 "},
      {"delete column 0", [&](TCells& c) { c.DeleteCols(0, 1, info); },
       "R0[0,1) 0:0=2 R1[0,0) R3[0,1) 3:0=4 "},
      {"copy column 1 to column 3", [&](TCells& c) { c.InsertAndCopyCols(1, 1, 3, 1, info); },
       "R0[0,4) 0:0=1 0:1=2 0:3=2 R1[0,1) 1:0=3 R3[1,4) 3:1=4 3:3=4 "},
  };
  for (const auto& c : cases) {
    TSST sst;
    TColInfoList cols;
    TCells cells(&sst, &cols);
    auto& list = cells.CellList();
    list.SetValueX2(0, 0, TXlsVariant::FromInt64(1), -1, nullptr, false);
    list.SetValueX2(0, 1, TXlsVariant::FromInt64(2), -1, nullptr, false);
    list.SetValueX2(1, 0, TXlsVariant::FromInt64(3), -1, nullptr, false);
    list.SetValueX2(3, 1, TXlsVariant::FromInt64(4), -1, nullptr, false);
    c.change(cells);
    EXPECT_EQ(Dump(cells), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// s comes last because it is built from the addresses of the store, the column list and the record
// list before it.
struct SettingsSheet {
  TSST sst;
  TColInfoList cols;
  TCells cells{&sst, &cols};
  TBaseRecordList first;
  TRowColSettings s{&cells, &cols, &first};
};

// The width 8 gives 8 * 293 = 2344. A column entry made by hiding or formatting takes the default
// width, and the hidden state counts only when GetColWidth is asked for it with true. In the
// second load STANDARDWIDTH 0x0900 replaces the 2344 with 2304.
TEST(RowColSettings, DefaultsFromTheTemplateSheet) {
  SettingsSheet sh;
  TDefRowHeightRecord rowHeight(0x0225, {0, 0, 0xFF, 0});
  TDefColWidthRecord colWidth(0x0055, {8, 0});
  sh.s.LoadDefaults(&rowHeight, nullptr, &colWidth);
  EXPECT_EQ(sh.s.FDefColWidth, 2344);
  EXPECT_EQ(sh.s.FDefRowHeight, 255);
  sh.s.SetColHidden(3, true);
  EXPECT_EQ(sh.s.GetColWidth(3), 2344);
  EXPECT_EQ(sh.s.GetColWidth(3, true), 0);
  sh.s.SetColFormat(4, 21);
  EXPECT_EQ(sh.s.GetColWidth(4), 2344);
  TStandardWidthRecord standard(0x0099, {0x00, 0x09});
  sh.s.LoadDefaults(nullptr, &standard, &colWidth);
  EXPECT_EQ(sh.s.FDefColWidth, 2304);
}

TEST(RowColSettings, StandardWidthDecidesOnlyWhenDefColWidthIsEight) {
  struct Case {
    int defColWidth;    // -1: no DEFCOLWIDTH
    int standardWidth;  // -1: no STANDARDWIDTH
    int expected;
  };
  // Away from 8, the width is DEFCOLWIDTH * 293: 10 gives 2930, 12 gives 3516 and 0 gives 0, even
  // with a STANDARDWIDTH present. STANDARDWIDTH also decides when DEFCOLWIDTH is absent. With
  // neither, the result is 2930, the same as for 10.
  const Case cases[] = {
      {10, 2340, 2930}, {8, 2340, 2340}, {8, -1, 2344}, {-1, 2340, 2340},
      {12, -1, 3516},   {-1, -1, 2930},  {0, 2340, 0},
  };
  for (const Case& c : cases) {
    SettingsSheet sh;
    // For -1 the masked bytes mean nothing: LoadDefaults gets a null pointer instead of the
    // record.
    TDefColWidthRecord colWidth(0x0055, {static_cast<uint8_t>(c.defColWidth & 0xFF), 0});
    TStandardWidthRecord standard(0x0099, {static_cast<uint8_t>(c.standardWidth & 0xFF),
                                           static_cast<uint8_t>((c.standardWidth >> 8) & 0xFF)});
    sh.s.LoadDefaults(nullptr, c.standardWidth >= 0 ? &standard : nullptr,
                      c.defColWidth >= 0 ? &colWidth : nullptr);
    EXPECT_EQ(sh.s.FDefColWidth, c.expected) << c.defColWidth << " / " << c.standardWidth;
  }
}

// Copied columns take the widths of their source, also when the source lies right of the copies (it
// moves right with the inserted columns first); settings pushed past the last column leave the sheet.
TEST(RowColSettings, ColumnWidthsFollowInsertedAndCopiedColumns) {
  TSheetInfo info;
  info.InsSheet = 0;
  info.FormulaSheet = 0;
  struct Case {
    const char* what;
    int first, last, dest, count;
    std::vector<std::pair<int, int>> widths;  // column, width (-1: no entry)
  };
  // With one inserted column, 254 moves to 255 and the old 255 drops out. With two, both drop out,
  // so 255 has no entry. In the last case the source would move to 258, and the copies at 0 get no
  // entry either.
  const Case cases[] = {
      {"column 2 copied to column 6", 2, 2, 6, 1, {{2, 1000}, {5, 2000}, {6, 1000}, {7, -1}, {255, 4000}}},
      {"column 5 copied to column 1", 5, 5, 1, 1, {{1, 2000}, {3, 1000}, {6, 2000}, {255, 4000}}},
      {"column 5 copied twice to column 1",
       5,
       5,
       1,
       2,
       {{1, 2000}, {2, 2000}, {4, 1000}, {7, 2000}, {255, -1}}},
      {"the empty last column inserted 3 times at 0",
       255,
       255,
       0,
       3,
       {{0, -1}, {5, 1000}, {8, 2000}, {255, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsSheet sh;
    sh.s.SetColWidth(2, 1000);
    sh.s.SetColWidth(5, 2000);
    sh.s.SetColWidth(254, 4000);
    sh.s.SetColWidth(255, 5000);
    // The call goes to the cell store, not to the settings: the store holds the column list and
    // moves its entries along with the cells.
    sh.cells.InsertAndCopyCols(c.first, c.last, c.dest, c.count, info);
    for (const auto& [col, width] : c.widths) {
      int index;
      const bool found = sh.cols.Find(col, index);
      EXPECT_EQ(found ? sh.cols[index].Width : -1, width) << "column " << col;
    }
    for (int i = 0; i < sh.cols.Count(); ++i) EXPECT_LE(sh.cols[i].Column, 255);
  }
}

TEST(RowColSettings, ColumnsAndRows) {
  SettingsSheet sh;
  EXPECT_EQ(sh.s.GetColFormat(2), -1);
  sh.s.SetColWidth(2, 5000);
  // Setting a width creates the column's entry, and a new entry starts with format 15; without one
  // the answer is -1.
  EXPECT_EQ(sh.s.GetColFormat(2), 15);
  EXPECT_EQ(sh.s.GetColWidth(2), 5000);
  sh.s.SetColWidth(7, 0);
  sh.s.SetColHidden(7, true);
  sh.s.SetColHidden(7, false);
  // A width of 0 does not survive showing the column again: it would stay invisible, so the
  // default width takes its place.
  EXPECT_EQ(sh.s.GetColWidth(7), sh.s.FDefColWidth);
  sh.s.SetColHidden(9, false);  // no entry: nothing happens
  EXPECT_EQ(sh.cols.Count(), 2);

  sh.cells.CellList().SetValueX2(4, 2, TXlsVariant::FromInt64(1), -1, nullptr, false);
  // A column format also reaches the cells already in that column, as the cell in row 4 shows.
  sh.s.SetColFormat(2, 30);
  int xf;
  bool formula;
  sh.cells.CellList().GetValueX2(4, 2, xf, formula);
  EXPECT_EQ(xf, 30);

  EXPECT_EQ(sh.s.GetRowHeight(10), 255);
  sh.s.SetRowHeight(10, 600);
  EXPECT_EQ(sh.s.GetRowHeight(10), 600);
  EXPECT_FALSE(sh.cells.RowList().IsAutoRowHeight(10));
  sh.s.SetRowHidden(10, true);
  EXPECT_EQ(sh.s.GetRowHeight(10, true), 0);
  // The row has a record because of its cell, but no format of its own, so the answer is -1.
  // Setting one then overrides the cell's column format 30 with 22.
  EXPECT_EQ(sh.s.GetRowFormat(4), -1);
  sh.s.SetRowFormat(4, 22);
  EXPECT_EQ(sh.s.GetRowFormat(4), 22);
  sh.cells.CellList().GetValueX2(4, 2, xf, formula);
  EXPECT_EQ(xf, 22);
  EXPECT_THROW(sh.s.GetColWidth(256), rtl::Exception);
  EXPECT_THROW(sh.s.SetRowHeight(65536, 1), rtl::Exception);
}

// The first outline level creates the GUTS record in the sheet's record list, and rows and columns
// share that one record. FixGuts brings its counts up to date as highest level plus one: 2 gives 3
// and 4 gives 5.
TEST(RowColSettings, OutlineLevelsMakeAGutsRecord) {
  SettingsSheet sh;
  sh.first.Add(std::make_unique<TBaseRecord>(0x000D, Bytes{1, 0}));
  sh.s.SetRowOulineLevel(3, 2);
  ASSERT_NE(sh.s.Guts(), nullptr);
  EXPECT_EQ(sh.first[1], sh.s.Guts());  // appended: no DEFAULTROWHEIGHT
  sh.s.SetColOulineLevel(1, 4);
  EXPECT_EQ(sh.s.GetRowOutlineLevel(3), 2);
  EXPECT_EQ(sh.s.GetColOutlineLevel(1), 4);
  sh.s.FixGuts();
  EXPECT_EQ(sh.s.Guts()->RowLevelCount(), 3);
  EXPECT_EQ(sh.s.Guts()->ColLevelCount(), 5);
  EXPECT_FALSE(sh.s.Guts()->RecalcNeeded);

  SettingsSheet withDefault;
  withDefault.first.Add(std::make_unique<TBaseRecord>(0x000D, Bytes{1, 0}));
  withDefault.first.Add(std::make_unique<TDefRowHeightRecord>(0x0225, Bytes{0, 0, 0xFF, 0}));
  withDefault.s.SetColOulineLevel(0, 1);
  EXPECT_EQ(withDefault.first[1], withDefault.s.Guts());  // just before DEFAULTROWHEIGHT
  // Three records with 4-byte headers: bodies of 2, 8 (GUTS) and 4 bytes.
  EXPECT_EQ(withDefault.first.TotalSize(), 6 + 12 + 8);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

TEST(RowColSettings, RecalculatedHeightsAndWidths) {
  struct Case {
    double adjustment;
    bool forced;
    int autoRow, customRow;
  };
  // The computed height is 255, and 255 * 1.5 = 382.5 is cut to 382. Row 1 has a height of its own
  // and keeps 600 unless the recalculation is forced.
  const Case cases[] = {{1.5, false, 382, 600}, {1, false, 255, 600}, {1, true, 255, 255}};
  for (const auto& c : cases) {
    SettingsSheet sh;
    sh.cells.CellList().SetValueX2(0, 0, TXlsVariant::FromText(u"text"), -1, nullptr, false);
    sh.cells.CellList().SetValueX2(1, 0, TXlsVariant::FromInt64(2), -1, nullptr, false);
    // Setting the height on the row record leaves the row automatic, so the 100 is replaced.
    // SetRowHeight on the next line marks its row as custom.
    sh.cells.RowList().GetItems(0)->SetHeight(100);
    sh.s.SetRowHeight(1, 600);
    TRowHeightCalc calc;
    sh.s.RecalcRowHeights(calc, 0, 10, c.forced, false, c.adjustment);
    EXPECT_EQ(sh.s.GetRowHeight(0), c.autoRow) << c.adjustment;
    EXPECT_EQ(sh.s.GetRowHeight(1), c.customRow) << c.adjustment;
    EXPECT_FALSE(sh.cells.RowList().IsAutoRowHeight(0));
    TColWidthCalc widths;
    sh.s.RecalcColWidths(widths, 0, 255, false, 1.5);
    // Columns without an entry get none from the recalculation.
    EXPECT_EQ(sh.cols.Count(), 0);
  }
}

}  // namespace
}  // namespace xls_compact
