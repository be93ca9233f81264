// The drawing of one sheet: its drawing records as read and the escher tree read from them (a save
// writes the sheet's objects from the tree), with the OBJ and TXO client data attached to the shapes. A sheet
// has two: the drawing of its objects (MSODRAWING, with OBJ, TXO, IMDATA and the substreams of embedded
// charts between) and the drawing of its header and footer pictures (HFPicture, 14-byte prefix).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbook/biff8/drawing/control_values.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/rich_string.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TDrawingGroup;
class TShapeCopies;
struct TCopyPalettes;
class TEscherSpContainerRecord;
class IWorkbookFonts;
class TRichString;
enum class TObjTemplate;
class TEscherOPTRecord;
class TMsObj;
class TObjFormula;
class TPartsAndRelationships;
class ITheme;
class IAnchorSheetSizes;
class IDrawingTextWorkbook;

// The name of a header or footer picture's shape: "LH", "CH", "RH", "LF", "CF", "RF" for sections 0-5,
// followed by "FIRST" (page kind 1) or "EVEN" (page kind 2); empty for any other section.
std::u16string HeaderFooterSectionName(int32_t pageKind, int32_t section);

// What a form control carries besides its shape: state, caption and formulas (as tokens, parsed by the
// caller against the sheet).
struct TFormControlData {
  int32_t Checked = 0;
  int32_t SelectionType = 0;
  std::optional<TSpinProperties> Spin;
  std::optional<int32_t> Value;
  std::optional<bool> FlatLook;
  // The object's automatic fill and line flags where its description says them (a legacy drawing's
  // client data); otherwise those of its kind.
  std::optional<bool> AutoFill, AutoLine;
  // The caption of check boxes, option buttons, labels and group boxes; a button's text (with its runs).
  TRichString Caption;
  std::vector<uint8_t> LinkedCell, ListRange, Macro;
  std::u16string ShapeName;
  // Drop-down lines of a drop-down, the selected item and the items a list box has selected.
  std::optional<int32_t> DropLines;
  std::optional<int32_t> Selection;
  std::vector<bool> SelectedItems;
  // An ActiveX control (1) or an embedded OLE object (2) shown as its picture (type 8 properties):
  // its ProgID, the linked file and its update mode (kept, never opened), the object's flags, and the
  // package parts kept with it for saving.
  int32_t EmbeddedKind = 0;
  std::u16string ProgId, LinkPath, UpdateMode;
  bool AutoLoad = false, ShowAsIcon = false, Dde = false;
  std::shared_ptr<TPartsAndRelationships> EmbeddedParts;
};

// What a header or footer picture shows: the picture settings of any picture and the size it is
// printed at.
class THeaderOrFooterImageProperties : public TBaseImageProperties {
 public:
  TDrawingSize Size;
};
using IHeaderOrFooterImageProperties = std::shared_ptr<THeaderOrFooterImageProperties>;

// The 1 x 1 white 24-bit bitmap without file header (43 bytes) that stands for a picture without bytes.
TBytes EmptyPicture();

// The picture type of the bytes; only unknown bytes take the content type's type.
TXlsImgType ImageTypeFromBytes(const TBytes& bytes, const std::u16string& contentType);
// The EXIF orientation of a JPEG; Normal for a header that cannot be read.
TJpegOrientation GetJpegExifOrientationSafe(const TBytes& bytes);

class TDrawing {
 public:
  static constexpr int32_t MsoDrawingId = Biff8Id::MsoDrawing;
  static constexpr int32_t ObjId = Biff8Id::Obj;
  static constexpr int32_t TxoId = Biff8Id::Txo;
  static constexpr int32_t ImDataId = Biff8Id::ImData;
  static constexpr int32_t HeaderImageId = Biff8Id::HfPicture;

