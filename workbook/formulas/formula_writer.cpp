#include "workbook/formulas/formula_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

// The formula symbols the writer uses, looked up once.
using TSymbols = std::array<const std::u16string*, 39>;
const TSymbols& Symbols() {
  static const TSymbols symbols = [] {
    TSymbols table{};
    for (int32_t k = 0; k < 39; ++k) table[static_cast<size_t>(k)] = &GetFormulaSymbol(k);
    return table;
  }();
  return symbols;
}
const std::u16string& Sym(int32_t i) { return *Symbols()[static_cast<size_t>(i)]; }

void AppendAscii(std::u16string& out, const char* first, const char* last) {
  char16_t buf[48];
  size_t n = 0;
  for (; first != last && n < std::size(buf); ++first) buf[n++] = static_cast<char16_t>(*first);
  out.append(buf, n);
  if (first != last) AppendAscii(out, first, last);
}

void AppendDigits(std::u16string& out, int64_t v) {
  char16_t buf[24];
  char16_t* const end = buf + std::size(buf);
  char16_t* p = end;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char16_t>(u'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = u'-';
  out.append(p, static_cast<size_t>(end - p));
}

// A number constant as formula texts show it: 15 significant digits without trailing zeros, in plain
// decimals from 1E-14 up to below 1E+16 ("0.001", "0.00001", "1000000000000000"), else in the
// scientific form with a signed exponent of two digits or more ("1E-15", "1.5E+20").
void AppendFormulaNumber(std::u16string& out, double v) {
  if (!std::isfinite(v)) {
    out += DoubleToStrInvariant(v);
    return;
  }
  if (v == 0) {
    out += u'0';
    return;
  }
  // Whole numbers below 10^15 have no more than 15 digits: they are their digits.
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    AppendDigits(out, static_cast<int64_t>(v));
    return;
  }
  // d.dddddddddddddde[+-]xx: the value rounded to 15 significant digits.
  char buf[40];
  const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14).ptr;
  char digits[15];
  digits[0] = buf[0];
  std::memcpy(digits + 1, buf + 2, 14);
  size_t count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(end - buf)));
  int exp = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exp);
  if (v < 0) out += u'-';
  if (exp >= -14 && exp <= 15) {
    const auto whole = static_cast<size_t>(exp) + 1;
    if (exp < 0) {
      out += u"0.";
      out.append(static_cast<size_t>(-exp - 1), u'0');
      AppendAscii(out, digits, digits + count);
    } else if (whole >= count) {
      AppendAscii(out, digits, digits + count);
      out.append(whole - count, u'0');
    } else {
      AppendAscii(out, digits, digits + whole);
      out += u'.';
      AppendAscii(out, digits + whole, digits + count);
    }
    return;
  }
  out += static_cast<char16_t>(digits[0]);
  if (count > 1) {
    out += u'.';
    AppendAscii(out, digits + 1, digits + count);
  }
  char exponent[16];
  const int n =
      std::snprintf(exponent, sizeof exponent, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  AppendAscii(out, exponent, exponent + n);
}

// What the writer keeps while it turns one formula into text: the texts of the operands written so
// far, one after the other in one buffer (so that a formula costs no allocation per token), and the
// whitespace waiting for the next element. An entry marked unresolved holds the text of a reference
// the workbook could not resolve ("#N/A" for an unknown EXTERNSHEET entry); only such an argument
// collapses a call.
class TFormulaStack {
 public:
  struct TEntry {
    size_t Start;
    bool Unresolved;
  };

