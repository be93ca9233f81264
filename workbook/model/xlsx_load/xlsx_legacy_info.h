// What the readers of one xlsx worksheet hand on to each other while the sheet loads: the relationship
// ids of its drawings, the legacy (VML) shapes other than note boxes indexed by their legacy shape id,
// and the pictures of its page header and footer with their bytes. One per sheet, alive while the
// sheet's parts are read; the drawing readers take shapes from it by id and mark them used.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/biff8/drawing/comment_locator.h"
#include "workbook/xlsx/vml_reader.h"

namespace workbook {

// The VML shapes of a sheet in the order they were read, indexed by the number of their legacy
// shape id ("_x0000_s1025" is 1025); a later shape with the same number takes the index.
class TObjPropLoader {
 public:
  void Add(TVmlShape shape);
  int32_t Count() const { return static_cast<int32_t>(shapes_.size()); }
  const TVmlShape& Shape(int32_t index) const { return shapes_.at(static_cast<size_t>(index)).Shape; }
  bool Used(int32_t index) const { return shapes_.at(static_cast<size_t>(index)).Used; }
  void SetUsed(int32_t index) { shapes_.at(static_cast<size_t>(index)).Used = true; }
  // The position of the shape with that legacy id number; -1 when none has it.
  int32_t IndexOf(int64_t legacyId) const;

 private:
  struct TEntry {
    TVmlShape Shape;
    bool Used = false;
  };
  std::vector<TEntry> shapes_;
  std::unordered_map<int64_t, int32_t> byId_;
};

struct TLegacyInfo {
  std::vector<std::u16string> LegacyDrawingIds;
  std::vector<std::u16string> LegacyDrawingHFIds;
  std::vector<std::u16string> DrawingIds;
  TObjPropLoader ObjectProperties;
  // The header and footer pictures with their bytes, in reading order.
  std::vector<TVmlHeaderFooterPicture> HeaderFooterPictures;
  // The cells (0-based) of the notes whose box is a shape of the DrawingML drawing, by that shape's id:
  // a strict package names a comment's box by shape id instead of placing it in a legacy drawing.
  std::unordered_map<int64_t, TOneCellRef> CommentBoxShapes;
};

}  // namespace workbook
