// The cell store of one sheet: every cell, row by row, with the rows' ROW records and the sheet's
// chain of formula records.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/row_lists.h"
#include "workbook/cells/structural_edit.h"

namespace workbook {

class TArrayRecord;
class TTableRecord;
class TFormulaCache;
class TFormulaCellRecord;
class TParsedTokenList;
class TSST;
class TNoteList;
class TExcelFile;

// What the cell store reads of the workbook globals (the workbook model's TWorkbookGlobals answers).
class IWorkbookGlobals {
 public:
  virtual TSST& GetSST() = 0;
  // The workbook's fonts, nil when it has none to give.
  virtual IWorkbookFonts* GetFonts() const = 0;
  virtual TExcelFile* GetWorkbook() const = 0;
  virtual bool GetDates1904() const = 0;
  // The number of sheets read so far.
  virtual int32_t GetSheetCount() const = 0;
  // Whether an empty text written into a cell is kept as a string cell (else it writes as an empty
  // value).
  virtual bool GetStoreEmptyStrings() const { return false; }
  // The cell XF of this workbook that looks like XF xf of another workbook's globals (found, or
  // added); the index unchanged where the globals cannot tell.
  virtual int32_t ImportCellXF(IWorkbookGlobals& source, int32_t xf) {
    (void)source;
    return xf;
  }

 protected:
  ~IWorkbookGlobals() = default;
};

// The sheet's column formats (COLINFO ranges).
class IColumnFormats {
 public:
  // The XF of the range that covers the column; xf is left untouched when none does.
  virtual bool GetColXF(int32_t col, int32_t& xf) const = 0;

 protected:
  ~IColumnFormats() = default;
};

// The sheet's DEFAULTROWHEIGHT record, when it has one.
class ISheetDefaults {
 public:
  // Option word (bit 0 custom height, bit 1 hidden) and height; false without the record.
  virtual bool GetDefaultRowHeight(int32_t& options, int32_t& height) const = 0;

 protected:
  ~ISheetDefaults() = default;
};

// What formula records ask of the store that holds them (hosts of shared and array formulas, tables).
class ICellList {
 public:
  virtual bool TryGetArrayRecord(int32_t row, int32_t col, TArrayRecord*& record) const = 0;
  virtual bool TryGetTableRecord(int32_t row, int32_t col, TTableRecord*& record) const = 0;
  virtual TParsedTokenList* GetArrayTokens(int32_t row, int32_t col) const = 0;
  virtual TTableRecord* GetTableRecord(int32_t row, int32_t col) const = 0;
  virtual IWorkbookGlobals* GetGlobals() const = 0;

