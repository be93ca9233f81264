// The sheet directory of the workbook globals: one BOUNDSHEET entry per sheet with its name,
// visibility, kind and stream position, the case-insensitive name map and the TABID list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

// Visibility as the model sees it.
enum class TXlsSheetVisible : int32_t { Hidden = 0, VeryHidden = 1, Visible = 2 };

// A BOUNDSHEET entry (BIFF8 data: stream position, option word, name as a short unicode string).
class TBoundSheetRecord : public TBaseRecord {
 public:
  static constexpr int32_t BoundSheetId = Biff8Id::BoundSheet;
  TBoundSheetRecord(uint32_t streamPosition, uint16_t options, std::u16string name)
      : StreamPosition(streamPosition), OptionFlags(options), Name(std::move(name)) {}
  // Reads BIFF8 data; data too short for its name is TXlsAdapterError::ErrorReadingRecords.
  static TRecordPtr<TBoundSheetRecord> CreateFromData(const std::vector<uint8_t>& data);

  TXlsSheetVisible GetVisible() const;
  void SetVisible(TXlsSheetVisible v);
  // The high byte of the option word: 0 worksheet or dialog, 1 macro sheet, 2 chart, 6 module.
  int32_t SheetKind() const { return OptionFlags >> 8; }

  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return BoundSheetId; }
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override { return 4 + TotalSizeNoHeaders(); }
  int64_t TotalSizeNoHeaders() const override;

  uint32_t StreamPosition = 0;
  uint16_t OptionFlags = 0;
  std::u16string Name;
  std::u16string PartName;  // xlsx: the sheet's part
};

// Case-insensitive map from sheet name to entry index.
class TSheetNameList {
 public:
  // A name already present is TXlsAdapterError::SheetNameExists.
  void Add(const std::u16string& name, int32_t index);
  // -1 when missing.
  int32_t Find(const std::u16string& name) const;
  void Remove(const std::u16string& name);
  // Every index at or above from moves by delta.
  void Shift(int32_t from, int32_t delta);
  int32_t Count() const { return static_cast<int32_t>(map_.size()); }
  bool Contains(const std::u16string& name) const { return Find(name) >= 0; }
  void Clear() { map_.clear(); }
  // A name Excel accepts for a sheet: its first 31 characters, "/", "\", "?", "[", "]" and "*" made
  // "_" and ":" made ".", an empty name " ", an apostrophe at either end "_". It is not made unique.
  static std::u16string MakeValidSheetName(std::u16string_view name);

 private:
  static std::u16string Key(const std::u16string& name);
  std::unordered_map<std::u16string, int32_t> map_;
};

class TBoundSheetList : public TVadiDazObject {
 public:
  static constexpr int32_t TabIdId = Biff8Id::TabId;
  static constexpr int32_t MaxTabIds = 4112;

  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  // Index outside the list: TXlsAdapterError::InvalidSheetNumber.
  TBoundSheetRecord& Get(int32_t i) const;
  // Takes the record over (also when it is refused for a duplicate name, TXlsAdapterError::SheetNameExists).
  void AddRecord(TRecordPtr<TBoundSheetRecord> record);
  void AddTabId(uint32_t id);
  void LoadTabIds(const std::vector<uint8_t>& data);
  uint32_t GetTabId(int32_t i);
  void InsertSheet(int32_t i, uint16_t options, const std::u16string& baseName);
  void DeleteSheet(int32_t i);
  void Rename(int32_t i, const std::u16string& newName);
  void SyncTabIds();
  int64_t TabIdsSize();

  TSheetNameList SheetNames;
  std::vector<TRecordPtr<TBoundSheetRecord>> Records;
  std::vector<uint32_t> TabIds;
  uint32_t MaxTabId = 0;
};

}  // namespace workbook
