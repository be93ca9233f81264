// Function-call tokens, whitespace attributes and array constants, and the workbook's
// TFunctionCache that holds one shared instance of each distinct such token. Lists refer to the
// cached tokens and never free them; the cache frees them when the workbook goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "workbook/cells/calc_value.h"
#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/function_table.h"
#include "workbook/formulas/parsed_token.h"

namespace workbook {

class TFunctionCache;

struct TFunctionKey {
  int32_t FunctionId;
  int32_t TokenId;
  int32_t ArgCount;
  bool operator==(const TFunctionKey&) const = default;
};

struct TFunctionKeyComparer {
  size_t operator()(const TFunctionKey& k) const;
};

// A call of a built-in function: ptgFunc (0x21/0x41/0x61) or ptgFuncVar (0x22/0x42/0x62).
class TBaseFunctionToken : public TBaseParsedToken {
 public:
  // Lists share function tokens: a token lives in a workbook's cache (GetFunctionToken) or for the
  // process (TAttrSumToken).
  TBaseFunctionToken(int32_t argCount, int32_t tokenId, const TCellFunctionData* functionData);
  TESS_TOKEN_DOCLONE(TBaseFunctionToken)
  int32_t GetId() const override { return Id; }
  TTokenPtr<> Clone() const override { return Self(); }
  TTokenPtr<> CloneForCache(TFunctionCache& cache) const override;
  bool DependsOnFunctionCache() const override { return true; }
  bool IsShared() const override { return true; }
  TTokenPtr<> SetId(int32_t newId, TFunctionCache* cache) override;
  void StoreId(int32_t newId) override { Id = newId; }
  bool SameToken(const TBaseParsedToken* other) const override;
  TBaseFunctionToken* AsFunction() override { return this; }
  // A user-defined call (TUserDefinedToken), whose first argument names the function.
  virtual bool IsUserDefined() const { return false; }
  const TCellFunctionData* GetFunctionData() const { return FunctionData; }

  int32_t Id;
  const TCellFunctionData* FunctionData;

 protected:
  TBaseFunctionToken(const TBaseFunctionToken&) = default;
  // The copy registered under (function, newId, count) in the cache.
  TTokenPtr<> CopyInto(TFunctionCache& cache, int32_t newId) const;
};

// The user-defined call (id 255): its first argument is the name of the called function.
class TUserDefinedToken : public TBaseFunctionToken {
 public:
  using TBaseFunctionToken::TBaseFunctionToken;
  TESS_TOKEN_DOCLONE(TUserDefinedToken)
  bool IsUserDefined() const override { return true; }

 protected:
  TUserDefinedToken(const TUserDefinedToken&) = default;
};

// A call of a function the engine has no calculation for (commands, placeholders and others).
class TUnsupportedFunction : public TBaseFunctionToken {
 public:
  using TBaseFunctionToken::TBaseFunctionToken;
  TESS_TOKEN_DOCLONE(TUnsupportedFunction)

 protected:
  TUnsupportedFunction(const TUnsupportedFunction&) = default;
};

// A LAMBDA call.
class TLambdaToken : public TBaseFunctionToken {
 public:
  using TBaseFunctionToken::TBaseFunctionToken;
  TESS_TOKEN_DOCLONE(TLambdaToken)

 protected:
  TLambdaToken(const TLambdaToken&) = default;
};

// The SUM attribute: a SUM call of one argument stored as an attribute (id 0x19); one instance for
// the process, in no cache.
class TAttrSumToken : public TBaseFunctionToken {
 public:
  static TAttrSumToken* Instance();
  int32_t GetId() const override { return ptg::Attr; }
  TTokenPtr<> DoClone() const override { return Self(); }
  TTokenPtr<> CloneForCache(TFunctionCache& /*cache*/) const override { return Self(); }
  bool DependsOnFunctionCache() const override { return false; }
  TTokenPtr<> SetId(int32_t /*newId*/, TFunctionCache* /*cache*/) override { return nullptr; }
  void StoreId(int32_t /*newId*/) override {}

