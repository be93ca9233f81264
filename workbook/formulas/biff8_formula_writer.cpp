#include "workbook/formulas/biff8_formula_writer.h"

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
  const int32_t r = offsets && !rowAbs ? (row & 0xFFFF) : (row > 0xFFFF ? 0xFFFF : row);
  const int32_t c = offsets && !colAbs ? (col & 0xFF) : (col > 0xFF ? 0xFF : col);
  Put16(d, r);
  Put16(d, c | (rowAbs ? 0 : 0x8000) | (colAbs ? 0 : 0x4000));
}

void PutArea(std::vector<uint8_t>& d, const TAreaToken& a, bool offsets) {
  auto row = [&](int32_t v, bool abs) { return offsets && !abs ? (v & 0xFFFF) : (v > 0xFFFF ? 0xFFFF : v); };
  auto col = [&](int32_t v, bool abs, bool rowAbs) {
    return (offsets && !abs ? (v & 0xFF) : (v > 0xFF ? 0xFF : v)) | (rowAbs ? 0 : 0x8000) |
           (abs ? 0 : 0x4000);
  };
  Put16(d, row(a.Row1, a.Row1Absolute));
  Put16(d, row(a.Row2, a.Row2Absolute));
  Put16(d, col(a.Col1, a.Col1Absolute, a.Row1Absolute));
  Put16(d, col(a.Col2, a.Col2Absolute, a.Row2Absolute));
}

// One token; false when it has no form here.
bool EncodeToken(const TBaseParsedToken* t, std::vector<uint8_t>& d) {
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
  // Jumps and memory areas are optional: the expression reads the same without them.
  if (dynamic_cast<const TAttrToken*>(t) || dynamic_cast<const TSimpleMemToken*>(t)) return true;
  if (const auto* f = dynamic_cast<const TBaseFunctionToken*>(t)) {
    const TCellFunctionData* data = f->FunctionData;
    if (data == nullptr || data->FutureInXls || data->Id < 0 || data->Id > 0x7FFF) return false;
    const int32_t base = PtgBaseId(f->Id);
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
    uint8_t raw[8];
    std::memcpy(raw, &n->Value, 8);
    d.insert(d.end(), raw, raw + 8);
    return true;
  }
  if (const auto* i = dynamic_cast<const TIntDataToken*>(t)) {
    const double v = i->GetNumber();
    if (v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<int32_t>(v))) {
      Put8(d, ptg::Int);
      Put16(d, static_cast<int32_t>(v));
    } else {
      Put8(d, ptg::Num);
      uint8_t raw[8];
      std::memcpy(raw, &v, 8);
      d.insert(d.end(), raw, raw + 8);
    }
    return true;
  }
  if (const auto* s = dynamic_cast<const TStrDataToken*>(t)) {
    if (s->Text.size() > 255) return false;
    Put8(d, ptg::Str);
    Put8(d, static_cast<int32_t>(s->Text.size()));
    Put8(d, 1);
    for (char16_t c : s->Text) Put16(d, c);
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
  const int32_t id = t->GetId();
  switch (id) {
    case ptg::Add:
    case ptg::Sub:
    case ptg::Mul:
    case ptg::Div:
    case ptg::Power:
    case ptg::Concat:
    case ptg::Lt:
    case ptg::Le:
    case ptg::Eq:
    case ptg::Ge:
    case ptg::Gt:
    case ptg::Ne:
    case ptg::Isect:
    case ptg::Union:
    case ptg::Range:
    case ptg::Uplus:
    case ptg::Uminus:
    case ptg::Percent:
    case ptg::Paren:
    case ptg::MissArg:
      Put8(d, id);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool EncodeBiff8Formula(const TParsedTokenList& tokens, std::vector<uint8_t>& out, std::u16string* failure) {
  std::vector<uint8_t> d;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* t = tokens.GetToken(i);
    if (t == nullptr || !EncodeToken(t, d)) {
      if (failure) {
        const int32_t id = t ? t->GetId() : 0;
        static const char16_t hex[] = u"0123456789ABCDEF";
        *failure = u"token 0x";
        *failure += hex[(id >> 4) & 0xF];
        *failure += hex[id & 0xF];
      }
      return false;
    }
  }
  out.insert(out.end(), d.begin(), d.end());
  return true;
}

}  // namespace workbook