 protected:
  ~ICellList() = default;
};

// A what-if data table as its TABLE record holds it: the range and input cells 0-based; options 0x04
// one input that is a row input, 0x08 two inputs, 0x10 and 0x20 first and second input deleted.
struct TDataTableInfo {
  int32_t FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
  int32_t Options = 0;
  int32_t RowInput1 = 0, ColInput1 = 0, RowInput2 = 0, ColInput2 = 0;
};

// A data table as the workbook interface gives it: range and input cells 1-based (null addresses
// for inputs the table has not).
struct TDataTable {
  TXlsCellRange Range;  // 1-based; empty (all -1) without a table
  TCellAddress RowInput;
  TCellAddress ColInput;
};

// What writing cells asks of the formula model: the formula records it makes and reads. The cell
// store holds one when its sheet gives it (without one, writing formulas is TCoreError::InternalError).
class ICellFormulaFactory {
 public:
  // A formula of one table pointer to (tableRow, tableCol), with an empty result.
  virtual TRecordPtr<TFormulaCellRecord> NewTablePointer(int32_t row, int32_t col, int32_t tableRow,
                                                         int32_t tableCol) = 0;
  // A formula of one array pointer to (hostRow, hostCol), with an empty result.
  virtual TRecordPtr<TFormulaCellRecord> NewArrayPointer(int32_t row, int32_t col, int32_t hostRow,
                                                         int32_t hostCol) = 0;
  virtual void AttachTable(TFormulaCellRecord& host, const TDataTableInfo& table) = 0;
  // False when the formula carries no TABLE record.
  virtual bool GetTable(const TFormulaCellRecord& host, TDataTableInfo& table) const = 0;
  // The formula of a text at the cell with the cached result; the parser's errors propagate.
  virtual TRecordPtr<TFormulaCellRecord> ParseFormula(std::u16string_view text, int32_t row, int32_t col,
                                                      const TSingleFormulaValue& result) = 0;
  // Parses the text for the top-left cell and attaches an ARRAY record over the range to it.
  virtual void AttachArray(TFormulaCellRecord& host, const TXlsCellRange& range,
                           std::u16string_view text) = 0;
  // The formula of a copy of parsed tokens at the cell, with an empty result.
  virtual TRecordPtr<TFormulaCellRecord> FormulaFromTokens(int32_t row, int32_t col,
                                                           const TParsedTokenList& tokens) = 0;
  // Attaches an ARRAY record over the range with a copy of parsed tokens to the top-left cell.
  virtual void AttachArrayTokens(TFormulaCellRecord& host, const TXlsCellRange& range,
                                 const TParsedTokenList& tokens) = 0;
  // A copy of the formula moved by the offsets (its position, relative references and attached
  // TABLE or ARRAY record).
  virtual TRecordPtr<TFormulaCellRecord> CopyMoved(const TFormulaCellRecord& source, int32_t rowOffset,
                                                   int32_t colOffset) = 0;
  // A copy of a formula of another workbook's cell store (sourceFactory is that store's), moved by the
  // offsets and said again in this factory's workbook: its sheets, names and function calls found there.
  // With sheetCopied the whole source sheet is being copied onto this factory's sheet, and references to
  // it name this sheet.
  virtual TRecordPtr<TFormulaCellRecord> CopyFromOtherWorkbook(const TFormulaCellRecord& source,
                                                               const ICellFormulaFactory& sourceFactory,
                                                               int32_t rowOffset, int32_t colOffset,
                                                               bool sheetCopied) = 0;
  // The formula (sitting on the 0-based sheet formulaSheet) follows a structural edit: its references
  // into the edited sheet, its ARRAY and TABLE records and, on the edited sheet, its own position.
  virtual void ArrangeFormula(TFormulaCellRecord& record, const TStructuralEdit& edit,
                              int32_t formulaSheet) = 0;
  virtual int32_t FormulaRow(const TFormulaCellRecord& record) const = 0;
  virtual int32_t FormulaCol(const TFormulaCellRecord& record) const = 0;
  // Whether formula texts of the workbook read R1C1 references.
  virtual bool R1C1References() const { return false; }
  // Where the formula's cell now is (after its row or column moved).
  virtual void SetFormulaPosition(TFormulaCellRecord& record, int32_t row, int32_t col) = 0;

 protected:
  ~ICellFormulaFactory() = default;
};

// The cell reader of a virtual-mode read: the store hands it cells instead of keeping them.
class TVirtualReader {
 public:
  virtual ~TVirtualReader() = default;
  // A new formula record copied from the shared formula that covers the cell, or nil.
  virtual TFormulaCellRecord* SharedFormulaCopy(int32_t row, int32_t col) = 0;
  virtual void RegisterFormulaHost(int32_t row, int32_t col, TFormulaCellRecord* record) = 0;
  virtual void RegisterTableHost(int32_t row, int32_t col, TFormulaCellRecord* record) = 0;
  // Takes the cell over (its record included); sheet and row 1-based.
  virtual void HandOverCell(const TCell& cell, int32_t sheet, int32_t row) = 0;
  virtual bool IsReadingCancelled() const = 0;
  // The cells of the range (0-based) but its first take the formula of the record handed over for its
  // first cell: the cells after it in the sheet read as that formula with their own values as results.
  virtual void AddArrayFormulaRange(const TXlsCellRange& range, TFormulaCellRecord* formula) = 0;
};

// A row of the cell store: its cells, its ROW record, and the formula cache it reports formula
// records to.
class TCellAndRowRecordList final : public TBaseRowColRecordList {
 public:
  TCellAndRowRecordList(TFormulaCache* cache, int32_t capacity)
      : TBaseRowColRecordList(capacity), cache_(cache) {}
  ~TCellAndRowRecordList() override;

