// The sheet grid view over a million cells (offscreen): drawing the first screen, the last screen,
// and a screen in the middle after a jump. Reports the cells laid out per paint and paints per second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <memory>

#include "platform/sheetgrid/sheet_grid_view.h"

namespace {

constexpr int kCols = 100, kRows = 10000;

sheetgrid::TSheetGrid& Grid() {
  static std::unique_ptr<sheetgrid::TSheetGrid> grid = [] {
    auto g = std::make_unique<sheetgrid::TSheetGrid>();
    auto& d = g->GridData();
    d.BeginUpdate();
    d.SetColumnCount(kCols);
    d.SetRowCount(kRows);
    d.SetFixedRows(1);
    d.SetFixedColumns(1);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) d.SetCells(c, r, u"cell");
    for (int r = 1; r < kRows; r += 7) d.MergeCells(3, r, 2, 2);
    d.EndUpdate();
    g->resize(1024, 700);
    g->show();
    return g;
  }();
  return *grid;
}

void Paint(sheetgrid::TSheetGrid& g, QImage& image) { g.viewport()->render(&image); }

void BM_PaintScreens(benchmark::State& state) {
  sheetgrid::TSheetGrid& g = Grid();
  QImage image(g.viewport()->size(), QImage::Format_ARGB32);
  int laidOut = 0;
  const int max = g.verticalScrollBar()->maximum();
  int step = 0;
  for (auto _ : state) {
    // First screen, last screen, the middle, in turn.
    const int where = step % 3 == 0 ? 0 : step % 3 == 1 ? max : max / 2;
    ++step;
    g.verticalScrollBar()->setValue(where);
    g.horizontalScrollBar()->setValue(where == max ? g.horizontalScrollBar()->maximum() : 0);
    Paint(g, image);
    laidOut = g.LastLaidOutCells();
  }
  state.counters["cells_laid_out"] = laidOut;
  state.counters["paints/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintScreens)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Grid().hide();
  return 0;
}
