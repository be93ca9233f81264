// The format-neutral description of one drawing object (picture, autoshape, text box, connector,
// comment box, control or group) that both the escher and the DrawingML readers produce, with its
// fill, outline and effects: each either explicit or a reference into the theme's style lists that
// is resolved through the workbook's theme when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_font.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/theme.h"
#include "workbook/drawingml/theme_format_scheme.h"

namespace workbook {

// Groups nest at most this deep; a deeper member is left out (with a trace where it is read).
inline constexpr int32_t MaxShapeNesting = 100;

// The theme lookups of style references. A null theme stands for the default theme. A negative index
// gives nothing; an index past the list the default style of that index.
IFillStyle GetThemeFillStyle(const ITheme* theme, int32_t index);
ILineStyle GetThemeLineStyle(const ITheme* theme, int32_t index);

class TShapeFill;
using IShapeFill = std::shared_ptr<TShapeFill>;

class TShapeFill {
 public:
  static IShapeFill CreateShapeFill(bool filled, IFillStyle fillStyle);
  static IShapeFill CreateShapeFillRef(IFillStyle fillStyle, bool filled, int32_t index,
                                       std::optional<TDrawingColor> refColor, bool isBackground);
  // A DrawingML fillRef: idx 1000 and more point into the background list; idx 0 and 1000 mean no
  // style (not filled); any other idx is stored minus one.
  static IShapeFill CreateFromStyleRef(int32_t idx, const TDrawingColor& color);

  IShapeFill Clone() const { return std::make_shared<TShapeFill>(*this); }
  // The explicit fill when set; else a no-fill when not filled or without a reference colour; else
  // the theme's entry with its placeholder colour replaced. A negative index gives a no-fill.
  IFillStyle GetFill(const ITheme* theme) const;
  IFillStyle GetFillFromList(const TFillStyleList& list) const;
  // The DrawingML idx: 0 unfilled, else Index + 1; plus 1000 for the background list. EIntOverflow
  // past 32 bits.
  int32_t GetThemeIndex() const;

  bool GetFilled() const { return Filled; }
  void SetFilled(bool v) { Filled = v; }
  const IFillStyle& GetFillStyle() const { return FillStyle; }
  void SetFillStyle(IFillStyle v) { FillStyle = std::move(v); }
  const std::optional<TDrawingColor>& GetColor() const { return RefColor; }
  void SetColor(std::optional<TDrawingColor> v) { RefColor = std::move(v); }
  int32_t GetIndex() const { return Index; }
  void SetIndex(int32_t v) { Index = v; }
  bool GetIsBackground() const { return IsBackground; }
  void SetIsBackground(bool v) { IsBackground = v; }

  bool Equals(const TShapeFill* other) const;
  size_t GetHashCode() const;

  bool Filled = false;
  IFillStyle FillStyle;
  std::optional<TDrawingColor> RefColor;
  int32_t Index = 0;
  bool IsBackground = false;
};

class TShapeLine;
using IShapeLine = std::shared_ptr<TShapeLine>;

class TShapeLine {
 public:
  static IShapeLine CreateShapeLine(bool hasLine, ILineStyle lineStyle);
  static IShapeLine CreateShapeLineRef(bool hasLine, ILineStyle lineStyle,
                                       std::optional<TDrawingColor> refColor, int32_t index);
  // An opaque black solid line without other properties.
  static IShapeLine CreateDefaultShapeLine();

  IShapeLine Clone() const;
  // The explicit line's fill when it has one; else the theme line's fill with the reference colour
  // (nothing without a colour or for a negative index).
  IFillStyle GetLineFill(const ITheme* theme) const;
  // Each property from the explicit line when it has it, else from the theme line of Index.
  int32_t GetWidth(const ITheme* theme, int32_t defaultWidth) const;
  TLineDashing GetDashing(const ITheme* theme) const;
  TLineCap GetCap(const ITheme* theme) const;
  TCompoundLineType GetCompoundLineType(const ITheme* theme) const;
  TLineJoin GetJoin(const ITheme* theme) const;
  std::optional<TLineArrow> GetHeadArrow(const ITheme* theme) const;
  std::optional<TLineArrow> GetTailArrow(const ITheme* theme) const;
  int32_t GetThemeIndex() const;

  bool GetHasLine() const { return HasLine; }
  void SetHasLine(bool v) { HasLine = v; }
  const ILineStyle& GetLineStyle() const { return LineStyle; }
  void SetLineStyle(ILineStyle v) { LineStyle = std::move(v); }
  int32_t GetIndex() const { return Index; }
  void SetIndex(int32_t v) { Index = v; }
  const std::optional<TDrawingColor>& GetColor() const { return RefColor; }
  void SetColor(std::optional<TDrawingColor> v) { RefColor = std::move(v); }

  bool Equals(const TShapeLine* other) const;
  size_t GetHashCode() const;

  bool HasLine = false;
  ILineStyle LineStyle;
  std::optional<TDrawingColor> RefColor;
  int32_t Index = 0;

