#include "workbook/biff8/drawing/escher_rules.h"

#include <algorithm>

#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

bool TRuleRecord::FixShapeReferences() {
  shapes_.clear();
  if (!DwgCache || !DwgCache->ShapeCache) return false;
  bool all = true;
  try {
    for (uint32_t id : ShapeIds()) {
      int32_t index = 0;
      if (id != 0 && DwgCache->ShapeCache->Find(id, index))
        shapes_.push_back(DwgCache->ShapeCache->Item(index));
      else
        all = false;
    }
  } catch (const EVadiDazXlsAdapterException&) {
    return false;  // a rule shorter than its fields
  }
  return all;
}

bool TRuleRecord::ShapeDeleted(uint32_t shapeId) const {
  try {
    const std::vector<uint32_t> ids = ShapeIds();
    return std::find(ids.begin(), ids.end(), shapeId) != ids.end();
  } catch (const EVadiDazXlsAdapterException&) {
    return false;
  }
}

std::vector<uint32_t> TConnectorRuleRecord::ShapeIds() const { return {Field(4), Field(8), Field(12)}; }

std::vector<uint32_t> TShapeRuleRecord::ShapeIds() const { return {Field(4)}; }

void TAlignRuleRecord::CheckCopy() const {
  RaiseXlsAdapterError(TXlsAdapterError::NotImplementedRecordKind, {u"Align Rule"});
}

void FixSolverRules(TEscherContainerRecord* solver) {
  if (!solver) return;
  for (int32_t i = 0; i < solver->ContainedRecords.GetCount(); ++i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(solver->ContainedRecords.GetItem(i)))
      rule->FixShapeReferences();
}

void RemoveRulesOfShape(TEscherContainerRecord* solver, uint32_t shapeId) {
  if (!solver) return;
  for (int32_t i = solver->ContainedRecords.GetCount(); i-- > 0;) {
    auto* rule = dynamic_cast<TRuleRecord*>(solver->ContainedRecords.GetItem(i));
    if (rule && rule->ShapeDeleted(shapeId)) solver->ContainedRecords.Delete(i);
  }
}

}  // namespace workbook
