// The run-length list: look-up, adding, range updates and the structural edits of positions; and the
// column list's structural edits of whole columns built on them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/column_info.h"

namespace workbook {

// Keeps column settings as sorted ranges and edits them by splitting, trimming, shifting and
// merging, so a list grows with the number of distinct runs, not with the number of columns. Most
// edits start with a binary search that yields the covering item or the item before it, cut
// whatever straddles the edge, then treat everything after that index. Range updates and
// single-position copies funnel into the same adding routine, which keeps ranges disjoint and
// joins equal neighbours. The column-level edits repeat each operation on the width, autofit and
// keep-together lists, and an insertion must pass its check on all of them first.
void TRleList::Insert(int32_t index, std::unique_ptr<TRleItem> item) {
  items_.insert(items_.begin() + index, std::move(item));
}

void TRleList::Erase(int32_t first, int32_t count) {
  if (count <= 0) return;
  items_.erase(items_.begin() + first, items_.begin() + first + count);
}

TRleItem* TRleList::FindItem(int32_t position, int32_t& index) const {
  // Callers that go on to use index clamp or reject the position first, because this 0 does not
  // mean that an item starts before it.
  index = 0;
  if (position < 0 || position > maxPosition_) return nullptr;
  int32_t low = 0, high = GetCount() - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t first = At(middle).First;
    if (first == position) {
      index = middle;
      return &At(middle);
    }
    if (first < position)
      low = middle + 1;
    else
      high = middle - 1;
  }
  // The loop ends with low at the first item starting after position, so the one before it is the
  // only candidate. With items 0..4 and 10..12, position 7 gives index 0 and none, position 11
  // gives index 1 and that item.
  index = low - 1;
  if (index < 0 || position > At(index).Last) return nullptr;
  return &At(index);
}

// Requires that the item covers a. Cutting 4..6 out of 2..10 leaves 2..3 at index and 7..10 after
// it; cutting 2..6 leaves only 7..10 and moves index back by one. Either way index + 1 is where
// the caller continues.
void TRleList::CutItem(int32_t& index, int32_t a, int32_t b) {
  TRleItem& item = At(index);
  if (item.First < a) {
    if (b < item.Last) {
      std::unique_ptr<TRleItem> right = item.Clone();
      right->First = b + 1;
      Insert(index + 1, std::move(right));
    }
    // The reference outlives the insertion above, since the vector moves only the owning pointers
    // and not the items.
    item.Last = a - 1;
    return;
  }
  if (b < item.Last)
    item.First = b + 1;
  else
    Erase(index);
  --index;
}

void TRleList::AddItem(std::unique_ptr<TRleItem> item) {
  if (!item) return;
  item->First = std::max(item->First, 0);
  item->Last = std::min(item->Last, maxPosition_);
  if (item->First > item->Last) return;
  int32_t k;
  TRleItem* found = FindItem(item->First, k);
  // A left neighbour that ends just before the new item and carries its values takes it in.
  if (k >= 0 && k < GetCount() && At(k).Last == item->First - 1 && At(k).SameValueAs(item.get()))
    found = &At(k);
  // Applies when an item starts exactly at the new First, so the touching neighbour is one further
  // left. With A on 0..4 and B on 5..9, adding A on 5..7 extends the first item to 0..7, and the
  // code below trims B to 8..9.
  if (k > 0 && At(k - 1).Last == item->First - 1 && At(k - 1).SameValueAs(item.get())) {
    --k;
    found = &At(k);
  }
  TRleItem* current;
  if (item->SameValueAs(found)) {
    // The maximum keeps an existing equal item from shrinking when the new range lies inside it.
    found->Last = std::max(found->Last, item->Last);
    current = found;
  } else {
    if (found) CutItem(k, item->First, item->Last);
    ++k;
    // The raw pointer is taken before ownership passes to the list; it stays valid because the
    // item itself does not move.
    current = item.get();
    Insert(k, std::move(item));
  }
  // What the current item now covers goes; the next item is merged or cut.
  int32_t covered = 0;
  while (k + 1 + covered < GetCount() && At(k + 1 + covered).Last <= current->Last) ++covered;
  Erase(k + 1, covered);
  if (k + 1 >= GetCount()) return;
  TRleItem& right = At(k + 1);
  if (current->Last + 1 < right.First) return;
  // The right item touches or overlaps and ends later than the current one, so taking over its
  // Last joins the two.
  if (right.SameValueAs(current)) {
    current->Last = right.Last;
    Erase(k + 1);
    return;
  }
  right.First = current->Last + 1;
  if (right.First > right.Last) Erase(k + 1);
}

