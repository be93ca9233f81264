// FONT records and the workbook's font list. Font indexes follow the BIFF numbering: there is no
// font 4, so list position p is index p below 4 and p + 1 from 4 on.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

class TFontRecordList;

class TFontRecord : public TReadOnlyRecord {
 public:
  static constexpr int32_t FontId = Biff8Id::Font;
  TFontRecord() = default;
  // A BIFF8 FONT body; short bodies raise ERangeError.
  static TRecordPtr<TFontRecord> Create(int32_t recordId, const std::vector<uint8_t>& data);
  static TRecordPtr<TFontRecord> BuildFromWbFont(const TWbFont& font, bool shareable = true);

  TWbFont GetWbFont() const;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return recordId_; }
  bool Equals(const TFontRecord& o) const;
  size_t GetHashCode() const;
  bool Shareable() const { return shareable_; }
  void SetShareable(bool v) { shareable_ = v; }

  // Change one field of a listed record; the list's dictionary is dropped first.
  static void SetColor(TFontRecord& record, TFontRecordList& list, const TExcelColor& color);
  static void SetScheme(TFontRecord& record, TFontRecordList& list, TFontScheme scheme);

  std::u16string Name;
  int32_t Size = 0;
  TExcelColor Color;
  TWbFontStyles Style = 0;
  TWbUnderline Underline = TWbUnderline::None;
  uint8_t Family = 0;
  uint8_t CharSet = 0;
  TFontScheme Scheme = TFontScheme::None;
  bool OptionBit0 = false;
  uint8_t Reserved = 0;
  TColorIndexCache ColorCache;

 private:
  int32_t recordId_ = FontId;
  bool shareable_ = true;
  int32_t copyIndex_ = -1;
};

class TFontRecordList {
 public:
  TFontRecordList() = default;
  TFontRecordList(const TFontRecordList&) = delete;
  TFontRecordList& operator=(const TFontRecordList&) = delete;

  static int32_t PositionToIndex(int32_t p) { return p < 4 ? p : p + 1; }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Index outside the list: EArgumentOutOfRangeException.
  TFontRecord* GetItem(int32_t position) const;
  void SetItem(int32_t position, TRecordPtr<TFontRecord> record);
  // Appends without looking for an equal font; the list takes the record over.
  void Add(TRecordPtr<TFontRecord> record);
  int32_t AddFontRecord(TRecordPtr<TFontRecord> record);
  int32_t FindOrAddFont(const TWbFont& font);
  // Never raises: an empty list gives the default font, a bad index position 0.
  TWbFont GetWbFont(int32_t index) const;
  TFontRecord* GetFontRecord(int32_t index) const;
  void SetFont(int32_t index, const TWbFont& font);
  void MoveFontsFrom(TFontRecordList& other);
  void DropFontDictionary() { dictionary_.reset(); }
  // Keeps the font at the position out of the reuse of equal fonts (a chart's own font); a position
  // outside the list changes nothing.
  void MarkNotShareable(int32_t position);

 private:
  struct KeyHash {
    size_t operator()(const TFontRecord* r) const { return r->GetHashCode(); }
  };
  struct KeyEq {
    bool operator()(const TFontRecord* a, const TFontRecord* b) const { return a->Equals(*b); }
  };
  using Dictionary = std::unordered_map<const TFontRecord*, int32_t, KeyHash, KeyEq>;
  void BuildFontDictionary();
  void OnAddEntry(const TFontRecord* record, int32_t position);
  void OnDeleteEntry(const TFontRecord* record, int32_t position);
  std::vector<TRecordPtr<TFontRecord>> items_;
  std::unique_ptr<Dictionary> dictionary_;
};

}  // namespace workbook
