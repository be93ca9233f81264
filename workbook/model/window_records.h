// The records of a sheet window: WINDOW2 (options, first visible cell, gridline colour, zooms),
// SCL (the zoom as a fraction), PLV (page layout view) and PANE (splits and frozen panes).
// Pane numbers: 0 lower right, 1 upper right, 2 lower left, 3 upper left. Rows and columns 0-based.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_color.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TWindow2Record final : public TBaseRecord {
 public:
  static constexpr int32_t Window2Id = Biff8Id::Window2;
  // WINDOW2 option bits.
  static constexpr uint16_t ShowFormulas = 0x0001, ShowGridLines = 0x0002, ShowRowColHeaders = 0x0004,
                            Frozen = 0x0008, ShowZeros = 0x0010, DefaultGridColor = 0x0020,
                            RightToLeft = 0x0040, ShowOutlineSymbols = 0x0080, FrozenNoSplit = 0x0100,
                            Selected = 0x0200, Shown = 0x0400, PageBreakPreview = 0x0800;
  // The two sizes of the record's data: a chart sheet's window, a worksheet's.
  static constexpr size_t ShortSize = 10, LongSize = 18;

  // A new record: options 0xB6, automatic gridline colour, 10 bytes for chart sheets, else 18.
  static TRecordPtr<TWindow2Record> Create(bool isChartSheet);
  // Data of neither 10 nor 18 bytes is TXlsAdapterError::ErrorReadingRecords.
  static TRecordPtr<TWindow2Record> CreateFromData(int32_t id, const std::vector<uint8_t>& data);

  // The stored word, except that a chart-sheet window only keeps its selected bit and shows zeros.
  uint16_t GetOptions() const;
  uint16_t StoredOptions() const { return options_; }
  void SetOptions(uint16_t v) { options_ = v; }
  uint16_t GetSheetWindowOptions() const { return GetOptions() & 0x8F7; }
  void SetSheetWindowOptions(uint16_t v) {
    options_ = static_cast<uint16_t>((v & 0x8F7) | (GetOptions() & ~0x8F7));
  }

  bool GetShowFormulas() const { return Flag(ShowFormulas); }
  void SetShowFormulas(bool v) { SetFlag(ShowFormulas, v); }
  bool GetShowGridLines() const { return Flag(ShowGridLines); }
  void SetShowGridLines(bool v) { SetFlag(ShowGridLines, v); }
  bool GetShowRowColHeaders() const { return Flag(ShowRowColHeaders); }
  void SetShowRowColHeaders(bool v) { SetFlag(ShowRowColHeaders, v); }
  bool GetFrozen() const { return Flag(Frozen); }
  void SetFrozen(bool v) { SetFlag(Frozen, v); }
  bool GetFrozenNoSplit() const { return Flag(FrozenNoSplit); }
  void SetFrozenNoSplit(bool v) { SetFlag(FrozenNoSplit, v); }
  bool GetHideZeroValues() const { return !Flag(ShowZeros); }
  void SetHideZeroValues(bool v) { SetFlag(ShowZeros, !v); }
  bool GetSelected() const { return Flag(Selected); }
  // Sets or clears the selected and shown bits together.
  void SetSelected(bool v) { SetFlag(Selected | Shown, v); }

  // Automatic while the stored word has the default-colour bit.
  TExcelColor GetGridLineColor() const;
  void SetGridLineColor(const TExcelColor& color);
  // 0 stays 0 (the default zoom); other values are limited to 10..400.
  void SetNormalZoom(int32_t z) { NormalZoom = LimitZoom(z); }
  void SetPageBreakPreviewZoom(int32_t z) { PageBreakPreviewZoom = LimitZoom(z); }

  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext* context) const override;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return id_; }
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  // Pocket Excel: 0x3E, the first visible row (word) and column (byte), then 0x100 for frozen without
  // split plus 0x8 for frozen (word).
  void SaveToPxl(TPxlStream& stream) const override;
  int64_t TotalSize() const override { return DataLength + 4; }
  int64_t TotalSizeNoHeaders() const override { return DataLength; }

  uint16_t FirstVisibleRow = 0;
  uint16_t FirstVisibleCol = 0;
  uint16_t PageBreakPreviewZoom = 0;
  uint16_t NormalZoom = 0;
  uint16_t Reserved14 = 0;
  int32_t DataLength = 18;
  bool IsChartSheet = false;

 private:
  static uint16_t LimitZoom(int32_t z);
  bool Flag(uint16_t mask) const { return (GetOptions() & mask) != 0; }
  void SetFlag(uint16_t mask, bool v) {
    const uint16_t o = GetOptions();
    options_ = static_cast<uint16_t>(v ? (o | mask) : (o & ~mask));
  }
  int32_t id_ = Window2Id;
  uint16_t options_ = 0xB6;
  int32_t gridColorIndex_ = 64;
};

