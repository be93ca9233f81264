#include "xls_compact/records/sst.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/unicode.h"
#include "tests/support/biff_records.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads back the SST record (with its CONTINUE records) written by a save into a new table.
TSST Reload(const Bytes& saved) {
  TMemoryBiffStream in(saved);
  TRecordHeader h;
  uint8_t b[4];
  in.ReadMem(b, 4);
  h.Id = static_cast<uint16_t>(b[0] | (b[1] << 8));
  h.Size = static_cast<uint16_t>(b[2] | (b[3] << 8));
  auto record = ReadRecordById(in, h);
  auto* sstRecord = dynamic_cast<TSSTRecord*>(record.get());
  EXPECT_NE(sstRecord, nullptr);
  TSST sst;
  if (sstRecord) sst.Load(*sstRecord);
  return sst;
}

// The texts of the string table in a saved workbook stream, in table order.
std::vector<std::u16string> SavedTexts(const Bytes& stream) {
  std::vector<std::u16string> texts;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    if (r.Id != RecordId::Sst) continue;
    const TSST back = Reload(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(r.Offset), stream.end()));
    for (int i = 0; i < back.Count(); ++i) texts.push_back(back.GetString(back.Item(i)));
  }
  return texts;
}

std::u16string TextAt(TWorkbook& wb, int row, int col) {
  int xf = 0;
  bool formula = false;
  return wb.WorkSheet(0)->CellList().GetValueX2(row, col, xf, formula).Text();
}

TEST(SharedStrings, SeventyThousandEqualTextsKeepTheirEntry) {
  TSST sst;
  TColInfoList cols;
  TCells cells(&sst, &cols);
  const int kCells = 70000;
  for (int i = 0; i < kCells; ++i) {
    cells.CellList().SetValueX2(i / 4, i % 4, TXlsVariant::FromText(u"same"), -1, nullptr, false);
  }
  ASSERT_EQ(sst.Count(), 1);
  EXPECT_EQ(sst.RefCount(sst.Item(0)), static_cast<uint32_t>(kCells));
  sst.FixRefs();
  ASSERT_EQ(sst.Count(), 1);  // still used: not dropped

  TMemoryBiffStream out;
  sst.SaveToStream(out);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes().size()), sst.TotalSize());
  // Total references and unique count in the SST header.
  const Bytes& b = out.Bytes();
  EXPECT_EQ(b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24), kCells);
  EXPECT_EQ(b[8] | (b[9] << 8) | (b[10] << 16) | (b[11] << 24), 1);

  // Every cell points at the text.
  TMemoryBiffStream sheet;
  cells.SaveToStream(sheet);
  const TSST back = Reload(out.Bytes());
  for (int i : {0, 1, 65535, 65536, kCells - 1}) {
    int xf;
    bool formula;
    EXPECT_EQ(cells.CellList().GetValueX2(i / 4, i % 4, xf, formula).Text(), u"same") << i;
  }
  // The saved cells all carry index 0.
  const Bytes& s = sheet.Bytes();
  int labels = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id != RecordId::LabelSst) continue;
    ++labels;
    EXPECT_EQ(r.U32(6), 0u);
  }
  EXPECT_EQ(labels, kCells);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetRichString(back.Item(0)).Value, u"same");
}

TEST(SharedStrings, ReferencesFollowTheCells) {
  TWorkbook wb;
  wb.NewFile();
  TSST& sst = wb.Globals().SST();
  auto& list = wb.WorkSheet(0)->CellList();
  list.SetValueX2(0, 0, TXlsVariant::FromText(u"a"), -1, nullptr, false);
  list.SetValueX2(0, 1, TXlsVariant::FromText(u"a"), -1, nullptr, false);
  ASSERT_EQ(sst.Count(), 1);
  EXPECT_EQ(sst.RefCount(sst.Item(0)), 2u);
  list.SetValueX2(0, 0, TXlsVariant::FromText(u"a"), -1, nullptr, false);  // same text again
  EXPECT_EQ(sst.Count(), 1);
  EXPECT_EQ(sst.RefCount(sst.Item(0)), 2u);
  list.SetValueX2(0, 1, TXlsVariant::FromText(u"bb"), -1, nullptr, false);
  EXPECT_EQ(sst.RefCount(sst.Item(0)), 1u);
  list.SetValueX2(0, 0, TXlsVariant{}, -1, nullptr, false);
  EXPECT_EQ(sst.RefCount(sst.Item(0)), 0u);
  // Both saves leave out the text no cell uses any more.
  TMemoryBiffStream range;
  wb.SaveRangeToStream(range, 0, TXlsCellRange{0, 0, 1, 0});
  EXPECT_EQ(SavedTexts(range.Bytes()), std::vector<std::u16string>{u"bb"});
  EXPECT_EQ(SavedTexts(wb.SaveWorkbookStream()), std::vector<std::u16string>{u"bb"});
  ASSERT_EQ(sst.Count(), 1);
  EXPECT_EQ(sst.GetRichString(sst.Item(0)).Value, u"bb");
}

