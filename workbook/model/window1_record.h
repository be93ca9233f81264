// The WINDOW1 record: one workbook window with its position, options, active and first visible tab.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TWindow1Record : public TxBaseRecord {
 public:
  static constexpr int32_t Window1Id = Biff8Id::Window1;
  static constexpr size_t DataSize = 18;
  // Short data is padded with the default window's bytes, so every field can be read.
  explicit TWindow1Record(std::vector<uint8_t> data);
  static TRecordPtr<TWindow1Record> CreateDefault();
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TWindow1Record>(Data); }

  uint16_t Options() const { return GetWord(8); }
  void SetOptions(uint16_t v) { SetWord(8, v); }
  uint16_t ActiveSheet() const { return GetWord(10); }
  void SetActiveSheet(uint16_t v) { SetWord(10, v); }
  uint16_t FirstSheetVisible() const { return GetWord(12); }
  void SetFirstSheetVisible(uint16_t v) { SetWord(12, v); }
  uint16_t SelectedTabs() const { return GetWord(14); }
  void SetSelectedTabs(uint16_t v) { SetWord(14, v); }

  int32_t GetXWindow() const { return GetSmallInt(0); }
  void SetXWindow(int32_t v) { SetWord(0, static_cast<uint16_t>(v)); }
  int32_t GetYWindow() const { return GetSmallInt(2); }
  void SetYWindow(int32_t v) { SetWord(2, static_cast<uint16_t>(v)); }
  // 1 when the stored size is 0.
  int32_t GetWindowWidth() const { return GetWord(4) == 0 ? 1 : GetWord(4); }
  void SetWindowWidth(int32_t v) { SetWord(4, static_cast<uint16_t>(v)); }
  int32_t GetWindowHeight() const { return GetWord(6) == 0 ? 1 : GetWord(6); }
  void SetWindowHeight(int32_t v) { SetWord(6, static_cast<uint16_t>(v)); }
  int32_t GetActiveSheetTab() const { return ActiveSheet(); }
  // The tab becomes the only selected one and the first tab shown is the first one.
  void SetActiveSheetTab(int32_t tab) {
    SetActiveSheet(static_cast<uint16_t>(tab));
    SetFirstSheetVisible(0);
    SetSelectedTabs(1);
  }
  int32_t GetFirstVisibleTab() const { return FirstSheetVisible(); }
  void SetFirstVisibleTab(int32_t v) { SetFirstSheetVisible(static_cast<uint16_t>(v)); }
  // Thousandths of the width that the tabs share with the horizontal scroll bar.
  int32_t GetTabRatio() const { return GetWord(16); }
  void SetTabRatio(int32_t v) { SetWord(16, static_cast<uint16_t>(v)); }
};

}  // namespace workbook
