/*
 * Turns a reverse Polish token list into BIFF8 expression bytes by replaying it on a stack of byte
 * chunks. An operand pushes its own bytes; an operator or function pops its arguments' chunks and
 * pushes them back joined with its token, so jump offsets can be worked out from finished sizes.
 * Space and volatile attributes wait in a pending buffer for the token they precede, and array
 * constant values gather in a separate buffer that follows the expression. Output goes to the
 * caller after the whole list has converted, so a failed conversion leaves the caller's bytes as
 * they were.
 */
#include "workbook/formulas/biff8_formula_writer.h"

#include <algorithm>
#include <cstring>

#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/function_table.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/byte_utils.h"

namespace workbook {

namespace {

using namespace record_bytes;

// A row as 16 bits and a column word with the relative flags (0x8000 row, 0x4000 column); relative
// coordinates of the N forms are offsets and wrap into their field.
void PutCell(std::vector<uint8_t>& d, int32_t row, int32_t col, bool rowAbs, bool colAbs, bool offsets) {
  // Offsets wrap while plain coordinates clamp: a relative row of -1 in an N form becomes 0xFFFF,
  // and a plain row of 70000 also ends at 0xFFFF, the last one the field can hold.
  const int32_t r = offsets && !rowAbs ? (row & 0xFFFF) : (row > 0xFFFF ? 0xFFFF : row);
  const int32_t c = offsets && !colAbs ? (col & 0xFF) : (col > 0xFF ? 0xFF : col);
  Put16(d, r);
  Put16(d, c | (rowAbs ? 0 : 0x8000) | (colAbs ? 0 : 0x4000));
}

void PutArea(std::vector<uint8_t>& d, const TAreaToken& a, bool offsets) {
  auto row = [&](int32_t v, bool abs) { return offsets && !abs ? (v & 0xFFFF) : (v > 0xFFFF ? 0xFFFF : v); };
  // The row's relative flag is stored in the column word, which is why the column needs to know
  // whether its row is absolute.
  auto col = [&](int32_t v, bool abs, bool rowAbs) {
    return (offsets && !abs ? (v & 0xFF) : (v > 0xFF ? 0xFF : v)) | (rowAbs ? 0 : 0x8000) |
           (abs ? 0 : 0x4000);
  };
  // Both rows come before both columns, so an area is not two PutCell results in a row.
  Put16(d, row(a.Row1, a.Row1Absolute));
  Put16(d, row(a.Row2, a.Row2Absolute));
  Put16(d, col(a.Col1, a.Col1Absolute, a.Row1Absolute));
  Put16(d, col(a.Col2, a.Col2Absolute, a.Row2Absolute));
}

// The option byte and the characters of a string: one byte each when every character fits in one.
void PutCharacters(std::vector<uint8_t>& d, const std::u16string& text) {
  // One character above 0xFF makes the whole string two bytes per character, since a single option
  // byte covers the string.
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  Put8(d, wide ? 1 : 0);
  for (char16_t c : text) wide ? Put16(d, c) : Put8(d, c);
}

// One token; false when it has no form here.
bool EncodeToken(const TBaseParsedToken* t, std::vector<uint8_t>& d) {
  // Has to stay ahead of the function test below: a sum token that also counts as a function token
  // would otherwise be written with a function number instead of as an attribute.
  if (dynamic_cast<const TAttrSumToken*>(t)) {
    Put8(d, ptg::Attr);
    Put8(d, 0x10);
    Put16(d, 0);
    return true;
  }
  if (const auto* space = dynamic_cast<const TAttrSpaceToken*>(t)) {
    Put8(d, ptg::Attr);
    Put8(d, 0x40 | (space->HasVolatileBit ? 0x01 : 0));
    Put8(d, space->Kind);
    Put8(d, space->Count);
    return true;
  }
  if (dynamic_cast<const TAttrVolatileToken*>(t)) {
    Put8(d, ptg::Attr);
    Put8(d, 0x01);
    Put16(d, 0);
    return true;
  }
  if (const auto* f = dynamic_cast<const TBaseFunctionToken*>(t)) {
    const TCellFunctionData* data = f->FunctionData;
    // The upper limit keeps the top bit of the 16-bit function number clear.
    if (data == nullptr || data->FutureInXls || data->Id < 0 || data->Id > 0x7FFF) return false;
    const int32_t base = PtgBaseId(f->Id);
    // This form stores no argument count, so a reader has to take it from the function itself. It
    // is therefore refused unless the function has a fixed count and the token matches it.
    if (base == ptg::Func) {
      if (data->MinArgCount != data->MaxArgCount || f->ArgCount != data->MinArgCount) return false;
      Put8(d, f->Id);
      Put16(d, data->Id);
      return true;
    }
    if (base != ptg::FuncVar || f->ArgCount < 0 || f->ArgCount > 0x7F) return false;
    Put8(d, f->Id);
    Put8(d, f->ArgCount);
    Put16(d, data->Id);
    return true;
  }
  if (const auto* exp = dynamic_cast<const TExp_Token*>(t)) {
    Put8(d, ptg::Exp);
    Put16(d, exp->Row);
    Put16(d, exp->Col);
    return true;
  }
  if (const auto* n = dynamic_cast<const TNumDataToken*>(t)) {
    Put8(d, ptg::Num);
    PutDouble(d, n->Value);
    return true;
  }
  if (const auto* i = dynamic_cast<const TIntDataToken*>(t)) {
    const double v = i->GetNumber();
    // The range test runs before the cast, which would be undefined for a double outside int32_t.
    // 65535 goes out as a two-byte integer; -1 and 70000 fall through to the eight-byte number.
    if (v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<int32_t>(v))) {
      Put8(d, ptg::Int);
      Put16(d, static_cast<int32_t>(v));
    } else {
      Put8(d, ptg::Num);
      PutDouble(d, v);
    }
    return true;
  }
  if (const auto* s = dynamic_cast<const TStrDataToken*>(t)) {
    // The length field is one byte and counts UTF-16 units, so a surrogate pair counts as two.
    if (s->Text.size() > 255) return false;
    Put8(d, ptg::Str);
    Put8(d, static_cast<int32_t>(s->Text.size()));
    PutCharacters(d, s->Text);
    return true;
  }
  if (const auto* b = dynamic_cast<const TBoolDataToken*>(t)) {
    Put8(d, ptg::Bool);
    Put8(d, b->Value ? 1 : 0);
    return true;
  }
  if (const auto* e = dynamic_cast<const TErrDataToken*>(t)) {
    Put8(d, ptg::Err);
    Put8(d, e->ErrorCode);
    return true;
  }
  if (const auto* x = dynamic_cast<const TNameXToken*>(t)) {
    Put8(d, x->Id);
    Put16(d, x->ExternSheet < 0 ? 0xFFFF : x->ExternSheet);
    Put16(d, x->NameIndex);
    Put16(d, 0);
    return true;
  }
  if (const auto* name = dynamic_cast<const TNameToken*>(t)) {
    Put8(d, name->Id);
    Put16(d, name->NameIndex);
    Put16(d, 0);
    return true;
  }
  // A 3-D area is also a TAreaToken, so it must be caught before the plain area test; there it
  // would lose its sheet index. A negative index is written as 0xFFFF.
  if (const auto* a3 = dynamic_cast<const TArea3dToken*>(t)) {
    Put8(d, a3->Id);
    Put16(d, a3->ExternSheet < 0 ? 0xFFFF : a3->ExternSheet);
    PutArea(d, *a3, dynamic_cast<const TArea3dNToken*>(t) != nullptr);
    return true;
  }
  if (const auto* r3 = dynamic_cast<const TRef3dToken*>(t)) {
    Put8(d, r3->Id);
    Put16(d, r3->ExternSheet < 0 ? 0xFFFF : r3->ExternSheet);
    PutCell(d, r3->Row, r3->Col, r3->RowAbsolute, r3->ColAbsolute,
            dynamic_cast<const TRef3dNToken*>(t) != nullptr);
    return true;
  }
  if (const auto* a = dynamic_cast<const TAreaToken*>(t)) {
    Put8(d, a->Id);
    PutArea(d, *a, dynamic_cast<const TAreaNToken*>(t) != nullptr);
    return true;
  }
  if (const auto* r = dynamic_cast<const TRefToken*>(t)) {
    Put8(d, r->Id);
    PutCell(d, r->Row, r->Col, r->RowAbsolute, r->ColAbsolute, dynamic_cast<const TRefNToken*>(t) != nullptr);
    return true;
  }
  // What remains must be an operator whose id byte is its whole encoding; anything else has no
  // form and fails the conversion.
  const int32_t id = t->GetId();
  if (!IsOperatorPtg(id)) return false;
  Put8(d, id);
  return true;
}

// Tokens the expression can do without: jumps are rebuilt around IF and CHOOSE, memory tokens only
// speed up a calculation.
bool Droppable(const TBaseParsedToken* t) {
  // Ruled out first because the broader attribute test on the next line would drop them, losing
  // the formula's spacing and its volatile mark.
  if (dynamic_cast<const TAttrSpaceToken*>(t) || dynamic_cast<const TAttrVolatileToken*>(t)) return false;
  return dynamic_cast<const TAttrToken*>(t) != nullptr || dynamic_cast<const TSimpleMemToken*>(t) != nullptr;
}

// How many operands a token takes from the stack.
int32_t OperandCount(const TBaseParsedToken* t) {
  if (dynamic_cast<const TAttrSumToken*>(t)) return 1;
  if (const auto* f = dynamic_cast<const TBaseFunctionToken*>(t)) return f->ArgCount;
  if (dynamic_cast<const TParenToken*>(t)) return 1;
  if (dynamic_cast<const TStaticToken*>(t)) return t->ArgCount;
  // Anything else is an operand: it takes nothing from the stack and its bytes become a new entry.
  return 0;
}

// An array constant: the token with seven unused bytes, its values after the expression.
void EncodeArray(const TArrayDataToken& a, std::vector<uint8_t>& d, std::vector<uint8_t>& extra, bool& ok) {
  const TFormulaValueArray2* rows = a.Values.get();
  const size_t rowCount = rows ? rows->size() : 0;
  const size_t colCount = rowCount > 0 ? (*rows)[0].size() : 0;
  // Sizes are stored minus one, so an empty array cannot be expressed and the limits are 65536
  // rows and 256 columns. An array of 2 rows by 3 columns stores 2 for the columns and 1 for the
  // rows.
  if (rowCount == 0 || colCount == 0 || rowCount > 0x10000 || colCount > 0x100) {
    ok = false;
    return;
  }
  // The seven bytes are unused; the size is repeated there as other writers do.
  Put8(d, a.Id);
  Put8(d, static_cast<int32_t>(colCount - 1));
  Put16(d, static_cast<int32_t>(rowCount - 1));
  d.insert(d.end(), 4, 0);
  Put8(extra, static_cast<int32_t>(colCount - 1));
  Put16(extra, static_cast<int32_t>(rowCount - 1));
  for (const auto& row : *rows) {
    // The width is stored once, taken from the first row, so a ragged array would shift the values
    // after the short or long row. Bytes already added to extra do no harm, as the caller gives up
    // and discards its buffer.
    if (row.size() != colCount) {
      ok = false;
      return;
    }
    for (const TSingleFormulaValue& v : row) {
      switch (v.Kind) {
        case TFormulaValueType::Number:
        case TFormulaValueType::DateTime:
          Put8(extra, 0x01);
          PutDouble(extra, v.Number);
          break;
        case TFormulaValueType::StringValue:
          if (v.Text.size() > 255) {
            ok = false;
            return;
          }
          Put8(extra, 0x02);
          Put16(extra, static_cast<int32_t>(v.Text.size()));
          PutCharacters(extra, v.Text);
          break;
        case TFormulaValueType::Boolean:
        case TFormulaValueType::Error:
          Put8(extra, v.Kind == TFormulaValueType::Boolean ? 0x04 : 0x10);
          Put8(extra, v.Kind == TFormulaValueType::Boolean ? (v.AsBoolean() ? 1 : 0) : v.AsError());
          // Seven filler bytes after the value byte give these entries the same nine bytes as a
          // number, type byte included.
          extra.insert(extra.end(), 7, 0);
          break;
        // Any other kind is stored as an empty entry, also nine bytes, so the values after it keep
        // their place.
        default:
          Put8(extra, 0x00);
          extra.insert(extra.end(), 8, 0);
          break;
      }
    }
  }
}

constexpr int32_t kIfFunction = 1, kChooseFunction = 100;

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// IF and CHOOSE carry the jumps other readers evaluate them with: IF's attribute skips the true
// branch, CHOOSE's table gives the start of every value, and each branch ends in a jump past the
// function. Offsets are 16 bits; false when one does not fit.
bool EncodeJumps(int32_t function, std::vector<std::vector<uint8_t>>& args, const std::vector<uint8_t>& tail,
                 std::vector<uint8_t>& chunk) {
  // The first argument is the condition or selector and the rest are branches. JumpFunctionOf
  // guarantees two operands or more, so there is at least one branch.
  const size_t branches = args.size() - 1;
  // Bytes from the end of each branch's jump to the end of the function, minus one as the jump wants.
  std::vector<size_t> after(branches);
  // Works backwards from the function. With a 4-byte tail and two 3-byte IF branches, the last
  // jump gets 3; rest grows to 11, so the first gets 10, and rest ends at 18. The tail holds at
  // least the function's own token, so the subtraction cannot wrap.
  size_t rest = tail.size();
  for (size_t i = branches; i-- > 0;) {
    after[i] = rest - 1;
    rest += args[i + 1].size() + 4;
  }
  // By now rest spans everything from the first branch to the end of the function, more than any
  // single jump, so one test covers them all.
  if (rest > 0xFFFF) return false;
  Append(chunk, args[0]);
  Put8(chunk, ptg::Attr);
  if (function == kIfFunction) {
    Put8(chunk, 0x02);
    // The skip passes over the true branch and the 4-byte jump that closes it: 7 for a 3-byte
    // branch.
    Put16(chunk, static_cast<int32_t>(args[1].size() + 4));
  } else {
    Put8(chunk, 0x04);
    Put16(chunk, static_cast<int32_t>(branches));
    // Offsets count from the start of the table, which has one entry per value plus one for the
    // function. Two 3-byte values give 6, 13 and 20, the last being where the tail begins.
    size_t at = 2 * (branches + 1);
    if (at + rest > 0xFFFF) return false;
    for (size_t i = 0; i < branches; ++i) {
      Put16(chunk, static_cast<int32_t>(at));
      at += args[i + 1].size() + 4;
    }
    Put16(chunk, static_cast<int32_t>(at));
  }
  for (size_t i = 0; i < branches; ++i) {
    Append(chunk, args[i + 1]);
    Put8(chunk, ptg::Attr);
    Put8(chunk, 0x08);
    Put16(chunk, static_cast<int32_t>(after[i]));
  }
  Append(chunk, tail);
  return true;
}

// Returns 0 when the call is written without jumps, as for an IF with an unusual number of
// operands, which then goes out as a plain function.
int32_t JumpFunctionOf(const TBaseParsedToken* t, int32_t operands) {
  const auto* f = dynamic_cast<const TBaseFunctionToken*>(t);
  if (f == nullptr || dynamic_cast<const TAttrSumToken*>(t) || f->FunctionData == nullptr) return 0;
  if (f->FunctionData->Id == kIfFunction && (operands == 2 || operands == 3)) return kIfFunction;
  if (f->FunctionData->Id == kChooseFunction && operands >= 2) return kChooseFunction;
  return 0;
}

}  // namespace

