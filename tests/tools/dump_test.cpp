#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {
struct RunResult {
  int code;
  std::string output;
};

RunResult RunDump(const std::string& args) {
  RunResult r{-1, {}};
  r.output = tess_test::RunAndRead(std::string(TESS_DUMP) + " " + args + " 2>&1", &r.code);
  return r;
}

// A run of the dump over several files, cut into each file's result. The dump prints each file's lines
// (and the text of an error, standard error being merged) after a "# FILE" line and returns the worst
// status, so the run stands for one run per file only when it returns 0: otherwise, or when a section
// cannot be found, each file is run alone, so that each keeps its own status and message. `runs`, when
// given, counts the runs of the dump.
std::vector<RunResult> DumpEach(const std::string& options, const std::vector<std::string>& paths,
                                int* runs = nullptr) {
  std::vector<RunResult> results;
  int started = 0;
  if (paths.size() > 1) {
    std::string args = options;
    for (const auto& path : paths) args += tess_test::ShellQuote(path) + " ";
    const RunResult all = RunDump(args);
    ++started;
    size_t at = 0;
    for (size_t i = 0; all.code == 0 && i < paths.size(); ++i) {
      const std::string header = "# " + paths[i] + "\n";
      if (all.output.compare(at, header.size(), header) != 0) break;
      at += header.size();
      size_t end = all.output.size();
      if (i + 1 < paths.size()) {
        // From this header's own line feed on, so that an empty section is found too.
        end = all.output.find("\n# " + paths[i + 1] + "\n", at - 1);
        if (end == std::string::npos) break;
        ++end;
      }
      results.push_back({0, all.output.substr(at, end - at)});
      at = end;
    }
    if (results.size() != paths.size()) results.clear();
  }
  for (size_t i = results.size(); i < paths.size(); ++i, ++started)
    results.push_back(RunDump(options + tess_test::ShellQuote(paths[i])));
  if (runs) *runs = started;
  return results;
}
}  // namespace

TEST(DumpTool, UnknownTypeFailsWithClearMessage) {
  auto r = RunDump("/nonexistent/file.zzz");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.output.find("no reader for files of type \".ZZZ\""), std::string::npos) << r.output;
}

TEST(DumpTool, NoArgumentPrintsUsage) {
  auto r = RunDump("");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("usage"), std::string::npos);
}

TEST(DumpTool, SeveralFilesEachFollowTheirNameAndTheWorstStatusIsReturned) {
  const std::string geometry = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/geometry.xls";
  const auto one = RunDump("--parts merge " + geometry);
  ASSERT_EQ(one.code, 0);
  const auto both = RunDump("--parts merge " + geometry + " /nonexistent/file.zzz " + geometry);
  EXPECT_EQ(both.code, 3);
  EXPECT_EQ(both.output.substr(0, geometry.size() + 3), "# " + geometry + "\n");
  // Each file's lines are those of a run over it alone.
  const std::string first = "# " + geometry + "\n" + one.output;
  EXPECT_EQ(both.output.substr(0, first.size()), first);
  EXPECT_NE(both.output.find("# /nonexistent/file.zzz\n"), std::string::npos);
  EXPECT_EQ(both.output.substr(both.output.size() - one.output.size()), one.output);
}