 private:
  TAttrSumToken();
};

// A whitespace attribute: Kind 0-6, Count 0-255, with or without the volatile bit.
class TAttrSpaceToken : public TAttrToken {
 public:
  TAttrSpaceToken(int32_t kind, int32_t count, bool hasVolatileBit)
      : HasVolatileBit(hasVolatileBit), Kind(kind), Count(count) {}
  TESS_TOKEN_DOCLONE(TAttrSpaceToken)
  TTokenPtr<> Clone() const override { return Self(); }
  TTokenPtr<> CloneForCache(TFunctionCache& cache) const override;
  bool DependsOnFunctionCache() const override { return true; }
  bool IsShared() const override { return true; }
  bool SameToken(const TBaseParsedToken* other) const override;
  TAttrSpaceToken* AsAttrSpace() override { return this; }

  bool HasVolatileBit;
  int32_t Kind;
  int32_t Count;

 protected:
  TAttrSpaceToken(const TAttrSpaceToken&) = default;
};

class TAttrSpaceCache {
 public:
  bool TryGetToken(int32_t kind, int32_t count, bool isVolatile, TAttrSpaceToken*& token) const;
  // Takes the token over; a kind outside 0-6 (low byte) is a range error and nothing is stored.
  void SetToken(int32_t kind, int32_t count, bool isVolatile, std::unique_ptr<TAttrSpaceToken> token);

 private:
  static size_t Slot(int32_t kind, int32_t count, bool isVolatile);
  std::array<std::unique_ptr<TAttrSpaceToken>, 2 * 7 * 256> tokens_;
};

// An array constant; copies share the element array.
class TArrayDataToken : public TBaseParsedToken {
 public:
  TArrayDataToken(int32_t tokenId, TFormulaValueArrayRef values)
      : TBaseParsedToken(0), Id(tokenId), Values(std::move(values)) {}
  TESS_TOKEN_DOCLONE(TArrayDataToken)
  int32_t GetId() const override { return Id; }
  TTokenPtr<> Clone() const override { return Self(); }
  TTokenPtr<> CloneForCache(TFunctionCache& cache) const override;
  bool DependsOnFunctionCache() const override { return true; }
  bool IsShared() const override { return true; }
  TTokenPtr<> SetId(int32_t newId, TFunctionCache* cache) override;
  bool SameToken(const TBaseParsedToken* other) const override;

  int32_t Id;
  TFormulaValueArrayRef Values;

 protected:
  TArrayDataToken(const TArrayDataToken&) = default;
};

class TFunctionCache {
 public:
  TFunctionCache();
  ~TFunctionCache();
  TFunctionCache(const TFunctionCache&) = delete;
  TFunctionCache& operator=(const TFunctionCache&) = delete;

  bool TryGetFunctionToken(int32_t functionId, int32_t tokenId, int32_t argCount,
                           TBaseFunctionToken*& token) const;
  // Takes the token over and answers it; a key already present is EDuplicateKeyException (look it up
  // first).
  TBaseFunctionToken* AddFunctionToken(int32_t functionId, int32_t tokenId, int32_t argCount,
                                       std::unique_ptr<TBaseFunctionToken> token);
  TAttrSpaceToken* GetAttrSpaceToken(int32_t kind, int32_t count, bool hasVolatileBit);
  // Takes the token over and answers it.
  TArrayDataToken* AddArrayToken(std::unique_ptr<TArrayDataToken> token);

  size_t FunctionTokenCount() const { return functions_.size(); }
  size_t ArrayTokenCount() const { return arrays_.size(); }

 private:
  std::unordered_map<TFunctionKey, std::unique_ptr<TBaseFunctionToken>, TFunctionKeyComparer> functions_;
  TAttrSpaceCache spaces_;
  std::vector<std::unique_ptr<TArrayDataToken>> arrays_;
};

// The cache's call token for (function, token id, argument count), made when missing.
TBaseFunctionToken* GetFunctionToken(int32_t tokenId, const TCellFunctionData* functionData, int32_t argCount,
                                     TFunctionCache& cache);

TBaseFunctionToken* AsFunctionTokenOrNil(TBaseParsedToken* token);
TAttrSpaceToken* AsAttrSpaceTokenOrNil(TBaseParsedToken* token);
TArrayDataToken* AsArrayDataTokenOrNil(TBaseParsedToken* token);

}  // namespace workbook
