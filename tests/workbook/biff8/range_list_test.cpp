// Cell areas and range lists: BIFF8 range lists read across CONTINUE records (split at every place,
// short and empty lists), the limits of references, joining, saving in records, and the areas
// following inserted, deleted, moved, cleared and copied cells; the sheet's merged ranges built on
// them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/range_values_list.h"
#include "workbook/cells/row_lists.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/merged_cell_list.h"

using namespace workbook;

namespace {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// A list's bytes: the count, then first row, last row, first column, last column of each range.
Bytes ListBytes(const std::vector<std::array<int, 4>>& ranges, int count = -1) {
  Bytes b;
  PutWord(b, uint32_t(count < 0 ? int(ranges.size()) : count));
  for (const auto& r : ranges)
    for (int v : r) PutWord(b, uint32_t(v));
  return b;
}

// A record whose data is head + the bytes up to each cut, the rest in CONTINUE records.
std::unique_ptr<TxBaseRecord> Chain(const Bytes& head, const Bytes& list, const std::vector<size_t>& cuts) {
  std::vector<Bytes> parts;
  size_t at = 0;
  for (size_t cut : cuts) {
    parts.emplace_back(list.begin() + long(at), list.begin() + long(cut));
    at = cut;
  }
  parts.emplace_back(list.begin() + long(at), list.end());
  Bytes first = head;
  first.insert(first.end(), parts[0].begin(), parts[0].end());
  TChainBuilder rest;
  for (size_t i = 1; i < parts.size(); ++i) rest.Append(MakeRecord<TContinueRecord>(parts[i]));
  return std::make_unique<TxBaseRecord>(0x01BE, first, rest.Take());
}

// The list as "FirstRow,FirstCol:LastRow,LastCol" 0-based, in list order.
std::string Text(const TRangeValuesList& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TExcelRange& r = *list[i];
    if (!out.empty()) out += " ";
    const std::u16string text = r.ToCellRange(true).ToString();
    out += std::string(text.begin(), text.end());
  }
  return out;
}

TXlsCellRange A(const char* text) {
  return TXlsCellRange::CreateFromText(std::u16string(text, text + std::strlen(text))).Dec();
}

std::unique_ptr<TRangeValuesList> List(std::vector<const char*> areas, bool keepSingleCells = true,
                                       bool mergeOnAdd = false) {
  std::vector<TXlsCellRange> ranges;
  for (const char* a : areas) ranges.push_back(A(a));
  return TRangeValuesList::CreateFromRanges(432, keepSingleCells, true, mergeOnAdd, true, ranges, false);
}

int ErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return -1;
}

const std::vector<std::array<int, 4>> kThree = {{5, 6, 1, 3}, {9, 11, 0, 0}, {20, 20, 0, 255}};

TEST(RangeList, ReadWholeWhereverTheContinueRecordsCutIt) {
  const Bytes head{0xAA, 0xBB, 0xCC};
  const Bytes list = ListBytes(kThree);
  // One cut at every place (inside the count, inside a reference, between references), then two cuts.
  std::vector<std::vector<size_t>> cuts;
  for (size_t k = 0; k <= list.size(); ++k) cuts.push_back({k});
  for (size_t k = 0; k + 5 <= list.size(); ++k) cuts.push_back({k, k + 5});
  cuts.push_back({0, 0, 1, 1, 2});  // empty CONTINUE records too
  for (const auto& c : cuts) {
    SCOPED_TRACE(::testing::PrintToString(c));
    auto record = Chain(head, list, c);
    TRangeValuesList read(513, false, false, false, false);
    read.LoadFromRecord(record.get(), int64_t(head.size()));
    EXPECT_EQ(Text(read), "B6:D7 A10:A12 A21:IV21");
  }
}

