// The empty-workbook templates the engine ships: one zip archive holding a BIFF8 workbook per Excel
// version ("EmptyWorkbook.xls", "EmptyWorkbook2007.xls" ... "EmptyWorkbook2019.xls").
#pragma once

#include <cstdint>
#include <span>

namespace workbook {

// The archive's bytes (the resource "EmptyFiles_zip").
std::span<const uint8_t> EmptyFilesZip();

}  // namespace workbook