  TDrawing(int32_t recordId, int32_t kind) : RecordId(recordId), Kind(kind) {}
  // The records of this drawing; false for others.
  bool LoadRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain);
  // The OBJ records read: one per drawing object.
  int32_t ObjectCount() const;
  bool Empty() const { return Records.empty() && AutoFilterButtons.empty(); }

  // Reads the tree from the records against the workbook's drawing group (the group must outlive the
  // tree). A drawing that cannot be read leaves no tree and an error-trace entry; the records stay.
  // The place names the sheet and says how a damaged object is taken (TEscherSheetDrawing).
  void LoadFromStream(TDrawingGroup& group, bool chartSheet, const TDrawingReadPlace& place = {});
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
  // Prepares the drawing for a save: the records are built anew from the tree (MSODRAWING, or
  // HFPicture records with their 14-byte prefix), so that shapes added or removed since the file was
  // read are saved as they are now. Drawing records that were not read into a tree (those of chart
  // sheets, or that could not be read) are written as read.
  void BeforeSave(bool saveAll);
  // Forgets the records, the tree and the autofilter buttons: the sheet has no drawing.
  void Clear();

  // ---- comment boxes, form controls, autofilter buttons and header pictures (drawing_objects.cpp)
  // A comment box (shape type 202, OBJ 25) anchored and flagged by the box properties, with the text
  // given (fonts place its runs; nil: plain). takeAutomaticFlags: the box's automatic fill and line
  // flags go into the OBJ. The box's client data; its object id is the one a note names.
  TEscherClientDataRecord* AddComment(TDrawingGroup& group, const TImageProperties& box,
                                      const TObjectTextProperties* textProperties, const TRichString& text,
                                      IWorkbookFonts* fonts, bool takeAutomaticFlags = true);
  // One form control or embedded-object picture chosen by the shape type of the properties (7 button,
  // 8 ActiveX control, OLE object or linked picture, 11, 12, 14, 16-20); the control anchor is the
  // properties' anchor one row and one column less (they count cells from 1). Any other type adds
  // nothing. The new object's top-level index; -1 when nothing was added.
  int32_t AddFormControl(TDrawingGroup& group, const TObjectProperties& properties,
                         const TFormControlData& control, IWorkbookFonts* fonts);
  // The drop-down buttons of an autofilter over one header row: one per (first column, last column)
  // block, a merged header counting once. A set made before is removed first.
  void AddAutoFilterButtons(TDrawingGroup& group, int32_t row,
                            const std::vector<std::pair<int32_t, int32_t>>& blocks);
  // Deletes the top-level autofilter drop-downs; xls error 20 when a drawing with objects has no
  // patriarch.
  void RemoveAutoFilterButtons();
  // The text of a shape: into its TXO (made when missing; an empty text deletes it with the OPT's
  // text properties 0x0080-0x00FF). Check boxes, option buttons and group boxes whose text has no
  // run at 0 get a first run of Tahoma 8 pt.
  void SetTxoText(TEscherSpContainerRecord& container, const TRichString& text, IWorkbookFonts* fonts,
                  const TObjectTextProperties* textProperties);

  // A shape's text linked to the cells of the formula: its text object takes the tokens (a text box
  // is made when the shape has none). No tokens change nothing.
  void SetTextLinkFormula(TEscherSpContainerRecord& container, const std::vector<uint8_t>& tokens);

  // The text of an autoshape or chart frame given as DrawingML: its TXO takes the text as rich text
  // (fonts from the runs over the shape's font reference; no fonts: plain), and the shape keeps the
  // DrawingML text unless the TXO's runs say more than it (then it is made from the TXO's text).
  void SetShapeTextFromDrawingText(TEscherSpContainerRecord& container, const TDrawingRichString& text,
                                   const IDrawingTextWorkbook* workbook, const TShapeProperties* shape,
                                   const TObjectTextProperties* textProperties, IWorkbookFonts* fonts);

  // Header and footer pictures (the header drawing, record 2150). Setting a section that has a
  // picture replaces its bytes (no bytes: the one-pixel white bitmap) and size; otherwise a picture
  // named by the section is added. Bytes nobody can read are core error 47.
  void SetHeaderFooterImage(TDrawingGroup& group, int32_t pageKind, int32_t section, TBytes bytes,
                            TXlsImgType type, const TDrawingSize& size);
  // Removes the section's picture; xls error 20 when a drawing with pictures has no patriarch.
  void DeleteHeaderFooterImage(int32_t pageKind, int32_t section);
  // The section's picture bytes and type; false (nothing written) without one.
  bool GetHeaderFooterImage(int32_t pageKind, int32_t section, TBytes& bytes, TXlsImgType& type) const;
  // The section's picture size; false without one.
  bool GetHeaderFooterImageSize(int32_t pageKind, int32_t section, TDrawingSize& size) const;
  // The section's picture settings (size, file name, crop, colour settings, resize and colour-mode
  // flags); nil without a picture.
  IHeaderOrFooterImageProperties GetHeaderFooterImageProperties(int32_t pageKind, int32_t section) const;
  // The picture entries named by the section, counted (a name compared without case).
  int32_t CountHeaderFooterImages(int32_t pageKind, int32_t section) const;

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
  // One picture; empty bytes give a 1 x 1 white bitmap. The orientation turns or mirrors the shape. A
  // picture whose properties say it shows a cell range names it with the picture formula given.
  void AddImage(TDrawingGroup& group, TBytes bytes, TXlsImgType type, const TImageProperties& properties,
                TEscherContainerRecord* parent = nullptr, bool fromXlsx = false,
                TJpegOrientation orientation = TJpegOrientation::Normal,
                const TObjFormula* pictureFormula = nullptr);
  // An existing shape takes the object properties: its flips and shape options, its name, text
  // settings, fill, line and hyperlink, and its text when they carry one. The anchor is not changed.
  void ChangeObjectProperties(TEscherSpContainerRecord& container, const TObjectProperties& properties,
                              const ITheme* theme, IWorkbookFonts* fonts);
  // ---- copies (escher_copy.cpp)
  // Copies a top-level object of a drawing (a shape, or a group with its members; each shape with its
  // OBJ or TXO, an embedded chart's substream and a picture's IMDATA) as the last top-level object of
  // this drawing, made against the group (the source's own, or another workbook's: pictures then go
  // into this group's store). Shapes get new identifiers (old and new appended to shapeIds when given),
  // objects new object ids (old and new appended to objectIds when given); the anchor moves by the
  // offsets (cut at the sheet's end) and, unless it is a comment box's, keeps its rectangle against
  // this sheet's sizes; the shapes' colours pass between the palettes given. The new top-level
  // container.
  TEscherContainerRecord* CopyObject(TDrawingGroup& group, const TEscherContainerRecord& source,
                                     int32_t rowOffset, int32_t colOffset,
                                     std::vector<std::pair<uint32_t, uint32_t>>* shapeIds = nullptr,
                                     std::vector<std::pair<int32_t, int32_t>>* objectIds = nullptr,
                                     TShapeCopies* copies = nullptr, const TCopyPalettes* palettes = nullptr);
  // After objects of source were copied here (each shape atom with its copy in copies): the rules of
  // source's solver that belong to a copied shape are copied into this drawing's solver (made when
  // missing), naming the copies; an end whose shape was not copied is left unconnected. An align rule
  // cannot be copied (xls error 26).
  void CopyRulesOfCopiedShapes(const TDrawing& source, const TShapeCopies& copies);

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
                              TEscherContainerRecord* parent, bool fromXlsx, const ITheme* theme,
                              const TObjFormula* pictureFormula = nullptr);
  void AddImageAt(TDrawingGroup& group, TBytes bytes, TXlsImgType type, const TImageProperties& image,
                  const TObjectProperties* object, const TCropArea& crop, TEscherContainerRecord* parent,
                  bool fromXlsx, TJpegOrientation orientation, const ITheme* theme,
                  const TObjFormula* pictureFormula = nullptr);
  TEscherContainerRecord* AddGroup(const TObjectProperties& p, TEscherContainerRecord* parent,
                                   const ITheme* theme);
  TEscherClientDataRecord* AddAutoShape(const TObjectProperties& p, TEscherContainerRecord* parent,
                                        bool fromXlsx, const ITheme* theme);
  void AddChartFromProperties(const TObjectProperties& p, TEscherContainerRecord* parent,
                              const ITheme* theme);
  void SetShapeText(TEscherSpContainerRecord& container, const TDrawingRichString& text);
  TEscherOPTRecord* FindHeaderFooterOpt(int32_t pageKind, int32_t section) const;
  int32_t AddControlShape(TObjTemplate kind, const TObjectProperties& p, const TFormControlData& control,
                          IWorkbookFonts* fonts);
  // An ActiveX control or OLE object shown as its picture, with its picture formula naming its class,
  // parts and link formulas (the OLE object also its icon, link and loading flags).
  int32_t AddActiveXPicture(const TObjectProperties& p, const TFormControlData& control);
  int32_t AddOlePicture(const TObjectProperties& p, const TFormControlData& control);
  int32_t AddEmbeddedPicture(const TObjectProperties& p, const TFormControlData& control, bool activeX);
  void AddConnectorRule(const TShapeProperties& shape, uint32_t connectorId);
  static void ApplyShapeOptions(const TShapeProperties* shape, TEscherOPTRecord& opt,
                                TEscherSpContainerRecord& container);
  static void ApplyPictureTransforms(TEscherOPTRecord& opt, const TBlip& blip);
  static void ApplyObjectProperties(const ITheme* theme, const TObjectProperties& p, TEscherOPTRecord& opt,
                                    bool fromXlsx);

  std::shared_ptr<TEscherSheetDrawing> tree_;
  // The tree was read from Records (so it stands for them on save).
  bool treeFromRecords_ = false;
  TEscherDwgGroupCache* groupCache_ = nullptr;
};

}  // namespace workbook
