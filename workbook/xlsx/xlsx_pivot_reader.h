// Pivot caches, pivot tables and timelines of an xlsx package, kept so that the model holds them (no
// pivot table is refreshed, no cache record read). A cache or pivot table definition keeps its root
// attributes and its children as XML text, except the cache's source and the pivot table's location,
// which are read into fields. A pivot table finds its cache by cache id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/xlsx/kept_parts.h"

namespace workbook {

class TOpenXmlReader;

// One child of a cache or pivot table definition, kept as its XML text.
class TXlsxPivotRecord {
 public:
  explicit TXlsxPivotRecord(std::u16string xml = {}) : Xml(std::move(xml)) {}
  virtual ~TXlsxPivotRecord() = default;
  std::u16string Xml;
};
class TXlsxPivotCacheRecord : public TXlsxPivotRecord {
 public:
  using TXlsxPivotRecord::TXlsxPivotRecord;
};
class TXlsxPivotTableRecord : public TXlsxPivotRecord {
 public:
  using TXlsxPivotRecord::TXlsxPivotRecord;
};

struct TWorksheetSource {
  TXlsCellRange Ref = TXlsCellRange::CreateNull();  // 0-based; unassigned without "ref"
  std::u16string Name;
  std::u16string Sheet;
};

struct TRangeSet {
  int32_t PageItems[4] = {-1, -1, -1, -1};
  std::unique_ptr<TWorksheetSource> WorksheetSource;
};

struct TConsolidation {
  std::u16string Pages;  // the outer XML of "pages"; empty without
  std::vector<std::unique_ptr<TRangeSet>> RangeSets;
  bool AutoPage = false;
};

// The cacheSource element.
class TCacheSourceRecord final : public TXlsxPivotCacheRecord {
 public:
  std::u16string SourceType;
  int64_t ConnectionId = -1;
  std::unique_ptr<TWorksheetSource> WorksheetSource;
  std::unique_ptr<TConsolidation> Consolidation;
  std::vector<std::u16string> FutureStorage;  // the other children's XML
};

// The location element of a pivot table.
class TXlsxPivotLocationRecord final : public TXlsxPivotTableRecord {
 public:
  TXlsCellRange Ref = TXlsCellRange::CreateNull();  // 0-based
  int32_t FirstHeaderRow = 0;
  int32_t FirstDataRow = 0;
  int32_t FirstDataCol = 0;
  int32_t RowPageCount = 0;
  int32_t ColPageCount = 0;
};

class TXlsxPivotCache {
 public:
  std::vector<TXlsxAttribute> Attributes;
  std::vector<std::unique_ptr<TXlsxPivotCacheRecord>> Records;
  // The worksheet source of the cache (a range of a sheet, a defined name or a table); nil for other
  // sources.
  TWorksheetSource* WorksheetSource() const;
  int64_t CacheId = -1;
  bool InUse = false;
  bool InPivotCaches = false;
  bool InTimelineCaches = false;
  int64_t GetCacheId() const { return CacheId; }
  // The definition part's root: attributes (invalid="true" first) and children.
  void ReadDefinition(TOpenXmlReader& reader);
};

class TXlsxPivotCacheList {
 public:
  // Appends a cache read from the definition a workbook's pivotCache entry names, flagged by the list
  // that named it, and files it under its cache id (a later cache with the same id wins).
  void AddRead(std::unique_ptr<TXlsxPivotCache> cache, int64_t cacheId, bool inTimelineList);
  // The cache read last with the id, or nil.
  TXlsxPivotCache* FindByCacheId(int64_t id) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TXlsxPivotCache& GetItem(int32_t i) const { return *items_.at(static_cast<size_t>(i)); }
  TXlsxPivotCache& GetItem(int32_t i) { return *items_.at(static_cast<size_t>(i)); }

 private:
  std::vector<std::unique_ptr<TXlsxPivotCache>> items_;
  std::map<int64_t, TXlsxPivotCache*> byId_;
};

class TXlsxPivotTable {
 public:
  std::vector<TXlsxAttribute> Attributes;
  std::vector<std::unique_ptr<TXlsxPivotTableRecord>> Records;
  TXlsxPivotCache* Cache = nullptr;  // not owned; nil when the cache id matched none
  int64_t GetCacheId() const { return Cache ? Cache->CacheId : -1; }
  // The location record, or nil.
  const TXlsxPivotLocationRecord* Location() const;
  TXlsxPivotLocationRecord* Location() {
    return const_cast<TXlsxPivotLocationRecord*>(std::as_const(*this).Location());
  }
  // The reader on pivotTableDefinition, left past it.
  void ReadDefinition(TOpenXmlReader& reader, const TXlsxPivotCacheList* caches);
};

struct TXlsxPivotTableList {
  std::vector<std::unique_ptr<TXlsxPivotTable>> Items;
  TXlsxPivotTable& AddNew() { return *Items.emplace_back(std::make_unique<TXlsxPivotTable>()); }
};

struct TTimeline {
  std::u16string Xml;  // the outer XML of the timeline part's root
};
using TTimelineList = std::vector<TTimeline>;

// The workbook's pivot caches: the main list (pivotCaches and the timeline caches of the 2010/11
// extension) and the two extension lists (nil when the workbook has none).
struct TXlsxWorkbookPivotCaches {
  TXlsxPivotCacheList Main;
  std::unique_ptr<TXlsxPivotCacheList> X14;
  std::unique_ptr<TXlsxPivotCacheList> X15;
};

// Reads the pivotCaches element and the pivot-cache extensions of the workbook part.
void ReadXlsxWorkbookPivotCaches(TOpenXmlReader& reader, TXlsxWorkbookPivotCaches& caches);

// The pivot tables of each pivot-table part related to the sheet part, in relationship order, linked
// to their caches. A pivot part that is missing or cannot be read is left out with an error-trace entry.
TXlsxPivotTableList ReadXlsxPivotTables(TOpenXmlReader& reader, const std::u16string& sheetPartName,
                                        const TXlsxPivotCacheList* caches);
// The timelines of the relationship ids (the sheet's timeline references), in reference order. A
// timeline part that is missing or cannot be read is left out with an error-trace entry.
TTimelineList ReadXlsxTimelines(TOpenXmlReader& reader, const std::u16string& sheetPartName,
                                const std::vector<std::u16string>& ids);

// The 0-based location of each pivot table related to the sheet part, in relationship order.
std::vector<TXlsCellRange> ReadXlsxPivotLocations(TOpenXmlReader& reader,
                                                  const std::u16string& sheetPartName);
// The sheet part a relationship id of the main part names; empty when none.
std::u16string XlsxSheetPartName(TOpenXmlReader& reader, const std::u16string& relationshipId);
// The root element, as XML, of the part a relationship of the source part names (slicers, slicer and
// timeline caches). A part the package lacks follows the reader's error actions (missing parts raise,
// else a trace entry); one that cannot be read is traced; both give an empty text.
std::u16string ReadXlsxRelatedPartRootXml(TOpenXmlReader& reader, const std::u16string& sourcePart,
                                          const std::u16string& relationshipId);

}  // namespace workbook
