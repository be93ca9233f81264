// What the drawing part of an xlsx sheet says about one drawing object (a shape, picture, connector,
// graphic frame or group): its names, anchor, picture, text, transform and the escher options that
// carry its fill and line. The drawing reader fills it; the sheet's drawing takes it over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/drawingml/shape_geometry.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/foundations/streams.h"

namespace workbook {

enum class TXlsxDrawingObjectKind : int32_t {
  None = 0,  // an anchor without one of the five objects (a content part, say)
  Shape = 1,
  Picture = 2,
  Connector = 3,
  GraphicFrame = 4,
  Group = 5
};

// The element name of a kind ("sp", "pic", ...); empty for None.
std::u16string XlsxDrawingObjectKindName(TXlsxDrawingObjectKind kind);

// The picture of a blip: its bytes read from the package (never from a linked or external target),
// and its type code (0 EMF, 1 WMF, 2 JPEG, 3 PNG, 4 BMP, 6 TIFF, 7 GIF, 8 SVG, 9 none).
struct TXlsxBlipData {
  std::u16string EmbedId;
  std::u16string LinkId;
  std::u16string Target;
  int32_t Type = 9;
  TBytes Bytes;
  TBytes SvgBytes;
  bool HasPicture() const { return !Bytes.empty(); }
};

// A hyperlink of a shape's non-visual properties.
struct TXlsxDrawingLink {
  bool Present = false;
  std::u16string Target;
  std::u16string Tooltip;
  std::u16string Action;
};

// The shape transform (EMU and degrees).
struct TXlsxTransform {
  bool Present = false;
  int64_t X = 0, Y = 0, Cx = 0, Cy = 0;
  int64_t ChildX = 0, ChildY = 0, ChildCx = 0, ChildCy = 0;
  double Rotation = 0;
  bool FlipH = false, FlipV = false;
};

// The DrawingML anchor as written (cells 1-based here, offsets in EMU) before it becomes a cell anchor.
struct TXlsxRawAnchor {
  int32_t Kind = 2;    // 0 absolute, 1 one-cell, 2 two-cell
  int32_t EditAs = 0;  // the anchor type editAs gives: 3 absolute, 2 one-cell, 0 two-cell
  int32_t FromRow = 0, FromCol = 0;
  int64_t FromRowOff = 0, FromColOff = 0;
  int32_t ToRow = 0, ToCol = 0;
  int64_t ToRowOff = 0, ToColOff = 0;
  int64_t Cx = 0, Cy = 0;
  int64_t X = 0, Y = 0;
};

struct TXlsxDrawingObject;

// The members of a group. A copy of the list copies every member (and their members).
class TXlsxDrawingObjectList : public std::vector<std::unique_ptr<TXlsxDrawingObject>> {
 public:
  TXlsxDrawingObjectList() = default;
  ~TXlsxDrawingObjectList();
  TXlsxDrawingObjectList(const TXlsxDrawingObjectList& other);
  TXlsxDrawingObjectList& operator=(const TXlsxDrawingObjectList& other);
  TXlsxDrawingObjectList(TXlsxDrawingObjectList&&) noexcept = default;
  TXlsxDrawingObjectList& operator=(TXlsxDrawingObjectList&&) noexcept = default;
};

// An object of a drawing part; a copy is a deep copy (its members copied too).
struct TXlsxDrawingObject {
  TXlsxDrawingObjectKind Kind = TXlsxDrawingObjectKind::None;
  int64_t ShapeId = -1;
  std::u16string ShapeName;
  std::u16string Description;
  std::u16string Title;
  bool Hidden = false;
  TXlsxDrawingLink ClickHyperlink;
  TXlsxDrawingLink HoverHyperlink;
  std::u16string CompatExtensionXml;
  std::u16string SourceShapeId;
  std::u16string LinkedRangeText;
  bool HasLinkedRange = false;
  std::u16string Macro;
  bool Published = true;
  bool Locked = true;
  bool Print = true;
  bool LockAspectRatio = false;
  bool PreferRelativeResize = true;
  bool LockText = true;
  bool TextBox = false;  // cNvSpPr txBox
  // Connector ends: (shape id, connection site), -1 when unconnected.
  int64_t StartConnectionId = -1, StartConnectionIdx = -1;
  int64_t EndConnectionId = -1, EndConnectionIdx = -1;

  TXlsxBlipData BlipFill;  // the picture of a pic element
  TXlsxBlipData FillBlip;  // a picture used as the shape's fill
  std::u16string Text;     // the text body's paragraphs, joined by line feeds
  bool HasText = false;
  std::u16string PresetGeometry;  // prstGeom prst; "custom" for custGeom
  // The geometry read from prstGeom (with the shape's own adjust values) or custGeom; nil without one
  // or when it could not be read.
  IShapeGeom Geometry;
  TXlsxTransform Transform;
  // Fill, line and geometry as escher options (fillColor, fFilled, lineColor, lineWidth, fLine, ...).
  TShapeOptionList Options;
  // Style references (idx; -1 none) and the font reference's colour given as 0x00RRGGBB.
  int32_t FillRefIdx = -1, LineRefIdx = -1, EffectRefIdx = -1;
  // The colour the fill reference gives the theme's fill style.
  std::optional<TDrawingColor> FillRefColor;
  // The colour the line reference gives the theme's line style.
  std::optional<TDrawingColor> LineRefColor;
  std::u16string FontRef;  // "major", "minor" or empty

  // A graphic frame's content: the relationship id of its chart part (kind 1), or the kept XML of
  // another extension (slicers 2-3, timeslicers 4, web extensions 5); 0 none.
  int32_t ExtensionKind = 0;
  std::u16string ChartRelationshipId;
  std::u16string ExtensionXml;

  TXlsxDrawingObjectList Children;  // a group's members
  TXlsxRawAnchor RawAnchor;
  TClientAnchor Anchor = TClientAnchor::CreateNull();  // rows and columns 0-based
};

// The escher shape type of the object: a picture frame, a text box, the preset's type, 0 for a custom
// geometry or a group, a host control for a graphic frame.
int32_t XlsxDrawingObjectShapeType(const TXlsxDrawingObject& object);

// The object (with the members of a group, at most MaxShapeNesting deep) as the object properties a
// sheet's escher drawing adds shapes from.
IObjectProperties XlsxDrawingObjectToProperties(const TXlsxDrawingObject& object);

}  // namespace workbook
