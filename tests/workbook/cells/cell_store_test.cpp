// The cell store: packed entries, row lists, the row store and TCellList.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cell_store_doubles.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/note_record.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;
using namespace workbook::testing_doubles;

namespace {

// A cell record that counts how often it is freed.
class CountedRecord : public TCellRecord {
 public:
  // The counter belongs to the test and has to outlive the records, because the destructor writes
  // to it. Copies count in the same place.
  explicit CountedRecord(int* freed) : freed_(freed) {}
  ~CountedRecord() override { ++*freed_; }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<CountedRecord>(freed_); }
  int32_t Id() const override { return 999; }
  int32_t ValueKind() const override { return TValueKind::Number; }
  void GetCellValue(TCellValue& v, const ICellList*, const TFormulaTextSettings*) const override {
    v = TCellValue::FromNumber(-1);
  }

 private:
  int* freed_;
};

// A row list that logs its hooks.
class LoggingRow : public TBaseRowColRecordList {
 public:
  // Each hook writes the column and the position it was called with, for example "del 4@1". The
  // log has to outlive the row.
  explicit LoggingRow(std::vector<std::string>* log) : log_(log) {}

 protected:
  void OnAddEntry(const TCell& c, int32_t i) override {
    log_->push_back("add " + std::to_string(c.Col()) + "@" + std::to_string(i));
  }
  void OnDeleteEntry(const TCell& c, int32_t i) override {
    log_->push_back("del " + std::to_string(c.Col()) + "@" + std::to_string(i));
  }

 private:
  std::vector<std::string>* log_;
};

class LoggingRows : public TBaseRowColList {
 public:
  std::vector<std::string> log;
  // All rows of this store write to one log, so the order of events across rows can be checked as
  // well.
  std::unique_ptr<TBaseRowColRecordList> CreateRowList(int32_t) override {
    return std::make_unique<LoggingRow>(&log);
  }
};

// Runs the function and returns the code of the adapter exception it throws, or -1 if it throws
// nothing. Other exception types pass through and fail the test.
template <class F>
int XlsErrorCode(F f, std::u16string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    if (message) *message = e.Message();
    return e.ErrorCode();
  }
  return -1;
}

double ValueOf(const TCellList& cells, int32_t row, int32_t col, int32_t* xf = nullptr) {
  TCellValue v;
  int32_t x;
  // The position -1 leaves the search for the column to the store; a caller that knows the
  // position in the row passes it instead.
  cells.GetCellValueAndXF(row, col, -1, nullptr, v, x);
  if (xf) *xf = x;
  return v.AsNumber();
}

std::u16string TextOf(const TCellList& cells, int32_t row, int32_t col) {
  TCellValue v;
  int32_t x;
  cells.GetCellValueAndXF(row, col, -1, nullptr, v, x);
  return v.ToString();
}

// Builds the body of a LABEL record: row, column, XF and text length as little-endian words, a
// zero byte, then one byte for each character. The row and column written here should match those
// of the entry that carries the record.
std::vector<uint8_t> LabelData(int row, int col, int xf, const std::string& latin1) {
  std::vector<uint8_t> d = {uint8_t(row),
                            uint8_t(row >> 8),
                            uint8_t(col),
                            uint8_t(col >> 8),
                            uint8_t(xf),
                            uint8_t(xf >> 8),
                            uint8_t(latin1.size()),
                            uint8_t(latin1.size() >> 8),
                            0};
  for (char c : latin1) d.push_back(static_cast<uint8_t>(c));
  return d;
}

}  // namespace

TEST(CellEntry, RkAndNumbersAreHeldInlineWithoutRecord) {
  // An RK value with both low bits set and 12345 in bits 2-31 reads 123.45.
  TCell rk = TCell::Create(3, 7, new TRKRecord((12345 << 2) | 3));
  EXPECT_TRUE(rk.IsInline());
  EXPECT_EQ(rk.Record(), nullptr);
  EXPECT_EQ(rk.Col(), 3);
  EXPECT_EQ(rk.XF(), 7);
  TCellValue v;
  rk.GetValue(v, nullptr, nullptr);
  EXPECT_EQ(v.AsNumber(), 123.45);
  // Ten bytes of data, which are row, column, XF and the four-byte RK value, and four bytes of
  // record header.
  EXPECT_EQ(rk.TotalSize(), 14);

  // A finite NUMBER is folded too; a non-finite one stays a record (its save writes #NUM!).
  TCell n = TCell::Create(16383, 65535, new TNumberRecord(0.1 + 1e-17 * 3));
  EXPECT_TRUE(n.IsInline());
  EXPECT_EQ(n.Col(), 16383);
  EXPECT_EQ(n.XF(), 65535);
  // The sum lies two steps of a double above 0.1, so any rounding on the way into the entry would
  // show. Column 16383 and XF 65535 are the largest values the entry has to hold.
  EXPECT_EQ(n.InlineNumber(), 0.1 + 1e-17 * 3);
  TCell nan = TCell::Create(1, 0, new TNumberRecord(std::nan("")));
  EXPECT_FALSE(nan.IsInline());
  EXPECT_TRUE(nan.Record()->HasInvalidData());
  // This entry was never put into a row, so the test has to free its record itself.
  nan.FreeRecord();
}

TEST(CellEntry, RkRepresentationReadsBackExactly) {
  const double cases[] = {0,      1,     -1,    536870911, -536870912,       536870912, 0.5,    1.25,
                          123.45, -0.01, 1e300, 1.123,     3.14159265358979, 1e-300,    5e-324, 2.5e-8};
  for (double d : cases) {
    int32_t rk;
    // Not all of these numbers have an RK form. Those that do must decode to the same double, and
    // all of them must come back unchanged from an inline entry.
    if (TRKRecord::IsRKRepresentable(d, rk)) {
      EXPECT_EQ(TRKRecord::DecodeRK(rk), d) << d;
    }
    TCell c = TCell::CreateNumber(0, 0, d);
    EXPECT_EQ(c.InlineNumber(), d) << d;
  }
  int32_t rk;
  EXPECT_TRUE(TRKRecord::IsRKRepresentable(123.45, rk));
  EXPECT_EQ(rk & 3, 1);  // 12345 as a double, divided by 100
  EXPECT_FALSE(TRKRecord::IsRKRepresentable(1.123, rk));
}

