// The workbook's font list as rich texts, comment boxes and shape captions ask for it: a run's font is
// found by index, a new font is added once.
#pragma once

#include "workbook/cells/rich_string.h"
#include "workbook/styles/font_record.h"

namespace workbook {

class TFontListFonts final : public IWorkbookFonts {
 public:
  explicit TFontListFonts(TFontRecordList& fonts) : fonts_(fonts) {}
  TWbFont GetFont(int32_t index) const override { return fonts_.GetWbFont(index); }
  int32_t AddFont(const TWbFont& font) override { return fonts_.FindOrAddFont(font); }

 private:
  TFontRecordList& fonts_;
};

}  // namespace workbook
