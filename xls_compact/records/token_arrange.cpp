/*
 * Rewrites the references inside a parsed BIFF8 formula, in place, when rows or columns are
 * inserted, deleted or copied, when a sheet is copied, or when a shared formula is applied to one
 * cell. Each entry point describes its operation in a Params and runs a Walker over the token
 * bytes from start up to, but not including, end. The Walker steps over tokens without references
 * and sends the rest through Reference, which moves their coordinates. Token lengths never change:
 * a reference whose target is gone becomes the error token of the same size. Unknown or truncated
 * tokens raise ETokenException, and tokens before that point have then already been rewritten.
 */
#include "xls_compact/records/token_arrange.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/biff_buffer.h"

namespace xls_compact {

// Only the token number reaches the message; the other two arguments are accepted and dropped.
ETokenException::ETokenException(int aToken, int, int)
    : EExcelException(rtl::Utf16ToUtf8(FormatMessage(ErrBadToken, {aToken}))), Token(aToken) {}

namespace {

struct Params {
  // A negative insert offset means deletion: position 5 with offset -3 removes rows 5 to 7.
  int InsRowPos, InsRowOffset, CopyRowOffset, InsColPos, InsColOffset, CopyColOffset;
  const TSheetInfo* Info;
  bool CopySheet;
  // A negative row offset here switches shared-formula handling off, which is why the other
  // operations pass -1.
  int BlockRowOffset, BlockColOffset;
  bool OnlyRelative;
};

// A shared formula's column is an 8-bit offset: the sum stays in the column byte and the flag bits
// above it are kept.
uint16_t AddToColumnByte(uint16_t colWord, int offset) {
  // With 0xC0FE and offset 3 the low byte wraps from 0xFE to 0x01 and the result is 0xC001; the
  // carry must not reach the flags.
  return static_cast<uint16_t>((colWord & 0xFF00) | ((colWord + offset) & 0xFF));
}

class Walker {
 public:
  Walker(uint8_t* d, size_t end, const Params& p) : d_(d), end_(end), p_(p) {}

  // Expects pos at the first byte of a token. Each token is measured to find the next, so one
  // wrong length would make operand bytes look like tokens.
  void Run(size_t pos) {
    while (pos < end_) {
      const uint8_t id = d_[pos];
      // These operators are a single byte with no operand.
      if (id >= 0x03 && id <= 0x16) {
        pos += 1;
        continue;
      }
      switch (id) {
        case 0x17: {
          // Three bytes are the minimum for a string token: its id, the length and the string's
          // option byte. The real size depends on the text.
          Need(pos, 3, id);
          pos += 1 + BiffStringSize(false, d_, end_, pos + 1, false, 0);
          continue;
        }
        case 0x19: {
          Need(pos, 4, id);
          size_t len = 4;
          // With bit 0x04 a jump table follows, holding one more word than its count says: a count
          // of 2 gives 4 + 2 * 3 = 10 bytes.
          if (d_[pos + 1] & 0x04) len += 2 * (static_cast<size_t>(rtl::LoadLE<uint16_t>(d_ + pos + 2)) + 1);
          Need(pos, len, id);
          pos += len;
          continue;
        }
        case 0x1C:
        case 0x1D:
          Need(pos, 2, id);
          pos += 2;
          continue;
        case 0x1E:
        case 0x21:
        case 0x41:
        case 0x61:
          Need(pos, 3, id);
          pos += 3;
          continue;
        case 0x22:
        case 0x42:
        case 0x62:
          Need(pos, 4, id);
          pos += 4;
          continue;
        case 0x1F:
          Need(pos, 9, id);
          pos += 9;
          continue;
        case 0x29:
          Need(pos, 3, id);
          pos += 3;
          continue;
        case 0x01:
        case 0x02:
          Need(pos, 5, id);
          Anchor(pos);
          pos += 5;
          continue;
        default:
          break;
      }
      // Folds the three operand classes into one: 0x24, 0x44 and 0x64 all give kind 0x24, so
      // Reference needs one case for them.
      const uint8_t kind = static_cast<uint8_t>((id & 0x1F) | 0x20);
      const bool reference = kind == 0x20 || kind == 0x23 || kind == 0x24 || kind == 0x25 ||
                             (kind >= 0x2A && kind <= 0x2D) || (kind >= 0x39 && kind <= 0x3D);
      // The range test is needed because folding also maps ids outside 0x20 to 0x7F onto valid
      // kinds; 0x1A, for instance, would pass as 0x3A.
      if (id < 0x20 || id >= 0x80 || !reference) throw ETokenException(id);
      pos = Reference(pos, kind);
    }
  }

