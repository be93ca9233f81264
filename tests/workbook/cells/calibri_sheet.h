#pragma once
// A sheet measured in Calibri 11 (7-pixel digits) at 100 %, without a formula view or a font-width
// cache: default rows of 20 pixels and default columns of 64. Tests of anchors derive from it to give
// some rows or columns other sizes.
#include "workbook/cells/excel_metrics.h"

namespace tess_test {

class TCalibriSheet : public workbook::IRowColSize {
 public:
  workbook::TWbFont GetDefaultFont() const override {
    return workbook::TWbFont::Create(u"Calibri", 220, workbook::TExcelColor::Automatic(), 0,
                                     workbook::TWbUnderline::None, 2, 0, workbook::TFontScheme::Minor);
  }
  int32_t GetScreenScaling() const override { return 100; }
  double GetColWidthFactor() const override { return 1; }
  double GetRowHeightFactor() const override { return 1; }
  bool ActiveSheetShowsFormulas() const override { return false; }
  workbook::TCachedFontWidth GetCachedFontWidth() const override { return {}; }
  void SetCachedFontWidth(const workbook::TCachedFontWidth&) override {}
};

}  // namespace tess_test
