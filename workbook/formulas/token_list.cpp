/*
 * Stores a formula's tokens as raw pointers, in a list read through a movable position and in a
 * builder that collects them. A backward walk starts with the position at the count and a forward
 * walk at -1, because both step first and read afterwards. Evaluation goes backward: Flush pops a
 * token and hands it this list, so the token can go on reading from the same position. Code that
 * replaces or removes a token must release it, while the list's Clear drops the pointers alone,
 * which is what makes views over a builder's tokens possible.
 */
#include "workbook/formulas/token_list.h"

#include <algorithm>
#include <typeinfo>

#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
[[noreturn]] void IndexOutOfBounds() { throw EArgumentOutOfRangeException("Index out of bounds"); }
}  // namespace

// tokens_ is declared before hasArray_, so the test reads the member already filled, not the
// moved-from parameter. A list with tokens counts as having an array even when hasArray is false.
TParsedTokenList::TParsedTokenList(std::vector<TBaseParsedToken*> tokens, bool hasArray)
    : tokens_(std::move(tokens)), hasArray_(hasArray || !tokens_.empty()) {}

std::unique_ptr<TParsedTokenList> TParsedTokenList::FromToken(TTokenPtr<> token, bool hasArray) {
  auto list = std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>{token.get()}, hasArray);
  // Given up only after the list exists; if making the list throws, the smart pointer still frees
  // the token.
  static_cast<void>(token.release());  // the list's now
  return list;
}

TParsedTokenList::~TParsedTokenList() { ReleaseAll(); }

void TParsedTokenList::ReleaseAll() {
  for (TBaseParsedToken* t : tokens_) TBaseParsedToken::Release(t);
  tokens_.clear();
}

void TParsedTokenList::Clear() {
  // With hasArray_ false, AtStart and AtEnd both answer true, so walks over a cleared list stop at
  // once.
  tokens_.clear();
  hasArray_ = false;
}

std::unique_ptr<TParsedTokenList> TParsedTokenList::Clone(bool forOtherWorkbook,
                                                          TFunctionCache* targetCache) const {
  if (!hasArray_) return std::make_unique<TParsedTokenList>();
  // The copy owns every token as soon as it is made: a clone that fails releases those before it.
  auto copy = std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>(), true);
  // Reserving first means push_back cannot fail to allocate after c.release(), which would lose
  // the token.
  copy->tokens_.reserve(tokens_.size());
  for (const TBaseParsedToken* t : tokens_) {
    // Without a target cache even a copy for another workbook falls back to the plain Clone.
    TTokenPtr<> c = forOtherWorkbook && targetCache != nullptr && t->DependsOnFunctionCache()
                        ? t->CloneForCache(*targetCache)
                        : t->Clone();
    copy->tokens_.push_back(c.release());
  }
  return copy;
}

TBaseParsedToken* TParsedTokenList::At(int32_t index) const {
  // SetPosition and StepBack accept any value, so a position outside the array is caught here.
  if (index < 0 || index >= Count()) IndexOutOfBounds();
  return tokens_[static_cast<size_t>(index)];
}

TBaseParsedToken* TParsedTokenList::GetToken(int32_t index) const { return At(index); }

bool TParsedTokenList::IsSingleExpToken() const {
  return Count() == 1 && AsExp_TokenOrNil(tokens_[0]) != nullptr;
}

bool TParsedTokenList::SameTokens(const TParsedTokenList* other) const {
  if (other == nullptr || other->Count() != Count()) return false;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TBaseParsedToken* a = tokens_[static_cast<size_t>(i)];
    const TBaseParsedToken* b = other->tokens_[static_cast<size_t>(i)];
    // Shared tokens can be the same object in both lists, and then no comparison is needed.
    if (a != b && !a->SameToken(b)) return false;
  }
  return true;
}

TBaseParsedToken* TParsedTokenList::PopToken() {
  // After ResetPositionToLast on 3 tokens the position is 3 and the first pop reads index 2. A pop
  // at 0 throws and leaves the position at -1.
  --position_;
  return At(position_);
}

bool TParsedTokenList::Flush() {
  if (position_ < 1) return false;
  return PopToken()->Flush(*this);
}

void TParsedTokenList::FlushOrFail() {
  if (!Flush()) RaiseCoreError(TCoreError::FormulaCantBeEvaluated, {std::u16string()});
}

TBaseParsedToken* TParsedTokenList::PopNonIgnoredToken() {
  --position_;
  // The bounds are tested before the token is read; if only ignored tokens remain, the position
  // ends at -1 and At throws.
  while (position_ >= 0 && position_ < Count() && tokens_[static_cast<size_t>(position_)]->IsIgnoredInCalc())
    --position_;
  return At(position_);
}

TBaseParsedToken* TParsedTokenList::PeekPreviousNonIgnoredToken() const {
  // The position may lie past the end, so it is capped at the count; it is not moved.
  for (int32_t i = std::min(position_, Count()) - 1; i >= 0; --i) {
    TBaseParsedToken* t = tokens_[static_cast<size_t>(i)];
    if (!t->IsIgnoredInCalc()) return t;
  }
  return nullptr;
}

