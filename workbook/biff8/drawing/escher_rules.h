// The solver container of a drawing and its rule records: connector rules (a connector between two
// shapes), arc and callout rules (a shape's own geometry) and align rules. The container hands out rule
// ids; the rules find the shapes they name once the drawing is read (or, for connectors read from an
// xlsx drawing, once every shape of the sheet exists), lose a shape when it is deleted, and follow
// their shapes when these are copied. Align rules are kept as data.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TEscherSolverContainerRecord;

// A stamp of its own for a copy made outside a workbook's copy operations, so that what its shapes
// remember is never taken for the copies of another one; its count is negative, below any
// workbook's.
TCopyStamp UnsharedCopyStamp();

// The shapes one copy operation made, under the operation's copy stamp: each source shape atom
// remembers its copy (TEscherRecord::RememberCopy) for as long as the stamp holds.
class TShapeCopies {
 public:
  // Every operation brings its own stamp: two operations under one stamp would share their copies.
  explicit TShapeCopies(const TCopyStamp& stamp) : stamp_(stamp) {}
  void Add(const TEscherSpRecord* source, TEscherSpRecord* copy);
  // Nil when the shape was not copied in this operation.
  TEscherSpRecord* CopyOf(const TEscherSpRecord* source) const;
  bool Empty() const { return empty_; }
  // The copies another part of the same operation made.
  void AddAll(const TShapeCopies& other) { empty_ = empty_ && other.empty_; }
  const TCopyStamp& Stamp() const { return stamp_; }
  // The copies are those of a whole drawing (a sheet's copy): the rules that name no shape go along.
  bool WholeDrawing = false;

 private:
  TCopyStamp stamp_;
  bool empty_ = true;
};

class TRuleRecord : public TEscherDataRecord {
 public:
  using TEscherDataRecord::TEscherDataRecord;
  // The shape is going away: every reference to it (and its stored id) is cleared. True when the
  // rule lost the shape it belongs to and must go.
  virtual bool ShapeDeleted(const TEscherSpRecord* shape) = 0;
  // After a drawing is read: the container notes the rule's id, the stored shape ids become
  // references through the drawing's shape cache (nil for an id no shape has).
  virtual void FixShapeReferences() = 0;
  // After an xlsx sheet's drawings are read: shapes named by their DrawingML ids are found.
  virtual void FixXlsxShapeReferences(const TXlsxIdToShapeDictionary&) {}
  // When the shape the rule belongs to was copied, a copy of the rule (its references on the copies,
  // a new id) is appended to the destination container.
  virtual void CopyForCopiedShapes(const TShapeCopies& copies, TEscherSolverContainerRecord& destination) = 0;

  uint32_t GetRuleId() const { return Field(0); }
  void SetRuleId(uint32_t id) { SetField(0, id); }

 protected:
  uint32_t Field(int64_t offset) const { return DataUInt32(offset); }
  void SetField(int64_t offset, uint32_t value) { SetDataUInt32(offset, value); }
  TEscherSolverContainerRecord* Solver() const;
  // The shape atom of the drawing with the id; nil for 0 or an id no shape has.
  TEscherSpRecord* FindShape(uint32_t shapeId) const;
  // A copy of the data into the destination container (appended) with a new rule id.
  TRuleRecord* AppendCopy(TEscherSolverContainerRecord& destination) const;
};

// 0xF012: rule id, start shape, end shape, connector shape, connection sites of start and end.
class TEscherConnectorRuleRecord : public TRuleRecord {
 public:
  static constexpr int32_t RecordType = EscherId::ConnectorRule;
  using TRuleRecord::TRuleRecord;
  // A rule made for a connector: a new id from the solver (the parent), the start and end shapes
  // (DrawingML ids waiting for FixXlsxShapeReferences when idsAreDrawingMl), the connector shape and
  // the sites; values of 0 and below are left 0.
  static std::unique_ptr<TEscherConnectorRuleRecord> CreateForShapes(int64_t startId, int64_t endId,
                                                                     int64_t connectorId, int64_t startSite,
                                                                     int64_t endSite, bool idsAreDrawingMl,
                                                                     TEscherDwgGroupCache* groupCache,
                                                                     TEscherDwgCache* dwgCache,
                                                                     TEscherSolverContainerRecord* parent);

