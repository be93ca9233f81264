// Delimited and fixed-width text read into a sheet, the text open, virtual mode, and delimited text
// written back (checked against Python's csv reader where it is installed).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

using tess_test::U8;

std::string TextDir() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/text/"; }

// Fields by 1-based (row, column).
using TFields = std::map<std::pair<int32_t, int32_t>, std::string>;

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

TFields ReadFields(const std::string& text) {
  TFields fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    fields[{std::stoi(line.substr(0, a)), std::stoi(line.substr(a + 1, b - a - 1))}] =
        Unescape(line.substr(b + 1));
  }
  return fields;
}

// Trailing empty fields of each row left out: a sheet does not tell "a" from "a,,".
TFields WithoutTrailingEmpty(const TFields& fields) {
  std::map<int32_t, int32_t> last;
  for (const auto& [pos, text] : fields)
    if (!text.empty()) last[pos.first] = std::max(last[pos.first], pos.second);
  TFields out;
  for (const auto& [pos, text] : fields)
    if (pos.second <= last[pos.first]) out[pos] = text;
  return out;
}

class TextImport : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
    xls.NewFile();
  }
  void Import(const std::u16string& text, char16_t delimiter = u',', const std::vector<int32_t>& kinds = {},
              int32_t firstCol = 1, bool formulas = false) {
    TStringTextReader reader(text);
    xls.ImportText(reader, 1, firstCol, delimiter, u'"', kinds, nullptr, formulas);
  }
  // "-" for a cell that does not exist; else the kind letter and the text shown.
  std::string Cell(int32_t row, int32_t col) {
    int32_t xf = -1;
    const TCellValue v = xls.GetCellValueWithXF(row, col, xf);
    if (!v.HasValue() && xf < 0) return "-";
    const char kind = v.IsString()    ? 's'
                      : v.IsNumber()  ? 'n'
                      : v.IsBoolean() ? 'b'
                      : v.IsFormula() ? 'f'
                                      : '?';
    return std::string(1, kind) + ":" + U8(xls.GetStringFromCellOnSheet(1, row, col));
  }
  TXlsFile xls;
};

TEST_F(TextImport, DelimitedLines) {
  struct Case {
    const char16_t* text;
    std::vector<int32_t> kinds;
    int32_t firstCol;
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::string>> cells;  // (row, col) -> Cell()
  };
  const std::vector<Case> cases = {
      // Quoted delimiters, an empty field left empty, a doubled quote.
      {u"a,\"b,c\",,\"d\"\"e\"",
       {},
       1,
       {{{1, 1}, "s:a"}, {{1, 2}, "s:b,c"}, {{1, 3}, "-"}, {{1, 4}, "s:d\"e"}}},
      // A quote inside an unquoted field is text.
      {u"x\"y,z", {}, 1, {{{1, 1}, "s:x\"y"}, {{1, 2}, "s:z"}}},
      // Characters after a closing quote join the quoted text.
      {u"\"ab\"c,d", {}, 1, {{{1, 1}, "s:abc"}, {{1, 2}, "s:d"}}},
      // A line end inside quotes stays in the field; the next line starts a row below.
      {u"\"l1\r\nl2\",q\r\nnext", {}, 1, {{{1, 1}, "s:l1\r\nl2"}, {{1, 2}, "s:q"}, {{2, 1}, "s:next"}}},
      // CR, LF and CR LF line ends; a blank line only moves the row.
      {u"1\r2\n3\r\n\r\n5",
       {},
       1,
       {{{1, 1}, "n:1"}, {{2, 1}, "n:2"}, {{3, 1}, "n:3"}, {{4, 1}, "-"}, {{5, 1}, "n:5"}}},
      // A quote that never closes takes the rest of the input.
      {u"a,\"open,\nrest", {}, 1, {{{1, 2}, "s:open,\nrest"}, {{2, 1}, "-"}}},
      // Text kind, skip kind, general past the list; from column 3.
      {u"007,skip,5", {1, 2}, 3, {{{1, 3}, "s:007"}, {{1, 4}, "-"}, {{1, 5}, "n:5"}}},
      // A delimiter at the end writes nothing more.
      {u"a,\n", {}, 1, {{{1, 1}, "s:a"}, {{1, 2}, "-"}, {{2, 1}, "-"}}},
  };
  for (const Case& c : cases) {
    xls.NewFile();
    Import(c.text, u',', c.kinds, c.firstCol);
    for (const auto& [pos, expected] : c.cells)
      EXPECT_EQ(Cell(pos.first, pos.second), expected)
          << U8(c.text) << " at " << pos.first << "," << pos.second;
  }
}

