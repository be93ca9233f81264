// The grid's rows cut from shared blocks: every change of rows and cells read back as a plain vector of
// vectors has it, through rows that outgrow their room, rows cut away, packing, copies and moves.
#include "platform/sheetgrid/row_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using sheetgrid::TRowBlocks;

void ExpectSame(const TRowBlocks<uint32_t>& rows, const std::vector<std::vector<uint32_t>>& model) {
  ASSERT_EQ(rows.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    const auto r = rows[i];
    ASSERT_EQ(r.size(), model[i].size()) << "row " << i;
    EXPECT_TRUE(std::equal(r.begin(), r.end(), model[i].begin())) << "row " << i;
  }
}

TEST(RowBlocks, EveryChangeReadsBackAsAVectorOfRowsHasIt) {
  TRowBlocks<uint32_t> rows;
  std::vector<std::vector<uint32_t>> model;
  std::mt19937 random(7);
  for (int step = 0; step < 60000; ++step) {
    const uint32_t what = random() % 100;
    if (what < 2) {
      // Rows cut away or added.
      const size_t n = random() % 3000;
      rows.resize(n);
      model.resize(n);
    } else if (what < 4) {
      // A row cut shorter, or grown past its room (wide rows get room of their own).
      if (model.empty()) continue;
      const size_t i = random() % model.size();
      const size_t n = what == 2 ? random() % 8 : 1000 + random() % 30000;
      rows[i].resize(n);
      model[i].resize(n);
    } else {
      // A cell written, its row grown to it as the grid does.
      const size_t i = random() % 2000;
      const size_t col = random() % 40;
      if (i >= model.size()) {
        rows.resize(i + 1);
        model.resize(i + 1);
      }
      const auto r = rows[i];
      if (col >= r.size()) r.resize(col + 1);
      if (col >= model[i].size()) model[i].resize(col + 1);
      r[col] = model[i][col] = static_cast<uint32_t>(step + 1);
    }
    if (step % 20000 == 0) ExpectSame(rows, model);
  }
  ExpectSame(rows, model);
  // Room left behind is taken back: the blocks hold not much more than the cells in use.
  size_t cells = 0;
  for (const auto& m : model) cells += m.size();
  EXPECT_LE(rows.Bytes(), (2 * cells + 3 * 65536) * sizeof(uint32_t) + model.capacity() * 16);

  const TRowBlocks<uint32_t> copy = rows;
  rows.resize(0);
  ExpectSame(copy, model);
  TRowBlocks<uint32_t> moved = TRowBlocks<uint32_t>(copy);
  ExpectSame(moved, model);
  moved[0].resize(3);
  moved[0][2] = 9;
  EXPECT_EQ(copy[0].size(), model[0].size());
}

TEST(RowBlocks, ShortRowsCostLittleMoreThanTheirCells) {
  TRowBlocks<uint32_t> rows;
  constexpr size_t kRows = 100000;
  rows.resize(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    rows[i].reserve(3);
    rows[i].resize(3);
  }
  // 12 bytes of cells and 16 of row a row, and the part of the last block not yet used.
  EXPECT_LE(rows.Bytes(), kRows * (12 + 16) + 65536 * sizeof(uint32_t));
}

}  // namespace
