// What the workbook interface sees of a sheet's drawing: the drawing objects as a tree in drawing
// order (top-level objects, the members of groups), the pictures among them, and the comment boxes
// of the sheet's notes. The drawing readers of the file formats provide it; the interface addresses
// objects, checks arguments and converts anchors, and keeps no drawing data of its own. Inside this
// interface rows and columns are 0-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_absolute_anchor.h"
#include "workbook/cells/note_record.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/image_properties.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/model/comment_properties.h"

namespace workbook {

class TEscherContainerRecord;

// Picture bytes and their type code: 0 EMF, 1 WMF, 2 JPEG, 3 PNG, 4 BMP, 6 TIFF, 7 GIF, 8 SVG, 9 none.
struct TDrawingPicture {
  int32_t Type = 9;
  std::vector<uint8_t> Bytes;
};

// One drawing object: a shape, a picture or a group.
class IDrawingShape {
 public:
  virtual ~IDrawingShape() = default;
  // The members of a group in order; 0 for any other object.
  virtual int32_t MemberCount() const = 0;
  virtual IDrawingShape* Member(int32_t index) = 0;
  virtual std::u16string Name() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  // -1 without one.
  virtual int64_t ShapeId() const = 0;
  // A picture reference (the shape is in the picture list); a picture used only as fill.
  virtual bool HasPicture() const = 0;
  virtual bool HasFillPicture() const = 0;
  virtual bool HasSvg() const = 0;
  // The picture's bytes (the fill picture with fill); the SVG form with preferSvg when there is one.
  virtual TDrawingPicture Picture(bool fill, bool preferSvg) const = 0;
  // A picture linked to a cell range shows the range's cells; it also keeps bytes of its own.
  virtual bool IsLinkedToRange() const { return false; }
  // Where the object lies, worked out through the groups that hold it; unset when it has no anchor.
  virtual TClientAnchor Anchor() const = 0;
  virtual void SetAnchor(const TClientAnchor& anchor) = 0;
  // The picture's properties, anchor as Anchor gives it.
  virtual IImageProperties ImageProperties() const = 0;
  // Anchor, shape name and description from the properties; nothing else changes.
  virtual void SetImageProperties(const TImageProperties& properties) = 0;
  virtual void SetPicture(const TDrawingPicture& picture) = 0;
  // Gives the picture an SVG form (its bytes shown where SVG is drawn); a drawing that keeps none
  // ignores it.
  virtual void SetPictureSvg(const std::vector<uint8_t>& /*svg*/) {}
  virtual void SetText(const TRichString& text) = 0;
  // What an object read from a DrawingML drawing part is ("sp", "textbox", "pic", "cxnSp",
  // "graphicFrame", "grpSp"), its text and its escher options; empty and nil for other drawings.
  virtual std::u16string DrawingKind() const { return {}; }
  virtual std::u16string Text() const { return {}; }
  virtual const TShapeOptionList* ShapeOptions() const { return nullptr; }
  // The box of a cell comment (it follows its note rather than the cells it lies over).
  virtual bool IsCommentBox() const { return false; }
  // The escher container of a shape read from an .xls drawing; nil for other drawings.
  virtual TEscherContainerRecord* EscherContainer() const { return nullptr; }
  // The object properties a DrawingML drawing part gave the object (a copy, members as children); nil
  // for other drawings.
  virtual IObjectProperties ObjectProperties() const { return nullptr; }
};

class ISheetDrawing : public INoteDrawing {
 public:
  // The top-level objects in drawing order.
  virtual int32_t ObjectCount() const = 0;
  virtual IDrawingShape* Object(int32_t index) = 0;
  // Removes the object and whatever it holds.
  virtual void DeleteObject(IDrawingShape* shape) = 0;
  // The two top-level objects (0-based) change places in the drawing order, in the list and in the
  // records of the drawing; a position outside the list changes nothing (a drawing that keeps no
  // order of its own changes nothing at all).
  virtual void ExchangeObjects(int32_t /*first*/, int32_t /*second*/) {}
  // Adds a picture as the last top-level object.
  virtual void AddPicture(const TDrawingPicture& picture, const TImageProperties& properties) = 0;
  // The shape (a top-level object or a group's member) that bears the name, compared ignoring case,
  // when no other shape bears it; nil otherwise. "@" and the name as given when there is such a shape,
  // else empty. The shape whose shape id (as ShapeId gives it) the text writes as a decimal number; nil
  // when none has it or the text is no such number. A drawing that keeps no index walks its shapes.
  virtual IDrawingShape* FindShapeByName(const std::u16string& name);
  virtual std::u16string NameReference(const std::u16string& name);
  virtual IDrawingShape* FindShapeByIdText(const std::u16string& text);
  // Adds the comment box of a note at (row, col) with the text; the object id of its client data is
  // returned through objectId.
  virtual TEscherClientDataRecord* AddCommentBox(int32_t row, int32_t col, const TRichString& text,
                                                 const TCommentProperties& box, int32_t& objectId) = 0;
  // The properties of a comment's box (anchor 0-based); nil when it has none.
  virtual ICommentProperties GetCommentBox(TEscherClientDataRecord* shape) = 0;
  // After row heights or column widths changed: objects that keep their size, or their size and
  // place, find their cells again; a drawing whose anchors hold no fixed rectangle does nothing.
  virtual void UpdateAnchors() {}
  // Comment boxes keep their place beside their note's cell (0-based): the box's rectangle relative
  // to the cell in fixed units, and the box put back at such a rectangle for a note at another cell.
  // A drawing whose boxes hold no cell anchor answers false and changes nothing.
  virtual bool GetCommentBoxPlace(TEscherClientDataRecord* /*shape*/, int32_t /*row*/, int32_t /*col*/,
                                  TAbsoluteAnchorRect& /*rect*/) {
    return false;
  }
  virtual void SetCommentBoxPlace(TEscherClientDataRecord* /*shape*/, const TAbsoluteAnchorRect& /*rect*/,
                                  int32_t /*row*/, int32_t /*col*/) {}
};

}  // namespace workbook