TEST(RangeList, ShortAndEmptyLists) {
  struct Case {
    const char* name;
    Bytes list;
    std::vector<size_t> cuts;
    int error;  // -1: read
    int count;
  };
  const Bytes three = ListBytes(kThree);
  const Bytes zero = ListBytes({});
  const Bytes claimsFour = ListBytes(kThree, 4);
  const Bytes huge = ListBytes(kThree, 65535);
  const std::vector<Case> cases = {
      {"count 0", zero, {}, -1, 0},
      {"count 0 in a CONTINUE record", zero, {0}, -1, 0},
      {"count 0 split", zero, {1}, -1, 0},
      {"no count", Bytes{}, {}, 14, 0},
      {"half a count", Bytes{3}, {}, 14, 0},
      {"count past the chain", claimsFour, {10}, 14, 0},
      {"count past a single record", claimsFour, {}, 14, 0},
      {"largest count, three ranges present", huge, {7, 19}, 14, 0},
      {"last reference cut short", Bytes(three.begin(), three.end() - 1), {20}, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = Chain({}, c.list, c.cuts);
    TRangeValuesList read(513, false, false, false, false);
    read.Add(std::make_unique<TExcelRange>(0, 0, 1, 1));
    const int error = ErrorCode([&] { read.LoadFromRecord(record.get(), 0); });
    EXPECT_EQ(error, c.error);
    // A list that cannot be read adds nothing.
    EXPECT_EQ(read.Count(), 1 + c.count);
  }
  TRangeValuesList read(513, false, false, false, false);
  EXPECT_EQ(ErrorCode([&] { read.LoadFromRecord(nullptr, 0); }), 14);
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord), u"Error reading record");
}

TEST(RangeList, LimitsOfTheOldFormatWidenOnlyWithConvertLimits) {
  struct Case {
    std::array<int, 4> stored;  // first row, last row, first column, last column
    bool convert;
    std::array<int32_t, 4> read;  // first row, first column, last row, last column
  };
  const std::vector<Case> cases = {
      {{0, 65535, 0, 255}, true, {0, 0, 1048575, 16383}},
      {{0, 65535, 0, 255}, false, {0, 0, 65535, 255}},
      {{65535, 65535, 255, 255}, true, {65535, 255, 65535, 255}},
      {{3, 65534, 2, 254}, true, {3, 2, 65534, 254}},
  };
  for (const Case& c : cases) {
    Bytes b;
    for (int v : c.stored) PutWord(b, uint32_t(v));
    TExcelRange r;
    r.LoadFromBiff8(b.data(), c.convert);
    EXPECT_EQ((std::array<int32_t, 4>{r.FirstRow, r.FirstCol, r.LastRow, r.LastCol}), c.read);
  }
  // Writing: clamped to the old limits, or refused with the limits' errors.
  const TExcelRange wide(0, 0, 1048575, 16383);
  EXPECT_EQ(wide.ToBiff8Bytes(true), (Bytes{0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0}));
  EXPECT_EQ(ErrorCode([&] { wide.ToBiff8Bytes(false); }), 49);
  EXPECT_EQ(ErrorCode([&] { TExcelRange(0, 0, 10, 256).ToBiff8Bytes(false); }), 50);
  try {
    TExcelRange(0, 0, 65536, 0).ToBiff8Bytes(false);
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.Message(),
              u"Too many rows (65537): The maximum number of rows supported by this file format is 65536.");
  }
}

TEST(RangeList, AddMergedJoinsOneNeighbour) {
  struct Case {
    std::vector<const char*> added;
    const char* result;
  };
  const std::vector<Case> cases = {
      {{"A1:A3", "A4:A6"}, "A1:A6"},
      {{"A1:A3", "A5:A6"}, "A1:A3 A5:A6"},
      {{"A1:B1", "C1:D1"}, "A1:D1"},
      {{"A1:A3", "A2:A8"}, "A1:A8"},              // overlapping, same columns
      {{"A1:A3", "B1:B3"}, "A1:B3"},              // same rows, side by side
      {{"A1:A2", "A4:A5", "A3"}, "A1:A2 A3:A5"},  // touches two: the one nearest the end
      {{"A1:A2", "A3:A4", "A5:A6"}, "A1:A6"},     // each joins the widened one
      {{"A1:B2", "C3:D4"}, "A1:B2 C3:D4"},        // corners touch: no join
  };
  for (const Case& c : cases) {
    auto list = List({}, true, true);
    for (const char* a : c.added)
      list->AddMerged(std::make_unique<TExcelRange>(TExcelRange::FromCellRange(A(a), false)));
    EXPECT_EQ(Text(*list), c.result) << c.added.size();
  }
  auto plain = List({});
  plain->AddMerged(std::make_unique<TExcelRange>(0, 0, 2, 0));
  plain->AddMerged(std::make_unique<TExcelRange>(3, 0, 5, 0));
  EXPECT_EQ(plain->Count(), 2);
}

