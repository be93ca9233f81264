/*
 * Keeps a drawing's connector, arc, callout and align rules tied to shape atoms in two forms at
 * once: little-endian ids in the record bytes, and raw pointers the rules do not own. The solver
 * container drives the work, walking its children and calling the matching virtual on each rule.
 * Loading first turns ids into pointers and notes the rule ids in use; deletion and copying then
 * work from the pointers and write the ids back. So shapes must have their ids and be in the shape
 * cache before references are fixed, and copies must be registered in TShapeCopies before rules
 * are copied.
 */
#include "workbook/biff8/drawing/escher_rules.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// The first shape atom among the container's children.
TEscherSpRecord* FindSpRecord(TEscherContainerRecord* container) {
  if (!container) return nullptr;
  // Only direct children are looked at, so a shape nested in an inner container is not found.
  for (int32_t i = 0; i < container->ContainedRecords.GetCount(); ++i)
    if (auto* sp = dynamic_cast<TEscherSpRecord*>(container->ContainedRecords.GetItem(i))) return sp;
  return nullptr;
}

}  // namespace

// The counter runs downwards from -1: the first call yields -1, the next -2. Being atomic, it
// gives concurrent callers different stamps.
TCopyStamp UnsharedCopyStamp() {
  static std::atomic<int64_t> next{-1};
  return TCopyStamp{next.fetch_sub(1), 0};
}

void TShapeCopies::Add(const TEscherSpRecord* source, TEscherSpRecord* copy) {
  if (!source) return;
  // The copy is stored on the source atom itself, so this object holds no map; a later operation
  // that copies the same atom replaces what it remembers.
  source->RememberCopy(copy, stamp_);
  empty_ = false;
}

// The downcast relies on shape atoms remembering only shape atoms, which holds for everything that
// comes in through Add.
TEscherSpRecord* TShapeCopies::CopyOf(const TEscherSpRecord* source) const {
  return source ? static_cast<TEscherSpRecord*>(source->CopiedTo(stamp_)) : nullptr;
}

// ---- rules

TEscherSolverContainerRecord* TRuleRecord::Solver() const {
  return dynamic_cast<TEscherSolverContainerRecord*>(Parent);
}

TEscherSpRecord* TRuleRecord::FindShape(uint32_t shapeId) const {
  // Id 0 means "no shape" in a rule, so it is answered before the cache is searched. A group's own
  // drawing cache has no shape cache, hence the last test.
  if (shapeId == 0 || !DwgCache || !DwgCache->ShapeCache) return nullptr;
  int32_t index = 0;
  return DwgCache->ShapeCache->Find(shapeId, index) ? DwgCache->ShapeCache->Item(index) : nullptr;
}

// The copy still carries the source's shape ids when it is returned; callers whose rules name
// shapes must overwrite them. The destination owns the copy, and the returned pointer is only
// borrowed.
TRuleRecord* TRuleRecord::AppendCopy(TEscherSolverContainerRecord& destination) const {
  std::unique_ptr<TEscherRecord> made;
  const TEscherRecordHeader h = Header();
  switch (Id) {
    case TEscherConnectorRuleRecord::RecordType:
      made = std::make_unique<TEscherConnectorRuleRecord>(h, destination.DwgGroupCache, destination.DwgCache,
                                                          &destination);
      break;
    case TEscherArcRuleRecord::RecordType:
      made = std::make_unique<TEscherArcRuleRecord>(h, destination.DwgGroupCache, destination.DwgCache,
                                                    &destination);
      break;
    case TEscherAlignRuleRecord::RecordType:
      made = std::make_unique<TEscherAlignRuleRecord>(h, destination.DwgGroupCache, destination.DwgCache,
                                                      &destination);
      break;
    // Callout rules come through here, so a new kind of rule needs a case of its own or it would
    // be copied as a callout.
    default:
      made = std::make_unique<TEscherCallOutRuleRecord>(h, destination.DwgGroupCache, destination.DwgCache,
                                                        &destination);
      break;
  }
  auto* copy = static_cast<TRuleRecord*>(made.get());
  // The data has to be in place before the rule id is set, because the setter writes into these
  // bytes and raises when they are fewer than 4.
  copy->SetCompleteData(Data);
  const int64_t id = destination.NextRuleId();
  copy->SetRuleId(static_cast<uint32_t>(id));
  destination.ContainedRecords.Add(std::move(made));
  return copy;
}

