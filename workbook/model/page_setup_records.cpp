/*
 * Reads and edits the SETUP record directly in its bytes, and splits and joins the printer
 * driver's blob held by PLS. Constructors fill short SETUP data up to full length, so the fixed
 * offsets used by the accessors lie inside it. One option bit says whether the printer fields mean
 * anything; setters of those fields go through EnsurePrinterSettings, which gives all of them real
 * values before the bit is cleared. Fit and page-start values do not depend on that bit.
 */
#include "workbook/model/page_setup_records.h"

#include <algorithm>
#include <cstring>

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Serves both as the whole default record and as the source of the missing tail of a short one, so
// its layout must match the field offsets.
const uint8_t kDefaultSetup[TSetupRecord::DataSize] = {
    0, 0, 0xFF, 0, 1, 0,    1,    0, 1, 0, 0x04, 0x01, 0x00, 0x01, 0x01, 0x01, 0,
    0, 0, 0,    0, 0, 0xE0, 0x3F, 0, 0, 0, 0,    0,    0,    0xE0, 0x3F, 1,    0};

// Missing bytes are taken from the same offsets of the default: 20 bytes of data keep their 20 and
// gain default bytes 20 to 33. Data of full length or longer is returned unchanged.
std::vector<uint8_t> CompletedSetup(std::vector<uint8_t> data) {
  if (data.size() < TSetupRecord::DataSize)
    data.insert(data.end(), kDefaultSetup + data.size(), kDefaultSetup + TSetupRecord::DataSize);
  return data;
}

// Both bounds are allowed. The value arrives as 32 bits so that one too large is caught before
// narrowing; 65536 would otherwise be stored as 0.
void CheckSetupValue(int32_t value, int32_t low, int32_t high, const char16_t* property) {
  if (value < low || value > high)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {value, std::u16string(property), low, high});
}

}  // namespace

// SETUP

TSetupRecord::TSetupRecord()
    : TxBaseRecord(SetupId, std::vector<uint8_t>(kDefaultSetup, kDefaultSetup + DataSize)) {}

TSetupRecord::TSetupRecord(int32_t id, std::vector<uint8_t> data, TContinueChain /*chain*/)
    : TxBaseRecord(id, CompletedSetup(std::move(data))) {}

TSetupRecord::TSetupRecord(const std::vector<uint8_t>& data) : TxBaseRecord(SetupId, CompletedSetup(data)) {}

TSetupRecord::TSetupRecord(const TSetupRecord& other) : TxBaseRecord(other.id_, other.Data) {}

TSetupRecord& TSetupRecord::operator=(const TSetupRecord& other) {
  if (this != &other) {
    id_ = other.id_;
    Data = other.Data;
  }
  return *this;
}

void TSetupRecord::SetWord(size_t off, uint16_t v) { WriteLE<uint16_t>(Data, static_cast<int64_t>(off), v); }

double TSetupRecord::Double(size_t off) const { return ReadLE<double>(Data, static_cast<int64_t>(off)); }

void TSetupRecord::SetDouble(size_t off, double v) { WriteLE<double>(Data, static_cast<int64_t>(off), v); }

// The defaults are written only while the bit is set, so calling this again does not overwrite
// values stored since. Clearing the bit alone would expose whatever the placeholder fields hold.
void TSetupRecord::EnsurePrinterSettings() {
  if (!HasPrinterSettings()) {
    SetWord(2, 100);
    SetWord(0, 1);
    SetOptions(static_cast<uint16_t>(Options() | Portrait));
    SetWord(12, 600);
    SetWord(14, 600);
    SetWord(32, 1);
  }
  SetOptions(static_cast<uint16_t>(Options() & ~NoPrinterSettings));
}

// Changes the record despite its name when there are no printer settings. From an option word of
// 0x0004, the first call stores portrait and clears the bit, giving 0x0002, and the second sets
// the bit again, giving 0x0006. The result is then 0x0006 for portrait and 0x0004 otherwise, while
// 0x0006 stays stored.
uint16_t TSetupRecord::GetOptions(bool portrait) {
  if (HasPrinterSettings()) return Options();
  EnsurePrinterSettings();
  SetNoPrinterSettings();
  const uint16_t o = Options();
  return static_cast<uint16_t>(portrait ? (o | Portrait) : (o & ~Portrait));
}

bool TSetupRecord::GetLandscape(bool defaultValue) const {
  if (!HasPrinterSettings()) return defaultValue;
  // Without an orientation the page prints as the printer's default, portrait.
  return (Options() & (Portrait | NoOrientation)) == 0;
}

void TSetupRecord::SetLandscape(bool landscape) {
  EnsurePrinterSettings();
  SetOptions(static_cast<uint16_t>(landscape ? (Options() & ~Portrait) : (Options() | Portrait)));
}

