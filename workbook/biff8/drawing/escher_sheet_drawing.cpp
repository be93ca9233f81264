/*
 * Builds one sheet's drawing tree from a flat list of records and answers questions about the
 * pictures in it. LoadFromRecords drives the read: it feeds drawing bytes to the escher loader
 * and, each time the tree waits for client data, has ReadClientData take the next OBJ or TXO from
 * the same TRecordListFeed. Bytes found behind such an object come back as pending pieces and
 * become the next stretch of the escher stream. The tree's records work with the cache the drawing
 * owns, so root_ and cache_ are replaced together, in Drop. The picture queries number shapes by
 * walking that cache's picture list.
 */
#include "workbook/biff8/drawing/escher_sheet_drawing.h"

#include <algorithm>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kPibName = 261, kShapeName = 896;
}  // namespace

// The cache exists from construction on: the query methods dereference cache_ without a test, even
// when no tree was loaded.
TEscherSheetDrawing::TEscherSheetDrawing() : cache_(TEscherDwgCache::CreateWithCaches()) {}

TEscherSheetDrawing::~TEscherSheetDrawing() { Release(); }

// Keeps the group's bound and released calls in pairs: rebinding to the same living group changes
// nothing, and moving to another releases the old one first. The lifetime token is tested beside
// the address because a new group may be allocated where a dead one stood; that one has to be
// bound afresh.
void TEscherSheetDrawing::BindGroup(TDrawingGroup& group) {
  if (group_ == &group && !groupAlive_.expired()) return;
  if (group_ && !groupAlive_.expired()) group_->DrawingReleased();
  group_ = &group;
  groupAlive_ = group.Lifetime();
  group.DrawingBound();
}

void TEscherSheetDrawing::Release() {
  // The raw pointer is used only while the lifetime token holds, so a drawing that outlives its
  // group still drops its tree without touching the group.
  TDrawingGroup* group = groupAlive_.expired() ? nullptr : group_;
  TEscherDgRecord* dg = cache_->Dg;
  // The clusters are freed before Drop, which takes the Dg record and the cache with it. The Dg
  // must belong to this group's own cache and be read whole; otherwise the group's clusters are
  // left as they are.
  if (group && root_ && dg && group->GroupCache() == dg->DwgGroupCache) {
    TEscherDggRecord* dgg = group->GetDgg();
    if (dgg && dg->LoadedDataSize == dg->TotalDataSize) dgg->DestroyClusters(dg->Instance());
  }
  // Noted before Drop resets root_: a drawing that had no tree only gives back its binding and
  // does not make the group check whether it is empty.
  const bool hadTree = root_ != nullptr;
  Drop();
  if (group) {
    group->DrawingReleased();
    if (hadTree) {
      group->SetDestroying();
      group->ClearIfEmpty();
    }
  }
  group_ = nullptr;
}

void TEscherSheetDrawing::Drop() {
  // The whole tree goes: records skip their cache bookkeeping, and the picture store's counts stay.
  cache_->Destroying = true;
  // The tree goes while its cache still lives: the records were given the raw cache pointer and
  // must find Destroying set on it. Only then does a new, empty cache take its place.
  root_.reset();
  cache_ = TEscherDwgCache::CreateWithCaches();
}

namespace {

[[noreturn]] void RecordsError() { RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords); }

// A record of the drawing's id made of the data pieces: the escher stream goes on in it.
TRecordPtr<TxBaseRecord> PiecesAsRecord(int32_t id, const std::vector<std::vector<uint8_t>>& pieces) {
  // No pieces give a null record. Otherwise the first piece becomes the record and the others its
  // CONTINUE chain, so three pieces make one record with two continuations, and the loader reads
  // across them as it does in a record from the sheet.
  if (pieces.empty()) return nullptr;
  TChainBuilder rest;
  for (size_t i = 1; i < pieces.size(); ++i) rest.Append(MakeRecord<TContinueRecord>(pieces[i], id));
  return MakeRecord<TxBaseRecord>(id, pieces[0], rest.Take());
}

