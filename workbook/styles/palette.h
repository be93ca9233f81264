// The workbook palette (PALETTE record, 56 colours for BIFF colour indexes 8..63), the default palette,
// the L*a*b* form of a colour and the chart colour record kept for writing back.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/ui_color.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

struct TLabColor {
  double L = 0, a = 0, b = 0;
  uint8_t Red = 0, Green = 0, Blue = 0;
  static TLabColor FromUIColor(TUIColor c);
  double Distance(const TLabColor& o) const;
};

class TPaletteRecord : public TxBaseRecord {
 public:
  static constexpr int32_t PaletteId = Biff8Id::Palette;
  static constexpr int32_t ColorCount = 56;
  // Takes the chain over. A body shorter than 2 bytes raises ERangeError; a short one is completed
  // from the default palette.
  TPaletteRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  TPaletteRecord(int32_t id, std::vector<uint8_t> data);
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;

  // k outside 0..55 raises TXlsAdapterError::PropertyIndexOutOfRange.
  uint32_t GetStoredColor(int32_t k) const;
  TUIColor GetColor(int32_t k) const;
  TLabColor GetLabColor(int32_t k) const;
  // k outside 0..55 raises TXlsAdapterError::TooManyEntries.
  void SetColor(int32_t k, TUIColor c);
  bool ContainsColor(TUIColor c) const { return colorSet_.count(static_cast<int32_t>(c.ToArgb())) > 0; }
  bool IsDefaultPalette() const;
  int32_t ChangeCount() const { return changeCount_; }

 private:
  void Build();
  std::unordered_multiset<int32_t> colorSet_;
  std::array<TUIColor, ColorCount> colors_{};
  std::array<TLabColor, ColorCount> lab_{};
  int32_t changeCount_ = 0;
};

TRecordPtr<TPaletteRecord> NewDefaultPaletteRecord();
// The process-wide default palette.
const TPaletteRecord& DefaultPalette();
// The fixed colours of BIFF colour indexes 0..7: black, white, red, green, blue, yellow, magenta, cyan.
TUIColor FixedBiffColor(int32_t index);

class TClrtClientRecord : public TxBaseRecord {
 public:
  static constexpr int32_t ClrtClientId = ChartIds::ClrtClient;
  TClrtClientRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
      : TxBaseRecord(id, std::move(data), std::move(chain)) {}
};

}  // namespace workbook
