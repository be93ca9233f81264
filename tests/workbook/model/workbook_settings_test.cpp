// The workbook window, the small workbook-wide settings records and the WSBOOL sheet option flags:
// their properties over short and full data, and the small record writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet_option_flags.h"
#include "workbook/model/window1_record.h"
#include "workbook/model/workbook_settings_records.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;

// A zero-filled 18-byte record with two words set shows both the reading rules and a side effect
// of the setter. SetActiveSheetTab(3) also puts the first visible tab back from 2 to 0 and the
// selected count from 4 to 1, so a caller that wants other values has to set them afterwards.
TEST(WorkbookSettings, Window1) {
  Bytes d(18, 0);
  d[12] = 2;  // first visible tab
  d[14] = 4;  // selected tabs
  TWindow1Record w(d);
  EXPECT_EQ(w.GetWindowWidth(), 1);  // a width of 0 reads as 1
  EXPECT_EQ(w.GetWindowHeight(), 1);
  w.SetActiveSheetTab(3);
  EXPECT_EQ(w.GetActiveSheetTab(), 3);
  EXPECT_EQ(w.GetFirstVisibleTab(), 0);
  EXPECT_EQ(w.SelectedTabs(), 1);
  // The position is signed: read back as an unsigned 16-bit word, -20 would come out as 65516.
  w.SetXWindow(-20);
  EXPECT_EQ(w.GetXWindow(), -20);
}

// The link mode sits in bits 5 and 6 of the word: mode 2 adds 2 << 5 = 0x40, which turns 0x0101
// into 0x0141 and leaves the other bits alone. The save-link-values flag is stored inverted, so an
// empty record, whose bits count as 0, reads as true.
TEST(WorkbookSettings, BookBoolAndBookExt) {
  TBookBoolRecord b(TBookBoolRecord::BookBoolId, {0x01, 0x01});
  b.SetUpdateLinks(3);  // not a mode: nothing changes
  EXPECT_EQ(b.GetWord(0), 0x0101);
  b.SetUpdateLinks(2);
  EXPECT_EQ(b.GetWord(0), 0x0141);
  EXPECT_EQ(b.GetUpdateLinks(), 2);
  EXPECT_FALSE(b.GetSaveExternalLinkValues());
  EXPECT_TRUE(b.GetFlag(0x100));
  TBookBoolRecord shortBool(TBookBoolRecord::BookBoolId, {});
  EXPECT_TRUE(shortBool.GetSaveExternalLinkValues());

  TRecordPtr<TBookExtRecord> ext(TBookExtRecord::CreateDefault());
  EXPECT_TRUE(ext->GetShowInkAnnotation());
  EXPECT_FALSE(ext->GetPromptedSolutions() || ext->GetPublishItems() || ext->GetShowPivotChartFilter() ||
               ext->GetHidePivotFieldList() || ext->GetFilterPrivacy());
  // All bits are 1 here, so a getter that returns false proves that its flag lies beyond the 20
  // bytes, not that the flag was cleared.
  TBookExtRecord twenty(TBookExtRecord::BookExtId, Bytes(20, 0xFF));
  EXPECT_FALSE(twenty.GetPromptedSolutions());
  EXPECT_FALSE(twenty.GetShowPivotChartFilter());
  twenty.SetPublishItems(true);  // past the data: ignored
  EXPECT_EQ(twenty.Data.size(), 20u);
  EXPECT_TRUE(twenty.GetHidePivotFieldList());
}

