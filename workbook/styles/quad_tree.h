// A spatial index of rectangular cell ranges: given a cell, the ranges that may touch it and a region
// around the cell for which that answer holds. Generic over the entry type: anything with FirstRow,
// LastRow, FirstCol and LastCol (0-based, inclusive). Entries are held by pointer; an owning tree
// deletes them.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/excel_range.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

template <class T>
class TQuadTreeNode {
 public:
  static constexpr int32_t BufferSize = 10;
  explicit TQuadTreeNode(bool ownsEntries) : ownsEntries_(ownsEntries) {}
  ~TQuadTreeNode() {
    if (!ownsEntries_) return;
    // A node holds plain pointers so that owning and viewing trees share one layout and entries move
    // between nodes as a split pushes them down; an owning tree frees them here.
    for (T* e : straddlers_) delete e;  // NOLINT(cppcoreguidelines-owning-memory)
    if (buffer_)
      for (int32_t i = 0; i < count_; ++i)
        delete (*buffer_)[static_cast<size_t>(i)];  // NOLINT(cppcoreguidelines-owning-memory)
  }
  TQuadTreeNode(const TQuadTreeNode&) = delete;
  TQuadTreeNode& operator=(const TQuadTreeNode&) = delete;

  static std::unique_ptr<TQuadTreeNode> Leaf(T* entry, int32_t fr, int32_t fc, int32_t lr, int32_t lc,
                                             bool owns) {
    auto n = std::make_unique<TQuadTreeNode>(owns);
    n->bounds_ = {fr, fc, lr, lc};
    n->buffer_ = std::make_unique<std::array<T*, BufferSize>>();
    (*n->buffer_)[0] = entry;
    n->count_ = 1;
    return n;
  }

  // Files the entry; returns the node that takes this node's place (itself or a wrapper).
  static std::unique_ptr<TQuadTreeNode> Add(std::unique_ptr<TQuadTreeNode> node, T* entry) {
    if (node->buffer_) {
      (*node->buffer_)[static_cast<size_t>(node->count_++)] = entry;
      TExcelRange& b = node->bounds_;
      b.FirstRow = std::min(b.FirstRow, entry->FirstRow);
      b.FirstCol = std::min(b.FirstCol, entry->FirstCol);
      b.LastRow = std::max(b.LastRow, entry->LastRow);
      b.LastCol = std::max(b.LastCol, entry->LastCol);
      if (node->count_ == BufferSize) {
        node->AlignBounds();
        node->Split();
      }
      return node;
    }
    if (!node->Holds(*entry)) return Wrap(entry, std::move(node));
    node->AddToQuadrant(entry);
    return node;
  }

  // Appends the entries that may touch the cell and narrows the region to the quadrants walked.
  void Collect(int32_t row, int32_t col, std::vector<T*>& out, TExcelRange& region) const {
    const TQuadTreeNode* n = this;
    while (n) {
      out.insert(out.end(), n->straddlers_.begin(), n->straddlers_.end());
      if (n->buffer_) {
        out.insert(out.end(), n->buffer_->begin(), n->buffer_->begin() + n->count_);
        return;
      }
      const int32_t midRow = n->MidRow(), midCol = n->MidCol();
      const bool top = midRow >= row, left = midCol >= col;
      if (top)
        region.LastRow = midRow;
      else
        region.FirstRow = midRow + 1;
      if (left)
        region.LastCol = midCol;
      else
        region.FirstCol = midCol + 1;
      n = n->children_[Quadrant(top, left)].get();
    }
  }

  // Calls callback(entry) for every entry that meets the block (insideOnly false) or lies wholly
  // inside it: a node's straddling entries, then its bucket, then its quadrants top-left, top-right,
  // bottom-left, bottom-right.
  template <class F>
  void Search(const TExcelRange& q, bool insideOnly, F& callback) const {
    if (q.LastRow < bounds_.FirstRow || bounds_.LastRow < q.FirstRow || q.LastCol < bounds_.FirstCol ||
        bounds_.LastCol < q.FirstCol)
      return;
    for (T* e : straddlers_)
      if (e->MatchesArea(q.FirstRow, q.FirstCol, q.LastRow, q.LastCol, insideOnly)) callback(e);
    if (buffer_) {
      for (int32_t i = 0; i < count_; ++i) {
        T* e = (*buffer_)[static_cast<size_t>(i)];
        if (e->MatchesArea(q.FirstRow, q.FirstCol, q.LastRow, q.LastCol, insideOnly)) callback(e);
      }
      return;
    }
    for (const auto& child : children_)
      if (child) child->Search(q, insideOnly, callback);
  }

  const TExcelRange& Bounds() const { return bounds_; }
  bool IsLeaf() const { return buffer_ != nullptr; }
  const std::vector<T*>& Straddlers() const { return straddlers_; }
  const TQuadTreeNode* Child(bool top, bool left) const { return children_[Quadrant(top, left)].get(); }

 private:
  static size_t Quadrant(bool top, bool left) { return (top ? 0 : 2) + (left ? 0 : 1); }
  int32_t MidRow() const { return (bounds_.LastRow + bounds_.FirstRow + 1) / 2 - 1; }
  int32_t MidCol() const { return (bounds_.LastCol + bounds_.FirstCol + 1) / 2 - 1; }
  bool Holds(const T& e) const {
    return e.FirstRow >= bounds_.FirstRow && e.FirstCol >= bounds_.FirstCol && e.LastRow <= bounds_.LastRow &&
           e.LastCol <= bounds_.LastCol;
  }

