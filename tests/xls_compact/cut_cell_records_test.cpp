// A new workbook's stream with one damaged record: cell records, a row, columns, the window and the
// string table cut short, cells past the sheet's last column. Opened through the file interface with
// recovery off and on, each file reads or ends with the engine's error: never a crash, a hang or a
// read past the data (which the sanitizer build would show).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/variant.h"
#include "tests/support/biff_records.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/le_append.h"
#include "xls_compact/workbook.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
// The file's helpers stay in a namespace of their own: a batched build compiles this file with
// its neighbours, which have helpers of the same names.
namespace cut_cell_records {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

Bytes Record(uint16_t id, const Bytes& body) {
  Bytes r;
  Put16(r, id);
  Put16(r, static_cast<uint32_t>(body.size()));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Cut(const Bytes& body, size_t size) {
  return Bytes(body.begin(), body.begin() + static_cast<ptrdiff_t>(size));
}

Bytes Cell(uint16_t row, uint16_t col, const Bytes& rest) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u}) Put16(b, v);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

Bytes Formula(uint16_t row, uint16_t col, const Bytes& tokens) {
  Bytes rest(8, 0);
  rest[0] = 1;
  Put16(rest, 0);
  Put32(rest, 0);
  Put16(rest, static_cast<uint32_t>(tokens.size()));
  rest.insert(rest.end(), tokens.begin(), tokens.end());
  return Cell(row, col, rest);
}

Bytes MulRk(uint16_t row, uint16_t first, int count) {
  Bytes b;
  Put16(b, row);
  Put16(b, first);
  for (int k = 0; k < count; ++k) {
    Put16(b, 15);
    Put32(b, static_cast<uint32_t>(k) << 2 | 2u);
  }
  Put16(b, static_cast<uint32_t>(first + count - 1));
  return b;
}

Bytes Sst(uint32_t unique, const Bytes& strings) {
  Bytes b;
  Put32(b, unique);
  Put32(b, unique);
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

// The new workbook's stream with `globals` before the globals' EOF, in place of the string table the
// new workbook has when `globals` holds one, and `sheet` before the sheet's EOF.
Bytes Stream(const Bytes& globals, const Bytes& sheet) {
  TWorkbook blank;
  blank.NewFile();
  Bytes s = blank.SaveWorkbookStream();
  s.insert(s.end() - 4, sheet.begin(), sheet.end());
  const bool newTable = globals.size() >= 2 && globals[0] == 0xFC && globals[1] == 0;
  size_t sst = 0, sstEnd = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id == 0x00FC && newTable) sst = r.Offset, sstEnd = r.Offset + 4 + r.Body.size();
    if (r.Id == 0x003C && sstEnd == r.Offset) sstEnd = r.Offset + 4 + r.Body.size();
    if (r.Id == 0x000A) break;
  }
  if (sstEnd > sst)
    s.erase(s.begin() + static_cast<ptrdiff_t>(sst), s.begin() + static_cast<ptrdiff_t>(sstEnd));
  const int64_t delta = static_cast<int64_t>(globals.size()) - static_cast<int64_t>(sstEnd - sst);
  size_t eof = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id == 0x0085) cfbtest::Put32(s, r.Offset + 4, static_cast<uint32_t>(r.U32(0) + delta));
    if (r.Id == 0x000A) {
      eof = r.Offset;
      break;
    }
  }
  s.insert(s.begin() + static_cast<ptrdiff_t>(eof), globals.begin(), globals.end());
  return s;
}

