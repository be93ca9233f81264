// Filling the cell store: cells per second and heap bytes per cell.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_list.h"
#include "workbook/cells/sst.h"

namespace {

using namespace workbook;

constexpr int32_t Rows = 200000;
constexpr int32_t Cols = 10;
// Far fewer than the 600,000 text cells, so the string table is filled mostly with repeats.
constexpr int32_t DistinctStrings = 10000;

// The least a cell list needs to be filled: a real string table, with no fonts and no workbook
// behind it.
class Globals : public IWorkbookGlobals {
 public:
  TSST sst;
  TSST& GetSST() override { return sst; }
  IWorkbookFonts* GetFonts() const override { return nullptr; }
  TExcelFile* GetWorkbook() const override { return nullptr; }
  bool GetDates1904() const override { return false; }
  int32_t GetSheetCount() const override { return 1; }
};

size_t HeapInUse() { return mallinfo2().uordblks; }

const std::vector<std::u16string>& Texts() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> t;
    t.reserve(DistinctStrings);
    for (int i = 0; i < DistinctStrings; ++i) {
      // 100003 is prime, so the 10,000 numbers all differ while their order looks scattered: i =
      // 13 gives 102947 % 100003 = 2944.
      std::string s = "customer name " + std::to_string(i * 7919 % 100003);
      t.emplace_back(s.begin(), s.end());
    }
    return t;
  }();
  return texts;
}

// Columns 0-2 whole numbers and two-decimal amounts (RK), 3-6 decimals that do not fit RK, 7-9 texts.
void Fill(TCellList& cells, TSST& sst) {
  const auto& texts = Texts();
  for (int32_t row = 0; row < Rows; ++row) {
    cells.AddCell(TCell::CreateNumber(0, 15, row), row);
    cells.AddCell(TCell::CreateNumber(1, 16, row * 0.25), row);
    // Row 123456 gives 23456 / 100 = 234.56.
    cells.AddCell(TCell::CreateNumber(2, 17, (row % 100000) / 100.0), row);
    for (int32_t col = 3; col < 7; ++col)
      cells.AddCell(TCell::CreateNumber(col, 18, row * 1.0001 + col / 3.0), row);
    for (int32_t col = 7; col < Cols; ++col) {
      // Row 0 takes texts 7, 8 and 9, row 1 takes 10, 11 and 12, wrapping at 10,000; over all rows
      // each text is used 60 times.
      TSSTEntry* e = sst.AddEntry(nullptr, texts[static_cast<size_t>((row * 3 + col) % DistinctStrings)], {});
      cells.AddCell(TCell::Create(col, 20, e), row);
    }
  }
}

void BM_FillCellStore(benchmark::State& state) {
  // Builds the sample texts beforehand, so they count neither in the time nor in the heap
  // difference.
  Texts();
  double bytesPerCell = 0;
  for (auto _ : state) {
    // Read before the globals exist, so bytes per cell include the string table as well as the
    // cells.
    size_t before = HeapInUse();
    auto globals = std::make_unique<Globals>();
    auto cells = std::make_unique<TCellList>(globals.get(), nullptr, nullptr, false);
    Fill(*cells, globals->sst);
    cells->FixRows(255, 0, nullptr);
    // The heap reading and the teardown are kept out of the measured time.
    state.PauseTiming();
    bytesPerCell = double(HeapInUse() - before) / (double(Rows) * Cols);
    benchmark::DoNotOptimize(cells->ColCount());
    // The list was given a pointer to the globals and its text cells were made from entries of
    // their string table, so it goes first.
    cells.reset();
    globals.reset();
    state.ResumeTiming();
  }
  const double cells = double(Rows) * Cols;
  state.counters["cells"] = cells;
  state.counters["cells/s"] =
      benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/cell"] = bytesPerCell;
}
BENCHMARK(BM_FillCellStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading every value back through the store, as the grid import does.
void BM_ReadCellStore(benchmark::State& state) {
  // Declared before the list, so it is destroyed after it. The filling happens once, outside the
  // timing.
  Globals globals;
  TCellList cells(&globals, nullptr, nullptr, false);
  Fill(cells, globals.sst);
  for (auto _ : state) {
    double sum = 0;
    size_t chars = 0;
    TCellValue v;
    int32_t xf;
    for (int32_t row = 0; row < Rows; ++row) {
      for (int32_t col = 0; col < Cols; ++col) {
        cells.GetCellValueAndXF(row, col, -1, nullptr, v, xf);
        // Fill stores numbers and texts and nothing else, so whatever is not a number can be read
        // as a string.
        if (v.IsNumber())
          sum += v.AsNumber();
        else
          chars += v.AsRichString().Length();
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  state.counters["cells/s"] =
      benchmark::Counter(double(Rows) * Cols * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCellStore)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
