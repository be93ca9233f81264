// The grid's rows of cells cut from shared blocks rather than one heap block each: a row is a pointer,
// a size and a capacity (16 bytes), and its cells lie end to end with the next row's, so a sheet of
// short rows pays neither a heap block's header and rounding nor a vector's 24 bytes per row. A row
// that outgrows its room moves to new room; the room it leaves is counted, and once more room is
// left than used every row is packed into fresh blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace sheetgrid {

template <typename T>
class TRowBlocks {
  static_assert(std::is_trivially_copyable_v<T>);
  struct TRow;  // declared before the row references that name it

 public:
  // One row: valid until the next call that grows a row (or packs the rows).
  class TRowRef {
   public:
    size_t size() const { return row_->Size; }
    size_t capacity() const { return row_->Capacity; }
    T& operator[](size_t i) const { return row_->Cells[i]; }
    T* begin() const { return row_->Cells; }
    T* end() const { return row_->Cells + row_->Size; }
    // New cells are value-initialised; a smaller size drops the cells past it.
    void resize(size_t n) const { owner_->ResizeRow(*row_, n); }
    void reserve(size_t n) const { owner_->ReserveRow(*row_, n); }

   private:
    friend class TRowBlocks;
    TRowRef(TRowBlocks* owner, typename TRowBlocks::TRow* row) : owner_(owner), row_(row) {}
    TRowBlocks* owner_;
    typename TRowBlocks::TRow* row_;
  };
  class TConstRowRef {
   public:
    size_t size() const { return row_->Size; }
    size_t capacity() const { return row_->Capacity; }
    const T& operator[](size_t i) const { return row_->Cells[i]; }
    const T* begin() const { return row_->Cells; }
    const T* end() const { return row_->Cells + row_->Size; }

   private:
    friend class TRowBlocks;
    explicit TConstRowRef(const typename TRowBlocks::TRow* row) : row_(row) {}
    const typename TRowBlocks::TRow* row_;
  };

  TRowBlocks() = default;
  TRowBlocks(const TRowBlocks& other) { *this = other; }
  TRowBlocks& operator=(const TRowBlocks& other) {
    if (this == &other) return *this;
    clear();
    rows_.resize(other.rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const TRow& from = other.rows_[i];
      if (from.Size == 0) continue;
      rows_[i].Cells = Room(from.Size);
      std::copy(from.Cells, from.Cells + from.Size, rows_[i].Cells);
      rows_[i].Size = rows_[i].Capacity = from.Size;
      used_ += from.Size;
    }
    return *this;
  }
  TRowBlocks(TRowBlocks&& other) noexcept { *this = std::move(other); }
  TRowBlocks& operator=(TRowBlocks&& other) noexcept {
    if (this == &other) return *this;
    rows_ = std::exchange(other.rows_, {});
    blocks_ = std::exchange(other.blocks_, {});
    free_ = std::exchange(other.free_, nullptr);
    left_ = std::exchange(other.left_, 0);
    used_ = std::exchange(other.used_, 0);
    left_behind_ = std::exchange(other.left_behind_, 0);
    blockCells_ = std::exchange(other.blockCells_, 0);
    return *this;
  }

  size_t size() const { return rows_.size(); }
  // Rows past the end are added empty; rows cut away leave their room until the rows are packed.
  void resize(size_t rows) {
    for (size_t i = rows; i < rows_.size(); ++i) Leave(rows_[i]);
    rows_.resize(rows);
  }
  void clear() {
    rows_.clear();
    blocks_.clear();
    free_ = nullptr;
    left_ = used_ = left_behind_ = blockCells_ = 0;
  }
  TRowRef operator[](size_t row) { return TRowRef(this, &rows_[row]); }
  TConstRowRef operator[](size_t row) const { return TConstRowRef(&rows_[row]); }

  // Bytes held: the rows and every block, the room left behind included.
  size_t Bytes() const { return rows_.capacity() * sizeof(TRow) + blockCells_ * sizeof(T); }

  template <typename F>
  void ForEachRow(F&& f) const {
    for (const TRow& r : rows_) f(TConstRowRef(&r));
  }

 private:
  struct TRow {
    T* Cells = nullptr;
    uint32_t Size = 0, Capacity = 0;
  };
  // Cells of a block; a row of more than a quarter of that gets a block of its own.
  static constexpr size_t kBlockCells = size_t(1) << 16;
  static constexpr size_t kFirstBlockCells = 256;

  T* Room(size_t cells) {
    if (cells > kBlockCells / 4) {
      blocks_.push_back(std::make_unique<T[]>(cells));
      blockCells_ += cells;
      return blocks_.back().get();
    }
    if (cells > left_) {
      // Blocks grow with the grid, so a small grid keeps small blocks.
      const size_t size = std::min(kBlockCells, std::max({blockCells_, kFirstBlockCells, cells * 4}));
      left_behind_ += left_;  // the end of the block being left
      blocks_.push_back(std::make_unique<T[]>(size));
      blockCells_ += size;
      free_ = blocks_.back().get();
      left_ = size;
    }
    T* out = free_;
    free_ += cells;
    left_ -= cells;
    return out;
  }
  void Leave(TRow& r) {
    used_ -= r.Size;
    left_behind_ += r.Capacity;
    r = TRow();
  }
  void ReserveRow(TRow& r, size_t n) {
    if (n <= r.Capacity) return;
    if (n > UINT32_MAX) throw std::bad_alloc();
    if (left_behind_ > used_ + kBlockCells) Pack();  // moves the cells, not the rows: r stays valid
    T* cells = Room(n);
    std::copy(r.Cells, r.Cells + r.Size, cells);
    std::fill(cells + r.Size, cells + n, T());
    left_behind_ += r.Capacity;
    r.Cells = cells;
    r.Capacity = static_cast<uint32_t>(n);
  }
  void ResizeRow(TRow& r, size_t n) {
    if (n > r.Capacity) ReserveRow(r, std::max<size_t>(n, size_t(r.Capacity) + r.Capacity / 2));
    if (n > r.Size) {
      std::fill(r.Cells + r.Size, r.Cells + n, T());
      used_ += n - r.Size;
    } else {
      used_ -= r.Size - n;
    }
    r.Size = static_cast<uint32_t>(n);
  }
  // Every row's cells into fresh blocks, each with room for just its cells; the rows stay where they are.
  void Pack() {
    const std::vector<std::unique_ptr<T[]>> old = std::exchange(blocks_, {});
    free_ = nullptr;
    left_ = left_behind_ = blockCells_ = 0;
    for (TRow& r : rows_) {
      if (r.Size == 0) {
        r = TRow();
        continue;
      }
      T* cells = Room(r.Size);
      std::copy(r.Cells, r.Cells + r.Size, cells);
      r.Cells = cells;
      r.Capacity = r.Size;
    }
  }

  std::vector<TRow> rows_;
  std::vector<std::unique_ptr<T[]>> blocks_;
  T* free_ = nullptr;
  size_t left_ = 0;
  size_t used_ = 0;         // cells of all rows
  size_t left_behind_ = 0;  // room no row uses any more
  size_t blockCells_ = 0;   // cells of every block
};

}  // namespace sheetgrid