struct TCapture : IRecordWriter {
  Bytes bytes;
  std::vector<std::pair<int32_t, int32_t>> headers;
  void WriteHeader(int32_t id, int32_t size) override { headers.emplace_back(id, size); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    bytes.insert(bytes.end(), data, data + count);
  }
};

TEST(RangeList, SavedInRecordsOfAtMostTheMaximum) {
  auto list = List({});
  for (int i = 0; i < 433; ++i) list->Add(std::make_unique<TExcelRange>(i, 0, i, 1));
  EXPECT_EQ(list->RecordCount(433), 2);
  EXPECT_EQ(list->RangesInRecord(0, 433), 432);
  EXPECT_EQ(list->RangesInRecord(1, 433), 1);
  EXPECT_EQ(list->RecordCount(0), 1);
  EXPECT_EQ(list->RecordDataSize(1, 433, 10), 10 + 8 + 2);
  EXPECT_EQ(list->TotalSize(433, 10), 2 * 16 + 8 * 433);
  TCapture out;
  list->SaveRecordRanges(out, 1);
  EXPECT_EQ(out.bytes, (Bytes{1, 0, 0xB0, 1, 0xB0, 1, 0, 0, 1, 0}));  // row 432, columns A:B
  // Only the areas inside rows 430..432: three, the second record carries none.
  const TXlsCellRange rows = TXlsCellRange::Create(430, 0, 432, 5);
  EXPECT_EQ(list->CountInside(rows), 3);
  TCapture inside;
  list->SaveRecordRangesInArea(inside, 0, 3, rows);
  ASSERT_EQ(inside.bytes.size(), 2u + 24u);
  EXPECT_EQ(inside.bytes[2], 0xAE);  // row 430 first
  // The same list read back gives the same areas.
  TCapture all;
  for (int32_t i = 0; i < list->RecordCount(list->Count()); ++i) {
    const size_t at = all.bytes.size();
    list->SaveRecordRanges(all, i);
    auto record = Chain({}, Bytes(all.bytes.begin() + long(at), all.bytes.end()), {});
    TRangeValuesList back(432, true, true, false, false);
    back.LoadFromRecord(record.get(), 0);
    EXPECT_EQ(back.Count(), list->RangesInRecord(i, list->Count()));
    EXPECT_TRUE(back[0]->SameBounds(*(*list)[i * 432]));
  }
}

TEST(RangeList, InsertedAndDeletedRowsAndColumns) {
  struct Case {
    const char* name;
    std::vector<const char*> areas;
    const char* edit;  // the area edited
    int rows, cols;
    bool keepSingleCells;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"2 rows above, full width", {"B5:C9"}, "A5:XFD5", 2, 0, true, "B7:C11"},
      {"rows 6..7 deleted", {"B5:C9"}, "A6:XFD7", -1, 0, true, "B5:C7"},
      {"rows 5..9 deleted", {"B5:C9"}, "A5:XFD9", -1, 0, true, ""},
      {"area above the rows", {"B1:C3"}, "A5:XFD5", 3, 0, true, "B1:C3"},
      {"rows over B..C only, single cells kept", {"A5:D5"}, "B5:C5", 1, 0, true, "A5 D5 B6:C6"},
      {"rows over B..C only, single cells dropped", {"A5:D5"}, "B5:C5", 1, 0, false, "B6:C6"},
      {"rows under the right part", {"A5:D6"}, "C5:F5", 1, 0, true, "A5:B6 C6:D7"},
      {"rows under the left part", {"B5:D6"}, "A5:C5", 1, 0, true, "B6:C7 D5:D6"},
      {"2 columns left of B2:C3", {"B2:C3"}, "B1:B1048576", 0, 2, true, "D2:E3"},
      {"column C deleted", {"B2:D3"}, "C1:C1048576", 0, -1, true, "B2:C3"},
      {"shift clamps at the last row", {"A1048570:A1048575"}, "A1048000:XFD1048000", 10, 0, true, "A1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = List(c.areas, c.keepSingleCells);
    list->ArrangeInsertRange(A(c.edit), c.rows, c.cols);
    EXPECT_EQ(Text(*list), c.result);
  }
}

