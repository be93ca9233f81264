// The protection records of sheets and workbooks as the loaders file them: the sheet-protection
// feature header, the options it maps, protected ranges, the xlsx protection and file-sharing
// elements, and records too short for their fields.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/workbook_protection.h"

namespace workbook {
namespace {

// Collects the error-trace reports of its lifetime.
struct TTraceLog {
  // The handler holds this pointer, so a log must stay at its address while installed; copying or
  // moving one would leave the handler filling the first object.
  TTraceLog() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  // Clears the handler instead of putting back an earlier one, so a log nested inside another
  // would end the outer log's collecting too. The tests keep one alive at a time.
  ~TTraceLog() { SetErrorTraceHandler(nullptr, nullptr); }
  std::vector<std::u16string> Messages;
};

// A feature header body of the given size with its kind in byte 12. The 0xAB filler shows which
// bytes of the loaded data came from the record and which the loader supplied. A size of 12 or
// less leaves the kind out.
std::vector<uint8_t> FeatHdr(size_t size, uint8_t isf) {
  std::vector<uint8_t> d(size, 0xAB);
  if (size > 12) d[12] = isf;
  return d;
}

// Joins bytes 19 and 20, low byte first: 0x03 and 0x44 give 0x4403. There is no size check, so the
// data must already hold at least 21 bytes.
uint16_t OptionWord(const TSheetProtection& p) {
  return static_cast<uint16_t>(p.SheetProtectionData[19] | (p.SheetProtectionData[20] << 8));
}

TEST(SheetProtectionRecords, FeatureHeadersOfEverySize) {
  {
    TSheetProtection p;
    // Byte 12 already holds 2 here, yet 13 bytes are refused and 14 are accepted below. A refusal
    // also has to leave HasSheetProtection false, so no half-loaded header counts as protection.
    EXPECT_FALSE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(13, 2)));  // too short to say its kind
    EXPECT_FALSE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(30, 3)));  // another kind of feature
    EXPECT_FALSE(p.HasSheetProtection);
  }
  {
    TSheetProtection p;
    ASSERT_TRUE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(14, 2)));
    // Nine bytes are added to the 14 loaded ones, so code reading the option bytes at 19 to 22 can
    // rely on them being there.
    ASSERT_EQ(p.SheetProtectionData.size(), 23u);
    EXPECT_EQ(OptionWord(p), 0x0044);
    // The first two bytes are rewritten to 0x0867, low byte first, over the 0xAB filler of the
    // record.
    EXPECT_EQ(p.SheetProtectionData[0], 0x67);
    EXPECT_EQ(p.SheetProtectionData[1], 0x08);
    EXPECT_EQ(p.SheetProtectionData[5], 0xAB);  // bytes 2 to 10 as loaded
    EXPECT_EQ(p.SheetProtectionData[11], 0);
    EXPECT_EQ(p.SheetProtectionData[14], 1);
    EXPECT_EQ(p.SheetProtectionData[15], 0xFF);
  }
  {
    TSheetProtection p;
    // The record ends after byte 20, so the option word is complete and stays as loaded; just the
    // two bytes above it are filled, with zeros.
    ASSERT_TRUE(p.LoadRecord(TSheetProtection::FeatHdrId, FeatHdr(21, 2)));
    EXPECT_EQ(p.SheetProtectionData[19], 0xAB);
    EXPECT_EQ(p.SheetProtectionData[21], 0);
    EXPECT_EQ(p.SheetProtectionData[22], 0);
  }
  {
    TSheetProtection p;
    const std::vector<uint8_t> whole = FeatHdr(25, 2);
    ASSERT_TRUE(p.LoadRecord(TSheetProtection::FeatHdrId, whole));
    // A body longer than 23 bytes is kept byte for byte, its filler in bytes 0 and 1 included.
    // Code working on this data must therefore not take 23 as its exact length.
    EXPECT_EQ(p.SheetProtectionData, whole);
  }
}