  TRowRecord* RowRecord() const { return rowRecord_; }
  // Takes the record over, releasing the one held.
  void SetRowRecord(TRowRecord* record);
  bool HasRowRecord() const { return rowRecord_ != nullptr; }
  bool HasEntries() const override { return Count() > 0 || rowRecord_ != nullptr; }
  void MoveRowData(TBaseRowColRecordList& other) override;
  TFormulaCache* Cache() const { return cache_; }
  // Reports every formula record of the row to another cache from now on.
  void RebindCache(TFormulaCache* cache);

 protected:
  void OnAddEntry(const TCell& cell, int32_t index) override;
  void OnDeleteEntry(const TCell& cell, int32_t index) override;

 private:
  TFormulaCache* cache_;
  TRowRecord* rowRecord_ = nullptr;
};
static_assert(alignof(TCellAndRowRecordList) <= TArenaObject::kAlignment);

class TCellList final : public TBaseRowColList, public ICellList {
 public:
  // Globals, column infos and sheet globals are not owned; the last two may be nil.
  TCellList(IWorkbookGlobals* globals, const IColumnFormats* colInfos, const ISheetDefaults* sheetGlobals,
            bool macroSheet);
  ~TCellList() override;

  std::unique_ptr<TBaseRowColRecordList> CreateRowList(int32_t capacity) override;
  void Clear() override;
  // The format a cell without a record shows: the column's, else the row's, else 0.
  int32_t DefaultXF(int32_t row, int32_t col) const;

  // Loading.
  void AddCell(const TCell& cell, int32_t row, TVirtualReader* reader = nullptr) {
    AddCellWithSST(cell, row, false, reader, nullptr);
  }
  void AddCellWithSST(const TCell& cell, int32_t row, bool mergeIntoFormulas, TVirtualReader* reader,
                      TSST* sst);
  void AddMultipleCells(TMultipleValueRecord& record, int32_t row, TVirtualReader* reader = nullptr);
  // The first ROW record of a row wins; the store takes the record over.
  void SetRowRecord(int32_t row, TRecordPtr<TRowRecord> record);
  // Where the readers make the rows' ROW records, beside the rows' entries.
  TCellArena& Arena() { return arena_; }
  void FixRows(int32_t defaultHeight, int32_t defaultOptions, const TNoteList* notes);
  // Moves every row of the other store to the end of this one; their formula records report to this
  // store's cache from then on.
  void TakeRowsFrom(TCellList& other);

  // Reading.
  void GetCellValueAndXF(int32_t row, int32_t col, int32_t index, const TFormulaTextSettings* settings,
                         TCellValue& value, int32_t& xf) const;
  int32_t GetCellXF(int32_t row, int32_t col, int32_t index = -1) const;
  TCell GetCell(int32_t row, int32_t col) const;
  TParsedTokenList* GetCellFormulaTokens(int32_t row, int32_t col) const;
  int32_t ColCount() const;
  TExcelFile* Workbook() const;
  bool Dates1904() const;
  TFormulaCache& FormulaCache() const { return *cache_; }
  bool MacroSheet() const { return macroSheet_; }
  TCellAndRowRecordList* CellRow(int32_t row) const {
    return static_cast<TCellAndRowRecordList*>(RowOrNull(row));
  }

