/*
 * Builds the default properties of a cell comment and compares two sets of them. The box is placed
 * beside the cell, with the row and column sizes of the given sheet used to work out its anchor.
 */
#include "workbook/model/facade/comment_properties.h"

#include <algorithm>

#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

ICommentProperties TCommentProperties::CreateStandard(int32_t row, int32_t col, const TXlsFile& sheet) {
  const TXlsCellRange range = sheet.CellMergedBounds(row, col);
  TSheetRowColSize sizes(sheet);
  // The box starts in the row above the cell; a cell of the first row has none above it.
  const int32_t firstRow = std::max(1, row - 1);
  // The box starts one column past the merged cells: a cell in column 3 merged through column 5
  // gives 3 + 2 + 1 = 6.
  const int32_t firstCol = col + (range.Right - range.Left) + 1;
  auto p = std::make_shared<TCommentProperties>();
  p->Anchor = TClientAnchor::CreateFromSize(TWbAnchorType::DontMoveDontResize, firstRow, 8, firstCol, 14, 75,
                                            130, &sizes);
  p->CropArea = TCropArea::CreateEmpty();
  p->AutoLine = true;
  p->AutoPict = false;
  p->LockAspectRatio = false;
  return p;
}

bool TCommentProperties::SameAs(const TBaseImageProperties* other) const {
  if (!TImageProperties::SameAs(other)) return false;
  // A null from the cast means another kind of properties, which does not compare as the same.
  auto* o = dynamic_cast<const TCommentProperties*>(other);
  return o && TObjectTextProperties::Equals(TextProperties.get(), o->TextProperties.get()) &&
         AutoSize == o->AutoSize && Hidden == o->Hidden && ThreeD == o->ThreeD;
}

}  // namespace workbook
