// The drawing objects of a BIFF8 sheet through the workbook interface: the shapes of the escher tree
// read from the sheet's drawing records, in drawing order, the members of groups below them, and the
// comment boxes with their texts for the sheet's notes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "workbook/model/sheet_drawing.h"

namespace workbook {

class TObjFormula;
class TSheet;

class TEscherSheetDrawing;
class TEscherContainerRecord;
class TEscherOPTRecord;
class TEscherOptByNameCache;
class TEscherSpContainerRecord;
class TFontRecordList;
struct TWorkbookDrawingGroups;
class TBiff8DrawingShape;
class TDrawing;
class IAnchorSheetSizes;

// The text of an escher shape as its text box holds it: a text box is made when the shape has none
// (through the sheet's drawing that holds it; without one only an existing box takes the text), an
// empty text takes it away. Fonts (may be nil) give the runs.
void SetEscherShapeText(TDrawing* drawing, TFontRecordList* fonts, TEscherSpContainerRecord& container,
                        const TRichString& text);
// A drawing object over an escher shape or group of the sheet's drawing (may be nil: no text box is
// made), as an .xls sheet's drawing objects are.
std::unique_ptr<IDrawingShape> NewEscherDrawingShape(TEscherContainerRecord* container, TDrawing* drawing,
                                                     TFontRecordList* fonts);

// Two top-level shapes of one drawing change places among the patriarch's children and in the
// drawing's anchor order; shapes of different parents are left alone.
void ExchangeEscherObjects(TEscherContainerRecord* first, TEscherContainerRecord* second);

class TBiff8SheetDrawing final : public ISheetDrawing {
 public:
  // Keeps the tree and the groups its pictures live in; fonts (may be nil) give the texts' runs. The
  // sheet's drawing (may be nil: nothing can be added) makes the pictures and comment boxes added.
  TBiff8SheetDrawing(std::shared_ptr<TWorkbookDrawingGroups> groups,
                     std::shared_ptr<TEscherSheetDrawing> tree, TFontRecordList* fonts,
                     TDrawing* drawing = nullptr);
  ~TBiff8SheetDrawing() override;

  int32_t ObjectCount() const override { return static_cast<int32_t>(objects_.size()); }
  IDrawingShape* Object(int32_t index) override;
  void DeleteObject(IDrawingShape* shape) override;
  void ExchangeObjects(int32_t first, int32_t second) override;
  // Not supported without the sheet's drawing.
  void AddPicture(const TDrawingPicture& picture, const TImageProperties& properties) override;
  // The box with its text as the last top-level object; without the sheet's drawing no box is made:
  // nil, object id 0 (the note keeps its text itself).
  TEscherClientDataRecord* AddCommentBox(int32_t row, int32_t col, const TRichString& text,
                                         const TCommentProperties& box, int32_t& objectId) override;
  ICommentProperties GetCommentBox(TEscherClientDataRecord* shape) override;

  TEscherClientDataRecord* FindClientData(int32_t objectId) override;
  TRichString GetText(TEscherClientDataRecord* shape) override;
  void SetText(TEscherClientDataRecord* shape, const TRichString& text) override;
  // The formula that links the shape's text to a cell; nil when the text is not linked.
  const TObjFormula* GetTextLinkFormula(TEscherClientDataRecord* shape);
  TEscherClientDataRecord* CopyShape(TEscherClientDataRecord* shape, TRecordCopyContext* context,
                                     int32_t& objectId) override;
  void RemoveShape(TEscherClientDataRecord* shape) override;

  // What names the top-level object (0-based) while it stays in the drawing, however often the list is
  // read again: its records; nil outside the list.
  const void* ObjectIdentity(int32_t index) const;

  TFontRecordList* Fonts() const { return fonts_; }
  // Every object that is no comment box keeps its rectangle in fixed units against the sheet's sizes
  // (done once a sheet is read); UpdateAnchors finds the cells of those that keep their size (anchor
  // types 2 and 3) again after row heights or column widths changed.
  void SaveAnchorPositions();
  // The objects found again in the tree (after objects were copied into it).
  void Refresh() { Build(); }
  void UpdateAnchors() override;
  bool GetCommentBoxPlace(TEscherClientDataRecord* shape, int32_t row, int32_t col,
                          TAbsoluteAnchorRect& rect) override;
  void SetCommentBoxPlace(TEscherClientDataRecord* shape, const TAbsoluteAnchorRect& rect, int32_t row,
                          int32_t col) override;

  // The client-data atoms with an OBJ, in the order the file gave them.
  std::vector<TEscherClientDataRecord*> ObjectsInReadingOrder() const;
  // The 0-based top-level object whose shape has the id; -2 when none has it.
  int32_t FindObjectByShapeId(int64_t shapeId) const;
  // Told of every shape or group about to leave the tree.
  void SetOnRemove(std::function<void(const TEscherContainerRecord&)> onRemove) {
    onRemove_ = std::move(onRemove);
  }
  // Through the drawing's index of shapes by name and identifier.
  IDrawingShape* FindShapeByName(const std::u16string& name) override;
  std::u16string NameReference(const std::u16string& name) override;
  IDrawingShape* FindShapeByIdText(const std::u16string& text) override;

 private:
  void Build();
  // The sheet's sizes the drawing measures anchors with; nil without the sheet's drawing.
  const IAnchorSheetSizes* Sizes() const;
  TEscherContainerRecord* Patriarch() const;
  // Wraps the shape just added as the last top-level object.
  void TakeLastObject();
  bool CanAdd() const;
  // The sheet's drawing when it holds the tree shown here; nil otherwise.
  TDrawing* TreeDrawing() const;
  // Takes the top-level shape or member that holds the container out of the tree and the lists.
  void Remove(TEscherContainerRecord* container);
  TEscherOptByNameCache* NameIndex() const;
  // The object or member whose own shape holds the table; nil for none (or no table).
  IDrawingShape* ShapeOfOpt(const TEscherOPTRecord* opt);

  std::shared_ptr<TWorkbookDrawingGroups> groups_;
  std::shared_ptr<TEscherSheetDrawing> tree_;
  TFontRecordList* fonts_;
  TDrawing* drawing_;
  std::vector<std::unique_ptr<TBiff8DrawingShape>> objects_;
  std::function<void(const TEscherContainerRecord&)> onRemove_;
};

// The drawing objects of the sheet's escher drawing (its tree, the workbook's drawing groups and
// fonts); an object taken out of it takes its embedded chart out of the sheet's lists.
std::unique_ptr<TBiff8SheetDrawing> NewBiff8SheetDrawing(TSheet& sheet);

}  // namespace workbook
