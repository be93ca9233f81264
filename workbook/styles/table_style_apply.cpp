/*
 * Works out one cell per call and keeps nothing between calls. GetTableStyleFormat finds the style
 * record by name and passes it to ApplyTableStyle, which places the cell in the header, totals or
 * data rows and offers the matching elements to a TStyleMerger, from the most general to the most
 * specific. The merger turns each element into a DXF and merges that into a copy of the cell's
 * format. Its tests look at the cell's own format and not at the copy, so a later element
 * overrides an earlier one but not the cell itself.
 */
#include "workbook/styles/table_style_apply.h"

#include <algorithm>

#include "workbook/styles/dxf_record.h"
#include "workbook/styles/table_styles.h"

namespace workbook {

namespace {

// Tells on which sides of the element's region the cell lies: a true side can take the DXF's outer
// border, a false one its inside line. Callers fill it by position, so the order of the fields
// matters.
struct TEdges {
  bool Top, Left, Bottom, Right;
};

class TStyleMerger {
 public:
  TStyleMerger(const TWbFormat& own, const TDXFRecordList& dxfs, const TExcelColor& defaultFontColor)
      : own_(own), dxfs_(dxfs), defaultFontColor_(defaultFontColor) {}

  void Apply(const TXlsxTableStyleRecord& style, int32_t slot, const TEdges& edges) {
    const TXlsxTableStyleElementRecord* e = style.GetElement(slot);
    // An element the style lacks, or one whose DXF index lies outside the list, changes nothing.
    if (!e || e->DxfIndex < 0 || e->DxfIndex >= dxfs_.Count()) return;
    Merge(*dxfs_.GetItem(e->DxfIndex), edges);
  }

  TWbFormat Result() const { return result_.HasValue() ? result_ : TWbFormat::CreateEmpty(); }

 private:
  // The copy is made on first use, so result_ stays empty until some part of a DXF calls for it.
  TWbFormat& Make() {
    if (result_.IsNull()) result_ = own_.DeepCopy();
    return result_;
  }

  void Merge(const TDXFRecord& dxf, const TEdges& edges) {
    // Fill: only over a cell without a fill of its own.
    if (!dxf.FillFlags.AppliesNothing() && own_.FillPattern.Pattern == 1) dxf.ApplyFillTo(Make().FillPattern);
    // Borders: only on the sides where the cell has none; inside lines away from the edges.
    const bool hasBorders = dxf.BorderFlags.HasValue() && dxf.Borders.HasValue();
    const TWbOutsideBorders* inner = dxf.InnerBorders.get();
    if (hasBorders || (inner && !inner->IsEmpty())) {
      TWbBorders& b = Make().Borders;
      const TWbBorders& o = own_.Borders;
      // A middle cell of a one-row header has Left and Right false but Top and Bottom true, so it
      // can take the vertical line on both sides and no horizontal one.
      if (inner && inner->VerticalPresent) {
        if (!edges.Left && o.Left.Style == 0) b.Left = inner->Vertical;
        if (!edges.Right && o.Right.Style == 0) b.Right = inner->Vertical;
      }
      if (inner && inner->HorizontalPresent) {
        if (!edges.Top && o.Top.Style == 0) b.Top = inner->Horizontal;
        if (!edges.Bottom && o.Bottom.Style == 0) b.Bottom = inner->Horizontal;
      }
      if (hasBorders) {
        if (edges.Left && dxf.BorderFlags.Left && o.Left.Style == 0) b.Left = dxf.Borders.Left;
        if (edges.Top && dxf.BorderFlags.Top && o.Top.Style == 0) b.Top = dxf.Borders.Top;
        if (edges.Right && dxf.BorderFlags.Right && o.Right.Style == 0) b.Right = dxf.Borders.Right;
        if (edges.Bottom && dxf.BorderFlags.Bottom && o.Bottom.Style == 0) b.Bottom = dxf.Borders.Bottom;
      }
    }
    // Font: style bits only added; the colour only over the default one; the underline only where
    // the cell has none.
    if (dxf.FontFlags.HasValue() && dxf.Font.HasValue()) {
      const TWbApplyFont& f = dxf.FontFlags;
      if (f.AppliesBoldOrItalic()) {
        // Bits are only or-ed in: an italic whole table with a bold header row gives bold italic,
        // and no later element can switch a bit off.
        if (dxf.Font.Style & TWbFontStyle::Italic) Make().Font.Style |= TWbFontStyle::Italic;
        if (dxf.Font.Style & TWbFontStyle::Bold) Make().Font.Style |= TWbFontStyle::Bold;
      }
      if (f.AppliesStrikeOut() && (dxf.Font.Style & TWbFontStyle::StrikeOut))
        Make().Font.Style |= TWbFontStyle::StrikeOut;
      if (f.Color && own_.Font.Color.Equals(defaultFontColor_)) Make().Font.Color = dxf.Font.Color;
      if (f.Underline && own_.Font.Underline == TWbUnderline::None)
        Make().Font.Underline = dxf.Font.Underline;
    }
  }

