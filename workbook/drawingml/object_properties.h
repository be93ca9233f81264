// The description of one drawing object as the readers hand it to the drawing layer: the picture
// properties of its bases plus its shape properties, text body, fill, line, effects, hyperlinks, control
// and OLE values, the members of a group with the group's child coordinate space, and an extension
// element kept with it (a chart frame's chart, a slicer, a timeline or a web extension).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/rich_string.h"
#include "workbook/drawingml/control_values.h"
#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/hyperlink.h"
#include "workbook/drawingml/image_properties.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/text_body.h"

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
// chart part; the chart reader subclasses it to hold the chart itself, the web extension to keep its
// part tree.
class TXlsxObjectExtension {
 public:
  virtual ~TXlsxObjectExtension() = default;
  // A new object of the same class with the fields copied (what they refer to shared).
  virtual std::unique_ptr<TXlsxObjectExtension> Clone() const {
    return std::make_unique<TXlsxObjectExtension>(*this);
  }
  std::unique_ptr<TXlsxObjectExtension> CopyFields() const { return Clone(); }
  // A copy that shares nothing with this one.
  virtual std::unique_ptr<TXlsxObjectExtension> CloneDeep() const { return Clone(); }
  std::u16string Xml;
  TExtensionType Kind = TExtensionType::None;
  std::u16string RelationshipId;
};

struct TDrawingPoint {
  int64_t X = 0;
  int64_t Y = 0;
  bool operator==(const TDrawingPoint&) const = default;
};

struct TDrawingSize {
  int64_t Width = 0;
  int64_t Height = 0;
  bool operator==(const TDrawingSize&) const = default;
};

inline constexpr char NullableVertOverflowName[] = "NullableTTextVertOverflow";
inline constexpr char NullableHorzOverflowName[] = "NullableTTextHorzOverflow";
inline constexpr char NullablePointName[] = "NullableTDrawingPoint";
inline constexpr char NullableSizeName[] = "NullableTUISize";
// 0 overflow, 1 clip, 2 ellipsis; 0 overflow, 1 clip (absent: not said).
using NullableTTextVertOverflow = TNamedNullable<TTextVertOverflow, NullableVertOverflowName>;
using NullableTTextHorzOverflow = TNamedNullable<TTextHorzOverflow, NullableHorzOverflowName>;
using NullableTDrawingPoint = TNamedNullable<TDrawingPoint, NullablePointName>;
using NullableTUISize = TNamedNullable<TDrawingSize, NullableSizeName>;

class TObjectProperties;
using IObjectProperties = std::shared_ptr<TObjectProperties>;
class IDrawingTextWorkbook;

// Every argument of the full constructor, by name: the picture properties of the bases, then the
// object's own.
struct TObjectPropertiesParts {
  TImagePropertiesParts Image;
  std::unique_ptr<TObjectTextProperties> TextProperties;  // nil: a default one
  bool AutoSize = false;
  IShapeFill Fill;
  IShapeLine Line;
  bool Hidden = false;
  bool ThreeD = false;
  TTextHorzOverflow HorzOverflow = TTextHorzOverflow::Overflow;
  TTextVertOverflow VertOverflow = TTextVertOverflow::Overflow;
};

class TObjectProperties : public TImageProperties {
 public:
  TObjectProperties();
  static IObjectProperties NewAsInterface() { return std::make_shared<TObjectProperties>(); }
  // The base from the anchor and the name; no text settings.
  static IObjectProperties NewWithAnchorAsInterface(const TClientAnchor& anchor, const std::u16string& name);
  static IObjectProperties CreateWithAnchor(const TClientAnchor& anchor, const std::u16string& name) {
    return NewWithAnchorAsInterface(anchor, name);
  }
  // Every named field from the parts (the overflows set), shape id -1, no children, a new empty
  // effect style.
  static IObjectProperties NewFullAsInterface(TObjectPropertiesParts parts);
  static IObjectProperties CreateFull(TObjectPropertiesParts parts) {
    return NewFullAsInterface(std::move(parts));
  }

  IBaseImageProperties Clone() const override;
  // A deep copy: text settings, fills, line, effects, font reference, list values, extension and
  // children copied, the hyperlinks and the text body as values; the spin values keep their range with
  // the value 0.
  IObjectProperties CloneObject() const;
  // The picture comparison, the text settings, the size flag, fills, line and font reference by value,
  // the effects by identity, the hyperlinks, the text body, the overflows, the hidden and 3-D flags.
  bool Equals(const TObjectProperties* other) const;
  size_t GetHashCode() const;

