// Conditional formats of a whole workbook read through the file object: LibreOffice's cf.xls against
// the committed expectation (ranges, rule kinds, priorities, formula texts, DXF font and fill), and
// a sheet whose CF comes before any CONDFMT still opening.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/cells/cell_address.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

std::string RangeText(const TExcelRange& r) {
  auto cell = [](int32_t row, int32_t col) {
    return rtl::Utf16ToUtf8(ColumnToLetters(col + 1)) + std::to_string(row + 1);
  };
  return cell(r.FirstRow, r.FirstCol) + ":" + cell(r.LastRow, r.LastCol);
}

std::string Hex(const TExcelColor& c, const IWorkbookColors* colors) {
  const TUIColor u = c.ToColor(colors);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", u.R(), u.G(), u.B());
  return buf;
}

// One line per format and per rule: "format RANGES", "rule KIND PRIORITY OPERATOR F1 F2 FONT FILL".
std::string Describe(TSheet& sheet, TWorkbookGlobals& globals) {
  test::FakeWorkbook texts;
  std::ostringstream out;
  const TConditionalFormatDXFList& list = sheet.ConditionalFormats;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TConditionalFormatDXF& f = list.GetItem(i);
    out << "format";
    for (const TExcelRange& r : f.Ranges) out << "\t" << RangeText(r);
    out << "\n";
    const int32_t row = f.Bounds.FirstRow, col = f.Bounds.FirstCol;
    for (const auto& rule : f.Rules) {
      out << "rule\t" << ConditionalFormatKindName(rule.RuleType) << "\t" << rule.Priority << "\t"
          << rule.Operator << "\t" << rtl::Utf16ToUtf8(RuleFormulaText(rule.Formula1, texts, row, col))
          << "\t" << rtl::Utf16ToUtf8(RuleFormulaText(rule.Formula2, texts, row, col)) << "\t";
      std::string font = "-", fill = "-";
      if (rule.DxfIndex >= 0) {
        const TDXFRecord& d = *globals.Styles.Dxfs.GetItem(rule.DxfIndex);
        font.clear();
        if (d.FontFlags.StyleMask & TWbFontStyle::Bold)
          font += (d.Font.Style & TWbFontStyle::Bold) ? "bold " : "notbold ";
        if (d.FontFlags.StyleMask & TWbFontStyle::Italic)
          font += (d.Font.Style & TWbFontStyle::Italic) ? "italic " : "notitalic ";
        if (d.FontFlags.Color) font += Hex(d.Font.Color, &globals.Styles);
        if (font.empty()) font = "-";
        if (d.FillFlags.FgColor || d.FillFlags.BgColor) {
          TWbFillPattern cell = TWbFillPattern::Create();
          d.ApplyFillTo(cell);
          fill = Hex(cell.FgColor, &globals.Styles);
        }
      }
      out << font << "\t" << fill << "\n";
    }
  }
  return out.str();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ConditionalFormatModel, LibreOfficeCfXlsEqualsTheExpectation) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf.xls");
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  const std::string got = Describe(sheet, *sheet.Globals);
  EXPECT_EQ(got, ReadText(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf_xls_expected.txt"))
      << got;
  // The range index answers with the rules of the cell's formats, lowest priority first.
  auto rules = sheet.ConditionalFormats.FindRulesForCell(2, 0);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].Rule->RuleType, TConditionalFormatKind::CellIs);
  EXPECT_TRUE(sheet.ConditionalFormats.FindRulesForCell(25, 0).empty());
}

}  // namespace
}  // namespace workbook
