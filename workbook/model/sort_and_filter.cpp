/*
 * Holds a sheet's BIFF8 sort, autofilter, custom view and pivot view records, largely in raw form,
 * so that they can be cloned and listed again. During loading a LoadRecord method either takes a
 * record and returns true, or returns false so that the caller can try elsewhere; the sheet's sort
 * state and a custom view both hand what they don't recognise to their autofilter. Taking a record
 * moves its data out of the caller's vector, so anything needed from the bytes is read first.
 */
#include "workbook/model/sort_and_filter.h"

#include <cstring>
#include <functional>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Data1 to Data3 are little-endian, while the last 8 bytes are copied as they stand. Fewer than 16
// bytes from off on give a default TGuid instead of a read past the end.
TGuid GuidAt(const std::vector<uint8_t>& d, size_t off) {
  TGuid g;
  if (d.size() < off + 16) return g;
  g.Data1 = rtl::LoadLE<uint32_t>(d.data() + off);
  g.Data2 = rtl::LoadLE<uint16_t>(d.data() + off + 4);
  g.Data3 = rtl::LoadLE<uint16_t>(d.data() + off + 6);
  std::memcpy(g.Data4.data(), d.data() + off + 8, 8);
  return g;
}

TRecordPtr<TxBaseRecord> TakeRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain chain) {
  return MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain));
}

// An absent record stays null in the copy, so optional members can be passed without a check.
TRecordPtr<TxBaseRecord> CopyRecord(const TRecordPtr<TxBaseRecord>& r) {
  if (!r) return nullptr;
  return RecordAs<TxBaseRecord>(r->NewInstanceCopy());
}

}  // namespace

TMiscRecordList CopyRecordList(const TMiscRecordList& list) {
  TMiscRecordList out;
  out.reserve(list.size());
  for (const auto& r : list) out.push_back(CopyRecord(r));
  return out;
}

// On false, data and chain have not been moved from, so the caller still holds the whole record.
bool TAutoFilter::LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain) {
  switch (id) {
    case AutoFilterInfoId:
      InfoCount = rtl::ReadLEOr<uint16_t>(data, 0);
      return true;
    case AutoFilterId:
      FilterRecords.push_back(TakeRecord(id, data, std::move(chain)));
      return true;
    default:
      return false;
  }
}

std::unique_ptr<TAutoFilter> TAutoFilter::Clone() const {
  auto c = std::make_unique<TAutoFilter>();
  c->InfoCount = InfoCount;
  c->FilterRecords = CopyRecordList(FilterRecords);
  c->SortRecords = CopyRecordList(SortRecords);
  c->FutureStorage = CloneFutureStorage(FutureStorage.get());
  return c;
}

std::vector<int32_t> TAutoFilter::RecordOrder() const {
  std::vector<int32_t> ids;
  // Both -1, the value Clear sets, and a count of 0 leave the info record out.
  if (InfoCount > 0) ids.push_back(AutoFilterInfoId);
  for (const auto& r : FilterRecords) ids.push_back(r->Id());
  for (const auto& r : SortRecords) ids.push_back(r->Id());
  return ids;
}

void TAutoFilter::Clear() {
  InfoCount = -1;
  FilterRecords.clear();
  SortRecords.clear();
  FutureStorage.reset();
}

// The kind is bits 3 to 5 of the 16-bit value at offset 12: 0x0010 >> 3 is 2, an autofilter sort.
// Data too short to hold that value gives -1, which LoadRecord refuses like an unknown kind.
int32_t TSortAndFilter::SortDataKind(const std::vector<uint8_t>& data) {
  if (data.size() < 14) return -1;
  return (rtl::ReadLEOr<uint16_t>(data, 12) >> 3) & 7;
}

bool TSortAndFilter::LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain) {
  switch (id) {
    case SortId:
      Sort = TakeRecord(id, data, std::move(chain));
      return true;
    case FilterModeId:
      // The record's presence is the whole information; its data is not read.
      FilterMode = true;
      return true;
    case DropDownObjIdsId:
      DropDownObjIds = TakeRecord(id, data, std::move(chain));
      return true;
    case SortDataId:
      switch (SortDataKind(data)) {
        case 0:
          SortData = TakeRecord(id, data, std::move(chain));
          return true;
        case 2:
          // The autofilter keeps one sort state; a second one is dropped.
          if (AutoFilter->SortRecords.empty())
            AutoFilter->SortRecords.push_back(TakeRecord(id, data, std::move(chain)));
          // True even when the record was dropped, so that the caller counts it as handled.
          return true;
        default:
          return false;
      }
    default:
      return AutoFilter->LoadRecord(id, data, chain);
  }
}

std::unique_ptr<TSortAndFilter> TSortAndFilter::Clone() const {
  auto c = std::make_unique<TSortAndFilter>();
  c->Sort = CopyRecord(Sort);
  c->SortData = CopyRecord(SortData);
  c->FilterMode = FilterMode;
  c->DropDownObjIds = CopyRecord(DropDownObjIds);
  c->AutoFilter = AutoFilter->Clone();
  return c;
}