// The reverse of PiecesAsRecord: one piece for each record of the chain. A null start gives an
// empty list, which LoadFromRecords takes as no escher bytes pending.
std::vector<std::vector<uint8_t>> ChainData(const TxBaseRecord* first) {
  std::vector<std::vector<uint8_t>> pieces;
  for (; first; first = first->Continue()) pieces.push_back(first->Data);
  return pieces;
}

}  // namespace

// Takes the object the tree waits for from the feed and returns it, with the escher bytes that
// follow it in pending. A kind of 1 refuses an OBJ and a kind of 2 refuses a TXO. On return the
// feed stands behind whatever the object used up: its own record, a chart substream, an IMDATA.
std::unique_ptr<TBaseClientData> TEscherSheetDrawing::ReadClientData(
    const std::vector<const TxBaseRecord*>& list, TRecordListFeed& feed, int32_t kind,
    std::vector<std::vector<uint8_t>>& pending) {
  if (feed.Next() >= list.size()) RecordsError();
  const TxBaseRecord& record = *list[feed.Next()];
  const int32_t id = record.Id();
  if ((id == TObjRecord::RecordId && kind == 1) || (id == TTXO::RecordId && kind == 2))
    RaiseXlsAdapterError(TXlsAdapterError::UnsupportedDrawingRecord);
  if (id == TTXO::RecordId) {
    feed.Skip();
    auto txo = std::make_unique<TTXO>();
    std::u16string damage;
    txo->LoadFromRecord(record, &damage);
    // In a strict read this call throws and the text object is discarded; in a tolerant one it
    // only reports, and the object is returned with what it could hold.
    if (!damage.empty()) TextObjectDamaged(damage);
    pending = std::move(txo->PendingRecords);
    // A moved-from vector has no specified content, so it is emptied explicitly.
    txo->PendingRecords.clear();
    return txo;
  }
  if (id != TObjRecord::RecordId) RecordsError();
  feed.Skip();
  // A long OBJ goes on in the CONTINUE records after it; the rest carry the escher stream on.
  std::vector<uint8_t> data = record.Data;
  const TxBaseRecord* rest = record.Continue();
  // Each continuation is judged against the data joined so far, since that decides whether the OBJ
  // is still incomplete. The first one that does not belong to it ends the loop, and from there on
  // the chain is escher data.
  for (; rest && TObjRecord::GoesOnIn(data, rest->Data); rest = rest->Continue())
    data.insert(data.end(), rest->Data.begin(), rest->Data.end());
  auto obj = std::make_unique<TMsObj>(TObjRecord::CreateFromBiff8(data));
  pending = ChainData(rest);
  if (obj->GetObjectType() == ObjType::Chart) {
    // The chart's substream follows its OBJ: BOF to the EOF that closes it.
    if (feed.Next() >= list.size() || list[feed.Next()]->Id() != Biff8Id::Bof) RecordsError();
    std::vector<TRecordPtr<TxBaseRecord>> chart;
    int32_t depth = 0;
    // The BOF checked above raises depth to 1 before the condition is first tested. Embedded
    // substreams nest: BOF, BOF, EOF, EOF runs 1, 2, 1, 0, and only the last EOF ends the chart. A
    // list that runs out before that is an error.
    do {
      if (feed.Next() >= list.size()) RecordsError();
      const TxBaseRecord* r = list[feed.Next()];
      feed.Skip();
      if (r->Id() == Biff8Id::Bof) ++depth;
      if (r->Id() == Biff8Id::Eof) {
        --depth;
        // CONTINUE records after the chart's EOF carry the escher stream on.
        if (depth == 0) pending = ChainData(r->Continue());
      }
      // The object gets copies, because the list only points at records the sheet keeps.
      chart.emplace_back(TRecordListFeed::CopyRecord(*r));
    } while (depth > 0);
    obj->SetChartRecords(std::move(chart));
  }
  if (feed.Next() < list.size() && list[feed.Next()]->Id() == Biff8Id::ImData) {
    // The picture data of an old-style picture; behind any other object it belongs to nothing.
    if (obj->GetObjectType() == ObjType::Picture)
      obj->SetImData(TRecordListFeed::CopyRecord(*list[feed.Next()]));
    else
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"An IMDATA record after an object that is no picture was left out.", u"IMDATA"));
    // The IMDATA is passed over in both cases. Left in the feed, it would meet the check in
    // LoadFromRecords that the next record has the drawing's id, and the whole drawing would be
    // lost.
    feed.Skip();
  }
  return obj;
}