// LibreOffice's geometry.xls (tests/fixtures/biff8/make_geometry.py): merges, column widths, row
// heights, outline levels, frozen panes, zoom, orientation and the active sheet.
TEST(DumpTool, WorkbookGeometryGolden) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/";
  auto r = RunDump("--parts all " + dir + "geometry.xls");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, tess_test::ReadText(dir + "geometry_dump.txt"));
  // Only the kinds asked for.
  auto merges = RunDump("--parts merge,page " + dir + "geometry.xls");
  std::string kinds;  // the output without its cell lines
  std::istringstream lines(merges.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("cell\t", 0) != 0) kinds += line + "\n";
  EXPECT_EQ(kinds,
            "workbook\txls8\t2\t2\nsheet\t1\tLayout\tworksheet\tvisible\nmerge\t1\tB6:D7\nmerge\t1\tA10:A12\n"
            "page\t1\tlandscape\npage\t1\tsetup\t9\t100\t1x1\t1\t0081\t300x300\t1\n"
            "page\t1\tmargins\t0.3\t0.3\t0.6097222222\t0.3701388889\t0.1\t0.1\npage\t1\tprint\t1\t0\t0\t0\n"
            "page\t1\theader\t&C&P\npage\t1\tfooter\t&C&F\nsheet\t2\tSecond\tworksheet\tvisible\n"
            "page\t2\tportrait\npage\t2\tsetup\t9\t100\t1x1\t1\t0083\t300x300\t1\n"
            "page\t2\tmargins\t0.3\t0.3\t0.6097222222\t0.3701388889\t0.1\t0.1\npage\t2\tprint\t1\t0\t0\t0\n"
            "page\t2\theader\t&C&P\npage\t2\tfooter\t&C&F\n");
  EXPECT_EQ(RunDump("--parts").code, 2);
}

// names.xlsx and LibreOffice's names.xls (tests/fixtures/workbook/make_names.py): workbook, sheet-level and
// formula names, the print area under its built-in name, and the formula cells that use the names with
// their cached values.
TEST(DumpTool, DefinedNamesGolden) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  for (const char* ext : {"xlsx", "xls"}) {
    auto r = RunDump("--parts all " + dir + "names." + ext);
    EXPECT_EQ(r.code, 0) << ext;
    EXPECT_EQ(r.output, tess_test::ReadText(dir + "names_" + ext + "_dump.txt")) << ext;
  }
}

// tables.xlsx (tests/fixtures/tables/make_tables.py): the table lines of Sales and Stock, the formulas
// on the tables' columns, the defined name on a column and the document properties.
TEST(DumpTool, TablesAndPropertiesGolden) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/";
  // tables.xlsx, and make_sheetparts.py's and make_pivot.py's packages: tables, properties, linked formulas.
  const std::vector<std::string> names = {"tables", "sheetparts", "links", "pivot"};
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(dir + name + ".xlsx");
  const auto results = DumpEach("--parts all ", files);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(results[i].code, 0) << names[i];
    EXPECT_EQ(results[i].output, tess_test::ReadText(dir + names[i] + "_dump.txt")) << names[i];
  }
}

// A renamed table: the formula and the defined name on its column follow the new name.
TEST(DumpTool, RenamedTableRewritesStructuredReferences) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/";
  auto r = RunDump("--edit renametable,Sales,Revenue --parts table,name " + dir + "tables.xlsx");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("\tF2\tnumber\t990\t990\t=SUM(Revenue[Amount])\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("name\t0\tAmountColumn\t=Revenue[Amount]\n"), std::string::npos)
      << "the defined name";
  EXPECT_NE(r.output.find("table\t1\tRevenue\tB2:D10\t"), std::string::npos);
  EXPECT_EQ(r.output.find("Sales["), std::string::npos) << "no reference keeps the old name";
}

namespace {
uint64_t Fnv1a64(const std::string& text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

// What the golden of tests/fixtures/xls_dumps/make_goldens.py holds for a run of the dump.
std::string GoldenOf(const std::string& rel, const std::string& path, const RunResult& r) {
  const size_t limit = 3000;
  std::string text = "file\t" + rel + "\n";
  if (r.code != 0) {
    std::string message = r.output;
    const size_t at = message.find(path + ": ");
    if (at != std::string::npos) message = message.substr(at + path.size() + 2);
    // A message naming the file names it as the golden does, wherever the tree lies.
    for (size_t named = message.find(path); named != std::string::npos; named = message.find(path, named))
      message.replace(named, path.size(), rel);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return text + "exit\t" + std::to_string(r.code) + "\n" + message + "\n";
  }
  if (r.output.size() <= limit) return text + r.output;
  std::string first = r.output.substr(0, limit);
  first.resize(first.rfind('\n') + 1);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(r.output)));
  const auto lines = std::count(r.output.begin(), r.output.end(), '\n');
  return text + first + "more\t" + std::to_string(lines) + "\t" + hash + "\n";
}

