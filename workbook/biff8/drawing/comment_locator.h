// Where the two halves of an xlsx comment meet: the box read from a sheet's legacy drawing, filed by
// its cell, and the comment read from the comments part, filed by shape id when its box comes as a
// shape of the DrawingML drawing. Cells are 0-based here: the 1-based references of the comments part
// are converted once, where they are read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "workbook/cells/cell_address.h"
#include "workbook/cells/rich_string.h"
#include "workbook/drawingml/image_properties.h"

namespace workbook {

// A cell, 0-based; a new one is (0, 0).
struct TOneCellRef {
  int32_t Row = 0;
  int32_t Col = 0;
  bool operator==(const TOneCellRef&) const = default;
};

struct TOneCellRefHash {
  size_t operator()(const TOneCellRef& c) const {
    return std::hash<int64_t>()((static_cast<int64_t>(c.Row) << 32) ^ static_cast<uint32_t>(c.Col));
  }
};

// A comment waiting for its box in the DrawingML drawing.
struct TXlsxCommentInfo {
  TXlsxCommentInfo(const TCellAddress& cell, const TRichString& text, const std::u16string& author)
      : Cell(cell), Text(text), Author(author) {}
  TCellAddress Cell;  // 1-based, as the comments part names it
  TRichString Text;
  std::u16string Author;  // empty when the author index was out of range
};

class TCommentLocator {
 public:
  // Files the box under the cell when both are 0 or more; a second box of the cell replaces the first.
  void AddCommentShape(const IImageProperties& box, TOneCellRef cell);
  // The box filed under the cell; false when there is none.
  bool TryGetCommentShape(TOneCellRef cell, IImageProperties& box) const;
  int32_t ShapeCount() const { return static_cast<int32_t>(shapes_.size()); }

  // Comments by the shape id of their box. Add keeps the first comment of an id and answers false
  // for a later one.
  bool ContainsShapeId(int64_t id) const { return byShapeId_.count(id) > 0; }
  bool AddComment(int64_t id, std::unique_ptr<TXlsxCommentInfo> info);
  const TXlsxCommentInfo* TryGetComment(int64_t id) const;

 private:
  std::unordered_map<TOneCellRef, IImageProperties, TOneCellRefHash> shapes_;
  std::unordered_map<int64_t, std::unique_ptr<TXlsxCommentInfo>> byShapeId_;
};

}  // namespace workbook
