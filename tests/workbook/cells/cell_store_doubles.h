// Test doubles of what the cell store reaches through its interfaces: workbook globals, column
// formats, sheet defaults and formula records.
#pragma once

#include <vector>

#include "workbook/cells/cell_list.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/cells/sst.h"

namespace workbook::testing_doubles {

// Globals with a real string table and settable fonts and sheet count. There is no workbook behind
// them, so code under test gets null from GetWorkbook.
class FakeGlobals : public IWorkbookGlobals {
 public:
  TSST sst;
  IWorkbookFonts* fonts = nullptr;
  int32_t sheets = 0;
  TSST& GetSST() override { return sst; }
  IWorkbookFonts* GetFonts() const override { return fonts; }
  TExcelFile* GetWorkbook() const override { return nullptr; }
  bool GetDates1904() const override { return false; }
  int32_t GetSheetCount() const override { return sheets; }
};

class FakeColumns : public IColumnFormats {
 public:
  // The last column lies before the first one, so no column has a format until a test sets the
  // bounds.
  int32_t first = 0, last = -1, xf = 0;
  bool GetColXF(int32_t col, int32_t& out) const override {
    // The output is left untouched when the column has no format.
    if (col < first || col > last) return false;
    out = xf;
    return true;
  }
};

// Reports a default row height without exception; a test of a sheet lacking one passes a null
// pointer to the store instead.
class FakeDefaults : public ISheetDefaults {
 public:
  int32_t options = 0, height = 255;
  bool GetDefaultRowHeight(int32_t& o, int32_t& h) const override {
    o = options;
    h = height;
    return true;
  }
};

// A formula cell with a cached result; the attached records are stand-in addresses.
class FakeFormula : public TFormulaCellRecord {
 public:
  TSingleFormulaValue result;
  TArrayRecord* array = nullptr;
  TTableRecord* table = nullptr;
  // The copy starts fresh, without the cached result or the attached records.
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<FakeFormula>(); }
  void GetCellValue(TCellValue& v, const ICellList*, const TFormulaTextSettings*) const override {
    // The formula text is empty, so tests can tell a formula value from its result but cannot
    // compare its text.
    v = TCellValue::FromFormula(TFormula::Create(u"", result, TFormulaSpan::CreateSingleCell()));
  }
  const TSingleFormulaValue& CachedResult() const override { return result; }
  // Keeps the result where CachedResult reads it, which lets tests see what the store wrote.
  void SetCachedResult(const TSingleFormulaValue& r) override { result = r; }
  TParsedTokenList* Tokens() const override { return nullptr; }
  TArrayRecord* ArrayRecord() const override { return array; }
  TTableRecord* TableRecord() const override { return table; }
  TParsedTokenList* ArrayTokens() const override { return nullptr; }
};

}  // namespace workbook::testing_doubles
