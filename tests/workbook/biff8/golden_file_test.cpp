// golden.xls, made by LibreOffice (tests/fixtures/biff8/make_golden.py): sheet names and visibility,
// every kind of cell value, formulas with number, error and text results, and shared formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "workbook/cells/cell_value.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/biff8_load/biff8_reader.h"

using namespace workbook;

namespace {

TCellValue ValueAt(const TSheet& sheet, int row, int col) {
  TCellValue v;
  int32_t xf = 0;
  sheet.Cells.GetCellValueAndXF(row, col, -1, nullptr, v, xf);
  return v;
}

TEST(Biff8GoldenFile, SheetsAndValues) {
  auto book = LoadXlsBytes(rtl::ReadFileBytes(std::string(BIFF8_FIXTURES) + "/golden.xls"));
  ASSERT_EQ(book->Globals->GetBoundSheetCount(), 2);
  EXPECT_EQ(book->Globals->GetBoundSheetName(0), u"Data");
  EXPECT_EQ(book->Globals->GetSheetVisible(0), TXlsSheetVisible::Visible);
  EXPECT_EQ(book->Globals->GetBoundSheetName(1), u"Other");
  EXPECT_EQ(book->Globals->GetSheetVisible(1), TXlsSheetVisible::Hidden);
  ASSERT_EQ(book->Sheets.size(), 2u);
  const TSheet& s = *book->Sheets[0];
  EXPECT_DOUBLE_EQ(ValueAt(s, 0, 0).AsNumber(), 0.01);
  EXPECT_EQ(ValueAt(s, 0, 1).ToString(), u"café €");
  EXPECT_EQ(ValueAt(s, 0, 2).ToString(), u"日本語");
  const std::u16string longText = ValueAt(s, 1, 0).ToString();
  ASSERT_EQ(longText.size(), 10000u);
  for (size_t i = 0; i < longText.size(); ++i) ASSERT_EQ(longText[i], u'a' + i % 26) << i;
  EXPECT_DOUBLE_EQ(ValueAt(s, 2, 0).AsNumber(), 1);  // TRUE as LibreOffice writes it: 1 with a boolean format
  const TCellValue div = ValueAt(s, 2, 1);
  ASSERT_TRUE(div.IsFormula());
  EXPECT_EQ(div.AsFormula().Text, u"=1/0");
  EXPECT_TRUE(div.AsFormula().Result.IsError());
  const TCellValue times = ValueAt(s, 3, 0);
  EXPECT_EQ(times.AsFormula().Text, u"=A1*100");
  EXPECT_DOUBLE_EQ(times.AsFormula().Result.AsNumber(), 1);
  const TCellValue text = ValueAt(s, 3, 1);
  EXPECT_EQ(text.AsFormula().Text, u"=\"ab\"&\"cd\"");
  EXPECT_EQ(text.AsFormula().Result.AsString(), u"abcd");
  for (int r = 4; r < 8; ++r) {
    const TCellValue f = ValueAt(s, r, 1);
    ASSERT_TRUE(f.IsFormula()) << r;
    EXPECT_EQ(f.AsFormula().Text, u"=A" + std::u16string(1, char16_t(u'0' + r + 2)) + u"*2") << r;
  }
  EXPECT_DOUBLE_EQ(ValueAt(s, 4, 1).AsFormula().Result.AsNumber(), 12);
  EXPECT_EQ(ValueAt(*book->Sheets[1], 0, 0).ToString(), u"second");
}

// The cells of the shared formula B5:B8 hold its one token list after the load and after their values
// and texts are read; a cell whose tokens are asked for (as an edit does) gets its own and the others
// keep theirs; a member replaced by a number goes and the others still read.
TEST(Biff8GoldenFile, SharedFormulaCellsShareTheirTokensUntilOneChanges) {
  auto book = LoadXlsBytes(rtl::ReadFileBytes(std::string(BIFF8_FIXTURES) + "/golden.xls"));
  TSheet& s = *book->Sheets[0];
  std::vector<TFormulaRecord*> members;
  for (int r = 4; r < 8; ++r) {
    auto* f = dynamic_cast<TFormulaRecord*>(s.Cells.GetCell(r, 1).FormulaRecord());
    ASSERT_NE(f, nullptr) << r;
    EXPECT_TRUE(f->SharesTokens()) << r;
    members.push_back(f);
  }
  auto text = [&](int r) { return ValueAt(s, r, 1).AsFormula().Text; };
  for (int r = 4; r < 8; ++r) EXPECT_EQ(text(r), u"=A" + std::u16string(1, char16_t(u'0' + r + 2)) + u"*2");
  for (TFormulaRecord* f : members) EXPECT_TRUE(f->SharesTokens());

  ASSERT_NE(members[1]->Tokens(), nullptr);
  EXPECT_FALSE(members[1]->SharesTokens());
  EXPECT_TRUE(members[0]->SharesTokens());
  EXPECT_TRUE(members[3]->SharesTokens());
  EXPECT_EQ(text(5), u"=A7*2");

  s.Cells.AddCell(TCell::CreateNumber(1, 0, 5.0), 6);
  EXPECT_DOUBLE_EQ(ValueAt(s, 6, 1).AsNumber(), 5);
  EXPECT_EQ(text(7), u"=A9*2");
  EXPECT_EQ(text(4), u"=A6*2");
}

TEST(Biff8GoldenFile, InjectedUnknownRecordStillOpens) {
  // The golden workbook stream with a record 0x0999 put in after the first sheet's BOF; the
  // BOUNDSHEET offsets are read, not followed, so the rest stays valid.
  const std::vector<uint8_t> file = rtl::ReadFileBytes(std::string(BIFF8_FIXTURES) + "/golden.xls");
  TReadOnlyMemoryStream input(file.data(), file.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(input);
  ASSERT_TRUE(ole->TrySelectWorkbookStream());
  std::vector<uint8_t> stream = ole->ReadBytes(ole->GetLength());
  size_t at = 0;
  int bofs = 0;
  while (at + 4 <= stream.size()) {
    const size_t size = stream[at + 2] | (stream[at + 3] << 8);
    const bool bof = stream[at] == 0x09 && stream[at + 1] == 0x08;
    at += 4 + size;
    if (bof && ++bofs == 2) break;
  }
  ASSERT_EQ(bofs, 2);
  const std::vector<uint8_t> unknown{0x99, 0x09, 3, 0, 1, 2, 3};
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), unknown.begin(), unknown.end());
  auto book = LoadBiff8Workbook(stream);
  const TSheet& s = *book->Sheets[0];
  EXPECT_EQ(s.KeptRecords.at(0)->Id(), 0x0999);
  EXPECT_EQ(ValueAt(s, 0, 1).ToString(), u"café €");
}

}  // namespace
