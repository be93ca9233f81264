// The workbook globals, the sheet's column formats and the sheet's globals.
//
// The least of these that the cell store needs, to be completed with the workbook model: the globals
// own the shared string table and lead to the workbook's fonts and its 1904 flag; the column list
// answers the format of a column; the sheet globals keep the DEFAULTROWHEIGHT values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/cell_list.h"

namespace workbook {

class TWorkbookGlobals final : public IWorkbookGlobals {
 public:
  TWorkbookGlobals();
  ~TWorkbookGlobals();
  TWorkbookGlobals(const TWorkbookGlobals&) = delete;
  TWorkbookGlobals& operator=(const TWorkbookGlobals&) = delete;

  TSST& GetSST() override { return *sst_; }
  IWorkbookFonts* GetFonts() const override { return Fonts; }
  TExcelFile* GetWorkbook() const override { return Workbook; }
  bool GetDates1904() const override { return Dates1904; }
  int32_t GetSheetCount() const override { return SheetCount; }

  TExcelFile* Workbook = nullptr;
  IWorkbookFonts* Fonts = nullptr;
  bool Dates1904 = false;
  int32_t SheetCount = 0;

 private:
  std::unique_ptr<TSST> sst_;
};

// The sheet's COLINFO ranges with their formats (0-based, inclusive columns).
class TColInfoList final : public IColumnFormats {
 public:
  void Add(int32_t firstCol, int32_t lastCol, int32_t xf) { ranges_.push_back({firstCol, lastCol, xf}); }
  bool GetColXF(int32_t col, int32_t& xf) const override;

 private:
  struct Range {
    int32_t First, Last, XF;
  };
  std::vector<Range> ranges_;
};

// The sheet's DEFAULTROWHEIGHT record, when it has one.
struct TSheetGlobals final : public ISheetDefaults {
  bool HasDefaultRowHeight = false;
  uint16_t DefaultRowOptions = 0;  // bit 0 custom height, bit 1 hidden
  uint16_t DefaultRowHeight = 255;
  bool GetDefaultRowHeight(int32_t& options, int32_t& height) const override {
    if (!HasDefaultRowHeight) return false;
    options = DefaultRowOptions;
    height = DefaultRowHeight;
    return true;
  }
};

}  // namespace workbook
