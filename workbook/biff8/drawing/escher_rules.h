// The rule records of a drawing's solver container: connector rules (a connector between two shapes),
// arc and callout rules (a shape's own geometry) and align rules. Each finds the shapes it names once
// the drawing is read, and goes when one of them is deleted; align rules are kept as data.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"

namespace workbook {

class TRuleRecord : public TEscherDataRecord {
 public:
  using TEscherDataRecord::TEscherDataRecord;
  // The shape identifiers the rule names.
  virtual std::vector<uint32_t> ShapeIds() const { return {}; }
  // Finds the shape atoms of ShapeIds in the drawing's shape cache; true when every one is there.
  virtual bool FixShapeReferences();
  // True when the rule names the shape: it goes with it.
  virtual bool ShapeDeleted(uint32_t shapeId) const;
  // A rule that cannot be copied raises its error; the others do nothing.
  virtual void CheckCopy() const {}
  const std::vector<TEscherSpRecord*>& Shapes() const { return shapes_; }

 protected:
  uint32_t Field(int64_t offset) const { return DataUInt32(offset); }

 private:
  std::vector<TEscherSpRecord*> shapes_;
};

// 0xF012: rule id, shape A, shape B, connector C, connection sites of A and B.
class TConnectorRuleRecord : public TRuleRecord {
 public:
  using TRuleRecord::TRuleRecord;
  std::vector<uint32_t> ShapeIds() const override;
};

// 0xF014 (arc) and 0xF017 (callout): rule id and the shape.
class TShapeRuleRecord : public TRuleRecord {
 public:
  using TRuleRecord::TRuleRecord;
  std::vector<uint32_t> ShapeIds() const override;
};

// 0xF013: kept as read; it names no shape here, and copying it is error 26.
class TAlignRuleRecord : public TRuleRecord {
 public:
  using TRuleRecord::TRuleRecord;
  bool FixShapeReferences() override { return true; }
  bool ShapeDeleted(uint32_t) const override { return false; }
  void CheckCopy() const override;
};

// Resolves every rule of the solver container; a rule whose shapes are missing stays as data.
void FixSolverRules(TEscherContainerRecord* solver);
// Removes the rules that name the shape.
void RemoveRulesOfShape(TEscherContainerRecord* solver, uint32_t shapeId);

}  // namespace workbook
