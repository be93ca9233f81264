// One rectangular cell area in 0-based rows and columns, with the 8-byte BIFF8 cell-range reference
// it is read from and written to, and the geometric tests that range lists and range quad trees use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

class TExcelRange : public TVadiDazObject {
 public:
  // Bytes of a BIFF8 reference: first row, last row, first column, last column, 16 bits each.
  static constexpr int32_t Biff8Size = 8;

  TExcelRange() = default;
  TExcelRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol)
      : FirstRow(firstRow), FirstCol(firstCol), LastRow(lastRow), LastCol(lastCol) {}
  TExcelRange(const TExcelRange&) = default;
  TExcelRange& operator=(const TExcelRange&) = default;
  ~TExcelRange() override = default;
  std::u16string ClassName() const override { return u"TExcelRange"; }

  // A new object of the same class with the same bounds and tag (descendants add their fields).
  std::unique_ptr<TExcelRange> Clone() const { return DoClone(); }

  // Reads the reference at bytes[0..7]. With convertLimits a last row of 65535 (first row below it)
  // and a last column of 255 (first column below it) become the engine's last row and column.
  void LoadFromBiff8(const uint8_t* bytes, bool convertLimits);
  // Writes the reference at bytes[position..position + 7]. With clampLimits rows above 65535 and
  // columns above 255 are written as 65535 and 255; bounds that still do not fit raise
  // TXlsAdapterError::TooManyRows
  // ("Too many rows") or 50 ("Too many columns").
  void SaveToBiff8(bool clampLimits, uint8_t* bytes, size_t position = 0) const;
  std::vector<uint8_t> ToBiff8Bytes(bool clampLimits) const;

  // As a TXlsCellRange, each bound plus 1 with oneBased.
  TXlsCellRange ToCellRange(bool oneBased) const;
  // From a TXlsCellRange, each bound minus 1 with fromOneBased.
  static TExcelRange FromCellRange(const TXlsCellRange& range, bool fromOneBased);

  bool Contains(int32_t row, int32_t col) const {
    return row >= FirstRow && row <= LastRow && col >= FirstCol && col <= LastCol;
  }
  // The two areas share at least one cell.
  bool Intersects(const TExcelRange& other) const {
    return OverlapsArea(other.FirstRow, other.FirstCol, other.LastRow, other.LastCol);
  }
  // The area shares a cell with rows r1..r2 by columns c1..c2.
  bool OverlapsArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const {
    return LastRow >= r1 && FirstRow <= r2 && LastCol >= c1 && FirstCol <= c2;
  }
  // The area lies wholly inside rows r1..r2 by columns c1..c2.
  bool InsideArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const {
    return FirstRow >= r1 && LastRow <= r2 && FirstCol >= c1 && LastCol <= c2;
  }
  bool MatchesArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool inside) const {
    return inside ? InsideArea(r1, c1, r2, c2) : OverlapsArea(r1, c1, r2, c2);
  }
  bool IsOneCell() const { return FirstRow >= LastRow && FirstCol >= LastCol; }
  bool SameBounds(const TExcelRange& o) const {
    return FirstRow == o.FirstRow && FirstCol == o.FirstCol && LastRow == o.LastRow && LastCol == o.LastCol;
  }

  int32_t FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
  // Scratch mark of the list operations that cut and move areas.
  bool Tagged = false;

 protected:
  virtual std::unique_ptr<TExcelRange> DoClone() const { return std::make_unique<TExcelRange>(*this); }
};

// BIFF8 limit checks of written bounds: TXlsAdapterError::TooManyRows for a row above 65535,
// TXlsAdapterError::TooManyColumns for a column above 255.
void CheckBiff8Row(int32_t row);
void CheckBiff8Col(int32_t col);
// A written last row or column: the engine's last row (1048575) becomes 65535 and its last column
// (16383) becomes 255, so a whole-row or whole-column area stays whole in BIFF8; any other value is
// checked as above and returned.
int32_t ShrinkToBiff8Row(int32_t row);
int32_t ShrinkToBiff8Col(int32_t col);

}  // namespace workbook