// The goldens of a folder of tests/fixtures (one .txt per real file, its first line naming the file),
// sorted.
std::vector<std::string> GoldenFiles(const std::string& folder) {
  std::vector<std::string> files;
  const std::string goldens = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + folder + "/";
  for (const auto& e : std::filesystem::directory_iterator(goldens))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The dump without its lines of the kind.
std::string WithoutLines(const std::string& dump, const std::string& kind) {
  std::string out, line;
  std::istringstream in(dump);
  while (std::getline(in, line))
    if (line.rfind(kind + "\t", 0) != 0) out += line + "\n";
  return out;
}

// Where the dump of a golden's file is read: the real file the golden's first line names, and whether
// the golden holds a refusal (its second line `exit`).
struct GoldenCase {
  std::string golden, rel, path;
  bool refused;
};

GoldenCase GoldenCaseOf(const std::string& goldenPath) {
  GoldenCase c;
  c.golden = tess_test::ReadText(goldenPath);
  c.rel = c.golden.substr(5, c.golden.find('\n') - 5);
  c.path = std::string(TESS_FIXTURES_DIR) + "/real/" + c.rel;
  c.refused = c.golden.compare(c.golden.find('\n') + 1, 5, "exit\t") == 0;
  return c;
}

std::string GoldenCaseName(const std::string& goldenPath) {
  std::string name = std::filesystem::path(goldenPath).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The dumps of the real files of a golden suite, read several files to a run of the dump: a dump process
// takes longer to start and stop than most of these files take to read (a sanitizer build's several
// times longer). A case asks for its file; the first one not yet read starts a run over it and the next
// files the suite will run (those the filter lets through, in order), a refusal's file alone, as the
// golden holds its exit status.
class GoldenDumps {
 public:
  GoldenDumps(std::string folder, std::string options)
      : folder_(std::move(folder)), options_(std::move(options)) {}

  RunResult Of(const GoldenCase& c) {
    if (c.refused) return RunDump(options_ + tess_test::ShellQuote(c.path));
    auto found = read_.find(c.path);
    if (found == read_.end()) {
      std::vector<std::string> batch{c.path};
      for (const auto& next : Upcoming())
        if (batch.size() < kBatch && next.path != c.path && !next.refused && !read_.count(next.path))
          batch.push_back(next.path);
      const auto results = DumpEach(options_, batch);
      for (size_t i = 0; i < batch.size(); ++i) read_[batch[i]] = results[i];
      found = read_.find(c.path);
    }
    RunResult r = std::move(found->second);
    read_.erase(found);
    return r;
  }

 private:
  static constexpr size_t kBatch = 32;

  // The cases of the running suite still to run, after the running one.
  std::vector<GoldenCase> Upcoming() const {
    std::map<std::string, std::string> goldenOfName;
    for (const auto& golden : GoldenFiles(folder_))
      goldenOfName["DumpEqualsTheGolden/" + GoldenCaseName(golden)] = golden;
    const auto* unit = ::testing::UnitTest::GetInstance();
    const auto* suite = unit->current_test_suite();
    const auto* running = unit->current_test_info();
    std::vector<GoldenCase> cases;
    bool after = false;
    for (int i = 0; suite && running && i < suite->total_test_count(); ++i) {
      const auto* info = suite->GetTestInfo(i);
      if (info == running) after = true;
      const auto golden = goldenOfName.find(info->name());
      if (after && info != running && info->should_run() && golden != goldenOfName.end())
        cases.push_back(GoldenCaseOf(golden->second));
    }
    return cases;
  }

  std::string folder_, options_;
  std::map<std::string, RunResult> read_;
};

// Compares the dump of the real file a golden names with the golden.
void CompareRealGolden(const std::string& goldenPath, GoldenDumps& dumps) {
  const GoldenCase c = GoldenCaseOf(goldenPath);
  EXPECT_EQ(GoldenOf(c.rel, c.path, dumps.Of(c)), c.golden) << c.rel;
}

}  // namespace

// The goldens read several files to a run of the dump: each file gets what a run over it alone gives,
// its status and error text included (a refused file in the run sends every file to a run of its own).
TEST(DumpTool, EachFileOfASharedRunGetsWhatItsOwnRunGives) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/";
  const struct {
    std::vector<std::string> paths;
    int runs;
  } cases[] = {
      {{dir + "geometry.xls", dir + "names.xlsx", dir + "geometry.xls"}, 1},
      {{dir + "geometry.xls", "/nonexistent/file.zzz", dir + "names.xls"}, 4},
  };
  std::map<std::string, RunResult> alone;
  for (const auto& [paths, expectedRuns] : cases) {
    int runs = 0;
    const auto results = DumpEach("--parts all ", paths, &runs);
    EXPECT_EQ(runs, expectedRuns) << paths[0];
    ASSERT_EQ(results.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      if (!alone.count(paths[i])) alone[paths[i]] = RunDump("--parts all " + tess_test::ShellQuote(paths[i]));
      EXPECT_EQ(results[i].code, alone[paths[i]].code) << paths[i];
      EXPECT_EQ(results[i].output, alone[paths[i]].output) << paths[i];
    }
  }
}

