/*
 * Implements the cell and area reference tokens of a parsed formula: copying, comparing, shifting
 * and resolving them. Plain forms hold positions; the N forms hold, for each part not marked
 * absolute, an offset from a base cell. Offsets are folded into the grid of a sheet kind when an N
 * token is built or shifted. OffsetRow and OffsetCol later resolve them against the base cell,
 * folding the sum by the token's WrapKind, and ToAbsoluteForm builds the matching position token.
 */
#include "workbook/formulas/reference_tokens.h"

#include <typeinfo>

#include "workbook/cells/formula_values.h"
#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

// The kind picks the grid: 0 has 16384 rows by 256 columns, 1 has 65536 by 256, and 2 has 1048576
// by 16384.
int64_t RowCount(int32_t kind) { return kind == 0 ? 16384 : kind == 1 ? 65536 : 1048576; }
int64_t ColCount(int32_t kind) { return kind == 2 ? 16384 : 256; }

int32_t WrapIndex(int64_t value, int64_t count) {
  // The remainder of a negative value is negative or zero in C++, so one count is added when
  // needed: -1 in 65536 rows gives 65535, and 65536 itself gives 0.
  int64_t r = value % count;
  if (r < 0) r += count;
  return static_cast<int32_t>(r);
}

template <class T>
const T* SameReferenceClass(const TBaseParsedToken* self, const TBaseParsedToken* other) {
  // The exact class is compared, so a plain token never equals an N token with the same numbers. T
  // may be a base of that class, which lets one SameToken serve derived forms.
  if (other == nullptr || typeid(*other) != typeid(*self)) return nullptr;
  return static_cast<const T*>(other);
}

bool SameRef(const TRefToken& a, const TRefToken& b) {
  return a.Id == b.Id && a.Row == b.Row && a.Col == b.Col && a.RowAbsolute == b.RowAbsolute &&
         a.ColAbsolute == b.ColAbsolute;
}

bool SameArea(const TAreaToken& a, const TAreaToken& b) {
  return a.Id == b.Id && a.Row1 == b.Row1 && a.Row2 == b.Row2 && a.Col1 == b.Col1 && a.Col2 == b.Col2 &&
         a.Row1Absolute == b.Row1Absolute && a.Col1Absolute == b.Col1Absolute &&
         a.Row2Absolute == b.Row2Absolute && a.Col2Absolute == b.Col2Absolute;
}

// Offset rule of the N forms: absolute coordinates as stored (plus delta unless kept), relative
// ones resolved against the base cell and folded into the engine's sheet.
int32_t RelativeRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow, int32_t delta,
                    int32_t kind) {
  if (isAbsolute) return keepRow ? row : row + delta;
  // keepRow does not matter for a relative row. Offset -3 at base row 1 with no delta is -2, which
  // in a grid of 65536 rows folds to 65534.
  return WrapRowIndex(static_cast<int32_t>(static_cast<int64_t>(row) + baseRow + delta), kind);
}
int32_t RelativeCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol, int32_t delta,
                    int32_t kind) {
  if (isAbsolute) return keepCol ? col : col + delta;
  return WrapColIndex(static_cast<int32_t>(static_cast<int64_t>(col) + baseCol + delta), kind);
}

}  // namespace

int32_t WrapRowIndex(int32_t value, int32_t kind) { return WrapIndex(value, RowCount(kind)); }
int32_t WrapColIndex(int32_t value, int32_t kind) { return WrapIndex(value, ColCount(kind)); }
// Unlike positions, offsets may be negative, so they take WrapSignedOffset, which is given the
// highest index of the grid (65535 for kind 1) and not its size. An absolute value passes through
// unfolded.
int32_t WrapRowOffset(int32_t value, bool absolute, int32_t kind) {
  return absolute ? value : WrapSignedOffset(value, static_cast<int32_t>(RowCount(kind) - 1));
}
int32_t WrapColOffset(int32_t value, bool absolute, int32_t kind) {
  return absolute ? value : WrapSignedOffset(value, static_cast<int32_t>(ColCount(kind) - 1));
}

// TBaseRefToken

