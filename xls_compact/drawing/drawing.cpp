/*
 * Loads, edits, copies and saves trees of escher records that lie spread over BIFF records, for
 * the workbook's group and for each sheet. Loading pulls bytes through a source that crosses
 * record borders, builds the tree depth first and hands over to an object's own records wherever a
 * client atom ends. Saving walks the tree once into a writer that cuts the bytes into records
 * again, and the size is found by the same walk with a counter. Edits work through the sheet's
 * caches of anchors, objects and pictures, which shrink as shapes are removed. The group must have
 * its DGG record before a sheet drawing can be created, so the methods that add shapes ensure the
 * group first.
 */
#include "xls_compact/drawing/drawing.h"

#include <algorithm>

#include "xls_compact/drawing/client_data.h"
#include "xls_compact/records/record_support.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// The most data bytes a BIFF8 record may hold. Saving cuts records at this length, and loading
// uses it as the step by which an atom's data grows.
constexpr size_t kMaxChunk = 8224;
// Bounds the recursion of LoadEscher, so that a deeply nested file ends in an error and not in a
// stack overflow. The root has depth 0.
constexpr int kMaxDepth = 64;

// The escher bytes of a tree as they arrive: the data of the current BIFF record and its CONTINUE
// records, then of the next MSODRAWING (or MSODRAWINGGROUP) record, read only when needed.
class TEscherSource {
 public:
  TEscherSource(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> first,
                uint16_t moreId)
      : stream_(stream), header_(header), moreId_(moreId) {
    Take(std::move(first));
  }

  // Bytes left in the current record and its CONTINUE records.
  bool Exhausted() {
    // Steps over empty pieces as well, so a false result means that at least one unread byte is at
    // pos_. It never reads from the stream; that is left to ReadSome, because the next record may
    // belong to an object and not to the drawing.
    while (piece_ && pos_ >= piece_->Data.size()) {
      piece_ = piece_->Continue.get();
      pos_ = 0;
    }
    return piece_ == nullptr;
  }

  // Up to count bytes, at least one; reads the next drawing record when the current one is used up.
  size_t ReadSome(uint8_t* dest, size_t count) {
    while (Exhausted()) NextRecord();
    // Stops at the end of the current piece even when more is wanted; callers loop until they have
    // enough.
    const size_t n = std::min(count, piece_->Data.size() - pos_);
    std::copy_n(piece_->Data.data() + pos_, n, dest);
    pos_ += n;
    return n;
  }

  // Fills the whole count across record borders: an 8-byte header with 3 bytes left in one record
  // takes the other 5 from the next.
  void Read(uint8_t* dest, size_t count) {
    while (count > 0) {
      const size_t n = ReadSome(dest, count);
      dest += n;
      count -= n;
    }
  }

  // Replaces whatever is held, so it may only be called when the current records are used up.
  // LoadClientData checks this before it reads the object.
  void Resume(std::unique_ptr<TBaseRecord> records) { Take(std::move(records)); }
  TBiffStream& Stream() { return stream_; }
  TRecordHeader& Header() { return header_; }

 private:
  void NextRecord() {
    // The header already describes the next record of the stream, so its id can be tested before
    // anything is consumed. Any other id means that the tree claims more bytes than its records
    // hold.
    if (header_.Id != moreId_) RaiseMessage(ErrWrongExcelRecords);
    Take(ReadRecordById(stream_, header_));
  }
  // The old chain is freed here, and piece_ points into the new one, so owner_ and piece_ must
  // change together.
  void Take(std::unique_ptr<TBaseRecord> r) {
    owner_ = std::move(r);
    piece_ = owner_.get();
    pos_ = 0;
  }

  TBiffStream& stream_;
  // A reference to the caller's header: after loading, the caller finds in it the first record
  // that the tree did not use.
  TRecordHeader& header_;
  uint16_t moreId_;
  std::unique_ptr<TBaseRecord> owner_;
  const TBaseRecord* piece_ = nullptr;
  size_t pos_ = 0;
};

TEscherRecordHeader ReadEscherHeader(TEscherSource& src) {
  // Three little-endian fields: 2 bytes of version and instance, 2 bytes of record id, 4 bytes of
  // data length.
  uint8_t h[8];
  src.Read(h, 8);
  return {rtl::LoadLE<uint16_t>(h), rtl::LoadLE<uint16_t>(h + 2), rtl::LoadLE<uint32_t>(h + 4)};
}

void LoadEscher(TEscherSource& src, TEscherRecord& record, int depth);