  void Reset() {
    text_.clear();
    entries_.clear();
    Spend();
    prefixSheet_ = -1;
  }
  // The sheet prefix of the EXTERNSHEET entry written last in this formula (a formula names the same
  // sheets again and again): true with it appended to out, else false.
  bool AppendKnownPrefix(int32_t externSheet, std::u16string& out) const {
    if (externSheet != prefixSheet_) return false;
    out += prefix_;
    return true;
  }
  void KeepPrefix(int32_t externSheet, std::u16string_view prefix) {
    prefixSheet_ = externSheet;
    prefix_.assign(prefix);
  }
  // A new entry at the end of the text; the caller appends its text and then spends the whitespace.
  std::u16string& Open(bool unresolved = false) {
    entries_.push_back({text_.size(), unresolved});
    return text_;
  }
  // The entry `back` places below the top (0: the top); TCoreError::FormulaCantBeEvaluated when the
  // formula holds fewer.
  TEntry Entry(size_t back) const {
    if (back >= entries_.size()) RaiseCoreError(TCoreError::FormulaCantBeEvaluated, {std::u16string()});
    return entries_[entries_.size() - 1 - back];
  }
  // The top `count` entries (count >= 1) become one entry, where their texts stand.
  void Merge(size_t count) {
    Entry(count - 1);
    entries_.resize(entries_.size() - count + 1);
    entries_.back().Unresolved = false;
  }
  // Replaces the characters [from, to) of the entry `back` places below the top (inside its text) by
  // another text; the entries above it move along.
  void Replace(size_t back, size_t from, size_t to, std::u16string_view with) {
    Entry(back);
    text_.replace(from, to - from, with);
    const size_t n = entries_.size();
    for (size_t k = 0; k < back; ++k)
      entries_[n - 1 - k].Start = entries_[n - 1 - k].Start - (to - from) + with.size();
  }
  // Drops the top `count` entries with their texts.
  void Drop(size_t count) {
    if (count == 0) return;
    text_.resize(Entry(count - 1).Start);
    entries_.resize(entries_.size() - count);
  }
  // Every push takes the whitespace that waited.
  void Spend() {
    Spaces.clear();
    PreSpaces.clear();
    PostSpaces.clear();
  }
  bool Empty() const { return entries_.empty(); }
  std::u16string& Text() { return text_; }
  std::u16string_view TopText() const { return std::u16string_view(text_).substr(entries_.back().Start); }
  // Buffers for text to insert, kept from formula to formula; each call empties its buffer.
  std::u16string& Scratch() {
    scratch_[0].clear();
    return scratch_[0];
  }
  std::u16string& Scratch2() {
    scratch_[1].clear();
    return scratch_[1];
  }
  std::u16string& Scratch3() {
    scratch_[2].clear();
    return scratch_[2];
  }

  std::u16string Spaces, PreSpaces, PostSpaces;

 private:
  std::u16string text_;
  std::u16string scratch_[3];
  std::vector<TEntry> entries_;
  int32_t prefixSheet_ = -1;
  std::u16string prefix_;
};

// One stack for each level of nested writing (array formulas write their formula inside a cell's),
// kept by the thread from formula to formula.
class TStackPool {
 public:
  TFormulaStack& Take() {
    if (used_ == stacks_.size()) stacks_.push_back(std::make_unique<TFormulaStack>());
    TFormulaStack& stack = *stacks_[used_++];
    stack.Reset();
    return stack;
  }
  void GiveBack() { --used_; }

 private:
  std::vector<std::unique_ptr<TFormulaStack>> stacks_;
  size_t used_ = 0;
};

thread_local TStackPool stackPool;

void RowPart(std::u16string& out, int32_t target, bool absolute, int32_t base) {
  if (absolute) return AppendDigits(out, target);
  const int32_t diff = target - 1 - base;
  if (diff == 0) return;
  out += Sym(37);
  AppendDigits(out, diff);
  out += Sym(38);
}

