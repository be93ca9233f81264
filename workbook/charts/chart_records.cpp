/*
 * Keeps a chart's records as a tree of owning lists and, beside it, one flat cache of pointers to
 * the AI and SERIES records in that tree. The top-level list owns the cache and child lists point
 * to the same one, so adding or deleting through a list also updates the cache. Formula edits
 * start at the cache, visit its AI records and pass through EditFormula, which encodes changed
 * tokens back into the bytes that are saved. Copies go down the tree through CreateFromData and
 * register in the destination's cache. LinkAuxiliarySeries needs the series and their blocks in
 * place before it runs; Unlink undoes those links when a record is deleted.
 */
#include "workbook/charts/chart_records.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// ---- TChartBaseRecord

TChartBaseRecord::~TChartBaseRecord() = default;

TRecordPtr<TBaseRecord> TChartBaseRecord::CopyTo(TRecordCopyContext* context) const {
  // The plain copy has no destination cache to register nested records in, so a record with a
  // block is refused instead of being copied without it.
  if (ChildRecords) RaiseCoreError(TCoreError::InternalError);
  return TxBaseRecord::CopyTo(context);
}

// The block follows its owner directly, depth first, which turns the tree back into the flat
// record order of the stream.
void TChartBaseRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const {
  TxBaseRecord::SaveToStream(writer, context);
  if (ChildRecords) ChildRecords->SaveToStream(writer, context);
}

// Must count the same records that SaveToStream writes, block included; change the two together.
int64_t TChartBaseRecord::TotalSize() const {
  return TxBaseRecord::TotalSize() + (ChildRecords ? ChildRecords->TotalSize() : 0);
}

int64_t TChartBaseRecord::TotalSizeNoHeaders() const {
  return TxBaseRecord::TotalSizeNoHeaders() + (ChildRecords ? ChildRecords->TotalSizeNoHeaders() : 0);
}

TRecordPtr<TBaseRecord> TChartBaseRecord::CreateFromData(TChartCache& cache,
                                                         TRecordCopyContext* context) const {
  // Calls the base version by name because this class's own CopyTo refuses a record that has
  // children.
  TRecordPtr<TBaseRecord> copy = TxBaseRecord::CopyTo(context);
  if (ChildRecords) {
    auto* chart = static_cast<TChartBaseRecord*>(copy.get());
    // The new list shares the destination's cache, so nested AI and SERIES copies register there
    // while the list is being filled, before the copied owner itself is registered.
    std::unique_ptr<TChartRecordList> list = ChildRecords->NewList(&cache);
    list->CopyFrom(*ChildRecords, context);
    chart->SetChildren(std::move(list));
  }
  return copy;
}

// A list already held is freed without its records leaving the cache. If it holds AI or SERIES
// records, clear it first, or the cache keeps pointers to freed records.
void TChartBaseRecord::SetChildren(std::unique_ptr<TChartRecordList> list) { ChildRecords = std::move(list); }

// ---- caches

template <class T>
T* TChartRecordRefs<T>::GetItem(int32_t index) const {
  // On an empty list each index fails, and the error reports the range 0 to -1.
  if (index < 0 || index >= Count())
    RaiseCoreError(TCoreError::ParameterOutOfRange, {u"index", index, 0, Count() - 1});
  return items_[static_cast<size_t>(index)];
}
// GetItem is defined in this source file, so other files can link it for just the types
// instantiated here; a cache of another record type needs its own line.
template class TChartRecordRefs<TChartAIRecord>;
template class TChartRecordRefs<TChartSeriesRecord>;

// Reads each parent from the series' child records, so the blocks must be loaded first. With three
// series where the last names parent 0, that one joins series 0's auxiliary list and the cache
// keeps two. A series without a parent inside the cache's range stays where it is.
void TChartCache::LinkAuxiliarySeries() {
  // Going backwards, RemoveAt shifts just the entries already visited, so no series is skipped.
  for (int32_t i = Series.Count() - 1; i >= 0; --i) {
    TChartSeriesRecord* series = Series.Items()[static_cast<size_t>(i)];
    const int32_t p = series->ParentSeriesIndex();
    if (p >= 0 && p < Series.Count()) {
      Series.Items()[static_cast<size_t>(p)]->AddAuxiliarySeries(series);
      Series.RemoveAt(static_cast<size_t>(i));
    }
  }
}

