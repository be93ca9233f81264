#include "xls_compact/records/sst.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/biff_records.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/record_ids.h"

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
  TSST sst;
  TColInfoList cols;
  TCells cells(&sst, &cols);
  auto& list = cells.CellList();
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
  sst.FixRefs();
  ASSERT_EQ(sst.Count(), 1);
  EXPECT_EQ(sst.GetRichString(sst.Item(0)).Value, u"bb");
}

TEST(SharedStrings, EntriesSortByStoredSizeThenBytes) {
  TSST sst;
  EXPECT_EQ(sst.AddString(u"bb"), 0);
  EXPECT_EQ(sst.AddString(u"z"), 0);        // shorter entry first
  EXPECT_EQ(sst.AddString(u"ba"), 1);       // equal size: by bytes
  EXPECT_EQ(sst.AddString(u"b\u0101"), 3);  // 16-bit: longer entry
  EXPECT_EQ(sst.Count(), 4);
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
