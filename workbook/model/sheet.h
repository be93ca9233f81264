// A sheet section: the common base of every sheet kind with the parts that a sheet owns (cell store,
// columns, sheet globals, windows, page setup, merged ranges, kept records), and the worksheet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_list.h"
#include "workbook/cells/note_record.h"
#include "workbook/model/bof_record.h"
#include "workbook/model/column_info.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_parts.h"
#include "workbook/styles/cf_records.h"

namespace workbook {

class TWorkbookGlobals;

// 0 worksheet, 1 chart sheet, 2 dialog sheet, 3 macro sheet, 4 other.
enum class TSheetType : int32_t { Worksheet = 0, Chart = 1, Dialog = 2, Macro = 3, Other = 4 };

class TSheet : public TBaseSection {
 public:
  TSheet(TWorkbookGlobals* globals, bool isMacroSheet);
  ~TSheet() override;
  TSheet(const TSheet&) = delete;
  TSheet& operator=(const TSheet&) = delete;

  virtual TSheetType SheetType() const = 0;
  virtual bool IsChartSheet() const { return false; }

  // Reads the sheet substream after its BOF up to and with its EOF (the stream's end before it is
  // xls error 4), completes the sheet and keeps the BOF.
  virtual void LoadFromStream(TBiffRecordStream& stream, TBOFRecord* bof);
  // Files one record of the sheet substream; records without a part of their own are kept in order.
  virtual void LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueRecord*& chain);
  // After the sheet's last record (LoadFromStream and the BIFF8 record dispatcher): completes what the
  // records left open, makes the default records and keeps the BOF (nil: a default one).
  void FinishLoad(TBOFRecord* bof);
  virtual void EnsureDefaults();

  TWindow& GetCurrentWindow();
  void EnsureWindow();
  int32_t WindowCount() const { return static_cast<int32_t>(Windows.size()); }
  void AddWindow() { Windows.push_back(std::make_unique<TWindow>()); }
  void DeleteWindow(int32_t i);
  bool GetSheetSelected(int32_t window) const;
  void SetSheetSelected(int32_t window, bool selected);
  // Zoom of a window: 100 without SCL.
  int32_t GetSheetZoom(int32_t window) const;
  void SetSheetZoom(int32_t window, int32_t percent);
  bool GetPrintLandscape() const { return PageSetup.GetPrintLandscape(IsChartSheet()); }

  // Rows (0-based): height in twips; a row without ROW record has the sheet's default.
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const;
  bool GetRowHidden(int32_t row) const;
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const { return Columns.GetColWidth(col, hiddenIsZero); }
  int32_t GetDefaultColWidth() const { return Columns.GetDefaultColWidth(); }
  int32_t GetDefaultRowHeight() const { return SheetGlobals.GetDefaultRowHeightValue(); }
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) const {
    return MergedCells.CellMergedBounds(row, col);
  }

  const std::u16string& GetCodeName() const { return CodeName; }

  TWorkbookGlobals* Globals;
  TSheetGlobals SheetGlobals;
  TPageSetup PageSetup;
  TColInfoList Columns;
  TCellList Cells;
  TNoteList Notes;
  std::vector<std::unique_ptr<TWindow>> Windows;
  TMergedCellList MergedCells;
  std::vector<uint8_t> Dimensions;
  std::u16string CodeName;
  std::vector<uint8_t> SheetExt;
  std::vector<TRecordPtr<TxBaseRecord>> KeptRecords;
  // Records kept as the protection of the sheet: PROTECT, PASSWORD, OBJPROTECT, SCENPROTECT.
  std::vector<TRecordPtr<TxBaseRecord>> ProtectionRecords;
  // The sheet's conditional formats. One that cannot be read is left out with an error-trace entry.
  TConditionalFormatDXFList ConditionalFormats;

 private:
  std::unique_ptr<TBiff8CondFmtLoader> condFmtLoader_;
};

class TWorkSheet : public TSheet {
 public:
  explicit TWorkSheet(TWorkbookGlobals* globals) : TSheet(globals, false) {
    Columns.UsesStandardWidth = true;
  }
  TSheetType SheetType() const override {
    return SheetGlobals.IsDialog() ? TSheetType::Dialog : TSheetType::Worksheet;
  }
};

}  // namespace workbook
