// The merged ranges of a sheet: an owning range list in insertion order, searched through a quad tree
// that is rebuilt on the first look-up after a change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_range.h"
#include "workbook/cells/range_values_list.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/model/disjoint_ranges.h"
#include "workbook/styles/quad_tree.h"

namespace workbook {

struct TSheetInfo;
struct TStructuralEdit;

// One merged range; Index is its position in the list while the list's tree is fresh.
class TMergedCell : public TExcelRange {
 public:
  using TExcelRange::TExcelRange;
  std::u16string ClassName() const override { return u"TMergedCell"; }
  int32_t Index = 0;

 protected:
  std::unique_ptr<TExcelRange> DoClone() const override { return std::make_unique<TMergedCell>(*this); }
};

// Rows and columns are 0-based unless said otherwise.
class TMergedCellList {
 public:
  static constexpr int32_t MergedCellsId = Biff8Id::MergeCells;
  static constexpr int32_t MaxRangesPerRecord = 513;

  TMergedCellList();
  TMergedCellList(const TMergedCellList&) = delete;
  TMergedCellList& operator=(const TMergedCellList&) = delete;

  // A MERGEDCELLS record with its CONTINUE chain (the chain stays the caller's): the ranges as stored,
  // not widened. A range inverted or starting past column 256 merges nothing and is skipped; one
  // reaching past it is cut there. A range overlapping one already in the list is dropped, whatever the
  // number of ranges. A list running past the end of its chain adds nothing and is reported (xls error
  // 14, "Error reading record") through the error trace.
  void LoadFromRecord(TxBaseRecord* record);
  void LoadRecord(const std::vector<uint8_t>& data);
  // The file is read: the overlap rule's memory goes.
  void EndLoad() { loaded_.reset(); }

  void Add(std::unique_ptr<TMergedCell> range);
  void Add(const TXlsCellRange& range);
  // Ignores a range outside the sheet, inverted or of one cell.
  void AddChecked(const TXlsCellRange& range);
  // The merged range covering the cell, or the cell itself. Of several covering ranges the one added
  // last answers.
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) const;
  int32_t Count() const { return Ranges.Count(); }
  bool IsEmpty() const { return Count() == 0; }
  // The range at the 0-based index; "Index out of bounds" outside the list.
  TXlsCellRange Item(int32_t index) const { return Ranges.GetItem(index)->ToCellRange(false); }
  // The same, 1-based.
  TXlsCellRange GetMergedRange(int32_t index) const { return Ranges.GetItem(index)->ToCellRange(true); }
  // The 1-based range at the index, which moves on by one; the null range past the end.
  TXlsCellRange NextMergedRange(int32_t& index) const;
  // The merged ranges that meet rows top..bottom by columns left..right, in list order.
  std::vector<TXlsCellRange> GetMergedRanges(int32_t top, int32_t left, int32_t bottom, int32_t right) const;
  void Clear();
  // Appends clones of the other list's ranges; the list itself raises TXlsAdapterError::InternalError.
  void CopyFrom(const TMergedCellList& other);

  // Adds the range; with checkOverlaps every range it meets, directly or through a chain of ranges,
  // is absorbed into it.
  void MergeCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool checkOverlaps);
  // Removes every range with exactly these bounds.
  void UnMergeCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  // Removes every range meeting the block, or lying inside it with insideOnly.
  void UnMergeAllInRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool insideOnly);
  // Removes the ranges at the positions (duplicates once, any order).
  void DeleteIndexes(std::vector<int32_t> positions);
  // Widens a used range: first row, first column (-1 while none), last row, one past the last column.
  void ExtendDimensions(int32_t& firstRow, int32_t& firstCol, int32_t& lastRow,
                        int32_t& lastColPlusOne) const;
  // Merges the source's ranges meeting the block, cut to it, at the destination (single cells skipped).
  void CopyMergedCellsFrom(const TMergedCellList& source, const TXlsCellRange& block, int32_t destRow,
                           int32_t destCol);

  // Row and column edits (see TRangeValuesList): cells inserted at the area (copies of the source with
  // copyRanges), deleted, or moved.
  void InsertAndCopyRange(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, bool copyRanges);
  // Once the room for the copies is made (the ranges followed the insertion): the ranges inside the
  // source are copied into each copy.
  void CopyIntoRoom(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol, int32_t rowCount,
                    int32_t colCount);
  void DeleteRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount);
  void MoveRange(const TXlsCellRange& area, int32_t newRow, int32_t newCol, const TSheetInfo* sheetInfo);
  // The ranges follow a structural edit of their sheet as area references do: they move, grow or are
  // cut with the cells; one whose cells all go (or that a moved range lands on) is removed.
  void Arrange(const TStructuralEdit& edit);

  // MERGEDCELLS records of at most 513 ranges: all ranges for a null range, else those inside it. A
  // bound past row 65536 or column 256 raises TXlsAdapterError::TooManyRows or
  // TXlsAdapterError::TooManyColumns.
  void SaveToStream(IRecordWriter& stream, const TXlsCellRange& range) const;
  int64_t TotalSize(const TXlsCellRange& range) const;

  TRangeValuesList Ranges;

 private:
  void EnsureTree() const;
  void Changed();
  TMergedCell* Cell(int32_t index) const;
  // Ranges meeting (or inside) the block, in the tree's visiting order.
  std::vector<TMergedCell*> Search(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool insideOnly) const;
  void WriteRecords(IRecordWriter& stream, const std::vector<const TExcelRange*>& ranges) const;

  mutable TQuadTree<TMergedCell> tree_;
  mutable bool treeStale_ = true;
  // While a file loads: the ranges read so far, for the overlap rule (made on the first record).
  std::unique_ptr<TDisjointRanges> loaded_;
};

}  // namespace workbook
