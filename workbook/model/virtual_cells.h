// Reading a workbook without keeping its cells: every cell goes to a handler, which picks the sheets
// to read and may stop early. The reading session holds one cell back so that the records that
// complete a cell (a formula's text result, its shared or array tokens) arrive before it is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_value.h"

namespace workbook {

// One cell handed to the handler: sheet, row and column 1-based; XF -1 when the cell names none.
struct TVirtualCellValue {
  int32_t SheetIndex = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  TCellValue Value;
  int32_t XF = -1;

  static TVirtualCellValue Create(int32_t sheet, int32_t row, int32_t col, const TCellValue& value,
                                  int32_t xf) {
    return TVirtualCellValue{sheet, row, col, value, xf};
  }
  void Clear() { *this = TVirtualCellValue(); }
};

struct TVirtualCellReadEventArgs {
  TVirtualCellValue Cell;
  // The sheet to read after the current one; empty ends the reading once the current sheet is given up.
  std::u16string NextSheet;
  std::vector<std::u16string> SheetNames;
  // Set by the handler to give up the rest of the current sheet.
  bool StopReadingSheet = false;

  static TVirtualCellReadEventArgs Create(const TVirtualCellValue& cell, const std::u16string& nextSheet,
                                          const std::vector<std::u16string>& sheetNames) {
    TVirtualCellReadEventArgs a;
    a.Cell = cell;
    a.NextSheet = nextSheet;
    a.SheetNames = sheetNames;
    return a;
  }
  static TVirtualCellReadEventArgs CreateEmpty() { return TVirtualCellReadEventArgs(); }
  // Stores the cell and clears StopReadingSheet; when sheetPosition + 1 is not the sheet of the cell
  // held before, NextSheet becomes the name at sheetPosition (empty past the list).
  void SetCell(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf,
               int32_t sheetPosition);
  void SetSheetNames(const std::vector<std::u16string>& names) { SheetNames = names; }
};

struct TVirtualCellStartReadingEventArgs {
  std::vector<std::u16string> SheetNames;
  // The first sheet's name (empty without sheets); the handler may change it; empty reads no sheet.
  std::u16string SheetToRead;

  static TVirtualCellStartReadingEventArgs Create(const std::vector<std::u16string>& sheetNames) {
    TVirtualCellStartReadingEventArgs a;
    a.SheetNames = sheetNames;
    if (!sheetNames.empty()) a.SheetToRead = sheetNames[0];
    return a;
  }
};

struct TVirtualCellEndReadingEventArgs {};

using TVirtualCellStartReadingHandler = std::function<void(TVirtualCellStartReadingEventArgs&)>;
using TVirtualCellReadHandler = std::function<void(TVirtualCellReadEventArgs&)>;

// The formula records of the sheet being read that other cells' formulas need while the cells
// themselves are not kept: array formulas and what-if tables, by their host cell (0-based). The list
// owns the records given to AddFormulaWithData; table formulas are looked up among them.
class TVirtualCellList final : public ICellList {
 public:
  TVirtualCellList() = default;
  ~TVirtualCellList() { Clear(); }
  TVirtualCellList(const TVirtualCellList&) = delete;
  TVirtualCellList& operator=(const TVirtualCellList&) = delete;

  // The cells whose globals formulas read (the sheet's store).
  void SetSheetCells(const ICellList* cells) { sheetCells_ = cells; }
  // Takes the record over; TXlsAdapterError::ErrorReadingRecords for a cell already there (the
  // record is then freed).
  void AddFormulaWithData(int32_t row, int32_t col, TFormulaCellRecord* formula);
  // Marks a record given to AddFormulaWithData as the cell's what-if table.
  void AddTableFormula(int32_t row, int32_t col, TFormulaCellRecord* formula);
  bool Contains(int32_t row, int32_t col) const;
  // Whether the record is one this list owns.
  bool Owns(const TFormulaCellRecord* formula) const;
  void Clear();

  // ICellList.
  bool TryGetArrayRecord(int32_t row, int32_t col, TArrayRecord*& record) const override;
  bool TryGetTableRecord(int32_t row, int32_t col, TTableRecord*& record) const override;
  TParsedTokenList* GetArrayTokens(int32_t row, int32_t col) const override;
  TTableRecord* GetTableRecord(int32_t row, int32_t col) const override;
  IWorkbookGlobals* GetGlobals() const override { return sheetCells_ ? sheetCells_->GetGlobals() : nullptr; }

