// What the formula model asks of a workbook: sheets, defined names, the EXTERNSHEET table, tables,
// options and the workbook's function cache. The workbook model implements it; tests use a small
// double. Sheet indexes are 1-based; name indexes are 0-based positions in the name list unless a
// line says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace workbook {

class TFunctionCache;

// A column of a table: its name and its id (1 or greater; -1 for a column not found).
struct TTableColumnDefinition {
  std::u16string Name;
  int32_t Id = -1;
};

class IFormulaWorkbook;

// A table (list object) as the formula model sees it.
class ITableDefinition {
 public:
  virtual ~ITableDefinition() = default;
  virtual int32_t ColumnCount() const = 0;
  // TCoreError::ParameterOutOfRange naming "columnPosition" outside 0..ColumnCount - 1.
  virtual TTableColumnDefinition ColumnAt(int32_t position) const = 0;
  // By id or by name (ignoring case); not found: empty name and id -1. With a workbook and a sheet,
  // a table that shows its header row names its columns by the header cells' current texts.
  virtual TTableColumnDefinition ColumnById(int32_t id, IFormulaWorkbook* workbook, int32_t sheet) const = 0;
  virtual TTableColumnDefinition ColumnByName(const std::u16string& name, IFormulaWorkbook* workbook,
                                              int32_t sheet) const = 0;
};

class IFormulaWorkbook {
 public:
  virtual ~IFormulaWorkbook() = default;

  virtual TFunctionCache& GetFunctionCache() = 0;

  // Options.
  virtual bool R1C1References() const { return false; }
  virtual bool AcceptUnknownIdentifiers() const { return false; }
  virtual bool TolerantLoading() const { return false; }
  virtual int32_t ErrorActions() const { return 0x10; }
  virtual bool VirtualMode() const { return false; }
  virtual std::u16string GetActiveFileName() const { return {}; }

  // Sheets.
  virtual int32_t SheetCount() const = 0;
  virtual int32_t GetActiveSheet() const { return 1; }
  // TCoreError::ParameterOutOfRange for an index outside 1..SheetCount.
  virtual std::u16string GetSheetName(int32_t sheet) const = 0;
  // -1 when missing and raise is false; TCoreError::SheetDoesNotExist when missing and raise is true.
  virtual int32_t GetSheetIndex(const std::u16string& name, bool raise) const = 0;
  // 3 for a macro sheet.
  virtual int32_t GetSheetType(int32_t /*sheet*/) const { return 0; }