// The double form is tried before the integer form, the value before the value times 100.
TEST(CellEntry, RkEncodingTable) {
  struct TCase {
    double x;
    bool has;
    uint32_t rk;
  };
  // The lowest bit means the value was multiplied by 100, the next one that the upper 30 bits are
  // an integer. 0.01 is stored as 1.0 with the low bit set. 1048577 has too many digits for the
  // shortened double and becomes (1048577 << 2) | 2 = 0x00400006. Negative zero loses its sign.
  const TCase cases[] = {
      {1.0, true, 0x3FF00000},     {12345, true, 0x40C81C80},      {536870912, true, 0x41C00000},
      {0.01, true, 0x3FF00001},    {123.45, true, 0x40C81C81},     {536870911, true, 0x7FFFFFFE},
      {1048577, true, 0x00400006}, {-536870911, true, 0x80000006}, {-0.0, true, 0},
      {3.14159, false, 0},         {1234567.89, false, 0},         {1e301, false, 0},
      {std::nan(""), false, 0},
  };
  for (const TCase& c : cases) {
    // Starts with a value that is not in the table, so a result that was never written cannot
    // match by chance.
    int32_t rk = -1;
    EXPECT_EQ(TRKRecord::EncodeRK(c.x, rk), c.has) << c.x;
    if (c.has) {
      EXPECT_EQ(static_cast<uint32_t>(rk), c.rk) << c.x;
    }
  }
  EXPECT_TRUE(std::signbit(TRKRecord::DecodeRK(0)) == false);
  // A value times 100 that rounds to a whole number has an RK form that does not give it back: the
  // cell store keeps such a number as a double.
  const double near = 0.049999999999999996;
  int32_t rk = 0;
  EXPECT_TRUE(TRKRecord::EncodeRK(near, rk));
  EXPECT_NE(TRKRecord::DecodeRK(rk), near);
  EXPECT_FALSE(TRKRecord::IsRKRepresentable(near, rk));
  EXPECT_EQ(TCell::CreateNumber(0, 0, near).InlineNumber(), near);
}

TEST(CellEntry, BlankCellsShareOneRecord) {
  // The column and the XF lie in the entry and not in the record, which is what lets cells with
  // different formats share one.
  TCell a = TCell::CreateBlank(1, 10), b = TCell::CreateBlank(2, 11);
  EXPECT_EQ(a.Record(), b.Record());
  EXPECT_TRUE(a.IsBlank());
  // Cloning a blank entry keeps the shared record instead of copying it.
  EXPECT_EQ(a.Clone(nullptr).Record(), a.Record());
  TBaseRowColRecordList row;
  row.AddOrReplace(a);
  row.AddOrReplace(b);
  row.Delete(0);  // releasing the shared record does nothing
  EXPECT_TRUE(row.At(0).IsBlank());
  TCellValue v;
  row.At(0).GetValue(v, nullptr, nullptr);
  EXPECT_TRUE(v.IsEmpty());
}

TEST(RowList, FindColJumpsToTheColumn) {
  TBaseRowColRecordList dense;
  for (int c = 0; c < 10; ++c) dense.AddOrReplace(TCell::CreateRK(c, 0, 2));
  // Receives the position of the column, or the place to insert it when it is missing.
  int32_t index;
  EXPECT_TRUE(dense.FindCol(5, index));
  EXPECT_EQ(index, 5);

  TBaseRowColRecordList sparse;
  for (int c : {3, 7, 1000}) sparse.AddOrReplace(TCell::CreateRK(c, 0, 2));
  struct Case {
    int col;
    bool found;
    // A missing column gives the position of the next larger one: 8 lies between 7 and 1000, so it
    // gives 2. A column past the last gives the count, 3.
    int index;
  } cases[] = {{7, true, 1}, {8, false, 2}, {0, false, 0}, {2000, false, 3}, {3, true, 0}, {1000, true, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(sparse.FindCol(c.col, index), c.found) << c.col;
    EXPECT_EQ(index, c.index) << c.col;
  }
  TBaseRowColRecordList empty;
  EXPECT_FALSE(empty.FindCol(12, index));
  EXPECT_EQ(index, 0);
}

TEST(RowList, InsertsInColumnOrderAndReplacesTheSameColumn) {
  // Declared before the row so that it still exists when the row releases its remaining records.
  int freed = 0;
  TBaseRowColRecordList row;
  for (int c : {5, 1, 9, 3}) row.AddOrReplace(TCell::Create(c, 0, new CountedRecord(&freed)));
  // The same column again replaces the entry in place: the count stays at 4 and the old record is
  // freed.
  row.AddOrReplace(TCell::Create(3, 4, new CountedRecord(&freed)));
  ASSERT_EQ(row.Count(), 4);
  EXPECT_EQ(freed, 1);  // the first record of column 3
  const int expected[] = {1, 3, 5, 9};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row.At(i).Col(), expected[i]);
  EXPECT_EQ(row.At(1).XF(), 4);
  // Extract hands the entry and its record over to the caller, who has to free it. Delete, further
  // down, does both steps itself.
  TCell extracted = row.Extract(0);
  EXPECT_EQ(freed, 1);  // Extract leaves the record alive
  extracted.FreeRecord();
  row.Delete(0);
  // The first record of column 3, the extracted one of column 1 and the second one of column 3.
  // Two entries remain, so position 2 is out of range.
  EXPECT_EQ(freed, 3);
  EXPECT_THROW(row.GetItem(2), EArgumentOutOfRangeException);
}

TEST(RowList, ReplaceAnnouncesTheDeleteBeforeTheAdd) {
  std::vector<std::string> log;
  LoggingRow row(&log);
  row.AddOrReplace(TCell::CreateRK(2, 0, 2));
  row.ReplaceAt(0, TCell::CreateRK(2, 1, 6));
  // Replacing raises both hooks, the delete for the old entry first. Anything that keeps track of
  // entries through the hooks relies on this order.
  EXPECT_EQ(log, (std::vector<std::string>{"add 2@0", "del 2@0", "add 2@0"}));
}

