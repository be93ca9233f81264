/*
 * Keeps a record's bytes as one block plus a linked chain of CONTINUE records, and saves,
 * measures, copies and edits them in place. Saving writes a record's own bytes, then its chain,
 * then a follower such as an array or a screen tip where the type holds one; the size methods
 * mirror that order. Field setters change the bytes directly, so a save needs no separate encoding
 * step. The two free readers at the end treat a chain as continuous data, moving the caller's
 * record pointer and position forward as they go.
 */
#include "xls_compact/records/base_record.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "xls_compact/records/excel_string.h"
#include "xls_compact/records/record_lists.h"

namespace xls_compact {

TBaseRecord::TBaseRecord(uint16_t id, TRecordData data) : Id(id), Data(std::move(data)) {
  // The length must fit 16 bits because DataSize() casts to uint16_t: 65536 bytes would report as
  // 0.
  if (Data.size() > 0xFFFF) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(id)});
}

TBaseRecord::TBaseRecord(const TBaseRecord& other) : Id(other.Id), Data(other.Data) {
  // Copying the first CONTINUE record runs this constructor again for the next, so the whole chain
  // is duplicated, one call level per link.
  if (other.Continue) Continue = std::make_unique<TContinueRecord>(*other.Continue);
}

// Each step detaches the rest of the chain before the current record is deleted, so that record's
// own destructor finds Continue empty.
TBaseRecord::~TBaseRecord() {
  // Free a long CONTINUE chain without deep recursion.
  std::unique_ptr<TContinueRecord> next = std::move(Continue);
  while (next) next = std::move(next->Continue);
}

void TBaseRecord::AddContinue(std::unique_ptr<TContinueRecord> next) {
  // A record holds one direct continuation; a further one has to be added to the last record of
  // the chain.
  if (Continue) RaiseMessage(ErrRecordAlreadyHasContinue);
  Continue = std::move(next);
}

std::unique_ptr<TBaseRecord> TBaseRecord::DoCopyTo() const { return std::make_unique<TBaseRecord>(*this); }

void TBaseRecord::SaveDataToStream(TBiffStream& stream, const uint8_t* data) const {
  WriteRecordHeader(stream, Id, DataSize());
  if (DataSize() != 0) stream.WriteMem(data, DataSize());
}

void TBaseRecord::SaveToStream(TBiffStream& stream) {
  SaveDataToStream(stream, Data.data());
  // Calls SaveDataToStream rather than SaveToStream, which would write the remainder of the chain
  // again at each link.
  for (TBaseRecord* c = Continue.get(); c; c = c->Continue.get()) c->SaveDataToStream(stream, c->Data.data());
}

int64_t TBaseRecord::TotalSize() const {
  int64_t total = 0;
  // The 4 is the record header: 10 data bytes with a 6-byte CONTINUE give 14 + 10 = 24.
  for (const TBaseRecord* r = this; r; r = r->Continue.get()) total += r->DataSize() + 4;
  return total;
}

int64_t TBaseRecord::TotalSizeNoHeaders() const {
  int64_t total = 0;
  for (const TBaseRecord* r = this; r; r = r->Continue.get()) total += r->DataSize();
  return total;
}

void TBaseRecord::CheckSize(size_t bytes) const {
  // The argument is the end of the field, not its offset: with 6 data bytes GetW(4) asks for 6 and
  // passes, GetW(5) asks for 7 and raises.
  if (bytes > Data.size()) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
}

double TBaseRecord::GetDouble(size_t off) const {
  CheckSize(off + 8);
  double d;
  std::memcpy(&d, &Data[off], 8);
  return d;
}

void TBaseRecord::SetDouble(size_t off, double v) {
  CheckSize(off + 8);
  rtl::StoreLE<double>(&Data[off], v);
}

// ---------------------------------------------------------------- family

std::unique_ptr<TSubListRecord> TSubListRecord::CreateAndAssign(TBaseRecordList* list) {
  auto r = std::make_unique<TSubListRecord>();
  // The list is borrowed, not owned, so it must outlive this record's last save. DoCopyTo does not
  // carry the pointer over.
  r->FSubList = list;
  return r;
}

void TSubListRecord::SaveToStream(TBiffStream& stream) {
  if (FSubList) FSubList->SaveToStream(stream);
}

std::u16string TStringRecord::Value() const {
  const TBaseRecord* r = this;
  size_t pos = 0;
  TExcelString s(2, r, pos);
  return s.Value();
}

TBaseRowColRecord::TBaseRowColRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  if (DataSize() < 4) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
}

void TBaseRowColRecord::ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                                 const TSheetInfo& info) {
  if (DataSize() < 4) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
  // Cells move only when the insertion is on the sheet they belong to.
  if (info.InsSheet < 0 || info.FormulaSheet != info.InsSheet) return;
  // A cell at the insert position moves too: with aRowPos 5 and aRowCount 3, row 5 becomes 8 and
  // row 4 stays.
  if (Row() >= aRowPos) BiffIncWordChecked(Data.data(), 0, aRowCount, 65535);
  if (Column() >= aColPos) BiffIncWordChecked(Data.data(), 2, aColCount, 255);
}

void TBaseRowColRecord::ArrangeCopyRowsAndCols(int aRowOffset, int aColOffset) {
  if (DataSize() < 4) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
  // A copy that would leave the sheet fails instead of wrapping round to row or column 0.
  BiffIncWordChecked(Data.data(), 0, aRowOffset, 65535);
  BiffIncWordChecked(Data.data(), 2, aColOffset, 255);
}

