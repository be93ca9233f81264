/*
 * Reads and edits a property table stored as raw bytes: 6-byte entries, as many as the record's
 * instance says, followed by the data of the complex entries in the same order. Entries turns the
 * bytes into offsets, and the getters and SetComplexProperty work from those. An edit changes Data
 * in place and then brings the header's count and sizes back in line with it. After a load,
 * AfterLoad unpacks the zip package held in one of the properties and keeps its parts; a package
 * that fails to read costs only those parts.
 */
#include "workbook/biff8/drawing/escher_tertiary_opt.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// Builds the record complete, either with no entries or with the tooltip as its only one. The size
// is 6 bytes of entry, the text, and 2 bytes of terminator: "Hi" gives 6 + 4 + 2 = 12, with an
// entry value of 6. The header's low four bits hold 3 and the count stands above them.
std::unique_ptr<TEscherXlsxShapeRecord> TEscherXlsxShapeRecord::CreateWithTooltip(
    const std::u16string& tooltip, TEscherDwgGroupCache* g, TEscherDwgCache* d, TEscherContainerRecord* p) {
  if (tooltip.empty()) {
    auto r = std::make_unique<TEscherXlsxShapeRecord>(TEscherRecordHeader::Create(3, RecordType, 0), g, d, p,
                                                      nullptr);
    r->SetCompleteData({});
    return r;
  }
  const size_t textBytes = tooltip.size() * 2;
  auto r = std::make_unique<TEscherXlsxShapeRecord>(
      TEscherRecordHeader::Create((1 << 4) | 3, RecordType, static_cast<int64_t>(8 + textBytes)), g, d, p,
      nullptr);
  // Zero-filled, so the two bytes behind the text are already its terminator.
  std::vector<uint8_t> data(8 + textBytes, 0);
  WriteLE<uint16_t>(data, 0, 0xC000 | PropTooltip);
  WriteLE<uint32_t>(data, 2, static_cast<uint32_t>(textBytes + 2));
  for (size_t i = 0; i < tooltip.size(); ++i) WriteLE<uint16_t>(data, 6 + 2 * i, tooltip[i]);
  r->SetCompleteData(std::move(data));
  return r;
}

// Complex data has no offsets of its own, so each place is the end of the table plus the sizes of
// the complex parts before it. Two complex entries of 6 and 10 bytes start at 12 and 18. A simple
// entry gets the running offset without moving it, which is where a part for it would go. Only the
// table is checked against the data here; whoever reads a complex part must check its range.
std::vector<TEscherXlsxShapeRecord::TEntry> TEscherXlsxShapeRecord::Entries() const {
  std::vector<TEntry> out;
  const int64_t count = Instance();
  const int64_t size = static_cast<int64_t>(Data.size());
  int64_t complexAt = 6 * count;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = 6 * i;
    if (at + 6 > TotalDataSize || at + 6 > size)
      RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    TEntry e;
    const uint32_t word = rtl::LoadLE<uint16_t>(Data.data() + at);
    e.Property = static_cast<int32_t>(word & 0x3FFF);
    e.Complex = (word & 0x8000) != 0;
    e.Value = DataUInt32(at + 2);
    e.EntryAt = at;
    e.ComplexAt = complexAt;
    out.push_back(e);
    if (e.Complex) complexAt += e.Value;
  }
  return out;
}

std::u16string TEscherXlsxShapeRecord::GetTooltip() {
  for (const TEntry& e : Entries()) {
    if (e.Property == PropShapePackage) break;  // nothing after the package is read
    // A value below 3 leaves no text once the two terminator bytes are taken off.
    if (e.Property != PropTooltip || !e.Complex || e.Value < 3) continue;
    // The end leaves out the terminator: a part of 6 bytes at offset 6 ends at 10, and the loop
    // reads characters at 6 and 8. An odd last byte is ignored.
    const int64_t end = e.ComplexAt + e.Value - 2;
    if (end > static_cast<int64_t>(Data.size()))
      RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    std::u16string text;
    for (int64_t k = e.ComplexAt; k + 1 < end; k += 2)
      text += static_cast<char16_t>(rtl::LoadLE<uint16_t>(Data.data() + k));
    return text;
  }
  return {};
}

// Returns a copy of the first complex package property, or nothing when there is none. A range
// beyond the data raises an error.
std::vector<uint8_t> TEscherXlsxShapeRecord::GetShapePackage() {
  for (const TEntry& e : Entries())
    if (e.Property == PropShapePackage && e.Complex) {
      if (e.ComplexAt + e.Value > static_cast<int64_t>(Data.size()))
        RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
      return {Data.begin() + e.ComplexAt, Data.begin() + e.ComplexAt + e.Value};
    }
  return {};
}

