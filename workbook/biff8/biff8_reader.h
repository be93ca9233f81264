// The BIFF8 workbook reader: the record dispatcher that reads the workbook globals (sheet directory,
// shared strings, date system) and each sheet's cells, rows and formulas into the workbook model, and
// keeps the records it does not turn into objects as raw records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/biff8/xls_record_loader.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_range.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

class TFormulaRecord;

// One BOUNDSHEET record: where the sheet's substream begins, its visibility (0 visible, 1 hidden,
// 2 very hidden), its kind (0 worksheet, 1 macro sheet, 2 chart, 6 VBA module) and name.
struct TSheetDirectoryEntry {
  uint32_t StreamOffset = 0;
  int32_t Visibility = 0;
  int32_t Kind = 0;
  std::u16string Name;
};

// One COLINFO record: columns First..Last (0-based, inclusive), width in 1/256 of a character,
// format, and options (0x0001 hidden, 0x0700 outline level, 0x1000 collapsed).
struct TColumnInfo {
  int32_t First = 0, Last = 0, Width = 0, XF = 0, Options = 0;
  bool Hidden() const { return (Options & 0x0001) != 0; }
  int32_t OutlineLevel() const { return (Options >> 8) & 7; }
};

// What the reader keeps of one sheet until the workbook model takes it over.
class TBiff8Sheet {
 public:
  explicit TBiff8Sheet(IWorkbookGlobals* globals) : Cells(globals, &ColInfos, &Defaults, false) {}
  TSheetDirectoryEntry Entry;
  int32_t SubstreamKind = 0x10;  // BOF kind: 0x10 worksheet, 0x20 chart, 0x40 macro sheet
  // DIMENSIONS: first row and column, and one past the last ones.
  int32_t FirstRow = 0, RowEnd = 0, FirstCol = 0, ColEnd = 0;
  int32_t DroppedCells = 0;  // cell records with a column past the sheet
  TColInfoList ColInfos;
  std::vector<TColumnInfo> Columns;
  // Merged ranges in the order read. A range that overlaps one read before it is dropped (and
  // counted), so every cell belongs to at most one merged range whatever the ranges' count.
  std::vector<TXlsCellRange> MergedCells;
  int32_t DroppedMerges = 0;
  // Adds a merged range under the overlap rule; false when it is dropped. Each of the range's columns
  // (at most 256) is looked up in its own ordered list of row spans, so the cost stays bounded for
  // any number of ranges.
  bool AddMergedRange(const TXlsCellRange& range);
  // The merged range holding the cell, or an unassigned range.
  TXlsCellRange MergedBounds(int32_t row, int32_t col) const;
  TSheetGlobals Defaults;
  TCellList Cells;
  // Per column, the row spans of the merged ranges: first row -> last row.
  std::map<int32_t, std::map<int32_t, int32_t>> mergedSpans_;
  // Records kept as read (drawings, objects, charts, conditional formats, nested substreams ...).
  std::vector<TRecordPtr<TBaseRecord>> KeptRecords;
};

// The workbook as read from a BIFF8 stream.
class TBiff8Workbook final : public IFormulaWorkbook {
 public:
  TBiff8Workbook();
  ~TBiff8Workbook() override;

  TWorkbookGlobals Globals;
  std::vector<TSheetDirectoryEntry> Directory;
  std::vector<std::unique_ptr<TBiff8Sheet>> Sheets;
  std::vector<TRecordPtr<TBaseRecord>> KeptGlobalRecords;

  // IFormulaWorkbook.
  TFunctionCache& GetFunctionCache() override { return functionCache_; }
  bool TolerantLoading() const override { return true; }
  int32_t SheetCount() const override { return static_cast<int32_t>(Directory.size()); }
  std::u16string GetSheetName(int32_t sheet) const override;
  int32_t GetSheetIndex(const std::u16string& name, bool raise) const override;
  void GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                          std::u16string& firstSheet, std::u16string& lastSheet) override;
  int32_t AddLocalSheetReference(int32_t sheet) override { return sheet; }
  int32_t GetExternSheetIndexEx(const std::u16string&, bool, bool, bool, bool, bool& isOwnWorkbook,
                                int32_t& sheet) override {
    isOwnWorkbook = true;
    sheet = 0;
    return -1;
  }
  int32_t GetExternNameIndex(int32_t, const std::u16string&) override { return -1; }
  void ResolveExternName(const std::u16string&, int32_t& externSheet, int32_t& nameIndex) override {
    externSheet = -1;
    nameIndex = -1;
  }
  int32_t FindName(const std::u16string&, int32_t, bool) const override { return -1; }
  int32_t FindNameIndex(const std::u16string&, bool) override { return -1; }
  int32_t LookupNameIndex(const std::u16string&, int32_t, int32_t) override { return -1; }
  bool HasTable(const std::u16string&) const override { return false; }
  ITableDefinition* GetTable(const std::u16string&) override { return nullptr; }
  int32_t GetTableSheet(const std::u16string&) const override { return -1; }
  std::u16string GetTableNameAt(int32_t, int32_t, int32_t) const override { return {}; }

 private:
  TFunctionCache functionCache_;
};

// Routes each record of a section to its handler.
class TRecordDispatcher {
 public:
  TRecordDispatcher(TXlsRecordLoader& loader, TBiff8Workbook& workbook) : loader_(loader), book_(workbook) {}
  ~TRecordDispatcher();
  // The whole stream: globals first, then each substream in order.
  void LoadWorkbook();
  // The globals section, its BOF already read, up to and including its EOF.
  void LoadGlobals();
  // A sheet section, its BOF already read, up to and including its EOF.
  void LoadSheet(TBiff8Sheet& sheet);
  // A substream the reader does not read: its records kept raw, nested BOF/EOF pairs included.
  void KeepSubstream(std::vector<TRecordPtr<TBaseRecord>>& kept, int32_t depth);

 private:
  void LoadFormula(TBiff8Sheet& sheet);
  void AddCell(TBiff8Sheet& sheet, int32_t row, const TCell& cell);

  TXlsRecordLoader& loader_;
  TBiff8Workbook& book_;
  std::map<int64_t, std::unique_ptr<TParsedTokenList>> shared_;  // shared formulas by first cell
  TFormulaRecord* lastFormula_ = nullptr;
  int32_t lastFormulaRow_ = 0, lastFormulaCol_ = 0;
};

// Reads a BIFF8 workbook stream. A FILEPASS record is xls error 5 until encrypted files are read.
std::unique_ptr<TBiff8Workbook> LoadBiff8Workbook(std::vector<uint8_t> workbookStream);
// Reads an .xls file: its "Workbook" stream.
std::unique_ptr<TBiff8Workbook> LoadXlsBytes(const std::vector<uint8_t>& fileBytes);

}  // namespace workbook