// The real .xls files dump as their committed goldens (cells with kind, raw value, shown text and
// formula; sheets; errors of the broken files): one case per golden, so that ctest spreads them.
TEST(DumpTool, RealXlsFilesHaveGoldens) { EXPECT_GT(GoldenFiles("xls_dumps").size(), 100u); }

class RealXlsGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(RealXlsGolden, DumpEqualsTheGolden) {
  if (!std::filesystem::exists(std::string(TESS_FIXTURES_DIR) + "/real/"))
    TESS_SKIP_UNLESS_CI("no real files");
  static GoldenDumps dumps("xls_dumps", "");
  CompareRealGolden(GetParam(), dumps);
}

INSTANTIATE_TEST_SUITE_P(Real, RealXlsGolden, ::testing::ValuesIn(GoldenFiles("xls_dumps")),
                         [](const ::testing::TestParamInfo<std::string>& caseInfo) {
                           return GoldenCaseName(caseInfo.param);
                         });

// The real xlsx-family files dump with every line kind as their committed goldens (cells, merges,
// column widths, row heights, outline levels, views, orientation; the errors of the broken, the
// encrypted and the XML-bomb files): one case per golden.
TEST(DumpTool, RealXlsxFilesHaveGoldens) { EXPECT_GT(GoldenFiles("xlsx_dumps").size(), 100u); }

class RealXlsxGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(RealXlsxGolden, DumpEqualsTheGolden) {
  if (!std::filesystem::exists(std::string(TESS_FIXTURES_DIR) + "/real/"))
    TESS_SKIP_UNLESS_CI("no real files");
  static GoldenDumps dumps("xlsx_dumps", "--parts all ");
  CompareRealGolden(GetParam(), dumps);
}

INSTANTIATE_TEST_SUITE_P(Real, RealXlsxGolden, ::testing::ValuesIn(GoldenFiles("xlsx_dumps")),
                         [](const ::testing::TestParamInfo<std::string>& caseInfo) {
                           return GoldenCaseName(caseInfo.param);
                         });

// layout.xlsx (tests/fixtures/layout/make_layout.py): three sheets (the second hidden), the cell kinds
// with cached formula results and shown texts, a merge, column B's width, the frozen first row.
TEST(DumpTool, LayoutXlsxGolden) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/layout/";
  const RunResult r = RunDump("--parts all " + dir + "layout.xlsx");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, tess_test::ReadText(dir + "layout_dump.txt"));
}

