// What the workbook keeps for a calculation: the stack of calculation states, the list of formulas a
// checking recalculation could not calculate (each report once, in the order of its first
// occurrence), the chain of cells being calculated, and the error every calculation entry point
// raises while no calculation engine is built into the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_address.h"
#include "workbook/foundations/exceptions.h"

namespace workbook {

// The calculation engine's state object; the workbook only passes references to it around.
class TCalcState;

// A calculation state and its stack flags (one byte; 0 when empty). The default pair holds no state.
struct TCalcStateAndStack {
  TCalcState* State = nullptr;
  uint8_t Stack = 0;
  static TCalcStateAndStack Create(TCalcState* state, uint8_t stack) { return {state, stack}; }
};

// The stack of calculation states of one workbook. Capacity grows 0, 4, then doubles below 1000
// entries and adds 1000 from there on. Pop and Peek on an empty stack raise
// EArgumentOutOfRangeException "Index out of bounds"; Top answers the empty pair instead.
class TCalcStateStack {
 public:
  void Push(const TCalcStateAndStack& entry);
  TCalcStateAndStack Pop();
  TCalcStateAndStack Peek() const;
  TCalcStateAndStack Top() const { return items_.empty() ? TCalcStateAndStack{} : items_.back(); }
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  size_t Capacity() const { return items_.capacity(); }

 private:
  std::vector<TCalcStateAndStack> items_;
};

// A cell of some workbook: its file name (empty for the workbook itself) and address.
struct TCellAddressWithFileName {
  std::u16string FileName;
  TCellAddress Address;
  static TCellAddressWithFileName Create(std::u16string fileName, const TCellAddress& address) {
    return {std::move(fileName), address};
  }
  bool Equals(const TCellAddressWithFileName& o) const {
    return FileName == o.FileName && Address == o.Address;
  }
  bool operator==(const TCellAddressWithFileName& o) const { return Equals(o); }
};

// A stack that forgets its oldest entries once it holds its capacity (the chain of cells being
// calculated, kept to a bounded depth).
template <class T>
class TDropoutStack {
 public:
  explicit TDropoutStack(int32_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}
  void Push(T value) {
    if (static_cast<int32_t>(items_.size()) == capacity_) items_.erase(items_.begin());
    items_.push_back(std::move(value));
  }
  void Pop() {
    if (!items_.empty()) items_.pop_back();
  }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t Capacity() const { return capacity_; }
  // Oldest first.
  const std::vector<T>& Items() const { return items_; }

 private:
  int32_t capacity_;
  std::vector<T> items_;
};
using TCellTraceStack = TDropoutStack<TCellAddressWithFileName>;

// 0 an unsupported token, 1 an unknown function, 2 an unsupported aggregate operation, 3 names nested
// too deep (with the chain of cells), 4 a name or function the name evaluation cannot find.
enum class TUnsupportedFormulaErrorType : int32_t {
  UnsupportedToken = 0,
  UnsupportedFunction = 1,
  UnsupportedAggregate = 2,
  NamesTooDeep = 3,
  NameNotFound = 4
};

class TUnsupportedFormula {
 public:
  TUnsupportedFormula(TUnsupportedFormulaErrorType errorType, const TCellAddress& cell,
                      std::u16string functionName, std::u16string fileName,
                      std::shared_ptr<const std::vector<TCellAddressWithFileName>> chain)
      : ErrorType(errorType),
        Cell(cell),
        FunctionName(std::move(functionName)),
        FileName(std::move(fileName)),
        CallChain(std::move(chain)) {}
  // An absent chain equals an empty one.
  bool Equals(const TUnsupportedFormula& o) const;
  // The chain does not take part.
  size_t GetHashCode() const;

  TUnsupportedFormulaErrorType ErrorType;
  TCellAddress Cell;
  std::u16string FunctionName;
  std::u16string FileName;
  std::shared_ptr<const std::vector<TCellAddressWithFileName>> CallChain;
};

class TUnsupportedFormulaList {
 public:
  TUnsupportedFormulaList() { items_.reserve(4); }
  // Takes the formula over; one equal to a formula already listed is dropped.
  void Add(std::unique_ptr<TUnsupportedFormula> formula);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // "Index out of bounds" outside the list.
  const TUnsupportedFormula& Item(int32_t index) const;
  TCellAddress CurrentCell;

 private:
  struct THash {
    size_t operator()(const TUnsupportedFormula* f) const { return f->GetHashCode(); }
  };
  struct TEqual {
    bool operator()(const TUnsupportedFormula* a, const TUnsupportedFormula* b) const {
      return a->Equals(*b);
    }
  };
  std::vector<std::unique_ptr<TUnsupportedFormula>> items_;
  std::unordered_map<const TUnsupportedFormula*, int32_t, THash, TEqual> index_;
};

// Raised by every entry point that would hand work to the calculation engine: the program has none.
// It is no engine error code of the message tables, so callers tell it apart by its type.
class ECalculationNotAvailable : public EVadiDazException {
 public:
  ECalculationNotAvailable();
};
inline constexpr const char16_t* CalculationNotAvailableText = u"Formula calculation is not available.";

}  // namespace workbook