// ---- TChartRecordList

TChartRecordList::TChartRecordList()
    : ownedCache_(std::make_unique<TChartCache>()), cache_(ownedCache_.get()) {
  records_.reserve(4);
}

TChartRecordList::~TChartRecordList() {
  // The cache goes first; records and child lists never touch it while they are freed.
  ownedCache_.reset();
  cache_ = nullptr;
  // Free from the last record to the first without recursion through the caches.
  while (!records_.empty()) records_.pop_back();
}

TBaseRecord* TChartRecordList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseCoreError(TCoreError::ParameterOutOfRange, {u"index", index, 0, Count() - 1});
  return records_[static_cast<size_t>(index)].get();
}

// Registers the record alone, not its block: nested records must already be in the cache through a
// child list that shares it.
void TChartRecordList::Add(TRecordPtr<TBaseRecord> record) {
  records_.push_back(std::move(record));
  sorted_ = false;
  OnAddRecord(records_.back().get(), Count() - 1);
}

void TChartRecordList::Insert(int32_t index, TRecordPtr<TBaseRecord> record) {
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count())
    RaiseCoreError(TCoreError::ParameterOutOfRange, {u"index", index, 0, Count()});
  // Taken before the move, which leaves the owning pointer empty.
  TBaseRecord* r = record.get();
  records_.insert(records_.begin() + index, std::move(record));
  OnAddRecord(r, index);
}

void TChartRecordList::Delete(int32_t index) {
  TBaseRecord* r = GetItem(index);
  // Has to come before the erase: the erase frees the record, and the cache and series links are
  // found through it.
  OnDeleteRecord(r, index);
  records_.erase(records_.begin() + index);
}

void TChartRecordList::Clear() {
  // All records are still alive during this pass, so Unlink can safely reach parents and auxiliary
  // series in the same list; they are freed together afterwards.
  for (int32_t i = Count() - 1; i >= 0; --i) OnDeleteRecord(records_[static_cast<size_t>(i)].get(), i);
  records_.clear();
}

TRecordPtr<TBaseRecord> TChartRecordList::CopyRecord(const TBaseRecord& record,
                                                     TRecordCopyContext* context) const {
  // CreateFromData is virtual, so AI and SERIES records get their own copying rules here; other
  // records have no block and use the plain copy.
  if (auto* chart = dynamic_cast<const TChartBaseRecord*>(&record))
    return chart->CreateFromData(*cache_, context);
  return record.CopyTo(context);
}

void TChartRecordList::CopyFrom(const TChartRecordList& source, TRecordCopyContext* context) {
  // Copying a list into itself would never end, since the source would grow by one with each
  // record appended.
  if (&source == this) RaiseCoreError(TCoreError::InternalError);
  records_.reserve(records_.size() + source.records_.size());
  for (size_t i = 0; i < source.records_.size(); ++i) {
    records_.push_back(CopyRecord(*source.records_[i], context));
    OnAddRecord(records_.back().get(), static_cast<int32_t>(i));
  }
}

int64_t TChartRecordList::TotalSize() const {
  int64_t total = 0;
  for (const auto& r : records_) total += r->TotalSize();
  return total;
}

int64_t TChartRecordList::TotalSizeNoHeaders() const {
  int64_t total = 0;
  for (const auto& r : records_) total += r->TotalSizeNoHeaders();
  return total;
}

void TChartRecordList::SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const {
  for (const auto& r : records_) r->SaveToStream(writer, context);
}

// The position is ignored: a record inserted at the front of a list still goes to the end of the
// cache.
void TChartRecordList::OnAddRecord(TBaseRecord* record, int32_t) {
  if (!cache_) return;
  if (auto* ai = dynamic_cast<TChartAIRecord*>(record))
    cache_->AI.Add(ai);
  else if (auto* series = dynamic_cast<TChartSeriesRecord*>(record))
    cache_->Series.Add(series);
}

