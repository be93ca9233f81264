// Where a cell-anchored shape lies in fixed units, independent of the cells: 1024 units per unit of
// column width and 255 units per unit of row height. A shape that keeps its size (anchor type 2) or
// its size and place (type 3) saves its rectangle, and after columns or rows change size the cells
// and offsets are found again from it. Comment boxes are placed relative to their cell the same way.
#pragma once

#include <cstdint>
#include <memory>

namespace workbook {

class TEscherImageAnchorRecord;

// Column widths and row heights of the sheet (0-based; hidden ones count 0).
class IAnchorSheetSizes {
 public:
  virtual ~IAnchorSheetSizes() = default;
  virtual int64_t ColumnWidth(int32_t col) const = 0;
  virtual int64_t RowHeight(int32_t row) const = 0;
};

struct TAbsoluteAnchorRect {
  int32_t AnchorType = 0;
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  static TAbsoluteAnchorRect Create(int32_t anchorType, int64_t left, int64_t top, int64_t right,
                                    int64_t bottom) {
    return {anchorType, left, top, right, bottom};
  }
  bool operator==(const TAbsoluteAnchorRect&) const = default;
};

// The position of the point Dx inside column `col`, counted from the left edge of column `from`.
int64_t AnchorColumnPos(const IAnchorSheetSizes& sheet, int32_t from, int32_t col, int64_t dx);
int64_t AnchorRowPos(const IAnchorSheetSizes& sheet, int32_t from, int32_t row, int64_t dy);
// The column (row) and offset at a position counted from column (row) `from`; with keep the column
// stays `from`. The start of the found column (row) comes back through `start`.
void AnchorPosToColumn(const IAnchorSheetSizes& sheet, int32_t from, bool keep, int64_t position,
                       int32_t& col, int32_t& dx, int64_t& start);
void AnchorPosToRow(const IAnchorSheetSizes& sheet, int32_t from, bool keep, int64_t position, int32_t& row,
                    int32_t& dy, int64_t& start);

// The anchor's width and height in pixels of the default fonts (a digit 7 pixels wide, 15 twips a
// pixel) over the sheet's columns and rows; false for a chart-sheet anchor.
bool AnchorExtentPixels(const TEscherImageAnchorRecord& anchor, const IAnchorSheetSizes& sheet, double& width,
                        double& height);

// Types 2 and 3 store their rectangle in the anchor; others, chart-sheet anchors and a nil sheet
// change nothing.
void SaveAbsolutePosition(TEscherImageAnchorRecord& anchor, const IAnchorSheetSizes* sheet);
// The cells and offsets found again from the stored rectangle.
void RestoreAbsolutePosition(TEscherImageAnchorRecord& anchor, const IAnchorSheetSizes* sheet);
// The rectangle relative to the top-left corner of the cell right of (row, col), and back.
TAbsoluteAnchorRect GetRelativeRect(const TEscherImageAnchorRecord& anchor, const IAnchorSheetSizes& sheet,
                                    int32_t row, int32_t col);
void SetFromRelativeRect(TEscherImageAnchorRecord& anchor, const TAbsoluteAnchorRect& rect,
                         const IAnchorSheetSizes& sheet, int32_t row, int32_t col);

}  // namespace workbook