void LoadClientData(TEscherSource& src, TEscherClientDataRecord& record) {
  // The object's own BIFF records come right after the drawing record that ends with its atom.
  if (!src.Exhausted()) RaiseMessage(ErrWrongExcelRecords);
  // A text box atom must be followed by a TXO and any other client atom by an OBJ. The id is
  // checked before the record is read.
  const uint16_t want = record.IsTextBox() ? TTXO::ObjRecordId : TMsObj::ObjRecordId;
  if (src.Header().Id != want) RaiseMessage(ErrUnsupportedDrawing);
  std::unique_ptr<TBaseRecord> first = ReadRecordById(src.Stream(), src.Header());
  std::unique_ptr<TBaseClientData> data;
  if (record.IsTextBox())
    data = std::make_unique<TTXO>();
  else
    data = std::make_unique<TMsObj>();
  data->LoadFromStream(src.Stream(), src.Header(), std::move(first));
  // Taken out before the object moves into the atom. These bytes belong to the shapes that follow,
  // so the source must go on with them before it asks the stream for another drawing record.
  std::unique_ptr<TBaseRecord> remaining = std::move(data->RemainingData);
  record.AssignClientData(std::move(data));
  if (remaining) src.Resume(std::move(remaining));
}

// Fills a record whose header has been read. A container reads children until their sizes add up
// to its own length; an atom collects its bytes and, for a client atom, the object's records too.
void LoadEscher(TEscherSource& src, TEscherRecord& record, int depth) {
  if (depth > kMaxDepth) RaiseMessage(ErrLoadingEscher);
  if (auto* c = dynamic_cast<TEscherContainerRecord*>(&record)) {
    while (c->LoadedDataSize < c->TotalDataSize) {
      const TEscherRecordHeader h = ReadEscherHeader(src);
      // The child joins its container before it is loaded, so the tree owns it if loading throws
      // halfway.
      TEscherRecord* child = c->Add(CreateEscherRecord(h, c->DwgGroupCache, c->DwgCache, c));
      LoadEscher(src, *child, depth + 1);
      const int64_t size = c->LoadedDataSize + child->TotalSizeNoSplit();
      if (size > c->TotalDataSize) RaiseMessage(ErrLoadingEscher);  // children larger than their container
      // The check above keeps the sum within the container's length, so the narrowing loses
      // nothing.
      c->LoadedDataSize = static_cast<int32_t>(size);
      // Runs after the child's whole subtree is loaded, so inner records get this call before the
      // ones that hold them.
      child->AfterCreate();
    }
    return;
  }
  // Whatever is not a container is taken for a data record; a new record class must derive from
  // one of the two for this cast to hold.
  auto& atom = static_cast<TEscherDataRecord&>(record);
  // The data grows as it arrives, so a size in the file never allocates more than the file holds.
  while (atom.LoadedDataSize < atom.TotalDataSize) {
    // With 20000 bytes missing and 100 left in the current piece, the buffer grows by 8224,
    // receives 100 and is cut back by 8124. The next round then goes on in the following piece.
    const size_t want =
        std::min<size_t>(static_cast<size_t>(atom.TotalDataSize - atom.LoadedDataSize), kMaxChunk);
    const size_t at = atom.Data.size();
    atom.Data.resize(at + want);
    const size_t got = src.ReadSome(atom.Data.data() + at, want);
    atom.Data.resize(at + got);
    atom.LoadedDataSize += static_cast<int32_t>(got);
  }
  auto* client = dynamic_cast<TEscherClientDataRecord*>(&record);
  // The atom must be complete at this point, because the object's records follow directly after
  // its last byte.
  if (client && client->DwgCache && client->DwgCache->HasCaches) LoadClientData(src, *client);
}

std::unique_ptr<TEscherContainerRecord> LoadTree(TEscherSource& src, TEscherDwgGroupCache* group,
                                                 TEscherDwgCache* cache) {
  const TEscherRecordHeader h = ReadEscherHeader(src);
  // The low four bits of the first field are all set for a container: 0x000F and 0x002F pass,
  // 0x0002 does not.
  if ((h.Pre & 0x000F) != 0x000F) RaiseMessage(ErrLoadingEscher);
  auto root = std::make_unique<TEscherContainerRecord>(h, group, cache, nullptr);
  LoadEscher(src, *root, 0);
  // Drawing data behind the tree would be lost on saving.
  if (!src.Exhausted()) RaiseMessage(ErrWrongExcelRecords);
  return root;
}

}  // namespace

namespace {

// Writes a tree straight to the stream: the escher bytes of each part (the bytes between two objects'
// client data) as records of at most kMaxChunk data bytes, the first of the tree with firstId, the
// first of each later part as MSODRAWING, the rest of a part as CONTINUE. Only the record being
// filled is held.
class TEscherRecordWriter final : public TEscherWriter {
 public:
  TEscherRecordWriter(TBiffStream& stream, uint16_t firstId) : stream_(stream), firstId_(firstId) {}

