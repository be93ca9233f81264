// Parsed formula tokens: the base class every token of a formula derives from, the token ids and
// the base-id fold. A formula is a list of these tokens in reverse Polish order (token_list.h).
//
// Ownership: a token belongs to the one list (or builder) that holds it, unless IsShared() answers
// true. Shared tokens are the process-wide operator instances and the per-workbook tokens of a
// TFunctionCache; lists hold references to them and never free them. Lists release tokens only
// through TBaseParsedToken::Release.
//
// The evaluation slots belong to recalculation, which this engine does not run; they are left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace workbook {

class TParsedTokenList;
class TFunctionCache;
class IFormulaWorkbook;
class TBaseParsedToken;
class TBaseFunctionToken;
class TAttrSpaceToken;
class TAttrGotoToken;
class TAttrOptChooseToken;
class TSimpleMemToken;
class TExp_Token;

// Frees a token the way lists do (shared tokens are left alone).
struct TTokenRelease {
  void operator()(TBaseParsedToken* token) const;
};
// The owner of a token until a list or builder takes it. It may hold a shared token: its release
// leaves that one alone.
template <class T = TBaseParsedToken>
using TTokenPtr = std::unique_ptr<T, TTokenRelease>;

// What GetSheetRange and ExternSheetToSheetRange answer: the sheets are known (no error), or the
// reference reads as #N/A (the cell error code of #N/A).
inline constexpr int32_t SheetRangeFound = 255;
inline constexpr int32_t SheetRangeNotAvailable = 42;

// Operand class of a token or a function argument.
enum TOperandClass : int32_t { ocValue = 0, ocReference = 1, ocArray = 2 };

// Token ids (the reference-class form for operands).
namespace ptg {
constexpr int32_t Exp = 0x01, Tbl = 0x02, Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07,
                  Concat = 0x08, Lt = 0x09, Le = 0x0A, Eq = 0x0B, Ge = 0x0C, Gt = 0x0D, Ne = 0x0E,
                  Isect = 0x0F, Union = 0x10, Range = 0x11, Uplus = 0x12, Uminus = 0x13, Percent = 0x14,
                  Paren = 0x15, MissArg = 0x16, Str = 0x17, Extended = 0x18, Attr = 0x19, Err = 0x1C,
                  Bool = 0x1D, Int = 0x1E, Num = 0x1F, Array = 0x20, Func = 0x21, FuncVar = 0x22, Name = 0x23,
                  Ref = 0x24, Area = 0x25, MemArea = 0x26, MemErr = 0x27, MemNoMem = 0x28, MemFunc = 0x29,
                  RefErr = 0x2A, AreaErr = 0x2B, RefN = 0x2C, AreaN = 0x2D, MemAreaN = 0x2E, MemNoMemN = 0x2F,
                  NameX = 0x39, Ref3d = 0x3A, Area3d = 0x3B, RefErr3d = 0x3C, AreaErr3d = 0x3D;
// Pseudo ids of the tokens without a binary form (GetBaseId and GetKindId).
constexpr int32_t StructRef = -1, VirtualStructRef = -2, LambdaParamRef = -3, LambdaParamDef = -4,
                  LambdaParamRefCaptured = -5;
}  // namespace ptg

// The operator ids, one byte each in the binary form: the binary operators (Add to Range, the
// reference operators Isect, Union and Range last), the unary ones (Uplus, Uminus, Percent), then
// Paren and MissArg.
constexpr bool IsBinaryOperatorPtg(int32_t baseId) { return baseId >= ptg::Add && baseId <= ptg::Range; }
constexpr bool IsReferenceOperatorPtg(int32_t baseId) { return baseId >= ptg::Isect && baseId <= ptg::Range; }
constexpr bool IsUnaryOperatorPtg(int32_t baseId) { return baseId >= ptg::Uplus && baseId <= ptg::Percent; }
constexpr bool IsOperatorPtg(int32_t baseId) { return baseId >= ptg::Add && baseId <= ptg::MissArg; }

// The id with its operand class folded into the reference class; negative ids unchanged.
int32_t PtgBaseId(int32_t id);
// The id of a reference-class id moved to another operand class.
int32_t PtgWithClass(int32_t referenceClassId, TOperandClass operandClass);

class TBaseParsedToken {
 public:
  explicit TBaseParsedToken(int32_t argCount) : ArgCount(argCount) {}
  virtual ~TBaseParsedToken() = default;
  TBaseParsedToken& operator=(const TBaseParsedToken&) = delete;

  // Number of operands the token takes from the tokens before it.
  int32_t ArgCount;

