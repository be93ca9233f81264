// The spine of a BIFF8 chart: chart records that keep their body and own the list of the records
// between the BEGIN and END after them, the record lists of a chart, and the chart's cache of its AI
// and SERIES records, which the lists keep in step as records come and go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/calc_value.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TChartRecordList;
class TChartCache;
class TChartAIRecord;
class TChartSeriesRecord;
class TParsedTokenList;
class IFormulaWorkbook;
struct TStructuralEdit;
struct TDeletedRanges;

// A chart record: id, body and CONTINUE chain, and the records of its BEGIN … END block.
class TChartBaseRecord : public TxBaseRecord {
 public:
  TChartBaseRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
      : TxBaseRecord(id, std::move(data), std::move(chain)) {}
  TChartBaseRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {}
  explicit TChartBaseRecord(int32_t id) : TxBaseRecord(id, {}) {}
  ~TChartBaseRecord() override;

  // A record with children refuses (TCoreError::InternalError): its copy belongs to CreateFromData.
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext* context) const override;
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override;
  int64_t TotalSizeNoHeaders() const override;
  // A copy of this record and its whole block into the chart of cache.
  virtual TRecordPtr<TBaseRecord> CreateFromData(TChartCache& cache, TRecordCopyContext* context) const;

  // The record takes the list over.
  void SetChildren(std::unique_ptr<TChartRecordList> list);
  TChartRecordList* Children() const { return ChildRecords.get(); }

  std::unique_ptr<TChartRecordList> ChildRecords;
};

// A chart record without a typed class, and the base of the typed ones.
class TxChartBaseRecord : public TChartBaseRecord {
 public:
  using TChartBaseRecord::TChartBaseRecord;
  static TRecordPtr<TxChartBaseRecord> CreateWithData(int32_t id, std::vector<uint8_t> data) {
    return MakeRecord<TxChartBaseRecord>(id, std::move(data));
  }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TxChartBaseRecord>(id_, Data);
  }
};

// References to records that belong to the record lists; the cache owns none of them.
template <class T>
class TChartRecordRefs {
 public:
  void Add(T* record) { items_.push_back(record); }
  // Nothing happens for a record that is not listed.
  void Remove(const T* record) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == record) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void RemoveAt(size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // An index outside the list is TCoreError::ParameterOutOfRange.
  T* GetItem(int32_t index) const;
  const std::vector<T*>& Items() const { return items_; }

 private:
  std::vector<T*> items_;
};

using TChartAIRecordCache = TChartRecordRefs<TChartAIRecord>;
using TChartSeriesRecordCache = TChartRecordRefs<TChartSeriesRecord>;

class TBaseChartCache {
 public:
  virtual ~TBaseChartCache() = default;
};

// The AI and SERIES records of one chart, in the order they were added.
class TChartCache : public TBaseChartCache {
 public:
  TChartAIRecordCache AI;
  TChartSeriesRecordCache Series;
  // The editing operations of the AI records, run on every one of them; true when one changed.
  bool EditFormulas(const std::function<bool(TChartAIRecord&)>& op);
  bool ArrangeInsertRange(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook* workbook);
  bool ArrangeMoveRange(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook* workbook);
  bool ArrangeCopyRowsAndCols(int32_t rowOffset, int32_t colOffset);
  bool ArrangeSheetChange(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook* workbook);
  bool RenameTable(const std::u16string& oldName, const std::u16string& newName);
  bool HasExternRefs() const;
  bool MarkUsedNames(TDeletedRanges& ranges);
  void ClearFormulaBounds() {}
  // Moves each auxiliary series (trendlines, error bars) from the series cache into its parent's list
  // of auxiliary series; walks from the last series to the first.
  void LinkAuxiliarySeries();
};