  void Write(const void* data, size_t count) override {
    const auto* p = static_cast<const uint8_t*>(data);
    // A full buffer is written only when another byte arrives. A part of exactly 8224 bytes
    // therefore makes one record, and one of 8225 makes a second record with a single byte.
    while (count > 0) {
      if (fill_ == kMaxChunk) Flush();  // more bytes of the same part: they go on in a CONTINUE
      const size_t n = std::min(count, kMaxChunk - fill_);
      std::copy_n(p, n, chunk_ + fill_);
      fill_ += n;
      p += n;
      count -= n;
    }
  }
  void WriteClientData(TBaseClientData* data) override {
    // The held bytes must go out first: on loading, the object's records are expected right after
    // the drawing record that ends with its atom.
    Finish();
    data->SaveToStream(stream_);
  }
  // Writes what is held and ends the part.
  void Finish() {
    Flush();
    // With the count back at zero, the next bytes start a new drawing record and not a CONTINUE,
    // which would be attached to the object's record.
    chunksInPart_ = 0;
  }

 private:
  void Flush() {
    // Nothing held means no record, so two objects in a row or a final Finish after an object
    // leave no empty record behind.
    if (fill_ == 0) return;
    // For a part of 10000 bytes, an object and a part of 300 bytes, the records are firstId with
    // 8224, CONTINUE with 1776, the object's own, then MSODRAWING with 300.
    const uint16_t id = chunksInPart_ > 0 ? RecordId::Continue : (started_ ? RecordId::MsoDrawing : firstId_);
    WriteRecordHeader(stream_, id, static_cast<uint16_t>(fill_));
    stream_.WriteMem(chunk_, fill_);
    started_ = true;
    ++chunksInPart_;
    fill_ = 0;
  }

  TBiffStream& stream_;
  uint16_t firstId_;
  // Stays set for the whole tree, while chunksInPart_ starts again with each part; together they
  // choose the record id.
  bool started_ = false;
  size_t chunksInPart_ = 0;
  size_t fill_ = 0;
  uint8_t chunk_[kMaxChunk];
};

// Counts what TEscherRecordWriter would write.
class TEscherSizeCounter final : public TEscherWriter {
 public:
  void Write(const void*, size_t count) override { part_ += static_cast<int64_t>(count); }
  void WriteClientData(TBaseClientData* data) override {
    Finish();
    total_ += data->TotalSize();
  }
  int64_t Finish() {
    const int64_t chunk = static_cast<int64_t>(kMaxChunk);
    // Each started chunk costs a 4-byte record header: 10000 bytes need two, giving 10008, and an
    // empty part adds nothing. This must stay in step with the writer's Flush.
    total_ += part_ + 4 * ((part_ + chunk - 1) / chunk);
    // Lets Finish be called again without counting the same part twice.
    part_ = 0;
    return total_;
  }

 private:
  int64_t part_ = 0;
  int64_t total_ = 0;
};

}  // namespace

void SaveEscherTree(TBiffStream& stream, TEscherRecord& root, uint16_t firstId) {
  TEscherRecordWriter writer(stream, firstId);
  root.SaveToStream(writer);
  // The last part is still in the writer's buffer when the walk ends, and nothing else writes it
  // out.
  writer.Finish();
}

int64_t EscherTreeSize(TEscherRecord& root) {
  TEscherSizeCounter counter;
  // Uses the tree's own saving, so the size follows the same path as the output. The cost is a
  // walk over the whole tree per call.
  root.SaveToStream(counter);
  return counter.Finish();
}

// ---------------------------------------------------------------- drawing group

TDrawingGroup::~TDrawingGroup() { Clear(); }

// Drops the tree only; KeptAsBytes keeps its value.
void TDrawingGroup::Clear() { FDggContainer.reset(); }

// Adds only the parts that are missing, so it can be called before every new shape and leaves a
// loaded group's records in place. It raises when the group is kept as bytes, since there is no
// tree to extend.
void TDrawingGroup::EnsureDwgGroup() {
  if (KeptAsBytes) RaiseMessage(ErrLoadingEscher);
  if (!FDggContainer)
    FDggContainer = std::make_unique<TEscherContainerRecord>(
        TEscherRecordHeader{0x000F, EscherId::DggContainer, 0}, &FRecordCache, &FNoCache, nullptr);
  TEscherContainerRecord* root = FDggContainer.get();
  if (!root->FindRec<TEscherDggRecord>()) TEscherDggRecord::CreateFromData(&FRecordCache, &FNoCache, root);
  if (!root->FindRec<TEscherBStoreRecord>()) {
    auto store = std::make_unique<TEscherBStoreRecord>(
        TEscherRecordHeader{0x002F, EscherId::BStoreContainer, 0}, &FRecordCache, &FNoCache, root);
    store->Changed = true;
    root->Add(std::move(store));
  }
  if (!root->FindRec<TEscherOPTRecord>())
    TEscherOPTRecord::GroupCreateFromData(&FRecordCache, &FNoCache, root);
  if (!root->FindRec<TEscherSplitMenuRecord>())
    TEscherSplitMenuRecord::CreateFromData(&FRecordCache, &FNoCache, root);
}

