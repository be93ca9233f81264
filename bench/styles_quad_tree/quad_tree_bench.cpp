// The range quad tree answering "which ranges hold this cell" over 100,000 ranges.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "workbook/styles/quad_tree.h"

using namespace workbook;

namespace {
struct Fixture {
  std::vector<TExcelRange> ranges;
  TQuadTree<TExcelRange> tree{false};
  std::vector<std::pair<int32_t, int32_t>> cells;
  Fixture() {
    std::mt19937 rng(1);
    // Sized once before the first Insert: the tree is handed addresses of these elements, so a
    // later reallocation would leave it with dangling pointers.
    ranges.resize(100000);
    for (auto& r : ranges) {
      r.FirstRow = int32_t(rng() % 1000000);
      r.FirstCol = int32_t(rng() % 16000);
      r.LastRow = r.FirstRow + int32_t(rng() % 50);
      r.LastCol = r.FirstCol + int32_t(rng() % 10);
      tree.Insert(&r);
    }
    // A cell lies 0 to 2 rows and columns past a range's first corner, so it can miss that range:
    // with FirstRow 10 and LastRow 10, row 12 is outside.
    for (int i = 0; i < 4096; ++i) {
      const TExcelRange& r = ranges[rng() % ranges.size()];
      cells.emplace_back(r.FirstRow + int32_t(rng() % 3), r.FirstCol + int32_t(rng() % 3));
    }
  }
};
Fixture& Shared() {
  static Fixture f;
  return f;
}
}  // namespace

static void BM_QuadTreeFindAt100k(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<TExcelRange*> found;
  TExcelRange region;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    // The mask wraps the index over the 4096 cells, which works because that count is a power of
    // two: query 4096 reads cell 0 again.
    const auto& [row, col] = f.cells[i++ & 4095];
    f.tree.FindAt(row, col, found, region);
    for (TExcelRange* r : found) hits += r->Contains(row, col);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits_per_query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_QuadTreeFindAt100k);

static void BM_QuadTreeBuild100k(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // Built and destroyed inside the loop, so the time includes freeing the tree.
    TQuadTree<TExcelRange> tree(false);
    for (auto& r : f.ranges) tree.Insert(&r);
    benchmark::DoNotOptimize(tree.Root());
  }
}
BENCHMARK(BM_QuadTreeBuild100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
