// The formulas of an .xls that LibreOffice wrote, read through a small test-only record walk (the
// workbook loader is built elsewhere): their binary tokens become the texts formulas.tsv expects,
// the cached results are those of LibreOffice's CSV, and parsing each text and writing it back
// gives the same text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/biff_records.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"

using namespace workbook;
using workbook::test::FakeWorkbook;

namespace {

const std::string kDir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/formulas/xls/";

// The body is copied out of the stream buffer, which is a local of ReadRecords and is gone once
// that returns.
struct Record {
  int32_t Id;
  std::vector<uint8_t> Data;
};

// Reads a little-endian 16-bit field. LoadLE takes a bare pointer and has no length to check, so
// the at() call before it turns a short record into std::out_of_range instead of a read past the
// vector.
uint16_t W(const std::vector<uint8_t>& d, size_t at) {
  (void)d.at(at + 1);  // past the end throws
  return rtl::LoadLE<uint16_t>(&d[at]);
}

// Selects the workbook stream inside the OLE2 container, reads it whole and splits it into
// records, kept in file order. The test depends on that order, because records are tied to each
// other by position.
std::vector<Record> ReadRecords(const std::string& path) {
  TFileReadStream file(path);
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(file);
  EXPECT_TRUE(ole->TrySelectWorkbookStream());
  const TBytes bytes = ole->ReadBytes(ole->GetLength());
  std::vector<Record> records;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(bytes))
    records.push_back({r.Id, std::vector<uint8_t>(r.Body.begin(), r.Body.end())});
  return records;
}

// The byte at "at" holds flags and the characters start one byte later. Bit 0 set means two bytes
// per character, clear means one, and count is in characters. For a sheet name the flags are at 7,
// so character 2 of a wide name is read at 7 + 1 + 4 = 12.
std::u16string ShortString(const std::vector<uint8_t>& d, size_t at, size_t count) {
  const bool wide = d.at(at) & 1;
  std::u16string s;
  for (size_t i = 0; i < count; ++i)
    s += wide ? static_cast<char16_t>(W(d, at + 1 + 2 * i)) : static_cast<char16_t>(d.at(at + 1 + i));
  return s;
}

// Row and Col are zero-based. The cell owns its tokens through a unique_ptr, so it can be moved
// into the list but not copied.
struct Cell {
  int32_t Row, Col;
  std::unique_ptr<TParsedTokenList> Tokens;
  std::string Cached;
};

// Gives the formula writer the array formulas, keyed by the first row and column of their range.
// ArrayFormula lends a pointer that stays owned by the map, and returns null for a cell where no
// array formula starts.
class Sheet : public IFormulaCells {
 public:
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TParsedTokenList>> Arrays;
  const TParsedTokenList* ArrayFormula(int32_t row, int32_t col) const override {
    auto it = Arrays.find({row, col});
    return it == Arrays.end() ? nullptr : it->second.get();
  }
  bool TableFormula(int32_t, int32_t, TTableInfo&) const override { return false; }
};

// Turns the eight result bytes at offset 6 of a FORMULA record into text. When their last two
// bytes are 0xFFFF the result is not a number: byte 6 then gives its kind and byte 8 the boolean
// or error code. The first W call also proves that the record has at least 14 bytes, which covers
// the unchecked accesses after it.
std::string Cached(const std::vector<uint8_t>& d, const std::string& stringResult) {
  if (W(d, 12) == 0xFFFF) {
    switch (d[6]) {
      case 0:
        return stringResult;
      case 1:
        return d[8] ? "1" : "0";
      case 2:
        return rtl::Utf16ToUtf8(ErrorCodeToText(d[8]));
      default:
        return "";
    }
  }
  double v;
  std::memcpy(&v, d.data() + 6, 8);
  std::ostringstream s;
  // Fifteen significant digits hide binary noise, so a stored 0.30000000000000004 prints as 0.3,
  // as it does in the CSV.
  s.precision(15);
  s << v;
  return s.str();
}

}  // namespace

