#include "workbook/biff8/drawing/escher_sheet_drawing.h"

#include <algorithm>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kPibName = 261, kShapeName = 896;
constexpr int32_t kMsoDrawingId = 0x00EC, kHfPictureId = 0x0866;
}  // namespace

TEscherSheetDrawing::TEscherSheetDrawing() : cache_(TEscherDwgCache::CreateWithCaches()) {}

TEscherSheetDrawing::~TEscherSheetDrawing() { Drop(); }

void TEscherSheetDrawing::Drop() {
  // The whole tree goes: records skip their cache bookkeeping, and the picture store's counts stay.
  cache_->Destroying = true;
  root_.reset();
  cache_ = TEscherDwgCache::CreateWithCaches();
}

void TEscherSheetDrawing::LoadFromRecords(TDrawingGroup& group,
                                          const std::vector<TRecordPtr<TxBaseRecord>>& records,
                                          bool headerFooter, bool chartSheet) {
  Drop();
  const int32_t id = headerFooter ? kHfPictureId : kMsoDrawingId;
  const int64_t prefix = headerFooter ? 14 : 0;
  std::vector<const TxBaseRecord*> list;
  for (const TRecordPtr<TxBaseRecord>& r : records)
    if (r) list.push_back(r.get());
  try {
    size_t i = 0;
    while (i < list.size() && !(root_ && root_->Loaded())) {
      if (list[i]->Id() != id) {
        ++i;
        continue;
      }
      // A copy is read: a header running into the next record attaches that record to the copy.
      TRecordListFeed feed(list, i + 1);
      TRecordPtr<TxBaseRecord> current(TRecordListFeed::CopyRecord(*list[i]));
      TxBaseRecord* r = current.get();
      int64_t position = 0;
      ReadRecordChainData(r, position, nullptr, 0, prefix, nullptr);
      if (!root_) {
        uint8_t bytes[TEscherRecordHeader::ByteSize];
        ReadRecordChainData(r, position, bytes, 0, TEscherRecordHeader::ByteSize, &feed);
        root_ = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader::FromBytes(bytes),
                                                         group.GroupCache(), cache_.get(), nullptr);
      }
      TEscherLoader::LoadContainer(nullptr, root_.get(), r, position, headerFooter, chartSheet, &feed,
                                   group.GroupCache(), cache_.get());
      i = std::max(i + 1, feed.Next());
    }
    if (cache_->ShapeCache) cache_->ShapeCache->Sort();
  } catch (const std::exception& e) {
    // One drawing that cannot be read does not close the workbook.
    Drop();
    std::u16string message = FormatXlsAdapterMessage(TXlsAdapterError::ErrorLoadingEscherRecord);
    message += u": ";
    message += rtl::Utf8ToUtf16(e.what());
    ReportRecoverableError(
        std::make_unique<TRecoveryInvalidRecord>(message, headerFooter ? u"HFPicture" : u"MSODRAWING"));
  }
}

TEscherOPTRecord* TEscherSheetDrawing::GetImageOpt(int32_t index) const {
  if (index < 0 || !cache_->BlipCache) return nullptr;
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

void TEscherSheetDrawing::GetImage(int32_t index, TStream& stream, TXlsImgType& type) const {
  if (TEscherOPTRecord* opt = GetImageOpt(index)) opt->GetImageData(stream, type, TEscherOPTRecord::PropPib);
}

TXlsImgType TEscherSheetDrawing::GetImageType(int32_t index) const {
  TEscherOPTRecord* opt = GetImageOpt(index);
  return opt ? opt->GetBlipImageType(TEscherOPTRecord::PropPib) : TXlsImgType::Unknown;
}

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
  auto* anchor = dynamic_cast<TEscherImageAnchorRecord*>(AnchorOf(index));
  if (!anchor) return TClientAnchor::CreateNull();
  try {
    return anchor->GetAnchor();
  } catch (const std::exception&) {
    return TClientAnchor::CreateNull();
  }
}

std::pair<int64_t, int64_t> TEscherSheetDrawing::GetHeaderImageSize(int32_t index) const {
  auto* anchor = dynamic_cast<TEscherHeaderAnchorRecord*>(AnchorOf(index));
  return anchor ? anchor->GetSize() : std::pair<int64_t, int64_t>{0, 0};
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
