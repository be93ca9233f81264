/*
 * Value queries wrap the cached result in an empty formula text and a single-cell span, while the
 * record owns its ARRAY and TABLE records by raw pointer.
 */
#include "workbook/formulas/formula_record.h"

namespace workbook {

TFormulaRecord::~TFormulaRecord() {
  delete array_;
  delete table_;
}

void TFormulaRecord::GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const {
  value = TCellValue::FromFormula(TFormula::Create(u"", result_, TFormulaSpan::CreateSingleCell()));
}

void TFormulaRecord::AttachArrayRecord(TArrayRecord* record) {
  // Attaching the record already held must not free it.
  if (record == array_) return;
  delete array_;
  array_ = record;
}

void TFormulaRecord::AttachTableRecord(TTableRecord* record) {
  if (record == table_) return;
  delete table_;
  table_ = record;
}

}  // namespace workbook
