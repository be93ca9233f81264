// Pivot tables when rows and columns are inserted or deleted through the workbook interface: a table
// moves with its cells and its cache's source range with the cells it is made of; a change inside a
// table, or one deleting every cell of a source, is refused and leaves the workbook as it was. LibreOffice
// reads the saved tables at their new places.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/xls_compact/office_references.h"
#include "xls_compact/workbook.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

using tess_test::ShellQuote;

// Sheet "Data" (1): the source A1:C17; sheet "Pivot" (2): the pivot table A3:C20 over it, its header on
// row 4, its data from row 5 and column B.
const std::string kPivot = std::string(TESS_FIXTURES_DIR) + "/xls_compact/pivot.xls";

std::unique_ptr<TXLSFile> Opened() {
  auto xls = std::make_unique<TXLSFile>();
  xls->Connect();
  xls->OpenFile(rtl::Utf8ToUtf16(kPivot));
  return xls;
}

// The view's range, first header row, first data row and first data column (0-based) as
// "R1:R2 C1:C2 head H data R,C".
std::string ViewOf(TXLSFile& xls) {
  const std::vector<TBaseRecord*> views = xls.GetTWorkbook()->WorkSheet(1)->OwnRecords(RecordId::SxView);
  if (views.size() != 1) return "views: " + std::to_string(views.size());
  const TBaseRecord& v = *views[0];
  auto n = [&](size_t at) { return std::to_string(v.GetW(at)); };
  return n(0) + ":" + n(2) + " " + n(4) + ":" + n(6) + " head " + n(8) + " data " + n(10) + "," + n(12);
}

// The cache's source range (0-based) as "R1:R2 C1:C2".
std::string SourceOf(TXLSFile& xls) {
  const std::vector<TBaseRecord*> sources = xls.GetTWorkbook()->Globals().RecordsWithId(RecordId::DConRef);
  if (sources.size() != 1) return "sources: " + std::to_string(sources.size());
  const TBaseRecord& s = *sources[0];
  return std::to_string(s.GetW(0)) + ":" + std::to_string(s.GetW(2)) + " " + std::to_string(s.GetByte(4)) +
         ":" + std::to_string(s.GetByte(5));
}

struct TMoveCase {
  const char* Name;
  int Sheet;  // 1 Data, 2 Pivot
  std::function<void(TXLSFile&)> Edit;
  const char* View;
  const char* Source;
  // As LibreOffice reads them; none where it cannot tell: it takes a source's size from the cache, so a
  // source grown or shrunk in place reads as large as before.
  const char* Location;
  const char* SourceRange;
};

void InsertRows(TXLSFile& x, int row, int count) { x.InsertAndCopyRows(65536, 65536, row, count, true); }
void InsertCols(TXLSFile& x, int col, int count) { x.InsertAndCopyCols(256, 256, col, count, true); }

const TMoveCase kMoves[] = {
    {"as_read", 2, [](TXLSFile&) {}, "2:19 0:2 head 3 data 4,1", "0:16 0:2", "A3:C20", "Data!A1:C17"},
    {"rows_inserted_above", 2, [](TXLSFile& x) { InsertRows(x, 1, 3); }, "5:22 0:2 head 6 data 7,1",
     "0:16 0:2", "A6:C23", "Data!A1:C17"},
    {"rows_inserted_at_its_first_row", 2, [](TXLSFile& x) { InsertRows(x, 3, 1); },
     "3:20 0:2 head 4 data 5,1", "0:16 0:2", "A4:C21", "Data!A1:C17"},
    {"rows_inserted_below", 2, [](TXLSFile& x) { InsertRows(x, 30, 2); }, "2:19 0:2 head 3 data 4,1",
     "0:16 0:2", "A3:C20", "Data!A1:C17"},
    {"columns_inserted_left", 2, [](TXLSFile& x) { InsertCols(x, 1, 2); }, "2:19 2:4 head 3 data 4,3",
     "0:16 0:2", "C3:E20", "Data!A1:C17"},
    {"rows_deleted_above", 2, [](TXLSFile& x) { x.DeleteRows(1, 2); }, "0:17 0:2 head 1 data 2,1", "0:16 0:2",
     "A1:C18", "Data!A1:C17"},
    {"source_rows_inserted_above", 1, [](TXLSFile& x) { InsertRows(x, 1, 3); }, "2:19 0:2 head 3 data 4,1",
     "3:19 0:2", "A3:C20", "Data!A4:C20"},
    {"source_row_inserted_inside", 1, [](TXLSFile& x) { InsertRows(x, 5, 1); }, "2:19 0:2 head 3 data 4,1",
     "0:17 0:2", nullptr, nullptr},
    {"source_row_deleted_inside", 1, [](TXLSFile& x) { x.DeleteRows(2, 1); }, "2:19 0:2 head 3 data 4,1",
     "0:15 0:2", nullptr, nullptr},
    {"source_column_inserted_left", 1, [](TXLSFile& x) { InsertCols(x, 1, 1); }, "2:19 0:2 head 3 data 4,1",
     "0:16 1:3", "A3:C20", "Data!B1:D17"},
};

