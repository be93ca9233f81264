/*
 * Decides which names LAMBDA and LET parameters may have and which are in scope while a formula is
 * parsed, and compares and prints their tokens. AddParameter checks a name and stores it in the
 * innermost scope, where IsParameter then finds it. A scope must be pushed before names are added
 * and popped when its call ends.
 */
#include "workbook/formulas/lambda_tokens.h"

#include <typeinfo>

#include "workbook/cells/cell_address.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Names are compared with their case here, unlike in the parse stack.
bool TLambdaParamDefinitionToken::SameToken(const TBaseParsedToken* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TLambdaParamDefinitionToken*>(other);
  return o->Name == Name && o->IsOptional == IsOptional;
}

std::u16string TLambdaParamDefinitionToken::GetText(bool forFile, bool bracketOptional) const {
  // The file form ignores bracketOptional, as its prefix already marks an optional parameter.
  if (forFile) return (IsOptional ? u"_xlop." : u"_xlpm.") + Name;
  if (bracketOptional && IsOptional) return u"[" + Name + u"]";
  return Name;
}

// Comparing the exact class keeps a plain reference and a captured one of the same name apart.
bool TBaseLambdaParamReferenceToken::SameToken(const TBaseParsedToken* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  return static_cast<const TBaseLambdaParamReferenceToken*>(other)->Name == Name;
}

// The base test runs first and proves the class, which the cast relies on.
bool TLambdaParamRefCapturedToken::SameToken(const TBaseParsedToken* other) const {
  return TBaseLambdaParamReferenceToken::SameToken(other) &&
         static_cast<const TLambdaParamRefCapturedToken*>(other)->Value.Equals(Value);
}

TLambdaParamDefinitionToken* AsLambdaParamDefinitionTokenOrNil(TBaseParsedToken* token) {
  return dynamic_cast<TLambdaParamDefinitionToken*>(token);
}
TBaseLambdaParamReferenceToken* AsBaseLambdaParamReferenceTokenOrNil(TBaseParsedToken* token) {
  return dynamic_cast<TBaseLambdaParamReferenceToken*>(token);
}
TLambdaParamRefCapturedToken* AsLambdaParamRefCapturedTokenOrNil(TBaseParsedToken* token) {
  return dynamic_cast<TLambdaParamRefCapturedToken*>(token);
}
TLambdaParamReferenceToken* AsLambdaParamReferenceTokenOrNil(TBaseParsedToken* token) {
  return dynamic_cast<TLambdaParamReferenceToken*>(token);
}

// The question mark is let through first because the range 0x3A to 0x40 would refuse it. Letters,
// backslash and underscore pass, as does everything from 0x80 up; a dot does not.
bool IsLambdaNameChar(char16_t c) {
  if (c == u'?') return true;
  if (c < u'0') return false;
  if (c <= u'9') return true;
  if (c >= 0x3A && c <= 0x40) return false;
  if (c == u'[' || c == u']' || c == u'^' || c == 0x60) return false;
  if (c <= u'z') return true;
  if (c <= 0x7F) return false;
  return true;
}

// The cut at 'A' drops ASCII digits and '?'; CharIsDigit is there for digits above it.
bool IsLambdaNameStartChar(char16_t c) {
  if (c < u'A' || c == 0x061F || CharIsDigit(c)) return false;
  return IsLambdaNameChar(c);
}

bool IsValidLambdaParamName(const std::u16string& name, bool r1c1) {
  if (name.empty() || name.size() > 254) return false;
  if (!IsLambdaNameStartChar(name[0])) return false;
  for (size_t i = 1; i < name.size(); ++i)
    if (!IsLambdaNameChar(name[i])) return false;
  // A name that reads as a cell reference, such as A1, would be ambiguous in a formula.
  return !TCellAddress::IsReferenceTextEx(name, true, r1c1);
}

void TLambdaParameterParseStack::PopScope() {
  if (scopes_.empty()) RaiseBrokenInvariant();
  scopes_.pop_back();
}

void TLambdaParameterParseStack::AddParameter(const std::u16string& name, const std::u16string& formulaText,
                                              bool skipNameCheck, bool r1c1) {
  if (scopes_.empty()) RaiseBrokenInvariant();
  if (!skipNameCheck && !IsValidLambdaParamName(name, r1c1))
    RaiseCoreError(TCoreError::InvalidParameterName, {name, formulaText});
  // Only the innermost scope is searched, so a nested LAMBDA may reuse an outer name. This check
  // runs even with skipNameCheck.
  for (const std::u16string& n : scopes_.back())
    if (StrEqualsMode(n, name, 1)) RaiseCoreError(TCoreError::DuplicateParameter, {name, formulaText});
  scopes_.back().push_back(name);
}

// Looks through all open scopes, innermost first, so an inner formula sees outer parameters.
bool TLambdaParameterParseStack::IsParameter(const std::u16string& name) const {
  for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
    for (auto n = s->rbegin(); n != s->rend(); ++n)
      if (StrEqualsMode(*n, name, 1)) return true;
  return false;
}

}  // namespace workbook