// Short data of the kept-byte records below is padded with zeros when they are made, so every field
// reads as 0 rather than past the data.
class TSCLRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t SclId = Biff8Id::Scl;
  TSCLRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  static TRecordPtr<TSCLRecord> CreateZoom(int32_t zoom);
  // 100 for a zero denominator, else numerator * 100 / denominator rounded half to even.
  int32_t GetZoom() const;
  // Numerator: the zoom limited to 10..400; denominator 100.
  void SetZoom(int32_t zoom);
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
};

class TPlvRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t PlvId = Biff8Id::Plv;
  TPlvRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  static TRecordPtr<TPlvRecord> CreateWith(int32_t zoom, bool pageLayoutView, bool showRuler,
                                           bool whitespaceHidden);
  int32_t GetZoom() const { return GetWord(12); }
  void SetZoom(int32_t z);
  bool GetPageLayoutView() const { return (Data[14] & 1) != 0; }
  void SetPageLayoutView(bool v) { SetBit(1, v); }
  bool GetShowRuler() const { return (Data[14] & 2) != 0; }
  void SetShowRuler(bool v) { SetBit(2, v); }
  bool GetShowWhitespace() const { return (Data[14] & 4) == 0; }
  void SetShowWhitespace(bool v) { SetBit(4, !v); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;

 private:
  void SetBit(uint8_t mask, bool v) {
    Data[14] = static_cast<uint8_t>(v ? (Data[14] | mask) : (Data[14] & ~mask));
  }
};

class TPaneRecord final : public TBaseRecord {
 public:
  static constexpr int32_t PaneId = Biff8Id::Pane;
  static TRecordPtr<TPaneRecord> Create() { return MakeRecord<TPaneRecord>(); }
  // Short data reads as zeros past its end.
  static TRecordPtr<TPaneRecord> CreateFromData(int32_t id, const std::vector<uint8_t>& data);

  // The active pane made one that exists for the splits.
  void FixActivePane();
  // 0 with both splits, 2 with rows only, 1 with columns only, 3 without.
  int32_t BottomRightPane() const;
  bool HasPane(int32_t pane) const;
  // Moves frozen splits when whole rows (columns) are inserted above (left of) them; negative counts
  // delete, never before the range's first row or column.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, bool adjust);

  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return id_; }
  // First visible row or column outside BIFF8 is TXlsAdapterError::TooManyRows or
  // TXlsAdapterError::TooManyColumns.
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  // Pocket Excel: 0x41, X, Y, first visible row and column (words), the active pane (byte).
  void SaveToPxl(TPxlStream& stream) const override;
  int64_t TotalSize() const override { return 14; }
  int64_t TotalSizeNoHeaders() const override { return 10; }

  int32_t X = 0;  // frozen columns, or the horizontal split position
  int32_t Y = 0;  // frozen rows, or the vertical split position
  int32_t FirstVisibleRow = 0;
  int32_t FirstVisibleCol = 0;
  int32_t ActivePane = 0;

 private:
  int32_t id_ = PaneId;
};

}  // namespace workbook
