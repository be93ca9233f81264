// The value by which the workbook describes a table to its callers: name, 1-based range, comment,
// style, header and totals rows, autofilter and columns. It answers the formula side's column
// look-ups, taking column names from the header cells when a workbook is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/formulas/formula_workbook.h"

namespace workbook {

class TXlsxTable;

struct TTableStyle {
  std::u16string Name;
  bool ShowColumnStripes = false;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = false;
  bool operator==(const TTableStyle&) const = default;
};

class TTableDefinition final : public ITableDefinition {
 public:
  TTableDefinition() = default;
  // The definition of a table read from a file or added.
  static TTableDefinition FromTable(const TXlsxTable& table);

  void AddColumn(const TTableColumnDefinition& column);
  void ClearColumns();
  // Engine error 5 naming "columnPosition" outside 0..count - 1.
  TTableColumnDefinition GetColumn(int32_t position) const;
  TTableColumnDefinition GetColumnById(int32_t id, IFormulaWorkbook* workbook, int32_t sheet) const;
  // The sheet column (1-based) of the column with that id; -1 when the table has none.
  int32_t GetColumnSheetPosition(int32_t id) const;
  TTableColumnDefinition FindColumnByName(const std::u16string& name, IFormulaWorkbook* workbook,
                                          int32_t sheet) const;
  int32_t GetColumnCount() const { return static_cast<int32_t>(columns_.size()); }

  // The formula side's view.
  int32_t ColumnCount() const override { return GetColumnCount(); }
  TTableColumnDefinition ColumnAt(int32_t position) const override { return GetColumn(position); }
  TTableColumnDefinition ColumnById(int32_t id, IFormulaWorkbook* workbook, int32_t sheet) const override {
    return GetColumnById(id, workbook, sheet);
  }
  TTableColumnDefinition ColumnByName(const std::u16string& name, IFormulaWorkbook* workbook,
                                      int32_t sheet) const override {
    return FindColumnByName(name, workbook, sheet);
  }

  bool Equals(const TTableDefinition& o) const;
  bool operator==(const TTableDefinition& o) const { return Equals(o); }
  size_t GetHashCode() const;

  std::u16string Name;
  TXlsCellRange Range;  // 1-based
  std::u16string Comment;
  TTableStyle TableStyle;
  bool HasHeaderRow = false;
  bool HasTotalsRow = false;
  bool HasAutoFilter = false;

 private:
  std::vector<TTableColumnDefinition> columns_;
  std::unordered_map<int32_t, int32_t> columnIndexById_;
};

// Four booleans packed one byte each, the first in the lowest byte.
int32_t TableEdgeFlags(bool a, bool b, bool c, bool d);

}  // namespace workbook
