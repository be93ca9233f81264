// Legacy (VML) drawing parts of an xlsx sheet: the comment boxes of its notes, its form controls and
// the pictures of its page header and footer. Each shape is read into plain values (object type,
// anchor, note cell, fill, line, shadow, text, client data); the workbook model turns note shapes into
// comment boxes and hands the others to the drawing. Nothing of a VML part is kept for saving.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/xlsx/vml_values.h"

namespace workbook {

class TOpenXmlReader;

// The defaults a "shapetype" gives the shapes after it that name it.
struct TLegacyShapeType {
  bool Filled = true;
  bool Stroked = true;
  bool LockAspectRatio = false;
};

// A gradient stop of a v:fill: position 0..1 and colour.
struct TVmlGradientStop {
  double Position = 0;
  TVmlColor Color;
};

// What a v:fill says.
struct TVmlFill {
  // "solid", "gradient", "gradientRadial", "frame", "tile", "pattern" (as written); empty: solid.
  std::u16string Type;
  bool On = true;
  TVmlColor Color;
  // A solid fill whose "color" is no colour stands for the shape's own fill colour (none without one).
  bool ColorGiven = false;
  TVmlColor Color2;
  std::optional<int32_t> Opacity;  // 16.16 fixed point
  std::optional<int32_t> Opacity2;
  double Angle = 0;
  double Focus = 0;
  std::vector<TVmlGradientStop> Stops;
  std::u16string PictureRelId;  // o:relid or r:id of a picture fill
  // The picture, once the part reader resolved PictureRelId (empty when it could not).
  std::vector<uint8_t> PictureBytes;
  std::u16string PictureContentType;
  // A gradient or picture fill turns with the shape ("rotate"; false when missing).
  bool Rotate = false;
};

// A v:imagedata: the picture's relationship id, title, crop fractions and colour adjustments.
struct TVmlImageData {
  std::u16string RelId;
  std::u16string Title;
  // Crop in 16.16 fixed point fractions of the picture.
  int32_t CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;
  int32_t Gain = 65536;  // contrast
  int32_t BlackLevel = 0;
  int32_t Gamma = 0;
  bool Grayscale = false;
  bool BiLevel = false;
  std::optional<TVmlColor> ChromaKey;
  // The bytes, once the part reader resolved RelId (empty when it could not).
  std::vector<uint8_t> Bytes;
};

// The x:Anchor of a shape: cells 0-based, offsets in pixels (scaled by screen scaling for objects
// other than notes by whoever places them).
struct TVmlAnchor {
  int32_t LeftCol = 0, LeftOffset = 0, TopRow = 0, TopOffset = 0;
  int32_t RightCol = 0, RightOffset = 0, BottomRow = 0, BottomOffset = 0;
  // 0 move and size with cells, 2 move only, 3 neither.
  int32_t AnchorType = 0;
};

// The values of a spinner or scroll bar. It counts as unset while its ranges and Dx are all 0; the
// first element stored in an unset record starts it from the defaults (all 0, Dx 16, vertical).
struct TVmlSpin {
  int32_t Value = 0, Min = 0, Max = 0, Inc = 0, Page = 0, Dx = 0;
  bool Horizontal = false;
  bool Set = false;  // a spin element was read
};

// One v:shape.
struct TVmlShape {
  // The BIFF object type of the client data (7 button, 8 picture, 11 check box, 12 option button,
  // 14 label, 16 spinner, 17 scroll bar, 18 list box, 19 group box, 20 drop-down, 25 note); -1 none.
  int32_t ObjectType = -1;
  // The cell of a note, 0-based; -1 until the client data names it.
  int32_t NoteRow = -1;
  int32_t NoteCol = -1;
  std::optional<TVmlAnchor> Anchor;

  std::u16string Name;          // a user-given id
  std::u16string LegacyIdText;  // the automatic id (o:spid, or an id "_x0000_s1025")
  std::u16string AltText;
  std::u16string TypeRef;  // the "type" attribute as written
  bool AutoTextInset = false;
  bool Hidden = false;

  // Fill and line.
  bool Filled = true;
  std::optional<TVmlColor> FillColor;  // none when "fillcolor" is no colour
  std::optional<TVmlFill> Fill;
  bool Stroked = true;
  TVmlColor StrokeColor = TVmlColor::Rgb(0, 0, 0);
  std::optional<int64_t> StrokeWeight;  // EMU
  std::optional<int32_t> EndCap, LineStyle, DashStyle, JoinStyle;
  // An outer shadow that is on, with its colour.
  std::optional<TVmlColor> Shadow;
  bool LockAspectRatio = false;

  // Text box: the inner HTML of v:textbox and its layout.
  std::u16string TextHtml;
  bool FitShapeToText = false;
  int32_t TextRotation = 0;  // 0 none, 1 bottom-to-top, 2 vertical, 3 top-to-bottom

  std::optional<TVmlImageData> ImageData;

  // Client data.
  bool Locked = true, Printed = true, Disabled = false, DefaultSize = false;
  bool AutoFill = false, AutoLine = false, AutoPict = true;
  // x:AutoFill and x:AutoLine were given (without them a control keeps the flags of its kind).
  bool AutoFillGiven = false, AutoLineGiven = false;
  bool Camera = false, Shade3D = true, MapOcx = false;
  bool LockText = true;
  int32_t HAlignment = 1, VAlignment = 0;
  int32_t Checked = 0;
  std::u16string LinkedCellText, Macro, ListFillRangeText;
  int32_t DropLines = 8, Selected = 0, SelectionType = 0;
  bool HasComboBox = false;
  std::vector<bool> SelectedItems;
  TVmlSpin Spin;
  bool ClientVisible = false;  // x:Visible of a note: the comment is always shown
};

// A picture of the page header or footer: section 0 LH, 1 CH, 2 RH, 3 LF, 4 CF, 5 RF; kind 0 all
// pages, 1 first page, 2 even pages; size in pixels.
struct TVmlHeaderFooterPicture {
  int32_t Section = 0;
  int32_t Kind = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  bool PreferRelativeResize = true;
  bool LockAspectRatio = false;
  TVmlImageData Image;
};

// Something of a VML part that was left out, and why (the reader goes on with the next shape).
struct TVmlProblem {
  std::u16string ShapeId;
  std::u16string Message;
};

struct TVmlDrawing {
  // The shapes with an anchor, in document order; notes among them (ObjectType 25).
  std::vector<TVmlShape> Shapes;
  std::vector<TVmlHeaderFooterPicture> HeaderFooterPictures;
  std::vector<TVmlProblem> Problems;
};

// Reads the "xml" root of a legacy drawing part (the reader on the part's start). A shape whose values
// cannot be read is left out with a problem entry; the other shapes are kept.
void ReadVmlDrawing(TOpenXmlReader& reader, TVmlDrawing& drawing);
// The same for a header and footer drawing part: its pictures by section.
void ReadVmlHeaderFooterDrawing(TOpenXmlReader& reader, TVmlDrawing& drawing);

// The shape-type number of a "type" reference ("#_x0000_t202", or "#" U+0000 "t202" decoded); -1
// for anything else.
int32_t ParseVmlShapeTypeRef(std::u16string_view text);
// "LH" 0 ... "RF" 5 with an optional "FIRST" (1) or "EVEN" (2); false for any other id.
bool ParseHeaderFooterId(std::u16string_view id, int32_t& section, int32_t& kind);

}  // namespace workbook
