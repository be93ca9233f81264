/*
 * Turns an xlsx table into a 1-based description of it and answers look-ups of its columns by
 * position, id or name. Columns live in a list, and a map leads from an id to its position there,
 * so adding and clearing change both together. The position added to the left edge of the range
 * gives the sheet column. With a workbook and a header row, look-ups by id or name read the header
 * cells instead of the stored names.
 */
#include "workbook/model/table_definition.h"

#include <algorithm>
#include <functional>

#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"
#include "workbook/xlsx/xlsx_table.h"

namespace workbook {

namespace {

// The shifts of h make the result depend on the order of the calls, so the same values combined in
// another order normally hash differently.
void CombineTableHash(size_t& h, size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return IgnoreCaseStringComparer().Compare(a, b) == 0;
}

// The text of a header cell (1-based sheet, row and column) of the workbook's cells; empty when the
// workbook is not this engine's or the cell is empty.
std::u16string HeaderText(IFormulaWorkbook* workbook, int32_t sheet, int32_t row, int32_t col) {
  auto* book = dynamic_cast<TWorkbook*>(workbook);
  // A sheet number outside 1 to the sheet count gives empty text, not an error.
  if (!book || sheet < 1 || sheet > static_cast<int32_t>(book->Sheets.size())) return {};
  const TCellList& cells = book->Sheets[static_cast<size_t>(sheet - 1)]->Cells;
  TCellAndRowRecordList* r = cells.CellRow(row - 1);
  int32_t index = -1;
  if (!r || !r->FindCol(col - 1, index)) return {};
  TCellValue value;
  r->At(index).GetValue(value, &cells, nullptr);
  return value.HasValue() ? value.ToString() : std::u16string();
}

}  // namespace

TTableDefinition TTableDefinition::FromTable(const TXlsxTable& t) {
  TTableDefinition d;
  d.Name = t.DisplayName;
  // The table counts from 0 and the definition from 1: first row 0 and first column 1 become Top 1
  // and Left 2.
  d.Range = TXlsCellRange::Create(t.Range.FirstRow + 1, t.Range.FirstCol + 1, t.Range.LastRow + 1,
                                  t.Range.LastCol + 1);
  d.Comment = t.Comment;
  if (t.StyleInfo)
    d.TableStyle =
        TTableStyle{t.StyleInfo->Name, t.StyleInfo->ShowColumnStripes, t.StyleInfo->ShowFirstColumn,
                    t.StyleInfo->ShowLastColumn, t.StyleInfo->ShowRowStripes};
  d.HasHeaderRow = t.HeaderRowCount > 0;
  d.HasTotalsRow = t.TotalsRowCount > 0;
  d.HasAutoFilter = t.HasAutoFilter && t.AutoFilterRange.Assigned;
  for (const auto& c : t.Columns) d.AddColumn(TTableColumnDefinition{c->Name, c->Id});
  return d;
}

void TTableDefinition::AddColumn(const TTableColumnDefinition& column) {
  columns_.push_back(column);
  // Taken after the push, so the third column gets index 2. With a repeated id both columns stay
  // in the list, but the map leads to the later one.
  columnIndexById_[column.Id] = static_cast<int32_t>(columns_.size()) - 1;
}

void TTableDefinition::ClearColumns() {
  columns_.clear();
  columnIndexById_.clear();
}

TTableColumnDefinition TTableDefinition::GetColumn(int32_t position) const {
  if (position < 0 || position >= GetColumnCount())
    RaiseCoreError(TCoreError::ParameterOutOfRange,
                   {std::u16string(u"columnPosition"), position, 0, GetColumnCount() - 1});
  return columns_[static_cast<size_t>(position)];
}

TTableColumnDefinition TTableDefinition::GetColumnById(int32_t id, IFormulaWorkbook* workbook,
                                                       int32_t sheet) const {
  auto it = columnIndexById_.find(id);
  if (it == columnIndexById_.end()) return TTableColumnDefinition{};
  const TTableColumnDefinition& stored = columns_[static_cast<size_t>(it->second)];
  // Position 2 in a table starting at column 3 reads the name from column 5 of the top row. An
  // empty header cell gives an empty name, still with the stored id.
  if (workbook && HasHeaderRow)
    return TTableColumnDefinition{HeaderText(workbook, sheet, Range.Top, Range.Left + it->second), stored.Id};
  return stored;
}

int32_t TTableDefinition::GetColumnSheetPosition(int32_t id) const {
  auto it = columnIndexById_.find(id);
  return it == columnIndexById_.end() ? -1 : Range.Left + it->second;
}

TTableColumnDefinition TTableDefinition::FindColumnByName(const std::u16string& name,
                                                          IFormulaWorkbook* workbook, int32_t sheet) const {
  if (workbook && HasHeaderRow) {
    // Ends at the shorter of range and column list, which keeps the index into columns_ valid:
    // Left 2, Right 6 and three columns stop at column 4.
    const int32_t last = std::min(Range.Right, Range.Left + GetColumnCount() - 1);
    for (int32_t col = Range.Left; col <= last; ++col) {
      const std::u16string text = HeaderText(workbook, sheet, Range.Top, col);
      if (SameNameIgnoringCase(text, name))
        return TTableColumnDefinition{text, columns_[static_cast<size_t>(col - Range.Left)].Id};
    }
    // Stored names are not tried when no header cell matches; the caller gets a default column.
    return TTableColumnDefinition{};
  }
  for (const TTableColumnDefinition& c : columns_)
    if (SameNameIgnoringCase(c.Name, name)) return c;
  return TTableColumnDefinition{};
}

bool TTableDefinition::Equals(const TTableDefinition& o) const {
  if (Name != o.Name || !(Range == o.Range) || Comment != o.Comment || !(TableStyle == o.TableStyle) ||
      HasHeaderRow != o.HasHeaderRow || HasTotalsRow != o.HasTotalsRow || HasAutoFilter != o.HasAutoFilter ||
      columns_.size() != o.columns_.size())
    return false;
  // Columns must agree in order and exact spelling, although look-ups by name ignore case.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].Name != o.columns_[i].Name || columns_[i].Id != o.columns_[i].Id) return false;
  return true;
}

size_t TTableDefinition::GetHashCode() const {
  // A field hashed here must also be compared in Equals, or two equal definitions could get
  // different hashes.
  const std::hash<std::u16string> text;
  size_t h = text(Name);
  CombineTableHash(h, std::hash<int32_t>()(Range.Top) ^ (std::hash<int32_t>()(Range.Left) << 1) ^
                          (std::hash<int32_t>()(Range.Bottom) << 2) ^
                          (std::hash<int32_t>()(Range.Right) << 3));
  CombineTableHash(h, text(Comment));
  CombineTableHash(h, TableStyle.Name.empty() ? 7393 : text(TableStyle.Name));
  CombineTableHash(
      h, static_cast<size_t>(TableEdgeFlags(TableStyle.ShowColumnStripes, TableStyle.ShowFirstColumn,
                                            TableStyle.ShowLastColumn, TableStyle.ShowRowStripes)));
  CombineTableHash(h, static_cast<size_t>(HasHeaderRow) | (static_cast<size_t>(HasTotalsRow) << 1) |
                          (static_cast<size_t>(HasAutoFilter) << 2));
  CombineTableHash(h, columns_.size());
  for (const TTableColumnDefinition& c : columns_) {
    CombineTableHash(h, text(c.Name));
    CombineTableHash(h, std::hash<int32_t>()(c.Id));
  }
  return h;
}

int32_t TableEdgeFlags(bool a, bool b, bool c, bool d) {
  // With only a and c set the result is 1 + 65536 = 65537.
  return (a ? 1 : 0) | (b ? 1 << 8 : 0) | (c ? 1 << 16 : 0) | (d ? 1 << 24 : 0);
}

}  // namespace workbook