void TDrawingGroup::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                                   std::unique_ptr<TBaseRecord> first) {
  // A second tree is refused, not merged; Clear must come first.
  if (FDggContainer) RaiseMessage(ErrWrongExcelRecords);
  TEscherSource src(stream, header, std::move(first), RecordId::MsoDrawingGroup);
  try {
    FDggContainer = LoadTree(src, &FRecordCache, &FNoCache);
  } catch (...) {
    FDggContainer.reset();
    throw;
  }
}

void TDrawingGroup::SaveToStream(TBiffStream& stream) {
  if (FDggContainer) SaveEscherTree(stream, *FDggContainer, RecordId::MsoDrawingGroup);
}

int64_t TDrawingGroup::TotalSize() const { return FDggContainer ? EscherTreeSize(*FDggContainer) : 0; }

// ---------------------------------------------------------------- sheet drawing

TDrawing::TDrawing(TDrawingGroup* group) : FDrawingGroup(group) {}

TDrawing::~TDrawing() {
  // Must be set before Clear, so that the records leave the drawing group's counts alone as they
  // go.
  FRecordCache.Destroying = true;
  Clear();
}

void TDrawing::Clear() {
  // The tree goes first, while the caches its records are listed in still exist; the cache
  // pointers into it are cleared afterwards.
  FDgContainer.reset();
  FRecordCache.ResetCaches(false);
  FRecordCache.Dg = nullptr;
  FRecordCache.Solver = nullptr;
  FRecordCache.Patriarch = nullptr;
  FRecordCache.MaxObjId = 0;
}

void TDrawing::NewCaches() {
  // Object ids are numbered per drawing, so a new set of caches starts from zero.
  FRecordCache.MaxObjId = 0;
  FRecordCache.Dg = nullptr;
  FRecordCache.Solver = nullptr;
  FRecordCache.Patriarch = nullptr;
  FRecordCache.ResetCaches(true);
}

void TDrawing::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                              std::unique_ptr<TBaseRecord> first) {
  if (!FDrawingGroup) RaiseMessage(ErrDrawingGroupNil);
  if (FDgContainer) RaiseMessage(ErrWrongExcelRecords);
  // Comes before the tree is read, because LoadEscher reads an object's records only when the
  // caches are switched on.
  NewCaches();
  TEscherSource src(stream, header, std::move(first), RecordId::MsoDrawing);
  // Until the whole tree is read, records that go leave the drawing group's counts and clusters alone.
  FRecordCache.Destroying = true;
  FRecordCache.Discarding = true;
  try {
    FDgContainer = LoadTree(src, FDrawingGroup->RecordCache(), &FRecordCache);
  } catch (...) {
    // Clears while both flags are still set, so the half-read tree disappears without changing the
    // group; only then are the flags taken back.
    Clear();
    FRecordCache.Destroying = false;
    FRecordCache.Discarding = false;
    throw;
  }
  FRecordCache.Destroying = false;
  FRecordCache.Discarding = false;
  // This step and the solver's need all shapes in place, so they wait until the tree is complete.
  FRecordCache.SortShapes();
  if (FRecordCache.Solver) FRecordCache.Solver->FixPointers();
}

void TDrawing::SaveToStream(TBiffStream& stream) {
  if (FDgContainer) SaveEscherTree(stream, *FDgContainer, RecordId::MsoDrawing);
}

int64_t TDrawing::TotalSize() const { return FDgContainer ? EscherTreeSize(*FDgContainer) : 0; }

