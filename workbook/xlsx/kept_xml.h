// Kept XML: an element no reader models, kept as XML text with copies of the parts its relationship
// ids point to, so that a later save can write it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/xlsx/kept_parts.h"

namespace workbook {

class TOpenXmlReader;

// What replaces relationship ids in kept XML; the running number of the id follows it.
inline constexpr char16_t KeptRelationshipPlaceholder[] = u"{98B6D385-556A-493D-95BD-CEBA4CE4A6F6}";

// The element written around kept XML on saving; an empty local name means none.
struct TParentTag {
  std::u16string LocalName;
  std::u16string Namespace;
  std::u16string Prefix;
  std::vector<TXlsxAttribute> Attributes;
  void Clear() { *this = TParentTag(); }
  bool operator==(const TParentTag&) const = default;
};

class TFutureStorageRecord : public TXlsxBaseRecord {
 public:
  // Keeps the element the reader stands on and moves past it; with no reader an empty record.
  explicit TFutureStorageRecord(TOpenXmlReader* reader);
  static TRecordPtr<TFutureStorageRecord> Create(TOpenXmlReader* reader) {
    return MakeRecord<TFutureStorageRecord>(reader);
  }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    auto copy = MakeRecord<TFutureStorageRecord>(nullptr);
    copy->Xml = Xml;
    copy->RelatedParts = RelatedParts;
    return copy;
  }
  virtual TParentTag GetParentTag() const { return TParentTag(); }
  virtual std::u16string GetExtensionUri() const { return std::u16string(); }

  std::u16string Xml;
  std::vector<TFutureRelatedParts> RelatedParts;
};

// An owning list of kept records.
class TFutureStorage : public TVadiDazObject {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFutureStorageRecord& Items(int32_t index) const;  // "Index out of bounds" outside 0..Count-1
  void Add(TRecordPtr<TFutureStorageRecord> record) { items_.push_back(std::move(record)); }
  std::unique_ptr<TFutureStorage> Clone() const;
  bool Equals(const TVadiDazObject* other) const override;

 private:
  std::vector<TRecordPtr<TFutureStorageRecord>> items_;
};

// Appends the record, creating the storage on first use; a null record changes nothing.
void AddFutureStorage(std::unique_ptr<TFutureStorage>& storage, TRecordPtr<TFutureStorageRecord> record);
std::unique_ptr<TFutureStorage> CloneFutureStorage(const TFutureStorage* storage);

}  // namespace workbook
