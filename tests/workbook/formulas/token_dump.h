// One-line text of a token list for golden files: each token as kind, id and operands.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/lambda_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"

namespace workbook::test {

// The cast to unsigned makes a negative id print as eight digits: -3 gives FFFFFFFD, while 5 gives
// 05 and 0x1AB gives 1AB.
inline std::string Hex(int32_t id) {
  char b[16];
  std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(id));
  return b;
}

// Without a precision argument to_chars gives the shortest text that reads back as the same
// double, whatever the locale, so golden files stay stable: 65535.0 prints as 65535. It writes no
// terminating zero, which is why the string is cut at r.ptr.
inline std::string Num(double v) {
  char b[40];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

// One character per flag in the caller's order, rows before columns, so an absolute row with a
// relative column prints as "$.".
inline std::string Abs(std::initializer_list<bool> flags) {
  std::string s;
  for (bool f : flags) s += f ? '$' : '.';
  return s;
}

// Quotes keep the text "TRUE" apart from the boolean TRUE. A value that none of the four tests
// accepts prints as a question mark.
inline std::string Value(const TSingleFormulaValue& v) {
  if (v.IsNumber()) return Num(v.Number);
  if (v.IsString()) return "\"" + rtl::Utf16ToUtf8(v.Text) + "\"";
  if (v.IsBoolean()) return v.AsBoolean() ? "TRUE" : "FALSE";
  if (v.IsError()) return rtl::Utf16ToUtf8(ErrorCodeToText(v.AsError()));
  return "?";
}

// The first matching cast wins, and dynamic_cast also accepts derived classes. Where one tested
// class derives from another, the derived one has to be tested first, or its tokens print in the
// base form.
inline std::string DumpToken(TBaseParsedToken* t) {
  const std::string id = Hex(t->GetId());
  auto u8 = [](const std::u16string& s) { return rtl::Utf16ToUtf8(s); };
  // Rows come before columns, each as first:last. Extern sheet 1 with rows 0 to 2 and columns 0 to
  // 2, all absolute, prints as "area3d 7B x1 0:2,0:2 $$$$".
  if (auto* a = dynamic_cast<TArea3dToken*>(t))
    return "area3d " + id + " x" + std::to_string(a->ExternSheet) + " " + std::to_string(a->Row1) + ":" +
           std::to_string(a->Row2) + "," + std::to_string(a->Col1) + ":" + std::to_string(a->Col2) + " " +
           Abs({a->Row1Absolute, a->Row2Absolute, a->Col1Absolute, a->Col2Absolute}) +
           (a->IsRelativeForm() ? " n" : "");
  if (auto* a = dynamic_cast<TAreaToken*>(t))
    return std::string(a->IsRelativeForm() ? "arean " : "area ") + id + " " + std::to_string(a->Row1) + ":" +
           std::to_string(a->Row2) + "," + std::to_string(a->Col1) + ":" + std::to_string(a->Col2) + " " +
           Abs({a->Row1Absolute, a->Row2Absolute, a->Col1Absolute, a->Col2Absolute});
  // A 3-D token in relative form keeps its keyword and gains a trailing n; the plain forms change
  // the keyword to refn or arean instead.
  if (auto* r = dynamic_cast<TRef3dToken*>(t))
    return "ref3d " + id + " x" + std::to_string(r->ExternSheet) + " " + std::to_string(r->Row) + "," +
           std::to_string(r->Col) + " " + Abs({r->RowAbsolute, r->ColAbsolute}) +
           (r->IsRelativeForm() ? " n" : "");
  if (auto* r = dynamic_cast<TRefToken*>(t))
    return std::string(r->IsRelativeForm() ? "refn " : "ref ") + id + " " + std::to_string(r->Row) + "," +
           std::to_string(r->Col) + " " + Abs({r->RowAbsolute, r->ColAbsolute});
  // Constants print no id, but int and num stay separate words, so 1 held as an integer differs in
  // the dump from 1 held as a double.
  if (auto* i = dynamic_cast<TIntDataToken*>(t)) return "int " + Num(i->GetNumber());
  if (auto* n = dynamic_cast<TNumDataToken*>(t)) return "num " + Num(n->Value);
  if (auto* s = dynamic_cast<TStrDataToken*>(t)) return "str \"" + u8(s->Text) + "\"";
  if (auto* b = dynamic_cast<TBoolDataToken*>(t)) return std::string("bool ") + (b->Value ? "TRUE" : "FALSE");
  if (auto* e = dynamic_cast<TErrDataToken*>(t)) return "err " + u8(ErrorCodeToText(e->ErrorCode));
  // The number after # is the stored index, not resolved to a name, so a renumbered name shows up
  // as a changed dump.
  if (auto* x = dynamic_cast<TNameXToken*>(t))
    return "namex " + id + " x" + std::to_string(x->ExternSheet) + " #" + std::to_string(x->NameIndex);
  if (auto* n = dynamic_cast<TNameToken*>(t)) return "name " + id + " #" + std::to_string(n->NameIndex);
  // Here x stands before the count, not before an extern sheet index as in the 3-D forms.
  if (auto* s = dynamic_cast<TAttrSpaceToken*>(t))
    return "space k" + std::to_string(s->Kind) + " x" + std::to_string(s->Count);
  // Casting to the base class gives its subclasses the same form, such as "func 22 SUM/2".
  if (auto* f = dynamic_cast<TBaseFunctionToken*>(t))
    return "func " + id + " " + u8(f->FunctionData->Name) + "/" + std::to_string(f->ArgCount);
  // Semicolons part the rows and commas the values of a row: a single row with 1 and the text a
  // prints as {1,"a"}.
  if (auto* a = dynamic_cast<TArrayDataToken*>(t)) {
    std::string s = "array " + id + " {";
    for (size_t r = 0; r < a->Values->size(); ++r) {
      if (r) s += ";";
      for (size_t c = 0; c < (*a->Values)[r].size(); ++c) s += (c ? "," : "") + Value((*a->Values)[r][c]);
    }
    return s + "}";
  }
  // Both column names get brackets even when empty, so a reference to one column ends in an empty
  // pair.
  if (auto* s = dynamic_cast<TStructRefToken*>(t)) {
    const TStructRefArgs& a = s->Args;
    return "table x" + std::to_string(s->ExternSheet) + " " + u8(s->TableName) + " spec" +
           std::to_string(a.Specifiers) + " cols" + std::to_string(a.FirstColumn) + ":" +
           std::to_string(a.LastColumn) + " [" + u8(a.FirstColumnName) + "][" + u8(a.LastColumnName) + "]" +
           (a.SpaceAfterComma ? " spacecomma" : "") + (a.SpaceInsideBrackets ? " spaceinside" : "");
  }
  if (auto* d = dynamic_cast<TLambdaParamDefinitionToken*>(t))
    return "param " + u8(d->Name) + (d->IsOptional ? " optional" : "");
  if (auto* r = dynamic_cast<TBaseLambdaParamReferenceToken*>(t)) return "paramref " + u8(r->Name);
  if (dynamic_cast<TParenToken*>(t)) return "paren";
  if (dynamic_cast<TMissingArgDataToken*>(t)) return "missarg";
  // This test has to precede the operator table: an unsupported token can carry an operator's id,
  // such as 0x11, and would otherwise print as "op range".
  if (dynamic_cast<TUnsupportedToken*>(t)) return "unsupported " + id;
  // Indexed directly by token id; the three empty entries hold places 0 to 2 so that id 3 lands on
  // "+" and id 20 on "%".
  static const char* const kOps[] = {"",  "",   "",  "+",  "-",     "*",     "/",     "^",  "&",  "<", "<=",
                                     "=", ">=", ">", "<>", "isect", "union", "range", "u+", "u-", "%"};
  const int32_t op = t->GetId();
  // The bounds keep the lookup inside the table. Other ids, such as 0x19 of a jump token, fall
  // through to the generic form.
  if (op >= 3 && op <= 20) return std::string("op ") + kOps[op];
  return "token " + id;
}

// Tokens appear in stored order, operands before their operator: A1+B1 gives "ref 24 0,0 .. | ref
// 24 0,1 .. | op +". An empty list gives an empty string.
inline std::string DumpTokens(const TParsedTokenList& list) {
  std::string s;
  for (int32_t i = 0; i < list.Count(); ++i) s += (i ? " | " : "") + DumpToken(list.GetToken(i));
  return s;
}

}  // namespace workbook::test
