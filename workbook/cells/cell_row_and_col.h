// A cell's row and column as a hash key (the cached cells of external sheets are kept by it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace workbook {

struct TCellRowAndCol {
  int32_t Row = 0;
  int32_t Col = 0;
  // Row in the low 32 bits, column in the high 32 bits.
  int64_t ToKey() const {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(Col)) << 32) |
                                static_cast<uint32_t>(Row));
  }
  bool operator==(const TCellRowAndCol&) const = default;
};

// Equality and hash of cell keys for hash maps and sets.
struct TCellRowAndColComparer {
  size_t operator()(const TCellRowAndCol& c) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(c.ToKey()));
  }
  bool operator()(const TCellRowAndCol& a, const TCellRowAndCol& b) const { return a == b; }
};

}  // namespace workbook
