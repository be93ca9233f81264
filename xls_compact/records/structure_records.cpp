/*
 * Checks, builds and edits the records that describe a workbook's sheets, rows and windows,
 * working on the raw little-endian payload at fixed byte offsets. Constructors that depend on a
 * minimum length refuse shorter data before the fields are read, and the static creators lay out a
 * complete payload and hand it to the same constructors. Some records adjust themselves on the way
 * out: a save may raise, cap or narrow stored values before the base class writes the bytes.
 * Setters change the payload in place, except for the sheet names, whose length varies and which
 * need a rebuilt payload.
 */
#include "xls_compact/records/structure_records.h"

#include <algorithm>
#include <cmath>

#include "xls_compact/records/excel_string.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

TBOFRecord::TBOFRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  // The length is tested first because the version word and the type word at offset 2 together
  // need four bytes.
  if (DataSize() < 4) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
  if (GetW(0) != 0x0600) RaiseMessage(ErrInvalidTemplateVersion);
}

// ---------------------------------------------------------------- BOUNDSHEET, CODENAME

std::unique_ptr<TBoundSheetRecord> TBoundSheetRecord::CreateNew(uint16_t optionFlags,
                                                                std::u16string_view name) {
  // The six bytes before the name are a 32-bit stream offset, left at zero until SetOffset fills
  // it, and the option flags at 4.
  TExcelString s(1, name);
  TRecordData d(6 + s.TotalSize(), 0);
  rtl::StoreLE<uint16_t>(&d[4], optionFlags);
  s.CopyToPtr(d.data(), 6);
  return std::make_unique<TBoundSheetRecord>(RecordId::BoundSheet, std::move(d));
}

std::u16string TBoundSheetRecord::SheetName() const {
  const TBaseRecord* r = this;
  size_t pos = 6;
  return TExcelString(1, r, pos).Value();
}

void TBoundSheetRecord::SetSheetName(std::u16string_view name) {
  TExcelString s(1, name);
  // The first six bytes are copied next, so they must exist; they carry the offset and flags over
  // to the renamed record.
  CheckSize(6);
  TRecordData d(Data.begin(), Data.begin() + 6);
  d.resize(6 + s.TotalSize());
  s.CopyToPtr(d.data(), 6);
  Data = std::move(d);
}

std::unique_ptr<TCodeNameRecord> TCodeNameRecord::CreateNew(std::u16string_view name) {
  auto r = std::make_unique<TCodeNameRecord>(RecordId::CodeName, TRecordData{});
  r->SetSheetName(name);
  return r;
}

std::u16string TCodeNameRecord::SheetName() const {
  const TBaseRecord* r = this;
  size_t pos = 0;
  return TExcelString(2, r, pos).Value();
}

void TCodeNameRecord::SetSheetName(std::u16string_view name) { Data = TExcelString(2, name).Bytes(); }

// ---------------------------------------------------------------- SST, OBJ, TXO shells

TSSTRecord::TSSTRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  if (DataSize() < 8) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
  Count = GetDW(4);
}

TObjRecord::TObjRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  ObjId = DataSize() >= 2 ? GetW(0) : 0;
  // The word at 4 is taken only when the first sub-record has id 21 and the data reaches it;
  // otherwise the id stays 0.
  CmoId = (ObjId == 21 && DataSize() >= 6) ? GetW(4) : 0;
}

std::unique_ptr<TTXORecord> TTXORecord::CreateFromData() {
  TRecordData d(18, 0);
  rtl::StoreLE<uint16_t>(d.data(), 0x0212);
  return std::make_unique<TTXORecord>(RecordId::Txo, std::move(d));
}

// ---------------------------------------------------------------- ROW

TRowRecord::TRowRecord(uint16_t id, TRecordData data) : TBaseRowColRecord(id, std::move(data)) {
  if (DataSize() < 16) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
  SetW(8, 0);
}

std::unique_ptr<TRowRecord> TRowRecord::CreateStandard(int row) {
  TRecordData d(16, 0);
  rtl::StoreLE<uint16_t>(&d[0], static_cast<uint32_t>(row));
  rtl::StoreLE<uint16_t>(&d[6], 255);
  // Sets the high byte of the options word at 12, giving 0x0100, the value IsModified treats as an
  // untouched row.
  d[13] = 1;
  rtl::StoreLE<uint16_t>(&d[14], 15);
  return std::make_unique<TRowRecord>(RecordId::Row, std::move(d));
}

