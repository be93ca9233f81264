/*
 * Turns a number typed into a cell that has a source into its formatted text, then aligns the cell
 * to suit. Both functions change a copy of the cell's source and store it back. Formatting runs
 * first, because the alignment asks the grid whether the cell now shows a number.
 */
#include "grid_excel/typed_number.h"

#include <cmath>
#include <optional>
#include <string>

#include "platform/rtl/convert.h"
#include "workbook/cells/number_format.h"

namespace grid_excel {

namespace {

// An empty format counts as General, whose name is matched without regard to ASCII case.
bool IsGeneralOrText(std::u16string_view format) {
  if (format.empty() || format == u"@") return true;
  if (format.size() != 7) return false;
  static constexpr char16_t kGeneral[] = u"general";
  for (size_t i = 0; i < 7; ++i) {
    const char16_t ch = format[i] >= u'A' && format[i] <= u'Z' ? char16_t(format[i] + 32) : format[i];
    if (ch != kGeneral[i]) return false;
  }
  return true;
}

// Returns a view into text, so the caller's string must outlive it.
std::u16string_view TrimmedNumber(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  return text.substr(b, e - b);
}

}  // namespace

bool ShowTypedNumberFormatted(sheetgrid::TSheetGridData& grid, int col, int row) {
  using sheetgrid::TCellSource;
  if (!grid.HasCell(col, row)) return false;
  std::optional<TCellSource> source = grid.Source(col, row);
  if (!source || IsGeneralOrText(source->NumberFormat)) return false;
  const std::u16string typed = grid.Cells(col, row);
  const std::u16string_view number = TrimmedNumber(typed);
  double x = 0;
  if (number.empty() || !rtl::TryStrToFloat(number, x) || !std::isfinite(x)) return false;
  // With the format 0.00, a typed " 2500.5 " gives x = 2500.5 and shows as "2500.50".
  std::u16string shown =
      workbook::TWbNumberFormat::FormatValue(workbook::TFormatValue::FromNumber(x), source->NumberFormat);
  shown = std::u16string(TrimmedNumber(shown));
  source->Kind = TCellSource::skNumber;
  // The cell is a plain number from here on, so what a former formula or text left in the source
  // is cleared.
  source->ResultKind = TCellSource::skBlank;
  source->Number = x;
  source->Text.clear();
  source->Formula.clear();
  source->Shown = shown;
  grid.SetCells(col, row, shown);
  grid.SetSource(col, row, *source);
  return true;
}

void AlignTypedCell(sheetgrid::TSheetGridData& grid, int col, int row) {
  using sheetgrid::TTextAlign;
  if (!grid.HasCell(col, row)) return;
  std::optional<sheetgrid::TCellSource> source = grid.Source(col, row);
  if (!source || source->HAlign != 0) return;
  sheetgrid::TCellStyle style = grid.Style(col, row);
  if (style.HorzAlignment != source->ShownHAlign) return;  // the user aligned it
  const std::u16string typed = grid.Cells(col, row);
  const std::u16string_view text = TrimmedNumber(typed);
  double x = 0;
  // A shown text such as "2500.50 kg" does not parse, so the grid is asked first; an empty cell
  // counts as text.
  const bool number = grid.ShowsReadNumber(col, row) || (!text.empty() && rtl::TryStrToFloat(text, x));
  const TTextAlign align = number ? TTextAlign::Trailing : TTextAlign::Leading;
  if (align == style.HorzAlignment) return;
  style.HorzAlignment = align;
  grid.SetStyle(col, row, style);
  // The alignment shown for General: the save sees the alignment as read and keeps the code.
  source->ShownHAlign = align;
  grid.SetSource(col, row, *source);
}

}  // namespace grid_excel
