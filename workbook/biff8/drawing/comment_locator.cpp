/*
 * Keeps two independent maps, boxes by cell and comments by shape id, with opposite rules for
 * duplicates: the last box wins, but the first comment stays.
 */
#include "workbook/biff8/drawing/comment_locator.h"

namespace workbook {

void TCommentLocator::AddCommentShape(const IImageProperties& box, TOneCellRef cell) {
  if (cell.Row < 0 || cell.Col < 0) return;
  shapes_[cell] = box;
}

bool TCommentLocator::TryGetCommentShape(TOneCellRef cell, IImageProperties& box) const {
  auto it = shapes_.find(cell);
  if (it == shapes_.end()) return false;
  box = it->second;
  return true;
}

// A refused comment is destroyed on return, because ownership passes in with the call.
bool TCommentLocator::AddComment(int64_t id, std::unique_ptr<TXlsxCommentInfo> info) {
  if (!info || byShapeId_.count(id) > 0) return false;
  byShapeId_.emplace(id, std::move(info));
  return true;
}

const TXlsxCommentInfo* TCommentLocator::TryGetComment(int64_t id) const {
  auto it = byShapeId_.find(id);
  return it == byShapeId_.end() ? nullptr : it->second.get();
}

}  // namespace workbook