void TDrawing::CreateEmptyDrawing() {
  if (!FDrawingGroup) RaiseMessage(ErrDrawingGroupNil);
  TEscherDwgGroupCache* g = FDrawingGroup->RecordCache();
  // The DGG record gives out the drawing's id and shape ids, so callers run EnsureDwgGroup first.
  if (!g->Dgg) RaiseMessage(ErrLoadingEscher);
  // The old records must go before the caches are renewed, or they would leave caches that no
  // longer list them.
  FDgContainer.reset();
  NewCaches();
  auto root = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader{0x000F, EscherId::DgContainer, 0},
                                                       g, &FRecordCache, nullptr);
  uint32_t dgId = 0, first = 0;
  // Taken from the workbook-wide record, so that drawings of different sheets do not share ids.
  g->Dgg->GetNewDgIdAndCluster(dgId, first);
  TEscherDgRecord* dg = TEscherDgRecord::CreateFromData(0, dgId, first, g, &FRecordCache, root.get());
  auto* patriarch =
      static_cast<TEscherContainerRecord*>(root->Add(std::make_unique<TEscherSpgrContainerRecord>(
          TEscherRecordHeader{0x000F, EscherId::SpgrContainer, 0}, g, &FRecordCache, root.get())));
  // The first shape inside the patriarch describes the group itself: an SPGR with its coordinates,
  // all zero here, and an SP with the first shape id. Real shapes are added behind it.
  auto* sp = static_cast<TEscherContainerRecord*>(patriarch->Add(std::make_unique<TEscherSpContainerRecord>(
      TEscherRecordHeader{0x000F, EscherId::SpContainer, 0}, g, &FRecordCache, patriarch)));
  auto spgr = std::make_unique<TEscherDataRecord>(TEscherRecordHeader{0x0001, EscherId::Spgr, 16}, g,
                                                  &FRecordCache, sp);
  // The byte count must equal the length of 16 given in the header above.
  spgr->MakeComplete(std::vector<uint8_t>(16, 0));
  sp->Add(std::move(spgr));
  TEscherSPRecord::CreateFromData(0x0002, dg->IncMaxShapeId(), 0x00000005, g, &FRecordCache, sp);
  // Handed over only when complete; an exception before this line frees the partly built tree.
  FDgContainer = std::move(root);
}

// Returns a shape that has its SP record and a fresh shape id but no parent yet. The caller adds
// the other records and then moves it into the patriarch. A sheet without a drawing gets an empty
// one first.
std::unique_ptr<TEscherSpContainerRecord> TDrawing::NewShape(uint16_t spPre) {
  if (!FDgContainer || !FRecordCache.HasCaches) CreateEmptyDrawing();
  if (!FRecordCache.Patriarch || !FRecordCache.Dg) RaiseMessage(ErrLoadingEscher);
  auto shape =
      std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader{0x000F, EscherId::SpContainer, 0},
                                                 FDrawingGroup->RecordCache(), &FRecordCache, nullptr);
  shape->Reserve(5);  // SP, OPT, anchor, client data and a comment's text box
  TEscherSPRecord::CreateFromData(spPre, FRecordCache.Dg->IncMaxShapeId(), 0x00000A00,
                                  FDrawingGroup->RecordCache(), &FRecordCache, shape.get());
  return shape;
}

namespace {

// The order is column, x offset, row, y offset for the first corner, then the same for the second.
// Values are cut to 16 bits, so callers must keep them within 0 to 65535.
TClientAnchor AnchorOf(const TImageProperties& p, uint16_t flag) {
  auto w = [](int32_t v) { return static_cast<uint16_t>(v); };
  return {flag, w(p.Col1), w(p.dx1), w(p.Row1), w(p.dy1), w(p.Col2), w(p.dx2), w(p.Row2), w(p.dy2)};
}

}  // namespace

void TDrawing::AddImage(const std::vector<uint8_t>& data, TXlsImgTypes type, const TImageProperties& props,
                        TWbAnchorType anchor, TDrawingSheet* sheet) {
  // A picture without bytes gets the placeholder, and its type is then bitmap whatever the caller
  // passed.
  const bool empty = data.empty();
  if (!FDrawingGroup) RaiseMessage(ErrDrawingGroupNil);
  FDrawingGroup->EnsureDwgGroup();
  std::unique_ptr<TEscherSpContainerRecord> shape = NewShape(0x04B2);
  TEscherDwgGroupCache* g = FDrawingGroup->RecordCache();
  TEscherOPTRecord::CreateFromDataImg(empty ? PlaceholderBitmap() : data, empty ? xli_Bmp : type,
                                      props.FileName, g, &FRecordCache, shape.get());
  TEscherClientAnchorRecord::CreateFromData(AnchorOf(props, AnchorTypeToFlag(anchor)), g, &FRecordCache,
                                            shape.get(), sheet);
  TEscherClientDataRecord* cd = TEscherClientDataRecord::CreateFromData(g, &FRecordCache, shape.get());
  // MaxObjId goes in by reference, so each new object continues the drawing's numbering.
  cd->AssignClientData(TMsObj::CreateEmptyImg(FRecordCache.MaxObjId));
  // Comes last, so that a failure in an earlier step leaves no incomplete shape in the tree.
  FRecordCache.Patriarch->Add(std::move(shape));
}