// A record list of a chart: the top-level list, which owns the chart's cache, or the child list of a
// record, which shares it.
class TChartRecordList {
 public:
  // A top-level list with a new, empty cache.
  TChartRecordList();
  // A list that shares cache.
  explicit TChartRecordList(TChartCache* cache) : cache_(cache) {}
  static std::unique_ptr<TChartRecordList> Create() { return std::make_unique<TChartRecordList>(); }
  static std::unique_ptr<TChartRecordList> CreateWithCache(TChartCache* cache) {
    return std::make_unique<TChartRecordList>(cache);
  }
  ~TChartRecordList();
  TChartRecordList(const TChartRecordList&) = delete;
  TChartRecordList& operator=(const TChartRecordList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  // An index outside the list is TCoreError::ParameterOutOfRange.
  TBaseRecord* GetItem(int32_t index) const;
  TBaseRecord* Last() const { return records_.empty() ? nullptr : records_.back().get(); }
  void Add(TRecordPtr<TBaseRecord> record);
  void Insert(int32_t index, TRecordPtr<TBaseRecord> record);
  // Takes the record out of the caches and frees it.
  void Delete(int32_t index);
  void Clear();
  // Appends copies of the records of source, which must be another list (else TCoreError::InternalError).
  void CopyFrom(const TChartRecordList& source, TRecordCopyContext* context);
  std::unique_ptr<TChartRecordList> NewList(TChartCache* cache) const { return CreateWithCache(cache); }

  TChartCache& Cache() const { return *cache_; }
  bool OwnsCache() const { return ownedCache_ != nullptr; }
  bool Sorted() const { return sorted_; }
  int64_t TotalSize() const;
  int64_t TotalSizeNoHeaders() const;
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const;

  // What the list's additions and removals do to the cache; a removed record's block leaves it too.
  void OnAddRecord(TBaseRecord* record, int32_t index);
  void OnDeleteRecord(TBaseRecord* record, int32_t index);

  const std::vector<TRecordPtr<TBaseRecord>>& Records() const { return records_; }

 private:
  TRecordPtr<TBaseRecord> CopyRecord(const TBaseRecord& record, TRecordCopyContext* context) const;

  std::unique_ptr<TChartCache> ownedCache_;
  TChartCache* cache_ = nullptr;
  std::vector<TRecordPtr<TBaseRecord>> records_;
  bool sorted_ = true;
};

// What a chart link resolves to: the values of a range or an array (Array), or one value such as a
// literal text (Cells). At most one part is filled.
struct TFormulaOrCellArray {
  TFormulaValueArray2 Array;
  std::vector<TCellValue> Cells;
  static TFormulaOrCellArray FromCellArray(std::vector<TCellValue> cells) {
    TFormulaOrCellArray result;
    result.Cells = std::move(cells);
    return result;
  }
  void Clear() {
    Array.clear();
    Cells.clear();
  }
};

// The values a link formula reads, given the formula's text without "=": the chart's owner resolves
// the references against its cells.
using TChartFormulaReader = std::function<TFormulaValueArray2(const std::u16string& formulaText)>;

// A link formula from its text (with or without "="), references without a sheet name read as the
// 1-based sheet's; the parser's error for a text that is no formula.
std::unique_ptr<TParsedTokenList> ParseChartLinkFormula(IFormulaWorkbook* workbook, int32_t sheet,
                                                        const std::u16string& text);

// An AI record (the link of a series' title, values, categories or bubble sizes, or of a text): kept
// parsed, its formula as tokens; the body stays empty.
class TChartAIRecord : public TChartBaseRecord {
 public:
  static constexpr size_t FixedSize = 8;
  explicit TChartAIRecord(int32_t id = ChartIds::AI);
  ~TChartAIRecord() override;
  static TRecordPtr<TChartAIRecord> CreateEmpty(int32_t id) { return MakeRecord<TChartAIRecord>(id); }

  // ---- Composing links. `sheet` is the 1-based sheet a formula text is read against (references
  // without a sheet name that sheet's cells).
  // A new AI of the link kind set to the text (SetText).
  static TRecordPtr<TChartAIRecord> CreateForText(IFormulaWorkbook* workbook, int32_t sheet, int32_t linkKind,
                                                  const std::u16string& text, TChartCache* cache,
                                                  int32_t numberFormat, bool numberFormatLinked);
  // The SERIESTEXT children go; an empty text leaves the link automatic, a text starting with "="
  // links the formula, any other text is a literal held by a new SERIESTEXT child (the child list,
  // when missing, shares cache). The number format is the given one, its flag set unless linked to
  // the source cells.
  void SetText(IFormulaWorkbook* workbook, int32_t sheet, const std::u16string& text, TChartCache* cache,
               int32_t numberFormat, bool numberFormatLinked);
  // The formula becomes the text's (with or without "="); a text that is no formula raises the
  // parser's error and keeps the old formula, as does one that cannot be stored as BIFF8
  // (TXlsAdapterError::ErrorInChartFormula).
  void SetFormulaText(IFormulaWorkbook* workbook, int32_t sheet, const std::u16string& text);
  // The body a save writes: the fixed fields and the formula bytes.
  std::vector<uint8_t> Body() const;
  // A literal link: the last SERIESTEXT child, else the last in siblings (a file keeps it beside the
  // AI); a formula link: "=" and the formula; otherwise empty.
  std::u16string GetText(IFormulaWorkbook* workbook, const TChartRecordList* siblings = nullptr) const;
  // What the link of referenceType resolves to: a literal its text (one cell value; nothing without
  // a SERIESTEXT), a formula what read gives for its text; otherwise nothing.
  TFormulaOrCellArray GetValues(int32_t referenceType, const TChartRecordList* siblings,
                                IFormulaWorkbook* workbook, const TChartFormulaReader& read) const;

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override;
  int64_t TotalSizeNoHeaders() const override;
  TRecordPtr<TBaseRecord> CreateFromData(TChartCache& cache, TRecordCopyContext* context) const override;

