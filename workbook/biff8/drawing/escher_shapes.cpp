/*
 * Keeps a drawing's shape records in step with the caches they share. Records enter themselves in
 * the caches, and in their container's quick links, when constructed, and take themselves out when
 * destroyed; while the cache is marked Destroying, the upkeep of its lists is skipped. Anchor
 * records parse each incoming piece straight into fields, relying on LoadedDataSize as the piece's
 * position in the record, and cell anchors are then normalized so that the second corner never
 * precedes the first. Client data reaches its atom later, through AssignClientData, so code asking
 * about the object has to allow for its absence.
 */
#include "workbook/biff8/drawing/escher_shapes.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kCommentObjectType = 25;

// Raises an error for a parent of another kind instead of returning null.
TEscherSpContainerRecord* AsShapeContainer(TEscherContainerRecord* parent) {
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(parent);
  if (!sp) RaisePlain("Invalid class typecast");
  return sp;
}
}  // namespace

// ---- shape container ----

bool TEscherSpContainerRecord::HasEmbeddedChart() const {
  // The first client data record settles the answer, whether or not it holds an object yet; later
  // ones are not looked at.
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (auto* cd = dynamic_cast<TEscherClientDataRecord*>(ContainedRecords.GetItem(i)))
      return cd->ClientData && cd->ClientData->HasChart();
  return false;
}

TEscherImageAnchorRecord* TEscherSpContainerRecord::FindImageAnchor() const {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (auto* a = dynamic_cast<TEscherImageAnchorRecord*>(ContainedRecords.GetItem(i))) return a;
  return nullptr;
}

TEscherClientDataRecord* TEscherSpContainerRecord::FindClientData() const {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i) {
    auto* cd = dynamic_cast<TEscherClientDataRecord*>(ContainedRecords.GetItem(i));
    // The text box class derives from the client data class, so the first cast accepts it as well
    // and the second has to rule it out.
    if (cd && !dynamic_cast<TEscherClientTextBoxRecord*>(cd)) return cd;
  }
  return nullptr;
}

// ---- group container ----

TEscherSpgrContainerRecord::TEscherSpgrContainerRecord(const TEscherRecordHeader& header,
                                                       TEscherDwgGroupCache* groupCache,
                                                       TEscherDwgCache* dwgCache,
                                                       TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, groupCache, dwgCache, parent) {
  // Construction order decides the patriarch, so the outermost group has to be built before any
  // group nested in it.
  if (DwgCache && !DwgCache->Patriarch) DwgCache->Patriarch = this;
}

TEscherSpgrContainerRecord::~TEscherSpgrContainerRecord() {
  // This runs even while the cache is being destroyed, so the cache must outlive its group
  // containers.
  if (DwgCache && DwgCache->Patriarch == this) DwgCache->Patriarch = nullptr;
}

// ---- shape atom ----

TEscherSpRecord::TEscherSpRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  Register();
}

// The atom's 8 data bytes are the identifier at 0 and the flags at 4. The shape type itself
// travels in bits 4 to 15 of headerWord; hasShapeType only sets the flag for it. A patriarch
// group, for instance, gets 0x0001 | 0x0004 = 0x0005.
std::unique_ptr<TEscherSpRecord> TEscherSpRecord::CreateShape(
    int32_t headerWord, uint32_t shapeId, TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
    TEscherContainerRecord* parent, bool isGroup, bool isChild, bool isPatriarch, bool hasShapeType,
    bool hasAnchor, bool isConnector) {
  auto sp = std::make_unique<TEscherSpRecord>(
      TEscherRecordHeader::Create(headerWord & 0xFFFF, EscherId::Sp, 8), groupCache, dwgCache, parent);
  sp->Data.assign(8, 0);
  // Counts the bytes as already read, since no reader will deliver data for this atom.
  sp->LoadedDataSize = 8;
  sp->SetShapeId(shapeId);
  uint32_t flags = 0;
  if (isGroup) flags |= FGroup;
  if (isChild) flags |= FChild;
  if (isPatriarch) flags |= FPatriarch;
  if (isConnector) flags |= FConnector;
  if (hasAnchor) flags |= FHaveAnchor;
  if (hasShapeType) flags |= FHaveSpt;
  sp->SetFlags(flags);
  return sp;
}