TEST(RangeList, ClearMoveAndCopy) {
  auto hole = List({"A1:D4", "F1:F2"});
  EXPECT_TRUE(hole->ClearArea(A("B2:C3")));
  EXPECT_EQ(Text(*hole), "F1:F2 D1:D4 A4:C4 A1:A3 B1:C1");
  EXPECT_FALSE(hole->ClearArea(A("H8:H9")));

  TSheetInfo same{0, 0}, other{0, 1};
  auto moved = List({"B2:C3", "E5:E6", "A1:B2"});
  moved->ArrangeMoveRange(A("B2:C3"), 4, 4, &same);
  // B2:C3 moves to E5:F6, the part of A1:B2 inside it (B2) goes along to E5 and leaves A1:A2 and B1
  // behind; E5:E6, under the destination, goes.
  EXPECT_EQ(Text(*moved), "E5:F6 E5 A1:A2 B1");
  auto kept = List({"B2:C3", "E5:E6"});
  kept->ArrangeMoveRange(A("B2:C3"), 4, 4, &other);
  EXPECT_EQ(Text(*kept), "B2:C3 E5:E6");

  // Row 3 copied into a new row 4: a validation on B1:B3 grows instead of gaining an area.
  auto validation = List({"B1:B3"}, true, true);
  TExcelRange bounds(0, 1, 2, 1);
  validation->ArrangeInsertRange(A("A4:Z4"), 1, 0);
  validation->ArrangeCopyRange(A("A3:Z3"), 3, 0, 1, 0, bounds);
  EXPECT_EQ(Text(*validation), "B1:B4");
  EXPECT_EQ(bounds.LastRow, 3);
  // An area that only reaches into the copied row is copied into the new row.
  auto partial = List({"C2:C3"}, true, true);
  TExcelRange b2(1, 2, 2, 2);
  partial->ArrangeInsertRange(A("A5:Z5"), 1, 0);
  partial->ArrangeCopyRange(A("A3:Z3"), 4, 0, 1, 0, b2);
  EXPECT_EQ(Text(*partial), "C2:C3 C5");
  EXPECT_EQ(b2.LastRow, 4);

  // Merged-style copies of the areas inside the source, into each of two inserted rows below it.
  auto merged = List({"B2:C2", "E2:E3"}, false);
  merged->ArrangeInsertRange(A("A3:XFD3"), 2, 0);
  merged->InsertAndCopyRange(A("A2:XFD2"), 2, 0, 2, 0);
  EXPECT_EQ(Text(*merged), "B2:C2 E2:E5 B3:C3 B4:C4");
  // Copies pushed beyond the sheet.
  auto edge = List({"A1048575:B1048575"}, false);
  try {
    edge->InsertAndCopyRange(A("A1048575:XFD1048575"), 1048575, 0, 2, 0);
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 49);
    EXPECT_EQ(
        e.Message(),
        u"Too many rows (1048577): The maximum number of rows supported by this file format is 1048576.");
  }

  // Replaced by the copies of what meets the shifted source.
  auto replaced = List({"A1:A2", "C3:D3"});
  TExcelRange b3(0, 0, 0, 0);
  replaced->ReplaceWithCopies(A("A2:D2"), 5, 0, 1, 0, b3);
  EXPECT_EQ(Text(*replaced), "A6");

  auto self = List({"A1"});
  try {
    self->CopyFrom(*self);
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.Message(), u"VadiDaz: Internal Error");
  }
  auto copy = List({});
  copy->CopyFrom(*List({"A1:B2", "C3"}));
  EXPECT_EQ(Text(*copy), "A1:B2 C3");
  EXPECT_EQ(copy->TopLeftCell().Row, 0);
  EXPECT_TRUE(List({})->TopLeftCell().IsEmpty());
}

// A range entry whose value is a number.
class TNumberEntry : public TRangeEntry {
 public:
  explicit TNumberEntry(int v) : Value(v) {}
  std::unique_ptr<TRangeEntry> Clone() const override { return std::make_unique<TNumberEntry>(Value); }
  void LoadFromRecord(TxBaseRecord*) override {}
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  void SaveRangeToStream(IRecordWriter&, TRecordSaveContext*, const TXlsCellRange&) const override {}
  int64_t TotalSize() const override { return 0; }
  int64_t TotalRangeSize(const TXlsCellRange&) const override { return 0; }
  int Value;
};

