// Fuzz target: the drawing-part reader over arbitrary XML, with a sheet of default sizes (first byte
// odd) or without one; an anchor or a part that cannot be read is left out, never a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "workbook/cells/excel_metrics.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"

namespace {

class TDefaultSizes final : public workbook::IRowColSize {
 public:
  workbook::TWbFont GetDefaultFont() const override { return workbook::TWbFont(); }
  int32_t GetScreenScaling() const override { return 100; }
  double GetColWidthFactor() const override { return 1.0; }
  double GetRowHeightFactor() const override { return 1.0; }
  bool ActiveSheetShowsFormulas() const override { return false; }
  workbook::TCachedFontWidth GetCachedFontWidth() const override { return cache_; }
  void SetCachedFontWidth(const workbook::TCachedFontWidth& cache) override { cache_ = cache; }

 private:
  workbook::TCachedFontWidth cache_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 1 || size > 262144) return 0;
  TReadOnlyMemoryStream stream(data + 1, size - 1);
  std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
  TDefaultSizes sizes;
  TXlsxDrawingLoader loader(*reader, nullptr);
  int32_t objects = 0;
  loader.ReadDrawingPartContent((data[0] & 1) ? &sizes : nullptr, (data[0] & 2) != 0,
                                [&](std::unique_ptr<TXlsxDrawingObject>) { ++objects; });
  return 0;
}
