/*
 * Checks how sheet references are numbered and written out as BIFF8 records, how the EXTERNSHEET
 * strings of a file are sorted into own workbook, add-in or other book, and which token ids count
 * as classed operands. The tests share no state; within each, an entry's index follows the order
 * of the adding calls.
 */
#include "workbook/biff8/loaders/extern_sheets.h"

#include <gtest/gtest.h>

using namespace workbook;

namespace {

TEST(ExternSheets, EntriesInTheOrderFirstMet) {
  TExternSheetList list;
  EXPECT_EQ(list.FindOrAddLocal(1, 3), 0);
  EXPECT_EQ(list.FindOrAddLocal(2, 2), 1);
  EXPECT_EQ(list.FindOrAddLocal(1, 3), 0);
  EXPECT_EQ(list.FindOrAddExternal(u"C:\\A.xls", u"A", u"A"), 2);
  // Paths and names match without regard to case, so this finds entry 2 again.
  EXPECT_EQ(list.FindOrAddExternal(u"c:\\a.XLS", u"a", u"a"), 2);
  EXPECT_EQ(list.Count(), 3);
  // As BIFF8 records: this workbook's SUPBOOK, the other workbook's, EXTERNSHEET with three entries.
  const std::vector<uint8_t> r = list.Biff8Records(4);
  ASSERT_GE(r.size(), 8u);
  EXPECT_EQ(r[0], 0xAE);
  EXPECT_EQ(r[4], 4);
  EXPECT_EQ(r[6], 0x01);
  EXPECT_EQ(r[7], 0x04);
  // EXTERNSHEET comes last, so its start is counted back from the end: a 4-byte header, a 2-byte
  // count and three 6-byte entries.
  const size_t ext = r.size() - 4 - 2 - 18;
  EXPECT_EQ(r[ext], 0x17);
  EXPECT_EQ(r[ext + 4], 3);
  // Entry 2 names SUPBOOK 1, sheet 0.
  EXPECT_EQ(r[ext + 6 + 12], 1);
  EXPECT_TRUE(TExternSheetList().Biff8Records(1).empty());
}

TEST(ExternSheets, StringsOfTheFile) {
  struct Case {
    std::u16string text;
    bool own, addIn;
    std::u16string file, book;
  };
  const Case cases[] = {
      {u"\x02", true, false, u"", u""},
      {std::u16string(1, u'\0'), true, false, u"", u""},
      {u"\x01:", false, true, u":", u""},
      {u"\x01"
       u"C:\\data\\Sales.xls",
       false, false, u"C:\\data\\Sales.xls", u"Sales"},
      {u"Plain.xls", false, false, u"Plain.xls", u"Plain"},
      {u"", false, false, u"", u""},
  };
  TExternSheetInFileList list;
  for (const Case& c : cases) list.Add(c.text);
  for (int32_t i = 0; i < list.Count(); ++i) {
    // Strings were added in table order, so index i serves both.
    const Case& c = cases[i];
    EXPECT_EQ(list.IsOwnWorkbook(i), c.own) << i;
    EXPECT_EQ(list.IsAddIn(i), c.addIn) << i;
    EXPECT_EQ(list.FileName(i), c.file) << i;
    EXPECT_EQ(list.BookName(i), c.book) << i;
  }
  EXPECT_FALSE(list.IsOwnWorkbook(99));
  EXPECT_EQ(list.FileName(-1), u"");
}

TEST(ExternSheets, ClassedOperandTokens) {
  // 0x24, 0x44 and 0x64 are one token in its three classes.
  for (uint8_t t : {0x20, 0x23, 0x24, 0x25, 0x2A, 0x2D, 0x39, 0x3D, 0x44, 0x64, 0x5A, 0x7D})
    EXPECT_TRUE(IsClassedOperandToken(t)) << int(t);
  for (uint8_t t : {0x19, 0x21, 0x26, 0x3E, 0x5E, 0x7E, 0x80, 0xFF})
    EXPECT_FALSE(IsClassedOperandToken(t)) << int(t);
}

}  // namespace
