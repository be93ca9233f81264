// The cell content of an xlsx package: the shared strings part, and the rows of a worksheet's
// sheetData with their cells, values, inline strings and formula texts, streamed straight into the
// sheet's cell store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/xlsx/xlsx_cell_scanner.h"
#include "workbook/xlsx/xlsx_font_reader.h"

namespace workbook {

class TOpenXmlReader;
class TCellList;
class TSST;
class TVirtualReader;
class IFormulaWorkbook;
class TFormulaRecord;
class TParsedTokenList;
class TPendingStructRefList;
class TCellValue;

// The highest 1-based row and column a cell reference may name.
inline constexpr int32_t XlsxMaxRows = 1048576;
inline constexpr int32_t XlsxMaxColumns = 16384;

// Reads the shared strings part (when the package has one) into the table: one load position per
// item, so the cells' indexes stay those of the part.
void LoadSharedStrings(TOpenXmlReader& reader, TSST& sst, IWorkbookFonts* fonts);

// A cell formula as the part gives it, kept for the text-to-token step of the workbook model. The
// cell itself holds the cached result meanwhile.
struct TXlsxCellFormula {
  int32_t Row = 0;  // 0-based
  int32_t Col = 0;  // 0-based
  std::u16string Text;
  std::u16string Type;  // "", "shared", "array", "dataTable"
  int32_t SharedIndex = -1;
  std::u16string Ref;                 // "ref" of a shared, array or data-table formula
  bool AlwaysCalculate = false;       // "ca"
  bool ArrayAlwaysCalculate = false;  // "aca"
  bool Bx = false;                    // "bx"
  // What a what-if table (t="dataTable") says of its input cells: "r1", "r2" as written, a row-input
  // table ("dtr"), two inputs ("dt2D"), and input cells deleted ("del1", "del2").
  std::u16string Input1, Input2;
  bool RowInput = false, TwoInputs = false, Input1Deleted = false, Input2Deleted = false;
};

// The master formulas of a sheet's shared formula groups by their index, relative references kept as
// offsets from the master's cell.
using TXlsxSharedFormulas = std::map<int32_t, std::shared_ptr<const TParsedTokenList>>;

// The formula record of a cell formula (sheet 1-based) with the value the part cached for the cell:
// a shared formula anchored at its cell (its group's master made on first use), an array formula over
// its block, a what-if table (one table token and its TABLE record over the table's cells), or a
// plain formula. The 0-based block of an array formula or table is given back in arrayRange (else a
// null range): its other cells point to the record. A text that cannot be turned into tokens keeps the
// cached value and shows the stored text; a table whose input cell is no cell keeps its cached values,
// with an error-trace entry. Nil for those and for a member of a group whose master never came. Table
// references wait in the pending list, when one is given, to be completed once every table is read.
std::unique_ptr<TFormulaRecord> MakeXlsxFormulaRecord(IFormulaWorkbook& workbook, int32_t sheet,
                                                      const TXlsxCellFormula& formula,
                                                      const TCellValue& cached, TXlsxSharedFormulas& shared,
                                                      TXlsCellRange& arrayRange,
                                                      TPendingStructRefList* pending = nullptr);

// The column of a cell reference's letters ("B5" gives 1; "$c" gives 2), or -1 when the text holds
// no valid column (no letters, more than four, or past the last column).
int32_t XlsxColumnFromReference(std::u16string_view reference);

// A cell's number text as the general number-text reader (invariant settings) reads it; the plain
// decimal forms the writers use are read directly, with the same result.
bool ParseXlsxNumber(std::u16string_view text, double& value);

// Reads the rows of one sheetData element into a cell store.
class TXlsxSheetDataReader {
 public:
  TXlsxSheetDataReader(TOpenXmlReader& reader, TCellList& cells, TSST& sst, IWorkbookFonts* fonts,
                       bool dates1904, int32_t xfCount);

  // Hands the cells to a virtual-mode reading instead of the store: each formula is made as its cell
  // is read (against the workbook, for the 1-based sheet), rows keep no ROW record, and the rows after
  // the reading is cancelled are passed over unread.
  void SetVirtualReader(TVirtualReader* reader, IFormulaWorkbook* workbook, int32_t sheet);