 private:
  void Need(size_t pos, size_t n, uint8_t id) const {
    if (pos + n > end_) throw ETokenException(id);
  }

  // Adding a constant keeps the operand class: 0x44 becomes 0x4A and 0x3A becomes 0x3C. Each error
  // form is as long as its reference, and tokens that already are errors stay as they are.
  static void MakeErrorToken(uint8_t& t) {
    const uint8_t k = static_cast<uint8_t>((t & 0x1F) | 0x20);
    switch (k) {
      case 0x24:
      case 0x25:
        t = static_cast<uint8_t>(t + 6);
        break;
      case 0x3A:
      case 0x3B:
        t = static_cast<uint8_t>(t + 2);
        break;
      case 0x2A:
      case 0x2B:
      case 0x3C:
      case 0x3D:
        break;
      default:
        throw ETokenException(t);
    }
  }

  // Moves a row; false when the token became an error token.
  bool MoveRow(uint8_t& token, uint16_t& row, int offset, int insPos, bool deletionCheck) {
    // Rows inside the deleted band lose their target. With insPos 5 and offset -3, rows 5 to 7
    // become errors and row 8 moves to 5. Copies pass -1 and false, as nothing is deleted for
    // them.
    if (deletionCheck && offset < 0 && insPos >= 0 && row >= insPos && row < insPos - offset) {
      MakeErrorToken(token);
      return false;
    }
    const int v = row + offset;
    if (v < 0 || v > 65535) {
      MakeErrorToken(token);
      return false;
    }
    row = static_cast<uint16_t>(v);
    return true;
  }
  // Same rules as MoveRow on the low byte of the word, with 255 as the last column; the relative
  // flags in the high byte survive.
  bool MoveCol(uint8_t& token, uint16_t& colWord, int offset, int insPos, bool deletionCheck) {
    const int col = colWord & 0xFF;
    if (deletionCheck && offset < 0 && insPos >= 0 && col >= insPos && col < insPos - offset) {
      MakeErrorToken(token);
      return false;
    }
    const int v = col + offset;
    if (v < 0 || v > 255) {
      MakeErrorToken(token);
      return false;
    }
    colWord = static_cast<uint16_t>((colWord & 0xFF00) | v);
    return true;
  }

