// What a sheet knows of its columns: ranges of columns with width, format and options, per-column
// autofit settings and keep-together levels, the default column width (DEFCOLWIDTH characters or
// STANDARDWIDTH units) and the width rules of the sheet. Each kind is kept in a run-length list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "workbook/cells/cell_list.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/core_types.h"
#include "workbook/model/sheet_small_records.h"

namespace workbook {

class TColInfoRecord;

// One item of a run-length list: the inclusive range [First, Last] and the values of a subclass.
class TRleItem : public TVadiDazObject {
 public:
  TRleItem() = default;
  TRleItem(int32_t first, int32_t last) : First(first), Last(last) {}

  // True when other is of the same class and carries the same values (ranges are not compared);
  // false for none.
  virtual bool SameValueAs(const TRleItem* other) const = 0;
  // A new item of the same class with the same range and values.
  virtual std::unique_ptr<TRleItem> Clone() const = 0;

  int32_t First = 0;
  int32_t Last = 0;

 protected:
  TRleItem(const TRleItem&) = default;
  TRleItem& operator=(const TRleItem&) = default;
};

// A sorted owning list of items with non-overlapping ranges inside 0..MaxPosition; touching items
// with equal values are kept as one. No operation raises for bad positions: they are clamped or
// ignored.
class TRleList : public TVadiDazObject {
 public:
  // Changes the values of an item in place.
  using TUpdater = std::function<void(TRleItem&)>;
  // A new item for the uncovered columns first..last, or none.
  using TCreator = std::function<std::unique_ptr<TRleItem>(int32_t first, int32_t last)>;

  explicit TRleList(int32_t maxPosition) : maxPosition_(maxPosition) { items_.reserve(4); }
  TRleList(const TRleList&) = delete;
  TRleList& operator=(const TRleList&) = delete;

  int32_t MaxPosition() const { return maxPosition_; }
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  TRleItem* GetItem(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }

  // The item covering position, or none; index is that item or the last item starting before the
  // position (-1 when none; 0 for a position outside 0..MaxPosition).
  TRleItem* FindItem(int32_t position, int32_t& index) const;
  TRleItem* GetItemAt(int32_t position) const {
    int32_t index;
    return FindItem(position, index);
  }

  // Inserts the item, replacing what it overlaps and merging with equal neighbours.
  void AddItem(std::unique_ptr<TRleItem> item);
  // Every position of first..last: covered parts get a clone changed by the updater, gaps what the
  // creator returns for them. The pieces come from the list as it was before the call.
  void UpdateRange(int32_t first, int32_t last, const TUpdater& updater, const TCreator& creator);
  // Leaves first..last without items.
  void ClearRange(int32_t first, int32_t last);
  // Shifts the items at and after position right by count. Items that reach the last position
  // (MaxPosition or the one before it) keep their end; what passes MaxPosition is dropped.
  void InsertRange(int32_t position, int32_t count);
  // Removes the positions position..position+count-1 and shifts later items left. Items that reach
  // the last position keep their end; touching equal items at the seam merge.
  void DeleteRange(int32_t position, int32_t count);
  // The values at from go to the single position to (to is cleared when from has none); then from
  // is cleared. Nothing when from equals to.
  void MoveItem(int32_t from, int32_t to);
  // The same without clearing from; nothing when to lies outside 0..MaxPosition.
  void CopyItem(int32_t from, int32_t to);
  // Appends a clone of each item of other (into an empty list as they are; into a filled one
  // through AddItem). The list itself is TXlsAdapterError::InternalError.
  void CopyFrom(const TRleList& other);
  // Cuts A..B out of the item at index, which covers A. index stays when a part left of A remains,
  // otherwise it moves to the item before.
  void CutItem(int32_t& index, int32_t a, int32_t b);
  // Merges touching items with equal values (after values were changed in place).
  void MergeEqualNeighbours();
  void Clear() { items_.clear(); }

