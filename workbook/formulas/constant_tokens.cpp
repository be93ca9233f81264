/*
 * Implements the equality tests of the constant tokens and the construction that needs more than
 * storing a value. Each SameToken first asks SameConstantClass for an exact class match and then
 * compares the value the tokens hold, so an integer token 2 and a number token 2 are not the same.
 */
#include "workbook/formulas/constant_tokens.h"

#include <typeinfo>

#include "workbook/foundations/messages.h"

namespace workbook {

namespace {
template <class T>
const T* SameConstantClass(const TBaseParsedToken* self, const TBaseParsedToken* other) {
  // Comparing typeid instead of using dynamic_cast means that a subclass does not match either. A
  // null other counts as different.
  if (other == nullptr || typeid(*other) != typeid(*self)) return nullptr;
  return static_cast<const T*>(other);
}
}  // namespace

TTokenPtr<TIntDataToken> TIntDataToken::CreateFromValue(const TFormulaValue& value) {
  // The constructor takes only an int32_t, so the token starts as 0 and then gets the value,
  // whatever its kind.
  auto token = MakeToken<TIntDataToken>(0);
  token->Value = value;
  return token;
}

bool TIntDataToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameConstantClass<TIntDataToken>(this, other);
  return o != nullptr && o->GetNumber() == GetNumber();
}

bool TNumDataToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameConstantClass<TNumDataToken>(this, other);
  return o != nullptr && o->Value == Value;
}

TStrDataToken::TStrDataToken(std::u16string text, const std::u16string& formulaText, bool checkLength)
    : Text(std::move(text)) {
  // Reads Text, not the parameter, which has been moved from. Exactly 255 characters still pass.
  if (checkLength && Text.size() > 255)
    RaiseCoreError(TCoreError::StringConstantTooLong, {Text, formulaText});
}

bool TStrDataToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameConstantClass<TStrDataToken>(this, other);
  return o != nullptr && o->Text == Text;
}

bool TBoolDataToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameConstantClass<TBoolDataToken>(this, other);
  return o != nullptr && o->Value == Value;
}

bool TErrDataToken::SameToken(const TBaseParsedToken* other) const {
  const auto* o = SameConstantClass<TErrDataToken>(this, other);
  return o != nullptr && o->ErrorCode == ErrorCode;
}

}  // namespace workbook