  // Writing (rows and columns 0-based; TXlsAdapterError::InvalidRow and TXlsAdapterError::InvalidColumn
  // outside the sheet). XF -1 keeps the cell's format, or gives the position's default (the row's format,
  // else the column's, else 0).
  void SetFormulaFactory(ICellFormulaFactory* factory) { formulaFactory_ = factory; }
  ICellFormulaFactory* FormulaFactory() const { return formulaFactory_; }
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf);
  // A formula value's text is parsed at the cell; an empty value equal to the default format removes
  // the cell. With tokens the cell takes a formula of a copy of them with an empty result instead.
  void StoreValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf,
                  const TParsedTokenList* tokens = nullptr);
  void SetString(int32_t row, int32_t col, std::u16string_view text, int32_t xf) {
    StoreValue(row, col, TCellValue::FromString(text), xf);
  }
  void SetRichString(int32_t row, int32_t col, const TRichString& text, int32_t xf) {
    StoreValue(row, col, TCellValue::FromRichString(text), xf);
  }
  void SetNumber(int32_t row, int32_t col, double value, int32_t xf) {
    StoreValue(row, col, TCellValue::FromNumber(value), xf);
  }
  void SetCellXF(int32_t row, int32_t col, int32_t xf);
  void DeleteCell(int32_t row, int32_t col);
  // Blank cells of the range go; the others take their position's default format.
  void ClearFormats(const TXlsCellRange& range);
  // The format writing gives a position: the row's format, else the column's, else 0.
  int32_t WritingDefaultXF(int32_t row, int32_t col) const;
  // The format a write with XF -1 gives a cell: the cell's own, else WritingDefaultXF.
  int32_t KeptXF(int32_t row, int32_t col) const;
  // An array formula over the span from the top-left cell: every cell a pointer to that cell, the
  // top-left one carrying the ARRAY record.
  void SetArrayFormula(int32_t row, int32_t col, const TFormula& formula, int32_t xf);
  // The same from parsed tokens (copied), read for the top-left cell.
  void SetArrayFormulaTokens(int32_t row, int32_t col, const TParsedTokenList& tokens,
                             const TFormulaSpan& span, int32_t xf);
  // Input cells 1-based, either may be null; nothing for an inverted range.
  void SetDataTable(const TXlsCellRange& range, const TCellAddress& rowInput, const TCellAddress& colInput,
                    int32_t xf);
  TDataTable GetDataTable(int32_t row, int32_t col) const;
  // The 1-based cells whose formula carries a TABLE record, in the order of the formula chain.
  std::vector<TCellAddress> GetDataTableCells() const;
  // Whether a formula text is a data-table formula "{=TABLE(row input,column input)}" (case ignored),
  // and its two input cells (null when empty or unreadable).
  // The input cells read in the reference style; R1C1 references count from the formula's cell
  // (row, col; 0-based).
  static bool IsDataTableFormula(std::u16string_view text, TCellAddress& rowInput, TCellAddress& colInput,
                                 TReferenceStyle style = TReferenceStyle::A1, int32_t row = 0,
                                 int32_t col = 0);
  // Copies one cell of another store (or of this one). Modes: 0 and 4 everything, 1 and 3 only
  // formulas, 2 and 5 only the format. Texts are added to this workbook's shared strings; a formula of
  // another workbook is said again in this one's (ICellFormulaFactory::CopyFromOtherWorkbook, with
  // sheetCopied when the whole sheet is being copied onto this one).
  void CopyCell(const TCellList& source, int32_t sourceRow, int32_t sourceCol, int32_t destRow,
                int32_t destCol, int32_t mode, bool sheetCopied = false);
  void CopyCellFormat(const TCellList& source, int32_t sourceRow, int32_t sourceCol, int32_t destRow,
                      int32_t destCol);
  // The XF of this workbook for an XF of the source's: the same index within one workbook. Between
  // workbooks the index is kept when this one has it, else 0.
  int32_t MapXF(const TCellList& source, int32_t xf) const;

  // Range edits: the row store's, then default ROW records for the rows that hold cells from the
  // edited row on, and the formulas' positions brought up to date. Deleting whole rows keeps, in the
  // row above, the weakest keep-together level of the chain removed.
  void InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCopies,
                          int32_t colCopies, int32_t copyMode, const TSheetInfo& info) override;
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                   const TSheetInfo& info) override;
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, const TSheetInfo& info,
                 bool arrange) override;
  void DeleteRowsHook(int32_t first, int32_t count, int32_t) override { BeforeDeleteRows(first, count); }
  // The formulas follow inserted (negative counts: deleted) rows and columns of the info's destination
  // sheet; cells right of inserted columns shift (within one sheet).
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          const TSheetInfo& info) override;
  // The formulas follow a range of the info's destination sheet moved to (newRow, newCol).
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                        const TSheetInfo& info) override;
  // Every formula of this store (on the 0-based sheet ownSheet) follows an edit of some sheet: the
  // references of another sheet's formulas into the edited one.
  void ArrangeReferences(const TStructuralEdit& edit, int32_t ownSheet);
  void BeforeDeleteRows(int32_t first, int32_t count);
  // Every row from the given one on that holds cells but no ROW record gets a default one.
  void EnsureRowRecordsFrom(int32_t row);

  // Rows.
  bool HasRowRecord(int32_t row) const;
  void EnsureRowRecord(int32_t row);
  int32_t GetRowOptions(int32_t row) const;
  void SetRowOptions(int32_t row, int32_t options);
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const;
  void SetRowHeight(int32_t row, int32_t height);
  void SetAutoRowHeight(int32_t row, bool automatic);
  bool IsAutoRowHeight(int32_t row) const;
  // The autofit settings of a row that has a ROW record: the flag (in the first flag, or the second
  // with alternative), the adjustment factor and constant and the height limits. A row without
  // record is left alone.
  void SetRowAutofitInfo(int32_t row, bool flag, double adjustment, int32_t adjustmentConstant,
                         int32_t minHeight, int32_t maxHeight, bool alternative);
  // The first autofit flag; false without record.
  bool GetRowAutofitFlag(int32_t row) const;
  // The row's settings; defaults (no settings) without record.
  TRowAutofitInfo GetRowAutofitInfo(int32_t row) const;
  void SetKeepTogether(int32_t firstRow, int32_t endRow, int32_t level, bool replace);
  int32_t GetKeepTogether(int32_t row) const;
  bool HasKeepTogether() const;

  // ICellList.
  bool TryGetArrayRecord(int32_t row, int32_t col, TArrayRecord*& record) const override;
  bool TryGetTableRecord(int32_t row, int32_t col, TTableRecord*& record) const override;
  TParsedTokenList* GetArrayTokens(int32_t row, int32_t col) const override;
  TTableRecord* GetTableRecord(int32_t row, int32_t col) const override;
  IWorkbookGlobals* GetGlobals() const override { return globals_; }

 private:
  TRecordPtr<TRowRecord> NewDefaultRowRecord() const;
  // A row list for loading, in the arena.
  std::unique_ptr<TBaseRowColRecordList> NewLoadingRow();
  TCellAndRowRecordList& RowForLoading(int32_t row);
  TFormulaCellRecord* FormulaAt(int32_t row, int32_t col) const;
  // Every cell of the span from (row, col), bottom-right first, a pointer to the top-left cell; the range.
  TXlsCellRange WriteArrayPointers(int32_t row, int32_t col, const TFormulaSpan& span, int32_t xf);
  TCell CopyEntry(const TCell& cell, int32_t newCol, int32_t rowOffset, int32_t colOffset) override;
  void SyncFormulaPositions();

  IWorkbookGlobals* globals_;
  const IColumnFormats* colInfos_;
  const ISheetDefaults* sheetGlobals_;
  int32_t lastLoadedRow_ = -1;
  std::unique_ptr<TFormulaCache> cache_;
  TCellArena arena_;  // the room of the rows' entries, and of the rows read
  bool macroSheet_;
  ICellFormulaFactory* formulaFactory_ = nullptr;
};

}  // namespace workbook