// A table read from a file is sorted once the sheets have attached their cells: a text set later finds
// the entry the file gave it, an entry the file itself held twice stays twice, and the save leaves out
// the texts no cell uses.
TEST(SharedStrings, ALoadedTableFindsItsTextsAndSavesOnlyTheUsedOnes) {
  const std::vector<std::u16string> fileTexts = {u"plum", u"kiwi", u"banana", u"plum", u"apple", u"fig"};
  Bytes sst(8, 0);
  rtl::StoreLE<uint32_t>(&sst[0], 5);
  rtl::StoreLE<uint32_t>(&sst[4], static_cast<uint32_t>(fileTexts.size()));
  for (const std::u16string& t : fileTexts) {
    sst.push_back(static_cast<uint8_t>(t.size()));
    sst.push_back(0);
    sst.push_back(0);  // 8-bit characters
    for (char16_t c : t) sst.push_back(static_cast<uint8_t>(c));
  }
  // A1:A5 use entries 0 to 4 of the file's table; "fig" (5) is used by no cell.
  Bytes cells;
  auto put = [](Bytes& out, uint16_t id, const Bytes& body) {
    const size_t at = out.size();
    out.resize(at + 4);
    rtl::StoreLE<uint16_t>(&out[at], id);
    rtl::StoreLE<uint16_t>(&out[at + 2], static_cast<uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  };
  for (uint16_t row = 0; row < 5; ++row) {
    Bytes label(10, 0);
    rtl::StoreLE<uint16_t>(&label[0], row);
    rtl::StoreLE<uint16_t>(&label[4], 15);
    rtl::StoreLE<uint32_t>(&label[6], row);
    put(cells, RecordId::LabelSst, label);
  }
  TWorkbook blank;
  blank.NewFile();
  Bytes stream = blank.SaveWorkbookStream();
  const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(stream);
  const auto sstAt = std::find_if(records.begin(), records.end(),
                                  [](const tess_test::BiffRecord& r) { return r.Id == RecordId::Sst; });
  ASSERT_NE(sstAt, records.end());
  ASSERT_EQ(rtl::LoadLE<uint16_t>(&stream[stream.size() - 4]), RecordId::Eof);
  stream.insert(stream.end() - 4, cells.begin(), cells.end());
  Bytes sstRecord;
  put(sstRecord, RecordId::Sst, sst);
  const auto from = stream.begin() + static_cast<std::ptrdiff_t>(sstAt->Offset);
  stream.erase(from, from + static_cast<std::ptrdiff_t>(4 + sstAt->Body.size()));
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(sstAt->Offset), sstRecord.begin(),
                sstRecord.end());

  TWorkbook wb;
  wb.LoadFromWorkbookStream(stream);
  TSST& table = wb.Globals().SST();
  ASSERT_EQ(table.Count(), 6);
  TCellList& list = wb.WorkSheet(0)->CellList();
  // Texts the file holds, set again: no entry is added.
  const std::vector<std::u16string> again = {u"kiwi", u"banana", u"apple", u"plum", u"fig"};
  for (size_t i = 0; i < again.size(); ++i)
    list.SetValueX2(static_cast<int>(i), 1, TXlsVariant::FromText(again[i]), -1, nullptr, false);
  EXPECT_EQ(table.Count(), 6);
  // "banana" goes from both its cells, "fig" from B5; "cherry" is new.
  list.SetValueX2(2, 0, TXlsVariant::FromText(u"cherry"), -1, nullptr, false);
  list.SetValueX2(1, 1, TXlsVariant{}, -1, nullptr, false);
  list.SetValueX2(4, 1, TXlsVariant::FromText(u"cherry"), -1, nullptr, false);
  EXPECT_EQ(table.Count(), 7);

  const Bytes saved = wb.SaveWorkbookStream();
  std::vector<std::u16string> texts = SavedTexts(saved);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"apple", u"cherry", u"kiwi", u"plum", u"plum"}));
  TWorkbook back;
  back.LoadFromWorkbookStream(saved);
  const std::u16string expected[5][2] = {
      {u"plum", u"kiwi"}, {u"kiwi", u""}, {u"cherry", u"apple"}, {u"plum", u"plum"}, {u"apple", u"cherry"}};
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 2; ++col) {
      EXPECT_EQ(TextAt(back, row, col), expected[row][col]) << row << "," << col;
      EXPECT_EQ(TextAt(wb, row, col), expected[row][col]) << row << "," << col;
    }
  }
}