void TChartRecordList::OnDeleteRecord(TBaseRecord* record, int32_t) {
  if (!cache_) return;
  if (auto* ai = dynamic_cast<TChartAIRecord*>(record)) {
    cache_->AI.Remove(ai);
    return;
  }
  if (auto* series = dynamic_cast<TChartSeriesRecord*>(record)) {
    cache_->Series.Remove(series);
    // Parent and auxiliary links are raw pointers, so they are cut here before the record is freed
    // and they dangle.
    series->Unlink();
  }
  // The records of the block leave the caches too; the walk is iterative, however deep the blocks.
  auto* chart = dynamic_cast<TChartBaseRecord*>(record);
  if (!chart || !chart->ChildRecords) return;
  // Holds the child lists still to be visited. Nested lists share this cache, so each record found
  // is removed from the same place.
  std::vector<TChartRecordList*> pending{chart->ChildRecords.get()};
  while (!pending.empty()) {
    TChartRecordList* list = pending.back();
    pending.pop_back();
    for (const auto& child : list->records_) {
      if (auto* ai = dynamic_cast<TChartAIRecord*>(child.get())) {
        cache_->AI.Remove(ai);
        continue;
      }
      if (auto* s = dynamic_cast<TChartSeriesRecord*>(child.get())) {
        cache_->Series.Remove(s);
        s->Unlink();
      }
      if (auto* c = dynamic_cast<TChartBaseRecord*>(child.get()); c && c->ChildRecords)
        pending.push_back(c->ChildRecords.get());
    }
  }
}

// ---- TChartAIRecord

TChartAIRecord::TChartAIRecord(int32_t id) : TChartBaseRecord(id) {}
TChartAIRecord::~TChartAIRecord() = default;

// Copies the parsed fields and clones the tokens, so editing one link leaves the other alone.
// Children are not copied here; CreateFromData adds them.
TRecordPtr<TBaseRecord> TChartAIRecord::NewInstanceCopy() const {
  auto copy = MakeRecord<TChartAIRecord>(id_);
  copy->FormulaBytes = FormulaBytes;
  copy->FormulaLength = FormulaLength;
  copy->LinkKind = LinkKind;
  copy->ReferenceType = ReferenceType;
  copy->NumberFormat = NumberFormat;
  copy->Flags = Flags;
  if (Formula) copy->Formula = Formula->Clone(false, nullptr);
  return copy;
}

// Replaces the base version because the link lives in parsed fields, not in the record's raw body;
// the header length comes from the composed body.
void TChartAIRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const {
  const std::vector<uint8_t> body = Body();
  writer.WriteHeader(id_, static_cast<int32_t>(body.size()));
  writer.WriteBytes(body.data(), body.size());
  if (ChildRecords) ChildRecords->SaveToStream(writer, context);
}

// Computes the size without building the body, so it has to agree with Body: 7 formula bytes give
// 15 bytes plus the header.
int64_t TChartAIRecord::TotalSize() const {
  return TRecordHeader::ByteSize + static_cast<int64_t>(FixedSize + FormulaBytes.size()) +
         (ChildRecords ? ChildRecords->TotalSize() : 0);
}

int64_t TChartAIRecord::TotalSizeNoHeaders() const {
  return static_cast<int64_t>(FixedSize + FormulaBytes.size()) +
         (ChildRecords ? ChildRecords->TotalSizeNoHeaders() : 0);
}

TRecordPtr<TBaseRecord> TChartAIRecord::CreateFromData(TChartCache& cache,
                                                       TRecordCopyContext* context) const {
  // NewInstanceCopy gives the copy its own token list; the block follows as for every chart record.
  TRecordPtr<TBaseRecord> copy = TChartBaseRecord::CreateFromData(cache, context);
  // Within one workbook, or without a context, the function tokens and the number format index
  // remain valid as copied.
  if (!context || context->SameWorkbook()) return copy;
  auto* ai = static_cast<TChartAIRecord*>(copy.get());
  // Into another workbook: function tokens from its cache, the number format found or added there.
  if (Formula && context->TargetFunctionCache())
    ai->Formula = Formula->Clone(true, context->TargetFunctionCache());
  // A number format index has meaning just inside its own workbook, so it is translated for the
  // target.
  ai->NumberFormat = context->FindOrAddFormat(NumberFormat);
  return copy;
}

