/*
 * Checks, reads, changes and joins the simple cell records, and converts doubles to and from the
 * 32-bit RK form. Constructors refuse data of the wrong size, so the accessors can then use fixed
 * offsets: row at 0, column at 2, XF at 4, value from 6. On load a MULRK or MULBLANK record is
 * split by repeated ExtractOneRecord calls. On save neighbouring cells take the opposite path
 * through SaveFirstMul, SaveMidMul and SaveLastMul, which must run in that order because each
 * writes its own part of one joined record.
 */
#include "xls_compact/records/cell_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/unicode.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

namespace {
void Need(const TBaseRecord& r, size_t n) {
  if (r.DataSize() < n) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(r.Id)});
}

// Comparing bits instead of values tells 0.0 from -0.0 and lets a NaN equal itself.
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

void WriteXfAndRk(TBiffStream& stream, const TCellRecord& cell) { stream.WriteMem(cell.Data.data() + 4, 6); }
}  // namespace

double DecodeRK(uint32_t rk) {
  double d;
  if (rk & 2) {
    // The signed shift drops the two flag bits and keeps the sign. For rk = 31 it gives 7, and the
    // set lowest bit then divides by 100, giving 0.07.
    d = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t b = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &b, 8);
  }
  if (rk & 1) d /= 100;
  return d;
}