TEST(SharedStrings, EntriesSortByStoredSizeThenBytes) {
  TSST sst;
  EXPECT_EQ(sst.AddString(u"bb"), 0);
  EXPECT_EQ(sst.AddString(u"z"), 0);        // shorter entry first
  EXPECT_EQ(sst.AddString(u"ba"), 1);       // equal size: by bytes
  EXPECT_EQ(sst.AddString(u"b\u0101"), 3);  // 16-bit: longer entry
  EXPECT_EQ(sst.Count(), 4);
}

// Every text cell of every worksheet: sheet, row, column and text.
std::vector<std::string> AllTexts(TWorkbook& wb) {
  std::vector<std::string> out;
  for (int s = 0; s < wb.SheetCount(); ++s) {
    TWorkSheet* ws = wb.WorkSheet(s);
    if (!ws) continue;
    TCellList& list = ws->CellList();
    for (int r = 0; r < list.Count(); ++r) {
      TCellRecordList* row = list.Row(r);
      for (int i = 0; row && i < row->Count(); ++i) {
        const TXlsVariant v = row->Value(i);
        if (v.Kind() != TXlsVarKind::Text) continue;
        out.push_back(std::to_string(s) + "!" + std::to_string(r) + "," + std::to_string(row->Column(i)) +
                      " " + rtl::Utf16ToUtf8(v.Text()));
      }
    }
  }
  return out;
}

// Rows and columns copied and deleted, sheets copied, cleared and deleted, cells set and cleared: the
// references of the table's entries follow the cells, so the save keeps every text a cell shows.
TEST(SharedStrings, EditedWorkbookSavesEveryTextItsCellsShow) {
  TWorkbook wb;
  wb.LoadFromFile(std::string(TESS_FIXTURES_DIR) + "/real/xlrd/tests/samples/profiles.xls");
  ASSERT_GE(wb.SheetCount(), 3);
  wb.InsertAndCopyRowsAndCols(0, 0, 5, 8, 2, 0, 0, 0, 0, false);
  wb.InsertAndCopyRowsAndCols(1, 0, 0, 0, 0, 0, 2, 4, 1, false);
  wb.DeleteRowsAndCols(0, 2, 3, 0, 0);
  wb.InsertSheets(1, 0, 2);
  wb.DeleteSheets(3, 1);
  wb.ClearSheet(1);
  TCellList& list = wb.WorkSheet(0)->CellList();
  for (int r = 0; r < 6; ++r) {
    int xf = 0;
    bool formula = false;
    const TXlsVariant v = list.GetValueX2(r, 0, xf, formula);
    list.SetValueX2(r + 40, 1, v, -1, nullptr, false);
    list.SetValueX2(r, 0, r % 2 ? TXlsVariant{} : TXlsVariant::FromText(u"edited"), -1, nullptr, false);
  }
  const std::vector<std::string> before = AllTexts(wb);
  ASSERT_GT(before.size(), 40u);
  const Bytes saved = wb.SaveWorkbookStream();
  EXPECT_EQ(AllTexts(wb), before);
  TWorkbook back;
  back.LoadFromWorkbookStream(saved);
  EXPECT_EQ(AllTexts(back), before);
  std::vector<std::u16string> texts = SavedTexts(saved);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());  // the file holds no duplicate
}

// A string a file stores with two bytes a character though every character fits in one is held as the
// save writes it, with one byte a character: the same text set later finds it.
TEST(SharedStrings, LoadedSixteenBitLatinTextsAreOneEntryWithTheSameTextAdded) {
  // SST: 2 strings, "ab" stored 16-bit, and "\u0416x" which needs 16 bits.
  const Bytes saved = {0xFC, 0, 22,  0, 2,   0, 0, 0, 2, 0,    0,    0,   2,
                       0,    1, 'a', 0, 'b', 0, 2, 0, 1, 0x16, 0x04, 'x', 0};
  TSST sst = Reload(saved);
  sst.Sort();
  ASSERT_EQ(sst.Count(), 2);
  const int index = sst.AddString(u"ab");
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.RefCount(sst.Item(index)), 1u);
  EXPECT_EQ(sst.GetString(sst.Item(index)), u"ab");
  EXPECT_EQ(sst.AddString(u"\u0416x"), 1 - index);
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.GetString(sst.Item(1 - index)), u"\u0416x");
}

