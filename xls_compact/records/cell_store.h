// A worksheet's cell store: the ROW records and the cells of every row, read and written at 0-based
// positions, with DIMENSIONS and the row blocks written on save.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "xls_compact/records/cell_records.h"
#include "xls_compact/records/cell_row.h"
#include "xls_compact/records/col_info.h"
#include "xls_compact/records/formula_references.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/records/sst.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TFormulaRecord;

// A list indexed by row whose items are the record lists of the rows, held in place (a row without
// cells has an empty list). A row's list may move when rows are added, inserted or deleted.
class TBaseRowColList {
 public:
  virtual ~TBaseRowColList() = default;
  int Count() const { return static_cast<int>(rows_.size()); }
  TCellRecordList* Row(int r) const {
    return r >= 0 && r < Count() ? const_cast<TCellRecordList*>(&rows_[static_cast<size_t>(r)]) : nullptr;
  }
  TCellRecordList& EnsureRow(int r);
  void AddRecord(std::unique_ptr<TCellRecord> record, int row);
  void DeleteRowList(int r) { rows_.erase(rows_.begin() + r); }
  void Clear() { rows_.clear(); }
  void Reserve(size_t rows) { rows_.reserve(rows); }
  // After a load: no room kept beyond the rows.
  void ShrinkToFit() { rows_.shrink_to_fit(); }
  // The shared strings the rows' text cells refer to.
  void SetRowSST(TSST* sst) { FRowSST = sst; }
  void CopyFrom(const TBaseRowColList& other);
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);
  void DeleteRows(int aRow, int aCount, const TSheetInfo& info);
  void DeleteCols(int aCol, int aCount, const TSheetInfo& info);
  void InsertAndCopyRows(int firstRow, int lastRow, int destRow, int aCount, const TSheetInfo& info,
                         bool onlyFormulas);
  void InsertAndCopyCols(int firstCol, int lastCol, int destCol, int aCount, const TSheetInfo& info,
                         bool onlyFormulas);
  void SaveToStream(TBiffStream& stream);
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range);
  int64_t TotalSize() const;
  int64_t TotalRangeSize(const TXlsCellRange& range) const;
  // Whether a cell belongs to an array formula or data table that does not lie wholly inside the band
  // (or whose block is missing): such a cell cannot be written or copied as a formula without its block.
  bool CutBlockCell(const TCellRecord& cell, const TXlsCellRange& band) const;

 protected:
  std::vector<TCellRecordList> rows_;
  TSST* FRowSST = nullptr;
};

class TCellList : public TBaseRowColList {
 public:
  TCellList(TSST* aSST, TRowRecordList* aRowRecordList, TColInfoList* aColInfoList)
      : FSST(aSST), FRowRecordList(aRowRecordList), FColInfoList(aColInfoList) {
    SetRowSST(aSST);
  }
  ~TCellList() override { rows_.clear(); }

  // A cell's value, XF (-1 without a cell) and formula flag; the runs of text cells.
  TXlsVariant GetValueX2(int row, int col, int& xf, bool& isFormula, TRTFRunList* runs = nullptr);
  TXlsVariant GetValue(int row, int col, int& xf, bool& isFormula) {
    return GetValueX2(row, col, xf, isFormula);
  }
  // Writes a value with its XF (-1 keeps the present format) and optional runs for a text.
  void SetValueX2(int row, int col, const TXlsVariant& value, int xf, const TRTFRunList* runs,
                  bool options1904);
  void SetFormat(int row, int col, int xf);
  // The XF a position has when it holds no cell.
  int DefaultFormat(int row, int col) const;
  // Cells whose XF is not below xfCount (there is no such XF record) take defaultXF.
  void FixFormats(int xfCount, int defaultXF);

  // The XF a cell written at a position takes: xf when it is 0 or more, else the XF of the cell there,
  // else the position's default. Rows and columns outside the sheet raise.
  int NewCellFormat(int row, int col, int xf);