 private:
  using TKey = std::pair<int32_t, int32_t>;
  TFormulaCellRecord* Find(int32_t row, int32_t col) const;
  const ICellList* sheetCells_ = nullptr;
  std::map<TKey, TFormulaCellRecord*> withData_;  // owned
  std::map<TKey, TFormulaCellRecord*> tables_;    // not owned
  std::set<const TFormulaCellRecord*> owned_;
};

// For every cell an array formula covers but its top-left one, that formula's record (not owned).
class T2dCellList {
 public:
  // The range 0-based; TXlsAdapterError::ErrorReadingRecords when a cell is covered already.
  void AddRange(const TXlsCellRange& range, TFormulaCellRecord* formula);
  TFormulaCellRecord* Find(int32_t row, int32_t col) const;
  void Clear() { cells_.clear(); }

 private:
  std::map<std::pair<int32_t, int32_t>, TFormulaCellRecord*> cells_;
};

// One open in virtual mode. The loader asks BeginSheet before each sheet of the file (a sheet it
// is told not to read becomes an empty worksheet), hands the sheet's cells over through the
// TVirtualReader interface, and calls EndSheet when the sheet's records end.
class TVirtualCellReading final : public TVirtualReader {
 public:
  TVirtualCellReading(TVirtualCellStartReadingHandler start, TVirtualCellReadHandler read)
      : start_(std::move(start)), read_(std::move(read)) {}
  ~TVirtualCellReading() override;

  // The start event with the sheet names; false when no sheet is to be read.
  bool Start(const std::vector<std::u16string>& sheetNames);
  // Whether the sheet at the 0-based position is the one to read (its cells, held back, read their
  // values against the given store). TCoreError::SheetDoesNotExist when the sheet to read is no sheet of the
  // file, TXlsAdapterError::SheetAlreadyProcessed when it comes before this one.
  bool BeginSheet(int32_t sheet, const ICellList* cells);
  // The held-back cell reported with the following sheet as the next one (a sheet without cells only
  // names it).
  void EndSheet();
  bool Finished() const { return done_; }

  // TVirtualReader. SharedFormulaCopy gives a new formula record (no cached result) copied from the
  // array formula covering the cell, nil when none does; the hosts of array formulas and what-if
  // tables are kept for the cells after them (their records owned by the reading once reported).
  TFormulaCellRecord* SharedFormulaCopy(int32_t row, int32_t col) override;
  void RegisterFormulaHost(int32_t row, int32_t col, TFormulaCellRecord* record) override;
  void RegisterTableHost(int32_t row, int32_t col, TFormulaCellRecord* record) override;
  // The cells of the range (0-based) but its first take their formula from the record.
  void AddArrayFormulaRange(const TXlsCellRange& range, TFormulaCellRecord* formula) override {
    if (done_ || stopped_ || current_ < 0) return;
    covered_.AddRange(range, formula);
  }
  const TVirtualCellList& FormulaCells() const { return formulaCells_; }
  void HandOverCell(const TCell& cell, int32_t sheet, int32_t row) override;
  bool IsReadingCancelled() const override { return done_ || stopped_; }

  // A cell read some other way (a loader that keeps its cells until the sheet ends): 1-based row,
  // 0-based column in the cell.
  void HandOverValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf);

 private:
  void ReportHeld(int32_t sheetPosition);
  void KeepHeldHost();
  void TakeNextSheet();
  void DropHeld();

  TVirtualCellStartReadingHandler start_;
  TVirtualCellReadHandler read_;
  TVirtualCellReadEventArgs args_;
  std::vector<std::u16string> names_;
  std::u16string next_;
  int32_t current_ = -1;
  const ICellList* cells_ = nullptr;
  bool done_ = false;
  bool stopped_ = false;
  // The cell held back: a cell of the store (released after its report) or a value.
  bool hasHeld_ = false;
  TCell heldCell_;
  bool heldIsCell_ = false;
  TCellValue heldValue_;
  int32_t heldRow_ = 0, heldCol_ = 0, heldXF_ = -1;
  TVirtualCellList formulaCells_;
  T2dCellList covered_;
};

}  // namespace workbook
