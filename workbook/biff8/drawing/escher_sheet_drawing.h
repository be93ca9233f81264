// The escher tree of one sheet's drawing, read from the drawing records the sheet keeps as read
// (MSODRAWING, or HFPicture for header and footer pictures, with the OBJ, TXO and IMDATA records of
// its objects between them), against the workbook's drawing group, and the pictures its shapes show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/cells/base_record.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/image_data.h"

namespace workbook {

class TDrawingGroup;
class TBaseClientData;
class TRecordListFeed;
class TEscherClientDataRecord;
class IAnchorSheetSizes;

// Where a drawing is read: the sheet it belongs to, named in error-trace entries, and whether an
// object that cannot be read whole ends the load (off) or loses what it cannot hold (on).
struct TDrawingReadPlace {
  std::u16string SheetName;
  bool Tolerant = true;
};

// It reads the pictures of the group it was loaded against: it must not outlive that workbook.
class TEscherSheetDrawing {
 public:
  TEscherSheetDrawing();
  ~TEscherSheetDrawing();
  TEscherSheetDrawing(const TEscherSheetDrawing&) = delete;
  TEscherSheetDrawing& operator=(const TEscherSheetDrawing&) = delete;

  // Reads the drawing from the first record of the drawing's id (236, or 2150 with its 14-byte prefix
  // for header and footer pictures): each shape whose client-data atom ends a drawing record takes the
  // OBJ or TXO record that follows (an OBJ with its chart substream and IMDATA); CONTINUE records
  // after an OBJ, a chart's EOF or a text carry the escher stream on. The records are not changed.
  // A drawing that cannot be read (an OBJ where a TXO is awaited is error 30; another record where
  // the tree goes on, a chart OBJ without its BOF, error 4) is dropped with an error-trace entry:
  // Root() is nil afterwards. A TXO whose records do not hold its text or runs costs its object
  // only that (an error-trace entry names the sheet and the object) when the place reads
  // tolerantly; otherwise it ends the load with TXlsAdapterError::ErrorReadingRecord.
  void LoadFromRecords(TDrawingGroup& group, const std::vector<TRecordPtr<TxBaseRecord>>& records,
                       bool headerFooter, bool chartSheet, const TDrawingReadPlace& place = {});

  // A new drawing without shapes: the Dg record with a fresh drawing id and cluster of the group, and
  // the patriarch. Nothing happens when the drawing has a tree.
  void CreateEmpty(TDrawingGroup& group);

  // The client-data atom whose OBJ has that object id; nil when none has it.
  TEscherClientDataRecord* FindClientDataByObjId(int32_t objectId) const;

  // The shapes that show a picture (property pib), in the order they received it; numbered from 0.
  int32_t GetImageCount() const;
  // The picture's file bytes and type; nothing for an index out of range.
  void GetImage(int32_t index, TStream& stream, TXlsImgType& type) const;
  TXlsImgType GetImageType(int32_t index) const;
  // The cell anchor of the top-level shape holding the picture; a null anchor when it has none
  // (header and footer pictures, or an anchor whose cells lie outside the sheet).
  TClientAnchor GetImageAnchor(int32_t index) const;
  // Width and height of a header or footer picture; (0, 0) for other drawings.
  std::pair<int64_t, int64_t> GetHeaderImageSize(int32_t index) const;
  // The picture's file name (property pibName) and the shape's name (wzName).
  std::u16string GetImageFileName(int32_t index) const;
  std::u16string GetImageShapeName(int32_t index) const;
  TEscherOPTRecord* GetImageOpt(int32_t index) const;

  // Every sheet anchor that is no comment box's keeps its rectangle in fixed units against the sheet's
  // sizes (anchors visited from the last to the first); nothing without a sheet.
  void SaveAnchorPositions(const IAnchorSheetSizes* sheet);
  // After row heights or column widths changed: every sheet anchor that is no comment box's and keeps
  // its size (or its size and place) finds its cells and offsets again from that rectangle.
  void RestoreAnchorPositions(const IAnchorSheetSizes* sheet);

  TEscherContainerRecord* Root() const { return root_.get(); }
  TEscherDwgCache* Cache() const { return cache_.get(); }

 private:
  std::unique_ptr<TBaseClientData> ReadClientData(const std::vector<const TxBaseRecord*>& list,
                                                  TRecordListFeed& feed, int32_t kind,
                                                  std::vector<std::vector<uint8_t>>& pending);
  // A TXO read with damage: loading tolerantly an error-trace entry, else the load ends.
  void TextObjectDamaged(const std::u16string& damage);
  void Drop();
  // The tree goes for good: its drawing's clusters are freed in the group, which is emptied when no
  // drawing is left in it.
  void Release();
  void BindGroup(TDrawingGroup& group);
  TEscherBaseClientAnchorRecord* AnchorOf(int32_t index) const;

  std::unique_ptr<TEscherDwgCache> cache_;
  std::unique_ptr<TEscherContainerRecord> root_;
  // The group the tree was read or made against, while that group lives.
  TDrawingGroup* group_ = nullptr;
  std::weak_ptr<void> groupAlive_;
  // While LoadFromRecords runs: where the drawing is read, and whether the load is ending on purpose
  // (a strict read of a damaged object), which the drawing's own catch lets through.
  TDrawingReadPlace place_;
  bool ending_ = false;
};

}  // namespace workbook