bool TBaseRefToken::IsErrorForm() const {
  const int32_t base = PtgBaseId(Id);
  return base == ptg::RefErr || base == ptg::AreaErr || base == ptg::RefErr3d || base == ptg::AreaErr3d;
}

// Stored values are positions here, so the base cell and the absolute flag are ignored and the sum
// is not folded. The N forms have their own version with the same parameters.
int32_t TBaseRefToken::OffsetRow(int32_t row, bool /*isAbsolute*/, bool keepRow, int32_t /*baseRow*/,
                                 int32_t delta) const {
  return keepRow ? row : row + delta;
}

int32_t TBaseRefToken::OffsetCol(int32_t col, bool /*isAbsolute*/, bool keepCol, int32_t /*baseCol*/,
                                 int32_t delta) const {
  return keepCol ? col : col + delta;
}

TTokenPtr<TBaseRefToken> TBaseRefToken::ToAbsoluteForm(int32_t /*row*/, int32_t /*col*/,
                                                       int32_t /*kind*/) const {
  RaiseCoreError(TCoreError::InternalError);
}

// Adding the difference of the base ids keeps the operand class: between bases 0x24 and 0x3A, id
// 0x44 becomes 0x5A. Error forms are left alone, since the same step would take them to an
// unrelated id.
void TBaseRefToken::MoveId(int32_t fromBase, int32_t toBase) {
  if (IsErrorForm()) return;
  Id += toBase - fromBase;
}

// TRefToken and its forms

TTokenPtr<> TRefToken::Clone() const { return MakeToken<TRefToken>(Id, Row, Col, RowAbsolute, ColAbsolute); }

bool TRefToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameReferenceClass<TRefToken>(this, other);
  return o != nullptr && SameRef(*this, *o);
}

// Only relative parts are folded. The kind is used here and not stored in WrapKind, which has to
// be set apart.
TRefNToken::TRefNToken(int32_t id, int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute, int32_t kind)
    : TRefToken(id, WrapRowOffset(row, rowAbsolute, kind), WrapColOffset(col, colAbsolute, kind), rowAbsolute,
                colAbsolute) {}

TTokenPtr<> TRefNToken::Clone() const {
  // The offsets are already folded, so kind 2, the largest grid, is passed in order not to cut
  // them to a smaller one. WrapKind is then copied, or the clone could resolve in another grid
  // than its source.
  auto t = MakeToken<TRefNToken>(Id, Row, Col, RowAbsolute, ColAbsolute, 2);
  t->WrapKind = WrapKind;
  return t;
}

int32_t TRefNToken::OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                              int32_t delta) const {
  return RelativeRow(row, isAbsolute, keepRow, baseRow, delta, WrapKind);
}
int32_t TRefNToken::OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                              int32_t delta) const {
  return RelativeCol(col, isAbsolute, keepCol, baseCol, delta, WrapKind);
}

TTokenPtr<TBaseRefToken> TRefNToken::ToAbsoluteForm(int32_t row, int32_t col, int32_t kind) const {
  // The N and plain ids differ by a fixed step, so the subtraction keeps the operand class; the
  // mask drops bits above the low byte.
  const int32_t id = (Id & 0xFF) - (ptg::RefN - ptg::Ref);
  // With 65536 rows, offset 2 from row 65535 is 65537 and lands on row 1.
  const int32_t r =
      RowAbsolute ? Row : WrapRowIndex(static_cast<int32_t>(static_cast<int64_t>(Row) + row), kind);
  const int32_t c = ColAbsolute ? Col : WrapColIndex(Col + col, kind);
  return MakeToken<TRefToken>(id, r, c, RowAbsolute, ColAbsolute);
}

// Changes the stored offsets and leaves absolute parts alone: an offset of -2 with a delta of 5
// becomes 3. The column is folded before the cast, which could otherwise cut a large sum to 16
// bits.
void TRefNToken::ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) {
  if (!RowAbsolute)
    Row = WrapRowOffset(static_cast<int32_t>(static_cast<int64_t>(Row) + rowDelta), false, kind);
  if (!ColAbsolute) Col = static_cast<int16_t>(WrapColOffset(Col + colDelta, false, kind));
}

TTokenPtr<> TRef3dToken::Clone() const {
  return MakeToken<TRef3dToken>(Id, ExternSheet, Row, Col, RowAbsolute, ColAbsolute);
}