  // Handles one token that may refer to cells or names, and returns the position of the next one.
  // The length comes from the original kind, so it also holds when the token turns into an error.
  size_t Reference(size_t pos, uint8_t kind) {
    const TSheetInfo& info = *p_.Info;
    const bool block = p_.BlockRowOffset >= 0;
    uint8_t& token = d_[pos];
    // The relative forms used in shared formulas become ordinary references, since the block
    // offset turns their offsets into real positions: 0x4C becomes 0x44.
    if (block && (kind == 0x2C || kind == 0x2D)) {
      token = static_cast<uint8_t>(token - 8);
      kind = static_cast<uint8_t>(kind - 8);
    }
    // References without a sheet index belong to the formula's own sheet; the 3-D kinds look
    // theirs up below.
    int sheet = info.FormulaSheet;
    size_t at = pos + 1;
    if (kind >= 0x3A && kind <= 0x3D) {
      Need(pos, 3, token);
      const uint16_t ext = rtl::LoadLE<uint16_t>(d_ + at);
      if (info.GetSheet) {
        sheet = info.GetSheet(ext);
        // In a sheet copy, a 3-D reference to the source sheet is redirected to the new sheet;
        // references to other sheets stay.
        if (p_.CopySheet && sheet == info.FormulaSheet && info.SetSheet) {
          BiffSetWord(d_, at, static_cast<uint32_t>(info.SetSheet(static_cast<uint16_t>(info.InsSheet))));
        }
      }
      at += 2;
    }
    switch (kind) {
      case 0x20:
        Need(pos, 8, token);
        return pos + 8;
      case 0x23:
      case 0x39: {
        const size_t len = kind == 0x39 ? 7 : 5;
        Need(pos, len, token);
        // This kind has a sheet index word before the name index, so the name starts two bytes
        // later.
        if (kind == 0x39) at = pos + 3;
        Name(at, sheet);
        return pos + len;
      }
      // Reached only outside shared-formula handling; the offsets are relative to the cell and are
      // left untouched.
      case 0x2C:
        Need(pos, 5, token);
        return pos + 5;
      case 0x2D:
        Need(pos, 9, token);
        return pos + 9;
      case 0x24:
      case 0x2A:
      case 0x3A:
      case 0x3C: {
        // For 3-D kinds, at has already passed the sheet index, so the same check and offsets
        // serve both forms.
        if (at + 4 > end_) throw ETokenException(token);
        uint16_t row = rtl::LoadLE<uint16_t>(d_ + at), col = rtl::LoadLE<uint16_t>(d_ + at + 2);
        MoveCell(token, row, col, sheet);
        BiffSetWord(d_, at, row);
        BiffSetWord(d_, at + 2, col);
        return at + 4;
      }
      case 0x25:
      case 0x2B:
      case 0x3B:
      case 0x3D: {
        if (at + 8 > end_) throw ETokenException(token);
        uint16_t r1 = rtl::LoadLE<uint16_t>(d_ + at), r2 = rtl::LoadLE<uint16_t>(d_ + at + 2);
        uint16_t c1 = rtl::LoadLE<uint16_t>(d_ + at + 4), c2 = rtl::LoadLE<uint16_t>(d_ + at + 6);
        MoveArea(token, r1, r2, c1, c2, sheet);
        BiffSetWord(d_, at, r1);
        BiffSetWord(d_, at + 2, r2);
        BiffSetWord(d_, at + 4, c1);
        BiffSetWord(d_, at + 6, c2);
        return at + 8;
      }
      default:
        throw ETokenException(token);
    }
  }

  // Renumbers a name during a sheet copy. The stored index counts from 1; when the name is global
  // or belongs to the source sheet, a name with the same text on the new sheet takes its place.
  // Without such a match the index stays.
  void Name(size_t at, int sheet) {
    const TSheetInfo& info = *p_.Info;
    if (!info.Names) return;
    const int index = rtl::LoadLE<uint16_t>(d_ + at) - 1;
    if (index < 0 || index >= info.Names->Count()) return;
    const TNameRecord* n = info.Names->Name(index);
    if (!n || !p_.CopySheet) return;
    const int range = n->RangeSheet();
    (void)sheet;
    if (range == info.FormulaSheet || range < 0) {
      const std::u16string text = n->Name();
      for (int i = 0; i < info.Names->Count(); ++i) {
        const TNameRecord* m = info.Names->Name(i);
        if (m && m->RangeSheet() == info.InsSheet && m->Name() == text) {
          BiffSetWord(d_, at, static_cast<uint32_t>(i + 1));
          break;
        }
      }
    }
  }

  // Applies the insertion or deletion first, then the copy offset, then the shared-formula offset,
  // each to the result of the one before. An insertion moves absolute and relative references
  // alike, but only on the affected sheet. The first failure stops the rest, the token being an
  // error by then.
  void MoveCell(uint8_t& token, uint16_t& row, uint16_t& col, int sheet) {
    const TSheetInfo& info = *p_.Info;
    const bool relRow = col & 0x8000, relCol = col & 0x4000;
    if (sheet == info.InsSheet) {
      if (row >= p_.InsRowPos && !MoveRow(token, row, p_.InsRowOffset, p_.InsRowPos, true)) return;
      if ((col & 0xFF) >= p_.InsColPos && !MoveCol(token, col, p_.InsColOffset, p_.InsColPos, true)) return;
    }
    // With OnlyRelative, a coordinate fixed by the user stays put when the formula is copied; row
    // and column are judged separately.
    if (!(p_.OnlyRelative && !relRow) && p_.CopyRowOffset != 0 &&
        !MoveRow(token, row, p_.CopyRowOffset, -1, false))
      return;
    if (!(p_.OnlyRelative && !relCol) && p_.CopyColOffset != 0 &&
        !MoveCol(token, col, p_.CopyColOffset, -1, false))
      return;
    if (p_.BlockRowOffset >= 0) {
      // The 16-bit wrap is intended: a relative row of 65535 means one row up, and 65535 + 5 gives
      // row 4.
      if (!(p_.OnlyRelative && !relRow)) row = static_cast<uint16_t>(row + p_.BlockRowOffset);
      if (!(p_.OnlyRelative && !relCol)) col = AddToColumnByte(col, p_.BlockColOffset);
    }
  }

