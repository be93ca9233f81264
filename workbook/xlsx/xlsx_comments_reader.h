// The comments part of an xlsx sheet: its authors and its comments, each with its cell, author, shape
// id and rich text. Children of the root other than the author and comment lists are kept as their XML.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/rich_string.h"

namespace workbook {

class TOpenXmlReader;

struct TXlsxComment {
  int32_t Row = 0;  // 1-based, as the reference reads
  int32_t Col = 0;
  std::u16string Author;  // empty when the author index names no author
  int64_t ShapeId = -1;
  TRichString Text;
};

struct TXlsxCommentsPart {
  std::vector<std::u16string> Authors;
  std::vector<TXlsxComment> Comments;  // in document order; comments without a cell left out
  std::vector<std::u16string> KeptElements;
};

// Reads the root of a comments part (the reader on the part's start). A reference that is no cell is
// TCoreError::InvalidCell.
void ReadXlsxCommentsPart(TOpenXmlReader& reader, TXlsxCommentsPart& part);

}  // namespace workbook