bool TRef3dToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameReferenceClass<TRef3dToken>(this, other);
  return o != nullptr && SameRef(*this, *o) && o->ExternSheet == ExternSheet;
}

TRef3dNToken::TRef3dNToken(int32_t id, int32_t externSheet, int32_t row, int32_t col, bool rowAbsolute,
                           bool colAbsolute, int32_t kind)
    : TRef3dToken(id, externSheet, WrapRowOffset(row, rowAbsolute, kind),
                  WrapColOffset(col, colAbsolute, kind), rowAbsolute, colAbsolute) {}

TTokenPtr<> TRef3dNToken::Clone() const {
  // Kind 2 and the later copy of WrapKind have the same reason as in TRefNToken::Clone.
  auto t = MakeToken<TRef3dNToken>(Id, ExternSheet, Row, Col, RowAbsolute, ColAbsolute, 2);
  t->WrapKind = WrapKind;
  return t;
}

int32_t TRef3dNToken::OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                                int32_t delta) const {
  return RelativeRow(row, isAbsolute, keepRow, baseRow, delta, WrapKind);
}
int32_t TRef3dNToken::OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                                int32_t delta) const {
  return RelativeCol(col, isAbsolute, keepCol, baseCol, delta, WrapKind);
}

void TRef3dNToken::ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) {
  if (!RowAbsolute)
    Row = WrapRowOffset(static_cast<int32_t>(static_cast<int64_t>(Row) + rowDelta), false, kind);
  if (!ColAbsolute) Col = static_cast<int16_t>(WrapColOffset(Col + colDelta, false, kind));
}

// TAreaToken and its forms

TTokenPtr<> TAreaToken::Clone() const {
  // The order is corner by corner, each row and column followed by its two flags. Numbers and
  // flags convert into each other silently, so a swapped pair could still compile.
  return MakeToken<TAreaToken>(Id, Row1, Col1, Row1Absolute, Col1Absolute, Row2, Col2, Row2Absolute,
                               Col2Absolute);
}

bool TAreaToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameReferenceClass<TAreaToken>(this, other);
  return o != nullptr && SameArea(*this, *o);
}

// Each part is folded by itself, so nothing here keeps Row1 at or before Row2, nor Col1 at or
// before Col2.
void TAreaToken::FoldOffsets(int32_t kind) {
  Row1 = WrapRowOffset(Row1, Row1Absolute, kind);
  Row2 = WrapRowOffset(Row2, Row2Absolute, kind);
  Col1 = static_cast<int16_t>(WrapColOffset(Col1, Col1Absolute, kind));
  Col2 = static_cast<int16_t>(WrapColOffset(Col2, Col2Absolute, kind));
}

namespace {
// Offsets are folded before they are narrowed to the 16-bit column fields.
int32_t FoldCol(int32_t col, bool absolute, int32_t kind) { return WrapColOffset(col, absolute, kind); }
}  // namespace

// Columns are folded before the base constructor stores them in 16 bits. Rows are stored in 32
// bits and can wait for FoldOffsets.
TAreaNToken::TAreaNToken(int32_t id, int32_t row1, int32_t col1, bool row1Absolute, bool col1Absolute,
                         int32_t row2, int32_t col2, bool row2Absolute, bool col2Absolute, int32_t kind)
    : TAreaToken(id, row1, FoldCol(col1, col1Absolute, kind), row1Absolute, col1Absolute, row2,
                 FoldCol(col2, col2Absolute, kind), row2Absolute, col2Absolute) {
  FoldOffsets(kind);
}

TTokenPtr<> TAreaNToken::Clone() const {
  auto t = MakeToken<TAreaNToken>(Id, Row1, Col1, Row1Absolute, Col1Absolute, Row2, Col2, Row2Absolute,
                                  Col2Absolute, 2);
  t->WrapKind = WrapKind;
  return t;
}

int32_t TAreaNToken::OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                               int32_t delta) const {
  return RelativeRow(row, isAbsolute, keepRow, baseRow, delta, WrapKind);
}
int32_t TAreaNToken::OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                               int32_t delta) const {
  return RelativeCol(col, isAbsolute, keepCol, baseCol, delta, WrapKind);
}

