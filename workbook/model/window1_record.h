// The WINDOW1 record: one workbook window with its position, options, active and first visible tab.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"

namespace workbook {

class TWindow1Record : public TxBaseRecord {
 public:
  static constexpr int32_t Window1Id = 0x003D;
  static constexpr size_t DataSize = 18;
  // Short data is padded with the default window's bytes, so every field can be read.
  explicit TWindow1Record(std::vector<uint8_t> data);
  static TWindow1Record* CreateDefault();
  TBaseRecord* NewInstanceCopy() const override { return new TWindow1Record(Data); }

  uint16_t Options() const { return GetWord(8); }
  void SetOptions(uint16_t v) { SetWord(8, v); }
  uint16_t ActiveSheet() const { return GetWord(10); }
  void SetActiveSheet(uint16_t v) { SetWord(10, v); }
  uint16_t FirstSheetVisible() const { return GetWord(12); }
  void SetFirstSheetVisible(uint16_t v) { SetWord(12, v); }
  uint16_t SelectedTabs() const { return GetWord(14); }
  void SetSelectedTabs(uint16_t v) { SetWord(14, v); }
};

}  // namespace workbook
