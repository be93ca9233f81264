// Every BIFF8 workbook of the real-file fixtures is loaded by the compact engine and saved again as a
// whole compound file. Other programs, run as black boxes, judge the saved files: olefile and xlrd open
// every one whose original they open, xlrd reads the same sheets, cells, merged cells and links from the
// saved file as from the original, and LibreOffice converts every one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/rtl/errors.h"
#include "tests/support/batch_answers.h"
#include "tests/support/real_files.h"
#include "tests/support/shell.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/workbook.h"

namespace fs = std::filesystem;

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// Read in one piece: RealBiff8Files reads every real file when the tests are registered, in each of the
// processes ctest starts for this program, where a character at a time took seconds under the sanitizers.
Bytes ResaveAcceptanceReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using tess_test::ShellQuote;

fs::path ResaveAcceptanceMakeTempDir(const char* tag) {
  std::string templ = (fs::temp_directory_path() / (std::string("xls_resave_") + tag + "_XXXXXX")).string();
  char* made = mkdtemp(templ.data());
  EXPECT_NE(made, nullptr);
  return fs::path(templ);
}

// Runs xls_oracles.py's "open" check over the files (listed in a file, @LIST); returns its exit status
// and puts its output in `output`.
int RunOpenCheck(const std::vector<fs::path>& files, const fs::path& work, std::string& output) {
  const fs::path list = work / "open_args.txt", result = work / "open_out.txt";
  {
    std::ofstream l(list);
    for (const fs::path& f : files) l << f.string() << "\n";
  }
  const std::string cmd =
      "/usr/bin/python3 " + ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/xls_oracles.py") +
      " open " + ShellQuote("@" + list.string()) + " > " + ShellQuote(result.string()) + " 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(result);
  std::stringstream ss;
  ss << in.rdbuf();
  output = ss.str();
  return status;
}

Bytes ResaveAcceptanceWorkbookStream(const Bytes& file) {
  TReadOnlyMemoryStream in(file.data(), file.size());
  TOle2File ole(&in);
  ole.SelectStream(u"Workbook");
  Bytes stream(static_cast<size_t>(ole.Length()));
  if (!stream.empty()) ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
  return stream;
}