// The corners are resolved one by one and not sorted afterwards: row offsets -1 and 0 from row 0
// of 65536 give Row1 65535 and Row2 0.
TTokenPtr<TBaseRefToken> TAreaNToken::ToAbsoluteForm(int32_t row, int32_t col, int32_t kind) const {
  const int32_t id = (Id & 0xFF) - (ptg::AreaN - ptg::Area);
  auto r = [&](int32_t v, bool a) {
    return a ? v : WrapRowIndex(static_cast<int32_t>(static_cast<int64_t>(v) + row), kind);
  };
  auto c = [&](int32_t v, bool a) { return a ? v : WrapColIndex(v + col, kind); };
  return MakeToken<TAreaToken>(id, r(Row1, Row1Absolute), c(Col1, Col1Absolute), Row1Absolute, Col1Absolute,
                               r(Row2, Row2Absolute), c(Col2, Col2Absolute), Row2Absolute, Col2Absolute);
}

namespace {
// Shared by TAreaNToken and TArea3dNToken. The lambdas change the fields in place through
// references, so a mixed range such as $A1:$B$9 moves just its first row.
void ShiftArea(TAreaToken& t, int32_t rowDelta, int32_t colDelta, int32_t kind) {
  auto row = [&](int32_t& v, bool a) {
    if (!a) v = WrapRowOffset(static_cast<int32_t>(static_cast<int64_t>(v) + rowDelta), false, kind);
  };
  auto col = [&](int16_t& v, bool a) {
    if (!a) v = static_cast<int16_t>(WrapColOffset(v + colDelta, false, kind));
  };
  row(t.Row1, t.Row1Absolute);
  row(t.Row2, t.Row2Absolute);
  col(t.Col1, t.Col1Absolute);
  col(t.Col2, t.Col2Absolute);
}
}  // namespace

void TAreaNToken::ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) {
  ShiftArea(*this, rowDelta, colDelta, kind);
}

TTokenPtr<> TArea3dToken::Clone() const {
  return MakeToken<TArea3dToken>(Id, ExternSheet, Row1, Col1, Row1Absolute, Col1Absolute, Row2, Col2,
                                 Row2Absolute, Col2Absolute);
}

bool TArea3dToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameReferenceClass<TArea3dToken>(this, other);
  return o != nullptr && SameArea(*this, *o) && o->ExternSheet == ExternSheet;
}

// Folds as TAreaNToken does; ExternSheet goes through unchanged.
TArea3dNToken::TArea3dNToken(int32_t id, int32_t externSheet, int32_t row1, int32_t col1, bool row1Absolute,
                             bool col1Absolute, int32_t row2, int32_t col2, bool row2Absolute,
                             bool col2Absolute, int32_t kind)
    : TArea3dToken(id, externSheet, row1, FoldCol(col1, col1Absolute, kind), row1Absolute, col1Absolute, row2,
                   FoldCol(col2, col2Absolute, kind), row2Absolute, col2Absolute) {
  FoldOffsets(kind);
}

TTokenPtr<> TArea3dNToken::Clone() const {
  auto t = MakeToken<TArea3dNToken>(Id, ExternSheet, Row1, Col1, Row1Absolute, Col1Absolute, Row2, Col2,
                                    Row2Absolute, Col2Absolute, 2);
  t->WrapKind = WrapKind;
  return t;
}

int32_t TArea3dNToken::OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                                 int32_t delta) const {
  return RelativeRow(row, isAbsolute, keepRow, baseRow, delta, WrapKind);
}
int32_t TArea3dNToken::OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                                 int32_t delta) const {
  return RelativeCol(col, isAbsolute, keepCol, baseCol, delta, WrapKind);
}

void TArea3dNToken::ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) {
  ShiftArea(*this, rowDelta, colDelta, kind);
}

// TExp_Token

bool TExp_Token::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameReferenceClass<TExp_Token>(this, other);
  return o != nullptr && o->Row == Row && o->Col == Col;
}

// The token answers through AsExp, so no cast is needed here; a null token gives null.
TExp_Token* AsExp_TokenOrNil(TBaseParsedToken* token) { return token != nullptr ? token->AsExp() : nullptr; }

}  // namespace workbook