TEST_F(TextImport, FormulaLookingFieldsStayTextUnlessAsked) {
  Import(u"=1+1\t{=2}\t'x", u'\t');
  EXPECT_EQ(Cell(1, 1), "s:=1+1");
  EXPECT_EQ(Cell(1, 2), "s:{=2}");
  xls.NewFile();
  Import(u"=1+1", u'\t', {}, 1, true);
  EXPECT_EQ(Cell(1, 1).substr(0, 2), "f:");
}

TEST_F(TextImport, FixedWidth) {
  TStringTextReader reader(u"007skip5\r\nabcdefghij\nxy");
  xls.ImportTextFixedWidth(reader, 1, 3, {3, 4, 1}, {1, 2});
  // The skipped field takes no column.
  EXPECT_EQ(Cell(1, 3), "s:007");
  EXPECT_EQ(Cell(1, 4), "n:5");
  EXPECT_EQ(Cell(1, 5), "-");
  EXPECT_EQ(Cell(2, 3), "s:abc");
  EXPECT_EQ(Cell(2, 4), "s:h");
  // A short line gives what it has.
  EXPECT_EQ(Cell(3, 3), "s:xy");
  EXPECT_EQ(Cell(3, 4), "-");

  for (const std::vector<int32_t>& widths : {std::vector<int32_t>{3, 0}, std::vector<int32_t>{-2}}) {
    TStringTextReader again(u"abc");
    EXPECT_EQ(CoreErrorOf([&] { xls.ImportTextFixedWidth(again, 1, 1, widths); }), 5) << widths.back();
  }
}

TEST_F(TextImport, RowPastTheSheetStopsWithTheCellsBefore) {
  TStringTextReader reader(u"a\nb\nc");
  EXPECT_EQ(CoreErrorOf([&] { xls.ImportText(reader, 1048575, 1, u',', u'"'); }), 3);
  EXPECT_EQ(Cell(1048575, 1), "s:a");
  EXPECT_EQ(Cell(1048576, 1), "s:b");
}

TEST_F(TextImport, VirtualMode) {
  std::vector<std::string> seen;
  xls.VirtualMode = true;
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs& a) {
    seen.push_back(std::to_string(a.Cell.Row) + "," + std::to_string(a.Cell.Col) + "=" +
                   U8(a.Cell.Value.AsStringValue()));
    if (a.Cell.Col == 2) a.NextSheet.clear();
  };
  Import(u"a,b,c\nd");
  // Stopped after the cell whose handler cleared the next sheet; nothing was stored.
  EXPECT_EQ(seen, (std::vector<std::string>{"1,1=a", "1,2=b"}));
  EXPECT_EQ(Cell(1, 1), "-");

  seen.clear();
  xls.OnVirtualCellStartReading = [](TVirtualCellStartReadingEventArgs& a) { a.SheetToRead.clear(); };
  Import(u"a,b");
  EXPECT_TRUE(seen.empty());
}

TEST_F(TextImport, TextOpen) {
  int32_t ends = 0;
  xls.OnEndReading = [&] { ++ends; };
  xls.OpenBytes({}, TFileFormats::Text);
  EXPECT_EQ(xls.SheetCount(), 1);
  EXPECT_EQ(xls.GetRowCount(), 0);
  EXPECT_EQ(ends, 1);
  const std::string tabbed = "1\t\xe6\x97\xa5\n";
  xls.OpenBytes(std::vector<uint8_t>(tabbed.begin(), tabbed.end()), TFileFormats::Text);
  EXPECT_EQ(Cell(1, 1), "n:1");
  EXPECT_EQ(Cell(1, 2), "s:\xe6\x97\xa5");
  // UTF-16 with its byte-order mark.
  xls.OpenBytes({0xFF, 0xFE, 'q', 0, ',', 0, '2', 0}, TFileFormats::Text);
  EXPECT_EQ(Cell(1, 1), "s:q,2");
  EXPECT_EQ(CoreErrorOf([&] { xls.NewFile(0); }), 5);
}

