/*
 * Shares one instance of each function call token among the formulas of a workbook.
 * GetFunctionToken, CloneForCache and SetId look a call up in a TFunctionCache by function id,
 * token id and argument count, and build a token only on a miss. Whitespace tokens are found by
 * slot in a fixed table, while array constants are appended without a lookup. The pointers handed
 * out stay owned by the cache, so it must outlive the lists that hold them.
 */
#include "workbook/formulas/function_tokens.h"

#include <typeinfo>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
// Both the xor-shifts and the odd multipliers can be undone, so different inputs keep different
// results; 0 stays 0.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
// The two inputs are treated differently (h rotated left by 5 plus h, against a plain Mix(b)), so
// in general equal values do not cancel out and their order counts.
uint32_t Combine(uint32_t a, uint32_t b) {
  const uint32_t h = Mix(a);
  return (((h << 5) | (h >> 27)) + h) ^ Mix(b);
}

// A new copy of a token of a class a cache holds, in the owner the cache takes (a TTokenPtr would
// leave it alone: the class is shared).
template <class T>
std::unique_ptr<T> NewCopy(const T& token) {
  // DoClone is virtual, so T may be a base of the token's class. TAttrSumToken must not come here,
  // as its DoClone answers the process-wide instance; its own CloneForCache and SetId keep it
  // away.
  return std::unique_ptr<T>(static_cast<T*>(token.DoClone().release()));
}
}  // namespace

// Covers the same three fields as the key's equality, so equal keys hash alike.
size_t TFunctionKeyComparer::operator()(const TFunctionKey& k) const {
  return Combine(Combine(static_cast<uint32_t>(k.FunctionId), static_cast<uint32_t>(k.TokenId)),
                 static_cast<uint32_t>(k.ArgCount));
}

// TBaseFunctionToken

TBaseFunctionToken::TBaseFunctionToken(int32_t argCount, int32_t tokenId,
                                       const TCellFunctionData* functionData)
    : TBaseParsedToken(argCount), Id(tokenId), FunctionData(functionData) {}

// Call only after a lookup has missed: AddFunctionToken throws for a key that is already present.
TTokenPtr<> TBaseFunctionToken::CopyInto(TFunctionCache& cache, int32_t newId) const {
  std::unique_ptr<TBaseFunctionToken> copy = NewCopy(*this);
  // The copy still has the old id, and lookups trust the key alone, so token and key must be made
  // to agree before it is registered.
  copy->Id = newId;
  return SharedToken(cache.AddFunctionToken(FunctionData->Id, newId, ArgCount, std::move(copy)));
}

// If the token already lives in this cache, the lookup finds its key and nothing is copied;
// another workbook's cache gets its own copy on the first miss.
TTokenPtr<> TBaseFunctionToken::CloneForCache(TFunctionCache& cache) const {
  TBaseFunctionToken* found = nullptr;
  if (cache.TryGetFunctionToken(FunctionData->Id, Id, ArgCount, found)) return SharedToken(found);
  return CopyInto(cache, Id);
}

// Null means that nothing changes and the caller keeps this token. Otherwise a different token is
// answered and this one stays as it is for the other lists that share it: a one-argument SUM going
// from 0x22 to 0x42 is looked up as (4, 0x42, 1).
TTokenPtr<> TBaseFunctionToken::SetId(int32_t newId, TFunctionCache* cache) {
  if (newId == Id) return nullptr;
  if (cache == nullptr) RaisePlain("A function token needs a function cache to change its class");
  TBaseFunctionToken* found = nullptr;
  if (cache->TryGetFunctionToken(FunctionData->Id, newId, ArgCount, found)) return SharedToken(found);
  return CopyInto(*cache, newId);
}

// Comparing descriptors by address is enough, because the table holds one per function and one
// placeholder per unknown id.
bool TBaseFunctionToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = dynamic_cast<const TBaseFunctionToken*>(other);
  return o != nullptr && o->Id == Id && o->ArgCount == ArgCount && o->FunctionData == FunctionData;
}