void TEscherSpRecord::Register() {
  if (DwgCache && DwgCache->ShapeCache) DwgCache->ShapeCache->Add(this);
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Parent)) sp->Sp = this;
}

TEscherSpRecord::~TEscherSpRecord() {
  // When the whole drawing goes, the count, rules and shape list need no upkeep; when a single
  // shape goes, each of them has to forget it.
  if (DwgCache && !DwgCache->Destroying) {
    if (DwgCache->Dg) DwgCache->Dg->DecShapeCount();
    // The rules that named the shape lose it; a rule whose own shape this was goes.
    if (DwgCache->Solver) DwgCache->Solver->ShapeDeleted(this);
    if (DwgCache->ShapeCache) DwgCache->ShapeCache->Remove(this);
  }
  // The link is cleared only if it still names this atom, as one registered later may have taken
  // it over.
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Parent))
    if (sp->Sp == this) sp->Sp = nullptr;
}

uint32_t TEscherSpRecord::GetShapeId() const { return Data.size() >= 4 ? DataUInt32(0) : 0; }

void TEscherSpRecord::SetShapeId(uint32_t id) {
  if (Data.size() < 4) Data.resize(4, 0);
  SetDataUInt32(0, id);
  // The cached shapes may no longer be in identifier order once one identifier changes.
  if (DwgCache && DwgCache->ShapeCache) DwgCache->ShapeCache->Sorted = false;
}

uint32_t TEscherSpRecord::GetFlags() const { return Data.size() >= 8 ? DataUInt32(4) : 0; }

void TEscherSpRecord::SetFlags(uint32_t flags) {
  if (Data.size() < 8) Data.resize(8, 0);
  SetDataUInt32(4, flags);
}

// ---- client data ----

TEscherClientDataRecord::TEscherClientDataRecord(const TEscherRecordHeader& header,
                                                 TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                                 TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  if (DwgCache && DwgCache->ObjCache) DwgCache->ObjCache->Add(this);
}

std::unique_ptr<TEscherClientDataRecord> TEscherClientDataRecord::CreateNew(TEscherDwgGroupCache* groupCache,
                                                                            TEscherDwgCache* dwgCache,
                                                                            TEscherContainerRecord* parent) {
  return std::make_unique<TEscherClientDataRecord>(TEscherRecordHeader::Create(0, EscherId::ClientData, 0),
                                                   groupCache, dwgCache, parent);
}

TEscherClientDataRecord::~TEscherClientDataRecord() {
  if (!DwgCache || DwgCache->Destroying) return;
  if (DwgCache->ObjCache) DwgCache->ObjCache->Remove(this);
  if (DwgCache->RadioButtons) DwgCache->RadioButtons->Remove(this);
}

// The wanted kind is reported even when the answer is false. An atom waits from the moment its
// bytes are complete until an object is attached.
bool TEscherClientDataRecord::WaitingClientData(int32_t& clientKind) const {
  clientKind = WantedClientKind();
  return Loaded() && !ClientData;
}

// Takes ownership of the object and replaces the one held before; passing null just drops the old
// one.
void TEscherClientDataRecord::AssignClientData(std::unique_ptr<TBaseClientData> clientData, bool added) {
  TRadioButtonCache* radio = DwgCache && !DwgCache->Destroying ? DwgCache->RadioButtons.get() : nullptr;
  // Leaves the option button groups while the old object is still attached, before the next line
  // destroys it.
  if (radio && ClientData) radio->Remove(this);
  ClientData = std::move(clientData);
  if (!ClientData) return;
  // The maximum only rises: with 7 on record, an object numbered 12 makes it 12, and one numbered
  // 5 changes nothing.
  if (DwgCache && ClientData->GetId() > DwgCache->MaxObjId) DwgCache->MaxObjId = ClientData->GetId();
  // Option buttons and group boxes join the drawing's groups of option buttons.
  if (radio) radio->Add(this, added);
}

// ---- client anchors ----

