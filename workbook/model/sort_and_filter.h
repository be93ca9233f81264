// What a sheet keeps of its sorting and filtering and of its custom views: the sort and filter records
// with the autofilter of the sheet, the custom views (USERSVIEWBEGIN … USERSVIEWEND blocks) found by
// GUID, the pivot-table records, the drawing objects of a sheet kept as records, and the autofilter of
// an xlsx table. They hold records rather than interpreting them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/core_types.h"
#include "workbook/model/page_breaks.h"
#include "workbook/model/sheet_parts.h"
#include "workbook/model/sheet_selection.h"
#include "workbook/xlsx/kept_xml.h"

namespace workbook {

using TMiscRecordList = std::vector<TRecordPtr<TxBaseRecord>>;

// Copies of every record of the list.
TMiscRecordList CopyRecordList(const TMiscRecordList& list);

// The autofilter of a sheet or of one custom view. An xlsx file's filter keeps the children of its
// autoFilter element (filterColumn, sortState, extLst, ...) as written, in document order, for a save
// that writes xlsx; the .xls records stand apart from them.
class TAutoFilter {
 public:
  static constexpr int32_t AutoFilterInfoId = Biff8Id::AutoFilterInfo;
  static constexpr int32_t AutoFilterId = Biff8Id::AutoFilter;
  static constexpr int32_t AutoFilter12Id = Biff8Id::AutoFilter12;

  // AUTOFILTERINFO and AUTOFILTER; false for other ids.
  bool LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain);
  std::unique_ptr<TAutoFilter> Clone() const;
  // The records a save writes, in order: AUTOFILTERINFO (when the count is above 0), the filter
  // records, the sort records.
  std::vector<int32_t> RecordOrder() const;
  // No filter: the records and the kept children go.
  void Clear();

  int32_t InfoCount = -1;
  TMiscRecordList FilterRecords;
  TMiscRecordList SortRecords;
  // The xlsx children of the filter; nil when it has none.
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// The sheet's SORT, SORTDATA, FILTERMODE and DROPDOWNOBJIDS records and its autofilter.
class TSortAndFilter {
 public:
  static constexpr int32_t SortId = Biff8Id::Sort;
  static constexpr int32_t SortDataId = Biff8Id::SortData;
  static constexpr int32_t FilterModeId = Biff8Id::FilterMode;
  static constexpr int32_t DropDownObjIdsId = Biff8Id::DropDownObjIds;

  TSortAndFilter() : AutoFilter(std::make_unique<TAutoFilter>()) {}
  // The kind of a SORTDATA record (bits 3..5 of the word at offset 12): 0 the sheet's sort, 1 a
  // table's, 2 the autofilter's, 3 a query table's; -1 for data too short to say.
  static int32_t SortDataKind(const std::vector<uint8_t>& data);
  // SORT, FILTERMODE, DROPDOWNOBJIDS, AUTOFILTERINFO, AUTOFILTER and SORTDATA of kind 0 and 2 (the
  // second autofilter sort is dropped); false for other records, which stay with the caller.
  bool LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain);
  std::unique_ptr<TSortAndFilter> Clone() const;
  // The ids a save writes, in order (FILTERMODE never for a macro sheet).
  std::vector<int32_t> RecordOrder(bool macroSheet) const;
  void EnsureDefaults() {}

  TRecordPtr<TxBaseRecord> Sort;
  TRecordPtr<TxBaseRecord> SortData;
  bool FilterMode = false;
  TRecordPtr<TxBaseRecord> DropDownObjIds;
  std::unique_ptr<TAutoFilter> AutoFilter;
};

// One custom view: its USERSVIEWBEGIN record with the records of the view.
class TCustomView {
 public:
  static constexpr int32_t UserSViewBeginId = Biff8Id::UserSViewBegin;
  static constexpr int32_t UserSViewEndId = Biff8Id::UserSViewEnd;
  static constexpr int32_t HPageBreaksId = Biff8Id::HorizontalPageBreaks;
  static constexpr int32_t VPageBreaksId = Biff8Id::VerticalPageBreaks;

  // A USERSVIEWBEGIN shorter than its GUID is TXlsAdapterError::ErrorReadingRecords.
  explicit TCustomView(std::vector<uint8_t> beginData);
  std::unique_ptr<TCustomView> Clone() const;
  TGuid Guid() const;
  // The records of the view's block: selection, page breaks, page setup, autofilter; false for
  // others (they belong to the sheet).
  bool LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain);

  std::vector<uint8_t> BeginRecord;
  // The view's own selection and manual page breaks, read like the sheet's.
  TSheetSelection Selection;
  THPageBreakList HPageBreaks;
  TVPageBreakList VPageBreaks;
  TPageSetup PageSetup;
  TAutoFilter AutoFilter;
};

struct TGuidHash {
  size_t operator()(const TGuid& g) const;
};

class TCustomViewList {
 public:
  // A new view at the end; a later view with the same GUID is the one found by it.
  TCustomView& AddView(std::vector<uint8_t> beginData);
  bool TryGetView(const TGuid& guid, TCustomView*& view) const;
  std::unique_ptr<TCustomViewList> Clone() const;
  int32_t Count() const { return static_cast<int32_t>(Views.size()); }

  std::vector<std::unique_ptr<TCustomView>> Views;

 private:
  std::unordered_map<TGuid, TCustomView*, TGuidHash> byGuid_;
};

// The pivot-table records of a sheet, in order.
class TPivotViewList {
 public:
  static constexpr int32_t SxViewId = Biff8Id::SxView;
  int32_t CountPivotTables() const;
  TMiscRecordList Records;
};

// The autofilter of an xlsx table: its range and the elements it is made of. The filter columns and
// the sort state stand for elements whose contents are not kept.
struct TXlsxFilterColumn {};
struct TXlsxSortState {};

class TXlsxAutoFilter {
 public:
  // Moved by the offsets; as many empty filter columns; an empty sort state when the source has one.
  std::unique_ptr<TXlsxAutoFilter> CloneOffset(int32_t rowOffset, int32_t colOffset) const;

  bool HasRange = false;
  TXlsCellRange Range;
  std::vector<TXlsxFilterColumn> FilterColumns;
  std::unique_ptr<TXlsxSortState> SortState;
  std::vector<std::u16string> ExtraElements;
};

}  // namespace workbook
