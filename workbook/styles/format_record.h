// Number-format records (index and text) and the workbook's table of them, with the built-in
// formats behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

class TFormatRecord : public TReadOnlyRecord {
 public:
  static constexpr int32_t FormatId = Biff8Id::Format;
  // Validating constructor: a negative index raises TXlsAdapterError::TooManyCustomFormats; a text over 255
  // characters raises TXlsAdapterError::FormatStringTooLong unless long texts are allowed (then it is
  // reported when tracing).
  static TRecordPtr<TFormatRecord> Create(const std::u16string& text, int32_t index, bool allowLongText,
                                          const std::u16string& fileName);
  // A BIFF8 FORMAT body: index, then the text with a 16-bit count.
  static TRecordPtr<TFormatRecord> CreateFromData(int32_t recordId, const std::vector<uint8_t>& data);

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return FormatId; }
  bool Equals(const TFormatRecord& o) const { return Index == o.Index && Text == o.Text; }
  size_t GetHashCode() const;

  int32_t Index = 0;
  std::u16string Text;
};

// The user's short date in number-format letters, and that date with the time.
std::u16string RegionalShortDateFormat();
std::u16string RegionalDateTimeFormat();

class TFormatRecordList {
 public:
  TFormatRecordList() = default;
  TFormatRecordList(const TFormatRecordList&) = delete;
  TFormatRecordList& operator=(const TFormatRecordList&) = delete;

  void AddFormat(TRecordPtr<TFormatRecord> record);
  std::u16string GetFormatString(int32_t index) const;
  // 0..49; another index raises ERangeError.
  static std::u16string GetBuiltInFormat(int32_t index);
  static std::u16string GetCFBuiltInFormat(int32_t index);
  std::u16string GetPxlFormatString(int32_t index) const;
  int32_t FindOrAddFormat(const std::u16string& text);
  int32_t GetSlotCount() const { return static_cast<int32_t>(slots_.size()); }
  // The record of a slot or nil; an index outside the slots raises EArgumentOutOfRangeException.
  TFormatRecord* GetRecord(int32_t index) const;
  int32_t LowestIndex() const { return lowest_; }

 private:
  int32_t lowest_ = 0;
  std::unordered_map<std::u16string, int32_t> texts_;
  std::unique_ptr<std::unordered_map<std::u16string, int32_t>> builtIn_;
  std::vector<TRecordPtr<TFormatRecord>> slots_;
};

}  // namespace workbook