TAttrSumToken::TAttrSumToken() : TBaseFunctionToken(1, ptg::Attr, TXlsFunction::FindById(4)) {}

TAttrSumToken* TAttrSumToken::Instance() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives for the process, never freed
  static TAttrSumToken* const instance = new TAttrSumToken();
  return instance;
}

// Whitespace

TTokenPtr<> TAttrSpaceToken::CloneForCache(TFunctionCache& cache) const {
  // The three values select the slot, so this token itself is not copied; the cache builds an
  // equal one if the slot is empty.
  return SharedToken(cache.GetAttrSpaceToken(Kind, Count, HasVolatileBit));
}

// The null test must come first, since typeid of a dereferenced null pointer throws. The exact
// class match makes the static_cast valid.
bool TAttrSpaceToken::SameToken(const TBaseParsedToken* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TAttrSpaceToken*>(other);
  return o->HasVolatileBit == HasVolatileBit && o->Count == Count && o->Kind == Kind;
}

// Seven rows of 256 counts, with the volatile half after the other. Kind 2, count 5, volatile
// gives 1792 + 512 + 5 = 2309; the highest slot is 3583, the last of the array.
size_t TAttrSpaceCache::Slot(int32_t kind, int32_t count, bool isVolatile) {
  // Masking keeps the row from being negative, and lets kind 0x102 share the slot of kind 2.
  const int32_t row = kind & 0xFF;
  if (row > 6 || count < 0 || count > 255) RaiseRangeError();
  return (isVolatile ? 7 * 256 : 0) + static_cast<size_t>(row) * 256 + static_cast<size_t>(count);
}

// An empty slot answers false, but a kind or count out of range raises.
bool TAttrSpaceCache::TryGetToken(int32_t kind, int32_t count, bool isVolatile,
                                  TAttrSpaceToken*& token) const {
  token = tokens_[Slot(kind, count, isVolatile)].get();
  return token != nullptr;
}

// Filling an occupied slot frees its old token, which lists may still hold, so store only after
// TryGetToken has missed.
void TAttrSpaceCache::SetToken(int32_t kind, int32_t count, bool isVolatile,
                               std::unique_ptr<TAttrSpaceToken> token) {
  tokens_[Slot(kind, count, isVolatile)] = std::move(token);
}

// Array constants

TTokenPtr<> TArrayDataToken::CloneForCache(TFunctionCache& cache) const {
  // Adds a token on each call, even for equal constants.
  return SharedToken(cache.AddArrayToken(NewCopy(*this)));
}

TTokenPtr<> TArrayDataToken::SetId(int32_t newId, TFunctionCache* cache) {
  if (newId == Id) return nullptr;
  if (cache == nullptr) RaisePlain("An array constant needs a function cache to change its class");
  return SharedToken(cache->AddArrayToken(std::make_unique<TArrayDataToken>(newId, Values)));
}

bool TArrayDataToken::SameToken(const TBaseParsedToken* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TArrayDataToken*>(other);
  const int32_t rows = FormulaValueArrayDimension(Values, 0), cols = FormulaValueArrayDimension(Values, 1);
  if (rows != FormulaValueArrayDimension(o->Values, 0) || cols != FormulaValueArrayDimension(o->Values, 1))
    return false;
  // With equal dimensions and at least one array null, the two match if both are null or there are
  // no columns.
  if (!Values || !o->Values) return Values == o->Values || (cols == 0);
  // The test runs before the decrement, so the unsigned index goes from size - 1 down to 0 and an
  // empty array skips the loop.
  for (size_t r = Values->size(); r-- > 0;) {
    const auto& a = (*Values)[r];
    const auto& b = (*o->Values)[r];
    // Keeps b[c] within bounds should the rows differ in length.
    if (a.size() != b.size()) return false;
    for (size_t c = a.size(); c-- > 0;)
      if (!a[c].Equals(b[c])) return false;
  }
  return true;
}