 private:
  void Insert(int32_t index, std::unique_ptr<TRleItem> item);
  void Erase(int32_t first, int32_t count = 1);
  TRleItem& At(int32_t index) const { return *items_[static_cast<size_t>(index)]; }

  std::vector<std::unique_ptr<TRleItem>> items_;
  int32_t maxPosition_;
};

// One range of columns [First, Last] (0-based; Last 16384 runs to the end of the sheet).
class TColInfo final : public TRleItem {
 public:
  static constexpr int32_t Hidden = 0x1;
  static constexpr int32_t UserWidth = 0x2;
  static constexpr int32_t Collapsed = 0x1000;
  static constexpr int32_t DefaultWidthUnits = 2340;

  TColInfo() = default;
  // Options as given.
  TColInfo(int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options)
      : TRleItem(first, last), Width(width), XF(xf), Options(options) {}
  // Without keepOptions the options gain UserWidth.
  TColInfo(int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options, bool keepOptions)
      : TColInfo(first, last, width, xf, keepOptions ? options : (options | UserWidth)) {}
  TColInfo(const TColInfo&) = default;
  TColInfo& operator=(const TColInfo&) = default;

  static TColInfo Create(int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options,
                         bool widthIsDefault) {
    return TColInfo(first, last, width, xf, options, widthIsDefault);
  }

  bool SameValueAs(const TRleItem* other) const override;
  std::unique_ptr<TRleItem> Clone() const override { return std::make_unique<TColInfo>(*this); }
  bool SameValues(const TColInfo& o) const { return SameValueAs(&o); }

  bool IsHidden() const { return (Options & Hidden) != 0; }
  int32_t GetOutlineLevel() const { return (Options >> 8) & 7; }
  int32_t OutlineLevel() const { return GetOutlineLevel(); }
  void SetOutlineLevel(int32_t level) { Options = (Options & ~0x700) | ((level & 7) << 8); }
  // No user width and the width of 8 characters: the width query gives the sheet's default width.
  bool HasUnsetDefaultWidth() const { return (Options & UserWidth) == 0 && Width == DefaultWidthUnits; }
  bool HasDefaultWidth() const { return HasUnsetDefaultWidth(); }
  // The sheet's standard width changed: without a user width the item takes the new width when
  // follow is set, else it keeps its width from now on (gains UserWidth).
  void FollowDefaultWidth(int32_t oldWidth, int32_t newWidth, bool follow);

  int32_t Width = DefaultWidthUnits;
  int32_t XF = 0;
  int32_t Options = 0;
};

// Autofit settings of columns, stored, copied and handed back for the autofit pass.
class TColAutofitInfo final : public TRleItem {
 public:
  TColAutofitInfo() = default;
  // One column; flag lands in Flag, or in AlternativeFlag when alternative is set.
  TColAutofitInfo(int32_t col, bool flag, double factor, int32_t value1, int32_t value2, int32_t value3,
                  bool alternative)
      : TRleItem(col, col),
        Flag(!alternative && flag),
        AlternativeFlag(alternative && flag),
        Factor(factor),
        Value1(value1),
        Value2(value2),
        Value3(value3) {}
  TColAutofitInfo(const TColAutofitInfo&) = default;
  TColAutofitInfo& operator=(const TColAutofitInfo&) = default;

  // Both flags, the factor (two NaNs differ) and the three values.
  bool SameValueAs(const TRleItem* other) const override;
  std::unique_ptr<TRleItem> Clone() const override { return std::make_unique<TColAutofitInfo>(*this); }

  bool Flag = false;
  bool AlternativeFlag = false;
  double Factor = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  int32_t Value3 = 0;
};

// The keep-together level of columns for page layout.
class TKeepTogetherInfo final : public TRleItem {
 public:
  TKeepTogetherInfo() = default;
  TKeepTogetherInfo(int32_t first, int32_t last, int32_t level) : TRleItem(first, last), Level(level) {}
  TKeepTogetherInfo(const TKeepTogetherInfo&) = default;
  TKeepTogetherInfo& operator=(const TKeepTogetherInfo&) = default;

