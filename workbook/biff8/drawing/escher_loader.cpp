/*
 * Turns the byte stream of a BIFF8 record chain into a tree of escher records. The factory picks a
 * class for each header, and the loader adds the new record to its container, then descends into
 * it or fills it with data. A drawing may be spread over several calls: the loader returns when
 * the chain runs out, and the unfinished last children of the tree mark where the next call goes
 * on. Progress is held in LoadedDataSize of each record, while record and position are moved on
 * for the caller.
 */
#include "workbook/biff8/drawing/escher_loader.h"

#include <algorithm>
#include <vector>

#include "workbook/biff8/drawing/escher_child_anchor.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
[[noreturn]] void EscherLoadError() { RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord); }

// Covers the classes whose constructor takes just these four arguments; a class that needs more is
// constructed directly in the switch.
template <class T>
std::unique_ptr<TEscherRecord> Make(const TEscherRecordHeader& h, TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                    TEscherContainerRecord* p) {
  return std::make_unique<T>(h, g, d, p);
}
}  // namespace

// The container flag is tested before the id, so a container with an unlisted id still becomes a
// general container whose children are parsed, and an atom is never matched against the container
// ids.
std::unique_ptr<TEscherRecord> CreateEscherRecord(const TEscherRecordHeader& h, TEscherDwgGroupCache* g,
                                                  TEscherDwgCache* d, TEscherContainerRecord* p,
                                                  bool headerFooterDrawing, bool chartSheet) {
  if (h.IsContainer()) {
    switch (h.Id) {
      case EscherId::BStoreContainer:
        return Make<TEscherBStoreRecord>(h, g, d, p);
      case EscherId::SpgrContainer:
        return Make<TEscherSpgrContainerRecord>(h, g, d, p);
      case EscherId::SpContainer:
        return Make<TEscherSpContainerRecord>(h, g, d, p);
      case EscherId::SolverContainer:
        return Make<TEscherSolverContainerRecord>(h, g, d, p);
      default:
        return Make<TEscherContainerRecord>(h, g, d, p);
    }
  }
  switch (h.Id) {
    case EscherId::Dgg:
      return Make<TEscherDggRecord>(h, g, d, p);
    case EscherId::Bse:
      return Make<TEscherBSERecord>(h, g, d, p);
    case EscherId::Dg:
      return Make<TEscherDgRecord>(h, g, d, p);
    case EscherId::Sp:
      return Make<TEscherSpRecord>(h, g, d, p);
    case EscherId::Opt:
      return Make<TEscherOPTRecord>(h, g, d, p);
    case EscherId::ClientTextbox:
      return Make<TEscherClientTextBoxRecord>(h, g, d, p);
    case EscherId::ClientAnchor:
      if (headerFooterDrawing) return Make<TEscherHeaderAnchorRecord>(h, g, d, p);
      return std::make_unique<TEscherImageAnchorRecord>(h, g, d, p, chartSheet);
    case EscherId::ClientData:
      return Make<TEscherClientDataRecord>(h, g, d, p);
    case EscherId::Spgr:
      return Make<TEscherBaseChildAnchorRecord>(h, g, d, p);
    case EscherId::ChildAnchor:
      return Make<TEscherChildAnchorRecord>(h, g, d, p);
    case EscherId::ConnectorRule:
      return Make<TEscherConnectorRuleRecord>(h, g, d, p);
    case EscherId::AlignRule:
      return Make<TEscherAlignRuleRecord>(h, g, d, p);
    case TEscherXlsxShapeRecord::RecordType: {
      // It completes the property table before it in the same shape.
      TEscherOPTRecord* opt = nullptr;
      // The new record is not in the container yet, so the last item is the sibling just before
      // it. If that sibling is not a property table, or there is none, opt stays null.
      if (p && p->ContainedRecords.GetCount() > 0)
        opt =
            dynamic_cast<TEscherOPTRecord*>(p->ContainedRecords.GetItem(p->ContainedRecords.GetCount() - 1));
      return std::make_unique<TEscherXlsxShapeRecord>(h, g, d, p, opt);
    }
    case EscherId::ArcRule:
      return Make<TEscherArcRuleRecord>(h, g, d, p);
    case EscherId::CalloutRule:
      return Make<TEscherCallOutRuleRecord>(h, g, d, p);
    default:
      // Split-menu colours, tertiary options, loose blips and
      // every other atom: kept byte for byte.
      return Make<TEscherDataRecord>(h, g, d, p);
  }
}

void TEscherLoader::LoadContainer(TExcelFile* workbook, TEscherContainerRecord* container,
                                  TxBaseRecord*& record, int64_t& position, bool headerFooterDrawing,
                                  bool chartSheet, TBaseRecordLoader* loader,
                                  TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache) {
  LoadContainerAt(workbook, container, record, position, headerFooterDrawing, chartSheet, loader, groupCache,
                  dwgCache, 0);
}