// The cache

TFunctionCache::TFunctionCache() = default;
TFunctionCache::~TFunctionCache() = default;

bool TFunctionCache::TryGetFunctionToken(int32_t functionId, int32_t tokenId, int32_t argCount,
                                         TBaseFunctionToken*& token) const {
  auto it = functions_.find(TFunctionKey{functionId, tokenId, argCount});
  token = it == functions_.end() ? nullptr : it->second.get();
  return token != nullptr;
}

TBaseFunctionToken* TFunctionCache::AddFunctionToken(int32_t functionId, int32_t tokenId, int32_t argCount,
                                                     std::unique_ptr<TBaseFunctionToken> token) {
  // Without a value argument a new key gets a null pointer and an existing entry is left alone, so
  // on a duplicate the registered token survives and the passed one is freed.
  auto [it, added] = functions_.try_emplace(TFunctionKey{functionId, tokenId, argCount});
  if (!added) throw EDuplicateKeyException();
  it->second = std::move(token);
  // The address stays good when the map grows, since only the owning pointers are kept in it.
  return it->second.get();
}

TAttrSpaceToken* TFunctionCache::GetAttrSpaceToken(int32_t kind, int32_t count, bool hasVolatileBit) {
  TAttrSpaceToken* token = nullptr;
  if (spaces_.TryGetToken(kind, count, hasVolatileBit, token)) return token;
  auto made = std::make_unique<TAttrSpaceToken>(kind, count, hasVolatileBit);
  // Taken before the move, which leaves made empty.
  token = made.get();
  spaces_.SetToken(kind, count, hasVolatileBit, std::move(made));
  return token;
}

TArrayDataToken* TFunctionCache::AddArrayToken(std::unique_ptr<TArrayDataToken> token) {
  arrays_.push_back(std::move(token));
  return arrays_.back().get();
}

namespace {
// A new token of the class the function's calls take.
std::unique_ptr<TBaseFunctionToken> NewFunctionToken(int32_t tokenId, const TCellFunctionData* d,
                                                     int32_t argCount) {
  // The two special ids are tested before HasCalculation, so they get their own class whatever
  // that flag says.
  if (d->Id == 255) return std::make_unique<TUserDefinedToken>(argCount, tokenId, d);
  if (d->Id == 612) return std::make_unique<TLambdaToken>(argCount, tokenId, d);
  if (!d->HasCalculation) return std::make_unique<TUnsupportedFunction>(argCount, tokenId, d);
  return std::make_unique<TBaseFunctionToken>(argCount, tokenId, d);
}
}  // namespace

// The token's class is chosen only on a miss; a hit is answered as it was first built.
// functionData must not be null.
TBaseFunctionToken* GetFunctionToken(int32_t tokenId, const TCellFunctionData* functionData, int32_t argCount,
                                     TFunctionCache& cache) {
  TBaseFunctionToken* token = nullptr;
  if (cache.TryGetFunctionToken(functionData->Id, tokenId, argCount, token)) return token;
  return cache.AddFunctionToken(functionData->Id, tokenId, argCount,
                                NewFunctionToken(tokenId, functionData, argCount));
}

TBaseFunctionToken* AsFunctionTokenOrNil(TBaseParsedToken* token) {
  return token != nullptr ? token->AsFunction() : nullptr;
}
TAttrSpaceToken* AsAttrSpaceTokenOrNil(TBaseParsedToken* token) {
  return token != nullptr ? token->AsAttrSpace() : nullptr;
}
// dynamic_cast of a null pointer gives null, so no test is needed.
TArrayDataToken* AsArrayDataTokenOrNil(TBaseParsedToken* token) {
  return dynamic_cast<TArrayDataToken*>(token);
}

}  // namespace workbook
