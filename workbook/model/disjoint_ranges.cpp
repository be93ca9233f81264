/*
 * Keeps cell ranges disjoint by holding their rows in a tree and their columns in bitsets. Testing
 * and adding both clip the range to the sheet first, then walk down from node 1 with Meets.
 * AddIfFree files the range only when that walk finds nothing, which is what keeps the set
 * disjoint.
 */
#include "workbook/model/disjoint_ranges.h"

#include <algorithm>

namespace workbook {

TDisjointRanges::TColumns TDisjointRanges::Mask(int32_t left, int32_t right) {
  TColumns m;
  m.set();
  // Needs 0 <= left <= right < 256, which Clip ensures. Columns 2 to 4 shift right by 253, leaving
  // bits 0 to 2, and then left by 2.
  m >>= static_cast<size_t>(ColCount - 1 - (right - left));  // bits 0..right-left
  return m << static_cast<size_t>(left);
}

bool TDisjointRanges::Clip(const TXlsCellRange& range, int32_t& top, int32_t& bottom, TColumns& columns) {
  top = std::max(range.Top, 0);
  bottom = std::min(range.Bottom, RowCount - 1);
  const int32_t left = std::max(range.Left, 0), right = std::min(range.Right, ColCount - 1);
  if (top > bottom || left > right) return false;
  columns = Mask(left, right);
  return true;
}

bool TDisjointRanges::Meets(uint32_t node, int32_t lo, int32_t hi, int32_t top, int32_t bottom,
                            const TColumns& columns) const {
  if (hi < top || lo > bottom) return false;
  const auto it = nodes_.find(node);
  if (it == nodes_.end()) return false;  // nothing filed here or below
  if (lo >= top && hi <= bottom) return (it->second.Touch & columns).any();
  // A range that covers this node holds all its rows, so it shares rows with the tested range even
  // where that one reaches only part of them.
  if ((it->second.Cover & columns).any()) return true;
  const int32_t mid = lo + (hi - lo) / 2;
  return Meets(2 * node, lo, mid, top, bottom, columns) ||
         Meets(2 * node + 1, mid + 1, hi, top, bottom, columns);
}

void TDisjointRanges::File(uint32_t node, int32_t lo, int32_t hi, int32_t top, int32_t bottom,
                           const TColumns& columns) {
  if (hi < top || lo > bottom) return;
  TNode& n = nodes_[node];
  // Touch is set on the way down, before any split, because Meets takes a missing node to mean an
  // empty subtree.
  n.Touch |= columns;
  if (lo >= top && hi <= bottom) {
    n.Cover |= columns;
    return;
  }
  const int32_t mid = lo + (hi - lo) / 2;
  File(2 * node, lo, mid, top, bottom, columns);
  File(2 * node + 1, mid + 1, hi, top, bottom, columns);
}

bool TDisjointRanges::Overlaps(const TXlsCellRange& range) const {
  int32_t top, bottom;
  TColumns columns;
  return Clip(range, top, bottom, columns) && Meets(1, 0, RowCount - 1, top, bottom, columns);
}

bool TDisjointRanges::AddIfFree(const TXlsCellRange& range) {
  int32_t top, bottom;
  TColumns columns;
  if (!Clip(range, top, bottom, columns) || Meets(1, 0, RowCount - 1, top, bottom, columns)) return false;
  File(1, 0, RowCount - 1, top, bottom, columns);
  return true;
}

}  // namespace workbook