// The updater also runs on pieces made by the creator, not only on clones. With items 2..4 and
// 8..9, updating 3..10 yields the pieces 3..4, 5..7, 8..9 and 10..10; a gap for which the creator
// returns none stays uncovered.
void TRleList::UpdateRange(int32_t first, int32_t last, const TUpdater& updater, const TCreator& creator) {
  first = std::max(first, 0);
  last = std::min(last, maxPosition_);
  if (first > last) return;
  // The pieces are taken from the list as it is now: adding one may merge it with a neighbour that
  // the walk has not reached yet, which must still get its own piece.
  std::vector<std::unique_ptr<TRleItem>> pieces;
  int32_t k;
  TRleItem* item = FindItem(first, k);
  for (int32_t p = first; p <= last;) {
    int32_t e;
    std::unique_ptr<TRleItem> piece;
    if (item) {
      e = std::min(item->Last, last);
      piece = item->Clone();
      piece->First = p;
      piece->Last = e;
    } else {
      // A gap ends just before the next item or at last, whichever comes first.
      e = k + 1 < GetCount() ? std::min(At(k + 1).First - 1, last) : last;
      if (creator) piece = creator(p, e);
      if (piece) {
        piece->First = p;
        piece->Last = e;
      }
    }
    if (piece) {
      if (updater) updater(*piece);
      pieces.push_back(std::move(piece));
    }
    if (e >= last) break;
    p = e + 1;
    if (k + 1 < GetCount() && At(k + 1).First <= p) {
      ++k;
      item = &At(k);
    } else {
      item = nullptr;
    }
  }
  for (std::unique_ptr<TRleItem>& piece : pieces) AddItem(std::move(piece));
}

void TRleList::ClearRange(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, maxPosition_);
  if (first > last) return;
  int32_t k;
  if (FindItem(first, k)) CutItem(k, first, last);
  ++k;
  int32_t covered = 0;
  while (k + covered < GetCount() && At(k + covered).Last <= last) ++covered;
  Erase(k, covered);
  // An item starting inside the cleared range but ending after it loses only its front: clearing
  // 3..6 turns 5..9 into 7..9.
  if (k < GetCount() && At(k).First < last + 1) At(k).First = last + 1;
}

void TRleList::InsertRange(int32_t position, int32_t count) {
  if (count <= 0 || position > maxPosition_) return;
  position = std::max(position, 0);
  int32_t k;
  // An item straddling position is split so that only its right part moves. Inserting 3 at 5 turns
  // 2..8 into 2..4 and 8..11, and the new positions 5..7 have no item.
  if (TRleItem* item = FindItem(position, k)) {
    if (item->First < position) {
      std::unique_ptr<TRleItem> right = item->Clone();
      right->First = position;
      item->Last = position - 1;
      Insert(k + 1, std::move(right));
    } else {
      --k;
    }
  }
  // Shifted items stay inside the list's positions: an item reaching the last position keeps its
  // end, an item pushed past the end goes.
  const int64_t max = maxPosition_;
  int32_t kept = k + 1;
  for (int32_t i = k + 1; i < GetCount(); ++i) {
    TRleItem& it = At(i);
    // 64-bit sums keep a large count from overflowing before the comparison with the end.
    const int64_t first = int64_t(it.First) + count;
    const int64_t last =
        std::min(it.Last >= maxPosition_ - 1 ? int64_t(it.Last) : int64_t(it.Last) + count, max);
    if (first > last) continue;
    it.First = static_cast<int32_t>(first);
    it.Last = static_cast<int32_t>(last);
    // Swapping packs the surviving items in order and pushes dropped ones to the tail, where the
    // resize destroys them.
    if (kept != i) std::swap(items_[static_cast<size_t>(kept)], items_[static_cast<size_t>(i)]);
    ++kept;
  }
  items_.resize(static_cast<size_t>(kept));
}

