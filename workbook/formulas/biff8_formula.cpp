#include "workbook/formulas/biff8_formula.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/rtl/byte_reader.h"
#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// A token the converter cannot take: the formula is refused as a whole.
struct TRefused {
  std::u16string Reason;
};

[[noreturn]] void Refuse(const std::u16string& reason) { throw TRefused{reason}; }

std::u16string HexByte(int32_t b) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(b & 0xFF));
  return std::u16string(hex, hex + std::strlen(hex));
}

class TConverter {
 public:
  TConverter(IFormulaWorkbook& workbook, const TBiff8FormulaInput& in, TBiff8FormulaFlags& flags)
      : wb_(workbook), in_(in), flags_(flags), cache_(workbook.GetFunctionCache()) {}

  std::unique_ptr<TParsedTokenList> Convert() {
    if (in_.Start > in_.DataSize || in_.Length > in_.DataSize - in_.Start)
      Refuse(u"expression past the record");
    size_t pos = in_.Start;
    const size_t end = in_.Start + in_.Length;
    extra_ = end;
    while (pos < end) {
      offsets_[pos] = builder_.Count();
      const uint8_t b = Byte(pos, end);
      pos = ConvertToken(b, pos, end);
    }
    offsets_[pos] = builder_.Count();
    FixJumpTargets();
    flags_.End = std::max(end, extra_);
    return builder_.ToParsedTokenList();
  }

