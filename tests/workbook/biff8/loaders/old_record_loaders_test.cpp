// Whole Excel 2-4 worksheets and Excel 5/95 workbooks, built record by record, opened through the file
// object: recognition, the record table, code pages, notes, embedded charts and broken records.
#include "workbook/biff8/loaders/old_record_loaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/compound_file_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/workbook/biff8/loaders/old_stream_builder.h"
#include "tests/workbook/drawingml/test_graphics.h"
#include "workbook/biff8/loaders/pxl_record_loader.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/note_record.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_directory.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;
using namespace oldtest;

namespace {

TSingleFormulaValue Value(const TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
  return v.IsFormula() ? v.AsFormula().Result : v.ToFormulaValue();
}

std::u16string FormulaText(const TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
  return v.IsFormula() ? v.AsFormula().Text : u"";
}

std::u16string NoteText(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  TNoteRecord* note = TXlsFileInternals::GetSheet(xls, sheet).Notes.GetNote(row, col);
  return note ? note->GetText().Text() : u"(none)";
}

TEST(OldRecordLoaders, Recognition) {
  struct Case {
    Bytes bytes;
    bool accepted;
    int32_t version;
  };
  const Case cases[] = {
      {{0x09, 0x00, 0x04, 0x00, 0x02, 0x00, 0x10}, false, 0},                        // under 8 bytes
      {{0x09, 0x00, 0x04, 0x00, 0x02, 0x00, 0x10, 0x00}, true, 2},                   // BIFF2
      {{0x09, 0x02, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0, 0}, true, 3},             // BIFF3
      {{0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0, 0}, true, 4},             // BIFF4
      {{0x09, 0x08, 0x08, 0x00, 0x00, 0x05, 0x10, 0x00, 0, 0, 0, 0}, true, 0x0500},  // Excel 5 worksheet
      {{0x09, 0x00, 0x05, 0x00, 0x02, 0x00, 0x10, 0x00, 0}, false, 0},               // size 5
      {Bytes{0x09, 0x04, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
       0},                                                                 // 16
      {{0x09, 0x01, 0x04, 0x00, 0x02, 0x00, 0x10, 0x00}, false, 0},        // id 0x0109
      {{0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0}, false, 0},  // Excel 4 workbook
      {{0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x20, 0x00, 0, 0}, false, 0},  // chart
      {{0x09, 0x02, 0x06, 0x00, 0x00, 0x00, 0x10}, false, 0},              // body missing
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    int32_t version = 0;
    EXPECT_EQ(TXls2_4RecordLoader::IsXls2_4Stream(cases[i].bytes.data(), cases[i].bytes.size(), &version),
              cases[i].accepted)
        << i;
    if (cases[i].accepted) {
      EXPECT_EQ(version, cases[i].version) << i;
    }
  }
}

// The file's name without folder and extension ("Sheet" for none), made valid by the sheet-name rules.
TEST(OldRecordLoaders, SheetNamedAfterTheFile) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"/data/Report.xls", u"Report"},
      {u"", u"Sheet"},
      {u"C:\\old\\a[1]b.xls", u"a_1_b"},
      {u"/x/.xls", u"Sheet"},
      {u"/x/abcdefghijklmnopqrstuvwxyz0123456789.xls", u"abcdefghijklmnopqrstuvwxyz01234"},
      {u"/x/a:b.c.xls", u"a.b.c"},
      {u"/x/'Q1'.xls", u"_Q1_"},
      {u"/x/'.xls", u"_"},
      {u"/x/tab\tstop.xls", u"tab_stop"},
  };
  for (const auto& [file, name] : cases)
    EXPECT_EQ(TSheetNameList::MakeValidSheetName(TXls2_4RecordLoader::SheetNameForFile(file)), name);
}

// A BIFF2 worksheet with the records of a small accounting export.
Bytes Biff2Sheet() {
  Stream s = Biff2To4Sheet(2);
  s.Rec(0x0042, Body().U16(1252));
  s.Rec(0x0031, Body().U16(200).U16(0x0001).Str8("Arial"));  // FONT, bold
  s.Rec(0x0045, Body().U16(10));                             // FONTCOLOR: red
  s.Rec(0x001E, Body().Str8("General"));
  s.Rec(0x001E, Body().Str8("0.00"));
  s.Rec(0x0043, Body().Raw({0, 0, 0x40, 0x00}));  // XF 0
  s.Rec(0x0043, Body().Raw({0, 0, 0x41, 0x78}));  // XF 1: format 1, four borders
  s.Rec(0x0024, Body().U8(0).U8(0).U16(0x1000));  // COLWIDTH A: 16 characters
  s.Rec(0x0008, Body().U16(1).U16(0).U16(3).U16(600).U16(0).U8(0).U16(0).U8(0));
  s.Rec(0x0002, Cell2(0, 0).U16(21));          // A1 INTEGER 21
  s.Rec(0x0003, Cell2(0, 1, 1).F64(2.5));      // B1 NUMBER, XF 1
  s.Rec(0x0004, Cell2(1, 0).Str8("caf\xE9"));  // A2 LABEL in 1252
  s.Rec(0x0005, Cell2(1, 1).U8(1).U8(0));      // B2 TRUE
  s.Rec(0x0005, Cell2(1, 2).U8(0x07).U8(1));   // C2 #DIV/0!
  // C1 = A1*2 (cached 42)
  s.Rec(0x0006, Cell2(0, 2).F64(42).U8(0).U8(8).Raw({0x44, 0x00, 0xC0, 0x00, 0x1E, 0x02, 0x00, 0x05}));
  // D1 = "x" & "y" with its text result in a STRING record
  s.Rec(0x0006, Cell2(0, 3)
                    .Raw({0, 0, 0, 0, 0, 0, 0xFF, 0xFF})
                    .U8(0)
                    .U8(7)
                    .Raw({0x17, 0x01, 'x', 0x17, 0x01, 'y', 0x08}));
  s.Rec(0x0007, Body().Str8("xy"));
  // A note on A1 over two records (total length 7).
  s.Rec(0x001C, Body().U16(0).U16(0).U16(7).Raw({'a', 'b', 'c'}));
  s.Rec(0x001C, Body().U16(0xFFFF).U16(0).U16(4).Raw({'d', 'e', 'f', 'g'}));
  s.Rec(0x000A, Body());
  return s.b;
}

TEST(OldRecordLoaders, Biff2WorksheetOpens) {
  TXlsFile xls;
  xls.OpenBytes(Biff2Sheet());
  EXPECT_STREQ(xls.FormatName(), "xls2");
  EXPECT_EQ(xls.SheetCount(), 1);
  EXPECT_EQ(xls.GetSheetName(1), u"Sheet");
  EXPECT_EQ(Value(xls, 1, 1, 1).AsNumber(), 21);
  EXPECT_EQ(Value(xls, 1, 1, 2).AsNumber(), 2.5);
  EXPECT_EQ(Value(xls, 1, 2, 1).AsString(), u"caf\u00E9");
  EXPECT_TRUE(Value(xls, 1, 2, 2).AsBoolean());
  EXPECT_TRUE(Value(xls, 1, 2, 3).IsError());
  EXPECT_EQ(Value(xls, 1, 1, 3).AsNumber(), 42);
  EXPECT_EQ(FormulaText(xls, 1, 1, 3), u"=A1*2");
  EXPECT_EQ(Value(xls, 1, 1, 4).AsString(), u"xy");
  EXPECT_EQ(FormulaText(xls, 1, 1, 4), u"=\"x\"&\"y\"");
  // The engine's XF of a BIFF2 cell is the file's + 2; B1 shows its format "0.00".
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 2), u"2.50");
  const TWbFormat b1 = xls.GetFormat(xls.GetCellFormatOnSheet(1, 1, 2));
  EXPECT_NE(b1.Borders.Right.Style, 0);
  EXPECT_EQ(xls.GetRowHeight(2), 600);
  // The two pieces of the note are one comment on A1; nothing at row 65536.
  EXPECT_EQ(NoteText(xls, 1, 0, 0), u"abcdefg");
  EXPECT_EQ(NoteText(xls, 1, 0xFFFF, 0), u"(none)");
}