// A cell's text, 1-based row and column; in R1C1 relative to the 0-based cell (baseRow, baseCol).
void CellText(std::u16string& out, int32_t row, int32_t col, bool rowAbs, bool colAbs, bool r1c1,
              int32_t baseRow, int32_t baseCol) {
  if (row < 1 || row > WbConsts::MaxRowCount || col < 1 || col > WbConsts::MaxColumnCount) {
    out += ErrorCodeToText(23);
    return;
  }
  if (r1c1) {
    out += Sym(35);
    RowPart(out, row, rowAbs, baseRow);
    out += Sym(36);
    RowPart(out, col, colAbs, baseCol);
    return;
  }
  // "$" column letters "$" row in one piece.
  const char16_t dollar = Sym(15)[0];
  char16_t buf[24];
  size_t n = 0;
  if (colAbs) buf[n++] = dollar;
  char16_t letters[4];
  size_t count = 0;
  for (int32_t c = col; c > 0; c = (c - 1) / 26)
    letters[count++] = static_cast<char16_t>(u'A' + (c - 1) % 26);
  while (count > 0) buf[n++] = letters[--count];
  if (rowAbs) buf[n++] = dollar;
  char16_t digits[12];
  for (auto r = static_cast<uint32_t>(row); r > 0; r /= 10)
    digits[count++] = static_cast<char16_t>(u'0' + r % 10);
  while (count > 0) buf[n++] = digits[--count];
  out.append(buf, n);
}

class TWriter {
 public:
  TWriter(int32_t row, int32_t col, IFormulaWorkbook* workbook, const IFormulaCells* cells,
          const TFormulaTextOptions& options)
      : row_(row),
        col_(col),
        workbook_(workbook),
        cells_(cells),
        options_(options),
        r1c1_(!options.FileForm && options.R1C1),
        stack_(stackPool.Take()) {}
  ~TWriter() { stackPool.GiveBack(); }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  // The symbols through the table held (the free function looks the table up each time).
  const std::u16string& Sym(int32_t i) const { return *symbols_[static_cast<size_t>(i)]; }

  std::u16string Write(std::span<TBaseParsedToken* const> tokens) {
    bool equals = true;
    for (TBaseParsedToken* t : tokens) Token(t, equals);
    if (stack_.Empty()) return {};
    const std::u16string_view top = stack_.TopText();
    const bool withEquals = equals && !options_.FileForm && !options_.NoEquals;
    std::u16string result;
    result.reserve(top.size() + (withEquals ? 1 : 0));
    if (withEquals) result += Sym(3);
    result += top;
    return result;
  }

 private:
  void Quoted(std::u16string& out, const std::u16string& text) const {
    const size_t start = out.size();
    out += u'"';
    for (char16_t c : text) {
      if (c == u'"') out += u'"';
      out += c;
    }
    out += u'"';
    if (options_.MaxStringLength > 0 && static_cast<int32_t>(text.size()) > options_.MaxStringLength)
      RaiseCoreError(TCoreError::StringConstantTooLong, {out.substr(start), std::u16string()});
  }

  void Cell(std::u16string& out, int32_t row, int32_t col, bool rowAbs, bool colAbs) const {
    CellText(out, row, col, rowAbs, colAbs, r1c1_, row_, col_);
  }

  void AreaText(std::u16string& out, int32_t r1, int32_t r2, int32_t c1, int32_t c2, bool r1a, bool r2a,
                bool c1a, bool c2a) const {
    if (c1 == 1 && c2 == WbConsts::MaxColumnCount) {
      if (r1c1_) {
        out += Sym(35);
        RowPart(out, r1, r1a, row_);
        if (r1a == r2a && r1 == r2) return;
        out += Sym(16);
        out += Sym(35);
        RowPart(out, r2, r2a, row_);
        return;
      }
      if (r1a) out += Sym(15);
      AppendDigits(out, r1);
      out += Sym(16);
      if (r2a) out += Sym(15);
      AppendDigits(out, r2);
      return;
    }
    if (r1 == 1 && r2 == WbConsts::MaxRowCount) {
      if (r1c1_) {
        out += Sym(36);
        RowPart(out, c1, c1a, col_);
        if (c1a == c2a && c1 == c2) return;
        out += Sym(16);
        out += Sym(36);
        RowPart(out, c2, c2a, col_);
        return;
      }
      if (c1a) out += Sym(15);
      out += ColumnToLetters(c1);
      out += Sym(16);
      if (c2a) out += Sym(15);
      out += ColumnToLetters(c2);
      return;
    }
    Cell(out, r1, c1, r1a, c1a);
    out += Sym(16);
    Cell(out, r2, c2, r2a, c2a);
  }