  // The EXTERNSHEET entry: whether it points outside the workbook, the external file name and the
  // names of its first and last sheet.
  virtual void GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                                  std::u16string& firstSheet, std::u16string& lastSheet) = 0;
  // Appends the sheet prefix of an EXTERNSHEET entry as formula texts write it ("Sheet1!",
  // "'Sheet1:Sheet3'!", "'C:\dir\[Book.xls]Sheet1'!", "#REF!" for a deleted sheet;
  // TReferences::GetSheetRefText). In the file form another book goes by its number unless bookNames.
  virtual void GetSheetRefText(int32_t externSheet, bool fileForm, bool bookNames, std::u16string& out) = 0;
  // The EXTERNSHEET entry of the own workbook for a sheet (0xFFFF: no sheet), found or added.
  virtual int32_t AddLocalSheetReference(int32_t sheet) = 0;
  // The EXTERNSHEET index of a sheet or book text ("Sheet1", "Sheet1:Sheet3", "[1]Sheet1"), found or
  // added; TCoreError::SheetDoesNotExist for an unknown sheet, TCoreError::InvalidCell for a range where none
  // is allowed.
  virtual int32_t GetExternSheetIndexEx(const std::u16string& text, bool allowRanges, bool readingMode,
                                        bool externalFileNames, bool macroSheet, bool& isOwnWorkbook,
                                        int32_t& sheet) = 0;
  int32_t GetExternSheetIndex(const std::u16string& text, bool readingMode, bool externalFileNames,
                              bool macroSheet) {
    bool own = false;
    int32_t sheet = 0;
    return GetExternSheetIndexEx(text, true, readingMode, externalFileNames, macroSheet, own, sheet);
  }
  // The external name of the book an EXTERNSHEET entry refers to (1-based), appended when missing.
  virtual int32_t GetExternNameIndex(int32_t externSheet, const std::u16string& name) = 0;
  // Registers an add-in function name: its EXTERNSHEET index and 1-based external name index.
  virtual void ResolveExternName(const std::u16string& name, int32_t& externSheet, int32_t& nameIndex) = 0;
  // The linked workbook of that file name; nothing links workbooks here, and a file named by a
  // formula is never opened.
  virtual IFormulaWorkbook* GetLinkedWorkbook(const std::u16string& /*fileName*/) { return nullptr; }
  // Notes a formula the engine cannot compute (kind 4: external file without a linked workbook).
  virtual void AddUnsupportedFormula(int32_t /*kind*/, const std::u16string& /*text*/) {}
  // The name a user-defined function is registered under, found by the name it is stored with in the
  // file (ignoring case); false when no function of that internal name is registered.
  virtual bool FindUserDefinedFunctionName(const std::u16string& /*internalName*/,
                                           std::u16string& /*registeredName*/) const {
    return false;
  }

  // Defined names. FindName: the name with that text for a 1-based sheet, else (with the fallback)
  // the global one; -1 when missing.
  virtual int32_t FindName(const std::u16string& name, int32_t sheet, bool globalFallback) const = 0;
  // The first name of that text in any scope (ignoring case); appends a function name when missing.
  virtual int32_t FindNameIndex(const std::u16string& name, bool future) = 0;
  // The name of that text and scope (sheet 0: global), added with an empty formula when missing.
  virtual int32_t LookupNameIndex(const std::u16string& name, int32_t sheet, int32_t optionFlags) = 0;
  // Whether the 1-based name is a macro function (NAME option bits 0x2 and 0x8).
  virtual bool NameIsFunction(int32_t /*nameIndex*/, bool& notFound) {
    notFound = true;
    return false;
  }
  // The text of a name as a formula writes it: externSheet -1 for the workbook's own names (0-based
  // nameIndex), else the external or sheet-level name of that EXTERNSHEET entry; quoted where needed.
  virtual std::u16string GetNameText(int32_t /*externSheet*/, int32_t /*nameIndex*/) const { return {}; }
  // Appends the text GetNameText gives.
  virtual void AppendNameText(int32_t externSheet, int32_t nameIndex, std::u16string& out) const {
    out += GetNameText(externSheet, nameIndex);
  }
  // The same for an external name reached through an EXTERNSHEET entry.
  virtual bool ExternNameIsFunction(int32_t /*externSheet*/, int32_t /*nameIndex*/, bool& notFound) {
    notFound = true;
    return false;
  }
  // What a name token stands for (externSheet and the 0-based nameIndex as GetNameText takes them),
  // for a formula copied into another workbook: false for a name of another kind (a DDE or OLE link)
  // or one the workbook does not hold.
  struct TNameTarget {
    enum class TKind { Defined, AddIn, External };
    TKind Kind = TKind::Defined;
    std::u16string Name;       // as stored, without sheet or book
    int32_t Sheet = 0;         // Defined: the 1-based sheet of a sheet-level name, 0 for a workbook-level one
    bool Function = false;     // Defined: the name of a macro or add-in function
    std::u16string Book;       // External: the book as formulas write it ("C:\dir\[Book.xls]")
    std::u16string BookSheet;  // External: the sheet of a sheet-level name of that book, else empty
  };
  virtual bool GetNameTarget(int32_t /*externSheet*/, int32_t /*nameIndex*/, TNameTarget& /*target*/) const {
    return false;
  }

  // Tables.
  virtual bool HasTable(const std::u16string& name) const = 0;
  // The name of the table a binary formula refers to by its list index; empty when unknown.
  virtual std::u16string GetTableNameById(int32_t /*listIndex*/) const { return {}; }
  virtual ITableDefinition* GetTable(const std::u16string& name) = 0;
  // TCoreError::TableNotFound for a name the workbook has no table of.
  virtual int32_t GetTableSheet(const std::u16string& name) const = 0;
  // The table covering a cell (all 1-based), empty when none.
  virtual std::u16string GetTableNameAt(int32_t sheet, int32_t row, int32_t col) const = 0;
};

}  // namespace workbook