// COLUMNDEFAULT gives columns the cell format the file's cells of that XF get, keeping a width a
// COLWIDTH gave; a short one is left out and the sheet opens.
TEST(OldRecordLoaders, ColumnDefaultFormatsColumns) {
  auto sheet = [](const Body& columnDefault) {
    Stream s = Biff2To4Sheet(2);
    s.Rec(0x0043, Body().Raw({0, 0, 0x40, 0x00}));  // XF 0
    s.Rec(0x0043, Body().Raw({0, 0, 0x41, 0x78}));  // XF 1
    s.Rec(0x0024, Body().U8(2).U8(2).U16(0x1000));  // COLWIDTH C: 16 characters
    s.Rec(0x0020, columnDefault);
    s.Rec(0x0002, Cell2(0, 0).U16(1));
    s.Rec(0x0003, Cell2(0, 1, 1).F64(2.5));  // B1 of XF 1
    s.Rec(0x000A, Body());
    return s.b;
  };
  TXlsFile xls;
  // Columns B to D (last + 1 = 4): B and C XF 1, D none.
  xls.OpenBytes(sheet(Body().U16(1).U16(4).Raw({0x01, 0, 0, 0x01, 0, 0, 0x00, 0, 0})));
  xls.SetActiveSheet(1);
  const int32_t xf1 = xls.GetCellFormatOnSheet(1, 1, 2);
  EXPECT_EQ(xls.GetColFormat(2), xf1);
  EXPECT_EQ(xls.GetColFormat(3), xf1);
  EXPECT_NE(xls.GetColFormat(4), xf1);
  EXPECT_NE(xls.GetColFormat(1), xf1);
  EXPECT_EQ(xls.GetColWidth(3), 0x1000);
  EXPECT_EQ(xls.GetColWidth(2), xls.GetColWidth(5));  // the default width
  TXlsFile shortOne;
  shortOne.OpenBytes(sheet(Body().U16(1).U16(40).Raw({0x01, 0, 0})));
  shortOne.SetActiveSheet(1);
  EXPECT_EQ(Value(shortOne, 1, 1, 1).AsNumber(), 1);
  EXPECT_NE(shortOne.GetColFormat(2), shortOne.GetCellFormatOnSheet(1, 1, 2));
}

// GCW marks the columns that take the sheet's standard width: the column entries read before it whose
// first column it marks lose their width-set-by-the-user bit, so they show the default width.
TEST(OldRecordLoaders, GcwGivesColumnsTheStandardWidth) {
  auto gcw = [](std::initializer_list<int> columns, size_t size = 34) {
    Body b;
    b.U16(32);
    Bytes bits(32, 0);
    for (int c : columns) bits[static_cast<size_t>(c / 8)] |= static_cast<uint8_t>(1 << (c % 8));
    b.Raw(bits);
    b.b.resize(size, 0);
    return b;
  };
  auto colinfo = [](int first, int last, int width) {
    return Body()
        .U16(static_cast<uint16_t>(first))
        .U16(static_cast<uint16_t>(last))
        .U16(static_cast<uint16_t>(width))
        .U16(0)
        .U16(0)
        .U16(0);
  };
  struct TCase {
    const char* what;
    bool gcwFirst;
    size_t gcwSize;
    int32_t widthC, widthD;  // columns C and D, both 2340 wide in their entries
  };
  const TCase cases[] = {
      {"GCW after the entries marks C", false, 34, 2925, 2340},
      {"a GCW of another size counts for nothing", false, 33, 2340, 2340},
      {"entries after the GCW keep their widths", true, 34, 2340, 2340},
  };
  for (int version : {4, 5}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " BIFF" + std::to_string(version));
      Stream s;
      if (version == 5)
        s.Rec(0x0809, Body().U16(0x0500).U16(0x0010).U16(0).U16(0));
      else
        s = Biff2To4Sheet(version);
      s.Rec(0x0055, Body().U16(10));  // DEFCOLWIDTH: 10 characters (2925)
      if (c.gcwFirst) s.Rec(0x00AB, gcw({2}, c.gcwSize));
      s.Rec(0x007D, colinfo(2, 2, 2340));
      s.Rec(0x007D, colinfo(3, 3, 2340));
      if (!c.gcwFirst) s.Rec(0x00AB, gcw({2}, c.gcwSize));
      s.Rec(0x000A, Body());
      TXlsFile xls;
      xls.OpenBytes(s.b);
      xls.SetActiveSheet(1);
      EXPECT_EQ(xls.GetColWidth(3), c.widthC);
      EXPECT_EQ(xls.GetColWidth(4), c.widthD);
      EXPECT_EQ(xls.GetColOptions(4) & 2, 2);
    }
  }
}

// An Excel 95 file whose GCW marks columns K onward: their entries read as standard-width columns,
// the narrower ones before K keep the widths the user set.
TEST(OldRecordLoaders, GcwOfARealExcel95File) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) + "/real/calamine/tests/ptgexp-truncated-operand.xls");
  xls.SetActiveSheet(1);
  for (int32_t col = 1; col <= 10; ++col) EXPECT_EQ(xls.GetColOptions(col) & 2, 2) << col;
  for (int32_t col : {11, 30, 44, 45, 200}) EXPECT_EQ(xls.GetColOptions(col) & 2, 0) << col;
  EXPECT_EQ(xls.GetColWidth(1), 6144);
  EXPECT_EQ(xls.GetColWidth(11), 2340);
}

