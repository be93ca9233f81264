// Copies of drawing objects into a sheet's drawing: every record of the object made anew against the
// destination's caches, so that the copy is numbered, found and saved like an object read from a file.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_writer.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Copies one object's record tree and gathers what its caller needs afterwards: pairs of old and
// new shape ids, pairs of old and new object ids, and which shape was made from which. Copy
// recurses through the containers, and SaveAnchors is a second pass to be run on the finished
// tree. The caches are those of the destination and are held as plain pointers, so they must
// outlive the copier.
class TObjectCopier {
 public:
  TObjectCopier(TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache, int32_t rowOffset,
                int32_t colOffset, const IAnchorSheetSizes* sizes, const TCopyPalettes& palettes,
                const TCopyStamp& stamp)
      : Copies(stamp),
        g_(groupCache),
        d_(dwgCache),
        rowOffset_(rowOffset),
        colOffset_(colOffset),
        sizes_(sizes),
        palettes_(palettes) {}

  // Makes one record, and through CopyContainer everything below it. `parent` is handed to the new
  // record at construction, but adding the result to the parent's list is left to the caller.
  std::unique_ptr<TEscherRecord> Copy(const TEscherRecord& source, TEscherContainerRecord* parent,
                                      int32_t depth) {
    // The root has depth 0, so a record at exactly MaxEscherDepth is still copied and the next
    // level raises.
    if (depth > MaxEscherDepth) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
    if (source.IsContainer())
      return CopyContainer(static_cast<const TEscherContainerRecord&>(source), parent, depth);
    if (const auto* opt = dynamic_cast<const TEscherOPTRecord*>(&source)) {
      // Properties are copied as objects, not as bytes, because CopyFrom also has to be given the
      // palettes.
      auto copy = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(source.Pre, source.Id, 0),
                                                     g_, d_, parent);
      copy->CopyFrom(*opt, palettes_);
      return copy;
    }
    // Every other atom is made as the reader makes it, from the bytes a save writes of it.
    const std::vector<uint8_t> bytes = EscherAtomData(source);
    // The two flags are taken from the source object and passed along with its header. The copy
    // must come out as the same class as the source, since the static casts of `source` further
    // down test only the copy.
    std::unique_ptr<TEscherRecord> copy = CreateEscherRecord(
        TEscherRecordHeader::Create(source.Pre, source.Id, static_cast<int64_t>(bytes.size())), g_, d_,
        parent, dynamic_cast<const TEscherHeaderAnchorRecord*>(&source) != nullptr,
        IsChartSheetAnchor(source));
    if (std::vector<uint8_t>* data = copy->GetData()) {
      *data = bytes;
      // The bytes are put in the record's own buffer first, and Load is then given that same
      // buffer.
      copy->Load(data->data(), static_cast<int64_t>(data->size()));
    } else if (!bytes.empty()) {
      copy->Load(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    copy->LoadedDataSize = copy->TotalDataSize;
    copy->AfterLoad(nullptr);
    if (auto* sp = dynamic_cast<TEscherSpRecord*>(copy.get())) {
      // The id being replaced is read from the copy, so this has to come after the bytes are
      // loaded.
      NewShapeId(*sp);
      Copies.Add(static_cast<const TEscherSpRecord*>(&source), sp);
    }
    if (auto* anchor = dynamic_cast<TEscherImageAnchorRecord*>(copy.get()))
      CopyAnchor(static_cast<const TEscherImageAnchorRecord&>(source), *anchor);
    // Client data is an object held beside the record's bytes, so it is copied separately and then
    // attached to the new record.
    if (auto* clientData = dynamic_cast<TEscherClientDataRecord*>(copy.get()))
      clientData->AssignClientData(CopyClientData(static_cast<const TEscherClientDataRecord&>(source)), true);
    return copy;
  }

  std::vector<std::pair<uint32_t, uint32_t>> ShapeIds;
  std::vector<std::pair<int32_t, int32_t>> ObjectIds;
  TShapeCopies Copies;

 private:
  static bool IsChartSheetAnchor(const TEscherRecord& r) {
    const auto* a = dynamic_cast<const TEscherImageAnchorRecord*>(&r);
    return a && a->IsChartSheetAnchor;
  }

  std::unique_ptr<TEscherRecord> CopyContainer(const TEscherContainerRecord& source,
                                               TEscherContainerRecord* parent, int32_t depth) {
    // Made with size 0, because the size is known only once the children have been copied.
    std::unique_ptr<TEscherRecord> record = CreateEscherRecord(
        TEscherRecordHeader::Create(source.Pre, source.Id, 0), g_, d_, parent, false, false);
    auto* copy = static_cast<TEscherContainerRecord*>(record.get());
    int64_t size = 0;
    for (int32_t i = 0; i < source.ContainedRecords.GetCount(); ++i) {
      const TEscherRecord* child = source.ContainedRecords.GetItem(i);
      if (!child) continue;
      // The child gets the new container as its parent while being built, though it joins the list
      // only when complete. If copying it throws, the unfinished branch is released by its owning
      // pointers.
      std::unique_ptr<TEscherRecord> c = Copy(*child, copy, depth + 1);
      // Each child counts with its header: two children of 16 and 24 bytes make 40 plus two
      // headers. The sum is kept in 64 bits so that it can be checked before it is narrowed.
      size += TEscherRecordHeader::ByteSize + c->TotalDataSize;
      copy->ContainedRecords.Add(std::move(c));
    }
    if (size > 0x7FFFFFFF) RaiseBrokenRecordInvariant();
    copy->TotalDataSize = copy->LoadedDataSize = static_cast<int32_t>(size);
    return record;
  }

  // Takes the next id from the destination's drawing record, which must therefore exist, and notes
  // the old and new ids in the order the shapes are copied.
  void NewShapeId(TEscherSpRecord& sp) {
    if (!d_->Dg) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
    const uint32_t old = sp.GetShapeId();
    const auto id = static_cast<uint32_t>(d_->Dg->IncMaxShapeId());
    sp.SetShapeId(id);
    ShapeIds.emplace_back(old, id);
  }

  // Carries over the anchor's kind and stored rectangle, then moves its cells. The rectangle is
  // still the source's here; SaveAnchors measures types 2 and 3 anew where the sheet's sizes are
  // known.
  void CopyAnchor(const TEscherImageAnchorRecord& source, TEscherImageAnchorRecord& copy) {
    copy.AnchorKind = source.AnchorKind;
    if (source.AbsolutePosition)
      copy.AbsolutePosition = std::make_unique<TAbsoluteAnchorRect>(*source.AbsolutePosition);
    if (copy.IsChartSheetAnchor || (rowOffset_ == 0 && colOffset_ == 0)) return;
    const auto shift = [](int32_t& v, int32_t offset, int32_t last) {
      // Added in 64 bits so the sum cannot overflow. Each edge is clamped on its own, so a shape
      // pushed over the sheet's border shrinks: columns 1 to 4 moved by -3 become 0 to 1.
      v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + offset, 0, last));
    };
    shift(copy.Row1, rowOffset_, WbConsts::MaxRowIndex);
    shift(copy.Row2, rowOffset_, WbConsts::MaxRowIndex);
    shift(copy.Col1, colOffset_, WbConsts::MaxColumnIndex);
    shift(copy.Col2, colOffset_, WbConsts::MaxColumnIndex);
    copy.Normalize();
  }

  // Handles object records and text records; for other client data, or none, the result is null.
  // An object is rebuilt from its serialised form and its remaining parts are copied one by one,
  // so a field added to TMsObj has to be added here as well.
  std::unique_ptr<TBaseClientData> CopyClientData(const TEscherClientDataRecord& source) {
    if (const auto* obj = dynamic_cast<const TMsObj*>(source.ClientData.get())) {
      auto copy = std::make_unique<TMsObj>(TObjRecord::CreateFromBiff8(obj->Obj().ToBiff8()));
      // One past the highest object id, so 7 gives 8. The maximum is only read here and has to be
      // raised before the next object is copied, or both would get the same number.
      const int32_t id = d_->MaxObjId + 1;
      ObjectIds.emplace_back(obj->GetId(), id);
      copy->Obj().SetObjId(id);
      std::vector<TRecordPtr<TxBaseRecord>> chart;
      for (const TRecordPtr<TxBaseRecord>& r : obj->ChartRecords())
        if (r) chart.push_back(TRecordListFeed::CopyRecord(*r));
      copy->SetChartRecords(std::move(chart));
      if (const TxBaseRecord* imData = obj->ImData()) copy->SetImData(TRecordListFeed::CopyRecord(*imData));
      // Cloned so that a change to one object's extension does not show in the other.
      if (obj->Extension) copy->Extension = std::shared_ptr<TXlsxObjectExtension>(obj->Extension->Clone());
      copy->PropertiesText = obj->PropertiesText;
      copy->OleClassName = obj->OleClassName;
      copy->OleText2 = obj->OleText2;
      copy->OleText3 = obj->OleText3;
      // A copy into another workbook, or of an embedded object (whose storage only the original
      // names), cannot keep what lives outside the drawing.
      copy->IsDetachedCopy = obj->IsDetachedCopy || source.DwgGroupCache != g_ || obj->Obj().IsOleObject();
      return copy;
    }
    if (const auto* txo = dynamic_cast<const TTXO*>(source.ClientData.get())) {
      auto copy = std::make_unique<TTXO>(*txo);
      // The copy constructor brings these along too, but the copy must start without them.
      copy->PendingRecords.clear();
      return copy;
    }
    return nullptr;
  }

  TEscherDwgGroupCache* g_;
  TEscherDwgCache* d_;
  int32_t rowOffset_, colOffset_;
  const IAnchorSheetSizes* sizes_;
  TCopyPalettes palettes_;

 public:
  // After the whole object is made: anchors that are no comment box's keep their rectangle.
  void SaveAnchors(TEscherContainerRecord& root, int32_t depth) {
    // Copy has already raised for a tree this deep, so the limit here only bounds the recursion.
    if (depth > MaxEscherDepth) return;
    for (int32_t i = 0; i < root.ContainedRecords.GetCount(); ++i) {
      TEscherRecord* r = root.ContainedRecords.GetItem(i);
      // Runs after the cells have been shifted, so the rectangle is measured over the columns and
      // rows where the copy now lies.
      if (auto* a = dynamic_cast<TEscherImageAnchorRecord*>(r); a && !a->IsCommentAnchor())
        SaveAbsolutePosition(*a, sizes_);
      if (auto* c = dynamic_cast<TEscherContainerRecord*>(r)) SaveAnchors(*c, depth + 1);
    }
  }
};

}  // namespace