// Compound files of the real-file fixtures whose Workbook stream starts with a BIFF8 BOF.
std::vector<fs::path> RealBiff8Files() {
  std::vector<fs::path> files;
  if (!fs::exists(tess_test::RealFolder())) return files;
  for (const auto& e : fs::recursive_directory_iterator(tess_test::RealFolder())) {
    if (!e.is_regular_file()) continue;
    const Bytes bytes = ResaveAcceptanceReadFile(e.path());
    try {
      const Bytes s = ResaveAcceptanceWorkbookStream(bytes);
      if (s.size() >= 8 && s[0] == 0x09 && s[1] == 0x08 && s[4] == 0x00 && s[5] == 0x06)
        files.push_back(e.path());
    } catch (const rtl::Exception&) {
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The real files the engine refuses to load, each with the words its message must hold
// (resave_known_refusals.txt: "PATH<TAB>WORDS" a line, PATH below the real folder).
std::map<std::string, std::string> KnownRefusals() {
  std::map<std::string, std::string> known;
  std::ifstream in(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/resave_known_refusals.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) known[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return known;
}

// Loads and saves a real file; returns the saved bytes, or the engine's message in `refusal`.
Bytes Resave(const fs::path& file, std::string& refusal) {
  try {
    TWorkbook wb;
    wb.LoadFromBytes(ResaveAcceptanceReadFile(file));
    return wb.SaveToBytes();
  } catch (const rtl::Exception& e) {
    refusal = e.what();
    return {};
  }
}

// The saves of every real BIFF8 workbook, made once in a process for the batches below; a refused file
// has no bytes and the engine's message.
struct Resaved {
  fs::path File;
  Bytes Saved;
  std::string Refusal;
};

const std::vector<Resaved>& AllResaved() {
  static const std::vector<Resaved> all = [] {
    std::vector<Resaved> out;
    for (const fs::path& file : RealBiff8Files()) {
      Resaved r{file, {}, {}};
      r.Saved = Resave(file, r.Refusal);
      out.push_back(std::move(r));
    }
    return out;
  }();
  return all;
}

std::string ScriptPath(const char* script) {
  return std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/" + script;
}

std::string ScriptCommand(const char* script) { return "/usr/bin/python3 " + ShellQuote(ScriptPath(script)); }

// What xls_oracles.py answers for a file depends on its bytes and the script; what compare_xlrd.py
// answers for a pair, on both files' bytes and the script.
std::string OpensKey(const Bytes& bytes) {
  return tess_test::AnswerKey()
      .AddFile(ScriptPath("xls_oracles.py"))
      .AddFile(std::string(TESS_SOURCE_DIR) + "/tests/support/batch_answers.py")
      .Add(bytes)
      .Text();
}

std::string CompareKey(const fs::path& original, const Bytes& originalBytes, const Bytes& saved) {
  return tess_test::AnswerKey()
      .AddFile(ScriptPath("compare_xlrd.py"))
      .AddFile(std::string(TESS_SOURCE_DIR) + "/tests/support/batch_answers.py")
      .Add(original.string())
      .Add(originalBytes)
      .Add(saved)
      .Text();
}

// Writes the saves of the batch into work; returns the path of each (empty for a refused file).
std::vector<fs::path> WriteSaves(const fs::path& work) {
  std::vector<fs::path> paths;
  for (const Resaved& r : AllResaved()) {
    paths.emplace_back();
    if (!r.Refusal.empty()) continue;
    paths.back() = work / (std::to_string(paths.size()) + ".xls");
    WriteFile(paths.back(), r.Saved);
  }
  return paths;
}

// olefile's and xlrd's verdict on a file ("OK <path>" or "FAIL <path>: reason"), for every original and
// every save of the batch, in one run of xls_oracles.py.
std::string Opens(const Bytes& bytes) {
  static tess_test::BatchAnswers batch("xls_compact_resave_opens", ScriptCommand("xls_oracles.py"));
  std::string problem;
  const auto answer = batch.Get(
      OpensKey(bytes),
      [](const fs::path& work) {
        std::vector<tess_test::BatchItem> items;
        const std::vector<fs::path> saves = WriteSaves(work);
        for (size_t i = 0; i < saves.size(); ++i) {
          const Resaved& r = AllResaved()[i];
          items.push_back({OpensKey(ResaveAcceptanceReadFile(r.File)), {r.File.string()}});
          if (!saves[i].empty()) items.push_back({OpensKey(r.Saved), {saves[i].string()}});
        }
        return items;
      },
      &problem);
  EXPECT_TRUE(answer) << problem;
  return answer ? answer->Output : std::string();
}

// compare_xlrd.py's answer for an original and its save, every pair of the batch in one run.
tess_test::BatchAnswer CompareWithXlrd(const fs::path& original, const Bytes& saved) {
  static tess_test::BatchAnswers batch("xls_compact_resave_compare", ScriptCommand("compare_xlrd.py"));
  std::string problem;
  const auto answer = batch.Get(
      CompareKey(original, ResaveAcceptanceReadFile(original), saved),
      [](const fs::path& work) {
        std::vector<tess_test::BatchItem> items;
        const std::vector<fs::path> saves = WriteSaves(work);
        for (size_t i = 0; i < saves.size(); ++i) {
          const Resaved& r = AllResaved()[i];
          if (!saves[i].empty())
            items.push_back({CompareKey(r.File, ResaveAcceptanceReadFile(r.File), r.Saved),
                             {r.File.string(), saves[i].string()}});
        }
        return items;
      },
      &problem);
  EXPECT_TRUE(answer) << problem;
  return answer.value_or(tess_test::BatchAnswer{});
}

// Each real BIFF8 workbook saves again as a whole compound file, and other programs judge the save:
// xlrd reads the same sheets, cells, merged cells and links from it as from the original, and olefile
// and xlrd open it whenever they open the original. A file the engine refuses is a known refusal, with
// its reason, that xlrd cannot read either (damaged, or encrypted). The scripts answer every file of
// the collection in one run; each case reads its file's answers.
class RealBiff8Resave : public ::testing::TestWithParam<fs::path> {};

TEST_P(RealBiff8Resave, SavesWithEveryCellAndOpensElsewhere) {
  const fs::path& file = GetParam();
  const std::string rel = tess_test::RealRelativePath(file);
  std::string refusal;
  const Bytes out = Resave(file, refusal);
  const auto known = KnownRefusals();
  const auto k = known.find(rel);
  const Bytes original = ResaveAcceptanceReadFile(file);
  if (!refusal.empty()) {
    ASSERT_NE(k, known.end()) << "refused: " << refusal;
    EXPECT_NE(refusal.find(k->second), std::string::npos) << "refused for another reason: " << refusal;
    const std::string opens = Opens(original);
    EXPECT_NE(opens.rfind("OK ", 0), 0u) << "refused a file xlrd reads: " << opens;
  } else {
    EXPECT_EQ(k, known.end()) << "listed as refused but saves: remove it from resave_known_refusals.txt";
    const tess_test::BatchAnswer compared = CompareWithXlrd(file, out);
    EXPECT_EQ(compared.Exit, 0) << compared.Output;
    if (Opens(original).rfind("OK ", 0) == 0) {
      const std::string opens = Opens(out);
      EXPECT_EQ(opens.rfind("OK ", 0), 0u) << "the save does not open:\n" << opens;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Real, RealBiff8Resave, ::testing::ValuesIn(RealBiff8Files()),
                         [](const ::testing::TestParamInfo<fs::path>& caseInfo) {
                           return tess_test::RealCaseName(caseInfo.param);
                         });

// LibreOffice converts the save of every real BIFF8 workbook the engine loads (one LibreOffice run for
// all of them: it starts slowly).
TEST(ResaveAcceptance, LibreOfficeConvertsTheSaveOfEveryRealWorkbook) {
  const std::vector<fs::path> files = RealBiff8Files();
  ASSERT_FALSE(files.empty());
  const fs::path work = ResaveAcceptanceMakeTempDir("lo");
  std::vector<fs::path> saved;
  std::vector<std::string> originals;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string refusal;
    const Bytes out = Resave(files[i], refusal);
    if (!refusal.empty()) continue;
    const fs::path dest = work / (std::to_string(saved.size()) + ".xls");
    WriteFile(dest, out);
    saved.push_back(dest);
    originals.push_back(files[i].string());
  }
  const fs::path csv = work / "csv";
  fs::create_directories(csv);
  std::string cmd = "cd " + ShellQuote(work.string()) + " && soffice -env:UserInstallation=file://" +
                    (work / "profile").string() + " --headless --convert-to csv --outdir " +
                    ShellQuote(csv.string());
  for (const fs::path& f : saved) cmd += " " + ShellQuote(f.filename().string());
  cmd += " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  for (size_t i = 0; i < saved.size(); ++i) {
    fs::path c = csv / saved[i].filename();
    c.replace_extension(".csv");
    EXPECT_TRUE(fs::exists(c)) << "LibreOffice could not convert the save of " << originals[i];
  }
  fs::remove_all(work);
}

// Workbooks the engine makes from its template open in olefile, xlrd and LibreOffice: the empty new
// workbook, and one with every kind of cell, long and wide texts (the string table continued), formulas
// with number and text results and enough rows for a workbook stream of many sectors.
TEST(ResaveAcceptance, WorkbooksMadeByTheEngineOpenElsewhere) {
  const fs::path work = ResaveAcceptanceMakeTempDir("made");
  std::vector<fs::path> made;
  auto save = [&](TWorkbook& wb, const char* name) {
    const fs::path p = work / name;
    WriteFile(p, wb.SaveToBytes());
    made.push_back(p);
  };
  {
    TWorkbook wb;
    wb.NewFile();
    save(wb, "empty.xls");
  }
  {
    TWorkbook wb;
    wb.NewFile();
    TCellList& cells = wb.WorkSheet(0)->CellList();
    cells.SetValueX2(0, 0, TXlsVariant::FromDouble(2), -1, nullptr, false);
    cells.SetValueX2(0, 1, TXlsVariant::FromDouble(0.1), -1, nullptr, false);
    cells.SetValueX2(0, 2, TXlsVariant::FromText(u"text"), -1, nullptr, false);
    cells.SetValueX2(0, 3, TXlsVariant::FromText(u"\u00E9t\u00E9 \u4E2D\u6587"), -1, nullptr, false);
    cells.SetValueX2(0, 4, TXlsVariant::FromBoolean(true), -1, nullptr, false);
    cells.SetValueX2(0, 5, TXlsVariant{}, 20, nullptr, false);
    cells.SetValueX2(1, 0, TXlsVariant::FromText(std::u16string(20000, u'x')), -1, nullptr, false);
    TCellFormulas(cells).AssignFormulaX(2, 0, u"=A1*3", TXlsVariant::FromDouble(6), -1, false);
    TCellFormulas(cells).AssignFormulaX(2, 1, u"=C1&\"!\"", TXlsVariant::FromText(u"text!"), -1, false);
    for (int r = 3; r < 3000; ++r) {
      cells.SetValueX2(r, 0, TXlsVariant::FromDouble(r * 1.5), -1, nullptr, false);
      cells.SetValueX2(
          r, 1, TXlsVariant::FromText(u"row " + std::u16string(1, static_cast<char16_t>(u'a' + r % 26))), -1,
          nullptr, false);
    }
    save(wb, "cells.xls");
  }
  std::string output;
  EXPECT_EQ(RunOpenCheck(made, work, output), 0) << output;
  const fs::path csv = work / "csv";
  fs::create_directories(csv);
  const std::string cmd = "cd " + ShellQuote(work.string()) + " && soffice -env:UserInstallation=file://" +
                          (work / "profile").string() + " --headless --convert-to csv --outdir " +
                          ShellQuote(csv.string()) + " empty.xls cells.xls >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_TRUE(fs::exists(csv / "empty.csv"));
  std::ifstream in(csv / "cells.csv");
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  std::getline(in, third);
  EXPECT_EQ(first.substr(0, 11), "2,0.1,text,");
  EXPECT_EQ(second.find_first_not_of('x'), 20000u);  // the whole long text, then the empty cells
  EXPECT_EQ(third.substr(0, 8), "6,text!,");
  size_t rows = 3;
  for (std::string line; std::getline(in, line);) ++rows;
  EXPECT_EQ(rows, 3000u);
  fs::remove_all(work);
}

}  // namespace
}  // namespace xls_compact