// The caller owns the result: parent supplies the rule id but does not get the rule added to its
// list. The Shapes pointers stay nil until one of the Fix methods runs.
std::unique_ptr<TEscherConnectorRuleRecord> TEscherConnectorRuleRecord::CreateForShapes(
    int64_t startId, int64_t endId, int64_t connectorId, int64_t startSite, int64_t endSite,
    bool idsAreDrawingMl, TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
    TEscherSolverContainerRecord* parent) {
  auto rule = std::make_unique<TEscherConnectorRuleRecord>(TEscherRecordHeader::Create(1, RecordType, 24),
                                                           groupCache, dwgCache, parent);
  // 24 bytes hold six 4-byte fields: rule id at 0, three shape ids at 4, 8 and 12, two sites at 16
  // and 20. The zeros are what any skipped value keeps.
  rule->SetCompleteData(std::vector<uint8_t>(24, 0));
  if (parent) rule->SetRuleId(static_cast<uint32_t>(parent->NextRuleId()));
  const auto fits = [](int64_t v) { return v > 0 && v <= std::numeric_limits<uint32_t>::max(); };
  if (fits(startId)) {
    if (idsAreDrawingMl)
      rule->PendingStartId = startId;
    else
      rule->SetShapeId(0, static_cast<uint32_t>(startId));
  }
  if (fits(endId)) {
    if (idsAreDrawingMl)
      rule->PendingEndId = endId;
    else
      rule->SetShapeId(1, static_cast<uint32_t>(endId));
  }
  // The connector's id is stored directly even when the end ids are DrawingML ones, since
  // FixXlsxShapeReferences looks it up in the shape cache.
  if (fits(connectorId)) rule->SetShapeId(2, static_cast<uint32_t>(connectorId));
  if (fits(startSite)) rule->SetStartSite(static_cast<uint32_t>(startSite));
  if (fits(endSite)) rule->SetEndSite(static_cast<uint32_t>(endSite));
  return rule;
}

bool TEscherConnectorRuleRecord::ShapeDeleted(const TEscherSpRecord* shape) {
  // No early exit after a match: one shape may be both the start and the end of a connector.
  for (int32_t i = 0; i < 3; ++i) {
    if (Shapes[i] != shape) continue;
    Shapes[i] = nullptr;
    // Field i ends at byte 8 + 4 * i, so the connector's id (i = 2) needs 16 bytes; a shorter
    // record loses just the pointer.
    if (static_cast<int64_t>(Data.size()) >= 8 + 4 * i) SetShapeId(i, 0);
  }
  return Shapes[2] == nullptr;
}

void TEscherConnectorRuleRecord::FixShapeReferences() {
  if (Data.size() < 24) {
    // A rule shorter than its fields names no shape.
    Shapes[0] = Shapes[1] = Shapes[2] = nullptr;
    return;
  }
  // Noting the id keeps NextRuleId above it, so rules made later do not reuse it.
  if (TEscherSolverContainerRecord* solver = Solver()) solver->NoteRuleId(GetRuleId());
  for (int32_t i = 0; i < 3; ++i) Shapes[i] = FindShape(GetShapeId(i));
}

void TEscherConnectorRuleRecord::FixXlsxShapeReferences(const TXlsxIdToShapeDictionary& ids) {
  if (Data.size() < 24) return;
  if (TEscherSolverContainerRecord* solver = Solver()) solver->NoteRuleId(GetRuleId());
  // A pending id is used up by one call. With none pending, or one the dictionary lacks, the
  // pointer becomes nil while the stored id stays as it was.
  const auto resolve = [&](int64_t& pending, int32_t index) {
    TEscherContainerRecord* container = nullptr;
    if (pending > 0 && pending <= std::numeric_limits<int32_t>::max() &&
        ids.TryGetValue(static_cast<int32_t>(pending), container)) {
      if (TEscherSpRecord* sp = FindSpRecord(container)) {
        Shapes[index] = sp;
        // The DrawingML id is replaced by the atom's own id, which must therefore be assigned by
        // now.
        SetShapeId(index, sp->GetShapeId());
      }
    } else {
      Shapes[index] = nullptr;
    }
    pending = 0;
  };
  resolve(PendingStartId, 0);
  resolve(PendingEndId, 1);
  Shapes[2] = FindShape(GetShapeId(2));
}

void TEscherConnectorRuleRecord::CopyForCopiedShapes(const TShapeCopies& copies,
                                                     TEscherSolverContainerRecord& destination) {
  // The connector decides: if only an end shape was copied, the rule is not.
  TEscherSpRecord* connector = copies.CopyOf(Shapes[2]);
  if (!connector) return;
  auto* copy = static_cast<TEscherConnectorRuleRecord*>(AppendCopy(destination));
  for (int32_t i = 0; i < 3; ++i) {
    copy->Shapes[i] = copies.CopyOf(Shapes[i]);
    // An end left out of the copy becomes 0. Copying a connector with its start shape alone gives
    // a rule with a start, no end and the new connector.
    copy->SetShapeId(i, copy->Shapes[i] ? copy->Shapes[i]->GetShapeId() : 0);
  }
}

bool TEscherShapeRuleRecord::ShapeDeleted(const TEscherSpRecord* shape) {
  if (Shape == shape) {
    Shape = nullptr;
    if (Data.size() >= 8) SetShapeId(0);
  }
  // Also true when the reference was nil beforehand, whichever shape is being deleted.
  return Shape == nullptr;
}