TEST(OldRecordLoaders, SheetOfAFileStreamIsNamedAfterTheFile) {
  const tess_test::TTempDir temp("tess_old_sheet_name");
  const std::filesystem::path path = temp / "Quarter 3.xls";
  {
    const Bytes b = Biff2Sheet();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  TXlsFile xls;
  xls.Open(path.string());
  EXPECT_EQ(xls.GetSheetName(1), u"Quarter 3");
  // A name a sheet cannot have is made valid.
  const std::pair<std::string, std::u16string> renamed[] = {{"Q3: east.xls", u"Q3. east"},
                                                            {"'draft'.xls", u"_draft_"}};
  for (const auto& [file, name] : renamed) {
    std::filesystem::copy_file(path, temp / file);
    TXlsFile other;
    other.Open((temp / file).string());
    EXPECT_EQ(other.GetSheetName(1), name) << file;
  }
}

TEST(OldRecordLoaders, FontColourOnlyRightAfterTheFont) {
  // FONTCOLOR after FONT2 after FONT still colours that font; after any other record it does nothing.
  for (bool between : {false, true}) {
    Stream s = Biff2To4Sheet(2);
    s.Rec(0x0031, Body().U16(200).U16(0).Str8("Arial"));
    s.Rec(0x0031, Body().U16(200).U16(0).Str8("Arial"));
    s.Rec(0x0031, Body().U16(200).U16(0).Str8("Arial"));
    s.Rec(0x0031, Body().U16(240).U16(0).Str8("Courier"));
    s.Rec(0x0032, Body().U16(0));
    if (between) s.Rec(0x001E, Body().Str8("General"));
    s.Rec(0x0045, Body().U16(10));
    s.Rec(0x0043, Body().Raw({0, 0, 0, 0}));
    s.Rec(0x0043, Body().Raw({3, 0, 0, 0}));
    s.Rec(0x0003, Cell2(0, 0, 1).F64(1));
    s.Rec(0x000A, Body());
    TXlsFile xls;
    xls.OpenBytes(s.b);
    const TWbFormat f = xls.GetFormat(xls.GetCellFormatOnSheet(1, 1, 1));
    EXPECT_EQ(f.Font.Name, u"Courier");
    // BIFF colour 10 is the third palette entry.
    EXPECT_EQ(f.Font.Color.ColorType() == TColorType::Indexed && f.Font.Color.Index() == 3, !between)
        << between;
  }
}

TEST(OldRecordLoaders, Biff3SheetWithAnEmbeddedChartOpens) {
  Stream s = Biff2To4Sheet(3);
  s.Rec(0x0203, Body().U16(0).U16(0).U16(0).F64(1));
  s.Rec(0x005D, Body().U32(1).U16(5).U16(0).Raw(Bytes(20, 0)));  // OBJ of a chart
  s.Rec(0x0209, Body().U16(0).U16(0x0020).U16(0));               // the chart's own substream
  s.Rec(0x0409, Body().U16(0).U16(0x0020).U16(0));               // nested, of another version
  s.Rec(0x0203, Body().U16(9).U16(9).U16(0).F64(99));            // inside the chart: not a cell of the sheet
  s.Rec(0x000A, Body());
  s.Rec(0x000A, Body());
  s.Rec(0x0203, Body().U16(1).U16(0).U16(0).F64(2));
  s.Rec(0x000A, Body());
  TXlsFile xls;
  xls.OpenBytes(s.b);
  EXPECT_STREQ(xls.FormatName(), "xls3");
  EXPECT_EQ(Value(xls, 1, 1, 1).AsNumber(), 1);
  EXPECT_EQ(Value(xls, 1, 2, 1).AsNumber(), 2);
  EXPECT_TRUE(Value(xls, 1, 10, 10).IsEmpty());
}

TEST(OldRecordLoaders, PlainStreamWithAnExcel5BofHasExcel5Layouts) {
  // FORMULA 0x0006 in its Excel 5 layout: XF word, 8-byte result, options, 4 reserved bytes, size word.
  Stream s;
  s.Rec(0x0809, Body().U16(0x0500).U16(0x0010).U16(0).U16(0));
  s.Rec(0x0203, Body().U16(0).U16(0).U16(0).F64(4));
  s.Rec(0x0006, Body().U16(0).U16(1).U16(0).F64(8).U16(0).U32(0).U16(4).Raw({0x44, 0x00, 0xC0, 0x00}));
  s.Rec(0x0204, Body().U16(1).U16(0).U16(0).Str16("five"));
  s.Rec(0x000A, Body());
  TXlsFile xls;
  xls.OpenBytes(s.b);
  EXPECT_STREQ(xls.FormatName(), "xls5");
  EXPECT_EQ(Value(xls, 1, 1, 2).AsNumber(), 8);
  EXPECT_EQ(FormulaText(xls, 1, 1, 2), u"=A1");
  EXPECT_EQ(Value(xls, 1, 2, 1).AsString(), u"five");
}

TEST(OldRecordLoaders, FormulaThatCannotBeReadKeepsItsValue) {
  Stream s = Biff2To4Sheet(4);
  // Token 0x18 has no meaning in these formats.
  s.Rec(0x0406, Body().U16(0).U16(0).U16(0).F64(7).U16(0).U16(2).Raw({0x18, 0x01}));
  s.Rec(0x0406, Body().U16(1).U16(0).U16(0).Raw({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}).U16(0).U16(1).Raw({0x18}));
  s.Rec(0x0207, Body().Str16("kept"));
  s.Rec(0x0203, Body().U16(2).U16(0).U16(0).F64(3));
  s.Rec(0x000A, Body());
  TXlsFile xls;
  xls.OpenBytes(s.b);
  EXPECT_EQ(Value(xls, 1, 1, 1).AsNumber(), 7);
  EXPECT_EQ(Value(xls, 1, 2, 1).AsString(), u"kept");
  EXPECT_EQ(Value(xls, 1, 3, 1).AsNumber(), 3);
}

TEST(OldRecordLoaders, CodePages) {
  struct Case {
    uint16_t codePage;
    uint8_t byte;
    char16_t text;
  };
  const Case cases[] = {{1252, 0xE9, u'\u00E9'},
                        {0x8001, 0xE9, u'\u00E9'},
                        {0x8000, 0x8E, u'\u00E9'},
                        {1251, 0xC0, u'\u0410'},
                        {1250, 0x8A, u'\u0160'}};
  for (const Case& c : cases) {
    Stream s = Biff2To4Sheet(3);
    s.Rec(0x0042, Body().U16(c.codePage));
    s.Rec(0x0204, Body().U16(0).U16(0).U16(0).U16(1).U8(c.byte));
    s.Rec(0x000A, Body());
    TXlsFile xls;
    xls.OpenBytes(s.b);
    EXPECT_EQ(Value(xls, 1, 1, 1).AsString(), std::u16string(1, c.text)) << c.codePage;
  }
}

TEST(OldRecordLoaders, BrokenAndEncryptedStreams) {
  {
    // Ends without EOF: the sheet still ends.
    Stream s = Biff2To4Sheet(2);
    s.Rec(0x0003, Cell2(0, 0).F64(5));
    TXlsFile xls;
    xls.OpenBytes(s.b);
    EXPECT_EQ(Value(xls, 1, 1, 1).AsNumber(), 5);
  }
  {
    // A record whose body passes the end of the stream.
    Stream s = Biff2To4Sheet(2);
    s.b.insert(s.b.end(), {0x03, 0x00, 0x20, 0x00, 0x00});
    TXlsFile xls;
    EXPECT_THROW(xls.OpenBytes(s.b), EVadiDazException);
  }
  {
    // Short cell records.
    Stream s = Biff2To4Sheet(2);
    s.Rec(0x0004, Body().U16(0).U16(0).U8(0).U8(0).U8(0).U8(9).Raw({'a'}));
    TXlsFile xls;
    EXPECT_THROW(xls.OpenBytes(s.b), EVadiDazException);
  }
  {
    Stream s = Biff2To4Sheet(4);
    s.Rec(0x002F, Body().U16(0).U16(0));
    TXlsFile xls;
    try {
      xls.OpenBytes(s.b);
      FAIL();
    } catch (const EVadiDazException& e) {
      EXPECT_NE(std::string(e.what()).find("encryption"), std::string::npos) << e.what();
    }
  }
}

// An Excel 5/95 workbook: globals, then two worksheets; sheet1Extra goes before the first sheet's EOF,
// globalsExtra after the globals' names.
Bytes Biff5Book(const Bytes& sheet1Extra = {}, const Bytes& globalsExtra = {}) {
  Stream g;
  g.Rec(0x0809, Body().U16(0x0500).U16(0x0005).U16(0).U16(0));
  g.Rec(0x0042, Body().U16(1251));
  g.Rec(0x001C, Body().U16(0).U16(0).U16(1).Raw({'x'}));  // a note outside the sheets: dropped
  for (int i = 0; i < 4; ++i)
    g.Rec(0x0031, Body().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(204).U8(0).Str8("Arial"));
  g.Rec(0x0031,
        Body().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(128).U8(0).Str8("MS Gothic"));
  Bytes xf(16, 0);
  xf[4] = 0xF5;
  xf[5] = 0xFF;
  for (int i = 0; i < 16; ++i) g.Rec(0x00E0, xf);
  xf[4] = 0x01;
  xf[5] = 0x00;
  g.Rec(0x00E0, xf);  // XF 16: font 0, charset 204
  xf[0] = 5;          // XF 17: font 5 (the fifth font record: index 4 is never used), charset 128
  g.Rec(0x00E0, xf);
  const size_t boundAt = g.b.size();
  g.Rec(0x0085, Body().U32(0).U16(0).Str8("\xCB\xE8\xF1\xF2"));  // "Лист" in 1251
  g.Rec(0x0085, Body().U32(0).U16(0).Str8("Sheet2"));
  // Print_Area of the first sheet: Лист!$A$1:$B$2.
  g.Rec(0x0018,
        Body().U16(0x0020).U8(0).U8(1).U16(21).U16(0).U16(1).U32(0).U8(6).Raw(
            {0x3B, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}));
  g.b.insert(g.b.end(), globalsExtra.begin(), globalsExtra.end());
  g.Rec(0x000A, Body());
  Stream s1;
  s1.Rec(0x0809, Body().U16(0x0500).U16(0x0010).U16(0).U16(0));
  s1.Rec(0x0204, Body().U16(0).U16(0).U16(16).Str16("\xCF\xF0\xE8\xE2\xE5\xF2"));  // "Привет"
  s1.Rec(0x0204, Body().U16(1).U16(0).U16(17).Str16("\x93\xfa\x96\x7b"));          // "日本" in 932
  // B1 = Sheet2!A1
  s1.Rec(0x0006, Body().U16(0).U16(1).U16(16).F64(5).U16(0).U32(0).U16(18).Raw(
                     {0x5A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x00}));
  s1.Rec(0x001C, Body().U16(2).U16(0).U16(3).Raw({'n', 'o', 't'}));
  s1.Rec(0x001C, Body().U16(0xFFFF).U16(0).U16(0));  // nothing left of it: no second comment
  s1.b.insert(s1.b.end(), sheet1Extra.begin(), sheet1Extra.end());
  s1.Rec(0x000A, Body());
  Stream s2;
  s2.Rec(0x0809, Body().U16(0x0500).U16(0x0010).U16(0).U16(0));
  s2.Rec(0x027E, Body().U16(0).U16(0).U16(16).U32((5u << 2) | 2));
  s2.Rec(0x001C, Body().U16(1).U16(1).U16(4).Raw({'n', 'o', 't', 'e'}));
  s2.Rec(0x000A, Body());
  Bytes book = g.b;
  const uint32_t first = static_cast<uint32_t>(book.size());
  book.insert(book.end(), s1.b.begin(), s1.b.end());
  const uint32_t second = static_cast<uint32_t>(book.size());
  book.insert(book.end(), s2.b.begin(), s2.b.end());
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) book[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put32(boundAt + 4, first);
  put32(boundAt + 4 + 11 + 4, second);
  return book;
}

TEST(OldRecordLoaders, Excel95Workbook) {
  TXlsFile xls;
  xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Book", Biff5Book()}}).Data);
  EXPECT_STREQ(xls.FormatName(), "xls5");
  ASSERT_EQ(xls.SheetCount(), 2);
  EXPECT_EQ(xls.GetSheetName(1), u"\u041B\u0438\u0441\u0442");
  EXPECT_EQ(Value(xls, 1, 1, 1).AsString(), u"\u041F\u0440\u0438\u0432\u0435\u0442");
  // The font of the cell's XF has character set 128: code page 932.
  EXPECT_EQ(Value(xls, 1, 2, 1).AsString(), u"\u65E5\u672C");
  EXPECT_EQ(FormulaText(xls, 1, 1, 2), u"=Sheet2!A1");
  EXPECT_EQ(Value(xls, 1, 1, 2).AsNumber(), 5);
  EXPECT_EQ(Value(xls, 2, 1, 1).AsNumber(), 5);
  EXPECT_EQ(NoteText(xls, 1, 2, 0), u"not");
  EXPECT_EQ(NoteText(xls, 2, 1, 1), u"note");
  EXPECT_EQ(NoteText(xls, 1, 0, 0), u"(none)");
}

// An Excel 5/95 name keeps its menu, description, help topic and status bar texts (in the file's code
// page), with or without a formula; a text the record cuts short is left out, not read past the end.
TEST(OldRecordLoaders, Excel95NameKeepsItsTexts) {
  struct TCase {
    const char* what;
    Bytes formula;
    Bytes tail;  // the texts after the formula
    std::array<std::u16string, 4> texts;
  };
  const Bytes area = {0x3B, 0xFF, 0xFF, 0, 0,    0,    0,    0,    0,    0,   0,
                      0,    0,    0,    0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01};
  const TCase cases[] = {
      {"no formula",
       {},
       {'M', 'T', 'a', 'x', ' ', 'r', 'a', 't', 'e', 'H', 'S', 't'},
       {u"M", u"Tax rate", u"H", u"St"}},
      {"with a formula",
       area,
       {'M', 'T', 'a', 'x', ' ', 'r', 'a', 't', 'e', 'H', 'S', 't'},
       {u"M", u"Tax rate", u"H", u"St"}},
      {"code page 1251",
       {},
       {'M', 0xCB, 0xE8, 0xF1, 0xF2, 0xE5, 0xEA, 0xE8, 0xE9, 'H', 'S', 't'},
       {u"M", u"\u041B\u0438\u0441\u0442\u0435\u043A\u0438\u0439", u"H", u"St"}},
      {"cut short", {}, {'M', 'T', 'a', 'x'}, {u"M", u"", u"", u""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Stream g;
    Body name;
    name.U16(0).U8(0).U8(4).U16(static_cast<uint16_t>(c.formula.size())).U16(0).U16(0);
    name.U8(1).U8(8).U8(1).U8(2).Raw({'R', 'a', 't', 'e'}).Raw(c.formula).Raw(c.tail);
    g.Rec(0x0018, name);
    TXlsFile xls;
    xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Book", Biff5Book({}, g.b)}}).Data);
    const TNameRecordList& names = TXlsFileInternals::Workbook(xls).Globals->Names;
    const TNameRecord* rate = nullptr;
    for (int32_t i = 0; i < names.Count(); ++i)
      if (names.GetItem(i)->Name == u"Rate") rate = names.GetItem(i);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->CustomMenu, c.texts[0]);
    EXPECT_EQ(rate->Description, c.texts[1]);
    EXPECT_EQ(rate->HelpTopic, c.texts[2]);
    EXPECT_EQ(rate->StatusBar, c.texts[3]);
  }
}

// The Excel 95 workbook above obfuscated with XOR: FILEPASS (key and verifier, the Excel 5 layout)
// after the first BOF, the sheets' stream positions moved by it, every later body encoded but those of
// BOF and the stream position of BOUNDSHEET.
Bytes ObfuscatedBook(const std::u16string& password) {
  const Bytes plain = Biff5Book();
  std::unique_ptr<TXorEncryption> engine = TXorEncryption::Create(password);
  const size_t bofSize = 4 + static_cast<size_t>(plain[2] | (plain[3] << 8));
  Bytes out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(bofSize));
  Stream filePass;
  filePass.Rec(0x002F, Body().U16(engine->Key).U16(engine->Verifier));
  out.insert(out.end(), filePass.b.begin(), filePass.b.end());
  for (size_t at = bofSize; at + 4 <= plain.size();) {
    const uint16_t id = static_cast<uint16_t>(plain[at] | (plain[at + 1] << 8));
    const size_t n = static_cast<size_t>(plain[at + 2] | (plain[at + 3] << 8));
    const size_t body = out.size() + 4;
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
               plain.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += 4 + n;
    size_t clear = 0;
    if (id == 0x0809) clear = n;
    if (id == 0x0085) {
      uint32_t position =
          out[body] | (out[body + 1] << 8) | (out[body + 2] << 16) | (uint32_t(out[body + 3]) << 24);
      position += static_cast<uint32_t>(filePass.b.size());
      for (int k = 0; k < 4; ++k)
        out[body + static_cast<size_t>(k)] = static_cast<uint8_t>(position >> (8 * k));
      clear = 4;
    }
    if (n > clear)
      engine->EncodeInPlace(out.data() + body + clear, static_cast<int64_t>(body + clear),
                            static_cast<int32_t>(n - clear), static_cast<int32_t>(n));
  }
  return cfbtest::BuildCompoundFile({{u"Book", out}}).Data;
}

// An Excel 95 workbook obfuscated with XOR opens with its password, as a BIFF8 one does; one made under
// the default password opens without asking; a wrong password is error 52.
TEST(OldRecordLoaders, Excel95WorkbookObfuscatedWithXor) {
  struct TCase {
    std::u16string made, given;
    int32_t error;
  };
  const TCase cases[] = {
      {u"password", u"password", 0},
      {u"", u"", 0},
      {u"123456789012345", u"123456789012345", 0},
      {u"p\u00E4\u00DFw\u00F6rt", u"p\u00E4\u00DFw\u00F6rt", 0},
      {u"password", u"Password", 52},
      {u"password", u"", 52},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.made.begin(), c.made.end()));
    TXlsFile xls;
    xls.Protection.OpenPassword = c.given;
    try {
      xls.OpenBytes(ObfuscatedBook(c.made));
      EXPECT_EQ(c.error, 0);
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), c.error);
      continue;
    }
    EXPECT_STREQ(xls.FormatName(), "xls5");
    ASSERT_EQ(xls.SheetCount(), 2);
    EXPECT_EQ(xls.GetSheetName(1), u"\u041B\u0438\u0441\u0442");
    EXPECT_EQ(Value(xls, 1, 1, 1).AsString(), u"\u041F\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(FormulaText(xls, 1, 1, 2), u"=Sheet2!A1");
    EXPECT_EQ(Value(xls, 2, 1, 1).AsNumber(), 5);
  }
}

