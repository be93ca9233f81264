// The drawing of one sheet: its drawing records as read (kept for saving) and the escher tree read
// from them, with the OBJ and TXO client data attached to the shapes. A sheet has two: the drawing of
// its objects (MSODRAWING, with OBJ, TXO, IMDATA and the substreams of embedded charts between) and the
// drawing of its header and footer pictures (HFPicture, 14-byte prefix).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/cells/base_record.h"

namespace workbook {

class TDrawingGroup;

class TDrawing {
 public:
  static constexpr int32_t MsoDrawingId = 0x00EC;
  static constexpr int32_t ObjId = 0x005D;
  static constexpr int32_t TxoId = 0x01B6;
  static constexpr int32_t ImDataId = 0x007F;
  static constexpr int32_t HeaderImageId = 0x0866;

  TDrawing(int32_t recordId, int32_t kind) : RecordId(recordId), Kind(kind) {}
  // The records of this drawing; false for others.
  bool LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueRecord*& chain);
  // The OBJ records read: one per drawing object.
  int32_t ObjectCount() const;
  bool Empty() const { return Records.empty() && AutoFilterButtons.empty(); }

  // Reads the tree from the records against the workbook's drawing group (the group must outlive the
  // tree). A drawing that cannot be read leaves no tree and an error-trace entry; the records stay.
  void LoadFromStream(TDrawingGroup& group, bool chartSheet);
  // The tree read by LoadFromStream (shared with the sheet's drawing objects); nil before.
  const std::shared_ptr<TEscherSheetDrawing>& Tree() const { return tree_; }
  // The client-data atom of the OBJ with that object id; nil without a tree or such an object.
  TEscherClientDataRecord* FindClientDataByObjId(int32_t objectId) const {
    return tree_ ? tree_->FindClientDataByObjId(objectId) : nullptr;
  }

  // The drop-down arrow of one column block of an autofilter's header row (a merged range is one
  // block). Held here as positions until the shapes of the drawing layer are made from them.
  struct TAutoFilterButton {
    int32_t Row = 0;
    int32_t FirstCol = 0;
    int32_t LastCol = 0;
  };
  // One drop-down per block of the header row; blocks are (first column, last column) pairs.
  void AddAutoFilterObjects(int32_t headerRow, const std::vector<std::pair<int32_t, int32_t>>& blocks);
  void RemoveAutoFilterObjects() { AutoFilterButtons.clear(); }
  // Prepares the drawing for a save. The records are kept as read and written back as they are, so
  // there is nothing to prepare until the drawing layer makes shapes of its own.
  void BeforeSave(bool /*saveAll*/) {}

  int32_t RecordId;  // 236 (MSODRAWING) or 2150 (HEADERIMAGE)
  int32_t Kind;      // 0 the sheet's objects, 14 header and footer pictures
  bool Destroying = false;
  std::vector<TRecordPtr<TxBaseRecord>> Records;
  std::vector<TAutoFilterButton> AutoFilterButtons;

 private:
  std::shared_ptr<TEscherSheetDrawing> tree_;
};

}  // namespace workbook
