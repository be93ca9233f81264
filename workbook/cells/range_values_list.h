// An ordered, owning list of cell areas (TExcelRange) with the options its owner gives it: reading a
// BIFF8 range list (a count and 8-byte references, running on through CONTINUE records), splitting a
// long list over several records on save, and keeping the areas right when rows or columns are
// inserted, deleted, moved or copied on the sheet. TRangeEntry is the base of an object that owns
// one such list and carries a value with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_range.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

struct TSheetInfo;

class TRangeValuesList : public TVadiDazObject {
 public:
  TRangeValuesList(int32_t maxRangesPerRecord, bool keepSingleCells, bool convertLimits, bool mergeOnAdd,
                   bool collectCopies)
      : MaxRangesPerRecord(maxRangesPerRecord > 0 ? maxRangesPerRecord : 1),
        KeepSingleCells(keepSingleCells),
        ConvertLimits(convertLimits),
        MergeOnAdd(mergeOnAdd),
        CollectCopies(collectCopies) {}
  // A list with the options holding one area per range, added in order with Add.
  static std::unique_ptr<TRangeValuesList> CreateFromRanges(int32_t maxRangesPerRecord, bool keepSingleCells,
                                                            bool convertLimits, bool mergeOnAdd,
                                                            bool collectCopies,
                                                            const std::vector<TXlsCellRange>& cellRanges,
                                                            bool fromOneBased);
  // An empty list with this list's options.
  std::unique_ptr<TRangeValuesList> NewWithSameOptions() const;
  TRangeValuesList(const TRangeValuesList&) = delete;
  TRangeValuesList& operator=(const TRangeValuesList&) = delete;
  ~TRangeValuesList() override = default;

  int32_t GetCount() const { return static_cast<int32_t>(ranges_.size()); }
  int32_t Count() const { return GetCount(); }
  // "Index out of bounds" outside the list.
  TExcelRange* GetItem(int32_t index) const;
  TExcelRange* operator[](int32_t index) const { return GetItem(index); }
  // Appends the area; the list owns it.
  void Add(std::unique_ptr<TExcelRange> range);
  // Removes and frees the area at the index.
  void Delete(int32_t index);
  virtual void Clear() { ranges_.clear(); }
  // Appends the area, or with MergeOnAdd joins it to the nearest area (from the end) that has the same
  // columns and touches it vertically, or the same rows and touches it horizontally.
  void AddMerged(std::unique_ptr<TExcelRange> range);

  // Reads a range list at the position of the record's data, running on into its CONTINUE records:
  // a 16-bit count, then count references, each appended with Add. A list that runs past the end of
  // the chain raises TXlsAdapterError::ErrorReadingRecord ("Error reading record") and adds nothing.
  void LoadFromRecord(TxBaseRecord* record, int64_t position);
  std::vector<TXlsCellRange> ToCellRanges(bool oneBased) const;
  // Areas lying wholly inside the area (0-based), and the index of the next one after afterIndex
  // (-1 when none).
  int32_t CountInside(const TXlsCellRange& area) const;
  int32_t NextInside(const TXlsCellRange& area, int32_t afterIndex) const;
  // The first cell of the area found first by a smaller column or a smaller row; empty for an empty
  // list.
  TAddress TopLeftCell() const;
  // Appends clones of the other list's areas; the list itself raises TXlsAdapterError::InternalError.
  void CopyFrom(const TRangeValuesList& other);

  // Saving: how many records n areas take, how many areas record i carries, a record's data size with
  // the owner's head part, and the size of all records with their headers.
  int32_t RecordCount(int32_t count) const;
  int32_t RangesInRecord(int32_t recordIndex, int32_t count) const;
  int32_t RecordDataSize(int32_t recordIndex, int32_t count, int32_t headSize) const;
  int64_t TotalSize(int32_t count, int32_t headSize) const;
  // The count and references of record i (the owner has written the header and its head part).
  void SaveRecordRanges(IRecordWriter& stream, int32_t recordIndex) const;
  // The same over the areas lying wholly inside the area.
  void SaveRecordRangesInArea(IRecordWriter& stream, int32_t recordIndex, int32_t countInside,
                              const TXlsCellRange& area) const;