TEST(SheetProtectionRecords, OptionsFromTheRecords) {
  TSheetProtection none;
  TSheetProtectionOptions o = none.GetOptions();
  EXPECT_FALSE(o.Contents);
  // Without any record Objects and Scenarios read as true while Contents reads as false, so a
  // default cannot be guessed from the neighbouring option.
  EXPECT_TRUE(o.Objects);
  EXPECT_TRUE(o.Scenarios);
  EXPECT_TRUE(o.SelectLockedCells);
  EXPECT_TRUE(o.SelectUnlockedCells);
  EXPECT_FALSE(o.CellFormatting);

  TSheetProtection biff;
  biff.LoadRecord(TSheetProtection::ProtectId, {1, 0});
  // The record is present and holds 0, which turns Objects to false. Scenarios has no record and
  // stays at its default of true, so absent and zero are different states.
  biff.LoadRecord(TSheetProtection::ObjProtectId, {0, 0});
  o = biff.GetOptions();
  EXPECT_TRUE(o.Contents);
  EXPECT_FALSE(o.Objects);
  EXPECT_TRUE(o.Scenarios);

  TSheetProtection other;
  other.LoadRecord(TSheetProtection::ProtectId, {2, 0});  // only 1 is set
  std::vector<uint8_t> header = FeatHdr(23, 2);
  // Gives the word 0x4403. The bits 0x4400 go with the two select options being true, while 0x0003
  // goes with Objects and Scenarios being false, the opposite sense.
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
  // The value takes two bytes, so a lone 1 does not switch the protection on, and an empty
  // password record gives no password.
  shortRecords.LoadRecord(TSheetProtection::ProtectId, {1});
  shortRecords.LoadRecord(TSheetProtection::PasswordId, {});
  EXPECT_FALSE(shortRecords.GetOptions().Contents);
  EXPECT_FALSE(shortRecords.HasPassword());
}

// Writing the options back changes only the option bits (0 to 14) of the feature header's word: bit 15
// and the bits above keep what the file had.
TEST(SheetProtectionRecords, OptionsWrittenBackKeepTheBitsAboveTheOptions) {
  TXlsFile xls;
  xls.NewFile(1);
  std::vector<uint8_t> header = FeatHdr(23, 2);
  // Clears the filler in all four flag bytes, so that the whole 32-bit value is known and the
  // checks below can compare it exactly.
  for (size_t k = 19; k < 23; ++k) header[k] = 0;
  header[19] = 0x03;
  header[20] = 0xC4;
  header[21] = 0x01;  // 0x0001C403
  ASSERT_TRUE(TXlsFileInternals::GetSheet(xls, 1).Protection.LoadRecord(TSheetProtection::FeatHdrId, header));
  // A reference into the sheet, not a copy: the checks below see what each write through the file
  // object did.
  const TSheetProtection& p = TXlsFileInternals::GetSheet(xls, 1).Protection;
  // Writes back exactly what was read, so any changed bit would be damage. Bit 15 (0x8000) and bit
  // 16 (0x00010000) are the ones no option stands for.
  xls.SetSheetProtectionOptions(xls.GetSheetProtectionOptions());
  EXPECT_EQ(p.SheetProtectionFlags, 0x0001C403u);
  // The flags live twice, as a number and as bytes 19 to 22 of the record data. A write has to
  // update both, low byte first, or the two would disagree.
  EXPECT_EQ(std::vector<uint8_t>(p.SheetProtectionData.begin() + 19, p.SheetProtectionData.end()),
            (std::vector<uint8_t>{0x03, 0xC4, 0x01, 0x00}));
  TSheetProtectionOptions o = xls.GetSheetProtectionOptions();
  o.SortCellRange = true;
  o.SelectUnlockedCells = false;
  xls.SetSheetProtectionOptions(o);
  // Sorting adds 0x0800, so 0x0001C403 becomes 0x0001CC03; giving up the selection of unlocked
  // cells then removes 0x4000, which leaves 0x00018C03.
  EXPECT_EQ(p.SheetProtectionFlags, 0x0001CC03u & ~0x4000u);
  EXPECT_TRUE(xls.GetSheetProtectionOptions().SortCellRange);
}

