// Reading a workbook without keeping its cells: every cell goes to a handler, which picks the sheets
// to read and may stop early. The reading session holds one cell back so that the records that
// complete a cell (a formula's text result, its shared or array tokens) arrive before it is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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

  // TVirtualReader.
  TFormulaCellRecord* SharedFormulaCopy(int32_t, int32_t) override { return nullptr; }
  void RegisterFormulaHost(int32_t, int32_t, TFormulaCellRecord*) override {}
  void RegisterTableHost(int32_t, int32_t, TFormulaCellRecord*) override {}
  void HandOverCell(const TCell& cell, int32_t sheet, int32_t row) override;
  bool IsReadingCancelled() const override { return done_ || stopped_; }

  // A cell read some other way (a loader that keeps its cells until the sheet ends): 1-based row,
  // 0-based column in the cell.
  void HandOverValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf);

 private:
  void ReportHeld(int32_t sheetPosition);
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
};

}  // namespace workbook