 private:
  // Bytes are read only inside the expression (limit end) or the record (extra data).
  uint8_t Byte(size_t at, size_t limit) const {
    if (at >= limit) Refuse(u"token past the end");
    return in_.Data[at];
  }
  template <class T>
  T Field(size_t at, size_t limit) const {
    if (at >= limit || limit - at < sizeof(T)) Refuse(u"token past the end");
    return rtl::LoadLE<T>(in_.Data + at);
  }
  uint16_t Word(size_t at, size_t limit) const { return Field<uint16_t>(at, limit); }
  uint32_t DWord(size_t at, size_t limit) const { return Field<uint32_t>(at, limit); }
  double Double(size_t at, size_t limit) const {
    if (at + 8 > limit || at + 8 < at) Refuse(u"number past the end");
    double v;
    std::memcpy(&v, in_.Data + at, 8);
    return v;
  }
  // A string of count characters with its option byte at at; answers the bytes used.
  size_t String(size_t at, size_t count, size_t limit, std::u16string& text) const {
    const uint8_t options = Byte(at, limit);
    const bool wide = (options & 0x01) != 0;
    const size_t bytes = count * (wide ? 2 : 1);
    if (at + 1 + bytes > limit) Refuse(u"string past the end");
    text.clear();
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t p = at + 1 + i * (wide ? 2 : 1);
      text += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(in_.Data + p))
                   : static_cast<char16_t>(in_.Data[p]);
    }
    return 1 + bytes;
  }

  void Add(TBaseParsedToken* token) { builder_.Add(token); }
  void Add(TTokenPtr<> token) { builder_.Add(std::move(token)); }

  // The stored row and column as they are; only whole areas grow to the sheet (WidenWholeArea).
  void DecodeAbsolute(uint16_t row, uint16_t colWord, int32_t& r, int32_t& c, bool& rAbs, bool& cAbs) const {
    r = row;
    c = colWord & 0xFF;
    rAbs = (colWord & 0x8000) == 0;
    cAbs = (colWord & 0x4000) == 0;
  }
  void DecodeRelative(uint16_t row, uint16_t colWord, int32_t& r, int32_t& c, bool& rAbs, bool& cAbs) const {
    DecodeAbsolute(row, colWord, r, c, rAbs, cAbs);
    if (!rAbs) r = static_cast<int16_t>(row);
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a relative column is a signed byte
    if (!cAbs) c = static_cast<int8_t>(colWord & 0xFF);
  }

  // An area over every row of the old sheet (rows 0 to 65535) covers every row of the engine's sheet,
  // and one over every column every column. The old last row or column anywhere else is a real cell:
  // $A$65536 and $A$5:$A$65536 stay as written. Relative parts are offsets and never grow.
  static void WidenWholeArea(int32_t r1, int32_t& r2, bool r1a, bool r2a, int32_t c1, int32_t& c2, bool c1a,
                             bool c2a) {
    if (r1a && r2a && r1 == 0 && r2 == 65535) r2 = ExpandBiff8LastRow(r2);
    if (c1a && c2a && c1 == 0 && c2 == 255) c2 = ExpandBiff8LastCol(c2);
  }

  size_t ConvertToken(uint8_t b, size_t pos, size_t end) {
    const int32_t id = b;
    const int32_t base = PtgBaseId(b);
    const size_t p = pos + 1;
    // The value operators share one token each.
    if ((IsBinaryOperatorPtg(base) && !IsReferenceOperatorPtg(base)) || IsUnaryOperatorPtg(base)) {
      Add(SharedOperatorToken(base));
      return p;
    }
    switch (base) {
      case ptg::Exp:
        Add(MakeToken<TExp_Token>(Word(p, end), Word(p + 2, end)));
        return p + 4;
      case ptg::Tbl:
        if (in_.ObjFormulaMode)
          Add(MakeToken<TTableObjToken>(Word(p, end), Word(p + 2, end)));
        else
          Add(MakeToken<TTableToken>(Word(p, end), Word(p + 2, end)));
        return p + 4;
      case ptg::Isect:
        Add(TISectToken::Instance());
        return p;
      case ptg::Union:
        Add(TUnionToken::Instance());
        return p;
      case ptg::Range:
        Add(TRangeToken::Instance());
        return p;
      case ptg::Paren:
        Add(TParenToken::Instance());
        return p;
      case ptg::MissArg:
        Add(TMissingArgDataToken::Instance());
        return p;
      case ptg::Extended:
        return Extended(b, p, end);
      case ptg::Attr:
        return Attribute(p, end);
      case ptg::Str:
      case ptg::Err:
      case ptg::Bool:
      case ptg::Int:
      case ptg::Num:
      case ptg::Array:
        return ConvertConstant(id, base, p, end);
      case ptg::Func:
      case ptg::FuncVar:
        return ConvertFunction(id, base, p, end);
      case ptg::Name:
        Add(MakeToken<TNameToken>(id, Word(p, end)));
        Word(p + 2, end);
        return p + 4;
      case ptg::NameX:
        Add(MakeToken<TNameXToken>(id, Word(p, end), Word(p + 2, end)));
        Word(p + 4, end);
        return p + 6;
      case ptg::Ref:
      case ptg::RefErr:
      case ptg::Area:
      case ptg::AreaErr:
      case ptg::RefN:
      case ptg::AreaN:
        return ConvertReference(id, base, p, end);
      case ptg::Ref3d:
      case ptg::RefErr3d:
      case ptg::Area3d:
      case ptg::AreaErr3d:
        return ConvertReference3d(id, base, p, end);
      case ptg::MemArea:
      case ptg::MemErr:
      case ptg::MemNoMem:
      case ptg::MemFunc:
      case ptg::MemAreaN:
      case ptg::MemNoMemN:
        return ConvertMemToken(id, base, pos, end);
      default:
        Refuse(u"token " + HexByte(b));
    }
  }

  // Constants: strings, errors, booleans, integers, numbers and arrays (an array's values follow the
  // expression).
  size_t ConvertConstant(int32_t id, int32_t base, size_t p, size_t end) {
    switch (base) {
      case ptg::Str: {
        const size_t count = Byte(p, end);
        std::u16string text;
        const size_t used = String(p + 1, count, end, text);
        Add(MakeToken<TStrDataToken>(text));
        return p + 1 + used;
      }
      case ptg::Err:
        Add(MakeToken<TErrDataToken>(Byte(p, end)));
        return p + 1;
      case ptg::Bool:
        Add(MakeToken<TBoolDataToken>(Byte(p, end) == 1));
        return p + 1;
      case ptg::Int:
        Add(MakeToken<TIntDataToken>(Word(p, end)));
        return p + 2;
      case ptg::Num:
        Add(MakeToken<TNumDataToken>(Double(p, end)));
        return p + 8;
      case ptg::Array: {
        if (p + 7 > end) Refuse(u"array past the end");
        Add(cache_.AddArrayToken(std::make_unique<TArrayDataToken>(id, ReadArrayConstant())));
        return p + 7;
      }
      default:
        Refuse(u"token " + HexByte(id));
    }
  }

  // Function calls of a fixed and of a variable argument count.
  size_t ConvertFunction(int32_t id, int32_t base, size_t p, size_t end) {
    switch (base) {
      case ptg::Func: {
        const int32_t index = Word(p, end);
        bool found = false;
        const TCellFunctionData* d = TXlsFunction::TryFindById(index, found);
        if (!found) Refuse(u"function " + HexByte(index));
        if (d->MinArgCount != d->MaxArgCount) Refuse(u"fixed call of " + d->Name);
        Add(GetFunctionToken(id, d, d->MinArgCount, cache_));
        return p + 2;
      }
      case ptg::FuncVar: {
        int32_t count = Byte(p, end) & 0x7F;
        const int32_t index = Word(p + 1, end);
        bool found = false;
        const TCellFunctionData* d = TXlsFunction::TryFindById(index, found);
        if (!found) d = TXlsFunction::GetPlaceholderFunction(index);
        if (found && d->Id == 344) flags_.UsesSubtotal = true;
        if (found && d->Id == 255) d = ResolveFutureFunction(d, count);
        Add(GetFunctionToken(id, d, count, cache_));
        return p + 3;
      }
      default:
        Refuse(u"token " + HexByte(id));
    }
  }

  // References and areas of the own sheet, absolute or relative to the cell.
  size_t ConvertReference(int32_t id, int32_t base, size_t p, size_t end) {
    switch (base) {
      case ptg::Ref:
      case ptg::RefErr: {
        int32_t r, c;
        bool ra, ca;
        DecodeAbsolute(Word(p, end), Word(p + 2, end), r, c, ra, ca);
        Add(MakeToken<TRefToken>(id, r, c, ra, ca));
        return p + 4;
      }
      case ptg::Area:
      case ptg::AreaErr: {
        int32_t r1, c1, r2, c2;
        bool r1a, c1a, r2a, c2a;
        DecodeAbsolute(Word(p, end), Word(p + 4, end), r1, c1, r1a, c1a);
        DecodeAbsolute(Word(p + 2, end), Word(p + 6, end), r2, c2, r2a, c2a);
        WidenWholeArea(r1, r2, true, true, c1, c2, true, true);
        Add(MakeToken<TAreaToken>(id, r1, c1, r1a, c1a, r2, c2, r2a, c2a));
        return p + 8;
      }
      case ptg::RefN: {
        int32_t r, c;
        bool ra, ca;
        DecodeRelative(Word(p, end), Word(p + 2, end), r, c, ra, ca);
        Add(MakeToken<TRefNToken>(id, r, c, ra, ca, 1));
        return p + 4;
      }
      case ptg::AreaN: {
        int32_t r1, c1, r2, c2;
        bool r1a, c1a, r2a, c2a;
        DecodeRelative(Word(p, end), Word(p + 4, end), r1, c1, r1a, c1a);
        DecodeRelative(Word(p + 2, end), Word(p + 6, end), r2, c2, r2a, c2a);
        WidenWholeArea(r1, r2, r1a, r2a, c1, c2, c1a, c2a);
        Add(MakeToken<TAreaNToken>(id, r1, c1, r1a, c1a, r2, c2, r2a, c2a, 1));
        return p + 8;
      }
      default:
        Refuse(u"token " + HexByte(id));
    }
  }

  // References and areas through an extern-sheet entry.
  size_t ConvertReference3d(int32_t id, int32_t base, size_t p, size_t end) {
    switch (base) {
      case ptg::Ref3d:
      case ptg::RefErr3d: {
        const uint16_t x = Word(p, end);
        const int32_t externSheet = x == 0xFFFF ? -1 : x;
        int32_t r, c;
        bool ra, ca;
        if (in_.RelativeMode) {
          DecodeRelative(Word(p + 2, end), Word(p + 4, end), r, c, ra, ca);
          Add(MakeToken<TRef3dNToken>(id, externSheet, r, c, ra, ca, 1));
        } else {
          DecodeAbsolute(Word(p + 2, end), Word(p + 4, end), r, c, ra, ca);
          Add(MakeToken<TRef3dToken>(id, externSheet, r, c, ra, ca));
        }
        return p + 6;
      }
      case ptg::Area3d:
      case ptg::AreaErr3d: {
        const uint16_t x = Word(p, end);
        const int32_t externSheet = x == 0xFFFF ? -1 : x;
        int32_t r1, c1, r2, c2;
        bool r1a, c1a, r2a, c2a;
        if (in_.RelativeMode) {
          DecodeRelative(Word(p + 2, end), Word(p + 6, end), r1, c1, r1a, c1a);
          DecodeRelative(Word(p + 4, end), Word(p + 8, end), r2, c2, r2a, c2a);
          WidenWholeArea(r1, r2, r1a, r2a, c1, c2, c1a, c2a);
          Add(MakeToken<TArea3dNToken>(id, externSheet, r1, c1, r1a, c1a, r2, c2, r2a, c2a, 1));
        } else {
          DecodeAbsolute(Word(p + 2, end), Word(p + 6, end), r1, c1, r1a, c1a);
          DecodeAbsolute(Word(p + 4, end), Word(p + 8, end), r2, c2, r2a, c2a);
          WidenWholeArea(r1, r2, true, true, c1, c2, true, true);
          Add(MakeToken<TArea3dToken>(id, externSheet, r1, c1, r1a, c1a, r2, c2, r2a, c2a));
        }
        return p + 10;
      }
      default:
        Refuse(u"token " + HexByte(id));
    }
  }

  // The memory tokens, which tell how far the sub-expression after them runs.
  size_t ConvertMemToken(int32_t id, int32_t base, size_t pos, size_t end) {
    const size_t p = pos + 1;
    switch (base) {
      case ptg::MemArea: {
        Word(p + 4, end);
        const size_t cce = Word(p + 4, end);
        Add(MakeToken<TMemAreaToken>(id, static_cast<int32_t>(pos + 7 + cce), ReadMemAreas()));
        return p + 6;
      }
      case ptg::MemErr:
      case ptg::MemNoMem: {
        const size_t cce = Word(p + 4, end);
        const int32_t endPos = static_cast<int32_t>(pos + 7 + cce);
        if (base == ptg::MemErr)
          Add(MakeToken<TMemErrToken>(id, endPos));
        else
          Add(MakeToken<TMemNoMemToken>(id, endPos));
        return p + 6;
      }
      case ptg::MemFunc:
      case ptg::MemAreaN:
      case ptg::MemNoMemN: {
        const size_t cce = Word(p, end);
        const int32_t endPos = static_cast<int32_t>(pos + 3 + cce);
        if (base == ptg::MemFunc)
          Add(MakeToken<TMemFuncToken>(id, endPos));
        else if (base == ptg::MemAreaN)
          Add(MakeToken<TMemAreaNToken>(id, endPos));
        else
          Add(MakeToken<TMemNoMemNToken>(id, endPos));
        return p + 2;
      }
      default:
        Refuse(u"token " + HexByte(id));
    }
  }

  // Extended tokens: the table reference (eptg 0x19) is read; the others are refused.
  size_t Extended(uint8_t /*b*/, size_t p, size_t end) {
    const uint8_t eptg = Byte(p, end);
    if (eptg != 0x19) Refuse(u"extended token " + HexByte(eptg));
    const uint16_t ixti = Word(p + 1, end);
    const int32_t listIndex = static_cast<int32_t>(DWord(p + 3, end));
    const uint16_t flags = Word(p + 7, end);
    const int32_t colFirst = Word(p + 9, end), colLast = Word(p + 11, end);
    const int32_t columns = flags & 0x03;
    const int32_t rowType = (flags >> 2) & 0x1F;
    const bool bracketSpace = (flags & 0x80) != 0, commaSpace = (flags & 0x100) != 0;

    TStructRefArgs args;
    args.Specifiers = static_cast<uint8_t>(rowType);
    args.SpaceInsideBrackets = bracketSpace;
    args.SpaceAfterComma = commaSpace;
    args.FirstColumn = args.LastColumn = -1;
    const std::u16string tableName = wb_.GetTableNameById(listIndex);
    ITableDefinition* table = tableName.empty() ? nullptr : wb_.GetTable(tableName);
    auto column = [&](int32_t position) -> TTableColumnDefinition {
      if (table == nullptr || position < 0 || position >= table->ColumnCount()) return {};
      return table->ColumnAt(position);
    };
    if (columns != 0) {
      const TTableColumnDefinition first = column(colFirst);
      args.FirstColumn = first.Id;
      args.FirstColumnName =
          first.Name.empty() ? u"#" + std::u16string(1, char16_t(u'0' + colFirst % 10)) : first.Name;
      args.LastColumn = first.Id;
      if (columns == 2 && colLast != colFirst) {
        const TTableColumnDefinition last = column(colLast);
        args.LastColumn = last.Id;
        args.LastColumnName = last.Name;
      }
    }
    const int32_t externSheet = ixti == 0xFFFF ? -1 : ixti;
    Add(TStructRefToken::CreateFromArgs(nullptr, wb_.GetTableNameById(listIndex).empty() ? externSheet : -1,
                                        tableName, args));
    return p + 13;
  }

  size_t Attribute(size_t p, size_t end) {
    const uint8_t options = Byte(p, end);
    const uint16_t off = Word(p + 1, end);
    if (options & 0x10) {
      Add(TAttrSumToken::Instance());
    } else if (options & 0x40) {
      const int32_t kind = Byte(p + 1, end);
      if (kind > 6) Refuse(u"whitespace kind");
      Add(cache_.GetAttrSpaceToken(kind, Byte(p + 2, end), (options & 0x01) != 0));
    } else if (options & 0x01) {
      Add(TAttrVolatileToken::Instance());
    } else if (options & 0x02) {
      Add(MakeToken<TAttrOptIfToken>(static_cast<int32_t>(p + 3 + off)));
    } else if (options & 0x04) {
      std::vector<int32_t> targets;
      const size_t count = static_cast<size_t>(off) + 1;
      if (p + 3 + 2 * count > end) Refuse(u"choose table past the end");
      targets.reserve(count);
      for (size_t i = 0; i < count; ++i)
        targets.push_back(static_cast<int32_t>(p + 3 + Word(p + 3 + 2 * i, end)));
      Add(MakeToken<TAttrOptChooseToken>(std::move(targets)));
      return p + 3 + 2 * count;
    } else if ((options & 0x08) || options == 0) {
      Add(MakeToken<TAttrGotoToken>(static_cast<int32_t>(p + 4 + off)));
    }
    return p + 3;
  }

  TFormulaValueArrayRef ReadArrayConstant() {
    const size_t limit = in_.DataSize;
    const size_t columns = static_cast<size_t>(Byte(extra_, limit)) + 1;
    const size_t rows = static_cast<size_t>(Word(extra_ + 1, limit)) + 1;
    extra_ += 3;
    // A value takes at least 4 bytes (a text: type, length, option byte, then its characters; the
    // others 9): no allocation beyond what the record can hold.
    if (rows * columns > (limit - std::min(limit, extra_)) / 4) Refuse(u"array past the end");
    auto values = NewFormulaValueArray(static_cast<int32_t>(rows), static_cast<int32_t>(columns));
    for (size_t r = 0; r < rows; ++r) {
      for (size_t c = 0; c < columns; ++c) {
        const uint8_t type = Byte(extra_, limit);
        TSingleFormulaValue v;
        switch (type) {
          case 0x00:
            Double(extra_ + 1, limit);
            extra_ += 9;
            break;
          case 0x01:
            v = TSingleFormulaValue::FromNumber(Double(extra_ + 1, limit));
            extra_ += 9;
            break;
          case 0x02: {
            const size_t count = Word(extra_ + 1, limit);
            std::u16string text;
            extra_ += 3 + String(extra_ + 3, count, limit, text);
            v = TSingleFormulaValue::FromString(text);
            break;
          }
          case 0x04:
            v = TSingleFormulaValue::FromBoolean(Byte(extra_ + 1, limit) != 0);
            Double(extra_ + 1, limit);
            extra_ += 9;
            break;
          case 0x10:
            v = TSingleFormulaValue::FromError(Byte(extra_ + 1, limit));
            Double(extra_ + 1, limit);
            extra_ += 9;
            break;
          default:
            Refuse(u"array value type " + HexByte(type));
        }
        (*values)[r][c] = v;
      }
    }
    return values;
  }

  std::vector<TMemAreaToken::TArea> ReadMemAreas() {
    const size_t limit = in_.DataSize;
    const size_t count = Word(extra_, limit);
    if (extra_ + 2 + 8 * count > limit) Refuse(u"memory areas past the end");
    std::vector<TMemAreaToken::TArea> areas;
    areas.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t a = extra_ + 2 + 8 * i;
      areas.push_back({Word(a, limit), Word(a + 2, limit), Word(a + 4, limit), Word(a + 6, limit)});
    }
    extra_ += 2 + 8 * count;
    return areas;
  }

  const TCellFunctionData* ResolveFutureFunction(const TCellFunctionData* d, int32_t& count) {
    const TTokenListView view = builder_.CopyToParsedTokenList();
    view->ResetPositionToLast();
    for (int32_t i = 0; i < count; ++i) view->FlushOrFail();
    view->StepBack();
    TBaseParsedToken* first = view->NextToken();
    const int32_t index = view->GetPosition();
    auto* name = dynamic_cast<TNameToken*>(first);
    if (name == nullptr || dynamic_cast<TNameXToken*>(first) != nullptr || name->NameIndex < 1) return d;
    // An index past the workbook's names leaves the call as written; the formula still reads.
    std::u16string text;
    try {
      text = wb_.GetNameText(-1, name->NameIndex - 1);
    } catch (const EVadiDazException&) {
      return d;
    }
    if (text.size() < 6 || !StrStartsWithIgnoreCase(text, u"_xlfn.")) return d;
    text = text.substr(6);
    if (text.compare(0, 6, u"_xlws.") == 0) text = text.substr(6);
    const TCellFunctionData* found = TXlsFunction::FindByName(text);
    if (found == nullptr) return d;
    if (found->Id == 515) flags_.UsesAggregate = true;
    builder_.Delete(index);
    for (auto& [position, tokenIndex] : offsets_)
      if (tokenIndex > index) --tokenIndex;
    --count;
    return found;
  }

  static bool StrStartsWithIgnoreCase(const std::u16string& text, const std::u16string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t a = text[i], b = prefix[i];
      if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
      if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
      if (a != b) return false;
    }
    return true;
  }

  int32_t IndexAt(int32_t position) const {
    auto it = offsets_.find(static_cast<size_t>(position));
    if (it == offsets_.end()) Refuse(u"jump into the middle of a token");
    return it->second;
  }

  void FixJumpTargets() {
    for (int32_t i = builder_.Count() - 1; i >= 0; --i) {
      TBaseParsedToken* t = builder_.GetToken(i);
      if (auto* g = AsAttrGotoTokenOrNil(t)) {
        g->Target = IndexAt(g->Target);
      } else if (auto* c = AsAttrOptChooseTokenOrNil(t)) {
        for (int32_t& target : c->Targets) target = IndexAt(target);
      } else if (auto* m = AsSimpleMemTokenOrNil(t)) {
        m->SubExpressionEnd = IndexAt(m->SubExpressionEnd);
      }
    }
  }

  IFormulaWorkbook& wb_;
  const TBiff8FormulaInput& in_;
  TBiff8FormulaFlags& flags_;
  TFunctionCache& cache_;
  TParsedTokenListBuilder builder_;
  std::map<size_t, int32_t> offsets_;
  size_t extra_ = 0;
};

}  // namespace

std::unique_ptr<TParsedTokenList> ParseBiff8Formula(IFormulaWorkbook& workbook,
                                                    const TBiff8FormulaInput& input,
                                                    TBiff8FormulaFlags* flags) {
  TBiff8FormulaFlags ignored;
  TBiff8FormulaFlags& f = flags != nullptr ? *flags : ignored;
  std::u16string reason;
  try {
    return TConverter(workbook, input, f).Convert();
  } catch (const TRefused& r) {
    reason = r.Reason;
  } catch (const EVadiDazException& e) {
    reason = e.Message();
  }
  if (!workbook.TolerantLoading())
    RaiseXlsAdapterError(TXlsAdapterError::FormulaNotSupported, {input.Row + 1, input.Col + 1, int32_t{0}});
  std::u16string cell;
  if (input.Row >= 0) {
    const std::string rc = "R" + std::to_string(input.Row + 1) + "C" + std::to_string(input.Col + 1);
    cell.assign(rc.begin(), rc.end());
  }
  ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
      FormatXlsAdapterMessage(TXlsAdapterError::InvalidFormula) + u" (" + reason + u")",
      cell + u" " + workbook.GetActiveFileName()));
  return nullptr;
}

}  // namespace workbook