  // Formula records (their texts are the formula side's: TCellFormulas). The workbook answers the
  // questions of sheets and names (none: no sheet is known).
  void SetGlobals(TFormulaReferences* aGlobals) { FGlobals = aGlobals; }
  TFormulaReferences* Globals() const { return FGlobals; }
  // The FORMULA record of a cell, none for a cell without a formula. Rows and columns outside the sheet
  // raise.
  TFormulaRecord* FormulaRecord(int row, int col);
  // A copy of a formula cell's record as it is, cached result and array part included (none for a cell
  // without a formula), and its return to the same position of a sheet (none: the position empties).
  std::unique_ptr<TCellRecord> CopyFormulaRecord(int row, int col);
  void PlaceFormulaRecord(int row, int col, std::unique_ptr<TCellRecord> record);
  const TRecordData& ArrayFormula(int row, int col);
  const TRecordData& TableFormula(int row, int col);
  // After loading: the cells of shared formulas take the shared tokens as their own.
  void FixFormulas(class TShrFmlaRecordList& ShrFmlas);
  // Adjusts the sheet references of every formula for an inserted or copied sheet.
  void ArrangeInsertSheet(const TSheetInfo& SheetInfo);
  std::u16string GetName(int externSheet, int nameId);
  std::u16string GetSheetName(int externSheet);
  std::u16string GetExternName(int externSheet, int nameId);
  bool FindSheet(std::u16string_view sheetName, int& sheetIndex);
  int AddExternSheet(int firstSheet, int lastSheet);
  int64_t FixTotalSize(bool needsRecalc);

 private:
  // Replaces the cell at oldIndex of the row (-1: none) by the record (none: the position empties),
  // keeps the row's column bounds and trims empty rows at the end of the sheet.
  void PlaceRecord(int row, int col, int oldIndex, std::unique_ptr<TCellRecord> record);
  void PlaceCell(int row, int col, int oldIndex, TPackedCell* cell);
  // The part of both before the new cell goes in: answers its row and sets the index it goes to
  // (null when nothing is placed).
  TCellRecordList* MakePlace(int row, int col, int oldIndex, bool placing, int& at);
  void CheckRowCol(int row, int col) const;
  void KeepRowBounds(int row);
  void TrimEnd(int stopRow);

  TSST* FSST;
  TFormulaReferences* FGlobals = nullptr;
  TRowRecordList* FRowRecordList;
  TColInfoList* FColInfoList;
};

class TCells {
 public:
  TCells(TSST* aSST, TColInfoList* aColInfoList)
      : FColInfoList(aColInfoList), FCellList(aSST, &FRowList, aColInfoList) {}

  TRowRecordList& RowList() { return FRowList; }
  TCellList& CellList() { return FCellList; }

  // Loading.
  void AddCell(std::unique_ptr<TCellRecord> record, int row);
  void AddMultipleCells(TMultipleValueRecord& record);
  // A cell read straight from its record's bytes.
  void AddPacked(int row, TPackedCell&& cell);
  void AddRow(std::unique_ptr<TRowRecord> record) { FRowList.AddRecord(std::move(record)); }
  // Room for the rows a loaded sheet says it uses (its DIMENSIONS record; a sheet has at most 65,536),
  // so that the row lists do not move while they fill.
  void ReserveRows(uint32_t rows) {
    const size_t n = std::min<uint32_t>(rows, 65536);
    FCellList.Reserve(n);
    FRowList.Reserve(n);
  }
  // After loading: one record per position (the one read last), a ROW record for every row with cells
  // and ROW column ranges that cover their row's cells.
  void FixRows();

  // Rows and columns: the ROW records and the cells move together.
  void DeleteRows(int aRow, int aCount, const TSheetInfo& info);
  void InsertAndCopyRows(int firstRow, int lastRow, int destRow, int aCount, const TSheetInfo& info,
                         bool onlyFormulas = false);
  void DeleteCols(int aCol, int aCount, const TSheetInfo& info);
  void InsertAndCopyCols(int firstCol, int lastCol, int destCol, int aCount, const TSheetInfo& info,
                         bool onlyFormulas = false);

