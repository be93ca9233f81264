// Cell records, rows, columns, windows and the string table cut short or past the sheet's columns,
// spliced into LibreOffice's extras.xls and opened through the file object: loading strictly ends
// with the reader's error or reads what it can, loading tolerantly an error-trace entry names the
// record, the sheet and the cell, and every other cell of the sheet and every other sheet is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/le_append.h"
#include "tests/workbook/foundations/trace_collector.h"
#include "tests/workbook/foundations/trace_separator.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_splicer.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
// The file's helpers stay in a namespace of their own: a batched build compiles this file with
// its neighbours, whose cases have the same short names.
namespace cut_cell_records {
namespace {

using trace_test::TTrace;
using trace_test::TTraceEntry;

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }
std::string Extras() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/extras.xls"; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Cut(const Bytes& body, size_t size) {
  return Bytes(body.begin(), body.begin() + static_cast<ptrdiff_t>(size));
}

Bytes NumberBody(uint16_t row, uint16_t col, double value) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u}) Put16(b, v);
  Bytes raw(8);
  std::memcpy(raw.data(), &value, 8);
  b.insert(b.end(), raw.begin(), raw.end());
  return b;
}

Bytes Number(uint16_t row, uint16_t col, double value) { return Record(0x0203, NumberBody(row, col, value)); }

// A FORMULA body on a 0-based cell with a number result and the tokens.
Bytes FormulaBody(uint16_t row, uint16_t col, double value, const Bytes& tokens) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u}) Put16(b, v);
  Bytes raw(8);
  std::memcpy(raw.data(), &value, 8);
  b.insert(b.end(), raw.begin(), raw.end());
  Put16(b, 0);
  Put32(b, 0);
  Put16(b, static_cast<uint32_t>(tokens.size()));
  b.insert(b.end(), tokens.begin(), tokens.end());
  return b;
}

// =1+2 as tokens.
const Bytes kOnePlusTwo = {0x1E, 1, 0, 0x1E, 2, 0, 0x03};

Bytes LabelSstBody(uint16_t row, uint16_t col, uint32_t entry) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u}) Put16(b, v);
  Put32(b, entry);
  return b;
}

// A MULRK body on a row from a first column, one integer RK entry a value, closed by its last column.
Bytes MulRkBody(uint16_t row, uint16_t first, const std::vector<int32_t>& values) {
  Bytes b;
  Put16(b, row);
  Put16(b, first);
  for (int32_t v : values) {
    Put16(b, 15);
    Put32(b, static_cast<uint32_t>(v) << 2 | 2u);
  }
  Put16(b, static_cast<uint32_t>(first + values.size() - 1));
  return b;
}

