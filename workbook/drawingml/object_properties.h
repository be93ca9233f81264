// The description of one drawing object as the readers hand it to the drawing layer: the picture
// properties of its bases plus its shape properties, text, fill, line, effects, hyperlinks, control
// values, the members of a group with the group's child coordinate space, and an extension element
// kept with it (a chart frame's chart, a slicer or a timeline).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/hyperlink.h"
#include "workbook/drawingml/image_properties.h"
#include "workbook/drawingml/shape_properties.h"

namespace workbook {

// 0 none, 1 rotated 90 degrees counter-clockwise, 2 rotated 90 degrees clockwise, 3 stacked letters.
enum class TTextRotation : int32_t { None = 0, Rotated90Ccw = 1, Rotated90Cw = 2, Vertical = 3 };

// The text-box settings of an object.
class TObjectTextProperties {
 public:
  TObjectTextProperties() = default;
  TObjectTextProperties(bool lockText, int32_t hAlignment, int32_t vAlignment, TTextRotation rotation)
      : LockText(lockText), HAlignment(hAlignment), VAlignment(vAlignment), TextRotation(rotation) {}
  std::unique_ptr<TObjectTextProperties> Clone() const {
    return std::make_unique<TObjectTextProperties>(*this);
  }
  // Both absent, or both present with equal fields.
  static bool Equals(const TObjectTextProperties* a, const TObjectTextProperties* b);

  bool LockText = true;
  int32_t HAlignment = 1;  // left
  int32_t VAlignment = 0;  // top
  TTextRotation TextRotation = TTextRotation::None;
};

// 0 none, 1 chart, 2 slicer, 3 table slicer, 4 timeline, 5 web extension.
enum class TExtensionType : int32_t {
  None = 0,
  Chart = 1,
  Slicer = 2,
  TableSlicer = 3,
  Timeline = 4,
  WebExtension = 5
};

// An extension element kept with a drawing object. A chart frame carries the relationship id of its
// chart part; the chart reader subclasses it to hold the chart itself.
class TXlsxObjectExtension {
 public:
  virtual ~TXlsxObjectExtension() = default;
  virtual std::unique_ptr<TXlsxObjectExtension> Clone() const {
    return std::make_unique<TXlsxObjectExtension>(*this);
  }
  std::u16string Xml;
  TExtensionType Kind = TExtensionType::None;
  std::u16string RelationshipId;
};

struct TDrawingPoint {
  int64_t X = 0;
  int64_t Y = 0;
};

struct TDrawingSize {
  int64_t Width = 0;
  int64_t Height = 0;
};

class TObjectProperties;
using IObjectProperties = std::shared_ptr<TObjectProperties>;

class TObjectProperties : public TImageProperties {
 public:
  TObjectProperties();
  static IObjectProperties NewAsInterface() { return std::make_shared<TObjectProperties>(); }
  // The base from the anchor and the name; no text settings.
  static IObjectProperties NewWithAnchorAsInterface(const TClientAnchor& anchor, const std::u16string& name);

  IBaseImageProperties Clone() const override;
  IObjectProperties CloneObject() const;

  // The picture: bytes with their content type, crop (source rectangle) and transforms. Nil: no picture.
  void SetPicture(IBlipFill picture) { PictureFill = std::move(picture); }
  bool HasPicture() const { return PictureFill && PictureFill->GetBlip(); }
  // A picture of the bytes (content type optional) without crop.
  void SetPictureBytes(TBytes bytes, const std::u16string& contentType);

  const IShapeProperties& GetShapeProperties() const { return ShapeProperties; }
  void SetShapeProperties(IShapeProperties v) { ShapeProperties = std::move(v); }
  const TDrawingRichString& GetText() const { return Text; }
  const IShapeFill& GetFill() const { return Fill; }
  void SetFill(IShapeFill v) { Fill = std::move(v); }
  const IShapeLine& GetLine() const { return Line; }
  void SetLine(IShapeLine v) { Line = std::move(v); }
  const IEffectStyle& GetEffects() const { return Effects; }
  void AddChild(IObjectProperties child) { Children.push_back(std::move(child)); }

  IShapeProperties ShapeProperties;
  std::unique_ptr<TObjectTextProperties> TextProperties;
  TDrawingRichString Text;
  std::u16string AltTitle;
  bool AutoSize = false;
  bool Hidden = false;
  int32_t Checked = 0;
  std::u16string LinkedCell;
  bool ThreeD = false;
  int64_t ShapeId = -1;
  bool FillIsStyleRef = false, FillFromStyle = false, LineIsStyleRef = false, LineFromStyle = false;
  IShapeFill Fill;
  IShapeFill SecondFill;
  IShapeLine Line;
  bool AutoTextMargin = false;
  std::optional<int32_t> VertOverflow;
  std::optional<int32_t> HorzOverflow;
  TDrawingHyperlink HyperlinkClick;
  TDrawingHyperlink HyperlinkHover;
  IEffectStyle Effects;
  IShapeFont FontReference;
  std::shared_ptr<TXlsxObjectExtension> Extension;
  std::u16string CompatExtXml;
  // The members of a group in order; the group's position and size and its child coordinate space.
  std::vector<IObjectProperties> Children;
  TDrawingPoint Offset;
  TDrawingSize Extent;
  std::optional<TDrawingPoint> ChildOffset;
  std::optional<TDrawingSize> ChildExtent;
  // Inside a group: the rectangle in the group's child coordinates (left, top, width, height).
  std::optional<TAnchorRect> ChildAnchorRect;
  // A header or footer picture's size (width, height); empty elsewhere.
  std::optional<TDrawingSize> HeaderAnchor;
  std::u16string LegacyShapeId;
  bool MatchedById = false;
  bool Used = false;
  // Text direction 1, 2, 3 (vertical, 270, stacked); 0 horizontal.
  int32_t TextDirection = 0;
  bool TextFit = false;
};

}  // namespace workbook