TEST(XlsFormulas, LibreOfficeFileReadsAsTheListExpects) {
  std::vector<Record> records = ReadRecords(kDir + "formulas.xls");
  FakeWorkbook wb;
  wb.Sheets.clear();
  // Indexed by the order of the 0x1AE records, which is how the EXTERNSHEET entries refer to a
  // book.
  std::vector<bool> ownBook;
  Sheet sheet;
  std::vector<Cell> cells;
  int32_t sheetNumber = 0;
  TParsedTokenList* lastShared = nullptr;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<TParsedTokenList>> shared;

  // Globals first: sheets, books, EXTERNSHEET entries and names.
  for (const Record& r : records) {
    if (r.Id == 0x85) wb.Sheets.push_back(ShortString(r.Data, 7, r.Data[6]));
    // 0x0401 in place of a name length marks the entry that stands for this workbook itself.
    if (r.Id == 0x1AE) ownBook.push_back(W(r.Data, 2) == 0x0401);
    if (r.Id == 0x17) {
      const uint16_t count = W(r.Data, 0);
      for (uint16_t i = 0; i < count; ++i) {
        // A two-byte count comes first, then six bytes per entry (book, first sheet, last sheet),
        // so entry 1 starts at 2 + 6 = 8.
        const size_t at = 2 + 6 * i;
        const uint16_t book = W(r.Data, at), first = W(r.Data, at + 2), last = W(r.Data, at + 4);
        const bool own = book < ownBook.size() && ownBook[book];
        // Sheet indexes beyond the list, such as the special values for deleted sheets, give an
        // empty name instead of an access out of range.
        auto name = [&](uint16_t t) { return t < wb.Sheets.size() ? wb.Sheets[t] : std::u16string(); };
        wb.ExternSheets.push_back({own ? 0 : 1, name(first), name(last)});
        // Keeps ExternNames the same length as ExternSheets, so one index fits both.
        wb.ExternNames.emplace_back();
      }
    }
    if (r.Id == 0x18) {
      const uint16_t options = W(r.Data, 0);
      const size_t count = r.Data[3];
      std::u16string text = ShortString(r.Data, 14, count);
      // Option bit 0x20 marks a built-in name, whose single character is a code and not readable
      // text, so a fixed text takes its place.
      if ((options & 0x20) && text.size() == 1) text = u"_xlnm.builtin";
      wb.Names.push_back({text, W(r.Data, 8), false});
    }
  }

  // A second pass, because a formula may refer to names and sheets, and these must all be known
  // before its tokens are parsed.
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    // Each BOF record starts a substream. The globals make the counter 1, the first worksheet
    // makes it 2.
    if (r.Id == 0x809) ++sheetNumber;
    if (sheetNumber != 2 || r.Id != 0x06) continue;  // the first worksheet follows the globals' BOF
    Cell cell;
    cell.Row = W(r.Data, 0);
    cell.Col = W(r.Data, 2);
    TBiff8FormulaInput in;
    in.Data = r.Data.data();
    in.DataSize = r.Data.size();
    in.Start = 22;
    in.Length = W(r.Data, 20);
    in.Row = cell.Row;
    in.Col = cell.Col;
    cell.Tokens = ParseBiff8Formula(wb, in);
    ASSERT_NE(cell.Tokens, nullptr);
    std::string stringResult;
    // What follows the cell: its shared formula, its array formula, its string result.
    for (size_t j = i + 1; j < records.size() && j <= i + 3; ++j) {
      const Record& n = records[j];
      // A shared formula keeps its relative references as offsets, hence RelativeMode. It is
      // stored under the first row and column of its range, the pair textOf looks up.
      if (n.Id == 0x4BC) {
        TBiff8FormulaInput s;
        s.Data = n.Data.data();
        s.DataSize = n.Data.size();
        s.Start = 10;
        s.Length = W(n.Data, 8);
        s.RelativeMode = true;
        shared[{W(n.Data, 0), n.Data[4]}] = ParseBiff8Formula(wb, s);
      } else if (n.Id == 0x221) {
        TBiff8FormulaInput a;
        a.Data = n.Data.data();
        a.DataSize = n.Data.size();
        a.Start = 14;
        a.Length = W(n.Data, 12);
        sheet.Arrays[{W(n.Data, 0), n.Data[4]}] = ParseBiff8Formula(wb, a);
      } else if (n.Id == 0x207) {
        stringResult = rtl::Utf16ToUtf8(ShortString(n.Data, 2, W(n.Data, 0)));
      } else if (n.Id == 0x06) {
        // The next FORMULA record ends the search, so a cell can't pick up the string or array
        // that belongs to its successor.
        break;
      }
    }
    cell.Cached = Cached(r.Data, stringResult);
    cells.push_back(std::move(cell));
  }
  ASSERT_GT(cells.size(), 35u);
  (void)lastShared;

  // A lone exp token only points to another cell. If a shared formula is stored there, its tokens
  // are written relative to this cell; otherwise the token stays and the writer asks sheet for the
  // array formula. Both maps must be complete before this is called.
  auto textOf = [&](const Cell& c) {
    const TParsedTokenList* tokens = c.Tokens.get();
    if (tokens->IsSingleExpToken()) {
      auto* e = static_cast<TExp_Token*>(tokens->GetToken(0));
      auto it = shared.find({e->Row, e->Col});
      if (it != shared.end()) tokens = it->second.get();
    }
    return rtl::Utf16ToUtf8(TFormulaConvertInternalToText::FormulaToText(*tokens, c.Row, c.Col, &wb, &sheet));
  };

  // Filled-down cells read their own references; the array formula reads with its braces.
  std::map<std::pair<int32_t, int32_t>, std::string> byCell;
  for (const Cell& c : cells) byCell[{c.Row, c.Col}] = textOf(c);

  // Written back as BIFF8 bytes, every formula reads as it did; only tokens without a BIFF8 form here
  // (array constants, functions of later versions) refuse, and say which token.
  std::vector<std::string> refused;
  for (const Cell& c : cells) {
    std::vector<uint8_t> bytes;
    std::u16string failure;
    if (!EncodeBiff8Formula(*c.Tokens, bytes, &failure)) {
      refused.push_back(textOf(c) + " " + rtl::Utf16ToUtf8(failure));
      continue;
    }
    // The encoded bytes hold nothing but tokens, with no record fields before them, so Start is
    // left at its default.
    TBiff8FormulaInput in;
    in.Data = bytes.data();
    in.DataSize = bytes.size();
    in.Length = bytes.size();
    in.Row = c.Row;
    in.Col = c.Col;
    Cell again;
    again.Row = c.Row;
    again.Col = c.Col;
    again.Tokens = ParseBiff8Formula(wb, in);
    ASSERT_NE(again.Tokens, nullptr) << textOf(c);
    EXPECT_EQ(textOf(again), textOf(c));
  }
  // The list is compared whole and in cell order, so a further refusal fails the test just as a
  // missing one does.
  EXPECT_EQ(refused, (std::vector<std::string>{"=IFERROR(1/0,0) token 0x42", "=SUM({1,2;3,4}) token 0x60"}));
  // The keys are zero-based: (4, 5) is F5 and (0, 5) is F1.
  EXPECT_EQ(byCell[std::make_pair(4, 5)], "=C5*2");
  EXPECT_EQ(byCell[std::make_pair(0, 5)], "=C1*2");
  EXPECT_EQ(byCell[std::make_pair(0, 7)], "{=SUM(C1:C3*D1:D3)}");

  // The list, row by row from row 10, with LibreOffice's cached results (CSV column A).
  std::ifstream tsv(kDir + "formulas.tsv");
  std::ifstream csv(kDir + "formulas.csv");
  std::vector<std::string> csvLines;
  for (std::string l; std::getline(csv, l);) csvLines.push_back(l);
  std::string line;
  // Zero-based index of row 10. It serves both as the cell row and as the index into csvLines, and
  // it advances only for lines that hold a formula.
  int32_t row = 9;
  int checked = 0;
  while (std::getline(tsv, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
    SCOPED_TRACE(f[0]);
    const auto cell = byCell.find({row, 0});
    ASSERT_NE(cell, byCell.end());
    EXPECT_EQ(cell->second, f[2]);
    const Cell* c = nullptr;
    for (const Cell& x : cells)
      if (x.Row == row && x.Col == 0) c = &x;
    // The first CSV field, quotes removed.
    const std::string& csvLine = csvLines.at(static_cast<size_t>(row));
    std::string expectedValue;
    if (!csvLine.empty() && csvLine[0] == '"') {
      for (size_t k = 1; k < csvLine.size(); ++k) {
        // A doubled quote stands for one quote and a single one ends the field: "a""b",x gives
        // a"b.
        if (csvLine[k] == '"') {
          if (k + 1 < csvLine.size() && csvLine[k + 1] == '"') {
            expectedValue += '"';
            ++k;
            continue;
          }
          break;
        }
        expectedValue += csvLine[k];
      }
    } else {
      // Without a comma find returns npos, and substr then takes the whole line.
      expectedValue = csvLine.substr(0, csvLine.find(','));
    }
    // Cached writes booleans as 1 and 0, so the CSV words are brought to the same form.
    if (expectedValue == "TRUE" || expectedValue == "FALSE")
      expectedValue = expectedValue == "TRUE" ? "1" : "0";
    ASSERT_NE(c, nullptr);
    // The CSV shows exponents with three digits; those rows compare their numbers.
    if (expectedValue.find("E+0") != std::string::npos) {
      EXPECT_EQ(std::stod(c->Cached), std::stod(expectedValue));
    } else {
      EXPECT_EQ(c->Cached, expectedValue);
    }

    // Parsing the expected text and writing it back gives it again.
    auto converter = TFormulaConvertTextToInternal::Create(&wb, 1, rtl::Utf8ToUtf16(f[2]), true);
    converter->SetCellRowCol(row, 0);
    converter->Parse();
    std::unique_ptr<TParsedTokenList> again(converter->ExtractTokens());
    EXPECT_EQ(rtl::Utf16ToUtf8(TFormulaConvertInternalToText::FormulaToText(*again, row, 0, &wb, nullptr)),
              f[2]);
    ++row;
    ++checked;
  }
  // An unreadable list yields no lines and would skip the loop silently; this count makes that a
  // failure.
  EXPECT_GT(checked, 35);
}
