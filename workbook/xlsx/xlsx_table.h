// The tables (list objects) of an xlsx workbook as read from their table parts: columns with their
// formulas and XML-map settings, style settings and autofilter range; each sheet's list of tables
// (which table covers a cell) and the workbook-wide index by name that keeps names unique ignoring
// case and table ids increasing; a sheet's single-cell XML mappings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/cells/cell_address.h"
#include "workbook/cells/excel_range.h"
#include "workbook/formulas/token_list.h"
#include "workbook/styles/table_style_apply.h"
#include "workbook/xlsx/kept_parts.h"

namespace workbook {

// totalsRowFunction values: "sum" 1 ... "custom" 9, anything else 0.
int32_t TableTotalsRowFunctionCode(std::u16string_view text);
std::u16string TableTotalsRowFunctionText(int32_t code);
// tableType values: "xml" 1, "queryTable" 2, anything else 0.
int32_t TableTypeCode(std::u16string_view text);

// A column formula: the text as written in the part (without its "="), and its tokens, made by the
// workbook once every table of every sheet is known (a structured reference may name a table of a later
// sheet), the table's top-left cell standing for the formula's cell. Nil tokens: not made yet, or the
// text could not be read (it stays as written).
struct TTableTotalFormula {
  std::u16string Text;
  bool IsArray = false;
  std::unique_ptr<TParsedTokenList> Formula;
};

struct TTableColumnXmlProp {
  bool Denormalized = false;
  std::vector<std::u16string> FutureStorage;
  int32_t MapId = 0;
  std::u16string XmlDataType;
  std::u16string XPath;
};

struct TTableStyleInfo {
  std::u16string Name;
  bool ShowColumnStripes = false;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = false;
};

struct TXlsxTableColumn {
  std::u16string DataCellStyle;
  int32_t DataDxfId = -1;
  std::u16string HeaderRowCellStyle;
  int32_t HeaderRowDxfId = -1;
  int32_t Id = 0;
  std::u16string Name;
  int32_t QueryTableFieldId = -1;
  std::u16string TotalsRowCellStyle;
  int32_t TotalsRowDxfId = -1;
  int32_t TotalsRowFunction = 0;
  std::u16string TotalsRowLabel;
  std::u16string UniqueName;
  std::unique_ptr<TTableTotalFormula> TotalsRowFormula;
  std::unique_ptr<TTableTotalFormula> CalculatedColumnFormula;
  std::vector<std::u16string> FutureStorage;
  std::unique_ptr<TTableColumnXmlProp> XmlColumnPr;

  std::unique_ptr<TXlsxTableColumn> Clone() const;
};

class TXlsxTable {
 public:
  // 0-based, header and totals rows included.
  TExcelRange Range;
  std::u16string Comment;
  int32_t Id = -1;
  std::u16string DisplayName;
  std::u16string Name;
  std::u16string SourceName;
  int32_t TableType = 0;
  int32_t HeaderRowCount = 1;
  bool InsertRow = false;
  bool InsertRowShift = false;
  int32_t TotalsRowCount = 0;
  bool TotalsRowShown = true;
  bool Published = false;
  int32_t HeaderRowDxfId = -1;
  int32_t DataDxfId = -1;
  int32_t TotalsRowDxfId = -1;
  int32_t HeaderRowBorderDxfId = -1;
  int32_t TableBorderDxfId = -1;
  int32_t TotalsRowBorderDxfId = -1;
  std::u16string HeaderRowCellStyle;
  std::u16string DataCellStyle;
  std::u16string TotalsRowCellStyle;
  int32_t ConnectionId = -1;
  // Child elements the model does not interpret, as their XML.
  std::vector<std::u16string> FutureStorage;
  std::vector<std::unique_ptr<TXlsxTableColumn>> Columns;
  std::unique_ptr<TTableStyleInfo> StyleInfo;
  // The autofilter's 0-based range (null without an autofilter) and the children it keeps.
  bool HasAutoFilter = false;
  TXlsCellRange AutoFilterRange = TXlsCellRange::CreateNull();
  std::vector<std::u16string> AutoFilterKept;
  // The root element of the table's query-table part, as XML; empty without one.
  std::u16string QueryTable;
  // The position of the sheet holding the table (0-based) stands in for a sheet identity.
  int32_t SheetIndex = -1;

