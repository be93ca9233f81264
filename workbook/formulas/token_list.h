// A formula: its parsed tokens in reverse Polish order and a read position, and the builder the
// formula readers collect tokens in. Both own their unshared tokens and release them through
// TBaseParsedToken::Release; shared tokens are only referenced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/formulas/parsed_token.h"

namespace workbook {

class TParsedTokenList {
 public:
  // Takes the tokens over; hasArray false is a list without an array (treated as empty).
  explicit TParsedTokenList(std::vector<TBaseParsedToken*> tokens, bool hasArray = true);
  TParsedTokenList() : TParsedTokenList({}, false) {}
  // A list of the one token.
  static std::unique_ptr<TParsedTokenList> FromToken(TTokenPtr<> token, bool hasArray = true);
  ~TParsedTokenList();
  TParsedTokenList(const TParsedTokenList&) = delete;
  TParsedTokenList& operator=(const TParsedTokenList&) = delete;

  // Drops the array without releasing a token (for views over tokens someone else owns).
  void Clear();
  // A copy: per token Clone, or CloneForCache of the target cache for another workbook.
  std::unique_ptr<TParsedTokenList> Clone(bool forOtherWorkbook, TFunctionCache* targetCache) const;

  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  bool IsEmpty() const { return tokens_.empty(); }
  bool HasArray() const { return hasArray_; }
  TBaseParsedToken* GetToken(int32_t index) const;
  bool IsSingleExpToken() const;
  bool SameTokens(const TParsedTokenList* other) const;
  int32_t GetPosition() const { return position_; }
  void SetPosition(int32_t position) { position_ = position; }

  // Backward walk.
  void ResetPositionToLast() { position_ = Count(); }
  bool AtStart() const { return !hasArray_ || position_ <= 0; }
  TBaseParsedToken* PopToken();
  void StepBack() { --position_; }
  bool Flush();
  // TCoreError::FormulaCantBeEvaluated when a token has fewer arguments than it needs.
  void FlushOrFail();
  TBaseParsedToken* PopNonIgnoredToken();
  TBaseParsedToken* PeekPreviousNonIgnoredToken() const;

  // Forward walk.
  void ResetPositionToFirst() { position_ = -1; }
  bool AtEnd() const { return !hasArray_ || position_ >= Count() - 1; }
  TBaseParsedToken* NextToken();

  // Editing at the read position.
  void DeleteCurrentToken();
  void MakeCurrentAbsolute(int32_t baseRow, int32_t baseCol, int32_t kind);
  void OffsetCurrentRelative(int32_t rowOffset, int32_t colOffset, int32_t kind);
  void ReplaceCurrentWithRefError();
  // Puts a token at the index and releases the one it replaces.
  void SetToken(int32_t index, TTokenPtr<> token);
  void RenameTable(const std::u16string& oldName, const std::u16string& newName);

  const std::vector<TBaseParsedToken*>& Tokens() const { return tokens_; }

 private:
  void ReleaseAll();
  TBaseParsedToken* At(int32_t index) const;  // out-of-range error outside the array

  std::vector<TBaseParsedToken*> tokens_;
  bool hasArray_;
  int32_t position_ = 0;
};

// Frees a list made as a view over tokens someone else owns: its array is dropped first, so no token
// is released.
struct TTokenListViewRelease {
  void operator()(TParsedTokenList* view) const;
};
using TTokenListView = std::unique_ptr<TParsedTokenList, TTokenListViewRelease>;

class TParsedTokenListBuilder {
 public:
  TParsedTokenListBuilder() { tokens_.reserve(4); }
  ~TParsedTokenListBuilder() { Clear(); }
  TParsedTokenListBuilder(const TParsedTokenListBuilder&) = delete;
  TParsedTokenListBuilder& operator=(const TParsedTokenListBuilder&) = delete;

  // Takes the token over; answers its index.
  int32_t Add(TBaseParsedToken* token);
  int32_t Add(TTokenPtr<> token) { return Add(token.release()); }
  void Insert(int32_t index, TBaseParsedToken* token);
  // Releases the token at the index and removes it.
  void Delete(int32_t index);
  // Releases every token, in index order.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  TBaseParsedToken* GetToken(int32_t index) const;
  // Puts a token at the index and releases the one it replaces.
  void SetToken(int32_t index, TTokenPtr<> token);
  // Hands every token to a new list; the builder is empty afterwards.
  std::unique_ptr<TParsedTokenList> ToParsedTokenList();
  // A view over the builder's tokens, which stay the builder's.
  TTokenListView CopyToParsedTokenList() const;

 private:
  void Check(int32_t index, int32_t count) const;
  std::vector<TBaseParsedToken*> tokens_;
};

}  // namespace workbook
