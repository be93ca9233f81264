// What the drawing part of an xlsx sheet says about one drawing object (a shape, picture, connector,
// graphic frame or group): its object properties as DrawingML gives them (names, flags, hyperlinks, the
// shape properties with geometry, flips and options, fill, line, effects and style references, the text
// body, the picture with its crop, the graphic frame's extension), where it lies, and the members of a
// group. The drawing reader fills it; the sheet's drawing takes it over and converts it to escher
// records from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/client_anchor.h"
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

// What an spPr is read for: a drawing shape (everything), a chart element (no transform, no
// geometry) or the geometry alone.
enum class TSpPrType : int32_t { Shape = 0, ChartElement = 1, GeometryOnly = 2 };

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
  TXlsxDrawingObject();
  // A copy has properties of its own (a deep copy), and copies of the members.
  TXlsxDrawingObject(const TXlsxDrawingObject& other);
  TXlsxDrawingObject& operator=(const TXlsxDrawingObject& other);
  TXlsxDrawingObject(TXlsxDrawingObject&&) noexcept = default;
  TXlsxDrawingObject& operator=(TXlsxDrawingObject&&) noexcept = default;
  ~TXlsxDrawingObject() = default;

  TXlsxDrawingObjectKind Kind = TXlsxDrawingObjectKind::None;
  // Never nil; carries shape properties with an option list. The members of a group are in Children
  // below, not in the properties' children (XlsxDrawingObjectToProperties puts them there).
  IObjectProperties Properties;
  bool TextBox = false;  // cNvSpPr txBox
  // The text body was given (txBody), even without paragraphs.
  bool HasText = false;
  // The image kind of the picture's bytes (0 EMF, 1 WMF, 2 JPEG, 3 PNG, 4 BMP, 5 PICT, 6 TIFF, 7 GIF,
  // 8 SVG, 9 none).
  int32_t PictureType = 9;
  TXlsxDrawingObjectList Children;  // a group's members
  TXlsxRawAnchor RawAnchor;

  // Short ways to what the properties hold.
  int64_t ShapeId() const { return Properties->ShapeId; }
  const std::u16string& ShapeName() const { return Properties->ShapeName; }
  const TClientAnchor& Anchor() const { return Properties->Anchor; }
  const TShapeProperties& Shape() const { return *Properties->ShapeProperties; }
  TShapeOptionList& Options() const { return *Properties->ShapeProperties->ShapeOptions; }
  // The picture fill of a pic (nil without one) and its bytes.
  const IBlipFill& BlipFill() const { return Properties->GetPictureFill(); }
  bool HasPicture() const;
  const TBytes& PictureBytes() const;
  // The picture a shape is filled with (a picture fill of its own fill), nil without one.
  const TBlipFill* FillPicture() const;
  // The extension kind of a graphic frame (0 none, 1 chart, 2-3 slicers, 4 timeline, 5 web extension).
  int32_t ExtensionKind() const;
  // The text of the text body, paragraphs joined by line feeds.
  std::u16string Text() const { return Properties->TextBody.Text.Text(); }
};

// The escher shape type of the object: a picture frame, a text box, the preset's type, 0 for a custom
// geometry or a group, a host control for a graphic frame.
int32_t XlsxDrawingObjectShapeType(const TXlsxDrawingObject& object);

// The object (with the members of a group, at most MaxShapeNesting deep) as the object properties a
// sheet's escher drawing adds shapes from: a copy of its properties with the escher shape type, and the
// members as children placed in the group's child space.
IObjectProperties XlsxDrawingObjectToProperties(const TXlsxDrawingObject& object);

}  // namespace workbook
