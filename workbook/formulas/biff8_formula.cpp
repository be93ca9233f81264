#include "workbook/formulas/biff8_formula.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The base id of every token byte (PtgBaseId), looked up once a token instead of a call.
const std::array<uint8_t, 256> kBaseIdOfByte = [] {
  std::array<uint8_t, 256> ids{};
  for (int32_t b = 0; b < 256; ++b) ids[static_cast<size_t>(b)] = static_cast<uint8_t>(PtgBaseId(b));
  return ids;
}();

// How a conversion keeps what it makes: a list of heap tokens, a list of tokens packed in blocks the
// list owns, tokens in a thread's scratch room, or nothing (the check that an expression is
// self-contained and converts).
enum class TMode { List, Packed, Scratch, Check };

}  // namespace

// What a conversion works in: the tokens made, the token index of each token's first byte, the
// positions to turn into indexes; for the scratch, the room its tokens lie in. A thread keeps its
// rooms from conversion to conversion, so that their buffers keep what they grew to.
struct TBiff8ScratchTokens::TRoom {
  // A jump or memory position of a token, turned into a token index once the expression is read. The
  // slot is the token's field (nil when checking).
  struct TJump {
    int32_t* Slot;
    size_t Position;
  };

  std::vector<TBaseParsedToken*> Tokens;
  std::vector<std::pair<size_t, int32_t>> Offsets;  // (byte position, token index), by position
  std::vector<TJump> Jumps;
  bool Busy = false;

  // Scratch tokens: placed front to back in blocks, destroyed when the room is emptied. Strings and
  // CHOOSE tables are taken from kept tokens, whose texts and tables keep their storage.
  std::vector<std::unique_ptr<unsigned char[]>> Blocks;
  size_t BlockIndex = 0, BlockUsed = 0;
  std::vector<TBaseParsedToken*> Placed;
  std::vector<std::unique_ptr<TStrDataToken>> Strings;
  size_t StringsUsed = 0;
  std::vector<std::unique_ptr<TAttrOptChooseToken>> Chooses;
  size_t ChoosesUsed = 0;

  static constexpr size_t kBlockBytes = size_t(16) << 10;

  template <class T, class... Args>
  T* Place(Args&&... args) {
    static_assert(sizeof(T) <= kBlockBytes && alignof(T) <= alignof(std::max_align_t));
    constexpr size_t bytes =
        (sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (BlockIndex < Blocks.size() && BlockUsed + bytes > kBlockBytes) {
      ++BlockIndex;
      BlockUsed = 0;
    }
    if (BlockIndex == Blocks.size()) Blocks.push_back(std::make_unique<unsigned char[]>(kBlockBytes));
    Placed.reserve(Placed.size() + 1);  // the token is destroyed with the room once it is made
    T* token = std::construct_at(reinterpret_cast<T*>(Blocks[BlockIndex].get() + BlockUsed),
                                 std::forward<Args>(args)...);
    BlockUsed += bytes;
    Placed.push_back(token);
    return token;
  }
  TStrDataToken* TakeString() {
    if (StringsUsed == Strings.size()) Strings.push_back(std::make_unique<TStrDataToken>(std::u16string()));
    TStrDataToken* token = Strings[StringsUsed++].get();
    token->Text.clear();
    return token;
  }
  TAttrOptChooseToken* TakeChoose() {
    if (ChoosesUsed == Chooses.size()) Chooses.push_back(std::make_unique<TAttrOptChooseToken>());
    TAttrOptChooseToken* token = Chooses[ChoosesUsed++].get();
    token->Targets.clear();
    token->HasTable = true;
    return token;
  }
  // Forgets the tokens (the scratch ones destroyed) and the positions.
  void Empty() {
    for (TBaseParsedToken* t : Placed) t->~TBaseParsedToken();
    Placed.clear();
    BlockIndex = BlockUsed = 0;
    StringsUsed = ChoosesUsed = 0;
    Tokens.clear();
    Offsets.clear();
    Jumps.clear();
  }
};

namespace {

// A list whose tokens lie side by side in blocks it owns: one heap block for the tokens of a usual
// expression instead of one a token. The list is a view over them; the shared tokens (single
// instances, a cache's) and those a cache made on the heap (array constants) stay what they are.
class TPackedTokens {
 public:
  explicit TPackedTokens(size_t expressionBytes)
      : firstBytes_(std::clamp<size_t>(expressionBytes * 24, 256, size_t(16) << 10)) {}
  ~TPackedTokens() {
    if (!list_) return;
    for (TBaseParsedToken* t : list_->Tokens()) Release(t);
    list_->Clear();
  }
  TPackedTokens(const TPackedTokens&) = delete;
  TPackedTokens& operator=(const TPackedTokens&) = delete;

