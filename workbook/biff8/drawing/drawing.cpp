#include "workbook/biff8/drawing/drawing.h"

#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_writer.h"

namespace workbook {

bool TDrawing::LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain) {
  // The records of an embedded chart's substream follow its OBJ; the sheet loader files them here.
  const bool mine = RecordId == HeaderImageId
                        ? id == HeaderImageId
                        : (id == MsoDrawingId || id == ObjId || id == TxoId || id == ImDataId);
  if (!mine) return false;
  Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
  return true;
}

void TDrawing::AddAutoFilterObjects(int32_t headerRow,
                                    const std::vector<std::pair<int32_t, int32_t>>& blocks) {
  for (const auto& [first, last] : blocks) AutoFilterButtons.push_back({headerRow, first, last});
}

int32_t TDrawing::ObjectCount() const {
  int32_t n = 0;
  for (const auto& r : Records)
    if (r->Id() == ObjId) ++n;
  return n;
}

void TDrawing::LoadFromStream(TDrawingGroup& group, bool chartSheet, const TDrawingReadPlace& place) {
  tree_.reset();
  if (Records.empty()) return;
  auto tree = std::make_shared<TEscherSheetDrawing>();
  tree->LoadFromRecords(group, Records, RecordId == HeaderImageId, chartSheet, place);
  if (tree->Root()) tree_ = std::move(tree);
  groupCache_ = group.GroupCache();
  treeFromRecords_ = tree_ != nullptr;
}

void TDrawing::BeforeSave(bool /*saveAll*/) {
  if (!tree_ || !tree_->Root()) return;
  // Records the tree was not read from (a drawing that could not be read) are never replaced.
  if (!Records.empty() && !treeFromRecords_) return;
  std::vector<uint8_t> prefix;
  if (RecordId == HeaderImageId) {
    // The future-record header of HFPicture, then its flags: the record holds a drawing.
    prefix.assign(14, 0);
    prefix[0] = static_cast<uint8_t>(HeaderImageId & 0xFF);
    prefix[1] = static_cast<uint8_t>(HeaderImageId >> 8);
    prefix[12] = 1;
  }
  Records = EscherTreeToRecords(*tree_->Root(), RecordId, prefix, SheetSizes);
  treeFromRecords_ = true;
}

void TDrawing::Clear() {
  Records.clear();
  AutoFilterButtons.clear();
  tree_.reset();
  treeFromRecords_ = false;
}

}  // namespace workbook