// Files that do not open end with the engine's message on stderr and exit 1; a sheet can be chosen.
TEST(DumpTool, WorkbookErrorsAndSheetChoice) {
  const std::string bin = tess_test::ProcessTempDir().string() + "/";
  { std::ofstream(bin + "empty.xls", std::ios::binary); }
  {
    std::ofstream random(bin + "random.xls", std::ios::binary);
    uint32_t seed = 12345;
    for (int i = 0; i < 100; ++i) {
      seed = seed * 1103515245u + 12345u;
      random.put(static_cast<char>(seed >> 16));
    }
  }
  const std::string golden = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/golden.xls";
  const std::string encrypted =
      std::string(TESS_FIXTURES_DIR) + "/real/msoffcrypto-tool/tests/inputs/rc4cryptoapi_password.xls";
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {bin + "empty.xls", "The file has zero bytes."},
      {bin + "random.xls", "formats supported"},
      {"--sheet Nowhere " + golden, "Sheet does not exist: \"Nowhere\""},
      {"--password wrong " + encrypted, "Invalid password to open or create a file."},
  };
  for (const Case& c : cases) {
    const RunResult r = RunDump(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
  }
  const RunResult other = RunDump("--sheet other " + golden);
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(
      other.output,
      "workbook\txls8\t2\t1\nsheet\t2\tOther\tworksheet\thidden\ncell\t2\tA1\tstring\tsecond\tsecond\t\n");
}

// golden.xls (tests/fixtures/biff8/make_golden.py) dumps as its committed text: numbers, text in
// several scripts, a 10,000-character string, errors and formulas with number, error and text results.
TEST(DumpTool, GoldenXlsCells) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/";
  const RunResult r = RunDump(dir + "golden.xls");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, tess_test::ReadText(dir + "golden_dump.txt"));
}

// names.xls and names.xlsx (tests/fixtures/biff8/make_names.py) are one workbook in both formats:
// their cells, formula texts (other sheets, names, array formulas, 0.001) and defined names dump the
// same, apart from the format on the workbook line.
TEST(DumpTool, NamesGoldenInBothFormats) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/";
  const std::string golden = tess_test::ReadText(dir + "names_dump.txt");
  const RunResult xls = RunDump("--parts name " + dir + "names.xls");
  EXPECT_EQ(xls.code, 0);
  EXPECT_EQ(xls.output, golden);
  const RunResult xlsx = RunDump("--parts name " + dir + "names.xlsx");
  EXPECT_EQ(xlsx.code, 0);
  std::string asXls = xlsx.output;
  const std::string head = "workbook\txlsx\t";
  if (asXls.rfind(head, 0) == 0) asXls.replace(0, head.size(), "workbook\txls8\t");
  EXPECT_EQ(asXls, golden);
}

namespace {
// The lines of a dump after its first (workbook) line, in the form both file formats must share:
// cell lines without their formula text (xlsx formula texts come with the xlsx formula reader) and
// column widths to within one unit (xlsx stores widths in characters with two decimals). Document
// property lines are left out: only xlsx packages print them.
std::vector<std::string> ComparableLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.rfind("prop\t", 0) == 0) continue;
    if (line.rfind("cell\t", 0) == 0) line = line.substr(0, line.rfind('\t'));
    if (line.rfind("colwidth\t", 0) == 0) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      if (f.size() == 5)
        line =
            f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + std::to_string((std::stoi(f[3]) + 1) / 2) + "\t" + f[4];
    }
    out.push_back(line);
  }
  return out;
}
}  // namespace

// One LibreOffice workbook saved as .xls and as .xlsx (tests/fixtures/workbook/make_golden.py): three
// sheets (the second active, the third hidden), a merge, a hidden row and column, a formula with its
// result, a date, a number shown with two decimals, TRUE, a zoom and a landscape sheet. Both dump as
// their committed goldens, and the two dumps differ only where the formats must.
TEST(DumpTool, SameWorkbookAsXlsAndXlsx) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  const RunResult xls = RunDump("--parts all " + dir + "golden.xls");
  const RunResult xlsx = RunDump("--parts all " + dir + "golden.xlsx");
  ASSERT_EQ(xls.code, 0) << xls.output;
  ASSERT_EQ(xlsx.code, 0) << xlsx.output;
  EXPECT_EQ(xls.output, tess_test::ReadText(dir + "golden_xls_dump.txt"));
  EXPECT_EQ(xlsx.output, tess_test::ReadText(dir + "golden_xlsx_dump.txt"));
  EXPECT_EQ(xls.output.substr(0, xls.output.find('\n')), "workbook\txls8\t3\t2");
  EXPECT_EQ(xlsx.output.substr(0, xlsx.output.find('\n')), "workbook\txlsx\t3\t2");
  EXPECT_EQ(ComparableLines(xls.output), ComparableLines(xlsx.output));
}