TEscherClientDataRecord* TDrawing::AddNewComment(const TImageProperties& props, TDrawingSheet* sheet) {
  if (!FDrawingGroup) RaiseMessage(ErrDrawingGroupNil);
  FDrawingGroup->EnsureDwgGroup();
  std::unique_ptr<TEscherSpContainerRecord> shape = NewShape(0x0CA2);
  TEscherDwgGroupCache* g = FDrawingGroup->RecordCache();
  TEscherOPTRecord::CreateFromDataNote(g, &FRecordCache, shape.get());
  TEscherClientAnchorRecord::CreateFromData(AnchorOf(props, 3), g, &FRecordCache, shape.get(), sheet);
  TEscherClientDataRecord* cd = TEscherClientDataRecord::CreateFromData(g, &FRecordCache, shape.get());
  cd->AssignClientData(TMsObj::CreateEmptyNote(FRecordCache.MaxObjId));
  // A comment needs two client atoms in one shape: the OBJ record first, then this text box with
  // its TXO. Saving follows the same order.
  auto box = std::make_unique<TEscherClientDataRecord>(
      TEscherRecordHeader{0x0000, EscherId::ClientTextbox, 0}, g, &FRecordCache, shape.get());
  box->AssignClientData(TTXO::CreateFromData());
  shape->Add(std::move(box));
  FRecordCache.Patriarch->Add(std::move(shape));
  // The tree owns this record; the pointer is good only while the comment's shape stays in the
  // drawing.
  return cd;
}

void TDrawing::AddAutoFilter(int row, int firstCol, int lastCol, TDrawingSheet* sheet) {
  // Both columns are included, so 2 to 4 makes three buttons; a reversed range does nothing, not
  // even create the group.
  if (lastCol < firstCol) return;
  if (!FDrawingGroup) RaiseMessage(ErrDrawingGroupNil);
  FDrawingGroup->EnsureDwgGroup();
  TEscherDwgGroupCache* g = FDrawingGroup->RecordCache();
  for (int col = firstCol; col <= lastCol; ++col) {
    std::unique_ptr<TEscherSpContainerRecord> shape = NewShape(0x0C92);
    TEscherOPTRecord::CreateFromDataAutoFilter(g, &FRecordCache, shape.get());
    const auto w = [](int v) { return static_cast<uint16_t>(v); };
    // Both corners lie on cell borders: for row 5 and column 2 the anchor runs from column 2, row
    // 5 to column 3, row 6, exactly one cell.
    TEscherClientAnchorRecord::CreateFromData({1, w(col), 0, w(row), 0, w(col + 1), 0, w(row + 1), 0}, g,
                                              &FRecordCache, shape.get(), sheet);
    TEscherClientDataRecord* cd = TEscherClientDataRecord::CreateFromData(g, &FRecordCache, shape.get());
    cd->AssignClientData(TMsObj::CreateEmptyAutoFilter(FRecordCache.MaxObjId));
    FRecordCache.Patriarch->Add(std::move(shape));
  }
}

void TDrawing::RemoveRoot(TEscherRecord* root) {
  if (!FRecordCache.Patriarch) RaiseMessage(ErrLoadingEscher);
  if (root) FRecordCache.Patriarch->Remove(root);
}

void TDrawing::RemoveAutoFilter() {
  if (!FRecordCache.HasCaches) return;
  if (!FRecordCache.Patriarch) RaiseMessage(ErrLoadingEscher);
  // Goes backwards because removing a shape shrinks this list, perhaps by several entries when the
  // top-level shape is a group. If the list falls from 5 to 2 at index 4, indexes 3 and 2 are
  // skipped by the check below and 1 comes next.
  for (int i = static_cast<int>(FRecordCache.Obj.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(FRecordCache.Obj.size())) continue;
    TEscherClientDataRecord* cd = FRecordCache.Obj[static_cast<size_t>(i)];
    // The cast gives null for a text box's TXO or an atom without data, and both are passed over.
    auto* obj = dynamic_cast<TMsObj*>(cd->ClientData());
    if (obj && obj->IsAutoFilter()) RemoveRoot(cd->FindRoot());
  }
}

int TDrawing::DrawingCount() const {
  // Counts pictures only, not comments or buttons. A picture's index is its place in this list, so
  // an index kept by a caller may mean another picture after one is added or deleted.
  return FRecordCache.HasCaches ? static_cast<int>(FRecordCache.Blip.size()) : 0;
}

TEscherOPTRecord* TDrawing::Picture(int index) const {
  // The one range check behind the index methods; without caches the count is 0 and any index
  // raises.
  if (index < 0 || index >= DrawingCount()) RaiseMessage(ErrDrawingIndexOutOfRange);
  return FRecordCache.Blip[static_cast<size_t>(index)];
}

TClientAnchor TDrawing::GetAnchor(int index) const { return Picture(index)->GetAnchor(); }