  template <class T, class... Args>
  T* Place(Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    constexpr size_t bytes =
        (sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (!last_ || used_ + bytes > last_->Size) {
      const size_t size = std::max(bytes, last_ ? last_->Size * 2 : firstBytes_);
      last_ = last_ ? &more_.emplace_back() : &first_;
      last_->Data = std::make_unique<unsigned char[]>(size);
      last_->Size = size;
      used_ = 0;
    }
    T* token =
        std::construct_at(reinterpret_cast<T*>(last_->Data.get() + used_), std::forward<Args>(args)...);
    used_ += bytes;
    return token;
  }
  // Destroys a token placed here; releases any other.
  void Release(TBaseParsedToken* token) const {
    if (token == nullptr) return;
    if (Holds(token))
      token->~TBaseParsedToken();
    else
      TBaseParsedToken::Release(token);
  }
  void TakeTokens(std::vector<TBaseParsedToken*> tokens) { list_.emplace(std::move(tokens), true); }
  const TParsedTokenList& List() const { return *list_; }

 private:
  struct TBlock {
    std::unique_ptr<unsigned char[]> Data;
    size_t Size = 0;
    bool Holds(const void* p) const {
      const std::less<const void*> before;
      return Data && !before(p, Data.get()) && before(p, Data.get() + Size);
    }
  };
  bool Holds(const void* p) const {
    return first_.Holds(p) ||
           std::any_of(more_.begin(), more_.end(), [p](const TBlock& b) { return b.Holds(p); });
  }

  size_t firstBytes_;
  TBlock first_;
  std::vector<TBlock> more_;  // past the first block: an expression of many long tokens
  TBlock* last_ = nullptr;
  size_t used_ = 0;
  std::optional<TParsedTokenList> list_;
};

// The thread's rooms: one for each conversion or scratch alive at a time.
class TRoomPool {
 public:
  TBiff8ScratchTokens::TRoom& Take() {
    for (const auto& room : rooms_)
      if (!room->Busy) {
        room->Busy = true;
        return *room;
      }
    rooms_.push_back(std::make_unique<TBiff8ScratchTokens::TRoom>());
    rooms_.back()->Busy = true;
    return *rooms_.back();
  }
  static void GiveBack(TBiff8ScratchTokens::TRoom& room) {
    room.Empty();
    room.Busy = false;
  }

 private:
  std::vector<std::unique_ptr<TBiff8ScratchTokens::TRoom>> rooms_;
};

thread_local TRoomPool roomPool;

// A room taken for one conversion.
class TRoomLease {
 public:
  TRoomLease() : room_(roomPool.Take()) {}
  ~TRoomLease() { TRoomPool::GiveBack(room_); }
  TRoomLease(const TRoomLease&) = delete;
  TRoomLease& operator=(const TRoomLease&) = delete;
  TBiff8ScratchTokens::TRoom& Room() { return room_; }

