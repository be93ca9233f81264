// The workbook globals, the sheet's column formats and the sheet's globals.
//
// The least of these that the cell store needs, for the workbook model's owners to complete: the
// globals own the shared string table and lead to the workbook's fonts and its 1904 flag; the column
// list answers the format of a column; the sheet globals keep the DEFAULTROWHEIGHT values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace workbook {

class TSST;
class TExcelFile;
class IWorkbookFonts;

class TWorkbookGlobals {
 public:
  TWorkbookGlobals();
  ~TWorkbookGlobals();
  TWorkbookGlobals(const TWorkbookGlobals&) = delete;
  TWorkbookGlobals& operator=(const TWorkbookGlobals&) = delete;

  TSST& SST() { return *sst_; }
  // The owning workbook interface and its fonts (either may be nil).
  TExcelFile* Workbook = nullptr;
  IWorkbookFonts* Fonts = nullptr;
  bool Dates1904 = false;
  // The number of sheets read so far.
  int32_t SheetCount = 0;

 private:
  std::unique_ptr<TSST> sst_;
};

// The sheet's COLINFO ranges with their formats (0-based, inclusive columns).
class TColInfoList {
 public:
  void Add(int32_t firstCol, int32_t lastCol, int32_t xf) { ranges_.push_back({firstCol, lastCol, xf}); }
  // The XF of the range that covers the column; xf is left untouched when none does.
  bool GetColXF(int32_t col, int32_t& xf) const;

 private:
  struct Range {
    int32_t First, Last, XF;
  };
  std::vector<Range> ranges_;
};

// The sheet's DEFAULTROWHEIGHT record, when it has one.
struct TSheetGlobals {
  bool HasDefaultRowHeight = false;
  uint16_t DefaultRowOptions = 0;  // bit 0 custom height, bit 1 hidden
  uint16_t DefaultRowHeight = 255;
};

}  // namespace workbook
