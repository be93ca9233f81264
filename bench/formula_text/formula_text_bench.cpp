// Formula texts. Real .xls files of shared formulas (three of the real fixtures, 57231_MixedGasReport.xls the
// largest), and the 100,000 varied formulas of the second measure in a workbook LibreOffice saved, are
// opened into new file objects, alone and with every formula cell's value and text read after the open,
// against python3-xlrd opening the file and reading every value in the same run; the heap allocations
// of the open are counted per formula cell. Then every formula cell's value is read with its formula
// text and, apart, without it (the file object's omit option), so that the difference is what the texts
// cost. Then the 100,000 formulas of many kinds (functions, 3-D and external references, strings, array
// constants, whole columns, percent and unary operators) are turned into tokens once and written back as
// text. Times are processor seconds, the best of several runs, with the process and its peers pinned to
// one core; the heap allocations are counted over one run (every operator new of the process).
//
//   bench_formula_text    both measures; BENCH_FORMULA_FILE names another workbook for the first
//   bench_formula_text --profile open|texts FILE [warm]
//                         one open of the file (and every formula text after it), for a profiler:
//                         no peer, no repetition; prints the heap allocations per formula cell. With
//                         "warm" the file is opened once before, so that what the first open of a
//                         process builds once (function tables, names of the XML parts) is left out
//                         as the bench leaves it out; the measured open runs in MeasuredOpen, for
//                         callgrind's --toggle-collect=MeasuredOpen
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/count_allocations.h"
#include "platform/rtl/unicode.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

using bench::allocationCount;
using bench::CpuSeconds;
using bench::LoadAverage;

namespace {

using namespace workbook;

struct TCellPosition {
  int32_t Sheet, Row, Col;  // 1-based
};

// Every formula cell of the workbook.
std::vector<TCellPosition> FormulaCells(const TXlsFile& xls) {
  std::vector<TCellPosition> cells;
  for (int32_t sheet = 1; sheet <= xls.SheetCount(); ++sheet) {
    const TCellList& list = TXlsFileInternals::GetSheet(xls, sheet).Cells;
    for (int32_t r = 0; r < list.Count(); ++r) {
      const TCellAndRowRecordList* row = list.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i)
        if (row->At(i).FormulaRecord() != nullptr) cells.push_back({sheet, r + 1, row->At(i).Col() + 1});
    }
  }
  return cells;
}

// Every formula cell's value (with its text unless the file object omits it); the characters of text.
size_t ReadValues(const TXlsFile& xls, const std::vector<TCellPosition>& cells) {
  size_t characters = 0;
  for (const TCellPosition& c : cells) {
    int32_t xf = -1;
    const TCellValue v = xls.GetCellValueOnSheet(c.Sheet, c.Row, c.Col, xf);
    if (v.IsFormula()) characters += v.RawText().Text().size() + 1;
  }
  return characters;
}

template <typename Fn>
double Best(int runs, Fn fn) {
  double best = 1e100;
  for (int run = 0; run < runs; ++run) {
    const double t0 = CpuSeconds();
    fn();
    best = std::min(best, CpuSeconds() - t0);
  }
  return best;
}

// xlrd opening the file and reading every value (processor seconds, best of three); -1 when it fails.
double XlrdSeconds(const std::string& path) {
  long kb = 0, cells = 0;
  return bench::XlrdLoadSeconds(BENCH_BIFF8_PEERS, path, kb, cells);
}

// The best of several runs of a new file object opening the file, alone and with every formula cell's
// value and text read after it (the first reading of the texts in that file object). The object's
// teardown is not counted, as xlrd's is not.
struct TOpenFigures {
  double Open = 1e100, OpenAndTexts = 1e100;
  double AllocationsAtOpen = 0;  // heap allocations of one open
};

TOpenFigures OpenFigures(const std::string& path, const std::vector<TCellPosition>& cells, int runs) {
  TOpenFigures figures;
  for (int run = 0; run < runs; ++run) {
    auto xls = std::make_unique<TXlsFile>();
    const int64_t allocations0 = allocationCount;
    const double t0 = CpuSeconds();
    xls->Open(path);
    figures.Open = std::min(figures.Open, CpuSeconds() - t0);
    figures.AllocationsAtOpen = static_cast<double>(allocationCount - allocations0);
    xls.reset();
    xls = std::make_unique<TXlsFile>();
    const double t1 = CpuSeconds();
    xls->Open(path);
    ReadValues(*xls, cells);
    figures.OpenAndTexts = std::min(figures.OpenAndTexts, CpuSeconds() - t1);
  }
  return figures;
}

