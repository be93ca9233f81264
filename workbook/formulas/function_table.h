// The built-in function table: one descriptor per worksheet and macro-sheet function (found by name
// and by id), per command-equivalent function (id 0x8000 + command number, found by id only), and
// placeholders made on demand for ids a file uses that the table lacks. The table is generated from
// function_list.txt by function_table.py; it is built once and read without locks afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

class TCellFunctionData {
 public:
  TCellFunctionData(int32_t id, std::u16string name, int32_t minArgCount, int32_t maxArgCount,
                    bool isVolatile, int32_t returnClass, std::u16string paramClasses,
                    bool keepsArrayArgs = false, bool futureInXls = false, bool futureInXlsx = false,
                    bool futureXlws = false, bool hasCalculation = true);

  int32_t Id;
  std::u16string Name;
  int32_t MinArgCount;
  int32_t MaxArgCount;
  bool IsVolatile;
  int32_t ReturnClass;
  std::u16string ParamClasses;
  bool KeepsArrayArgs;
  bool FutureInXls;
  bool FutureInXlsx;
  bool FutureXlws;
  // False for the functions whose calls become unsupported-function tokens.
  bool HasCalculation;

  // Operand class of the argument at a 0-based position.
  int32_t GetParamClass(int32_t argIndex) const;
  int32_t GetMaxArgCount() const { return MaxArgCount; }
  // "_xlfn._xlws." or "_xlfn." + Name for the functions newer than the binary format, else empty.
  std::u16string GetPrefixedName() const;
};

class TXlsFunction {
 public:
  // Exact, case-sensitive; callers strip "_xlfn." / "_xlws." and upper-case first.
  static const TCellFunctionData* FindByName(std::u16string_view name);
  static const TCellFunctionData* TryFindById(int32_t id, bool& found);
  // TCoreError::ParameterOutOfRange ("Function id", id, 0, 767) for an id without a descriptor.
  static const TCellFunctionData* FindById(int32_t id);
  // The placeholder "Unknown<id>" of an id the table lacks; one per id for the process.
  static const TCellFunctionData* GetPlaceholderFunction(int32_t id);
  // Number of descriptors found by name, and of command descriptors.
  static int32_t NameCount();
  static int32_t CommandCount();
};

}  // namespace workbook
