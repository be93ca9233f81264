// The value and shown text of every cell of a 2,000,000-cell sheet (100,000 rows x 20 columns of
// amounts, percentages and dates under six number formats): cells per second, and the heap
// allocations the loop makes beyond the texts it returns.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace {
// Initialized at compile time, so allocations made by static constructors before main can be
// counted too.
std::atomic<long> allocations{0};
}  // namespace

// The replaced allocation functions count every allocation; the compiler cannot see that the pair
// below matches, since it takes memory from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  // Relaxed order is enough, as the counter guards no other data.
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failure, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms have to use free, because the memory came from malloc. The default array forms end up
// in these functions as well.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace workbook;

constexpr int32_t kRows = 100000;
constexpr int32_t kCols = 20;

struct TBook {
  // Declared before Sheet, which is given its address, so it outlives the sheet on destruction.
  TWorkbookGlobals Globals;
  std::unique_ptr<TWorkSheet> Sheet;
  TBook() {
    // Fixed settings keep separators and date order, and with them the text lengths, independent
    // of the machine's locale.
    rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
    TWorkbookStyles& styles = Globals.Styles;
    styles.FinishLoad(true);
    std::vector<int32_t> xfs;
    for (const char16_t* f : {u"General", u"0.00", u"#,##0.00", u"0%", u"m/d/yyyy", u"h:mm:ss"}) {
      // Each format starts from cell format 0 and differs from it in the number format alone.
      TWbFormat format = styles.GetCellFormat(0);
      format.Format = f;
      TRecordPtr<TXFRecord> xf = TXFRecord::CreateFromWbFormat(format, false, styles, true);
      int32_t index = 0;
      if (!styles.CellXFs.FindXF(*xf, index)) {
        // Count before the Add is the index the new XF gets; when an equal XF was found, its index
        // is used instead.
        index = styles.CellXFs.Count();
        styles.CellXFs.Add(std::move(xf));
      }
      xfs.push_back(index);
    }
    Sheet = std::make_unique<TWorkSheet>(&Globals);
    // The fixed seed makes the same values in each run, so results can be compared.
    std::mt19937_64 rng(30);
    std::uniform_real_distribution<double> amount(0, 250000), date(30000, 50000), share(0, 1);
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t c = 0; c < kCols; ++c) {
        // The kind is also the position in xfs. With 20 columns, kinds 0 and 1 fill four columns
        // and the others three.
        const int32_t kind = c % 6;
        // Kind 3 is a share from 0 to 1 for the percent format; kinds 4 and 5 are day numbers
        // rounded to a whole second, 86400 to the day; the rest are amounts.
        double v = kind == 3 ? share(rng) : kind >= 4 ? std::round(date(rng) * 86400) / 86400 : amount(rng);
        if (kind == 1) v = std::round(v * 100) / 100;
        Sheet->Cells.AddCell(TCell::CreateNumber(c, xfs[static_cast<size_t>(kind)], v), r);
      }
    }
  }
};

TBook& Book() {
  // Built on the first call, which the benchmark makes before its timed loop.
  static TBook book;
  return book;
}

// Stays -1 until the benchmark has run, which main checks before printing.
long allocationsBeyondTexts = -1;
double cellsPerSecond = 0;

void BM_ValueAndShownTextOfEveryCell(benchmark::State& state) {
  TBook& book = Book();
  const TCellList& cells = book.Sheet->Cells;
  const TWorkbookStyles& styles = book.Globals.Styles;
  int64_t count = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    long longTexts = 0;
    count = 0;
    size_t chars = 0;
    for (int32_t r = 0; r < cells.Count(); ++r) {
      const TCellAndRowRecordList* row = cells.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i) {
        TCellValue value;
        int32_t xf = 0;
        cells.GetCellValueAndXF(r, row->At(i).Col(), i, nullptr, value, xf);
        const TCompiledNumberFormat& format = styles.GetCompiledFormat(xf);
        // Numbers skip the conversion to a format value; the cells filled above are all numbers
        // and take this way.
        std::u16string text = value.IsNumber() ? format.FormatNumber(value.AsNumber())
                                               : format.FormatValue(TWbNumberFormat::ToFormatValue(value));
        // Texts longer than the string's own buffer are the one allocation a cell may make.
        if (text.size() > 7) ++longTexts;
        chars += text.size();
        benchmark::DoNotOptimize(text);
        ++count;
      }
    }
    benchmark::DoNotOptimize(chars);
    // Overwritten in each pass, so the last one stands. With 1,000 allocations and 990 long texts
    // the result is 10.
    allocationsBeyondTexts = allocations.load() - before - longTexts;
  }
  state.counters["cells"] = static_cast<double>(count);
  // This kind of counter multiplies by the iterations itself, so it is given the cells of one
  // pass.
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  cellsPerSecond = static_cast<double>(count) * static_cast<double>(state.iterations());
}
BENCHMARK(BM_ValueAndShownTextOfEveryCell)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Written out instead of using the library's main so that the allocation line can follow the
// report.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (allocationsBeyondTexts >= 0)
    std::printf("heap allocations beyond the returned texts in the last pass: %ld\n", allocationsBeyondTexts);
  return 0;
}