TEST(RangeList, EntriesCopyTheirAreasAndFollowEdits) {
  TNumberEntry entry(7);
  entry.Ranges = List({"B5:C9"}, true, true);
  std::unique_ptr<TRangeEntry> copy = CloneEntry(&entry, nullptr);
  ASSERT_TRUE(copy && copy->Ranges);
  EXPECT_EQ(static_cast<TNumberEntry&>(*copy).Value, 7);
  EXPECT_NE(copy->Ranges.get(), entry.Ranges.get());
  EXPECT_TRUE(copy->Ranges->MergeOnAdd);
  entry.DeleteRange(A("A6:XFD7"), 1, 0, nullptr);
  EXPECT_EQ(Text(*entry.Ranges), "B5:C7");
  EXPECT_EQ(Text(*copy->Ranges), "B5:C9");
  // Insert modes 0 and 1 insert nothing; mode 3 inserts at the destination's row.
  copy->InsertAndCopyRange(A("A1:XFD1"), 0, 0, 2, 0, 0, 1, nullptr);
  EXPECT_EQ(Text(*copy->Ranges), "B5:C9");
  copy->InsertAndCopyRange(A("A1:XFD1"), 3, 0, 2, 0, 0, 2, nullptr);
  EXPECT_EQ(Text(*copy->Ranges), "B7:C11");
  EXPECT_TRUE(copy->ClearArea(A("B7:C11")));
  EXPECT_EQ(copy->Ranges->Count(), 0);
  EXPECT_EQ(CloneEntry(nullptr, nullptr), nullptr);
}

// ---- merged ranges through the range list ----

// A sheet stream whose MERGEDCELLS list is cut into CONTINUE records.
Bytes SheetWithMergedList(const Bytes& list, const std::vector<size_t>& cuts) {
  Bytes s;
  auto rec = [&](int id, const Bytes& body) {
    PutWord(s, uint32_t(id));
    PutWord(s, uint32_t(body.size()));
    s.insert(s.end(), body.begin(), body.end());
  };
  auto bof = [&](int kind) {
    Bytes b;
    PutWord(b, 0x0600);
    PutWord(b, uint32_t(kind));
    b.resize(16, 0);
    rec(0x0809, b);
  };
  bof(0x05);
  Bytes sheet;
  for (int i = 0; i < 4; ++i) sheet.push_back(0);
  sheet.insert(sheet.end(), {0, 0, 1, 0, 'S'});
  rec(0x0085, sheet);
  rec(0x000A, {});
  bof(0x10);
  size_t at = 0;
  bool first = true;
  std::vector<size_t> ends = cuts;
  ends.push_back(list.size());
  for (size_t end : ends) {
    rec(first ? 0x00E5 : 0x003C, Bytes(list.begin() + long(at), list.begin() + long(end)));
    first = false;
    at = end;
  }
  Bytes number;
  for (int v : {0, 0, 15}) PutWord(number, uint32_t(v));
  for (int i = 0; i < 8; ++i) number.push_back(0);
  rec(0x0203, number);
  rec(0x000A, {});
  return s;
}

TEST(MergedRanges, ReadAcrossContinueRecordsAtEveryCut) {
  const Bytes list = ListBytes(kThree);
  for (size_t k = 0; k <= list.size(); k += 1) {
    SCOPED_TRACE(k);
    auto book = LoadBiff8Workbook(SheetWithMergedList(list, {k}));
    const TSheet& sheet = *book->Sheets.at(0);
    ASSERT_EQ(sheet.MergedCells.Count(), 3);
    EXPECT_EQ(sheet.MergedCells.Item(0), TXlsCellRange::Create(5, 1, 6, 3));
    EXPECT_EQ(sheet.MergedCells.Item(2), TXlsCellRange::Create(20, 0, 20, 255));
    EXPECT_EQ(sheet.CellMergedBounds(6, 2), TXlsCellRange::Create(5, 1, 6, 3));
    EXPECT_NE(sheet.Cells.CellRow(0), nullptr);  // the records after the list still load
  }
}