TEscherBaseClientAnchorRecord::TEscherBaseClientAnchorRecord(const TEscherRecordHeader& header,
                                                             TEscherDwgGroupCache* groupCache,
                                                             TEscherDwgCache* dwgCache,
                                                             TEscherContainerRecord* parent)
    : TEscherRecord(header, groupCache, dwgCache, parent) {
  // The parent is checked before the record joins the cache. If the check raises, the destructor
  // never runs, and an entry made earlier would be left pointing at a dead record.
  TEscherSpContainerRecord* sp = parent ? AsShapeContainer(parent) : nullptr;
  if (DwgCache && DwgCache->AnchorCache) DwgCache->AnchorCache->Add(this);
  if (sp) sp->ClientAnchor = this;
}

TEscherBaseClientAnchorRecord::~TEscherBaseClientAnchorRecord() {
  if (DwgCache && DwgCache->AnchorCache && !DwgCache->Destroying) DwgCache->AnchorCache->Remove(this);
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Parent))
    if (sp->ClientAnchor == this) sp->ClientAnchor = nullptr;
}

// Offsets count from the start of the record, not of the piece. With LoadedDataSize 10 and a piece
// of 8 bytes, the field at 12 is read from piece + 2 and the one at 16 just fits, while the one at
// 8 is skipped. LoadedDataSize is not advanced here.
void TEscherBaseClientAnchorRecord::ReadWordField(int32_t& field, const uint8_t* piece, int64_t size,
                                                  int32_t offset, uint32_t largest) const {
  const int64_t start = LoadedDataSize;
  if (offset < start || offset + 2 > start + size) return;
  const uint8_t* p = piece + (offset - start);
  const uint32_t value = rtl::LoadLE<uint16_t>(p);
  field = static_cast<int32_t>(value < largest ? value : largest);
}

void TEscherBaseClientAnchorRecord::ReadDWordField(uint32_t& field, const uint8_t* piece, int64_t size,
                                                   int32_t offset, uint32_t largest) const {
  const int64_t start = LoadedDataSize;
  if (offset < start || offset + 4 > start + size) return;
  const uint8_t* p = piece + (offset - start);
  const uint32_t value = rtl::LoadLE<uint32_t>(p);
  field = value < largest ? value : largest;
}

TEscherImageAnchorRecord::TEscherImageAnchorRecord(const TEscherRecordHeader& header,
                                                   TEscherDwgGroupCache* groupCache,
                                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent,
                                                   bool chartSheet)
    : TEscherBaseClientAnchorRecord(header, groupCache, dwgCache, parent), IsChartSheetAnchor(chartSheet) {}

// May run once per piece: fields outside the current piece keep what earlier pieces gave them.
void TEscherImageAnchorRecord::Load(const uint8_t* piece, int64_t size) {
  ReadWordField(Flags, piece, size, 0, 65535);
  ReadWordField(Col1, piece, size, 2, 65535);
  ReadWordField(Dx1, piece, size, 4, 1024);
  ReadWordField(Row1, piece, size, 6, 65535);
  ReadWordField(Dy1, piece, size, 8, 255);
  ReadWordField(Col2, piece, size, 10, 65535);
  ReadWordField(Dx2, piece, size, 12, 1024);
  ReadWordField(Row2, piece, size, 14, 65535);
  ReadWordField(Dy2, piece, size, 16, 255);
  // Chart sheet positions are signed, so 65535 becomes -1. The mask lets a later piece repeat the
  // conversion without changing a value already converted.
  if (IsChartSheetAnchor) {
    Row1 = static_cast<int16_t>(Row1 & 0xFFFF);
    Col1 = static_cast<int16_t>(Col1 & 0xFFFF);
    Row2 = static_cast<int16_t>(Row2 & 0xFFFF);
    Col2 = static_cast<int16_t>(Col2 & 0xFFFF);
  }
  Normalize();
}

// Treats rows and columns separately. A second corner before the first is moved onto it: row 5
// offset 100 to row 3 becomes an anchor of no height at row 5, offset 100.
void TEscherImageAnchorRecord::Normalize() {
  if (Row2 < Row1 || (Row2 == Row1 && Dy2 < Dy1)) {
    Row2 = Row1;
    Dy2 = Dy1;
  }
  if (Col2 < Col1 || (Col2 == Col1 && Dx2 < Dx1)) {
    Col2 = Col1;
    Dx2 = Dx1;
  }
}