  // Positioned on sheetData: reads it with every row and moves past it.
  void ReadSheetData();

  // The sheet's default row height in twips ("ht" falls back to it).
  int32_t DefaultRowHeight = 300;
  // The rows the sheet's dimension says it has; 0 when it does not say.
  int32_t ExpectedRows = 0;
  // Told while sheetData is read, every few thousand cells and at its end: how many rows of the sheet
  // are read whole.
  std::function<void(int32_t rows)> OnRowsRead;
  // Formulas in document order.
  std::vector<TXlsxCellFormula> Formulas;
  // Cells in the shapes writers mostly use are taken straight from the reader's markup
  // (xlsx_cell_scanner.h); off, the general reading takes every cell.
  bool ScanCellMarkup = true;
  int32_t LastRow() const { return lastRow_; }

 private:
  // The cell's "t" attribute.
  enum class TCellType : uint8_t {
    Number,
    SharedString,
    InlineString,
    Boolean,
    Error,
    Date,
    FormulaString,
    Other
  };
  // What one cell element held besides its attributes.
  // A cell of no value, no formula and no style is no cell: it is not stored (a style alone keeps it,
  // as a formatted blank).
  struct TCellParts {
    bool HasValue = false, HasInline = false, HasFormula = false, Styled = false;
    std::u16string_view Value, InlineText;
    const std::vector<TRTFRun>* Runs = nullptr;
  };
  // On a row element: reads it with its cells, standing on its last tag afterwards.
  void ReadSheetRow();
  // The row record of a row's attributes as written; the row's 0-based index.
  int32_t StartRow(const std::u16string_view (&attributes)[kXlsxRowAttributeCount]);
  // The rest of a row after its start tag or a cell, through its end tag (standing on it afterwards).
  void ReadRowContent(int32_t row, int32_t& col);
  // Takes the rows the scanner recognises after the reader's current tag.
  // Both answer whether they took any.
  bool ScanRows(std::u16string_view sheetDataRaw);
  void RowDone();
  static TCellType CellTypeOf(std::u16string_view t);
  void SetFormulaAttributes(TXlsxCellFormula& formula, int32_t row, int32_t col, std::u16string_view type,
                            std::u16string_view shared, std::u16string_view ref,
                            std::u16string_view calculate, std::u16string_view arrayCalculate,
                            std::u16string_view bx);
  static bool IsCellFormula(const TXlsxCellFormula& formula);
  // The cell's column (after col when the reference names none) and format.
  void StartCell(std::u16string_view ref, std::u16string_view style, int32_t& col, int32_t& xf);
  // On a cell's start tag: reads it, standing on its last tag afterwards.
  void ReadCell(int32_t row, int32_t& col);
  // Takes the cells the scanner recognises after the reader's current tag.
  bool ScanCells(int32_t row, int32_t& col);
  void TakeScannedCell(int32_t row, int32_t& col);
  void StoreCell(int32_t row, int32_t col, int32_t xf, TCellType type, const TCellParts& parts,
                 TXlsxCellFormula& formula);
  void ReportUnreadableValue(int32_t row, int32_t col, std::u16string_view value,
                             std::u16string_view expected) const;

  TOpenXmlReader& reader_;
  TCellList& cells_;
  TSST& sst_;
  IWorkbookFonts* fonts_;
  bool dates1904_;
  int32_t xfCount_;
  int32_t lastRow_ = -1;
  bool multiCellRange_ = false;
  static constexpr int32_t kCellsBetweenRowReports = 4096;
  int32_t cellsSinceReport_ = 0;
  TVirtualReader* virtual_ = nullptr;
  IFormulaWorkbook* workbook_ = nullptr;
  int32_t sheet_ = 0;
  TXlsxSharedFormulas shared_;
  // Buffers kept from cell to cell, so that reading a cell allocates nothing.
  std::u16string rowRaw_, cellRaw_, value_;
  TSharedStringBuffers inline_;
  TXlsxScannedCell scanned_;
  TXlsxScannedRow scannedRow_;
};

}  // namespace workbook
