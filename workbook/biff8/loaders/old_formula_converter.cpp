/*
 * Translates formula tokens from the layouts of versions 2 to 5 to BIFF8, and from BIFF8 to BIFF5.
 * Both directions walk the input with position_, while copied_ marks the first input byte not yet
 * dealt with. A token that stays the same only moves position_; before a token is changed or
 * dropped, CopyPending flushes the bytes waiting ahead of it. Operands with a class go to
 * ConvertOperand or OperandToBiff5, and array constants are taken from the data after the
 * expression in the order of their tokens. Each conversion resets the buffers, so Result has to be
 * read before the next one starts.
 */
#include "workbook/biff8/loaders/old_formula_converter.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/loaders/biff8_stream_writer.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

constexpr uint8_t kPtgArray = 0x20, kPtgName = 0x23, kPtgRef = 0x24, kPtgArea = 0x25, kPtgRefErr = 0x2A,
                  kPtgAreaErr = 0x2B, kPtgRefN = 0x2C, kPtgAreaN = 0x2D, kPtgNameX = 0x39, kPtgRef3d = 0x3A,
                  kPtgArea3d = 0x3B, kPtgRefErr3d = 0x3C, kPtgAreaErr3d = 0x3D;

// Maps the three classes of a token to one id: 0x44 and 0x64 both give 0x24. Bytes below 0x40 or
// from 0x80 up come back unchanged.
uint8_t BaseId(uint8_t t) { return t >= 0x40 && t < 0x80 ? static_cast<uint8_t>((t & 0x1F) | 0x20) : t; }

using workbook::record_bytes::Put16;

}  // namespace

// The old layout keeps the two relative flags in the top bits of the row word, BIFF8 in those of
// the column word. Row word 0xC004 with column 2 becomes row 4 and column 0xC002. With offsets
// set, 0xBFFF is a relative row of -1 and becomes 0xFFFF.
void ConvertOldReference(uint16_t oldRow, uint8_t oldCol, bool offsets, uint16_t& row, uint16_t& col) {
  const uint16_t flags = oldRow & 0xC000;
  row = oldRow & 0x3FFF;
  // A relative row of a shared formula or a name is an offset of 14 bits: negative ones stay negative.
  if (offsets && (flags & 0x8000) && (row & 0x2000)) row |= 0xC000;
  col = static_cast<uint16_t>(oldCol | flags);
}

// Compares with the bytes left instead of adding to position_, so a large count cannot overflow.
// The limit is end_, not size_: a token of ConvertToBiff8 may not run on into the array data
// behind the expression.
void TBiff5FormulaConverter::Need(size_t count) const {
  if (position_ > end_ || count > end_ - position_)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
}

void TBiff5FormulaConverter::Unsupported(uint8_t token) {
  RaiseXlsAdapterError(TXlsAdapterError::FormulaTokenNotSupported, {static_cast<int32_t>(token)});
}

// Moves copied_ to upTo even when nothing is copied. A caller that goes on to replace or skip
// input must set copied_ again after moving position_, or the old bytes are copied as well.
void TBiff5FormulaConverter::CopyPending(size_t upTo) {
  if (upTo > copied_) expression_.insert(expression_.end(), data_ + copied_, data_ + upTo);
  copied_ = upTo;
}

// Works only while the token byte is the last one in expression_, so it has to be called before
// any operand byte is appended. The class survives the change: 0x3A with class offset 0x20 gives
// 0x5A.
void TBiff5FormulaConverter::SetLastTokenId(uint8_t base, uint8_t classOffset) {
  expression_.back() = static_cast<uint8_t>(base + classOffset);
}

// BIFF8 array data follows the tokens directly. After ConvertToBiff5 the tail is empty and the
// result is the tokens alone.
std::vector<uint8_t> TBiff5FormulaConverter::Result() const {
  std::vector<uint8_t> r = expression_;
  r.insert(r.end(), tail_.begin(), tail_.end());
  return r;
}

