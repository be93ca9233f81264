// What the formula model asks of a workbook: sheets, defined names, the EXTERNSHEET table, tables
// and the workbook's function cache. The workbook model implements it; tests use a small double.
// Sheet indexes are 1-based.
#pragma once

#include <cstdint>
#include <string>

namespace workbook {

class TFunctionCache;

class IFormulaWorkbook {
 public:
  virtual ~IFormulaWorkbook() = default;

  virtual TFunctionCache& GetFunctionCache() = 0;

  // Sheets.
  virtual int32_t SheetCount() const = 0;
  // Core error 5 for an index outside 1..SheetCount.
  virtual std::u16string GetSheetName(int32_t sheet) const = 0;
  // -1 when missing and raise is false; core error 9 when missing and raise is true.
  virtual int32_t GetSheetIndex(const std::u16string& name, bool raise) const = 0;

  // The EXTERNSHEET entry: whether it points outside the workbook, the external file name and the
  // names of its first and last sheet.
  virtual void GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                                  std::u16string& firstSheet, std::u16string& lastSheet) = 0;
  // The linked workbook of that file name; nothing links workbooks here, and a file named by a
  // formula is never opened.
  virtual IFormulaWorkbook* GetLinkedWorkbook(const std::u16string& /*fileName*/) { return nullptr; }
  // Notes a formula the engine cannot compute (kind 4: external file without a linked workbook).
  virtual void AddUnsupportedFormula(int32_t /*kind*/, const std::u16string& /*text*/) {}

  // Defined names: whether the 1-based name is a macro function (NAME option bits 0x2 and 0x8).
  virtual bool NameIsFunction(int32_t /*nameIndex*/, bool& notFound) {
    notFound = true;
    return false;
  }
  // The same for an external name reached through an EXTERNSHEET entry.
  virtual bool ExternNameIsFunction(int32_t /*externSheet*/, int32_t /*nameIndex*/, bool& notFound) {
    notFound = true;
    return false;
  }
};

}  // namespace workbook