// Tries x itself, then x * 100 with the lowest bit set. For 0.1 the first pass finds no form; the
// second sees 10.0, whose high word 0x40240000 becomes 0x40240001, and decoding gives 10 / 100.
// When both passes fail, rk keeps its old value.
bool EncodeRK(double x, uint32_t& rk) {
  for (uint32_t flag = 0; flag <= 1; ++flag) {
    const double v = flag ? x * 100 : x;
    const uint64_t b = Bits(v);
    uint32_t candidate = 0;
    bool found = false;
    if ((b & 0xFFFFFFFFu) == 0 && ((b >> 32) & 3) == 0) {
      candidate = static_cast<uint32_t>(b >> 32) + flag;
      found = true;
    } else if (!std::isnan(v) && v >= -536870912.0 && v <= 536870911.0 && v == std::floor(v)) {
      // Reached by whole numbers with too many significant bits for the form above: 1048577
      // becomes 1048577 * 4 + 2 = 4194310. The range test keeps the product inside 32 bits.
      candidate = static_cast<uint32_t>(static_cast<int32_t>(v) * 4) + 2 + flag;
      found = true;
    }
    // Only a form that gives the number back exactly may be used.
    if (found && Bits(DecodeRK(candidate)) == Bits(x)) {
      rk = candidate;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- BLANK

TBlankRecord::TBlankRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {
  Need(*this, 6);
}

bool TBlankRecord::CanJoinNext(const TCellRecord* next, int maxCol) const {
  return next && dynamic_cast<const TBlankRecord*>(next) && next->Column() == Column() + 1 &&
         next->Column() <= maxCol;
}

void TBlankRecord::SaveFirstMul(TBiffStream& stream, uint16_t joinedSize) {
  // joinedSize counts the 4 header bytes, which the size field leaves out: three blanks give 10 +
  // 2 + 4 = 16, so 12 is written.
  WriteRecordHeader(stream, RecordId::MulBlank, static_cast<uint16_t>(joinedSize - 4));
  stream.WriteMem(Data.data(), 6);
}

void TBlankRecord::SaveMidMul(TBiffStream& stream) { stream.WriteMem(Data.data() + 4, 2); }

void TBlankRecord::SaveLastMul(TBiffStream& stream) {
  stream.WriteMem(Data.data() + 4, 2);
  stream.WriteMem(Data.data() + 2, 2);
}

// ---------------------------------------------------------------- BOOLERR

TBoolErrRecord::TBoolErrRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {
  Need(*this, 8);
}

TXlsVariant TBoolErrRecord::GetValue() const {
  // Byte 7 decides how byte 6 is read: zero means a Boolean, anything else an error code. An
  // unknown code reads as ErrCodeNull.
  if (GetByte(7) == 0) return TXlsVariant::FromBoolean(GetByte(6) != 0);
  const std::u16string_view text = ErrorCodeToText(GetByte(6));
  return TXlsVariant::FromError(std::u16string(text.empty() ? ErrCodeNull : text));
}

void TBoolErrRecord::AssignValue(const TXlsVariant& v) {
  switch (v.Kind()) {
    case TXlsVarKind::Boolean:
      SetByte(7, 0);
      SetByte(6, v.AsBoolean() ? 1 : 0);
      return;
    case TXlsVarKind::Text:
    case TXlsVarKind::Error: {
      SetByte(7, 1);
      const int code = ErrorTextToCode(v.Text());
      if (code < 0) RaiseMessage(ErrInvalidErrorCode, {v.Text()});
      SetByte(6, static_cast<uint8_t>(code));
      return;
    }
    case TXlsVarKind::Empty:
    case TXlsVarKind::Null:
      RaiseMessage(ErrInvalidCellValue, {u""});
    default:
      RaiseMessage(ErrInvalidCellValue, {v.AsText()});
  }
}

// ---------------------------------------------------------------- NUMBER, RK

TNumberRecord::TNumberRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) {
  Need(*this, 14);
}

TRKRecord::TRKRecord(uint16_t id, TRecordData data) : TCellRecord(id, std::move(data)) { Need(*this, 10); }

void TRKRecord::AssignValue(const TXlsVariant& v) {
  const double d = v.AsDouble();
  uint32_t rk = 0;
  // A number without an exact RK form is refused instead of rounded, and the record keeps its old
  // value.
  if (!EncodeRK(d, rk)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    RaiseMessage(ErrInvalidCellValue, {rtl::Utf8ToUtf16(buf)});
  }
  SetDW(6, rk);
}

bool TRKRecord::CanJoinNext(const TCellRecord* next, int maxCol) const {
  return next && dynamic_cast<const TRKRecord*>(next) && next->Column() == Column() + 1 &&
         next->Column() <= maxCol;
}

void TRKRecord::SaveFirstMul(TBiffStream& stream, uint16_t joinedSize) {
  WriteRecordHeader(stream, RecordId::MulRk, static_cast<uint16_t>(joinedSize - 4));
  stream.WriteMem(Data.data(), 4);
  WriteXfAndRk(stream, *this);
}

void TRKRecord::SaveMidMul(TBiffStream& stream) { WriteXfAndRk(stream, *this); }

void TRKRecord::SaveLastMul(TBiffStream& stream) {
  WriteXfAndRk(stream, *this);
  // The joined record ends with its last column, which only the last cell can supply.
  stream.WriteMem(Data.data() + 2, 2);
}

// ---------------------------------------------------------------- MULRK, MULBLANK

TMulRKRecord::TMulRKRecord(uint16_t id, TRecordData data) : TMultipleValueRecord(id, std::move(data)) {
  // Six bytes hold the row, first column and last column, and the rest must be whole 6-byte cells:
  // 24 bytes give three.
  if (DataSize() < 6 || (DataSize() - 6) % 6 != 0)
    RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
}

// Builds a 10-byte RK record from the shared row, the first column plus CurrentCol, and that
// cell's six bytes. With CurrentCol = 2 those are bytes 16 to 21. There is no end check here, so
// Eof must be tested first.
std::unique_ptr<TCellRecord> TMulRKRecord::ExtractOneRecord() {
  TRecordData d(10);
  std::memcpy(d.data(), Data.data(), 2);
  rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(GetW(2) + CurrentCol));
  std::memcpy(&d[4], &Data[4 + 6 * static_cast<size_t>(CurrentCol)], 6);
  ++CurrentCol;
  return std::make_unique<TRKRecord>(RecordId::Rk, std::move(d));
}

TMulBlankRecord::TMulBlankRecord(uint16_t id, TRecordData data) : TMultipleValueRecord(id, std::move(data)) {
  if (DataSize() < 6 || (DataSize() - 6) % 2 != 0)
    RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
}

std::unique_ptr<TCellRecord> TMulBlankRecord::ExtractOneRecord() {
  TRecordData d(6);
  std::memcpy(d.data(), Data.data(), 2);
  rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(GetW(2) + CurrentCol));
  std::memcpy(&d[4], &Data[4 + 2 * static_cast<size_t>(CurrentCol)], 2);
  ++CurrentCol;
  return std::make_unique<TBlankRecord>(RecordId::Blank, std::move(d));
}

}  // namespace xls_compact