  // A new instance of the token's own class with every field copied (the single-instance classes
  // answer themselves). A copy of a class a cache holds (IsShared) is new all the same, and its
  // release would leave it alone: it goes straight to its cache as a std::unique_ptr.
  virtual TTokenPtr<> DoClone() const = 0;
  virtual int32_t GetId() const = 0;
  virtual int32_t GetBaseId() const { return PtgBaseId(GetId()); }
  virtual int32_t GetKindId() const { return GetId(); }
  virtual int32_t GetExternSheet() const { return -1; }
  virtual void SetExternSheet(int32_t /*externSheet*/) {}
  // Skips the token's own arguments in a backward walk; false when the list runs out.
  virtual bool Flush(TParsedTokenList& list);
  virtual void RenameTable(const std::u16string& /*oldName*/, const std::u16string& /*newName*/) {}
  virtual bool IsMacroFunction(IFormulaWorkbook* /*workbook*/) const { return false; }
  // A token for another list of the same workbook: a copy, or the token itself when shared.
  virtual TTokenPtr<> Clone() const { return DoClone(); }
  // A token for a list of another workbook, taken from (or registered in) that workbook's cache.
  virtual TTokenPtr<> CloneForCache(TFunctionCache& /*cache*/) const { return DoClone(); }
  virtual bool DependsOnFunctionCache() const { return false; }
  virtual bool IsShared() const { return false; }
  // Moves the token to another operand class. Empty when the token stays in its place (changed in
  // place, or a class without operand classes); otherwise the shared token to put in its place.
  virtual TTokenPtr<> SetId(int32_t /*newId*/, TFunctionCache* /*cache*/) { return nullptr; }
  virtual void StoreId(int32_t /*newId*/) {}
  // True when other is of exactly this class (subclasses compare their fields too).
  virtual bool SameToken(const TBaseParsedToken* other) const;
  // The token as a function call (the SUM attribute too) or as a whitespace attribute; nil otherwise.
  virtual TBaseFunctionToken* AsFunction() { return nullptr; }
  virtual TAttrSpaceToken* AsAttrSpace() { return nullptr; }
  // The token as a jump (the IF and GOTO attributes), a CHOOSE attribute, a memory token or a
  // shared-formula pointer; nil for every other kind. The token knows its kind: no type search.
  virtual TAttrGotoToken* AsAttrGoto() { return nullptr; }
  virtual TAttrOptChooseToken* AsAttrOptChoose() { return nullptr; }
  virtual TSimpleMemToken* AsSimpleMem() { return nullptr; }
  virtual TExp_Token* AsExp() { return nullptr; }
  // True for the tokens evaluation and argument skipping pass through (TIgnoreInCalcToken).
  virtual bool IsIgnoredInCalc() const { return false; }

  // Frees the token unless it is shared.
  static void Release(TBaseParsedToken* token);

  // Sheets of a token that carries an EXTERNSHEET index: SheetRangeFound, or SheetRangeNotAvailable
  // when the reference reads as #N/A.
  int32_t GetSheetRange(IFormulaWorkbook& workbook, std::u16string& fileName, int32_t& firstSheet,
                        int32_t& lastSheet) const;

 protected:
  TBaseParsedToken(const TBaseParsedToken&) = default;
  // For the shared classes, whose Clone answers the token itself.
  TTokenPtr<> Self() const;
};

inline void TTokenRelease::operator()(TBaseParsedToken* token) const { TBaseParsedToken::Release(token); }

// A shared token (IsShared: a single instance, or a token a cache holds) in the owner form the copy
// and factory slots answer; releasing it leaves it alone.
inline TTokenPtr<> SharedToken(TBaseParsedToken* token) { return TTokenPtr<>(token); }

inline TTokenPtr<> TBaseParsedToken::Self() const { return SharedToken(const_cast<TBaseParsedToken*>(this)); }
// A new token of class T.
template <class T, class... Args>
TTokenPtr<T> MakeToken(Args&&... args) {
  return TTokenPtr<T>(new T(std::forward<Args>(args)...));
}

// Resolves an EXTERNSHEET index to a file name and 1-based sheets (see GetSheetRange).
int32_t ExternSheetToSheetRange(IFormulaWorkbook& workbook, int32_t externSheet, std::u16string& fileName,
                                int32_t& firstSheet, int32_t& lastSheet);

// Base of the tokens that evaluation and argument skipping pass through (attributes, parenthesis,
// memory tokens, shared-formula pointer): skipping one skips the operand before it.
class TIgnoreInCalcToken : public TBaseParsedToken {
 public:
  using TBaseParsedToken::TBaseParsedToken;
  bool Flush(TParsedTokenList& list) override;
  bool IsIgnoredInCalc() const final { return true; }

 protected:
  TIgnoreInCalcToken(const TIgnoreInCalcToken&) = default;
};

// The copy slot for a concrete class with a copy constructor.
#define TESS_TOKEN_DOCLONE(Class) \
  TTokenPtr<> DoClone() const override { return TTokenPtr<>(new Class(*this)); }

}  // namespace workbook