// An SST body of 8-bit strings, declaring `unique` strings.
Bytes SstBody(uint32_t unique, const std::vector<std::string>& strings) {
  Bytes b;
  Put32(b, unique);
  Put32(b, unique);
  for (const std::string& s : strings) {
    Put16(b, static_cast<uint32_t>(s.size()));
    b.push_back(0);
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

// A string of the table whose count says more characters than follow.
Bytes StringPastItsEnd(const std::string& present, uint16_t count) {
  Bytes b;
  Put16(b, count);
  b.push_back(0);
  b.insert(b.end(), present.begin(), present.end());
  return b;
}

// What a cell shows ("" when empty), 1-based.
std::string Shown(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  return U8(xls.GetStringFromCellOnSheet(sheet, row, col));
}

struct TCell {
  int32_t Row, Col;  // 1-based, on the first sheet
  const char* Shown;
};

struct TCase {
  const char* Name;
  int32_t StrictError;  // the xls error a strict load ends with; -1: it opens
  const char* Traced;   // the record the tolerant load's trace names
  const char* Named;    // what else the entry's message names (the cell); nullptr: nothing more
  std::vector<TCell> Cells;
  bool StringsKept = true;  // the first sheet's text cells and the second sheet's read as written
  // How the fixture is made from extras.xls.
  void (*Make)(TRecordSplicer&);
  Bytes Records;  // put before the first sheet's EOF when Make is null
};

std::vector<TCase> Cases() {
  // Every sheet case puts 3 in A49 before and 7 in A50 after its records: a load that went on reads
  // them.
  const auto sheet = [](const Bytes& records) { return Cat({Number(48, 0, 3), records, Number(49, 0, 7)}); };
  const Bytes formula = FormulaBody(60, 2, 3, kOnePlusTwo);
  Bytes text;
  Put16(text, 3);
  text.push_back(0);
  text.insert(text.end(), {'a', 'b', 'c'});
  // C61 and D61 share the array {=1+2}, whose first cell is C61.
  const Bytes exp = {0x01, 60, 0, 2, 0};
  Bytes array = {60, 0, 60, 0, 2, 3, 0, 0, 0, 0, 0, 0};
  Put16(array, static_cast<uint32_t>(kOnePlusTwo.size()));
  array.insert(array.end(), kOnePlusTwo.begin(), kOnePlusTwo.end());
  Bytes row(16, 0);
  row[0] = 60;
  row[4] = 4;
  row[6] = 0x2C;
  row[7] = 1;
  const Bytes colInfo = {2, 0, 3, 0, 0, 0x10, 15, 0, 0, 0, 0, 0};
  return {
      {"FORMULA cut inside its head",
       4,
       "FORMULA",
       "C61",
       {{61, 3, ""}},
       true,
       nullptr,
       sheet(Record(0x0006, Cut(formula, 21)))},
      {"FORMULA of the older id cut inside its head",
       4,
       "FORMULA",
       "C61",
       {{61, 3, ""}},
       true,
       nullptr,
       sheet(Record(0x0406, Cut(formula, 10)))},
      // Its STRING goes with the formula: no second entry for it.
      {"FORMULA cut short before its STRING",
       4,
       "FORMULA",
       "C61",
       {{61, 3, ""}, {61, 4, "9"}},
       true,
       nullptr,
       sheet(Cat({Record(0x0006, Cut(formula, 12)), Record(0x0207, text), Number(60, 3, 9)}))},
      {"FORMULA with two bytes",
       4,
       "FORMULA",
       nullptr,
       {},
       true,
       nullptr,
       sheet(Record(0x0006, Cut(formula, 2)))},
      // The formula keeps its cell and its cached value.
      {"ARRAY cut to 3 bytes",
       14,
       "ARRAY",
       "C61",
       {{61, 3, "3"}, {61, 4, "3"}},
       true,
       nullptr,
       sheet(Cat({Record(0x0006, FormulaBody(60, 2, 3, exp)), Record(0x0221, Cut(array, 3)),
                  Record(0x0006, FormulaBody(60, 3, 3, exp))}))},
      {"TABLE cut to 5 bytes",
       14,
       "TABLE",
       "C61",
       {{61, 3, "3"}},
       true,
       nullptr,
       sheet(Cat({Record(0x0006, FormulaBody(60, 2, 3, {0x02, 60, 0, 2, 0})), Record(0x0236, Bytes(5, 0))}))},
      {"SHRFMLA cut to 9 bytes",
       4,
       "SHRFMLA",
       "C61",
       {{61, 3, "3"}},
       true,
       nullptr,
       sheet(Cat({Record(0x0006, FormulaBody(60, 2, 3, exp)), Record(0x04BC, Bytes(9, 0))}))},
      {"LABELSST cut to 7 bytes",
       4,
       "LABELSST",
       "C61",
       {{61, 3, ""}},
       true,
       nullptr,
       sheet(Record(0x00FD, Cut(LabelSstBody(60, 2, 0), 7)))},
      {"LABELSST cut to 1 byte",
       4,
       "LABELSST",
       nullptr,
       {},
       true,
       nullptr,
       sheet(Record(0x00FD, Cut(LabelSstBody(60, 2, 0), 1)))},
      {"NUMBER cut to 9 bytes",
       4,
       "NUMBER",
       "C61",
       {{61, 3, ""}},
       true,
       nullptr,
       sheet(Record(0x0203, Cut(NumberBody(60, 2, 5), 9)))},
      {"BOOLERR cut to 6 bytes",
       4,
       "BOOLERR",
       "row 61",
       {{61, 3, ""}},
       true,
       nullptr,
       sheet(Record(0x0205, {60, 0, 2, 0, 15, 0}))},
      // The row's cell stays; the row takes the default height.
      {"ROW cut to 7 bytes",
       4,
       "ROW",
       "row 61",
       {{61, 3, "5"}},
       true,
       nullptr,
       sheet(Cat({Record(0x0208, Cut(row, 7)), Number(60, 2, 5)}))},
      {"COLINFO cut to 7 bytes",
       4,
       "COLINFO",
       nullptr,
       {},
       true,
       nullptr,
       sheet(Record(0x007D, Cut(colInfo, 7)))},
      {"WINDOW2 cut to 7 bytes",
       4,
       "WINDOW2",
       nullptr,
       {},
       true,
       [](TRecordSplicer& s) { s.ReplaceRecord(0, 0x023E, Bytes(7, 0)); },
       {}},
      {"MULRK cut to 1 byte", 4, "MULRK", nullptr, {}, true, nullptr, sheet(Record(0x00BD, {60}))},
      // The cells in the sheet's columns are kept.
      {"MULRK past the last column",
       4,
       "MULRK",
       "IW61",
       {{61, 255, "1"}, {61, 256, "2"}},
       true,
       nullptr,
       sheet(Record(0x00BD, MulRkBody(60, 254, {1, 2, 3})))},
      {"MULRK far past the last column",
       4,
       "MULRK",
       "61",
       {},
       true,
       nullptr,
       sheet(Record(0x00BD, MulRkBody(60, 0xFFF0, {1, 2})))},
      // A strict load leaves out the same.
      {"LABELSST past the last column",
       -1,
       "LABELSST",
       "XFE61",
       {},
       true,
       nullptr,
       sheet(Record(0x00FD, LabelSstBody(60, 0x4000, 0)))},
      {"NUMBER past the last column", -1, "NUMBER", "IW61", {}, true, nullptr, sheet(Number(60, 256, 5))},
      // Cut inside their cells or their last column: strictly as every record cut short, tolerantly
      // the whole cells are kept.
      {"MULRK cut to 7 bytes",
       4,
       "MULRK",
       "C61",
       {{61, 3, ""}},
       true,
       nullptr,
       sheet(Record(0x00BD, Cut(MulRkBody(60, 2, {1, 2}), 7)))},
      {"MULRK cut inside its second cell",
       4,
       "MULRK",
       "D61",
       {{61, 3, "1"}, {61, 4, ""}},
       true,
       nullptr,
       sheet(Record(0x00BD, Cut(MulRkBody(60, 2, {1, 2, 3}), 13)))},
      {"MULBLANK cut inside its last column",
       4,
       "MULBLANK",
       "E61",
       {{61, 3, ""}, {61, 6, "4"}},
       true,
       nullptr,
       sheet(Cat({Record(0x00BE, {60, 0, 2, 0, 15, 0, 15, 0, 3}), Number(60, 5, 4)}))},
      // The cells of the strings lost are empty; the string table's other cells and the sheets' numbers
      // are read.
      {"SST cut to 5 bytes",
       14,
       "SST",
       nullptr,
       {{1, 7, ""}, {2, 7, ""}},
       false,
       [](TRecordSplicer& s) {
         s.ReplaceRecord(-1, 0x00FC, {4, 0, 0, 0, 4});
       },
       {}},
      {"SST string running past the record",
       14,
       "SST",
       nullptr,
       {{1, 7, "web"}, {2, 7, "file"}, {3, 7, ""}},
       false,
       [](TRecordSplicer& s) {
         s.ReplaceRecord(-1, 0x00FC, Cat({SstBody(4, {"web", "file"}), StringPastItsEnd("inside", 200)}));
       },
       {}},
      {"SST string running past its CONTINUE records",
       14,
       "SST",
       nullptr,
       {{1, 7, "web"}, {2, 7, "file"}, {3, 7, "inside"}},
       false,
       [](TRecordSplicer& s) {
         // The CONTINUE record starts with a whole string; the last one runs past it.
         Bytes inContinue;
         Put16(inContinue, 6);
         inContinue.push_back(0);
         inContinue.insert(inContinue.end(), {'i', 'n', 's', 'i', 'd', 'e'});
         const Bytes tail = Cat({inContinue, StringPastItsEnd("tar", 6)});
         const std::vector<Bytes> chain = {tail};
         s.ReplaceRecord(-1, 0x00FC, SstBody(4, {"web", "file"}), &chain);
       },
       {}},
      // Every string is there; only the count is wrong.
      {"SST declaring more strings than it holds",
       -1,
       "SST",
       nullptr,
       {},
       true,
       [](TRecordSplicer& s) {
         s.ReplaceRecord(-1, 0x00FC, SstBody(0x7FFFFFFF, {"web", "file", "inside", "target"}));
       },
       {}},
  };
}

TEST(CutCellRecords, StrictLoadsEndTolerantLoadsTraceAndKeepEveryOtherCell) {
  // One row at a time: a row that fails ends only itself.
  const auto check = [](const TCase& c) {
    TRecordSplicer splicer(Extras());
    if (c.Make)
      c.Make(splicer);
    else
      splicer.IntoSheet(0, c.Records);
    const Bytes file = splicer.File();
    {
      TXlsFile strict;
      EXPECT_EQ(XlsErrorOf([&] { strict.OpenBytes(file); }), c.StrictError);
    }
    TTrace trace;
    TXlsFile xls;
    xls.RecoveryMode = true;
    ASSERT_NO_THROW(xls.OpenBytes(file));
    const TTraceEntry* entry = trace.Find(c.Traced);
    ASSERT_NE(entry, nullptr) << "no trace entry names " << c.Traced;
    // Only the damaged record is traced, its damage after the reader's message.
    for (const TTraceEntry& e : trace.Entries) {
      EXPECT_EQ(e.Record, c.Traced) << e.Message;
      EXPECT_TRUE(DetailFollowsOneSeparator(rtl::Utf8ToUtf16(e.Message))) << e.Message;
    }
    if (std::string(c.Traced) != "SST") {
      EXPECT_NE(entry->Message.find("sheet \"Sheet1\""), std::string::npos) << entry->Message;
    }
    if (c.Named) {
      EXPECT_NE(entry->Message.find(c.Named), std::string::npos) << entry->Message;
    }
    // The sheets and the cells extras.xls has, and the cells before and after the damage.
    ASSERT_EQ(xls.SheetCount(), 2);
    EXPECT_EQ(Shown(xls, 1, 1, 1), "1");
    EXPECT_EQ(Shown(xls, 1, 1, 4), "12.5");
    EXPECT_EQ(Shown(xls, 1, 5, 2), "2");
    if (!c.Make) {
      EXPECT_EQ(Shown(xls, 1, 49, 1), "3");
      EXPECT_EQ(Shown(xls, 1, 50, 1), "7");
    }
    if (c.StringsKept) {
      EXPECT_EQ(Shown(xls, 1, 1, 7), "web");
      EXPECT_EQ(Shown(xls, 1, 3, 7), "inside");
      EXPECT_EQ(Shown(xls, 2, 1, 1), "target");
    } else {
      EXPECT_EQ(Shown(xls, 2, 1, 1), "");
    }
    for (const TCell& cell : c.Cells) {
      SCOPED_TRACE(std::to_string(cell.Row) + "," + std::to_string(cell.Col));
      EXPECT_EQ(Shown(xls, 1, cell.Row, cell.Col), cell.Shown);
    }
  };
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    check(c);
  }
}

}  // namespace
}  // namespace cut_cell_records
}  // namespace workbook
