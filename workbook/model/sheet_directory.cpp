/*
 * Reads, edits and writes the workbook's list of sheets. An entry turns its bytes into a position,
 * an option word and a name and back again. The list keeps the entries in order, a map from
 * lowercased name to entry index, and optional tab ids; inserting, deleting and renaming update
 * entries and map together, since a lookup by name answers with an index. Tab ids can be dropped
 * as a whole, after which a sheet's position stands in for its id.
 */
#include "workbook/model/sheet_directory.h"

#include <algorithm>
#include <string>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TRecordPtr<TBoundSheetRecord> TBoundSheetRecord::CreateFromData(const std::vector<uint8_t>& data) {
  if (data.size() < 7) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  uint32_t pos = rtl::LoadLE<uint32_t>(data.data());
  uint16_t options = rtl::LoadLE<uint16_t>(data.data() + 4);
  std::u16string name;
  // A record that ends after the count byte names the sheet with the empty text; 8-bit characters are
  // read as far as they go, 16-bit ones must all be there.
  if (data.size() > 7) {
    const size_t count = data[6];
    const bool wide = (data[7] & 0x01) != 0;
    // With a count of 10 and 12 bytes of data, 8-bit text gives min(10, 12 - 8) = 4 characters;
    // 16-bit text would need 8 + 20 = 28 bytes and raises the error.
    const size_t present = wide ? count : std::min(count, data.size() - 8);
    if (8 + present * (wide ? 2 : 1) > data.size())
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    name.reserve(present);
    for (size_t k = 0; k < present; ++k) {
      name.push_back(wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(data.data() + 8 + 2 * k))
                          : static_cast<char16_t>(data[8 + k]));
    }
  }
  return MakeRecord<TBoundSheetRecord>(pos, options, std::move(name));
}

// The stored numbers are not the enum's own, so a cast would not do: stored 1 is Hidden, whose
// enum value is 0. Both bits set (3) reads as visible.
TXlsSheetVisible TBoundSheetRecord::GetVisible() const {
  switch (OptionFlags & 3) {
    case 1:
      return TXlsSheetVisible::Hidden;
    case 2:
      return TXlsSheetVisible::VeryHidden;
    default:
      return TXlsSheetVisible::Visible;
  }
}

void TBoundSheetRecord::SetVisible(TXlsSheetVisible v) {
  uint16_t bits = v == TXlsSheetVisible::Hidden ? 1 : v == TXlsSheetVisible::VeryHidden ? 2 : 0;
  // Clearing just the two low bits keeps the sheet kind and the other flags: 0x0201 made very
  // hidden becomes 0x0202.
  OptionFlags = static_cast<uint16_t>((OptionFlags & ~3u) | bits);
}

TRecordPtr<TBaseRecord> TBoundSheetRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TBoundSheetRecord>(StreamPosition, OptionFlags, Name);
  r->PartName = PartName;
  return r;
}

// One character above 0xFF makes the whole name 16-bit.
static bool NeedsWideName(const std::u16string& s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
}

int64_t TBoundSheetRecord::TotalSizeNoHeaders() const {
  return 8 + static_cast<int64_t>(Name.size()) * (NeedsWideName(Name) ? 2 : 1);
}

void TBoundSheetRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  bool wide = NeedsWideName(Name);
  std::vector<uint8_t> d;
  d.reserve(static_cast<size_t>(TotalSizeNoHeaders()));
  for (int k = 0; k < 4; ++k) d.push_back(static_cast<uint8_t>(StreamPosition >> (8 * k)));
  d.push_back(static_cast<uint8_t>(OptionFlags & 0xFF));
  d.push_back(static_cast<uint8_t>(OptionFlags >> 8));
  d.push_back(static_cast<uint8_t>(std::min<size_t>(Name.size(), 255)));
  d.push_back(wide ? 1 : 0);
  for (size_t k = 0; k < std::min<size_t>(Name.size(), 255); ++k) {
    d.push_back(static_cast<uint8_t>(Name[k] & 0xFF));
    if (wide) d.push_back(static_cast<uint8_t>(Name[k] >> 8));
  }
  writer.WriteHeader(BoundSheetId, static_cast<int32_t>(d.size()));
  writer.WriteBytes(d.data(), d.size());
}

std::u16string TSheetNameList::Key(const std::u16string& name) { return StrToLowerInvariant(name); }

std::u16string TSheetNameList::MakeValidSheetName(std::u16string_view name) {
  std::u16string s(name.substr(0, 31));
  for (char16_t& c : s) {
    if (c == u':')
      c = u'.';
    else if (c == u'/' || c == u'\\' || c == u'?' || c == u'[' || c == u']' || c == u'*')
      c = u'_';
  }
  if (s.empty()) return u" ";
  // The end first, so that a lone apostrophe becomes one underscore.
  if (s.back() == u'\'') s.back() = u'_';
  if (s.front() == u'\'') s.front() = u'_';
  return s;
}