TEST(PivotTables, TablesAndSourcesFollowTheirCells) {
  for (const TMoveCase& c : kMoves) {
    SCOPED_TRACE(c.Name);
    auto xls = Opened();
    xls->SetActiveSheet(c.Sheet);
    c.Edit(*xls);
    EXPECT_EQ(ViewOf(*xls), c.View);
    EXPECT_EQ(SourceOf(*xls), c.Source);
  }
}

TEST(PivotTables, ChangesInsideATableOrOfAWholeSourceAreRefused) {
  struct TCase {
    const char* Name;
    int Sheet;
    std::function<void(TXLSFile&)> Edit;
    const char* Message;
  };
  const std::string inside =
      "Rows or columns can't be inserted or deleted inside the pivot table at A3:C20 "
      "on sheet \"Pivot\"";
  const TCase cases[] = {
      {"rows inserted inside", 2, [](TXLSFile& x) { InsertRows(x, 10, 2); }, inside.c_str()},
      {"a row inserted under its first row", 2, [](TXLSFile& x) { InsertRows(x, 4, 1); }, inside.c_str()},
      {"its last row deleted", 2, [](TXLSFile& x) { x.DeleteRows(20, 1); }, inside.c_str()},
      {"rows deleted across its first row", 2, [](TXLSFile& x) { x.DeleteRows(2, 2); }, inside.c_str()},
      {"a column inserted inside", 2, [](TXLSFile& x) { InsertCols(x, 2, 1); }, inside.c_str()},
      {"its first column deleted", 2, [](TXLSFile& x) { x.DeleteCols(1, 1); }, inside.c_str()},
      {"every source row deleted", 1, [](TXLSFile& x) { x.DeleteRows(1, 20); },
       "The cells a pivot table is made of (A1:C17 on sheet \"Data\") can't all be deleted"},
      {"rows pushing it off the sheet", 2, [](TXLSFile& x) { InsertRows(x, 1, 65520); },
       "Too many entries for this kind of record (65539 out of a maximum of 65535)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto xls = Opened();
    TMemoryStream before;
    xls->Save(false, u"", nullptr, nullptr, &before);
    xls->SetActiveSheet(c.Sheet);
    std::string message = "(no error)";
    try {
      c.Edit(*xls);
    } catch (const rtl::Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.Message);
    TMemoryStream after;
    xls->Save(false, u"", nullptr, nullptr, &after);
    EXPECT_TRUE(after.Bytes() == before.Bytes());
  }
}

TEST(PivotTablesOracles, LibreOfficeReadsMovedTablesAndSources) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const tess_test::TTempDir dir("tess_pivot_tables");
  std::string files;
  for (const TMoveCase& c : kMoves) {
    if (!c.Location) continue;
    auto xls = Opened();
    xls->SetActiveSheet(c.Sheet);
    c.Edit(*xls);
    const std::string file = (dir / (std::string(c.Name) + ".xls")).string();
    xls->Save(false, rtl::Utf8ToUtf16(file), nullptr);
    files += " " + ShellQuote(file);
  }
  std::map<std::string, std::set<std::string>> found = office_refs::ReferencesOf(dir / "work", files);
  for (const TMoveCase& c : kMoves) {
    if (!c.Location) continue;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(found[std::string(c.Name) + ".xls"],
              (std::set<std::string>{std::string("pivot\tlocation\t") + c.Location,
                                     std::string("pivot\tsource\t") + c.SourceRange}));
  }
}

}  // namespace
}  // namespace xls_compact