 private:
  template <class Pred>
  const TLineStyle* FindLineWith(const ITheme* theme, ILineStyle& holder, Pred pred) const;
};

class TShapeEffects;
using IShapeEffects = std::shared_ptr<TShapeEffects>;

class TShapeEffects {
 public:
  TShapeEffects(int32_t index, const TDrawingColor& color) : Index(index), RefColor(color) {}
  static IShapeEffects CreateShapeEffects(int32_t index, const TDrawingColor& color) {
    return std::make_shared<TShapeEffects>(index, color);
  }
  IShapeEffects Clone() const { return CreateShapeEffects(Index, RefColor); }
  int32_t GetIndex() const { return Index; }
  void SetIndex(int32_t v) { Index = v; }
  const TDrawingColor& GetColor() const { return RefColor; }
  void SetColor(const TDrawingColor& v) { RefColor = v; }
  bool Equals(const TShapeEffects* other) const;
  size_t GetHashCode() const;

  int32_t Index;
  TDrawingColor RefColor;
};

// The end of a connector attached to a shape's connection site; the zero record is not attached.
struct TShapeConnector {
  int32_t ShapeIdPlus1 = 0;
  int32_t SiteIndexPlus1 = 0;
  // EIntOverflow for 2147483647; -1 stores 0.
  static TShapeConnector Create(int32_t shapeId, int32_t siteIndex);
  int32_t ShapeId() const;
  int32_t SiteIndex() const;
  void Clear() { ShapeIdPlus1 = SiteIndexPlus1 = 0; }
  bool IsConnected() const { return ShapeIdPlus1 != 0; }
};

enum class TEscherConnectorType : int32_t { Straight = 0, Bent = 1, Curved = 2, None = 3 };
TEscherConnectorType ConnectorTypeOfShapeType(int32_t shapeType);

class TShapeProperties;
using IShapeProperties = std::shared_ptr<TShapeProperties>;

// The members of a group in file order.
class TShapePropertiesList {
 public:
  int32_t Add(IShapeProperties item);
  void Insert(int32_t index, IShapeProperties item);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // ERangeError outside 0..Count - 1.
  const IShapeProperties& Get(int32_t index) const;
  // A clone of every entry; entries nested deeper than MaxShapeNesting are left out.
  std::unique_ptr<TShapePropertiesList> CloneDeep(int32_t depth = 0) const;

 private:
  std::vector<IShapeProperties> items_;
};

class TShapeProperties {
 public:
  TShapeProperties();
  TShapeProperties(const TShapeProperties& other);
  TShapeProperties& operator=(const TShapeProperties&) = delete;
  static IShapeProperties CreateShapeProperties() { return std::make_shared<TShapeProperties>(); }

  // 1-based; ERangeError outside 1..GetChildCount(), EIntOverflow for the lowest integer.
  const IShapeProperties& GetChild(int32_t index) const;
  void AddChild(IShapeProperties child) { Children->Add(std::move(child)); }
  int32_t GetChildCount() const { return Children->Count(); }
  // A deep copy (children, options, fill, line, effect style and font copied; the theme effects
  // reference shared). Members beyond MaxShapeNesting are left out.
  IShapeProperties Clone() const { return CloneAt(0); }

  // The description, else a WordArt text, else the rich-text WordArt text defaulting to the name.
  std::u16string GetAlternativeText() const;
  bool HasShadow() const;
  // The options that hold a group's properties: a group without an anchor keeps them in its header
  // (its first child). Stops at MaxShapeNesting.
  IShapeOptionList GetEffectiveShapeOptions() const;
  TClientAnchor GetEffectiveAnchor() const;
  // ObjectPath without its first segment ("\1\3\2" gives "3\2").
  std::u16string GetNestedObjectPath() const;
  // "|" and the shape id.
  std::u16string GetObjectPathById() const;

  THWbAlignment GetTextHAlign() const;
  void SetTextHAlign(THWbAlignment value);
  TVWbAlignment GetTextVAlign() const;
  void SetTextVAlign(TVWbAlignment value);
  bool GetTextLocked() const { return (TextFlags & 0x0200) != 0; }
  void SetTextLocked(bool value) { TextFlags = value ? (TextFlags | 0x0200) : (TextFlags & ~0x0200); }
  // 0 none, 1 rotated 90 counter-clockwise, 2 rotated 90 clockwise, 3 stacked.
  int32_t GetTextRotation() const;
  void SetTextRotation(int32_t value);

  int64_t ShapeId = 0;
  TDrawingRichString Text;
  int32_t TextFlags = 0;
  int32_t TextRotationCode = 0;
  bool TextRotatesWithShape = false;
  int32_t TextVertOverflow = 0;
  int32_t TextHorzOverflow = 0;
  bool FlipH = false;
  bool FlipV = false;
  bool IsConnector = false;
  TShapeConnector StartConnection;
  TShapeConnector EndConnection;
  TClientAnchor Anchor = TClientAnchor::CreateNull();
  TChildAnchor ChildAnchor;
  std::unique_ptr<TShapePropertiesList> Children;
  int32_t ShapeType = 0;
  int32_t ObjectType = -1;
  std::u16string ShapeName;
  std::u16string ObjectPath;
  IShapeOptionList ShapeOptions;
  bool Print = true;
  bool Locked = true;
  bool Visible = true;
  IShapeFont ShapeFont;
  std::u16string ShapeGeomXml;
  bool IsActiveX = false;
  bool IsOleObject = false;
  bool IsInternal = false;
  IShapeFill ShapeFill;
  IShapeLine ShapeLine;
  IEffectStyle EffectStyle;
  IShapeEffects ShapeEffects;
  int32_t ObjectIndex = 0;

 private:
  friend class TShapePropertiesList;
  IShapeProperties CloneAt(int32_t depth) const;
};

}  // namespace workbook
