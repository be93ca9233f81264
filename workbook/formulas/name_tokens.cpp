/*
 * Asks the workbook whether a name is a macro function, and compares name tokens by type, id and
 * position.
 */
#include "workbook/formulas/name_tokens.h"

#include <typeinfo>

#include "workbook/formulas/formula_workbook.h"

namespace workbook {

bool TNameToken::IsMacroFunction(IFormulaWorkbook* workbook) const {
  if (workbook == nullptr) return false;
  bool notFound = false;
  const bool isFunction = workbook->NameIsFunction(NameIndex, notFound);
  // An index the workbook cannot find counts as no macro function, whatever the call returned.
  return !notFound && isFunction;
}

bool TNameToken::SameToken(const TBaseParsedToken* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TNameToken*>(other);
  return o->NameIndex == NameIndex && o->Id == Id;
}

bool TNameXToken::IsMacroFunction(IFormulaWorkbook* workbook) const {
  if (workbook == nullptr) return false;
  bool notFound = false;
  const bool isFunction = workbook->ExternNameIsFunction(ExternSheet, NameIndex, notFound);
  return !notFound && isFunction;
}

bool TNameXToken::SameToken(const TBaseParsedToken* other) const {
  // The base call must come first: its typeid test shows that other is a TNameXToken too, which
  // the cast relies on.
  return TNameToken::SameToken(other) && static_cast<const TNameXToken*>(other)->ExternSheet == ExternSheet;
}

}  // namespace workbook
