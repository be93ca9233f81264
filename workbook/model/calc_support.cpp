/*
 * Implements the stack of calculation states and the list of formulas that could not be
 * calculated. The list owns its formulas and finds repeats through a hash index built on their
 * contents, so a listed formula must not change.
 */
#include "workbook/model/calc_support.h"

#include <functional>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

void TCalcStateStack::Push(const TCalcStateAndStack& entry) {
  if (items_.size() == items_.capacity()) {
    const size_t n = items_.capacity();
    // Growing by hand fixes the steps: 4, 8, and so on to 512, 1024, then 2024.
    items_.reserve(n == 0 ? 4 : n < 1000 ? n * 2 : n + 1000);
  }
  items_.push_back(entry);
}

TCalcStateAndStack TCalcStateStack::Pop() {
  // Peek raises on an empty stack before pop_back could run on it.
  const TCalcStateAndStack top = Peek();
  items_.pop_back();
  return top;
}

TCalcStateAndStack TCalcStateStack::Peek() const {
  if (items_.empty()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_.back();
}

bool TUnsupportedFormula::Equals(const TUnsupportedFormula& o) const {
  if (ErrorType != o.ErrorType || !(Cell == o.Cell) || FunctionName != o.FunctionName ||
      FileName != o.FileName)
    return false;
  const size_t a = CallChain ? CallChain->size() : 0, b = o.CallChain ? o.CallChain->size() : 0;
  if (a != b) return false;
  for (size_t i = 0; i < a; ++i)
    if (!((*CallChain)[i] == (*o.CallChain)[i])) return false;
  return true;
}

size_t TUnsupportedFormula::GetHashCode() const {
  size_t h = static_cast<size_t>(ErrorType);
  auto mix = [&h](size_t v) { h = h * 31 + v; };
  // Formulas that differ just in their chain share a hash, and Equals then separates them.
  mix(Cell.GetHashCode());
  mix(std::hash<std::u16string>()(FunctionName));
  mix(std::hash<std::u16string>()(FileName));
  return h;
}

void TUnsupportedFormulaList::Add(std::unique_ptr<TUnsupportedFormula> formula) {
  if (formula == nullptr || index_.count(formula.get()) != 0) return;
  // The key points at the formula itself, which stays put when items_ grows; Count() is still its
  // future index here.
  index_.emplace(formula.get(), Count());
  items_.push_back(std::move(formula));
}

const TUnsupportedFormula& TUnsupportedFormulaList::Item(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

ECalculationNotAvailable::ECalculationNotAvailable() : EVadiDazException(CalculationNotAvailableText) {}

}  // namespace workbook
