#include "xls_compact/formulas/formula_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "xls_compact/formulas/formula_vocabulary.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// Whitespace waiting for the next token: so many blanks or carriage returns.
struct TBlanks {
  uint8_t Count = 0;
  char16_t Char = u' ';
};

void AppendBlanks(std::u16string& out, TBlanks b) { out.append(b.Count, b.Char); }

void AppendDecimal(std::u16string& out, uint32_t v) {
  char16_t digits[10];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out += digits[--n];
}

// Columns run to 256: one or two letters.
void AppendColumn(std::u16string& out, uint16_t colWord) {
  if (!(colWord & 0x4000)) out += u'$';
  const int column = (colWord & 0xFF) + 1;
  if (column > 26) out += static_cast<char16_t>(u'A' + (column - 1) / 26 - 1);
  out += static_cast<char16_t>(u'A' + (column - 1) % 26);
}

void AppendCell(std::u16string& out, uint16_t row, uint16_t colWord) {
  AppendColumn(out, colWord);
  if (!(colWord & 0x8000)) out += u'$';
  AppendDecimal(out, row + 1u);
}

// A row's text in a whole-row area: "$" when the row is absolute.
void AppendRow(std::u16string& out, uint16_t row, uint16_t colWord) {
  if (!(colWord & 0x8000)) out += u'$';
  AppendDecimal(out, row + 1u);
}

// Whole rows (=1:3) are areas over every column with the columns absolute; with relative columns the
// area reads in full (A1:IV1), as typed.
bool WholeRows(uint16_t c1, uint16_t c2) { return (c1 & 0x40FF) == 0 && (c2 & 0x40FF) == 255; }

// The quotes of text from `from` on doubled, where they stand.
void DoubleQuotes(std::u16string& text, size_t from) {
  const size_t quotes =
      static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(from), text.end(), u'"'));
  if (quotes == 0) return;
  size_t src = text.size();
  text.resize(src + quotes);
  size_t dst = text.size();
  while (src > from) {
    const char16_t c = text[--src];
    text[--dst] = c;
    if (c == u'"') text[--dst] = c;
  }
}

TCellList* Cells(TCellList* cells) {
  if (!cells) RaiseMessage(ErrReferencesNil);
  return cells;
}

// The texts of a formula's operands, one after the other in one buffer: an operator or a call joins
// the top entries where they stand, so that a token costs no string of its own. A thread keeps its
// stacks from formula to formula (one for each formula being written at a time), and their buffers
// keep the room they grew to.
class TTextStack {
 public:
  void Reset() {
    text_.clear();
    starts_.clear();
    Spend();
    sheet_ = -1;
  }
  size_t Count() const { return starts_.size(); }
  // A new entry at the end of the text; the caller appends its text and then spends the whitespace.
  std::u16string& Open() {
    starts_.push_back(text_.size());
    return text_;
  }
  // Every entry made takes the whitespace that waited.
  void Spend() { Spaces = PreSpaces = PostSpaces = TBlanks{}; }
  // The top `count` entries become one: prefix, the entries with `first` between the first two and
  // `separator` between the others, suffix. "String Stack is empty" when fewer stand.
  void Join(size_t count, std::u16string_view prefix, std::u16string_view first,
            std::u16string_view separator, std::u16string_view suffix) {
    if (count > starts_.size()) RaiseMessage(ErrStringStackEmpty);
    if (count == 0) {
      Open().append(prefix).append(suffix);
      Spend();
      return;
    }
    const size_t base = starts_.size() - count;
    const size_t oldSize = text_.size();
    const size_t added =
        prefix.size() + (count > 1 ? first.size() + (count - 2) * separator.size() : 0) + suffix.size();
    text_.resize(oldSize + added);
    char16_t* d = text_.data();
    const auto put = [d](size_t at, std::u16string_view piece) {
      std::copy(piece.begin(), piece.end(), d + at);
    };
    size_t dest = oldSize + added - suffix.size();
    put(dest, suffix);
    size_t end = oldSize;
    for (size_t i = count; i-- > 0;) {
      const size_t start = starts_[base + i];
      dest -= end - start;
      std::copy_backward(d + start, d + end, d + dest + (end - start));
      end = start;
      if (i > 0) {
        const std::u16string_view between = i == 1 ? first : separator;
        dest -= between.size();
        put(dest, between);
      }
    }
    put(dest - prefix.size(), prefix);
    starts_.resize(base + 1);
    Spend();
  }
  // The top entry's text; "String Stack is empty" when there is none.
  std::u16string_view Top() const {
    if (starts_.empty()) RaiseMessage(ErrStringStackEmpty);
    return std::u16string_view(text_).substr(starts_.back());
  }
  // A buffer for a piece to insert, emptied.
  std::u16string& Piece() {
    piece_.clear();
    return piece_;
  }
  // The sheet prefix of the EXTERNSHEET entry written last in this formula (a formula names the same
  // sheets again and again), asked of the cells only when another entry comes.
  const std::u16string& SheetName(TCellList* cells, int externSheet) {
    if (externSheet != sheet_) {
      sheetText_ = cells->GetSheetName(externSheet);
      sheet_ = externSheet;
    }
    return sheetText_;
  }