  bool ShapeDeleted(const TEscherSpRecord* shape) override;
  void FixShapeReferences() override;
  void FixXlsxShapeReferences(const TXlsxIdToShapeDictionary& ids) override;
  void CopyForCopiedShapes(const TShapeCopies& copies, TEscherSolverContainerRecord& destination) override;

  // 0 start, 1 end, 2 the connector.
  uint32_t GetShapeId(int32_t index) const { return Field(4 + 4 * index); }
  void SetShapeId(int32_t index, uint32_t id) { SetField(4 + 4 * index, id); }
  uint32_t GetStartSite() const { return Field(16); }
  void SetStartSite(uint32_t site) { SetField(16, site); }
  uint32_t GetEndSite() const { return Field(20); }
  void SetEndSite(uint32_t site) { SetField(20, site); }
  TEscherSpRecord* StartShape() const { return Shapes[0]; }
  TEscherSpRecord* EndShape() const { return Shapes[1]; }
  TEscherSpRecord* ConnectorShape() const { return Shapes[2]; }

  TEscherSpRecord* Shapes[3] = {nullptr, nullptr, nullptr};
  int64_t PendingStartId = 0;
  int64_t PendingEndId = 0;
};

// 0xF014 (arc) and 0xF017 (callout): rule id and the shape.
class TEscherShapeRuleRecord : public TRuleRecord {
 public:
  using TRuleRecord::TRuleRecord;
  bool ShapeDeleted(const TEscherSpRecord* shape) override;
  void FixShapeReferences() override;
  void CopyForCopiedShapes(const TShapeCopies& copies, TEscherSolverContainerRecord& destination) override;
  uint32_t GetShapeId() const { return Field(4); }
  void SetShapeId(uint32_t id) { SetField(4, id); }

  TEscherSpRecord* Shape = nullptr;
};

class TEscherArcRuleRecord : public TEscherShapeRuleRecord {
 public:
  static constexpr int32_t RecordType = EscherId::ArcRule;
  using TEscherShapeRuleRecord::TEscherShapeRuleRecord;
};

class TEscherCallOutRuleRecord : public TEscherShapeRuleRecord {
 public:
  static constexpr int32_t RecordType = EscherId::CalloutRule;
  using TEscherShapeRuleRecord::TEscherShapeRuleRecord;
};

// 0xF013: kept as read. It names no shape here (a drawing holding one still loads); a copy of the
// whole drawing takes it along with a rule id of its own.
class TEscherAlignRuleRecord : public TRuleRecord {
 public:
  static constexpr int32_t RecordType = EscherId::AlignRule;
  using TRuleRecord::TRuleRecord;
  bool ShapeDeleted(const TEscherSpRecord*) override { return false; }
  void FixShapeReferences() override {}
  void CopyForCopiedShapes(const TShapeCopies& copies, TEscherSolverContainerRecord& destination) override;
};

// The one solver container of a drawing (0xF005).
class TEscherSolverContainerRecord : public TEscherContainerRecord {
 public:
  static constexpr int32_t RecordType = EscherId::SolverContainer;
  // A second one in the drawing is xls error 24.
  TEscherSolverContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                               TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSolverContainerRecord() override;
  // The drawing's solver container, made after the patriarch's group when the drawing has none; nil
  // for a drawing without a patriarch.
  static TEscherSolverContainerRecord* Ensure(TEscherDwgCache* dwgCache, TEscherDwgGroupCache* groupCache);

  // Ids step by 2 from the highest one in use.
  int64_t NextRuleId();
  void NoteRuleId(int64_t id) { LastRuleId = std::max(LastRuleId, id); }
  // Every rule is told, from the last to the first; those that answer true are removed.
  void ShapeDeleted(const TEscherSpRecord* shape);
  void FixupAfterLoad();
  void ResolveXlsxIds(const TXlsxIdToShapeDictionary& ids);
  // Copies of the rules whose shapes were copied, appended to the destination.
  void ArrangeCopy(const TShapeCopies& copies, TEscherSolverContainerRecord& destination);
  // The connector rule whose connector shape has the id; nil for a negative id or none.
  TEscherConnectorRuleRecord* FindConnectorRule(int64_t shapeId) const;

  int64_t LastRuleId = 0;
};

}  // namespace workbook
