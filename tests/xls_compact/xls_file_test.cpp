// The workbook interface of the compact engine: new files, sheets, cells, typed text, formats, fonts,
// palette, merged ranges, names, links, rows and columns, view and print settings, saving.
#include "xls_compact/xls_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/memory.h"
#include "platform/rtl/unicode.h"
#include "tests/support/biff_records.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/temp_dir.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/template/new_workbook_template.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

// A file in the folder this test program has to itself (removed when the program ends).
std::string TempPath(const std::string& name) {
  // The folder is made on the first call and shared by the tests of this program, so each file
  // name used here should belong to one test, or be removed or rewritten before use.
  static const tess_test::TTempDir dir("tess_xls_file");
  return (dir / name).string();
}

// A file saved and opened again.
std::unique_ptr<TXLSFile> Reopened(TXLSFile& xls) {
  // With a target stream given, the file name may stay empty. The stream must be rewound before
  // loading, because writing leaves its position at the end.
  TMemoryStream out;
  xls.Save(false, u"", nullptr, nullptr, &out);
  auto again = std::make_unique<TXLSFile>();
  again->Connect();
  out.SetPosition(0);
  again->LoadFromStream(out);
  return again;
}

// Connect comes before NewFile, as it does before each open or load in these tests. The new book
// starts with sheet 1 active, and calls on cells, names of sheets and settings act on the active
// sheet.
std::unique_ptr<TXLSFile> NewBook(int sheets = 1) {
  auto xls = std::make_unique<TXLSFile>();
  xls->Connect();
  xls->NewFile(sheets);
  return xls;
}

