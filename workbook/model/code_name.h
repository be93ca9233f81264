// Code names of the workbook and its sheets (the CODENAME record), and the rules a code name follows:
// an ASCII letter first, then letters, digits and "_", at most 31 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

inline constexpr int32_t CodeNameRecordId = Biff8Id::CodeName;

bool IsCodeNameLetter(char16_t c);
bool IsCodeNameChar(char16_t c);
// True for a valid name (an empty one is); a bad one raises TXlsAdapterError::InvalidCodeName,
// CodeNameTooLong or InvalidCodeNameCharacter (0-based position) with raiseErrors, else answers false.
bool ValidateCodeName(const std::u16string& name, bool raiseErrors);
// From the first ASCII letter up to the 25th character of the name, other characters made "_";
// "Sheet" when the name has no letter.
std::u16string MakeValidCodeName(const std::u16string& name);

// A CODENAME record, kept as read: the name is a string with a 16-bit count, which may run on into
// CONTINUE records.
class TCodeNameRecord : public TxBaseRecord {
 public:
  TCodeNameRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
      : TxBaseRecord(id, std::move(data), std::move(chain)) {}
  static TRecordPtr<TCodeNameRecord> CreateFromName(const std::u16string& name);
  // What the data holds of the name (a string cut short gives the characters present).
  std::u16string GetName() const;
};

}  // namespace workbook