// Narrows the column bounds for the duration of one save. MaxCol is one past the last column: a
// row with bounds 2 and 10 saved for columns 4 to 6 is written with 4 and 7, then gets 2 and 10
// back.
void TRowRecord::SaveRangeToStream(TBiffStream& stream, int firstCol, int lastCol) {
  const uint16_t minCol = MinCol(), maxCol = MaxCol();
  if (minCol < firstCol) SetMinCol(static_cast<uint32_t>(firstCol));
  if (maxCol > lastCol + 1) SetMaxCol(static_cast<uint32_t>(lastCol + 1));
  if (MaxCol() < MinCol()) SetMaxCol(MinCol());  // none of the row's cells is in the range: an empty row
  try {
    SaveToStream(stream);
  } catch (...) {
    // The bounds are restored on failure too, so a failed save leaves the row as it was.
    SetMinCol(minCol);
    SetMaxCol(maxCol);
    throw;
  }
  SetMinCol(minCol);
  SetMaxCol(maxCol);
}

// ---------------------------------------------------------------- DIMENSIONS

TDimensionsRecord::TDimensionsRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {}

TDimensionsRec TDimensionsRecord::Dim() const {
  TDimensionsRec d;
  d.FirstRow = GetDW(0);
  d.LastRow = GetDW(4);
  d.FirstCol = GetW(8);
  d.LastCol = GetW(10);
  d.Extra = GetW(12);
  return d;
}

void TDimensionsRecord::SetDim(const TDimensionsRec& d) {
  CheckSize(14);
  SetDW(0, d.FirstRow);
  SetDW(4, d.LastRow);
  SetW(8, d.FirstCol);
  SetW(10, d.LastCol);
  SetW(12, d.Extra);
}

// ---------------------------------------------------------------- windows

void TWindow1Record::SetActiveSheet(int sheet) {
  CheckSize(16);
  SetW(10, static_cast<uint32_t>(sheet));
  // Activating a sheet also resets the first visible tab to 0.
  SetW(12, 0);
  SetW(14, 1);
}

void TWindow1Record::SaveToStream(TBiffStream& stream) {
  if (DataSize() >= 8) {
    // Zeros in these two words are replaced by 1 in the record itself, so the change outlasts the
    // save.
    if (GetW(4) == 0) SetW(4, 1);
    if (GetW(6) == 0) SetW(6, 1);
  }
  TBaseRecord::SaveToStream(stream);
}

std::unique_ptr<TBaseRecord> TWindow2Record::DoCopyTo() const {
  auto r = std::make_unique<TWindow2Record>(*this);
  // A copied sheet must not join the source in the selection, so the copy starts unselected.
  if (r->DataSize() >= 2) r->SetSelected(false);
  return r;
}

void TWindow2Record::SetSelected(bool v) {
  // Bits 9 and 10 are set and cleared together, although Selected reads only bit 9.
  const uint32_t bits = (1u << 9) | (1u << 10);
  SetW(0, v ? (GetW(0) | bits) : (GetW(0) & ~bits));
}

void TWindow2Record::SetSheetZoom(int v) { SetW(12, static_cast<uint32_t>(std::clamp(v, 10, 400))); }

// Moves the active pane to one that exists with the current splits. Pane 0 needs both splits, 1 a
// column split, 2 a row split, and 3 is there without any. With a row split alone, pane 0 becomes
// 2.
void TPaneRecord::EnsureSelectedVisible() {
  switch (ActivePane()) {
    case 0:
      if (ColSplit() == 0)
        SetActivePane(RowSplit() != 0 ? 2 : 3);
      else if (RowSplit() == 0)
        SetActivePane(1);
      break;
    case 1:
      if (ColSplit() == 0) SetActivePane(3);
      break;
    case 2:
      if (RowSplit() == 0) SetActivePane(3);
      break;
    default:
      break;
  }
}

std::unique_ptr<TSCLRecord> TSCLRecord::CreateFromData(int zoom) {
  auto r = std::make_unique<TSCLRecord>(RecordId::Scl, TRecordData(4, 0));
  r->SetZoom(zoom);
  return r;
}

int TSCLRecord::Zoom() const {
  // Zoom is stored as a fraction: 3 over 4 reads as 75, and a zero denominator counts as 100
  // percent.
  const uint16_t den = GetW(2);
  if (den == 0) return 100;
  return static_cast<int>(std::nearbyint(GetW(0) * 100.0 / den));
}

void TSCLRecord::SetZoom(int value) {
  SetW(0, static_cast<uint32_t>(std::clamp(value, 10, 400)));
  SetW(2, 100);
}

void TGutsRecord::SetLevel(size_t gutterOff, size_t countOff, int level) {
  if (level <= 0) {
    SetW(gutterOff, 0);
    SetW(countOff, 0);
    return;
  }
  // Deeper levels are treated as 7. Level 2 stores a gutter of 29 + 24 = 53 and a count of 3.
  if (level > 7) level = 7;
  SetW(gutterOff, static_cast<uint32_t>(29 + 12 * level));
  SetW(countOff, static_cast<uint32_t>(level + 1));
}

void TDefColWidthRecord::SaveToStream(TBiffStream& stream) {
  if (DataSize() >= 2 && GetW(0) >= 256) SetW(0, 255);
  TBaseRecord::SaveToStream(stream);
}

}  // namespace xls_compact