// A 4 x 4 24-bit bitmap of known pixels, as the sheet's picture: OBJ (type 8, C2:E6, name "Pic"), then
// IMDATA (cf 9) whose data runs on over two CONTINUE records.
TEST(OldRecordLoaders, Excel95PictureReachesTheSheetAsAPng) {
  RegisterGraphicsFactory(std::make_shared<tess_test::TTestGraphicsFactory>());
  Body obj;
  obj.U32(0).U16(8).U16(1).U16(0x0006).U16(2).U16(0).U16(1).U16(0).U16(4).U16(0).U16(5).U16(0);
  obj.b.resize(60, 0);
  obj.b[30] = 1;
  obj.Str8("Pic");
  Bytes dib = {40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0};
  dib.resize(40, 0);
  for (int i = 0; i < 16; ++i) {
    dib.push_back(static_cast<uint8_t>(i * 10));  // blue
    dib.push_back(0x80);
    dib.push_back(static_cast<uint8_t>(255 - i));
  }
  Bytes im = Body().U16(9).U16(1).U32(static_cast<uint32_t>(dib.size())).b;
  im.insert(im.end(), dib.begin(), dib.begin() + 30);
  Stream extra;
  extra.Rec(0x005D, obj);
  extra.Rec(0x007F, im);
  extra.Rec(0x003C, Bytes(dib.begin() + 30, dib.begin() + 60));
  extra.Rec(0x003C, Bytes(dib.begin() + 60, dib.end()));
  TXlsFile xls;
  xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Book", Biff5Book(extra.b)}}).Data);
  RegisterGraphicsFactory(nullptr);
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetImageCount(), 1);
  int32_t type = -1;
  std::vector<uint8_t> bytes;
  xls.GetImageData(1, u"", type, bytes);
  EXPECT_EQ(type, static_cast<int32_t>(TXlsImgType::Png));
  tess_test::TTestGraphicsFactory decoder;
  TReadOnlyMemoryStream png(bytes.data(), bytes.size());
  const std::unique_ptr<TUIImage> image = decoder.DecodeImage(png);
  ASSERT_NE(image, nullptr);
  const auto& pixels = dynamic_cast<const tess_test::TTestImage&>(*image).Pixels();
  ASSERT_EQ(pixels.size(), 16u);
  // Bottom-up rows: the first four stored pixels are the last row.
  for (int i = 0; i < 16; ++i) {
    const int x = i % 4, y = 3 - i / 4;
    const uint32_t want = 0xFF000000u | (uint32_t(255 - i) << 16) | (0x80u << 8) | uint32_t(i * 10);
    EXPECT_EQ(pixels[static_cast<size_t>(y * 4 + x)], want) << i;
  }
  const IImageProperties p = xls.GetImageProperties(1);
  // The interface counts cells from 1: row 2, column C.
  EXPECT_EQ(p->Anchor.Row1, 2);
  EXPECT_EQ(p->Anchor.Col1, 3);
  EXPECT_EQ(p->ShapeName, u"Pic");
}

