// Attribute values that are not of their attribute's kind: each typed getter of the reader answers
// its default for them and traces the attribute with its element and part; a workbook whose parts hold
// such values opens with every cell.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

using xlsxtest::TTraceHandler;
using xlsxtest::XmlFixture;

using tess_test::U8;

// What the getter answers for the attribute "a" of <e a="TEXT"/>, as text, and what it traced.
struct TGetterCase {
  const char* Getter;
  const char* Text;
  const char* Answer;  // the value read, or the default
  bool Traced;
};

std::string Read(const std::string& getter, TOpenXmlReader& r) {
  const auto show = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  if (getter == "Int") return std::to_string(r.GetAttributeInt(u"a", -7));
  if (getter == "NullableInt") {
    const std::optional<int32_t> v = r.GetAttributeNullableInt(u"a");
    return v ? std::to_string(*v) : "none";
  }
  if (getter == "Int64") return std::to_string(r.GetAttributeInt64(u"a", -7));
  if (getter == "Hex") return std::to_string(r.GetAttributeHex(u"a", -7));
  if (getter == "Double") return show(r.GetAttributeDouble(u"a", -7.5));
  if (getter == "Angle") return show(r.GetAttributeAngle(u"a", 60000));
  if (getter == "Bool") return r.GetAttributeBool(u"a", true) ? "true" : "false";
  if (getter == "NullableBool") {
    const std::optional<bool> v = r.GetAttributeNullableBool(u"a");
    return v ? (*v ? "true" : "false") : "none";
  }
  if (getter == "Percent") return show(r.GetAttributePercent(u"a", -7.5));
  if (getter == "NullablePercent") {
    const std::optional<double> v = r.GetAttributeNullablePercent(u"a");
    return v ? show(*v) : "none";
  }
  if (getter == "Coordinate") return std::to_string(r.GetAttributeCoordinate(u"a", -7));
  if (getter == "NullableCoordinate") {
    const std::optional<int64_t> v = r.GetAttributeNullableCoordinate(u"a");
    return v ? std::to_string(*v) : "none";
  }
  ADD_FAILURE() << "no getter " << getter;
  return "";
}

TEST(AttributeValues, AValueNotOfItsKindReadsAsTheDefaultAndIsTraced) {
  const TGetterCase cases[] = {
      {"Int", "12", "12", false},
      {"Int", "-3", "-3", false},
      {"Int", "9.0", "-7", true},
      {"Int", "x", "-7", true},
      {"Int", "99999999999", "-7", true},
      {"NullableInt", "4", "4", false},
      {"NullableInt", "4x", "none", true},
      {"Int64", "99999999999", "99999999999", false},
      {"Int64", "1e3", "-7", true},
      {"Hex", "FF", "255", false},
      {"Hex", "GG", "-7", true},
      {"Double", "1.5", "1.5", false},
      {"Double", "1,5", "-7.5", true},
      {"Double", "85%", "-7.5", true},
      {"Angle", "5400000", "90", false},
      {"Angle", "90deg", "1", true},
      {"Bool", "0", "false", false},
      {"Bool", "on", "true", false},
      {"Bool", "yes", "true", true},
      {"NullableBool", "false", "false", false},
      {"NullableBool", "t", "none", true},
      {"Percent", "50%", "0.5", false},
      {"Percent", "50000", "0.5", false},
      {"Percent", "half", "-7.5", true},
      {"NullablePercent", "x%", "none", true},
      {"Coordinate", "12700", "12700", false},
      {"Coordinate", "1pt", "12700", false},
      {"Coordinate", "wide", "-7", true},
      {"NullableCoordinate", "3furlongs", "none", true},
  };
  for (const TGetterCase& c : cases) {
    SCOPED_TRACE(std::string(c.Getter) + " \"" + c.Text + "\"");
    std::vector<std::string> traced;
    const TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
      const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info);
      ASSERT_NE(bad, nullptr);
      traced.push_back(U8(bad->Element) + " " + U8(bad->Attribute) + " " + U8(bad->Value));
    });
    XmlFixture f(std::string("<e a=\"") + c.Text + "\"/>");
    ASSERT_TRUE(f.reader->Read());
    EXPECT_EQ(Read(c.Getter, *f.reader), c.Answer);
    EXPECT_EQ(traced,
              c.Traced ? std::vector<std::string>{std::string("e a ") + c.Text} : std::vector<std::string>{});
  }
}

// bad_attributes.xlsx: the workbook's file version, a row's height and flag, a cell's format, a
// column's width, the sheet view's zoom and a font's size hold values not of their kind. The workbook
// opens with every cell, each of those attributes traced by its part, and reads as LibreOffice reads it.
TEST(AttributeValues, AWorkbookWithBadValuesOpensWithEveryCell) {
  const std::string file = xlsxtest::FixturePath("bad_attributes.xlsx");
  std::vector<std::string> traced;
  const TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
    if (const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info))
      traced.push_back(U8(bad->PartName) + " " + U8(bad->Element) + " " + U8(bad->Attribute));
  });
  TXlsFile xls;
  xls.Open(file);
  EXPECT_EQ(traced, (std::vector<std::string>{
                        "/xl/workbook.xml fileVersion lastEdited",
                        "/xl/workbook.xml fileVersion rupBuild",
                        "/xl/styles.xml sz val",
                        "/xl/worksheets/sheet1.xml sheetView zoomScale",
                        "/xl/worksheets/sheet1.xml col width",
                        "/xl/worksheets/sheet1.xml row ht",
                        "/xl/worksheets/sheet1.xml row customHeight",
                        "/xl/worksheets/sheet1.xml c s",
                    }));
  xls.SetActiveSheet(1);
  std::string ours;
  for (int32_t row = 1; row <= 3; ++row) {
    for (int32_t col = 1; col <= 2; ++col) {
      TCellValue v = xls.GetCellValue(row, col);
      if (v.IsFormula()) v = TCellValue::FromFormulaValue(v.AsFormula().Result);
      ours += (col > 1 ? "," : "") + U8(v.ToString());
    }
    ours += "\n";
  }
  EXPECT_EQ(ours, "name,value\none,1.5\ntwo,3\n");
  EXPECT_EQ(U8(xls.GetCellValue(3, 2).AsFormula().Text), "=B2*2");
  // The row has the height of the rows without one, the column a width of its own (it is not hidden).
  EXPECT_EQ(xls.GetRowHeight(2), xls.GetRowHeight(1));
  EXPECT_GT(xls.GetColWidth(2), 0);

  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    TESS_SKIP_UNLESS_CI("LibreOffice is not available");
    return;
  }
  const tess_test::TTempDir dir("bad_attributes");
  const std::string folder = dir.Path().string();
  const std::string out = tess_test::RunAndRead(
      "cd " + tess_test::ShellQuote(folder) + " && soffice -env:UserInstallation=file://" + folder +
      "/profile --headless --convert-to csv --outdir . " + tess_test::ShellQuote(file) +
      " >/dev/null 2>&1 && cat bad_attributes.csv");
  EXPECT_EQ(out, ours);
}

}  // namespace
}  // namespace workbook
