// Copies within a sheet whose destination covers their own source: every copy reads the source as it
// stood before the copy began, and a cell copied onto itself stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/sst.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

constexpr int32_t kCols = 16384;

TXlsCellRange R(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  return TXlsCellRange::Create(r1, c1, r2, c2);
}

// A cell as the test reads it: the formula text, else the shown text; "-" for no cell.
std::string At(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueWithXF(row, col, xf);
  if (v.IsFormula()) return rtl::Utf16ToUtf8(v.AsFormula().Text);
  if (!v.HasValue()) return "-";
  return rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(xls.GetActiveSheet(), row, col));
}

std::string Cells(TXlsFile& xls, const std::vector<std::pair<int32_t, int32_t>>& places) {
  std::string out;
  for (const auto& [r, c] : places) out += (out.empty() ? "" : " ") + At(xls, r, c);
  return out;
}

// The value of kind `kind` numbered n, written at (row, col): a number, a shared string or a formula
// reading a cell three columns to its right.
void Put(TXlsFile& xls, const std::string& kind, int32_t row, int32_t col, int32_t n) {
  if (kind == "number") {
    xls.SetCellValue(row, col, TCellValue::FromNumber(n / 10.0));
  } else if (kind == "string") {
    xls.SetCellValueString(row, col, rtl::Utf8ToUtf16("s" + std::to_string(n)));
  } else {
    const std::string text =
        "=" + rtl::Utf16ToUtf8(TCellAddress::Create(row, col + 3).ToA1Text()) + "*" + std::to_string(n);
    xls.SetCellValue(row, col,
                     TCellValue::FromFormula(
                         TFormula::Create(rtl::Utf8ToUtf16(text), {}, TFormulaSpan::CreateSingleCell())));
  }
}

struct TOverlapCase {
  const char* What;
  std::vector<std::pair<int32_t, int32_t>> Sources;  // filled with values 1, 2, ...
  TXlsCellRange Range;
  int32_t DestRow, DestCol, Count, InsertMode;
  std::vector<std::pair<int32_t, int32_t>> Read;
  // Per kind: what the cells read afterwards.
  const char *Number, *String, *Formula;
};

TEST(OverlappingCopies, ReadTheSourceAsItWas) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const TOverlapCase cases[] = {
      {"onto itself",
       {{1, 1}, {2, 1}, {3, 1}},
       R(1, 1, 3, 1),
       1,
       1,
       1,
       0,
       {{1, 1}, {2, 1}, {3, 1}},
       "0.1 0.2 0.3",
       "s1 s2 s3",
       "=D1*1 =D2*2 =D3*3"},
      {"shifted down one row",
       {{1, 1}, {2, 1}},
       R(1, 1, 2, 1),
       2,
       1,
       1,
       0,
       {{1, 1}, {2, 1}, {3, 1}},
       "0.1 0.1 0.2",
       "s1 s1 s2",
       "=D1*1 =D2*1 =D3*2"},
      {"two copies shifted down one row",
       {{1, 1}, {2, 1}},
       R(1, 1, 2, 1),
       2,
       1,
       2,
       0,
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
       "0.1 0.1 0.2 0.1 0.2",
       "s1 s1 s2 s1 s2",
       "=D1*1 =D2*1 =D3*2 =D4*1 =D5*2"},
      {"shifted right one column",
       {{1, 1}, {1, 2}},
       R(1, 1, 1, 2),
       1,
       2,
       1,
       1,
       {{1, 1}, {1, 2}, {1, 3}},
       "0.1 0.1 0.2",
       "s1 s1 s2",
       "=D1*1 =E1*1 =F1*2"},
      {"the whole row onto itself, the second copy past the sheet's end",
       {{1, 5}},
       R(1, 1, 1, kCols),
       1,
       1,
       2,
       1,
       {{1, 4}, {1, 5}, {1, 6}},
       "- 0.1 -",
       "- s1 -",
       "- =H1*1 -"},
  };
  for (const TOverlapCase& c : cases) {
    for (const std::string kind : {"number", "string", "formula"}) {
      SCOPED_TRACE(std::string(c.What) + ", " + kind);
      TXlsFile xls;
      xls.NewFile();
      for (size_t i = 0; i < c.Sources.size(); ++i)
        Put(xls, kind, c.Sources[i].first, c.Sources[i].second, static_cast<int32_t>(i) + 1);
      xls.InsertAndCopyRange(c.Range, c.DestRow, c.DestCol, c.Count, c.InsertMode);
      EXPECT_EQ(Cells(xls, c.Read), kind == "number" ? c.Number : kind == "string" ? c.String : c.Formula);
    }
  }
}

// A shared string copied onto itself keeps its one reference.
TEST(OverlappingCopies, SharedStringOntoItselfKeepsItsReference) {
  TXlsFile xls;
  xls.NewFile();
  xls.SetCellValueString(1, 1, u"alone");
  TSST& sst = xls.Workbook().Globals->GetSST();
  const int32_t strings = sst.Count();
  xls.InsertAndCopyRange(R(1, 1, 1, 1), 1, 1, 1, 0);
  ASSERT_EQ(sst.Count(), strings);
  TSSTEntry* entry = xls.Workbook().Sheet(0).Cells.GetCell(0, 0).SSTEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->RefCount, 1);
}

}  // namespace
}  // namespace workbook