TEST(SharedStrings, EmptyTableAndBucketSizes) {
  struct Case {
    int strings;
    size_t extsstData;
    int perBucket;
  };
  const Case cases[] = {{0, 2, 8}, {1000, 2 + 8 * 125, 8}, {2000, 2 + 8 * 125, 16}};
  for (const auto& c : cases) {
    TSST sst;
    for (int i = 0; i < c.strings; ++i)
      sst.AddString(u"s" + std::u16string(1, static_cast<char16_t>(0x100 + i)));
    TMemoryBiffStream out;
    sst.SaveToStream(out);
    const Bytes& b = out.Bytes();
    const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(b);
    const auto extSst = std::find_if(records.begin(), records.end(),
                                     [](const tess_test::BiffRecord& r) { return r.Id == RecordId::ExtSst; });
    ASSERT_NE(extSst, records.end()) << c.strings;
    EXPECT_EQ(extSst->Body.size(), static_cast<size_t>(c.extsstData)) << c.strings;
    ASSERT_GE(extSst->Body.size(), 2u) << c.strings;
    EXPECT_EQ(extSst->U16(0), c.perBucket) << c.strings;
    EXPECT_EQ(static_cast<int64_t>(b.size()), sst.TotalSize());
    if (c.strings == 0) {
      EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), (Bytes{0xFC, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
  }
}

TEST(SharedStrings, LongTextsCrossContinueRecordsAndReadBack) {
  TSST sst;
  std::u16string latin(9000, u'x');
  latin[5000] = u'\u00E9';
  std::u16string wide(7000, u'\u0416');
  std::u16string mixed =
      std::u16string(3000, u'a') + std::u16string(3000, u'\u4E2D') + std::u16string(3000, u'b');
  for (int i = 0; i < 3; ++i) sst.AddString(u"short" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  sst.AddString(latin);
  sst.AddString(wide);
  sst.AddString(mixed, {{0, 1}, {4000, 2}});
  TMemoryBiffStream out;
  sst.SaveToStream(out);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes().size()), sst.TotalSize());
  const TSST back = Reload(out.Bytes());
  ASSERT_EQ(back.Count(), sst.Count());
  for (int i = 0; i < sst.Count(); ++i) {
    EXPECT_EQ(back.GetRichString(back.Item(i)), sst.GetRichString(sst.Item(i))) << i;
  }
  // Every record holds at most 8,224 data bytes.
  const Bytes& b = out.Bytes();
  for (size_t p = 0; p + 4 <= b.size(); p += 4 + (b[p + 2] | (b[p + 3] << 8))) {
    EXPECT_LE(b[p + 2] | (b[p + 3] << 8), 8224);
  }
}

TEST(SharedStrings, TextsAndRunsReadBackAsAdded) {
  // One byte a character, two bytes a character, with and without runs, empty: the text alone and the
  // text with its runs read back as added, from the table and from a saved and reloaded one.
  struct TCase {
    std::u16string Text;
    TRTFRunList Runs;
  };
  const std::vector<TCase> cases = {{u"", {}},
                                    {u"plain", {}},
                                    {u"caf\u00E9 \u00FF", {}},
                                    {u"\u0416\u4E2D\u0101x", {}},
                                    {u"bold part", {{0, 5}, {4, 6}}},
                                    {u"\u4E2D runs", {{1, 7}}}};
  TSST sst;
  for (const TCase& c : cases) sst.AddString(c.Text, c.Runs);
  TMemoryBiffStream out;
  sst.SaveToStream(out);
  const TSST back = Reload(out.Bytes());
  for (const TSST* table : std::initializer_list<const TSST*>{&sst, &back}) {
    ASSERT_EQ(table->Count(), static_cast<int>(cases.size()));
    for (size_t n = 0; n < cases.size(); ++n) {
      const TCase& c = cases[n];
      bool found = false;
      for (int i = 0; i < table->Count() && !found; ++i) {
        const TRichString rich = table->GetRichString(table->Item(i));
        if (rich.Value != c.Text || rich.RTFRuns != c.Runs) continue;
        found = true;
        EXPECT_EQ(table->GetString(table->Item(i)), c.Text) << "case " << n;
      }
      EXPECT_TRUE(found) << "case " << n;
    }
  }
}

TEST(SharedStrings, LabelSstIndexOutsideTheTableAttachesNothing) {
  TSST sst;
  sst.AddString(u"only");
  // The loader makes such a cell an empty one.
  TLabelSSTRecord cell(0x00FD, Bytes{0, 0, 0, 0, 15, 0, 1, 0, 0, 0});
  EXPECT_FALSE(cell.AttachToSST(&sst));
  EXPECT_EQ(cell.AsString(), u"");
  EXPECT_EQ(sst.RefCount(sst.Item(0)), 1u);
  TLabelSSTRecord ok(0x00FD, Bytes{0, 0, 0, 0, 15, 0, 0, 0, 0, 0});
  EXPECT_TRUE(ok.AttachToSST(&sst));
  EXPECT_EQ(ok.AsString(), u"only");
  EXPECT_EQ(sst.RefCount(sst.Item(0)), 2u);
}

}  // namespace
}  // namespace xls_compact