std::vector<std::pair<std::u16string, std::vector<uint8_t>>> TEscherXlsxShapeRecord::ReadShapePackageParts() {
  std::vector<std::pair<std::u16string, std::vector<uint8_t>>> parts;
  // Must stay alive for the whole loop, as the memory stream reads straight from this buffer.
  const std::vector<uint8_t> package = GetShapePackage();
  if (package.empty()) return parts;
  TReadOnlyMemoryStream stream(package.data(), package.size());
  TZippyReader zip(true);
  zip.Open(&stream, false);
  int64_t total = 0;
  for (int32_t i = 0; i < zip.Entries().Count(); ++i) {
    const TZipFileInfo& entry = zip.Entries()[i];
    const std::u16string& name = entry.Name;
    const bool rels = name.size() >= 5 && name.compare(name.size() - 5, 5, u".rels") == 0;
    if (rels || name == u"[Content_Types].xml" || (!name.empty() && name.back() == u'/')) continue;
    // The budget is shared by the parts kept. Subtracting the total from the limit, not adding the
    // declared size to the total, keeps a huge declared size from overflowing the sum.
    if (entry.UncompressedSize > MaxPackageInflated - total)
      RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    std::unique_ptr<TStream> in = zip.OpenEntryStream(entry);
    std::vector<uint8_t> bytes;
    uint8_t buffer[16384];
    for (;;) {
      const int64_t n = in->Read(buffer, sizeof buffer);
      if (n <= 0) break;
      total += n;
      // The declared size need not match what the entry inflates to, so the bytes really read are
      // counted too.
      if (total > MaxPackageInflated) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    parts.emplace_back(name, std::move(bytes));
  }
  return parts;
}

void TEscherXlsxShapeRecord::SetTooltip(const std::u16string& text) {
  if (text.empty()) {
    SetComplexProperty(PropTooltip, nullptr, 0);
    return;
  }
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) WriteLE<uint16_t>(bytes, 2 * i, text[i]);
  SetComplexProperty(PropTooltip, &bytes, 2);
}

// Null bytes remove the property; otherwise its data is replaced, or a new entry is inserted, with
// extra zero bytes added at the end. The offsets in entries describe Data as it was on entry, so
// each branch changes the higher offset first.
void TEscherXlsxShapeRecord::SetComplexProperty(int32_t property, const std::vector<uint8_t>* bytes,
                                                int32_t extra) {
  const std::vector<TEntry> entries = Entries();
  const TEntry* same = nullptr;
  const TEntry* greater = nullptr;
  for (const TEntry& e : entries) {
    if (e.Property == property && !same) same = &e;
    // The first entry with a larger id marks the insertion point, which keeps an ascending table
    // ascending.
    if (e.Property > property && !greater) greater = &e;
  }
  int32_t count = Instance();
  if (same) {
    // A simple entry owns no bytes behind the table; its value must not be taken for a length, or
    // a neighbour's data would be erased.
    const int64_t oldSize = same->Complex ? same->Value : 0;
    if (same->ComplexAt + oldSize > static_cast<int64_t>(Data.size()))
      RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    if (!bytes) {
      if (same->Value < 2) return;
      // The data goes before its entry: erasing the entry first would shift the data down by 6 and
      // make ComplexAt wrong.
      Data.erase(Data.begin() + same->ComplexAt, Data.begin() + same->ComplexAt + oldSize);
      Data.erase(Data.begin() + same->EntryAt, Data.begin() + same->EntryAt + 6);
      --count;
    } else {
      std::vector<uint8_t> part(*bytes);
      part.insert(part.end(), static_cast<size_t>(extra), 0);
      Data.erase(Data.begin() + same->ComplexAt, Data.begin() + same->ComplexAt + oldSize);
      Data.insert(Data.begin() + same->ComplexAt, part.begin(), part.end());
      WriteLE<uint32_t>(Data, static_cast<size_t>(same->EntryAt + 2), static_cast<uint32_t>(part.size()));
    }
  } else {
    if (!bytes) return;
    std::vector<uint8_t> part(*bytes);
    part.insert(part.end(), static_cast<size_t>(extra), 0);
    const int64_t entryAt = greater ? greater->EntryAt : 6 * int64_t{count};
    // The complex part goes where the next entry's would start (the data's end when appended).
    int64_t complexAt = greater ? greater->ComplexAt : static_cast<int64_t>(Data.size());
    // With one entry of a larger id, a 6-byte part goes in at 6, then the entry at 0 pushes it to
    // 12, just where Entries looks for the first part of a two-entry table.
    Data.insert(Data.begin() + complexAt, part.begin(), part.end());
    std::vector<uint8_t> entry(6, 0);
    WriteLE<uint16_t>(entry, 0, 0xC000 | static_cast<uint32_t>(property));
    WriteLE<uint32_t>(entry, 2, static_cast<uint32_t>(part.size()));
    Data.insert(Data.begin() + entryAt, entry.begin(), entry.end());
    ++count;
  }
  // Entries takes the number of entries from the header, so the new count goes above the low four
  // bits, which are kept: two entries over a 3 give 0x23.
  Pre = static_cast<uint16_t>((count << 4) | (Pre & 0x0F));
  // Both sizes follow Data; Entries would reject a grown table measured against the old total.
  TotalDataSize = LoadedDataSize = static_cast<int32_t>(Data.size());
}

void TEscherXlsxShapeRecord::AfterLoad(TExcelFile* /*workbook*/) {
  try {
    PackageParts = ReadShapePackageParts();
  } catch (const std::exception& e) {
    // The shape keeps its escher properties.
    PackageParts.clear();
    const std::string what = e.what();
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"The DrawingML copy of a shape cannot be read: " + std::u16string(what.begin(), what.end()),
        u"drawing"));
  }
  // The linked record is passed on only when parts were unpacked. LinkedOpt is cleared either way,
  // so it serves a single call.
  PackageOpt = PackageParts.empty() ? nullptr : LinkedOpt;
  LinkedOpt = nullptr;
}

}  // namespace workbook