  // The picture: bytes with their content type, crop (source rectangle) and transforms. Nil: no picture.
  void SetPicture(IBlipFill picture) { PictureFill = std::move(picture); }
  bool HasPicture() const { return PictureFill && PictureFill->GetBlip(); }
  // A picture of the bytes (content type optional) without crop.
  void SetPictureBytes(TBytes bytes, const std::u16string& contentType);

  const IShapeProperties& GetShapeProperties() const { return ShapeProperties; }
  void SetShapeProperties(IShapeProperties v) { ShapeProperties = std::move(v); }
  // The group's child coordinate space; its own position and size where the space is not given.
  TDrawingPoint GetChildOffset() const { return ChildOffset.ValueOr(Offset); }
  TDrawingSize GetChildExtent() const { return ChildExtent.ValueOr(Extent); }
  // The DrawingML paragraphs of the text body.
  const TDrawingRichString& GetDrawingText() const { return TextBody.Text; }
  // The text as a cell rich string: empty without paragraphs; else the runs with the workbook's fonts,
  // over the shape's font reference.
  TRichString GetText(const IDrawingTextWorkbook* workbook) const;
  TComboBoxProperties& EnsureComboBox();
  const IShapeFill& GetFill() const { return Fill; }
  void SetFill(IShapeFill v) { Fill = std::move(v); }
  const IShapeFill& GetSecondFill() const { return SecondFill; }
  void SetSecondFill(IShapeFill v) { SecondFill = std::move(v); }
  const IShapeLine& GetLine() const { return Line; }
  void SetLine(IShapeLine v) { Line = std::move(v); }
  const IEffectStyle& GetEffects() const { return Effects; }
  bool HasWebExtension() const { return Extension && Extension->Kind == TExtensionType::WebExtension; }
  void AddChild(IObjectProperties child) { Children.push_back(std::move(child)); }

  IShapeProperties ShapeProperties;
  std::unique_ptr<TObjectTextProperties> TextProperties;
  // The DrawingML text: body properties, list style and paragraphs.
  TTxPr TextBody;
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
  // A DrawingML shape's own fill (line) is none or not enabled and an Office 2010 hidden fill (line)
  // stands in for it: HasHidden... says that the fill (line) held is the hidden one, ...OverNo... that
  // the shape's own one was an explicit no-fill.
  bool HiddenFillOverNoFill = false, HasHiddenFill = false;
  bool HiddenLineOverNoLine = false, HasHiddenLine = false;
  // The embedded or linked OLE object: shown as content (not as an icon), its program id, link,
  // update mode and automatic loading.
  bool OleDvAspectContent = false;
  std::u16string OleProgId, OleLink, OleUpdate;
  bool OleAutoLoad = false;
  bool Dde = false;
  bool AutoTextMargin = false;
  NullableTTextVertOverflow VertOverflow;
  NullableTTextHorzOverflow HorzOverflow;
  TDrawingHyperlink HyperlinkClick;
  TDrawingHyperlink HyperlinkHover;
  IEffectStyle Effects;
  // The effect style of the theme the shape's style names (effectRef).
  IShapeEffects EffectStyleRef;
  IShapeFont FontReference;
  std::shared_ptr<TXlsxObjectExtension> Extension;
  std::u16string CompatExtXml;
  // The shape id of the legacy shape a DrawingML shape stands for (a14:compatExt, a14:cameraTool).
  std::u16string SourceShapeId;
  // The cells the object's text (a picture: its picture) is linked to, as written (no "=").
  std::u16string LinkedRangeText;
  // List and spin values of controls.
  std::unique_ptr<TComboBoxProperties> ComboBox;
  TSpinProperties Spin = TSpinProperties::CreateEmpty();
  // The members of a group in order; the group's position and size and its child coordinate space.
  std::vector<IObjectProperties> Children;
  TDrawingPoint Offset;
  TDrawingSize Extent;
  NullableTDrawingPoint ChildOffset;
  NullableTUISize ChildExtent;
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

 protected:
  IBaseImageProperties NewSameClass() const override { return std::make_shared<TObjectProperties>(); }
};

}  // namespace workbook