TEST(MergedRanges, AListPastItsRecordsIsRefusedAndReported) {
  std::vector<std::u16string> reports;
  SetErrorTraceHandler(
      [](void* context, const TVadiDazErrorInfo& info) {
        static_cast<std::vector<std::u16string>*>(context)->push_back(info.Message);
      },
      &reports);
  auto book = LoadBiff8Workbook(SheetWithMergedList(ListBytes(kThree, 5), {9}));
  SetErrorTraceHandler(nullptr, nullptr);
  const TSheet& sheet = *book->Sheets.at(0);
  EXPECT_EQ(sheet.MergedCells.Count(), 0);
  EXPECT_NE(sheet.Cells.CellRow(0), nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind(u"Error reading record", 0), 0u);
}

TEST(MergedRanges, ListOperations) {
  TMergedCellList m;
  EXPECT_EQ(m.CellMergedBounds(3, 4), TXlsCellRange::Create(3, 4, 3, 4));
  EXPECT_EQ(m.TotalSize(TXlsCellRange::CreateNull()), 0);
  TCapture none;
  m.SaveToStream(none, TXlsCellRange::CreateNull());
  EXPECT_TRUE(none.headers.empty());

  // Rows 0..65535 stay as stored; a single cell from a file is kept; AddChecked refuses one.
  Bytes list = ListBytes({{0, 65535, 2, 2}, {7, 7, 7, 7}});
  auto record = Chain({}, list, {4});
  m.LoadFromRecord(record.get());
  EXPECT_EQ(m.Item(0), TXlsCellRange::Create(0, 2, 65535, 2));
  EXPECT_EQ(m.Count(), 2);
  m.AddChecked(TXlsCellRange::Create(9, 9, 9, 9));
  m.AddChecked(TXlsCellRange::Create(9, 9, 8, 9));
  m.AddChecked(TXlsCellRange::Create(9, 9, 9, 16384));
  EXPECT_EQ(m.Count(), 2);

  // Merging through a chain of ranges absorbs the chain.
  TMergedCellList chain;
  chain.Add(TXlsCellRange::Create(1, 1, 3, 3));
  chain.Add(TXlsCellRange::Create(3, 3, 5, 5));
  chain.Add(TXlsCellRange::Create(8, 8, 9, 9));
  chain.MergeCells(0, 0, 1, 1, true);
  ASSERT_EQ(chain.Count(), 2);
  EXPECT_EQ(chain.Item(1), TXlsCellRange::Create(0, 0, 5, 5));
  int32_t index = 0;
  EXPECT_EQ(chain.NextMergedRange(index), TXlsCellRange::Create(9, 9, 10, 10));
  EXPECT_EQ(chain.NextMergedRange(index), TXlsCellRange::Create(1, 1, 6, 6));
  EXPECT_TRUE(chain.NextMergedRange(index).IsNull());
  EXPECT_EQ(index, 2);
  chain.UnMergeAllInRange(0, 0, 20, 20, true);
  EXPECT_TRUE(chain.IsEmpty());

  // 1,000 ranges are saved as records of 513 and 487.
  TMergedCellList many;
  for (int i = 0; i < 1000; ++i) many.Add(TXlsCellRange::Create(i, 0, i, 1));
  TCapture out;
  many.SaveToStream(out, TXlsCellRange::CreateNull());
  ASSERT_EQ(out.headers.size(), 2u);
  EXPECT_EQ(out.headers[0], std::make_pair(0x00E5, 2 + 513 * 8));
  EXPECT_EQ(out.headers[1], std::make_pair(0x00E5, 2 + 487 * 8));
  EXPECT_EQ(many.TotalSize(TXlsCellRange::CreateNull()), 2 * 6 + 1000 * 8);
  EXPECT_EQ(many.TotalSize(TXlsCellRange::Create(0, 0, 9, 5)), 6 + 10 * 8);
  // Deleting rows shifts and removes them.
  many.DeleteRange(TXlsCellRange::Create(0, 0, 499, 16383), 1, 0);
  EXPECT_EQ(many.Count(), 500);
  EXPECT_EQ(many.CellMergedBounds(0, 1), TXlsCellRange::Create(0, 0, 0, 1));
}

