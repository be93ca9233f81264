// The cell store of one sheet: every cell, row by row, with the rows' ROW records and the sheet's
// chain of formula records.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/cells/row_lists.h"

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
  void SetRowRecord(int32_t row, TRowRecord* record);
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

  // Rows.
  bool HasRowRecord(int32_t row) const;
  void EnsureRowRecord(int32_t row);
  int32_t GetRowOptions(int32_t row) const;
  void SetRowOptions(int32_t row, int32_t options);
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const;
  void SetRowHeight(int32_t row, int32_t height);
  void SetAutoRowHeight(int32_t row, bool automatic);
  bool IsAutoRowHeight(int32_t row) const;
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
  TRowRecord* NewDefaultRowRecord() const;
  TCellAndRowRecordList& RowForLoading(int32_t row);
  TFormulaCellRecord* FormulaAt(int32_t row, int32_t col) const;

  IWorkbookGlobals* globals_;
  const IColumnFormats* colInfos_;
  const ISheetDefaults* sheetGlobals_;
  int32_t lastLoadedRow_ = -1;
  std::unique_ptr<TFormulaCache> cache_;
  bool macroSheet_;
};

}  // namespace workbook
