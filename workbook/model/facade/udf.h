// Functions that formulas call and the engine's function table does not hold: the base every such
// function derives from (with the routines that turn its arguments into numbers, dates, texts,
// ranges and arrays), the registry that finds a function by either of its two names, and the two
// process-wide registries (the built-in add-ins, empty in this program, and the global list shared by
// every workbook, guarded by one lock).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "workbook/cells/calc_value.h"
#include "workbook/cells/cell_range.h"
#include "workbook/foundations/core_types.h"
#include "workbook/foundations/messages.h"

namespace workbook {

class TXlsFile;

// Where a registered function belongs (the registering program's own value, answered back).
using TUserDefinedFunctionLocation = int32_t;
// 0 the process-wide global list, 1 the workbook's own list.
enum class TUserDefinedFunctionScope : int32_t { Global = 0, Local = 1 };

// The call of a function: the workbook whose formula calls it and the cell (1-based) being calculated.
class TUdfEventArgs : public TVadiDazObject {
 public:
  TUdfEventArgs(TXlsFile* xls, int32_t sheet, int32_t row, int32_t col)
      : Xls(xls), Sheet(sheet), Row(row), Col(col) {}
  TXlsFile* Xls;
  int32_t Sheet, Row, Col;
};

// Takes the numbers ForEachNumber finds; false stops the walk.
class IUserDefinedFunctionAggregator {
 public:
  virtual ~IUserDefinedFunctionAggregator() = default;
  virtual bool AddValue(double value) = 0;
};

// Error codes of formula results the argument routines answer.
namespace udf_error {
constexpr int32_t Value = ErrorCode::Value;  // #VALUE!
constexpr int32_t NA = ErrorCode::NA;        // #N/A: no error
constexpr int32_t Name = ErrorCode::Name;    // #NAME?
}  // namespace udf_error

class TUserDefinedFunction : public TVadiDazObject {
 public:
  explicit TUserDefinedFunction(std::u16string name) : Name(name), InternalName(std::move(name)) {}
  TUserDefinedFunction(std::u16string name, std::u16string internalName)
      : Name(std::move(name)), InternalName(std::move(internalName)) {}

  // Stores the function's result.
  virtual void Evaluate(TFormulaValue& result, const TUdfEventArgs& args,
                        const std::vector<TFormulaValue>& arguments) = 0;

  const std::u16string Name;
  const std::u16string InternalName;

  // The argument routines never raise for bad values: they answer false with the error code the
  // function returns (15, or the error an argument carries); success answers 42.
  // expected -1 takes any count.
  static bool CheckParameters(const std::vector<TFormulaValue>& arguments, int32_t expected, int32_t& error);
  // A reference to one cell becomes the cell's value (a formula's cached result), a reference to
  // several cells error 15; anything else stays.
  static TFormulaValue ResolveReference(const TXlsFile* xls, const TFormulaValue& value);
  static bool TryGetDouble(const TXlsFile* xls, const TFormulaValue& value, double& number, int32_t& error);
  // With floor the number is rounded down (an integer less a tiny tolerance counts as that integer).
  static bool TryGetDate(const TXlsFile* xls, const TFormulaValue& value, bool floor, double& date,
                         int32_t& error);
  static bool TryGetString(const TXlsFile* xls, const TFormulaValue& value, std::u16string& text,
                           int32_t& error);
  static bool TryGetCellRange(const TFormulaValue& value, TXls3DRange& range, int32_t& error);
  static bool TryGetArray(const TXlsFile* xls, const TFormulaValue& value, TFormulaValueArray2& array,
                          int32_t& error);
  // Feeds every number of the arguments first .. end - 1 (end -1: all) to the aggregator: the cells of
  // references (an empty cell as 0), the elements of arrays, and single values.
  static bool ForEachNumber(const TXlsFile* xls, const std::vector<TFormulaValue>& arguments, int32_t first,
                            int32_t end, IUserDefinedFunctionAggregator& aggregator, int32_t& error);
};

// A registered function and its location; owns the function.
class TUserDefinedFunctionContainer : public TVadiDazObject {
 public:
  TUserDefinedFunctionContainer(TUserDefinedFunctionLocation location,
                                std::unique_ptr<TUserDefinedFunction> function)
      : Location(location), Function(std::move(function)) {}
  TUserDefinedFunctionLocation Location;
  std::unique_ptr<TUserDefinedFunction> Function;
};
using TUdfContainerRef = std::shared_ptr<TUserDefinedFunctionContainer>;

// Functions under their internal names (every one) and under their names (only those whose two names
// differ); keys compare without regard to case. A found container stays alive while the caller holds
// it, even when it is removed meanwhile.
class TCustomFormulaList : public TVadiDazObject {
 public:
  // A key already present: EDuplicateKeyException ("Duplicated key in uDictionary"); nothing changes.
  void Add(TUdfContainerRef container);
  TUdfContainerRef FindByInternalName(const std::u16string& internalName) const;
  // Under its name a function whose names differ; under that one name a function whose names are equal.
  TUdfContainerRef FindByName(const std::u16string& name) const;
  void Clear();
  // True when found (both entries go).
  bool Remove(const std::u16string& internalName);
  int32_t Count() const { return static_cast<int32_t>(byInternalName_.size()); }

 private:
  struct TLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  std::map<std::u16string, TUdfContainerRef, TLess> byInternalName_;
  std::map<std::u16string, TUdfContainerRef, TLess> byName_;
};

// The process-wide registries. The add-in list is filled by a calculation engine at start-up (this
// program has none: it stays empty) and only read afterwards; the global list is read and changed only
// while GlobalFunctionLock() is held.
const TCustomFormulaList& BuiltInAddInFunctions();
TCustomFormulaList& GlobalFunctions();
std::mutex& GlobalFunctionLock();

}  // namespace workbook