  void SaveToStream(TBiffStream& stream) { SaveOrSize(&stream, nullptr); }
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) { SaveOrSize(&stream, &range); }
  int64_t TotalSize() { return SaveOrSize(nullptr, nullptr); }
  int64_t TotalRangeSize(const TXlsCellRange& range) { return SaveOrSize(nullptr, &range); }

 private:
  int64_t SaveOrSize(TBiffStream* stream, const TXlsCellRange* range);
  void RecalcRowBounds();
  // A ROW record's first and last-plus-one column from the cells of its row.
  void SetRowBounds(int r);
  // Widens a loaded ROW record's column range to cover its row's cells.
  void WidenRowBounds(int r);

  TColInfoList* FColInfoList;
  TRowRecordList FRowList;
  TCellList FCellList;
};

}  // namespace xls_compact

namespace xls_compact {

// The measures of a cell's text for the row-height and column-width recalculation (rows and columns
// 1-based). These give the fixed answers of a build without font metrics: 255 twips and width 0.
class TRowHeightCalc {
 public:
  virtual ~TRowHeightCalc() = default;
  virtual int CalcCellHeight(int Row, int Col, std::u16string_view text, int XF, double RowMultDisplay,
                             double ColMultDisplay) {
    return 255;
  }
};

class TColWidthCalc {
 public:
  virtual ~TColWidthCalc() = default;
  virtual int CalcCellWidth(int Row, int Col, std::u16string_view text, int XF, double RowMultDisplay,
                            double ColMultDisplay) {
    return 0;
  }
};

// Column widths, row heights, hidden rows and columns, row and column formats and outline levels of
// a worksheet, answered from its column information and ROW records. The worksheet owns the lists and
// its first record list, where a GUTS record is made when an outline level is set.
class TRowColSettings {
 public:
  TRowColSettings(TCells* aCells, TColInfoList* aColInfo, TBaseRecordList* aFirstRecords)
      : FCells(aCells), FColInfo(aColInfo), FFirstRecords(aFirstRecords) {}

  int FDefColWidth = 2930;  // 10 characters in 1/256 of a character
  int FDefRowHeight = 255;  // twips

  // Takes the defaults of a loaded sheet: DEFAULTROWHEIGHT, then STANDARDWIDTH or DEFCOLWIDTH x 293.
  void LoadDefaults(const TDefRowHeightRecord* rowHeight, const TStandardWidthRecord* standardWidth,
                    const TDefColWidthRecord* defColWidth);

  int GetColWidth(int aCol, bool HiddenIsZero = false);
  void SetColWidth(int aCol, int Value);
  bool GetColHidden(int aCol);
  void SetColHidden(int aCol, bool Value);
  int GetColFormat(int aCol);
  void SetColFormat(int aCol, int Value);
  int GetColOutlineLevel(int aCol);
  void SetColOulineLevel(int aCol, int Value);

  int GetRowHeight(int aRow, bool HiddenIsZero = false);
  void SetRowHeight(int aRow, int Value);
  bool GetRowHidden(int aRow);
  void SetRowHidden(int aRow, bool Value);
  int GetRowFormat(int aRow);
  void SetRowFormat(int aRow, int Value);
  int GetRowOutlineLevel(int aRow);
  void SetRowOulineLevel(int aRow, int Value);

  // Recalculates the heights of rows Row1..Row2 that have a ROW record (only automatic ones unless
  // Forced) and the widths of columns Col1..Col2.
  void RecalcRowHeights(TRowHeightCalc& calc, int Row1, int Row2, bool Forced, bool KeepAutoFit,
                        double Adjustment);
  void RecalcColWidths(TColWidthCalc& calc, int Col1, int Col2, bool IgnoreStrings, double Adjustment);

  // Before a save: a GUTS record flagged for recalculation takes the highest row and column levels.
  void FixGuts();
  TGutsRecord* Guts();

 private:
  TColInfo* ColEntry(int aCol);
  TColInfo& EnsureColEntry(int aCol, int width, int xf, int options);
  TGutsRecord& EnsureGuts();
  static void CheckCol(int aCol);
  static void CheckRow(int aRow);

  TCells* FCells;
  TColInfoList* FColInfo;
  TBaseRecordList* FFirstRecords;
};

}  // namespace xls_compact
