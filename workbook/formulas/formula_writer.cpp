#include "workbook/formulas/formula_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "workbook/cells/cell_address.h"
#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/lambda_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

bool TTableToken::SameToken(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::SameToken(other)) return false;
  const auto* o = static_cast<const TTableToken*>(other);
  return o->Row == Row && o->Col == Col;
}

namespace {

// Sheet marker tokens of very old files: carried, written as nothing.
constexpr int32_t kObsoleteSheetToken = 0x1A, kObsoleteEndSheetToken = 0x1B;

const std::u16string& Sym(int32_t i) { return GetFormulaSymbol(i); }

// A number constant as formula texts show it: 15 significant digits without trailing zeros, in plain
// decimals from 1E-14 up to below 1E+16 ("0.001", "0.00001", "1000000000000000"), else in the
// scientific form with a signed exponent of two digits or more ("1E-15", "1.5E+20").
std::u16string FormulaNumberText(double v) {
  if (!std::isfinite(v)) return DoubleToStrInvariant(v);
  if (v == 0) return u"0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  // buf: d.ddddddddddddddde[+-]xx
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 14);
  const int exp = std::atoi(std::strchr(buf, 'e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = v < 0 ? "-" : "";
  if (exp >= -14 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
      out += digits;
      out.append(static_cast<size_t>(exp) + 1 - digits.size(), '0');
    } else {
      out +=
          digits.substr(0, static_cast<size_t>(exp) + 1) + "." + digits.substr(static_cast<size_t>(exp) + 1);
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += e;
  }
  return std::u16string(out.begin(), out.end());
}

std::u16string Digits(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// One element of the writer's stack. Unresolved marks the text of a reference the workbook could
// not resolve ("#N/A" for an unknown EXTERNSHEET entry); only such an argument collapses a call.
struct TEntry {
  std::u16string Text;
  bool Unresolved = false;
};

class TFormulaStack {
 public:
  void Push(std::u16string text, bool unresolved = false) {
    entries_.push_back({std::move(text), unresolved});
    Spaces.clear();
    PreSpaces.clear();
    PostSpaces.clear();
  }
  TEntry Pop() {
    if (entries_.empty()) RaiseCoreError(TCoreError::FormulaCantBeEvaluated, {std::u16string()});
    TEntry top = std::move(entries_.back());
    entries_.pop_back();
    return top;
  }
  bool Empty() const { return entries_.empty(); }

  std::u16string Spaces, PreSpaces, PostSpaces;

 private:
  std::vector<TEntry> entries_;
};

class TWriter {
 public:
  TWriter(int32_t row, int32_t col, IFormulaWorkbook* workbook, const IFormulaCells* cells,
          const TFormulaTextOptions& options)
      : row_(row),
        col_(col),
        workbook_(workbook),
        cells_(cells),
        options_(options),
        r1c1_(!options.FileForm && options.R1C1) {}

  std::u16string Write(const TParsedTokenList& tokens) {
    std::u16string prefix = Sym(3);
    for (TBaseParsedToken* t : tokens.Tokens()) Token(t, prefix);
    if (options_.FileForm || options_.NoEquals) prefix.clear();
    if (stack_.Empty()) return {};
    return prefix + stack_.Pop().Text;
  }

 private:
  std::u16string Number(double v) const { return FormulaNumberText(v); }

  std::u16string Quoted(const std::u16string& text) const {
    std::u16string out = u"\"";
    for (char16_t c : text) {
      if (c == u'"') out += u'"';
      out += c;
    }
    out += u'"';
    if (options_.MaxStringLength > 0 && static_cast<int32_t>(text.size()) > options_.MaxStringLength)
      RaiseCoreError(TCoreError::StringConstantTooLong, {out, std::u16string()});
    return out;
  }

  std::u16string RowPart(int32_t target, bool absolute, int32_t base) const {
    if (absolute) return Digits(target);
    const int32_t diff = target - 1 - base;
    return diff == 0 ? std::u16string() : Sym(37) + Digits(diff) + Sym(38);
  }

  std::u16string CellText(int32_t row, int32_t col, bool rowAbs, bool colAbs) const {
    if (row < 1 || row > WbConsts::MaxRowCount || col < 1 || col > WbConsts::MaxColumnCount)
      return ErrorCodeToText(23);
    if (r1c1_) return Sym(35) + RowPart(row, rowAbs, row_) + Sym(36) + RowPart(col, colAbs, col_);
    return (colAbs ? Sym(15) : u"") + ColumnToLetters(col) + (rowAbs ? Sym(15) : u"") + Digits(row);
  }

  std::u16string AreaText(int32_t r1, int32_t r2, int32_t c1, int32_t c2, bool r1a, bool r2a, bool c1a,
                          bool c2a) const {
    if (c1 == 1 && c2 == WbConsts::MaxColumnCount) {
      if (r1c1_) {
        std::u16string s = Sym(35) + RowPart(r1, r1a, row_);
        if (r1a == r2a && r1 == r2) return s;
        return s + Sym(16) + Sym(35) + RowPart(r2, r2a, row_);
      }
      return (r1a ? Sym(15) : u"") + Digits(r1) + Sym(16) + (r2a ? Sym(15) : u"") + Digits(r2);
    }
    if (r1 == 1 && r2 == WbConsts::MaxRowCount) {
      if (r1c1_) {
        std::u16string s = Sym(36) + RowPart(c1, c1a, col_);
        if (c1a == c2a && c1 == c2) return s;
        return s + Sym(16) + Sym(36) + RowPart(c2, c2a, col_);
      }
      return (c1a ? Sym(15) : u"") + ColumnToLetters(c1) + Sym(16) + (c2a ? Sym(15) : u"") +
             ColumnToLetters(c2);
    }
    return CellText(r1, c1, r1a, c1a) + Sym(16) + CellText(r2, c2, r2a, c2a);
  }

  std::u16string RefText(const TRefToken& r) const {
    return CellText(r.GetRow(row_) + 1, r.GetCol(col_) + 1, r.RowAbsolute, r.ColAbsolute);
  }

  std::u16string AreaTokenText(const TAreaToken& a) const {
    return AreaText(a.GetRow1(row_) + 1, a.GetRow2(row_) + 1, a.GetCol1(col_) + 1, a.GetCol2(col_) + 1,
                    a.Row1Absolute, a.Row2Absolute, a.Col1Absolute, a.Col2Absolute);
  }

  void Token(TBaseParsedToken* t, std::u16string& prefix) {
    const std::u16string s = stack_.Spaces;
    const int32_t base = t->GetBaseId();
    if (IsBinaryOperatorPtg(base)) return BinaryOperator(base, s);
    switch (base) {
      case ptg::Exp:
        ArrayFormulaRef(*static_cast<TExp_Token*>(t));
        prefix.clear();
        return;
      case ptg::Tbl:
        TableRef(t);
        prefix.clear();
        return;
      case ptg::Uplus:
        stack_.Push(s + Sym(22) + stack_.Pop().Text);
        return;
      case ptg::Uminus:
        stack_.Push(s + Sym(23) + stack_.Pop().Text);
        return;
      case ptg::Percent:
        stack_.Push(stack_.Pop().Text + s + Sym(27));
        return;
      case ptg::Paren:
        return Parentheses();
      case ptg::MissArg:
        stack_.Push(s);
        return;
      case ptg::Str:
        stack_.Push(s + Quoted(static_cast<TStrDataToken*>(t)->Text));
        return;
      case ptg::Attr:
        return Attribute(t);
      case kObsoleteSheetToken:
      case kObsoleteEndSheetToken:
        return;
      case ptg::Err:
        stack_.Push(s + ErrorCodeToText(static_cast<TErrDataToken*>(t)->ErrorCode));
        return;
      case ptg::Bool:
        stack_.Push(s + Sym(static_cast<TBoolDataToken*>(t)->Value ? 1 : 2));
        return;
      case ptg::Int:
        stack_.Push(s + Number(static_cast<TIntDataToken*>(t)->GetNumber()));
        return;
      case ptg::Num:
        stack_.Push(s + Number(static_cast<TNumDataToken*>(t)->Value));
        return;
      case ptg::Array:
        stack_.Push(s + ArrayText(*static_cast<TArrayDataToken*>(t)));
        return;
      case ptg::Func:
      case ptg::FuncVar:
        return Function(*static_cast<TBaseFunctionToken*>(t), s);
      case ptg::Name:
        return NameRef(-1, static_cast<TNameToken*>(t)->NameIndex, s);
      case ptg::Ref:
      case ptg::RefN:
        stack_.Push(s + RefText(*static_cast<TRefToken*>(t)));
        return;
      case ptg::Area:
      case ptg::AreaN:
        stack_.Push(s + AreaTokenText(*static_cast<TAreaToken*>(t)));
        return;
      case ptg::MemArea:
      case ptg::MemErr:
      case ptg::MemNoMem:
      case ptg::MemFunc:
      case ptg::MemAreaN:
      case ptg::MemNoMemN:
        return;
      case ptg::RefErr:
      case ptg::AreaErr:
        stack_.Push(s + ErrorCodeToText(23));
        return;
      case ptg::NameX: {
        auto* n = static_cast<TNameXToken*>(t);
        return NameRef(n->ExternSheet, n->NameIndex, s);
      }
      case ptg::Ref3d:
      case ptg::Area3d:
      case ptg::RefErr3d:
      case ptg::AreaErr3d:
        return ThreeD(t, base, s);
      case ptg::StructRef:
        return StructuredRef(*static_cast<TStructRefToken*>(t), s);
      case ptg::VirtualStructRef:
        stack_.Push(s + static_cast<TVirtualModeStructRefToken*>(t)->GetText());
        return;
      case ptg::LambdaParamRef:
      case ptg::LambdaParamRefCaptured:
        stack_.Push(s + static_cast<TBaseLambdaParamReferenceToken*>(t)->GetText(options_.FileForm));
        return;
      case ptg::LambdaParamDef:
        stack_.Push(s + static_cast<TLambdaParamDefinitionToken*>(t)->GetText(options_.FileForm, true));
        return;
      default:
        Unsupported(*t);
    }
  }

  // The array formula a cell of it refers to, in braces ("{=...}") unless written for the file.
  void ArrayFormulaRef(const TExp_Token& e) {
    const TParsedTokenList* inner = cells_ != nullptr ? cells_->ArrayFormula(e.Row, e.Col) : nullptr;
    if (inner == nullptr) {
      stack_.Push(u" <Ref> ");
      return;
    }
    TFormulaTextOptions o = options_;
    o.NoEquals = false;
    const std::u16string text = TWriter(row_, col_, workbook_, cells_, o).Write(*inner);
    stack_.Push(options_.FileForm ? text : Sym(9) + text + Sym(10));
  }

  // A cell of a data table: "{=TABLE(row input,column input)}".
  void TableRef(TBaseParsedToken* t) {
    auto* tt = static_cast<TTableToken*>(t);
    IFormulaCells::TTableInfo info;
    if (cells_ == nullptr || dynamic_cast<TTableObjToken*>(t) != nullptr ||
        !cells_->TableFormula(tt->Row, tt->Col, info)) {
      stack_.Push(u" <Table> ");
      return;
    }
    const bool a = r1c1_;
    TWriter plain(0, 0, workbook_, cells_, options_);
    const std::u16string first = plain.CellText(info.Row1 + 1, info.Col1 + 1, a, a);
    std::u16string args = (info.Options & 0xC) != 0 ? first + Sym(7) : Sym(7) + first;
    if (info.Options & 0x8) args += plain.CellText(info.Row2 + 1, info.Col2 + 1, a, a);
    stack_.Push(Sym(9) + Sym(3) + Sym(21) + Sym(11) + args + Sym(12) + Sym(10));
  }

  // Add .. Range: the two operands with the operator's symbol between them.
  void BinaryOperator(int32_t base, const std::u16string& s) {
    static const int32_t symbols[] = {22, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 8, 7, 16};
    const TEntry right = stack_.Pop(), left = stack_.Pop();
    stack_.Push(left.Text + s + Sym(symbols[base - ptg::Add]) + right.Text);
  }

  void Parentheses() {
    const std::u16string p = stack_.PreSpaces, q = stack_.PostSpaces;
    stack_.Push(p + Sym(11) + stack_.Pop().Text + q + Sym(12));
  }

  // A defined name by its 1-based index (externSheet -1: a name of this workbook).
  void NameRef(int32_t externSheet, int32_t nameIndex, const std::u16string& s) {
    stack_.Push(s +
                (workbook_ == nullptr ? u" <Name> " : workbook_->GetNameText(externSheet, nameIndex - 1)));
  }

  // A table reference, with its book in brackets when the table lives in another workbook.
  void StructuredRef(const TStructRefToken& r, const std::u16string& s) {
    std::u16string text = r.GetText(options_.FileForm, workbook_);
    if (r.ExternSheet >= 0 && workbook_ != nullptr) {
      bool outside = false;
      std::u16string file, first, last;
      workbook_->GetExternSheetInfo(r.ExternSheet, outside, file, first, last);
      if (outside) text = (file.size() > 0 && file[0] == u'[' ? file : u"[" + file + u"]") + text;
    }
    stack_.Push(s + text);
  }

  [[noreturn]] static void Unsupported(const TBaseParsedToken& t) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(t.GetId() & 0xFF));
    RaiseXlsAdapterError(TXlsAdapterError::FormulaTokenNotSupported, {std::u16string(hex, hex + 2)});
  }

  void Attribute(TBaseParsedToken* t) {
    if (auto* space = AsAttrSpaceTokenOrNil(t)) {
      const char16_t c = space->Kind % 2 == 0 ? u' ' : u'\n';
      std::u16string run(static_cast<size_t>(space->Count), c);
      switch (space->Kind) {
        case 0:
        case 1:
          stack_.Spaces += run;
          break;
        case 2:
        case 3:
          stack_.PreSpaces += run;
          break;
        case 4:
        case 5:
          stack_.PostSpaces += run;
          break;
        default:
          break;
      }
      return;
    }
    if (dynamic_cast<TAttrSumToken*>(t) != nullptr) {
      const std::u16string s = stack_.Spaces, p = stack_.PreSpaces, q = stack_.PostSpaces;
      stack_.Push(s + TXlsFunction::FindById(4)->Name + Sym(11) + p + stack_.Pop().Text + q + Sym(12));
    }
  }

  void Function(const TBaseFunctionToken& f, const std::u16string& s) {
    const TCellFunctionData* d = f.FunctionData;
    const bool userDefined = dynamic_cast<const TUserDefinedToken*>(&f) != nullptr;
    int32_t n = f.ArgCount;
    if (userDefined) --n;
    const std::u16string p = stack_.PreSpaces, q = stack_.PostSpaces;
    std::vector<TEntry> args(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = n - 1; i >= 0; --i) args[static_cast<size_t>(i)] = stack_.Pop();
    bool collapse = false;
    std::u16string joined;
    for (int32_t i = 0; i < n; ++i) {
      const TEntry& a = args[static_cast<size_t>(i)];
      // Only a reference the workbook could not resolve collapses the call; a literal #N/A
      // argument keeps the call's text.
      if (a.Unresolved && d->GetParamClass(userDefined ? i + 1 : i) == 1) collapse = true;
      if (i > 0) joined += Sym(6);
      joined += a.Text;
    }
    std::u16string name;
    if (userDefined) {
      name = stack_.Pop().Text;
    } else {
      name = options_.FileForm && d->FutureInXlsx ? d->GetPrefixedName() : d->Name;
      if (name.empty()) name = d->Name;
    }
    if (collapse) {
      stack_.Push(s + ErrorCodeToText(42));
      return;
    }
    stack_.Push(s + name + Sym(11) + p + joined + q + Sym(12));
  }

  std::u16string ArrayText(const TArrayDataToken& a) const {
    std::u16string out = Sym(9);
    const auto& rows = *a.Values;
    const size_t columns = rows.empty() ? 0 : rows[0].size();
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) out += Sym(13);
      for (size_t c = 0; c < columns && c < rows[r].size(); ++c) {
        if (c > 0) out += Sym(14);
        const TSingleFormulaValue& v = rows[r][c];
        if (v.IsNumber())
          out += Number(v.Number);
        else if (v.IsString())
          out += Quoted(v.Text);
        else if (v.IsBoolean())
          out += Sym(v.AsBoolean() ? 1 : 2);
        else if (v.IsError())
          out += ErrorCodeToText(v.AsError());
        else if (!v.IsEmpty())
          RaiseXlsAdapterError(TXlsAdapterError::FormulaTokenNotSupported, {v.ToString()});
      }
    }
    return out + Sym(10);
  }

  void ThreeD(TBaseParsedToken* t, int32_t base, const std::u16string& s) {
    if (workbook_ == nullptr) {
      stack_.Push(s + u" <Ref> ");
      return;
    }
    const int32_t externSheet = t->GetExternSheet();
    if (externSheet < 0 || externSheet == 0xFFFF) {
      stack_.Push(s + ErrorCodeToText(42), true);
      return;
    }
    std::u16string prefix;
    workbook_->GetSheetRefText(externSheet, options_.FileForm, false, prefix);
    std::u16string body;
    // A deleted sheet's prefix is the error already.
    if (base == ptg::RefErr3d || base == ptg::AreaErr3d)
      body = prefix == ErrorCodeToText(23) ? std::u16string() : ErrorCodeToText(23);
    else if (base == ptg::Ref3d)
      body = RefText(*static_cast<TRefToken*>(t));
    else
      body = AreaTokenText(*static_cast<TAreaToken*>(t));
    stack_.Push(s + prefix + body);
  }

  int32_t row_, col_;
  IFormulaWorkbook* workbook_;
  const IFormulaCells* cells_;
  TFormulaTextOptions options_;
  bool r1c1_;
  TFormulaStack stack_;
};

}  // namespace

std::u16string TFormulaConvertInternalToText::FormulaToText(const TParsedTokenList& tokens, int32_t row,
                                                            int32_t col, IFormulaWorkbook* workbook,
                                                            const IFormulaCells* cells, bool r1c1) {
  TFormulaTextOptions options;
  options.R1C1 = r1c1;
  return TokensToText(tokens, row, col, workbook, cells, options);
}

std::u16string TFormulaConvertInternalToText::TokensToText(const TParsedTokenList& tokens, int32_t row,
                                                           int32_t col, IFormulaWorkbook* workbook,
                                                           const IFormulaCells* cells,
                                                           const TFormulaTextOptions& options) {
  return TWriter(row, col, workbook, cells, options).Write(tokens);
}

}  // namespace workbook