TEST(XlsFile, NewFileHasTheTemplateAndTheAskedSheets) {
  auto one = NewBook(1);
  EXPECT_EQ(one->SheetCount(), 1);
  EXPECT_EQ(U8(one->GetActiveSheetName()), "Sheet1");
  // These counts come from the template. Other tests build on them: they copy format 15 as a plain
  // starting point and expect a new font at index 5.
  EXPECT_EQ(one->FormatListCount(), 21);
  EXPECT_EQ(one->FontListCount(), 5);
  EXPECT_EQ(U8(one->GetFormatList(15).Format), "");  // General

  auto three = NewBook(3);
  EXPECT_EQ(three->SheetCount(), 3);
  EXPECT_EQ(three->GetActiveSheet(), 1);
  std::vector<std::string> names;
  for (int i = 1; i <= 3; ++i) {
    // The sheet name is read through the active sheet, so the loop has to switch sheets to collect
    // all three.
    three->SetActiveSheet(i);
    names.push_back(U8(three->GetActiveSheetName()));
    EXPECT_TRUE(three->IsWorksheet(i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
}

TEST(XlsFile, ValuesFormulasAndFormatsSurviveASave) {
  auto xls = NewBook(3);
  xls->SetCellString(1, 1, u"12%");
  xls->SetCellString(2, 1, u"$5,678.50");
  xls->SetCellFormula(1, 2, u"=SUM(A1:A2)");
  xls->MergeCells(1, 3, 2, 4);
  xls->SetCellValue(3, 1, rtl::Variant::FromString(u"text"));
  xls->SetCellValue(4, 1, rtl::Variant::FromBoolean(true));
  // Everything below is read from the reopened copy, so a value that lived only in memory would
  // fail here.
  auto again = Reopened(*xls);
  EXPECT_EQ(again->SheetCount(), 3);
  EXPECT_DOUBLE_EQ(again->GetCellValue(1, 1).AsDouble(), 0.12);
  // A cell holds an index into the format list, not the format itself, hence the two steps.
  EXPECT_EQ(U8(again->GetFormatList(again->GetCellFormat(1, 1)).Format), "0%");
  EXPECT_DOUBLE_EQ(again->GetCellValue(2, 1).AsDouble(), 5678.5);
  EXPECT_EQ(U8(again->GetFormatList(again->GetCellFormat(2, 1)).Format),
            "$###,###.00_);[Red]\\($###,###.00\\)");
  EXPECT_EQ(U8(again->GetCellFormula(1, 2)), "=SUM(A1:A2)");
  EXPECT_TRUE(again->GetCellValueX(1, 2).IsFormula);
  EXPECT_EQ(U8(again->GetCellValue(3, 1).AsString()), "text");
  EXPECT_TRUE(again->GetCellValue(4, 1).AsBoolean());
  // MergeCells takes row, column, row, column, but a TXlsCellRange lists left, top, right, bottom.
  // Rows 1 to 2 and columns 3 to 4 therefore read back as {3, 1, 4, 2}, from any cell within the
  // range.
  EXPECT_EQ(again->GetCellMergedBounds(2, 4), (TXlsCellRange{3, 1, 4, 2}));
  uint32_t color = 0;
  EXPECT_EQ(U8(again->GetCellText(1, 1, color)), "12%");
  EXPECT_EQ(U8(again->GetCellText(2, 1, color)), "$5,678.50 ");  // "_)" leaves room for ")"
}

// A cell's shown text goes through its format: fractions, and a text section a number does not take.
TEST(XlsFile, CellTextShowsFractionsAndLeavesTextSectionsToTexts) {
  const struct {
    const char16_t* Format;
    double Value;
    const char* Shown;
  } cases[] = {{u"# ?/?", -0.5, "- 1/2"}, {u"# ?\?/??", 2.675, "2 27/40"}, {u"0.00;@", -0.5, "-0.50"}};
  auto xls = NewBook(1);
  int row = 1;
  for (const auto& c : cases) {
    // Start from the format the cell has and change the number format alone, so font and other
    // attributes stay valid; AddFormat then gives the index to store in the cell.
    TWbFormat f = xls->GetFormatList(xls->GetCellFormat(row, 1));
    f.Format = c.Format;
    xls->SetCellValue(row, 1, rtl::Variant::FromDouble(c.Value));
    xls->SetCellFormat(row, 1, xls->AddFormat(f));
    ++row;
  }
  auto again = Reopened(*xls);
  row = 1;
  for (const auto& c : cases) {
    uint32_t color = 0;
    EXPECT_EQ(U8(again->GetCellText(row++, 1, color)), c.Shown) << U8(c.Format);
  }
}

TEST(XlsFile, SetCellStringTypesTheText) {
  // Commas count as thousands separators only in groups of three: "5,678" is a number, "5,67"
  // stays text. A percent sign may stand on either side and divides by 100; decimals in the typed
  // text choose the format with decimals. Blanks around "true" are ignored, while a text keeps its
  // leading blanks. An empty format means General, which plain numbers, booleans and texts keep.
  const struct {
    const char16_t* Text;
    rtl::VarType Type;
    const char* Value;  // text form of the stored value
    const char* Format;
  } cases[] = {
      {u"12.5%", rtl::VarType::Double, "0.125", "0.00%"},
      {u"%7", rtl::VarType::Double, "0.07", "0%"},
      {u"1e3", rtl::VarType::Double, "1000", "0.00E+00"},
      {u"5,678", rtl::VarType::Double, "5678", ""},
      {u"5,678,901.5", rtl::VarType::Double, "5678901.5", ""},
      {u"5,67", rtl::VarType::String, "5,67", ""},
      // The user's currency ("$", before the number, negatives in red parentheses, 2 decimals).
      {u"$5,678.50", rtl::VarType::Double, "5678.5", "$###,###.00_);[Red]\\($###,###.00\\)"},
      {u"7$", rtl::VarType::Double, "7", "$###,###_);[Red]\\($###,###\\)"},
      {u" true ", rtl::VarType::Boolean, "True", ""},
      {u"FALSE", rtl::VarType::Boolean, "False", ""},
      {u"Truth", rtl::VarType::String, "Truth", ""},
      {u"  leading", rtl::VarType::String, "  leading", ""},
  };
  for (const auto& c : cases) {
    // A fresh book for each case, so a format set by one text cannot be taken for the result of
    // the next.
    auto xls = NewBook();
    xls->SetCellString(1, 1, c.Text);
    const rtl::Variant v = xls->GetCellValue(1, 1);
    SCOPED_TRACE(U8(c.Text));
    EXPECT_EQ(v.Type(), c.Type);
    // Numbers are compared as doubles rather than through their text form, so the table can list
    // "0.125" without depending on how a variant prints.
    if (c.Type == rtl::VarType::Boolean)
      EXPECT_EQ(v.AsBoolean() ? "True" : "False", std::string(c.Value));
    else if (c.Type == rtl::VarType::Double)
      EXPECT_DOUBLE_EQ(v.AsDouble(), std::stod(c.Value));
    else
      EXPECT_EQ(U8(v.AsString()), c.Value);
    EXPECT_EQ(U8(xls->GetFormatList(xls->GetCellFormat(1, 1)).Format), c.Format);
  }
}

TEST(XlsFile, SetCellStringWithAFormatAndADate) {
  auto xls = NewBook();
  TWbFormat bold = xls->GetFormatList(15);
  bold.Font.Style.Include(flsBold);
  // The format passed along is stored with the typed value, here seen by its bold font.
  xls->SetCellString(1, 1, u"abc", bold);
  EXPECT_TRUE(xls->GetFormatList(xls->GetCellFormat(1, 1)).Font.Style.Contains(flsBold));
  xls->SetCellString(2, 1, u"3/15/2023");
  EXPECT_EQ(xls->GetCellValue(2, 1).Type(), rtl::VarType::Double);
  // A date is stored as a day count: 3/15/2023, month first, is day 45000 of the 1900 date system.
  // The cell also gets a number format, without which it would show as 45000.
  EXPECT_DOUBLE_EQ(xls->GetCellValue(2, 1).AsDouble(), 45000);
  EXPECT_FALSE(xls->GetFormatList(xls->GetCellFormat(2, 1)).Format.empty());
}

TEST(XlsFile, FormatsFontsAndPalette) {
  auto xls = NewBook();
  TWbFormat f = xls->GetFormatList(15);
  f.Format = u"0.000";
  const int count = xls->FormatListCount();
  const int a = xls->AddFormat(f);
  const int b = xls->AddFormat(f);
  // An equal format is found again instead of being added twice: both calls give one index and the
  // list grows by one.
  EXPECT_EQ(a, b);
  EXPECT_EQ(xls->FormatListCount(), count + 1);
  EXPECT_EQ(U8(xls->GetFormatList(a).Format), "0.000");

  // Index 4 names no font record of its own and answers with font 0, so code that walks the
  // indices meets that font twice.
  EXPECT_EQ(xls->GetFontList(4), xls->GetFontList(0));
  TWbFont big = xls->GetFontList(0);
  // Font sizes are in twentieths of a point, so 400 is 20 points.
  big.Size20 = 400;
  // A new font's Excel index is the record count plus one (no font 4).
  const int before = xls->FontListCount();
  // The template's count is 5, so the new font gets index 5 and the count becomes 6. Adding the
  // same font again returns 5.
  const int fi = xls->AddFont(big);
  EXPECT_EQ(fi, before);
  EXPECT_EQ(xls->GetFontList(fi), big);
  EXPECT_EQ(xls->FontListCount(), before + 1);
  EXPECT_EQ(xls->AddFont(big), fi);

  // Palette entries are numbered from 1. Colours keep red in the lowest byte, so entry 3, pure
  // red, is 255.
  EXPECT_EQ(xls->GetColorPalette(1), 0u);
  EXPECT_EQ(xls->GetColorPalette(3), 255u);
  // Until a colour is changed the book has no palette record and answers from the default colours.
  // The first change creates the record, and the entries not touched, such as white at 2, must
  // keep their defaults in it.
  EXPECT_EQ(xls->GetTWorkbook()->Globals().Palette(), nullptr);
  xls->SetColorPalette(3, 0x123456);
  EXPECT_NE(xls->GetTWorkbook()->Globals().Palette(), nullptr);
  EXPECT_EQ(xls->GetColorPalette(3), 0x123456u);
  EXPECT_EQ(xls->GetColorPalette(2), 0xFFFFFFu);
  auto again = Reopened(*xls);
  EXPECT_EQ(again->GetColorPalette(3), 0x123456u);
  EXPECT_EQ(U8(again->GetFormatList(a).Format), "0.000");
  // The palette has 56 entries, so 57 is the first index past its end.
  EXPECT_THROW(xls->GetColorPalette(57), rtl::Exception);
}

TEST(XlsFile, MergedRangesAndScanning) {
  auto xls = NewBook();
  xls->MergeCells(2, 2, 3, 3);
  EXPECT_EQ(xls->GetCellMergedBounds(3, 3), (TXlsCellRange{2, 2, 3, 3}));
  // A cell outside any merged range answers with its own one-cell range, so callers need no
  // special case.
  EXPECT_EQ(xls->GetCellMergedBounds(5, 5), (TXlsCellRange{5, 5, 5, 5}));
  // The new range shares cell (3, 3) with the first one. Merged ranges may not overlap, so the two
  // become one range that covers both: rows and columns 2 to 4.
  xls->MergeCells(3, 3, 4, 4);
  EXPECT_EQ(xls->CellMergedListCount(), 1);
  EXPECT_EQ(xls->GetCellMergedList(0), (TXlsCellRange{2, 2, 4, 4}));
  // An index past the list gives the range of cell A1 instead of raising.
  EXPECT_EQ(xls->GetCellMergedList(7), (TXlsCellRange{1, 1, 1, 1}));

  // Merging creates no cells, so the sheet still counts as empty.
  EXPECT_EQ(xls->MaxRow(), 0);
  // The higher column is written first on purpose: the index calls must answer in column order,
  // not in the order of writing.
  xls->SetCellValue(3, 5, rtl::Variant::FromDouble(1));
  xls->SetCellValue(3, 2, rtl::Variant::FromDouble(2));
  EXPECT_EQ(xls->MaxRow(), 3);
  EXPECT_EQ(xls->MaxCol(), 5);
  EXPECT_EQ(xls->ColIndexCount(3), 2);
  EXPECT_EQ(xls->ColByIndex(3, 1), 2);
  // Column indices count from 1 over the cells that exist; past the last one the answer is column
  // 0.
  EXPECT_EQ(xls->ColByIndex(3, 3), 0);
  EXPECT_EQ(xls->ColIndex(3, 5), 2);
  // Column 4 has no cell, so the index of the next one to the right is given: column 5, the second
  // cell of the row.
  EXPECT_EQ(xls->ColIndex(3, 4), 2);
  EXPECT_FALSE(xls->IsEmptyRow(3));
  EXPECT_TRUE(xls->IsEmptyRow(2));
  // An .xls sheet ends at row 65536.
  EXPECT_THROW(xls->SetCellValue(70000, 1, rtl::Variant::FromDouble(1)), rtl::Exception);
}

TEST(XlsFile, SheetsDeleteAndCodeNames) {
  auto xls = NewBook(3);
  xls->SetActiveSheet(3);
  xls->DeleteSheet(1);
  EXPECT_EQ(xls->SheetCount(), 2);
  // With one sheet gone the active number has to fall from 3 to 2, or it would point past the end.
  EXPECT_EQ(xls->GetActiveSheet(), 2);
  xls->SetActiveSheet(1);
  xls->DeleteSheet(1);
  EXPECT_EQ(xls->GetActiveSheet(), 1);
  // The last sheet cannot be deleted; the call raises and the count stays at 1.
  EXPECT_THROW(xls->DeleteSheet(1), rtl::Exception);
  EXPECT_EQ(xls->SheetCount(), 1);

  auto two = NewBook(2);
  two->SetActiveSheetCodeName(u"Code1");
  // The check for duplicates includes the sheet's own code name, so setting the same one again
  // raises as well.
  EXPECT_THROW(two->SetActiveSheetCodeName(u"Code1"), rtl::Exception);
  two->SetActiveSheetName(u"a/b:c");
  // Characters not allowed in a sheet name are replaced rather than refused: "/" becomes "_" and
  // ":" becomes ".". The name check for sheet 2 below runs against this changed name.
  EXPECT_EQ(U8(two->GetActiveSheetName()), "a_b.c");
  two->SetActiveSheet(2);
  EXPECT_THROW(two->SetActiveSheetName(u"a_b.c"), rtl::Exception);
}

TEST(XlsFile, SaveChecksOverwritingAndAFailedWriteLeavesNoFile) {
  const std::string path = TempPath("overwrite.xls");
  std::filesystem::remove(path);
  auto xls = NewBook();
  xls->Save(false, rtl::Utf8ToUtf16(path), nullptr);
  ASSERT_TRUE(std::filesystem::exists(path));
  // AllowOverwritingFiles is off by default, so an existing file makes the save raise.
  EXPECT_THROW(xls->Save(false, rtl::Utf8ToUtf16(path), nullptr), rtl::Exception);
  xls->AllowOverwritingFiles = true;
  xls->Save(false, rtl::Utf8ToUtf16(path), nullptr);

  TXLSAdapter adapter;
  // With two save formats set on the adapter, one Save asks for a file name once per format, in
  // order, passing 0 and then 1.
  adapter.SetSaveFormat({snXLS, snCSVComma});
  adapter.SetAllowOverwritingFiles(true);
  auto book = adapter.GetWorkbook();
  book->Connect();
  book->NewFile(1);
  std::vector<int> formats;
  book->Save(false, rtl::Utf8ToUtf16(path),
             [&](void*, int32_t format, std::u16string&) { formats.push_back(format); });
  EXPECT_EQ(formats, (std::vector<int>{0, 1}));

  // A hidden sheet flagged as selected cannot be saved: nothing is left behind.
  const std::string bad = TempPath("hidden_selected.xls");
  std::filesystem::remove(bad);
  // The only sheet of a new book is the selected one, so hiding it brings about the state that
  // cannot be saved.
  auto hidden = NewBook();
  hidden->SetActiveSheetVisible(sv_Hidden);
  EXPECT_THROW(hidden->Save(false, rtl::Utf8ToUtf16(bad), nullptr), rtl::Exception);
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST(XlsFile, DefinedNames) {
  auto xls = NewBook(2);
  TXlsNamedRange range;
  range.Name = u"Data";
  range.RangeFormula = u"=Sheet2!$B$3:$D$7";
  xls->AddRange(range);
  // AddRange takes the range by reference and may change it; index 0, a name for the whole
  // workbook, must stay as it was.
  EXPECT_EQ(range.NameSheetIndex, 0);
  EXPECT_EQ(xls->GetRangeCount(), 1);
  EXPECT_EQ(U8(xls->GetRangeName(1)), "Data");
  // Rows, columns and sheets count from 1: $B$3:$D$7 on Sheet2 gives rows 3 to 7, columns 2 to 4
  // and sheet 2.
  EXPECT_EQ(xls->GetRangeR1(1), 3);
  EXPECT_EQ(xls->GetRangeR2(1), 7);
  EXPECT_EQ(xls->GetRangeC1(1), 2);
  EXPECT_EQ(xls->GetRangeC2(1), 4);
  EXPECT_EQ(xls->GetRangeSheet(1), 2);
  // The formula is rebuilt from its parsed form, which puts the sheet name in quotes even where
  // none were typed.
  EXPECT_EQ(U8(xls->GetRangeFormula(1)), "='Sheet2'!$B$3:$D$7");
  xls->SetRangeR2(1, 9);
  EXPECT_EQ(xls->GetRangeR2(1), 9);
  // The same name again replaces it.
  range.RangeFormula = u"=Sheet1!$A$1";
  xls->AddRange(range);
  EXPECT_EQ(xls->GetRangeCount(), 1);
  EXPECT_EQ(xls->GetRangeSheet(1), 1);

  TXlsNamedRange constant;
  constant.Name = u"Rate";
  constant.RangeFormula = u"=0.5";
  xls->AddRange(constant);
  // A name for a constant has no area, so its first row reads as 0.
  EXPECT_EQ(xls->GetRangeR1(2), 0);
  TXlsNamedRange bad;
  // A1 would be read as a cell reference in a formula, so it cannot be a name. The refused name
  // must not be counted after the save below.
  bad.Name = u"A1";
  bad.RangeFormula = u"=Sheet1!$A$1";
  EXPECT_THROW(xls->AddRange(bad), rtl::Exception);
  auto again = Reopened(*xls);
  EXPECT_EQ(again->GetRangeCount(), 2);
  EXPECT_EQ(U8(again->GetRangeName(2)), "Rate");
}

TEST(XlsFile, HyperLinks) {
  auto xls = NewBook();
  EXPECT_EQ(xls->HyperLinkCount(), 0);
  THyperLink link;
  link.LinkType = hl_URL;
  link.Text = u"https://example.org/";
  link.Description = u"Example";
  // Left, top, right, bottom: the link sits on column 2, row 3.
  xls->AddHyperLink({2, 3, 2, 3}, link);
  EXPECT_EQ(xls->HyperLinkCount(), 1);
  // Links are numbered from 1.
  EXPECT_THROW(xls->GetHyperLink(0), rtl::Exception);
  EXPECT_EQ(U8(xls->GetHyperLink(1).Text), "https://example.org/");
  EXPECT_EQ(xls->GetHyperLinkCellRange(1), (TXlsCellRange{2, 3, 2, 3}));
  link.Description = u"Changed";
  link.Hint = u"tip";
  // The link's contents and its cells are changed by separate calls, and neither may undo the
  // other; both are checked after a save.
  xls->SetHyperLink(1, link);
  xls->SetHyperLinkCellRange(1, {1, 1, 2, 2});
  auto again = Reopened(*xls);
  ASSERT_EQ(again->HyperLinkCount(), 1);
  EXPECT_EQ(U8(again->GetHyperLink(1).Description), "Changed");
  EXPECT_EQ(U8(again->GetHyperLink(1).Hint), "tip");
  EXPECT_EQ(again->GetHyperLinkCellRange(1), (TXlsCellRange{1, 1, 2, 2}));
  again->DeleteHyperLink(1);
  EXPECT_EQ(again->HyperLinkCount(), 0);
}

TEST(XlsFile, RowsAndColumns) {
  auto xls = NewBook();
  // A column without an entry of its own answers with the sheet's default width. Setting a width
  // creates an entry for that column and not for its neighbour.
  EXPECT_EQ(xls->GetColumnWidth(3), xls->GetDefaultColWidth());
  xls->SetColumnWidth(3, 3000);
  EXPECT_EQ(xls->GetColumnWidth(3), 3000);
  EXPECT_TRUE(xls->HasColumnEntry(3));
  EXPECT_FALSE(xls->HasColumnEntry(2));
  // An .xls sheet has 256 columns. Hiding column 300 does nothing and raises nothing.
  xls->SetColumnHidden(300, true);
  EXPECT_FALSE(xls->GetColumnHidden(300));
  xls->SetColumnHidden(5, true);
  EXPECT_EQ(xls->GetColumnWidthHiddenIsZero(5), 0);
  xls->SetRowHeight(4, 600);
  xls->SetRowHidden(4, true);
  // Hiding a row keeps its height for when it is shown again; the variant that treats hidden as
  // zero answers 0 instead.
  EXPECT_EQ(xls->GetRowHeight(4), 600);
  EXPECT_EQ(xls->GetRowHeightHiddenIsZero(4), 0);
  // Heights are in twentieths of a point: 255 is 12.75 points.
  EXPECT_EQ(xls->GetDefaultRowHeight(), 255);
  // Level 2 goes to rows 6 to 8, both ends included; one row inside is read now and the last one
  // after the save.
  xls->SetRowOutlineLevel(6, 8, 2);
  EXPECT_EQ(xls->GetRowOutlineLevel(7), 2);
  auto again = Reopened(*xls);
  EXPECT_EQ(again->GetColumnWidth(3), 3000);
  EXPECT_TRUE(again->GetColumnHidden(5));
  EXPECT_EQ(again->GetRowHeight(4), 600);
  EXPECT_TRUE(again->GetRowHidden(4));
  EXPECT_EQ(again->GetRowOutlineLevel(8), 2);
  EXPECT_THROW(again->InsertAndCopyRows(2, 3, 3, 1, false), rtl::Exception);
}

TEST(XlsFile, AutofitMeasuresTheText) {
  auto xls = NewBook();
  xls->SetCellValue(1, 1, rtl::Variant::FromString(u"one"));
  xls->SetCellValue(2, 1, rtl::Variant::FromString(u"one\ntwo\nthree"));
  TWbFormat big = xls->GetFormatList(15);
  big.Font.Size20 = 400;
  // Value and format go into the cell in one call; the last field says that the value is not a
  // formula.
  xls->SetCellValueX(3, 1, {rtl::Variant::FromString(u"big"), xls->AddFormat(big), false});
  xls->AutofitRow(1, 3, true, false, 1);
  const int one = xls->GetRowHeight(1);
  // Heights are compared with each other and not with fixed numbers, which would depend on how the
  // font is measured: three lines take three times one line, and the 20-point text takes more than
  // one.
  EXPECT_EQ(xls->GetRowHeight(2), 3 * one);
  EXPECT_GT(xls->GetRowHeight(3), one);
  // The fitted height is stored as a set one: row 1 does not report an automatic height.
  EXPECT_FALSE(xls->GetAutoRowHeight(1));
}

TEST(XlsFile, ViewAndPrintSettings) {
  auto xls = NewBook();
  int r = 0, c = 0;
  // The arguments name the first cell that still scrolls, so (3, 2) freezes two rows and one
  // column, and (1, 1) below freezes nothing.
  xls->FreezePanes(3, 2);
  xls->GetFrozenPanes(r, c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 2);
  auto again = Reopened(*xls);
  again->GetFrozenPanes(r, c);
  EXPECT_EQ(r, 3);
  again->FreezePanes(1, 1);
  again->GetFrozenPanes(r, c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);

  // These changes go into the first book after its copy was taken; the third book, saved later, is
  // the one that has to show them.
  xls->InsertHPageBreak(10);
  EXPECT_TRUE(xls->HasHPageBreak(10));
  // 70000 does not fit in 16 bits, whose largest value is 65535, and is refused rather than cut
  // down.
  EXPECT_THROW(xls->SetPrintScale(70000), rtl::Exception);
  const TXlsMargins m = xls->GetMargins();
  // Margins are in inches: the template's left margin is 1.9 cm and its top margin 2.5 cm.
  EXPECT_DOUBLE_EQ(m.Left, 0.7480314960629921);
  EXPECT_DOUBLE_EQ(m.Top, 0.984251968503937);
  TXlsMargins set = m;
  set.Left = 1.5;
  set.Bottom = 0.25;
  xls->SetMargins(set);
  xls->SetSheetZoom(150);
  xls->SetPageHeader(u"&CTitle");
  xls->SetShowGridLines(false);
  auto third = Reopened(*xls);
  EXPECT_DOUBLE_EQ(third->GetMargins().Left, 1.5);
  EXPECT_DOUBLE_EQ(third->GetMargins().Bottom, 0.25);
  EXPECT_EQ(third->GetSheetZoom(), 150);
  EXPECT_EQ(U8(third->GetPageHeader()), "&CTitle");
  EXPECT_FALSE(third->GetShowGridLines());
  EXPECT_TRUE(third->HasHPageBreak(10));
}

TEST(XlsFile, ScansByColumnA) {
  auto xls = NewBook();
  for (int r = 1; r <= 6; ++r) xls->SetCellValue(r, 2, rtl::Variant::FromDouble(r));
  // Two marked rows stand next to each other, so a scan that skipped a row after each deletion
  // would leave the second. With both gone, the value 4 moves from row 4 to row 2.
  xls->SetCellValue(2, 1, rtl::Variant::FromString(u"x"));
  xls->SetCellValue(3, 1, rtl::Variant::FromString(u"x"));
  xls->DeleteMarkedRows(u"x");
  EXPECT_DOUBLE_EQ(xls->GetCellValue(2, 2).AsDouble(), 4);
  xls->SetCellValue(3, 1, rtl::Variant::FromString(u"page"));
  xls->MakePageBreaks(u"page");
  // The mark in A3 is taken out once used, and the break is recorded at row 2, the row before it.
  EXPECT_TRUE(xls->GetCellValue(3, 1).IsEmpty());
  EXPECT_TRUE(xls->HasHPageBreak(2));
}

TEST(XlsFile, AutoFilter) {
  auto xls = NewBook();
  xls->SetAutoFilter(1, 1, 3);
  EXPECT_TRUE(xls->HasAutoFilter());
  // SetAutoFilter takes a row, then the first and last column; the range is that one row, from
  // column 1 to 3.
  EXPECT_EQ(xls->GetAutoFilterRange(), (TXlsCellRange{1, 1, 3, 1}));
  EXPECT_TRUE(xls->HasAutoFilter(1, 2));
  EXPECT_FALSE(xls->HasAutoFilter(2, 2));
  // A first column greater than the last one takes the filter away.
  xls->SetAutoFilter(1, 3, 1);
  EXPECT_FALSE(xls->HasAutoFilter());
}

// A 1x1 PNG.
const ByteArray kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                        0x9C, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xE9, 0xFA, 0xDC, 0xD8,
                        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(XlsFile, PicturesByRow) {
  auto xls = NewBook();
  // Two pictures start in row 3 and one in row 7, each reaching from column 2 to 4 and two rows
  // down.
  for (int row : {3, 3, 7})
    xls->AddImage(kPng, xli_Png, TImageProperties{2, 0, row, 0, 4, 0, row + 2, 0, u""}, at_MoveAndResize);
  // The counts per row come from an index that BeginSheet builds, so it has to be called again
  // after pictures are added. Row 0 stands for the whole sheet and is up to date without it.
  EXPECT_EQ(xls->GetPicturesCount(3), 0);  // until the next BeginSheet
  EXPECT_EQ(xls->GetPicturesCount(0), 3);
  xls->BeginSheet();
  EXPECT_EQ(xls->GetPicturesCount(3), 2);
  EXPECT_EQ(xls->GetPicturesCount(7), 1);
  EXPECT_EQ(xls->GetPicturesCount(4), 0);
  TMemoryStream data;
  TXlsImgTypes type = xli_Unknown;
  TClientAnchor anchor;
  xls->GetPicture(7, 0, &data, type, anchor);
  EXPECT_EQ(type, xli_Png);
  // The picture's bytes must come back exactly as given, not encoded anew.
  EXPECT_EQ(data.Bytes(), kPng);
  EXPECT_EQ(anchor.Col1, 2);
  EXPECT_EQ(anchor.Row1, 7);
  EXPECT_EQ(anchor.Row2, 9);
  // Within a row, pictures count from 0. Row 3 has two, so index 2 is past its end.
  EXPECT_THROW(xls->GetPicture(3, 2, nullptr, type, anchor), std::out_of_range);
  // Image indices count from 0 too, so with three images 3 is the first bad one.
  EXPECT_THROW(xls->ClearImage(3), rtl::Exception);
  EXPECT_THROW(xls->DeleteImage(-1), rtl::Exception);
  auto again = Reopened(*xls);
  again->BeginSheet();
  EXPECT_EQ(again->GetPicturesCount(3), 2);
  // Row 0 goes through all pictures of the sheet, so index 2 is the third, in row 7. A null stream
  // asks for the type and the position without the data.
  again->GetPicture(0, 2, nullptr, type, anchor);
  EXPECT_EQ(anchor.Row1, 7);
}

TEST(XlsFile, Comments) {
  auto xls = NewBook();
  const TImageProperties box{3, 0, 2, 0, 5, 0, 6, 0, u""};
  // An empty text adds no comment.
  xls->SetCellComment(2, 2, u"", box);
  EXPECT_EQ(xls->GetCommentsCount(2), 0);
  xls->SetCellComment(2, 2, u"hello", box);
  xls->SetCellComment(2, 5, u"second", box);
  EXPECT_EQ(U8(xls->GetCellComment(2, 2)), "hello");
  EXPECT_EQ(xls->GetCommentsCount(2), 2);
  EXPECT_EQ(xls->GetCommentColumn(2, 1), 5);
  // A row without comments answers with column 1 instead of raising.
  EXPECT_EQ(xls->GetCommentColumn(9, 0), 1);
  auto again = Reopened(*xls);
  EXPECT_EQ(U8(again->GetCommentText(2, 0)), "hello");
  again->AssignComment(2, 0, u"changed");
  EXPECT_EQ(U8(again->GetCellComment(2, 2)), "changed");
  // Assigning an empty text deletes the comment, and the later ones in the row move up: "second"
  // is then at position 0.
  again->AssignComment(2, 0, u"");
  EXPECT_EQ(again->GetCommentsCount(2), 1);
  EXPECT_EQ(U8(again->GetCommentText(2, 0)), "second");
}

TEST(XlsFile, PastesAWorkbookIntoTheSheet) {
  auto source = NewBook();
  source->SetCellValue(1, 1, rtl::Variant::FromDouble(1));
  source->SetCellString(1, 2, u"50%");
  source->SetCellValue(2, 1, rtl::Variant::FromString(u"x"));
  TMemoryStream bytes;
  source->Save(false, u"", nullptr, nullptr, &bytes);
  bytes.SetPosition(0);
  auto target = NewBook();
  const int count = target->FormatListCount();
  // The source's A1 lands on row 5, column 3, and the other cells keep their distance from it: B1
  // goes to (5, 4) and A2 to (6, 3).
  target->PasteFromXlsClipboardFormat(5, 3, bytes);
  EXPECT_DOUBLE_EQ(target->GetCellValue(5, 3).AsDouble(), 1);
  EXPECT_DOUBLE_EQ(target->GetCellValue(5, 4).AsDouble(), 0.5);
  EXPECT_EQ(U8(target->GetCellValue(6, 3).AsString()), "x");
  EXPECT_EQ(U8(target->GetFormatList(target->GetCellFormat(5, 4)).Format), "0%");
  // General is already in the target's list, so the pasted cells bring one new format, the
  // percentage.
  EXPECT_EQ(target->FormatListCount(), count + 1);
}

// The pasted block starts where the source sheet's DIMENSIONS record starts, so empty rows and columns
// at the top and left of a copied block keep their place; a record that starts after the first cell
// does not cut it off.
TEST(XlsFile, PasteStartsAtTheSourceDimensions) {
  struct TCase {
    uint32_t FirstRow;
    uint16_t FirstCol;
    int Row, Col;  // where the source's B3 lands when pasted at (5, 3)
  };
  // The start counts from 0 and B3 is row 2, column 1. A start of (0, 0) leaves two rows and one
  // column before it, so it lands at 5 + 2 = 7 and 3 + 1 = 4; (1, 0) gives 6 and 4. The start (6,
  // 5) lies past the cell and is not followed: the block begins at the cell itself.
  const TCase cases[] = {{2, 1, 5, 3}, {0, 0, 7, 4}, {1, 0, 6, 4}, {6, 5, 5, 3}};
  for (const TCase& c : cases) {
    // Row and column in one number: 605 means row 6, column 5.
    SCOPED_TRACE(c.FirstRow * 100 + c.FirstCol);
    auto source = NewBook();
    source->SetCellValue(3, 2, rtl::Variant::FromDouble(42));
    TMemoryStream saved;
    source->Save(false, u"", nullptr, nullptr, &saved);
    std::vector<uint8_t> file = saved.Bytes();
    // The sheet's DIMENSIONS record (rows 2 to 3, columns 0 to 2 as written) with the case's start.
    const std::vector<uint8_t> dim = {0x00, 0x02, 0x0E, 0x00, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    // The record is looked up by its exact bytes, header included, so a change in how DIMENSIONS
    // is written stops the test here instead of patching some other place.
    const auto at = std::search(file.begin(), file.end(), dim.begin(), dim.end());
    ASSERT_NE(at, file.end());
    // After the four header bytes comes the first row as a 32-bit number, lowest byte first. The
    // first column is 16 bits wide and sits at 12, after the two rows.
    for (int b = 0; b < 4; ++b) at[4 + b] = static_cast<uint8_t>(c.FirstRow >> (8 * b));
    at[12] = static_cast<uint8_t>(c.FirstCol);
    at[13] = static_cast<uint8_t>(c.FirstCol >> 8);
    TMemoryStream bytes;
    bytes.Write(file.data(), file.size());
    bytes.SetPosition(0);
    auto target = NewBook();
    target->PasteFromXlsClipboardFormat(5, 3, bytes);
    EXPECT_DOUBLE_EQ(target->GetCellValue(c.Row, c.Col).AsDouble(), 42);
    // The pasted cell must also be in the last row, so no other row was made below it.
    EXPECT_EQ(target->MaxRow(), c.Row);
  }
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

TEST(XlsFile, ValidRangeNames) {
  struct TCase {
    const char16_t* Name;
    bool Valid;
  };
  // A name may not look like a cell. AB12 is one, but ABC1 is not, since columns end at IV, and it
  // is allowed. R is refused in either case while C is accepted. A digit at the start, blanks,
  // dots and most signs are refused; letters beyond ASCII are allowed.
  const TCase cases[] = {
      {u"Print_Titles", true},
      {u"_total", true},
      {u"ABC1", true},
      {u"A", true},
      {u"C", true},
      {u"\\path", true},
      {u"x\u00B5", true},
      {u"\u00C9t\u00E9", true},
      {u"A1", false},
      {u"AB12", false},
      {u"R", false},
      {u"r", false},
      {u"1st", false},
      {u"my name", false},
      {u"x.y", false},
      {u"", false},
      {u"?q", false},
      {u"a@b", false},
      {u"x\u00A7", false},
  };
  for (const TCase& c : cases) {
    int32_t flags = 0;
    // The flags are an in-out argument: for names without a built-in character they stay 0,
    // whether the name is accepted or refused.
    EXPECT_EQ(TWorkbookGlobals::IsValidRangeName(c.Name, flags), c.Valid) << U8(c.Name);
    EXPECT_EQ(flags, 0) << U8(c.Name);
  }
  // 254 characters is the longest name allowed. The flags parameter needs a variable to refer to;
  // the temporary one lives until the call is over.
  EXPECT_FALSE(TWorkbookGlobals::IsValidRangeName(std::u16string(255, u'a'), *std::make_unique<int32_t>(0)));
  EXPECT_TRUE(TWorkbookGlobals::IsValidRangeName(std::u16string(254, u'a'), *std::make_unique<int32_t>(0)));
  // One character up to 13 is a built-in name.
  int32_t flags = 0;
  EXPECT_TRUE(TWorkbookGlobals::IsValidRangeName(std::u16string(1, char16_t{7}), flags));
  EXPECT_EQ(flags, 0x20);
}

// Adding a built-in name marks it built-in in the caller's range and takes the COUNTRY record away; an
// ordinary name leaves it.
TEST(XlsFile, BuiltInNameRemovesTheCountryRecord) {
  for (const bool builtIn : {false, true}) {
    auto xls = NewBook();
    TXlsNamedRange range;
    range.Name = builtIn ? std::u16string(1, char16_t{7}) : std::u16string(u"Titles");
    range.RangeFormula = u"=Sheet1!$A$1:$IV$1";
    range.NameSheetIndex = 1;
    xls->AddRange(range);
    // The flag is written back into the caller's range, so using one range for a second name would
    // carry it along.
    EXPECT_EQ(range.OptionFlags, builtIn ? 0x20 : 0);
    TMemoryStream out;
    xls->Save(false, u"", nullptr, nullptr, &out);
    TWorkbook wb;
    // The check is made on the saved bytes, loaded into a separate workbook, so the record has to
    // be gone from the file and not just from memory.
    wb.LoadFromBytes(out.Bytes());
    EXPECT_EQ(wb.Globals().FindRecord(0x008C) == nullptr, builtIn);
  }
}

// A defined name reads its references without a sheet on the name's own sheet (the first sheet for a
// global one); a name of the same scope and text, in any case, is replaced where it stands.
TEST(XlsFile, DefinedNamesTakeTheirSheetAndAreReplacedInPlace) {
  auto xls = NewBook(2);
  struct TCase {
    const char16_t* Name;
    const char16_t* Formula;
    int Sheet;  // 1-based, 0 for a global name
    int Count;  // names afterwards
    int Index;  // where the name stands
    const char* Reads;
  };
  // "TOTAL" on sheet 2 matches the earlier "Total" there, so the count stays 2 and the name keeps
  // position 1 with its new spelling. "Total" on sheet 1 has another scope and is added as the
  // third.
  const TCase cases[] = {
      {u"Total", u"=$A$1", 2, 1, 1, "='Sheet2'!$A$1"},
      {u"Other", u"=$B$1:$B$3", 0, 2, 2, "='Sheet1'!$B$1:$B$3"},
      {u"TOTAL", u"=$C$3", 2, 2, 1, "='Sheet2'!$C$3"},
      {u"Total", u"=$D$4", 1, 3, 3, "='Sheet1'!$D$4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Name) + " " + U8(c.Formula));
    TXlsNamedRange range;
    range.Name = c.Name;
    range.RangeFormula = c.Formula;
    range.NameSheetIndex = c.Sheet;
    xls->AddRange(range);
    EXPECT_EQ(range.NameSheetIndex, c.Sheet);
    EXPECT_EQ(xls->GetRangeCount(), c.Count);
    EXPECT_EQ(U8(xls->GetRangeFormula(c.Index)), c.Reads);
  }
  EXPECT_EQ(U8(xls->GetRangeName(1)), "TOTAL");
  EXPECT_EQ(U8(xls->GetRangeName(2)), "Other");
  TXlsNamedRange bad;
  bad.Name = u"A1";
  bad.RangeFormula = u"=$A$1";
  EXPECT_THROW(xls->AddRange(bad), rtl::Exception);
  // A refused name leaves the list as it was.
  EXPECT_EQ(xls->GetRangeCount(), 3);
}

// The filter name of a sheet belongs to that sheet; setting the filter again replaces it where it stands,
// so the names after it keep their positions, and the COUNTRY record goes as with any built-in name.
TEST(XlsFile, AutoFilterNameKeepsItsSheetAndPlace) {
  TWorkbook wb;
  wb.NewFile();
  wb.InsertSheets(-1, 1, 1);
  // Make sure that the record is there to begin with; otherwise its absence further down would
  // prove nothing.
  ASSERT_NE(wb.Globals().FindRecord(0x008C), nullptr);
  // TWorkbook counts from 0 where TXLSFile counts from 1: this is the second sheet, its first row,
  // columns 0 to 2.
  wb.SetAutoFilter(1, 0, 0, 2);
  const TNameRecord* filter = wb.Globals().GetName(1, std::u16string(1, char16_t{13}));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->RangeSheet(), 1);
  EXPECT_EQ(filter->GetR1(), 0);
  EXPECT_EQ(filter->GetC2(), 2);
  EXPECT_EQ(wb.Globals().FindRecord(0x008C), nullptr);
  TXlsNamedRange later;
  later.Name = u"Later";
  later.RangeFormula = u"=$A$1";
  // At this level -1 marks a name for the whole workbook and 0 is the first sheet.
  later.NameSheetIndex = -1;
  wb.Globals().AddName(later, &wb.WorkSheet(0)->CellList());
  wb.SetAutoFilter(1, 4, 0, 1);
  ASSERT_EQ(wb.Globals().Names().Count(), 2);
  // The names are fetched again by position, as the record found before belongs to the filter that
  // was just replaced. The new filter's row 4 must stand at position 0, with "Later" still behind
  // it.
  EXPECT_EQ(wb.Globals().Names().Name(0)->GetR1(), 4);
  EXPECT_EQ(wb.Globals().Names().Name(0)->RangeSheet(), 1);
  EXPECT_EQ(U8(wb.Globals().Names().Name(1)->Name()), "Later");
  EXPECT_EQ(wb.Globals().GetName(-1, u"LATER"), wb.Globals().Names().Name(1));
  // Looking in one sheet's scope does not fall back to the names of the whole workbook.
  EXPECT_EQ(wb.Globals().GetName(0, u"Later"), nullptr);
}

// The sheet of the given number (from 1) turned into a chart sheet: its BOF names the chart kind, so the
// workbook keeps it as records.
void MakeChartSheet(TXLSFile& xls, int sheet) {
  // A record is a 2-byte id and a 2-byte size, lowest byte first, then its data. The first BOF
  // opens the globals, so BOF number n, counting from 0, is sheet n counting from 1. This holds as
  // long as no sheet has a substream with its own BOF inside. The sheet kind is the second 16-bit
  // field of the BOF data, at 4 + 2 = 6.
  TWorkbook& wb = *xls.GetTWorkbook();
  std::vector<uint8_t> stream = wb.SaveWorkbookStream();
  int bofs = 0;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const int id = stream[at] | (stream[at + 1] << 8);
    const size_t size = static_cast<size_t>(stream[at + 2] | (stream[at + 3] << 8));
    if (id == 0x0809 && bofs++ == sheet) {
      stream[at + 6] = 0x20;
      stream[at + 7] = 0x00;
    }
    at += 4 + size;
  }
  // Loading replaces the contents of the same workbook object, so the caller's TXLSFile stays in
  // use. Pointers to its records or sheets taken earlier should not be kept.
  wb.LoadFromWorkbookStream(std::move(stream));
}

// Zoom, panes, header, footer and margins are read and written on a chart sheet as on a worksheet; the
// cell-bound settings give their values for other sheets.
TEST(XlsFile, WindowAndPageSettingsOfAChartSheet) {
  auto xls = NewBook(2);
  xls->SetActiveSheet(2);
  // The settings are made while the sheet is still a worksheet, so reading them back after the
  // change shows that they come from the kept records.
  xls->SetSheetZoom(150);
  xls->FreezePanes(3, 2);
  xls->SetPageHeader(u"&CChart");
  MakeChartSheet(*xls, 2);
  ASSERT_FALSE(xls->IsWorksheet(2));
  EXPECT_EQ(xls->GetSheetZoom(), 150);
  int r = 0, c = 0;
  xls->GetFrozenPanes(r, c);
  EXPECT_EQ(std::make_pair(r, c), std::make_pair(3, 2));
  EXPECT_EQ(U8(xls->GetPageHeader()), "&CChart");
  EXPECT_DOUBLE_EQ(xls->GetMargins().Left, 0.7480314960629921);

  xls->FreezePanes(1, 1);
  xls->GetFrozenPanes(r, c);
  EXPECT_EQ(std::make_pair(r, c), std::make_pair(1, 1));
  // An unfrozen split replaces the freeze; after the save the split reads (300, 200) and the
  // frozen panes (1, 1), meaning none.
  xls->SplitWindow(300, 200);
  xls->SetPageFooter(u"&P");
  TXlsMargins m = xls->GetMargins();
  m.Left = 1.25;
  m.Top = 0.5;
  xls->SetMargins(m);
  // A chart sheet has no columns, paper size setting or filter to read here, so these calls answer
  // fixed values instead of raising.
  EXPECT_EQ(xls->GetDefaultColWidth(), 10);
  EXPECT_EQ(xls->GetPrintPaperSize(), 0);
  EXPECT_EQ(xls->GetAutoFilterRange(), (TXlsCellRange{-1, -1, -1, -1}));
  // Rows and columns are not inserted or deleted there: nothing changes, nothing is invalidated.
  xls->SetInvalidateFormulas(false);
  xls->InsertAndCopyRows(1, 2, 5, 1, false);
  xls->InsertAndCopyCols(1, 2, 5, 1, false);
  xls->DeleteRows(1, 1);
  xls->DeleteCols(1, 1);
  // The flag was cleared before the four calls, so it would be set again if any of them had done
  // its work.
  EXPECT_FALSE(xls->GetInvalidateFormulas());
  // No links there: none counted, none added, an index raises.
  THyperLink link;
  link.Description = u"x";
  // Adding is quietly ignored, while asking for a link by index raises because there is none.
  xls->AddHyperLink({1, 1, 1, 1}, link);
  EXPECT_EQ(xls->HyperLinkCount(), 0);
  EXPECT_THROW(xls->GetHyperLink(1), rtl::Exception);

  auto again = Reopened(*xls);
  again->SetActiveSheet(2);
  ASSERT_FALSE(again->IsWorksheet(2));
  again->GetSplitWindow(r, c);
  EXPECT_EQ(std::make_pair(r, c), std::make_pair(300, 200));
  again->GetFrozenPanes(r, c);
  EXPECT_EQ(std::make_pair(r, c), std::make_pair(1, 1));
  EXPECT_EQ(U8(again->GetPageFooter()), "&P");
  EXPECT_DOUBLE_EQ(again->GetMargins().Left, 1.25);
  EXPECT_DOUBLE_EQ(again->GetMargins().Top, 0.5);
  EXPECT_DOUBLE_EQ(again->GetMargins().Right, 0.7480314960629921);
  // The first sheet is untouched.
  again->SetActiveSheet(1);
  EXPECT_EQ(again->GetSheetZoom(), 100);
  EXPECT_TRUE(again->GetPageFooter().empty());
}

// Workbooks whose second sheet is of each kind: a worksheet, the chart sheet Excel wrote in
// 44010-SingleChart.xls, and a worksheet whose BOF and BOUNDSHEET make it a macro sheet.
struct TSheetKindCase {
  // What names the case in failure messages, Make builds a fresh book, and Worksheet is the
  // expected answer of IsWorksheet for its second sheet.
  const char* What;
  std::function<std::unique_ptr<TXLSFile>()> Make;
  bool Worksheet;
};

std::unique_ptr<TXLSFile> BookWithAMacroSheet() {
  auto xls = NewBook(2);
  TWorkbook& wb = *xls->GetTWorkbook();
  std::vector<uint8_t> stream = wb.SaveWorkbookStream();
  int bofs = 0, sheets = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    // BOF records count from the globals, so the second sheet is number 2, while BOUNDSHEET
    // records count sheets alone, so there it is number 1. In BOUNDSHEET data the sheet type is
    // byte 5, after a 4-byte stream position and the visibility. The two places must agree on the
    // kind. Single bytes are overwritten, so the record offsets stay true.
    if (r.Id == RecordId::Bof && bofs++ == 2) stream[r.Offset + 6] = 0x40;
    if (r.Id == RecordId::BoundSheet && sheets++ == 1) stream[r.Offset + 4 + 5] = 0x01;
  }
  wb.LoadFromWorkbookStream(std::move(stream));
  return xls;
}

// The table holds functions rather than books, so the books are built inside the test and not
// while the program starts.
const TSheetKindCase kSheetKinds[] = {
    {"a worksheet", [] { return NewBook(2); }, true},
    {"a chart sheet",
     [] {
       auto xls = std::make_unique<TXLSFile>();
       xls->Connect();
       xls->OpenFile(rtl::Utf8ToUtf16(std::string(TESS_FIXTURES_DIR) +
                                      "/real/poi/test-data/spreadsheet/44010-SingleChart.xls"));
       return xls;
     },
     false},
    {"a macro sheet", BookWithAMacroSheet, false},
};

// The sheet's own records (not those of a substream kept inside it) in the workbook stream's n-th
// section (0: the globals).
std::vector<tess_test::BiffRecord> SectionRecords(const std::vector<uint8_t>& stream, int n) {
  std::vector<tess_test::BiffRecord> out;
  int section = -1, depth = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    // Depth counts the open substreams. A BOF at depth 0 starts a new section, and one further in,
    // such as a chart inside a worksheet, only raises the depth and keeps its records out. The
    // closing EOF is collected before the depth drops, so a section has both its BOF and its EOF.
    if (r.Id == RecordId::Bof && depth++ == 0) ++section;
    if (section == n && depth == 1) out.push_back(r);
    if (r.Id == RecordId::Eof) --depth;
  }
  return out;
}

// The result points into the given vector, which must outlive it; null means that no such record
// was found.
const tess_test::BiffRecord* FindIn(const std::vector<tess_test::BiffRecord>& records, uint16_t id) {
  for (const tess_test::BiffRecord& r : records)
    if (r.Id == id) return &r;
  return nullptr;
}

// Zoom, grid lines, headers, margins, header and footer and frozen panes are set on every sheet kind,
// written, and read back once the file is opened again.
TEST(XlsFile, WindowAndPageSettingsOfEverySheetKind) {
  for (const TSheetKindCase& c : kSheetKinds) {
    SCOPED_TRACE(c.What);
    auto xls = c.Make();
    ASSERT_EQ(xls->IsWorksheet(2), c.Worksheet);
    xls->SetActiveSheet(2);
    xls->SetSheetZoom(150);
    xls->SetShowGridLines(false);
    xls->SetShowGridHeaders(false);
    TXlsMargins m = xls->GetMargins();
    m.Left = 1.25;
    m.Top = 0.5;
    xls->SetMargins(m);
    xls->SetPageHeader(u"&CHead");
    xls->SetPageFooter(u"&P");
    xls->FreezePanes(4, 1);  // three rows

    // The frozen rows' pane starts at its split and at column 1 at least.
    const std::vector<uint8_t> stream = xls->GetTWorkbook()->SaveWorkbookStream();
    // Section 0 is the globals, so section 2 is the second sheet.
    const std::vector<tess_test::BiffRecord> records = SectionRecords(stream, 2);
    const tess_test::BiffRecord* pane = FindIn(records, RecordId::Pane);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->U16(0), 0);  // column split
    EXPECT_EQ(pane->U16(2), 3);  // row split
    EXPECT_EQ(pane->U16(4), 3);  // first visible row
    EXPECT_EQ(pane->U16(6), 1);  // first visible column
    EXPECT_EQ(pane->U16(8), 2);  // the bottom pane is active
    const tess_test::BiffRecord* scl = FindIn(records, RecordId::Scl);
    ASSERT_NE(scl, nullptr);
    // Zoom is stored as a fraction, so the ratio is checked and not the two numbers: 3/2 and
    // 150/100 are both right.
    EXPECT_EQ(scl->U16(0) * 100 / scl->U16(2), 150);

    auto again = Reopened(*xls);
    again->SetActiveSheet(2);
    EXPECT_EQ(again->IsWorksheet(2), c.Worksheet);
    EXPECT_EQ(again->GetSheetZoom(), 150);
    EXPECT_FALSE(again->GetShowGridLines());
    EXPECT_FALSE(again->GetShowGridHeaders());
    EXPECT_DOUBLE_EQ(again->GetMargins().Left, 1.25);
    EXPECT_DOUBLE_EQ(again->GetMargins().Top, 0.5);
    EXPECT_DOUBLE_EQ(again->GetMargins().Right, m.Right);
    EXPECT_EQ(U8(again->GetPageHeader()), "&CHead");
    EXPECT_EQ(U8(again->GetPageFooter()), "&P");
    int r = 0, col = 0;
    again->GetFrozenPanes(r, col);
    EXPECT_EQ(std::make_pair(r, col), std::make_pair(4, 1));
    // The first sheet keeps its own settings.
    again->SetActiveSheet(1);
    EXPECT_TRUE(again->GetShowGridLines());
    // The books come from different sources, so the first sheet's zoom is only required to differ
    // from the one set on the second.
    EXPECT_NE(again->GetSheetZoom(), 150);
  }
}

// A chart sheet copied through the file interface gives chart sheets with its settings and names of
// their own, also once saved and opened again.
TEST(XlsFile, ChartSheetsAreCopied) {
  auto xls = NewBook(2);
  xls->SetActiveSheet(2);
  xls->SetSheetZoom(150);
  xls->SetPageHeader(u"&CChart");
  MakeChartSheet(*xls, 2);
  // Sheet 2 is copied twice to the front. The copies become sheets 1 and 2 under the next free
  // names, Sheet3 and Sheet4; the worksheet moves to 3 and the original chart sheet to 4.
  xls->InsertAndCopySheets(2, 1, 2);
  ASSERT_EQ(xls->SheetCount(), 4);
  auto again = Reopened(*xls);
  ASSERT_EQ(again->SheetCount(), 4);
  EXPECT_TRUE(again->IsWorksheet(3));
  const std::pair<int, const char*> charts[] = {{1, "Sheet3"}, {2, "Sheet4"}, {4, "Sheet2"}};
  for (const auto& [sheet, name] : charts) {
    SCOPED_TRACE(sheet);
    EXPECT_FALSE(again->IsWorksheet(sheet));
    again->SetActiveSheet(sheet);
    EXPECT_EQ(U8(again->GetActiveSheetName()), name);
    EXPECT_EQ(again->GetSheetZoom(), 150);
    EXPECT_EQ(U8(again->GetPageHeader()), "&CChart");
  }
}

// Code names are read, set and kept unique over every sheet kind.
TEST(XlsFile, CodeNamesOfAChartSheet) {
  auto xls = NewBook(2);
  xls->SetActiveSheetCodeName(u"Main");
  MakeChartSheet(*xls, 2);
  xls->SetActiveSheet(2);
  // The sheet gets no code name from the change, so it reads as empty until one is set.
  EXPECT_TRUE(xls->GetActiveSheetCodeName().empty());
  EXPECT_THROW(xls->SetActiveSheetCodeName(u"Main"), rtl::Exception);
  xls->SetActiveSheetCodeName(u"Graph");
  EXPECT_EQ(U8(xls->GetActiveSheetCodeName()), "Graph");
  xls->SetActiveSheet(1);
  // Uniqueness is checked from both sides, worksheet against chart sheet and back, and a refused
  // name leaves the old one in place.
  EXPECT_THROW(xls->SetActiveSheetCodeName(u"Graph"), rtl::Exception);
  EXPECT_EQ(U8(xls->GetActiveSheetCodeName()), "Main");
  auto again = Reopened(*xls);
  again->SetActiveSheet(2);
  EXPECT_EQ(U8(again->GetActiveSheetCodeName()), "Graph");
  // A name that came from the file is replaced as well, not only one set in memory.
  again->SetActiveSheetCodeName(u"Graph2");
  EXPECT_EQ(U8(again->GetActiveSheetCodeName()), "Graph2");
}

// A store that hands out one workbook under any name and counts the requests.
class TOneBookStore : public TXlsBaseTemplateStore {
 public:
  explicit TOneBookStore(ByteArray bytes) : bytes_(std::move(bytes)) {}
  ByteArray GetStoredFile(const std::u16string& Name) override {
    // The name is noted exactly as asked for, which lets a test see both the path and the number
    // of requests.
    names.push_back(U8(Name));
    return bytes_;
  }
  bool IsUpToDate() override { return true; }
  void Refresh() override {}
  std::vector<std::string> names;

 private:
  ByteArray bytes_;
};

// The value in A1 is a mark that tells which source a book was opened from.
ByteArray BookWithValue(double value) {
  auto xls = NewBook();
  xls->SetCellValue(1, 1, rtl::Variant::FromDouble(value));
  TMemoryStream out;
  xls->Save(false, u"", nullptr, nullptr, &out);
  return out.Bytes();
}

// Through an adapter with a store a file comes from the store even when the disk has one of that name;
// without the store, relative names are looked for in the adapter's folder, and a file without an
// adapter opens the name as given.
TEST(XlsFile, AdapterOpensFromItsStoreOrItsFolder) {
  const std::string dir = TempPath("adapter");
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/book.xls";
  {
    // The disk copy carries 1 and the store's copy 2. The output file is a temporary that closes
    // at the end of the statement, so the book is complete on disk before it is opened.
    const ByteArray disk = BookWithValue(1);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
  }
  // The adapter keeps a pointer to the store, so the store is declared first and outlives it.
  TOneBookStore store(BookWithValue(2));
  TXLSAdapter adapter;
  adapter.SetBasePathToOpen(rtl::Utf8ToUtf16(dir));
  adapter.SetTemplateStore(&store);
  auto fromStore = adapter.GetWorkbook();
  fromStore->Connect();
  fromStore->OpenFile(rtl::Utf8ToUtf16(path));
  EXPECT_DOUBLE_EQ(fromStore->GetCellValue(1, 1).AsDouble(), 2);
  // One request, with the full path unchanged: the base folder is not put in front of it.
  EXPECT_EQ(store.names, std::vector<std::string>{path});

  // After this the adapter no longer refers to the store and opens go to the disk, so the value
  // read below is 1.
  adapter.StoreRemoved(&store);
  EXPECT_EQ(adapter.TemplateStore(), nullptr);
  auto searched = adapter.GetWorkbook();
  searched->Connect();
  searched->OpenFileAndSearch(u"book.xls");
  EXPECT_DOUBLE_EQ(searched->GetCellValue(1, 1).AsDouble(), 1);
  EXPECT_THROW(searched->OpenFileAndSearch(u"missing.xls"), rtl::Exception);
  EXPECT_THROW(searched->OpenFile(u"book.xls"), std::exception);  // not searched: the working folder

  TXLSFile plain;
  plain.Connect();
  EXPECT_THROW(plain.OpenFileAndSearch(u"book.xls"), std::exception);
  plain.OpenFileAndSearch(rtl::Utf8ToUtf16(path));
  EXPECT_DOUBLE_EQ(plain.GetCellValue(1, 1).AsDouble(), 1);
}

// Saving into a stream asks for no file name, checks no file and calls neither callback; a new workbook
// carries the template's document property streams unchanged.
TEST(XlsFile, SaveIntoAStreamKeepsThePropertyStreams) {
  const std::string path = TempPath("stream_only.xls");
  { std::ofstream(path) << "x"; }
  // Overwriting is off in this book and the path exists, so any check of the file would make the
  // save raise. The one-byte file must also keep its size.
  auto xls = NewBook();
  int calls = 0;
  TMemoryStream out;
  xls->Save(
      false, rtl::Utf8ToUtf16(path), [&](void*, int32_t, std::u16string&) { ++calls; },
      [&](void*, int32_t, TStream*&) { ++calls; }, &out);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(std::filesystem::file_size(path), 1u);

  const std::vector<uint8_t> tmpl(NewWorkbookTemplate().begin(), NewWorkbookTemplate().end());
  TMemoryStream tmplStream;
  tmplStream.Write(tmpl.data(), tmpl.size());
  tmplStream.SetPosition(0);
  out.SetPosition(0);
  // Both streams were rewound, so the containers are read from their first byte.
  TOle2File saved(&out), original(&tmplStream);
  // The character with code 5 at the front is part of the names of these property streams.
  for (const char16_t* name : {u"\u0005SummaryInformation", u"\u0005DocumentSummaryInformation"}) {
    auto read = [name](TOle2File& f) {
      // Length and ReadMem refer to the stream selected last, so the selection has to come first.
      f.SelectStream(name);
      std::vector<uint8_t> bytes(static_cast<size_t>(f.Length()));
      f.ReadMem(bytes.data(), static_cast<uint32_t>(bytes.size()));
      return bytes;
    };
    const std::vector<uint8_t> kept = read(saved);
    // Checking the size first keeps two empty reads from passing as equal.
    EXPECT_EQ(kept.size(), 4096u) << U8(name);
    EXPECT_EQ(kept, read(original)) << U8(name);
  }
}

// The message an open of the file ends with ("" when it opens).
std::string OpenMessage(const std::string& path, int64_t limit) {
  TXLSFile xls;
  xls.Connect();
  // The limit has to be set before the open. A limit of 0 leaves the decision to the limit of the
  // whole program.
  xls.LoadMemoryLimit = limit;
  try {
    // Only the library's own exceptions become a message; any other kind goes on and fails the
    // test.
    xls.OpenFile(rtl::Utf8ToUtf16(path));
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "";
}

// A container whose sector numbers lead past the file says the file is damaged, as the other engine
// does, not that a range check failed.
TEST(XlsFile, ADamagedContainerSaysTheFileIsDamaged) {
  struct Case {
    const char* what;
    uint32_t link;  // the FAT entry of the workbook stream's third sector
  };
  for (const Case& c : {Case{"a sector past the file", 0x00F00000u}, Case{"a special number", 0xFFFFFFFCu}}) {
    SCOPED_TRACE(c.what);
    // 6000 bytes are enough for the stream to lie in ordinary sectors, chained through the FAT;
    // streams under 4096 bytes go into the mini stream, where this entry would not be used.
    cfbtest::Built b = cfbtest::Build({{u"Workbook", cfbtest::Pattern(6000)}});
    cfbtest::Put32(b.Data, b.FatEntryPos(b.FirstSector[0] + 2), c.link);
    const std::string path = TempPath("damaged.xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.Data.data()), static_cast<std::streamsize>(b.Data.size()));
    EXPECT_EQ(OpenMessage(path, 0), "Error reading Excel records. File invalid");
  }
}

// An open may take the memory its limit gives (its own, else the program's): a workbook of 200,000
// cells in half a megabyte is refused naming the file and the limit, and opens without that limit.
TEST(XlsFile, AnOpenPastItsMemoryLimitIsRefused) {
  auto xls = NewBook(1);
  for (int row = 1; row <= 1000; ++row)
    for (int col = 1; col <= 200; ++col) xls->SetCellValue(row, col, rtl::Variant::FromDouble(row + col));
  // 1000 rows of 200 cells make the 200,000 cells, written to disk because the message must name
  // the file.
  const std::string path = TempPath("many_cells.xls");
  xls->Save(false, rtl::Utf8ToUtf16(path), nullptr);
  const std::string refusal = "The file \"" + path +
                              "\" is too large to open: reading it would take more than the 1 MB of memory "
                              "this computer can give it.";
  // 512 << 10 is half a megabyte, which the message rounds up to 1 MB.
  EXPECT_EQ(OpenMessage(path, 512 << 10), refusal);
  rtl::SetLoadMemoryLimit(512 << 10);
  EXPECT_EQ(OpenMessage(path, 0), refusal);
  // The program's limit is shared by every later open, so it goes back to 0 here. The last check
  // then shows that the file itself was fine and the limit alone had stopped it.
  rtl::SetLoadMemoryLimit(0);
  EXPECT_EQ(OpenMessage(path, 0), "");
}

}  // namespace
}  // namespace xls_compact