// The OBJ (a picture named Pic over C2:E6) and IMDATA (a 1 by 1 bitmap) records of an Excel 5/95
// picture linked to the cells of its formula: the formula's length word, four bytes, the BIFF5 tokens.
Bytes LinkedPicture(const Bytes& formula) {
  Body obj;
  obj.U32(0).U16(8).U16(1).U16(0x0006).U16(2).U16(0).U16(1).U16(0).U16(4).U16(0).U16(5).U16(0);
  obj.b.resize(60, 0);
  obj.b[30] = 1;
  obj.b[50] = formula[0];  // a picture formula follows
  obj.Str8("Pic");
  obj.b.insert(obj.b.end(), formula.begin(), formula.end());
  Bytes dib = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  dib.resize(40, 0);
  dib.insert(dib.end(), {10, 20, 30, 0});
  Bytes im = Body().U16(9).U16(1).U32(static_cast<uint32_t>(dib.size())).b;
  im.insert(im.end(), dib.begin(), dib.end());
  Stream extra;
  extra.Rec(0x005D, obj);
  extra.Rec(0x007F, im);
  return extra.b;
}

// The same bitmap picture linked to the cells B3 of its sheet: its OBJ carries the picture formula
// after its name; a link to another sheet (Sheet2!$B$3, a 3-D reference) is kept too, its reference
// taking its place among the workbook's sheet references like those of the cell formulas.
TEST(OldRecordLoaders, Excel95PictureKeepsTheCellsItShows) {
  // A BIFF5 reference: row 2 with both relative flags clear, column 1; then the 3-D form of this
  // book, sheets 1 to 1.
  const Bytes local = {4, 0, 0, 0, 0, 0, 0x44, 2, 0, 1};
  const Bytes other = {18, 0, 0, 0, 0, 0, 0x5A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1};
  for (const Bytes& formula : {local, other}) {
    SCOPED_TRACE(formula.size());
    RegisterGraphicsFactory(std::make_shared<tess_test::TTestGraphicsFactory>());
    std::vector<std::u16string> traced;
    SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { traced.push_back(info.Message); },
                         nullptr);
    TXlsFile xls;
    xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Book", Biff5Book(LinkedPicture(formula))}}).Data);
    SetErrorTraceHandler(nullptr, nullptr);
    RegisterGraphicsFactory(nullptr);
    xls.SetActiveSheet(1);
    ASSERT_EQ(xls.GetImageCount(), 1);
    ISheetDrawing* drawing = TXlsFileInternals::Workbook(xls).Sheet(0).DrawingObjects.get();
    ASSERT_NE(drawing, nullptr);
    // The picture, then the box of the sheet's note on C3.
    ASSERT_EQ(drawing->ObjectCount(), 2);
    EXPECT_TRUE(drawing->Object(0)->IsLinkedToRange());
    EXPECT_FALSE(drawing->Object(1)->IsLinkedToRange());
    EXPECT_EQ(xls.GetImageProperties(1)->ShapeName, u"Pic");
    for (const std::u16string& m : traced) EXPECT_EQ(m.find(u"cells a picture shows"), std::u16string::npos);
  }
}

