// A shape's property table and anchors in the engine's neutral shape model: the table as an option
// list (pictures as references to the drawing's picture numbering), the cell anchor of the shape with
// its place inside the groups holding it, and the size of a header or footer picture.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/shape_geometry.h"
#include "workbook/drawingml/shape_options.h"

namespace workbook {

class IAnchorSheetSizes;
class TEscherOPTRecord;

// Every entry of the table in ascending id order, with the table's shade alphas: numbers unsigned
// 32-bit (the transparent picture colour signed, so "none" is -1), complex data as a copy of its
// bytes, a picture as a reference to the shape's 1-based number among the drawing's pictures (the
// drawing's pictures are numbered again first), a property without picture bytes as 0. The click
// hyperlink entry also sets the list's own hyperlink from the one the shape came with.
IShapeOptionList GetShapeOptions(TEscherOPTRecord& opt);

// The shape's geometry: the one DrawingML gave it (the same object), else a geometry named after the
// preset of the shape's type holding the adjust values of the options converted against the shape's
// width and height (pixels; arrows measure their heads against them); nil for a shape type without a
// preset.
IShapeGeom GetGeometry(const TEscherOPTRecord& opt, const TShapeOptionList& options, double width,
                       double height);

// The child rectangle of the group whose shapes are being read: x1, y1, x2, y2 (empty: none).
using TGroupTransform = std::vector<int64_t>;

// The place of a shape inside its group: the child rectangle's corners as fractions of the group
// rectangle; none when the transform has fewer than four values or an empty width or height.
TChildAnchor ChildAnchorInGroup(const TGroupTransform& group, int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// The anchor of the shape owning the table: its cell anchor (empty without an anchor record, with one
// whose cells cannot be named, or outside a drawing) and, for a member of a group, its child anchor against
// `groupTransform`. Asked for a group's own shape, it also replaces `groupTransform` by the group's child
// rectangle (the one DrawingML gave the group, else the group's rectangle record), for the shapes inside that
// group.
TClientAnchor GetShapeAnchor(const TEscherOPTRecord& opt, TGroupTransform& groupTransform);
// Writes the anchor into the shape's anchor record (with the sheet's sizes, the rectangle of anchors
// that keep their size is saved too, unless the shape is a comment box, which follows its cell);
// false when the shape has no anchor record.
bool SetShapeAnchor(const TEscherOPTRecord& opt, const TClientAnchor& anchor, const IAnchorSheetSizes* sheet);
// The width and height of a header or footer picture; (0, 0) without a header anchor.
std::pair<int64_t, int64_t> GetHeaderAnchor(const TEscherOPTRecord& opt);
// False when the shape has no header anchor.
bool SetHeaderAnchor(const TEscherOPTRecord& opt, int64_t width, int64_t height);

}  // namespace workbook