TEST(CutCellRecords, DamagedCellRecordsReadOrEndWithTheEnginesError) {
  const Bytes formula = Formula(5, 2, {0x1E, 1, 0});
  const Bytes exp = Formula(5, 2, {0x01, 5, 0, 2, 0});
  const Bytes label = Cell(5, 2, {0, 0, 0, 0});
  Bytes row(16, 0);
  row[0] = 5;
  row[4] = 4;
  const Bytes colInfo = {2, 0, 3, 0, 0, 0x10, 15, 0, 0, 0, 0, 0};
  Bytes web = {3, 0, 0, 'w', 'e', 'b'};
  Bytes past = {200, 0, 0, 'i', 'n'};
  struct TCase {
    const char* Name;
    Bytes Globals, Sheet;
  };
  const TCase cases[] = {
      {"FORMULA cut inside its head", {}, Record(0x0006, Cut(formula, 21))},
      {"FORMULA of the older id cut", {}, Record(0x0406, Cut(formula, 10))},
      {"FORMULA of two bytes before its STRING",
       {},
       Cat({Record(0x0006, Cut(formula, 2)), Record(0x0207, web)})},
      {"ARRAY cut to 3 bytes", {}, Cat({Record(0x0006, exp), Record(0x0221, {5, 0, 5})})},
      {"TABLE cut to 5 bytes", {}, Cat({Record(0x0006, exp), Record(0x0236, Bytes(5, 0))})},
      {"SHRFMLA cut to 9 bytes", {}, Cat({Record(0x0006, exp), Record(0x04BC, Bytes(9, 0))})},
      {"LABELSST cut to 7 bytes", {}, Record(0x00FD, Cut(label, 7))},
      {"LABELSST cut to 1 byte", {}, Record(0x00FD, Cut(label, 1))},
      {"LABELSST past the last column", {}, Record(0x00FD, Cell(5, 0x4000, {0, 0, 0, 0}))},
      {"ROW cut to 7 bytes", {}, Record(0x0208, Cut(row, 7))},
      {"COLINFO cut to 7 bytes", {}, Record(0x007D, Cut(colInfo, 7))},
      {"WINDOW2 cut to 7 bytes", {}, Record(0x023E, Bytes(7, 0))},
      {"MULRK cut to 1 byte", {}, Record(0x00BD, {5})},
      {"MULRK cut to 7 bytes", {}, Record(0x00BD, Cut(MulRk(5, 2, 2), 7))},
      {"MULRK cut inside its second cell", {}, Record(0x00BD, Cut(MulRk(5, 2, 3), 13))},
      {"MULRK past the last column", {}, Record(0x00BD, MulRk(5, 254, 3))},
      {"MULRK far past the last column", {}, Record(0x00BD, MulRk(5, 0xFFF0, 2))},
      {"SST cut to 5 bytes", Record(0x00FC, {1, 0, 0, 0, 1}), Record(0x00FD, label)},
      {"SST string running past the record", Record(0x00FC, Sst(2, Cat({web, past}))),
       Record(0x00FD, Cell(5, 2, {1, 0, 0, 0}))},
      {"SST string running past its CONTINUE",
       Cat({Record(0x00FC, Sst(3, web)), Record(0x003C, Cat({web, past}))}),
       Record(0x00FD, Cell(5, 2, {2, 0, 0, 0}))},
      {"SST declaring more strings than it holds", Record(0x00FC, Sst(0x7FFFFFFF, web)),
       Record(0x00FD, label)},
  };
  {
    // The fixture without damage: the number in C6 and the table's string in D6 are read.
    Bytes number(8);
    const double five = 5;
    std::memcpy(number.data(), &five, 8);
    const Bytes file =
        cfbtest::BuildCompoundFile({{u"Workbook", Stream(Record(0x00FC, Sst(1, web)),
                                                         Cat({Record(0x0203, Cell(5, 2, number)),
                                                              Record(0x00FD, Cell(5, 3, {0, 0, 0, 0}))}))}})
            .Data;
    TXLSFile xls;
    xls.Connect();
    TMemoryStream in(file);
    xls.LoadFromStream(in);
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(6, 3)), u"5");
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(6, 4)), u"web");
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes file = cfbtest::BuildCompoundFile({{u"Workbook", Stream(c.Globals, c.Sheet)}}).Data;
    for (bool recovery : {false, true}) {
      SCOPED_TRACE(recovery);
      TXLSFile xls;
      xls.Connect();
      xls.RecoveryMode = recovery;
      TMemoryStream in(file);
      try {
        xls.LoadFromStream(in);
        (void)xls.GetCellValue(6, 3);
      } catch (const rtl::Exception&) {
        // The engine's own error: the file is refused.
      }
    }
  }
}

}  // namespace
}  // namespace cut_cell_records
}  // namespace xls_compact