// Each pass either starts a new child or continues the last one. A child cut off by the end of the
// chain stays last and not loaded, so the next call skips the header step and resumes inside it,
// at any nesting level.
void TEscherLoader::LoadContainerAt(TExcelFile* workbook, TEscherContainerRecord* container,
                                    TxBaseRecord*& record, int64_t& position, bool headerFooterDrawing,
                                    bool chartSheet, TBaseRecordLoader* loader,
                                    TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                    int32_t depth) {
  // Nesting comes from the file and each level is a recursive call, so the limit keeps a damaged
  // file from exhausting the stack.
  if (depth > MaxEscherDepth) EscherLoadError();
  if (!record || position < 0 || position > record->DataSize())
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  for (;;) {
    // Tested before the bytes left, because bytes after a finished container belong to whatever
    // follows it.
    if (container->Loaded()) return;
    if (RecordChainBytesLeft(record, position) <= 0) return;  // the caller supplies the next record
    const int32_t count = container->ContainedRecords.GetCount();
    if (count == 0 || container->LastRecord()->Loaded()) {
      uint8_t bytes[TEscherRecordHeader::ByteSize];
      ReadRecordChainData(record, position, bytes, 0, TEscherRecordHeader::ByteSize, loader);
      const TEscherRecordHeader header = TEscherRecordHeader::FromBytes(bytes);
      // An atom reserves memory for its data: it may not claim more than its parent has left.
      const int64_t left =
          int64_t{container->TotalDataSize} - container->LoadedDataSize - TEscherRecordHeader::ByteSize;
      // With an 8-byte header, a parent of 100 bytes with 40 loaded leaves 52, so an atom claiming
      // 53 is refused. Containers pass here and are checked once complete.
      if (!header.IsContainer() && static_cast<int64_t>(header.Size) > left) EscherLoadError();
      container->ContainedRecords.Add(
          CreateEscherRecord(header, groupCache, dwgCache, container, headerFooterDrawing, chartSheet));
    }
    TEscherRecord* child = container->LastRecord();
    // A header can end exactly where the chain does. An atom with data then waits for the next
    // call, since LoadAtom raises an error on an exhausted chain.
    if (child->IsContainer()) {
      LoadContainerAt(workbook, static_cast<TEscherContainerRecord*>(child), record, position,
                      headerFooterDrawing, chartSheet, loader, groupCache, dwgCache, depth + 1);
    } else if (child->TotalDataSize == 0 || RecordChainBytesLeft(record, position) > 0) {
      LoadAtom(child, record, position, loader);
    }
    // Runs once per child: after it, the child counts as loaded and the next pass reads a new
    // header. A parent's LoadedDataSize therefore covers finished children only, headers included.
    if (child->Loaded()) {
      child->AfterLoad(workbook);
      // A child container may declare more bytes than its parent has left: the file is damaged.
      const int64_t counted =
          int64_t{container->LoadedDataSize} + child->TotalDataSize + TEscherRecordHeader::ByteSize;
      // A parent of 50 bytes with 30 loaded accepts a child of 12 (30 + 12 + 8 = 50) but not one
      // of 13.
      if (counted > container->TotalDataSize) EscherLoadError();
      container->LoadedDataSize = static_cast<int32_t>(counted);
    }
  }
}

// Takes as much of the atom as the chain offers. An atom of 10000 bytes with 8000 available takes
// 8000 now and 2000 on the next call.
void TEscherLoader::LoadAtom(TEscherRecord* atom, TxBaseRecord*& record, int64_t& position,
                             TBaseRecordLoader* loader) {
  if (atom->TotalDataSize == 0) return;
  const int64_t available = RecordChainBytesLeft(record, position);
  if (available <= 0) EscherLoadError();
  const int64_t chunk = std::min<int64_t>(available, int64_t{atom->TotalDataSize} - atom->LoadedDataSize);
  if (chunk <= 0) return;
  // An atom that exposes an array gets Load with everything gathered so far, 8000 and then 10000
  // bytes in that example; one without an array gets just the new piece, 8000 and then 2000.
  if (std::vector<uint8_t>* data = atom->GetData()) {
    // The array grows with the bytes actually read.
    data->resize(static_cast<size_t>(atom->LoadedDataSize + chunk));
    ReadRecordChainData(record, position, data->data(), atom->LoadedDataSize, chunk, loader);
    atom->Load(data->data(), static_cast<int64_t>(data->size()));
  } else {
    std::vector<uint8_t> piece(static_cast<size_t>(chunk));
    ReadRecordChainData(record, position, piece.data(), 0, chunk, loader);
    atom->Load(piece.data(), chunk);
  }
  // Raised only after Load, so during Load the count still tells how many bytes came before this
  // chunk.
  atom->LoadedDataSize += static_cast<int32_t>(chunk);
}

}  // namespace workbook
