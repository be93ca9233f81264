/*
 * Bounds-checked editing of an owning token vector: an index passes Check before any access, and a
 * token replaced or deleted is destroyed at once.
 */
#include "workbook/formulas/public_tokens.h"

#include "workbook/foundations/platform_errors.h"

namespace workbook {

// The limit is inclusive. Insert passes Count(), so it may append; the other callers pass Count()
// - 1, which is -1 for an empty list and rejects every index.
void TTokenList::Check(int32_t index, int32_t limit) const {
  if (index < 0 || index > limit) throw EArgumentOutOfRangeException("Index out of bounds");
}

int32_t TTokenList::Add(std::unique_ptr<TToken> token) {
  tokens_.push_back(std::move(token));
  return Count() - 1;
}

void TTokenList::Insert(int32_t index, std::unique_ptr<TToken> token) {
  Check(index, Count());
  tokens_.insert(tokens_.begin() + index, std::move(token));
}

void TTokenList::Delete(int32_t index) {
  Check(index, Count() - 1);
  tokens_.erase(tokens_.begin() + index);
}

TToken& TTokenList::GetToken(int32_t index) const {
  Check(index, Count() - 1);
  return *tokens_[static_cast<size_t>(index)];
}

void TTokenList::SetToken(int32_t index, std::unique_ptr<TToken> token) {
  Check(index, Count() - 1);
  tokens_[static_cast<size_t>(index)] = std::move(token);
}

ITokenList CreateTokenList(int32_t capacity) {
  auto list = std::make_shared<TTokenList>();
  (void)capacity;
  return list;
}

}  // namespace workbook