namespace {

// What names the shape whose text object the tree waits for, in an error-trace entry: its object
// id, else its shape id.
std::u16string WaitingObjectName(const TEscherContainerRecord* root) {
  // The atom that waits is the last thing read, so following the last child of each container
  // leads to it, and its parent is the shape. An empty container ends the descent.
  const TEscherRecord* r = root;
  while (r && r->IsContainer()) {
    const auto* container = static_cast<const TEscherContainerRecord*>(r);
    if (container->ContainedRecords.GetCount() == 0) break;
    r = container->LastRecord();
  }
  const auto* shape = r ? dynamic_cast<const TEscherSpContainerRecord*>(r->Parent) : nullptr;
  if (!shape) return u"a shape";
  if (const TEscherClientDataRecord* data = shape->FindClientData(); data && data->GetObjId() > 0)
    return u"object " + rtl::IntToStr(data->GetObjId());
  if (shape->Sp && shape->Sp->GetShapeId() > 0) return u"shape " + rtl::IntToStr(shape->Sp->GetShapeId());
  return u"a shape";
}

}  // namespace

void TEscherSheetDrawing::TextObjectDamaged(const std::u16string& damage) {
  std::u16string where = u"TXO of sheet \"" + place_.SheetName + u"\" for " + WaitingObjectName(root_.get());
  if (!place_.Tolerant) {
    // Set before the throw, so that the catch in LoadFromRecords passes this exception on instead
    // of turning it into an error-trace entry.
    ending_ = true;
    throw EVadiDazXlsAdapterException(
        FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord) + u" (" + where + u": " + damage + u")",
        static_cast<int32_t>(TXlsAdapterError::ErrorReadingRecord));
  }
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecord,
                                  where + u": " + damage + u"; the sheet's other objects are kept."),
      u"TXO"));
}

