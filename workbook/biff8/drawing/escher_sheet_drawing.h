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

// It reads the pictures of the group it was loaded against: it must not outlive that workbook.
class TEscherSheetDrawing {
 public:
  TEscherSheetDrawing();
  ~TEscherSheetDrawing();
  TEscherSheetDrawing(const TEscherSheetDrawing&) = delete;
  TEscherSheetDrawing& operator=(const TEscherSheetDrawing&) = delete;

  // Reads the records of the drawing's id in order (236, or 2150 with its 14-byte prefix for header
  // and footer pictures); the others are passed over. The records are not changed. A drawing that
  // cannot be read is dropped with an error-trace entry: Root() is nil afterwards.
  void LoadFromRecords(TDrawingGroup& group, const std::vector<TRecordPtr<TxBaseRecord>>& records,
                       bool headerFooter, bool chartSheet);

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

  TEscherContainerRecord* Root() const { return root_.get(); }
  TEscherDwgCache* Cache() const { return cache_.get(); }

 private:
  void Drop();
  TEscherBaseClientAnchorRecord* AnchorOf(int32_t index) const;

  std::unique_ptr<TEscherDwgCache> cache_;
  std::unique_ptr<TEscherContainerRecord> root_;
};

}  // namespace workbook