// A printer-settings word: checked as a 16-bit value; the record's printer settings count as valid
// from then on.
void TSetupRecord::SetPrinterWord(int64_t offset, int32_t value, const char16_t* property) {
  // The check comes before anything is changed, so a refused value leaves the record as it was.
  CheckSetupValue(value, 0, 65535, property);
  // Must run before the store: while the bit is set it writes its defaults, which would replace a
  // paper size of 9 just stored with 1.
  EnsurePrinterSettings();
  SetWord(offset, static_cast<uint16_t>(value));
}

void TSetupRecord::SetPaperSize(int32_t value) { SetPrinterWord(0, value, u"PrintPaperSize"); }

void TSetupRecord::SetPrintScale(int32_t value) { SetPrinterWord(2, value, u"PrintScale"); }

void TSetupRecord::SetXResolution(int32_t value) { SetPrinterWord(12, value, u"PrintXResolution"); }

void TSetupRecord::SetYResolution(int32_t value) { SetPrinterWord(14, value, u"PrintYResolution"); }

void TSetupRecord::SetResolution(int32_t x, int32_t y) {
  // The setters below check again, but by then a bad y would be found only after x had been
  // stored.
  CheckSetupValue(x, 0, 65535, u"PrintXResolution");
  CheckSetupValue(y, 0, 65535, u"PrintYResolution");
  SetXResolution(x);
  SetYResolution(y);
}

void TSetupRecord::SetCopies(int32_t value) { SetPrinterWord(32, value, u"PrintCopies"); }

void TSetupRecord::SetFitWidth(int32_t value) {
  CheckSetupValue(value, 0, 65535, u"PrintNumberHorizontalPages");
  SetWord(6, static_cast<uint16_t>(value));
}

void TSetupRecord::SetFitHeight(int32_t value) {
  CheckSetupValue(value, 0, 65535, u"PrintNumberVerticalPages");
  SetWord(8, static_cast<uint16_t>(value));
}

std::optional<int32_t> TSetupRecord::GetPageStart() const {
  if (!GetUsePageNumber()) return std::nullopt;
  // The word is read as signed, so a stored 0xFFFF is page -1; SetPageStart masks -1 to the same
  // word.
  return static_cast<int16_t>(Word(4));
}

void TSetupRecord::SetPageStart(std::optional<int32_t> value) {
  if (!value) {
    // Only the bit changes, so turning page numbering back on with SetUsePageNumber brings the old
    // number back.
    SetUsePageNumber(false);
    return;
  }
  CheckSetupValue(*value, -32768, 32767, u"PageStart");
  SetUsePageNumber(true);
  SetWord(4, static_cast<uint16_t>(*value & 0xFFFF));
}

void TSetupRecord::SetUsePageNumber(bool value) {
  SetOptions(static_cast<uint16_t>(value ? (Options() | UsePageStart) : (Options() & ~UsePageStart)));
}

// Unlike EnsurePrinterSettings this leaves scale, copies and the option bits alone; while the
// no-printer-settings bit is set, the getters go on answering their placeholders.
void TSetupRecord::SetDefaultPrinterValues() {
  SetWord(0, 1);
  SetWord(12, 600);
  SetWord(14, 600);
}

// PLS

TPlsRecord::TPlsRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, std::move(data), std::move(chain)) {}

std::vector<uint8_t> TPlsRecord::ReadChunk(TStream& stream) {
  // A position past the end counts as nothing left, which gives an empty chunk instead of a
  // negative size.
  const int64_t left = std::max<int64_t>(0, stream.GetSize() - stream.GetPosition());
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(MaxChunk, left)));
  // The chunk is cut to the number of bytes actually read, so no zero padding gets into the blob.
  if (!chunk.empty()) chunk.resize(static_cast<size_t>(stream.Read(chunk.data(), int64_t(chunk.size()))));
  return chunk;
}

// A blob of 20000 bytes becomes 8224 bytes in the PLS and CONTINUE records of 8224 and 3552. A
// blob of exactly 8224 bytes needs no CONTINUE record.
TRecordPtr<TPlsRecord> TPlsRecord::CreateFromBlob(const std::vector<uint8_t>& blob) {
  TMemoryStream stream(blob);
  std::vector<uint8_t> first = ReadChunk(stream);
  TChainBuilder rest;
  while (stream.GetPosition() < stream.GetSize()) rest.Append(MakeRecord<TContinueRecord>(ReadChunk(stream)));
  return MakeRecord<TPlsRecord>(PlsId, std::move(first), rest.Take());
}

// The inverse of CreateFromBlob: following the links in chain order restores the original byte
// order.
std::vector<uint8_t> TPlsRecord::GetBlob() const {
  std::vector<uint8_t> blob = Data;
  for (const TContinueRecord* link = Continue(); link; link = link->Continue())
    blob.insert(blob.end(), link->Data.begin(), link->Data.end());
  return blob;
}

TRecordPtr<TBaseRecord> TPlsRecord::NewInstanceCopy() const {
  return MakeRecord<TPlsRecord>(id_, Data, nullptr);
}

}  // namespace workbook