// An Excel 5/95 name whose formula is an array constant (Gnumeric's g5_names.xls: Arr = {1}), with its
// menu, description, help and status texts after the constant: the texts start past the constant.
TEST(OldRecordLoaders, Excel95NameTextsFollowItsArrayConstant) {
  const std::string path = std::string(OLD_XLS_FIXTURES) + "/g5_names.xls";
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(file.data(), file.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  ASSERT_TRUE(ole->TrySelectStream(u"Book", true));
  Bytes book = ole->ReadBytes(ole->GetLength());
  // The NAME record of Arr gets the four texts' lengths and the texts themselves.
  bool found = false;
  for (size_t at = 0; at + 4 <= book.size();) {
    const uint16_t id = static_cast<uint16_t>(book[at] | (book[at + 1] << 8));
    const size_t size = static_cast<size_t>(book[at + 2] | (book[at + 3] << 8));
    if (id == 0x0018 && size > 17 && book[at + 4 + 14] == 'A' && book[at + 4 + 15] == 'r') {
      const std::string texts = "MenuDescriptionHelpTopicStatus";
      for (size_t k = 0; k < 4; ++k)
        book[at + 4 + 10 + k] = static_cast<uint8_t>(std::string("\x04\x0B\x09\x06")[k]);
      book.insert(book.begin() + static_cast<std::ptrdiff_t>(at + 4 + size), texts.begin(), texts.end());
      const size_t grown = size + texts.size();
      book[at + 2] = static_cast<uint8_t>(grown);
      book[at + 3] = static_cast<uint8_t>(grown >> 8);
      found = true;
      break;
    }
    at += 4 + size;
  }
  ASSERT_TRUE(found);
  TXlsFile xls;
  xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Book", book}}).Data);
  ASSERT_GE(xls.GetNamedRangeCount(), 1);
  const TXlsNamedRange range = xls.GetNamedRange(1);
  EXPECT_EQ(range.Name, u"Arr");
  EXPECT_EQ(range.RangeFormula, u"={1}");
  const TNameRecord* name = TXlsFileInternals::Workbook(xls).Globals->Names.GetItem(0);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->CustomMenu, u"Menu");
  EXPECT_EQ(name->Description, u"Description");
  EXPECT_EQ(name->HelpTopic, u"HelpTopic");
  EXPECT_EQ(name->StatusBar, u"Status");
}

// Excel 3 and 4 keep pictures as Excel 5 does: an OBJ of type 8 (C2:E6) and its IMDATA (cf 9). They have
// no names; the byte at 59 names the defined name that links the picture (1-based, 0 for none).
TEST(OldRecordLoaders, Excel3And4PicturesReachTheSheet) {
  for (int version : {3, 4}) {
    for (uint8_t name : {0, 1, 7}) {
      SCOPED_TRACE(std::to_string(version) + " name " + std::to_string(name));
      RegisterGraphicsFactory(std::make_shared<tess_test::TTestGraphicsFactory>());
      Stream s = Biff2To4Sheet(version);
      // NAME (Excel 3 and 4 layout): options, a reserved byte, key, name length, formula size, name.
      s.Rec(0x0218, Body().U8(0).U8(0).U8(0).U8(4).U16(0).Raw({'P', 'i', 'c', 's'}));
      Body obj;
      obj.U32(0).U16(8).U16(1).U16(0x0006).U16(2).U16(0).U16(1).U16(0).U16(4).U16(0).U16(5).U16(0);
      obj.b.resize(60, 0);
      obj.b[59] = name;
      Bytes dib = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
      dib.resize(40, 0);
      dib.insert(dib.end(), {10, 20, 30, 0});
      Bytes im = Body().U16(9).U16(1).U32(static_cast<uint32_t>(dib.size())).b;
      im.insert(im.end(), dib.begin(), dib.end());
      s.Rec(0x005D, obj);
      s.Rec(0x007F, im);
      s.Rec(0x000A, Body());
      TXlsFile xls;
      xls.OpenBytes(s.b);
      RegisterGraphicsFactory(nullptr);
      xls.SetActiveSheet(1);
      ASSERT_EQ(xls.GetImageCount(), 1);
      int32_t type = -1;
      std::vector<uint8_t> bytes;
      xls.GetImageData(1, u"", type, bytes);
      EXPECT_EQ(type, static_cast<int32_t>(TXlsImgType::Png));
      EXPECT_FALSE(bytes.empty());
      const IImageProperties p = xls.GetImageProperties(1);
      EXPECT_EQ(p->Anchor.Row1, 2);
      EXPECT_EQ(p->Anchor.Col1, 3);
      EXPECT_EQ(p->Anchor.Row2, 6);
      EXPECT_EQ(p->ShapeName, u"");
      // Only a name the workbook has links the picture.
      EXPECT_EQ(TXlsFileInternals::Workbook(xls).Sheet(0).DrawingObjects->Object(0)->IsLinkedToRange(),
                name == 1);
    }
  }
}