// Copies `source` into this drawing and returns the new container, which the patriarch owns. The
// tree is built and its anchors saved before it is added, so a failure while copying leaves no
// half-made object among the patriarch's children. The three result lists are optional.
TEscherContainerRecord* TDrawing::CopyObject(TDrawingGroup& group, const TEscherContainerRecord& source,
                                             int32_t rowOffset, int32_t colOffset,
                                             std::vector<std::pair<uint32_t, uint32_t>>* shapeIds,
                                             std::vector<std::pair<int32_t, int32_t>>* objectIds,
                                             TShapeCopies* copies, const TCopyPalettes* palettes) {
  // Has to come first: the group cache, the patriarch and the tree's cache used below are looked
  // up only after it.
  CreateEmptyDrawing(group);
  groupCache_ = group.GroupCache();
  TEscherContainerRecord* patriarch = Patriarch();
  if (!patriarch || !tree_->Cache()) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  // Without the operation's copies, the shapes remember theirs under a stamp no other copy has.
  TObjectCopier copier(groupCache_, tree_->Cache(), rowOffset, colOffset, SheetSizes,
                       palettes ? *palettes : TCopyPalettes(),
                       copies ? copies->Stamp() : UnsharedCopyStamp());
  std::unique_ptr<TEscherRecord> copy = copier.Copy(source, patriarch, 0);
  auto* container = dynamic_cast<TEscherContainerRecord*>(copy.get());
  if (!container) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  copier.SaveAnchors(*container, 0);
  // The top-level shape itself carries the anchor.
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(container))
    if (auto* a = dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor); a && !a->IsCommentAnchor())
      SaveAbsolutePosition(*a, SheetSizes);
  patriarch->ContainedRecords.Add(std::move(copy));
  // The copy brings new shape ids, so the shape cache can no longer count as sorted.
  if (tree_->Cache()->ShapeCache) tree_->Cache()->ShapeCache->Sorted = false;
  // Appended, not replaced, so a caller can collect the ids of several copies in one list.
  if (shapeIds) shapeIds->insert(shapeIds->end(), copier.ShapeIds.begin(), copier.ShapeIds.end());
  if (objectIds) objectIds->insert(objectIds->end(), copier.ObjectIds.begin(), copier.ObjectIds.end());
  if (copies) copies->AddAll(copier.Copies);
  return container;
}

// Brings over the rules between copied shapes, and so runs after the CopyObject calls that filled
// `copies`. With no copies, no drawing on either side or no solver container in the source, it
// does nothing.
void TDrawing::CopyRulesOfCopiedShapes(const TDrawing& source, const TShapeCopies& copies) {
  if (copies.Empty() || !source.tree_ || !source.tree_->Cache() || !tree_ || !tree_->Cache()) return;
  TEscherSolverContainerRecord* rules = source.tree_->Cache()->Solver;
  if (!rules) return;
  // Looks for at least one real rule first, so that a source without any does not cause a solver
  // container to be made in the destination.
  bool any = false;
  for (int32_t i = 0; i < rules->ContainedRecords.GetCount() && !any; ++i)
    any = dynamic_cast<TRuleRecord*>(rules->ContainedRecords.GetItem(i)) != nullptr;
  if (!any) return;
  TEscherSolverContainerRecord* destination =
      TEscherSolverContainerRecord::Ensure(tree_->Cache(), groupCache_);
  if (!destination) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  rules->ArrangeCopy(copies, *destination);
}

}  // namespace workbook
