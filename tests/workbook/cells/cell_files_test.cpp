// Real files into the cell store: LibreOffice's strings.xls against LibreOffice's own CSV of it, and
// every BIFF8 workbook of the real-file fixtures against python3-xlrd's values.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "biff_walker.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/support/temp_dir.h"
#include "workbook/cells/sst.h"

using namespace workbook;
using namespace workbook::testing_doubles;
namespace fs = std::filesystem;

namespace {

// Splits the text in one pass, with quoted telling whether commas and line ends are data. A field
// is stored when a comma or a line feed ends it, so the text has to end with a line feed. Carriage
// returns outside quotes are dropped.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (quoted) {
      // Inside quotes a doubled quote is one character and the second one is skipped: "a""b" gives
      // a"b.
      if (c == '"' && i + 1 < all.size() && all[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  // The final line feed has already opened a row that gets no fields, and it is removed here.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace

TEST(CellFiles, LibreOfficeStringsXlsEqualsItsCsv) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/cells/";
  BiffWalker walker;
  walker.WalkFile(dir + "strings.xls");
  // Stops here if the sheet is missing, because the next line takes the first one.
  ASSERT_EQ(walker.Sheets.size(), 1u);
  const TCellList& cells = *walker.Sheets[0]->Cells;
  const auto csv = ReadCsv(dir + "strings.csv");
  ASSERT_EQ(csv.size(), 2000u);

  // Every cell as row,col,xf,value, written out for a look under a debugger when a comparison fails.
  std::ofstream dump(tess_test::ProcessTempDir().string() + "/strings_cells.txt", std::ios::binary);
  // Texts by row and column, both from 0, as in the CSV rows.
  std::map<std::pair<int, int>, std::string> stored;
  int blanks = 0;
  for (int32_t row = 0; row < cells.Count(); ++row) {
    // A row without a list gives null, which the loop condition below takes as no cells.
    const TBaseRowColRecordList* r = cells.RowOrNull(row);
    for (int32_t i = 0; r && i < r->Count(); ++i) {
      TCellValue v;
      int32_t xf;
      cells.GetCellValueAndXF(row, r->At(i).Col(), i, nullptr, v, xf);
      std::string text = rtl::Utf16ToUtf8(v.ToString());
      dump << row << ',' << r->At(i).Col() << ',' << xf << ',' << text << '\n';
      if (r->At(i).IsBlank()) {
        ++blanks;
        EXPECT_NE(xf, 0) << "blank cells carry their format";
        // Blank cells are left out of stored because the CSV shows them as empty fields, which are
        // skipped below as well.
        continue;
      }
      stored[{row, r->At(i).Col()}] = text;
      if (v.IsNumber()) {
        double expected = std::strtod(csv.at(row).at(r->At(i).Col()).c_str(), nullptr);
        // Numbers are compared by value with a relative tolerance. The CSV's own spelling then
        // replaces ours, so that the text comparison further down does not fail over the way a
        // number is written.
        EXPECT_NEAR(v.AsNumber(), expected, std::fabs(expected) * 1e-12) << row << "," << r->At(i).Col();
        stored[{row, r->At(i).Col()}] = csv[row][r->At(i).Col()];
      }
    }
  }
  EXPECT_EQ(blanks, 200);
  std::set<std::string> distinct;
  size_t nonEmpty = 0;
  for (size_t row = 0; row < csv.size(); ++row) {
    for (size_t col = 0; col < csv[row].size(); ++col) {
      const std::string& field = csv[row][col];
      if (field.empty()) continue;
      ++nonEmpty;
      auto found = stored.find({int(row), int(col)});
      // Has to stop the test, since the next line dereferences the iterator.
      ASSERT_NE(found, stored.end()) << row << "," << col;
      EXPECT_EQ(found->second, field) << row << "," << col;
      // Columns 2 to 4 hold the texts; their distinct values are counted against the shared string
      // table.
      if (col >= 2 && col <= 4) distinct.insert(field);
    }
  }
  // Each non-empty field was found above, so equal counts also prove that the store holds no extra
  // cell.
  EXPECT_EQ(stored.size(), nonEmpty);
  // One SST entry per distinct text; the repeated one is held by its 500 cells.
  TSST& sst = walker.Globals.GetSST();
  EXPECT_EQ(sst.Count(), static_cast<int32_t>(distinct.size()));
  TCell repeated = cells.GetCell(3, 4);
  ASSERT_NE(repeated.SSTEntry(), nullptr);
  EXPECT_EQ(repeated.SSTEntry()->RefCount, 500);
  // The 5,000-character Greek text crossed CONTINUE records whole.
  EXPECT_EQ(rtl::Utf8ToUtf16(stored[{999, 3}]).size(), 5000u);
  // RK numbers need no record; the others are held inline too.
  EXPECT_TRUE(cells.GetCell(0, 0).IsInline());
  EXPECT_TRUE(cells.GetCell(0, 1).IsInline());
}

namespace {

// Expected values of one workbook. A sheet has either its lines or a digest made of the line count
// and a hash; a sheet in neither map is taken to be empty.
struct XlrdFile {
  std::string path;
  bool ok = false;
  int sheets = 0;
  std::map<int, std::vector<std::string>> lines;  // per sheet
  std::map<int, std::pair<size_t, std::string>> digests;
};

// Unpacks the whole file into memory and then splits it into tab-separated lines. A "file" line
// opens a workbook, and the "c" and "d" lines after it belong to that workbook, so one has to come
// first. If the file cannot be opened the list is empty, which the caller's size check turns into
// a failure.
std::vector<XlrdFile> ReadXlrdValues() {
  const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/cells/xlrd_values.tsv.gz";
  gzFile gz = gzopen(path.c_str(), "rb");
  std::string all;
  char buf[65536];
  // Signed because gzread returns 0 at the end and a negative number on an error; both end the
  // loop.
  int n;
  while (gz && (n = gzread(gz, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  if (gz) gzclose(gz);
  std::vector<XlrdFile> files;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    // The part after the last tab is added even when there is no tab, so f[0] exists for an empty
    // line too.
    f.push_back(line.substr(start));
    if (f[0] == "file") {
      files.push_back({f[1], f[2] == "ok", std::stoi(f[3]), {}, {}});
    } else if (f[0] == "c") {
      // Searching from index 2 skips the tab after the letter and finds the one after the sheet
      // number. What follows keeps its own tabs: for c, 0, x, y the stored line is x, tab, y.
      files.back().lines[std::stoi(f[1])].push_back(line.substr(line.find('\t', 2) + 1));
    } else if (f[0] == "d") {
      files.back().digests[std::stoi(f[1])] = {std::stoul(f[2]), f[3]};
    }
  }
  return files;
}

// 64-bit FNV-1a over the lines. The line feed added to each one keeps the borders in the hash, so
// that "ab", "c" and "a", "bc" differ.
std::string Fnv64(const std::vector<std::string>& lines) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string& l : lines) {
    for (unsigned char c : l + "\n") {
      h ^= c;
      h *= 0x100000001b3ull;
    }
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

TEST(CellFiles, RealWorkbooksEqualXlrdsValues) {
  const fs::path real = fs::path(TESS_FIXTURES_DIR) / "real";
  const std::vector<XlrdFile> files = ReadXlrdValues();
  ASSERT_GT(files.size(), 100u);
  int compared = 0, cellsCompared = 0;
  for (const XlrdFile& file : files) {
    SCOPED_TRACE(file.path);
    BiffWalker walker;
    try {
      walker.WalkFile((real / file.path).string());
    } catch (const rtl::Exception& e) {
      // Files xlrd cannot read may end with the engine's error; the others must load.
      EXPECT_FALSE(file.ok) << e.what();
      continue;
    }
    // Loading a file that xlrd could not read is fine, but there is nothing to compare it with.
    if (!file.ok) continue;
    ++compared;
    EXPECT_EQ(static_cast<int>(walker.Sheets.size()), file.sheets);
    // Bounded by both counts, so a wrong number of sheets is reported above without reading past
    // either list.
    for (int s = 0; s < static_cast<int>(walker.Sheets.size()) && s < file.sheets; ++s) {
      std::vector<std::string> ours = CellLines(*walker.Sheets[s]->Cells);
      auto digest = file.digests.find(s);
      if (digest != file.digests.end()) {
        // The count is compared besides the hash because it tells more when a sheet differs.
        EXPECT_EQ(ours.size(), digest->second.first) << "sheet " << s;
        EXPECT_EQ(Fnv64(ours), digest->second.second) << "sheet " << s;
      } else {
        auto expected = file.lines.find(s);
        std::vector<std::string> theirs =
            expected == file.lines.end() ? std::vector<std::string>() : expected->second;
        EXPECT_EQ(ours, theirs) << "sheet " << s;
      }
      cellsCompared += static_cast<int>(ours.size());
    }
  }
  std::printf("compared %d workbooks, %d cells\n", compared, cellsCompared);
  // Guards against a run in which nearly all files were skipped and nothing was compared.
  EXPECT_GT(compared, 100);
}