  bool SameValueAs(const TRleItem* other) const override;
  std::unique_ptr<TRleItem> Clone() const override { return std::make_unique<TKeepTogetherInfo>(*this); }

  int32_t Level = 0;
};

// The settings of a run of columns with equal settings: columns 1-based (Last 16384 at most).
struct TColumnBlock {
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Width = 0;
  int32_t Options = 0;
  int32_t XF = 0;
};

// The autofit parameters of a column (all 0 without settings).
struct TColAutofitParams {
  double Factor = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  int32_t Value3 = 0;
};

class TColInfoList final : public IColumnFormats {
 public:
  static constexpr int32_t ColInfoId = Biff8Id::ColInfo;
  static constexpr int32_t DefColWidthId = Biff8Id::DefColWidth;
  static constexpr int32_t StandardWidthId = Biff8Id::StandardWidth;
  static constexpr int32_t EndPosition = 16384;

  explicit TColInfoList(bool usesStandardWidth = false) : UsesStandardWidth(usesStandardWidth) {}
  TColInfoList(const TColInfoList&) = delete;
  TColInfoList& operator=(const TColInfoList&) = delete;

  void Clear();
  // Takes the default widths and a copy of every item of other's three lists; other being this list
  // is TXlsAdapterError::InternalError.
  void CopyFrom(const TColInfoList& other);
  bool HasStandardWidth() const { return UsesStandardWidth && StandardWidth >= 0; }
  int32_t GetDefaultColWidth() const;
  void SetDefaultColWidth(int32_t width);
  // Items without a user width follow a new standard width when one was set before (oldWasSet);
  // otherwise they keep their width from now on.
  void ApplyStandardWidthChange(int32_t oldWidth, int32_t newWidth, bool oldWasSet);
  // BIFF8 COLINFO (through AddRecord, without XF map), DEFCOLWIDTH and STANDARDWIDTH; false for other
  // ids. Short data is TXlsAdapterError::ErrorReadingRecords.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // One COLINFO record: a last column above 254 runs to the end of the sheet; a record whose range
  // is not 0 <= first <= last <= 16384 is ignored. Without a standard width the options are kept as
  // read, with one every item read gains UserWidth. Data shorter than the options word is
  // TXlsAdapterError::ErrorReadingRecords.
  void AddRecord(const TColInfoRecord& record);
  // Adds the range, replacing what it overlaps and merging with equal neighbours.
  void AddColInfo(const TColInfo& info) { ColInfos.AddItem(info.Clone()); }
  // Kept for the cell store's tests: a range with a format and default width.
  void Add(int32_t firstCol, int32_t lastCol, int32_t xf) {
    AddColInfo(TColInfo{firstCol, lastCol, TColInfo::DefaultWidthUnits, xf, 0});
  }

  int32_t Count() const { return ColInfos.GetCount(); }
  const TColInfo& Item(int32_t i) const { return static_cast<const TColInfo&>(*ColInfos.GetItem(i)); }
  const TColInfo* FindColInfo(int32_t col) const {
    return static_cast<const TColInfo*>(ColInfos.GetItemAt(col));
  }
  bool HasColInfo(int32_t col) const { return FindColInfo(col) != nullptr; }
  bool GetColXF(int32_t col, int32_t& xf) const override;
  int32_t GetColFormat(int32_t col) const;
  int32_t GetColOptions(int32_t col) const;
  // The width of a column: the default for columns without entry or with the default width and no
  // user width; with hiddenIsZero a hidden column gives 0; a hidden column of width 0 otherwise gives
  // the default.
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const;
  bool GetColHidden(int32_t col) const { return (GetColOptions(col) & TColInfo::Hidden) != 0; }