bool EncodeBiff8Formula(const TParsedTokenList& tokens, TBiff8FormulaBytes& out, int32_t& failedTokenId) {
  // Each operand on the stack is the bytes of one finished sub-expression, so a function can put
  // its jumps between its arguments.
  std::vector<std::vector<uint8_t>> stack;
  // Array values stay out of the chunks and are added in token order, the same order in which
  // their tokens end up in the expression.
  std::vector<uint8_t> pending, extra;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* t = tokens.GetToken(i);
    // Set before the checks, so whichever test fails below, the caller gets the id of the current
    // token, or 0 for a null one.
    failedTokenId = t ? t->GetId() : 0;
    if (t == nullptr) return false;
    if (Droppable(t)) continue;
    if (dynamic_cast<const TAttrSpaceToken*>(t) || dynamic_cast<const TAttrVolatileToken*>(t)) {
      EncodeToken(t, pending);  // belongs to the token after it
      continue;
    }
    std::vector<uint8_t> own;
    if (const auto* a = dynamic_cast<const TArrayDataToken*>(t)) {
      bool ok = true;
      EncodeArray(*a, own, extra, ok);
      if (!ok) return false;
    } else if (!EncodeToken(t, own)) {
      return false;
    }
    const int32_t operands = OperandCount(t);
    // Must come before the iterator arithmetic below, which would step outside the stack if the
    // list supplies too few operands.
    if (operands < 0 || static_cast<size_t>(operands) > stack.size()) return false;
    std::vector<std::vector<uint8_t>> args(std::make_move_iterator(stack.end() - operands),
                                           std::make_move_iterator(stack.end()));
    stack.resize(stack.size() - static_cast<size_t>(operands));
    // Waiting spaces now stand directly before their token. For IF and CHOOSE they become part of
    // the tail, so the jump offsets count them too.
    Append(pending, own);
    std::vector<uint8_t> chunk;
    if (const int32_t jump = JumpFunctionOf(t, operands)) {
      if (!EncodeJumps(jump, args, pending, chunk)) return false;
    } else {
      // Arguments in stack order followed by the token restore the original order: A1, B1 and a
      // plus become one chunk holding A1 B1 +.
      for (const auto& arg : args) Append(chunk, arg);
      Append(chunk, pending);
    }
    pending.clear();
    stack.push_back(std::move(chunk));
  }
  failedTokenId = -1;
  for (const auto& part : stack) Append(out.Tokens, part);
  // Spaces or volatile marks with no token after them are still written, at the end.
  Append(out.Tokens, pending);
  Append(out.Extra, extra);
  return true;
}

// Encodes into a local buffer first, so out is extended after success alone. The failure text is
// built from the low byte of the token id, as two hex digits.
bool EncodeBiff8Formula(const TParsedTokenList& tokens, std::vector<uint8_t>& out, std::u16string* failure) {
  TBiff8FormulaBytes bytes;
  int32_t id = -1;
  // Without a place for the values after the expression an array constant has no form.
  if (EncodeBiff8Formula(tokens, bytes, id)) {
    if (bytes.Extra.empty()) {
      Append(out, bytes.Tokens);
      return true;
    }
    // The encoding itself succeeded and left id at -1, so the list is searched for the first array
    // constant to name as the cause.
    for (int32_t i = 0; i < tokens.Count() && id < 0; ++i)
      if (dynamic_cast<const TArrayDataToken*>(tokens.GetToken(i))) id = tokens.GetToken(i)->GetId();
  }
  if (failure) {
    static const char16_t hex[] = u"0123456789ABCDEF";
    *failure = u"token 0x";
    *failure += hex[(id >> 4) & 0xF];
    *failure += hex[id & 0xF];
  }
  return false;
}

}  // namespace workbook
