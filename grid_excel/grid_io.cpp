/*
 * Keeps the state that an import or export works from: the switches, the unowned grid and adapter
 * references, and bounds-checked access to the sheet names.
 */
#include "grid_excel/grid_io.h"

#include "platform/rtl/errors.h"

namespace grid_excel {

void TASGIOOptions::Assign(const TASGIOOptions& source) {
  if (&source == this) return;
  ImportCellProperties = source.ImportCellProperties;
  ImportCellFormats = source.ImportCellFormats;
  ImportCellSizes = source.ImportCellSizes;
  ImportImages = source.ImportImages;
  ImportClearCells = source.ImportClearCells;
  ImportPrintOptions = source.ImportPrintOptions;
}

TSheetGridExcelIO::TSheetGridExcelIO(sheetgrid::TSheetGridData* grid)
    : grid_(grid), options_(std::make_unique<TASGIOOptions>()) {}

TSheetGridExcelIO::~TSheetGridExcelIO() = default;

// Only addresses are compared, so the pointer may belong to an object that is already being
// destroyed.
void TSheetGridExcelIO::Notification(const void* component) {
  if (component == nullptr) return;
  if (component == grid_) grid_ = nullptr;
  if (component == adapter_) adapter_ = nullptr;
}

void TSheetGridExcelIO::SetOptions(std::unique_ptr<TASGIOOptions> options) {
  // A null argument keeps the present object, since Options() dereferences options_ without a
  // check.
  if (options) options_ = std::move(options);
}

std::u16string TSheetGridExcelIO::GetVersionNumber(int maj, int min, int rel, int bld) {
  std::string s =
      std::to_string(maj) + "." + std::to_string(min) + "." + std::to_string(rel) + "." + std::to_string(bld);
  return std::u16string(s.begin(), s.end());
}

std::u16string TSheetGridExcelIO::GetSheetNames(int index) const {
  if (index < 0 || index >= GetSheetNamesCount()) {
    throw rtl::Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return sheetNames_[static_cast<size_t>(index)];
}

}  // namespace grid_excel