  // Setters over the columns first..last. Columns without an item get one only where the value is
  // not what such a column already answers (see each).
  // New items only for a width other than the default width.
  void SetColWidth(int32_t first, int32_t last, int32_t width);
  // Hiding creates items with the default width and options 3; showing a column of width 0 gives it
  // back the default width.
  void SetColHidden(int32_t first, int32_t last, bool hide);
  // New items only for options other than 0.
  void SetColOptions(int32_t col, int32_t options);
  // New items only for a format of 0 or more; existing items take max(xf, 0).
  void SetColFormat(int32_t first, int32_t last, int32_t xf);
  // New items only for a level above 0; levels are kept in 3 bits.
  void SetColOutlineLevel(int32_t first, int32_t last, int32_t level);
  // The deepest outline level of the columns.
  int32_t GetMaxOutlineLevel() const;

  // Keep-together levels: with replace the level is set as given, else raised to it where lower
  // (columns without a level get one only for a level above 0).
  void KeepColsTogether(int32_t first, int32_t last, int32_t level, bool replace);
  int32_t GetKeepColsTogether(int32_t col) const;
  bool HasKeepColsTogether() const;

  // Autofit settings of one column.
  void SetColAutofitInfo(int32_t col, bool flag, double factor, int32_t value1, int32_t value2,
                         int32_t value3, bool alternative);
  bool GetColAutofitFlag(int32_t col) const;
  bool HasColAutofit(int32_t col) const;
  bool GetColAutofitAllowed(int32_t col) const;
  TColAutofitParams GetColAutofitParams(int32_t col) const;

  // Number of used columns.
  int32_t ColCount() const;
  int32_t LastColInfoColumn() const { return Count() == 0 ? 0 : Item(Count() - 1).Last; }
  // The format of the columns through the end of the sheet (0 when the last range stops before).
  int32_t TrailingXF() const;
  // The formatted columns that widen a saved used range: the first and last column whose format is
  // not the trailing one, or the column next to the run of ranges that carries it; -1 for none.
  int32_t FirstFormattedColumn() const;
  int32_t LastFormattedColumn() const;
  // Puts the deepest column outline level into the sheet's GUTS record.
  void UpdateGutsColLevel(TGutsRecord& guts) const { guts.SetColOutlineLevels(GetMaxOutlineLevel()); }
  // One block per range that overlaps [first, last] (0-based; last capped at 16383), whole.
  std::vector<TColumnBlock> GetColumnBlocks(int32_t first, int32_t last) const;
  // Removes the width, format and option settings of the columns [first, last] (0-based).
  void ClearColumns(int32_t first, int32_t last) { ColInfos.ClearRange(first, last); }

  // Structural edits of whole columns, on all three lists (0-based columns).
  // Inserting count columns at column at; a column setting pushed past the last column, or an
  // insertion that passes it, is TXlsAdapterError::TooManyColumns and changes nothing.
  void ArrangeInsertCols(int32_t at, int32_t count);
  // The check of ArrangeInsertCols alone.
  void CheckInsertCols(int32_t at, int32_t count) const;
  void ArrangeDeleteCols(int32_t at, int32_t count);
  // Removes every setting of the columns first..last.
  void ArrangeClearCols(int32_t first, int32_t last);
  // The settings of first..last go to the columns from dest (those columns take exactly the source's
  // settings); the source columns outside the destination are cleared.
  void ArrangeMoveCols(int32_t first, int32_t last, int32_t dest);
  // The same, the source columns keeping their settings.
  void ArrangeCopyCols(int32_t first, int32_t last, int32_t dest);

  TRleList ColInfos{EndPosition};
  TRleList AutofitInfos{EndPosition};
  TRleList KeepTogetherInfos{EndPosition};
  int32_t DefColWidthChars = 8;
  int32_t StandardWidth = -1;
  bool UsesStandardWidth;
  bool DialogSheetWidths = false;

 private:
  template <class Change, class Create>
  void RangeAction(TRleList& list, int32_t first, int32_t last, Change change, Create create);
  const TColAutofitInfo* Autofit(int32_t col) const {
    return static_cast<const TColAutofitInfo*>(AutofitInfos.GetItemAt(col));
  }
};

}  // namespace workbook