std::vector<int32_t> TSortAndFilter::RecordOrder(bool macroSheet) const {
  std::vector<int32_t> ids;
  if (Sort) ids.push_back(SortId);
  if (SortData) ids.push_back(SortDataId);
  // A macro sheet leaves this record out even when the flag was loaded.
  if (FilterMode && !macroSheet) ids.push_back(FilterModeId);
  if (DropDownObjIds) ids.push_back(DropDownObjIdsId);
  for (int32_t id : AutoFilter->RecordOrder()) ids.push_back(id);
  return ids;
}

TCustomView::TCustomView(std::vector<uint8_t> beginData) : BeginRecord(std::move(beginData)) {
  // The GUID takes the first 16 bytes, so this check keeps Guid() from falling back to a default
  // value.
  if (BeginRecord.size() < 16) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
}

TGuid TCustomView::Guid() const { return GuidAt(BeginRecord, 0); }

std::unique_ptr<TCustomView> TCustomView::Clone() const {
  auto c = std::make_unique<TCustomView>(BeginRecord);
  c->Selection = std::move(*Selection.Clone());
  c->HPageBreaks.CopyFrom(HPageBreaks);
  c->VPageBreaks.CopyFrom(VPageBreaks);
  c->PageSetup = PageSetup;
  // AutoFilter is held by value, so the clone's members are moved over one by one; a member added
  // to TAutoFilter has to be added here too.
  auto filter = AutoFilter.Clone();
  c->AutoFilter.InfoCount = filter->InfoCount;
  c->AutoFilter.FilterRecords = std::move(filter->FilterRecords);
  c->AutoFilter.SortRecords = std::move(filter->SortRecords);
  c->AutoFilter.FutureStorage = std::move(filter->FutureStorage);
  return c;
}

bool TCustomView::LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain) {
  switch (id) {
    case TWindow::SelectionId:
      Selection.LoadFromRecord(TBiff8SelectionRecord(id, std::move(data), std::move(chain)));
      return true;
    case HPageBreaksId:
      HPageBreaks.LoadFromBiff8Record(TBiff8HPageBreakRecord(id, std::move(data), std::move(chain)));
      return true;
    case VPageBreaksId:
      VPageBreaks.LoadFromBiff8Record(TBiff8VPageBreakRecord(id, std::move(data), std::move(chain)));
      return true;
    case TSortAndFilter::SortDataId:
      // An autofilter sort inside a view is dropped.
      return TSortAndFilter::SortDataKind(data) == 2;
    default:
      // The page setup is asked first, and the autofilter sees only what it refuses.
      if (PageSetup.LoadRecord(id, data, chain)) return true;
      return AutoFilter.LoadRecord(id, data, chain);
  }
}

// Equal GUIDs give the same hex text and so the same hash, as the map requires.
size_t TGuidHash::operator()(const TGuid& g) const {
  return std::hash<std::u16string>()(GuidToCompactHex(g));
}

TCustomView& TCustomViewList::AddView(std::vector<uint8_t> beginData) {
  Views.push_back(std::make_unique<TCustomView>(std::move(beginData)));
  TCustomView& v = *Views.back();
  // The map points at the view object owned by Views, which stays put when Views grows. With a
  // repeated GUID the later view wins the lookup, though both remain in Views.
  byGuid_[v.Guid()] = &v;
  return v;
}

bool TCustomViewList::TryGetView(const TGuid& guid, TCustomView*& view) const {
  auto it = byGuid_.find(guid);
  view = it == byGuid_.end() ? nullptr : it->second;
  return view != nullptr;
}

std::unique_ptr<TCustomViewList> TCustomViewList::Clone() const {
  auto c = std::make_unique<TCustomViewList>();
  for (const auto& v : Views) {
    c->Views.push_back(v->Clone());
    // The index is rebuilt over the copies, since the source's pointers would lead back to its own
    // views.
    c->byGuid_[v->Guid()] = c->Views.back().get();
  }
  return c;
}

int32_t TPivotViewList::CountPivotTables() const {
  int32_t n = 0;
  for (const auto& r : Records) {
    if (r->Id() == SxViewId) ++n;
  }
  return n;
}

std::unique_ptr<TXlsxAutoFilter> TXlsxAutoFilter::CloneOffset(int32_t rowOffset, int32_t colOffset) const {
  auto c = std::make_unique<TXlsxAutoFilter>();
  c->HasRange = HasRange;
  if (HasRange) {
    // Both corners move by the same offset, so the size is kept: rows 4 to 9 with a rowOffset of
    // 10 become 14 to 19.
    c->Range = TXlsCellRange::Create(Range.Top + rowOffset, Range.Left + colOffset, Range.Bottom + rowOffset,
                                     Range.Right + colOffset);
  }
  c->FilterColumns.resize(FilterColumns.size());
  if (SortState) c->SortState = std::make_unique<TXlsxSortState>();
  c->ExtraElements = ExtraElements;
  return c;
}

}  // namespace workbook