void TSheetNameList::Add(const std::u16string& name, int32_t index) {
  if (!map_.emplace(Key(name), index).second) RaiseXlsAdapterError(TXlsAdapterError::SheetNameExists, {name});
}

int32_t TSheetNameList::Find(const std::u16string& name) const {
  auto it = map_.find(Key(name));
  return it == map_.end() ? -1 : it->second;
}

void TSheetNameList::Remove(const std::u16string& name) { map_.erase(Key(name)); }

void TSheetNameList::Shift(int32_t from, int32_t delta) {
  for (auto& [k, v] : map_) {
    if (v >= from) v += delta;
  }
}

TBoundSheetRecord& TBoundSheetList::Get(int32_t i) const {
  if (i < 0 || i >= Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {i, 0, Count() - 1});
  return *Records[static_cast<size_t>(i)];
}

void TBoundSheetList::AddRecord(TRecordPtr<TBoundSheetRecord> record) {
  // The name goes in first: a duplicate raises before Records changes, and Count() is still the
  // index the record is about to get.
  SheetNames.Add(record->Name, Count());
  Records.push_back(std::move(record));
}

void TBoundSheetList::AddTabId(uint32_t id) {
  TabIds.push_back(id);
  MaxTabId = std::max(MaxTabId, id);
}

void TBoundSheetList::LoadTabIds(const std::vector<uint8_t>& data) {
  MaxTabId = 0;
  TabIds.clear();
  for (size_t off = 0; off + 2 <= data.size(); off += 2) {
    uint32_t id = rtl::LoadLE<uint16_t>(data.data() + off);
    if (id == 0) {
      // One zero id discards the ids read before it as well, so that sheets fall back to their
      // positions.
      TabIds.clear();
      MaxTabId = 0;
      return;
    }
    AddTabId(id);
  }
}

void TBoundSheetList::SyncTabIds() {
  // Ids belong to sheets by position, so a list of another length cannot be matched up.
  if (TabIds.size() != Records.size()) TabIds.clear();
}

uint32_t TBoundSheetList::GetTabId(int32_t i) {
  SyncTabIds();
  if (i >= 0 && static_cast<size_t>(i) < TabIds.size()) return TabIds[static_cast<size_t>(i)];
  // Without ids, index 0 answers 1 and index 1 answers 2.
  return static_cast<uint32_t>(i + 1);
}

int64_t TBoundSheetList::TabIdsSize() {
  SyncTabIds();
  if (TabIds.empty() || TabIds.size() > MaxTabIds) return 0;
  return 4 + 2 * static_cast<int64_t>(TabIds.size());
}

void TBoundSheetList::InsertSheet(int32_t i, uint16_t options, const std::u16string& baseName) {
  if (i < 0 || i > Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {i, 0, Count()});
  SyncTabIds();
  if (!TabIds.empty()) {
    // One above the highest id so far, so it clashes with none in the list. When the ids grow too
    // many or too high, the whole list is given up.
    ++MaxTabId;
    TabIds.insert(TabIds.begin() + i, MaxTabId);
    if (TabIds.size() > MaxTabIds || MaxTabId > 0xFFFE) {
      TabIds.clear();
      MaxTabId = 0;
    }
  }
  std::u16string name;
  // Starts at the number of names plus one and counts past taken ones: with Sheet1 and Sheet3
  // present, the base Sheet tries Sheet3, then settles on Sheet4.
  for (int64_t n = SheetNames.Count() + 1;; ++n) {
    name = baseName + rtl::IntToStr(n);
    if (!SheetNames.Contains(name)) break;
  }
  // An entry added at the end moves no other (a new file of many sheets adds each there).
  if (i < Count()) SheetNames.Shift(i, 1);
  // Added after the shift, which would otherwise move the new name to i + 1 as well.
  SheetNames.Add(name, i);
  Records.insert(Records.begin() + i, MakeRecord<TBoundSheetRecord>(0, options, name));
}

void TBoundSheetList::DeleteSheet(int32_t i) {
  // Called for its range check; the lines below index without one.
  Get(i);
  SyncTabIds();
  if (!TabIds.empty()) TabIds.erase(TabIds.begin() + i);
  // The name is read from the record, so this must come before the erase. The shift closes the
  // gap: when sheet 1 of 0, 1, 2 goes, the old 2 becomes 1.
  SheetNames.Remove(Records[static_cast<size_t>(i)]->Name);
  SheetNames.Shift(i + 1, -1);
  Records.erase(Records.begin() + i);
}

void TBoundSheetList::Rename(int32_t i, const std::u16string& newName) {
  TBoundSheetRecord& r = Get(i);
  int32_t other = SheetNames.Find(newName);
  // A match on the sheet itself is let through, so a name can change in letter case alone, as from
  // data to Data. The old key is then removed before the new one is added, as the two may be
  // equal.
  if (other >= 0 && other != i) RaiseXlsAdapterError(TXlsAdapterError::SheetNameExists, {newName});
  SheetNames.Remove(r.Name);
  SheetNames.Add(newName, i);
  r.Name = newName;
}

}  // namespace workbook