  TBlanks Spaces, PreSpaces, PostSpaces;
  bool Busy = false;

 private:
  std::u16string text_;
  std::vector<size_t> starts_;
  std::u16string piece_;
  int sheet_ = -1;
  std::u16string sheetText_;
};

// A stack of the thread's taken for one formula.
class TStackLease {
 public:
  TStackLease() {
    thread_local std::vector<std::unique_ptr<TTextStack>> stacks;
    for (const auto& s : stacks)
      if (!s->Busy) {
        stack_ = s.get();
        break;
      }
    if (stack_ == nullptr) {
      stacks.push_back(std::make_unique<TTextStack>());
      stack_ = stacks.back().get();
    }
    stack_->Reset();
    stack_->Busy = true;
  }
  ~TStackLease() { stack_->Busy = false; }
  TStackLease(const TStackLease&) = delete;
  TStackLease& operator=(const TStackLease&) = delete;
  TTextStack& Stack() { return *stack_; }

 private:
  TTextStack* stack_ = nullptr;
};

class TokenWalker {
 public:
  TokenWalker(const uint8_t* data, size_t size, size_t position, TCellList* cells, int depth)
      : d_(data), size_(size), pos_(position), cells_(cells), depth_(depth), st_(lease_.Stack()) {}

  std::u16string Run() {
    if (pos_ < 2 || pos_ > size_) RaiseMessage(ErrReadingRecord);
    const size_t len = rtl::LoadLE<uint16_t>(d_ + pos_ - 2);
    end_ = pos_ + len;
    if (end_ > size_) RaiseMessage(ErrReadingRecord);
    arrayPos_ = end_;
    std::u16string_view prefix(fmStartFormula);
    while (pos_ < end_) {
      const uint8_t token = d_[pos_];
      tok_ = token;
      // Value and array classes fold into the reference class.
      const uint8_t kind = (token & 0x40) ? ((token & 0x3F) | 0x20) : (token & 0x3F);
      s_ = st_.Spaces;
      if (kind >= tkAdd && kind <= tkRange) {
        BinaryOperator(kind);
        continue;
      }
      switch (kind) {
        case tkExp:
          ArrayFormulaRef();
          prefix = {};
          break;
        case tkTbl:
          TableRef();
          prefix = {};
          break;
        case tkUplus:
        case tkUminus:
          UnaryOperator(kind == tkUplus ? u'+' : u'-');
          break;
        case tkPercent:
          Percent();
          break;
        case tkParen:
          Parentheses();
          break;
        case tkMissArg:
          Leaf();
          Done(1);
          break;
        case tkStr:
          StringConstant();
          break;
        case tkAttr:
          Attribute();
          break;
        case tkSheet:
        case tkEndSheet:
          pos_ += 1;  // sheet tokens of older formats
          break;
        case tkErr:
          Need(2);
          Leaf().append(FormulaErrorText(Byte(1)));
          Done(2);
          break;
        case tkBool:
          Need(2);
          Leaf().append(Byte(1) == 1 ? fmTrue : fmFalse);
          Done(2);
          break;
        case tkInt:
          Need(3);
          AppendDecimal(Leaf(), Word(1));
          Done(3);
          break;
        case tkNum:
          NumberConstant();
          break;
        case tkArray:
          Need(8);
          ArrayText();
          Done(8);
          break;
        case tkFunc:
          FixedFunction();
          break;
        case tkFuncVar:
          VariableFunction();
          break;
        case tkName: {
          Need(5);
          const std::u16string name = Cells(cells_)->GetName(-1, Word(1) - 1);
          Leaf().append(name);
          Done(5);
          break;
        }
        case tkRef:
        case tkRefN:
          Need(5);
          AppendCell(Leaf(), Word(1), Word(3));
          Done(5);
          break;
        case tkArea:
        case tkAreaN:
          AreaRef();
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
          Leaf().append(ErrCodeRef);
          Done(5);
          break;
        case tkAreaErr:
          Need(9);
          Leaf().append(ErrCodeRef);
          Done(9);
          break;
        case tkNameX:
          ExternalName();
          break;
        case tkRef3d: {
          Need(7);
          const std::u16string& sheet = st_.SheetName(Cells(cells_), Word(1));
          std::u16string& out = Leaf();
          out.append(sheet);
          AppendCell(out, Word(3), Word(5));
          Done(7);
          break;
        }
        case tkArea3d:
          Area3dRef();
          break;
        case tkRefErr3d:
          Need(7);
          Leaf().append(ErrCodeRef);
          Done(7);
          break;
        case tkAreaErr3d:
          Need(11);
          Leaf().append(ErrCodeRef);
          Done(11);
          break;
        default:
          RaiseMessage(ErrBadToken, {token});
      }
    }
    const std::u16string_view top = st_.Top();
    std::u16string text;
    text.reserve(prefix.size() + top.size());
    text.append(prefix).append(top);
    return text;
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

  // A new operand with the token's leading whitespace; the caller appends its text and calls Done.
  std::u16string& Leaf() {
    std::u16string& out = st_.Open();
    AppendBlanks(out, s_);
    return out;
  }
  // The operand is whole: the whitespace that waited is spent, the token's size read.
  void Done(size_t size) {
    st_.Spend();
    pos_ += size;
  }
  void Skip(size_t size) {
    Need(size);
    pos_ += size;
  }

  void ArrayFormulaRef() {
    Need(5);
    const uint16_t row = Word(1), col = Word(3);
    if (depth_ > 0) RaiseMessage(ErrBadToken, {tok_});
    const TRecordData& arr = Cells(cells_)->ArrayFormula(row, col);
    const std::u16string inner = TokensToFormulaTextAt(arr.data(), arr.size(), 14, cells_, depth_ + 1);
    st_.Open().append(u"{").append(inner).append(u"}");
    Done(5);
  }

  void TableRef() {
    Need(5);
    const uint16_t row = Word(1), col = Word(3);
    const TRecordData& t = Cells(cells_)->TableFormula(row, col);
    if (t.size() < 16) RaiseMessage(ErrReadingRecord);
    // TABLE(row input, column input), the input cells written as Excel shows them, without "$". A table of
    // one input has it first (bit 2 set: a row input) or after the comma (a column input).
    const uint16_t options = rtl::LoadLE<uint16_t>(t.data() + 6);
    std::u16string& out = st_.Open();
    const auto input = [&](size_t at) {
      AppendCell(out, rtl::LoadLE<uint16_t>(t.data() + at),
                 static_cast<uint16_t>((rtl::LoadLE<uint16_t>(t.data() + at + 2) & 0xFF) | 0xC000));
    };
    out.append(u"{").append(fmStartFormula).append(fmTable).append(u"(");
    if (options & 0x08) {
      input(8);
      out += u',';
      input(12);
    } else if (options & 0x04) {
      input(8);
      out += u',';
    } else {
      out += u',';
      input(8);
    }
    out.append(u")}");
    Done(5);
  }

  void BinaryOperator(uint8_t kind) {
    static constexpr std::u16string_view ops[] = {u"+", u"-",  u"*", u"/",  u"^", u"&", u"<", u"<=",
                                                  u"=", u">=", u">", u"<>", u" ", u",", u":"};
    std::u16string& between = st_.Piece();
    AppendBlanks(between, s_);
    between.append(ops[kind - tkAdd]);
    st_.Join(2, {}, between, {}, {});
    pos_ += 1;
  }

  void UnaryOperator(char16_t op) {
    std::u16string& prefix = st_.Piece();
    AppendBlanks(prefix, s_);
    prefix += op;
    st_.Join(1, prefix, {}, {}, {});
    pos_ += 1;
  }

  void Percent() {
    std::u16string& suffix = st_.Piece();
    AppendBlanks(suffix, s_);
    suffix += u'%';
    st_.Join(1, {}, {}, {}, suffix);
    pos_ += 1;
  }

  void Parentheses() {
    // The pieces of the parenthesis fit in a small buffer: at most 255 blanks each side.
    std::u16string& pieces = st_.Piece();
    AppendBlanks(pieces, st_.PreSpaces);
    pieces += u'(';
    const size_t open = pieces.size();
    AppendBlanks(pieces, st_.PostSpaces);
    pieces += u')';
    const std::u16string_view all(pieces);
    st_.Join(1, all.substr(0, open), {}, {}, all.substr(open));
    pos_ += 1;
  }

  void StringConstant() {
    std::u16string& out = Leaf();
    out += u'"';
    const size_t from = out.size();
    size_t bytes = 0;
    BiffAppendString(false, d_, end_, pos_ + 1, out, bytes);
    DoubleQuotes(out, from);
    out += u'"';
    Done(1 + bytes);
  }

  void NumberConstant() {
    Need(9);
    double v;
    std::memcpy(&v, d_ + pos_ + 1, 8);
    Leaf().append(rtl::FloatToStrInvariant(v));
    Done(9);
  }

  void FixedFunction() {
    Need(3);
    const TCellFuncData& f = Func(Word(1));
    Function(f.Name, f.MaxArgCount);
    pos_ += 3;
  }

  void VariableFunction() {
    Need(4);
    const int args = d_[pos_ + 1] & 0x7F;
    const uint16_t index = Word(2);
    const TCellFuncData& f = Func(index);
    if (index == kCallByName) {
      // The name called stands below its arguments.
      const size_t count = static_cast<size_t>(std::max(args - 1, 0)) + 1;
      std::u16string& prefix = st_.Piece();
      AppendBlanks(prefix, s_);
      st_.Join(count, prefix, u"(", u",", count == 1 ? u"()" : u")");
    } else {
      Function(f.Name, args);
    }
    pos_ += 4;
  }

  void AreaRef() {
    Need(9);
    const uint16_t r1 = Word(1), r2 = Word(3), c1 = Word(5), c2 = Word(7);
    std::u16string& out = Leaf();
    if (r1 == 0 && r2 == 65535) {
      AppendColumn(out, c1);
      out += u':';
      AppendColumn(out, c2);
    } else if (WholeRows(c1, c2)) {
      AppendRow(out, r1, c1);
      out += u':';
      AppendRow(out, r2, c2);
    } else {
      AppendCell(out, r1, c1);
      out += u':';
      AppendCell(out, r2, c2);
    }
    Done(9);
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

  void ExternalName() {
    Need(7);
    TCellList* c = Cells(cells_);
    const std::u16string name = c->GetExternName(Word(1), Word(3) - 1);
    Leaf().append(name);
    Done(7);
  }

  void Area3dRef() {
    Need(11);
    const std::u16string& sheet = st_.SheetName(Cells(cells_), Word(1));
    std::u16string& out = Leaf();
    out.append(sheet);
    AppendCell(out, Word(3), Word(7));
    out += u':';
    AppendCell(out, Word(5), Word(9));
    Done(11);
  }

  static const TCellFuncData& Func(uint16_t index) {
    if (index >= kFuncNameCount) {
      RaiseMessage(ErrIndexOutOfBounds, {static_cast<int>(index), u"Function name", 0, kFuncNameCount - 1});
    }
    return FuncNameArray(index);
  }

  // name(arguments) over the top `args` entries, with the token's leading whitespace.
  void Function(const std::u16string& name, int args) {
    std::u16string& prefix = st_.Piece();
    AppendBlanks(prefix, s_);
    prefix.append(name).append(u"(");
    st_.Join(static_cast<size_t>(std::max(args, 0)), prefix, u",", u",", u")");
  }

  void Attribute() {
    Need(4);
    const uint8_t f = d_[pos_ + 1];
    const uint16_t w = Word(2);
    pos_ += 4;
    if (f & 0x04) {
      const size_t skip = 2 * (static_cast<size_t>(w) + 1);
      if (pos_ + skip > end_) RaiseMessage(ErrBadToken, {tok_});
      pos_ += skip;
    } else if (f & 0x10) {
      std::u16string& prefix = st_.Piece();
      AppendBlanks(prefix, s_);
      prefix.append(FuncNameArray(4).Name).append(u"(");
      st_.Join(1, prefix, {}, {}, u")");
    } else if (f & 0x40) {
      // The data word's two bytes: the kind of whitespace, then how many.
      const uint8_t kind = d_[pos_ - 2];
      const TBlanks blanks{d_[pos_ - 1], (kind & 1) ? char16_t(13) : u' '};
      switch (kind) {
        case 0:
        case 1:
          st_.Spaces = blanks;
          break;
        case 2:
        case 3:
          st_.PreSpaces = blanks;
          break;
        case 4:
        case 5:
          st_.PostSpaces = blanks;
          break;
        default:
          break;
      }
    }
  }

  // The array constant's values from the additional data, as a new operand.
  void ArrayText() {
    size_t p = arrayPos_;
    if (p + 3 > size_) RaiseMessage(ErrReadingRecord);
    const int cols = d_[p] + 1;
    const int rows = rtl::LoadLE<uint16_t>(d_ + p + 1) + 1;
    p += 3;
    std::u16string& text = Leaf();
    text += u'{';
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        if (r > 0 && c == 0)
          text += u';';
        else if (c > 0)
          text += u',';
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
            text += u'"';
            const size_t from = text.size();
            size_t bytes = 0;
            BiffAppendString(true, d_, size_, p, text, bytes);
            DoubleQuotes(text, from);
            text += u'"';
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
    text += u'}';
  }

  const uint8_t* d_;
  size_t size_;
  size_t pos_;
  size_t end_ = 0;
  size_t arrayPos_ = 0;
  TCellList* cells_;
  int depth_;
  uint8_t tok_ = 0;
  TStackLease lease_;
  TTextStack& st_;
  TBlanks s_;  // the whitespace before the token read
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