void TDrawing::SetAnchor(int index, const TClientAnchor& anchor, TDrawingSheet* sheet) {
  Picture(index)->SetAnchor(anchor, sheet);
}

std::vector<uint8_t> TDrawing::GetDrawingFromStream(int index, TXlsImgTypes& type) const {
  return Picture(index)->GetImageFromStream(type);
}

std::u16string TDrawing::GetDrawingName(int index) const { return Picture(index)->ShapeName(); }

int TDrawing::GetDrawingRow(int index) const { return Picture(index)->Row(); }

void TDrawing::AssignDrawing(int index, const std::vector<uint8_t>& data, TXlsImgTypes type) {
  if (data.empty()) {
    ClearImage(index);
    return;
  }
  Picture(index)->ReplaceImg(data, type);
}

// Replaces the bytes only: the shape, its anchor and its index stay, unlike DeleteImage, which
// takes the shape out.
void TDrawing::ClearImage(int index) { Picture(index)->ReplaceImg(PlaceholderBitmap(), xli_Bmp); }

void TDrawing::DeleteImage(int index) {
  if (!FRecordCache.HasCaches) return;
  TEscherOPTRecord* opt = Picture(index);
  if (!FRecordCache.Patriarch) RaiseMessage(ErrLoadingEscher);
  // The root is the top-level shape, so deleting a picture that sits in a group removes the whole
  // group.
  TEscherRecord* root = opt->FindRoot();
  if (!root) RaiseMessage(ErrLoadingEscher);
  RemoveRoot(root);
}

void TDrawing::DeleteShapeOf(TEscherRecord* record) {
  // Quiet when there is nothing to remove, where RemoveRoot raises for a missing patriarch.
  if (!record || !FRecordCache.Patriarch) return;
  if (TEscherRecord* root = record->FindRoot()) FRecordCache.Patriarch->Remove(root);
}

TEscherClientDataRecord* TDrawing::FindObjId(uint16_t objId) const {
  if (!FRecordCache.HasCaches) return nullptr;
  for (TEscherClientDataRecord* cd : FRecordCache.Obj) {
    // A TXO has no id of its own, only the base class's 0, so text boxes are left out of the
    // search.
    if (!cd->IsTextBox() && cd->ObjId() == objId) return cd;
  }
  return nullptr;
}

void TDrawing::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                        const TSheetInfo& info, TDrawingSheet* sheet) {
  if (!FRecordCache.HasCaches) return;
  // Anchors move only when the rows or columns go into this very sheet. The objects below are told
  // in either case, since an embedded chart here can refer to cells of the changed sheet.
  if (info.FormulaSheet == info.InsSheet) {
    for (TEscherClientAnchorRecord* a : FRecordCache.Anchor)
      a->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info, false, sheet);
  }
  for (TEscherClientDataRecord* cd : FRecordCache.Obj)
    cd->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info, false, sheet);
}

void TDrawing::DeleteRows(int row, int count, const TSheetInfo& info, TDrawingSheet* sheet) {
  if (!FRecordCache.HasCaches) return;
  row = static_cast<uint16_t>(row);
  count = static_cast<uint16_t>(count);
  for (int i = static_cast<int>(FRecordCache.Anchor.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(FRecordCache.Anchor.size())) continue;
    TEscherClientAnchorRecord* a = FRecordCache.Anchor[static_cast<size_t>(i)];
    // Shapes are tested against the old coordinates, with 0 to 256 covering every column: deleting
    // 3 rows at row 10 tests rows 10 to 12. The remaining anchors move up only after this loop.
    if (!a->AllowDelete(row, row + count - 1, 0, 256)) continue;
    if (!FRecordCache.Patriarch) RaiseMessage(ErrLoadingEscher);
    if (TEscherRecord* root = a->FindRoot()) FRecordCache.Patriarch->Remove(root);
  }
  ArrangeInsertRowsAndCols(row, -count, 0, 0, info, sheet);
}

void TDrawing::DeleteCols(int col, int count, const TSheetInfo& info, TDrawingSheet* sheet) {
  if (!FRecordCache.HasCaches) return;
  col = static_cast<uint16_t>(col);
  count = static_cast<uint16_t>(count);
  for (int i = static_cast<int>(FRecordCache.Anchor.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(FRecordCache.Anchor.size())) continue;
    TEscherClientAnchorRecord* a = FRecordCache.Anchor[static_cast<size_t>(i)];
    // The same scheme as DeleteRows with the axes exchanged; here 0 to 65536 covers every row.
    if (!a->AllowDelete(0, 65536, col, col + count - 1)) continue;
    if (!FRecordCache.Patriarch) RaiseMessage(ErrLoadingEscher);
    if (TEscherRecord* root = a->FindRoot()) FRecordCache.Patriarch->Remove(root);
  }
  ArrangeInsertRowsAndCols(0, 0, col, -count, info, sheet);
}