  // The relative parts of a shared formula's references resolved at the cell it is anchored at,
  // folded into the sheet of the anchor's file kind (as the copy a cell takes of them reads).
  int32_t AnchoredRow(int32_t v, bool absolute) const {
    return absolute ? v
                    : WrapRowIndex(static_cast<int32_t>(static_cast<int64_t>(v) + options_.AnchorRow),
                                   options_.AnchorKind);
  }
  int32_t AnchoredCol(int32_t v, bool absolute) const {
    return absolute ? v : WrapColIndex(v + options_.AnchorCol, options_.AnchorKind);
  }

  void RefText(std::u16string& out, const TRefToken& r, bool relativeForm) const {
    if (relativeForm && options_.AnchorKind >= 0)
      return Cell(out, AnchoredRow(r.Row, r.RowAbsolute) + 1, AnchoredCol(r.Col, r.ColAbsolute) + 1,
                  r.RowAbsolute, r.ColAbsolute);
    Cell(out, r.GetRow(row_) + 1, r.GetCol(col_) + 1, r.RowAbsolute, r.ColAbsolute);
  }

  void AreaTokenText(std::u16string& out, const TAreaToken& a, bool relativeForm) const {
    if (relativeForm && options_.AnchorKind >= 0)
      return AreaText(out, AnchoredRow(a.Row1, a.Row1Absolute) + 1, AnchoredRow(a.Row2, a.Row2Absolute) + 1,
                      AnchoredCol(a.Col1, a.Col1Absolute) + 1, AnchoredCol(a.Col2, a.Col2Absolute) + 1,
                      a.Row1Absolute, a.Row2Absolute, a.Col1Absolute, a.Col2Absolute);
    AreaText(out, a.GetRow1(row_) + 1, a.GetRow2(row_) + 1, a.GetCol1(col_) + 1, a.GetCol2(col_) + 1,
             a.Row1Absolute, a.Row2Absolute, a.Col1Absolute, a.Col2Absolute);
  }

  // A new operand entry: the whitespace that waited, then the text the caller appends before the
  // token is done (Done spends the whitespace).
  std::u16string& Operand(bool unresolved = false) {
    std::u16string& out = stack_.Open(unresolved);
    out += stack_.Spaces;
    return out;
  }

