/*
 * Compares formula tokens that carry jump positions, narrows a general token to one of those
 * types, and corrects the positions after a token is deleted. The narrowing helpers accept nil and
 * pass it on, which lets the deletion code try one type after another.
 */
#include "workbook/formulas/attribute_tokens.h"

#include <typeinfo>

namespace workbook {

namespace {
// Both tokens must have exactly the same dynamic class; a derived class does not match its base.
// That check is what makes the static_cast valid, provided T is the class of self or a base of it.
template <class T>
const T* SameClass(const TBaseParsedToken* self, const TBaseParsedToken* other) {
  if (other == nullptr || typeid(*other) != typeid(*self)) return nullptr;
  return static_cast<const T*>(other);
}
}  // namespace

bool TAttrGotoToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameClass<TAttrGotoToken>(this, other);
  return o != nullptr && o->Target == Target;
}

bool TAttrOptChooseToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameClass<TAttrOptChooseToken>(this, other);
  if (o == nullptr) return false;
  // Two tokens without a table are the same whatever their targets hold; targets count only when
  // both have one.
  if (!o->HasTable) return !HasTable;
  if (!HasTable) return false;
  return o->Targets == Targets;
}

TAttrVolatileToken* TAttrVolatileToken::Instance() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives for the process, never freed
  static TAttrVolatileToken* const instance = new TAttrVolatileToken();
  return instance;
}

bool TSimpleMemToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameClass<TSimpleMemToken>(this, other);
  return o != nullptr && o->Id == Id && o->SubExpressionEnd == SubExpressionEnd;
}

TAttrGotoToken* AsAttrGotoTokenOrNil(TBaseParsedToken* token) {
  return token != nullptr ? token->AsAttrGoto() : nullptr;
}
TAttrOptChooseToken* AsAttrOptChooseTokenOrNil(TBaseParsedToken* token) {
  return token != nullptr ? token->AsAttrOptChoose() : nullptr;
}
TSimpleMemToken* AsSimpleMemTokenOrNil(TBaseParsedToken* token) {
  return token != nullptr ? token->AsSimpleMem() : nullptr;
}

// Only positions beyond the limit move down by one: with limit 5, a target of 7 becomes 6 while 5
// stays. Nil and other tokens are left alone.
void AdjustTokenJumpsForDeletion(TBaseParsedToken* token, int32_t limit) {
  if (auto* g = AsAttrGotoTokenOrNil(token)) {
    if (g->Target > limit) --g->Target;
  } else if (auto* c = AsAttrOptChooseTokenOrNil(token)) {
    for (int32_t& t : c->Targets)
      if (t > limit) --t;
  } else if (auto* m = AsSimpleMemTokenOrNil(token)) {
    if (m->SubExpressionEnd > limit) --m->SubExpressionEnd;
  }
}

}  // namespace workbook