TEST_F(TextImport, ExportQuotesWhatNeedsIt) {
  Import(u"a,\"b,c\",\"say \"\"hi\"\"\"\n\"l1\nl2\",,7");
  TStringTextWriter out;
  xls.ExportText(out, TXlsCellRange::CreateNull(), u',', true);
  EXPECT_EQ(U8(out.Text()), "a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"l1\nl2\",,7\r\n");
  // Hidden rows and columns are left out unless asked for.
  xls.SetRowHidden(1, true);
  xls.SetColHidden(2, true);
  TStringTextWriter visible;
  xls.ExportText(visible, TXlsCellRange::CreateNull(), u';', false, u"\n");
  EXPECT_EQ(U8(visible.Text()), "\"l1\nl2\";7\n");
}

// Fixed-width export: widths given, scaled from the sheet's column widths or taken from the texts;
// alignment, merged ranges, too-wide numbers and texts that run on over empty cells with the formats,
// plain cut texts without them.
TEST_F(TextImport, ExportFixedWidthPlacesEachText) {
  xls.NewFile(1);
  const auto aligned = [&](THWbAlignment a) {
    TWbFormat f = xls.GetFormat(0);
    f.HAlignment = a;
    return xls.AddFormat(f);
  };
  xls.SetCellValue(1, 1, TCellValue::FromString(u"Name"));
  xls.SetCellValue(1, 2, TCellValue::FromNumber(12.5));
  xls.SetCellValue(1, 3, TCellValue::FromBoolean(true));
  xls.SetCellValue(2, 1, TCellValue::FromString(u"A long text"));  // runs on over the empty B2
  xls.SetCellValue(2, 3, TCellValue::FromNumber(123456789));       // too wide for its right column
  xls.SetCellValue(3, 1, TCellValue::FromString(u"ab"), aligned(THWbAlignment::Center));
  xls.SetCellValue(3, 2, TCellValue::FromString(u"xyz1234"), aligned(THWbAlignment::Right));
  xls.SetCellValue(3, 3, TCellValue::FromString(u"c"), aligned(THWbAlignment::Right));
  xls.SetCellValue(4, 1, TCellValue::FromString(u"merged"));
  xls.MergeCells(4, 1, 4, 2);
  xls.SetCellValue(4, 3, TCellValue::FromString(u"end"));
  const auto run = [&](const std::vector<int32_t>& widths, double perUnit, bool formats) {
    TStringTextWriter out;
    xls.ExportTextFixedWidth(out, TXlsCellRange::Create(1, 1, 4, 3), widths, perUnit, true, formats, u"|\n");
    return U8(out.Text());
  };
  EXPECT_EQ(run({6, 5, 6}, 0, true),
            "Name   12.5 TRUE |\n"
            "A long text######|\n"
            "  ab  z1234     c|\n"
            "merged     end   |\n");
  EXPECT_EQ(run({6, 5, 6}, 0, false),
            "Name  12.5 TRUE  |\n"
            "A long     123456|\n"
            "ab    xyz12c     |\n"
            "merged     end   |\n");
  // Widths from the sheet: the first column holds 4 characters, the others in proportion.
  xls.SetColWidth(1, 2560);
  xls.SetColWidth(2, 1280);
  xls.SetColWidth(3, 5120);
  EXPECT_EQ(run({}, 4, false),
            "Name12TRUE    |\n"
            "A lo  12345678|\n"
            "ab  xyc       |\n"
            "merg  end     |\n");
  // Widths from the texts: each column as wide as its longest text.
  const std::string byText = run({}, 0, false);
  EXPECT_EQ(byText.substr(0, byText.find('\n')), "Name       12.5   TRUE     |");
  EXPECT_EQ(byText.size(), 4 * (11 + 7 + 9 + 2));
  // A hidden column is left out unless asked for; a negative width is refused.
  xls.SetColHidden(2, true);
  TStringTextWriter visible;
  xls.ExportTextFixedWidth(visible, TXlsCellRange::Create(1, 1, 1, 3), {6, 6}, 0, false, true, u"\n");
  EXPECT_EQ(U8(visible.Text()), "Name   TRUE \n");
  EXPECT_EQ(CoreErrorOf([&] {
              xls.ExportTextFixedWidth(visible, TXlsCellRange::CreateNull(), {3, -1}, 0, true, true);
            }),
            5);
}

