// Where a drawing object sits over the cells: two corners, each a cell and an offset inside it
// (1/1024 of the column's width, 1/255 of the row's height), and the arithmetic between pixels
// and cells through the sheet's row heights and column widths. Long extents are measured over
// runs of default rows at once, so a huge size or offset costs a few look-ups, not one per row.
#pragma once

#include <cstdint>

#include "workbook/cells/excel_metrics.h"

namespace workbook {

// How the object follows the cells (the option word of the BIFF8 anchor record).
enum class TWbAnchorType : int32_t { MoveAndResize = 0, MoveDontResize = 2, DontMoveDontResize = 3 };

// The DrawingML anchor element an object came from or is written as.
enum class TCellAnchorType : int32_t { AbsoluteAnchor = 0, OneCellAnchor = 1, TwoCellAnchor = 2 };

// Placement of a shape inside its group, as fractions of the group's rectangle.
struct TChildAnchor {
  bool Valued = false;
  double Dx1 = 0;
  double Dy1 = 0;
  double Dx2 = 0;
  double Dy2 = 0;

  static TChildAnchor CreateNull() { return {}; }
  static TChildAnchor Create(double dx1, double dy1, double dx2, double dy2) {
    return {true, dx1, dy1, dx2, dy2};
  }
  bool IsNull() const { return !Valued; }
  bool HasValue() const { return Valued; }
  // Exact comparison; a NaN makes two anchors unequal.
  bool Equals(const TChildAnchor& other) const;
};

// A rectangle in doubles: left, top, width, height.
struct TAnchorRect {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
};

class TClientAnchor {
 public:
  static constexpr int32_t BiffRecordSize = 18;

  bool InChartCoordinates = false;
  TWbAnchorType AnchorType = TWbAnchorType::MoveAndResize;
  int32_t Col1 = 0;
  int32_t Dx1 = 0;
  int32_t Row1 = 0;
  int32_t Dy1 = 0;
  int32_t Col2 = 0;
  int32_t Dx2 = 0;
  int32_t Row2 = 0;
  int32_t Dy2 = 0;
  bool Valued = false;
  TCellAnchorType CellAnchorType = TCellAnchorType::TwoCellAnchor;
  TChildAnchor ChildAnchor;

  static TClientAnchor Init();
  static TClientAnchor CreateNull();
  static TClientAnchor Create(TWbAnchorType anchorType, int32_t row1, int32_t dy1, int32_t col1, int32_t dx1,
                              int32_t row2, int32_t dy2, int32_t col2, int32_t dx2);
  // Unless inChartCoordinates, rows must lie in 0..MaxRowIndex + 1 and columns in
  // 0..MaxColumnIndex + 1 (core messages 3 and 4, checked Row1, Row2, Col1, Col2).
  static TClientAnchor CreateChecked(bool inChartCoordinates, TWbAnchorType anchorType, int32_t row1,
                                     int32_t dy1, int32_t col1, int32_t dx1, int32_t row2, int32_t dy2,
                                     int32_t col2, int32_t dx2);
  // The anchor of a height × width pixel object whose top-left corner lies rowOffsetPx below the top
  // of `row` and colOffsetPx right of the left of `col` (1-based). Raises core error 2 without sizes.
  static TClientAnchor CreateFromSize(TWbAnchorType anchorType, int32_t row, double rowOffsetPx, int32_t col,
                                      double colOffsetPx, double height, double width,
                                      IRowColSize* rowColSize);
  static TClientAnchor CreateFromPixelCorners(TWbAnchorType anchorType, int32_t row1, double row1OffsetPx,
                                              int32_t col1, double col1OffsetPx, int32_t row2,
                                              double row2OffsetPx, int32_t col2, double col2OffsetPx,
                                              IRowColSize* rowColSize, bool normalize);

  bool IsNull() const { return !Valued; }
  bool HasValue() const { return Valued; }
  TClientAnchor Clone() const { return *this; }
  TClientAnchor IncCellRefs() const;  // EIntOverflow at the 32-bit limit
  TClientAnchor DecCellRefs() const;
  // CellAnchorType is not compared.
  bool Equals(const TClientAnchor& other) const;
  bool Contains(const TClientAnchor& other) const;
  TAnchorRect ApplyChildAnchor(const TAnchorRect& rect) const;

  int32_t GetDx1Clamped() const;
  int32_t GetDx2Clamped() const;
  int32_t GetDy1Clamped() const;
  int32_t GetDy2Clamped() const;
  void SetDx1(int32_t value);
  void SetDx2(int32_t value);
  void SetDy1(int32_t value);
  void SetDy2(int32_t value);

  void CalcImageSize(double& height, double& width, IRowColSize& rowColSize) const;
  void CalcImageBounds(double& top, double& left, double& height, double& width,
                       IRowColSize& rowColSize) const;
  double CalcHeightTwips(IRowColSize& rowColSize) const;
  void CalcScaledSize(double& height, double& width, IRowColSize& rowColSize) const;
  int32_t Dx1Pixels(IRowColSize& rowColSize) const;
  int32_t Dy1Pixels(IRowColSize& rowColSize) const;
  int32_t Dx2Pixels(IRowColSize& rowColSize) const;
  int32_t Dy2Pixels(IRowColSize& rowColSize) const;
  double Dx1Scaled(IRowColSize& rowColSize) const;
  double Dy1Scaled(IRowColSize& rowColSize) const;
};

// Row and column sizes of the sheet (rows and columns 1-based).
double RowHeightPx(IRowColSize& rowColSize, int64_t row);
double RowHeightTwips(IRowColSize& rowColSize, int64_t row);
double ColWidthPx(IRowColSize& rowColSize, int64_t col);
double RowHeightScaled(IRowColSize& rowColSize, int64_t row);
double ColWidthScaled(IRowColSize& rowColSize, int64_t col);

}  // namespace workbook