// Each turn of the main loop does one of two things: it attaches the object the tree waits for, or
// it loads more escher bytes, fetching the next drawing record first when the current one is used
// up. With no record of the drawing's id in the list, the group is bound but the root stays null.
void TEscherSheetDrawing::LoadFromRecords(TDrawingGroup& group,
                                          const std::vector<TRecordPtr<TxBaseRecord>>& records,
                                          bool headerFooter, bool chartSheet,
                                          const TDrawingReadPlace& place) {
  Drop();
  BindGroup(group);
  place_ = place;
  ending_ = false;
  const int32_t id = headerFooter ? Biff8Id::HfPicture : Biff8Id::MsoDrawing;
  const int64_t prefix = headerFooter ? 14 : 0;
  std::vector<const TxBaseRecord*> list;
  for (const TRecordPtr<TxBaseRecord>& r : records)
    if (r) list.push_back(r.get());
  size_t first = 0;
  while (first < list.size() && list[first]->Id() != id) ++first;
  if (first == list.size()) return;
  try {
    // Copies are read: a header running into the next record attaches that record to the copy.
    TRecordListFeed feed(list, first + 1);
    TRecordPtr<TxBaseRecord> current = TRecordListFeed::CopyRecord(*list[first]);
    TxBaseRecord* r = current.get();
    int64_t position = 0;
    ReadRecordChainData(r, position, nullptr, 0, prefix, &feed);
    uint8_t bytes[TEscherRecordHeader::ByteSize];
    ReadRecordChainData(r, position, bytes, 0, TEscherRecordHeader::ByteSize, &feed);
    // The root's header is read by hand because LoadContainer fills a container that already
    // exists.
    root_ = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader::FromBytes(bytes),
                                                     group.GroupCache(), cache_.get(), nullptr);
    int32_t kind = 0;
    for (;;) {
      const bool waiting = root_->WaitingClientData(kind);
      // A root with all its bytes may still wait: the last shape's OBJ or TXO comes after the
      // drawing record that completes the tree. Stopping on Loaded alone would lose that object.
      if (root_->Loaded() && !waiting) break;
      if (waiting) {
        // The shape's OBJ or TXO comes right after the drawing record that ends with its atom.
        if (RecordChainBytesLeft(r, position) > 0) RecordsError();
        std::vector<std::vector<uint8_t>> pending;
        std::unique_ptr<TBaseClientData> data = ReadClientData(list, feed, kind, pending);
        root_->AssignClientData(std::move(data), false);
        // Pending pieces take the place of the used-up record and are read from their first byte,
        // with no prefix to pass over. Without any, the current record stays used up and a later
        // turn fetches the next one.
        if (!pending.empty()) {
          current = PiecesAsRecord(id, pending);
          r = current.get();
          position = 0;
        }
        continue;
      }
      if (RecordChainBytesLeft(r, position) <= 0) {
        // A tree the records leave unfinished keeps what was read.
        if (feed.Next() >= list.size()) break;
        if (list[feed.Next()]->Id() != id) RecordsError();
        current = feed.LoadContinue();
        r = current.get();
        position = 0;
        // Each further header or footer record starts with the 14-byte prefix again; it must be
        // passed over or it would be read as escher data. For MSODRAWING the prefix is 0.
        ReadRecordChainData(r, position, nullptr, 0, prefix, nullptr);
      }
      // The place before the load is kept to detect a pass that gets nowhere. If record, position
      // and feed are unchanged and the tree neither waits nor is complete, the next turn would
      // repeat this one forever, so it is an error.
      const TxBaseRecord* before = r;
      const int64_t beforePosition = position;
      const size_t beforeNext = feed.Next();
      TEscherLoader::LoadContainer(nullptr, root_.get(), r, position, headerFooter, chartSheet, &feed,
                                   group.GroupCache(), cache_.get());
      if (r == before && position == beforePosition && feed.Next() == beforeNext &&
          !root_->WaitingClientData(kind) && !root_->Loaded())
        RecordsError();
    }
    // These run once after the loop, also for a tree the records left unfinished.
    if (cache_->ShapeCache) cache_->ShapeCache->Sort();
    if (cache_->Solver) cache_->Solver->FixupAfterLoad();
  } catch (const std::exception& e) {
    // One drawing that cannot be read does not close the workbook, unless a strict read ends here.
    Drop();
    // The partial tree is already dropped here, so a strict read that ends leaves no root either.
    if (ending_) throw;
    std::u16string message = FormatXlsAdapterMessage(TXlsAdapterError::ErrorLoadingEscherRecord);
    message += u": ";
    message += rtl::Utf8ToUtf16(e.what());
    ReportRecoverableError(
        std::make_unique<TRecoveryInvalidRecord>(message, headerFooter ? u"HFPicture" : u"MSODRAWING"));
  }
}

// The kind test keeps out text objects; among several atoms with the same object id the first in
// cache order is returned.
TEscherClientDataRecord* TEscherSheetDrawing::FindClientDataByObjId(int32_t objectId) const {
  if (!root_ || !cache_->ObjCache) return nullptr;
  for (TEscherClientDataRecord* r : cache_->ObjCache->Items)
    if (r->ClientData && r->ClientData->GetClientKind() == 2 && r->GetObjId() == objectId) return r;
  return nullptr;
}

// Has to run before row heights or column widths change, since RestoreAnchorPositions works from
// the rectangles stored here. The anchor list is copied, so a change to the cache during the calls
// cannot invalidate the iterators.
void TEscherSheetDrawing::SaveAnchorPositions(const IAnchorSheetSizes* sheet) {
  if (!sheet || !root_ || !cache_->Patriarch || !cache_->AnchorCache) return;
  const std::vector<TEscherBaseClientAnchorRecord*> anchors = cache_->AnchorCache->Items;
  for (auto it = anchors.rbegin(); it != anchors.rend(); ++it)
    if (auto* a = dynamic_cast<TEscherImageAnchorRecord*>(*it); a && !a->IsCommentAnchor())
      SaveAbsolutePosition(*a, sheet);
}