void TDrawing::InsertAndCopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                        int lastCol, int destCol, int colCount, const TSheetInfo& info,
                                        TDrawingSheet* sheet) {
  if (!FDgContainer || !FRecordCache.HasCaches) return;
  // The total number of inserted rows. A count of 0 gives 0 here and skips the copy loop, so a
  // call may handle rows or columns alone.
  const int r = rowCount * (lastRow - firstRow + 1);
  const int c = colCount * (lastCol - firstCol + 1);
  ArrangeInsertRowsAndCols(destRow, r, destCol, c, info, sheet);
  for (int k = 0; k < rowCount; ++k) {
    FDgContainer->ClearCopiedTo();
    // The insertion above has already pushed down a source that starts at or below the
    // destination. Copying rows 5 to 6 twice to row 2 inserts 4 rows, so the source is now 9 to
    // 10; the copies move by -7 to rows 2 to 3 and by -5 to rows 4 to 5.
    const int shift = firstRow >= destRow ? r : 0;
    const int f = firstRow + shift, l = lastRow + shift;
    // A snapshot, because each copy adds its own anchor to the cache: iterating over the cache
    // itself could use invalid iterators or copy the copies.
    const std::vector<TEscherClientAnchorRecord*> anchors = FRecordCache.Anchor;
    for (TEscherClientAnchorRecord* a : anchors) {
      if (a->AllowCopy(f, l, 0, 256)) a->CopyDwg(destRow + k * (lastRow - firstRow + 1) - f, 0, sheet);
    }
    if (FRecordCache.Solver) FRecordCache.Solver->ArrangeCopyRowsAndCols(sheet);
  }
  for (int k = 0; k < colCount; ++k) {
    FDgContainer->ClearCopiedTo();
    const int shift = firstCol >= destCol ? c : 0;
    const int f = firstCol + shift, l = lastCol + shift;
    const std::vector<TEscherClientAnchorRecord*> anchors = FRecordCache.Anchor;
    for (TEscherClientAnchorRecord* a : anchors) {
      if (a->AllowCopy(0, 65536, f, l)) a->CopyDwg(0, destCol + k * (lastCol - firstCol + 1) - f, sheet);
    }
    if (FRecordCache.Solver) FRecordCache.Solver->ArrangeCopyRowsAndCols(sheet);
  }
}

void TDrawing::ArrangeCopySheet(const TSheetInfo& info) {
  if (!FRecordCache.HasCaches) return;
  for (TEscherClientDataRecord* cd : FRecordCache.Obj) {
    // Only embedded charts have references to adapt; for a text box the call is the base class's
    // empty one.
    if (cd->ClientData()) cd->ClientData()->ArrangeCopySheet(info);
  }
}

void TDrawing::CopyFrom(const TDrawing& source, TDrawingSheet* sheet) {
  // Runs before the source is read, so the source must be another drawing. An empty source leaves
  // this drawing empty.
  Clear();
  if (!source.FDgContainer) return;
  NewCaches();
  // Drops links left by an earlier copy, so that only shapes of this copy are connected. The
  // source's records are changed by this although it is passed as const.
  source.FDgContainer->ClearCopiedTo();
  std::unique_ptr<TEscherRecord> copy = source.FDgContainer->CopyTo(&FRecordCache, 0, 0, sheet);
  FDgContainer.reset(static_cast<TEscherContainerRecord*>(copy.release()));
  FRecordCache.SortShapes();
  if (FRecordCache.Solver && source.FRecordCache.Solver) {
    FRecordCache.Solver->FixPointers();
    FRecordCache.Solver->CheckMax(source.FRecordCache.Solver->MaxRuleId);
  }
}

void TDrawing::SaveObjectCoords(TDrawingSheet* sheet) {
  if (!FRecordCache.Patriarch) return;
  for (auto it = FRecordCache.Anchor.rbegin(); it != FRecordCache.Anchor.rend(); ++it)
    (*it)->SaveObjectCoords(sheet);
}

void TDrawing::RestoreObjectCoords(TDrawingSheet* sheet) {
  if (!FRecordCache.Patriarch) return;
  for (auto it = FRecordCache.Anchor.rbegin(); it != FRecordCache.Anchor.rend(); ++it)
    (*it)->RestoreObjectCoords(sheet);
}

// Built on first use and shared by every caller through the reference.
const std::vector<uint8_t>& TDrawing::PlaceholderBitmap() {
  static const std::vector<uint8_t> bmp = {0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                           0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x12, 0x0B, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  return bmp;
}

}  // namespace xls_compact