// A byte-order mark is read with the detection on, and also without it when it is the given
// encoding's own; otherwise its bytes are data. Bytes the encoding cannot decode fail the open.
TEST_F(TextImport, ByteOrderMarksAndEncodings) {
  struct TCase {
    std::vector<uint8_t> bytes;
    std::optional<TTextEncoding> encoding;
    bool detect;
    std::u16string a1;
  };
  const TCase cases[] = {
      {{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}, TTextEncoding::Utf16LE(), false, u"ab"},
      {{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}, std::nullopt, true, u"ab"},
      {{0xFE, 0xFF, 0x00, 0x61, 0x00, 0x62}, TTextEncoding::Utf16BE(), false, u"ab"},
      {{0xEF, 0xBB, 0xBF, 0x61, 0x62}, TTextEncoding::FromCodePage(1252), false, u"\u00EF\u00BB\u00BFab"},
      {{0xEF, 0xBB, 0xBF, 0x61, 0x62}, TTextEncoding::FromCodePage(1252), true, u"ab"},
      {{0xEF, 0xBB, 0xBF, 0x61, 0x62}, std::nullopt, false, u"ab"},
      {{0x61, 0xE9, 0x62}, TTextEncoding::FromCodePage(1252), true, u"a\u00E9b"},
      {{0xFF, 0xFE, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00}, std::nullopt, true, u"a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.a1));
    TXlsFile::TTextOpenOptions options;
    options.Encoding = c.encoding;
    options.DetectEncodingFromBom = c.detect;
    xls.OpenText(c.bytes, options);
    EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), c.a1);
  }
  TXlsFile::TTextOpenOptions utf8;
  try {
    xls.OpenText({0x61, 0xFF, 0x62}, utf8);
    ADD_FAILURE() << "an invalid UTF-8 byte opened";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The file has invalid characters for the encoding used.");
  }
  EXPECT_FALSE(xls.IsOpen());
}