TEST(SheetProtectionRecords, XlsxSheetProtectionMakesTheFourRecords) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  // With sheet as the only attribute, the others take their xlsx defaults. These must come out
  // alike in the separate protection values and in the header's word, 0x4403.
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
  // The salted hash does not fill the 16-bit Password, which stays 0. HasPassword therefore has to
  // look at the hash as well, or this sheet would appear to have no password.
  EXPECT_EQ(hashed.Protection.Password, 0);
  EXPECT_TRUE(hashed.Protection.HasPassword());
  EXPECT_EQ(hashed.Protection.AlgorithmName, u"SHA-512");
  EXPECT_EQ(hashed.Protection.SpinCount, 100000);

  // Created after the two sheets above so that it counts the reports of the bad password alone.
  TTraceLog log;
  TWorkSheet badHash(&g);
  // XYZ1 is not hexadecimal: the value is dropped with one report, and loading goes on without an
  // exception.
  ApplyXlsxSheetProtection(badHash, {u"<sheetProtection password=\"XYZ1\" sheet=\"1\"/>"});
  EXPECT_FALSE(badHash.Protection.HasPassword());
  EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(SheetProtectionRecords, ProtectedRangesOfAnXlsxSheet) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TTraceLog log;
  // Of the six ranges the first and the last are kept. A rejected one is reported and passed over,
  // so it does not stop those after it. "A1 cells" is accepted although it starts like a cell
  // address.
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
  // Create takes top, left, bottom and right, counted from 0, so A1:B2 is 0, 0, 1, 1. The space in
  // sqref separates areas, and D4 becomes the second one.
  EXPECT_EQ(list.GetRange(0).Ranges[0], TXlsCellRange::Create(0, 0, 1, 1));
  EXPECT_EQ(list.GetRange(1).Password, u"CC1A");
  EXPECT_EQ(log.Messages.size(), 4u);  // the repeated, badly named, unnamed and cell-less ranges
}

constexpr int32_t kFeat = 0x0868;