// Bit 0 counts only together with bit 1: flags 1 give 0, flags 2 give 2 and flags 3 give 3.
int32_t TEscherImageAnchorRecord::AnchorType() const {
  if ((Flags & 2) == 0) return 0;
  return (Flags & 1) ? 3 : 2;
}

TClientAnchor TEscherImageAnchorRecord::GetAnchor() const {
  TClientAnchor a = TClientAnchor::CreateChecked(IsChartSheetAnchor, static_cast<TWbAnchorType>(Flags), Row1,
                                                 Dy1, Col1, Dx1, Row2, Dy2, Col2, Dx2);
  // Load never sets AnchorKind, so a record that was only read reports the default 2.
  a.CellAnchorType = static_cast<TCellAnchorType>(AnchorKind);
  return a;
}

// AbsolutePosition is left as it was; SetShapeAnchor has it saved again after this call.
void TEscherImageAnchorRecord::SetAnchor(const TClientAnchor& anchor) {
  AnchorKind = static_cast<int32_t>(anchor.CellAnchorType);
  Flags = static_cast<int32_t>(anchor.AnchorType);
  Row1 = anchor.Row1;
  Row2 = anchor.Row2;
  Col1 = anchor.Col1;
  Col2 = anchor.Col2;
  Dy1 = anchor.GetDy1Clamped();
  Dy2 = anchor.GetDy2Clamped();
  Dx1 = anchor.GetDx1Clamped();
  Dx2 = anchor.GetDx2Clamped();
  IsChartSheetAnchor = anchor.InChartCoordinates;
  // The caller's corners may be reversed, so the same rule is applied as after loading.
  Normalize();
}

int32_t TEscherImageAnchorRecord::CompareRec(const TEscherRecord& other) const {
  const auto* o = dynamic_cast<const TEscherImageAnchorRecord*>(&other);
  if (!o) return -1;
  const int32_t base = TEscherRecord::CompareRec(other);
  if (base != 0) return base;
  // The first differing field decides, so flags outrank rows and rows outrank offsets. Both arrays
  // must list the fields in the same order; AnchorKind and AbsolutePosition take no part.
  const int32_t mine[] = {Flags, Row1, Col1, Row2, Col2, Dx1, Dy1, Dx2, Dy2, IsChartSheetAnchor ? 1 : 0};
  const int32_t theirs[] = {o->Flags, o->Row1, o->Col1, o->Row2, o->Col2,
                            o->Dx1,   o->Dy1,  o->Dx2,  o->Dy2,  o->IsChartSheetAnchor ? 1 : 0};
  for (size_t i = 0; i < std::size(mine); ++i)
    if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
  return 0;
}

// Answers false until the object has been attached to the shape's client data, so the result can
// change while a drawing is being read.
bool TEscherImageAnchorRecord::IsCommentAnchor() const {
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Parent);
  if (!sp) return false;
  TEscherClientDataRecord* cd = sp->FindClientData();
  return cd && cd->ClientData && cd->ClientData->GetClientKind() == 2 &&
         cd->ClientData->GetObjectType() == kCommentObjectType;
}

// The limits here are the largest 32-bit value, so both sizes are kept exactly as stored.
void TEscherHeaderAnchorRecord::Load(const uint8_t* piece, int64_t size) {
  ReadDWordField(Width, piece, size, 0, 0xFFFFFFFFu);
  ReadDWordField(Height, piece, size, 4, 0xFFFFFFFFu);
}

int32_t TEscherHeaderAnchorRecord::CompareRec(const TEscherRecord& other) const {
  const auto* o = dynamic_cast<const TEscherHeaderAnchorRecord*>(&other);
  if (!o) return -1;
  const int32_t base = TEscherRecord::CompareRec(other);
  if (base != 0) return base;
  // Width decides before height: 100 by 80 sorts before 120 by 50.
  if (Width != o->Width) return Width < o->Width ? -1 : 1;
  if (Height != o->Height) return Height < o->Height ? -1 : 1;
  return 0;
}

}  // namespace workbook