// A compound file without a "Workbook" stream is read from its "Book" stream: as BIFF8 records when
// the stream starts with a BIFF8 globals BOF, as an Excel 5/95 book otherwise; a "Book" stream too
// short for either, or no such stream, is refused.
TEST(OldRecordLoaders, BookStreamReadByItsHead) {
  const std::string path = std::string(TESS_FIXTURES_DIR) + "/biff8/autofilter.xls";
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(file.data(), file.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  ASSERT_TRUE(ole->TrySelectStream(u"Workbook", true));
  const Bytes biff8 = ole->ReadBytes(ole->GetLength());
  struct TCase {
    const char16_t* Stream;
    Bytes Data;
    const char* Format;  // nullptr: refused
    TXlsAdapterError Error;
  };
  const TCase cases[] = {
      {u"Book", biff8, "xls8", {}},
      {u"Book", Biff5Book(), "xls5", {}},
      {u"Book", Bytes{0x09, 0x08, 0x10, 0x00}, nullptr, TXlsAdapterError::UnsupportedFileFormat},
      {u"Other", Biff5Book(), nullptr, TXlsAdapterError::UnsupportedFileFormat},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format ? c.Format : "refused");
    TXlsFile xls;
    const Bytes compound = cfbtest::BuildCompoundFile({{c.Stream, c.Data}}).Data;
    if (!c.Format) {
      try {
        xls.OpenBytes(compound);
        ADD_FAILURE() << "opened";
      } catch (const EVadiDazXlsAdapterException& e) {
        EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(c.Error));
      }
      EXPECT_THROW(xls.OpenBytes(compound, TFileFormats::Xls), EVadiDazXlsAdapterException);
      continue;
    }
    xls.OpenBytes(compound);
    EXPECT_STREQ(xls.FormatName(), c.Format);
    EXPECT_GE(xls.SheetCount(), 1);
  }
}

// The bodies of the records of one id in a converted BIFF8 stream's substream (0: the globals, 1: the
// first sheet, ...).
std::vector<Bytes> ConvertedRecords(const Bytes& stream, int substream, uint16_t id) {
  std::vector<Bytes> found;
  int at = -1;
  for (size_t i = 0; i + 4 <= stream.size();) {
    const uint16_t rid = static_cast<uint16_t>(stream[i] | (stream[i + 1] << 8));
    const size_t size = static_cast<size_t>(stream[i + 2] | (stream[i + 3] << 8));
    if (i + 4 + size > stream.size()) break;
    if (rid == 0x0809) ++at;
    if (at == substream && rid == id)
      found.emplace_back(stream.begin() + i + 4, stream.begin() + i + 4 + size);
    i += 4 + size;
  }
  return found;
}