  // ---- Editing. Each operation changes the link formula (only when it has tokens) and answers whether
  // it did; the bytes saving writes follow the tokens. A token the operation cannot handle is
  // TXlsAdapterError::ErrorInChartFormula with the token's id. `sheet` is the 0-based sheet the chart
  // belongs to.
  // Any change of the tokens: op answers whether it changed them.
  bool EditFormula(const std::function<bool(TParsedTokenList&)>& op);
  // References follow rows and columns inserted or deleted, or a range moved (the edit says which).
  bool ArrangeInsertRange(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook* workbook);
  bool ArrangeMoveRange(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook* workbook);
  // The chart was copied rowOffset rows and colOffset columns away with the object holding it.
  bool ArrangeCopyRowsAndCols(int32_t rowOffset, int32_t colOffset);
  // The sheet fromSheet was copied to toSheet (0-based): references naming it alone name the copy.
  bool ArrangeSheetChange(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook* workbook);
  bool RenameTable(const std::u16string& oldName, const std::u16string& newName);
  // Whether the formula reaches into the EXTERNSHEET table (defined names aside).
  bool HasExternRefs() const;
  // The defined-name pass (flagging the names used, or renumbering them).
  bool MarkUsedNames(TDeletedRanges& ranges);
  // The model keeps no cached bounds of the references: every edit rewrites the tokens.
  void ClearFormulaBounds() {}
  // Writes FormulaBytes and FormulaLength anew from the tokens; false (bytes unchanged) when the
  // tokens cannot be written as BIFF8.
  bool StoreFormulaBytes();

  std::unique_ptr<TParsedTokenList> Formula;
  // The bytes of the parsed expression and its extra data as read (what saving writes back).
  std::vector<uint8_t> FormulaBytes;
  int32_t FormulaLength = 0;
  int32_t LinkKind = 0;
  int32_t ReferenceType = 0;
  int32_t NumberFormat = 0;
  int32_t Flags = 0;

  static constexpr int32_t LinkTitle = 0, LinkValues = 1, LinkCategories = 2, LinkBubbles = 3;
  static constexpr int32_t RefNone = 0, RefLiteral = 1, RefFormula = 2;
};

// A SERIES record with the list of its auxiliary series (references; the records belong to the
// chart's record lists).
class TChartSeriesRecord : public TxChartBaseRecord {
 public:
  using TxChartBaseRecord::TxChartBaseRecord;
  ~TChartSeriesRecord() override;

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TChartSeriesRecord>(id_, Data);
  }
  TRecordPtr<TBaseRecord> CreateFromData(TChartCache& cache, TRecordCopyContext* context) const override;

  // Appends a series and gives its 0-based position.
  int32_t AddAuxiliarySeries(TChartSeriesRecord* series);
  void RemoveAuxiliarySeries(const TChartSeriesRecord* series);
  // The 0-based parent series named by the last SERPARENT child, or -1.
  int32_t ParentSeriesIndex() const;
  const std::vector<TChartSeriesRecord*>& AuxiliarySeries() const { return auxiliary_; }
  TChartSeriesRecord* Parent() const { return parent_; }

  void SetCategoryType(uint16_t v) { SetField(0, v); }
  void SetValueType(uint16_t v) { SetField(2, v); }
  void SetCategoryCount(uint16_t v) { SetField(4, v); }
  void SetValueCount(uint16_t v) { SetField(6, v); }
  void SetBubbleType(uint16_t v) { SetField(8, v); }

  // Called when the record leaves its list: it leaves its parent's list, its auxiliary series lose
  // their parent.
  void Unlink();

 private:
  void SetField(size_t offset, uint16_t v);
  std::vector<TChartSeriesRecord*> auxiliary_;
  TChartSeriesRecord* parent_ = nullptr;
};

}  // namespace workbook
