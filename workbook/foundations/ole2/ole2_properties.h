// Reads one OLE property set stream ("\005SummaryInformation", "\005DocumentSummaryInformation") of a
// compound file into typed values by property id, decoding 8-bit texts with the set's code page; turns
// a property into a custom document property; stamps the dates of a summary set in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_encoding.h"

namespace workbook {

enum class TOlePropertyKind : int32_t {
  Empty = 0,
  String = 1,
  Integer = 2,
  Double = 3,
  Date = 4,
  Boolean = 5,
  Blob = 6,
  Name = 7
};

struct TOleProperty {
  std::u16string Text;
  TBytes Bytes;
  TOlePropertyKind Kind = TOlePropertyKind::Empty;
  int64_t IntValue = 0;    // Integer
  double DoubleValue = 0;  // Double, Date (days since 1899-12-30)
  bool BoolValue = false;  // Boolean
  bool IsUnconverted = false;
  bool IsUnicode = false;
  bool IsName = false;
  uint32_t NameId = 0;

  std::u16string ToString() const;
};

struct TOleValAndType {
  int32_t VarType = 0;  // the type word as read; -1 for the dictionary
  std::vector<TOleProperty> Values;
};

class TPropertyList {
 public:
  void Add(uint32_t id, TOleValAndType value);  // EDuplicateKeyException when present
  void AddOrReplace(uint32_t id, TOleValAndType value) { map_[id] = std::move(value); }
  bool TryGetValue(uint32_t id, TOleValAndType& value) const;
  const TOleValAndType& GetValue(uint32_t id) const;  // EKeyNotFoundException when absent
  bool Contains(uint32_t id) const { return map_.count(id) != 0; }
  int32_t Count() const { return static_cast<int32_t>(map_.size()); }
  std::vector<uint32_t> Keys() const;  // ascending
  void Clear() { map_.clear(); }

 private:
  std::unordered_map<uint32_t, TOleValAndType> map_;
};

// The code page of a section; the codec is made when the first non-ASCII text needs it.
class LazyEncoding {
 public:
  explicit LazyEncoding(int32_t codePage) : CodePage(codePage) {}
  std::u16string GetString(const uint8_t* bytes, size_t count);
  bool IsUnicode() const { return CodePage == 1200; }
  const int32_t CodePage;

 private:
  std::optional<TTextEncoding> encoding_;
};

class TOle2Properties {
 public:
  static constexpr uint32_t DictionaryId = 0;
  static constexpr uint32_t CodePageId = 1;

  TOle2Properties() = default;
  // The property stream must be selected and at position 0. A section index the stream does not have
  // leaves the list empty.
  void Load(TOle2File& file, bool documentSummary, int32_t sectionIndex);
  std::vector<TOleProperty> GetValues(uint32_t id) const;
  std::u16string GetPropertyText(uint32_t id) const;
  static void ToCustomPropertyValue(const TOleValAndType& value, TCustomPropertyKind& kind,
                                    std::u16string& text);
  // Overwrites the FILETIME values of properties 12 (created) and 13 (last saved) in place.
  void StampDates(TOle2File& file, double created, double lastSaved, bool setCreated, bool setLastSaved);

  const TPropertyList& Properties() const { return properties_; }
  TBytes Header;
  std::vector<TBytes> Sections;

 private:
  struct TPropIdOffset {
    uint32_t PropId;
    uint32_t Offset;
  };
  // False when the stream has no section of that index.
  bool ReadHeaderAndSelect(TOle2File& file, int32_t sectionIndex);
  void ReadSection(TOle2File& file, bool documentSummary);
  std::vector<TOleProperty> ReadValue(TOle2File& file, uint32_t typeWord, int depth);
  std::vector<TOleProperty> ReadDictionary(TOle2File& file, bool unicode);
  int32_t SectionCodePage() const;

  TPropertyList properties_;
};

// The ISO form "YYYY-MM-DDTHH:MM:SSZ" of a date-time.
std::u16string OleDateToIsoText(double dateTime);

}  // namespace workbook