// What features.xlsx and LibreOffice's features.xls carry beside their cells
// (tests/fixtures/workbook/make_features.py): links, validations and protection dump as their goldens.
// The conversion keeps a second formula 0 on the list rule and drops the workbook's structure lock.
TEST(DumpTool, FeaturesWorkbookLinksValidationsAndProtection) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  for (const std::string name : {"features.xls", "features.xlsx"}) {
    SCOPED_TRACE(name);
    const RunResult run = RunDump("--parts all " + dir + name);
    ASSERT_EQ(run.code, 0) << run.output;
    std::string golden = name;
    golden.replace(golden.find('.'), 1, "_");
    EXPECT_EQ(run.output, tess_test::ReadText(dir + golden + "_dump.txt"));
    EXPECT_NE(run.output.find("link\t1\tA2\t#Sheet2!A1\n"), std::string::npos);
    EXPECT_NE(run.output.find("validation\t1\tH2\twhole\tbetween\t=1\t=10\t1\n"), std::string::npos);
  }
}

// What extras.xlsx and LibreOffice's extras.xls carry beside their cells
// (tests/fixtures/workbook/make_extras.py): the links as xlrd lists them (its one difference, the
// up-level count of G2, in links_known.txt), the validations as openpyxl reads the xlsx (the conversion
// adds a second formula 0 to the list rule), and the protection line with the allow-edit range.
TEST(DumpTool, ExtrasWorkbookLinksValidationsAndAllowEditRange) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  for (const std::string name : {"extras.xls", "extras.xlsx"}) {
    SCOPED_TRACE(name);
    const RunResult run = RunDump("--parts all " + dir + name);
    ASSERT_EQ(run.code, 0) << run.output;
    std::string golden = name;
    golden.replace(golden.find('.'), 1, "_");
    EXPECT_EQ(run.output, tess_test::ReadText(dir + golden + "_dump.txt"));
    for (const char* line : {"link\t1\tG1\thttps://example.com/extras\n", "link\t1\tG2\t..\\\\a.xls\n",
                             "link\t1\tG3\t#Sheet2!A1\n", "validation\t1\tC2\twhole\tbetween\t=1\t=10\t1\n"})
      EXPECT_NE(run.output.find(line), std::string::npos) << line;
    EXPECT_NE(run.output.find(",range=Edit[A1:B5]\n"), std::string::npos);
  }
}

// What sheetrules.xlsx (python3-xlsxwriter) and the hand-made sheetparts.xlsx carry beside their cells
// (tests/fixtures/workbook/make_sheetrules.py) dump as their goldens: the page setup with the background
// picture (the SHA-256 of sheetrules_bg.png), the check box as an object line, the resolution of 70000
// left out.
TEST(DumpTool, SheetRulesAndPartsDumpAsTheirGoldens) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  const RunResult rules = RunDump("--parts all " + dir + "sheetrules.xlsx");
  const RunResult parts = RunDump("--parts all " + dir + "sheetparts.xlsx");
  ASSERT_EQ(rules.code, 0) << rules.output;
  ASSERT_EQ(parts.code, 0) << parts.output;
  EXPECT_EQ(rules.output, tess_test::ReadText(dir + "sheetrules_xlsx_dump.txt"));
  EXPECT_EQ(parts.output, tess_test::ReadText(dir + "sheetparts_xlsx_dump.txt"));
  for (const char* line :
       {"page\t1\tlandscape\n", "page\t1\tsetup\t9\t100\t1x2\t1\t0000\t600x600\t1\n",
        "page\t1\tfooter\t&CPage &P of &N\n",
        "page\t1\tbackground\t3\tddd3f609d95d932932e374fe0564265701c6b798748c285d3aa6f8e4bce7f7c8\n",
        "validation\t1\tC2:C5\tlist\tbetween\t=Lists!$A$1:$A$3\t\t1\n", "range=Inputs[E2:E5]\n",
        // The data bar's options as its x14 extension writes them: border="1" gradient="0"
        // direction="leftToRight", negativeFillColor FFFF0000.
        "axis=1 showvalue=1 direction=1 gradient=0 border=638EC6 negative=FF0000\t"})
    EXPECT_NE(rules.output.find(line), std::string::npos) << line;
  for (const char* line :
       {"object\t1\t1025\tCheckBox\t$A$1\t1\tCheck Box 1\n", "object\t1\t1026\tole:Package\t",
        "page\t1\tsetup\t1\t100\t1x1\t1\t0002\t600x300\t1\n",
        "validation\t1\tC1:C5\tlist\tbetween\t=Items!$A$1:$A$3\t\t1\n"})
    EXPECT_NE(parts.output.find(line), std::string::npos) << line;
}