 private:
  TBiff8ScratchTokens::TRoom& room_;
};

// The mode is the class's own: a check compiles to a walk over the bytes that makes and keeps nothing.
template <TMode Mode>
class TConverter {
 public:
  TConverter(IFormulaWorkbook& workbook, const TBiff8FormulaInput& in, TBiff8FormulaFlags& flags,
             TBiff8ScratchTokens::TRoom& room, TPackedTokens* pack = nullptr)
      : wb_(workbook),
        in_(in),
        flags_(flags),
        cache_(workbook.GetFunctionCache()),
        room_(room),
        pack_(pack),
        tokens_(room.Tokens) {}
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  // A list conversion that did not finish releases what it made; a scratch's tokens stay in its room.
  ~TConverter() {
    if (mode_ == TMode::List)
      for (TBaseParsedToken* t : tokens_) TBaseParsedToken::Release(t);
    else if (mode_ == TMode::Packed)
      for (TBaseParsedToken* t : tokens_) pack_->Release(t);
    else
      return;
    tokens_.clear();
  }

  // Reads the whole expression. False when it is not self-contained (scratch and check only: a list
  // takes every expression).
  bool Convert() {
    if (in_.Start > in_.DataSize || in_.Length > in_.DataSize - in_.Start)
      Refuse(u"expression past the record");
    size_t pos = in_.Start;
    const size_t end = in_.Start + in_.Length;
    extra_ = end;
    // A token takes one byte at least: the arrays never grow while the expression is read.
    if (mode_ != TMode::Check) tokens_.reserve(in_.Length);
    room_.Offsets.reserve(in_.Length + 1);
    while (pos < end) {
      room_.Offsets.emplace_back(pos, count_);
      const uint8_t b = Byte(pos, end);
      pos = ConvertToken(b, pos, end);
      if (needsList_) return false;
    }
    room_.Offsets.emplace_back(pos, count_);
    FixJumpTargets();
    flags_.End = std::max(end, extra_);
    return true;
  }

  // The list of the tokens converted; the converter holds none afterwards.
  std::unique_ptr<TParsedTokenList> TakeList() {
    auto list = std::make_unique<TParsedTokenList>(
        std::vector<TBaseParsedToken*>(tokens_.begin(), tokens_.end()), true);
    tokens_.clear();  // the list's now
    return list;
  }
  // The same into the pack the converter placed them in.
  void TakePacked() {
    pack_->TakeTokens(std::vector<TBaseParsedToken*>(tokens_.begin(), tokens_.end()));
    tokens_.clear();  // the pack's now
  }

 private:
  // The expression needs a list of its own: a scratch or a check stops here.
  static constexpr bool kMakesList = Mode == TMode::List || Mode == TMode::Packed;

  bool NeedsList() {
    if (kMakesList) return false;
    needsList_ = true;
    return true;
  }

  // A new token of class T, as the mode keeps it (nil when checking).
  template <class T, class... Args>
  T* New(Args&&... args) {
    switch (mode_) {
      case TMode::List:
        return new T(std::forward<Args>(args)...);  // NOLINT(cppcoreguidelines-owning-memory): Add takes it
      case TMode::Packed:
        return pack_->Place<T>(std::forward<Args>(args)...);
      case TMode::Scratch:
        return room_.Place<T>(std::forward<Args>(args)...);
      default:
        return nullptr;
    }
  }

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
  // The bytes of a string of count characters with its option byte at at, that byte included.
  size_t StringBytes(size_t at, size_t count, size_t limit) const {
    const uint8_t options = Byte(at, limit);
    const size_t bytes = count * ((options & 0x01) != 0 ? 2 : 1);
    if (at + 1 + bytes > limit) Refuse(u"string past the end");
    return 1 + bytes;
  }
  // The characters of that string (its bytes checked first).
  void DecodeString(size_t at, size_t count, std::u16string& text) const {
    const bool wide = (in_.Data[at] & 0x01) != 0;
    text.resize(count);
    const uint8_t* p = in_.Data + at + 1;
    for (size_t i = 0; i < count; ++i)
      text[i] = wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(p + 2 * i)) : static_cast<char16_t>(p[i]);
  }
  // A string of count characters with its option byte at at; answers the bytes used.
  size_t String(size_t at, size_t count, size_t limit, std::u16string& text) const {
    const size_t used = StringBytes(at, count, limit);
    DecodeString(at, count, text);
    return used;
  }