TEST(RowList, GrowsAndTrims) {
  TBaseRowColRecordList row;
  row.AddOrReplace(TCell::CreateRK(0, 0, 2));
  // Room starts at 4 entries and doubles when the fifth arrives; trimming cuts it to the 5 in use.
  EXPECT_EQ(row.Capacity(), 4);
  for (int c = 1; c < 5; ++c) row.AddOrReplace(TCell::CreateRK(c, 0, 2));
  EXPECT_EQ(row.Capacity(), 8);
  row.TrimExcess();
  EXPECT_EQ(row.Capacity(), 5);
}

TEST(RowList, ArenaRoomGrowsInPlaceMovesWhenItCannotAndOutlivesTheArena) {
  // Declared outside the block on purpose, so that the rows live longer than the arena whose room
  // they use.
  TBaseRowColRecordList first, second, third, fromHeap;
  {
    TCellArena arena;
    first.ReserveIn(arena, 3);
    // Lies behind the first row's room, which from now on cannot grow where it is.
    second.ReserveIn(arena, 2);
    for (int c = 0; c < 3; ++c) first.AddOrReplace(TCell::CreateRK(c, 1, c * 4 + 2));
    second.AddOrReplace(TCell::CreateRK(7, 2, 2));
    // The room handed out last grows in place; the first row's room is followed by the second's, so it
    // moves into new room with its entries.
    second.ReserveIn(arena, 6);
    EXPECT_EQ(second.Capacity(), 6);
    // The room moves behind the second row's, so the first row is the last one in the arena again.
    first.ReserveIn(arena, 5);
    EXPECT_EQ(first.Capacity(), 5);
    first.AddOrReplace(TCell::CreateRK(9, 1, 2));
    // Trimming gives back room in place only at the end of what was handed out.
    second.TrimExcess();
    EXPECT_EQ(second.Capacity(), 6);
    first.TrimExcess();
    // Four entries are in use out of five, and the room is at the end, so one place goes back.
    EXPECT_EQ(first.Capacity(), 4);
    // Room handed out last grows in place; room followed by other room grows into a heap array.
    first.AddOrReplace(TCell::CreateRK(10, 1, 2));
    EXPECT_EQ(first.Capacity(), 8);
    // Takes the place after the first row's room, which blocks it from growing in place.
    third.ReserveIn(arena, 2);
    third.AddOrReplace(TCell::CreateRK(1, 3, 2));
    // Five entries are stored and five more follow. The ninth does not fit in 8, so the row moves
    // to a heap array of 16.
    for (int c = 11; c < 16; ++c) first.AddOrReplace(TCell::CreateRK(c, 1, 2));
    EXPECT_EQ(first.Capacity(), 16);
    // A heap array moves into the arena.
    fromHeap.AddOrReplace(TCell::CreateRK(1, 0, 2));
    // A single entry in a heap array of 4 is carried over into arena room for 9.
    fromHeap.ReserveIn(arena, 9);
    EXPECT_EQ(fromHeap.Capacity(), 9);
  }
  // The arena is gone; its rows keep their entries.
  const int firstCols[] = {0, 1, 2, 9, 10, 11, 12, 13, 14, 15};
  ASSERT_EQ(first.Count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(first.At(i).Col(), firstCols[i]);
  // Column 2 was stored as the RK value 2*4 + 2 = 10, the integer 2; it survived both moves.
  EXPECT_EQ(first.At(2).InlineNumber(), 2);
  for (const TBaseRowColRecordList* row : {&second, &third, &fromHeap}) ASSERT_EQ(row->Count(), 1);
  EXPECT_EQ(second.At(0).Col(), 7);
  EXPECT_EQ(third.At(0).XF(), 3);
  EXPECT_EQ(fromHeap.At(0).Col(), 1);
}

TEST(RowStore, AddRowAtDeleteRowAndCounts) {
  LoggingRows rows;
  rows.AddRow(rows.CreateRowList(0));
  rows.AddRow(rows.CreateRowList(0));
  auto row = rows.CreateRowList(0);
  row->AddOrReplace(TCell::CreateRK(1, 0, 2));
  row->AddOrReplace(TCell::CreateRK(4, 0, 2));
  // Rows 0 and 1 exist, so placing a row at 5 also creates rows 2 to 4 and the count becomes 6.
  rows.AddRowAt(std::move(row), 5);
  EXPECT_EQ(rows.Count(), 6);
  EXPECT_EQ(rows.RowCountAt(5), 2);
  // Asking for a row before the first or after the last is no error and counts no cells.
  EXPECT_EQ(rows.RowCountAt(-1), 0);
  EXPECT_EQ(rows.RowCountAt(6), 0);
  // Gives the count of the row before the one asked for, here row 5.
  EXPECT_EQ(rows.PrevRowCount(6), 2);
  // Drops the messages of the two additions so that the next check sees the deletion alone.
  rows.log.clear();
  rows.DeleteRow(5);
  // Entries are announced from the last to the first, so the positions of those still to come stay
  // valid.
  EXPECT_EQ(rows.log, (std::vector<std::string>{"del 4@1", "del 1@0"}));
  EXPECT_EQ(rows.Count(), 5);
  EXPECT_THROW(rows.GetRow(5), EArgumentOutOfRangeException);
}

TEST(RowStore, InsertingPastTheLastRowIsError49) {
  LoggingRows rows;
  // Fills the store up to the largest row in one step, so the next insertion is one too many.
  rows.AddRowAt(rows.CreateRowList(0), WbConsts::MaxRowIndex);
  EXPECT_EQ(rows.Count(), WbConsts::MaxRowCount);
  std::u16string message;
  EXPECT_EQ(XlsErrorCode([&] { rows.InsertRow(WbConsts::MaxRowCount, rows.CreateRowList(0)); }, &message),
            49);
  EXPECT_EQ(message,
            u"Too many rows (1048577): The maximum number of rows supported by this file format is 1048576.");
}

class CellStore : public ::testing::Test {
 protected:
  // Has to stay above cells. Members are destroyed in reverse order, so the string table still
  // exists while the cells go.
  FakeGlobals globals;
  // No column formats and no sheet defaults; tests that need either build a store of their own.
  TCellList cells{&globals, nullptr, nullptr, false};
};

TEST_F(CellStore, ACellAtRow10MakesEmptyRowsBefore) {
  cells.AddCell(TCell::CreateNumber(2, 15, 4.5), 10);
  EXPECT_EQ(cells.Count(), 11);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(cells.RowCountAt(r), 0);
  int32_t xf;
  EXPECT_EQ(ValueOf(cells, 10, 2, &xf), 4.5);
  EXPECT_EQ(xf, 15);
  // One more than the highest column in use, not the number of cells: the single cell is in column
  // 2.
  EXPECT_EQ(cells.ColCount(), 3);
}

TEST_F(CellStore, TheSecondCellOfAColumnWins) {
  int freed = 0;
  cells.AddCell(TCell::Create(1, 0, new CountedRecord(&freed)), 0);
  // The old record is freed as soon as the second cell takes its place.
  cells.AddCell(TCell::CreateNumber(1, 3, 7), 0);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(ValueOf(cells, 0, 1), 7);
}

TEST_F(CellStore, LabelCellsBecomeSharedStrings) {
  TSST& sst = globals.GetSST();
  // Goes in as a LABEL record with its own text and is kept as a reference into the shared string
  // table.
  cells.AddCellWithSST(TCell::Create(1, 5, TLabelRecord::CreateOnData(LabelData(0, 1, 5, "caf\xe9"))), 0,
                       false, nullptr, &sst);
  cells.AddCellWithSST(TCell::Create(2, 6, TLabelRecord::CreateOnData(LabelData(3, 2, 6, "caf\xe9"))), 3,
                       false, nullptr, &sst);
  EXPECT_EQ(sst.Count(), 1);
  TCell a = cells.GetCell(0, 1), b = cells.GetCell(3, 2);
  ASSERT_NE(a.SSTEntry(), nullptr);
  // Both cells point at the same entry, and its reference count tells how many cells hold it.
  EXPECT_EQ(a.SSTEntry(), b.SSTEntry());
  EXPECT_EQ(a.SSTEntry()->RefCount, 2);
  EXPECT_EQ(a.XF(), 5);
  EXPECT_EQ(TextOf(cells, 3, 2), u"caf\u00e9");
  // Clearing the cells drops the references; the entry stays in the table.
  cells.Clear();
  EXPECT_EQ(sst.Count(), 1);
  TSSTEntry* again = sst.AddEntry(nullptr, u"caf\u00e9", {});
  // The count went down to 0 with the cells, so adding the text again gives 1 and not 3, and no
  // second entry appears.
  EXPECT_EQ(again->RefCount, 1);
}

TEST_F(CellStore, ReadingOutsideTheSheetIsAnError) {
  cells.AddCell(TCell::CreateNumber(0, 0, 1), 0);
  TCellValue v;
  int32_t xf = 0;
  // A row on the sheet but beyond the stored rows is no error. It reads as empty, and the XF of -1
  // tells it apart from a cell that has a format.
  cells.GetCellValueAndXF(500, 3, -1, nullptr, v, xf);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(xf, -1);
  std::u16string message;
  EXPECT_EQ(XlsErrorCode([&] { cells.GetCellValueAndXF(-1, 0, -1, nullptr, v, xf); }, &message), 37);
  EXPECT_EQ(message, u"Invalid Row (-1)");
  // Columns count from 0 here, so 16384 is the first one off the sheet.
  EXPECT_EQ(XlsErrorCode([&] { cells.GetCellValueAndXF(0, 16384, -1, nullptr, v, xf); }, &message), 38);
  EXPECT_EQ(message, u"Invalid Column (16384)");
  // The column is valid, but the position is not: the row has one entry, at 0.
  EXPECT_EQ(XlsErrorCode([&] { cells.GetCellValueAndXF(0, 7, 1, nullptr, v, xf); }), 38);
  EXPECT_EQ(cells.GetCellXF(0, 0, 0), 0);
  EXPECT_EQ(cells.GetCellFormulaTokens(90, 0), nullptr);
}

TEST_F(CellStore, FixRowsGivesRowsRecordsAndDropsTrailingDefaultRows) {
  TNoteList notes;
  cells.AddCell(TCell::CreateNumber(0, 0, 1), 0);            // cells, no ROW record
  cells.SetRowRecord(2, MakeRecord<TRowRecord>(255, true));  // default, in the middle
  cells.AddCell(TCell::CreateNumber(0, 0, 1), 3);
  cells.SetRowRecord(3, MakeRecord<TRowRecord>(300, false));
  cells.SetRowRecord(3, MakeRecord<TRowRecord>(400, false));  // the first ROW record wins
  cells.SetRowRecord(5, MakeRecord<TRowRecord>(255, true));   // default, trailing
  cells.SetRowRecord(6, MakeRecord<TRowRecord>(255, true));
  cells.SetRowRecord(7, MakeRecord<TRowRecord>(255, true));  // has a note
  // The note is what keeps row 7: without it the row would be dropped with the other trailing
  // default rows.
  notes.AddNote(7, 0, TNoteRecord::CreateFromBiff({7, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  cells.SetRowRecord(8, MakeRecord<TRowRecord>(255, true));
  cells.SetRowRecord(9, MakeRecord<TRowRecord>(255, true));
  // Row 0 has cells and gets a record with the given height. Records that say nothing beyond the
  // default go, and so do the rows after the last one worth keeping.
  cells.FixRows(255, 0, &notes);
  // Rows 0 to 7 stay and rows 8 and 9 are dropped. Rows 2 and 6 remain as rows but lose their
  // records.
  EXPECT_EQ(cells.Count(), 8);
  EXPECT_TRUE(cells.HasRowRecord(0));
  EXPECT_EQ(cells.GetRowHeight(0, false), 255);
  EXPECT_FALSE(cells.HasRowRecord(2));
  EXPECT_EQ(cells.GetRowHeight(3, false), 300);
  EXPECT_TRUE(cells.HasRowRecord(7));
  EXPECT_FALSE(cells.HasRowRecord(6));
}

TEST_F(CellStore, RowSettings) {
  // A row without a record has no height of its own, which -1 stands for, and counts as automatic.
  EXPECT_EQ(cells.GetRowHeight(4, false), -1);
  EXPECT_TRUE(cells.IsAutoRowHeight(4));
  // Already the state of a row without a record, so none is created for it.
  cells.SetAutoRowHeight(4, true);
  EXPECT_FALSE(cells.HasRowRecord(4));
  // Larger than a row may be; the height is cut to the maximum without an error.
  cells.SetRowHeight(4, 9000);
  EXPECT_EQ(cells.GetRowHeight(4, false), WbConsts::MaxRowHeight);
  EXPECT_FALSE(cells.IsAutoRowHeight(4));
  cells.SetRowOptions(4, 0x20 | 0x40);
  // The store adds the bit 0x100 to the given 0x60 by itself.
  EXPECT_EQ(cells.GetRowOptions(4), 0x160);
  // Option 0x20 hides the row. With true a hidden row has height 0, while false gives the stored
  // height.
  EXPECT_EQ(cells.GetRowHeight(4, true), 0);
  // Level 0 on rows that have no level leaves nothing behind.
  cells.SetKeepTogether(2, 6, 0, true);
  EXPECT_FALSE(cells.HasKeepTogether());
  cells.SetKeepTogether(2, 6, 3, false);
  EXPECT_EQ(cells.GetKeepTogether(5), 3);
  // The lower level 1 does not replace the 3 that rows 2 to 6 already have, but it does reach row
  // 0, which had none.
  cells.SetKeepTogether(0, 10, 1, false);
  EXPECT_EQ(cells.GetKeepTogether(5), 3);
  EXPECT_EQ(cells.GetKeepTogether(0), 1);
}

TEST_F(CellStore, DefaultXFAsksTheColumnFirst) {
  FakeColumns cols;
  cols.first = 2;
  cols.last = 4;
  cols.xf = 21;
  TCellList store(&globals, &cols, nullptr, false);
  auto row = MakeRecord<TRowRecord>(255, true);
  // Marks the record as having a format, so that the XF set next counts for the row.
  row->Flags |= 0x80;
  row->XF = 33;
  store.SetRowRecord(1, std::move(row));
  // Both the column and the row have a format here, and the column's wins. Column 5 has none and
  // falls back to the row's, and row 0 has neither, which gives 0.
  EXPECT_EQ(store.DefaultXF(1, 3), 21);
  EXPECT_EQ(store.DefaultXF(1, 5), 33);
  EXPECT_EQ(store.DefaultXF(0, 5), 0);
}

TEST_F(CellStore, DefaultRowRecordsFollowTheSheetDefault) {
  FakeDefaults sheet;
  sheet.height = 300;
  TCellList store(&globals, nullptr, &sheet, false);
  // The new record takes its height from the sheet's defaults and stays automatic.
  store.EnsureRowRecord(0);
  EXPECT_EQ(store.GetRowHeight(0, false), 300);
  EXPECT_TRUE(store.IsAutoRowHeight(0));
  cells.EnsureRowRecord(0);  // no DEFAULTROWHEIGHT: custom height
  EXPECT_FALSE(cells.IsAutoRowHeight(0));
}

TEST_F(CellStore, MergedValuesBecomeTheFormulasCachedResult) {
  // The cell list owns the record once it is added. The pointer is good for as long as the cell
  // stays in the list.
  auto* f = new FakeFormula();
  cells.AddCell(TCell::Create(2, 1, f), 0);
  EXPECT_EQ(cells.FormulaCache().Count(), 1);
  // With the merge flag set, the number does not replace the formula. The formula record stays and
  // takes the value as its cached result, and the cell takes the new XF 9.
  cells.AddCellWithSST(TCell::CreateNumber(2, 9, 42), 0, true, nullptr, nullptr);
  EXPECT_EQ(cells.GetCell(0, 2).FormulaRecord(), f);
  EXPECT_EQ(cells.GetCell(0, 2).XF(), 9);
  EXPECT_EQ(f->CachedResult().AsNumber(), 42);
  TCellValue v;
  int32_t xf;
  cells.GetCellValueAndXF(0, 2, -1, nullptr, v, xf);
  EXPECT_TRUE(v.IsFormula());
  // Without the merge flag the value replaces the formula, which leaves the cache.
  cells.AddCell(TCell::CreateNumber(2, 9, 43), 0);
  EXPECT_EQ(cells.FormulaCache().Count(), 0);
}

TEST_F(CellStore, FormulaHostLookups) {
  auto* f = new FakeFormula();
  cells.AddCell(TCell::Create(1, 0, f), 2);
  TArrayRecord* array = nullptr;
  // No array is attached yet, and row 7 does not exist; the Try variant answers false in both
  // cases.
  EXPECT_FALSE(cells.TryGetArrayRecord(2, 1, array));
  EXPECT_FALSE(cells.TryGetArrayRecord(7, 1, array));
  // Each failure has its own code: 40 for a column without a cell, 8 for a formula without a table
  // and 37 for a row that does not exist.
  EXPECT_EQ(XlsErrorCode([&] { cells.GetArrayTokens(2, 0); }), 40);
  EXPECT_EQ(XlsErrorCode([&] { cells.GetTableRecord(2, 1); }), 8);
  EXPECT_EQ(XlsErrorCode([&] { cells.GetArrayTokens(3, 1); }), 37);
  // Just lends its address for a comparison; the pointer made from it is never read through.
  int stand = 0;
  f->array = reinterpret_cast<TArrayRecord*>(&stand);
  EXPECT_TRUE(cells.TryGetArrayRecord(2, 1, array));
  EXPECT_EQ(array, f->array);
  EXPECT_EQ(cells.GetArrayTokens(2, 1), nullptr);
  EXPECT_EQ(cells.GetGlobals(), &globals);
}

TEST_F(CellStore, MovedRowsReportToTheNewStoresFormulaCache) {
  auto scratch = std::make_unique<TCellList>(&globals, nullptr, nullptr, false);
  auto* f = new FakeFormula();
  scratch->AddCell(TCell::Create(0, 0, f), 1);
  scratch->AddCell(TCell::CreateNumber(1, 0, 5), 1);
  // Moves the rows with their records, without copying. The formulas leave the cache of the old
  // store and enter this one.
  cells.TakeRowsFrom(*scratch);
  EXPECT_EQ(scratch->FormulaCache().Count(), 0);
  // The order matters: checks after this point would touch freed memory if a moved formula still
  // referred to the old cache.
  scratch.reset();  // the scratch store and its cache are gone
  EXPECT_EQ(cells.Count(), 2);
  EXPECT_EQ(cells.FormulaCache().Count(), 1);
  // The very same record object, which confirms that it was not copied.
  EXPECT_EQ(cells.FormulaCache().First(), f);
  cells.AddCell(TCell::CreateNumber(0, 0, 1), 1);  // replacing the formula unlinks it from our cache
  EXPECT_EQ(cells.FormulaCache().Count(), 0);
  EXPECT_EQ(ValueOf(cells, 1, 1), 5);
}

TEST_F(CellStore, RowsOfManyWidthsReadBackAfterLoadingAndAfterMovingToAnotherStore) {
  // Rows of 0 to 12 cells, with rows left out, over more room than one arena block holds; a row that
  // gets a cell again after later rows were loaded, and a cell that replaces another.
  auto scratch = std::make_unique<TCellList>(&globals, nullptr, nullptr, false);
  // Gives widths from 0 to 12: row 1 has 7 cells and row 2 has one.
  auto width = [](int32_t r) { return (r * 7) % 13; };
  auto value = [](int32_t r, int32_t c) { return r * 100.0 + c + 0.5; };
  const int32_t rows = 1500;
  for (int32_t r = 0; r < rows; ++r) {
    if (r % 10 == 3) continue;
    if (r % 50 == 0) scratch->SetRowRecord(r, MakeRecord<TRowRecord>(300, false));
    // Uses even columns, which leaves column 1 free for the cell added later.
    for (int32_t c = 0; c < width(r); ++c) scratch->AddCell(TCell::CreateNumber(c * 2, 1, value(r, c)), r);
  }
  // Row 1 gets an eighth cell in between its others after all later rows were loaded, when its
  // room is long followed by other rows.
  scratch->AddCell(TCell::CreateNumber(1, 1, -1), 1);
  // Column 0 is the one cell of row 2, so this replaces it and the count stays at 1.
  scratch->AddCell(TCell::CreateNumber(0, 1, -2), 2);
  auto check = [&](const TCellList& store) {
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t n = r % 10 == 3 ? 0 : width(r);
      // Row 1 has one cell more than its width because of the late addition.
      ASSERT_EQ(store.RowCountAt(r), n + (r == 1 && n > 0 ? 1 : 0)) << r;
      for (int32_t c = 0; c < n; ++c) {
        const double expected = r == 2 && c == 0 ? -2 : value(r, c);
        ASSERT_EQ(ValueOf(store, r, c * 2), expected) << r << " " << c;
      }
    }
    EXPECT_EQ(ValueOf(store, 1, 1), -1);
    EXPECT_TRUE(store.HasRowRecord(50));
  };
  check(*scratch);
  cells.TakeRowsFrom(*scratch);
  // The second check runs after the old store has gone, so no moved row may still depend on it.
  scratch.reset();
  check(cells);
}

TEST_F(CellStore, RowsAndRowRecordsReadIntoTheArenaOutliveItsStoreAndGoOneByOne) {
  // Rows and ROW records made while loading lie in the store's arena; they move to another store,
  // a ROW record moves from one row to another, rows are deleted one by one, and the first store with
  // its arena goes before the rows do.
  auto scratch = std::make_unique<TCellList>(&globals, nullptr, nullptr, false);
  const int32_t rows = 3000;  // more ROW records than one block of the arena holds
  for (int32_t r = 0; r < rows; ++r) {
    // Body of a ROW record in little-endian words: the row number comes first and the height is
    // the fourth word. The height stays between 200 and 249, so its high byte is 0.
    const std::vector<uint8_t> biff = {static_cast<uint8_t>(r & 0xFF),
                                       static_cast<uint8_t>(r >> 8),
                                       0,
                                       0,
                                       3,
                                       0,
                                       static_cast<uint8_t>(200 + r % 50),
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0x40,
                                       0,
                                       0,
                                       0};
    // The arena passed in is the store's own, which puts the record next to the rows.
    scratch->SetRowRecord(r, TRowRecord::CreateFromBiff(biff, &scratch->Arena()));
    if (r % 3 == 0) scratch->AddCell(TCell::CreateNumber(r % 7, 1, r + 0.25), r);
  }
  // Takes the record of the last row, whose height is 200 + 2999 % 50 = 249, in place of row 5's
  // own 205, and leaves the last row without one.
  scratch->CellRow(5)->MoveRowData(*scratch->CellRow(rows - 1));
  cells.TakeRowsFrom(*scratch);
  scratch.reset();
  EXPECT_EQ(cells.GetRowHeight(5, false), 200 + (rows - 1) % 50);
  EXPECT_FALSE(cells.HasRowRecord(rows - 1));
  // Goes from the last row downwards, so that no deletion shifts a row that is still to be
  // deleted.
  for (int32_t r = rows - 1; r >= rows - 100; --r) cells.DeleteRow(r);
  // The last of these is row 2898, close below the deleted ones, which began at 2900.
  for (int32_t r : {0, 3, 2997 - 99}) {
    if (r % 3 == 0) {
      EXPECT_EQ(ValueOf(cells, r, r % 7), r + 0.25) << r;
    }
    if (r != 5) {
      EXPECT_EQ(cells.GetRowHeight(r, false), 200 + r % 50) << r;
    }
  }
  EXPECT_EQ(cells.Count(), rows - 100);
}

TEST(ArenaObject, ArenaAndHeapObjectsGoTheirOwnWayAndAThrowingConstructorGivesItsRoomBack) {
  struct Throwing : TArenaObject {
    // Throws after memory was taken but before the object exists, the case in which the language
    // calls the operator delete matching the new that was used, if there is one.
    explicit Throwing(bool fail) {
      if (fail) throw std::runtime_error("no");
    }
    int64_t Payload[5] = {1, 2, 3, 4, 5};
  };
  std::unique_ptr<Throwing> inArena, onHeap;
  {
    TCellArena arena;
    EXPECT_THROW((void)new (arena) Throwing(true), std::runtime_error);
    // The smart pointer later destroys it with a plain delete, so the object itself has to know
    // that its memory came from an arena.
    inArena.reset(new (arena) Throwing(false));
    EXPECT_THROW((void)new Throwing(true), std::runtime_error);
    onHeap.reset(new Throwing(false));
    // Objects lie aligned for their members.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inArena.get()) % alignof(Throwing), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(onHeap.get()) % alignof(Throwing), 0u);
  }
  // The arena variable is out of scope by now; its memory must remain while an object in it lives.
  EXPECT_EQ(inArena->Payload[4], 5);
  EXPECT_EQ(onHeap->Payload[0], 1);
}

// Texts kept in an arena read back whole, one byte a character or two, and outlive the arena; a
// neighbour made after one does not run into its characters.
TEST(ArenaText, TextsReadBackWholeInTheArenaAndOnTheHeap) {
  // Covers an empty text, characters that fit in one byte, others that need two, a mix of both, a
  // long text and one starting with a nul. The last one shows that the length is stored and not
  // found from a terminator.
  const std::vector<std::u16string> texts = {u"",
                                             u"a",
                                             u"seven c",
                                             u"caf\u00E9 \u00FF\u00A0",
                                             u"\u20AC",
                                             u"x\u65E5\u672C\u8A9Ey",
                                             std::u16string(300, u'q'),
                                             std::u16string(1, u'\0') + u"after a nul"};
  std::vector<std::unique_ptr<TArenaText>> inArena, onHeap;
  {
    TCellArena arena;
    for (const std::u16string& t : texts) {
      inArena.push_back(TArenaText::Create(t, &arena));
      // A null arena asks for the same text on the heap.
      onHeap.push_back(TArenaText::Create(t, nullptr));
    }
  }
  // Reads after the arena variable is gone.
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(inArena[i]->Size(), texts[i].size()) << i;
    EXPECT_EQ(inArena[i]->ToString(), texts[i]) << i;
    EXPECT_EQ(onHeap[i]->ToString(), texts[i]) << i;
  }
}

TEST_F(CellStore, MultipleValueRecordsAddEachCell) {
  // MULRK: row 4, columns 2-3, XF 7 value 1 (integer RK), XF 8 value 1.5 (double RK).
  std::vector<uint8_t> mulrk = {4, 0, 2, 0, 7, 0, 6, 0, 0, 0, 8, 0, 0, 0, 0xF8, 0x3F, 3, 0};
  TMultipleValueRecord r(CellRecordId::MulRk, mulrk);
  cells.AddMultipleCells(r, r.Row());
  EXPECT_EQ(ValueOf(cells, 4, 2), 1);
  int32_t xf;
  EXPECT_EQ(ValueOf(cells, 4, 3, &xf), 1.5);
  EXPECT_EQ(xf, 8);
  // Row 4, first column 5, the formats 9 and 10, and the last column 6.
  std::vector<uint8_t> mulblank = {4, 0, 5, 0, 9, 0, 10, 0, 6, 0};
  TMultipleValueRecord b(CellRecordId::MulBlank, mulblank);
  cells.AddMultipleCells(b, b.Row());
  EXPECT_TRUE(cells.GetCell(4, 6).IsBlank());
  EXPECT_EQ(cells.GetCell(4, 6).XF(), 10);
  // Data too short for the row and first column is error 4.
  std::vector<uint8_t> shortData = {4, 0, 5};
  EXPECT_EQ(XlsErrorCode([&] { TMultipleValueRecord x(CellRecordId::MulRk, shortData); }), 4);
}

// The number of cells follows from the record's length; a last-column word that disagrees is reported
// and the cells are read all the same.
TEST_F(CellStore, MultipleValueRecordsTakeTheirCountFromTheLength) {
  struct TCase {
    int32_t id;
    std::vector<uint8_t> data;
    int32_t cells;
    bool reported;
  };
  // Six bytes are the row and the two column words; the rest is cells of 2 bytes for MULBLANK and
  // 6 for MULRK. Ten bytes give (10 - 6) / 2 = 2 cells and 18 bytes give (18 - 6) / 6 = 2. From
  // first column 5, two cells end at 6, so a last column of 9 is reported.
  const TCase cases[] = {
      {CellRecordId::MulBlank, {4, 0, 5, 0, 9, 0, 10, 0, 6, 0}, 2, false},
      {CellRecordId::MulBlank, {4, 0, 5, 0, 9, 0, 10, 0, 9, 0}, 2, true},
      {CellRecordId::MulBlank, {4, 0, 5, 0, 9, 0, 5, 0}, 1, false},
      {CellRecordId::MulRk, {4, 0, 2, 0, 7, 0, 6, 0, 0, 0, 8, 0, 0, 0, 0xF8, 0x3F, 3, 0}, 2, false},
      {CellRecordId::MulRk, {4, 0, 2, 0, 7, 0, 6, 0, 0, 0, 8, 0, 0, 0, 0xF8, 0x3F, 0xFF, 0}, 2, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.cells);
    std::vector<std::u16string> trace;
    // The handler writes to a variable of this loop pass, so it has to be taken off again before
    // the pass ends.
    SetErrorTraceHandler(
        [&trace](void*, const TVadiDazErrorInfo& info) {
          if (info.ErrorKind == TRecoveryInvalidRecord::Kind)
            trace.push_back(static_cast<const TRecoveryInvalidRecord&>(info).Record);
        },
        nullptr);
    TCellList store(&globals, nullptr, nullptr, false);
    TMultipleValueRecord r(c.id, c.data);
    store.AddMultipleCells(r, r.Row());
    SetErrorTraceHandler(nullptr, nullptr);
    // The third byte is the low byte of the first column. The column count minus it gives the
    // cells read, as the store was empty before.
    EXPECT_EQ(store.ColCount() - c.data[2], c.cells);
    EXPECT_EQ(trace.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(trace[0].substr(0, 3), u"MUL");
    }
  }
}

namespace {
// Stands in for a caller that takes cells as they are read. It notes the sheet and row of each
// cell and asks to stop after the second.
class RecordingReader : public TVirtualReader {
 public:
  std::vector<std::pair<int, int>> handed;
  TFormulaCellRecord* SharedFormulaCopy(int32_t, int32_t) override { return nullptr; }
  void RegisterFormulaHost(int32_t, int32_t, TFormulaCellRecord*) override {}
  void RegisterTableHost(int32_t, int32_t, TFormulaCellRecord*) override {}
  void HandOverCell(const TCell& cell, int32_t sheet, int32_t row) override {
    handed.push_back({sheet, row});
    // The cell belongs to the reader once it is handed over, so the reader has to release its
    // record.
    cell.FreeRecord();
  }
  bool IsReadingCancelled() const override { return handed.size() >= 2; }
  void AddArrayFormulaRange(const TXlsCellRange&, TFormulaCellRecord*) override {}
};
}  // namespace

TEST_F(CellStore, VirtualReadsHandCellsOverAndStopWhenCancelled) {
  RecordingReader reader;
  globals.sheets = 3;
  // Three blank cells, in columns 5 to 7; the third must not arrive.
  std::vector<uint8_t> mulblank = {4, 0, 5, 0, 9, 0, 10, 0, 11, 0, 7, 0};
  TMultipleValueRecord b(CellRecordId::MulBlank, mulblank);
  cells.AddMultipleCells(b, 4, &reader);
  // Row 4 counted from 0 is handed over as 5, and the sheet is the current sheet count.
  EXPECT_EQ(reader.handed, (std::vector<std::pair<int, int>>{{3, 5}, {3, 5}}));
  // Cells handed to a reader do not enter the store as well.
  EXPECT_EQ(cells.Count(), 0);
}

namespace {
// Overrides the pure parts alone, so that the base class's own answers for value and size can be
// seen.
class BareRecord : public TCellRecord {
 public:
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<BareRecord>(); }
  int32_t Id() const override { return 1; }
  int32_t ValueKind() const override { return TValueKind::Number; }
};
}  // namespace

TEST(CellRecords, BaseSizesValuesAndRowRecords) {
  BareRecord bare;
  // Starts as a number, so the base has to overwrite it with an empty value and not just leave it
  // alone.
  TCellValue v = TCellValue::FromNumber(3);
  bare.GetCellValue(v, nullptr, nullptr);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(bare.TotalSizeNoHeaders(), 6);
  EXPECT_EQ(bare.TotalSize(), 10);
  TRecordPtr<TBoolErrRecord> err = TBoolErrRecord::CreateError(7);
  err->GetCellValue(v, nullptr, nullptr);
  EXPECT_EQ(v.AsError(), 7);
  // ROW data: row 3, height 300 with the default-height bit, flags hidden + has format, XF 21.
  std::vector<uint8_t> row = {3, 0, 0, 0, 4, 0, 0x2C, 0x81, 0, 0, 0, 0, 0xA0, 0x01, 21, 0};
  TRecordPtr<TRowRecord> r = TRowRecord::CreateFromBiff(row);
  // The height word is 0x812C; without its top bit, the default-height mark, it is 0x012C = 300.
  EXPECT_EQ(r->Height(), 300);
  EXPECT_TRUE(r->GetHidden());
  EXPECT_TRUE(r->GetHasFormat());
  EXPECT_EQ(r->GetFormatXF(), 21);
  // The height equals the default, yet the record differs from it, since the row is hidden and has
  // a format.
  EXPECT_TRUE(r->DiffersFromDefault(300, true));
  EXPECT_EQ(XlsErrorCode([] { TRowRecord::CreateFromBiff(std::vector<uint8_t>{1, 2, 3}); }), 4);
}

// Error codes of BOOLERR cells: the known ones as they are, any other as #N/A.
TEST(CellRecords, BoolErrCodesNoErrorHasReadAsNotAvailable) {
  // Code 3 lies between known codes and 51 just after the last one of this table; both read as 42.
  const struct {
    int32_t Stored, Read;
    const char* Text;
  } cases[] = {{0, 0, "#NULL!"},    {7, 7, "#DIV/0!"},         {3, 42, "#N/A"},
               {42, 42, "#N/A"},    {43, 43, "#GETTING_DATA"}, {49, 49, "#SPILL!"},
               {50, 50, "#FIELD!"}, {51, 42, "#N/A"},          {255, 42, "#N/A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    TCellValue v;
    TBoolErrRecord::CreateError(c.Stored)->GetCellValue(v, nullptr, nullptr);
    ASSERT_TRUE(v.IsError());
    EXPECT_EQ(v.AsError(), c.Read);
    EXPECT_EQ(rtl::Utf16ToUtf8(v.ToString()), c.Text);
  }
}

TEST_F(CellStore, ClearingResultsEmptiesEveryFormulaOfTheSheet) {
  FakeFormula* formulas[3];
  for (int i = 0; i < 3; ++i) {
    formulas[i] = new FakeFormula();
    formulas[i]->result = TSingleFormulaValue::FromNumber(i + 1);
    // Puts the formulas into rows 0, 2 and 4, so clearing has to reach across rows and over the
    // empty ones between them.
    cells.AddCell(TCell::Create(i, 0, formulas[i]), i * 2);
  }
  cells.AddCell(TCell::CreateNumber(5, 0, 7), 0);
  // Goes through the cache that formulas join when they are added, and so leaves the number cell
  // as it was.
  cells.FormulaCache().ClearResults();
  for (FakeFormula* f : formulas) EXPECT_EQ(f->CachedResult().Kind, TFormulaValueType::Empty);
  EXPECT_EQ(cells.GetCell(0, 5).InlineNumber(), 7);
}