void TEscherShapeRuleRecord::FixShapeReferences() {
  if (Data.size() < 8) {
    Shape = nullptr;
    return;
  }
  if (TEscherSolverContainerRecord* solver = Solver()) solver->NoteRuleId(GetRuleId());
  Shape = FindShape(GetShapeId());
}

void TEscherShapeRuleRecord::CopyForCopiedShapes(const TShapeCopies& copies,
                                                 TEscherSolverContainerRecord& destination) {
  TEscherSpRecord* shape = copies.CopyOf(Shape);
  if (!shape) return;
  auto* copy = static_cast<TEscherShapeRuleRecord*>(AppendCopy(destination));
  copy->Shape = shape;
  copy->SetShapeId(shape->GetShapeId());
}

void TEscherAlignRuleRecord::CopyForCopiedShapes(const TShapeCopies& copies,
                                                 TEscherSolverContainerRecord& destination) {
  // A rule too short for its id is left behind.
  if (copies.WholeDrawing && Data.size() >= 4) AppendCopy(destination);
}

// ---- the container

TEscherSolverContainerRecord::TEscherSolverContainerRecord(const TEscherRecordHeader& header,
                                                           TEscherDwgGroupCache* groupCache,
                                                           TEscherDwgCache* dwgCache,
                                                           TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, groupCache, dwgCache, parent) {
  if (DwgCache) {
    if (DwgCache->Solver) RaiseXlsAdapterError(TXlsAdapterError::EscherDuplicatedSolverContainer);
    DwgCache->Solver = this;
  }
}

TEscherSolverContainerRecord::~TEscherSolverContainerRecord() {
  // The cache is read here, so it must outlive the container.
  if (DwgCache && DwgCache->Solver == this) DwgCache->Solver = nullptr;
}

TEscherSolverContainerRecord* TEscherSolverContainerRecord::Ensure(TEscherDwgCache* dwgCache,
                                                                   TEscherDwgGroupCache* groupCache) {
  if (!dwgCache) return nullptr;
  if (dwgCache->Solver) return dwgCache->Solver;
  TEscherContainerRecord* patriarch = dwgCache->Patriarch;
  // The solver becomes a sibling of the patriarch, so the patriarch needs a parent to hold it.
  TEscherContainerRecord* root = patriarch ? patriarch->GetParent() : nullptr;
  if (!root) return nullptr;
  auto solver = std::make_unique<TEscherSolverContainerRecord>(
      TEscherRecordHeader::Create(0x0F, RecordType, 0), groupCache, dwgCache, root);
  // The pointer is taken before ownership moves to the root's list. The constructor has already
  // registered the container in the cache, so the next call returns this one.
  TEscherSolverContainerRecord* made = solver.get();
  root->ContainedRecords.Add(std::move(solver));
  return made;
}

// From 0 the ids run 2, 4, 6; after NoteRuleId(7) the next is 9. The limit is tested before
// adding, as signed overflow would be undefined.
int64_t TEscherSolverContainerRecord::NextRuleId() {
  if (LastRuleId > std::numeric_limits<int64_t>::max() - 2) throw EIntOverflow("Arithmetic overflow");
  LastRuleId += 2;
  return LastRuleId;
}

void TEscherSolverContainerRecord::ShapeDeleted(const TEscherSpRecord* shape) {
  // Going backwards, a removal shifts only rules already visited. Call this while the shape is
  // being removed, since the rules hold plain pointers to it.
  for (int32_t i = ContainedRecords.GetCount(); i-- > 0;) {
    auto* rule = dynamic_cast<TRuleRecord*>(ContainedRecords.GetItem(i));
    if (rule && rule->ShapeDeleted(shape)) ContainedRecords.Delete(i);
  }
}

void TEscherSolverContainerRecord::FixupAfterLoad() {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(ContainedRecords.GetItem(i))) rule->FixShapeReferences();
}

void TEscherSolverContainerRecord::ResolveXlsxIds(const TXlsxIdToShapeDictionary& ids) {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(ContainedRecords.GetItem(i)))
      rule->FixXlsxShapeReferences(ids);
}

void TEscherSolverContainerRecord::ArrangeCopy(const TShapeCopies& copies,
                                               TEscherSolverContainerRecord& destination) {
  // The copies go after the rules there are now: those appended here are not visited again.
  const int32_t count = ContainedRecords.GetCount();
  for (int32_t i = 0; i < count; ++i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(ContainedRecords.GetItem(i)))
      rule->CopyForCopiedShapes(copies, destination);
}

TEscherConnectorRuleRecord* TEscherSolverContainerRecord::FindConnectorRule(int64_t shapeId) const {
  if (shapeId < 0) return nullptr;
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i) {
    auto* rule = dynamic_cast<TEscherConnectorRuleRecord*>(ContainedRecords.GetItem(i));
    // Matches the id of the resolved connector atom, not the one stored in the bytes, so a rule
    // whose connector was never resolved is not found.
    if (rule && rule->ConnectorShape() && rule->ConnectorShape()->GetShapeId() == shapeId) return rule;
  }
  return nullptr;
}

}  // namespace workbook