  // Row and column edits; the area is 0-based. rowCount copies of the area's height are inserted at its
  // first row across its columns (cells shift down), colCount copies of its width at its first column
  // across its rows; negative counts delete. Shifts clamp at the sheet's last row and column.
  void ArrangeInsertRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount);
  // Removes the parts of every area inside the area; true when any area was touched.
  bool ClearArea(const TXlsCellRange& area);
  // Moves the parts inside the area to (newRow, newCol) and removes what lay under the destination;
  // only for a move inside one sheet (a copy context naming two sheets leaves the list alone).
  void ArrangeMoveRange(const TXlsCellRange& area, int32_t newRow, int32_t newCol,
                        const TSheetInfo* sheetInfo);
  // Copies the areas inside the area (as it stands after the insertion: moved on only when it lies at or
  // after the insertion and in the band of cells that shifted) into each inserted copy; a copy beyond
  // the sheet raises TXlsAdapterError::TooManyRows or TXlsAdapterError::TooManyColumns.
  void InsertAndCopyRange(const TXlsCellRange& area, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount);
  // After ArrangeInsertRange opened the room: areas next to the copies grow over them, others that
  // reach into the source are copied into the new cells. bounds (FirstRow, FirstCol, LastRow, LastCol)
  // widens with every area made or grown.
  void ArrangeCopyRange(const TXlsCellRange& area, int32_t destRow, int32_t destCol, int32_t rowCount,
                        int32_t colCount, TExcelRange& bounds);
  // The list becomes the copies of the areas that meet the shifted source.
  void ReplaceWithCopies(const TXlsCellRange& area, int32_t destRow, int32_t destCol, int32_t rowCount,
                         int32_t colCount, TExcelRange& bounds);
  // The areas a copy of the area's cells rowOffset rows and colOffset columns away takes with it, each
  // cut to the area and moved with the cells (what lands past the sheet left out): ReplaceWithCopies of
  // a copy of the list, made where no area moves (just below or right of the area), then moved onto the
  // destination. For a copy that inserts nothing, over cells already there.
  std::vector<TXlsCellRange> CopiesOfArea(const TXlsCellRange& area, int32_t rowOffset,
                                          int32_t colOffset) const;

  const int32_t MaxRangesPerRecord;
  const bool KeepSingleCells;
  const bool ConvertLimits;
  const bool MergeOnAdd;
  const bool CollectCopies;

 private:
  int32_t IndexOf(const TExcelRange* range) const;
  void Remove(const TExcelRange* range);
  // Appends a clone of a that takes the cross bounds after (or before) c; a keeps the rest.
  TExcelRange* SplitAfter(TExcelRange* a, int32_t c, bool cols);
  TExcelRange* SplitBefore(TExcelRange* a, int32_t c, bool cols);
  TExcelRange* SplitAfterCol(TExcelRange* a, int32_t c) { return SplitAfter(a, c, true); }
  TExcelRange* SplitAfterRow(TExcelRange* a, int32_t r) { return SplitAfter(a, r, false); }
  TExcelRange* SplitBeforeCol(TExcelRange* a, int32_t c) { return SplitBefore(a, c, true); }
  TExcelRange* SplitBeforeRow(TExcelRange* a, int32_t r) { return SplitBefore(a, r, false); }
  // Removes the piece when single cells are not kept and it is one cell; true when removed.
  bool DeleteIfOneCell(TExcelRange* piece);
  void CutToArea(int32_t index, const TExcelRange& area);
  // Shifts the piece along rows (or columns) and removes it when it disappears or is one cell.
  void ShiftOrRemove(TExcelRange* piece, const TExcelRange& area, int32_t n, bool cols);
  void ArrangeOne(int32_t index, const TExcelRange& area, int32_t n, bool cols);
  void CopyPiece(const TExcelRange& a, const TExcelRange& piece, int32_t destRow, int32_t destCol,
                 int32_t rowCount, int32_t colCount, std::vector<std::unique_ptr<TExcelRange>>& target,
                 TExcelRange& bounds) const;

  std::vector<std::unique_ptr<TExcelRange>> ranges_;
};

// The base of an object that owns one range list and carries a value with it.
class TRangeEntry : public TVadiDazObject {
 public:
  TRangeEntry() = default;
  TRangeEntry(const TRangeEntry&) = delete;
  TRangeEntry& operator=(const TRangeEntry&) = delete;
  ~TRangeEntry() override = default;

  // A copy for another sheet or workbook: the value through Clone, the areas cloned into a new list
  // with the same options.
  virtual std::unique_ptr<TRangeEntry> CopyTo(const TSheetInfo* sheetInfo) const;
  // A new entry of the same class with the value; its list is set by CopyTo.
  virtual std::unique_ptr<TRangeEntry> Clone() const = 0;
  virtual void LoadFromRecord(TxBaseRecord* record) = 0;
  virtual void SaveToStream(IRecordWriter& stream, TRecordSaveContext* context) const = 0;
  virtual void SaveRangeToStream(IRecordWriter& stream, TRecordSaveContext* context,
                                 const TXlsCellRange& area) const = 0;
  virtual int64_t TotalSize() const = 0;
  virtual int64_t TotalRangeSize(const TXlsCellRange& area) const = 0;
  virtual void ArrangeInsertRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount,
                                  const TSheetInfo* sheetInfo);
  virtual void ArrangeMoveRanges(const TXlsCellRange& area, int32_t newRow, int32_t newCol,
                                 const TSheetInfo* sheetInfo);
  // Insert modes 0 and 1 insert nothing; the others move the source to the destination by the mode
  // and insert the counts there.
  virtual void InsertAndCopyRange(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol,
                                  int32_t rowCount, int32_t colCount, int32_t copyMode, int32_t insertMode,
                                  const TSheetInfo* sheetInfo);
  virtual void DeleteRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount,
                           const TSheetInfo* sheetInfo);
  virtual void ArrangeMoveRange(const TXlsCellRange& area, int32_t newRow, int32_t newCol,
                                const TSheetInfo* sheetInfo);
  bool ClearArea(const TXlsCellRange& area) { return Ranges ? Ranges->ClearArea(area) : false; }

  std::unique_ptr<TRangeValuesList> Ranges;
};

// The entry's CopyTo, or nil for nil.
std::unique_ptr<TRangeEntry> CloneEntry(const TRangeEntry* entry, const TSheetInfo* sheetInfo);

}  // namespace workbook