  void Token(TBaseParsedToken* t, bool& equals) {
    const int32_t base = t->GetBaseId();
    if (IsBinaryOperatorPtg(base)) {
      BinaryOperator(base);
      return stack_.Spend();
    }
    switch (base) {
      case ptg::Exp:
        ArrayFormulaRef(*static_cast<TExp_Token*>(t));
        equals = false;
        break;
      case ptg::Tbl:
        TableRef(t);
        equals = false;
        break;
      case ptg::Uplus:
      case ptg::Uminus: {
        // The whitespace and the sign before the operand.
        const TFormulaStack::TEntry x = stack_.Entry(0);
        std::u16string& head = stack_.Scratch();
        head += stack_.Spaces;
        head += Sym(base == ptg::Uplus ? 22 : 23);
        stack_.Text().insert(x.Start, head);
        stack_.Merge(1);
        break;
      }
      case ptg::Percent:
        stack_.Entry(0);
        stack_.Text() += stack_.Spaces;
        stack_.Text() += Sym(27);
        stack_.Merge(1);
        break;
      case ptg::Paren:
        Parentheses();
        break;
      case ptg::MissArg:
        Operand();
        break;
      case ptg::Str:
        Quoted(Operand(), static_cast<TStrDataToken*>(t)->Text);
        break;
      case ptg::Attr:
        return Attribute(t);
      case kObsoleteSheetToken:
      case kObsoleteEndSheetToken:
        return;
      case ptg::Err:
        Operand() += ErrorCodeToText(static_cast<TErrDataToken*>(t)->ErrorCode);
        break;
      case ptg::Bool:
        Operand() += Sym(static_cast<TBoolDataToken*>(t)->Value ? 1 : 2);
        break;
      case ptg::Int:
        AppendFormulaNumber(Operand(), static_cast<TIntDataToken*>(t)->GetNumber());
        break;
      case ptg::Num:
        AppendFormulaNumber(Operand(), static_cast<TNumDataToken*>(t)->Value);
        break;
      case ptg::Array:
        ArrayText(Operand(), *static_cast<TArrayDataToken*>(t));
        break;
      case ptg::Func:
      case ptg::FuncVar:
        Function(*static_cast<TBaseFunctionToken*>(t));
        break;
      case ptg::Name:
        NameRef(-1, static_cast<TNameToken*>(t)->NameIndex);
        break;
      case ptg::Ref:
      case ptg::RefN:
        RefText(Operand(), *static_cast<TRefToken*>(t), base == ptg::RefN);
        break;
      case ptg::Area:
      case ptg::AreaN:
        AreaTokenText(Operand(), *static_cast<TAreaToken*>(t), base == ptg::AreaN);
        break;
      case ptg::MemArea:
      case ptg::MemErr:
      case ptg::MemNoMem:
      case ptg::MemFunc:
      case ptg::MemAreaN:
      case ptg::MemNoMemN:
        return;
      case ptg::RefErr:
      case ptg::AreaErr:
        Operand() += ErrorCodeToText(23);
        break;
      case ptg::NameX: {
        auto* n = static_cast<TNameXToken*>(t);
        NameRef(n->ExternSheet, n->NameIndex);
        break;
      }
      case ptg::Ref3d:
      case ptg::Area3d:
      case ptg::RefErr3d:
      case ptg::AreaErr3d:
        ThreeD(t, base);
        break;
      case ptg::StructRef:
        StructuredRef(*static_cast<TStructRefToken*>(t));
        break;
      case ptg::VirtualStructRef:
        Operand() += static_cast<TVirtualModeStructRefToken*>(t)->GetText();
        break;
      case ptg::LambdaParamRef:
      case ptg::LambdaParamRefCaptured:
        Operand() += static_cast<TBaseLambdaParamReferenceToken*>(t)->GetText(options_.FileForm);
        break;
      case ptg::LambdaParamDef:
        Operand() += static_cast<TLambdaParamDefinitionToken*>(t)->GetText(options_.FileForm, true);
        break;
      default:
        Unsupported(*t);
    }
    stack_.Spend();
  }

  // The array formula a cell of it refers to, in braces ("{=...}") unless written for the file. No
  // whitespace goes before it.
  void ArrayFormulaRef(const TExp_Token& e) {
    const TParsedTokenList* inner = cells_ != nullptr ? cells_->ArrayFormula(e.Row, e.Col) : nullptr;
    if (inner == nullptr) {
      stack_.Open() += u" <Ref> ";
      return;
    }
    TFormulaTextOptions o = options_;
    o.NoEquals = false;
    o.AnchorKind = -1;
    const std::u16string text = TWriter(row_, col_, workbook_, cells_, o).Write(inner->Tokens());
    std::u16string& out = stack_.Open();
    if (!options_.FileForm) out += Sym(9);
    out += text;
    if (!options_.FileForm) out += Sym(10);
  }