// Overlapping ranges given to the list (not through a file, which drops them): the one added last
// answers, with 2 ranges and with 200.
TEST(MergedRanges, OverlapsAnswerTheRangeAddedLastWhateverTheirCount) {
  for (int filler : {0, 200}) {
    TMergedCellList m;
    for (int i = 0; i < filler; ++i)
      m.Add(TXlsCellRange::Create(100 + i * 3, i % 50, 101 + i * 3, i % 50 + 1));
    m.Add(TXlsCellRange::Create(0, 0, 40, 40));
    m.Add(TXlsCellRange::Create(5, 5, 6, 6));
    for (int i = 0; i < filler; ++i) m.Add(TXlsCellRange::Create(2000 + i, 0, 2000 + i, 3));
    EXPECT_EQ(m.CellMergedBounds(5, 6), TXlsCellRange::Create(5, 5, 6, 6)) << filler;
    EXPECT_EQ(m.CellMergedBounds(7, 7), TXlsCellRange::Create(0, 0, 40, 40)) << filler;
  }
}

}  // namespace

namespace {

// Random edits on random lists (a fixed seed): every area stays a rectangle inside the sheet, and
// nothing fails but the copies pushed beyond the sheet.
TEST(RangeList, RandomEditsKeepAreasInsideTheSheet) {
  uint64_t seed = 12345;
  auto next = [&](int32_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return int32_t((seed >> 33) % uint64_t(bound));
  };
  auto pick = [&](int32_t max) {
    // Mostly small coordinates, sometimes near the sheet's end.
    return next(4) == 0 ? max - next(8) : next(12);
  };
  for (int round = 0; round < 300; ++round) {
    const bool keep = next(2) == 0;
    TRangeValuesList list(3, keep, true, next(2) == 0, next(2) == 0);
    for (int i = next(8); i > 0; --i) {
      const int32_t r = pick(WbConsts::MaxRowIndex), c = pick(WbConsts::MaxColumnIndex);
      list.AddMerged(std::make_unique<TExcelRange>(r, c, std::min(r + next(4), WbConsts::MaxRowIndex),
                                                   std::min(c + next(4), WbConsts::MaxColumnIndex)));
    }
    for (int step = 0; step < 6; ++step) {
      const int32_t r = pick(WbConsts::MaxRowIndex), c = pick(WbConsts::MaxColumnIndex);
      const TXlsCellRange area = TXlsCellRange::Create(r, c, std::min(r + next(3), WbConsts::MaxRowIndex),
                                                       std::min(c + next(3), WbConsts::MaxColumnIndex));
      const int32_t dr = pick(WbConsts::MaxRowIndex), dc = pick(WbConsts::MaxColumnIndex);
      TExcelRange bounds(0, 0, 0, 0);
      TSheetInfo sheet{0, next(4) == 0 ? 1 : 0};
      try {
        switch (next(6)) {
          case 0:
            list.ArrangeInsertRange(area, next(5) - 2, next(5) - 2);
            break;
          case 1:
            list.ClearArea(area);
            break;
          case 2:
            list.ArrangeMoveRange(area, std::min(dr, WbConsts::MaxRowIndex - 3),
                                  std::min(dc, WbConsts::MaxColumnIndex - 3), &sheet);
            break;
          case 3:
            list.InsertAndCopyRange(area, dr, dc, next(3), next(3));
            break;
          case 4:
            list.ArrangeCopyRange(area, dr, dc, next(3), next(3), bounds);
            break;
          default:
            list.ReplaceWithCopies(area, dr, dc, next(3), next(3), bounds);
            break;
        }
      } catch (const EVadiDazXlsAdapterException& e) {
        EXPECT_TRUE(e.ErrorCode() == 49 || e.ErrorCode() == 50) << e.ErrorCode();
      }
      for (int32_t i = 0; i < list.Count(); ++i) {
        const TExcelRange& a = *list[i];
        ASSERT_TRUE(a.FirstRow >= 0 && a.FirstRow <= a.LastRow && a.LastRow <= WbConsts::MaxRowIndex)
            << round << " " << step;
        ASSERT_TRUE(a.FirstCol >= 0 && a.FirstCol <= a.LastCol && a.LastCol <= WbConsts::MaxColumnIndex)
            << round << " " << step;
      }
    }
    TCapture out;
    for (int32_t i = 0; i < list.RecordCount(list.Count()); ++i) list.SaveRecordRanges(out, i);
  }
}

}  // namespace
