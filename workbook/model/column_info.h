// What a sheet knows of its columns: ranges of columns with width, format and options, the default
// column width (DEFCOLWIDTH characters or STANDARDWIDTH units) and the width rules of the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/cell_list.h"

namespace workbook {

// One range of columns [First, Last] (0-based; Last 16384 runs to the end of the sheet).
struct TColInfo {
  static constexpr int32_t Hidden = 0x1;
  static constexpr int32_t UserWidth = 0x2;
  static constexpr int32_t Collapsed = 0x1000;
  static constexpr int32_t DefaultWidthUnits = 2340;

  int32_t First = 0;
  int32_t Last = 0;
  int32_t Width = DefaultWidthUnits;
  int32_t XF = 0;
  int32_t Options = 0;

  static TColInfo Create(int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options,
                         bool widthIsDefault) {
    return TColInfo{first, last, width, xf, widthIsDefault ? options : (options | UserWidth)};
  }
  bool SameValues(const TColInfo& o) const { return Width == o.Width && XF == o.XF && Options == o.Options; }
  bool HasDefaultWidth() const { return (Options & UserWidth) == 0 && Width == DefaultWidthUnits; }
  int32_t OutlineLevel() const { return (Options >> 8) & 7; }
};

// The settings of a run of columns with equal settings: columns 1-based (Last 16384 at most).
struct TColumnBlock {
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Width = 0;
  int32_t Options = 0;
  int32_t XF = 0;
};

class TColInfoList final : public IColumnFormats {
 public:
  static constexpr int32_t ColInfoId = 0x007D;
  static constexpr int32_t DefColWidthId = 0x0055;
  static constexpr int32_t StandardWidthId = 0x0099;
  static constexpr int32_t EndPosition = 16384;

  explicit TColInfoList(bool usesStandardWidth = false) : UsesStandardWidth(usesStandardWidth) {}

  // Character count to width units and back (8 and 10 characters are exact).
  static int32_t CharsToWidth(int32_t chars);
  static int32_t WidthToChars(int32_t width);

  void Clear();
  bool HasStandardWidth() const { return UsesStandardWidth && StandardWidth >= 0; }
  int32_t GetDefaultColWidth() const;
  void SetDefaultColWidth(int32_t width);
  // BIFF8 COLINFO, DEFCOLWIDTH and STANDARDWIDTH; false for other ids. Short data is xls error 4.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // Adds the range, replacing what it overlaps and merging with equal neighbours.
  void AddColInfo(TColInfo info);
  // Kept for the cell store's tests: a range with a format and default width.
  void Add(int32_t firstCol, int32_t lastCol, int32_t xf) {
    AddColInfo(TColInfo{firstCol, lastCol, TColInfo::DefaultWidthUnits, xf, 0});
  }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TColInfo& Item(int32_t i) const { return items_.at(static_cast<size_t>(i)); }
  const TColInfo* FindColInfo(int32_t col) const;
  bool HasColInfo(int32_t col) const { return FindColInfo(col) != nullptr; }
  bool GetColXF(int32_t col, int32_t& xf) const override;
  int32_t GetColFormat(int32_t col) const;
  int32_t GetColOptions(int32_t col) const;
  // The width of a column: the default for columns without entry or with the default width and no
  // user width; with hiddenIsZero a hidden column gives 0; a hidden column of width 0 otherwise gives
  // the default.
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const;
  bool GetColHidden(int32_t col) const { return (GetColOptions(col) & TColInfo::Hidden) != 0; }
  void SetColWidth(int32_t first, int32_t last, int32_t width);
  void SetColHidden(int32_t first, int32_t last, bool hide);
  void SetColFormat(int32_t first, int32_t last, int32_t xf);
  // Number of used columns.
  int32_t ColCount() const;
  // One block per range that overlaps [first, last] (0-based; last capped at 16383), whole.
  std::vector<TColumnBlock> GetColumnBlocks(int32_t first, int32_t last) const;
  // Removes the settings of the columns [first, last] (0-based).
  void ClearColumns(int32_t first, int32_t last);

  int32_t DefColWidthChars = 8;
  int32_t StandardWidth = -1;
  bool UsesStandardWidth;
  bool DialogSheetWidths = false;

 private:
  template <class Change, class Create>
  void RangeAction(int32_t first, int32_t last, Change change, Create create);
  std::vector<TColInfo> items_;
};

}  // namespace workbook
