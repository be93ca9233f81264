/*
 * Checks and builds code names and converts them to and from the bytes of a record. Both name
 * functions share the same character tests, so the rules for a letter and for later characters
 * stand in one place. Reading has to follow a string across several pieces of data, while creating
 * puts the whole name in one.
 */
#include "workbook/model/code_name.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

bool IsCodeNameLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool IsCodeNameChar(char16_t c) { return IsCodeNameLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

bool ValidateCodeName(const std::u16string& name, bool raiseErrors) {
  if (name.empty()) return true;
  if (!IsCodeNameLetter(name[0])) {
    if (raiseErrors) RaiseXlsAdapterError(TXlsAdapterError::InvalidCodeName, {name});
    return false;
  }
  // The first letter is tested before the length, so a name that fails both reports
  // InvalidCodeName.
  if (name.size() > 31) {
    if (raiseErrors) RaiseXlsAdapterError(TXlsAdapterError::CodeNameTooLong, {name});
    return false;
  }
  for (size_t k = 1; k < name.size(); ++k) {
    if (IsCodeNameChar(name[k])) continue;
    if (raiseErrors)
      RaiseXlsAdapterError(TXlsAdapterError::InvalidCodeNameCharacter, {name, static_cast<int32_t>(k)});
    return false;
  }
  return true;
}

std::u16string MakeValidCodeName(const std::u16string& name) {
  const auto first = std::find_if(name.begin(), name.end(), IsCodeNameLetter);
  if (first == name.end()) return u"Sheet";
  const size_t start = static_cast<size_t>(first - name.begin());
  // The limit counts from the start of the name, not from its first letter: "12 Data" has start 3
  // and end 7 and gives "Data".
  const size_t end = std::min<size_t>(name.size(), 25);
  std::u16string out;
  // A first letter at index 25 or later would leave an empty range, so start + 1 keeps that one
  // letter.
  for (size_t k = start; k < std::max(end, start + 1); ++k) out += IsCodeNameChar(name[k]) ? name[k] : u'_';
  return out;
}

TRecordPtr<TCodeNameRecord> TCodeNameRecord::CreateFromName(const std::u16string& name) {
  std::vector<uint8_t> data;
  bool wide = false;
  // One character above 0xFF makes the whole string two bytes per character.
  for (char16_t c : name) wide = wide || c > 0xFF;
  data.push_back(static_cast<uint8_t>(name.size()));
  data.push_back(static_cast<uint8_t>(name.size() >> 8));
  data.push_back(wide ? 1 : 0);
  for (char16_t c : name) {
    data.push_back(static_cast<uint8_t>(c));
    if (wide) data.push_back(static_cast<uint8_t>(c >> 8));
  }
  return MakeRecord<TCodeNameRecord>(CodeNameRecordId, std::move(data), nullptr);
}

std::u16string TCodeNameRecord::GetName() const {
  // The characters may continue in the CONTINUE records, each of which starts with its own option byte.
  std::u16string name;
  if (Data.size() < 3) return name;
  const size_t count = rtl::LoadLE<uint16_t>(Data.data());
  bool wide = (Data[2] & 1) != 0;
  const std::vector<uint8_t>* piece = &Data;
  size_t at = 3;
  const TContinueRecord* next = Continue();
  while (name.size() < count) {
    // A piece ends when the next character does not fit in it, so an odd byte left over in a wide
    // piece is skipped.
    if (at + (wide ? 2 : 1) > piece->size()) {
      if (next == nullptr || next->Data.empty()) break;
      piece = &next->Data;
      wide = ((*piece)[0] & 1) != 0;
      at = 1;
      next = next->Continue();
      // The new piece is measured before reading, since it may hold only its option byte.
      continue;
    }
    name += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(piece->data() + at))
                 : static_cast<char16_t>((*piece)[at]);
    at += wide ? 2 : 1;
  }
  return name;
}

}  // namespace workbook