TBaseParsedToken* TParsedTokenList::NextToken() {
  ++position_;
  return At(position_);
}

void TParsedTokenList::DeleteCurrentToken() {
  const int32_t p = position_;
  if (p < 0 || p >= Count()) RaiseCoreError(TCoreError::InternalError);
  TBaseParsedToken* removed = tokens_[static_cast<size_t>(p)];
  // The adjustment runs while the token is still in the array: tokens after it are passed -1,
  // tokens before it the removed index.
  for (int32_t i = p + 1; i < Count(); ++i) AdjustTokenJumpsForDeletion(tokens_[static_cast<size_t>(i)], -1);
  for (int32_t j = p - 1; j >= 0; --j) AdjustTokenJumpsForDeletion(tokens_[static_cast<size_t>(j)], p);
  // The position stays, so it now names the following token. After deleting index 2 of 5,
  // NextToken would go to 3 and skip the token that moved into 2; a forward walk has to step back
  // first.
  tokens_.erase(tokens_.begin() + p);
  TBaseParsedToken::Release(removed);
}

void TParsedTokenList::MakeCurrentAbsolute(int32_t baseRow, int32_t baseCol, int32_t kind) {
  TBaseParsedToken* current = At(position_);
  auto* ref = dynamic_cast<TBaseRefToken*>(current);
  if (ref == nullptr) throw std::bad_cast();
  // The new form is built from the current token, which is therefore released only afterwards.
  tokens_[static_cast<size_t>(position_)] = ref->ToAbsoluteForm(baseRow, baseCol, kind).release();
  TBaseParsedToken::Release(current);
}

void TParsedTokenList::OffsetCurrentRelative(int32_t rowOffset, int32_t colOffset, int32_t kind) {
  auto* ref = dynamic_cast<TBaseRefToken*>(At(position_));
  if (ref == nullptr) throw std::bad_cast();
  ref->ShiftRelative(rowOffset, colOffset, kind);
}

void TParsedTokenList::ReplaceCurrentWithRefError() {
  TBaseParsedToken* current = At(position_);
  tokens_[static_cast<size_t>(position_)] = MakeToken<TRefToken>(ptg::RefErr, 0, 0, false, false).release();
  TBaseParsedToken::Release(current);
}

void TParsedTokenList::SetToken(int32_t index, TTokenPtr<> token) {
  TBaseParsedToken* current = At(index);
  tokens_[static_cast<size_t>(index)] = token.release();
  TBaseParsedToken::Release(current);
}

void TParsedTokenList::RenameTable(const std::u16string& oldName, const std::u16string& newName) {
  for (TBaseParsedToken* t : tokens_) t->RenameTable(oldName, newName);
}

// Builder

void TParsedTokenListBuilder::Check(int32_t index, int32_t count) const {
  if (index < 0 || index >= count) IndexOutOfBounds();
}

int32_t TParsedTokenListBuilder::Add(TBaseParsedToken* token) {
  TTokenPtr<> owned(token);  // released here when the array cannot grow
  tokens_.push_back(owned.get());
  static_cast<void>(owned.release());  // the builder's now
  return Count() - 1;
}

void TParsedTokenListBuilder::Insert(int32_t index, TBaseParsedToken* token) {
  // One more than the count is allowed, so an index equal to Count() appends.
  Check(index, Count() + 1);
  tokens_.insert(tokens_.begin() + index, token);
}

void TParsedTokenListBuilder::Delete(int32_t index) {
  Check(index, Count());
  TBaseParsedToken* t = tokens_[static_cast<size_t>(index)];
  tokens_.erase(tokens_.begin() + index);
  TBaseParsedToken::Release(t);
}

void TParsedTokenListBuilder::Clear() {
  for (TBaseParsedToken* t : tokens_) TBaseParsedToken::Release(t);
  tokens_.clear();
}

TBaseParsedToken* TParsedTokenListBuilder::GetToken(int32_t index) const {
  Check(index, Count());
  return tokens_[static_cast<size_t>(index)];
}

void TParsedTokenListBuilder::SetToken(int32_t index, TTokenPtr<> token) {
  Check(index, Count());
  // Holds the old token until the end of the method, when the slot already has the new one.
  TTokenPtr<> replaced(tokens_[static_cast<size_t>(index)]);
  tokens_[static_cast<size_t>(index)] = token.release();
}

std::unique_ptr<TParsedTokenList> TParsedTokenListBuilder::ToParsedTokenList() {
  // The pointers are copied, not moved, so the builder still owns them if making the list throws.
  auto list = std::make_unique<TParsedTokenList>(tokens_, true);
  tokens_.clear();  // the list's now
  return list;
}

TTokenListView TParsedTokenListBuilder::CopyToParsedTokenList() const {
  // The view is valid only while the builder keeps these tokens.
  return TTokenListView(std::make_unique<TParsedTokenList>(tokens_, true).release());
}

void TTokenListViewRelease::operator()(TParsedTokenList* view) const {
  const std::unique_ptr<TParsedTokenList> owned(view);
  // Emptied before owned is destroyed at the end of the scope, so the list's destructor finds
  // nothing to release.
  if (owned) owned->Clear();
}

}  // namespace workbook