  // A cell of a data table: "{=TABLE(row input,column input)}", the input cells against the sheet's
  // first cell, absolute in R1C1.
  void TableRef(TBaseParsedToken* t) {
    auto* tt = static_cast<TTableToken*>(t);
    IFormulaCells::TTableInfo info;
    if (cells_ == nullptr || dynamic_cast<TTableObjToken*>(t) != nullptr ||
        !cells_->TableFormula(tt->Row, tt->Col, info)) {
      stack_.Open() += u" <Table> ";
      return;
    }
    const bool a = r1c1_;
    std::u16string& out = stack_.Open();
    out += Sym(9);
    out += Sym(3);
    out += Sym(21);
    out += Sym(11);
    if ((info.Options & 0xC) == 0) out += Sym(7);
    CellText(out, info.Row1 + 1, info.Col1 + 1, a, a, r1c1_, 0, 0);
    if ((info.Options & 0xC) != 0) out += Sym(7);
    if (info.Options & 0x8) CellText(out, info.Row2 + 1, info.Col2 + 1, a, a, r1c1_, 0, 0);
    out += Sym(12);
    out += Sym(10);
  }

  // Add .. Range: the two operands with the whitespace and the operator's symbol between them.
  void BinaryOperator(int32_t base) {
    static const int32_t symbols[] = {22, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 8, 7, 16};
    const TFormulaStack::TEntry right = stack_.Entry(0);
    stack_.Entry(1);
    std::u16string& middle = stack_.Scratch();
    middle += stack_.Spaces;
    middle += Sym(symbols[base - ptg::Add]);
    stack_.Text().insert(right.Start, middle);
    stack_.Merge(2);
  }

  void Parentheses() {
    const TFormulaStack::TEntry x = stack_.Entry(0);
    std::u16string& head = stack_.Scratch();
    head += stack_.PreSpaces;
    head += Sym(11);
    stack_.Text().insert(x.Start, head);
    stack_.Text() += stack_.PostSpaces;
    stack_.Text() += Sym(12);
    stack_.Merge(1);
  }

  // A defined name by its 1-based index (externSheet -1: a name of this workbook).
  void NameRef(int32_t externSheet, int32_t nameIndex) {
    std::u16string& out = Operand();
    if (workbook_ == nullptr)
      out += u" <Name> ";
    else
      workbook_->AppendNameText(externSheet, nameIndex - 1, out);
  }

  // A table reference, with its book in brackets when the table lives in another workbook.
  void StructuredRef(const TStructRefToken& r) {
    std::u16string text = r.GetText(options_.FileForm, workbook_);
    if (r.ExternSheet >= 0 && workbook_ != nullptr) {
      bool outside = false;
      std::u16string file, first, last;
      workbook_->GetExternSheetInfo(r.ExternSheet, outside, file, first, last);
      if (outside) text = (file.size() > 0 && file[0] == u'[' ? file : u"[" + file + u"]") + text;
    }
    Operand() += text;
  }

