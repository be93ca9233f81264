// Questions about the objects of a sheet drawing that need the sheet's geometry: where a shape lies on
// the sheet also when groups hold it, and the groups of option buttons (the buttons inside one group
// box, and the buttons inside none as one sheet-wide group).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/shape_properties.h"

namespace workbook {

class TEscherContainerRecord;
class TEscherClientDataRecord;
class TMsObj;
class IRowColSize;
class IAnchorSheetSizes;
class IWorkbookColors;
class IWorkbookFonts;

// The place of the shape (or group) container on the sheet, 0-based: the anchor of the object at
// the top, narrowed through the child anchors of every group level down to the shape. The default
// anchor for a container outside any drawing or without a top-level anchor. Sizes are the sheet's
// row heights and column widths (nil: a top-level object answers its own anchor; a member of a group
// the default anchor). A size beyond 32 bits is EIntOverflow.
TClientAnchor GetShapeAbsoluteAnchor(TEscherContainerRecord* shape, IRowColSize* sizes);

// The size of the shape (or group) container in pixels (AnchorExtentPixels): the extent of the object
// at the top, narrowed through the child anchors of every group level down to the shape. False for a
// container outside any drawing or without a top-level cell anchor.
bool ShapeExtentPixels(TEscherContainerRecord* shape, const IAnchorSheetSizes& sheet, double& width,
                       double& height);

// The shape properties of a top-level object or a group's member (its container) with its object
// path (a backslash and the position within the parent, from the top down): anchor (a member: the
// default anchor with its child anchor, its place within its group's rectangle), name, visibility, shape id
// and type, flips, connector flag, the OBJ's type, print and lock flags (an autofilter drop-down or a comment
// box flagged internal), the text box's text as DrawingML text with its alignment and lock, and the group's
// members as children with their paths extended. With details also the fill, the line the shape came with and
// the property table as an option list. colors (nil: the default palette) resolves fill colours, fonts (may
// be nil) the text's runs. A container that is not among its parent's children is core error 0. With the
// sheet's sizes, block arrows measure their heads against their size on the sheet (without, against none: a
// head of 0).
IShapeProperties ObjectShapeProperties(TEscherContainerRecord* container, const IWorkbookColors* colors,
                                       const IWorkbookFonts* fonts, bool withDetails,
                                       const IAnchorSheetSizes* sheet = nullptr);

// The OBJ of a client-data atom; nil for a text box or an atom without data.
TMsObj* ObjOf(TEscherClientDataRecord* record);

// One group of option buttons: the group box (nil for the sheet-wide group) and its buttons in group
// order.
struct TRadioGroup {
  TEscherClientDataRecord* GroupBox = nullptr;
  std::vector<TEscherClientDataRecord*> Buttons;
};

// The groups of a drawing's option buttons. Option buttons and group boxes register as their OBJ is
// attached to their client-data atom (read from a file, or made or copied) and leave as the atom goes.
// A button is placed once, at the first question after it came: into the first group box (in the order
// the boxes came) that contains it, else the sheet group; buttons read flagged first open the empty
// boxes first. Placing writes the group's chain into the buttons: only the first is flagged first,
// each names the next (the last the first), and only the first keeps a linked cell (a joining
// button's link moves to the first). A placed button keeps its group when it moves; the buttons of a
// group box that goes are placed again by their places.
class TRadioButtonCache {
 public:
  TRadioButtonCache() : groups_(1) {}
  // added: the object was made or copied (not read from a drawing).
  void Add(TEscherClientDataRecord* record, bool added);
  void Remove(const TEscherClientDataRecord* record);
  // Places the buttons waiting for their groups; the sizes measure the sheet for their places.
  void Update(IRowColSize* sizes);
  // Entry 0 is the sheet group (no group box); one entry per group box after it.
  const std::vector<TRadioGroup>& Groups() const { return groups_; }

 private:
  bool PlaceButton(TEscherClientDataRecord* button, bool emptyOnly, IRowColSize* sizes);

  std::vector<TRadioGroup> groups_;
  std::vector<TEscherClientDataRecord*> loadedPending_;
  std::vector<TEscherClientDataRecord*> addedPending_;
};

// The group holding the button; nil when it is no placed option button.
const TRadioGroup* FindRadioGroup(const std::vector<TRadioGroup>& groups,
                                  const TEscherClientDataRecord* button);

// Checks the n-th button (1-based) of the group and unchecks the others; 0 or a position past the
// last unchecks them all.
void SetCheckedButton(const TRadioGroup& group, int32_t n);

}  // namespace workbook
