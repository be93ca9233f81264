// Rectangular cell ranges (1-based, inclusive) and ranges over several sheets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/cell_address.h"

namespace workbook {

struct TXlsCellRange {
  bool Assigned = false;
  int32_t Top = -1;     // first row
  int32_t Left = -1;    // first column
  int32_t Bottom = -1;  // last row
  int32_t Right = -1;   // last column

  static TXlsCellRange Create(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
    return TXlsCellRange{true, firstRow, firstCol, lastRow, lastCol};
  }
  // "B3:D10", "$A$1", "A:C" or "2:5", blanks around allowed. An empty text raises TCoreError::InvalidRange, a
  // text that is no reference TCoreError::InvalidCell, a text naming a sheet TCoreError::InvalidRange.
  static TXlsCellRange CreateFromText(std::u16string_view text);
  static TXlsCellRange CreateZero() { return Create(0, 0, 0, 0); }
  static TXlsCellRange CreateNull() { return TXlsCellRange(); }
  static TXlsCellRange CreateFullSheet() {
    return Create(1, 1, WbConsts::MaxRowCount, WbConsts::MaxColumnCount);
  }

  bool IsNull() const { return !Assigned; }
  int32_t RowCount() const;  // EIntOverflow when the count leaves 32 bits
  int32_t ColCount() const;
  bool HasRow(int32_t row) const { return Top <= row && row <= Bottom; }
  bool HasCol(int32_t col) const { return Left <= col && col <= Right; }
  bool HasCell(int32_t row, int32_t col) const { return HasRow(row) && HasCol(col); }
  bool IsOneCell() const { return Top == Bottom && Left == Right; }
  TXlsCellRange Transpose() const { return Create(Left, Top, Right, Bottom); }
  TXlsCellRange MoveTo(int32_t row, int32_t col) const;
  // Mode 3 moves the row to 0, mode 2 the column (the insert modes of structural edits).
  TXlsCellRange MoveToByMode(int32_t row, int32_t col, int32_t mode) const;
  TXlsCellRange Dec() const { return Offset(-1); }
  TXlsCellRange Inc() const { return Offset(1); }
  bool Equals(const TXlsCellRange& o) const {
    return Assigned == o.Assigned && Top == o.Top && Left == o.Left && Bottom == o.Bottom && Right == o.Right;
  }
  bool NotEquals(const TXlsCellRange& o) const { return !Equals(o); }
  bool operator==(const TXlsCellRange& o) const { return Equals(o); }
  size_t GetHashCode() const;
  // "A1" or "A1:B2".
  std::u16string ToString() const;

  // The smallest first row and first column of the ranges (plus 1 each with the flag).
  static TCellAddress TopLeftOf(const std::vector<TXlsCellRange>* ranges, bool addOne);

 private:
  TXlsCellRange Offset(int32_t delta) const;
};

struct TXlsCellRangeHash {
  size_t operator()(const TXlsCellRange& r) const { return r.GetHashCode(); }
};

struct TXls3DRange {
  bool Assigned = false;
  std::u16string FileName;
  int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  int32_t FirstSheet = 0, LastSheet = 0;

  static TXls3DRange Create(int32_t firstSheet, int32_t lastSheet, int32_t firstRow, int32_t firstCol,
                            int32_t lastRow, int32_t lastCol);
  // The assigned flag stays clear for external ranges.
  static TXls3DRange CreateExternal(std::u16string_view fileName, int32_t firstSheet, int32_t lastSheet,
                                    int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol);
  void Clear() { *this = TXls3DRange(); }
  bool IsSingleCell() const { return Assigned && Top == Bottom && Left == Right && FirstSheet == LastSheet; }
  bool Equals(const TXls3DRange& o) const;
  bool operator==(const TXls3DRange& o) const { return Equals(o); }
};

}  // namespace workbook