// The tokens lie in start..end and the array data in end..size. The context is kept by pointer and
// must outlive the call.
void TBiff5FormulaConverter::ConvertToBiff8(const uint8_t* data, size_t size, size_t start, size_t end,
                                            const TOldFormulaContext& context) {
  if (start > end || end > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  data_ = data;
  size_ = size;
  end_ = end;
  position_ = copied_ = start;
  context_ = &context;
  currentSheet_ = -1;
  expression_.clear();
  tailIn_.assign(data + end, data + size);
  tail_.clear();
  tailPosition_ = 0;
  const int32_t v = context.Version;
  const bool v2 = v == 2;
  while (position_ < end_) {
    const uint8_t t = data_[position_];
    const uint8_t base = BaseId(t);
    if (t >= 0x03 && t <= 0x16) {
      ++position_;
    } else if (IsClassedOperandToken(t)) {
      ++position_;
      // The token byte is flushed with the bytes before it, so that ConvertOperand finds it at the
      // end of expression_ and can change its id.
      CopyPending(position_);
      ConvertOperand(t);
    } else if (t == 0x01 || t == 0x02) {
      if (v2) {
        Need(4);
        position_ += 4;
        // The version 2 token is one byte shorter: its last field is a single byte, and the zero
        // after it makes that a little-endian word.
        CopyPending(position_);
        expression_.push_back(0);
      } else {
        Need(5);
        position_ += 5;
      }
    } else if (t == 0x17) {
      Need(2);
      // With one-byte strings the text is decoded and written again with a count, an option byte
      // and characters. Otherwise the token already has that form and is copied: 5 wide characters
      // take 3 + 10 = 13 bytes.
      if (context.StringWidth == 1) {
        ++position_;
        CopyPending(position_);
        const size_t count = data_[position_];
        const size_t bytes = OldTextBytes(count, context.Encoding);
        // Checked with the byte length from OldTextBytes, which also moves position_ below; the
        // two must agree for the walk to land on the next token.
        Need(1 + bytes);
        TBiff8Body s;
        s.String8(DecodeOldText(data_ + position_ + 1, count,
                                context.Encoding ? context.Encoding : TOldCodePage(DefaultOldCodePage())));
        expression_.insert(expression_.end(), s.Data().begin(), s.Data().end());
        position_ += 1 + bytes;
        copied_ = position_;
      } else {
        Need(3);
        const size_t count = data_[position_ + 1];
        const bool wide = (data_[position_ + 2] & 1) != 0;
        const size_t total = 3 + count * (wide ? 2 : 1);
        Need(total);
        position_ += total;
      }
    } else if (t == 0x19) {
      Need(v2 ? 3 : 4);
      const uint8_t a = data_[position_ + 1];
      size_t tokenSize = v2 ? 3 : 4;
      // A jump table follows, and its length must be counted or its bytes would be read as tokens.
      // A stored count of 3 gives 3 + 4 = 7 bytes in version 2 and 4 + 8 = 12 bytes in the later
      // ones.
      if (a & 0x04) {
        if (v2)
          tokenSize += static_cast<size_t>(data_[position_ + 2]) + 1;
        else
          tokenSize += (static_cast<size_t>(rtl::LoadLE<uint16_t>(data_ + position_ + 2)) + 1) * 2;
      }
      Need(tokenSize);
      // The bits 0x02, 0x04 and 0x08 mark the IF, CHOOSE and GOTO jumps. Their distances are in
      // bytes and would no longer fit once other tokens change size. Bit 0x40 leads to a drop only
      // in versions 2 and 3.
      const bool drop = (a & 0x0E) != 0 || ((v == 2 || v == 3) && (a & 0x40) != 0);
      if (drop) {
        CopyPending(position_);
        position_ += tokenSize;
        copied_ = position_;
      } else if (v2) {
        position_ += tokenSize;
        CopyPending(position_);
        expression_.push_back(0);
      } else {
        position_ += tokenSize;
      }
    } else if (t == 0x1A) {
      const size_t tokenSize = v2 ? 8 : 11;
      Need(tokenSize);
      CopyPending(position_);
      // The sheet token is not written; it sets the sheet for the operands that follow, until
      // token 0x1B clears it. The stored number counts from 1, and a 0 gives -1, the same as no
      // sheet.
      currentSheet_ = static_cast<int32_t>(data_[position_ + (v2 ? 5 : 7)]) - 1;
      position_ += tokenSize;
      copied_ = position_;
    } else if (t == 0x1B) {
      const size_t tokenSize = v2 ? 4 : 5;
      Need(tokenSize);
      CopyPending(position_);
      currentSheet_ = -1;
      position_ += tokenSize;
      copied_ = position_;
    } else if (t == 0x1C || t == 0x1D) {
      Need(2);
      position_ += 2;
    } else if (t == 0x1E) {
      Need(3);
      position_ += 3;
    } else if (t == 0x1F) {
      Need(9);
      position_ += 9;
    } else if (base == 0x21 || base == 0x22) {
      const size_t tokenSize = base == 0x21 ? 2 : 3;
      // These versions store the function index in one byte at the end of the token, so a zero
      // appended makes it the word BIFF8 reads: 0x41 0x04 becomes 0x41 0x04 0x00. Versions 4 and 5
      // already have the word.
      if (v == 2 || v == 3) {
        Need(tokenSize);
        position_ += tokenSize;
        CopyPending(position_);
        expression_.push_back(0);
      } else if (v == 4 || v == 5) {
        Need(tokenSize + 1);
        position_ += tokenSize + 1;
      } else {
        RaiseXlsAdapterError(TXlsAdapterError::InternalError);
      }
    } else if (base == 0x26 || base == 0x27 || base == 0x28) {
      const size_t tokenSize = v2 ? 5 : 7;
      Need(tokenSize);
      // Only the token and its fixed fields are dropped. The expression it stands in front of
      // stays in the input and is converted by the next rounds of the loop.
      CopyPending(position_);
      position_ += tokenSize;
      copied_ = position_;
    } else if (base == 0x29 || base == 0x2E || base == 0x2F) {
      const size_t tokenSize = v2 ? 2 : 3;
      Need(tokenSize);
      CopyPending(position_);
      position_ += tokenSize;
      copied_ = position_;
    } else {
      Unsupported(t);
    }
  }
  CopyPending(position_);
  // Whatever the array tokens did not use of the data behind the expression is passed on
  // unchanged.
  tail_.insert(tail_.end(), tailIn_.begin() + static_cast<std::ptrdiff_t>(tailPosition_), tailIn_.end());
}

// Takes everything from start to the end of the data as tokens. When it returns a token, that
// token has no BIFF5 form and expression_ holds just the part converted so far, so Result is of
// use only after nullopt.
std::optional<TFormulaErrorValue> TBiff5FormulaConverter::ConvertToBiff5(
    const uint8_t* data, size_t size, size_t start, const TSheetsOfExternSheet& sheetsOf) {
  if (start > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  data_ = data;
  size_ = end_ = size;
  position_ = copied_ = start;
  // ConvertOperand and its helpers read through context_, so this direction may not call them.
  context_ = nullptr;
  expression_.clear();
  tailIn_.clear();
  tail_.clear();
  tailPosition_ = 0;
  // Flushes what waits before the token, then steps over the token without writing it.
  auto drop = [&](size_t tokenSize) {
    Need(tokenSize);
    CopyPending(position_);
    position_ += tokenSize;
    copied_ = position_;
  };
  while (position_ < end_) {
    const uint8_t t = data_[position_];
    const uint8_t base = BaseId(t);
    if (t >= 0x03 && t <= 0x16) {
      ++position_;
    } else if (IsClassedOperandToken(t)) {
      ++position_;
      CopyPending(position_);
      // The token byte is already written with its class; OperandToBiff5 adds the operand and
      // moves position_ past the BIFF8 one.
      if (!OperandToBiff5(t, sheetsOf)) return TFormulaErrorValue{t};
      copied_ = position_;
    } else if (t == 0x17) {
      // A BIFF8 short string, copied: count, option byte, characters.
      Need(3);
      const size_t count = data_[position_ + 1];
      const bool wide = (data_[position_ + 2] & 1) != 0;
      const size_t total = 3 + count * (wide ? 2 : 1);
      Need(total);
      position_ += total;
    } else if (t == 0x19) {
      Need(4);
      const uint8_t a = data_[position_ + 1];
      size_t tokenSize = 4;
      if (a & 0x04) tokenSize += (static_cast<size_t>(rtl::LoadLE<uint16_t>(data_ + position_ + 2)) + 1) * 2;
      Need(tokenSize);
      // The same jump tokens go as in the other direction, while the remaining attributes, such as
      // spaces, are copied.
      if ((a & 0x0E) != 0)
        drop(tokenSize);
      else
        position_ += tokenSize;
    } else if (t == 0x1A) {
      drop(11);
    } else if (t == 0x1B) {
      drop(5);
    } else if (t == 0x1C || t == 0x1D) {
      Need(2);
      position_ += 2;
    } else if (t == 0x1E) {
      Need(3);
      position_ += 3;
    } else if (t == 0x1F) {
      Need(9);
      position_ += 9;
    } else if (base == 0x21 || base == 0x22) {
      const size_t tokenSize = base == 0x21 ? 3 : 4;
      Need(tokenSize);
      position_ += tokenSize;
    } else if (base == 0x26 || base == 0x27 || base == 0x28) {
      drop(7);
    } else if (base == 0x29 || base == 0x2E || base == 0x2F) {
      drop(3);
    } else {
      // ptgExp, ptgTbl, the extended tokens and every id without a BIFF5 form.
      return TFormulaErrorValue{t};
    }
  }
  CopyPending(position_);
  return std::nullopt;
}

// Reads the row words and then the column words, and writes row words followed by column bytes: 4
// bytes become 3, and 8 become 6. Row 4 with column 0xC002 gives 0xC004 and 0x02. The caller must
// have checked with Need that the operand is there.
bool TBiff5FormulaConverter::RefOperandToBiff5(size_t at, bool area) {
  auto word = [&](size_t k) { return rtl::LoadLE<uint16_t>(data_ + at + k); };
  const size_t refs = area ? 2 : 1;
  std::vector<uint16_t> rows, cols;
  for (size_t k = 0; k < refs; ++k) rows.push_back(word(2 * k));
  for (size_t k = 0; k < refs; ++k) cols.push_back(word(2 * refs + 2 * k));
  for (size_t k = 0; k < refs; ++k) {
    // A row has 14 bits and a column 8 in the old layout. For an area the first corner may already
    // be written when the second fails, which is why the whole conversion has to stop on false.
    if (rows[k] > 0x3FFF || (cols[k] & 0x3FFF) > 0xFF) return false;
    // The relative flags go back from the column word into the row word.
    Put16(expression_, static_cast<uint16_t>(rows[k] | (cols[k] & 0xC000)));
  }
  for (size_t k = 0; k < refs; ++k) expression_.push_back(static_cast<uint8_t>(cols[k] & 0xFF));
  return true;
}

bool TBiff5FormulaConverter::OperandToBiff5(uint8_t t, const TSheetsOfExternSheet& sheetsOf) {
  const uint8_t base = BaseId(t);
  // Writes the 14 bytes ahead of a BIFF5 3-D reference: 0xFFFF, eight zeros, then the first and
  // last sheet. ConvertOperand reads 0xFFFF back as -1, its sign of a local reference. Without a
  // resolver, or with a range that is not 0 <= first <= last <= 254, nothing is written.
  auto header3d = [&](uint16_t ixti) {
    int32_t first = -1, last = -1;
    if (!sheetsOf || !sheetsOf(ixti, first, last) || first < 0 || last < first || last > 254) return false;
    Put16(expression_, 0xFFFF);
    expression_.insert(expression_.end(), 8, 0);
    Put16(expression_, static_cast<uint16_t>(first));
    Put16(expression_, static_cast<uint16_t>(last));
    return true;
  };
  switch (base) {
    case kPtgName:
      Need(4);
      Put16(expression_, rtl::LoadLE<uint16_t>(data_ + position_));
      // The index word and 12 zeros make the 14 bytes a version 5 name operand has.
      expression_.insert(expression_.end(), 12, 0);
      position_ += 4;
      return true;
    case kPtgRef:
    case kPtgRefN:
    case kPtgArea:
    case kPtgAreaN: {
      const bool area = base == kPtgArea || base == kPtgAreaN;
      Need(area ? 8 : 4);
      if (!RefOperandToBiff5(position_, area)) return false;
      position_ += area ? 8 : 4;
      return true;
    }
    case kPtgRefErr:
    case kPtgAreaErr:
      Need(base == kPtgRefErr ? 4 : 8);
      // A BIFF5 reference is smaller even when it is an error: 3 bytes for a cell and 6 for an
      // area, against 4 and 8 in the input.
      expression_.insert(expression_.end(), base == kPtgRefErr ? 3 : 6, 0);
      position_ += base == kPtgRefErr ? 4 : 8;
      return true;
    case kPtgNameX: {
      Need(6);
      const uint16_t name = rtl::LoadLE<uint16_t>(data_ + position_ + 2);
      std::vector<uint8_t> operand(24, 0);
      operand[0] = operand[1] = 0xFF;
      operand[10] = static_cast<uint8_t>(name);
      operand[11] = static_cast<uint8_t>(name >> 8);
      expression_.insert(expression_.end(), operand.begin(), operand.end());
      position_ += 6;
      return true;
    }
    case kPtgRef3d:
    case kPtgRefErr3d:
    case kPtgArea3d:
    case kPtgAreaErr3d: {
      const bool area = base == kPtgArea3d || base == kPtgAreaErr3d;
      const bool error = base == kPtgRefErr3d || base == kPtgAreaErr3d;
      Need(area ? 10 : 6);
      const uint16_t ixti = rtl::LoadLE<uint16_t>(data_ + position_);
      // The sheets must resolve for the error forms too, since those carry the same 14 bytes.
      if (!header3d(ixti)) return false;
      if (error)
        expression_.insert(expression_.end(), area ? 6 : 3, 0);
      else if (!RefOperandToBiff5(position_ + 2, area))
        return false;
      position_ += area ? 10 : 6;
      return true;
    }
    default:
      // ptgArray and anything else: no BIFF5 form here.
      return false;
  }
}

// Must be called while the token is being converted, because the answer depends on currentSheet_
// at that moment. It may append to the context's list.
int32_t TBiff5FormulaConverter::ExternSheetIndexForCurrentSheet() {
  const TOldFormulaContext& c = *context_;
  if (!c.ExternSheets) RaiseBrokenRecordInvariant();
  const int32_t s = currentSheet_;
  // This also serves Force3dRefs outside a sheet token: the reference then points to the first
  // sheet of this workbook.
  if (!c.ExternSheetsInFile || s < 0 || c.ExternSheetsInFile->IsOwnWorkbook(s))
    return c.ExternSheets->FindOrAddLocal(0, 0);
  const std::u16string book = c.ExternSheetsInFile->BookName(s);
  // The book name stands for both the first and the last sheet, so the entry's SUPBOOK gets one
  // sheet name. For "C:\DIR\BOOK.XLS" the sheet is "BOOK".
  return c.ExternSheets->FindOrAddExternal(c.ExternSheetsInFile->FileName(s), book, book);
}

// Writes row words before column words, as BIFF8 has them; a cell grows from 3 to 4 bytes and an
// area from 6 to 8. The caller has checked the input with Need and, for a 3-D token, already
// written the sheet index.
void TBiff5FormulaConverter::AppendReference(size_t at, bool area, bool offsets) {
  if (!area) {
    uint16_t row, col;
    ConvertOldReference(rtl::LoadLE<uint16_t>(data_ + at), data_[at + 2], offsets, row, col);
    Put16(expression_, row);
    Put16(expression_, col);
    return;
  }
  const uint16_t r1 = rtl::LoadLE<uint16_t>(data_ + at);
  const uint16_t r2 = rtl::LoadLE<uint16_t>(data_ + at + 2);
  uint16_t row1, col1, row2, col2;
  ConvertOldReference(r1, data_[at + 4], offsets, row1, col1);
  ConvertOldReference(r2, data_[at + 5], offsets, row2, col2);
  // The last row of the old sheets is the last row of a BIFF8 sheet.
  if (!offsets && row2 == 0x3FFF) row2 = 0xFFFF;
  Put16(expression_, row1);
  Put16(expression_, row2);
  Put16(expression_, col1);
  Put16(expression_, col2);
}

// Expects the token byte at the end of expression_ and position_ just after it in the input. Each
// case checks the old operand with Need, writes the BIFF8 one and moves position_ by the old size.
void TBiff5FormulaConverter::ConvertOperand(uint8_t t) {
  const TOldFormulaContext& c = *context_;
  const int32_t v = c.Version;
  const uint8_t base = BaseId(t);
  const uint8_t classOffset = static_cast<uint8_t>(t - base);
  const bool want3d = c.Force3dRefs || currentSheet_ >= 0;
  auto versionSize = [&](size_t s2, size_t s34, size_t s5) -> size_t {
    if (v == 2) return s2;
    if (v == 3 || v == 4) return s34;
    if (v == 5) return s5;
    RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  };
  switch (base) {
    case kPtgArray: {
      const size_t n = versionSize(6, 7, 7);
      Need(n);
      // BIFF8 has 7 unused bytes here whatever the old size was; the values themselves go to
      // tail_.
      expression_.insert(expression_.end(), 7, 0);
      position_ += n;
      ConvertArrayConstant();
      break;
    }
    case kPtgName: {
      const size_t n = versionSize(7, 10, 14);
      Need(n);
      const uint16_t index = rtl::LoadLE<uint16_t>(data_ + position_);
      // Without a sheet the name belongs to this workbook: its index and a zero word form the
      // 4-byte operand.
      if (currentSheet_ < 0) {
        Put16(expression_, index);
        Put16(expression_, 0);
      } else if (c.ExternSheets && c.ExternSheetsInFile &&
                 c.ExternSheetsInFile->IsOwnWorkbook(currentSheet_)) {
        // A name under a sheet token of this workbook needs the external-name form: the sheet
        // index, the name index and a zero word, 6 bytes in all.
        SetLastTokenId(kPtgNameX, classOffset);
        Put16(expression_, static_cast<uint16_t>(c.ExternSheets->FindOrAddLocal(0, 0)));
        Put16(expression_, index);
        Put16(expression_, 0);
      } else {
        // A name of an add-in or of another workbook: #REF!.
        SetLastTokenId(kPtgRefErr, classOffset);
        expression_.insert(expression_.end(), 4, 0);
      }
      position_ += n;
      break;
    }
    case kPtgRef:
    case kPtgRefN:
      Need(3);
      // The id must change before the index is appended, as SetLastTokenId overwrites the last
      // byte written.
      if (want3d) {
        SetLastTokenId(kPtgRef3d, classOffset);
        Put16(expression_, static_cast<uint16_t>(ExternSheetIndexForCurrentSheet()));
      }
      AppendReference(position_, false, base == kPtgRefN);
      position_ += 3;
      break;
    case kPtgArea:
    case kPtgAreaN:
      Need(6);
      if (want3d) {
        SetLastTokenId(kPtgArea3d, classOffset);
        Put16(expression_, static_cast<uint16_t>(ExternSheetIndexForCurrentSheet()));
      }
      AppendReference(position_, true, base == kPtgAreaN);
      position_ += 6;
      break;
    case kPtgRefErr:
    case kPtgAreaErr: {
      const size_t n = base == kPtgRefErr ? 3 : 6;
      Need(n);
      if (want3d) {
        SetLastTokenId(base == kPtgRefErr ? kPtgRefErr3d : kPtgAreaErr3d, classOffset);
        Put16(expression_, static_cast<uint16_t>(ExternSheetIndexForCurrentSheet()));
      }
      // BIFF8 error references keep the full operand size, so the 3 or 6 old bytes become 4 or 8
      // zeros.
      expression_.insert(expression_.end(), base == kPtgRefErr ? 4 : 8, 0);
      position_ += n;
      break;
    }
    case kPtgNameX:
      // An external name of an Excel 95 file (add-in functions, names of other workbooks): the names
      // behind it are not kept, so the token becomes the #NAME? error constant.
      Need(24);
      // Replaces the id, and its class with it; the 24-byte operand shrinks to the error code
      // alone.
      expression_.back() = 0x1C;
      expression_.push_back(0x1D);
      position_ += 24;
      break;
    case kPtgRef3d:
    case kPtgRefErr3d:
    case kPtgArea3d:
    case kPtgAreaErr3d: {
      const bool area = base == kPtgArea3d || base == kPtgAreaErr3d;
      Need(area ? 20 : 17);
      const int16_t ixals = rtl::LoadLE<int16_t>(data_ + position_);
      const int32_t first = rtl::LoadLE<uint16_t>(data_ + position_ + 10);
      const int32_t last = rtl::LoadLE<uint16_t>(data_ + position_ + 12);
      if (!c.ExternSheets) RaiseBrokenRecordInvariant();
      // A negative first word marks a reference into this workbook. It still counts as an error
      // when the sheets are out of order or the last one is 0xFFFF, so sheets 1 to 3 pass and
      // 0xFFFF to 0xFFFF does not.
      const bool local = ixals < 0 && first <= last && last < 0xFFFF;
      const bool error = !local || base == kPtgRefErr3d || base == kPtgAreaErr3d;
      // The error form still has a sheet index field; a reference that is not local fills it with
      // the entry for the first sheet.
      if (error) SetLastTokenId(area ? kPtgAreaErr3d : kPtgRefErr3d, classOffset);
      Put16(expression_, static_cast<uint16_t>(local ? c.ExternSheets->FindOrAddLocal(first, last)
                                                     : c.ExternSheets->FindOrAddLocal(0, 0)));
      if (error)
        expression_.insert(expression_.end(), area ? 8 : 4, 0);
      else
        AppendReference(position_ + 14, area, false);
      position_ += area ? 20 : 17;
      break;
    }
    default:
      Unsupported(t);
  }
  // Marks the old operand as dealt with; otherwise the next CopyPending would add it after the new
  // one.
  copied_ = position_;
}

// Converts one array, starting where the previous one ended, so the array tokens have to be met in
// the order of their data.
void TBiff5FormulaConverter::ConvertArrayConstant() {
  const TOldFormulaContext& c = *context_;
  const std::vector<uint8_t>& in = tailIn_;
  size_t p = tailPosition_;
  auto need = [&](size_t n) {
    if (p > in.size() || n > in.size() - p) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  };
  need(3);
  // The old layout stores the counts themselves, with 0 for 256 columns, and BIFF8 stores them
  // less one. Three columns by two rows, 03 02 00, become 02 01 00, and a column byte of 0 becomes
  // 255.
  const size_t cols = in[p] == 0 ? 256 : in[p];
  const size_t rows = static_cast<size_t>(rtl::LoadLE<uint16_t>(in.data() + p + 1));
  // Zero rows would wrap to 65535 when one is subtracted.
  if (rows == 0) Unsupported(0x20);
  tail_.push_back(static_cast<uint8_t>(cols - 1));
  Put16(tail_, static_cast<uint16_t>(rows - 1));
  p += 3;
  // Every element takes at least 2 bytes: the count is bounded by the bytes present.
  const size_t count = cols * rows;
  for (size_t i = 0; i < count; ++i) {
    need(1);
    const uint8_t type = in[p];
    if (type == 0x00 || type == 0x01 || type == 0x04 || type == 0x10) {
      // These elements are a type byte and 8 bytes of data in both layouts.
      need(9);
      tail_.insert(tail_.end(), in.begin() + static_cast<std::ptrdiff_t>(p),
                   in.begin() + static_cast<std::ptrdiff_t>(p + 9));
      p += 9;
    } else if (type == 0x02) {
      need(2);
      const size_t length = in[p + 1];
      const size_t bytes = OldTextBytes(length, c.Encoding);
      need(2 + bytes);
      TBiff8Body s;
      // The count grows from 8 to 16 bits and an option byte is added. In a single-byte code page
      // "AB" goes from 02 02 41 42 to 02 02 00 00 41 42.
      s.U8(0x02);
      s.String16(DecodeOldText(in.data() + p + 2, length,
                               c.Encoding ? c.Encoding : TOldCodePage(DefaultOldCodePage())));
      tail_.insert(tail_.end(), s.Data().begin(), s.Data().end());
      p += 2 + bytes;
    } else {
      Unsupported(type);
    }
  }
  // Stored once the whole array is read; the next array token, or the final copy in
  // ConvertToBiff8, continues here.
  tailPosition_ = p;
}

}  // namespace workbook