  // Moves both corners of an area. Unlike a single cell, an area survives a deletion that hits
  // part of it: it shrinks, and becomes an error only when all of it is deleted.
  void MoveArea(uint8_t& token, uint16_t& r1, uint16_t& r2, uint16_t& c1, uint16_t& c2, int sheet) {
    const TSheetInfo& info = *p_.Info;
    // An area over every row (A:A) or every column (1:1) keeps that span whatever rows or columns are
    // inserted, deleted or copied: its rows, or its columns, never move.
    const bool allRows = r1 == 0 && r2 == 65535;
    // The relative flags sit in the high byte, so only the low byte is compared.
    const bool allCols = (c1 & 0xFF) == 0 && (c2 & 0xFF) == 255;
    if (sheet == info.InsSheet && !allRows) {
      if (p_.InsRowOffset < 0) {
        const int P = p_.InsRowPos, K = -p_.InsRowOffset;
        if (r1 < P) {
          // The area starts above the deleted band. Deleting 3 rows at 5 turns 2 to 9 into 2 to 6,
          // and 2 to 6 into 2 to 4, since the end may not fall below P - 1. An end on the last row
          // stays there.
          if (!(r2 == 65535 || r2 < P)) r2 = static_cast<uint16_t>(std::max(r2 - K, P - 1));
        } else if (r2 < P + K) {
          MakeErrorToken(token);
          return;
        } else {
          // A start inside the band moves to its first row: 6 to 10 becomes 5 to 7 with P 5 and K
          // 3.
          r1 = static_cast<uint16_t>(r1 < P + K ? P : r1 - K);
          if (r2 != 65535) r2 = static_cast<uint16_t>(r2 - K);
        }
      } else {
        if (r1 >= p_.InsRowPos && !MoveRow(token, r1, p_.InsRowOffset, p_.InsRowPos, true)) return;
        // An end on the last row is left alone, as moving it down would run off the sheet and make
        // the area an error.
        if (r2 >= p_.InsRowPos && r2 != 65535 && !MoveRow(token, r2, p_.InsRowOffset, p_.InsRowPos, true))
          return;
      }
    }
    if (sheet == info.InsSheet && !allCols) {
      if (p_.InsColOffset < 0) {
        // Deleted columns shrink an area the way deleted rows do; whole-row areas keep their last column.
        const int P = p_.InsColPos, K = -p_.InsColOffset;
        const int a = c1 & 0xFF, b = c2 & 0xFF;
        auto setCol = [](uint16_t& word, int col) { word = static_cast<uint16_t>((word & 0xFF00) | col); };
        if (a < P) {
          if (!(b == 255 || b < P)) setCol(c2, std::max(b - K, P - 1));
        } else if (b < P + K) {
          MakeErrorToken(token);
          return;
        } else {
          setCol(c1, a < P + K ? P : a - K);
          if (b != 255) setCol(c2, b - K);
        }
      } else {
        if ((c1 & 0xFF) >= p_.InsColPos && !MoveCol(token, c1, p_.InsColOffset, p_.InsColPos, true)) return;
        if ((c2 & 0xFF) >= p_.InsColPos && (c2 & 0xFF) != 255 &&
            !MoveCol(token, c2, p_.InsColOffset, p_.InsColPos, true))
          return;
      }
    }
    // Moves one corner by the copy offsets and returns false once the token has become an error,
    // so that the second corner is then skipped.
    auto copy = [&](uint16_t& row, uint16_t& col, uint16_t flags) {
      const bool relRow = flags & 0x8000, relCol = flags & 0x4000;
      if (!allRows && !(p_.OnlyRelative && !relRow) && p_.CopyRowOffset != 0 &&
          !MoveRow(token, row, p_.CopyRowOffset, -1, false))
        return false;
      if (!allCols && !(p_.OnlyRelative && !relCol) && p_.CopyColOffset != 0 &&
          !MoveCol(token, col, p_.CopyColOffset, -1, false))
        return false;
      return true;
    };
    if (!copy(r1, c1, c1) || !copy(r2, c2, c2)) return;
    if (p_.BlockRowOffset >= 0) {
      auto blockMove = [&](uint16_t& row, uint16_t& col) {
        const bool relRow = col & 0x8000, relCol = col & 0x4000;
        if (!(p_.OnlyRelative && !relRow)) row = static_cast<uint16_t>(row + p_.BlockRowOffset);
        if (!(p_.OnlyRelative && !relCol)) col = AddToColumnByte(col, p_.BlockColOffset);
      };
      blockMove(r1, c1);
      blockMove(r2, c2);
    }
  }

