/*
 * Converts between the raw bytes of page setup records and the values callers use: header and
 * footer text, margins, the setup block and printer driver data. The margin and setup setters
 * overwrite a record in place and demand its exact size, while the text and driver setters replace
 * the data whole, as its length varies.
 */
#include "xls_compact/records/print_records.h"

#include <cstring>

#include "xls_compact/records/excel_string.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

std::u16string TPageHeaderFooterRecord::Text() const {
  // An empty text may be stored as nothing at all, or as a character count of 0 without the option byte.
  if (DataSize() == 0 || (DataSize() == 2 && !Continue && GetW(0) == 0)) return {};
  const TBaseRecord* r = this;
  size_t pos = 0;
  return TExcelString(2, r, pos).Value();
}

void TPageHeaderFooterRecord::SetText(std::u16string_view text) { Data = TExcelString(2, text).Bytes(); }

void TMarginRecord::SetValue(double v) {
  if (DataSize() != 8) RaiseMessage(ErrMarginRecord);
  SetDouble(0, v);
}

TSetupRec TSetupRecord::Value() const {
  CheckSize(34);
  TSetupRec r;
  // A plain byte copy works because TSetupRec is packed to the record's layout; it takes a
  // little-endian machine for granted.
  std::memcpy(&r, Data.data(), 34);
  return r;
}

void TSetupRecord::SetValue(const TSetupRec& v) {
  if (DataSize() != 34) RaiseMessage(ErrSetupRecord);
  std::memcpy(Data.data(), &v, 34);
}

std::unique_ptr<TPlsRecord> TPlsRecord::CreateFromData(const TPrinterDriverSettings& settings) {
  auto r = std::make_unique<TPlsRecord>(RecordId::Pls, TRecordData(2, 0));
  r->SetPrinterData(settings);
  return r;
}

TPrinterDriverSettings TPlsRecord::PrinterData() const {
  TPrinterDriverSettings s;
  s.OperatingEnviroment = GetW(0);
  s.Data.assign(Data.begin() + 2, Data.end());
  return s;
}

void TPlsRecord::SetPrinterData(const TPrinterDriverSettings& settings) {
  // The two bytes in front count too, so the driver data can have at most 65533 bytes. The check
  // comes before Data is touched.
  if (settings.Data.size() + 2 > 0xFFFF)
    RaiseMessage(ErrTooManyEntries, {static_cast<long long>(settings.Data.size() + 2), 65535});
  TRecordData d(2 + settings.Data.size());
  rtl::StoreLE<uint16_t>(d.data(), settings.OperatingEnviroment);
  if (!settings.Data.empty()) std::memcpy(d.data() + 2, settings.Data.data(), settings.Data.size());
  Data = std::move(d);
}

}  // namespace xls_compact