void TRleList::DeleteRange(int32_t position, int32_t count) {
  if (position < 0) {
    // The part of the range before 0 is taken off the count: position -2 with count 5 deletes
    // 0..2.
    count = static_cast<int32_t>(std::max<int64_t>(int64_t(count) + position, 0));
    position = 0;
  }
  if (count <= 0 || position > maxPosition_) return;
  const int64_t b = int64_t(position) + count - 1;
  const int32_t cutEnd = static_cast<int32_t>(std::min<int64_t>(b, maxPosition_));
  int32_t k;
  if (FindItem(position, k)) CutItem(k, position, cutEnd);
  int32_t inside = 0;
  for (int32_t i = k + 1; i < GetCount(); ++i) {
    TRleItem& it = At(i);
    if (it.Last > b) {
      // An item starting inside the deleted range lands on position itself. Deleting 5 positions
      // at 4 turns 6..12 into 4..7.
      it.First = static_cast<int32_t>(std::max<int64_t>(int64_t(it.First) - count, position));
      if (it.Last < maxPosition_ - 1) it.Last -= count;
    } else {
      ++inside;
    }
  }
  // The items inside the deleted positions follow k directly.
  Erase(k + 1, inside);
  // Deleting 4..6 from a single item 2..10 first splits it into 2..3 and 7..10; the second part
  // shifts to 4..7 and is joined again here as 2..7.
  if (k >= 0 && k + 1 < GetCount() && At(k).Last + 1 == At(k + 1).First && At(k).SameValueAs(&At(k + 1))) {
    At(k).Last = At(k + 1).Last;
    Erase(k + 1);
  }
}

void TRleList::CopyItem(int32_t from, int32_t to) {
  if (to < 0 || to > maxPosition_) return;
  if (const TRleItem* item = GetItemAt(from)) {
    // The clone is taken before adding, which may cut, extend or erase the source item.
    std::unique_ptr<TRleItem> one = item->Clone();
    one->First = one->Last = to;
    AddItem(std::move(one));
  } else {
    ClearRange(to, to);
  }
}

void TRleList::MoveItem(int32_t from, int32_t to) {
  // Without this return, the clearing below would wipe the value that was meant to stay.
  if (from == to) return;
  CopyItem(from, to);
  ClearRange(from, from);
}

void TRleList::CopyFrom(const TRleList& other) {
  if (&other == this) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  // Remembered before the loop, since the first append makes the list non-empty. Appending
  // directly relies on the other list being sorted and disjoint; a range left empty by the
  // clamping goes to AddItem, which drops it.
  const bool asTheyAre = items_.empty();
  for (const auto& item : other.items_) {
    std::unique_ptr<TRleItem> copy = item->Clone();
    copy->First = std::max(copy->First, 0);
    copy->Last = std::min(copy->Last, maxPosition_);
    if (asTheyAre && copy->First <= copy->Last)
      items_.push_back(std::move(copy));
    else
      AddItem(std::move(copy));
  }
}

void TRleList::MergeEqualNeighbours() {
  if (items_.empty()) return;
  // kept is the last retained slot, and later items are compared with it after it has grown, so a
  // chain such as 0..1, 2..3, 4..5 with equal values collapses to 0..5.
  size_t kept = 0;
  for (size_t i = 1; i < items_.size(); ++i) {
    TRleItem& left = *items_[kept];
    if (left.Last + 1 == items_[i]->First && left.SameValueAs(items_[i].get()))
      left.Last = items_[i]->Last;
    else
      items_[++kept] = std::move(items_[i]);
  }
  items_.resize(kept + 1);
}

// ---- The column list's structural edits

