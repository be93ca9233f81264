// The format-neutral description of one drawing object (picture, autoshape, text box, connector,
// comment box, control or group) that both the escher and the DrawingML readers produce, with its
// fill, outline and effects: each either explicit or a reference into the theme's style lists that
// is resolved through the workbook's theme when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/cells/rich_string.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_font.h"
#include "workbook/drawingml/shape_geometry.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/theme.h"
#include "workbook/drawingml/theme_format_scheme.h"

namespace workbook {

class IDrawingTextWorkbook;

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
  // In a list kept in the comparer's order (-1, 0, 1 as a before, equal to, after b): the index of an
  // entry the comparer finds equal, else the complement of where the item would be inserted.
  int32_t BinarySearch(
      const IShapeProperties& item,
      const std::function<int32_t(const IShapeProperties&, const IShapeProperties&)>& compare) const;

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

  // The text as a cell rich string: empty without paragraphs; else the runs with the workbook's fonts
  // over ShapeFont.
  TRichString GetRichText(const IDrawingTextWorkbook* workbook) const;
  // The picture the shape is filled with: the fill picture option's embedded escher picture, or the
  // workbook's picture it numbers (1-based), with the fill size in points; empty bytes without one.
  TBytes GetFillPicture(IShapePictureSource* workbook, double& width, double& height) const;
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

  int32_t GetShapeType() const { return ShapeType; }
  void SetShapeType(int32_t v) { ShapeType = v; }
  int32_t GetObjectType() const { return ObjectType; }
  void SetObjectType(int32_t v) { ObjectType = v; }
  const std::u16string& GetShapeName() const { return ShapeName; }
  void SetShapeName(const std::u16string& v) { ShapeName = v; }
  int64_t GetShapeId() const { return ShapeId; }
  void SetShapeId(int64_t v) { ShapeId = v; }
  const std::u16string& GetObjectPath() const { return ObjectPath; }
  void SetObjectPath(const std::u16string& v) { ObjectPath = v; }
  const TDrawingRichString& GetText() const { return Text; }
  void SetText(const TDrawingRichString& v) { Text = v; }
  int32_t GetTextFlags() const { return TextFlags; }
  void SetTextFlags(int32_t v) { TextFlags = v; }
  int32_t GetTextRotationCode() const { return TextRotationCode; }
  void SetTextRotationCode(int32_t v) { TextRotationCode = v; }
  bool GetTextRotatesWithShape() const { return TextRotatesWithShape; }
  void SetTextRotatesWithShape(bool v) { TextRotatesWithShape = v; }
  int32_t GetTextVertOverflow() const { return TextVertOverflow; }
  void SetTextVertOverflow(int32_t v) { TextVertOverflow = v; }
  int32_t GetTextHorzOverflow() const { return TextHorzOverflow; }
  void SetTextHorzOverflow(int32_t v) { TextHorzOverflow = v; }
  const IShapeOptionList& GetShapeOptions() const { return ShapeOptions; }
  void SetShapeOptions(IShapeOptionList v) { ShapeOptions = std::move(v); }
  const TClientAnchor& GetAnchor() const { return Anchor; }
  void SetAnchor(const TClientAnchor& v) { Anchor = v.Clone(); }
  const TChildAnchor& GetChildAnchor() const { return ChildAnchor; }
  void SetChildAnchor(const TChildAnchor& v) { ChildAnchor = v; }
  const IShapeGeom& GetShapeGeom() const { return ShapeGeom; }
  void SetShapeGeom(IShapeGeom v) { ShapeGeom = std::move(v); }
  const std::u16string& GetShapeGeomXml() const { return ShapeGeomXml; }
  void SetShapeGeomXml(const std::u16string& v) { ShapeGeomXml = v; }
  const IShapeFill& GetShapeFill() const { return ShapeFill; }
  void SetShapeFill(IShapeFill v) { ShapeFill = std::move(v); }
  const IShapeLine& GetShapeLine() const { return ShapeLine; }
  void SetShapeLine(IShapeLine v) { ShapeLine = std::move(v); }
  const IEffectStyle& GetEffectStyle() const { return EffectStyle; }
  // A copy of the style; nil keeps an empty one.
  void SetEffectStyle(const IEffectStyle& v) {
    EffectStyle = v ? v->Clone() : TEffectStyle::CreateEffectStyle();
  }
  const IShapeEffects& GetShapeEffects() const { return ShapeEffects; }
  const IShapeFont& GetShapeFont() const { return ShapeFont; }
  void SetShapeFont(IShapeFont v) { ShapeFont = std::move(v); }
  bool GetFlipH() const { return FlipH; }
  void SetFlipH(bool v) { FlipH = v; }
  bool GetFlipV() const { return FlipV; }
  void SetFlipV(bool v) { FlipV = v; }
  bool GetIsConnector() const { return IsConnector; }
  void SetIsConnector(bool v) { IsConnector = v; }
  const TShapeConnector& GetStartConnection() const { return StartConnection; }
  void SetStartConnection(const TShapeConnector& v) { StartConnection = v; }
  const TShapeConnector& GetEndConnection() const { return EndConnection; }
  void SetEndConnection(const TShapeConnector& v) { EndConnection = v; }
  bool GetPrint() const { return Print; }
  void SetPrint(bool v) { Print = v; }
  bool GetLocked() const { return Locked; }
  void SetLocked(bool v) { Locked = v; }
  bool GetVisible() const { return Visible; }
  void SetVisible(bool v) { Visible = v; }
  bool GetIsActiveX() const { return IsActiveX; }
  void SetIsActiveX(bool v) { IsActiveX = v; }
  bool GetIsOleObject() const { return IsOleObject; }
  void SetIsOleObject(bool v) { IsOleObject = v; }
  bool GetIsInternal() const { return IsInternal; }
  void SetIsInternal(bool v) { IsInternal = v; }
  int32_t GetObjectIndex() const { return ObjectIndex; }
  void SetObjectIndex(int32_t v) { ObjectIndex = v; }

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
  // The preset or custom geometry; nothing when the reader gave none.
  IShapeGeom ShapeGeom;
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