// A FEAT record body of the protection kind: the given cell areas (0-based top, bottom, left, right),
// the flag word, the verifier, the name (8-bit or 16-bit characters) and the descriptor bytes.
std::vector<uint8_t> Feat(const std::vector<std::array<uint16_t, 4>>& areas, const std::u16string& name,
                          uint32_t verifier = 0, bool wide = false,
                          const std::vector<uint8_t>* descriptor = nullptr) {
  // These 19 bytes carry the kind 2 in byte 12. The area count follows at bytes 19 and 20 and the
  // areas start at byte 27, offsets the tests below use when they damage a body.
  std::vector<uint8_t> d = {0x68, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  // Appends the low 16 bits, low byte first; higher bits are dropped.
  auto word = [&](uint32_t v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto dword = [&](uint32_t v) {
    word(v & 0xFFFF);
    word(v >> 16);
  };
  word(static_cast<uint32_t>(areas.size()));
  dword(0);
  word(0);
  for (const auto& a : areas)
    for (uint16_t v : a) word(v);
  // This flag announces the descriptor, whose size and bytes come last. A pointer to an empty
  // vector still sets the flag and writes a size of 0.
  dword(descriptor ? 1 : 0);
  dword(verifier);
  // The length counts characters, not bytes: a wide name of 3 characters takes 6 bytes. A narrow
  // name keeps just the low byte of each character.
  word(static_cast<uint32_t>(name.size()));
  d.push_back(wide ? 1 : 0);
  for (char16_t c : name) {
    if (wide)
      word(c);
    else
      d.push_back(static_cast<uint8_t>(c));
  }
  if (descriptor) {
    dword(static_cast<uint32_t>(descriptor->size()));
    d.insert(d.end(), descriptor->begin(), descriptor->end());
  }
  return d;
}

TEST(SheetProtectionRecords, AllowEditRangesFromFeatRecords) {
  TSheetProtection p;
  TTraceLog log;
  // The bytes have no meaning to the test; they have to come back unchanged in
  // SecurityDescriptorBytes.
  const std::vector<uint8_t> sd = {1, 0, 4, 0x80, 9, 9};
  const std::vector<uint8_t> good = Feat({{1, 1, 9, 255}}, u"Allowable");
  ASSERT_TRUE(p.LoadRecord(kFeat, good));
  ASSERT_TRUE(p.LoadRecord(kFeat, Feat({{0, 3, 0, 1}, {5, 5, 2, 2}}, u"Zählung", 0xCC1A, true, &sd)));
  // Each of these is skipped with a trace entry, the record still taken.
  std::vector<std::vector<uint8_t>> skipped = {
      Feat({{1, 1, 9, 255}}, u"allowable"),  // the name again, other case
      Feat({{1, 1, 9, 255}}, u"1st"),        // not a range name
      Feat({{4, 3, 0, 0}}, u"Reversed"),     // last row before the first
  };
  // Its one area, cell A1, and its name are both acceptable, so the missing bytes are the sole
  // reason for skipping the shortened copies.
  std::vector<uint8_t> cut = Feat({{0, 0, 0, 0}}, u"Cut", 0, true);
  // The whole body has 52 bytes. The cuts fall inside the area count (20), inside the area (30),
  // before the name length (43), before the character-width flag (45) and inside the last
  // character (51).
  for (size_t size : {size_t{20}, size_t{30}, size_t{43}, size_t{45}, cut.size() - 1}) {
    skipped.emplace_back(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(size));
  }
  std::vector<uint8_t> lying = Feat({{0, 0, 0, 0}}, u"Lying", 0, false, &sd);
  // The descriptor is the end of the body with its 4-byte size just before it, so this index is
  // the low byte of that size: 6 becomes 255.
  lying[lying.size() - sd.size() - 4] = 0xFF;  // a descriptor size past the record
  skipped.push_back(lying);
  std::vector<uint8_t> manyAreas = good;
  // Bytes 19 and 20 now claim 65535 areas of 8 bytes each in a body of 55 bytes. The count has to
  // be checked against the bytes left before the areas are read.
  manyAreas[19] = 0xFF;  // more areas than bytes
  manyAreas[20] = 0xFF;
  skipped.push_back(manyAreas);
  for (const auto& body : skipped) EXPECT_TRUE(p.LoadRecord(kFeat, body));
  // Exactly one report for each skipped body, and all of them open with the same words, even where
  // the cut came before the name.
  EXPECT_EQ(log.Messages.size(), skipped.size());
  for (const std::u16string& m : log.Messages) EXPECT_EQ(m.rfind(u"The protected range \"", 0), 0u);
  // A range naming no cells is left to the sheet, which keeps its record as read; the trace says so.
  EXPECT_FALSE(p.LoadRecord(kFeat, Feat({}, u"Empty")));
  ASSERT_EQ(log.Messages.size(), skipped.size() + 1);
  EXPECT_NE(log.Messages.back().find(u"names no cells"), std::u16string::npos);

  // Other kinds of feature are not ranges; the sheet keeps them as they are.
  std::vector<uint8_t> other = good;
  other[12] = 3;
  // The result tells who keeps the record: true means it was taken, even if its range was skipped,
  // and false leaves it to the caller.
  EXPECT_FALSE(p.LoadRecord(kFeat, other));
  EXPECT_FALSE(p.LoadRecord(kFeat, std::vector<uint8_t>(good.begin(), good.begin() + 13)));

  ASSERT_EQ(p.ProtectedRanges.Count(), 2);
  // The record lists top, bottom, left, right and Create takes top, left, bottom, right, so {1, 1,
  // 9, 255} is expected as 1, 9, 1, 16383.
  const TProtectedRange a = p.ProtectedRanges.GetRange(0);
  EXPECT_EQ(a.Name, u"Allowable");
  // The file's last column is the sheet's last column.
  EXPECT_EQ(a.Ranges, (std::vector<TXlsCellRange>{TXlsCellRange::Create(1, 9, 1, 16383)}));
  // A verifier of 0 means no password and gives an empty text, not "0000"; 0xCC1A in the second
  // range becomes the text "CC1A".
  EXPECT_EQ(a.Password, u"");
  EXPECT_TRUE(a.SecurityDescriptorBytes.empty());
  const TProtectedRange b = p.ProtectedRanges.GetRange(1);
  EXPECT_EQ(b.Name, u"Zählung");
  EXPECT_EQ(b.Ranges, (std::vector<TXlsCellRange>{TXlsCellRange::Create(0, 0, 3, 1),
                                                  TXlsCellRange::Create(5, 2, 5, 2)}));
  EXPECT_EQ(b.Password, u"CC1A");
  EXPECT_EQ(b.SecurityDescriptorBytes, sd);
}

// The allow-edit ranges of a real workbook equal the decode of its FEAT records by the committed
// script (python3-olefile reading the Workbook stream).
TEST(SheetProtectionRecords, AllowEditRangesOfARealWorkbookEqualTheDecode) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) +
           "/real/poi/test-data/spreadsheet/ex45978-extraLinkTableSheets.xls");
  std::ifstream in(TESS_SOURCE_DIR "/tests/fixtures/protection/ex45978_feat.txt");
  std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also reads as an empty text. Stopping here keeps that from
  // passing as a match when no ranges were loaded either.
  ASSERT_FALSE(expected.empty());
  std::string got;
  for (int32_t s = 1; s <= xls.SheetCount(); ++s) {
    const TProtectedRangeList& list = TXlsFileInternals::GetSheet(xls, s).Protection.ProtectedRanges;
    for (int32_t k = 0; k < list.Count(); ++k) {
      const TProtectedRange r = list.GetRange(k);
      std::u16string areas;
      for (const TXlsCellRange& c : r.Ranges) {
        if (!areas.empty()) areas += u' ';
        // The stored areas count from 0, and ToString is given rows and columns counted from 1,
        // hence the added 1 on all four sides.
        areas += TXlsCellRange::Create(c.Top + 1, c.Left + 1, c.Bottom + 1, c.Right + 1).ToString();
      }
      // One line for each range, in sheet order and then list order, which the expected text has
      // to follow. The descriptor is compared by its length alone.
      got += "range\t" + std::to_string(s) + "\t" + rtl::Utf16ToUtf8(r.Name) + "\t" +
             rtl::Utf16ToUtf8(areas) + "\t" + rtl::Utf16ToUtf8(r.Password) + "\t" +
             std::to_string(r.SecurityDescriptorBytes.size()) + "\n";
    }
  }
  EXPECT_EQ(got, expected);
}