// Encodes into a local result first, so a failure leaves both fields as they were. Extra data is
// appended after the tokens but not counted: 7 token bytes and 10 extra bytes give a FormulaLength
// of 7 and 17 FormulaBytes.
bool TChartAIRecord::StoreFormulaBytes() {
  if (!Formula) return false;
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  if (!EncodeBiff8Formula(*Formula, out, failed)) return false;
  // Read before the move below empties the token vector.
  FormulaLength = static_cast<int32_t>(out.Tokens.size());
  FormulaBytes = std::move(out.Tokens);
  FormulaBytes.insert(FormulaBytes.end(), out.Extra.begin(), out.Extra.end());
  return true;
}

// The shared path for the edits below: a missing or empty formula answers false without calling
// op, and a token failure becomes a chart formula error carrying the token's id.
bool TChartAIRecord::EditFormula(const std::function<bool(TParsedTokenList&)>& op) {
  if (!Formula || Formula->Count() == 0) return false;
  bool changed = false;
  try {
    changed = op(*Formula);
  } catch (const TTokenFailure& failure) {
    RaiseXlsAdapterError(TXlsAdapterError::ErrorInChartFormula, {failure.TokenId});
  }
  // An unchanged formula keeps the bytes it was read with, rather than being encoded again.
  if (changed) StoreFormulaBytes();
  return changed;
}

bool TChartAIRecord::ArrangeInsertRange(const TStructuralEdit& edit, int32_t sheet,
                                        IFormulaWorkbook* workbook) {
  return EditFormula(
      [&](TParsedTokenList& t) { return ArrangeTokens(t, edit, TFormulaPlace{sheet}, workbook); });
}

bool TChartAIRecord::ArrangeMoveRange(const TStructuralEdit& edit, int32_t sheet,
                                      IFormulaWorkbook* workbook) {
  // The edit itself says whether it is a move, so both operations share one path.
  return ArrangeInsertRange(edit, sheet, workbook);
}

bool TChartAIRecord::ArrangeCopyRowsAndCols(int32_t rowOffset, int32_t colOffset) {
  // With a zero offset nothing can shift, so the encoding is skipped. For other offsets a
  // non-empty formula counts as changed, even if no reference in it moved.
  if (rowOffset == 0 && colOffset == 0) return false;
  return EditFormula([&](TParsedTokenList& t) {
    ArrangeCopiedTokens(t, rowOffset, colOffset);
    return true;
  });
}

bool TChartAIRecord::ArrangeSheetChange(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook* workbook) {
  return EditFormula(
      [&](TParsedTokenList& t) { return ArrangeCopiedSheetTokens(t, fromSheet, toSheet, workbook); });
}

bool TChartAIRecord::RenameTable(const std::u16string& oldName, const std::u16string& newName) {
  return EditFormula([&](TParsedTokenList& t) {
    // The token list's rename gives no answer, so a copy taken beforehand is compared with the
    // result to detect a change.
    std::unique_ptr<TParsedTokenList> before = t.Clone(false, nullptr);
    t.RenameTable(oldName, newName);
    return !before->SameTokens(&t);
  });
}

bool TChartAIRecord::HasExternRefs() const {
  return Formula && Formula->Count() > 0 && UsesExternSheets(*Formula, false);
}

bool TChartAIRecord::MarkUsedNames(TDeletedRanges& ranges) {
  return EditFormula([&](TParsedTokenList& t) {
    TTokenManipulator::FlagUsedNames(t, ranges);
    // The flagging pass leaves the tokens alone and answers false, so bytes are rewritten just
    // when names are renumbered.
    return ranges.Renumbering;
  });
}

// Calls op on each AI even after one has changed, with no early exit. Since it iterates the
// cache's own vector, op must not add or remove AI records.
bool TChartCache::EditFormulas(const std::function<bool(TChartAIRecord&)>& op) {
  bool changed = false;
  for (TChartAIRecord* ai : AI.Items())
    if (ai && op(*ai)) changed = true;
  return changed;
}

bool TChartCache::ArrangeInsertRange(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook* workbook) {
  return EditFormulas([&](TChartAIRecord& ai) { return ai.ArrangeInsertRange(edit, sheet, workbook); });
}

bool TChartCache::ArrangeMoveRange(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook* workbook) {
  return EditFormulas([&](TChartAIRecord& ai) { return ai.ArrangeMoveRange(edit, sheet, workbook); });
}

