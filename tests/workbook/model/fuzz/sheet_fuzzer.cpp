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
  // The merged ranges read: looked up, merged into, edited and saved.
  try {
    TMergedCellList& merged = sheet.MergedCells;
    for (int32_t i = 0; i < merged.Count() && i < 64; ++i) {
      const TXlsCellRange r = merged.Item(i);
      (void)merged.CellMergedBounds(r.Top, r.Left);
    }
    merged.MergeCells(1, 1, 3, 2, true);
    merged.InsertAndCopyRange(TXlsCellRange::Create(2, 0, 2, 255), 4, 0, 2, 0, true);
    merged.DeleteRange(TXlsCellRange::Create(0, 1, 1, 3), 1, 0);
    merged.MoveRange(TXlsCellRange::Create(0, 0, 5, 5), 7, 7, nullptr);
    struct TNullWriter : IRecordWriter {
      void WriteHeader(int32_t, int32_t) override {}
      void WriteBytes(const uint8_t*, size_t) override {}
    } writer;
    merged.SaveToStream(writer, TXlsCellRange::CreateNull());
    (void)merged.CellMergedBounds(2, 2);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