  const TWbFormat& own_;
  const TDXFRecordList& dxfs_;
  const TExcelColor& defaultFontColor_;
  TWbFormat result_ = TWbFormat::CreateEmpty();
};

// A missing element or a size of 0 or less counts as a band of 1, which keeps the divisor s1 + s2
// from being zero.
int32_t BandSize(const TXlsxTableStyleRecord& style, int32_t slot) {
  const TXlsxTableStyleElementRecord* e = style.GetElement(slot);
  return e && e->StripeSize > 0 ? e->StripeSize : 1;
}

}  // namespace

TWbFormat ApplyTableStyle(const TTableStyleTarget& table, int32_t row, int32_t col, const TWbFormat& own,
                          const TXlsxTableStyleRecord& style, const TDXFRecordList& dxfs,
                          const TExcelColor& defaultFontColor) {
  const int32_t top = table.Range.FirstRow, bottom = table.Range.LastRow;
  const int32_t left = table.Range.FirstCol, right = table.Range.LastCol;
  if (!table.Range.Contains(row, col)) return TWbFormat::CreateEmpty();
  const int32_t h = std::max(table.HeaderRowCount, 0), t = std::max(table.TotalsRowCount, 0);
  const bool header = row < top + h;
  // With rows 0..9, one header row and one totals row, row 0 is header, row 9 (> 9 - 1) is totals
  // and rows 1..8 are data. Where both claim a row of a short table, the header wins.
  const bool totals = !header && row > bottom - t;
  const bool data = !header && !totals;
  TStyleMerger m(own, dxfs, defaultFontColor);

  m.Apply(style, 0, {row == top, col == left, row == bottom, col == right});
  if (table.ShowColumnStripes && data) {
    const int32_t s1 = BandSize(style, 7), s2 = BandSize(style, 8);
    const int32_t p = (col - left) % (s1 + s2);
    if (p < s1)
      m.Apply(style, 7, {row == top + h, p == 0, row == bottom - t, p == s1 - 1});
    else
      m.Apply(style, 8, {row == top + h, p == s1, row == bottom - t, p == s1 + s2 - 1});
  }
  if (table.ShowRowStripes && data) {
    const int32_t s1 = BandSize(style, 5), s2 = BandSize(style, 6);
    // Bands are counted from the first data row. With sizes 2 and 1 and data from row 1, rows 1
    // and 2 give p = 0 and 1 (slot 5), and row 3 gives p = 2 (slot 6), both top and bottom of its
    // band.
    const int32_t p = (row - top - h) % (s1 + s2);
    if (p < s1)
      m.Apply(style, 5, {p == 0, col == left, p == s1 - 1, col == right});
    else
      m.Apply(style, 6, {p == s1, col == left, p == s1 + s2 - 1, col == right});
  }
  if (table.ShowLastColumn && col == right) m.Apply(style, 4, {row == top, true, row == bottom, true});
  // Comes after the last column, so in a one-column table with both options on, the first column
  // has the final say.
  if (table.ShowFirstColumn && col == left) m.Apply(style, 3, {row == top, true, row == bottom, true});
  if (header) m.Apply(style, 1, {row == top, col == left, row == top + h - 1, col == right});
  if (totals) m.Apply(style, 2, {row == bottom - t + 1, col == left, row == bottom, col == right});
  // Corner cells go last to override both their row and their column. The region is one column
  // wide, hence left and right are both true.
  if (header && col == left && table.ShowFirstColumn)
    m.Apply(style, 9, {row == top, true, row == top + h - 1, true});
  if (header && col == right && table.ShowLastColumn)
    m.Apply(style, 10, {row == top, true, row == top + h - 1, true});
  if (totals && col == left && table.ShowFirstColumn)
    m.Apply(style, 11, {row == bottom - t + 1, true, row == bottom, true});
  if (totals && col == right && table.ShowLastColumn)
    m.Apply(style, 12, {row == bottom - t + 1, true, row == bottom, true});
  return m.Result();
}

TWbFormat GetTableStyleFormat(const TTableStyleTarget& table, int32_t row, int32_t col, const TWbFormat& own,
                              const TXlsxTableStyleRecordList& styles, const TDXFRecordList& dxfs,
                              const TExcelColor& defaultFontColor) {
  const TXlsxTableStyleRecord* style = nullptr;
  if (table.StyleName.empty() || !styles.TryGetValue(table.StyleName, style) || !style)
    return TWbFormat::CreateEmpty();
  return ApplyTableStyle(table, row, col, own, *style, dxfs, defaultFontColor);
}

}  // namespace workbook
