// Feeds hostile bytes to the sheet substream reader: the records after a worksheet's BOF, read into a
// worksheet, then the view, print, protection, filter and custom-view reads over what was read.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream(data, data + size);
  // The substream ends with an EOF, so that a stream cut short is not the only road.
  stream.insert(stream.end(), {0x0A, 0x00, 0x00, 0x00});
  TWorkbookGlobals globals;
  TWorkSheet sheet(&globals);
  try {
    TBiffRecordStream records(stream.data(), stream.size());
    sheet.LoadFromStream(records, nullptr);
  } catch (const rtl::Exception&) {
    return 0;
  }
  try {
    for (int32_t w = 0; w < sheet.WindowCount(); ++w) {
      (void)sheet.GetSheetView(w);
      (void)sheet.GetFrozenPanes(w);
      (void)sheet.GetSplitWindow(w);
      (void)sheet.GetScrollPosition(0, w);
      sheet.FreezePanes(2, 1, w);
      sheet.SetSheetZoom(w, 75);
    }
    (void)sheet.GetSheetProtectionOptions();
    (void)sheet.GetPrintMargins();
    (void)sheet.GetPrintOptions();
    (void)sheet.GetTabColor();
    (void)sheet.GetColumnBlocksInRow(0, 0, 300);
    (void)sheet.CustomViews.Clone();
    (void)sheet.SortAndFilter.Clone();
    (void)sheet.Cells.GetDataTableCells();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
