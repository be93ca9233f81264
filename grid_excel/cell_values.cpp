/*
 * Turns a grid cell into a typed value, that value into plain text, and copies whole cells between
 * grids. StoredValue prefers the source record kept from the workbook and falls back to the
 * displayed text once the cell no longer counts as unchanged. StoredText then formats by kind
 * alone, without the grid or the cell's number format. CopyGridCell bypasses both and moves the
 * text, style and source record directly, so the number format travels along.
 */
#include "grid_excel/cell_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/rtl/datetime.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/number_format.h"

namespace grid_excel {

using sheetgrid::TCellSource;
using sheetgrid::TSheetGridData;

namespace {

// The column bound is TotalColCount, which includes hidden columns, so col is a real column index
// and not a displayed one.
bool InGrid(const TSheetGridData& grid, int col, int row) {
  return col >= 0 && row >= 0 && col < grid.TotalColCount() && row < grid.RowCount();
}

// "yyyy-mm-dd", with " hh:mm:ss" when the time is not midnight and ".zzz" when it has milliseconds.
std::u16string IsoDateText(double value) {
  constexpr int64_t kMsPerDay = 86400000;
  // Rounding to whole milliseconds before splitting lets a time just short of midnight carry into
  // the next day instead of printing 60 seconds.
  const int64_t ms = std::llround(value * static_cast<double>(kMsPerDay));
  int64_t days = ms / kMsPerDay, rest = ms % kMsPerDay;
  // Division truncates toward zero, so negative values are moved to the day before: -0.25 gives
  // days 0 and rest -21600000, which become -1 and 64800000, shown as 1899-12-29 18:00:00.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  int year = 0, month = 0, day = 0;
  rtl::CivilFromDays(days - rtl::kDateTimeToUnixDays, year, month, day);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  if (rest != 0) {
    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d:%02d",
                       static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                       static_cast<int>(rest / 1000 % 60));
    if (rest % 1000 != 0)
      n +=
          std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", static_cast<int>(rest % 1000));
  }
  return rtl::Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(n)));
}

}  // namespace

TStoredValue StoredValue(const TSheetGridData& grid, int col, int row) {
  TStoredValue v;
  if (!InGrid(grid, col, row) || !grid.HasCell(col, row)) return v;
  const std::u16string_view shown = grid.CellText(col, row);
  const std::optional<TCellSource> source = grid.Unchanged(col, row) ? grid.Source(col, row) : std::nullopt;
  if (!source) {
    if (!shown.empty()) {
      v.Kind = TStoredValue::svText;
      v.Text = shown;
    }
    return v;
  }
  // For a formula, Number and Text hold its cached result, so the result's kind decides how they
  // are read.
  const TCellSource::TKind kind = source->Kind == TCellSource::skFormula ? source->ResultKind : source->Kind;
  switch (kind) {
    case TCellSource::skNumber: {
      workbook::TDateTime date = 0;
      // A serial that cannot be converted stays a plain number, even under a date format.
      if (workbook::TWbNumberFormat::IsDateTimeFormat(source->NumberFormat) &&
          workbook::WbDateTime::TryFromSerial(source->Number, false, date)) {
        v.Kind = TStoredValue::svDate;
        v.Number = date;
      } else {
        v.Kind = TStoredValue::svNumber;
        v.Number = source->Number;
      }
      break;
    }
    case TCellSource::skBoolean:
      v.Kind = TStoredValue::svBoolean;
      v.Number = source->Number != 0 ? 1 : 0;
      break;
    case TCellSource::skText:
      v.Kind = TStoredValue::svText;
      v.Text = source->Text;
      break;
    case TCellSource::skError:
      v.Kind = TStoredValue::svError;
      v.Text = source->Text;
      break;
    // A blank source, or a formula with a blank result, stays svEmpty whatever text the grid
    // shows.
    default:
      break;
  }
  return v;
}

std::u16string StoredText(const TStoredValue& value) {
  switch (value.Kind) {
    case TStoredValue::svNumber: {
      // to_chars would write "inf" or "nan" here.
      if (!std::isfinite(value.Number)) return u"";
      char buf[40];
      // Without a precision argument this gives the shortest round-trip form, at most 24
      // characters for a double, so the buffer always suffices.
      const auto r = std::to_chars(buf, buf + sizeof buf, value.Number);
      return rtl::Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    }
    case TStoredValue::svBoolean:
      return value.Number != 0 ? u"TRUE" : u"FALSE";
    case TStoredValue::svDate:
      return IsoDateText(value.Number);
    case TStoredValue::svText:
    case TStoredValue::svError:
      return value.Text;
    case TStoredValue::svEmpty:
      break;
  }
  return u"";
}

void CopyGridCell(const TSheetGridData& from, int fromCol, int fromRow, TSheetGridData& to, int toCol,
                  int toRow) {
  if (!InGrid(from, fromCol, fromRow)) return;
  // The cell's picture, comment and hyperlink go with it, a cell without text too.
  if (!from.Pictures().empty()) {
    if (const sheetgrid::TCellPicture* p = from.Bitmap(fromCol, fromRow))
      to.CreateBitmap(toCol, toRow, p->Bytes, p->Width, p->Height, p->Dx, p->Dy);
  }
  if (from.CommentCount() > 0 && from.HasComment(fromCol, fromRow))
    to.SetComments(toCol, toRow, from.Comments(fromCol, fromRow));
  if (from.HyperlinkCount() > 0) {
    if (const sheetgrid::TCellHyperlink* link = from.Hyperlink(fromCol, fromRow))
      to.SetHyperlink(toCol, toRow, *link);
  }
  if (!from.HasCell(fromCol, fromRow)) return;
  const std::u16string_view text = from.CellText(fromCol, fromRow);
  std::optional<TCellSource> source = from.Source(fromCol, fromRow);
  // An empty text with a source still counts as content, for instance a value that its number
  // format hides.
  if (text.empty() && !source) return;
  to.SetCells(toCol, toRow, text);
  to.SetStyle(toCol, toRow, from.Style(fromCol, fromRow));
  to.SetComments(toCol, toRow, from.Comments(fromCol, fromRow));
  if (!source) {
    // A source left from the target's earlier content would no longer belong to the new text.
    to.RemoveSource(toCol, toRow);
    return;
  }
  if (source->Kind == TCellSource::skFormula && (fromCol != toCol || fromRow != toRow)) {
    // Its references would point elsewhere from the new place: the cell keeps the result it showed.
    source->Kind = source->ResultKind;
    // Cleared only after Kind has taken it over: a formula with the numeric result 5 becomes a
    // plain skNumber whose Number is still 5.
    source->ResultKind = TCellSource::skBlank;
    source->Formula.clear();
  }
  to.SetSource(toCol, toRow, *source);
}

}  // namespace grid_excel
