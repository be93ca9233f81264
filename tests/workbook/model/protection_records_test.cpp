// The protection records of sheets and workbooks as the loaders file them: the sheet-protection
// feature header, the options it maps, protected ranges, the xlsx protection and file-sharing
// elements, and records too short for their fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/workbook_protection.h"

namespace workbook {
namespace {

// Collects the error-trace reports of its lifetime.
struct TTraceLog {
  TTraceLog() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  ~TTraceLog() { SetErrorTraceHandler(nullptr, nullptr); }
  std::vector<std::u16string> Messages;
};

std::vector<uint8_t> FeatHdr(size_t size, uint8_t isf) {
  std::vector<uint8_t> d(size, 0xAB);
  if (size > 12) d[12] = isf;
  return d;
}

uint16_t OptionWord(const TSheetProtection& p) {
  return static_cast<uint16_t>(p.SheetProtectionData[19] | (p.SheetProtectionData[20] << 8));
}

TEST(SheetProtectionRecords, FeatureHeadersOfEverySize) {
  {
    TSheetProtection p;
    EXPECT_FALSE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(13, 2)));  // too short to say its kind
    EXPECT_FALSE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(30, 3)));  // another kind of feature
    EXPECT_FALSE(p.HasSheetProtection);
  }
  {
    TSheetProtection p;
    ASSERT_TRUE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(14, 2)));
    ASSERT_EQ(p.SheetProtectionData.size(), 23u);
    EXPECT_EQ(OptionWord(p), 0x0044);
    EXPECT_EQ(p.SheetProtectionData[0], 0x67);
    EXPECT_EQ(p.SheetProtectionData[1], 0x08);
    EXPECT_EQ(p.SheetProtectionData[5], 0xAB);  // bytes 2 to 10 as loaded
    EXPECT_EQ(p.SheetProtectionData[11], 0);
    EXPECT_EQ(p.SheetProtectionData[14], 1);
    EXPECT_EQ(p.SheetProtectionData[15], 0xFF);
  }
  {
    TSheetProtection p;
    ASSERT_TRUE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(21, 2)));
    EXPECT_EQ(p.SheetProtectionData[19], 0xAB);
    EXPECT_EQ(p.SheetProtectionData[21], 0);
    EXPECT_EQ(p.SheetProtectionData[22], 0);
  }
  {
    TSheetProtection p;
    const std::vector<uint8_t> whole = FeatHdr(25, 2);
    ASSERT_TRUE(p.LoadRecord(TSheetProtection::FeatHdrId, whole));
    EXPECT_EQ(p.SheetProtectionData, whole);
  }
}

TEST(SheetProtectionRecords, OptionsFromTheRecords) {
  TSheetProtection none;
  TSheetProtectionOptions o = none.GetOptions();
  EXPECT_FALSE(o.Contents);
  EXPECT_TRUE(o.Objects);
  EXPECT_TRUE(o.Scenarios);
  EXPECT_TRUE(o.SelectLockedCells);
  EXPECT_TRUE(o.SelectUnlockedCells);
  EXPECT_FALSE(o.CellFormatting);

  TSheetProtection biff;
  biff.LoadRecord(TSheetProtection::ProtectId, {1, 0});
  biff.LoadRecord(TSheetProtection::ObjProtectId, {0, 0});
  o = biff.GetOptions();
  EXPECT_TRUE(o.Contents);
  EXPECT_FALSE(o.Objects);
  EXPECT_TRUE(o.Scenarios);

  TSheetProtection other;
  other.LoadRecord(TSheetProtection::ProtectId, {2, 0});  // only 1 is set
  std::vector<uint8_t> header = FeatHdr(23, 2);
  header[19] = 0x03;
  header[20] = 0x44;
  other.LoadRecord(TSheetProtection::FeatHdrId, header);
  o = other.GetOptions();
  EXPECT_FALSE(o.Contents);
  EXPECT_FALSE(o.Objects);
  EXPECT_FALSE(o.Scenarios);
  EXPECT_TRUE(o.SelectLockedCells);
  EXPECT_TRUE(o.SelectUnlockedCells);
  EXPECT_FALSE(o.SortCellRange);

  TSheetProtection shortRecords;  // records without their value read as not set
  shortRecords.LoadRecord(TSheetProtection::ProtectId, {1});
  shortRecords.LoadRecord(TSheetProtection::PasswordId, {});
  EXPECT_FALSE(shortRecords.GetOptions().Contents);
  EXPECT_FALSE(shortRecords.HasPassword());
}

