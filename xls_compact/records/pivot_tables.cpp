#include "xls_compact/records/pivot_tables.h"

#include <algorithm>
#include <array>

#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace xls_compact {

namespace {

// SXVIEW: the range (first row, last row, first column, last column, 16 bits each), then the first
// header row, the first data row and the first data column.
constexpr size_t kViewSize = 14;
constexpr std::array<size_t, 2> kViewRows = {8, 10};  // the header's and the data's first row
constexpr size_t kViewDataCol = 12;

// DCONREF: first row, last row (16 bits), first column, last column (8 bits), the length of the file
// text, its option byte, its characters. A source in this workbook is the character 0x02 followed by its
// sheet's name.
constexpr size_t kSourceSize = 9;
constexpr char16_t kSelfReference = 0x0002;

std::u16string RangeText(int r1, int c1, int r2, int c2) {
  auto cell = [](int r, int c) {
    const std::string row = std::to_string(r + 1);
    return ColumnNumberToLetters(c + 1) + std::u16string(row.begin(), row.end());
  };
  return cell(r1, c1) + u":" + cell(r2, c2);
}

std::u16string ViewRangeText(const TBaseRecord& view) {
  return RangeText(view.GetW(0), view.GetW(4), view.GetW(2), view.GetW(6));
}

// The source's bounds in one direction.
void SourceBounds(const TBaseRecord& source, bool columns, int& first, int& last) {
  if (columns) {
    first = source.GetByte(4);
    last = source.GetByte(5);
  } else {
    first = source.GetW(0);
    last = source.GetW(2);
  }
}

std::u16string SourceRangeText(const TBaseRecord& source) {
  return RangeText(source.GetW(0), source.GetByte(4), source.GetW(2), source.GetByte(5));
}

// Where a source range's bounds go; false when every one of its rows (columns) is deleted.
bool ShiftedBounds(int first, int last, const TLineShift& shift, int& newFirst, int& newLast) {
  newFirst = first;
  newLast = last;
  if (first == 0 && last == shift.Limit()) return true;  // every row: the span stays
  if (shift.Count > 0) {
    if (shift.Pos <= first) newFirst += shift.Count;
    if (shift.Pos <= last) newLast += shift.Count;
    return true;
  }
  const int k = -shift.Count, end = shift.Pos + k - 1;
  if (end < first) {
    newFirst -= k;
    newLast -= k;
  } else if (shift.Pos <= last) {
    if (shift.Pos <= first && end >= last) return false;
    newFirst = std::min(first, shift.Pos);
    newLast = last > end ? last - k : shift.Pos - 1;
  }
  return true;
}

}  // namespace

void CheckPivotViewShift(const TBaseRecord& view, const TLineShift& shift, std::u16string_view sheetName) {
  view.CheckSize(kViewSize);
  const int first = view.GetW(shift.Columns ? 4 : 0), last = view.GetW(shift.Columns ? 6 : 2);
  if (shift.Count == 0) return;
  const bool inside = shift.Count > 0 ? shift.Pos > first && shift.Pos <= last
                                      : shift.Pos <= last && shift.Pos - shift.Count - 1 >= first;
  if (inside) RaiseMessage(ErrPivotTableCut, {ViewRangeText(view), sheetName});
  if (shift.Count > 0 && shift.Pos <= first && last + shift.Count > shift.Limit())
    RaiseMessage(ErrTooManyEntries, {last + shift.Count, shift.Limit()});
}

void ShiftPivotView(TBaseRecord& view, const TLineShift& shift) {
  view.CheckSize(kViewSize);
  auto move = [&](size_t at) {
    const int v = view.GetW(at);
    if (v != 0xFFFF && v >= shift.Pos) view.SetW(at, static_cast<uint32_t>(v + shift.Count));
  };
  if (shift.Columns) {
    for (size_t at : {size_t{4}, size_t{6}, kViewDataCol}) move(at);
  } else {
    for (size_t at : {size_t{0}, size_t{2}, kViewRows[0], kViewRows[1]}) move(at);
  }
}

std::u16string PivotSourceSheet(const TBaseRecord& source) {
  if (source.DataSize() < kSourceSize) return {};
  const size_t chars = source.GetW(6);
  const bool wide = source.GetByte(8) & 1;
  if (chars < 2 || source.DataSize() < kSourceSize + chars * (wide ? 2 : 1)) return {};
  std::u16string text;
  for (size_t i = 0; i < chars; ++i)
    text += wide ? static_cast<char16_t>(source.GetW(kSourceSize + 2 * i))
                 : static_cast<char16_t>(source.GetByte(kSourceSize + i));
  if (text[0] != kSelfReference) return {};
  return text.substr(1);
}

void CheckPivotSourceShift(const TBaseRecord& source, const TLineShift& shift) {
  source.CheckSize(kSourceSize);
  if (shift.Count == 0) return;
  int first, last, newFirst, newLast;
  SourceBounds(source, shift.Columns, first, last);
  if (!ShiftedBounds(first, last, shift, newFirst, newLast))
    RaiseMessage(ErrPivotSourceDeleted, {SourceRangeText(source), PivotSourceSheet(source)});
  if (newLast > shift.Limit()) RaiseMessage(ErrTooManyEntries, {newLast, shift.Limit()});
}

void ShiftPivotSource(TBaseRecord& source, const TLineShift& shift) {
  source.CheckSize(kSourceSize);
  if (shift.Count == 0) return;
  int first, last, newFirst, newLast;
  SourceBounds(source, shift.Columns, first, last);
  if (!ShiftedBounds(first, last, shift, newFirst, newLast)) return;
  if (shift.Columns) {
    source.Data[4] = static_cast<uint8_t>(newFirst);
    source.Data[5] = static_cast<uint8_t>(newLast);
  } else {
    source.SetW(0, static_cast<uint32_t>(newFirst));
    source.SetW(2, static_cast<uint32_t>(newLast));
  }
}

}  // namespace xls_compact
