/*
 * Converts one allow-edit range to and from the body of a BIFF8 FEAT record. The body is a fixed
 * 27-byte start, eight bytes per cell area, a flag word and password verifier, the name, and an
 * optional security descriptor. The reader checks the remaining length before each variable part
 * and returns a text on failure. Reader, writer and size calculation each spell out this layout,
 * so a change to one must be made in all three.
 */
#include "workbook/model/protection_feat.h"

#include "workbook/cells/excel_range.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/sheet_limits.h"

namespace workbook {

namespace {
using record_bytes::Put16;
using record_bytes::Put32;

// Offsets of the body: the feature kind, the range count, the first range.
constexpr size_t kKindAt = 12, kCountAt = 19, kRangesAt = 27;
constexpr uint16_t kProtectionKind = 2;

// Decides between one and two bytes per character. ProtectionFeatSize and WriteProtectionFeat must
// both use it, or the size would not match the body.
bool NeedsWide(const std::u16string& s) {
  for (char16_t c : s)
    if (c > 0xFF) return true;
  return false;
}

// The verifier as text: upper-case hexadecimal, at least four digits.
std::u16string VerifierText(uint32_t v) {
  std::u16string hex;
  // Digits come out lowest first, hence the insertion at the front: 0x1A2 gives "1A2", then "01A2"
  // after padding.
  do {
    hex.insert(hex.begin(), u"0123456789ABCDEF"[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  while (hex.size() < 4) hex.insert(hex.begin(), u'0');
  return hex;
}

// Reads either case of hexadecimal. Empty text or a single non-hexadecimal character gives 0,
// which ReadProtectionFeat takes as no password.
uint32_t VerifierValue(const std::u16string& text) {
  uint32_t v = 0;
  for (char16_t c : text) {
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                               : -1;
    if (digit < 0) return 0;
    v = (v << 4) | static_cast<uint32_t>(digit);
  }
  return v;
}

}  // namespace

bool IsProtectionFeatRecord(const std::vector<uint8_t>& data) {
  // The length test must come first, as it keeps both reads inside the data.
  return data.size() >= kKindAt + 2 && ReadLE<uint16_t>(data, 0) == FeatRecordId &&
         ReadLE<uint16_t>(data, kKindAt) == kProtectionKind;
}

std::u16string ReadProtectionFeat(TProtectedRange& range, const std::vector<uint8_t>& d) {
  range.Clear();
  if (d.size() < kRangesAt) return u"the record is too short";
  const size_t count = ReadLE<uint16_t>(d, kCountAt);
  if (count == 0) return u"it names no cells";
  // Dividing first ensures the subtraction after it cannot wrap below zero; the last 8 bytes are
  // the flag word and verifier.
  if ((d.size() - kRangesAt) / 8 < count || d.size() - kRangesAt - count * 8 < 8)
    return u"the record ends inside its cell areas";
  std::vector<TXlsCellRange> cells;
  cells.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const size_t at = kRangesAt + k * 8;
    // Each area is stored as first row, last row, first column, last column, so left is at offset
    // 4, not 2.
    const int32_t top = ReadLE<uint16_t>(d, at), left = ReadLE<uint16_t>(d, at + 4);
    int32_t bottom = ReadLE<uint16_t>(d, at + 2), right = ReadLE<uint16_t>(d, at + 6);
    if (bottom == WbConsts::XlsMaxRowCount - 1) bottom = WbConsts::MaxRowIndex;
    if (right == WbConsts::XlsMaxColumnCount - 1) right = WbConsts::MaxColumnIndex;
    if (bottom < top || right < left) return u"a cell area is reversed";
    cells.push_back(TXlsCellRange::Create(top, left, bottom, right));
  }
  size_t at = kRangesAt + count * 8;
  const bool hasDescriptor = (ReadLE<uint32_t>(d, at) & 1) != 0;
  const uint32_t verifier = ReadLE<uint32_t>(d, at + 4);
  at += 8;
  if (d.size() - at < 3) return u"the record ends before the range's name";
  const size_t chars = ReadLE<uint16_t>(d, at);
  const bool wide = (d[at + 2] & 1) != 0;
  at += 3;
  const size_t bytes = chars * (wide ? 2 : 1);
  if (d.size() - at < bytes) return u"the record ends inside the range's name";
  std::u16string name;
  name.reserve(chars);
  for (size_t k = 0; k < chars; ++k)
    name.push_back(wide ? static_cast<char16_t>(ReadLE<uint16_t>(d, at + 2 * k))
                        : static_cast<char16_t>(d[at + k]));
  at += bytes;
  range.Name = std::move(name);
  // Zero must become empty text, since VerifierText(0) would give "0000" and look like a password.
  range.SetPassword(verifier != 0 ? VerifierText(verifier) : std::u16string());
  if (hasDescriptor) {
    // The descriptor's size, then its bytes.
    if (d.size() - at < 4) return u"the record ends before the security descriptor";
    const size_t size = ReadLE<uint32_t>(d, at);
    at += 4;
    // Compares with the bytes left instead of computing at + size, which a huge size could
    // overflow.
    if (d.size() - at < size) return u"the record ends inside the security descriptor";
    const std::vector<uint8_t> descriptor(d.begin() + static_cast<std::ptrdiff_t>(at),
                                          d.begin() + static_cast<std::ptrdiff_t>(at + size));
    range.SetSecurityDescriptorBytes(&descriptor);
  }
  // The cells are stored last, so after a failure Ranges is empty, though Name and Password may
  // already be filled.
  range.SetRanges(cells);
  return u"";
}

int32_t ProtectionFeatSize(const TProtectedRange& range) {
  const size_t title = 3 + range.Name.size() * (NeedsWide(range.Name) ? 2 : 1);
  const size_t descriptor =
      range.SecurityDescriptorBytes.empty() ? 0 : 4 + range.SecurityDescriptorBytes.size();
  // 39 is the 4-byte header, the 27-byte start and 8 bytes of flags and verifier. One area named
  // "AB" without a descriptor gives 39 + 8 + 5 = 52.
  return static_cast<int32_t>(39 + 8 * range.Ranges.size() + title + descriptor);
}

std::vector<uint8_t> WriteProtectionFeat(const TProtectedRange& range) {
  std::vector<uint8_t> d;
  Put32(d, FeatRecordId);  // the id again, no flags
  // The zero runs place the next fields where the reader expects them: 4 + 8 = 12 for the kind, 14
  // + 5 = 19 for the count, 21 + 6 = 27 for the areas.
  d.insert(d.end(), 8, 0);
  Put16(d, kProtectionKind);
  d.insert(d.end(), 5, 0);
  Put16(d, static_cast<uint32_t>(range.Ranges.size()));
  d.insert(d.end(), 6, 0);
  for (const TXlsCellRange& r : range.Ranges) {
    CheckBiff8Row(r.Top);
    CheckBiff8Col(r.Left);
    Put16(d, static_cast<uint32_t>(r.Top));
    Put16(d, static_cast<uint32_t>(ShrinkToBiff8Row(r.Bottom)));
    Put16(d, static_cast<uint32_t>(r.Left));
    Put16(d, static_cast<uint32_t>(ShrinkToBiff8Col(r.Right)));
  }
  // Bit 0 announces the descriptor written at the end, so both must depend on the same test.
  Put32(d, range.SecurityDescriptorBytes.empty() ? 0 : 1);
  Put32(d, VerifierValue(range.Password));
  const bool wide = NeedsWide(range.Name);
  Put16(d, static_cast<uint32_t>(range.Name.size()));
  d.push_back(wide ? 1 : 0);
  for (char16_t c : range.Name) {
    if (wide)
      Put16(d, c);
    else
      d.push_back(static_cast<uint8_t>(c));
  }
  if (!range.SecurityDescriptorBytes.empty()) {
    Put32(d, static_cast<uint32_t>(range.SecurityDescriptorBytes.size()));
    d.insert(d.end(), range.SecurityDescriptorBytes.begin(), range.SecurityDescriptorBytes.end());
  }
  return d;
}

}  // namespace workbook