// Encrypted workbooks open with their password (those under the default password without one) and dump
// exactly as their plain twins and their goldens; a wrong or missing password ends with the engine's
// password message.
TEST(DumpTool, EncryptedWorkbooksOpenWithTheirPasswords) {
  const std::string real = std::string(TESS_FIXTURES_DIR) + "/real/";
  const std::string crypto = real + "msoffcrypto-tool/tests/";
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/encryption/";
  struct Case {
    std::string file, password, twin, golden;
  };
  std::vector<Case> cases = {
      {dir + "agile_secret.xlsx", "secret", dir + "plain.xlsx", "agile_secret.xlsx.txt"},
      {dir + "agile_default.xlsx", "", dir + "plain.xlsx", "agile_default.xlsx.txt"},
      {dir + "standard_aes128.xlsx", "secret", dir + "plain.xlsx", "standard_aes128.xlsx.txt"},
      {dir + "cryptoapi40.xls", "secret", dir + "lo_plain.xls", "cryptoapi40.xls.txt"},
      {dir + "rc4md5.xls", "secret", dir + "lo_plain.xls", "rc4md5.xls.txt"},
  };
  if (std::filesystem::exists(crypto)) {
    cases.push_back(
        {crypto + "inputs/example_password.xlsx", "Password1234_", crypto + "outputs/example.xlsx", ""});
    cases.push_back({crypto + "inputs/rc4cryptoapi_password.xls", "Password1234_",
                     crypto + "outputs/rc4cryptoapi_password_plain.xls", ""});
    cases.push_back({crypto + "inputs/xor_password_123456789012345.xls", "123456789012345",
                     crypto + "outputs/xor_password_123456789012345_plain.xls", ""});
  }
  // The files that share a password, and the twins, several to a run of the dump (each file's part of
  // the run is what a run over it alone prints).
  std::map<std::string, std::vector<std::string>> byPassword;
  std::vector<std::string> twins;
  for (const Case& c : cases) {
    byPassword[c.password].push_back(c.file);
    if (std::find(twins.begin(), twins.end(), c.twin) == twins.end()) twins.push_back(c.twin);
  }
  std::map<std::string, RunResult> read;
  for (const auto& [password, files] : byPassword) {
    const auto results =
        DumpEach("--parts all " + (password.empty() ? "" : "--password " + password + " "), files);
    for (size_t i = 0; i < files.size(); ++i) read[files[i]] = results[i];
  }
  const auto twinResults = DumpEach("--parts all ", twins);
  for (size_t i = 0; i < twins.size(); ++i) read[twins[i]] = twinResults[i];
  for (const Case& c : cases) {
    const RunResult& r = read[c.file];
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.output;
    // The twins were written by other programs: their document properties differ (the encrypted
    // .xls files carry no property set at all), so prop lines are left out of this comparison.
    EXPECT_EQ(WithoutLines(r.output, "prop"), WithoutLines(read[c.twin].output, "prop")) << c.file;
    if (!c.golden.empty()) {
      EXPECT_EQ(r.output, tess_test::ReadText(dir + "dumps/" + c.golden)) << c.file;
    }
  }
  std::vector<std::string> refused = {"--password wrong " + dir + "agile_secret.xlsx", dir + "rc4md5.xls",
                                      "--password Secret " + dir + "cryptoapi40.xls"};
  if (std::filesystem::exists(crypto)) {
    refused.push_back("--password wrong " + crypto + "inputs/example_password.xlsx");
    refused.push_back("--password wrong " + crypto + "inputs/xor_password_123456789012345.xls");
    refused.push_back(real + "calamine/tests/pass_protected.xlsx");
  }
  for (const std::string& args : refused) {
    const RunResult r = RunDump(args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_NE(r.output.find("Invalid password to open or create a file."), std::string::npos) << r.output;
  }
}

// protect.xlsx (openpyxl) and LibreOffice's protect.xls report their protection: the sheet's options
// and verifier, the workbook's lock and password, the file-sharing settings LibreOffice kept.
TEST(DumpTool, ProtectionLines) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/encryption/";
  for (const std::string name : {"protect.xlsx", "protect.xls"}) {
    const RunResult r = RunDump("--parts all " + dir + name);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, tess_test::ReadText(dir + "dumps/" + name + ".txt")) << name;
  }
  const RunResult x = RunDump("--parts protection " + dir + "protect.xlsx");
  EXPECT_NE(x.output.find("protection\t1\tProtectContents,AllowFormatCells,AllowSelectLockedCells,"
                          "AllowSelectUnlockedCells,password=CC1A\n"),
            std::string::npos)
      << x.output;
  EXPECT_NE(x.output.find("protection\t0\tLockStructure,password=D81B,ReadOnlyRecommended,"
                          "reservationPassword=C7C0,userName=Tess,WriteProtected\n"),
            std::string::npos)
      << x.output;
}