void FormulaFile(const std::string& path) {
  TXlsFile xls;
  xls.Open(path);
  const std::vector<TCellPosition> cells = FormulaCells(xls);
  const double count = static_cast<double>(std::max<size_t>(cells.size(), 1));
  const TOpenFigures figures = OpenFigures(path, cells, 5);
  size_t characters = 0;
  const int64_t allocations0 = allocationCount;
  characters = ReadValues(xls, cells);
  const double allocations = static_cast<double>(allocationCount - allocations0) / count;
  const double withText = Best(5, [&] { characters = ReadValues(xls, cells); });
  xls.SetOmitRangeNameFormulas(true);
  const int64_t allocations1 = allocationCount;
  ReadValues(xls, cells);
  const double allocationsWithout = static_cast<double>(allocationCount - allocations1) / count;
  const double withoutText = Best(5, [&] { ReadValues(xls, cells); });
  const double xlrd = XlrdSeconds(path);
  std::printf("%s: %zu formula cells, %zu characters of formula text\n", path.c_str(), cells.size(),
              characters);
  if (xlrd > 0) {
    std::printf("  open alone: ours %.4f s, xlrd open + every value %.4f s: %.1fx (goal >= 4x)\n",
                figures.Open, xlrd, xlrd / figures.Open);
    std::printf(
        "  open + every formula text: ours %.4f s, xlrd open + every value %.4f s: %.1fx (goal >= 2x)\n",
        figures.OpenAndTexts, xlrd, xlrd / figures.OpenAndTexts);
  } else {
    std::printf("  open alone: ours %.4f s; open + every formula text %.4f s (xlrd did not run)\n",
                figures.Open, figures.OpenAndTexts);
  }
  std::printf("  heap allocations per formula cell at open: %.2f (goal <= 0.1)\n",
              figures.AllocationsAtOpen / count);
  std::printf(
      "  every formula cell's value with its text %.4f s, without %.4f s: %.2f us per formula text "
      "(goal <= 2)\n",
      withText, withoutText, (withText - withoutText) / count * 1e6);
  std::printf("  heap allocations per formula cell read: %.2f with the text, %.2f without\n", allocations,
              allocationsWithout);
}

constexpr int kVariedCount = 100000;

// The formulas of the second measure: texts of many kinds, varied by a running number.
std::u16string VariedFormula(int i) {
  const int r = 1 + (i * 7919) % 60000, c = 1 + i % 9, k = i % 1000;
  const std::string row = std::to_string(r), other = std::to_string(1 + (r * 31) % 60000),
                    n = std::to_string(k);
  std::string text;
  switch (i % 16) {
    case 0:
      text = "=SUM(A" + row + ":A" + other + ")*" + n;
      break;
    case 1:
      text = "=IF(B" + row + ">" + n + ",\"high\",\"low \"\"" + n + "\"\"\")";
      break;
    case 2:
      text =
          "=VLOOKUP(A" + row + ",'My Sheet'!$A$1:$D$" + other + "," + std::to_string(c % 4 + 1) + ",FALSE)";
      break;
    case 3:
      text = "=Sheet2!B" + row + "+Sheet3!$C$" + other + "-'My Sheet'!D" + row;
      break;
    case 4:
      text = "=SUM(Sheet2:Sheet3!A" + row + ":C" + other + ")";
      break;
    case 5:
      text = "='C:\\data\\[Book" + std::to_string(i % 3) + ".xlsx]Prices'!A" + row + "*2";
      break;
    case 6:
      text = "=CONCATENATE(\"x\"\"y\",A" + row + ",\" & \",B" + row + ")";
      break;
    case 7:
      text = "=SUM({1,2.5,3;4,-5,6})+MAX({\"a\",TRUE,#N/A})*A" + row;
      break;
    case 8:
      text = "=ROUND(AVERAGE(C" + row + ":F" + row + "),2)-MAX(D1:D" + other + ")/3.5%";
      break;
    case 9:
      text = "=INDEX($A$1:$Z$1000,MATCH(\"key" + n + "\",$A$1:$A$1000,0)," + std::to_string(c) + ")";
      break;
    case 10:
      text = "=-A" + row + "^2+(B" + row + "-C" + row + ")*1.5E+20/0.000123";
      break;
    case 11:
      text = "=IFERROR(SUMPRODUCT((A1:A100>" + n + ")*(B1:B100)),0)";
      break;
    case 12:
      text = "=COUNTIF(Sheet2!A:A,\">=\"&" + n + ")+SUM(3:3)";
      break;
    case 13:
      text = "=TEXT(TODAY(),\"yyyy-mm-dd\")&\" \"&$B$" + row;
      break;
    case 14:
      text = "=AND(A" + row + "<>\"\",OR(B" + row + "=1,C" + row + "=TRUE,ISNA(D" + row + ")))";
      break;
    default:
      text = "=SUMIFS([Book1.xlsx]Sales!$C:$C,[Book1.xlsx]Sales!$A:$A,A" + row + ")+PI()*0.5";
      break;
  }
  return rtl::Utf8ToUtf16(text);
}

