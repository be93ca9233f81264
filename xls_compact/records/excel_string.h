// One BIFF8 unicode string: character count, option byte, the characters (8-bit or 16-bit) and the
// rich-text runs and far-east data kept byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xls_compact/records/record_support.h"

namespace xls_compact {

class TBaseRecord;

class TExcelString {
 public:
  // Reads a string at pos of a record's data, following its CONTINUE records; record and pos are left
  // just past the string.
  TExcelString(int aStrLenLength, const TBaseRecord*& aRecord, size_t& pos);
  // Builds a string from text ("Invalid String record" for more than 255 characters with a 1-byte count).
  TExcelString(int aStrLenLength, std::u16string_view s, bool ForceWide = false);

  int StrLenLength = 2;
  uint16_t StrLen = 0;
  uint8_t OptionFlags = 0;
  std::u16string WideData;
  std::string ShortData;
  uint16_t NumberRichTextFormats = 0;
  std::vector<uint8_t> RichTextFormats;
  uint32_t FarEastDataSize = 0;
  std::vector<uint8_t> FarEastData;

  int GetCharSize() const { return (OptionFlags & 1) ? 2 : 1; }
  bool HasRichText() const { return OptionFlags & 8; }
  bool HasFarInfo() const { return OptionFlags & 4; }
  std::u16string Value() const;
  size_t TotalSize() const;
  void SaveToStream(TBiffStream& stream, bool IncludeLen = true) const;
  // Copies the stored form into buf at aPos (buf must hold it); returns the bytes written.
  size_t CopyToPtr(uint8_t* buf, size_t aPos, bool IncludeLen = true) const;
  // The stored form as bytes.
  std::vector<uint8_t> Bytes(bool IncludeLen = true) const;
  int Compare(const TExcelString& Str2) const;
};

}  // namespace xls_compact
