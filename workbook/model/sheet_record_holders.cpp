/*
 * Copies, measures and writes three groups of sheet records without looking into their bodies. The
 * classes lean on the same few list helpers, which step over null entries when sizing and saving.
 * Each size has to count exactly the records that the matching save writes, so a change to one
 * must be made in the other as well.
 */
#include "workbook/model/sheet_record_holders.h"

#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

namespace {

// The downcast relies on a record's copy having the class of its source, as TKeptSheetRecord
// ensures. Ownership passes from one pointer type to the other through release().
TRecordPtr<TxBaseRecord> CopyWithChain(const TRecordPtr<TxBaseRecord>& record) {
  if (!record) return nullptr;
  TRecordPtr<TBaseRecord> copy = record->CopyTo(nullptr);
  return TRecordPtr<TxBaseRecord>(static_cast<TxBaseRecord*>(copy.release()));
}

// A null entry is copied as null, so positions in the copy match the source.
TMiscRecordList CopyWithChains(const TMiscRecordList& list) {
  TMiscRecordList out;
  out.reserve(list.size());
  for (const auto& r : list) out.push_back(CopyWithChain(r));
  return out;
}

void Save(const TMiscRecordList& list, IRecordWriter& writer) {
  for (const auto& r : list)
    if (r) r->SaveToStream(writer, nullptr);
}

int64_t SizeOf(const TMiscRecordList& list) {
  int64_t size = 0;
  for (const auto& r : list)
    if (r) size += r->TotalSize();
  return size;
}

}  // namespace

std::unique_ptr<TScenarios> TScenarios::Clone() const {
  auto copy = std::make_unique<TScenarios>();
  copy->ScenarioManager = CopyWithChain(ScenarioManager);
  copy->ScenarioRecords = CopyWithChains(ScenarioRecords);
  return copy;
}

void TScenarios::SaveToStream(IRecordWriter& writer) const {
  if (ScenarioManager) ScenarioManager->SaveToStream(writer, nullptr);
  Save(ScenarioRecords, writer);
}

int64_t TScenarios::TotalSize() const {
  return (ScenarioManager ? ScenarioManager->TotalSize() : 0) + SizeOf(ScenarioRecords);
}

// Only the id is looked at, so a yes for SORTDATA does not tell which kind it is.
bool TQueryTableList::IsQueryTableId(int32_t id) {
  switch (id) {
    case Biff8Id::SxString:
    case Biff8Id::DbQuery:
    case Biff8Id::Qsi:
    case Biff8Id::QsiSxTag:
    case Biff8Id::DbQueryExt:
    case Biff8Id::ExtString:
    case Biff8Id::TxtQuery:
    case Biff8Id::Qsir:
    case Biff8Id::Qsif:
    case Biff8Id::OleDbConn:
    case Biff8Id::SxAddl:
    case Biff8Id::SortData:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<TQueryTableList> TQueryTableList::Clone() const {
  auto copy = std::make_unique<TQueryTableList>();
  copy->Records = CopyWithChains(Records);
  return copy;
}

void TQueryTableList::SaveToStream(IRecordWriter& writer) const { Save(Records, writer); }

int64_t TQueryTableList::TotalSize() const { return SizeOf(Records); }

std::unique_ptr<TDConn> TDConn::Clone() const {
  auto copy = std::make_unique<TDConn>();
  copy->ConsolidationRecord = CopyWithChain(ConsolidationRecord);
  copy->SourceRecords = CopyWithChains(SourceRecords);
  return copy;
}

// Source records without a DCON stay in memory and are still cloned, but are neither written nor
// counted by TotalSize.
void TDConn::SaveToStream(IRecordWriter& writer) const {
  if (!ConsolidationRecord) return;
  ConsolidationRecord->SaveToStream(writer, nullptr);
  Save(SourceRecords, writer);
}

int64_t TDConn::TotalSize() const {
  return ConsolidationRecord ? ConsolidationRecord->TotalSize() + SizeOf(SourceRecords) : 0;
}

}  // namespace workbook
