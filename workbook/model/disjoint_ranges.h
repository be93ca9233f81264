// A set of pairwise disjoint cell ranges of a BIFF8 sheet (rows 0..65535, columns 0..255) that
// answers whether a new range overlaps one already in it. The merged ranges of a sheet go through it
// as they are read: a range that overlaps one read before it is dropped.
//
// A segment tree over the rows: each range is filed under the O(log rows) nodes whose row spans make up
// its own rows ("cover") and under every ancestor of those nodes ("touch"); each node keeps the union
// of the filed ranges' columns as a 256-bit set. A range meets a filed one exactly when one of its own
// nodes has a touching column, or a strict ancestor of one of its nodes has a covering column. Adding
// or testing a range costs O(log rows) node visits whatever the number of ranges or their widths.
#pragma once

#include <bitset>
#include <cstdint>
#include <unordered_map>

#include "workbook/cells/cell_range.h"

namespace workbook {

class TDisjointRanges {
 public:
  static constexpr int32_t RowCount = 65536;
  static constexpr int32_t ColCount = 256;

  // Adds the range unless it overlaps one already added; true when added. Rows and columns outside
  // the sheet are clipped; a range left empty is not added.
  bool AddIfFree(const TXlsCellRange& range);
  // True when the range overlaps one already added.
  bool Overlaps(const TXlsCellRange& range) const;
  void Clear() { nodes_.clear(); }

 private:
  using TColumns = std::bitset<ColCount>;
  struct TNode {
    TColumns Cover;  // columns of ranges whose rows hold all of this node's rows
    TColumns Touch;  // columns of ranges filed at this node or below it
  };
  static TColumns Mask(int32_t left, int32_t right);
  static bool Clip(const TXlsCellRange& range, int32_t& top, int32_t& bottom, TColumns& columns);
  bool Meets(uint32_t node, int32_t lo, int32_t hi, int32_t top, int32_t bottom,
             const TColumns& columns) const;
  void File(uint32_t node, int32_t lo, int32_t hi, int32_t top, int32_t bottom, const TColumns& columns);

  std::unordered_map<uint32_t, TNode> nodes_;  // node 1 spans every row; node n has children 2n, 2n+1
};

}  // namespace workbook
