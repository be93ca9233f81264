// What the grid export tests share: a folder of their own for the files they write, a small picture, and
// a grid whose formatting the export has to carry.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "platform/sheetgrid/sheet_grid.h"

namespace grid_excel {

// A fresh folder below the temporary one, named after the test and the process, removed with what it holds.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& name) {
    path = std::filesystem::temp_directory_path() / ("tess_grid_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::u16string File(const std::string& name) const { return rtl::Utf8ToUtf16((path / name).string()); }
};

// 16 x 16 pixels of pure red.
inline const std::vector<uint8_t> kRedPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x91, 0x68,
    0x36, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0x40,
    0x12, 0x62, 0x18, 0xD5, 0x30, 0xAA, 0x61, 0xF8, 0x6A, 0x00, 0x00, 0x90, 0xF9, 0xFF, 0x01, 0xF2,
    0xEE, 0xE8, 0x57, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A 6 x 6 grid with B2:D3 merged (grid cell (2, 2), "Merged"; the grid starts at (1, 1), the sheet at
// A1), filled red, bold Arial 11.5 pt, row 2 of 21 pixels, column B of 64 pixels and kRedPng in B2.
inline void MakeFormattedGrid(sheetgrid::TSheetGridData& g) {
  g.SetColumnCount(6);
  g.SetRowCount(6);
  g.SetDefaultRowHeight(18);
  g.SetDefaultColumnWidth(80);
  g.SetRowHeights(2, 21);
  g.SetColWidths(2, 64);
  g.SetCells(2, 2, u"Merged");
  g.MergeCells(2, 2, 3, 2);
  g.SetColors(2, 2, 0xFFFF0000);
  g.SetFontNames(2, 2, u"Arial");
  g.SetFontSizes(2, 2, 11.5);
  g.SetFontStyles(2, 2, sheetgrid::fsBold);
  g.CreateBitmap(2, 2, kRedPng);
}

}  // namespace grid_excel