TEST(SheetProtectionRecords, XlsxSheetProtectionMakesTheFourRecords) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  ApplyXlsxSheetProtection(sheet, {u"<sheetProtection sheet=\"1\"/>"});
  const TSheetProtection& p = sheet.Protection;
  EXPECT_EQ(p.Protect, 1);
  EXPECT_EQ(p.ObjProtect, 0);
  EXPECT_EQ(p.ScenProtect, 0);
  ASSERT_TRUE(p.HasSheetProtection);
  EXPECT_EQ(OptionWord(p), 0x4403);
  const TSheetProtectionOptions o = p.GetOptions();
  EXPECT_TRUE(o.Contents);
  EXPECT_FALSE(o.Objects);
  EXPECT_TRUE(o.SelectLockedCells && o.SelectUnlockedCells);
  EXPECT_FALSE(o.CellFormatting || o.InsertRows || o.SortCellRange);
  EXPECT_FALSE(p.HasPassword());

  TWorkSheet hashed(&g);
  ApplyXlsxSheetProtection(hashed, {u"<sheetProtection algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" "
                                    u"saltValue=\"c2FsdA==\" spinCount=\"100000\" sheet=\"1\"/>"});
  EXPECT_EQ(hashed.Protection.Password, 0);
  EXPECT_TRUE(hashed.Protection.HasPassword());
  EXPECT_EQ(hashed.Protection.AlgorithmName, u"SHA-512");
  EXPECT_EQ(hashed.Protection.SpinCount, 100000);

  TTraceLog log;
  TWorkSheet badHash(&g);
  ApplyXlsxSheetProtection(badHash, {u"<sheetProtection password=\"XYZ1\" sheet=\"1\"/>"});
  EXPECT_FALSE(badHash.Protection.HasPassword());
  EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(SheetProtectionRecords, ProtectedRangesOfAnXlsxSheet) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TTraceLog log;
  ApplyXlsxSheetProtection(sheet, {u"<protectedRanges>"
                                   u"<protectedRange sqref=\"A1:B2 D4\" name=\"Inputs\"/>"
                                   u"<protectedRange sqref=\"C3\" name=\"inputs\"/>"
                                   u"<protectedRange sqref=\"C3\" name=\"1st\"/>"
                                   u"<protectedRange sqref=\"C3\"/>"
                                   u"<protectedRange sqref=\"nowhere\" name=\"Lost\"/>"
                                   u"<protectedRange sqref=\"E5\" name=\"A1 cells\" password=\"CC1A\"/>"
                                   u"</protectedRanges>"});
  const TProtectedRangeList& list = sheet.Protection.ProtectedRanges;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetRange(0).Name, u"Inputs");
  ASSERT_EQ(list.GetRange(0).Ranges.size(), 2u);
  EXPECT_EQ(list.GetRange(0).Ranges[0], TXlsCellRange::Create(0, 0, 1, 1));
  EXPECT_EQ(list.GetRange(1).Password, u"CC1A");
  EXPECT_EQ(log.Messages.size(), 4u);  // the repeated, badly named, unnamed and cell-less ranges
}

