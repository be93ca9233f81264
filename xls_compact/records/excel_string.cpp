/*
 * Converts a BIFF8 string between record bytes and memory. Bit 0 of OptionFlags decides whether
 * WideData or ShortData holds the characters, and reading, writing, sizing and comparing all
 * branch on it. Bytes allocates by TotalSize and fills through CopyToPtr, so those two must agree
 * on every field.
 */
#include "xls_compact/records/excel_string.h"

#include "xls_compact/records/base_record.h"

namespace xls_compact {

// The run count and far-east size come before the characters, but their data comes after them, so
// both numbers must be kept until the text is read.
TExcelString::TExcelString(int aStrLenLength, const TBaseRecord*& aRecord, size_t& pos)
    : StrLenLength(aStrLenLength) {
  uint8_t buf[4] = {0, 0, 0, 0};
  ReadRecordBytes(aRecord, pos, aStrLenLength == 1 ? 1 : 2, buf);
  StrLen = aStrLenLength == 1 ? buf[0] : rtl::LoadLE<uint16_t>(buf);
  ReadRecordBytes(aRecord, pos, 1, &OptionFlags);
  if (HasRichText()) {
    ReadRecordBytes(aRecord, pos, 2, buf);
    NumberRichTextFormats = rtl::LoadLE<uint16_t>(buf);
  }
  if (HasFarInfo()) {
    ReadRecordBytes(aRecord, pos, 4, buf);
    FarEastDataSize = rtl::LoadLE<uint32_t>(buf);
  }
  // Only the form the characters start in is allocated; a CONTINUE record that switches to 16-bit
  // characters widens what was read (see ReadRecordChars).
  if (OptionFlags & 1)
    WideData.assign(StrLen, u'\0');
  else
    ShortData.assign(StrLen, '\0');
  uint8_t active = OptionFlags;
  size_t read = 0;
  ReadRecordChars(aRecord, pos, ShortData, WideData, OptionFlags, active, read, StrLen);
  // The flag is tested again because reading may have widened the characters; from then on only
  // WideData counts.
  if (OptionFlags & 1) ShortData = std::string();
  if (NumberRichTextFormats) {
    RichTextFormats.resize(4u * NumberRichTextFormats);
    ReadRecordBytes(aRecord, pos, RichTextFormats.size(), RichTextFormats.data());
  }
  if (FarEastDataSize) {
    // Bounded by what the record chain holds: read piecewise so a huge size fails before allocating.
    size_t available = 0;
    // Counts the whole of the current record, including what lies before pos, so this is an upper
    // bound and not the exact number of bytes left.
    for (const TBaseRecord* r = aRecord; r; r = r->Continue.get()) available += r->DataSize();
    if (FarEastDataSize > available) RaiseMessage(ErrReadingRecord);
    FarEastData.resize(FarEastDataSize);
    ReadRecordBytes(aRecord, pos, FarEastData.size(), FarEastData.data());
  }
}

TExcelString::TExcelString(int aStrLenLength, std::u16string_view s, bool ForceWide)
    : StrLenLength(aStrLenLength) {
  if ((aStrLenLength == 1 && s.size() > 255) || s.size() > 65535) RaiseMessage(ErrInvalidStringRecord);
  StrLen = static_cast<uint16_t>(s.size());
  OptionFlags = (ForceWide || IsWideString(s)) ? 1 : 0;
  if (OptionFlags & 1) {
    WideData.assign(s);
  } else {
    ShortData.resize(s.size());
    // Keeps the low byte, which loses nothing only as long as IsWideString reports every character
    // above 0xFF.
    for (size_t i = 0; i < s.size(); ++i) ShortData[i] = static_cast<char>(s[i] & 0xFF);
  }
}

std::u16string TExcelString::Value() const {
  if (OptionFlags & 1) return WideData;
  std::u16string r(ShortData.size(), u'\0');
  // The cast to uint8_t prevents sign extension: byte 0xE9 must become 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < ShortData.size(); ++i) r[i] = static_cast<uint8_t>(ShortData[i]);
  return r;
}

// The count field is included even if the caller will not write it. Three 16-bit characters with a
// 2-byte count and two runs take 2 + 1 + 6 + 2 + 8 = 19 bytes.
size_t TExcelString::TotalSize() const {
  size_t n = static_cast<size_t>(StrLenLength) + 1 + static_cast<size_t>(StrLen) * GetCharSize();
  if (HasRichText()) n += 2 + 4u * NumberRichTextFormats;
  if (HasFarInfo()) n += 4 + FarEastDataSize;
  return n;
}

// Writes the fields in the order the reading constructor expects, without checking the room in
// buf.
size_t TExcelString::CopyToPtr(uint8_t* buf, size_t aPos, bool IncludeLen) const {
  uint8_t* p = buf + aPos;
  if (IncludeLen) {
    if (StrLenLength == 1) {
      *p++ = static_cast<uint8_t>(StrLen);
    } else if (StrLenLength == 2) {
      rtl::StoreLE<uint16_t>(p, StrLen);
      p += 2;
    } else {
      // Raised only when the count is to be written; the constructors accept other lengths.
      RaiseMessage(ErrStrLenLength);
    }
  }
  *p++ = OptionFlags;
  if (HasRichText()) {
    rtl::StoreLE<uint16_t>(p, NumberRichTextFormats);
    p += 2;
  }
  if (HasFarInfo()) {
    rtl::StoreLE<uint32_t>(p, FarEastDataSize);
    p += 4;
  }
  if (OptionFlags & 1) {
    for (char16_t c : WideData) {
      rtl::StoreLE<uint16_t>(p, c);
      p += 2;
    }
  } else {
    std::memcpy(p, ShortData.data(), ShortData.size());
    p += ShortData.size();
  }
  if (NumberRichTextFormats && !RichTextFormats.empty()) {
    std::memcpy(p, RichTextFormats.data(), RichTextFormats.size());
    p += RichTextFormats.size();
  }
  if (FarEastDataSize && !FarEastData.empty()) {
    std::memcpy(p, FarEastData.data(), FarEastData.size());
    p += FarEastData.size();
  }
  return static_cast<size_t>(p - (buf + aPos));
}

std::vector<uint8_t> TExcelString::Bytes(bool IncludeLen) const {
  std::vector<uint8_t> out(TotalSize());
  // Cuts the unused tail when the count is left out: three 8-bit characters with a 2-byte count
  // allocate 6 bytes but fill 4.
  out.resize(CopyToPtr(out.data(), 0, IncludeLen));
  return out;
}

void TExcelString::SaveToStream(TBiffStream& stream, bool IncludeLen) const {
  const auto b = Bytes(IncludeLen);
  stream.WriteMem(b.data(), b.size());
}

// Form comes before text, so equal texts stored in 8 and 16 bits differ. 8-bit strings order by
// length first ("b" before "aa"), 16-bit ones by content. Runs and far-east data are not compared.
int TExcelString::Compare(const TExcelString& o) const {
  if (StrLenLength != o.StrLenLength) return StrLenLength < o.StrLenLength ? -1 : 1;
  if (OptionFlags != o.OptionFlags) return OptionFlags < o.OptionFlags ? -1 : 1;
  if (OptionFlags & 1) {
    const int c = WideData.compare(o.WideData);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (ShortData.size() != o.ShortData.size()) return ShortData.size() < o.ShortData.size() ? -1 : 1;
  const int c = std::memcmp(ShortData.data(), o.ShortData.data(), ShortData.size());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace xls_compact