// The varied formulas in a workbook LibreOffice saved (bench/biff8/peers.py make-varied), made on first
// use from the texts this program writes; empty when it cannot be made.
std::string VariedFile() {
  const std::string path = std::string(BENCH_FORMULA_DATA_DIR) + "/formula_varied100k.xls";
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(BENCH_FORMULA_DATA_DIR);
  const std::string texts = path + ".txt";
  {
    std::ofstream out(texts);
    for (int i = 0; i < kVariedCount; ++i) out << rtl::Utf16ToUtf8(VariedFormula(i)) << "\n";
  }
  const std::string command =
      std::string("/usr/bin/python3 '") + BENCH_BIFF8_PEERS + "' make-varied '" + texts + "' '" + path + "'";
  const bool made = std::system(command.c_str()) == 0;
  std::filesystem::remove(texts);
  return made ? path : std::string();
}

void VariedFormulas() {
  constexpr int kCount = kVariedCount;
  TXlsFile xls;
  xls.NewFile(4);
  xls.SetActiveSheet(2);
  xls.SetActiveSheetName(u"Sheet2");
  xls.SetActiveSheet(3);
  xls.SetActiveSheetName(u"Sheet3");
  xls.SetActiveSheet(4);
  xls.SetActiveSheetName(u"My Sheet");
  xls.SetActiveSheet(1);
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  std::vector<std::unique_ptr<TParsedTokenList>> lists;
  lists.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    auto parser = TFormulaConvertTextToInternal::Create(&book, 1, VariedFormula(i), true);
    parser->SetCellRowCol(i % 1000, i % 50);
    parser->Parse();
    lists.push_back(parser->ExtractTokens());
  }
  size_t characters = 0, tokens = 0;
  for (const auto& list : lists) tokens += static_cast<size_t>(list->Count());
  const auto writeAll = [&] {
    characters = 0;
    for (int i = 0; i < kCount; ++i)
      characters += TFormulaConvertInternalToText::FormulaToText(*lists[static_cast<size_t>(i)], i % 1000,
                                                                 i % 50, &book, nullptr)
                        .size();
  };
  const int64_t allocations0 = allocationCount;
  writeAll();
  const double allocations = static_cast<double>(allocationCount - allocations0) / kCount;
  const double seconds = Best(5, writeAll);
  std::printf(
      "%d varied formulas (%zu tokens, %zu characters of text): %.3f s, %.2f us per formula (goal <= 2)\n",
      kCount, tokens, characters, seconds, seconds / kCount * 1e6);
  std::printf("  heap allocations per formula: %.2f (the text returned; none per token)\n", allocations);
  std::printf("  for example %s\n",
              rtl::Utf16ToUtf8(TFormulaConvertInternalToText::FormulaToText(*lists[5], 5, 5, &book, nullptr))
                  .c_str());
}

// The open a profile measures, a function of its own for a profiler to collect alone.
[[gnu::noinline]] void MeasuredOpen(TXlsFile& xls, const std::string& path) { xls.Open(path); }

// One open of the file, with every formula cell's value and text after it for "texts", for a profiler
// (callgrind, heaptrack) to look at alone.
int ProfileOnce(const std::string& what, const std::string& path, bool warm) {
  if (what != "open" && what != "texts") {
    std::fprintf(stderr, "usage: bench_formula_text --profile open|texts FILE [warm]\n");
    return 2;
  }
  if (warm) TXlsFile().Open(path);
  const int64_t allocations0 = allocationCount;
  TXlsFile xls;
  MeasuredOpen(xls, path);
  const int64_t atOpen = allocationCount - allocations0;
  const std::vector<TCellPosition> cells = FormulaCells(xls);
  const double count = static_cast<double>(std::max<size_t>(cells.size(), 1));
  size_t characters = 0;
  const int64_t allocations1 = allocationCount;
  if (what == "texts") characters = ReadValues(xls, cells);
  std::printf(
      "%s: %zu formula cells, heap allocations per formula cell at open %.2f, read %.2f (%zu characters)\n",
      path.c_str(), cells.size(), static_cast<double>(atOpen) / count,
      static_cast<double>(allocationCount - allocations1) / count, characters);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--profile")
    return ProfileOnce(argv[2], argv[3], argc == 5 && std::string(argv[4]) == "warm");
  const int core = bench::PinToOneCore();
  std::printf("formula texts, load average %s, pinned to core %d with the peers\n", LoadAverage().c_str(),
              core);
  if (const char* named = std::getenv("BENCH_FORMULA_FILE")) {
    FormulaFile(named);
  } else {
    for (const char* name : {"57231_MixedGasReport.xls", "54686_fraction_formats.xls", "49219.xls"})
      FormulaFile(std::string(BENCH_SHARED_FORMULAS_DIR) + "/" + name);
    const std::string varied = VariedFile();
    if (!varied.empty())
      FormulaFile(varied);
    else
      std::printf("the varied-formula workbook could not be made (LibreOffice and openpyxl needed)\n");
  }
  VariedFormulas();
  return 0;
}
