// References over whole columns and whole rows when rows or columns are inserted or deleted at the
// sheet's start through the workbook interface, in cell formulas, names, conditional formats,
// validations and chart series, as LibreOffice reads the saved file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/xls_compact/office_references.h"
#include "xls_compact/xls_file.h"

namespace xls_compact {
namespace {

using tess_test::ShellQuote;

// Sheet "Data" with names, conditional formats, validations and a chart over $A:$A and $1:$1
// (make_whole_areas.py beside it tells what it holds).
const std::string kWholeAreas = std::string(TESS_FIXTURES_DIR) + "/xls_compact/whole_areas.xls";

struct TEditCase {
  const char* Name;
  void (*Edit)(TXLSFile&);
  std::vector<std::string> Lines;  // KIND<TAB>PLACE<TAB>TEXT as lo_references.py prints them
};

const TEditCase kEdits[] = {
    {"unchanged",
     [](TXLSFile&) {},
     {"name\tWholeColumn\tData!$A:$A", "name\tWholeRow\tData!$1:$1", "cell\tF5\t=SUM(A:A)",
      "cell\tF6\t=SUM($A:$A)", "cell\tF7\t=SUM($A1:$IV1)", "cell\tF8\t=SUM(A1:IV1)",
      "cf\tA1:A65536\tCOUNTIF($A:$A,A1)>1", "cf\tH1:H3\tSUM($1:$1)>0", "dv\tG5\t$A:$A", "dv\tG6\t$1:$1",
      "series\tchart\tData!$A:$A", "series\tchart\tData!$1:$1"}},
    {"rows_inserted",
     [](TXLSFile& x) { x.InsertAndCopyRows(65536, 65536, 1, 3, true); },
     {"name\tWholeColumn\tData!$A:$A", "name\tWholeRow\tData!$4:$4", "cell\tF8\t=SUM(A:A)",
      "cell\tF9\t=SUM($A:$A)", "cell\tF10\t=SUM($A4:$IV4)", "cell\tF11\t=SUM(A4:IV4)",
      "cf\tA1:A65536\tCOUNTIF($A:$A,A1)>1", "cf\tH4:H6\tSUM($4:$4)>0", "dv\tG8\t$A:$A", "dv\tG9\t$4:$4",
      "series\tchart\tData!$A:$A", "series\tchart\tData!$4:$4"}},
    {"columns_inserted",
     [](TXLSFile& x) { x.InsertAndCopyCols(256, 256, 1, 2, true); },
     {"name\tWholeColumn\tData!$C:$C", "name\tWholeRow\tData!$1:$1", "cell\tH5\t=SUM(C:C)",
      "cell\tH6\t=SUM($C:$C)", "cell\tH7\t=SUM($A1:$IV1)", "cell\tH8\t=SUM(A1:IV1)",
      "cf\tC1:C65536\tCOUNTIF($C:$C,C1)>1", "cf\tJ1:J3\tSUM($1:$1)>0", "dv\tI5\t$C:$C", "dv\tI6\t$1:$1",
      "series\tchart\tData!$C:$C", "series\tchart\tData!$1:$1"}},
    {"row_deleted",
     [](TXLSFile& x) { x.DeleteRows(1, 1); },
     {"name\tWholeColumn\tData!$A:$A", "name\tWholeRow\t#REF!", "cell\tF4\t=SUM(A:A)",
      "cell\tF5\t=SUM($A:$A)", "cell\tF6\t=SUM(#REF!)", "cell\tF7\t=SUM(#REF!)",
      "cf\tA1:A65536\tCOUNTIF($A:$A,A1)>1", "cf\tH1:H2\tSUM(#REF!)>0", "dv\tG4\t$A:$A", "dv\tG5\t#REF!",
      "series\tchart\tData!$A:$A"}},
    {"column_deleted",
     [](TXLSFile& x) { x.DeleteCols(1, 1); },
     {"name\tWholeColumn\t#REF!", "name\tWholeRow\tData!$1:$1", "cell\tE5\t=SUM(#REF!)",
      "cell\tE6\t=SUM(#REF!)", "cell\tE7\t=SUM($A1:$IV1)", "cell\tE8\t=SUM(A1:IV1)",
      "cf\tG1:G3\tSUM($1:$1)>0", "dv\tF5\t#REF!", "dv\tF6\t$1:$1", "series\tchart\tData!$1:$1"}},
};

// The fixture with the four forms of whole areas in cell formulas of F5:F8, edited and saved.
void WriteEdited(const TEditCase& c, const std::string& file) {
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(rtl::Utf8ToUtf16(kWholeAreas));
  xls.SetCellFormula(5, 6, u"=SUM(A:A)");
  xls.SetCellFormula(6, 6, u"=SUM($A:$A)");
  xls.SetCellFormula(7, 6, u"=SUM(1:1)");
  xls.SetCellFormula(8, 6, u"=SUM(A1:IV1)");
  c.Edit(xls);
  xls.Save(false, rtl::Utf8ToUtf16(file), nullptr);
}

TEST(WholeAreasOracles, LibreOfficeReadsWholeAreasKeptThroughInsertsAndDeletes) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const tess_test::TTempDir dir("tess_whole_areas");
  std::string files;
  for (const TEditCase& c : kEdits) {
    const std::string file = (dir / (std::string(c.Name) + ".xls")).string();
    WriteEdited(c, file);
    files += " " + ShellQuote(file);
  }
  // Every reference of each file, and only those: nothing over a whole column or row came out cut.
  std::map<std::string, std::set<std::string>> found = office_refs::ReferencesOf(dir / "work", files);
  for (const TEditCase& c : kEdits) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(found[std::string(c.Name) + ".xls"], std::set<std::string>(c.Lines.begin(), c.Lines.end()));
  }
}

}  // namespace
}  // namespace xls_compact