  // Tokens 0x01 and 0x02 hold the row and column of a cell on the formula's own sheet, so they
  // move only when that sheet is the affected one. Sheet copies leave them alone. The copy offsets
  // apply whatever OnlyRelative says, because these coordinates are plain positions without
  // relative flags.
  void Anchor(size_t pos) {
    const TSheetInfo& info = *p_.Info;
    if (info.FormulaSheet != info.InsSheet || p_.BlockRowOffset > 0 || p_.BlockColOffset > 0 || p_.CopySheet)
      return;
    const uint8_t id = d_[pos];
    uint16_t row = rtl::LoadLE<uint16_t>(d_ + pos + 1), col = rtl::LoadLE<uint16_t>(d_ + pos + 3);
    uint8_t scratch = 0x24;  // anchors have no error form: any failure is the token error
    if (row >= p_.InsRowPos && !MoveRow(scratch, row, p_.InsRowOffset, p_.InsRowPos, true))
      throw ETokenException(id);
    if (!MoveRow(scratch, row, p_.CopyRowOffset, -1, false)) throw ETokenException(id);
    if ((col & 0xFF) >= p_.InsColPos && !MoveCol(scratch, col, p_.InsColOffset, p_.InsColPos, true))
      throw ETokenException(id);
    if (!MoveCol(scratch, col, p_.CopyColOffset, -1, false)) throw ETokenException(id);
    BiffSetWord(d_, pos + 1, row);
    BiffSetWord(d_, pos + 3, col);
  }

  // The Walker owns neither the bytes nor the Params; both must outlive it, as they do in the
  // entry points.
  uint8_t* d_;
  size_t end_;
  const Params& p_;
};

}  // namespace

void ArrangeTokensInsertRowsAndCols(uint8_t* data, size_t start, size_t end, int InsRowPos, int InsRowOffset,
                                    int CopyRowOffset, int InsColPos, int InsColOffset, int CopyColOffset,
                                    const TSheetInfo& SheetInfo, bool OnlyRelative) {
  const Params p{InsRowPos,     InsRowOffset, CopyRowOffset, InsColPos, InsColOffset,
                 CopyColOffset, &SheetInfo,   false,         -1,        -1,
                 OnlyRelative};
  Walker(data, end, p).Run(start);
}

void ArrangeTokensCopySheet(uint8_t* data, size_t start, size_t end, const TSheetInfo& SheetInfo) {
  // All offsets are zero, so coordinates stay and only sheet indexes and name indexes can change.
  const Params p{0, 0, 0, 0, 0, 0, &SheetInfo, true, -1, -1, true};
  Walker(data, end, p).Run(start);
}

// Turns a shared formula's tokens into those of the cell at row and column, which must not be
// negative or the block handling stays off. For row 5, column 2, a relative row 65535 with column
// word 0xC0FF becomes row 4 and 0xC001. The bytes are overwritten, so the caller passes a copy if
// the shared form is needed again.
void ArrangeTokensSharedFormula(uint8_t* data, size_t start, size_t end, int row, int column) {
  TSheetInfo empty;
  empty.InsSheet = 0;
  empty.FormulaSheet = 0;
  const Params p{0, 0, 0, 0, 0, 0, &empty, false, row, column, true};
  Walker(data, end, p).Run(start);
}

}  // namespace xls_compact