// The records of the old formats with their own layouts, each as the BIFF8 record the new stream gets:
// BIFF2 cells carry their XF in three attribute bytes (the engine's XF is the file's + 2, XF 63 the
// IXFE record's), page breaks gain the range they cover, the what-if tables their options, and the
// array formulas and names of each layout their BIFF8 header.
TEST(OldRecordLoaders, OldLayoutsBecomeTheirBiff8Records) {
  struct TCase {
    const char* what;
    int version;
    Bytes records;  // the old records after the worksheet BOF
    int substream;  // where the BIFF8 record goes: 0 the globals, 1 the sheet
    uint16_t id;
    std::vector<Bytes> bodies;  // every record of that id there
  };
  auto records = [](std::initializer_list<std::pair<uint16_t, Bytes>> list) {
    Stream s;
    for (const auto& [id, body] : list) s.Rec(id, body);
    return s.b;
  };
  const Bytes arrayResult = {1, 0, 2, 0, 3, 4, 1, 0, 0, 0, 0, 0, 3, 0, 0x1E, 5, 0};
  const TCase cases[] = {
      {"BIFF2 BLANK", 2, records({{0x0001, {1, 0, 2, 0, 5, 0, 0}}}), 1, 0x0201, {{1, 0, 2, 0, 7, 0}}},
      {"BIFF2 BLANK of XF 63",
       2,
       records({{0x0044, {42, 0}}, {0x0001, {0, 0, 0, 0, 63, 0, 0}}}),
       1,
       0x0201,
       {{0, 0, 0, 0, 44, 0}}},
      {"vertical page breaks",
       3,
       records({{0x001A, {2, 0, 3, 0, 7, 0}}}),
       1,
       0x001A,
       {{2, 0, 3, 0, 0, 0, 255, 255, 7, 0, 0, 0, 255, 255}}},  // rows 0-65535
      {"horizontal page breaks",
       4,
       records({{0x001B, {1, 0, 10, 0}}}),
       1,
       0x001B,
       {{1, 0, 10, 0, 0, 0, 255, 0}}},
      {"BIFF2 DEFAULTROWHEIGHT", 2, records({{0x0025, {0x2C, 0x81}}}), 1, 0x0225, {{0, 0, 0x2C, 0x01}}},
      {"BIFF2 TABLE",
       2,
       records({{0x0036, {1, 0, 3, 0, 2, 4, 1, 1, 5, 0, 2, 0}}}),
       1,
       0x0236,
       {{1, 0, 3, 0, 2, 4, 5, 0, 5, 0, 2, 0, 0, 0, 0, 0}}},
      {"BIFF2 TABLE of one input",
       2,
       records({{0x0036, {1, 0, 3, 0, 2, 4, 1, 0, 5, 0, 2, 0}}}),
       1,
       0x0236,
       {{1, 0, 3, 0, 2, 4, 1, 0, 5, 0, 2, 0, 0, 0, 0, 0}}},
      {"BIFF2 TABLE2",
       2,
       records({{0x0037, {1, 0, 3, 0, 2, 4, 0, 0, 5, 0, 2, 0, 6, 0, 1, 0}}}),
       1,
       0x0236,
       {{1, 0, 3, 0, 2, 4, 8, 0, 5, 0, 2, 0, 6, 0, 1, 0}}},
      {"BIFF2 ARRAY", 2, records({{0x0021, {1, 0, 2, 0, 3, 4, 1, 3, 0x1E, 5, 0}}}), 1, 0x0221, {arrayResult}},
      {"BIFF3 ARRAY",
       3,
       records({{0x0221, {1, 0, 2, 0, 3, 4, 1, 0, 3, 0, 0x1E, 5, 0}}}),
       1,
       0x0221,
       {arrayResult}},
      {"Excel 5 ARRAY",
       5,
       records({{0x0221, {1, 0, 2, 0, 3, 4, 1, 0, 0xAA, 0xBB, 0xCC, 0xDD, 3, 0, 0x1E, 5, 0}}}),
       1,
       0x0221,
       {arrayResult}},
      {"ARRAY that cannot be read",
       4,
       records({{0x0221, {1, 0, 2, 0, 3, 4, 1, 0, 1, 0, 0x18}}}),
       1,
       0x0221,
       {}},
      {"BIFF2 NAME of a command with a key",
       2,
       records({{0x0018, {2, 0, 0x4B, 3, 3, 'T', 'a', 'x', 0x1E, 5, 0}}}),
       0,
       0x0018,
       {{8, 0, 0x4B, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'T', 'a', 'x', 0x1E, 5, 0}}},
      {"BIFF2 built-in NAME of the sheet",
       2,
       records({{0x0018, {6, 1, 0x4B, 10, 0, 'P', 'r', 'i', 'n', 't', '_', 'A', 'r', 'e', 'a'}}}),
       0,
       0x0018,
       {{0x3A, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 6}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    if (c.version == 5)
      s.Rec(0x0809, Body().U16(0x0500).U16(0x0010).U16(0).U16(0));
    else
      s = Biff2To4Sheet(c.version);
    s.b.insert(s.b.end(), c.records.begin(), c.records.end());
    s.Rec(0x000A, Body());
    const TConvertedWorkbook w = TXls2_4RecordLoader::Load(s.b, u"S");
    EXPECT_EQ(ConvertedRecords(w.Stream, c.substream, c.id), c.bodies);
  }
}

TEST(OldRecordLoaders, BookStreamOfBiff8IsNotOld) {
  const Bytes biff8 = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
  EXPECT_FALSE(TXls95RecordLoader::IsBiff5BookStream(biff8.data(), biff8.size()));
  const Bytes biff5 = {0x09, 0x08, 0x08, 0x00, 0x00, 0x05, 0x05, 0x00};
  EXPECT_TRUE(TXls95RecordLoader::IsBiff5BookStream(biff5.data(), biff5.size()));
}

}  // namespace

namespace {

// A Pocket Excel workbook of version 2 (UTF-16 texts): globals, then the sheets in stream order.
Bytes PocketExcel(bool password) {
  Bytes b = {0x09, 0x0E, 0x01, 0x05, 0x00};
  if (password) {
    b.push_back(0x2F);
    b.insert(b.end(), 14, 0);
  }
  for (const char16_t* name : {u"First", u"Second"}) {
    const std::u16string n(name);
    b.insert(b.end(), {0x85, 0x00, static_cast<uint8_t>(n.size())});
    for (char16_t c : n) b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  }
  b.push_back(0x0A);
  for (uint8_t v : {1, 2}) {
    b.insert(b.end(), {0x09, 0x0E, 0x01, 0x10, 0x00});
    Body number = Body().U16(0).U8(0).U16(0).F64(v);
    b.push_back(0x03);
    b.insert(b.end(), number.b.begin(), number.b.end());
    b.push_back(0x0A);
  }
  return b;
}

TEST(PxlRecordLoader, SheetsInStreamOrder) {
  TXlsFile xls;
  xls.OpenBytes(PocketExcel(false), TFileFormats::Pxl);
  EXPECT_STREQ(xls.FormatName(), "pxl");
  ASSERT_EQ(xls.SheetCount(), 2);
  EXPECT_EQ(xls.GetSheetName(2), u"Second");
  EXPECT_EQ(Value(xls, 2, 1, 1).AsNumber(), 2);
  EXPECT_EQ(Value(xls, 1, 1, 1).AsNumber(), 1);
}

TEST(PxlRecordLoader, PasswordMessageNamesTheFile) {
  const tess_test::TTempDir temp("tess_pxl_password");
  const std::filesystem::path path = temp / "locked-book.pxl";
  {
    const Bytes b = PocketExcel(true);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  TXlsFile xls;
  try {
    xls.Open(path.string());
    ADD_FAILURE();
  } catch (const EVadiDazException& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("locked-book.pxl"), std::string::npos) << message;
    EXPECT_EQ(message.find("{0}"), std::string::npos) << message;
  }
}

TEST(PxlRecordLoader, UnknownIdsAndShortStreams) {
  Bytes b = PocketExcel(false);
  b.insert(b.begin() + 5, 0x77);
  TXlsFile xls;
  EXPECT_THROW(xls.OpenBytes(b, TFileFormats::Pxl), EVadiDazException);
  const Bytes whole = PocketExcel(false);
  const Bytes cut(whole.begin(), whole.begin() + 30);
  EXPECT_THROW(xls.OpenBytes(cut, TFileFormats::Pxl), EVadiDazException);
}

// The Pocket Excel records, each as the BIFF8 record the new stream gets: cells with the XF after the
// new stream's style XF, texts of 8-bit (version 1) or UTF-16 (version 2) characters, the sheet's
// selection, pane, default sizes, and the globals' country; the file's code page is dropped (the new
// stream's texts are unicode).
TEST(PxlRecordLoader, RecordsBecomeTheirBiff8Records) {
  struct TCase {
    const char* what;
    int version;
    Bytes globals, sheet;  // records after each BOF
    int substream;         // 0 the globals, 1 the sheet
    uint16_t id;
    std::vector<Bytes> bodies;
  };
  const TCase cases[] = {
      {"BLANK", 2, {}, {0x01, 3, 0, 2, 4, 0}, 1, 0x0201, {{3, 0, 2, 0, 5, 0}}},
      {"BOOLERR of a boolean", 1, {}, {0x05, 3, 0, 2, 4, 0, 1, 0}, 1, 0x0205, {{3, 0, 2, 0, 5, 0, 1, 0}}},
      {"BOOLERR of an error", 2, {}, {0x05, 3, 0, 2, 4, 0, 7, 1}, 1, 0x0205, {{3, 0, 2, 0, 5, 0, 7, 1}}},
      {"STRING of 8-bit characters", 1, {}, {0x07, 2, 9, 'o', 'k'}, 1, 0x0207, {{2, 0, 0, 'o', 'k'}}},
      {"STRING of UTF-16 characters", 2, {}, {0x07, 2, 0, 'o', 0, 'k', 0}, 1, 0x0207, {{2, 0, 0, 'o', 'k'}}},
      {"SELECTION",
       2,
       {},
       {0x1D, 1, 0, 2, 5, 0, 6, 7, 0, 8},
       1,
       0x001D,
       {{3, 7, 0, 8, 0, 0, 0, 1, 0, 1, 0, 5, 0, 2, 6}}},
      {"DEFAULTROWHEIGHT", 1, {}, {0x25, 1, 0, 0x2C, 1}, 1, 0x0225, {{2, 0, 0x2C, 1}}},
      {"DEFAULTROWHEIGHT of visible rows", 1, {}, {0x25, 2, 0, 0x2C, 1}, 1, 0x0225, {{0, 0, 0x2C, 1}}},
      {"PANE", 2, {}, {0x41, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 0x0041, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}}},
      {"DEFCOLWIDTH", 2, {}, {0x55, 0, 0, 0, 12, 0, 0}, 1, 0x0055, {{12, 0}}},
      {"COUNTRY", 2, {0x8C, 1, 0, 44, 0}, {}, 0, 0x008C, {{1, 0, 44, 0}}},
      {"CODEPAGE", 2, {0x42, 0xE4, 0x04}, {}, 0, 0x0042, {{0xB0, 0x04}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bof = c.version == 1 ? Bytes{0x09, 9, 0} : Bytes{0x09, 0x0E, 0x01};
    Bytes b = bof;
    b.insert(b.end(), {0x05, 0x00});
    b.insert(b.end(), c.globals.begin(), c.globals.end());
    b.push_back(0x0A);
    b.insert(b.end(), bof.begin(), bof.end());
    b.insert(b.end(), {0x10, 0x00});
    b.insert(b.end(), c.sheet.begin(), c.sheet.end());
    b.push_back(0x0A);
    const TConvertedWorkbook w = TPxlRecordLoader::Load(b, u"book.pxl");
    EXPECT_EQ(ConvertedRecords(w.Stream, c.substream, c.id), c.bodies);
  }
}

}  // namespace