void TEscherSheetDrawing::RestoreAnchorPositions(const IAnchorSheetSizes* sheet) {
  if (!sheet || !root_ || !cache_->Patriarch || !cache_->AnchorCache) return;
  const std::vector<TEscherBaseClientAnchorRecord*> anchors = cache_->AnchorCache->Items;
  for (auto it = anchors.rbegin(); it != anchors.rend(); ++it)
    if (auto* a = dynamic_cast<TEscherImageAnchorRecord*>(*it); a && !a->IsCommentAnchor())
      RestoreAbsolutePosition(*a, sheet);
}

TEscherOPTRecord* TEscherSheetDrawing::GetImageOpt(int32_t index) const {
  if (index < 0 || !cache_->BlipCache) return nullptr;
  // The index counts down only on entries that have a picture, because HasPicture is tested first.
  // With picture, none, picture and index 1, the first entry lowers it to 0, the second leaves it
  // and the third matches. GetImageCount uses the same test, so indexes run from 0 to its result
  // less one.
  for (TEscherOPTRecord* opt : cache_->BlipCache->Items)
    if (opt->HasPicture() && index-- == 0) return opt;
  return nullptr;
}

int32_t TEscherSheetDrawing::GetImageCount() const {
  int32_t n = 0;
  if (cache_->BlipCache)
    for (TEscherOPTRecord* opt : cache_->BlipCache->Items)
      if (opt->HasPicture()) ++n;
  return n;
}

// For an index out of range neither stream nor type is touched, so the caller must set type
// beforehand.
void TEscherSheetDrawing::GetImage(int32_t index, TStream& stream, TXlsImgType& type) const {
  if (TEscherOPTRecord* opt = GetImageOpt(index)) opt->GetImageData(stream, type, TEscherOPTRecord::PropPib);
}

TXlsImgType TEscherSheetDrawing::GetImageType(int32_t index) const {
  TEscherOPTRecord* opt = GetImageOpt(index);
  return opt ? opt->GetBlipImageType(TEscherOPTRecord::PropPib) : TXlsImgType::Unknown;
}

// Looks at the top-level shape or group first and falls back to the shape that directly holds the
// picture when the top has no anchor.
TEscherBaseClientAnchorRecord* TEscherSheetDrawing::AnchorOf(int32_t index) const {
  TEscherOPTRecord* opt = GetImageOpt(index);
  if (!opt) return nullptr;
  // A shape's own anchor, or for a group the anchor of its first child, the group's own shape.
  const auto anchorOf = [](TEscherRecord* r) -> TEscherBaseClientAnchorRecord* {
    if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(r)) return sp->ClientAnchor;
    auto* group = dynamic_cast<TEscherSpgrContainerRecord*>(r);
    if (group && group->ContainedRecords.GetCount() > 0)
      if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(group->ContainedRecords.GetItem(0)))
        return sp->ClientAnchor;
    return nullptr;
  };
  // A shape inside a group stands where the group at the top of the drawing stands.
  if (TEscherRecord* top = opt->FindRoot())
    if (TEscherBaseClientAnchorRecord* a = anchorOf(top)) return a;
  return anchorOf(opt->Parent);
}

TClientAnchor TEscherSheetDrawing::GetImageAnchor(int32_t index) const {
  // The cast also gives null for a missing anchor and for one of another type, as GetImageOpt's
  // misses arrive here as null too.
  auto* anchor = dynamic_cast<TEscherImageAnchorRecord*>(AnchorOf(index));
  if (!anchor) return TClientAnchor::CreateNull();
  try {
    return anchor->GetAnchor();
  } catch (const std::exception&) {
    return TClientAnchor::CreateNull();
  }
}

std::pair<int64_t, int64_t> TEscherSheetDrawing::GetHeaderImageSize(int32_t index) const {
  const TEscherOPTRecord* opt = GetImageOpt(index);
  return opt ? GetHeaderAnchor(*opt) : std::pair<int64_t, int64_t>{0, 0};
}

std::u16string TEscherSheetDrawing::GetImageFileName(int32_t index) const {
  TEscherOPTRecord* opt = GetImageOpt(index);
  return opt ? opt->GetString(kPibName) : std::u16string();
}

std::u16string TEscherSheetDrawing::GetImageShapeName(int32_t index) const {
  TEscherOPTRecord* opt = GetImageOpt(index);
  return opt ? opt->GetString(kShapeName) : std::u16string();
}

}  // namespace workbook