  void SetRange(const TXlsCellRange& r) { Range = TExcelRange(r.Top, r.Left, r.Bottom, r.Right); }
  TXlsCellRange GetRange() const {
    return TXlsCellRange::Create(Range.FirstRow, Range.FirstCol, Range.LastRow, Range.LastCol);
  }
  void AddColumn(std::unique_ptr<TXlsxTableColumn> column) { Columns.push_back(std::move(column)); }
  bool IsHeaderRow(int32_t row) const { return row < Range.FirstRow + HeaderRowCount; }
  int32_t ShownTotalsRowCount() const { return TotalsRowShown ? TotalsRowCount : 0; }
  bool IsTotalsRow(int32_t row) const { return TotalsRowShown && row > Range.LastRow - TotalsRowCount; }
  // What the table-style code needs of the table.
  TTableStyleTarget StyleTarget() const;
  // A deep copy.
  std::unique_ptr<TXlsxTable> Clone() const;
};

// A sheet's tables in reading order.
class TXlsxTableList {
 public:
  void Add(std::unique_ptr<TXlsxTable> table) { items_.push_back(std::move(table)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // TCoreError::ParameterOutOfRange outside 0..Count - 1.
  TXlsxTable& GetItem(int32_t index) const;
  TXlsxTable& Last() const { return GetItem(Count() - 1); }
  // The first table whose range holds the 0-based cell, or nil.
  TXlsxTable* TableAt(int32_t row, int32_t col) const;
  std::u16string GetTableNameAt(int32_t row, int32_t col) const;
  // By display name ignoring case; -1 when none.
  int32_t IndexOfName(std::u16string_view name) const;
  std::unique_ptr<TXlsxTable> Extract(int32_t index);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TXlsxTable>> items_;
};

// Whether a name is already taken outside the table index (the defined names, when editing).
using TTableNameChecker = std::function<bool(const std::u16string&)>;

// Every table of the workbook by display name, ignoring case (the sheets own the tables).
class TXlsxTableCache {
 public:
  // Gives the table a unique display name (and the same Name), files it and raises MaxId to its id.
  void AddTable(TXlsxTable& table, const TTableNameChecker& checker);
  // The name itself when free; else the name's base with the next free number. The result is
  // looked up again until it is free, so it never collides with a name already filed.
  std::u16string GetUniqueName(const std::u16string& name, const TTableNameChecker& checker) const;
  // The position of the name, or the bitwise complement of where it would go.
  int32_t IndexOf(std::u16string_view name) const;
  bool ContainsTable(std::u16string_view name) const { return IndexOf(name) >= 0; }
  TXlsxTable* TryGetTable(std::u16string_view name) const;
  // TCoreError::TableNotFound for a name without a table.
  int32_t GetTableSheetIndex(const std::u16string& name) const;
  // EArgumentOutOfRangeException "Index out of bounds" for a name not filed.
  void Remove(std::u16string_view name);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t NextId() { return ++MaxId; }
  void RaiseMaxId(int32_t id) {
    if (id > MaxId) MaxId = id;
  }
  void Clear() {
    items_.clear();
    MaxId = 0;
  }

  int32_t MaxId = 0;

 private:
  std::vector<std::pair<std::u16string, TXlsxTable*>> items_;
};

// Splits a trailing run of digits: "Table12" gives ("Table", 12); no trailing digit gives number 1;
// the empty text gives ("", 0). A run too long for 64 bits stays in the base (number 1).
std::pair<std::u16string, int64_t> SplitTrailingNumber(const std::u16string& text);

// One single-cell XML mapping.
struct TTableSingleCell {
  std::u16string ElementName;
  std::vector<TXlsxAttribute> Attributes;
  std::vector<std::u16string> ChildXml;
  TCellAddress Cell;  // 1-based; row 0, column 0 without "r"
  int32_t Id = -1;
};

struct TTableSingleCellList {
  std::vector<TTableSingleCell> Items;
  std::vector<TXlsxAttribute> RootAttributes;
};

// A query table a sheet part relates to, kept as the outer XML of its part's root for a later save.
struct TXlsxQueryTable {
  std::u16string Xml;
};
using TXlsxQueryTableList = std::vector<TXlsxQueryTable>;

}  // namespace workbook