bool TChartCache::ArrangeCopyRowsAndCols(int32_t rowOffset, int32_t colOffset) {
  return EditFormulas([&](TChartAIRecord& ai) { return ai.ArrangeCopyRowsAndCols(rowOffset, colOffset); });
}

bool TChartCache::ArrangeSheetChange(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook* workbook) {
  return EditFormulas(
      [&](TChartAIRecord& ai) { return ai.ArrangeSheetChange(fromSheet, toSheet, workbook); });
}

bool TChartCache::RenameTable(const std::u16string& oldName, const std::u16string& newName) {
  return EditFormulas([&](TChartAIRecord& ai) { return ai.RenameTable(oldName, newName); });
}

bool TChartCache::HasExternRefs() const {
  for (const TChartAIRecord* ai : AI.Items())
    if (ai && ai->HasExternRefs()) return true;
  return false;
}

bool TChartCache::MarkUsedNames(TDeletedRanges& ranges) {
  return EditFormulas([&](TChartAIRecord& ai) { return ai.MarkUsedNames(ranges); });
}

// ---- TChartSeriesRecord

TChartSeriesRecord::~TChartSeriesRecord() = default;

// The copy starts without series links, because the source's pointers lead to records of the
// source chart. Auxiliary copies sit in the destination's series cache until LinkAuxiliarySeries
// runs there.
TRecordPtr<TBaseRecord> TChartSeriesRecord::CreateFromData(TChartCache& cache,
                                                           TRecordCopyContext* context) const {
  TRecordPtr<TBaseRecord> copy = TChartBaseRecord::CreateFromData(cache, context);
  auto* s = static_cast<TChartSeriesRecord*>(copy.get());
  s->auxiliary_.clear();
  s->parent_ = nullptr;
  return copy;
}

int32_t TChartSeriesRecord::AddAuxiliarySeries(TChartSeriesRecord* series) {
  // A series has at most one parent, so it leaves the old one first. Adding it again to the same
  // parent moves it to the end instead of listing it twice.
  if (series->parent_) series->parent_->RemoveAuxiliarySeries(series);
  auxiliary_.push_back(series);
  series->parent_ = this;
  return static_cast<int32_t>(auxiliary_.size()) - 1;
}

// Leaves the series' own parent pointer untouched; AddAuxiliarySeries and Unlink set it
// themselves. A series that is not listed changes nothing.
void TChartSeriesRecord::RemoveAuxiliarySeries(const TChartSeriesRecord* series) {
  for (size_t i = 0; i < auxiliary_.size(); ++i)
    if (auxiliary_[i] == series) {
      auxiliary_.erase(auxiliary_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Cuts the links in both directions, so neither the parent nor the auxiliary series keep a pointer
// to this record.
void TChartSeriesRecord::Unlink() {
  if (parent_) parent_->RemoveAuxiliarySeries(this);
  parent_ = nullptr;
  for (TChartSeriesRecord* aux : auxiliary_) aux->parent_ = nullptr;
  auxiliary_.clear();
}

int32_t TChartSeriesRecord::ParentSeriesIndex() const {
  if (!ChildRecords) return -1;
  const auto& records = ChildRecords->Records();
  // Searches from the end so that the last matching child wins; the decrement inside the test
  // keeps the unsigned index from wrapping.
  for (size_t i = records.size(); i-- > 0;) {
    if (records[i]->Id() != ChartIds::SerParent) continue;
    auto* x = dynamic_cast<const TxBaseRecord*>(records[i].get());
    if (!x) continue;
    // The stored number is 1-based: bytes 02 00 read as 2 and give index 1, while a stored 0 gives
    // -1, the same as no parent.
    return static_cast<int32_t>(rtl::ReadLEOr<uint16_t>(x->Data, 0)) - 1;
  }
  return -1;
}

void TChartSeriesRecord::SetField(size_t offset, uint16_t v) {
  // Grows a short body with zeros and never shrinks it: offset 8 on an 8-byte body makes it 10
  // bytes, while a longer body keeps its tail.
  if (Data.size() < offset + 2) Data.resize(offset + 2, 0);
  rtl::StoreLE<uint16_t>(Data.data() + offset, v);
}

}  // namespace workbook