// The files the csv module wrote: with every column of text kind each cell is the field csv.reader
// gives; opened as text (general kind) numbers, percentages and booleans convert and "=1+1" stays
// text; the exported sheet read by csv.reader gives the same rows again.
TEST_F(TextImport, CsvModuleFiles) {
  const std::string python = "/usr/bin/python3";
  for (const char* name : {"crlf.csv", "lf.csv", "cr.csv", "bom.csv"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = rtl::ReadFileBytes(TextDir() + name);
    const std::vector<uint8_t> listing = rtl::ReadFileBytes(TextDir() + name + ".fields.txt");
    const TFields fields = ReadFields(std::string(listing.begin(), listing.end()));
    ASSERT_FALSE(fields.empty());

    TXlsFile::TTextOpenOptions asText;
    asText.Delimiter = u',';
    asText.ColumnFormats = {1, 1, 1, 1, 1};
    xls.OpenText(bytes, asText);
    int32_t lastRow = 0;
    for (const auto& [pos, text] : fields) {
      lastRow = std::max(lastRow, pos.first);
      const std::string shown = U8(xls.GetStringFromCellOnSheet(1, pos.first, pos.second));
      EXPECT_EQ(shown, text) << "row " << pos.first << " col " << pos.second;
    }
    EXPECT_EQ(xls.GetRowCount(), lastRow);

    // Back to text, read by the csv module.
    TStringTextWriter out;
    xls.ExportText(out, TXlsCellRange::CreateNull(), u',', true);
    const tess_test::TTempDir temp("tess-export");
    const std::string path = (temp / name).string();
    rtl::WriteFileAtomic(path, [&] {
      const std::string u8 = U8(out.Text());
      return std::vector<uint8_t>(u8.begin(), u8.end());
    }());
    if (std::filesystem::exists(python)) {
      const std::string script =
          "import csv,sys\n"
          "e=lambda "
          "f:f.replace('\\\\','\\\\\\\\').replace('\\t','\\\\t').replace('\\n','\\\\n').replace('\\r','\\\\r'"
          ")\n"
          "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
          "[print('%d\\t%d\\t%s'%(r,c,e(f))) for r,row in enumerate(rows,1) for c,f in enumerate(row,1)]\n";
      const std::string back = tess_test::RunAndRead(python + " -c " + tess_test::ShellQuote(script) + " " +
                                                     tess_test::ShellQuote(path));
      EXPECT_EQ(WithoutTrailingEmpty(ReadFields(back)), WithoutTrailingEmpty(fields));
    }

    // General kind: the conversions of a user's text, formula-looking text kept as text.
    TXlsFile::TTextOpenOptions general;
    general.Delimiter = u',';
    xls.OpenText(bytes, general);
    const int32_t data = std::string(name) == "cr.csv" ? 3 : 2;  // the CR file splits one field in two rows
    EXPECT_EQ(Cell(2, 2), "n:12.5");
    EXPECT_EQ(Cell(2, 3), "n:50%");
    EXPECT_EQ(Cell(2, 4), "b:TRUE");
    EXPECT_EQ(Cell(3, 3), "n:7.25%");
    EXPECT_EQ(Cell(4 + data - 2, 2), "n:1.00E+03");
    EXPECT_EQ(Cell(6 + data - 2, 1), "s:\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    EXPECT_EQ(Cell(6 + data - 2, 5), "s:=1+1");
    EXPECT_EQ(Cell(7 + data - 2, 5), "s:{1,2}");
  }
  if (!std::filesystem::exists(python)) TESS_SKIP_UNLESS_CI("python3 (csv module) for the export check");
}

// The open forms with text settings: by name (the delimiter, the first cell and the column kinds
// reach the import; the file's name is kept) and from a stream's position (the encoding and the
// byte-order-mark detection reach the decoder).
TEST_F(TextImport, OpenFormsCarryTheTextSettings) {
  const std::string path = TextDir() + "lf.csv";
  xls.OpenWithFormat(path, TFileFormats::Text, u',', 2, 3, {0, 2, 0, 0, 0});
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 2, 3), u"name");
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 2, 4), u"");
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 2, 5), u"share");
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"");
  EXPECT_EQ(xls.GetActiveFileName(), rtl::Utf8ToUtf16(path));
  // The tab default of the short form leaves the commas in the one field.
  xls.Open(path, TFileFormats::Text);
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"name,amount,share,flag,note");

  TBytes bytes = {'x', 'y', 'z'};
  const std::vector<uint8_t> bom = rtl::ReadFileBytes(TextDir() + "bom.csv");
  bytes.insert(bytes.end(), bom.begin(), bom.end());
  struct TCase {
    std::optional<TTextEncoding> encoding;
    bool detect;
    std::u16string a1;
  };
  for (const TCase& c : {TCase{std::nullopt, true, u"name"},
                         TCase{TTextEncoding::FromCodePage(1252), false, u"\u00EF\u00BB\u00BFname"}}) {
    SCOPED_TRACE(U8(c.a1));
    TMemoryStream stream(bytes);
    stream.SetPosition(3);
    xls.OpenFromStreamEx(stream, TFileFormats::Text, u',', 1, 1, {}, c.encoding, c.detect);
    EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), c.a1);
    EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 2), u"amount");
  }
  TMemoryStream stream(bytes);
  stream.SetPosition(3);
  xls.OpenFromStreamWithFormat(stream, TFileFormats::Text, u';', 1, 1, {});
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"name,amount,share,flag,note");
}

}  // namespace
}  // namespace workbook
