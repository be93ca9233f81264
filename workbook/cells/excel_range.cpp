/*
 * Moves a cell area between its in-memory bounds, the 8-byte BIFF8 reference and TXlsCellRange.
 * Loading can widen a bound that sits at the BIFF8 limit to the larger grid, while saving clamps
 * on request and then checks the bounds before storing them. The shrink functions do the opposite
 * mapping for a single bound, turning the engine's last row or column into the BIFF8 one.
 */
#include "workbook/cells/excel_range.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

constexpr int32_t kBiff8LastRow = WbConsts::XlsMaxRowCount - 1;
constexpr int32_t kBiff8LastCol = WbConsts::XlsMaxColumnCount - 1;

}  // namespace

void CheckBiff8Row(int32_t row) {
  // The error reports counts, not indices: row 65536 raises with 65537 and 65536. The sum is made
  // in 64 bits so that the largest int32_t does not overflow.
  if (row < 0 || row > kBiff8LastRow)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows,
                         {static_cast<int64_t>(row) + 1, int64_t{WbConsts::XlsMaxRowCount}});
}

void CheckBiff8Col(int32_t col) {
  if (col < 0 || col > kBiff8LastCol)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyColumns,
                         {static_cast<int64_t>(col) + 1, int64_t{WbConsts::XlsMaxColumnCount}});
}

int32_t ShrinkToBiff8Row(int32_t row) {
  if (row == WbConsts::MaxRowIndex) return kBiff8LastRow;
  CheckBiff8Row(row);
  return row;
}

int32_t ShrinkToBiff8Col(int32_t col) {
  if (col == WbConsts::MaxColumnIndex) return kBiff8LastCol;
  CheckBiff8Col(col);
  return col;
}

void TExcelRange::LoadFromBiff8(const uint8_t* bytes, bool convertLimits) {
  FirstRow = rtl::LoadLE<uint16_t>(bytes + 0);
  LastRow = rtl::LoadLE<uint16_t>(bytes + 2);
  FirstCol = rtl::LoadLE<uint16_t>(bytes + 4);
  LastCol = rtl::LoadLE<uint16_t>(bytes + 6);
  if (!convertLimits) return;
  // An area starting in row 65535 is that single row and keeps its end; 10..65535 is taken as
  // reaching the sheet's end.
  if (FirstRow < kBiff8LastRow) LastRow = ExpandBiff8LastRow(LastRow);
  if (FirstCol < kBiff8LastCol) LastCol = ExpandBiff8LastCol(LastCol);
}

void TExcelRange::SaveToBiff8(bool clampLimits, uint8_t* bytes, size_t position) const {
  int32_t r1 = FirstRow, r2 = LastRow, c1 = FirstCol, c2 = LastCol;
  if (clampLimits) {
    r1 = std::min(r1, kBiff8LastRow);
    r2 = std::min(r2, kBiff8LastRow);
    c1 = std::min(c1, kBiff8LastCol);
    c2 = std::min(c2, kBiff8LastCol);
  }
  // Clamping leaves negative bounds alone, so they raise here; nothing is written until the four
  // bounds have passed.
  CheckBiff8Row(r1);
  CheckBiff8Row(r2);
  CheckBiff8Col(c1);
  CheckBiff8Col(c2);
  rtl::StoreLE<uint16_t>(bytes + position, static_cast<uint16_t>(r1));
  rtl::StoreLE<uint16_t>(bytes + position + 2, static_cast<uint16_t>(r2));
  rtl::StoreLE<uint16_t>(bytes + position + 4, static_cast<uint16_t>(c1));
  rtl::StoreLE<uint16_t>(bytes + position + 6, static_cast<uint16_t>(c2));
}

std::vector<uint8_t> TExcelRange::ToBiff8Bytes(bool clampLimits) const {
  std::vector<uint8_t> bytes(Biff8Size);
  SaveToBiff8(clampLimits, bytes.data());
  return bytes;
}

TXlsCellRange TExcelRange::ToCellRange(bool oneBased) const {
  const int32_t d = oneBased ? 1 : 0;
  return TXlsCellRange::Create(FirstRow + d, FirstCol + d, LastRow + d, LastCol + d);
}

TExcelRange TExcelRange::FromCellRange(const TXlsCellRange& range, bool fromOneBased) {
  const int32_t d = fromOneBased ? 1 : 0;
  return TExcelRange(range.Top - d, range.Left - d, range.Bottom - d, range.Right - d);
}

}  // namespace workbook