TEST(ProtectedRangeList, NamesAreCheckedAndUnique) {
  auto range = [](const std::u16string& name) {
    TProtectedRange r;
    r.Name = name;
    r.SetRanges({TXlsCellRange::Create(0, 0, 0, 0)});
    return r;
  };
  // Gives the error code of the call, or -1 if nothing was thrown. Exceptions of other types pass
  // through and fail the test.
  auto code = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVadiDazCoreException& e) {
      return e.ErrorCode();
    }
    return -1;
  };
  TProtectedRangeList list;
  // A name that is also a cell address is accepted.
  list.Add(range(u"A1"));
  list.Add(range(u"My range"));
  EXPECT_EQ(code([&] { list.Add(range(u"")); }), 171);
  // A digit, a dot, a question mark or a space is refused as the first character. This has its own
  // code, 174, apart from 171 for an empty name and 173 for one already in the list.
  for (const std::u16string bad : {u"1abc", u".abc", u"?abc", u" abc"})
    EXPECT_EQ(code([&] { list.Add(range(bad)); }), 174) << std::string(bad.begin(), bad.end());
  EXPECT_EQ(code([&] { list.Add(range(u"my RANGE")); }), 173);
  EXPECT_EQ(list.Count(), 2);
  // Positions count from 0, so this removes "My range". Its name is free again at once, which lets
  // the other spelling in.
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
  // "1" and "true" both switch a lock on, the revisions password "0" counts as none, and the
  // lower-case c7c0 is read as hexadecimal like the upper-case CC1A.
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
  // A password with too many digits or with letters that are not hexadecimal leaves the hash at 0
  // and is reported, but the workbook still counts as write-protected. An empty one is no password
  // at all, and 00ff shows that leading zeros are fine.
  for (const Case& c : {Case{u"", false, false}, Case{u"12345", true, true}, Case{u"zz", true, true},
                        Case{u"00ff", false, true}}) {
    // New globals and a new log for each case, so that records and reports of one cannot show up
    // in the next.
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
  // One byte where the hash needs two: it reads as 0, not as 7.
  raw.WorkbookProtectionRecords.emplace_back(new TxBaseRecord(0x0013, {7}));
  TTraceLog log;
  s = ReadWorkbookProtection(raw);
  EXPECT_FALSE(s.HasWriteAccess);
  EXPECT_FALSE(s.HasFileSharing);
  EXPECT_EQ(s.PasswordHash, 0);
  // Three records are too short, but two reports are expected.
  EXPECT_EQ(log.Messages.size(), 2u);
}

}  // namespace
}  // namespace workbook