TEST(ProtectedRangeList, NamesAreCheckedAndUnique) {
  auto range = [](const std::u16string& name) {
    TProtectedRange r;
    r.Name = name;
    r.SetRanges({TXlsCellRange::Create(0, 0, 0, 0)});
    return r;
  };
  auto code = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVadiDazCoreException& e) {
      return e.ErrorCode();
    }
    return -1;
  };
  TProtectedRangeList list;
  list.Add(range(u"A1"));
  list.Add(range(u"My range"));
  EXPECT_EQ(code([&] { list.Add(range(u"")); }), 171);
  for (const std::u16string bad : {u"1abc", u".abc", u"?abc", u" abc"})
    EXPECT_EQ(code([&] { list.Add(range(bad)); }), 174) << std::string(bad.begin(), bad.end());
  EXPECT_EQ(code([&] { list.Add(range(u"my RANGE")); }), 173);
  EXPECT_EQ(list.Count(), 2);
  list.Delete(1);
  EXPECT_NO_THROW(list.Add(range(u"my RANGE")));
  EXPECT_THROW(list.Delete(5), std::exception);
  EXPECT_EQ(list.Clone().Count(), 2);
}

TEST(WorkbookProtectionRecords, XlsxElementsAndShortRecords) {
  TWorkbookGlobals g;
  ApplyXlsxWorkbookProtection(g, {u"<workbookProtection lockStructure=\"0\" lockWindows=\"0\"/>"});
  ASSERT_EQ(g.WorkbookProtectionRecords.size(), 1u);  // PROTECT holding 0, no WINDOWPROTECT
  EXPECT_EQ(g.WorkbookProtectionRecords[0]->Id(), 0x0012);
  EXPECT_FALSE(ReadWorkbookProtection(g).Options.Structure);

  TWorkbookGlobals locked;
  ApplyXlsxWorkbookProtection(locked,
                              {u"<workbookProtection lockStructure=\"1\" lockWindows=\"true\" "
                               u"lockRevision=\"1\" workbookPassword=\"CC1A\" revisionsPassword=\"0\"/>",
                               u"<fileSharing readOnlyRecommended=\"1\" userName=\"Zoë Ω\" "
                               u"reservationPassword=\"c7c0\"/>"});
  TWorkbookProtectionState s = ReadWorkbookProtection(locked);
  EXPECT_TRUE(s.Options.Structure && s.Options.Window && s.SharedOptions.SharingWithTrackChanges);
  EXPECT_EQ(s.PasswordHash, 0xCC1A);
  EXPECT_TRUE(s.HasWorkbookPassword());
  EXPECT_FALSE(s.HasSharedWorkbookPassword());
  EXPECT_TRUE(s.ReadOnlyRecommended);
  EXPECT_EQ(s.ReservationPasswordHash, 0xC7C0);
  EXPECT_EQ(s.FileSharingUserName, u"Zoë Ω");
  EXPECT_TRUE(s.WriteProtected);

  struct Case {
    std::u16string reservation;
    bool traced;
    bool writeProt;
  };
  for (const Case& c : {Case{u"", false, false}, Case{u"12345", true, true}, Case{u"zz", true, true},
                        Case{u"00ff", false, true}}) {
    TWorkbookGlobals w;
    TTraceLog log;
    ApplyXlsxWorkbookProtection(w, {u"<fileSharing reservationPassword=\"" + c.reservation + u"\"/>"});
    s = ReadWorkbookProtection(w);
    EXPECT_EQ(s.ReservationPasswordHash, c.reservation == u"00ff" ? 0x00FF : 0);
    EXPECT_EQ(!log.Messages.empty(), c.traced);
    EXPECT_EQ(s.WriteProtected, c.writeProt);
  }

  TWorkbookGlobals raw;
  raw.FileEncryptionRecords.emplace_back(new TxBaseRecord(0x005C, {5, 0, 0, 'a'}));  // 5 characters, 1 there
  raw.FileEncryptionRecords.emplace_back(new TxBaseRecord(0x005B, {1, 0}));
  raw.WorkbookProtectionRecords.emplace_back(new TxBaseRecord(0x0013, {7}));
  TTraceLog log;
  s = ReadWorkbookProtection(raw);
  EXPECT_FALSE(s.HasWriteAccess);
  EXPECT_FALSE(s.HasFileSharing);
  EXPECT_EQ(s.PasswordHash, 0);
  EXPECT_EQ(log.Messages.size(), 2u);
}

}  // namespace
}  // namespace workbook