  void AlignBounds() {
    int64_t s = 1;
    const int64_t extent = std::max<int64_t>(int64_t(bounds_.LastCol) - bounds_.FirstCol,
                                             int64_t(bounds_.LastRow) - bounds_.FirstRow) +
                           1;
    while (s < extent) s *= 2;
    for (;;) {
      const int64_t lastRow = (bounds_.FirstRow / s) * s + s - 1;
      const int64_t lastCol = (bounds_.FirstCol / s) * s + s - 1;
      if (lastRow >= bounds_.LastRow && lastCol >= bounds_.LastCol) {
        bounds_.LastRow = static_cast<int32_t>(lastRow);
        bounds_.LastCol = static_cast<int32_t>(lastCol);
        bounds_.FirstRow = static_cast<int32_t>(lastRow + 1 - s);
        bounds_.FirstCol = static_cast<int32_t>(lastCol + 1 - s);
        return;
      }
      s *= 2;
    }
  }

  void Split() {
    std::unique_ptr<std::array<T*, BufferSize>> buffer = std::move(buffer_);
    const int32_t count = count_;
    count_ = 0;
    for (int32_t i = 0; i < count; ++i) AddToQuadrant((*buffer)[static_cast<size_t>(i)]);
  }

  void AddToQuadrant(T* entry) {
    if (bounds_.FirstRow >= bounds_.LastRow || bounds_.FirstCol >= bounds_.LastCol) {
      straddlers_.push_back(entry);
      return;
    }
    const int32_t midRow = MidRow(), midCol = MidCol();
    bool top, left;
    if (entry->LastCol <= midCol && entry->LastRow <= midRow) {
      top = true, left = true;
    } else if (entry->LastCol <= midCol && entry->FirstRow > midRow) {
      top = false, left = true;
    } else if (entry->FirstCol > midCol && entry->LastRow <= midRow) {
      top = true, left = false;
    } else if (entry->FirstCol > midCol && entry->FirstRow > midRow) {
      top = false, left = false;
    } else {
      if (straddlers_.capacity() == 0) straddlers_.reserve(4);
      straddlers_.push_back(entry);
      return;
    }
    auto& child = children_[Quadrant(top, left)];
    if (!child) {
      child = Leaf(entry, top ? bounds_.FirstRow : midRow + 1, left ? bounds_.FirstCol : midCol + 1,
                   top ? midRow : bounds_.LastRow, left ? midCol : bounds_.LastCol, ownsEntries_);
    } else if (child->Holds(*entry)) {
      child = Add(std::move(child), entry);
    } else {
      child = Wrap(entry, std::move(child));
    }
  }

  static std::unique_ptr<TQuadTreeNode> Wrap(T* entry, std::unique_ptr<TQuadTreeNode> old) {
    auto n = std::make_unique<TQuadTreeNode>(old->ownsEntries_);
    n->bounds_ = {
        std::min(entry->FirstRow, old->bounds_.FirstRow), std::min(entry->FirstCol, old->bounds_.FirstCol),
        std::max(entry->LastRow, old->bounds_.LastRow), std::max(entry->LastCol, old->bounds_.LastCol)};
    n->AlignBounds();
    n->straddlers_.reserve(4);
    n->straddlers_.push_back(entry);
    const int32_t midRow = n->MidRow(), midCol = n->MidCol();
    const TExcelRange& o = old->bounds_;
    const bool left = o.LastCol <= midCol, top = o.LastRow <= midRow;
    // Wrap is asked only for an entry outside the old bounds, and the aligned bounds around both
    // split between them: the old node always lies in one quadrant.
    assert((left || o.FirstCol > midCol) && (top || o.FirstRow > midRow));
    n->children_[Quadrant(top, left)] = std::move(old);
    return n;
  }

  TExcelRange bounds_;
  std::vector<T*> straddlers_;
  std::unique_ptr<std::array<T*, BufferSize>> buffer_;
  int32_t count_ = 0;
  std::array<std::unique_ptr<TQuadTreeNode>, 4> children_;
  bool ownsEntries_;
};

template <class T>
class TQuadTree {
 public:
  explicit TQuadTree(bool ownsEntries) : ownsEntries_(ownsEntries) {}
  TQuadTree(const TQuadTree&) = delete;
  TQuadTree& operator=(const TQuadTree&) = delete;

  // An owning tree's insertion: the tree holds the entry once it is in; an insertion that fails
  // frees it.
  void Insert(std::unique_ptr<T> entry) {
    assert(ownsEntries_);
    Insert(entry.get());
    static_cast<void>(entry.release());  // held by the tree's nodes now
  }

  void Insert(T* entry) {
    if (!root_)
      root_ = TQuadTreeNode<T>::Leaf(entry, entry->FirstRow, entry->FirstCol, entry->LastRow, entry->LastCol,
                                     ownsEntries_);
    else
      root_ = TQuadTreeNode<T>::Add(std::move(root_), entry);
  }

  // False (and nothing filled) for an empty tree or a cell outside the root's bounds.
  bool FindAt(int32_t row, int32_t col, std::vector<T*>& entries, TExcelRange& region) const {
    entries.clear();
    if (!root_ || !root_->Bounds().Contains(row, col)) return false;
    region = root_->Bounds();
    root_->Collect(row, col, entries, region);
    return true;
  }

  // Every entry meeting the block rows firstRow..lastRow by columns firstCol..lastCol (or lying inside
  // it with insideOnly), in the nodes' visiting order. The callback must not change the tree.
  template <class F>
  void Search(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol, bool insideOnly,
              F&& callback) const {
    if (root_) root_->Search(TExcelRange(firstRow, firstCol, lastRow, lastCol), insideOnly, callback);
  }

  void Clear() { root_.reset(); }
  const TQuadTreeNode<T>* Root() const { return root_.get(); }

 private:
  bool ownsEntries_;
  std::unique_ptr<TQuadTreeNode<T>> root_;
};

}  // namespace workbook