  void Add(TBaseParsedToken* token) {
    if (mode_ != TMode::Check) tokens_.push_back(token);
    ++count_;
  }
  void Add(TTokenPtr<> token) {
    if (mode_ == TMode::Check) {
      ++count_;
      return;
    }
    tokens_.push_back(token.get());  // room reserved: does not throw
    static_cast<void>(token.release());
    ++count_;
  }
  // A token whose position (a byte position, its slot's value) becomes a token index at the end.
  void AddJump(int32_t* slot, size_t position) { room_.Jumps.push_back({slot, position}); }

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
    const int32_t base = kBaseIdOfByte[b];
    const size_t p = pos + 1;
    // The value operators share one token each.
    if ((IsBinaryOperatorPtg(base) && !IsReferenceOperatorPtg(base)) || IsUnaryOperatorPtg(base)) {
      if (mode_ == TMode::Check)
        Add(nullptr);
      else
        Add(SharedOperatorToken(base));
      return p;
    }
    switch (base) {
      case ptg::Exp:
        // A pointer to a shared or array formula: its cell reads the block's tokens.
        if (NeedsList()) return end;
        Add(New<TExp_Token>(Word(p, end), Word(p + 2, end)));
        return p + 4;
      case ptg::Tbl:
        if (NeedsList()) return end;
        if (in_.ObjFormulaMode)
          Add(New<TTableObjToken>(Word(p, end), Word(p + 2, end)));
        else
          Add(New<TTableToken>(Word(p, end), Word(p + 2, end)));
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
        // Table references: the table's name and columns are looked up in the workbook.
        if (NeedsList()) return end;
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
        Add(New<TNameToken>(id, Word(p, end)));
        Word(p + 2, end);
        return p + 4;
      case ptg::NameX:
        Add(New<TNameXToken>(id, Word(p, end), Word(p + 2, end)));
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
        const size_t used = StringBytes(p + 1, count, end);
        if (kMakesList) {
          std::u16string text;
          DecodeString(p + 1, count, text);
          Add(New<TStrDataToken>(std::move(text)));
        } else if (mode_ == TMode::Scratch) {
          TStrDataToken* token = room_.TakeString();
          DecodeString(p + 1, count, token->Text);
          Add(token);
        } else {
          Add(nullptr);
        }
        return p + 1 + used;
      }
      case ptg::Err:
        Add(New<TErrDataToken>(Byte(p, end)));
        return p + 1;
      case ptg::Bool:
        Add(New<TBoolDataToken>(Byte(p, end) == 1));
        return p + 1;
      case ptg::Int:
        Add(New<TIntDataToken>(Word(p, end)));
        return p + 2;
      case ptg::Num:
        Add(New<TNumDataToken>(Double(p, end)));
        return p + 8;
      case ptg::Array: {
        // The values lie after the expression, and the token goes to the workbook's cache.
        if (NeedsList()) return end;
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
        Add(mode_ == TMode::Check ? nullptr : GetFunctionToken(id, d, d->MinArgCount, cache_));
        return p + 2;
      }
      case ptg::FuncVar: {
        int32_t count = Byte(p, end) & 0x7F;
        const int32_t index = Word(p + 1, end);
        bool found = false;
        const TCellFunctionData* d = TXlsFunction::TryFindById(index, found);
        if (!found) d = TXlsFunction::GetPlaceholderFunction(index);
        if (found && d->Id == 344) flags_.UsesSubtotal = true;
        if (found && d->Id == 255) {
          // A call through a name: the name may say which function of a later version it is.
          if (NeedsList()) return end;
          d = ResolveFutureFunction(d, count);
        }
        Add(mode_ == TMode::Check ? nullptr : GetFunctionToken(id, d, count, cache_));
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
        Add(New<TRefToken>(id, r, c, ra, ca));
        return p + 4;
      }
      case ptg::Area:
      case ptg::AreaErr: {
        int32_t r1, c1, r2, c2;
        bool r1a, c1a, r2a, c2a;
        DecodeAbsolute(Word(p, end), Word(p + 4, end), r1, c1, r1a, c1a);
        DecodeAbsolute(Word(p + 2, end), Word(p + 6, end), r2, c2, r2a, c2a);
        WidenWholeArea(r1, r2, true, true, c1, c2, true, true);
        Add(New<TAreaToken>(id, r1, c1, r1a, c1a, r2, c2, r2a, c2a));
        return p + 8;
      }
      case ptg::RefN: {
        int32_t r, c;
        bool ra, ca;
        DecodeRelative(Word(p, end), Word(p + 2, end), r, c, ra, ca);
        Add(New<TRefNToken>(id, r, c, ra, ca, 1));
        return p + 4;
      }
      case ptg::AreaN: {
        int32_t r1, c1, r2, c2;
        bool r1a, c1a, r2a, c2a;
        DecodeRelative(Word(p, end), Word(p + 4, end), r1, c1, r1a, c1a);
        DecodeRelative(Word(p + 2, end), Word(p + 6, end), r2, c2, r2a, c2a);
        WidenWholeArea(r1, r2, r1a, r2a, c1, c2, c1a, c2a);
        Add(New<TAreaNToken>(id, r1, c1, r1a, c1a, r2, c2, r2a, c2a, 1));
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
          Add(New<TRef3dNToken>(id, externSheet, r, c, ra, ca, 1));
        } else {
          DecodeAbsolute(Word(p + 2, end), Word(p + 4, end), r, c, ra, ca);
          Add(New<TRef3dToken>(id, externSheet, r, c, ra, ca));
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
          Add(New<TArea3dNToken>(id, externSheet, r1, c1, r1a, c1a, r2, c2, r2a, c2a, 1));
        } else {
          DecodeAbsolute(Word(p + 2, end), Word(p + 6, end), r1, c1, r1a, c1a);
          DecodeAbsolute(Word(p + 4, end), Word(p + 8, end), r2, c2, r2a, c2a);
          WidenWholeArea(r1, r2, true, true, c1, c2, true, true);
          Add(New<TArea3dToken>(id, externSheet, r1, c1, r1a, c1a, r2, c2, r2a, c2a));
        }
        return p + 10;
      }
      default:
        Refuse(u"token " + HexByte(id));
    }
  }

  // A memory token ending its sub-expression at the position.
  template <class T>
  void AddMemToken(int32_t id, size_t endPosition) {
    T* token = New<T>(id, static_cast<int32_t>(endPosition));
    Add(token);
    AddJump(token != nullptr ? &token->SubExpressionEnd : nullptr, endPosition);
  }

  // The memory tokens, which tell how far the sub-expression after them runs.
  size_t ConvertMemToken(int32_t id, int32_t base, size_t pos, size_t end) {
    const size_t p = pos + 1;
    switch (base) {
      case ptg::MemArea: {
        // Its areas lie after the expression.
        if (NeedsList()) return end;
        Word(p + 4, end);
        const size_t cce = Word(p + 4, end);
        auto* token = New<TMemAreaToken>(id, static_cast<int32_t>(pos + 7 + cce), ReadMemAreas());
        Add(token);
        AddJump(&token->SubExpressionEnd, pos + 7 + cce);
        return p + 6;
      }
      case ptg::MemErr:
      case ptg::MemNoMem: {
        const size_t cce = Word(p + 4, end);
        if (base == ptg::MemErr)
          AddMemToken<TMemErrToken>(id, pos + 7 + cce);
        else
          AddMemToken<TMemNoMemToken>(id, pos + 7 + cce);
        return p + 6;
      }
      case ptg::MemFunc:
      case ptg::MemAreaN:
      case ptg::MemNoMemN: {
        const size_t cce = Word(p, end);
        if (base == ptg::MemFunc)
          AddMemToken<TMemFuncToken>(id, pos + 3 + cce);
        else if (base == ptg::MemAreaN)
          AddMemToken<TMemAreaNToken>(id, pos + 3 + cce);
        else
          AddMemToken<TMemNoMemNToken>(id, pos + 3 + cce);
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
      const int32_t count = Byte(p + 2, end);
      Add(mode_ == TMode::Check ? nullptr : cache_.GetAttrSpaceToken(kind, count, (options & 0x01) != 0));
    } else if (options & 0x01) {
      Add(TAttrVolatileToken::Instance());
    } else if (options & 0x02) {
      auto* token = New<TAttrOptIfToken>(static_cast<int32_t>(p + 3 + off));
      Add(token);
      AddJump(token != nullptr ? &token->Target : nullptr, p + 3 + off);
    } else if (options & 0x04) {
      const size_t count = static_cast<size_t>(off) + 1;
      if (p + 3 + 2 * count > end) Refuse(u"choose table past the end");
      TAttrOptChooseToken* token = nullptr;
      std::vector<int32_t> targets;
      std::vector<int32_t>* into = &targets;
      if (mode_ == TMode::Scratch) {
        token = room_.TakeChoose();
        into = &token->Targets;
      }
      if (mode_ != TMode::Check) {
        into->reserve(count);
        for (size_t i = 0; i < count; ++i)
          into->push_back(static_cast<int32_t>(p + 3 + Word(p + 3 + 2 * i, end)));
      }
      if (kMakesList) token = New<TAttrOptChooseToken>(std::move(targets));
      Add(token);
      // The table is whole now: its entries stay where they are.
      for (size_t i = 0; i < count; ++i)
        AddJump(token != nullptr ? &token->Targets[i] : nullptr, p + 3 + Word(p + 3 + 2 * i, end));
      return p + 3 + 2 * count;
    } else if ((options & 0x08) || options == 0) {
      auto* token = New<TAttrGotoToken>(static_cast<int32_t>(p + 4 + off));
      Add(token);
      AddJump(token != nullptr ? &token->Target : nullptr, p + 4 + off);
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

  // Releases the token at the index (a list's own) and removes it.
  void Delete(int32_t index) {
    TBaseParsedToken* t = tokens_[static_cast<size_t>(index)];
    tokens_.erase(tokens_.begin() + index);
    --count_;
    if (mode_ == TMode::Packed)
      pack_->Release(t);
    else
      TBaseParsedToken::Release(t);
  }

  const TCellFunctionData* ResolveFutureFunction(const TCellFunctionData* d, int32_t& count) {
    // A view over the tokens so far, which stay the converter's.
    const TTokenListView view(std::make_unique<TParsedTokenList>(
                                  std::vector<TBaseParsedToken*>(tokens_.begin(), tokens_.end()), true)
                                  .release());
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
    Delete(index);
    for (auto& [position, tokenIndex] : room_.Offsets)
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

  // The token index of the token whose first byte is at the position (the end: the token count).
  int32_t IndexAt(size_t position) const {
    const auto& offsets = room_.Offsets;
    const auto it =
        std::lower_bound(offsets.begin(), offsets.end(), position,
                         [](const std::pair<size_t, int32_t>& o, size_t p) { return o.first < p; });
    if (it == offsets.end() || it->first != position) Refuse(u"jump into the middle of a token");
    return it->second;
  }

  void FixJumpTargets() {
    for (const TBiff8ScratchTokens::TRoom::TJump& jump : room_.Jumps) {
      const int32_t index = IndexAt(jump.Position);
      if (jump.Slot != nullptr) *jump.Slot = index;
    }
  }

  IFormulaWorkbook& wb_;
  const TBiff8FormulaInput& in_;
  TBiff8FormulaFlags& flags_;
  TFunctionCache& cache_;
  static constexpr TMode mode_ = Mode;
  TBiff8ScratchTokens::TRoom& room_;
  TPackedTokens* pack_;  // where a packed list's tokens go
  std::vector<TBaseParsedToken*>& tokens_;
  int32_t count_ = 0;  // tokens made (counted when checking)
  bool needsList_ = false;
  size_t extra_ = 0;
};

}  // namespace

namespace {

// A list conversion (make: the list of a converter that has read the expression); nil, with an
// error-trace entry, for an expression the workbook tolerates not converting.
template <class TList, class Make>
TList ConvertOrReport(IFormulaWorkbook& workbook, const TBiff8FormulaInput& input, Make&& make) {
  std::u16string reason;
  try {
    return make();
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

}  // namespace

std::unique_ptr<TParsedTokenList> ParseBiff8Formula(IFormulaWorkbook& workbook,
                                                    const TBiff8FormulaInput& input,
                                                    TBiff8FormulaFlags* flags) {
  TBiff8FormulaFlags ignored;
  TBiff8FormulaFlags& f = flags != nullptr ? *flags : ignored;
  return ConvertOrReport<std::unique_ptr<TParsedTokenList>>(workbook, input, [&] {
    TRoomLease lease;
    TConverter<TMode::List> converter(workbook, input, f, lease.Room());
    converter.Convert();
    return converter.TakeList();
  });
}

std::shared_ptr<const TParsedTokenList> ParseBiff8FormulaPacked(IFormulaWorkbook& workbook,
                                                                const TBiff8FormulaInput& input,
                                                                TBiff8FormulaFlags* flags) {
  TBiff8FormulaFlags ignored;
  TBiff8FormulaFlags& f = flags != nullptr ? *flags : ignored;
  return ConvertOrReport<std::shared_ptr<const TParsedTokenList>>(workbook, input, [&] {
    auto pack = std::make_shared<TPackedTokens>(input.Length);
    {
      TRoomLease lease;
      TConverter<TMode::Packed> converter(workbook, input, f, lease.Room(), pack.get());
      converter.Convert();
      converter.TakePacked();
    }
    const TParsedTokenList* list = &pack->List();
    return std::shared_ptr<const TParsedTokenList>(std::move(pack), list);
  });
}

bool IsSelfContainedBiff8Formula(IFormulaWorkbook& workbook, const TBiff8FormulaInput& input,
                                 TBiff8FormulaFlags* flags) {
  TBiff8FormulaFlags ignored;
  try {
    TRoomLease lease;
    return TConverter<TMode::Check>(workbook, input, flags != nullptr ? *flags : ignored, lease.Room())
        .Convert();
  } catch (const TRefused&) {
    return false;
  } catch (const EVadiDazException&) {
    return false;
  }
}

TBiff8ScratchTokens::TBiff8ScratchTokens() : room_(&roomPool.Take()) {}

TBiff8ScratchTokens::~TBiff8ScratchTokens() { TRoomPool::GiveBack(*room_); }

std::span<TBaseParsedToken* const> TBiff8ScratchTokens::Tokens() const { return room_->Tokens; }

bool ConvertBiff8FormulaInto(IFormulaWorkbook& workbook, const TBiff8FormulaInput& input,
                             TBiff8ScratchTokens& scratch) {
  TBiff8ScratchTokens::TRoom& room = *scratch.room_;
  room.Empty();
  TBiff8FormulaFlags flags;
  bool converted = false;
  try {
    // The converter works in the scratch's room: the tokens stay there when it is done.
    converted = TConverter<TMode::Scratch>(workbook, input, flags, room).Convert();
  } catch (const TRefused&) {
    converted = false;
  } catch (const EVadiDazException&) {
    converted = false;
  }
  if (!converted) room.Empty();
  return converted;
}

}  // namespace workbook