  [[noreturn]] static void Unsupported(const TBaseParsedToken& t) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(t.GetId() & 0xFF));
    RaiseXlsAdapterError(TXlsAdapterError::FormulaTokenNotSupported, {std::u16string(hex, hex + 2)});
  }

  void Attribute(TBaseParsedToken* t) {
    if (const TAttrSpaceToken* space = t->AsAttrSpace()) {
      const char16_t c = space->Kind % 2 == 0 ? u' ' : u'\n';
      const auto count = static_cast<size_t>(space->Count);
      switch (space->Kind) {
        case 0:
        case 1:
          stack_.Spaces.append(count, c);
          break;
        case 2:
        case 3:
          stack_.PreSpaces.append(count, c);
          break;
        case 4:
        case 5:
          stack_.PostSpaces.append(count, c);
          break;
        default:
          break;
      }
      return;
    }
    if (t != TAttrSumToken::Instance()) return;
    // SUM of one argument: S + "SUM(" + P + x + Q + ")".
    const TFormulaStack::TEntry x = stack_.Entry(0);
    std::u16string& head = stack_.Scratch();
    head += stack_.Spaces;
    head += TXlsFunction::FindById(4)->Name;
    head += Sym(11);
    head += stack_.PreSpaces;
    stack_.Text().insert(x.Start, head);
    stack_.Text() += stack_.PostSpaces;
    stack_.Text() += Sym(12);
    stack_.Merge(1);
    stack_.Spend();
  }

  // S + name + "(" + P + the arguments joined by "," + Q + ")"; the arguments are the top entries,
  // and a user-defined call's name text is the entry below them.
  void Function(TBaseFunctionToken& f) {
    const TCellFunctionData* d = f.FunctionData;
    const bool userDefined = f.IsUserDefined();
    const int32_t n = userDefined ? f.ArgCount - 1 : f.ArgCount;
    const size_t args = static_cast<size_t>(std::max(n, 0));
    if (args > 0) stack_.Entry(args - 1);
    bool collapse = false;
    for (size_t i = 0; i < args; ++i) {
      // Only a reference the workbook could not resolve collapses the call; a literal #N/A
      // argument keeps the call's text.
      if (stack_.Entry(args - 1 - i).Unresolved &&
          d->GetParamClass(static_cast<int32_t>(userDefined ? i + 1 : i)) == 1)
        collapse = true;
    }
    const size_t entries = args + (userDefined ? 1 : 0);
    if (userDefined) {
      stack_.Entry(args);
      // A call through a name that could not be read names no function: the call is that error.
      size_t from = 0, end = 0;
      if (CalledName(args, from, end) == ErrorCodeToText(ErrorCode::Name)) {
        stack_.Drop(entries);
        Operand() += ErrorCodeToText(ErrorCode::Name);
        return;
      }
      // The file form keeps the name the file stores.
      if (!options_.FileForm && workbook_ != nullptr) RegisteredFunctionName(args);
    }
    if (collapse) {
      stack_.Drop(entries);
      Operand() += ErrorCodeToText(42);
      return;
    }
    std::u16string& head = stack_.Scratch();
    std::u16string& tail = stack_.Scratch2();
    head += stack_.Spaces;
    std::u16string_view firstGap = Sym(6);
    if (userDefined) {
      // The called name stands where its entry is: "(" + P after it.
      std::u16string& open = stack_.Scratch3();
      open += Sym(11);
      open += stack_.PreSpaces;
      firstGap = open;
      if (args == 0) tail += open;
    } else {
      if (options_.FileForm && d->FutureInXlsx && !d->GetPrefixedName().empty())
        head += d->GetPrefixedName();
      else
        head += d->Name;
      head += Sym(11);
      head += stack_.PreSpaces;
    }
    tail += stack_.PostSpaces;
    tail += Sym(12);
    if (entries == 0) {
      std::u16string& out = stack_.Open();
      out += head;
      out += tail;
      return;
    }
    Join(entries, head, firstGap, Sym(6), tail);
  }

  // A user-defined call's name (the text of the entry `back` places below the top, after the whitespace
  // written before it) becomes the name its function is registered under, when one is registered.
  void RegisteredFunctionName(size_t back) {
    size_t from = 0, end = 0;
    const std::u16string name(CalledName(back, from, end));
    std::u16string registered;
    if (!workbook_->FindUserDefinedFunctionName(name, registered)) return;
    stack_.Replace(back, from, end, registered);
  }

  // The text of the entry `back` places below the top after the whitespace written before it, at
  // [from, end) of the stack's text.
  std::u16string_view CalledName(size_t back, size_t& from, size_t& end) {
    end = back > 0 ? stack_.Entry(back - 1).Start : stack_.Text().size();
    const std::u16string& text = stack_.Text();
    from = stack_.Entry(back).Start;
    while (from < end && (text[from] == u' ' || text[from] == u'\r' || text[from] == u'\n')) ++from;
    return std::u16string_view(text).substr(from, end - from);
  }

  // Lays the top `count` entries out again as one entry in one pass: head before the first, firstGap
  // between the first and the second, gap between the others, tail after the last. Every character
  // moves once.
  void Join(size_t count, std::u16string_view head, std::u16string_view firstGap, std::u16string_view gap,
            std::u16string_view tail) {
    std::u16string& text = stack_.Text();
    const size_t oldSize = text.size();
    const size_t gaps = count > 1 ? firstGap.size() + (count - 2) * gap.size() : 0;
    text.resize(oldSize + head.size() + gaps + tail.size());
    char16_t* const t = text.data();
    size_t to = text.size() - tail.size();
    std::char_traits<char16_t>::copy(t + to, tail.data(), tail.size());
    size_t end = oldSize;
    for (size_t k = count; k-- > 0;) {
      const size_t start = stack_.Entry(count - 1 - k).Start;
      to -= end - start;
      std::char_traits<char16_t>::move(t + to, t + start, end - start);
      if (k > 0) {
        const std::u16string_view g = k == 1 ? firstGap : gap;
        to -= g.size();
        std::char_traits<char16_t>::copy(t + to, g.data(), g.size());
      }
      end = start;
    }
    to -= head.size();
    std::char_traits<char16_t>::copy(t + to, head.data(), head.size());
    stack_.Merge(count);
  }

  void ArrayText(std::u16string& out, const TArrayDataToken& a) const {
    out += Sym(9);
    const auto& rows = *a.Values;
    const size_t columns = rows.empty() ? 0 : rows[0].size();
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) out += Sym(13);
      for (size_t c = 0; c < columns && c < rows[r].size(); ++c) {
        if (c > 0) out += Sym(14);
        const TSingleFormulaValue& v = rows[r][c];
        if (v.IsNumber())
          AppendFormulaNumber(out, v.Number);
        else if (v.IsString())
          Quoted(out, v.Text);
        else if (v.IsBoolean())
          out += Sym(v.AsBoolean() ? 1 : 2);
        else if (v.IsError())
          out += ErrorCodeToText(v.AsError());
        else if (!v.IsEmpty())
          RaiseXlsAdapterError(TXlsAdapterError::FormulaTokenNotSupported, {v.ToString()});
      }
    }
    out += Sym(10);
  }

  void ThreeD(TBaseParsedToken* t, int32_t base) {
    if (workbook_ == nullptr) {
      Operand() += u" <Ref> ";
      return;
    }
    const int32_t externSheet = t->GetExternSheet();
    if (externSheet < 0 || externSheet == 0xFFFF) {
      Operand(true) += ErrorCodeToText(42);
      return;
    }
    std::u16string& out = Operand();
    const size_t at = out.size();
    if (!stack_.AppendKnownPrefix(externSheet, out)) {
      workbook_->GetSheetRefText(externSheet, options_.FileForm, false, out);
      stack_.KeepPrefix(externSheet, std::u16string_view(out).substr(at));
    }
    if (base == ptg::RefErr3d || base == ptg::AreaErr3d) {
      // A deleted sheet's prefix is the error already.
      if (std::u16string_view(out).substr(at) != ErrorCodeToText(23)) out += ErrorCodeToText(23);
    } else if (base == ptg::Ref3d) {
      RefText(out, *static_cast<TRefToken*>(t), false);
    } else {
      AreaTokenText(out, *static_cast<TAreaToken*>(t), false);
    }
  }

  int32_t row_, col_;
  IFormulaWorkbook* workbook_;
  const IFormulaCells* cells_;
  TFormulaTextOptions options_;
  bool r1c1_;
  TFormulaStack& stack_;
  const TSymbols& symbols_ = Symbols();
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
  return TWriter(row, col, workbook, cells, options).Write(tokens.Tokens());
}

std::u16string TFormulaConvertInternalToText::TokensToText(std::span<TBaseParsedToken* const> tokens,
                                                           int32_t row, int32_t col,
                                                           IFormulaWorkbook* workbook,
                                                           const IFormulaCells* cells,
                                                           const TFormulaTextOptions& options) {
  return TWriter(row, col, workbook, cells, options).Write(tokens);
}

}  // namespace workbook