namespace {
// The lines of one kind of a dump, in order.
std::string LinesOf(const std::string& dump, const std::string& kind) {
  std::string out, line;
  for (size_t start = 0; start < dump.size();) {
    const size_t end = dump.find('\n', start);
    line = dump.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    if (line.rfind(kind + "\t", 0) == 0) out += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}
}  // namespace

// objects.xls (tests/fixtures/workbook/make_objects.py, LibreOffice from python3-xlsxwriter's
// objects.xlsx): the notes of A3 and F3 with the author LibreOffice writes (python3-xlrd reads the same
// cells and author) and the outline levels of rows 6-8 and columns D:E (xlrd's rowinfo_map and
// colinfo_map); the two pictures with the SHA-256 of the inserted files at their cells.
TEST(DumpTool, ObjectsCommentsAndOutlines) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  const RunResult xls = RunDump("--parts all " + dir + "objects.xls");
  ASSERT_EQ(xls.code, 0);
  EXPECT_EQ(LinesOf(xls.output, "comment"),
            "comment\t1\tA3\t \tfirst note\ncomment\t1\tF3\t \ttwo\\nlines\n");
  const std::string outline =
      "outline\t1\trow\t6\t1\noutline\t1\trow\t7\t2\noutline\t1\trow\t8\t1\n"
      "outline\t1\tcol\t4\t1\noutline\t1\tcol\t5\t1\n";
  EXPECT_EQ(LinesOf(xls.output, "outline"), outline);
  const RunResult xlsx = RunDump("--parts all " + dir + "objects.xlsx");
  ASSERT_EQ(xlsx.code, 0);
  EXPECT_EQ(LinesOf(xlsx.output, "outline"), outline);
  // The pictures of both files: the inserted PNG at B10 and JPEG at E2, byte for byte.
  for (const RunResult* r : {&xls, &xlsx}) {
    const std::string pictures = LinesOf(r->output, "picture");
    EXPECT_NE(pictures.find("\tpng\t7eda3318ebf461529d47bab437fc8cc5b8faf9a4f9a1fbe480160e94c5f4d262\tB10:"),
              std::string::npos)
        << pictures;
    EXPECT_NE(pictures.find("\tjpeg\t9c666e6a6e9ac4345d073d741e808710cb5a6ac59a29cad7245198ea9c70e068\tE2:"),
              std::string::npos)
        << pictures;
  }
}