TEST(WorkbookSettings, RecalcThreadsAndCalcId) {
  TRecordPtr<TMTRSettingsRecord> m(TMTRSettingsRecord::CreateDefault());
  struct {
    int32_t set, get;
  } cases[] = {{4, 4}, {5000, 1024}, {-1, -1}, {0, 0}};
  // One record serves all the cases, so each set must fully undo the one before: the final 0 has
  // to replace the -1. 5000 is cut to the upper limit of 1024.
  for (const auto& c : cases) {
    m->SetRecalcThreads(c.set);
    EXPECT_EQ(m->GetRecalcThreads(), c.get) << c.set;
  }
  // A loaded count of 0 with the user flag set reads as 1, unlike the 0 that SetRecalcThreads(0)
  // gives above.
  Bytes loaded(24, 0);
  loaded[12] = 1;
  loaded[16] = 1;  // set by the user, thread count 0
  EXPECT_EQ(TMTRSettingsRecord(TMTRSettingsRecord::MtrSettingsId, loaded).GetRecalcThreads(), 1);

  TRecalcIdRecord shortId(TRecalcIdRecord::RecalcIdId, Bytes(4, 0xFF));
  EXPECT_EQ(shortId.GetCalcId(), 0u);
  // Setting the id grows the 4 bytes to 8 and replaces the 0xFFFF in the first word by 449, the
  // record's own id.
  shortId.SetCalcId(191029);
  EXPECT_EQ(shortId.Data.size(), 8u);
  EXPECT_EQ(shortId.GetWord(0), 449);
  EXPECT_EQ(shortId.GetCalcId(), 191029u);
  EXPECT_EQ(TRecalcIdRecord::CalcIdOfVersion(9), 191029u);
  EXPECT_EQ(TRecalcIdRecord::CalcIdOfVersion(2), 191029u);
  EXPECT_EQ(TRecalcIdRecord::CalcIdOfVersion(5), 145621u);
  EXPECT_THROW(TRecalcIdRecord::CalcIdOfVersion(1), EVadiDazException);
}

TEST(WorkbookSettings, FlagRecords) {
  TRecordPtr<TCompressPicturesRecord> c(TCompressPicturesRecord::CreateDefault());
  EXPECT_TRUE(c->GetAutoCompressPictures());
  TRecordPtr<TCompat12Record> compat(TCompat12Record::CreateDefault());
  EXPECT_TRUE(compat->GetCheckCompatibility());
  // The stored flag means the opposite of the property: switching the check off writes 1.
  compat->SetCheckCompatibility(false);
  EXPECT_EQ(compat->Flag(), 1u);
  TForceFullCalculationRecord shortForce(TForceFullCalculationRecord::ForceFullCalculationId, Bytes{1});
  EXPECT_FALSE(shortForce.GetForceFullCalculation());  // the flag lies past the short data: 0
  shortForce.SetForceFullCalculation(true);
  EXPECT_TRUE(shortForce.GetForceFullCalculation());
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Collects records as they would lie in the file: id, then size, each as two bytes with the low
// one first, then the body.
struct TBytesWriter final : IRecordWriter {
  std::vector<uint8_t> Out;
  void WriteHeader(int32_t id, int32_t size) override {
    for (int32_t v : {id, size}) {
      Out.push_back(static_cast<uint8_t>(v & 0xFF));
      Out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  void WriteBytes(const uint8_t* data, size_t count) override { Out.insert(Out.end(), data, data + count); }
};

TEST(SheetOptionFlags, WsBool) {
  const TSheetOptionFlags defaults;
  EXPECT_EQ(DecodeWsBool({0xC1, 0x04}), defaults);
  TSheetOptionFlags symbols;
  symbols.ShowAutoBreaks = symbols.RowSumsBelow = symbols.ColSumsRight = false;
  EXPECT_EQ(DecodeWsBool({0x00, 0x08}), symbols);
  // Bits 0x0400 and 0x0800 both read as outline symbols shown, but writing uses 0x0400, so 0x0800
  // does not come back unchanged. 0x0200 alone leaves the symbols off.
  EXPECT_EQ(EncodeWsBool(DecodeWsBool({0x00, 0x08})), 0x0400);
  TSheetOptionFlags none = symbols;
  none.OutlineSymbols = false;
  EXPECT_EQ(DecodeWsBool({0x00, 0x02}), none);
  EXPECT_EQ(DecodeWsBool({0x10}).DialogSheet, true);  // a short body: the missing byte counts as 0
  TBytesWriter w;
  WritePrintGridLines(w, true);
  EXPECT_EQ(w.Out, (std::vector<uint8_t>{0x2B, 0x00, 0x02, 0x00, 0x01, 0x00}));
  TBytesWriter ws;
  WriteWsBool(ws, defaults);
  EXPECT_EQ(ws.Out, (std::vector<uint8_t>{0x81, 0x00, 0x02, 0x00, 0xC1, 0x04}));
}

}  // namespace
}  // namespace workbook