TKeptFormulaRecord::TKeptFormulaRecord(const TKeptFormulaRecord& o) : TCellRecord(o) {
  // CopyTo is virtual underneath, so the follower keeps its own class in the copy.
  if (o.follower_) follower_ = o.follower_->CopyTo();
}

void TKeptFormulaRecord::AttachFollower(std::unique_ptr<TBaseRecord> follower) {
  follower_ = std::move(follower);
}

void TKeptFormulaRecord::SaveToStream(TBiffStream& stream) {
  TCellRecord::SaveToStream(stream);
  if (follower_) follower_->SaveToStream(stream);
}

int64_t TKeptFormulaRecord::TotalSize() const {
  return TCellRecord::TotalSize() + (follower_ ? follower_->TotalSize() : 0);
}

TKeptLinkRecord::TKeptLinkRecord(const TKeptLinkRecord& o) : TBaseRecord(o) {
  if (o.tip_) tip_ = o.tip_->CopyTo();
}

void TKeptLinkRecord::SaveToStream(TBiffStream& stream) {
  TBaseRecord::SaveToStream(stream);
  if (!tip_) return;
  // The tip names the link's cells, wherever the link has moved to.
  if (tip_->DataSize() >= 10 && DataSize() >= 8) {
    // Copies link bytes 0-7 to tip bytes 2-9, leaving the tip's first word alone; the length test
    // above covers both ranges.
    for (size_t k = 0; k < 4; ++k) tip_->SetW(2 + 2 * k, GetW(2 * k));
  }
  tip_->SaveToStream(stream);
}

int64_t TKeptLinkRecord::TotalSize() const {
  return TBaseRecord::TotalSize() + (tip_ ? tip_->TotalSize() : 0);
}

// ---------------------------------------------------------------- reading across CONTINUE records

void ReadRecordBytes(const TBaseRecord*& record, size_t& pos, size_t count, uint8_t* dest) {
  while (true) {
    if (!record || pos > record->DataSize()) RaiseMessage(ErrReadingRecord);
    // A zero count at the very end stays on this record and needs no CONTINUE.
    if (pos == record->DataSize() && count > 0) {
      if (!record->Continue) RaiseMessage(ErrReadingRecord);
      record = record->Continue.get();
      pos = 0;
    }
    const size_t avail = record->DataSize() - pos;
    // Takes what is left and loops: at pos 8 of 10 with count 5, two bytes come from here and
    // three from the next record, ending at pos 3. A null dest moves on without copying.
    if (avail < count) {
      if (dest) {
        if (avail) std::memcpy(dest, record->Data.data() + pos, avail);
        dest += avail;
      }
      pos += avail;
      count -= avail;
      continue;
    }
    if (dest && count) std::memcpy(dest, record->Data.data() + pos, count);
    pos += count;
    return;
  }
}

void ReadRecordChars(const TBaseRecord*& record, size_t& pos, std::string& shortData,
                     std::u16string& wideData, uint8_t& optionFlags, uint8_t& activeOptionFlags,
                     size_t& charsRead, size_t strLen) {
  while (true) {
    if (!record || pos > record->DataSize()) RaiseMessage(ErrReadingRecord);
    if (pos == record->DataSize() && charsRead < strLen) {
      if (!record->Continue) RaiseMessage(ErrReadingRecord);
      record = record->Continue.get();
      if (record->DataSize() < 1) RaiseMessage(ErrReadingRecord);
      // Each CONTINUE inside a string starts with its own flag byte, so characters resume at
      // offset 1 and their width may change.
      activeOptionFlags = record->Data[0];
      pos = 1;
      // On the first 16-bit piece, the characters read so far are widened into wideData. Bit 0 of
      // optionFlags then stays set, so a later 8-bit piece also lands there.
      if ((activeOptionFlags & 1) && !(optionFlags & 1)) {
        wideData.resize(strLen);
        for (size_t i = 0; i < charsRead; ++i) wideData[i] = static_cast<uint8_t>(shortData[i]);
        optionFlags |= 1;
      }
    }
    const size_t charSize = (activeOptionFlags & 1) ? 2 : 1;
    const size_t wanted = (strLen - charsRead) * charSize;
    const size_t avail = record->DataSize() - pos;
    // Rounds down to whole characters: 5 bytes left at 2 bytes each gives 4.
    const size_t take = std::min(wanted, avail) / charSize * charSize;
    const uint8_t* src = record->Data.data() + pos;
    const size_t n = take / charSize;
    if (charSize == 2) {
      for (size_t i = 0; i < n; ++i)
        wideData[charsRead + i] = static_cast<char16_t>(rtl::LoadLE<uint16_t>(src + 2 * i));
    } else if (optionFlags & 1) {
      for (size_t i = 0; i < n; ++i) wideData[charsRead + i] = src[i];
    } else {
      for (size_t i = 0; i < n; ++i) shortData[charsRead + i] = static_cast<char>(src[i]);
    }
    pos += take;
    charsRead += n;
    if (charsRead >= strLen) return;
    if (take < charSize && avail > 0 && avail < charSize) {
      // A 16-bit character cut in half by the record end: the data is broken.
      RaiseMessage(ErrReadingRecord);
    }
    // Bytes still left here mean an odd byte after whole 16-bit characters, as in that 5-byte
    // case.
    if (pos < record->DataSize()) RaiseMessage(ErrReadingRecord);
  }
}

}  // namespace xls_compact
