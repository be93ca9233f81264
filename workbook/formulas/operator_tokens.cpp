/*
 * Maps operator ids to tokens that a formula list can hold. SharedOperatorToken asks
 * OperatorInstance for the single instance and otherwise makes a new TUnsupportedToken. Both come
 * back as a TTokenPtr, whose release asks IsShared and so frees only the second kind. The
 * instances are function-local statics, which C++ initializes exactly once even when several
 * threads race for the first use.
 */
#include "workbook/formulas/operator_tokens.h"

#include <typeinfo>

namespace workbook {

// Each instance lives for the whole process and is made on first use, before any list can hold it.
#define TESS_STATIC_INSTANCE(Class)             \
  Class* Class::Instance() {                    \
    static Class* const instance = new Class(); \
    return instance;                            \
  }

// NOLINTBEGIN(cppcoreguidelines-owning-memory): the instances are never freed
TESS_STATIC_INSTANCE(TAddToken)
TESS_STATIC_INSTANCE(TSubToken)
TESS_STATIC_INSTANCE(TMulToken)
TESS_STATIC_INSTANCE(TDivToken)
TESS_STATIC_INSTANCE(TPowerToken)
TESS_STATIC_INSTANCE(TNegToken)
TESS_STATIC_INSTANCE(TPercentToken)
TESS_STATIC_INSTANCE(TUPlusToken)
TESS_STATIC_INSTANCE(TConcatToken)
TESS_STATIC_INSTANCE(TLTToken)
TESS_STATIC_INSTANCE(TLEToken)
TESS_STATIC_INSTANCE(TEQToken)
TESS_STATIC_INSTANCE(TGEToken)
TESS_STATIC_INSTANCE(TGTToken)
TESS_STATIC_INSTANCE(TNEToken)
TESS_STATIC_INSTANCE(TMissingArgDataToken)
TESS_STATIC_INSTANCE(TISectToken)
TESS_STATIC_INSTANCE(TRangeToken)
TESS_STATIC_INSTANCE(TUnionToken)
TESS_STATIC_INSTANCE(TParenToken)
// NOLINTEND(cppcoreguidelines-owning-memory)

bool TUnsupportedToken::SameToken(const TBaseParsedToken* other) const {
  // The null test comes first because typeid on a dereferenced null pointer throws
  // std::bad_typeid. The exact class match is what makes the static_cast below valid.
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TUnsupportedToken*>(other);
  return o->ArgCount == ArgCount && o->Id == Id;
}

namespace {
// The single instance of an operator id; nil for an id without one.
TBaseParsedToken* OperatorInstance(int32_t id) {
  switch (id) {
    case ptg::Add:
      return TAddToken::Instance();
    case ptg::Sub:
      return TSubToken::Instance();
    case ptg::Mul:
      return TMulToken::Instance();
    case ptg::Div:
      return TDivToken::Instance();
    case ptg::Power:
      return TPowerToken::Instance();
    case ptg::Concat:
      return TConcatToken::Instance();
    case ptg::Lt:
      return TLTToken::Instance();
    case ptg::Le:
      return TLEToken::Instance();
    case ptg::Eq:
      return TEQToken::Instance();
    case ptg::Ge:
      return TGEToken::Instance();
    case ptg::Gt:
      return TGTToken::Instance();
    case ptg::Ne:
      return TNEToken::Instance();
    case ptg::Uplus:
      return TUPlusToken::Instance();
    case ptg::Uminus:
      return TNegToken::Instance();
    case ptg::Percent:
      return TPercentToken::Instance();
    default:
      return nullptr;
  }
}
}  // namespace

TTokenPtr<> SharedOperatorToken(int32_t id) {
  if (TBaseParsedToken* shared = OperatorInstance(id)) return SharedToken(shared);
  // Only the low byte is kept, so an id of 0x130 becomes 0x30. With the argument count fixed at 2,
  // the inherited Flush skips two operands for this token.
  return MakeToken<TUnsupportedToken>(2, id & 0xFF);
}

}  // namespace workbook
