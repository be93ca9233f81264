#include "xls_compact/formulas/formula_text.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "xls_compact/formulas/formula_vocabulary.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace xls_compact {

namespace {

std::u16string Dec(long long v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

std::u16string CellText(uint16_t row, uint16_t colWord) {
  std::u16string s;
  if (!(colWord & 0x4000)) s += u'$';
  s += ColumnNumberToLetters((colWord & 0xFF) + 1);
  if (!(colWord & 0x8000)) s += u'$';
  s += Dec(row + 1);
  return s;
}

std::u16string ColText(uint16_t colWord) {
  std::u16string s;
  if (!(colWord & 0x4000)) s += u'$';
  s += ColumnNumberToLetters((colWord & 0xFF) + 1);
  return s;
}

// A row's text in a whole-row area: "$" when the row is absolute.
std::u16string RowText(uint16_t row, uint16_t colWord) {
  return (colWord & 0x8000 ? u"" : u"$") + Dec(row + 1);
}

// Whole rows (=1:3) are areas over every column with the columns absolute; with relative columns the
// area reads in full (A1:IV1), as typed.
bool WholeRows(uint16_t c1, uint16_t c2) { return (c1 & 0x40FF) == 0 && (c2 & 0x40FF) == 255; }

std::u16string Quoted(const std::u16string& text) {
  std::u16string s = u"\"";
  for (char16_t c : text) {
    s += c;
    if (c == u'"') s += u'"';
  }
  s += u'"';
  return s;
}

TCellList* Cells(TCellList* cells) {
  if (!cells) RaiseMessage(ErrReferencesNil);
  return cells;
}

class TokenWalker {
 public:
  TokenWalker(const uint8_t* data, size_t size, size_t position, TCellList* cells, int depth)
      : d_(data), size_(size), pos_(position), cells_(cells), depth_(depth) {}

  std::u16string Run() {
    if (pos_ < 2 || pos_ > size_) RaiseMessage(ErrReadingRecord);
    const size_t len = rtl::LoadLE<uint16_t>(d_ + pos_ - 2);
    end_ = pos_ + len;
    if (end_ > size_) RaiseMessage(ErrReadingRecord);
    arrayPos_ = end_;
    std::u16string prefix(fmStartFormula);
    TFormulaStack st;
    while (pos_ < end_) {
      const uint8_t token = d_[pos_];
      tok_ = token;
      // Value and array classes fold into the reference class.
      const uint8_t kind = (token & 0x40) ? ((token & 0x3F) | 0x20) : (token & 0x3F);
      const std::u16string s = st.FmSpaces;
      if (kind >= tkAdd && kind <= tkRange) {
        BinaryOperator(st, s, kind);
        continue;
      }
      switch (kind) {
        case tkExp:
          ArrayFormulaRef(st);
          prefix.clear();
          break;
        case tkTbl:
          TableRef(st);
          prefix.clear();
          break;
        case tkUplus:
        case tkUminus:
          UnaryOperator(st, s, kind == tkUplus ? u"+" : u"-");
          break;
        case tkPercent:
          Percent(st, s);
          break;
        case tkParen:
          Parentheses(st);
          break;
        case tkMissArg:
          st.Push(s);
          pos_ += 1;
          break;
        case tkStr:
          StringConstant(st, s);
          break;
        case tkAttr:
          Attribute(st, s);
          break;
        case tkSheet:
        case tkEndSheet:
          pos_ += 1;  // sheet tokens of older formats
          break;
        case tkErr:
          Need(2);
          Push(st, s + std::u16string(FormulaErrorText(Byte(1))), 2);
          break;
        case tkBool:
          Need(2);
          Push(st, s + std::u16string(Byte(1) == 1 ? fmTrue : fmFalse), 2);
          break;
        case tkInt:
          Need(3);
          Push(st, s + Dec(Word(1)), 3);
          break;
        case tkNum:
          NumberConstant(st, s);
          break;
        case tkArray:
          Need(8);
          Push(st, s + ArrayText(), 8);
          break;
        case tkFunc:
          FixedFunction(st, s);
          break;
        case tkFuncVar:
          VariableFunction(st, s);
          break;
        case tkName:
          Need(5);
          Push(st, s + Cells(cells_)->GetName(-1, Word(1) - 1), 5);
          break;
        case tkRef:
        case tkRefN:
          Need(5);
          Push(st, s + CellText(Word(1), Word(3)), 5);
          break;
        case tkArea:
        case tkAreaN:
          AreaRef(st, s);
          break;
        case tkMemArea:
        case tkMemAreaN:
          MemArea();
          break;
        case tkMemErr:
        case tkMemNoMem:
        case tkMemNoMemN:
          Skip(7);
          break;
        case tkMemFunc:
          Skip(3);
          break;
        case tkRefErr:
          Need(5);
          Push(st, s + std::u16string(ErrCodeRef), 5);
          break;
        case tkAreaErr:
          Need(9);
          Push(st, s + std::u16string(ErrCodeRef), 9);
          break;
        case tkNameX:
          ExternalName(st, s);
          break;
        case tkRef3d:
          Need(7);
          Push(st, s + Cells(cells_)->GetSheetName(Word(1)) + CellText(Word(3), Word(5)), 7);
          break;
        case tkArea3d:
          Area3dRef(st, s);
          break;
        case tkRefErr3d:
          Need(7);
          Push(st, s + std::u16string(ErrCodeRef), 7);
          break;
        case tkAreaErr3d:
          Need(11);
          Push(st, s + std::u16string(ErrCodeRef), 11);
          break;
        default:
          RaiseMessage(ErrBadToken, {token});
      }
    }
    return prefix + st.Pop();
  }

 private:
  // Token ids, reference class.
  static constexpr uint8_t tkExp = 0x01, tkTbl = 0x02, tkAdd = 0x03, tkRange = 0x11, tkUplus = 0x12,
                           tkUminus = 0x13, tkPercent = 0x14, tkParen = 0x15, tkMissArg = 0x16, tkStr = 0x17,
                           tkAttr = 0x19, tkSheet = 0x1A, tkEndSheet = 0x1B, tkErr = 0x1C, tkBool = 0x1D,
                           tkInt = 0x1E, tkNum = 0x1F, tkArray = 0x20, tkFunc = 0x21, tkFuncVar = 0x22,
                           tkName = 0x23, tkRef = 0x24, tkArea = 0x25, tkMemArea = 0x26, tkMemErr = 0x27,
                           tkMemNoMem = 0x28, tkMemFunc = 0x29, tkRefErr = 0x2A, tkAreaErr = 0x2B,
                           tkRefN = 0x2C, tkAreaN = 0x2D, tkMemAreaN = 0x2E, tkMemNoMemN = 0x2F,
                           tkNameX = 0x39, tkRef3d = 0x3A, tkArea3d = 0x3B, tkRefErr3d = 0x3C,
                           tkAreaErr3d = 0x3D;
  // The variable-argument function index of a call through a name (add-in or macro).
  static constexpr uint16_t kCallByName = 255;

  void Need(size_t n) const {
    if (pos_ + n > end_) RaiseMessage(ErrBadToken, {tok_});
  }
  uint16_t Word(size_t off) const { return rtl::LoadLE<uint16_t>(d_ + pos_ + off); }
  uint8_t Byte(size_t off) const { return d_[pos_ + off]; }

  // Pushes the text of a token of the given size; the caller checked the size with Need first.
  void Push(TFormulaStack& st, const std::u16string& text, size_t size) {
    st.Push(text);
    pos_ += size;
  }
  void Skip(size_t size) {
    Need(size);
    pos_ += size;
  }

  void ArrayFormulaRef(TFormulaStack& st) {
    Need(5);
    const uint16_t row = Word(1), col = Word(3);
    if (depth_ > 0) RaiseMessage(ErrBadToken, {tok_});
    const TRecordData& arr = Cells(cells_)->ArrayFormula(row, col);
    st.Push(u"{" + TokensToFormulaTextAt(arr.data(), arr.size(), 14, cells_, depth_ + 1) + u"}");
    pos_ += 5;
  }

  void TableRef(TFormulaStack& st) {
    Need(5);
    const uint16_t row = Word(1), col = Word(3);
    const TRecordData& t = Cells(cells_)->TableFormula(row, col);
    if (t.size() < 16) RaiseMessage(ErrReadingRecord);
    // TABLE(row input, column input), the input cells written as Excel shows them, without "$". A table of
    // one input has it first (bit 2 set: a row input) or after the comma (a column input).
    const uint16_t options = rtl::LoadLE<uint16_t>(t.data() + 6);
    auto input = [&](size_t at) {
      return CellText(rtl::LoadLE<uint16_t>(t.data() + at),
                      static_cast<uint16_t>((rtl::LoadLE<uint16_t>(t.data() + at + 2) & 0xFF) | 0xC000));
    };
    std::u16string inputs;
    if (options & 0x08)
      inputs = input(8) + u"," + input(12);
    else if (options & 0x04)
      inputs = input(8) + u",";
    else
      inputs = u"," + input(8);
    st.Push(u"{" + std::u16string(fmStartFormula) + std::u16string(fmTable) + u"(" + inputs + u")}");
    pos_ += 5;
  }

  void BinaryOperator(TFormulaStack& st, const std::u16string& s, uint8_t kind) {
    static const char16_t* const ops[] = {u"+", u"-",  u"*", u"/",  u"^", u"&", u"<", u"<=",
                                          u"=", u">=", u">", u"<>", u" ", u",", u":"};
    std::u16string right = st.Pop();
    std::u16string left = st.Pop();
    st.Push(left + s + ops[kind - tkAdd] + right);
    pos_ += 1;
  }

  void UnaryOperator(TFormulaStack& st, const std::u16string& s, const char16_t* op) {
    std::u16string x = st.Pop();
    st.Push(s + op + x);
    pos_ += 1;
  }

  void Percent(TFormulaStack& st, const std::u16string& s) {
    std::u16string x = st.Pop();
    st.Push(x + s + u"%");
    pos_ += 1;
  }

  void Parentheses(TFormulaStack& st) {
    std::u16string pre = st.FmPreSpaces, post = st.FmPostSpaces;
    std::u16string x = st.Pop();
    st.Push(pre + u"(" + x + post + u")");
    pos_ += 1;
  }

  void StringConstant(TFormulaStack& st, const std::u16string& s) {
    std::u16string text;
    size_t bytes = 0;
    BiffReadString(false, d_, end_, pos_ + 1, false, 0, text, bytes);
    st.Push(s + Quoted(text));
    pos_ += 1 + bytes;
  }

  void NumberConstant(TFormulaStack& st, const std::u16string& s) {
    Need(9);
    double v;
    std::memcpy(&v, d_ + pos_ + 1, 8);
    st.Push(s + rtl::FloatToStrInvariant(v));
    pos_ += 9;
  }

  void FixedFunction(TFormulaStack& st, const std::u16string& s) {
    Need(3);
    const TCellFuncData& f = Func(Word(1));
    Function(st, s, f.Name, f.MaxArgCount);
    pos_ += 3;
  }

  void VariableFunction(TFormulaStack& st, const std::u16string& s) {
    Need(4);
    const int args = d_[pos_ + 1] & 0x7F;
    const uint16_t index = Word(2);
    const TCellFuncData& f = Func(index);
    if (index == kCallByName) {
      std::u16string argsText = PopArgs(st, args - 1);
      std::u16string name = st.Pop();
      st.Push(s + name + u"(" + argsText + u")");
    } else {
      Function(st, s, f.Name, args);
    }
    pos_ += 4;
  }

  void AreaRef(TFormulaStack& st, const std::u16string& s) {
    Need(9);
    const uint16_t r1 = Word(1), r2 = Word(3), c1 = Word(5), c2 = Word(7);
    if (r1 == 0 && r2 == 65535)
      st.Push(s + ColText(c1) + u":" + ColText(c2));
    else if (WholeRows(c1, c2))
      st.Push(s + RowText(r1, c1) + u":" + RowText(r2, c2));
    else
      st.Push(s + CellText(r1, c1) + u":" + CellText(r2, c2));
    pos_ += 9;
  }

  // The area list of a memory token lies in the additional data: skipped.
  void MemArea() {
    Need(7);
    if (arrayPos_ + 2 > size_) RaiseMessage(ErrReadingRecord);
    const size_t count = rtl::LoadLE<uint16_t>(d_ + arrayPos_);
    if (arrayPos_ + 2 + 8 * count > size_) RaiseMessage(ErrReadingRecord);
    arrayPos_ += 2 + 8 * count;
    pos_ += 7;
  }

  void ExternalName(TFormulaStack& st, const std::u16string& s) {
    Need(7);
    TCellList* c = Cells(cells_);
    st.Push(s + c->GetExternName(Word(1), Word(3) - 1));
    pos_ += 7;
  }

  void Area3dRef(TFormulaStack& st, const std::u16string& s) {
    Need(11);
    st.Push(s + Cells(cells_)->GetSheetName(Word(1)) + CellText(Word(3), Word(7)) + u":" +
            CellText(Word(5), Word(9)));
    pos_ += 11;
  }

  static const TCellFuncData& Func(uint16_t index) {
    if (index >= kFuncNameCount) {
      RaiseMessage(ErrIndexOutOfBounds, {static_cast<int>(index), u"Function name", 0, kFuncNameCount - 1});
    }
    return FuncNameArray(index);
  }

  static std::u16string PopArgs(TFormulaStack& st, int count) {
    std::u16string args;
    for (int i = 0; i < count; ++i) {
      std::u16string a = st.Pop();
      if (i > 0) a.append(u",").append(args);
      args = std::move(a);
    }
    return args;
  }

  static void Function(TFormulaStack& st, const std::u16string& s, const std::u16string& name, int args) {
    std::u16string a = PopArgs(st, args);
    st.Push(s + name + u"(" + a + u")");
  }

  void Attribute(TFormulaStack& st, const std::u16string& s) {
    Need(4);
    const uint8_t f = d_[pos_ + 1];
    const uint16_t w = Word(2);
    pos_ += 4;
    if (f & 0x04) {
      const size_t skip = 2 * (static_cast<size_t>(w) + 1);
      if (pos_ + skip > end_) RaiseMessage(ErrBadToken, {tok_});
      pos_ += skip;
    } else if (f & 0x10) {
      std::u16string x = st.Pop();
      st.Push(s + FuncNameArray(4).Name + u"(" + x + u")");
    } else if (f & 0x40) {
      const uint8_t kind = static_cast<uint8_t>(w & 0xFF);
      const uint8_t count = static_cast<uint8_t>(w >> 8);
      const std::u16string blanks(count, (kind & 1) ? char16_t(13) : u' ');
      switch (kind) {
        case 0:
        case 1:
          st.FmSpaces = blanks;
          break;
        case 2:
        case 3:
          st.FmPreSpaces = blanks;
          break;
        case 4:
        case 5:
          st.FmPostSpaces = blanks;
          break;
        default:
          break;
      }
    }
  }

  std::u16string ArrayText() {
    size_t p = arrayPos_;
    if (p + 3 > size_) RaiseMessage(ErrReadingRecord);
    const int cols = d_[p] + 1;
    const int rows = rtl::LoadLE<uint16_t>(d_ + p + 1) + 1;
    p += 3;
    std::u16string text = u"{";
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        if (r > 0 && c == 0)
          text += u";";
        else if (c > 0)
          text += u",";
        if (p + 1 > size_) RaiseMessage(ErrReadingRecord);
        const uint8_t type = d_[p++];
        switch (type) {
          case 1: {
            if (p + 8 > size_) RaiseMessage(ErrReadingRecord);
            double v;
            std::memcpy(&v, d_ + p, 8);
            text += rtl::FloatToStrInvariant(v);
            p += 8;
            break;
          }
          case 2: {
            std::u16string str;
            size_t bytes = 0;
            BiffReadString(true, d_, size_, p, false, 0, str, bytes);
            text += Quoted(str);
            p += bytes;
            break;
          }
          case 4:
            if (p + 8 > size_) RaiseMessage(ErrReadingRecord);
            text += d_[p] == 1 ? fmTrue : fmFalse;
            p += 8;
            break;
          case 16:
            if (p + 8 > size_) RaiseMessage(ErrReadingRecord);
            text += FormulaErrorText(d_[p]);
            p += 8;
            break;
          default:
            RaiseMessage(ErrBadToken, {type});
        }
      }
    }
    arrayPos_ = p;
    return text + u"}";
  }

  const uint8_t* d_;
  size_t size_;
  size_t pos_;
  size_t end_ = 0;
  size_t arrayPos_ = 0;
  TCellList* cells_;
  int depth_;
  uint8_t tok_ = 0;
};

}  // namespace

std::u16string TokensToFormulaTextAt(const uint8_t* data, size_t dataSize, size_t position,
                                     TCellList* cellList, int depth) {
  return TokenWalker(data, dataSize, position, cellList, depth).Run();
}

std::u16string TokensToFormulaText(const uint8_t* data, size_t dataSize, size_t position,
                                   TCellList* cellList) {
  return TokensToFormulaTextAt(data, dataSize, position, cellList, 0);
}

}  // namespace xls_compact
