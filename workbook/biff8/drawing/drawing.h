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
#include "workbook/drawingml/object_properties.h"

namespace workbook {

class TDrawingGroup;
class TEscherSpContainerRecord;
class TEscherOPTRecord;
class TMsObj;
class ITheme;
class IAnchorSheetSizes;

// The picture type of the bytes; only unknown bytes take the content type's type.
TXlsImgType ImageTypeFromBytes(const TBytes& bytes, const std::u16string& contentType);
// The EXIF orientation of a JPEG; Normal for a header that cannot be read.
TJpegOrientation GetJpegExifOrientationSafe(const TBytes& bytes);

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

  // ---- shapes built from object properties
  // Makes the drawing's tree (Dg record, patriarch) against the group when it has none yet.
  void CreateEmptyDrawing(TDrawingGroup& group);
  // Adds the object (a group with its members, a chart frame, a picture or an autoshape) as the last
  // shape of the parent (a group container; nil: the top level). The theme (nil: the default theme)
  // resolves style references of fills and lines. While a file is read (fromXlsx), a picture that
  // cannot be decoded is kept without bytes and traced; an editing call raises core error 47.
  // Returns the client data of an autoshape; nil for other objects.
  TEscherClientDataRecord* AddShapeFromProperties(TDrawingGroup& group, const TObjectProperties& properties,
                                                  TEscherContainerRecord* parent = nullptr,
                                                  bool fromXlsx = true, const ITheme* theme = nullptr);
  // One picture; empty bytes give a 1 x 1 white bitmap. The orientation turns or mirrors the shape.
  void AddImage(TDrawingGroup& group, TBytes bytes, TXlsImgType type, const TImageProperties& properties,
                TEscherContainerRecord* parent = nullptr, bool fromXlsx = false,
                TJpegOrientation orientation = TJpegOrientation::Normal);
  // Once every shape of an xlsx drawing is added: the connector rules find their shapes by the
  // DrawingML ids the shapes were added with.
  void BindConnectorRules();
  // Chart frames added, with the extension element (the chart) each came with.
  struct TChartFrame {
    TEscherSpContainerRecord* Container = nullptr;
    std::shared_ptr<TXlsxObjectExtension> Extension;
  };
  std::vector<TChartFrame> ChartFrames;
  TXlsxIdToShapeDictionary XlsxShapeIds;
  // The sheet's column widths and row heights: shapes added from object properties save their
  // position in fixed units against them (nil: nothing is saved).
  const IAnchorSheetSizes* SheetSizes = nullptr;

  int32_t RecordId;  // 236 (MSODRAWING) or 2150 (HEADERIMAGE)
  int32_t Kind;      // 0 the sheet's objects, 14 header and footer pictures
  bool Destroying = false;
  std::vector<TRecordPtr<TxBaseRecord>> Records;
  std::vector<TAutoFilterButton> AutoFilterButtons;

 private:
  struct TPendingConnector {
    uint32_t ConnectorId = 0;
    TShapeConnector Start, End;
  };
  TEscherContainerRecord* Patriarch() const;
  std::unique_ptr<TEscherSpContainerRecord> NewShapeContainer(TEscherContainerRecord* parent);
  std::unique_ptr<TEscherOPTRecord> NewOpt(TEscherContainerRecord* container);
  TEscherClientDataRecord* AddShapeAt(TDrawingGroup& group, const TObjectProperties& p,
                                      TEscherContainerRecord* parent, bool fromXlsx, const ITheme* theme,
                                      int32_t depth);
  TEscherClientDataRecord* AddShapeRecords(std::unique_ptr<TEscherSpContainerRecord> container,
                                           TEscherContainerRecord* parent, TEscherContainerRecord* target,
                                           int32_t shapeType, const TClientAnchor& anchor,
                                           const std::optional<TDrawingSize>& headerAnchor,
                                           std::unique_ptr<TEscherOPTRecord> opt, std::unique_ptr<TMsObj> obj,
                                           const std::optional<TAnchorRect>& childRect, bool isGroup,
                                           double rotation, bool isConnector);
  void AddImageFromProperties(TDrawingGroup& group, const TObjectProperties& p,
                              TEscherContainerRecord* parent, bool fromXlsx, const ITheme* theme);
  void AddImageAt(TDrawingGroup& group, TBytes bytes, TXlsImgType type, const TImageProperties& image,
                  const TObjectProperties* object, const TCropArea& crop, TEscherContainerRecord* parent,
                  bool fromXlsx, TJpegOrientation orientation, const ITheme* theme);
  TEscherContainerRecord* AddGroup(const TObjectProperties& p, TEscherContainerRecord* parent,
                                   const ITheme* theme);
  TEscherClientDataRecord* AddAutoShape(const TObjectProperties& p, TEscherContainerRecord* parent,
                                        bool fromXlsx, const ITheme* theme);
  void AddChartFromProperties(const TObjectProperties& p, TEscherContainerRecord* parent,
                              const ITheme* theme);
  void SetShapeText(TEscherSpContainerRecord& container, const TDrawingRichString& text);
  void AddConnectorRule(const TShapeProperties& shape, uint32_t connectorId);
  static void ApplyShapeOptions(const TShapeProperties* shape, TEscherOPTRecord& opt,
                                TEscherSpContainerRecord& container);
  static void ApplyPictureTransforms(TEscherOPTRecord& opt, const TBlip& blip);
  static void ApplyObjectProperties(const ITheme* theme, const TObjectProperties& p, TEscherOPTRecord& opt,
                                    bool fromXlsx);

  std::shared_ptr<TEscherSheetDrawing> tree_;
  TEscherDwgGroupCache* groupCache_ = nullptr;
  std::vector<TPendingConnector> PendingConnectors;
  uint32_t lastRuleId_ = 0;
};

}  // namespace workbook
