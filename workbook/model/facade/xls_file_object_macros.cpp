// Object macros set through the interface, and the objects that lie inside a cell range.
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/styles/cf_rules.h"

namespace workbook {

// An object without an OBJ record is left alone, and an empty macro removes the link instead of
// being parsed.
void TXlsFile::SetObjectMacro(int32_t objectIndex, const std::u16string& objectPath,
                              const std::u16string& macro) {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (!obj) return;
  if (macro.empty()) {
    obj->SetLinkFormula(ObjFt::Macro, nullptr, false);
    return;
  }
  bool externSheets = false;
  const TRuleFormula parsed = ParseRuleFormula(&CheckOpen(), u"=" + macro, 0, 0, false, externSheets);
  std::vector<uint8_t> bytes;
  // Parsing and encoding must both succeed before the object is touched, so a bad macro raises
  // InvalidFormula and the old link stays.
  if (!parsed.Parsed || !EncodeBiff8Formula(*parsed.Parsed, bytes))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidFormula);
  const TObjFormula formula = TObjFormula::FromTokens(std::move(bytes));
  obj->SetLinkFormula(ObjFt::Macro, &formula, false);
}

void TXlsFile::GetObjectsInRange(const TXlsCellRange& range, std::vector<TIdAndShapeId>& objects) const {
  const int32_t count = GetObjectCount();
  std::vector<TIdAndShapeId> found;
  // The walk runs from the last object to the first and the hits are appended in reverse, so the
  // caller gets ascending indexes: found 5, 2 is added as 2, 5.
  for (int32_t i = count; i >= 1; --i) {
    const TClientAnchor a = GetObjectAnchor(i);
    if (!a.HasValue()) continue;
    // Both anchor corners must lie inside; an object that only overlaps the range is left out.
    if (a.Row1 >= range.Top && a.Col1 >= range.Left && a.Row2 <= range.Bottom && a.Col2 <= range.Right)
      found.push_back({i, GetObjectShapeId(i)});
  }
  objects.insert(objects.end(), found.rbegin(), found.rend());
}

}  // namespace workbook