void TColInfoList::ArrangeInsertCols(int32_t at, int32_t count) {
  // A negative count deletes that many columns starting at the same column.
  if (count < 0) {
    ArrangeDeleteCols(at, -count);
    return;
  }
  if (count == 0) return;
  CheckInsertCols(at, count);
  ColInfos.InsertRange(at, count);
  AutofitInfos.InsertRange(at, count);
  KeepTogetherInfos.InsertRange(at, count);
}

void TColInfoList::CheckInsertCols(int32_t at, int32_t count) const {
  if (count <= 0) return;
  at = std::max(at, 0);
  const int32_t lastCol = EndPosition - 1;
  auto tooMany = [](int64_t column) {
    RaiseXlsAdapterError(TXlsAdapterError::TooManyColumns,
                         {static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX)), EndPosition});
  };
  if (int64_t(at) + count > EndPosition) tooMany(int64_t(at) + count);
  // Checked on all three lists before any of them changes.
  for (const TRleList* list : {&ColInfos, &AutofitInfos, &KeepTogetherInfos}) {
    for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
      const TRleItem& it = *list->GetItem(i);
      // Items are sorted, so once one ends before the insertion point all earlier ones do too.
      if (it.Last < at) break;
      const bool toTheEnd = it.Last >= lastCol;
      // An item reaching the end keeps its end in InsertRange, so only its shifted start has to
      // fit; max picks the split point when it begins before at. Any other item must fit whole:
      // one ending at 16380 allows 3 more columns, while 4 raises the error with the 1-based
      // column 16385.
      const int64_t moved = toTheEnd ? int64_t(std::max(it.First, at)) + count : int64_t(it.Last) + count;
      if (moved > lastCol) tooMany(moved + 1);
    }
  }
}

void TColInfoList::ArrangeDeleteCols(int32_t at, int32_t count) {
  if (count <= 0) return;
  ColInfos.DeleteRange(at, count);
  AutofitInfos.DeleteRange(at, count);
  KeepTogetherInfos.DeleteRange(at, count);
}

void TColInfoList::ArrangeClearCols(int32_t first, int32_t last) {
  ColInfos.ClearRange(first, last);
  AutofitInfos.ClearRange(first, last);
  KeepTogetherInfos.ClearRange(first, last);
}

namespace {

// Column by column through op (from, to), in the order that reads every source column before it is
// overwritten.
template <class Op>
void EachColumn(int32_t first, int32_t last, int32_t dest, Op op) {
  first = std::max(first, 0);
  last = std::min(last, TColInfoList::EndPosition);
  if (first > last || dest == first) return;
  const int64_t offset = int64_t(dest) - first;
  auto target = [&](int32_t c) {
    const int64_t t = c + offset;
    // For a target outside the list CopyItem does nothing with -1, whereas MoveItem still clears
    // the source column.
    return t < 0 || t > TColInfoList::EndPosition ? -1 : static_cast<int32_t>(t);
  };
  // Moving 2..4 to 3 runs 4 to 5, 3 to 4, 2 to 3; going upwards would overwrite column 3 before it
  // is read.
  if (offset > 0) {
    for (int32_t c = last; c >= first; --c) op(c, target(c));
  } else {
    for (int32_t c = first; c <= last; ++c) op(c, target(c));
  }
}

}  // namespace

// Each step clears its source, but a source column that is also a destination is filled again by a
// later step, so only those outside the destination end up empty.
void TColInfoList::ArrangeMoveCols(int32_t first, int32_t last, int32_t dest) {
  for (TRleList* list : {&ColInfos, &AutofitInfos, &KeepTogetherInfos})
    EachColumn(first, last, dest, [&](int32_t from, int32_t to) { list->MoveItem(from, to); });
}

// Where the ranges overlap, source columns inside the destination are overwritten; a source column
// without an item clears its target.
void TColInfoList::ArrangeCopyCols(int32_t first, int32_t last, int32_t dest) {
  for (TRleList* list : {&ColInfos, &AutofitInfos, &KeepTogetherInfos})
    EachColumn(first, last, dest, [&](int32_t from, int32_t to) { list->CopyItem(from, to); });
}

}  // namespace workbook
